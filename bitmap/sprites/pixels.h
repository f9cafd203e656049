// The saturating add of two 5:6:5 pixels with the lowest bit of every field
// masked off (F7DEh): one addition, then each field's carry, caught in the
// cleared bit above it, fills that field with ones.  The carry stays in the
// next field's lowest bit.  Used by putAdd and putAlpha at 16 bits and by
// the frame brightening.
#pragma once

#include <cstdint>

inline uint16_t pixel_addMasked565(uint16_t a, uint16_t b)
{
    uint32_t sum = static_cast<uint32_t>(a & 0xF7DE) + (b & 0xF7DE);
    if (sum & 0x10000)
        sum |= 0xF000;  // red carried out of bit 15
    if (sum & 0x0020)
        sum |= 0x003F;  // blue
    if (sum & 0x0800)
        sum |= 0x07E0;  // green
    return static_cast<uint16_t>(sum);
}
