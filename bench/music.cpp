// The music once a frame: music_getPosition while the intro's module plays
// on the virtual clock, with the clock standing (the two kit queries and
// the monitor writes) and with the clock moving a frame of 1/70 s between
// reads (the kit then also mixes that frame's music, 630 samples).
#include <benchmark/benchmark.h>

#include "main/music.h"
#include "pc/machine.h"

namespace {

// The module loaded and playing for the benchmark's run, stopped after.
struct Playing {
    bool ok = music_init(0) == 0 && music_load("data\\qb7inv.it") == 0 && music_play() != 0;
    ~Playing() {
        music_stop();
        music_shutdown();
    }
};

void BM_musicPositionClockStanding(benchmark::State& state) {
    Playing playing;
    if (!playing.ok) return state.SkipWithError("the music does not play");
    MusicPosition position;
    for (auto _ : state) {
        music_getPosition(&position);
        benchmark::DoNotOptimize(position);
    }
}
BENCHMARK(BM_musicPositionClockStanding);

void BM_musicPositionEachFrame(benchmark::State& state) {
    Playing playing;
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

}  // namespace
