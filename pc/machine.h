// The inside of the stand-in PC: how its parts (memory, ports, interrupts,
// clock, keyboard, video, displays, music kit) meet.  Only files of pc/
// include this header.
#pragma once

#include <cstdint>

#include "pc/dos.h"

// ---------------------------------------------------------------------------
// Memory map.  Conventional memory is one host block of 1 MiB + 64 KiB; other
// ranges (the card's linear frame buffer once mapped, the pinned blocks of
// the DPMI host) are added as regions.

constexpr uint32_t kConventionalSize = 0x110000;
constexpr uint32_t kMonoTextAddress = 0xB0000;
constexpr uint32_t kColourTextAddress = 0xB8000;
constexpr uint32_t kBankWindowAddress = 0xA0000;

uint8_t* machine_conventional(void);
// Maps [linear, linear + size) onto host memory; a later map of the same
// base replaces it.  Unmapping passes host = nullptr.
void machine_mapRegion(uint32_t linear, uint32_t size, uint8_t* host);

// ---------------------------------------------------------------------------
// Ports: each device claims a range; unclaimed ports read FFh.

typedef uint8_t (*PortReader)(uint16_t port);
typedef void (*PortWriter)(uint16_t port, uint8_t value);
void machine_claimPorts(uint16_t first, uint16_t last, PortReader reader, PortWriter writer);

// ---------------------------------------------------------------------------
// Software interrupts.  A service replaces the one before it and gets that
// one back, to chain to for the functions it does not answer (as a TSR
// chains a BIOS vector).

typedef void (*SoftwareInterrupt)(REGS* regs, SREGS* segments);
SoftwareInterrupt machine_hookInterrupt(int number, SoftwareInterrupt service);

// ---------------------------------------------------------------------------
// Clock.  Time is in microseconds since the machine started.  With the real
// clock it follows the host; with the virtual clock it starts at 0 and moves
// only when the guest waits.

bool clock_isVirtual(void);
int64_t clock_now(void);
// Waits until `time`: the real clock sleeps (servicing the machine while it
// does), the virtual clock jumps.  Every refresh passed on the way is run.
void clock_waitUntil(int64_t time);
// The time of the next vertical retrace start at or after `time` (70 Hz).
int64_t clock_nextRetrace(int64_t time);
constexpr int64_t kRefreshPeriod = 1000000 / 70;  // rounded; see clock_nextRetrace

// ---------------------------------------------------------------------------
// Refresh: once per retrace (70 Hz), in time order, the machine runs its
// refresh listeners (scan-out to the display, pictures, scripted keys, music
// rendering under the virtual clock).  machine_service() runs whatever is
// due and takes in host input; every wait of the guest calls it.

typedef void (*RefreshListener)(int64_t time);
void machine_onRefresh(RefreshListener listener);
void machine_service(void);

// ---------------------------------------------------------------------------
// Music position heard now, for items at music positions: order << 16 |
// row << 8 | tick, or -1 while no module plays.  The music kit provides it.

typedef int32_t (*MusicPositionSource)(void);
void machine_setMusicPositionSource(MusicPositionSource source);
int32_t machine_musicPosition(void);

// ---------------------------------------------------------------------------
// VGA state read by the displays.

struct VgaState {
    uint8_t dac[256][3];             // six-bit components
    uint8_t attributePalette[16];    // text attribute colour -> DAC index
    uint8_t crtc[0x19];              // CRT controller registers 00h..18h
};
VgaState* vga_state(void);

// What the card scans out now.
struct Scanout {
    bool graphics;              // false: text mode 3 from B8000h
    const uint8_t* pixels;      // graphics: VRAM at the display start
    int width, height;          // graphics: the mode's resolution
    int bitsPerPixel;           // graphics: 8, 15 (5:5:5), 16 (5:6:5), 32
    int bytesPerLine;           // graphics: the scan line in bytes
};
Scanout* video_scanout(void);

// ---------------------------------------------------------------------------
// Keyboard.  A host key becomes a PC scan code (set 1); extended keys (the
// grey arrows, Home, End, PgUp, PgDn...) send the E0h prefix first.  Each
// byte raises IRQ 1 through vector 09h.

struct KeyCode {
    uint8_t scan;      // make code, 01h..7Fh; 0 = none
    bool extended;     // sent with E0h
    uint8_t ascii;     // what the BIOS puts in the key buffer (0 for none)
};
// By PC_KEYS name ("esc", "enter", "down", "f1", "a", "4", ...); scan 0 when
// unknown.
KeyCode keyboard_byName(const char* name);
// From a typed character (piped standard input, the terminal).
KeyCode keyboard_byCharacter(uint8_t character);
void keyboard_press(KeyCode key);
void keyboard_release(KeyCode key);
// True while some source may still give a key (a window, a terminal, piped
// input not yet ended, scripted keys to come).
bool keyboard_moreToCome(void);

// ---------------------------------------------------------------------------
// Displays (pc/display*.cpp): one backend chosen at start.

// Opens the backend named by PC_DISPLAY; 0 on success.
int display_open(void);
// Shows the current scan-out (called at each refresh).
void display_refresh(int64_t time);
// Takes in the backend's host input (keys, window close).
void display_pollInput(void);
// At the end of the run: the last screen to a terminal, the window kept
// open on it with the real clock, the terminal restored.
void display_close(int exitStatus);

// ---------------------------------------------------------------------------
// Code page 437.

// The character's UTF-8 form (screen glyphs for 00h..1Fh and 7Fh).
const char* cp437_toUtf8(uint8_t character);
