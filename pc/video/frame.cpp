#include "pc/video/frame.h"

extern "C" {
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// BT.601 video range in 16-bit fixed point.
uint8_t lumaOf(int r, int g, int b) { return uint8_t((16829 * r + 33039 * g + 6416 * b + (16 << 16) + 32768) >> 16); }
uint8_t blueOf(int r, int g, int b) { return uint8_t((-9714 * r - 19070 * g + 28784 * b + (128 << 16) + 32768) >> 16); }
uint8_t redOf(int r, int g, int b) { return uint8_t((28784 * r - 24103 * g - 4681 * b + (128 << 16) + 32768) >> 16); }

int red(uint32_t p) { return int(p >> 16 & 0xFF); }
int green(uint32_t p) { return int(p >> 8 & 0xFF); }
int blue(uint32_t p) { return int(p & 0xFF); }

void repeatPixels(const uint32_t* pixels, int width, int height, int fx, int fy, RgbImage* out) {
    out->width = width * fx;
    out->height = height * fy;
    out->pixels.resize(size_t(out->width) * size_t(out->height));
    for (int y = 0; y < height; ++y) {
        uint32_t* row = out->pixels.data() + size_t(y) * fy * out->width;
        for (int x = 0; x < width; ++x) std::fill_n(row + size_t(x) * fx, fx, pixels[size_t(y) * width + x]);
        for (int r = 1; r < fy; ++r) std::memcpy(row + size_t(r) * out->width, row, size_t(out->width) * 4);
    }
}


}  // namespace

YuvPlanes frame_planes(YuvImage* image, int width, int height) {
    image->width = width;
    image->height = height;
    image->y.resize(size_t(width) * height);
    image->u.resize(size_t(width / 2) * (height / 2));
    image->v.resize(image->u.size());
    return {{image->y.data(), image->u.data(), image->v.data()}, {width, width / 2, width / 2}};
}

FrameScale frame_scaleFor(int width, int height, int frameWidth, int frameHeight) {
    FrameScale scale;
    scale.factorX = std::max(1, frameWidth / width);
    scale.factorY = std::max(1, frameHeight / height);
    scale.smooth = width * scale.factorX != frameWidth || height * scale.factorY != frameHeight;
    return scale;
}

void frame_scaleRgb(const uint32_t* pixels, int width, int height, int frameWidth, int frameHeight,
                    RgbImage* out) {
    FrameScale scale = frame_scaleFor(width, height, frameWidth, frameHeight);
    if (!scale.smooth) {
        repeatPixels(pixels, width, height, scale.factorX, scale.factorY, out);
        return;
    }
    RgbImage sharp;
    repeatPixels(pixels, width, height, scale.factorX, scale.factorY, &sharp);
    SwsContext* sws = sws_getContext(sharp.width, sharp.height, AV_PIX_FMT_BGR0, frameWidth, frameHeight,
                                     AV_PIX_FMT_BGR0, SWS_BILINEAR, nullptr, nullptr, nullptr);
    out->width = frameWidth;
    out->height = frameHeight;
    out->pixels.assign(size_t(frameWidth) * frameHeight, 0);
    const uint8_t* source[1] = {reinterpret_cast<const uint8_t*>(sharp.pixels.data())};
    int sourceStride[1] = {sharp.width * 4};
    uint8_t* target[1] = {reinterpret_cast<uint8_t*>(out->pixels.data())};
    int targetStride[1] = {frameWidth * 4};
    if (sws) sws_scale(sws, source, sourceStride, 0, sharp.height, target, targetStride);
    sws_freeContext(sws);
}

