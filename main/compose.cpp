#include "main/compose.h"

#include <cstring>

#include "bitmap/sprites/pixels.h"
#include "debug/monitor.h"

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
    // A channel difference times the level fits 16 bits for every level up
    // to 520 either way (63 x 520 < 32768), so whole rows go eight pixels at
    // a time; wider levels take 32-bit products.
    if (level >= -520 && level <= 520)
        crossfadeIn<int16_t>(a, b, to, level, count);
    else
        crossfadeIn<int32_t>(a, b, to, level, count);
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
    for (int32_t i = 0; i < count; ++i)
        p[i] = pixel_addMasked565(grey, p[i]);
}
