// The displays' pictures, drawn once per refresh (70 a second): the text
// screen through the CRT controller and a 320x240x16 scan-out.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/bench.h"
#include "pc/display/render.h"

static void BM_renderTextScreen(benchmark::State& state)
{
    VgaState vga{};
    for (int i = 0; i < 256; ++i) vga.dac[i][0] = vga.dac[i][1] = vga.dac[i][2] = uint8_t(i & 63);
    for (int c = 0; c < 16; ++c) vga.attributePalette[c] = uint8_t(c);
    vga.crtc[0x18] = 0x7F;  // the reader's split screen, scrolled by 5 lines
    vga.crtc[0x07] = 0x10;
    vga.crtc[0x08] = 5;
    vga.crtc[0x0D] = 80;
    std::vector<uint8_t> text(kTextMemoryWords * 2);
    for (size_t i = 0; i < text.size(); i += 2) {
        text[i] = uint8_t('A' + i % 26);
        text[i + 1] = uint8_t(i % 127);
    }
    Picture picture;
    for (auto _ : state) {
        render_text(vga, text.data(), 0, &picture);
        benchmark::DoNotOptimize(picture.pixels.data());
    }
}
BENCHMARK(BM_renderTextScreen);

static void BM_renderGraphics16(benchmark::State& state)
{
    VgaState vga{};
    BenchFrame frame;
    Scanout scanout{true, reinterpret_cast<const uint8_t*>(frame.bitmap.pixels), benchFrameWidth, benchFrameHeight,
                    16, benchFrameWidth * 2};
    Picture picture;
    for (auto _ : state) {
        render_graphics(vga, scanout, &picture);
        benchmark::DoNotOptimize(picture.pixels.data());
    }
}
BENCHMARK(BM_renderGraphics16);
