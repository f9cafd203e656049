// Compiled with -mavx512bw -mavx512vl (qb7_vector_forms, cmake/qb7.cmake):
// it must include nothing whose code another file could share, only the
// vector loops.
#include "main/particle_wide.h"

#include "main/particle_lanes.h"

bool putScaledAvx512(const ScaledPut& put)
{
#ifdef __AVX512BW__
    if (put.sourceWidth > Avx512::width)
        return false;
    // A source row fits one register, and a permute picks the destination's
    // pixels from it.  Its indices depend only on the column, so each
    // stretch of 32 destination columns works them out once for all rows.
    const int32_t count = put.x1 - put.x0;
    for (int32_t start = 0; start < count; start += Avx512::width) {
        const int32_t pixels = count - start < Avx512::width ? count - start : Avx512::width;
        alignas(64) uint16_t columns[Avx512::width] = {};
        for (int32_t k = 0; k < pixels; ++k)
            columns[k] = static_cast<uint16_t>((put.u0 + (start + k) * put.step) >> 16);
        const __m512i pick = _mm512_load_si512(columns);
        scaledRows(put, [&](const uint16_t* row, int64_t, uint16_t* to) {
            const __m512i source = _mm512_permutexvar_epi16(pick, Avx512::loadFirst(row, put.sourceWidth));
            Avx512::storeFirst(to + start, glowLanes<Avx512>(source, Avx512::loadFirst(to + start, pixels)), pixels);
        });
    }
    return true;
#else
    // WebAssembly has no AVX-512 (lanes_active() never names it).
    (void)put;
    return false;
#endif
}
