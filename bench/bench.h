// What the benchmark files share.  Each area of the intro has its own file
// in bench/ that registers its benchmarks with BENCHMARK(); main.cpp runs
// them all with the stand-in PC started on the run folder (so data files
// load as in the intro) and prints every result as a ratio to
// BM_memcpyFrame, the copy of one 320x240x16 frame.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "bitmap/bitmap.h"
#include "zmt/zmt.h"

constexpr int32_t benchFrameWidth = 320;
constexpr int32_t benchFrameHeight = 240;
constexpr int32_t benchFramePixels = benchFrameWidth * benchFrameHeight;
constexpr int32_t benchFrameBytes = benchFramePixels * 2;

// A 320x240x16 frame on storage of its own, aligned as the intro's blocks
// are, filled with a colour pattern.  Not taken from the tracked
// allocator, whose table and totals belong to the intro.
struct BenchFrame {
    struct alignas(ZMT_BLOCK_ALIGNMENT) Pixels {
        uint16_t at[benchFramePixels];
    };
    std::unique_ptr<Pixels> pixels;
    std::span<uint16_t> storage;
    Bitmap bitmap;
    BenchFrame();
};

// The intro's module loaded and playing on the virtual clock while this
// lives, stopped after; ok says whether it plays.
struct BenchMusic {
    bool ok;
    BenchMusic();
    ~BenchMusic();
};

// The card of a PC_CARD profile in the show's mode, 320x240x16 (emulated
// when `emulate`), while this lives; text mode again after.  ok says
// whether the mode was set.
struct BenchScreen {
    bool ok;
    explicit BenchScreen(const char* card = "default", bool emulate = false);
    ~BenchScreen();
};

// The vector forms are measured against each other and the plain loop:
// the argument is the form (bitmap/lanes.h), 0 for the plain loop or a
// Highway target bit.  Makes the loops use it, or skips the benchmark.
bool useLanes(benchmark::State& state, int64_t lanes);

// Gives the loops back the form they had when a benchmark ends.
struct FormKept {
    int64_t was;
    FormKept();
    ~FormKept();
};

// The plain loop and every target the processor runs, after the arguments
// before it.
void eachForm(benchmark::internal::Benchmark* bench, std::vector<int64_t> before = {});
