// The horizon band's darkening, plain and written once over a set of vector
// operations (bitmap/lanes_ops.h): main/tpar.cpp makes the SSE2 form,
// main/tpar_avx2.cpp the AVX2 one.  Both give the plain pixels to the bit.
#pragma once

#include <cstdint>

#include "bitmap/lanes_ops.h"

namespace {

// Row r from the horizon keeps 8r/256 of each channel.
inline uint16_t darkenPixel(uint16_t p, uint32_t r)
{
    const uint32_t red = (uint32_t(p >> 11) * 8 * r) >> 8, green = (uint32_t(p >> 5 & 63) * 8 * r) >> 8;
    const uint32_t blue = (uint32_t(p & 31) * 8 * r) >> 8;
    return static_cast<uint16_t>(red << 11 | green << 5 | blue);
}

// The same L::width pixels at a time, for r below 32: 8r/256 is r/32, and
// each channel's product with r stays within 16 bits.  Red times r x 64
// holds the whole part in red's place above a fraction of 11 bits; green in
// place (x 32) times r, shifted down 5, holds it in green's place above a
// fraction of 5 bits; blue times r shifted down 5 is it.
template <typename L>
void darkenRowLanes(uint16_t* line, int32_t count, uint32_t r)
{
    using V = typename L::V;
    const V times = L::set(static_cast<uint16_t>(r)), redTimes = L::set(static_cast<uint16_t>(r << 6));
    const V redMask = L::set(0xF800), greenMask = L::set(0x07E0), blueMask = L::set(0x001F);
    lanes_span<L>(
        line, count,
        [&](int32_t, V p) {
            const V red = L::both(L::mulLow(L::shiftRight(p, 11), redTimes), redMask);
            const V green = L::both(L::shiftRight(L::mulLow(L::both(p, greenMask), times), 5), greenMask);
            const V blue = L::shiftRight(L::mulLow(L::both(p, blueMask), times), 5);
            return L::either(red, L::either(green, blue));
        },
        [r](int32_t, uint16_t p) { return darkenPixel(p, r); });
}

}  // namespace
