// The saturating add of two 5:6:5 pixels with the lowest bit of every field
// masked off (F7DEh): one addition, then each field's carry, caught in the
// cleared bit above it, fills that field with ones.  The carry stays in the
// next field's lowest bit.  Used by putAdd and putAlpha at 16 bits and by
// the frame brightening; addMasked565 (bitmap/lanes-inl.h) is its vector
// form.
#pragma once

#include <cstdint>

// The three carry tests read the sum before any fill (no fill touches
// another carry bit).  All is done in 16 bits without branches so that whole
// rows vectorise: each carry bit, moved to the top and shifted back
// arithmetically, becomes a mask of ones; red's carry out of bit 15 comes
// from the usual carry-out formula.
inline uint16_t pixel_addMasked565(uint16_t a, uint16_t b)
{
    const uint16_t x = a & 0xF7DE, y = b & 0xF7DE;
    const uint16_t sum = static_cast<uint16_t>(x + y);
    const int16_t redFill = static_cast<int16_t>((x & y) | ((x | y) & ~sum)) >> 15;
    const int16_t blueFill = static_cast<int16_t>(sum << 10) >> 15;
    const int16_t greenFill = static_cast<int16_t>(sum << 4) >> 15;
    return static_cast<uint16_t>(sum | (redFill & 0xF000) | (blueFill & 0x003F) | (greenFill & 0x07E0));
}
