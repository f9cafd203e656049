// The bitmap font: proportional letters stored at the screen's depth, laid
// out and put one by one through the sprite blitter, so they are clipped and
// drawn in any put mode (the show uses the mask and alpha modes).
//
// Font file (little-endian): the 275 header bytes of FontHeader, Count
// letter records of 8 bytes (offset in pixels, width, height), the pixel
// buffer of bufferSize bytes, then Colors palette bytes.
#pragma once

#include <cstdint>

#include "bitmap/bitmap.h"

#pragma pack(push, 1)
struct FontHeader {
    int32_t bufferSize;    // bytes of the pixel buffer
    uint16_t width;        // not used when printing
    uint16_t height;       // centres a text vertically (origin 5)
    uint16_t spaceWidth;   // gap after every letter
    uint16_t spaceHeight;  // not used when printing
    uint16_t blankWidth;   // advance of the blank (code 32)
    uint16_t bpp;          // 8, 15, 16 or 32
    uint8_t colors;        // palette length in bytes; 0: no palette
    uint8_t baseColor;     // first palette entry of an 8-bit font
    uint8_t count;         // number of letters
    uint8_t map[256];      // letter number of each character; >= count: none
};
#pragma pack(pop)
static_assert(sizeof(FontHeader) == 275, "the font file's header is 275 bytes");

struct FontLetter {
    int32_t offset;  // first pixel in the buffer, counted in pixels
    uint16_t width;
    uint16_t height;
};

// One block of the tracked allocator; it owns the three blocks it points to.
struct Font {
    FontHeader header;
    FontLetter* letters;
    uint8_t* buffer;
    uint8_t* palette;  // null when colors is 0
};

// Reads a font file through the pak archive.  0 loaded; -1 no memory for
// the Font; -2 the file cannot be loaded (missing, or shorter than or
// inconsistent with what its header announces); -6 no memory for the
// letters; -4 for the buffer; -8 for the palette.  On failure *font is
// null and nothing stays allocated.
int32_t font_load(Font** font, const char* name);
void font_free(Font* font);

// Draws the NUL-terminated text (code page 437) with its point `origin`
// (1 top-left, 2 top-right, 3 left of the bottom line, 4 right of the
// bottom line, 5 centre) at (x, y); type is sprite_put's put mode.
void font_print(Font* font, Bitmap* target, int16_t x, int16_t y, const char* text, int32_t origin, int32_t type);
// font_print shifted as a whole by 0..(amount mod 256)-1 in each direction.
void font_printShake(Font* font, Bitmap* target, int16_t x, int16_t y, const char* text, int32_t origin,
                     int32_t type, int32_t amount);
// font_print with every letter shifted on its own the same way.
void font_printJitter(Font* font, Bitmap* target, int16_t x, int16_t y, const char* text, int32_t origin,
                      int32_t type, int32_t amount);

// 8-bit fonts only: move the letters' colours to start at palette entry
// base (copying the font's palette there), and back to 0.
void font_setBase(Font* font, uint8_t base, uint8_t* palette);
void font_clearBase(Font* font);

void font_debugOn(void);
void font_debugOff(void);