void frame_make(const uint32_t* pixels, int width, int height, int frameWidth, int frameHeight,
                const YuvPlanes& out) {
    FrameScale scale = frame_scaleFor(width, height, frameWidth, frameHeight);
    if (scale.smooth || scale.factorX % 2 != 0 || scale.factorY % 2 != 0) {
        RgbImage rgb;
        frame_scaleRgb(pixels, width, height, frameWidth, frameHeight, &rgb);
        frame_toYuv(rgb, out);
        return;
    }
    // Every 2x2 block of the frame is one pixel of the picture: its chroma
    // is that pixel's, its luma repeats.
    int fx = scale.factorX, fy = scale.factorY, cx = fx / 2, cy = fy / 2;
    for (int y = 0; y < height; ++y) {
        uint8_t* luma = out.data[0] + ptrdiff_t(y) * fy * out.stride[0];
        uint8_t* cb = out.data[1] + ptrdiff_t(y) * cy * out.stride[1];
        uint8_t* cr = out.data[2] + ptrdiff_t(y) * cy * out.stride[2];
        const uint32_t* row = pixels + size_t(y) * width;
        // Runs of one colour are the rule: each is converted once.
        uint32_t last = ~row[0];
        uint8_t l = 0, u = 0, v = 0;
        for (int x = 0; x < width; ++x) {
            if (row[x] != last) {
                last = row[x];
                int r = red(last), g = green(last), b = blue(last);
                l = lumaOf(r, g, b);
                u = blueOf(r, g, b);
                v = redOf(r, g, b);
            }
            if (fx == 4) {
                uint32_t lumas = l * 0x01010101u;
                uint16_t blues = uint16_t(u * 0x0101u), reds = uint16_t(v * 0x0101u);
                std::memcpy(luma + x * 4, &lumas, 4);
                std::memcpy(cb + x * 2, &blues, 2);
                std::memcpy(cr + x * 2, &reds, 2);
                continue;
            }
            std::memset(luma + x * fx, l, size_t(fx));
            std::memset(cb + x * cx, u, size_t(cx));
            std::memset(cr + x * cx, v, size_t(cx));
        }
        for (int k = 1; k < fy; ++k) std::memcpy(luma + ptrdiff_t(k) * out.stride[0], luma, size_t(frameWidth));
        for (int k = 1; k < cy; ++k) {
            std::memcpy(cb + ptrdiff_t(k) * out.stride[1], cb, size_t(frameWidth / 2));
            std::memcpy(cr + ptrdiff_t(k) * out.stride[2], cr, size_t(frameWidth / 2));
        }
    }
}

// A block of four pixels whose colours differ (a coloured edge, thin
// letters): one chroma cannot follow them, so luma and chroma are chosen
// together to bring the four closest to their colours in RGB, starting
// from the mean chroma and alternating the best luma of each pixel for the
// chroma and the best chroma for the lumas.
constexpr double kLuma = 1.164, kRedCr = 1.596, kGreenCb = -0.392, kGreenCr = -0.813, kBlueCb = 2.017;

// The pixel's error in RGB with luma y (less 16) under the chroma, as a
// player shows it: each channel clipped to 0..255.
double lumaError(uint32_t p, double y, double cb, double cr) {
    auto clip = [](double v) { return std::clamp(v, 0.0, 255.0); };
    double r = red(p) - clip(kLuma * y + kRedCr * cr), g = green(p) - clip(kLuma * y + kGreenCb * cb + kGreenCr * cr),
           b = blue(p) - clip(kLuma * y + kBlueCb * cb);
    return r * r + g * g + b * b;
}

// The best luma for the chroma: the least-squares luma of the channels it
// moves (those inside 0..255, and those clipped away from their colour),
// found again as the set settles, then the best of its neighbours.
double bestLuma(uint32_t p, double cb, double cr) {
    const double target[3] = {double(red(p)), double(green(p)), double(blue(p))};
    const double offset[3] = {kRedCr * cr, kGreenCb * cb + kGreenCr * cr, kBlueCb * cb};
    double y = (target[0] + target[1] + target[2] - offset[0] - offset[1] - offset[2]) / 3 / kLuma;
    for (int pass = 0; pass < 3; ++pass) {
        double sum = 0;
        int count = 0;
        for (int c = 0; c < 3; ++c) {
            double shown = kLuma * y + offset[c];
            if ((shown > 0 && shown < 255) || (shown <= 0 && target[c] > 0) || (shown >= 255 && target[c] < 255)) {
                sum += (target[c] - offset[c]) / kLuma;
                ++count;
            }
        }
        if (count == 0) break;
        y = sum / count;
    }
    int best = int(std::clamp(std::round(y), -16.0, 239.0));
    double bestError = lumaError(p, best, cb, cr);
    for (int v : {best - 1, best + 1}) {
        if (v < -16 || v > 239) continue;
        double error = lumaError(p, v, cb, cr);
        if (error < bestError) {
            bestError = error;
            best = v;
        }
    }
    return best;
}

