// The vector operations the pixel loops are written in, one set per form of
// bitmap/lanes.h: 16-bit lanes, unaligned loads and stores.  A loop written
// once over a set L (L::V, L::width pixels a step) serves every width.
// The AVX2 set exists only where the file is compiled for AVX2 (the _avx2
// files); everything here has internal linkage, so code made for AVX2
// never stands in for the SSE2 code of another file.
#pragma once

#include <cstdint>
#include <immintrin.h>

namespace {

struct Sse2 {
    using V = __m128i;
    static constexpr int32_t width = 8;
    static V load(const uint16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static void store(uint16_t* p, V v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
    static V set(uint16_t x) { return _mm_set1_epi16(static_cast<int16_t>(x)); }
    static V add(V a, V b) { return _mm_add_epi16(a, b); }
    static V sub(V a, V b) { return _mm_sub_epi16(a, b); }
    static V addsUnsigned(V a, V b) { return _mm_adds_epu16(a, b); }
    static V both(V a, V b) { return _mm_and_si128(a, b); }
    static V either(V a, V b) { return _mm_or_si128(a, b); }
    static V equal(V a, V b) { return _mm_cmpeq_epi16(a, b); }
    static V mulLow(V a, V b) { return _mm_mullo_epi16(a, b); }
    static V mulHigh(V a, V b) { return _mm_mulhi_epi16(a, b); }
    static V shiftLeft(V a, int n) { return _mm_slli_epi16(a, n); }
    static V shiftRight(V a, int n) { return _mm_srli_epi16(a, n); }
    static V shiftRightSigned(V a, int n) { return _mm_srai_epi16(a, n); }
    // a where mask is all ones, else b.
    static V select(V mask, V a, V b) { return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b)); }
};

#ifdef __AVX2__
struct Avx2 {
    using V = __m256i;
    static constexpr int32_t width = 16;
    static V load(const uint16_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    static void store(uint16_t* p, V v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
    static V set(uint16_t x) { return _mm256_set1_epi16(static_cast<int16_t>(x)); }
    static V add(V a, V b) { return _mm256_add_epi16(a, b); }
    static V sub(V a, V b) { return _mm256_sub_epi16(a, b); }
    static V addsUnsigned(V a, V b) { return _mm256_adds_epu16(a, b); }
    static V both(V a, V b) { return _mm256_and_si256(a, b); }
    static V either(V a, V b) { return _mm256_or_si256(a, b); }
    static V equal(V a, V b) { return _mm256_cmpeq_epi16(a, b); }
    static V mulLow(V a, V b) { return _mm256_mullo_epi16(a, b); }
    static V mulHigh(V a, V b) { return _mm256_mulhi_epi16(a, b); }
    static V shiftLeft(V a, int n) { return _mm256_slli_epi16(a, n); }
    static V shiftRight(V a, int n) { return _mm256_srli_epi16(a, n); }
    static V shiftRightSigned(V a, int n) { return _mm256_srai_epi16(a, n); }
    static V select(V mask, V a, V b) { return _mm256_blendv_epi8(b, a, mask); }
};
#elif defined(__wasm__)
// No AVX2 there: lanes_active() never names it, but the AVX2 file builds.
using Avx2 = Sse2;
#endif

// Each lane's carry out of bit 15 of a + b as a mask of ones.  Only for
// operands whose sum cannot be FFFFh, so that a saturating add reaches
// FFFFh exactly when the sum carries: both with bit 0 clear (the sum is
// even), or both with bit 5 clear (their low six bits add up to 62 at
// most).
template <typename L>
inline typename L::V lanes_carryMask(typename L::V a, typename L::V b)
{
    return L::equal(L::addsUnsigned(a, b), L::set(0xFFFF));
}

// A bit moved to the top and shifted back arithmetically: ones where it is
// set.
template <typename L>
inline typename L::V lanes_bitMask(typename L::V v, int bit)
{
    return L::shiftRightSigned(L::shiftLeft(v, 15 - bit), 15);
}

// Rewrites count pixels of a row, L::width at a time: the vector at i
// becomes step(i, it).  The last pixels, fewer than a step, are one more
// step that ends at the row's end, worked out from the row as it was
// before anything was stored, so that pixels it shares with the step
// before come out the same.  A row narrower than one step goes through
// plain(i, pixel) one pixel at a time.  Nothing is read or written past
// the row.
template <typename L, typename Step, typename Plain>
inline void lanes_span(uint16_t* to, int32_t count, Step step, Plain plain)
{
    if (count < L::width) {
        for (int32_t i = 0; i < count; ++i)
            to[i] = plain(i, to[i]);
        return;
    }
    const int32_t last = count - L::width;
    const typename L::V lastStep = step(last, L::load(to + last));
    for (int32_t i = 0; i < last; i += L::width)
        L::store(to + i, step(i, L::load(to + i)));
    L::store(to + last, lastStep);
}

// to = op(from, to) over a row, on vectors; plain(from pixel, to pixel)
// where the row is narrower than a step.
template <typename L, typename Op, typename Plain>
inline void lanes_row(const uint16_t* from, uint16_t* to, int32_t count, Op op, Plain plain)
{
    lanes_span<L>(
        to, count, [&](int32_t i, typename L::V d) { return op(L::load(from + i), d); },
        [&](int32_t i, uint16_t d) { return plain(from[i], d); });
}

}  // namespace
