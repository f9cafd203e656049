// The mode table: every mode the BIOS lists, with its information, read
// once at start; the current environment (ActiveMode, the bank window, the
// linear frame buffer) of the mode set last.
#pragma once

#include <cstdint>

#include "vesa/direct.h"

// A mode as the frame copy sees it.
struct ModeEnv {
    int16_t x, y;            // resolution
    int16_t bpp;             // bits per pixel
    int16_t scanline;        // pixels per line of video memory
    int16_t bytesxpixel;     // (bpp + 1) / 8
    int16_t bytesxline;      // x * bytesxpixel
    int16_t bytesxscanline;  // scanline * bytesxpixel
};

#pragma pack(push, 1)
struct ModeEntry {
    uint16_t number;
    uint16_t supported;      // the BIOS answered and ModeAttributes bit 0 is set
    ModeInfoBlock info;
};
#pragma pack(pop)
static_assert(sizeof(ModeEntry) == 260, "mode table entry layout");

// The mode callers draw for (under emulation: the mode asked for).
extern ModeEnv ActiveMode;

// The bank window of the current mode; lfbSelector is -1 when no linear
// frame buffer descriptor is held.
extern uint32_t winFunc, winSegment, winGranularity, winSize;
extern int32_t lfbSelector;
extern uint32_t lfbAddress;
extern bool bankedMode;

// 0, -257 (no memory for the table), -262 (no memory for the mode list).
int16_t modes_init(void);
void modes_finish(void);
// The first supported mode with exactly this resolution and depth, or -258.
int16_t modes_search(int16_t x, int16_t y, int16_t bpp);
// Position in the list (bits 14 and 15 ignored); ends the program with 1
// for a number that is not listed.
int16_t modes_index(uint16_t number);
int16_t modes_isSupported(uint16_t number);
ModeInfoBlock* modes_getInfo(uint16_t number);
int16_t modes_setEnv(uint16_t number);
int16_t modes_setLFB(void);
int16_t modes_loadInfo(void);
int16_t modes_verifyInfo(void);
int16_t modes_getModeNumbers(void);
int16_t modes_getCount(void);
int16_t modes_getTotal(void);
const int16_t* modes_getList(void);
uint32_t modes_getLFB(void);
void modes_setActive(int16_t x, int16_t y, int16_t bpp, int16_t scanline);
