// The bound every figure is read against: a plain copy of one frame.
#include <benchmark/benchmark.h>

#include <cstring>

#include "bench/bench.h"

static void BM_memcpyFrame(benchmark::State& state)
{
    BenchFrame from, to;
    for (auto _ : state) {
        std::memcpy(to.bitmap.pixels, from.bitmap.pixels, benchFrameBytes);
        benchmark::DoNotOptimize(to.bitmap.pixels);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_memcpyFrame);
