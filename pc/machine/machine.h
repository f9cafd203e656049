// The inside of the stand-in PC: how its parts (memory, ports, interrupts,
// clock, keyboard, video, displays, music kit) meet.  Only files of pc/
// include this header.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

#include "pc/dos.h"

// ---------------------------------------------------------------------------
// Start and end (pc/machine/machine.cpp).  The host's main() calls machine_start,
// then the program's dos_main, then machine_end with its result.

// Warns of environment variables that look like mistyped settings, reads
// and checks every PC_* setting (a bad one ends the run with status 2
// before anything starts), then powers the machine on: memory, BIOS data,
// text mode 3, ports, interrupt services, keyboard, display.
void machine_start(void);
// Ends the run with `status` as DOS reports it (its low byte; 3 in place
// of 0 after a failed output): standard output flushed, PC_DUMP written,
// the display closed and the terminal restored.  `unwinding` is false when the program returned from dos_main
// (the host's exit runs), true when it ended from deep inside (dos_exit, a
// signal, input ended at a key prompt): then the process ends at once, as
// DOS frees a program's memory without asking it.
[[noreturn]] void machine_end(int status, bool unwinding);
// The music kit's close, which machine_end calls before the recording is
// finished; set by the kit when it opens, so that a program without music
// does not load the kit's libraries.
void machine_onEndCloseMusic(void (*close)(void));
// An output that a setting asked for (a recording, a picture, a dump) could
// not be written whole: the run goes on, and machine_end ends it with
// status 3 where the program's own status would be 0.
void machine_outputFailed(void);

// Each part's start, in the order machine_start calls them; a part reads
// its settings in its start.  A device that chains an interrupt service of
// these (the virtual card's int 10h) starts after them.
void clock_start(void);      // PC_CLOCK
void files_start(void);      // PC_DOSDIR
void dump_start(void);       // PC_DUMP
void display_start(void);    // PC_DISPLAY (chosen here, opened last)
void keyboard_start(void);   // ports 60h, 61h, 20h
void input_start(void);      // PC_KEYS, piped standard input
void vga_start(void);        // ports 3C7h-3C9h, 3D4h/3D5h, 3DAh
void bios_start(void);       // BIOS data area, int 10h, text mode 3
void dos_start(void);        // int 21h
void console_start(void);    // the live stream to standard output
void video_start(void);      // PC_VIDEO and its settings; the file is created here
// The program's own file as the host names it (the folder an installation
// finds its data and modules from); empty when it is not known.
std::string files_programFile(void);
// At the end, before display_close: the files the program left open are
// closed, screen.txt and mono.txt written.
void files_closeAll(void);
// At the end of a failed run: one line naming the files the program could
// not open for reading and the folder it looked in, if there were any.
void files_tellUnopened(void);
// A host whose files may still be arriving while the program runs (the web
// page starts the program before its data is in) gives a wait, called with
// the DOS name before each open for reading, that returns once the file is
// in place or will not come.
typedef void (*FileWait)(const char* dosName);
void files_onOpen(FileWait wait);
void dump_write(void);
// The recording finished and closed, before the status is settled; `held`
// when the program ended (not a signal): its last screen is held.
void video_close(bool held);
// The run ends before it started (the display does not open): the file the
// recording created is removed.
void video_discard(void);
// PC_VIDEO_SIZE's WxH (x or X between): even numbers from 16x16 to
// 7680x4320; or 1080p (1920x1080) or 2160p (3840x2160).
bool video_parseSize(std::string_view text, int* width, int* height);

// The music kit's mix for the recording (pc/video/recorder.cpp): playback
// begins at clock time `start` of a module `length` microseconds long (0
// when not known), then the samples in order as they are handed to the
// device, then the stop.
void video_musicStart(int64_t start, int64_t length, int rate, int channels, int bitsPerSample);
void video_music(const uint8_t* data, size_t bytes);
void video_musicStop(void);

// ---------------------------------------------------------------------------
// Settings (pc/machine/settings.cpp).  Each PC_* setting is read, once, by
// the file that uses it, at machine_start; its comment block there is its
// only documentation, from which scripts/settings-table.sh makes the
// README's table:
//
//   // Setting: PC_NAME
//   // Values: what it takes (a | b | c)
//   // Default: what an unset setting means
//   // What it does, on as many comment lines as it needs.

