// The saturating add of two 5:6:5 pixels with the lowest bit of every field
// masked off (F7DEh): one addition, then each field's carry, caught in the
// cleared bit above it, fills that field with ones.  The carry stays in the
// next field's lowest bit.  Used by putAdd and putAlpha at 16 bits and by
// the frame brightening.
#pragma once

#include <cstdint>

#include "bitmap/lanes_ops.h"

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

// The same on L::width pixels at once (bitmap/lanes_ops.h).
template <typename L>
inline typename L::V pixel_addMasked565Lanes(typename L::V a, typename L::V b)
{
    const typename L::V mask = L::set(0xF7DE);
    const typename L::V x = L::both(a, mask), y = L::both(b, mask);
    const typename L::V sum = L::add(x, y);
    const typename L::V redFill = L::both(lanes_carryMask<L>(x, y), L::set(0xF000));
    const typename L::V blueFill = L::both(lanes_bitMask<L>(sum, 5), L::set(0x003F));
    const typename L::V greenFill = L::both(lanes_bitMask<L>(sum, 11), L::set(0x07E0));
    return L::either(L::either(sum, redFill), L::either(blueFill, greenFill));
}
