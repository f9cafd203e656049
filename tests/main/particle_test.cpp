// The particle field: its scaled additive put, the title pictures it
// refuses, and whole frames checked against a cloud worked out here from
// the generator's formula.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <utility>
#include <vector>

#include "bitmap/bitmap.h"
#include "main/particle.h"
#include "main/random.h"
#include "tests/main/picture_files.h"
#include "tests/support/lanes.h"

namespace {

using Pixels = std::vector<uint16_t>;

struct PutCase {
    const char* what;
    int32_t x, y;
    float scale;
};

// A 4x4 source whose pixel (c, r) is 1 + r * 4 + c (blue only), put onto
// an 8x6 black destination: every covered pixel must show the source pixel
// at ((c - x) / scale, (r - y) / scale), the rest stays black.
TEST(ParticlePutScaled, ClipsAndStepsThroughTheSource) {
    const PutCase cases[] = {
        {"whole, scale 1", 2, 1, 1.0f},      {"left and above the screen", -2, -1, 1.0f},
        {"right and below", 6, 4, 1.0f},     {"doubled", 1, 0, 2.0f},
        {"doubled, clipped left", -3, 1, 2.0f}, {"halved", 3, 3, 0.5f},
    };
    Pixels source(16);
    for (int i = 0; i < 16; ++i) source[i] = uint16_t(1 + i);
    for (const PutCase& c : cases) {
        Pixels destination(8 * 6, 0);
        particle_putScaled(source.data(), 4, 4, destination.data(), 8, 6, c.x, c.y, c.scale);
        const int drawn = int(4 * c.scale);
        const int step = int(4.0 / drawn * 65536);
        for (int r = 0; r < 6; ++r) {
            for (int col = 0; col < 8; ++col) {
                uint16_t expected = 0;
                if (col >= c.x && col < c.x + drawn && r >= c.y && r < c.y + drawn)
                    expected = source[((r - c.y) * step >> 16) * 4 + ((col - c.x) * step >> 16)];
                EXPECT_EQ(destination[r * 8 + col], expected) << c.what << " at " << col << "," << r;
            }
        }
    }
}

TEST(ParticlePutScaled, DrawsNothingWhenScaledAwayOrOffTheScreen) {
    const PutCase cases[] = {
        {"scale below one pixel", 2, 2, 0.2f}, {"negative scale (behind the eye)", 2, 2, -1.0f},
        {"right of the screen", 9, 0, 1.0f},   {"below the screen", 0, 7, 1.0f},
        {"wholly left", -4, 0, 1.0f},          {"wholly above", 0, -4, 1.0f},
        {"infinitely far behind the eye", 0, 0, -INFINITY},
    };
    Pixels source(16, 0x1234);
    for (const PutCase& c : cases) {
        Pixels destination(8 * 6, 7);
        particle_putScaled(source.data(), 4, 4, destination.data(), 8, 6, c.x, c.y, c.scale);
        EXPECT_EQ(destination, Pixels(8 * 6, 7)) << c.what;
    }
}

TEST(ParticlePutScaled, AddsWithSaturationAndSkipsZeroPixels) {
    const Pixels source = {0xF800, 0x0000, 0xFFFF, 0x001F};
    Pixels destination = {0xF800, 0x1234, 0x0841, 0x0001};
    particle_putScaled(source.data(), 4, 1, destination.data(), 4, 1, 0, 0, 1.0f);
    // Red saturates to F800h; a zero source pixel leaves the target; white
    // stays white; blue 31 + 1 saturates and sets the lowest green bit.
    EXPECT_EQ(destination, (Pixels{0xF800, 0x1234, 0xFFFF, 0x003F}));
}

// The step is the width's for both directions: a sprite taller than wide
// stops at its last row instead of reading past it.
TEST(ParticlePutScaled, TallSpriteStopsAtItsLastRow) {
    Pixels source(2 * 8);
    for (int r = 0; r < 8; ++r) source[r * 2] = source[r * 2 + 1] = uint16_t(r + 1);
    Pixels destination(1 * 8, 0);
    // dw 1, dh 7, step 2 rows: source rows 0, 2, 4, 6, then the end.
    particle_putScaled(source.data(), 2, 8, destination.data(), 1, 8, 0, 0, 0.9f);
    EXPECT_EQ(destination, (Pixels{1, 3, 5, 7, 0, 0, 0, 0}));
}

// The vector forms against the plain loop: random sprites with holes of 0
// (the show's 32 x 32, one narrower and one wider than a 512-bit register
// holds), scaled down and up past the strip of 64 columns (rows under a
// step, of one step and a few, of many), clipped on every side.
TEST(ParticlePutScaled, EveryFormGivesThePlainLoopsPixels) {
    std::mt19937 generator(31);
    Pixels start(320 * 240);
    for (uint16_t& p : start) p = uint16_t(generator());
    const float scales[] = {0.1f, 0.3f, 0.45f, 0.5f, 0.55f, 0.77f, 1.0f, 1.3f, 1.55f, 2.5f, 9.0f};
    const int32_t corners[][2] = {{-40, -40}, {-5, 7}, {100, 100}, {300, 220}, {318, 5}, {-200, 30}};
    for (const auto& size : {std::pair{32, 32}, std::pair{13, 20}, std::pair{40, 24}}) {
        // Named copies: clang before 16 cannot capture a structured binding.
        const int width = size.first, height = size.second;
        Pixels source(width * height);
        for (uint16_t& p : source) p = generator() % 4 == 0 ? 0 : uint16_t(generator());
        for (int64_t lanes : vectorLanes())
            for (float scale : scales)
                for (const auto& corner : corners) {
                    Pixels plain = start, vector = start;
                    const auto put = [&](Pixels& to) {
                        particle_putScaled(source.data(), width, height, to.data(), 320, 240, corner[0], corner[1],
                                           scale);
                    };
                    drawWith(LANES_PLAIN, [&] { put(plain); });
                    drawWith(lanes, [&] { put(vector); });
                    ASSERT_EQ(vector, plain) << "form " << lanes_name(lanes) << " sprite " << width << "x" << height << " scale "
                                             << scale << " at " << corner[0] << "," << corner[1];
                }
    }
}

constexpr uint16_t kSpritePixel = 0x0001;  // blue 1: sums count the overlaps
constexpr uint16_t kTitle2 = 0x4208;

class ParticleField : public ::testing::Test {
protected:
    void SetUp() override {
        test_machine();
        put_picture("data\\particle.pcx", plain_picture(16, 16, kSpritePixel));
        put_picture("data\\titulo1.pcx", plain_picture(320, 240, 0));
        put_picture("data\\titulo2.pcx", plain_picture(320, 240, kTitle2));
        ASSERT_EQ(bitmap_make(&frame, 320, 240, 16), 0);
    }
    void TearDown() override { bitmap_free(&frame); }
    const uint16_t* pixels() const { return reinterpret_cast<const uint16_t*>(frame.pixels); }
    Bitmap frame{};
};

TEST_F(ParticleField, RefusesTitlePicturesOfAnotherSize) {
    put_picture("data\\titulo2.pcx", plain_picture(320, 200, kTitle2));
    testing::internal::CaptureStdout();
    EXPECT_EQ(particle_init(), -2);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error al cargar data\\titulo2.pcx.\n");
}

TEST_F(ParticleField, MissingSpriteIsReported) {
    remove_picture("data\\particle.pcx");
    testing::internal::CaptureStdout();
    EXPECT_EQ(particle_init(), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "El pcx no esta\n");
}

// The first frame: the cloud unrotated on title picture 1.  The cloud is
// the generator's 147 draws from state 1, point b * 7 + s of draw order
// (s, b); each point covers a trunc(16 k) square from its projection,
// k = 10 / (z + 20), and points with z + 20 <= 0 draw nothing.
TEST_F(ParticleField, FirstFrameShowsTheUnrotatedCloud) {
    randState = 1;
    ASSERT_EQ(particle_init(), 0);
    uint32_t state = 1;
    auto draw = [&] {
        state = state * 1103515245u + 12345u;
        return int((state >> 16) & 0x7FFF);
    };
    float cloud[49][3];
    for (int s = 0; s < 7; ++s)
        for (int b = 0; b < 7; ++b)
            for (int axis = 0; axis < 3; ++axis) cloud[b * 7 + s][axis] = float(draw() % 50 - 25);
    std::vector<int> cover(320 * 240, 0);
    int atOrBehindEye = 0;
    for (const auto& p : cloud) {
        const float depth = p[2] + 20;
        if (depth <= 0) {
            ++atOrBehindEye;
            continue;
        }
        const float inv = 1.0f / depth;
        const int sx = int((p[0] - 10) * 64 * inv + 0.5) + 160;
        const int sy = int((p[1] - 10) * 64 * inv + 0.5) + 120;
        const int size = int(16 * (inv * 10));
        for (int r = std::max(sy, 0); r < std::min(sy + size, 240); ++r)
            for (int c = std::max(sx, 0); c < std::min(sx + size, 320); ++c) ++cover[r * 320 + c];
    }
    ASSERT_GT(atOrBehindEye, 0) << "the cloud should hold a point at or behind the eye";

    particle_draw(&frame, 0, 0, 0);
    for (int n = 0; n < 320 * 240; ++n) {
        if (cover[n] < 32)
            ASSERT_EQ(pixels()[n], cover[n]) << "pixel " << n % 320 << "," << n / 320;
        else
            ASSERT_EQ(pixels()[n] & 31, 31) << "saturated blue at " << n % 320 << "," << n / 320;
    }
    particle_free();
}

TEST_F(ParticleField, BackgroundSwitchesOnRowZeroOfANewOrder) {
    randState = 1;
    ASSERT_EQ(particle_init(), 0);
    // Pixel (0, 239) lies below every point of a cloud turned by these
    // small angles, so it shows the background alone.
    auto background = [&] { return pixels()[239 * 320]; };
    const struct {
        int32_t phase, row;
        uint16_t expected;
    } frames[] = {
        {0, 0, 0},       // order 4: title picture 1
        {0, 30, 0},
        {1, 3, 0},       // order 5 seen first at row 3: no switch
        {1, 0, kTitle2}, // ... until its row 0
        {2, 0, 0},       // order 6: title picture 1 again
        {3, 0, kTitle2},
    };
    for (const auto& f : frames) {
        particle_draw(&frame, f.phase, f.row, 0);
        EXPECT_EQ(background(), f.expected) << "phase " << f.phase << " row " << f.row;
    }
    particle_free();
}

}  // namespace