// The settings the programs read, by name: every one has its comment block.
std::span<const char* const> setting_names(void);
// The setting's text, or null when it is unset or empty.
const char* setting_text(const char* name);
// Index of the setting's value in `values` (compared without regard to
// case); `fallback` when unset.  Any other value is rejected.
int setting_choose(const char* name, const char* const* values, int count, int fallback);
// One line on standard error naming the setting, the value and what it
// takes, then exit status 2.
[[noreturn]] void setting_reject(const char* name, const char* value, const char* takes);
// The one parser of a setting's numbers: decimal digits, and where the
// setting takes a fraction (`decimals` > 0) a '.' and 1 to `decimals` more
// digits; no sign, blank or other form.  The value in units of
// 10^-decimals ("2.5" with 6 decimals is 2500000), taken when it is from
// `least` to `most` in those units.
bool setting_parseNumber(std::string_view text, int decimals, int64_t least, int64_t most, int64_t* value);
// When an item of PC_KEYS or PC_SHOT is due: T, seconds of the clock with up
// to six decimals (3, 3.5), or O:R, the music at order O, row R (0..255 each).
struct SettingMoment {
    bool atMusic;
    int64_t time;      // microseconds
    int32_t position;  // order << 16 | row << 8, as machine_musicPosition
};
constexpr int64_t kSettingLatest = 999999999999999;  // microseconds: T below 10^9
bool setting_parseMoment(std::string_view text, SettingMoment* moment);
// The setting an environment variable's name looks like a mistyping of: a
// name starting with PC_ in any case that is no setting but is one in
// another case or within two letters of one.  Null for any other name.
const char* setting_suggestion(std::string_view name);
// One line on standard error for each such variable of the environment,
// naming the setting it probably means; the run goes on.
void settings_checkNames(void);

// ---------------------------------------------------------------------------
// Memory map.  Conventional memory is one host block of 1 MiB + 64 KiB; other
// ranges (the card's linear frame buffer once mapped, the pinned blocks of
// the DPMI host) are added as regions.

constexpr uint32_t kConventionalSize = 0x110000;
constexpr uint32_t kMonoTextAddress = 0xB0000;
constexpr uint32_t kColourTextAddress = 0xB8000;
constexpr uint32_t kBankWindowAddress = 0xA0000;
constexpr uint32_t kBankWindowSize = 0x10000;

uint8_t* machine_conventional(void);
// size zeroed bytes from calloc, which a large block gets from fresh pages
// that cost nothing until touched; ends the run when there is no memory.
// They start on a cache line half a page into a page: a frame copied in
// from a block at a page's start plus a line or two (where the allocator
// puts large blocks) then neither writes across cache lines nor has its
// stores 4 KiB from its loads, either of which made the copy 10 % slower.
// Freed with machine_freeMemory.
uint8_t* machine_zeroedMemory(size_t size);
void machine_freeMemory(uint8_t* memory);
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
// Real mode and the DPMI host (pc/machine/dpmi_host.cpp).  int 31h 0300h runs the
// real-mode interrupt through the services above with ES and DS as real-mode
// segments; 0301h runs a far procedure registered here by its real-mode
// address (segment << 16 | offset), as a BIOS hands such addresses out.

typedef void (*FarProcedure)(REGS* regs, SREGS* segments);
void machine_setFarProcedure(uint32_t farAddress, FarProcedure procedure);
// Device memory at a physical address (above conventional memory) that
// int 31h 0800h maps, at the same linear address; host = nullptr takes it
// away, with its mapping.
void machine_addPhysicalMemory(uint32_t physical, uint32_t size, uint8_t* host);
// Hooks int 31h.
void dpmihost_start(void);

// ---------------------------------------------------------------------------
// The virtual SVGA card (pc/machine/svga.cpp): VRAM, the VBE BIOS on int 10h AH=4Fh
// from the card profile that PC_CARD names, the bank window at A0000h and
// the linear frame buffer.

// Reads PC_CARD and chains the VBE BIOS in front of the video BIOS.
void svga_start(void);
// Puts in the card of another profile (no VBE mode set, VRAM cleared); 0, or
// -1 for a name that is no profile.  For benchmarks that try every road.
int svga_useProfile(const char* name);
// Writes the bank window back into VRAM; the display calls it before each
// scan-out.
void svga_flushWindow(void);
// pc_linear calls it when it hands out a pointer into the bank window.
void svga_windowTaken(void);

// ---------------------------------------------------------------------------
// Clock.  Time is in microseconds since the machine started.  With the real
// clock it follows the host; with the virtual clock it starts at 0 and moves
// only when the guest waits.

