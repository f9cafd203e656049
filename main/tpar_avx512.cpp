// Compiled with -mavx512bw -mavx512vl (qb7_vector_forms, cmake/qb7.cmake):
// it must include nothing whose code another file could share, only the
// vector loop.
#include "main/tpar_wide.h"

#include <immintrin.h>

#ifdef __AVX512BW__
// The texels at the low eight bits of `columns`, from a texture row of 256
// held in eight registers: each pair of registers answers 64 columns (a
// two-register permute reads the low six bits), bits 6 and 7 pick the pair.
static __m512i pickColumns(const __m512i* row, __m512i columns)
{
    const __m512i first = _mm512_permutex2var_epi16(row[0], columns, row[1]);
    const __m512i second = _mm512_permutex2var_epi16(row[2], columns, row[3]);
    const __m512i third = _mm512_permutex2var_epi16(row[4], columns, row[5]);
    const __m512i fourth = _mm512_permutex2var_epi16(row[6], columns, row[7]);
    const __mmask32 bit6 = _mm512_test_epi16_mask(columns, _mm512_set1_epi16(64));
    const __mmask32 bit7 = _mm512_test_epi16_mask(columns, _mm512_set1_epi16(128));
    return _mm512_mask_blend_epi16(bit7, _mm512_mask_blend_epi16(bit6, first, second),
                                   _mm512_mask_blend_epi16(bit6, third, fourth));
}
#endif

bool tpar_fetchRowsAvx512(uint16_t* ceilingLine, uint16_t* floorLine, const TparPlanes* planes,
                          const uint16_t* entries, uint16_t offset)
{
#ifdef __AVX512BW__
    constexpr int kVectors = 320 / 32;
    const __m512i scroll = _mm512_set1_epi16(int16_t(offset));
    const uint16_t rowStart = uint16_t(entries[0] + offset) & 0xFF00;
    const __m512i rowBits = _mm512_set1_epi16(int16_t(0xFF00)), row = _mm512_set1_epi16(int16_t(rowStart));
    __m512i texels[kVectors];
    __mmask32 stray = 0;
    for (int k = 0; k < kVectors; ++k) {
        texels[k] = _mm512_add_epi16(_mm512_loadu_si512(entries + 32 * k), scroll);
        stray |= _mm512_cmpneq_epi16_mask(_mm512_and_si512(texels[k], rowBits), row);
    }
    if (stray) return false;
    const auto fetch = [&](const uint16_t* texture, uint16_t* line) {
        __m512i rowTexels[8];
        for (int q = 0; q < 8; ++q) rowTexels[q] = _mm512_loadu_si512(texture + rowStart + 32 * q);
        for (int k = 0; k < kVectors; ++k) _mm512_storeu_si512(line + 32 * k, pickColumns(rowTexels, texels[k]));
    };
    fetch(planes->ceiling, ceilingLine);
    fetch(planes->floor, floorLine);
    return true;
#else
    // The web build has no AVX-512, and lanes_active() never names it.
    (void)ceilingLine, (void)floorLine, (void)planes, (void)entries, (void)offset;
    return false;
#endif
}
