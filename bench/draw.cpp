// Drawing: the particle sprite in each put mode, a scene line of the font,
// and the whole-frame operations of the show, each on a 320x240x16 frame.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/bench.h"
#include "bitmap/lanes.h"
#include "bitmap/pcx6.h"
#include "bitmap/sprites/sprites.h"
#include "font/font01.h"
#include "main/compose.h"
#include "main/particle.h"
#include "main/tpar.h"

namespace {

// Times the drawing routines one at a time, each benchmark repeating one call or a fixed group of
// calls on BenchFrame storage made before its timed loop. The sprite and the font are loaded at
// first use into function statics that later benchmarks share, and a failed load ends the program.
// Benchmarks with a lanes argument construct a FormKept before calling useLanes, so the form they
// found comes back on every way out. Frames are not refilled between passes, so operations that
// add light work on their own earlier results.
const Bitmap& particleSprite()
{
    static Bitmap sprite = [] {
        Bitmap loaded{};
        if (pcx_load(&loaded, "data\\particle.pcx", 2) != 0) {
            std::fprintf(stderr, "qb7bench: cannot load data\\particle.pcx\n");
            std::exit(1);
        }
        return loaded;
    }();
    return sprite;
}

// Each call returns the same pointer, so a caller must not free the font: later benchmarks would
// draw with it.
Font* sceneFont()
{
    static Font* font = [] {
        Font* loaded = nullptr;
        if (font_load(&loaded, "data\\fuente.fnt") != 0) {
            std::fprintf(stderr, "qb7bench: cannot load data\\fuente.fnt\n");
            std::exit(1);
        }
        return loaded;
    }();
    return font;
}

void BM_spritePut(benchmark::State& state)
{
    BenchFrame frame;
    const Bitmap& sprite = particleSprite();
    const int32_t type = static_cast<int32_t>(state.range(0));
    for (auto _ : state) {
        sprite_put(&frame.bitmap, &sprite, 160, 120, SPRITE_CENTRE, type);
        // Makes the compiler take the frame's memory as read here, so the drawing cannot be
        // dropped as work nobody uses.
        benchmark::ClobberMemory();
    }
}
// The alpha mode carries its level in the same argument, or'ed in; 63 is the full level.
BENCHMARK(BM_spritePut)
    ->ArgName("type")
    ->Arg(SPRITE_SOLID)
    ->Arg(SPRITE_MASK)
    ->Arg(SPRITE_ADD)
    ->Arg(SPRITE_BLEND)
    ->Arg(SPRITE_ALPHA | 63);

// The longest information line, centred as the show draws it.
void BM_fontPrint(benchmark::State& state)
{
    BenchFrame frame;
    Font* font = sceneFont();
    const int32_t type = static_cast<int32_t>(state.range(0));
    for (auto _ : state) {
        font_print(font, &frame.bitmap, 160, 115, "QB7_ESP.NFO o en Internet", SPRITE_CENTRE, type);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_fontPrint)->ArgName("type")->Arg(SPRITE_MASK)->Arg(SPRITE_ALPHA | 63);

void BM_frameCrossfade(benchmark::State& state)
{
    const FormKept kept;
    if (!useLanes(state, state.range(0)))
        return;
    BenchFrame first, second, out;
    // Every BenchFrame starts with the same pattern, so without this the fade would mix equal
    // pixels. Inverting makes all bits differ: 0x1234 fades towards 0xEDCB.
    for (size_t i = 0; i < second.storage.size(); ++i)
        second.storage[i] = static_cast<uint16_t>(~second.storage[i]);
    for (auto _ : state) {
        frame_crossfade(first.bitmap.pixels, second.bitmap.pixels, out.bitmap.pixels, 32, benchFramePixels);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_frameCrossfade)->ArgName("lanes")->Apply([](benchmark::internal::Benchmark* bench) { eachForm(bench); });

void BM_frameCopyQuarter(benchmark::State& state)
{
    BenchFrame from, to;
    for (auto _ : state) {
        frame_copyQuarter(to.bitmap.pixels, from.bitmap.pixels, 4);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_frameCopyQuarter);

void BM_frameBrighten(benchmark::State& state)
{
    const FormKept kept;
    // The form is the second argument here, as eachForm appends it after the level.
    if (!useLanes(state, state.range(1)))
        return;
    BenchFrame frame;
    const int32_t level = static_cast<int32_t>(state.range(0));
    for (auto _ : state) {
        frame_brighten(frame.bitmap.pixels, level, benchFramePixels);
        benchmark::ClobberMemory();
    }
}
// Level 31 runs in every form, level 63 only in the last one that lanes_targets() lists.
BENCHMARK(BM_frameBrighten)
    ->ArgNames({"level", "lanes"})
    ->Apply([](benchmark::internal::Benchmark* bench) { eachForm(bench, {31}); })
    ->Apply([](benchmark::internal::Benchmark* bench) { bench->Args({63, lanes_targets().back()}); });

// One frame's worth of saturating adds, as the particle effects light
// pixels.
void BM_pixelAddSaturate(benchmark::State& state)
{
    BenchFrame frame, light;
    for (auto _ : state) {
        uint16_t* p = frame.storage.data();
        const uint16_t* q = light.storage.data();
        // The sums stay in frame while light is only read, so over the passes the channels that
        // light adds to climb to their limit and stay there.
        for (int32_t i = 0; i < benchFramePixels; ++i)
            p[i] = pixel_addSaturate(p[i], q[i]);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_pixelAddSaturate);

// The 3D scene's floor and ceiling with their horizon band, at a time
// that scrolls the textures across the table's wrap.
void BM_tparPlanes(benchmark::State& state)
{
    const FormKept kept;
    if (!useLanes(state, state.range(0)))
        return;
    BenchFrame ceiling, floor, frame;
    TparPlanes planes{};
    if (tpar_initPlanes(&planes, ceiling.storage.data(), floor.storage.data(), 0, 12000) != 0)
        return state.SkipWithError("no memory for the table");
    float position = 0;
    for (auto _ : state) {
        // The position moves before each draw, 0.01 in the first pass and 0.02 in the second, so
        // successive passes do not redraw one picture.
        tpar_drawPlanes(&planes, frame.storage.data(), position += 0.01f);
        benchmark::ClobberMemory();
    }
    tpar_freePlanes(&planes);
}
BENCHMARK(BM_tparPlanes)->ArgName("lanes")->Apply([](benchmark::internal::Benchmark* bench) { eachForm(bench); });

// The 3D scene's particles alone: the six emitters' rings as a hundred
// frames of the scene leave them, drawn again at one time with the heads
// moved off the screen.
void BM_tparParticles(benchmark::State& state)
{
    const FormKept kept;
    if (!useLanes(state, state.range(0)))
        return;
    // Comes after the form check, so a skipped form returns with nothing to free.
    if (tpar_init() != 0)
        return state.SkipWithError("tpar_init failed");
    BenchFrame frame;
    uint32_t time = 0;
    // Leaves time at 300. The timed loop does not advance it, so every pass draws particles of the
    // same ages.
    for (int warm = 0; warm < 100; ++warm)
        tpar_draw(&frame.bitmap, time += 3);
    for (int k = 0; k < 6; ++k)
        tpar_emitter(k)->x = 1 << 20;
    int64_t drawn = 0;
    for (auto _ : state) {
        for (int k = 0; k < 6; ++k)
            tpar_drawEmitter(&frame.bitmap, tpar_emitter(k), time, 0, 0, int32_t(10 * time));
        benchmark::ClobberMemory();
    }
    // Counted outside the timed loop, and before tpar_free while the emitters are still set up.
    // The figure is for one pass, not summed over the iterations. At time 300, a particle born at
    // 240 with life 100 has age 60 and counts; with life 60 it has expired, and a life of 0 is
    // left out.
    for (int k = 0; k < 6; ++k) {
        const TparEmitter* e = tpar_emitter(k);
        for (int i = 0; i < e->capacity; ++i)
            drawn += e->particles[i].life != 0 && time - e->particles[i].birth < e->particles[i].life;
    }
    state.counters["particles"] = double(drawn);
    tpar_free();
}
BENCHMARK(BM_tparParticles)->ArgName("lanes")->Apply([](benchmark::internal::Benchmark* bench) { eachForm(bench); });

// The particle field's 49 points: the particle sprite scaled to 16x16 and
// added all over the frame.
void BM_particlePutScaled(benchmark::State& state)
{
    const FormKept kept;
    if (!useLanes(state, state.range(0)))
        return;
    BenchFrame frame;
    const Bitmap& sprite = particleSprite();
    const auto* pixels = reinterpret_cast<const uint16_t*>(sprite.pixels);
    for (auto _ : state) {
        // Lays the points out in 7 columns 45 apart and 7 rows 34 apart, both from -4: point 0
        // goes to (-4, -4), point 10 to (131, 30) and point 48 to (266, 200).
        for (int32_t point = 0; point < 49; ++point)
            particle_putScaled(pixels, sprite.width, sprite.height, frame.storage.data(), benchFrameWidth,
                               benchFrameHeight, point % 7 * 45 - 4, point / 7 * 34 - 4, 0.5f);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_particlePutScaled)->ArgName("lanes")->Apply([](benchmark::internal::Benchmark* bench) { eachForm(bench); });

}  // namespace
