// The reader: its count's marking of one 64 KB piece of the shipped
// qb7_eng.txt, in each form.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "bench/bench.h"
#include "reader/marks.h"
#include "reader/viewer.h"

// Fills one piece with the shipped text, then times marks_make over it in the form the argument
// names, reporting bytes per second as well.
void BM_readerMarks(benchmark::State& state) {
    const FormKept kept;
    if (!useLanes(state, state.range(0)))
        return;
    std::ifstream file(QB7_RUN_DIR "/qb7_eng.txt", std::ios::binary);
    const std::vector<uint8_t> text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (text.empty()) return state.SkipWithError("no qb7_eng.txt in the run folder");
    // The kMarksReach bytes past the counted ones stay zero, and stops gets a byte per eight of
    // the piece plus 8 spare.
    std::vector<uint8_t> piece(kCountChunkBytes + kMarksReach), stops(piece.size() / 8 + 8);
    // A shorter text repeats to fill the piece; the empty check above keeps the remainder from
    // dividing by zero.
    for (size_t k = 0; k < kCountChunkBytes; ++k) piece[k] = text[k % text.size()];
    for (auto _ : state) {
        marks_make(piece.data(), kCountChunkBytes, stops.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kCountChunkBytes));
}
BENCHMARK(BM_readerMarks)->ArgName("lanes")->Apply([](benchmark::internal::Benchmark* bench) { eachForm(bench); });
