// VESA_copyBitmap of the intro's frame on each road of the kernel, on the
// virtual card: the linear frame buffer, the bank window at 64 KiB and
// 4 KiB granularity, and each emulation.
#include <benchmark/benchmark.h>

#include "bench/bench.h"
#include "pc/machine/machine.h"
#include "vesa/vesa.h"

BenchScreen::BenchScreen(const char* card, bool emulate) : ok(false)
{
    svga_useProfile(card);
    if (VESA_init(kVesaQuiet) != 0)
        return;
    if (emulate)
        VESA_setFlag(kVesaEmulate);
    ok = VESA_setMode(benchFrameWidth, benchFrameHeight, 16) == 0;
}

BenchScreen::~BenchScreen()
{
    VESA_finish();
    REGS regs = {};
    regs.w.ax = 0x0003;  // text mode again, for the next card
    int386(0x10, &regs, &regs);
}

static void BM_copyBitmap(benchmark::State& state, const char* card, bool emulate)
{
    BenchScreen screen(card, emulate);
    if (!screen.ok)
        return state.SkipWithError("the mode cannot be set");
    BenchFrame frame;
    for (auto _ : state) {
        VESA_copyBitmap(0, &frame.bitmap, benchFrameBytes);
        benchmark::ClobberMemory();
    }
}
BENCHMARK_CAPTURE(BM_copyBitmap, lfb, "default", false);
BENCHMARK_CAPTURE(BM_copyBitmap, bank_64k, "vbe12", false);
BENCHMARK_CAPTURE(BM_copyBitmap, bank_4k, "gran4k", false);
BENCHMARK_CAPTURE(BM_copyBitmap, scanline_512, "widescan", false);
BENCHMARK_CAPTURE(BM_copyBitmap, emulate_16_on_15, "only15", true);
BENCHMARK_CAPTURE(BM_copyBitmap, emulate_crop_320x200, "no320x240", true);
BENCHMARK_CAPTURE(BM_copyBitmap, emulate_double_lfb, "vga640lfb", true);
BENCHMARK_CAPTURE(BM_copyBitmap, emulate_double_banked, "vga640bank", true);
