// The rows of the scaled additive put (particle_putScaled) in each form:
// main/particle.cpp makes the plain and SSE2 ones, main/particle_avx2.cpp
// the AVX2 one and main/particle_avx512.cpp the AVX-512 one.  All give the
// plain loop's pixels to the bit.
#pragma once

#include <cstdint>

#include "bitmap/lanes_ops.h"
#include "main/compose.h"

// A put already clipped: destination rows y0 to y1 - 1, columns x0 to
// x1 - 1; the source's 16.16 position at (x0, y0) is (u0, v0), one step
// per destination pixel both ways.
struct ScaledPut {
    const uint16_t* source;
    int32_t sourceWidth, sourceHeight;
    uint16_t* destination;
    int32_t destinationWidth;
    int32_t x0, x1, y0, y1;
    int64_t u0, v0, step;
};

namespace {

// Where a source pixel is 0 the destination keeps its own.
inline uint16_t glowPixel(uint16_t s, uint16_t d)
{
    return s != 0 ? pixel_addSaturate(d, s) : d;
}

template <typename L>
inline typename L::V glowLanes(typename L::V s, typename L::V d)
{
    return L::select(L::equal(s, L::set(0)), d, pixel_addSaturateLanes<L>(d, s));
}

// row(source row, its number, destination from x0) for each destination
// row.  Rows step by the width's step: on a sprite taller than wide they
// would run on past its last row, so they stop there.
template <typename Row>
inline void scaledRows(const ScaledPut& put, Row row)
{
    int64_t v = put.v0;
    for (int32_t r = put.y0; r < put.y1; ++r, v += put.step) {
        const int64_t sourceRow = v >> 16;
        if (sourceRow >= put.sourceHeight)
            break;
        row(put.source + sourceRow * put.sourceWidth, sourceRow,
            put.destination + int64_t(r) * put.destinationWidth + put.x0);
    }
}

// Eight source pixels picked along a row from u on, step apart, straight
// into a vector (a strip written pixel by pixel and read back as a vector
// stalls on store forwarding).
inline __m128i pickEight(const uint16_t* row, int64_t u, int64_t step)
{
    return _mm_setr_epi16(int16_t(row[u >> 16]), int16_t(row[(u + step) >> 16]), int16_t(row[(u + 2 * step) >> 16]),
                          int16_t(row[(u + 3 * step) >> 16]), int16_t(row[(u + 4 * step) >> 16]),
                          int16_t(row[(u + 5 * step) >> 16]), int16_t(row[(u + 6 * step) >> 16]),
                          int16_t(row[(u + 7 * step) >> 16]));
}

// The put eight pixels at a time (rows narrower than that pixel by pixel).
inline void putScaledEight(const ScaledPut& put)
{
    const int32_t count = put.x1 - put.x0;
    const int64_t u = put.u0, step = put.step;
    scaledRows(put, [&](const uint16_t* row, int64_t, uint16_t* to) {
        lanes_span<Sse2>(
            to, count, [&](int32_t i, Sse2::V d) { return glowLanes<Sse2>(pickEight(row, u + i * step, step), d); },
            [&](int32_t i, uint16_t d) { return glowPixel(row[(u + i * step) >> 16], d); });
    });
}

}  // namespace
