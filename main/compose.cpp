#include "main/compose.h"

#include <cstring>

#include "bitmap/lanes.h"
#include "bitmap/sprites/pixels.h"
#include "debug/monitor.h"
#include "main/compose_lanes.h"
#include "main/compose_wide.h"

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

void frame_copyQuarter(void* destination, const void* source, int32_t quarter)
{
    const int32_t start = quarterStart[quarter >= 1 && quarter <= 4 ? quarter - 1 : 0];
    auto* to = static_cast<uint16_t*>(destination) + start;
    const auto* from = static_cast<const uint16_t*>(source) + start;
    for (int32_t row = 0; row < quarterHeight; ++row)
        mem_copy(to + row * frameWidth, from + row * frameWidth, quarterWidth * 2);
}

void frame_crossfade(const void* first, const void* second, void* destination, int16_t level, int32_t count)
{
    const auto* a = static_cast<const uint16_t*>(first);
    const auto* b = static_cast<const uint16_t*>(second);
    auto* to = static_cast<uint16_t*>(destination);
    // The vector forms take the levels the show passes, 0 to 64.
    int32_t done = 0;
    if (level >= 0 && level <= 64) {
        if (lanes_active() == LANES_AVX512)
            done = crossfadeAvx512(a, b, to, level, count);
        else if (lanes_active() == LANES_AVX2)
            done = crossfadeAvx2(a, b, to, level, count);
        else if (lanes_active() == LANES_SSE2)
            done = crossfadeLanes<Sse2>(a, b, to, level, count);
    }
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
    if (lanes_active() == LANES_AVX512)
        brightenAvx512(p, grey, count);
    else if (lanes_active() == LANES_AVX2)
        brightenAvx2(p, grey, count);
    else if (lanes_active() == LANES_SSE2)
        brightenLanes<Sse2>(p, grey, count);
    else
        brightenPlain(p, grey, count);
}
