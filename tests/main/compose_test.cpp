// The whole-frame operations and the saturating pixel add, against values
// worked out channel by channel in the test.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "main/compose.h"
#include "tests/support/lanes.h"

namespace {

struct Rgb {
    int r, g, b;
};

Rgb split(uint16_t p)
{
    return {p >> 11, p >> 5 & 63, p & 31};
}

// Each channel cut to its field, as the crossfade writes it.
uint16_t join(Rgb c)
{
    return static_cast<uint16_t>((c.r & 31) << 11 | (c.g & 63) << 5 | (c.b & 31));
}

int fadeChannel(int x, int y, int level)
{
    return x + static_cast<int>(std::floor((y - x) * level / 64.0));
}

uint16_t fadeExpected(uint16_t a, uint16_t b, int level)
{
    const Rgb x = split(a), y = split(b);
    return join({fadeChannel(x.r, y.r, level), fadeChannel(x.g, y.g, level), fadeChannel(x.b, y.b, level)});
}

// Channels' lowest bits dropped (red, green, blue), a carry filling the
// channel and setting the next one's lowest bit; red saturates to 30 plus
// green's carry.
uint16_t brightenExpected(uint16_t p, int level)
{
    if (level == 63)
        return 0xFFFF;
    const Rgb grey = {level / 2, level, level / 2}, c = split(p);
    int b = (grey.b & 30) + (c.b & 30);
    const int blueCarry = b > 31;
    b = blueCarry ? 31 : b;
    int g = (grey.g & 62) + (c.g & 62) + blueCarry;
    const int greenCarry = g > 63;
    g = greenCarry ? 63 : g;
    int r = (grey.r & 30) + (c.r & 30) + greenCarry;
    r = r > 31 ? 30 | greenCarry : r;
    return join({r, g, b});
}

// Blue keeps its lowest bit; red saturates to 31.
uint16_t addExpected(uint16_t a, uint16_t c)
{
    const Rgb x = split(a), y = split(c);
    int b = x.b + y.b;
    const int blueCarry = b > 31;
    b = blueCarry ? 31 : b;
    int g = (x.g & 62) + (y.g & 62) + blueCarry;
    const int greenCarry = g > 63;
    g = greenCarry ? 63 : g;
    int r = (x.r & 30) + (y.r & 30) + greenCarry;
    r = r > 31 ? 31 : r;
    return join({r, g, b});
}

TEST(FrameCrossfade, PixelTable)
{
    struct Case {
        uint16_t first, second;
        int16_t level;
        uint16_t result;
    } cases[] = {
        {0x1234, 0xFFFF, 0, 0x1234},   // level 0: the first source
        {0x0000, 0xFFFF, 63, 0xF7DE},  // one 64th short: red 30, green 62, blue 30
        {0xFFFF, 0x0000, 1, 0xF7DE},   // falling channels drop by one at once
        {0x0000, 0xFFFF, 32, 0x7BEF},  // half way: red 15, green 31, blue 15
        {0xFFFF, 0x0000, 63, 0x0000},
        {0xF800, 0x001F, 16, 0xB807},  // red 31 -> 23 (floor of -7.75 is -8), blue 0 -> 7
        {0x07E0, 0x07E0, 40, 0x07E0},  // equal channels stay
    };
    for (const Case& c : cases) {
        const uint16_t a[1] = {c.first}, b[1] = {c.second};
        uint16_t out[1] = {0xAAAA};
        frame_crossfade(a, b, out, c.level, 1);
        EXPECT_EQ(out[0], c.result) << std::hex << c.first << " " << c.second << " " << std::dec << c.level;
        EXPECT_EQ(fadeExpected(c.first, c.second, c.level), c.result);
    }
}

TEST(FrameCrossfade, WholeBuffersAtEveryLevel)
{
    std::mt19937 generator(5);
    const int count = 500;
    std::vector<uint16_t> a(count), b(count), out(count + 1, 0x5555);
    for (int i = 0; i < count; ++i) {
        a[i] = static_cast<uint16_t>(generator());
        b[i] = static_cast<uint16_t>(generator());
    }
    for (int16_t level = 0; level <= 63; ++level) {
        frame_crossfade(a.data(), b.data(), out.data(), level, count);
        for (int i = 0; i < count; ++i)
            ASSERT_EQ(out[i], fadeExpected(a[i], b[i], level)) << i << " at level " << level;
        ASSERT_EQ(out[count], 0x5555);  // the count is kept
    }
}

TEST(FrameCrossfade, LevelsBeyondTheShowsRange)
{
    std::mt19937 generator(6);
    const int count = 300;
    std::vector<uint16_t> a(count), b(count), out(count);
    for (int i = 0; i < count; ++i) {
        a[i] = static_cast<uint16_t>(generator());
        b[i] = static_cast<uint16_t>(generator());
    }
    for (int16_t level : {-32768, -1000, -521, -520, -1, 64, 520, 521, 4096, 32767}) {
        frame_crossfade(a.data(), b.data(), out.data(), level, count);
        for (int i = 0; i < count; ++i)
            ASSERT_EQ(out[i], fadeExpected(a[i], b[i], level)) << i << " at level " << level;
    }
}

TEST(FrameBrighten, PixelTable)
{
    struct Case {
        uint16_t pixel;
        int level;
        uint16_t result;
    } cases[] = {
        {0x0000, 63, 0xFFFF}, {0x1234, 63, 0xFFFF}, {0x0000, 31, 0x73CE},  // red 14, green 30, blue 14
        {0xFFFF, 31, 0xFFFF}, {0x0000, 0, 0x0000},
        {0x0841, 0, 0x0040},  // level 0 drops the lowest bits, green 2 stays
        {0x001F, 4, 0x10BF},                                               // blue saturates: green 4 + its carry
        {0xF800, 4, 0xF082},                                               // red saturates at 30
    };
    for (const Case& c : cases) {
        uint16_t p[2] = {c.pixel, 0x4321};
        frame_brighten(p, c.level, 1);
        EXPECT_EQ(p[0], c.result) << std::hex << c.pixel << " level " << std::dec << c.level;
        EXPECT_EQ(p[1], 0x4321);
        EXPECT_EQ(brightenExpected(c.pixel, c.level), c.result);
    }
}

TEST(FrameBrighten, EveryPixelAtEveryLevel)
{
    std::vector<uint16_t> pixels(65536);
    for (int level = 0; level <= 63; ++level) {
        for (int i = 0; i < 65536; ++i)
            pixels[i] = static_cast<uint16_t>(i);
        frame_brighten(pixels.data(), level, 65536);
        for (int i = 0; i < 65536; ++i)
            ASSERT_EQ(pixels[i], brightenExpected(static_cast<uint16_t>(i), level)) << i << " level " << level;
    }
}

TEST(PixelAddSaturate, PixelTableAndEveryField)
{
    EXPECT_EQ(pixel_addSaturate(0xF800, 0xF800), 0xF800);
    EXPECT_EQ(pixel_addSaturate(0x001F, 0x0001), 0x003F);
    EXPECT_EQ(pixel_addSaturate(0x07E0, 0x0040), 0x0FE0);  // green saturates, its carry in red's lowest bit
    EXPECT_EQ(pixel_addSaturate(0x0000, 0x0001), 0x0001);  // blue keeps its lowest bit
    EXPECT_EQ(pixel_addSaturate(0x0800, 0x0000), 0x0000);  // red's lowest bit is lost
    EXPECT_EQ(pixel_addSaturate(0xFFFF, 0xFFFF), 0xFFFF);
    std::mt19937 generator(9);
    for (int i = 0; i < 100000; ++i) {
        const uint16_t a = static_cast<uint16_t>(generator()), b = static_cast<uint16_t>(generator());
        ASSERT_EQ(pixel_addSaturate(a, b), addExpected(a, b)) << std::hex << a << " " << b;
    }
}

TEST(FrameCopyQuarter, EachQuarterAndTheFallback)
{
    std::vector<uint16_t> source(76800), destination(76800);
    for (int i = 0; i < 76800; ++i)
        source[i] = static_cast<uint16_t>(i * 7 + 1);
    for (int quarter : {0, 1, 2, 3, 4, 5, -1}) {
        std::fill(destination.begin(), destination.end(), 0xBEEF);
        frame_copyQuarter(destination.data(), source.data(), quarter);
        const int q = quarter >= 1 && quarter <= 4 ? quarter : 1;
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x) {
                const bool inside = (x >= 160) == (q == 2 || q == 4) && (y >= 120) == (q >= 3);
                const int i = y * 320 + x;
                ASSERT_EQ(destination[i], inside ? source[i] : 0xBEEF) << quarter << " at " << x << "," << y;
            }
    }
}

