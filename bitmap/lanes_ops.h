// The vector operations the pixel loops are written in, one set per form of
// bitmap/lanes.h: 16-bit lanes, unaligned loads and stores.  A loop written
// once over a set L (L::V, L::width pixels a step) serves every width.
// The AVX2 and AVX-512 sets exist only where the file is compiled for them
// (the _avx2 and _avx512 files); everything here has internal linkage, so
// code made for a wider set never stands in for the SSE2 code of another
// file.
#pragma once

#include <cstdint>
#include <immintrin.h>
#include <type_traits>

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
    // Half a vector (four pixels) from each of two places, and back.
    static constexpr int32_t half = 4;
    static V loadHalves(const uint16_t* low, const uint16_t* high)
    {
        return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(low)),
                                  _mm_loadl_epi64(reinterpret_cast<const __m128i*>(high)));
    }
    static void storeHalves(uint16_t* low, uint16_t* high, V v)
    {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(low), v);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(high), _mm_unpackhi_epi64(v, v));
    }
    // Rows narrower than half a vector go pixel by pixel.
    using Narrower = void;
    static constexpr bool masked = false;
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
    static constexpr int32_t half = 8;
    static V loadHalves(const uint16_t* low, const uint16_t* high)
    {
        return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(low))),
                                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(high)), 1);
    }
    static void storeHalves(uint16_t* low, uint16_t* high, V v)
    {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(low), _mm256_castsi256_si128(v));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(high), _mm256_extracti128_si256(v, 1));
    }
    using Narrower = Sse2;
    static constexpr bool masked = false;
};
#elif defined(__wasm__)
// No AVX2 there: lanes_active() never names it, but the AVX2 file builds.
using Avx2 = Sse2;
#endif

#ifdef __AVX512BW__
struct Avx512 {
    using V = __m512i;
    static constexpr int32_t width = 32;
    static V load(const uint16_t* p) { return _mm512_loadu_si512(p); }
    static void store(uint16_t* p, V v) { _mm512_storeu_si512(p, v); }
    static V set(uint16_t x) { return _mm512_set1_epi16(static_cast<int16_t>(x)); }
    static V add(V a, V b) { return _mm512_add_epi16(a, b); }
    static V sub(V a, V b) { return _mm512_sub_epi16(a, b); }
    static V addsUnsigned(V a, V b) { return _mm512_adds_epu16(a, b); }
    static V both(V a, V b) { return _mm512_and_si512(a, b); }
    static V either(V a, V b) { return _mm512_or_si512(a, b); }
    static V equal(V a, V b) { return _mm512_movm_epi16(_mm512_cmpeq_epi16_mask(a, b)); }
    static V mulLow(V a, V b) { return _mm512_mullo_epi16(a, b); }
    static V mulHigh(V a, V b) { return _mm512_mulhi_epi16(a, b); }
    static V shiftLeft(V a, int n) { return _mm512_slli_epi16(a, n); }
    static V shiftRight(V a, int n) { return _mm512_srli_epi16(a, n); }
    static V shiftRightSigned(V a, int n) { return _mm512_srai_epi16(a, n); }
    // 0xCA: the first operand's bit chooses between the other two.
    static V select(V mask, V a, V b) { return _mm512_ternarylogic_epi32(mask, a, b, 0xCA); }
    // Rows narrower than a vector are read and written under a mask of
    // their pixels (a masked load reads nothing past it): one row a vector,
    // two up to half a vector.
    static constexpr bool masked = true;
    static constexpr int32_t half = 16;
    static __mmask32 first(int32_t count) { return count >= 32 ? ~__mmask32(0) : (__mmask32(1) << count) - 1; }
    static V loadFirst(const uint16_t* p, int32_t count) { return _mm512_maskz_loadu_epi16(first(count), p); }
    static void storeFirst(uint16_t* p, V v, int32_t count) { _mm512_mask_storeu_epi16(p, first(count), v); }
    // (The zero-masked inserts and extracts, with every lane kept, are the
    // plain ones; GCC 12 warns of the undefined vector the plain ones pass
    // on.)
    static V loadHalves(const uint16_t* low, const uint16_t* high, int32_t count)
    {
        const __mmask16 m = static_cast<__mmask16>(first(count));
        return _mm512_maskz_inserti64x4(0xFF, _mm512_castsi256_si512(_mm256_maskz_loadu_epi16(m, low)),
                                        _mm256_maskz_loadu_epi16(m, high), 1);
    }
    static void storeHalves(uint16_t* low, uint16_t* high, V v, int32_t count)
    {
        const __mmask16 m = static_cast<__mmask16>(first(count));
        _mm256_mask_storeu_epi16(low, m, _mm512_maskz_extracti64x4_epi64(0x0F, v, 0));
        _mm256_mask_storeu_epi16(high, m, _mm512_maskz_extracti64x4_epi64(0x0F, v, 1));
    }
};
#elif defined(__wasm__)
using Avx512 = Sse2;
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

