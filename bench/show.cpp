// The show: one pass of each scene's loop as the timeline runs it (what
// the scene draws into the frame buffer, the frame presented on the
// default card, the music's position read with the clock standing), and
// the whole program (loading, the four-minute show, the exit) on the
// virtual clock, reported as times faster than real time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "bench/bench.h"
#include "bitmap/pcx6.h"
#include "debug/monitor.h"
#include "font/font01.h"
#include "main/compose.h"
#include "main/music.h"
#include "main/particle.h"
#include "main/texts.h"
#include "main/tpar.h"
#include "pc/dos.h"
#include "vesa/vesa.h"

namespace {

constexpr int32_t kPutMask = 0x200;
constexpr int32_t kPutAlpha = 0x600;
constexpr int32_t kEnglish = 3;

// The show's pictures and font, loaded once from the run folder, and the
// title layer and the black layer as the show's start draws them.
struct ShowData {
    Font* font = nullptr;
    Bitmap photos[2] = {};
    BenchFrame title, black;
    ShowData() {
        if (font_load(&font, "data\\fuente.fnt") != 0 || pcx_load(&photos[0], "data\\foto1.pcx", PCX_SOURCE_PAK) != 0 ||
            pcx_load(&photos[1], "data\\foto2.pcx", PCX_SOURCE_PAK) != 0) {
            std::fprintf(stderr, "qb7bench: the show's data cannot be loaded\n");
            std::exit(1);
        }
        std::fill(title.storage.begin(), title.storage.end(), 0);
        std::fill(black.storage.begin(), black.storage.end(), 0);
        for (int32_t line = 0; line < 3; ++line)
            font_print(font, &title.bitmap, 160, int16_t(80 + 25 * line), titleTexts[kEnglish][line], 5, kPutMask);
    }
};

ShowData& showData() {
    static ShowData data;
    return data;
}

// What every pass does after drawing: the frame presented, the position
// read.
struct Pass {
    BenchScreen screen;
    BenchMusic music;
    MusicPosition position{};
    bool ready(benchmark::State& state) {
        if (!screen.ok) state.SkipWithError("the show's mode cannot be set");
        else if (!music.ok) state.SkipWithError("the music does not play");
        return screen.ok && music.ok;
    }
    void end(const Bitmap* frame) {
        if (frame) VESA_copyBitmap(0, frame, benchFrameBytes);
        music_getPosition(&position);
        benchmark::ClobberMemory();
    }
};

// Scenes 1 and 3: the title fades in from black and out to it, the level
// running with the row.
void titleFade(benchmark::State& state, bool in) {
    ShowData& data = showData();
    Pass pass;
    if (!pass.ready(state)) return;
    BenchFrame frame;
    int16_t level = 0;
    const Bitmap& from = in ? data.black.bitmap : data.title.bitmap;
    const Bitmap& to = in ? data.title.bitmap : data.black.bitmap;
    for (auto _ : state) {
        frame_crossfade(from.pixels, to.pixels, frame.bitmap.pixels, level, benchFramePixels);
        level = int16_t((level + 1) & 63);
        pass.end(&frame.bitmap);
    }
}

void BM_scene1TitleFadeIn(benchmark::State& state) { titleFade(state, true); }
BENCHMARK(BM_scene1TitleFadeIn);

// Scene 2: the title layer presented as it stands.
void BM_scene2Title(benchmark::State& state) {
    ShowData& data = showData();
    Pass pass;
    if (!pass.ready(state)) return;
    for (auto _ : state) pass.end(&data.title.bitmap);
}
BENCHMARK(BM_scene2Title);

void BM_scene3TitleFadeOut(benchmark::State& state) { titleFade(state, false); }
BENCHMARK(BM_scene3TitleFadeOut);

// Scene 4 at order 7, three words up at once: the field with its cloud,
// and the words at full level and fading.  The cloud's size on the screen
// changes as it turns, so the time runs round one whole turn (its three
// angles all come back after 2 pi / 0.005 counts) however many passes the
// benchmark takes.
void BM_scene4ParticleField(benchmark::State& state) {
    constexpr int32_t kTurn = 1257;
    ShowData& data = showData();
    Pass pass;
    if (!pass.ready(state)) return;
    if (particle_init() != 0) return state.SkipWithError("particle_init failed");
    BenchFrame frame;
    int32_t time = 0;
    for (auto _ : state) {
        time = (time + 3) % kTurn;
        particle_draw(&frame.bitmap, 3, 40, time);
        font_print(data.font, &frame.bitmap, 20, 20, featureWords[kEnglish][2], 1, kPutAlpha + 63);
        font_print(data.font, &frame.bitmap, 300, 220, featureWords[kEnglish][3], 4, kPutAlpha + 47);
        font_print(data.font, &frame.bitmap, 50, 170, featureWords[kEnglish][5], 3, kPutAlpha + 63);
        pass.end(&frame.bitmap);
    }
    particle_free();
}
BENCHMARK(BM_scene4ParticleField);

// Scene 5: a slide presented as it is.
void BM_scene5SlideFlash(benchmark::State& state) {
    ShowData& data = showData();
    Pass pass;
    if (!pass.ready(state)) return;
    for (auto _ : state) pass.end(&data.photos[0]);
}
BENCHMARK(BM_scene5SlideFlash);

// Scene 6 with its emitters' rings full: argument 0, two quarters of a
// photograph built up over the 3D frame; 1, the white flash's second row
// (order 15 row 1: the photograph copied whole over the emitters, which
// only advance, and grey 31 added).
void BM_scene6Tpar3D(benchmark::State& state) {
    ShowData& data = showData();
    Pass pass;
    if (!pass.ready(state)) return;
    if (tpar_init() != 0) return state.SkipWithError("tpar_init failed");
    BenchFrame frame;
    uint32_t time = 0;
    for (int warm = 0; warm < 100; ++warm) tpar_draw(&frame.bitmap, time += 3);
    const bool flash = state.range(0) == 1;
    for (auto _ : state) {
        time += 3;
        if (flash) {
            tpar_advance(time);
            mem_copy(frame.bitmap.pixels, data.photos[0].pixels, benchFrameBytes);
            frame_brighten(frame.bitmap.pixels, 31, benchFramePixels);
        } else {
            tpar_draw(&frame.bitmap, time);
            frame_copyQuarter(frame.bitmap.pixels, data.photos[0].pixels, 4);
            frame_copyQuarter(frame.bitmap.pixels, data.photos[0].pixels, 1);
        }
        pass.end(&frame.bitmap);
    }
    tpar_free();
}
BENCHMARK(BM_scene6Tpar3D)->ArgName("flash")->Arg(0)->Arg(1);

// Scene 7 at orders 21 and 22: photograph 1 to 2 under the first four
// information lines, the heaviest frame of the show.
void BM_scene7CrossfadeInfo(benchmark::State& state) {
    ShowData& data = showData();
    Pass pass;
    if (!pass.ready(state)) return;
    BenchFrame frame;
    int16_t level = 0;
    for (auto _ : state) {
        frame_crossfade(data.photos[0].pixels, data.photos[1].pixels, frame.bitmap.pixels, level, benchFramePixels);
        level = int16_t((level + 1) & 63);
        for (int32_t line = 0; line < 4; ++line)
            font_print(data.font, &frame.bitmap, 160, int16_t(65 + 25 * line), infoTexts[kEnglish][line], 5,
                       kPutAlpha + 63);
        pass.end(&frame.bitmap);
    }
}
BENCHMARK(BM_scene7CrossfadeInfo);

// Scene 8: the last frame held, only the position read.
void BM_scene8Held(benchmark::State& state) {
    Pass pass;
    if (!pass.ready(state)) return;
    for (auto _ : state) pass.end(nullptr);
}
BENCHMARK(BM_scene8Held);

// The whole program once, as `qb7inv -l3` runs it: loading, every frame
// of the show composed and presented, the exit.  The virtual clock runs
// only as the program waits, so its reading at the end is the show's
// real duration.
void BM_wholeShow(benchmark::State& state) {
    for (auto _ : state) {
        char name[] = "qb7inv", option[] = "-l3";
        char* argv[] = {name, option, nullptr};
        const uint32_t start = dos_milliseconds();
        const std::clock_t cpuStart = std::clock();
        const int status = dos_main(2, argv);
        const double cpuSeconds = double(std::clock() - cpuStart) / CLOCKS_PER_SEC;
        const double showSeconds = (dos_milliseconds() - start) / 1000.0;
        if (status != 0) return state.SkipWithError("the intro failed");
        state.counters["show_s"] = showSeconds;
        state.counters["cpu_s"] = cpuSeconds;
        state.counters["x_real_time"] = showSeconds / cpuSeconds;
    }
}
BENCHMARK(BM_wholeShow)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
