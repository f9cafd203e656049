#include "main/compose.h"

#include <cstring>

#include "bitmap/lanes.h"
#include "bitmap/sprites/pixels.h"
#include "debug/monitor.h"

#ifndef MAIN_COMPOSE_PLAIN
#define MAIN_COMPOSE_PLAIN
namespace {
constexpr int32_t frameWidth = 320;
constexpr int32_t quarterWidth = 160;
constexpr int32_t quarterHeight = 120;
// First pixel of quarters 1 to 4.
constexpr int32_t quarterStart[4] = {0, quarterWidth, quarterHeight * frameWidth,
                                     quarterHeight * frameWidth + quarterWidth};

// x moved towards y by level 64ths, the floor taken towards minus infinity
// (equal channels give x, as the product is 0).  Lane is the width the
// product is formed in.
template <typename Lane>
inline Lane fadeChannel(Lane x, Lane y, Lane level)
{
    return static_cast<Lane>(x + (static_cast<Lane>((y - x) * level) >> 6));
}

template <typename Lane>
void crossfadeIn(const uint16_t* a, const uint16_t* b, uint16_t* to, Lane level, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        const Lane r = fadeChannel<Lane>(a[i] >> 11, b[i] >> 11, level);
        const Lane g = fadeChannel<Lane>(a[i] >> 5 & 63, b[i] >> 5 & 63, level);
        const Lane bl = fadeChannel<Lane>(a[i] & 31, b[i] & 31, level);
        to[i] = static_cast<uint16_t>((r & 31) << 11 | (g & 63) << 5 | (bl & 31));
    }
}

// The plain crossfade.  A channel difference times the level fits 16 bits
// for every level up to 520 either way (63 x 520 < 32768); wider levels
// take 32-bit products.
void crossfadePlain(const uint16_t* a, const uint16_t* b, uint16_t* to, int16_t level, int32_t count)
{
    if (level >= -520 && level <= 520)
        crossfadeIn<int16_t>(a, b, to, level, count);
    else
        crossfadeIn<int32_t>(a, b, to, level, count);
}

void brightenPlain(uint16_t* p, uint16_t grey, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        p[i] = pixel_addMasked565(grey, p[i]);
}
}  // namespace
#endif

// The vector loops below are compiled once for each Highway target.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "main/compose.cpp"
#include <hwy/foreach_target.h>

#include <hwy/highway.h>

#include "bitmap/lanes-inl.h"

