// What the displays show, as pictures before scaling: the colour text
// screen through the CRT controller, the monochrome screen, the graphics
// modes from VRAM.  Every backend and PC_SHOT draw through these.
#pragma once

#include <cstdint>
#include <vector>

#include "pc/machine/machine.h"

// 0x00RRGGBB pixels, rows top-down without gaps.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
};

// The code page 437 glyphs, 16 rows of 8 pixels, bit 7 leftmost (made at
// build time from GNU Unifont by tools/glyphs).
extern const uint8_t kGlyphs[256][16];

constexpr int kTextColumns = 80, kTextRows = 25;
constexpr int kCellWidth = 9, kCellHeight = 16;
constexpr int kTextWidth = kTextColumns * kCellWidth;   // 720
constexpr int kTextHeight = kTextRows * kCellHeight;    // 400
// Text memory as the CRT controller addresses it: 16 Ki words (32 KiB) from
// B8000h; addresses wrap inside it.
constexpr uint32_t kTextMemoryWords = 0x4000;

// Blink phases at the VGA's rates, from the refresh count: the cursor
// blinks every 16 refreshes (8 on, 8 off), blinking characters every 32.
bool render_cursorVisible(int64_t time);
bool render_characterBlinkOn(int64_t time);

// A six-bit DAC entry as 0x00RRGGBB.
uint32_t render_dacColour(const VgaState& vga, uint8_t index);
// Text colour 0..15 through the attribute palette and the DAC.
uint32_t render_textColour(const VgaState& vga, uint8_t colour);

// Where scan line `y` (0..399) of text mode takes its cells from: the word
// address of the row's first cell and the glyph line.  Start address
// (0Ch/0Dh) and preset row scan (08h) place the upper area; from the scan
// line after line compare (18h, bit 8 in 07h bit 4, bit 9 in 09h bit 6)
// the display restarts at address 0 with row scan 0.
struct TextScanLine {
    uint16_t address;
    uint8_t glyphLine;
};
TextScanLine render_textScanLine(const VgaState& vga, int y);
uint16_t render_lineCompare(const VgaState& vga);

// Colour text mode 3 into a 720x400 picture: 9x16 cells, the ninth column
// blank but for C0h-DFh (which repeat the eighth), attribute bit 7 blinking
// the foreground, the cursor (shape 0Ah/0Bh, location 0Eh/0Fh).
// `textMemory` holds kTextMemoryWords words.
void render_text(const VgaState& vga, const uint8_t* textMemory, int64_t time, Picture* picture);

// The monochrome screen (80x25 cells of `monoMemory`, 4000 bytes) as a green
// monitor shows it: 07h normal, 0Fh bright, 70h inverse, 01h underlined,
// 00h/08h/80h/88h blank, bit 7 blinking.
void render_mono(const uint8_t* monoMemory, int64_t time, Picture* picture);
uint32_t render_monoColour(uint8_t attribute, bool foreground);

// A graphics scan-out at the mode's resolution: 8 bits through the DAC,
// 15 = 5:5:5, 16 = 5:6:5, 32 = 00RRGGBB, little-endian, at bytesPerLine.
void render_graphics(const VgaState& vga, const Scanout& scanout, Picture* picture);

// What the colour display shows now (text or graphics by the scan-out).
void render_screen(int64_t time, Picture* picture);
// The monochrome screen now.
void render_monoScreen(int64_t time, Picture* picture);
// Appends the pixels of the scan-out's lines (not the bytes past them
// before the next scan line).
void render_appendRows(const Scanout& scanout, std::vector<uint8_t>* rows);
// Into `source`, the bytes that render_screen (mono: render_monoScreen)
// would draw its picture from now: memory, registers and blink phases.  Two
// equal sources give equal pictures, so a display can skip the drawing.
void render_screenSource(int64_t time, bool mono, std::vector<uint8_t>* source);
