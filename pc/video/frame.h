// A picture of the display made into one frame of the recording: scaled
// into the file's frame size and turned into 4:2:0 YUV.  The recorder
// module and its tests share these, so a test scales its reference
// pictures exactly as the recording did.
#pragma once

#include <cstdint>
#include <vector>

// 0x00RRGGBB pixels, rows top down without gaps.
struct RgbImage {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
};

// Planar 8-bit YUV 4:2:0 (BT.601, video range); the chroma planes are
// half the size on both axes.
struct YuvImage {
    int width = 0, height = 0;
    std::vector<uint8_t> y, u, v;
};

// Where the planes of a frame lie, each with its line stride in bytes.
struct YuvPlanes {
    uint8_t* data[3];
    int stride[3];
};
// The planes of `image`, made `width` x `height`.
YuvPlanes frame_planes(YuvImage* image, int width, int height);

// How a picture of `width` x `height` fills a frame: each axis by its own
// largest whole multiple that fits (at least 1), nearest neighbour; what
// is left to fill is the smooth filter's.
struct FrameScale {
    int factorX, factorY;
    bool smooth;  // the multiples do not fill the frame exactly
};
FrameScale frame_scaleFor(int width, int height, int frameWidth, int frameHeight);

// The picture scaled into the frame size in RGB: the whole multiples by
// repeating pixels, the rest bilinear.  This is the picture the frame
// shows, before YUV.
void frame_scaleRgb(const uint32_t* pixels, int width, int height, int frameWidth, int frameHeight,
                    RgbImage* out);

// The picture as a frame: the same pixels as frame_scaleRgb followed by
// frame_toYuv, made at the picture's own size and repeated when the
// multiples are even and fill the frame (320x240 into 1280x960).
void frame_make(const uint32_t* pixels, int width, int height, int frameWidth, int frameHeight,
                const YuvPlanes& out);

// RGB to 4:2:0: one chroma sample per 2x2 block and a luma per pixel,
// chosen together where the block's colours differ.
// Width and height are even.
void frame_toYuv(const RgbImage& rgb, const YuvPlanes& out);
// And back, each chroma sample over its 2x2 block, for the tests.
void frame_toRgb(const YuvImage& yuv, RgbImage* out);