bool clock_isVirtual(void);
int64_t clock_now(void);
// Waits until `time`: the real clock sleeps (servicing the machine while it
// does), the virtual clock jumps.  Every refresh passed on the way is run.
void clock_waitUntil(int64_t time);
// Sleeps on the host for about `microseconds`; in a web page the browser
// has its turn meanwhile.
void clock_sleep(int64_t microseconds);
// The program has nothing to do until the user does something (it released
// its time slice, it waits for a key).  In a web page on the real clock the
// machine sleeps until the page has a key event or the cursor's blink
// phase turns, the only change the picture makes by itself, and runs the
// refreshes it slept through: the page at rest wakes 9 times a second, not
// 70.  Elsewhere it returns at once.  Either way the picture due is taken:
// the program has done its frame.
void clock_idle(void);
// The time of the next vertical retrace start at or after `time` (70 Hz).
int64_t clock_nextRetrace(int64_t time);
constexpr int64_t kRefreshPeriod = 1000000 / 70;  // rounded; see clock_nextRetrace

// ---------------------------------------------------------------------------
// Refresh: once per retrace (70 Hz), in time order, the machine runs its
// refresh listeners (scripted keys, music rendering under the virtual
// clock) as the retrace begins, and its scan-out listeners (the display and
// its pictures, the recording) once the program has done what it does at
// that moment: at its next wait or idle call, when it moves on past the moment (the
// virtual clock), or at the end of the run.  A program that waits for the
// retrace and then presents its frame has it in that refresh's picture, as
// the card scans the frame out after the retrace.  machine_service() takes
// the picture due, runs whatever else is due and takes in host input;
// every wait of the guest calls it.

typedef void (*RefreshListener)(int64_t time);
void machine_onRefresh(RefreshListener listener);
void machine_onScanout(RefreshListener listener);
// Takes the picture due now (the run ends).
void machine_scanOut(void);
void machine_service(void);
// The same while the program goes on working (its text as it comes): the
// picture due waits for the rest of the program's work.
void machine_serviceWorking(void);
// Ends the run when the host sent SIGINT, SIGTERM or SIGHUP (status 128 +
// the signal); machine_service calls it.
void machine_checkSignals(void);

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
// The DAC, attribute palette and CRT controller as the BIOS sets them for
// text mode 3.
void vga_setTextDefaults(void);
// The input status register (3DAh) at `time`: bit 3 vertical retrace, bit 0
// display disabled (set through the vertical blanking, which here is the
// retrace; horizontal blanking is not modelled).
uint8_t vga_inputStatusAt(int64_t time);
constexpr int64_t kRetraceLength = 64;  // microseconds: two scan lines of 449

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
// Video BIOS (pc/machine/bios.cpp): the BIOS data area and the text services of
// int 10h.  The virtual card chains its own int 10h service in front of it.

constexpr uint32_t kBiosDataAddress = 0x400;
// Sets text mode 3 as the BIOS does (DAC, attribute palette and CRT
// controller to their defaults, the screen cleared unless `keepMemory`).
void bios_setTextMode(bool keepMemory);

// ---------------------------------------------------------------------------
// Keyboard.  A host key becomes a PC scan code (set 1); extended keys (the
// grey arrows, Home, End, PgUp, PgDn...) send the E0h prefix first.  Each
// byte raises IRQ 1 through vector 09h.

struct KeyCode {
    uint8_t scan;      // make code, 01h..7Fh; 0 = none
    bool extended;     // sent with E0h
    uint8_t ascii;     // what the BIOS puts in the key buffer (0 for none)
    bool shift;        // typed with Shift held (a capital letter, "!")
};
// By PC_KEYS name ("esc", "enter", "down", "f1", "a", "4", ...), in any
// case; scan 0 when unknown.
KeyCode keyboard_byName(const char* name);
// From a typed character (piped standard input, the terminal).
KeyCode keyboard_byCharacter(uint8_t character);
void keyboard_press(KeyCode key);
void keyboard_release(KeyCode key);
// True while some source may still give a key (a window, a terminal, piped
// input not yet ended, scripted keys to come).
bool keyboard_moreToCome(void);

// The interrupt vector table (pc/machine/dos.cpp): handlers are host functions.
// The BIOS's own keyboard handler is vector 09h at start.
InterruptHandler machine_vector(int vector);
// Raises IRQ 1: calls the handler in vector 09h.
void machine_raiseKeyboardIrq(void);
// The BIOS's int 09h handler (pc/machine/keyboard.cpp), vector 09h at start.
InterruptHandler keyboard_biosHandler(void);

// The BIOS key buffer (in the BIOS data area) that int 21h 08h and 0Bh
// read: each entry is scan code << 8 | character.
bool bios_keyWaiting(void);
uint16_t bios_takeKey(void);

