// Whole-frame operations of the show on raw buffers of 16-bit 5:6:5 pixels
// (a frame is 320x240 pixels, rows without gaps), and the saturating pixel
// add of the particle effects.  Nothing here allocates or checks its
// arguments: callers pass whole frames or a Bitmap's width x height.
#pragma once

#include <cstdint>

// Copies quarter 1 (top-left), 2 (top-right), 3 (bottom-left) or 4
// (bottom-right), 160x120 pixels, of the source frame into the same quarter
// of the destination frame; any other number copies quarter 1.
void frame_copyQuarter(void* destination, const void* source, int32_t quarter);

// destination = first blended towards second at level (0 gives first; 63
// stops one 64th short of second), channel by channel, over count pixels.
void frame_crossfade(const void* first, const void* second, void* destination, int16_t level, int32_t count);

// Adds the grey of level (0-63) to every pixel with saturation; 63 fills
// the pixels with white.
void frame_brighten(void* pixels, int32_t level, int32_t count);

// The saturating sum of two pixels: fields masked with F7DFh (blue keeps
// its lowest bit), red saturating to F800h.  The carry tests read the sum
// before any fill (no fill touches another carry bit); done in 16 bits
// without branches as pixel_addMasked565 is (bitmap/sprites/pixels.h);
// addSaturate565 (bitmap/lanes-inl.h) is its vector form.
inline uint16_t pixel_addSaturate(uint16_t a, uint16_t b)
{
    const uint16_t x = a & 0xF7DF, y = b & 0xF7DF;
    const uint16_t sum = static_cast<uint16_t>(x + y);
    const int16_t blueFill = static_cast<int16_t>(sum << 10) >> 15;
    const int16_t greenFill = static_cast<int16_t>(sum << 4) >> 15;
    const int16_t redFill = static_cast<int16_t>((x & y) | ((x | y) & ~sum)) >> 15;
    return static_cast<uint16_t>(sum | (blueFill & 0x001F) | (greenFill & 0x07E0) | (redFill & 0xF800));
}
