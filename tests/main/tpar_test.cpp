// The tpar effect: emitters at time 0, the plane table and its horizon
// band, the particle rings, and the planes' size check.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "bitmap/bitmap.h"
#include "main/random.h"
#include "main/tpar.h"
#include "main/tpar_wide.h"
#include "tests/main/picture_files.h"
#include "tests/support/lanes.h"

namespace {

using Pixels = std::vector<uint16_t>;

constexpr uint16_t kSpritePixel = 0xFFFF;

class Tpar : public ::testing::Test {
protected:
    void SetUp() override {
        test_machine();
        put_picture("data\\particle.pcx", plain_picture(8, 8, kSpritePixel));
        put_picture("data\\plano1.pcx", plain_picture(256, 256, 0x1111));
        put_picture("data\\plano2.pcx", plain_picture(256, 256, 0x2222));
        ASSERT_EQ(bitmap_make(&frame, 320, 240, 16), 0);
    }
    void TearDown() override { bitmap_free(&frame); }
    uint16_t* pixels() { return reinterpret_cast<uint16_t*>(frame.pixels); }
    Bitmap frame{};
};

// 1.570795 falls just short of a right angle, so those sines stay below 1
// and the cut towards zero gives 149 rather than 150.
TEST_F(Tpar, EmittersStartWhereTheTableSays) {
    ASSERT_EQ(tpar_init(), 0);
    tpar_draw(&frame, 0);
    const int32_t expected[6][3] = {{0, 0, 256},       {0, 0, 256},       {0, 149, 355},
                                    {-149, -149, 156}, {-187, -200, 156}, {-224, 0, 210}};
    for (int k = 0; k < 6; ++k) {
        const TparEmitter* e = tpar_emitter(k);
        EXPECT_EQ(e->x, expected[k][0]) << "emitter " << k;
        EXPECT_EQ(e->y, expected[k][1]) << "emitter " << k;
        EXPECT_EQ(e->z, expected[k][2]) << "emitter " << k;
        EXPECT_EQ(e->next, 8) << "emitter " << k;
    }
    tpar_free();
}

// What the scene leaves after a frame: every emitter's place and ring,
// and the generator's state.
struct SceneState {
    std::vector<int32_t> places;
    std::vector<uint16_t> rings;
    std::vector<TparParticle> particles;
    uint32_t random;
    bool operator==(const SceneState& other) const {
        const auto same = [](const TparParticle& a, const TparParticle& b) {
            return a.x == b.x && a.y == b.y && a.z == b.z && a.life == b.life && a.birth == b.birth;
        };
        return places == other.places && rings == other.rings && random == other.random &&
               std::equal(particles.begin(), particles.end(), other.particles.begin(), other.particles.end(), same);
    }
};

SceneState sceneState() {
    SceneState state{{}, {}, {}, randState};
    for (int k = 0; k < 6; ++k) {
        const TparEmitter* e = tpar_emitter(k);
        state.places.insert(state.places.end(), {e->x, e->y, e->z});
        state.rings.insert(state.rings.end(), {e->first, e->next});
        state.particles.insert(state.particles.end(), e->particles, e->particles + e->capacity);
    }
    return state;
}

// The scene over 400 frames, covered in runs of 8 of every 16 as under the
// flashing photographs (the rings wrap and particles expire and leave the
// window throughout), drawn on every frame or only advanced on the covered
// ones: after each frame the emitters and rings are the same, and so is
// every frame that is seen.
TEST_F(Tpar, AdvancingCoveredFramesLeavesTheSceneAsDrawingThem) {
    std::vector<Lanes> forms = vectorLanes();
    forms.insert(forms.begin(), LANES_PLAIN);
    for (Lanes lanes : forms) {
        const auto run = [&](bool advanceCovered, std::vector<SceneState>& states, std::vector<Pixels>& seen) {
            randState = 1;
            EXPECT_EQ(tpar_init(), 0);
            drawWith(lanes, [&] {
                for (uint32_t n = 0; n < 400; ++n) {
                    const bool covered = n % 16 < 8;
                    if (covered && advanceCovered)
                        tpar_advance(3 * n);
                    else
                        tpar_draw(&frame, 3 * n);
                    if (!covered) seen.emplace_back(pixels(), pixels() + 320 * 240);
                    states.push_back(sceneState());
                }
            });
            tpar_free();
        };
        std::vector<SceneState> drawnStates, advancedStates;
        std::vector<Pixels> drawnSeen, advancedSeen;
        run(false, drawnStates, drawnSeen);
        run(true, advancedStates, advancedSeen);
        ASSERT_EQ(drawnStates.size(), advancedStates.size());
        for (size_t n = 0; n < drawnStates.size(); ++n)
            ASSERT_TRUE(drawnStates[n] == advancedStates[n]) << "form " << lanes << " frame " << n;
        ASSERT_EQ(drawnSeen.size(), 200u);
        for (size_t n = 0; n < drawnSeen.size(); ++n)
            ASSERT_EQ(drawnSeen[n], advancedSeen[n]) << "form " << lanes << " seen frame " << n;
        // The kill rule had particles to kill while they were not drawn.
        int killedCovered = 0;
        for (size_t n = 1; n < advancedStates.size(); ++n)
            for (size_t i = 0; n % 16 < 8 && i < advancedStates[n].particles.size(); ++i)
                killedCovered +=
                    advancedStates[n - 1].particles[i].life != 0 && advancedStates[n].particles[i].life == 0;
        EXPECT_GT(killedCovered, 20) << "form " << lanes;
    }
}

TEST_F(Tpar, RefusesPlanesSmallerThanATexture) {
    for (const char* name : {"data\\plano1.pcx", "data\\plano2.pcx"}) {
        put_picture(name, plain_picture(256, 255, 0x1111));
        EXPECT_EQ(tpar_init(), -1) << name;
        tpar_free();
        put_picture(name, plain_picture(256, 256, 0x1111));
    }
    remove_picture("data\\plano1.pcx");
    EXPECT_NE(tpar_init(), 0);
    tpar_free();
}

TEST(TparPlanes, TableMirrorsTheFloorOntoTheCeiling) {
    test_machine();
    TparPlanes planes{};
    Pixels texture(65536, 0);
    ASSERT_EQ(tpar_initPlanes(&planes, texture.data(), texture.data(), 0, 12000), 0);
    for (int j = 0; j < 320; ++j) {
        EXPECT_EQ(planes.table[119 * 320 + j], 0);
        EXPECT_EQ(planes.table[120 * 320 + j], 0);
    }
    for (int i : {1, 2, 7, 50, 119}) {
        for (int j : {0, 1, 159, 160, 161, 319}) {
            const double d = 20000.0 / i;
            const int v = int(d * 0.25) & 255;
            const int u = int((j - 160) * 0.00625 * 0.25 * double(float(d)) + 128) & 255;
            EXPECT_EQ(planes.table[(120 + i) * 320 + j], v * 256 + u) << i << "," << j;
            EXPECT_EQ(planes.table[(119 - i) * 320 + j], v * 256 + u) << i << "," << j;
        }
    }
    tpar_freePlanes(&planes);
}

// Textures whose texel n holds n (ceiling) and n ^ FFFFh (floor) show
// which texel each pixel took.  Scrolling across as well carries from the
// column into the row.
TEST(TparPlanes, ScrollsByOneOffsetAndDarkensTheHorizon) {
    test_machine();
    Pixels ceiling(65536), floor(65536);
    for (int n = 0; n < 65536; ++n) {
        ceiling[n] = uint16_t(n);
        floor[n] = uint16_t(n ^ 0xFFFF);
    }
    auto shade = [](uint16_t p, int r) {
        return uint16_t(((p >> 11) * 8 * r >> 8) << 11 | (((p >> 5) & 63) * 8 * r >> 8) << 5 | ((p & 31) * 8 * r >> 8));
    };
    for (uint16_t across : {0, 300}) {
        TparPlanes planes{};
        ASSERT_EQ(tpar_initPlanes(&planes, ceiling.data(), floor.data(), across, 12000), 0);
        Pixels frame(320 * 240);
        tpar_drawPlanes(&planes, frame.data(), 0.5f);  // 6000 texel rows along, across / 2 columns
        const uint16_t offset = uint16_t(6000 * 256 + across / 2);
        for (int j = 0; j < 320; j += 7) {
            for (int row : {0, 50, 87})
                EXPECT_EQ(frame[row * 320 + j], uint16_t(offset + planes.table[row * 320 + j])) << across;
            for (int row : {152, 200, 239})
                EXPECT_EQ(frame[row * 320 + j], uint16_t(offset + planes.table[row * 320 + j]) ^ 0xFFFF) << across;
            EXPECT_EQ(frame[119 * 320 + j], 0);
            EXPECT_EQ(frame[120 * 320 + j], 0);
            EXPECT_EQ(frame[88 * 320 + j], shade(uint16_t(offset + planes.table[88 * 320 + j]), 31));
            EXPECT_EQ(frame[151 * 320 + j], shade(uint16_t(offset + planes.table[151 * 320 + j]) ^ 0xFFFF, 31));
        }
        tpar_freePlanes(&planes);
    }
    // Rows 88 and 151 keep 248/256 of every channel: white becomes 30, 61, 30.
    EXPECT_EQ(shade(0xFFFF, 31), (30 << 11) | (61 << 5) | 30);
}

// Texels that differ from their neighbours in every bit pattern: the
// ceiling's texel n holds n x 40503 (odd, so every value once), the
// floor's n ^ FFFFh.
struct Textures {
    Pixels ceiling = Pixels(65536), floor = Pixels(65536);
    Textures() {
        for (int n = 0; n < 65536; ++n) {
            ceiling[n] = uint16_t(n * 40503u);
            floor[n] = uint16_t(n ^ 0xFFFF);
        }
    }
};

// The darkened band in every vector form as in the plain loops, at offsets
// along only (under AVX2 with AVX-512 every row comes from one texture
// row) and across as well (rows that straddle two texture rows among
// them).
TEST(TparPlanes, EveryFormGivesThePlainLoopsPixels) {
    test_machine();
    const Textures textures;
    for (uint16_t across : {0, 300}) {
        TparPlanes planes{};
        ASSERT_EQ(tpar_initPlanes(&planes, textures.ceiling.data(), textures.floor.data(), across, 12000), 0);
        for (Lanes lanes : vectorLanes())
            for (float position : {0.0f, 0.25f, 0.5f, 0.77f, 3.1f}) {
                Pixels plain(320 * 240, 0x5A5A), vector(320 * 240, 0x5A5A);
                drawWith(LANES_PLAIN, [&] { tpar_drawPlanes(&planes, plain.data(), position); });
                drawWith(lanes, [&] { tpar_drawPlanes(&planes, vector.data(), position); });
                ASSERT_EQ(vector, plain) << "form " << lanes << " across " << across << " at " << position;
            }
        tpar_freePlanes(&planes);
    }
}

// The AVX-512 row fetch takes a row only when all its scrolled entries lie
// in one texture row, and then the texels the plain loop takes; any other
// row it leaves untouched for the SSE2 fetch.
TEST(TparPlanes, WideFetchTakesOnlyRowsInOneTextureRow) {
    if (!processorRuns(LANES_AVX512)) GTEST_SKIP() << "no AVX-512 here";
    const Textures textures;
    TparPlanes planes{textures.ceiling.data(), textures.floor.data(), nullptr, 0, 0};
    struct Case {
        const char* what;
        uint8_t row, column, step;  // entry c is row << 8 | (column + c x step) & 255
        uint16_t offset;
        int stray;  // a column whose entry is in the next row instead, or -1
        bool taken;
    };
    const Case cases[] = {
        {"every column of row 5, wrapping within it", 5, 0, 1, 0, -1, true},
        {"row 7 in steps of 3", 7, 0, 3, 0, -1, true},
        {"row 0 scrolled along to row 255", 0, 16, 0, 0xFF00, -1, true},
        {"the last texel", 255, 255, 0, 0, -1, true},
        {"row 255 carried across whole into row 0", 255, 200, 0, 56, -1, true},
        {"row 9 one column across: column 255 carries into row 10", 9, 0, 1, 1, -1, false},
        {"row 255 one column across: column 255 wraps to row 0", 255, 0, 1, 1, -1, false},
        {"the last entry in the next row", 3, 0, 1, 0, 319, false},
        {"the first entry in the next row", 3, 0, 1, 0, 0, false},
    };
    for (const Case& test : cases) {
        std::vector<uint16_t> entries(320);
        for (int c = 0; c < 320; ++c)
            entries[c] = uint16_t((test.row + (c == test.stray)) << 8 | uint8_t(test.column + c * test.step));
        Pixels ceilingLine(320, 0x5A5A), floorLine(320, 0x5A5A);
        const bool taken = tpar_fetchRowsAvx512(ceilingLine.data(), floorLine.data(), &planes, entries.data(), test.offset);
        EXPECT_EQ(taken, test.taken) << test.what;
        for (int c = 0; c < 320; ++c) {
            const uint16_t texel = uint16_t(entries[c] + test.offset);
            ASSERT_EQ(ceilingLine[c], taken ? textures.ceiling[texel] : 0x5A5A) << test.what << " column " << c;
            ASSERT_EQ(floorLine[c], taken ? textures.floor[texel] : 0x5A5A) << test.what << " column " << c;
        }
    }
}

// The scene's own table: along only, every row is taken; a quarter of the
// way at 300 columns across, some rows straddle two texture rows and some
// do not, so both fetches draw that frame.
TEST(TparPlanes, WideFetchTakesTheTablesRowsUnlessTheyStraddle) {
    if (!processorRuns(LANES_AVX512)) GTEST_SKIP() << "no AVX-512 here";
    const Textures textures;
    TparPlanes planes{};
    ASSERT_EQ(tpar_initPlanes(&planes, textures.ceiling.data(), textures.floor.data(), 300, 12000), 0);
    Pixels line(320);
    const auto taken = [&](uint16_t offset) {
        int rows = 0;
        for (int r = 1; r < 120; ++r)
            rows += tpar_fetchRowsAvx512(line.data(), line.data(), &planes, planes.table + (120 + r) * 320, offset);
        return rows;
    };
    EXPECT_EQ(taken(uint16_t(3000 * 256)), 119);
    const int straddling = 119 - taken(uint16_t(3000 * 256 + 75));
    EXPECT_GT(straddling, 0);
    EXPECT_LT(straddling, 119);
    tpar_freePlanes(&planes);
}

// What drawing a ring of particles leaves: the frame and every life.
struct Drawn {
    Pixels pixels;
    std::vector<uint16_t> lives;
    bool operator==(const Drawn&) const = default;
};

// The ring `particles` drawn from `first` to `next` under `lanes` into a
// frame filled by `fill`, camera at the origin, the head off the screen.
template <typename Fill>
Drawn drawRing(Bitmap* frame, TparEmitter* emitter, const std::vector<TparParticle>& particles, uint16_t first,
               uint16_t next, Lanes lanes, Fill fill) {
    std::copy(particles.begin(), particles.end(), emitter->particles);
    emitter->first = first;
    emitter->next = next;
    emitter->x = 1 << 20;
    uint16_t* pixels = reinterpret_cast<uint16_t*>(frame->pixels);
    for (int n = 0; n < 320 * 240; ++n) pixels[n] = fill(n);
    drawWith(lanes, [&] { tpar_drawEmitter(frame, emitter, 1, 0, 0, 0); });
    Drawn drawn{Pixels(pixels, pixels + 320 * 240), {}};
    for (size_t i = 0; i < particles.size(); ++i) drawn.lives.push_back(emitter->particles[i].life);
    return drawn;
}

// Particles at the ends of what the projection takes: depths from 1 to
// 2^31 - 1, numerators up to +-(2^31 - 192), and places whose quotient
// falls just either side of the window's edges (sx 1 and 2, 318 and 319;
// sy 1 and 2, 238 and 239) at large depths, where a division in too little
// precision would land on the wrong side.  Every form kills and lights the
// same particles as the plain one, and kills exactly those whose place,
// divided in 64-bit integers, leaves the window.
TEST_F(Tpar, EveryFormProjectsParticlesAsTheIntegerDivision) {
    std::vector<TparParticle> cases;
    const auto add = [&](int64_t x, int64_t y, int64_t z) {
        cases.push_back(TparParticle{int32_t(x), int32_t(y), int32_t(z), 210, 0});
    };
    // The widest numerator whose place still fits 32 bits at depth 1.
    const int64_t farthest = 2147483647, widest = (1 << 25) - 3;
    for (int64_t z : {int64_t(1), int64_t(2), int64_t(3), int64_t(7), int64_t(64), int64_t(65), int64_t(1000003),
                      int64_t(9999991), int64_t(13000000)}) {
        for (int64_t target : {int64_t(-159), int64_t(-158), int64_t(158), int64_t(159)})
            for (int64_t delta : {int64_t(-1), int64_t(0), int64_t(1)}) {
                const int64_t m = target * z / 64 + delta;  // the place's numerator is 64 m
                add(m, 0, z);
                add(0, m * 119 / 159, z);  // the same side of the window's top and bottom edges, roughly
            }
        for (int64_t across : {-widest, int64_t(-1), int64_t(0), int64_t(1), widest}) add(across, -across, z);
    }
    for (int64_t z : {farthest, farthest - 1, int64_t(1) << 30})
        for (int64_t across : {-widest, widest}) add(across, across, z);
    // Exactly at the edges: 64 m / z an integer.
    for (int64_t target : {int64_t(-159), int64_t(-158), int64_t(158), int64_t(159)}) add(target * 5, 0, 320), add(0, (target * 118 / 159) * 5, 320);
    add(0, 0, 0), add(0, 0, -5);  // behind the camera: skipped

    TparEmitter* emitter = tpar_newEmitter(0, 0, 256, 0xFFFF, uint16_t(cases.size()));
    ASSERT_NE(emitter, nullptr);
    const auto draw = [&](Lanes lanes) {
        return drawRing(&frame, emitter, cases, 0, uint16_t(cases.size()), lanes, [](int) { return 0x1234; });
    };
    const Drawn plain = draw(LANES_PLAIN);
    const std::vector<uint16_t>& plainLives = plain.lives;
    int drawn = 0, killed = 0;
    for (size_t i = 0; i < cases.size(); ++i) {
        const TparParticle& p = cases[i];
        if (p.z <= 0) {
            EXPECT_EQ(plainLives[i], 210) << i;
            continue;
        }
        const int64_t sx = int64_t(p.x) * 64 / p.z + 160, sy = int64_t(p.y) * 64 / p.z + 120;
        const bool inside = sx > 1 && sx < 319 && sy > 1 && sy < 239;
        EXPECT_EQ(plainLives[i], inside ? 210 : 0) << "x " << p.x << " y " << p.y << " z " << p.z;
        (inside ? drawn : killed) += 1;
    }
    EXPECT_GT(drawn, 40);
    EXPECT_GT(killed, 40);
    for (Lanes lanes : vectorLanes()) EXPECT_TRUE(draw(lanes) == plain) << "form " << lanes;
    tpar_freeEmitter(emitter);
}

// A crowd of particles over and around the screen, many on the same
// pixels, with runs that draw nothing, drawn by every form as by the plain
// one: the adds in the order of the ring, the kills the same.
TEST_F(Tpar, EveryFormLightsTheRingAsThePlainLoop) {
    TparEmitter* emitter = tpar_newEmitter(0, 0, 256, 0x07FF, 500);
    ASSERT_NE(emitter, nullptr);
    std::vector<TparParticle> ring(500);
    uint32_t state = 7;
    const auto next = [&] { return int32_t((state = state * 1103515245u + 12345u) >> 16 & 0x7FFF); };
    for (TparParticle& p : ring) {
        p = TparParticle{next() % 700 - 350, next() % 500 - 250, next() % 400 - 20, uint16_t(next() % 8 ? 210 : 0), 0};
        if (next() % 4 == 0) p.x = p.x % 8, p.y = p.y % 8;  // crowded near the centre
    }
    // Runs that draw nothing, as the oldest part of a full ring: killed,
    // and behind the camera.
    for (int i = 320; i < 360; ++i) ring[i].life = 0;
    for (int i = 100; i < 120; ++i) ring[i].z = -int32_t(i);
    const auto draw = [&](Lanes lanes) {  // wrapped: 300 to 499, then 0 to 199
        return drawRing(&frame, emitter, ring, 300, 200, lanes, [](int n) { return uint16_t(n * 2654435761u >> 16); });
    };
    const Drawn plain = draw(LANES_PLAIN);
    const std::vector<uint16_t>& plainLives = plain.lives;
    EXPECT_GT(std::count(plainLives.begin(), plainLives.end(), 0), 100);
    EXPECT_GT(std::count(plainLives.begin(), plainLives.end(), 210), 100);
    for (Lanes lanes : vectorLanes()) EXPECT_TRUE(draw(lanes) == plain) << "form " << lanes;
    tpar_freeEmitter(emitter);
}

class TparRing : public Tpar {
protected:
    void SetUp() override {
        Tpar::SetUp();
        emitter = tpar_newEmitter(0, 0, 256, 0xF800, 4);
        ASSERT_NE(emitter, nullptr);
    }
    void TearDown() override {
        tpar_freeEmitter(emitter);
        Tpar::TearDown();
    }
    TparEmitter* emitter = nullptr;
};

TEST_F(TparRing, RampAndTintFollowTheColour) {
    EXPECT_EQ(emitter->ramp[31], 15 << 11);  // half of red 31, the lower integer
    EXPECT_EQ(emitter->ramp[63], 0xF800);
    // Red 31 * 31 / 63 = 15: the divisor 63 halves red; green and blue go.
    const uint16_t* sprite = reinterpret_cast<const uint16_t*>(emitter->sprite.pixels);
    EXPECT_EQ(sprite[0], 15 << 11);
}

TEST_F(TparRing, NewParticlesOverwriteTheOldestWhenTheRingWraps) {
    emitter->z = 256;
    tpar_emit(emitter, 3, 10);
    tpar_emit(emitter, 3, 20);
    EXPECT_EQ(emitter->next, 2);
    const uint32_t births[4] = {20, 20, 10, 20};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(emitter->particles[i].birth, births[i]) << i;
        EXPECT_EQ(emitter->particles[i].life, 210);
        EXPECT_LE(std::abs(emitter->particles[i].x), 40);
        EXPECT_EQ(emitter->particles[i].z, 256);
    }
}

