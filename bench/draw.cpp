// Drawing: the particle sprite in each put mode, a scene line of the font,
// and the whole-frame operations of the show, each on a 320x240x16 frame.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "bench/bench.h"
#include "bitmap/pcx6.h"
#include "bitmap/sprites/sprites.h"
#include "font/font01.h"
#include "main/compose.h"

namespace {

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
        benchmark::ClobberMemory();
    }
}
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
    BenchFrame first, second, out;
    for (size_t i = 0; i < second.storage.size(); ++i)
        second.storage[i] = static_cast<uint16_t>(~second.storage[i]);
    for (auto _ : state) {
        frame_crossfade(first.bitmap.pixels, second.bitmap.pixels, out.bitmap.pixels, 32, benchFramePixels);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_frameCrossfade);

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
    BenchFrame frame;
    const int32_t level = static_cast<int32_t>(state.range(0));
    for (auto _ : state) {
        frame_brighten(frame.bitmap.pixels, level, benchFramePixels);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_frameBrighten)->ArgName("level")->Arg(31)->Arg(63);

// One frame's worth of saturating adds, as the particle effects light
// pixels.
void BM_pixelAddSaturate(benchmark::State& state)
{
    BenchFrame frame, light;
    for (auto _ : state) {
        uint16_t* p = frame.storage.data();
        const uint16_t* q = light.storage.data();
        for (int32_t i = 0; i < benchFramePixels; ++i)
            p[i] = pixel_addSaturate(p[i], q[i]);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_pixelAddSaturate);

}  // namespace
