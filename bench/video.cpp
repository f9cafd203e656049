// The recorder's frames (pc/video/frame.h): a picture of the show scaled
// between its bars and turned into YUV, at the default size, 1080p and
// 2160p, on the frame threads.  Its fits are kept by colour, so after the
// first round the figure is that of a picture seen before.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/bench.h"
#include "bitmap/lanes.h"
#include "bitmap/pcx6.h"
#include "pc/video/frame.h"

namespace {

// The title picture (0) or the first photograph (1) as 0x00RRGGBB.
const std::vector<uint32_t>& showPicture(int64_t which)
{
    static std::vector<uint32_t> pictures[2];
    std::vector<uint32_t>& picture = pictures[which];
    if (picture.empty()) {
        const char* name = which ? "data\\foto1.pcx" : "data\\titulo1.pcx";
        Bitmap loaded{};
        if (pcx_load32(&loaded, name, PCX_SOURCE_PAK) != 0 || loaded.width != benchFrameWidth ||
            loaded.height != benchFrameHeight) {
            std::fprintf(stderr, "qb7bench: cannot load %s\n", name);
            std::exit(1);
        }
        const auto* pixels = reinterpret_cast<const uint32_t*>(loaded.pixels);
        for (int32_t i = 0; i < benchFramePixels; ++i)
            picture.push_back(pixels[i] & 0xFFFFFF);
        bitmap_free(&loaded);
    }
    return picture;
}

}  // namespace

static void BM_videoFrame(benchmark::State& state)
{
    static const int sizes[3][2] = {{1280, 960}, {1920, 1080}, {3840, 2160}};
    const int width = sizes[state.range(1)][0], height = sizes[state.range(1)][1];
    const std::vector<uint32_t>& picture = showPicture(state.range(0));
    const FormKept kept;
    if (!useLanes(state, state.range(2)))
        return;
    YuvImage frame;
    const YuvPlanes planes = frame_planes(&frame, width, height);
    for (auto _ : state) {
        frame_make(picture.data(), benchFrameWidth, benchFrameHeight, width, height, planes);
        benchmark::DoNotOptimize(frame.y.data());
    }
}
BENCHMARK(BM_videoFrame)->ArgNames({"photo", "size", "lanes"})->UseRealTime()->Apply([](benchmark::internal::Benchmark* b) {
    for (int64_t photo : {0, 1})
        for (int64_t size : {0, 1, 2})
            eachForm(b, {photo, size});
});