HWY_BEFORE_NAMESPACE();
namespace {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

#if HWY_TARGET == HWY_SCALAR
// Highway's one-lane fallback, for a processor with none of its vector
// targets, is the plain loops.
int32_t crossfadeVectors(const uint16_t*, const uint16_t*, uint16_t*, int16_t, int32_t)
{
    return 0;
}

void brightenVectors(uint16_t* p, uint16_t grey, int32_t count)
{
    brightenPlain(p, grey, count);
}
#else
// For levels 0 to 64 only, where every channel x + floor((y - x) x level /
// 64) stays within its field: the three moved fields are then added to the
// first pixel whole, without masks.  Per channel: red's difference times
// level x 32, its low 11 bits cleared, is floor(...) shifted to red's
// place (mod 2^16); green's difference, kept in place (x 32), times level x
// 32, high half, is floor(...); blue's product shifted right
// arithmetically is floor(...).  Returns the pixels done: the last ones,
// fewer than a vector, are left to the plain loop.
int32_t crossfadeVectors(const uint16_t* a, const uint16_t* b, uint16_t* to, int16_t level, int32_t count)
{
    const hn::ScalableTag<uint16_t> d;
    const hn::RebindToSigned<decltype(d)> di;
    using V = hn::Vec<decltype(d)>;
    const V blueMask = hn::Set(d, 0x001F), greenMask = hn::Set(d, 0x07E0), redMask = hn::Set(d, 0xF800);
    const auto blueLevel = hn::Set(di, level);
    const auto shiftedLevel = hn::Set(di, static_cast<int16_t>(level << 5));
    const int32_t width = static_cast<int32_t>(hn::Lanes(d));
    // Against the last start rather than i + width: the loop then keeps one
    // counter, not two (two more instructions a vector, measured 5 % slower
    // with 128-bit vectors).
    const int32_t lastStart = count - width;
    int32_t i = 0;
    for (; i <= lastStart; i += width) {
        const V x = hn::LoadU(d, a + i), y = hn::LoadU(d, b + i);
        const auto blueStep = hn::BitCast(di, hn::Sub(hn::And(y, blueMask), hn::And(x, blueMask)));
        const V blue = hn::BitCast(d, hn::ShiftRight<6>(hn::Mul(blueStep, blueLevel)));
        const auto greenStep = hn::BitCast(di, hn::Sub(hn::And(y, greenMask), hn::And(x, greenMask)));
        const V green = hn::ShiftLeft<5>(hn::BitCast(d, hn::MulHigh(greenStep, shiftedLevel)));
        const V redStep = hn::Sub(hn::ShiftRight<11>(y), hn::ShiftRight<11>(x));
        const V red = hn::And(hn::Mul(redStep, hn::BitCast(d, shiftedLevel)), redMask);
        hn::StoreU(hn::Add(hn::Add(x, blue), hn::Add(green, red)), d, to + i);
    }
    return i;
}

void brightenVectors(uint16_t* p, uint16_t grey, int32_t count)
{
    row(
        hn::ScalableTag<uint16_t>(), p, p, count,
        [grey](auto d, auto s, auto) { return addMasked565(d, hn::Set(d, grey), s); },
        [grey](uint16_t s, uint16_t) { return pixel_addMasked565(grey, s); });
}
#endif

}  // namespace HWY_NAMESPACE
}  // namespace
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
HWY_EXPORT(crossfadeVectors);
HWY_EXPORT(brightenVectors);

void frame_copyQuarter(void* destination, const void* source, int32_t quarter)
{
    const int32_t start = quarterStart[quarter >= 1 && quarter <= 4 ? quarter - 1 : 0];
    auto* to = static_cast<uint16_t*>(destination) + start;
    const auto* from = static_cast<const uint16_t*>(source) + start;
    for (int32_t row = 0; row < quarterHeight; ++row)
        mem_copy(to + row * frameWidth, from + row * frameWidth, quarterWidth * 2);
}

// On a 64-byte line: the plain loop inlined here took 198 or 212 us a frame
// with the same instructions, by where the linker put it.
[[gnu::aligned(64)]] void frame_crossfade(const void* first, const void* second, void* destination, int16_t level,
                                          int32_t count)
{
    const auto* a = static_cast<const uint16_t*>(first);
    const auto* b = static_cast<const uint16_t*>(second);
    auto* to = static_cast<uint16_t*>(destination);
    // The vector loop takes the levels the show passes, 0 to 64.
    int32_t done = 0;
    if (level >= 0 && level <= 64 && lanes_active() != LANES_PLAIN)
        done = HWY_DYNAMIC_DISPATCH(crossfadeVectors)(a, b, to, level, count);
    crossfadePlain(a + done, b + done, to + done, level, count - done);
}

void frame_brighten(void* pixels, int32_t level, int32_t count)
{
    auto* p = static_cast<uint16_t*>(pixels);
    if (level == 63) {
        std::memset(p, 0xFF, static_cast<size_t>(count) * 2);
        return;
    }
    const uint16_t grey =
        static_cast<uint16_t>((((level / 2) & 31) << 11) | ((level & 63) << 5) | ((level / 2) & 31));
    if (lanes_active() != LANES_PLAIN)
        HWY_DYNAMIC_DISPATCH(brightenVectors)(p, grey, count);
    else
        brightenPlain(p, grey, count);
}
#endif  // HWY_ONCE