// pair(from0, from1, to0, to1) for the rows of a rectangle two at a time,
// an odd last row paired with itself.
template <typename Pair>
inline void lanes_rowPairs(const uint16_t* from, int32_t fromStride, uint16_t* to, int32_t toStride, int32_t rows,
                           Pair pair)
{
    for (int32_t row = 0; row < rows; row += 2) {
        const int32_t next = row + 1 < rows ? row + 1 : row;
        pair(from + row * fromStride, from + next * fromStride, to + row * toStride, to + next * toStride);
    }
}

// op(set, from vector, to vector) over a rectangle of `rows` rows of `count`
// pixels, each pointer moving by its own stride from row to row.  Rows at
// least a vector wide go as lanes_row does.  A masked set takes a narrower
// row whole, one a vector, or two a vector up to half a vector.  Otherwise
// rows of half a vector up to a vector go two a vector: one half of each
// row at its start, one ending at its end, both worked out before either
// is stored; narrower rows take the narrower set (op must then take its
// vectors too), and below SSE2's half plain(from pixel, to pixel).  An odd
// last row is paired with itself, its pixels stored twice alike.  Nothing
// is read or written past a row.
template <typename L, typename Op, typename Plain>
inline void lanes_rows(const uint16_t* from, int32_t fromStride, uint16_t* to, int32_t toStride, int32_t count,
                       int32_t rows, Op op, Plain plain)
{
    if (count >= L::width) {
        for (int32_t row = 0; row < rows; ++row)
            lanes_row<L>(
                from + row * fromStride, to + row * toStride, count,
                [&op](typename L::V s, typename L::V d) { return op(L{}, s, d); }, plain);
    } else if constexpr (L::masked) {
        if (count > L::half) {
            for (int32_t row = 0; row < rows; ++row) {
                uint16_t* line = to + row * toStride;
                L::storeFirst(line, op(L{}, L::loadFirst(from + row * fromStride, count), L::loadFirst(line, count)),
                              count);
            }
        } else {
            lanes_rowPairs(from, fromStride, to, toStride, rows,
                           [&](const uint16_t* from0, const uint16_t* from1, uint16_t* to0, uint16_t* to1) {
                               const typename L::V s = L::loadHalves(from0, from1, count);
                               L::storeHalves(to0, to1, op(L{}, s, L::loadHalves(to0, to1, count)), count);
                           });
        }
    } else if (count >= L::half) {
        const int32_t last = count - L::half;
        lanes_rowPairs(from, fromStride, to, toStride, rows,
                       [&](const uint16_t* from0, const uint16_t* from1, uint16_t* to0, uint16_t* to1) {
                           const typename L::V lastStep = op(L{}, L::loadHalves(from0 + last, from1 + last),
                                                             L::loadHalves(to0 + last, to1 + last));
                           L::storeHalves(to0, to1, op(L{}, L::loadHalves(from0, from1), L::loadHalves(to0, to1)));
                           L::storeHalves(to0 + last, to1 + last, lastStep);
                       });
    } else if constexpr (!std::is_void_v<typename L::Narrower>) {
        lanes_rows<typename L::Narrower>(from, fromStride, to, toStride, count, rows, op, plain);
    } else {
        for (int32_t row = 0; row < rows; ++row)
            for (int32_t i = 0; i < count; ++i)
                to[row * toStride + i] = plain(from[row * fromStride + i], to[row * toStride + i]);
    }
}

}  // namespace
