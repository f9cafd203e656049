// The show: one frame of each kind of scene as the timeline composes it in
// the frame buffer, and the whole program (loading, the four-minute show,
// the exit) on the virtual clock, reported as times faster than real time.
#include <benchmark/benchmark.h>

#include <ctime>

#include "bench/bench.h"
#include "bitmap/pcx6.h"
#include "debug/monitor.h"
#include "font/font01.h"
#include "main/compose.h"
#include "main/particle.h"
#include "main/texts.h"
#include "main/tpar.h"
#include "pc/dos.h"

namespace {

constexpr int32_t kPutAlpha = 0x600;

// The show's pictures and font, loaded once from the run folder.
struct ShowData {
    Font* font = nullptr;
    Bitmap photos[2] = {};
    ShowData() {
        if (font_load(&font, "data\\fuente.fnt") != 0 || pcx_load(&photos[0], "data\\foto1.pcx", PCX_SOURCE_PAK) != 0 ||
            pcx_load(&photos[1], "data\\foto2.pcx", PCX_SOURCE_PAK) != 0) {
            std::fprintf(stderr, "qb7bench: the show's data cannot be loaded\n");
            std::exit(1);
        }
    }
};

ShowData& showData() {
    static ShowData data;
    return data;
}

// Order 7, three words up at once: the field with its cloud, and the
// words at full level.
void BM_sceneParticleField(benchmark::State& state) {
    ShowData& data = showData();
    if (particle_init() != 0) return state.SkipWithError("particle_init failed");
    BenchFrame frame;
    int32_t time = 0;
    for (auto _ : state) {
        particle_draw(&frame.bitmap, 3, 40, time += 3);
        font_print(data.font, &frame.bitmap, 20, 20, featureWords[3][2], 1, kPutAlpha + 63);
        font_print(data.font, &frame.bitmap, 300, 220, featureWords[3][3], 4, kPutAlpha + 47);
        font_print(data.font, &frame.bitmap, 50, 170, featureWords[3][5], 3, kPutAlpha + 63);
        benchmark::ClobberMemory();
    }
    particle_free();
}
BENCHMARK(BM_sceneParticleField);

// A photograph flashing over the frame, then the grey of the flash's
// second row (level 31) added: the heaviest of the flash frames.
void BM_sceneSlideFlash(benchmark::State& state) {
    ShowData& data = showData();
    BenchFrame frame;
    for (auto _ : state) {
        mem_copy(frame.bitmap.pixels, data.photos[0].pixels, benchFrameBytes);
        frame_brighten(frame.bitmap.pixels, 31, benchFramePixels);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_sceneSlideFlash);

// The 3D scene with its emitters' rings full, and two quarters of a
// photograph built up over it.
void BM_scene3D(benchmark::State& state) {
    ShowData& data = showData();
    if (tpar_init() != 0) return state.SkipWithError("tpar_init failed");
    BenchFrame frame;
    uint32_t time = 0;
    for (int warm = 0; warm < 100; ++warm) tpar_draw(&frame.bitmap, time += 3);
    for (auto _ : state) {
        tpar_draw(&frame.bitmap, time += 3);
        frame_copyQuarter(frame.bitmap.pixels, data.photos[0].pixels, 4);
        frame_copyQuarter(frame.bitmap.pixels, data.photos[0].pixels, 1);
        benchmark::ClobberMemory();
    }
    tpar_free();
}
BENCHMARK(BM_scene3D);

// Orders 21 and 22: photograph 1 to 2 under the first four lines.
void BM_sceneCrossfadeInfo(benchmark::State& state) {
    ShowData& data = showData();
    BenchFrame frame;
    int16_t level = 0;
    for (auto _ : state) {
        frame_crossfade(data.photos[0].pixels, data.photos[1].pixels, frame.bitmap.pixels, level, benchFramePixels);
        level = int16_t((level + 1) & 63);
        for (int32_t line = 0; line < 4; ++line)
            font_print(data.font, &frame.bitmap, 160, int16_t(65 + 25 * line), infoTexts[3][line], 5, kPutAlpha + 63);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_sceneCrossfadeInfo);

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
