// The music: music_getPosition once a frame while the intro's module plays
// on the virtual clock, with the clock standing (the two kit queries and
// the monitor writes) and with the clock moving a frame of 1/70 s between
// reads (the kit then also mixes that frame's music, 630 samples); and the
// peer of the whole show: libxmp alone rendering the module as the kit
// plays it in the show.
#include <benchmark/benchmark.h>

#include <xmp.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "bench/bench.h"
#include "main/music.h"
#include "pc/machine/machine.h"

BenchMusic::BenchMusic() : ok(music_init(0) == 0 && music_load("data\\qb7inv.it") == 0 && music_play() != 0) {}

BenchMusic::~BenchMusic()
{
    music_stop();
    music_shutdown();
}

namespace {

void BM_musicPositionClockStanding(benchmark::State& state) {
    BenchMusic playing;
    if (!playing.ok) return state.SkipWithError("the music does not play");
    MusicPosition position;
    for (auto _ : state) {
        music_getPosition(&position);
        benchmark::DoNotOptimize(position);
    }
}
BENCHMARK(BM_musicPositionClockStanding);

void BM_musicPositionEachFrame(benchmark::State& state) {
    BenchMusic playing;
    if (!playing.ok) return state.SkipWithError("the music does not play");
    MusicPosition position;
    int64_t frame = 0;
    int64_t start = clock_now();
    for (auto _ : state) {
        clock_waitUntil(start + ++frame * 1000000 / 70);  // past the song's end it loops
        music_getPosition(&position);
        benchmark::DoNotOptimize(position);
    }
}
BENCHMARK(BM_musicPositionEachFrame);

// The show's music without the show: the module read from the run folder,
// loaded and rendered from the start until order 31 comes up, where the
// show ends, with the settings the kit gives it in the show (pc/sound/ims.cpp
// from ims_defaultConfig: 44100 Hz, 16-bit stereo, spline interpolation,
// amplification 1, full separation; 32 voices from music_play).
void BM_xmpShowMusic(benchmark::State& state) {
    std::ifstream file(QB7_RUN_DIR "/data/qb7inv.it", std::ios::binary);
    const std::vector<char> module{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (module.empty()) return state.SkipWithError("no data/qb7inv.it in the run folder");
    constexpr int kShowEndOrder = 31;
    for (auto _ : state) {
        xmp_context context = xmp_create_context();
        if (xmp_load_module_from_memory(context, module.data(), long(module.size())) != 0 ||
            xmp_start_player(context, 44100, 0) != 0) {
            xmp_free_context(context);
            return state.SkipWithError("libxmp cannot play the module");
        }
        xmp_set_player(context, XMP_PLAYER_INTERP, XMP_INTERP_SPLINE);
        xmp_set_player(context, XMP_PLAYER_AMP, 1);
        xmp_set_player(context, XMP_PLAYER_MIX, 100);
        xmp_set_player(context, XMP_PLAYER_VOICES, 32);
        xmp_frame_info info{};
        int64_t samples = 0;
        while (xmp_play_frame(context) == 0) {
            xmp_get_frame_info(context, &info);
            if (info.pos >= kShowEndOrder || info.loop_count > 0) break;
            samples += info.buffer_size / 4;
        }
        xmp_end_player(context);
        xmp_release_module(context);
        xmp_free_context(context);
        state.counters["music_s"] = double(samples) / 44100;
    }
}
BENCHMARK(BM_xmpShowMusic)->Unit(benchmark::kMillisecond);

}  // namespace
