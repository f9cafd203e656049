#include "pc/video/frame.h"

extern "C" {
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

// BT.601 video range in 16-bit fixed point.
uint8_t lumaOf(int r, int g, int b) { return uint8_t((16829 * r + 33039 * g + 6416 * b + (16 << 16) + 32768) >> 16); }
uint8_t blueOf(int r, int g, int b) { return uint8_t((-9714 * r - 19070 * g + 28784 * b + (128 << 16) + 32768) >> 16); }
uint8_t redOf(int r, int g, int b) { return uint8_t((28784 * r - 24103 * g - 4681 * b + (128 << 16) + 32768) >> 16); }

// Channel 0 red, 1 green, 2 blue.
int channelOf(uint32_t p, int c) { return int(p >> (16 - 8 * c) & 0xFF); }
int red(uint32_t p) { return channelOf(p, 0); }
int green(uint32_t p) { return channelOf(p, 1); }
int blue(uint32_t p) { return channelOf(p, 2); }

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

namespace {

// The player's way back to RGB (BT.601, video range) in 16-bit fixed
// point: the fit below chooses against exactly what frame_toRgb shows.
constexpr int kLuma = 76309, kRedCr = 104597, kGreenCb = -25675, kGreenCr = -53279, kBlueCb = 132201;

// What a chroma sample adds to each channel.
struct ChromaShift {
    int channel[3];
};
ChromaShift chromaShift(int cb, int cr) {
    cb -= 128;
    cr -= 128;
    return {{kRedCr * cr, kGreenCb * cb + kGreenCr * cr, kBlueCb * cb}};
}

// A channel's value before the player clips it to 0..255.
int unclipped(int luma, int shift) { return ((luma - 16) * kLuma + shift + 32768) >> 16; }

int pixelError(uint32_t p, int luma, const ChromaShift& chroma) {
    int error = 0;
    for (int c = 0; c < 3; ++c) {
        int d = std::clamp(unclipped(luma, chroma.channel[c]), 0, 255) - channelOf(p, c);
        error += d * d;
    }
    return error;
}

// The luma that brings `count` channels nearest their targets, where `sum`
// is their targets (as fixed point) less their chroma shifts: rounded.
int lumaFor(int sum, int count) {
    int d = count * kLuma;
    return 16 + (sum >= 0 ? (sum + d / 2) / d : -((d / 2 - sum) / d));
}

// The best luma of a pixel under the chroma and its error.  Its error is
// a parabola between the lumas where channels start to clip: the
// least-squares luma of the channels it moves (those inside 0..255, and
// those clipped away from their colour), found again as that set settles,
// and that of the channels inside 0..255 alone (a bright colour whose other
// channel is clipped for good), each with its neighbours.
int bestLuma(uint32_t p, const ChromaShift& chroma, int* error) {
    int sum = 0;
    for (int c = 0; c < 3; ++c) sum += (channelOf(p, c) << 16) - chroma.channel[c];
    int luma = lumaFor(sum, 3), inside = luma;
    for (int pass = 0; pass < 3; ++pass) {
        int insideSum = 0, insideCount = 0, count = 0;
        sum = 0;
        for (int c = 0; c < 3; ++c) {
            int shown = unclipped(luma, chroma.channel[c]), target = channelOf(p, c), part = (target << 16) - chroma.channel[c];
            if (shown > 0 && shown < 255) {
                insideSum += part;
                ++insideCount;
            }
            if ((shown > 0 && shown < 255) || (shown <= 0 && target > 0) || (shown >= 255 && target < 255)) {
                sum += part;
                ++count;
            }
        }
        if (pass == 0 && insideCount > 0) inside = lumaFor(insideSum, insideCount);
        if (count == 0) break;
        luma = lumaFor(sum, count);
    }
    int best = 0;
    *error = INT_MAX;
    for (int start : {luma, inside})
        for (int next : {start - 1, start, start + 1}) {
            next = std::clamp(next, 0, 255);
            if (int e = pixelError(p, next, chroma); e < *error) {
                *error = e;
                best = next;
            }
        }
    return best;
}

// The block's error under the chroma with each pixel at its best luma;
// counting stops once it reaches `bound`.
int blockError(const uint32_t quad[4], int cb, int cr, int bound) {
    ChromaShift chroma = chromaShift(cb, cr);
    int total = 0;
    for (int k = 0; k < 4 && total < bound; ++k) {
        int error;
        bestLuma(quad[k], chroma, &error);
        total += error;
    }
    return total;
}

// A block's error at which its fit stops looking: about 2 levels in each
// channel of each pixel.
constexpr int kCloseEnough = 4 * 3 * 2 * 2;

void finishFit(const uint32_t quad[4], int cb, int cr, uint8_t luma[4], uint8_t* cbOut, uint8_t* crOut) {
    ChromaShift chroma = chromaShift(cb, cr);
    for (int k = 0; k < 4; ++k) {
        int error;
        luma[k] = uint8_t(bestLuma(quad[k], chroma, &error));
    }
    *cbOut = uint8_t(cb);
    *crOut = uint8_t(cr);
}

// A block of four pixels whose colours differ (a coloured edge, thin
// letters, the smooth filter's mixtures): one chroma cannot follow them,
// so the chroma is searched for that brings the four closest to their
// colours in RGB, each at its best luma, as the player shows them, clipping
// included.  The search starts from the best of the mean chroma and each
// pixel's own, then walks the chroma plane in halving steps.
void fitBlock(const uint32_t quad[4], uint8_t luma[4], uint8_t* cbOut, uint8_t* crOut) {
    int cb = *cbOut, cr = *crOut, best = blockError(quad, cb, cr, INT_MAX);
    for (int k = 0; k < 4; ++k) {
        int r = red(quad[k]), g = green(quad[k]), b = blue(quad[k]);
        int u = blueOf(r, g, b), v = redOf(r, g, b);
        if (int e = blockError(quad, u, v, best); e < best) {
            best = e;
            cb = u;
            cr = v;
        }
    }
    // Blocks of near colours (a photograph's, a smooth edge's) are done.
    if (best <= kCloseEnough) {
        finishFit(quad, cb, cr, luma, cbOut, crOut);
        return;
    }
    // Far apart colours that clip (a bright letter on a dark ground) leave
    // the error several valleys in the chroma plane: a coarse grid over the
    // whole plane finds the deepest before the walk.
    for (int u = 16; u < 256; u += 32)
        for (int v = 16; v < 256; v += 32)
            if (int e = blockError(quad, u, v, best); e < best) {
                best = e;
                cb = u;
                cr = v;
            }
    static constexpr int kSteps[8][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
    for (int step : {8, 4, 2, 1})
        for (int round = 0, moved = 1; moved && round < 8; ++round) {
            moved = 0;
            for (const auto& d : kSteps) {
                int u = std::clamp(cb + d[0] * step, 0, 255), v = std::clamp(cr + d[1] * step, 0, 255);
                if (int e = blockError(quad, u, v, best); e < best) {
                    best = e;
                    cb = u;
                    cr = v;
                    moved = 1;
                }
            }
        }
    finishFit(quad, cb, cr, luma, cbOut, crOut);
}

// The fit is a function of the block's four colours alone, and a text
// frame's mixed blocks are a few thousand colour sets repeated over and
// over (the same letters, the same filter phases): each thread keeps the
// latest fits by their colours.
struct FittedBlock {
    uint32_t quad[4];
    uint8_t luma[4], cb, cr;
};
constexpr int kFittedBits = 13;

void fitBlockKept(const uint32_t quad[4], uint8_t luma[4], uint8_t* cb, uint8_t* cr) {
    thread_local std::vector<FittedBlock> kept(size_t(1) << kFittedBits, FittedBlock{{~0u, ~0u, ~0u, ~0u}, {}, 0, 0});
    uint32_t key[4], hash = 0;
    for (int k = 0; k < 4; ++k) {
        key[k] = quad[k] & 0xFFFFFF;
        hash = (hash ^ key[k]) * 0x9E3779B1u;
    }
    FittedBlock& slot = kept[hash >> (32 - kFittedBits)];
    if (std::memcmp(slot.quad, key, sizeof key) != 0) {
        std::memcpy(slot.quad, key, sizeof key);
        slot.cb = *cb;
        slot.cr = *cr;
        fitBlock(key, slot.luma, &slot.cb, &slot.cr);
    }
    std::memcpy(luma, slot.luma, 4);
    *cb = slot.cb;
    *cr = slot.cr;
}

}  // namespace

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
            if (quad[0] != quad[1] || quad[0] != quad[2] || quad[0] != quad[3])
                fitBlockKept(quad, luma, &cb, &cr);
            else
                std::fill_n(luma, 4, lumaOf(red(quad[0]), green(quad[0]), blue(quad[0])));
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
    for (int y = 0; y < yuv.height; ++y)
        for (int x = 0; x < yuv.width; ++x) {
            size_t c = size_t(y / 2) * (yuv.width / 2) + x / 2;
            ChromaShift chroma = chromaShift(yuv.u[c], yuv.v[c]);
            uint32_t p = 0;
            for (int k = 0; k < 3; ++k)
                p = p << 8 | uint32_t(std::clamp(unclipped(yuv.y[size_t(y) * yuv.width + x], chroma.channel[k]), 0, 255));
            out->pixels[size_t(y) * yuv.width + x] = p;
        }
}
