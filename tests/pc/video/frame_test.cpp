// The recorder's frames: every form of the pixel loops against the plain
// one, and the bars around the picture.
#include <gtest/gtest.h>

#include <array>

#include "pc/video/frame.h"
#include "tests/support/lanes.h"

namespace {

// A picture like the show's: areas of a few colours (letters on a ground,
// their blocks fitted again and again) and a patch of noise (a
// photograph's, each block its own fit).
std::vector<uint32_t> picture(int width, int height) {
    static const uint32_t kColours[] = {0x000000, 0xFFFFFF, 0x0000AA, 0xFFFF55, 0xAA0000, 0x55FF55, 0x7F7F7F, 0xFF55FF};
    std::vector<uint32_t> pixels(size_t(width) * height);
    uint32_t seed = 12345;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            seed = seed * 1664525 + 1013904223;
            bool patch = x >= width / 2 && x < width / 2 + 24 && y >= height / 3 && y < height / 3 + 24;
            pixels[size_t(y) * width + x] = patch ? seed >> 8 : kColours[(x / 3 + y / 5 + x * y % 7) % 8];
        }
    return pixels;
}

struct Made {
    YuvImage frame;
    RgbImage scaled;
};

Made madeWith(int64_t form, const std::vector<uint32_t>& pixels, int w, int h, int fw, int fh) {
    Made made;
    drawWith(form, [&] {
        frame_make(pixels.data(), w, h, fw, fh, frame_planes(&made.frame, fw, fh));
        frame_scaleRgb(pixels.data(), w, h, fw, fh, &made.scaled);
    });
    return made;
}

TEST(FrameLanes, EveryTargetMakesThePlainLoopsBytes) {
    for (auto [w, h, fw, fh] : {std::array{320, 240, 1280, 960}, std::array{320, 240, 1920, 1080},
                                std::array{320, 240, 960, 720}, std::array{720, 400, 1920, 1080},
                                std::array{320, 200, 1280, 1024}, std::array{640, 480, 1000, 750}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + " into " + std::to_string(fw) + "x" +
                     std::to_string(fh));
        const std::vector<uint32_t> pixels = picture(w, h);
        const Made plain = madeWith(LANES_PLAIN, pixels, w, h, fw, fh);
        for (int64_t form : vectorLanes()) {
            const Made vectors = madeWith(form, pixels, w, h, fw, fh);
            EXPECT_TRUE(vectors.scaled.pixels == plain.scaled.pixels) << lanes_name(form);
            EXPECT_TRUE(vectors.frame.y == plain.frame.y && vectors.frame.u == plain.frame.u &&
                        vectors.frame.v == plain.frame.v)
                << lanes_name(form);
        }
    }
}

// A white picture: the 4:3 area white to its edges, black (video range)
// everywhere else.
TEST(Frame, ThePictureBetweenBlackBars) {
    struct Case {
        int width, height, frameWidth, frameHeight;
        int x, y, areaWidth, areaHeight;
    } cases[] = {{320, 240, 1920, 1080, 240, 0, 1440, 1080},
                 {320, 240, 3840, 2160, 480, 0, 2880, 2160},
                 {720, 400, 1920, 1080, 240, 0, 1440, 1080},
                 {320, 240, 1280, 1024, 0, 32, 1280, 960}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.frameWidth) + "x" + std::to_string(c.frameHeight));
        std::vector<uint32_t> white(size_t(c.width) * c.height, 0xFFFFFF);
        YuvImage frame;
        // Planes filled with something else first: the bars are written.
        frame_planes(&frame, c.frameWidth, c.frameHeight);
        std::fill(frame.y.begin(), frame.y.end(), 99);
        std::fill(frame.u.begin(), frame.u.end(), 99);
        std::fill(frame.v.begin(), frame.v.end(), 99);
        frame_make(white.data(), c.width, c.height, c.frameWidth, c.frameHeight, frame_planes(&frame, c.frameWidth, c.frameHeight));
        long wrong = 0;
        for (int y = 0; y < c.frameHeight; ++y)
            for (int x = 0; x < c.frameWidth; ++x) {
                bool inside = x >= c.x && x < c.x + c.areaWidth && y >= c.y && y < c.y + c.areaHeight;
                size_t chroma = size_t(y / 2) * (c.frameWidth / 2) + x / 2;
                wrong += frame.y[size_t(y) * c.frameWidth + x] != (inside ? 235 : 16);
                wrong += frame.u[chroma] != 128 || frame.v[chroma] != 128;
            }
        EXPECT_EQ(wrong, 0);
    }
}

}  // namespace
