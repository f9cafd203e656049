// Compiled with -mavx2 (qb7_vector_forms, cmake/qb7.cmake): it must include
// nothing whose code another file could share, only the vector loops.
#include "main/tpar_wide.h"

#include <immintrin.h>

#include "main/tpar_lanes.h"

void tpar_darkenRowAvx2(uint16_t* line, int32_t count, uint32_t r)
{
    darkenRowLanes<Avx2>(line, count, r);
}

// The integer division cut towards zero is done in double precision, and
// the cut of the double quotient is the same integer for every numerator n
// with |n| < 2^53 and divisor d >= 1 (here n is 32-bit).  Both are exact
// doubles.  When n / d is an integer k, |k| <= |n| < 2^53 is exact too and
// the division gives k.  Otherwise n / d lies strictly between two
// integers k and k + 1, at least 1 / d from each of them (n - kd and
// (k + 1)d - n are whole numbers, not 0).  The division is correctly
// rounded, so its error is at most |n / d| x 2^-53 < 1 / d; and k, k + 1
// being doubles, the rounded quotient stays strictly between them, and
// its cut is k, as the integer division's.  The numerators are formed in
// 32 bits, as the plain code forms them.
int32_t tpar_projectAvx2(const TparParticle* particles, int32_t count, int32_t cameraX, int32_t cameraY,
                         int32_t cameraZ, int32_t* sx, int32_t* sy)
{
#ifdef __AVX2__
    const __m128i camera = _mm_setr_epi32(cameraX, cameraY, cameraZ, 0);
    const __m128i centreX = _mm_set1_epi32(160), centreY = _mm_set1_epi32(120);
    int32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const TparParticle* p = particles + i;
        const __m128i z = _mm_setr_epi32(p[0].z, p[1].z, p[2].z, p[3].z);
        const __m128i life = _mm_setr_epi32(p[0].life, p[1].life, p[2].life, p[3].life);
        const __m128i depthWhole = _mm_sub_epi32(z, _mm_shuffle_epi32(camera, 0xAA));
        // Most of a full ring has left the screen: four at once that none
        // draws are not divided.
        const __m128i drawn = _mm_andnot_si128(_mm_cmpeq_epi32(life, _mm_setzero_si128()),
                                               _mm_cmpgt_epi32(depthWhole, _mm_setzero_si128()));
        if (_mm_movemask_epi8(drawn) == 0) continue;
        const __m128i x = _mm_setr_epi32(p[0].x, p[1].x, p[2].x, p[3].x);
        const __m128i y = _mm_setr_epi32(p[0].y, p[1].y, p[2].y, p[3].y);
        const __m128i numeratorX = _mm_slli_epi32(_mm_sub_epi32(x, _mm_shuffle_epi32(camera, 0x00)), 6);
        const __m128i numeratorY = _mm_slli_epi32(_mm_sub_epi32(y, _mm_shuffle_epi32(camera, 0x55)), 6);
        const __m256d depth = _mm256_cvtepi32_pd(depthWhole);
        const __m128i quotientX = _mm256_cvttpd_epi32(_mm256_div_pd(_mm256_cvtepi32_pd(numeratorX), depth));
        const __m128i quotientY = _mm256_cvttpd_epi32(_mm256_div_pd(_mm256_cvtepi32_pd(numeratorY), depth));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(sx + i), _mm_add_epi32(quotientX, centreX));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(sy + i), _mm_add_epi32(quotientY, centreY));
    }
    return i;
#else
    // The web build has no AVX2, and lanes_active() never names it there.
    (void)particles, (void)count, (void)cameraX, (void)cameraY, (void)cameraZ, (void)sx, (void)sy;
    return 0;
#endif
}
