// A picture of the display made into one frame of the recording: scaled
// into the file's frame size, its 4:3 shape kept between black bars, and
// turned into 4:2:0 YUV.  The recorder module and its tests share these, so
// a test scales its reference pictures exactly as the recording did.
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

// How a picture of `width` x `height` fills a frame.  Every mode of the
// display shows its picture 4:3 (320x200 and 720x400 with tall or wide
// pixels): the picture takes the largest 4:3 area of square pixels the
// frame holds, centred, black bars beside it (16:9) or above and below (a
// taller frame); its corner and size are even, so that its chroma samples
// are the frame's.  Into that area each axis is repeated by its largest
// whole multiple that fits (at least 1), nearest neighbour; what is left
// to fill is the smooth filter's.
struct FrameLayout {
    int x, y, width, height;  // the area in the frame
    int factorX, factorY;
    bool smooth;  // the multiples do not fill the area exactly
};
FrameLayout frame_layoutFor(int width, int height, int frameWidth, int frameHeight);

// The frame in RGB: the picture scaled into its area (the whole multiples
// by repeating pixels, the rest bilinear between the repeated pixels), the
// bars black.  This is the picture the frame shows, before YUV.
void frame_scaleRgb(const uint32_t* pixels, int width, int height, int frameWidth, int frameHeight,
                    RgbImage* out);

// The picture as a frame, made in bands on the module's threads.  Where
// the multiples are even and fill the area (320x240 into 1280x960) it is
// made at the picture's own size and repeated; where a multiple is 1 (the
// text screen's 720 across into 1280) it is scaled in RGB and fitted by
// frame_toYuv, as its one-pixel letters need.  Both give the bytes of
// frame_scaleRgb followed by frame_toYuv.  Otherwise (1080p, 2160p) the
// picture's pixels are turned into YUV and scaled as frame_scaleRgb
// scales RGB, each chroma sample the mean of its block's: a letter's pixel
// then spans two frame pixels or more each way, and the fit, which a
// block of the filter's far apart mixtures would cost a thousand times
// over, gains little.
void frame_make(const uint32_t* pixels, int width, int height, int frameWidth, int frameHeight,
                const YuvPlanes& out);

// RGB to 4:2:0: one chroma sample per 2x2 block and a luma per pixel,
// chosen together where the block's colours differ.
// Width and height are even.
void frame_toYuv(const RgbImage& rgb, const YuvPlanes& out);
// And back, each chroma sample over its 2x2 block, for the tests.
void frame_toRgb(const YuvImage& yuv, RgbImage* out);

// The cores this process may run on (taskset), at least one.
int frame_usableCores();