// A particle 1000 units ahead at x 0, y 0 projects onto the screen centre.
TEST_F(TparRing, ParticleLeavingTheWindowIsKilledForGood) {
    emitter->z = 1000;
    emitter->x = 5000;  // the head is far off the screen
    tpar_emit(emitter, 1, 0);
    TparParticle& p = emitter->particles[0];
    p.x = 0;
    p.y = 0;
    // The frame's pixels start undefined.
    std::fill(pixels(), pixels() + 320 * 240, 0);
    tpar_drawEmitter(&frame, emitter, 1, 0, 0, 0);
    // Added onto black: the add's mask F7DFh drops the lowest red bit.
    EXPECT_EQ(pixels()[120 * 320 + 160], 0xF800 & 0xF7DF);
    EXPECT_EQ(pixels()[119 * 320 + 160], (15 << 11) & 0xF7DF);
    EXPECT_EQ(pixels()[121 * 320 + 160], (15 << 11) & 0xF7DF);
    EXPECT_EQ(pixels()[120 * 320 + 159], (15 << 11) & 0xF7DF);
    EXPECT_EQ(pixels()[120 * 320 + 161], (15 << 11) & 0xF7DF);
    // Seen from x -3000 the particle lies beyond the right edge ...
    std::fill(pixels(), pixels() + 320 * 240, 0);
    tpar_drawEmitter(&frame, emitter, 2, -3000, 0, 0);
    EXPECT_EQ(p.life, 0);
    // ... and it stays dark when the camera comes back.
    tpar_drawEmitter(&frame, emitter, 3, 0, 0, 0);
    EXPECT_EQ(pixels()[120 * 320 + 160], 0);
}

