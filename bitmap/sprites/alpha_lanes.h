// The glow put's rectangle on vectors, written once over the vector sets
// (bitmap/lanes_ops.h): bitmap/sprites/alpha2.cpp makes the SSE2 form,
// bitmap/sprites/alpha2_avx2.cpp the AVX2 one, alpha2_avx512.cpp the AVX-512
// one.  All give the plain loop's pixels to the bit.
#pragma once

#include <cstdint>

#include "bitmap/lanes_ops.h"
#include "bitmap/sprites/pixels.h"

namespace {

// Under a non-zero shape pixel the target brightens by the grey; where the
// shape is 0 it is written back as it was.
inline uint16_t alphaPixel(uint16_t grey, uint16_t s, uint16_t d)
{
    return s != 0 ? pixel_addMasked565(grey, d) : d;
}

// rows x count pixels, the shape's rows fromStride pixels apart and the
// target's toStride.  Letters are narrow: rows under a vector go two to a
// vector (lanes_rows).
template <typename L>
void alphaRows(const uint16_t* from, int32_t fromStride, uint16_t* to, int32_t toStride, int32_t count,
               int32_t rows, uint16_t grey)
{
    lanes_rows<L>(
        from, fromStride, to, toStride, count, rows,
        [grey](auto lanes, auto s, auto d) {
            using M = decltype(lanes);
            return M::select(M::equal(s, M::set(0)), d, pixel_addMasked565Lanes<M>(M::set(grey), d));
        },
        [grey](uint16_t s, uint16_t d) { return alphaPixel(grey, s, d); });
}

}  // namespace