// Key sources besides the display (pc/machine/input.cpp): PC_KEYS and piped
// standard input.  A key read that finds the buffer empty asks piped input
// to type its next character at once.
void input_typeNow(void);
// A blocking key read found nothing: waits for what may give a key (the
// next refresh, standard input) without spinning.
void input_await(void);
// A press that the platform makes up itself (a window close, a terminal's
// key whose release is only implied) is held at least 0.1 s, as a scripted
// tap is, so that a program that looks at its key flags once a frame sees
// it.  input_hold presses now (a key pressed again counts from then);
// input_letGo releases once that time has passed; input_tap does both.
void input_hold(KeyCode key);
void input_letGo(KeyCode key);
void input_tap(KeyCode key);

// A display or terminal that reads standard input itself calls this at its
// open, so that standard input is not also read as piped keys.
void keyboard_takeStdin(void);

// ---------------------------------------------------------------------------
// Displays (pc/display/display*.cpp): one backend chosen at start, a constant record
// of its operations.  display.cpp lists them.

struct DisplayBackend {
    const char* name;                // the PC_DISPLAY value
    // auto tries the backends in table order and takes the first that is
    // usable here and opens; null = always usable.
    bool (*usableForAuto)(void);
    int (*open)(void);               // 0 on success
    void (*refresh)(int64_t time);   // show the current scan-out
    void (*pollInput)(void);         // host keys to keyboard_press/release
    bool (*givesKeys)(void);         // true while it may still give a key
    void (*close)(int exitStatus);   // see display_close
};

// Opens the backend named by PC_DISPLAY; 0 on success.
int display_open(void);
// Shows the current scan-out (called at each refresh).
void display_refresh(int64_t time);
// Takes in the backend's host input (keys, window close).
void display_pollInput(void);
// At the end of the run: the last screen to a terminal, the window kept
// open on it with the real clock, the terminal restored.
void display_close(int exitStatus);
// True while the open backend may still give a key (a window, a terminal).
bool display_givesKeys(void);
// Writes the colour text screen, as DOS leaves it on the monitor, to `out`
// as UTF-8 lines (trailing blanks and blank last rows left out).
void display_writeLastScreen(FILE* out);

// The backends besides none, each in its own file.
extern const DisplayBackend kSdlDisplay;   // pc/display/display_sdl.cpp
extern const DisplayBackend kTermDisplay;  // pc/display/display_term.cpp
// True when the terminal display shows the run.
bool display_isTerminal(void);
extern const DisplayBackend kWebDisplay;   // pc/web/page.cpp: the web page's canvas
// The settings of the displays, read in display_start: PC_SHOT
// (pc/display/shot.cpp) and PC_MONO (pc/display/display_sdl.cpp).
void shot_start(void);
void sdl_start(void);
// The PC_SHOT pictures due at this refresh; display_refresh calls it after
// the backend, so the scan-out is the one the display shows.
void shot_take(int64_t time);
// At the end of the run: each item the run never reached costs one line on
// standard error, and the run's status 3 in place of 0.
void shot_reportMissed(void);
// Gives the terminal back as the term display found it (mode, colours,
// cursor), then writes the lines held for it; safe to call from a signal
// handler and more than once.
void term_restore(void);
// One line for the user on standard error (a printf format with its line
// end).  While the term display draws on the terminal that standard error
// goes to, the line would land in the picture: it is held, and written
// below the last screen when the terminal is given back.
void display_tell(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Holds `line` for term_restore; false when the terminal is not being
// drawn on, standard error goes elsewhere, or the held lines are full.
bool term_hold(const char* line);

// ---------------------------------------------------------------------------
// Looking and keeping (pc/display/dump.cpp).

// The folder for screen dumps and pictures: PC_DUMP, else "."; null when
// it cannot take files (said at the start).
const char* machine_dumpDir(void);
// Once every setting is read: when dumps or pictures are asked for and
// their folder cannot take files, one line on standard error says so, and
// the run goes on without them and ends with status 3 in place of 0.
void dump_checkFolder(void);
// True when PC_SHOT asks for pictures.
bool shot_wanted(void);

// ---------------------------------------------------------------------------
// Code page 437.

// The character's UTF-8 form (screen glyphs for 00h..1Fh and 7Fh).
const char* cp437_toUtf8(uint8_t character);
// The same character as a Unicode code point.
char32_t cp437_toUnicode(uint8_t character);
// A caption's text (lines ended by \n) as a subtitle shows it: UTF-8, each
// line without its leading tabs and none empty, each ended by \n; with
// `markup`, the characters WebVTT reserves (& < >) escaped as its cues need.
std::string cp437_captionLines(std::string_view text, bool markup);
