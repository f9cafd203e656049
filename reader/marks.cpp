#include "reader/marks.h"

#include "bitmap/lanes.h"
#include "reader/viewer.h"

#ifndef READER_MARKS_PLAIN
#define READER_MARKS_PLAIN
#include <bit>
#include <cstring>

// A block's compares have a fixed count, which the compiler makes with the
// processor's baseline vectors (SSE2, NEON, SIMD128); eight flags of 0 or 1
// become a mark byte in one multiplication (flag k lands alone in bit
// 56 + k).  The block's multiplications are written out: GCC and Clang
// leave a loop of them rolled, at a third more time for the whole marking.
static_assert(std::endian::native == std::endian::little);
void marks_makePlain(const uint8_t* text, size_t length, uint8_t* stops)
{
    constexpr size_t kBlock = 32;
    constexpr uint64_t kGather = 0x0102040810204080u;
    for (size_t block = 0; block < length; block += kBlock) {
        uint8_t stop[kBlock];
        for (size_t k = 0; k < kBlock; ++k) {
            uint8_t byte = text[block + k];
            stop[k] = (byte < 0x0E) | (byte == kColourCode);
        }
        auto gather = [&](size_t k) {
            uint64_t flags;
            std::memcpy(&flags, stop + k, 8);
            stops[(block + k) / 8] = uint8_t(flags * kGather >> 56);
        };
        static_assert(kBlock == 32 && kBlock <= kMarksReach);
        gather(0);
        gather(8);
        gather(16);
        gather(24);
    }
}
#endif

// The marking below is compiled once for each Highway target.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "reader/marks.cpp"
#include <hwy/foreach_target.h>

#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

#if HWY_TARGET == HWY_SCALAR
// Highway's one-lane fallback, for a processor with none of its vector
// targets, is the plain loop.
void makeMarks(const uint8_t* text, size_t length, uint8_t* stops)
{
    marks_makePlain(text, length, stops);
}
#else
// A vector of bytes at a time, its compares' mask stored as bits (the
// processor's own, where it has them: a movemask, AVX-512's mask registers).
void makeMarks(const uint8_t* text, size_t length, uint8_t* stops)
{
    // No wider than the room past the text (RISC-V's vectors may be).
    const hn::CappedTag<uint8_t, kMarksReach> d;
    const size_t lanes = hn::Lanes(d);
    const auto lastLow = hn::Set(d, 0x0D), code = hn::Set(d, kColourCode);
    for (size_t at = 0; at < length; at += lanes) {
        const auto bytes = hn::LoadU(d, text + at);
        hn::StoreMaskBits(d, hn::Or(hn::Eq(hn::Min(bytes, lastLow), bytes), hn::Eq(bytes, code)), stops + at / 8);
    }
}
#endif

}  // namespace HWY_NAMESPACE
}  // namespace
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
HWY_EXPORT(makeMarks);

void marks_make(const uint8_t* text, size_t length, uint8_t* stops)
{
    if (lanes_active() == LANES_PLAIN)
        marks_makePlain(text, length, stops);
    else
        HWY_DYNAMIC_DISPATCH(makeMarks)(text, length, stops);
}
#endif
