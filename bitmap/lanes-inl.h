// What the pixel loops share, written once over Highway's portable vectors
// and compiled for each target by the file that includes it: a loop's file
// includes itself through hwy/foreach_target.h (HWY_TARGET_INCLUDE), then
// this, so the guard below flips with each target as Highway's own -inl
// headers do.  Pixels are 16-bit lanes; loads and stores are unaligned.
#if defined(BITMAP_LANES_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef BITMAP_LANES_INL_H_
#undef BITMAP_LANES_INL_H_
#else
#define BITMAP_LANES_INL_H_
#endif

#include <bit>
#include <cstdint>

#include <hwy/highway.h>

// The loops that shuffle bytes or pair pixels in wider lanes take the
// lanes' bytes low first.
static_assert(std::endian::native == std::endian::little);

// Highway's one-lane fallback (HWY_SCALAR) has no vectors to share: the
// loops' files give it their plain loops.
#if HWY_TARGET != HWY_SCALAR
HWY_BEFORE_NAMESPACE();
namespace {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Targets whose masked loads and stores touch only the lanes of the mask
// (AVX-512's, SVE's).  Elsewhere Highway's masked load of 16-bit lanes
// reads the whole vector, past a row's end.
constexpr bool kMaskedMemory =
    (HWY_TARGET & (HWY_AVX3 | HWY_AVX3_DL | HWY_SVE | HWY_SVE2 | HWY_SVE_256 | HWY_SVE2_128)) != 0;

// Each lane's carry out of bit 15 of a + b.  Only for operands whose sum
// cannot be FFFFh, so that a saturating add reaches FFFFh exactly when the
// sum carries: both with bit 0 clear (the sum is even), or both with bit 5
// clear (their low six bits add up to 62 at most).
template <class D, class V>
HWY_INLINE auto carryMask(D d, V a, V b)
{
    return hn::Eq(hn::SaturatedAdd(a, b), hn::Set(d, 0xFFFF));
}

// A bit moved to the top and shifted back arithmetically: ones where it is
// set.
template <int kBit, class D, class V>
HWY_INLINE V bitMask(D d, V v)
{
    const hn::RebindToSigned<D> di;
    return hn::BitCast(d, hn::ShiftRight<15>(hn::ShiftLeft<15 - kBit>(hn::BitCast(di, v))));
}

// pixel_addMasked565 (bitmap/sprites/pixels.h) on a vector of pixels.
template <class D, class V>
HWY_INLINE V addMasked565(D d, V a, V b)
{
    const V mask = hn::Set(d, 0xF7DE);
    const V x = hn::And(a, mask), y = hn::And(b, mask);
    const V sum = hn::Add(x, y);
    const V redFill = hn::IfThenElseZero(carryMask(d, x, y), hn::Set(d, 0xF000));
    const V blueFill = hn::And(bitMask<5>(d, sum), hn::Set(d, 0x003F));
    const V greenFill = hn::And(bitMask<11>(d, sum), hn::Set(d, 0x07E0));
    return hn::Or(hn::Or(sum, redFill), hn::Or(blueFill, greenFill));
}

// pixel_addSaturate (main/compose.h) on a vector of pixels.
template <class D, class V>
HWY_INLINE V addSaturate565(D d, V a, V b)
{
    const V mask = hn::Set(d, 0xF7DF);
    const V x = hn::And(a, mask), y = hn::And(b, mask);
    const V sum = hn::Add(x, y);
    const V blueFill = hn::And(bitMask<5>(d, sum), hn::Set(d, 0x001F));
    const V greenFill = hn::And(bitMask<11>(d, sum), hn::Set(d, 0x07E0));
    const V redFill = hn::IfThenElseZero(carryMask(d, x, y), hn::Set(d, 0xF800));
    return hn::Or(hn::Or(sum, blueFill), hn::Or(greenFill, redFill));
}

// Rewrites count pixels of a row a vector at a time: the vector at i
// becomes step(i, it).  The last pixels, fewer than a vector, are one more
// step that ends at the row's end, worked out from the row as it was
// before anything was stored, so that pixels it shares with the step
// before come out the same.  A row narrower than a vector goes through
// plain(i, pixel) one pixel at a time.  Nothing is read or written past
// the row.
template <class D, typename Step, typename Plain>
HWY_INLINE void span(D d, uint16_t* to, int32_t count, Step step, Plain plain)
{
    const int32_t width = static_cast<int32_t>(hn::Lanes(d));
    if (count < width) {
        for (int32_t i = 0; i < count; ++i)
            to[i] = plain(i, to[i]);
        return;
    }
    const int32_t last = count - width;
    const auto lastStep = step(last, hn::LoadU(d, to + last));
    for (int32_t i = 0; i < last; i += width)
        hn::StoreU(step(i, hn::LoadU(d, to + i)), d, to + i);
    hn::StoreU(lastStep, d, to + last);
}

// to = op(d, from, to) over a row, on vectors; plain(from pixel, to pixel)
// where the row is narrower than a vector.
template <class D, typename Op, typename Plain>
HWY_INLINE void row(D d, const uint16_t* from, uint16_t* to, int32_t count, Op op, Plain plain)
{
    span(
        d, to, count, [&](int32_t i, auto v) { return op(d, hn::LoadU(d, from + i), v); },
        [&](int32_t i, uint16_t v) { return plain(from[i], v); });
}

// pair(from0, from1, to0, to1) for the rows of a rectangle two at a time,
// an odd last row paired with itself.
template <typename Pair>
HWY_INLINE void rowPairs(const uint16_t* from, int32_t fromStride, uint16_t* to, int32_t toStride, int32_t rows,
                         Pair pair)
{
    for (int32_t r = 0; r < rows; r += 2) {
        const int32_t next = r + 1 < rows ? r + 1 : r;
        pair(from + r * fromStride, from + next * fromStride, to + r * toStride, to + next * toStride);
    }
}

// op(d, from vector, to vector) over a rectangle of `rows` rows of `count`
// pixels, each pointer moving by its own stride from row to row.  Rows at
// least a vector wide go as row() does.  Where masked memory is exact a
// narrower row goes whole, one a vector, or two a vector up to half a
// vector.  Otherwise rows of half a vector up to a vector go two a vector:
// one half of each row at its start, one ending at its end, both worked out
// before either is stored; narrower rows take half the vector (op takes
// every width), and below half a 128-bit vector plain(from pixel, to
// pixel).  An odd last row is paired with itself, its pixels stored twice
// alike.  Nothing is read or written past a row.
template <class D, typename Op, typename Plain>
HWY_INLINE void rows(D d, const uint16_t* from, int32_t fromStride, uint16_t* to, int32_t toStride, int32_t count,
                     int32_t rowCount, Op op, Plain plain)
{
    const int32_t width = static_cast<int32_t>(hn::Lanes(d));
    const hn::Half<D> dh;
    const int32_t half = width / 2;
    if (count >= width) {
        for (int32_t r = 0; r < rowCount; ++r)
            row(d, from + r * fromStride, to + r * toStride, count, op, plain);
    } else if constexpr (kMaskedMemory) {
        if (count > half) {
            const auto m = hn::FirstN(d, static_cast<size_t>(count));
            for (int32_t r = 0; r < rowCount; ++r) {
                uint16_t* line = to + r * toStride;
                hn::BlendedStore(op(d, hn::MaskedLoad(m, d, from + r * fromStride), hn::MaskedLoad(m, d, line)), m,
                                 d, line);
            }
        } else {
            const auto m = hn::FirstN(dh, static_cast<size_t>(count));
            rowPairs(from, fromStride, to, toStride, rowCount,
                     [&](const uint16_t* from0, const uint16_t* from1, uint16_t* to0, uint16_t* to1) {
                         const auto s = hn::Combine(d, hn::MaskedLoad(m, dh, from1), hn::MaskedLoad(m, dh, from0));
                         const auto v = op(d, s, hn::Combine(d, hn::MaskedLoad(m, dh, to1), hn::MaskedLoad(m, dh, to0)));
                         hn::BlendedStore(hn::LowerHalf(dh, v), m, dh, to0);
                         hn::BlendedStore(hn::UpperHalf(dh, v), m, dh, to1);
                     });
        }
    } else if (count >= half) {
        const int32_t last = count - half;
        const auto halves = [&](const uint16_t* low, const uint16_t* high) {
            return hn::Combine(d, hn::LoadU(dh, high), hn::LoadU(dh, low));
        };
        const auto store = [&](uint16_t* low, uint16_t* high, auto v) {
            hn::StoreU(hn::LowerHalf(dh, v), dh, low);
            hn::StoreU(hn::UpperHalf(dh, v), dh, high);
        };
        rowPairs(from, fromStride, to, toStride, rowCount,
                 [&](const uint16_t* from0, const uint16_t* from1, uint16_t* to0, uint16_t* to1) {
                     const auto lastStep = op(d, halves(from0 + last, from1 + last), halves(to0 + last, to1 + last));
                     store(to0, to1, op(d, halves(from0, from1), halves(to0, to1)));
                     store(to0 + last, to1 + last, lastStep);
                 });
    } else if constexpr (hn::MaxLanes(D()) * sizeof(uint16_t) > 16) {
        rows(dh, from, fromStride, to, toStride, count, rowCount, op, plain);
    } else {
        for (int32_t r = 0; r < rowCount; ++r)
            for (int32_t i = 0; i < count; ++i)
                to[r * toStride + i] = plain(from[r * fromStride + i], to[r * toStride + i]);
    }
}

}  // namespace HWY_NAMESPACE
}  // namespace
HWY_AFTER_NAMESPACE();
#endif  // HWY_TARGET != HWY_SCALAR

#endif  // BITMAP_LANES_INL_H_
