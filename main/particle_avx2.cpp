// Compiled with -mavx2 (qb7_vector_forms, cmake/qb7.cmake): it must include
// nothing whose code another file could share, only the vector loops.
#include "main/particle_wide.h"

#include "main/particle_lanes.h"

void putScaledAvx2(const ScaledPut& put)
{
#ifdef __AVX2__
    const int32_t count = put.x1 - put.x0;
    if (count < Avx2::width)
        return putScaledEight(put);
    const int64_t u = put.u0, step = put.step;
    // Sixteen source pixels a step, picked eight by eight as the SSE2 form
    // picks them (an AVX2 gather of the pixels was slower).
    scaledRows(put, [&](const uint16_t* row, int64_t, uint16_t* to) {
        lanes_span<Avx2>(
            to, count,
            [&](int32_t i, Avx2::V d) {
                const int64_t at = u + i * step;
                const __m256i source = _mm256_set_m128i(pickEight(row, at + 8 * step, step), pickEight(row, at, step));
                return glowLanes<Avx2>(source, d);
            },
            [&](int32_t i, uint16_t d) { return glowPixel(row[(u + i * step) >> 16], d); });
    });
#else
    // WebAssembly has no AVX2 (lanes_active() never names it); the file
    // builds on the eight-pixel rows.
    putScaledEight(put);
#endif
}
