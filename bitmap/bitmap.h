// Bitmap: the in-memory image that all graphics code shares.  Rows run top
// to bottom without gaps; pixel (x, y) is at (y * width + x) * bytes per
// pixel.  Formats: 8 palette index, 15 (0RRRRRGGGGGBBBBB), 16 (RRRRRGGGGGGBBBBB),
// 32 (00RRGGBB).
#pragma once

#include <cstdint>

struct Bitmap {
    uint8_t* pixels;    // null when the Bitmap holds no pixels
    uint8_t* palette;   // 256 x (red, green, blue), 0..63; 8-bit pictures only
    uint16_t bpp;       // 8, 15, 16 or 32
    uint16_t width;
    uint16_t height;
    uint32_t key;       // key colour of the mask put mode; 0 after bitmap_make
};

// 0 success, -1 no memory, -8 bits per pixel not supported.
int bitmap_make(Bitmap* bitmap, uint16_t width, uint16_t height, uint16_t bpp);
void bitmap_free(Bitmap* bitmap);
void bitmap_debugOn(void);
void bitmap_debugOff(void);

// The BITMAP log flag, which the sprite modes share.
extern int32_t bitmapLogFlag;
