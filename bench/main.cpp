// The benchmark program: the stand-in PC on the run folder, then every
// registered benchmark, then a table of each result over the frame copy
// (medians where repetitions were run).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "bench/bench.h"
#include "bitmap/lanes.h"
#include "pc/machine/machine.h"

BenchFrame::BenchFrame() : pixels(std::make_unique<Pixels>()), storage(pixels->at), bitmap{}
{
    for (int32_t i = 0; i < benchFramePixels; ++i)
        storage[i] = static_cast<uint16_t>(i * 2654435761u >> 16);
    bitmap.pixels = reinterpret_cast<uint8_t*>(storage.data());
    bitmap.bpp = 16;
    bitmap.width = benchFrameWidth;
    bitmap.height = benchFrameHeight;
}

bool useLanes(benchmark::State& state, int64_t lanes)
{
    if (lanes_use(lanes) == 0) {
        state.SetLabel(lanes_name(lanes));
        return true;
    }
    state.SkipWithError("the processor lacks this form");
    return false;
}

FormKept::FormKept() : was(lanes_active()) {}

FormKept::~FormKept()
{
    lanes_use(was);
}

void eachForm(benchmark::internal::Benchmark* bench, std::vector<int64_t> before)
{
    std::vector<int64_t> forms{LANES_PLAIN};
    for (int64_t target : lanes_targets())
        forms.push_back(target);
    for (int64_t form : forms) {
        std::vector<int64_t> args = before;
        args.push_back(form);
        bench->Args(args);
    }
}

namespace {

// Shows the usual console output and keeps each benchmark's time per
// iteration in seconds: its median when repetitions are run (the only
// figure left with --benchmark_report_aggregates_only), else its one run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::vector<std::pair<std::string, double>> times;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
            if (!run.error_occurred && (median || single))
                times.emplace_back(run.run_name.str(),
                                   run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit));
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv)
{
    setenv("PC_CLOCK", "virtual", 1);
    setenv("PC_DISPLAY", "none", 1);
    setenv("PC_DOSDIR", QB7_RUN_DIR, 1);
    machine_start();

    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    double frameCopy = 0;
    for (const auto& [name, time] : reporter.times)
        if (name == "BM_memcpyFrame")
            frameCopy = time;
    if (frameCopy > 0) {
        std::printf("\n%-40s %12s %10s\n", "benchmark", "time (us)", "x memcpy");
        for (const auto& [name, time] : reporter.times)
            std::printf("%-40s %12.2f %10.2f\n", name.c_str(), time * 1e6, time / frameCopy);
    }
    return 0;
}