void fitBlock(const uint32_t quad[4], uint8_t luma[4], uint8_t* cbOut, uint8_t* crOut) {
    double cb = *cbOut - 128.0, cr = *crOut - 128.0, y[4];
    // The normal equations of the chroma: M = [[0, kRedCr], [kGreenCb, kGreenCr], [kBlueCb, 0]].
    const double a = kGreenCb * kGreenCb + kBlueCb * kBlueCb, b = kGreenCb * kGreenCr,
                 c = kRedCr * kRedCr + kGreenCr * kGreenCr, det = a * c - b * b;
    for (int pass = 0; pass < 3; ++pass) {
        for (int k = 0; k < 4; ++k) y[k] = bestLuma(quad[k], cb, cr);
        if (pass == 2) break;
        double r = 0, g = 0, bl = 0;
        for (int k = 0; k < 4; ++k) {
            r += (red(quad[k]) - kLuma * y[k]) / 4;
            g += (green(quad[k]) - kLuma * y[k]) / 4;
            bl += (blue(quad[k]) - kLuma * y[k]) / 4;
        }
        double u = kGreenCb * g + kBlueCb * bl, v = kRedCr * r + kGreenCr * g;
        cb = std::clamp(std::round((c * u - b * v) / det), -128.0, 127.0);
        cr = std::clamp(std::round((a * v - b * u) / det), -128.0, 127.0);
    }
    for (int k = 0; k < 4; ++k) luma[k] = uint8_t(y[k] + 16);
    *cbOut = uint8_t(cb + 128);
    *crOut = uint8_t(cr + 128);
}

void frame_toYuv(const RgbImage& rgb, const YuvPlanes& out) {
    int w = rgb.width;
    for (int y = 0; y < rgb.height; y += 2) {
        const uint32_t* top = rgb.pixels.data() + size_t(y) * w;
        const uint32_t* bottom = top + w;
        for (int x = 0; x < w; x += 2) {
            uint32_t quad[4] = {top[x], top[x + 1], bottom[x], bottom[x + 1]};
            int r = 0, g = 0, b = 0;
            for (uint32_t p : quad) {
                r += red(p);
                g += green(p);
                b += blue(p);
            }
            uint8_t cb = blueOf((r + 2) / 4, (g + 2) / 4, (b + 2) / 4), cr = redOf((r + 2) / 4, (g + 2) / 4, (b + 2) / 4);
            uint8_t luma[4];
            for (int k = 0; k < 4; ++k) luma[k] = lumaOf(red(quad[k]), green(quad[k]), blue(quad[k]));
            if (quad[0] != quad[1] || quad[0] != quad[2] || quad[0] != quad[3]) fitBlock(quad, luma, &cb, &cr);
            uint8_t* top = out.data[0] + ptrdiff_t(y) * out.stride[0] + x;
            top[0] = luma[0];
            top[1] = luma[1];
            top[out.stride[0]] = luma[2];
            top[out.stride[0] + 1] = luma[3];
            out.data[1][ptrdiff_t(y / 2) * out.stride[1] + x / 2] = cb;
            out.data[2][ptrdiff_t(y / 2) * out.stride[2] + x / 2] = cr;
        }
    }
}

void frame_toRgb(const YuvImage& yuv, RgbImage* out) {
    out->width = yuv.width;
    out->height = yuv.height;
    out->pixels.resize(size_t(yuv.width) * yuv.height);
    auto clamp = [](int v) { return uint32_t(std::clamp((v + 32768) >> 16, 0, 255)); };
    for (int y = 0; y < yuv.height; ++y)
        for (int x = 0; x < yuv.width; ++x) {
            int l = (yuv.y[size_t(y) * yuv.width + x] - 16) * 76309;
            size_t c = size_t(y / 2) * (yuv.width / 2) + x / 2;
            int cb = yuv.u[c] - 128, cr = yuv.v[c] - 128;
            out->pixels[size_t(y) * yuv.width + x] =
                clamp(l + 104597 * cr) << 16 | clamp(l - 25675 * cb - 53279 * cr) << 8 | clamp(l + 132201 * cb);
        }
}
