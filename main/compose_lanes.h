// The vector forms of the crossfade and the brightening, written once over
// a set of vector operations (bitmap/lanes_ops.h): main/compose.cpp makes
// the SSE2 form, main/compose_avx2.cpp the AVX2 one, main/compose_avx512.cpp
// the AVX-512 one.  All give the plain loops' pixels to the bit.
#pragma once

#include <cstdint>

#include "bitmap/lanes_ops.h"
#include "bitmap/sprites/pixels.h"

namespace {

// For levels 0 to 64 only, where every channel x + floor((y - x) x level /
// 64) stays within its field: the three moved fields are then added to the
// first pixel whole, without masks.  Per channel: red's difference times
// level x 32, its low 11 bits cleared, is floor(...) shifted to red's
// place (mod 2^16); green's difference, kept in place (x 32), times level x
// 32, high half, is floor(...); blue's product shifted right
// arithmetically is floor(...).  Returns the pixels done: the last ones,
// fewer than a step, are left to the plain loop.
template <typename L>
int32_t crossfadeLanes(const uint16_t* a, const uint16_t* b, uint16_t* to, int16_t level, int32_t count)
{
    using V = typename L::V;
    const V blueMask = L::set(0x001F), greenMask = L::set(0x07E0), redMask = L::set(0xF800);
    const V blueLevel = L::set(static_cast<uint16_t>(level));
    const V shiftedLevel = L::set(static_cast<uint16_t>(level << 5));
    int32_t i = 0;
    for (; i + L::width <= count; i += L::width) {
        const V x = L::load(a + i), y = L::load(b + i);
        const V blue = L::shiftRightSigned(L::mulLow(L::sub(L::both(y, blueMask), L::both(x, blueMask)), blueLevel), 6);
        const V green =
            L::shiftLeft(L::mulHigh(L::sub(L::both(y, greenMask), L::both(x, greenMask)), shiftedLevel), 5);
        const V red =
            L::both(L::mulLow(L::sub(L::shiftRight(y, 11), L::shiftRight(x, 11)), shiftedLevel), redMask);
        L::store(to + i, L::add(L::add(x, blue), L::add(green, red)));
    }
    return i;
}

template <typename L>
void brightenLanes(uint16_t* p, uint16_t grey, int32_t count)
{
    const typename L::V greyLanes = L::set(grey);
    lanes_row<L>(
        p, p, count,
        [greyLanes](typename L::V s, typename L::V) { return pixel_addMasked565Lanes<L>(greyLanes, s); },
        [grey](uint16_t s, uint16_t) { return pixel_addMasked565(grey, s); });
}

}  // namespace