TEST_F(TparRing, ParticleBehindTheCameraIsSkippedButKeepsItsLife) {
    emitter->z = 100;
    emitter->x = 5000;
    tpar_emit(emitter, 1, 0);
    tpar_drawEmitter(&frame, emitter, 1, 0, 0, 100);  // d = 0
    tpar_drawEmitter(&frame, emitter, 2, 0, 0, 500);  // d < 0
    EXPECT_EQ(emitter->particles[0].life, 210);
    EXPECT_EQ(emitter->first, 0);
}

// The head's depth is one more than its distance ahead of the camera: one
// unit behind, it would divide by zero.  At that depth and further behind
// the head is skipped, as particles behind the camera are; the particles in
// front are still drawn.
TEST_F(TparRing, HeadBehindTheCameraIsSkipped) {
    emitter->z = 100;
    tpar_emit(emitter, 1, 0);
    TparParticle& p = emitter->particles[0];
    p.x = 0;
    p.y = 0;
    p.z = 1100;
    for (int32_t behind : {1, 2, 500}) {
        SCOPED_TRACE(behind);
        std::fill(pixels(), pixels() + 320 * 240, 0);
        tpar_drawEmitter(&frame, emitter, 1, 0, 0, emitter->z + behind);
        EXPECT_EQ(std::count_if(pixels(), pixels() + 320 * 240, [](uint16_t v) { return v != 0; }), 5);
        EXPECT_NE(pixels()[120 * 320 + 160], 0);
    }
}

TEST_F(TparRing, ExpiredParticlesAdvanceTheOldest) {
    tpar_emit(emitter, 2, 0);
    tpar_emit(emitter, 1, 100);
    emitter->x = 5000;
    tpar_drawEmitter(&frame, emitter, 209, 0, 0, 0);
    EXPECT_EQ(emitter->first, 0);
    tpar_drawEmitter(&frame, emitter, 210, 0, 0, 0);  // the first two expire
    EXPECT_EQ(emitter->first, 2);
}

}  // namespace