// The vector forms against the plain loops: every first pixel against
// random second ones, every level they take and the levels either side,
// from unaligned starts and over counts that leave every kind of last
// step.  The pixel after the count must stay untouched.
TEST(FrameCrossfade, EveryFormGivesThePlainLoopsPixels)
{
    std::mt19937 generator(11);
    std::vector<uint16_t> a(65536 + 16), b(65536 + 16);
    for (size_t i = 0; i < a.size(); ++i) {
        a[i] = static_cast<uint16_t>(i);
        b[i] = static_cast<uint16_t>(i % 7 == 0 ? a[i] : generator());
    }
    b[1] = 0xFFFF, b[2] = 0x0000, a[3] = 0xFFFF, b[3] = 0x0000;  // full rises and falls
    struct Span {
        int start, count;
    };
    const Span spans[] = {{0, 65536}, {1, 65535}, {3, 1}, {5, 7}, {2, 15}, {1, 17}, {0, 31}, {9, 33}, {2, 63}, {1, 65}, {4, 0}};
    for (int64_t lanes : vectorLanes())
        for (int level = -2; level <= 66; ++level)
            for (const Span& span : spans) {
                std::vector<uint16_t> plain(a.size(), 0x5A5A), vector(a.size(), 0x5A5A);
                const auto fade = [&](std::vector<uint16_t>& out) {
                    frame_crossfade(a.data() + span.start, b.data() + span.start, out.data() + span.start,
                                    static_cast<int16_t>(level), span.count);
                };
                drawWith(LANES_PLAIN, [&] { fade(plain); });
                drawWith(lanes, [&] { fade(vector); });
                ASSERT_EQ(vector, plain) << "form " << lanes_name(lanes) << " level " << level << " from " << span.start
                                         << " count " << span.count;
            }
}

// The same for the brightening: every pixel at every level, unaligned and
// with counts of every remainder.
TEST(FrameBrighten, EveryFormGivesThePlainLoopsPixels)
{
    struct Span {
        int start, count;
    };
    const Span spans[] = {{0, 65536}, {1, 65535}, {3, 1}, {5, 7}, {2, 15}, {1, 17}, {0, 31}, {9, 33}, {2, 63}, {1, 65}, {4, 0}};
    for (int64_t lanes : vectorLanes())
        for (int level = -1; level <= 64; ++level)
            for (const Span& span : spans) {
                std::vector<uint16_t> plain(65536 + 16), vector;
                for (size_t i = 0; i < plain.size(); ++i)
                    plain[i] = static_cast<uint16_t>(i * 40503u);
                vector = plain;
                drawWith(LANES_PLAIN, [&] { frame_brighten(plain.data() + span.start, level, span.count); });
                drawWith(lanes, [&] { frame_brighten(vector.data() + span.start, level, span.count); });
                ASSERT_EQ(vector, plain) << "form " << lanes_name(lanes) << " level " << level << " from " << span.start
                                         << " count " << span.count;
            }
}

}  // namespace
