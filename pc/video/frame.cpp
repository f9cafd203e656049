#include "pc/video/frame.h"

#include <sched.h>

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>

#include "bitmap/lanes.h"

#ifndef PC_VIDEO_FRAME_PLAIN
#define PC_VIDEO_FRAME_PLAIN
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

// One 2x2 block into its four lumas and its chroma: one colour takes its
// own, differing colours are fitted together, the fit starting from the
// chroma given, that of the block's mean colour.
void blockToYuv(const uint32_t quad[4], uint8_t cb, uint8_t cr, uint8_t* lumaTop, uint8_t* lumaBottom, uint8_t* cbOut,
                uint8_t* crOut) {
    uint8_t luma[4];
    if (quad[0] != quad[1] || quad[0] != quad[2] || quad[0] != quad[3])
        fitBlockKept(quad, luma, &cb, &cr);
    else
        std::fill_n(luma, 4, lumaOf(red(quad[0]), green(quad[0]), blue(quad[0])));
    lumaTop[0] = luma[0];
    lumaTop[1] = luma[1];
    lumaBottom[0] = luma[2];
    lumaBottom[1] = luma[3];
    *cbOut = cb;
    *crOut = cr;
}

// Two rows of `count` pixels (even) into their two luma rows and one row
// of each chroma, one block at a time.
void pairToYuvPlain(const uint32_t* top, const uint32_t* bottom, int count, uint8_t* lumaTop, uint8_t* lumaBottom,
                    uint8_t* cb, uint8_t* cr) {
    for (int x = 0; x < count; x += 2) {
        uint32_t quad[4] = {top[x], top[x + 1], bottom[x], bottom[x + 1]};
        int r = 0, g = 0, b = 0;
        for (uint32_t p : quad) {
            r += red(p);
            g += green(p);
            b += blue(p);
        }
        r = (r + 2) / 4;
        g = (g + 2) / 4;
        b = (b + 2) / 4;
        blockToYuv(quad, blueOf(r, g, b), redOf(r, g, b), lumaTop + x, lumaBottom + x, cb + x / 2, cr + x / 2);
    }
}

// Each pixel's own luma and chroma (a picture every 2x2 block of whose
// frame is one of its pixels).
void pixelsToYuvPlain(const uint32_t* pixels, int count, uint8_t* luma, uint8_t* cb, uint8_t* cr) {
    for (int x = 0; x < count; ++x) {
        int r = red(pixels[x]), g = green(pixels[x]), b = blue(pixels[x]);
        luma[x] = lumaOf(r, g, b);
        cb[x] = blueOf(r, g, b);
        cr[x] = redOf(r, g, b);
    }
}

// Each pixel's luma and chroma packed as a pixel, 0x00YYBBRR (Y, Cb, Cr),
// which the scaling filters as it filters RGB.
void pixelsToPackedPlain(const uint32_t* pixels, int count, uint32_t* out) {
    for (int x = 0; x < count; ++x) {
        int r = red(pixels[x]), g = green(pixels[x]), b = blue(pixels[x]);
        out[x] = uint32_t(lumaOf(r, g, b)) << 16 | uint32_t(blueOf(r, g, b)) << 8 | redOf(r, g, b);
    }
}

// Two rows of packed pixels into their luma rows and each block's mean
// chroma.
void packedPairToPlanesPlain(const uint32_t* top, const uint32_t* bottom, int count, uint8_t* lumaTop,
                             uint8_t* lumaBottom, uint8_t* cb, uint8_t* cr) {
    for (int x = 0; x < count; x += 2) {
        const uint32_t quad[4] = {top[x], top[x + 1], bottom[x], bottom[x + 1]};
        int blues = 2, reds = 2;
        for (uint32_t p : quad) {
            blues += channelOf(p, 1);
            reds += channelOf(p, 2);
        }
        lumaTop[x] = uint8_t(channelOf(quad[0], 0));
        lumaTop[x + 1] = uint8_t(channelOf(quad[1], 0));
        lumaBottom[x] = uint8_t(channelOf(quad[2], 0));
        lumaBottom[x + 1] = uint8_t(channelOf(quad[3], 0));
        cb[x / 2] = uint8_t(blues / 4);
        cr[x / 2] = uint8_t(reds / 4);
    }
}

// a and b mixed channel by channel, b's weight w / 256 (w below 256),
// rounded.
uint32_t mixPixels(uint32_t a, uint32_t b, uint32_t w) {
    uint32_t out = 0;
    for (int shift : {0, 8, 16}) {
        uint32_t x = a >> shift & 0xFF, y = b >> shift & 0xFF;
        out |= (x * (256 - w) + y * w + 128) >> 8 << shift;
    }
    return out;
}

// One axis of the scaling, for each position of the area: the two pixels
// of the picture it lies between (the nearer first) and the second's
// weight in 256ths.  The bilinear filter samples the picture repeated by
// the whole multiple at the centres of the area's pixels, so a position
// inside one repeated pixel takes that pixel alone (weight 0).
struct Axis {
    std::vector<int32_t> first, second;
    std::vector<uint32_t> weight;
};

Axis axisFor(int source, int factor, int length) {
    Axis axis;
    axis.first.resize(size_t(length));
    axis.second.resize(size_t(length));
    axis.weight.resize(size_t(length));
    const int64_t repeated = int64_t(source) * factor;
    for (int i = 0; i < length; ++i) {
        int64_t at = std::max<int64_t>(0, ((2 * i + 1) * repeated - length) * 256 / (2 * int64_t(length)));
        int64_t near = at >> 8, far = std::min(near + 1, repeated - 1);
        near = std::min(near, repeated - 1);
        axis.first[size_t(i)] = int32_t(near / factor);
        axis.second[size_t(i)] = int32_t(far / factor);
        axis.weight[size_t(i)] = axis.first[size_t(i)] == axis.second[size_t(i)] ? 0 : uint32_t(at & 255);
    }
    return axis;
}

// Row `y` of the area: the two rows of the picture mixed into `mixed`
// (the picture's width), then taken across into `out`.
void scaleRowPlain(const uint32_t* pixels, int width, const Axis& across, const Axis& down, int y, uint32_t* mixed,
                   uint32_t* out) {
    const uint32_t* a = pixels + size_t(down.first[size_t(y)]) * width;
    const uint32_t* b = pixels + size_t(down.second[size_t(y)]) * width;
    for (int x = 0; x < width; ++x) mixed[x] = mixPixels(a[x], b[x], down.weight[size_t(y)]);
    for (size_t x = 0; x < across.first.size(); ++x)
        out[x] = mixPixels(mixed[across.first[x]], mixed[across.second[x]], across.weight[x]);
}

}  // namespace
#endif  // PC_VIDEO_FRAME_PLAIN

// The vector loops below are compiled once for each Highway target.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "pc/video/frame.cpp"
#include <hwy/foreach_target.h>

#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

#if HWY_TARGET == HWY_SCALAR
// Highway's one-lane fallback is the plain loops.
void pairToYuvVectors(const uint32_t* top, const uint32_t* bottom, int count, uint8_t* lumaTop, uint8_t* lumaBottom,
                      uint8_t* cb, uint8_t* cr) {
    pairToYuvPlain(top, bottom, count, lumaTop, lumaBottom, cb, cr);
}
void pixelsToYuvVectors(const uint32_t* pixels, int count, uint8_t* luma, uint8_t* cb, uint8_t* cr) {
    pixelsToYuvPlain(pixels, count, luma, cb, cr);
}
void scaleRowVectors(const uint32_t* pixels, int width, const Axis& across, const Axis& down, int y, uint32_t* mixed,
                     uint32_t* out) {
    scaleRowPlain(pixels, width, across, down, y, mixed, out);
}
void pixelsToPackedVectors(const uint32_t* pixels, int count, uint32_t* out) {
    pixelsToPackedPlain(pixels, count, out);
}
void packedPairToPlanesVectors(const uint32_t* top, const uint32_t* bottom, int count, uint8_t* lumaTop,
                               uint8_t* lumaBottom, uint8_t* cb, uint8_t* cr) {
    packedPairToPlanesPlain(top, bottom, count, lumaTop, lumaBottom, cb, cr);
}
#else
using D32 = hn::ScalableTag<uint32_t>;
using V32 = hn::Vec<D32>;

// The three formulas of lumaOf, blueOf and redOf on channels in 32-bit
// lanes; every sum stays within 0 .. 2^24.
template <int kRed, int kGreen, int kBlue, int kOffset>
HWY_INLINE V32 weighted(D32 d, V32 r, V32 g, V32 b) {
    const hn::RebindToSigned<D32> di;
    auto sum = hn::Add(hn::Mul(hn::BitCast(di, r), hn::Set(di, kRed)), hn::Mul(hn::BitCast(di, g), hn::Set(di, kGreen)));
    sum = hn::Add(sum, hn::Add(hn::Mul(hn::BitCast(di, b), hn::Set(di, kBlue)), hn::Set(di, (kOffset << 16) + 32768)));
    return hn::BitCast(d, hn::ShiftRight<16>(sum));
}
HWY_INLINE V32 lumaLanes(D32 d, V32 r, V32 g, V32 b) { return weighted<16829, 33039, 6416, 16>(d, r, g, b); }
HWY_INLINE V32 blueLanes(D32 d, V32 r, V32 g, V32 b) { return weighted<-9714, -19070, 28784, 128>(d, r, g, b); }
HWY_INLINE V32 redLanes(D32 d, V32 r, V32 g, V32 b) { return weighted<28784, -24103, -4681, 128>(d, r, g, b); }

// The channel at bit kShift of each pixel.
template <int kShift>
HWY_INLINE V32 channelLanes(D32 d, V32 p) {
    return hn::And(hn::ShiftRight<kShift>(p), hn::Set(d, 0xFF));
}
HWY_INLINE V32 redOfLanes(D32 d, V32 p) { return channelLanes<16>(d, p); }
HWY_INLINE V32 greenOfLanes(D32 d, V32 p) { return channelLanes<8>(d, p); }
HWY_INLINE V32 blueOfLanes(D32 d, V32 p) { return channelLanes<0>(d, p); }

// A channel's mean over each block of rows t and b, 2 x lanes pixels: the
// columns' sums, then each block's even and odd column.
template <int kShift>
HWY_INLINE V32 blockMeans(D32 d, V32 t0, V32 t1, V32 b0, V32 b1) {
    const V32 s0 = hn::Add(channelLanes<kShift>(d, t0), channelLanes<kShift>(d, b0));
    const V32 s1 = hn::Add(channelLanes<kShift>(d, t1), channelLanes<kShift>(d, b1));
    const V32 total = hn::Add(hn::ConcatEven(d, s1, s0), hn::ConcatOdd(d, s1, s0));
    return hn::ShiftRight<2>(hn::Add(total, hn::Set(d, 2)));
}

// Lanes of values 0..255 stored as bytes.
HWY_INLINE void storeBytes(D32, V32 v, uint8_t* to) {
    const hn::RebindToSigned<D32> di;
    const hn::Rebind<uint8_t, D32> d8;
    hn::StoreU(hn::DemoteTo(d8, hn::BitCast(di, v)), d8, to);
}

// A vector of blocks at a time: the mean's chroma and each pixel's luma
// for all, as the plain loop gives a block of one colour; the blocks of
// differing colours then go through the plain fit.
void pairToYuvVectors(const uint32_t* top, const uint32_t* bottom, int count, uint8_t* lumaTop, uint8_t* lumaBottom,
                      uint8_t* cb, uint8_t* cr) {
    const D32 d;
    const int lanes = int(hn::Lanes(d));
    int x = 0;
    for (; x + 2 * lanes <= count; x += 2 * lanes) {
        const V32 t0 = hn::LoadU(d, top + x), t1 = hn::LoadU(d, top + x + lanes);
        const V32 b0 = hn::LoadU(d, bottom + x), b1 = hn::LoadU(d, bottom + x + lanes);
        for (int half = 0; half < 2; ++half) {
            const V32 t = half ? t1 : t0, b = half ? b1 : b0;
            const V32 r = redOfLanes(d, t), g = greenOfLanes(d, t), bl = blueOfLanes(d, t);
            storeBytes(d, lumaLanes(d, r, g, bl), lumaTop + x + half * lanes);
            const V32 r2 = redOfLanes(d, b), g2 = greenOfLanes(d, b), bl2 = blueOfLanes(d, b);
            storeBytes(d, lumaLanes(d, r2, g2, bl2), lumaBottom + x + half * lanes);
        }
        const V32 r = blockMeans<16>(d, t0, t1, b0, b1), g = blockMeans<8>(d, t0, t1, b0, b1);
        const V32 bl = blockMeans<0>(d, t0, t1, b0, b1);
        storeBytes(d, blueLanes(d, r, g, bl), cb + x / 2);
        storeBytes(d, redLanes(d, r, g, bl), cr + x / 2);
        const V32 topEven = hn::ConcatEven(d, t1, t0), topOdd = hn::ConcatOdd(d, t1, t0);
        const V32 bottomEven = hn::ConcatEven(d, b1, b0), bottomOdd = hn::ConcatOdd(d, b1, b0);
        const auto one = hn::And(hn::Eq(topEven, topOdd), hn::And(hn::Eq(topEven, bottomEven), hn::Eq(topEven, bottomOdd)));
        if (hn::AllTrue(d, one)) continue;
        for (int k = 0; k < lanes; ++k) {
            const int at = x + 2 * k;
            uint32_t quad[4] = {top[at], top[at + 1], bottom[at], bottom[at + 1]};
            if (quad[0] != quad[1] || quad[0] != quad[2] || quad[0] != quad[3])
                blockToYuv(quad, cb[at / 2], cr[at / 2], lumaTop + at, lumaBottom + at, cb + at / 2, cr + at / 2);
        }
    }
    pairToYuvPlain(top + x, bottom + x, count - x, lumaTop + x, lumaBottom + x, cb + x / 2, cr + x / 2);
}

void pixelsToYuvVectors(const uint32_t* pixels, int count, uint8_t* luma, uint8_t* cb, uint8_t* cr) {
    const D32 d;
    const int lanes = int(hn::Lanes(d));
    int x = 0;
    for (; x + lanes <= count; x += lanes) {
        const V32 p = hn::LoadU(d, pixels + x);
        const V32 r = redOfLanes(d, p), g = greenOfLanes(d, p), b = blueOfLanes(d, p);
        storeBytes(d, lumaLanes(d, r, g, b), luma + x);
        storeBytes(d, blueLanes(d, r, g, b), cb + x);
        storeBytes(d, redLanes(d, r, g, b), cr + x);
    }
    pixelsToYuvPlain(pixels + x, count - x, luma + x, cb + x, cr + x);
}

void pixelsToPackedVectors(const uint32_t* pixels, int count, uint32_t* out) {
    const D32 d;
    const int lanes = int(hn::Lanes(d));
    int x = 0;
    for (; x + lanes <= count; x += lanes) {
        const V32 p = hn::LoadU(d, pixels + x);
        const V32 r = redOfLanes(d, p), g = greenOfLanes(d, p), b = blueOfLanes(d, p);
        const V32 packed = hn::Or(hn::ShiftLeft<16>(lumaLanes(d, r, g, b)),
                                  hn::Or(hn::ShiftLeft<8>(blueLanes(d, r, g, b)), redLanes(d, r, g, b)));
        hn::StoreU(packed, d, out + x);
    }
    pixelsToPackedPlain(pixels + x, count - x, out + x);
}

void packedPairToPlanesVectors(const uint32_t* top, const uint32_t* bottom, int count, uint8_t* lumaTop,
                               uint8_t* lumaBottom, uint8_t* cb, uint8_t* cr) {
    const D32 d;
    const int lanes = int(hn::Lanes(d));
    int x = 0;
    for (; x + 2 * lanes <= count; x += 2 * lanes) {
        const V32 t0 = hn::LoadU(d, top + x), t1 = hn::LoadU(d, top + x + lanes);
        const V32 b0 = hn::LoadU(d, bottom + x), b1 = hn::LoadU(d, bottom + x + lanes);
        storeBytes(d, channelLanes<16>(d, t0), lumaTop + x);
        storeBytes(d, channelLanes<16>(d, t1), lumaTop + x + lanes);
        storeBytes(d, channelLanes<16>(d, b0), lumaBottom + x);
        storeBytes(d, channelLanes<16>(d, b1), lumaBottom + x + lanes);
        storeBytes(d, blockMeans<8>(d, t0, t1, b0, b1), cb + x / 2);
        storeBytes(d, blockMeans<0>(d, t0, t1, b0, b1), cr + x / 2);
    }
    packedPairToPlanesPlain(top + x, bottom + x, count - x, lumaTop + x, lumaBottom + x, cb + x / 2, cr + x / 2);
}

// mixPixels on lanes: red and blue together (each product below 2^16),
// then green.
HWY_INLINE V32 mixLanes(D32 d, V32 a, V32 b, V32 w) {
    const V32 outer = hn::Set(d, 0x00FF00FF), middle = hn::Set(d, 0x0000FF00);
    const V32 keep = hn::Sub(hn::Set(d, 256), w);
    const V32 rb = hn::Add(hn::Add(hn::Mul(hn::And(a, outer), keep), hn::Mul(hn::And(b, outer), w)), hn::Set(d, 0x00800080));
    const V32 g = hn::Add(hn::Add(hn::Mul(hn::And(a, middle), keep), hn::Mul(hn::And(b, middle), w)), hn::Set(d, 0x8000));
    return hn::Or(hn::And(hn::ShiftRight<8>(rb), outer), hn::And(hn::ShiftRight<8>(g), middle));
}

void scaleRowVectors(const uint32_t* pixels, int width, const Axis& across, const Axis& down, int y, uint32_t* mixed,
                     uint32_t* out) {
    const D32 d;
    const hn::RebindToSigned<D32> di;
    const int lanes = int(hn::Lanes(d));
    const uint32_t* a = pixels + size_t(down.first[size_t(y)]) * width;
    const uint32_t* b = pixels + size_t(down.second[size_t(y)]) * width;
    const uint32_t w = down.weight[size_t(y)];
    int x = 0;
    for (const V32 weight = hn::Set(d, w); x + lanes <= width; x += lanes)
        hn::StoreU(mixLanes(d, hn::LoadU(d, a + x), hn::LoadU(d, b + x), weight), d, mixed + x);
    for (; x < width; ++x) mixed[x] = mixPixels(a[x], b[x], w);
    const int count = int(across.first.size());
    x = 0;
    for (; x + lanes <= count; x += lanes) {
        const V32 near = hn::GatherIndex(d, mixed, hn::LoadU(di, across.first.data() + x));
        const V32 far = hn::GatherIndex(d, mixed, hn::LoadU(di, across.second.data() + x));
        hn::StoreU(mixLanes(d, near, far, hn::LoadU(d, across.weight.data() + x)), d, out + x);
    }
    for (; x < count; ++x)
        out[x] = mixPixels(mixed[across.first[size_t(x)]], mixed[across.second[size_t(x)]], across.weight[size_t(x)]);
}
#endif

}  // namespace HWY_NAMESPACE
}  // namespace
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
HWY_EXPORT(pairToYuvVectors);
HWY_EXPORT(pixelsToYuvVectors);
HWY_EXPORT(scaleRowVectors);
HWY_EXPORT(pixelsToPackedVectors);
HWY_EXPORT(packedPairToPlanesVectors);

namespace {

void pairToYuv(const uint32_t* top, const uint32_t* bottom, int count, uint8_t* lumaTop, uint8_t* lumaBottom,
               uint8_t* cb, uint8_t* cr) {
    if (lanes_active() != LANES_PLAIN)
        HWY_DYNAMIC_DISPATCH(pairToYuvVectors)(top, bottom, count, lumaTop, lumaBottom, cb, cr);
    else
        pairToYuvPlain(top, bottom, count, lumaTop, lumaBottom, cb, cr);
}

void pixelsToYuv(const uint32_t* pixels, int count, uint8_t* luma, uint8_t* cb, uint8_t* cr) {
    if (lanes_active() != LANES_PLAIN)
        HWY_DYNAMIC_DISPATCH(pixelsToYuvVectors)(pixels, count, luma, cb, cr);
    else
        pixelsToYuvPlain(pixels, count, luma, cb, cr);
}

void scaleRow(const uint32_t* pixels, int width, const Axis& across, const Axis& down, int y, uint32_t* mixed,
              uint32_t* out) {
    if (lanes_active() != LANES_PLAIN)
        HWY_DYNAMIC_DISPATCH(scaleRowVectors)(pixels, width, across, down, y, mixed, out);
    else
        scaleRowPlain(pixels, width, across, down, y, mixed, out);
}

void pixelsToPacked(const uint32_t* pixels, int count, uint32_t* out) {
    if (lanes_active() != LANES_PLAIN)
        HWY_DYNAMIC_DISPATCH(pixelsToPackedVectors)(pixels, count, out);
    else
        pixelsToPackedPlain(pixels, count, out);
}

void packedPairToPlanes(const uint32_t* top, const uint32_t* bottom, int count, uint8_t* lumaTop, uint8_t* lumaBottom,
                        uint8_t* cb, uint8_t* cr) {
    if (lanes_active() != LANES_PLAIN)
        HWY_DYNAMIC_DISPATCH(packedPairToPlanesVectors)(top, bottom, count, lumaTop, lumaBottom, cb, cr);
    else
        packedPairToPlanesPlain(top, bottom, count, lumaTop, lumaBottom, cb, cr);
}

// Threads kept for the module's life that take the bands of a frame with
// the thread that asks: a band is rows of the frame of their own, so the
// bytes are the same however the bands fall to the threads.
struct Bands {
    std::mutex lock;
    std::condition_variable work, done;
    std::vector<std::thread> threads;
    const std::function<void(int)>* job = nullptr;
    int count = 0, next = 0, finished = 0;
    bool stopping = false;

    // The job's bands while any is left, `guard` held between them.
    void takeBands(std::unique_lock<std::mutex>& guard) {
        while (next < count) {
            const int band = next++;
            const std::function<void(int)>& run = *job;
            guard.unlock();
            run(band);
            guard.lock();
            if (++finished == count) done.notify_all();
        }
    }
    void serve() {
        std::unique_lock<std::mutex> guard(lock);
        for (;;) {
            work.wait(guard, [&] { return stopping || next < count; });
            if (stopping) return;
            takeBands(guard);
        }
    }
    ~Bands() {
        {
            std::lock_guard<std::mutex> guard(lock);
            stopping = true;
        }
        work.notify_all();
        for (std::thread& t : threads) t.join();
    }
};

// job(band) for bands 0 .. count - 1, on up to as many threads as the
// process has cores. The threads serve one frame at a time: a caller that
// finds them busy with another's (the VP9 segments make frames side by side)
// runs its bands itself.
void runBands(int count, const std::function<void(int)>& job) {
    static Bands bands;
    static std::mutex serving;
    static const int cores = frame_usableCores();
    std::unique_lock<std::mutex> mine(serving, std::try_to_lock);
    if (count <= 1 || cores == 1 || !mine.owns_lock()) {
        for (int band = 0; band < count; ++band) job(band);
        return;
    }
    std::unique_lock<std::mutex> guard(bands.lock);
    while (int(bands.threads.size()) < std::min(count, cores) - 1)
        bands.threads.emplace_back([] { bands.serve(); });
    bands.job = &job;
    bands.count = count;
    bands.next = 0;
    bands.finished = 0;
    bands.work.notify_all();
    bands.takeBands(guard);
    bands.done.wait(guard, [] { return bands.finished == bands.count; });
    bands.job = nullptr;
    bands.count = 0;
}

// Pixels a band scales and converts: enough that its work (some 0.15 ms)
// outweighs waking a thread for it, which on a busy machine can cost a
// time slice; a 1080p frame has 6 bands, a 2160p frame 24.
constexpr int kBandPixels = 1 << 18;

// `rows` rows cut into bands of an even number of rows each, as many as
// the frame's size asks for: band k is rows start(k) .. start(k + 1).
struct BandRows {
    int rows, count;
    int start(int band) const { return std::min(rows, (rows * band / count + 1) & ~1); }
};
BandRows bandRows(int rows, int rowPixels) {
    int count = std::max(1, std::min(rows / 2, int(int64_t(rows) * rowPixels / kBandPixels)));
    return {rows, count};
}

// The frame's rows outside the area and the columns beside it, black.
void fillBars(const FrameLayout& area, int frameWidth, int frameHeight, const YuvPlanes& out) {
    const uint8_t black[3] = {16, 128, 128};
    for (int p = 0; p < 3; ++p) {
        int shift = p ? 1 : 0, width = frameWidth >> shift, left = area.x >> shift, right = (area.x + area.width) >> shift;
        int top = area.y >> shift, bottom = (area.y + area.height) >> shift;
        for (int y = 0; y < frameHeight >> shift; ++y) {
            uint8_t* row = out.data[p] + ptrdiff_t(y) * out.stride[p];
            if (y < top || y >= bottom) {
                std::memset(row, black[p], size_t(width));
                continue;
            }
            std::memset(row, black[p], size_t(left));
            std::memset(row + right, black[p], size_t(width - right));
        }
    }
}

// The area's planes: those of the frame moved to its corner.
YuvPlanes areaPlanes(const FrameLayout& area, const YuvPlanes& frame) {
    YuvPlanes planes = frame;
    for (int p = 0; p < 3; ++p) {
        int shift = p ? 1 : 0;
        planes.data[p] += ptrdiff_t(area.y >> shift) * frame.stride[p] + (area.x >> shift);
    }
    return planes;
}

// A picture whose multiples are even and fill the area: every 2x2 block is
// one of its pixels, whose chroma it takes, its luma repeated.
void makeRepeated(const uint32_t* pixels, int width, int height, const FrameLayout& area, const YuvPlanes& out) {
    const int fx = area.factorX, fy = area.factorY, cx = fx / 2, cy = fy / 2;
    // Converted at the picture's size, the rest copies: its pixels count.
    BandRows rows = bandRows(height, width);
    runBands(rows.count, [&](int band) {
        std::vector<uint8_t> lumas(static_cast<size_t>(width)), blues(static_cast<size_t>(width)), reds(static_cast<size_t>(width));
        for (int y = rows.start(band); y < rows.start(band + 1); ++y) {
            pixelsToYuv(pixels + size_t(y) * width, width, lumas.data(), blues.data(), reds.data());
            uint8_t* luma = out.data[0] + ptrdiff_t(y) * fy * out.stride[0];
            uint8_t* cb = out.data[1] + ptrdiff_t(y) * cy * out.stride[1];
            uint8_t* cr = out.data[2] + ptrdiff_t(y) * cy * out.stride[2];
            for (int x = 0; x < width; ++x) {
                if (fx == 4) {
                    uint32_t four = lumas[size_t(x)] * 0x01010101u;
                    uint16_t blue = uint16_t(blues[size_t(x)] * 0x0101u), red = uint16_t(reds[size_t(x)] * 0x0101u);
                    std::memcpy(luma + x * 4, &four, 4);
                    std::memcpy(cb + x * 2, &blue, 2);
                    std::memcpy(cr + x * 2, &red, 2);
                    continue;
                }
                std::memset(luma + x * fx, lumas[size_t(x)], size_t(fx));
                std::memset(cb + x * cx, blues[size_t(x)], size_t(cx));
                std::memset(cr + x * cx, reds[size_t(x)], size_t(cx));
            }
            for (int k = 1; k < fy; ++k) std::memcpy(luma + ptrdiff_t(k) * out.stride[0], luma, size_t(area.width));
            for (int k = 1; k < cy; ++k) {
                std::memcpy(cb + ptrdiff_t(k) * out.stride[1], cb, size_t(area.width / 2));
                std::memcpy(cr + ptrdiff_t(k) * out.stride[2], cr, size_t(area.width / 2));
            }
        }
    });
}

// Two rows of the area at a time, a band of rows on each thread: scaled
// from `pixels` (RGB, or packed YUV), then made into the planes by `toPlanes`.
template <typename ToPlanes>
void makeScaled(const uint32_t* pixels, int width, int height, const FrameLayout& area, const YuvPlanes& out,
                ToPlanes toPlanes) {
    const Axis across = axisFor(width, area.factorX, area.width), down = axisFor(height, area.factorY, area.height);
    BandRows rows = bandRows(area.height, area.width);
    // A row of the area is its two rows of the picture and their weight:
    // rows alike are made once (at 2160p nine rows in a row are alike), and
    // a pair of rows like the pair before it is a copy of its planes.
    const auto alike = [&down](int a, int b) {
        return down.first[size_t(a)] == down.first[size_t(b)] && down.second[size_t(a)] == down.second[size_t(b)] &&
               down.weight[size_t(a)] == down.weight[size_t(b)];
    };
    runBands(rows.count, [&](int band) {
        std::vector<uint32_t> mixed(static_cast<size_t>(width)), top(static_cast<size_t>(area.width)),
            bottom(static_cast<size_t>(area.width));
        const int first = rows.start(band);
        const uint32_t* last = nullptr;  // row y - 1, made
        for (int y = first; y < rows.start(band + 1); y += 2) {
            uint8_t* luma = out.data[0] + ptrdiff_t(y) * out.stride[0];
            uint8_t* cb = out.data[1] + ptrdiff_t(y / 2) * out.stride[1];
            uint8_t* cr = out.data[2] + ptrdiff_t(y / 2) * out.stride[2];
            if (y > first && alike(y, y - 2) && alike(y + 1, y - 1)) {
                for (int k = 0; k < 2; ++k)
                    std::memcpy(luma + ptrdiff_t(k) * out.stride[0], luma + ptrdiff_t(k - 2) * out.stride[0],
                                size_t(area.width));
                std::memcpy(cb, cb - out.stride[1], size_t(area.width / 2));
                std::memcpy(cr, cr - out.stride[2], size_t(area.width / 2));
                continue;
            }
            const uint32_t* upper = last;
            if (!last || !alike(y, y - 1)) {
                scaleRow(pixels, width, across, down, y, mixed.data(), top.data());
                upper = top.data();
            }
            const uint32_t* lower = upper;
            if (!alike(y + 1, y)) {
                uint32_t* other = upper == top.data() ? bottom.data() : top.data();
                scaleRow(pixels, width, across, down, y + 1, mixed.data(), other);
                lower = other;
            }
            toPlanes(upper, lower, area.width, luma, luma + out.stride[0], cb, cr);
            last = lower;
        }
    });
}

}  // namespace

int frame_usableCores() {
    cpu_set_t cores;
    int count = sched_getaffinity(0, sizeof cores, &cores) == 0 ? CPU_COUNT(&cores) : 0;
    return std::max(1, count > 0 ? count : int(std::thread::hardware_concurrency()));
}

YuvPlanes frame_planes(YuvImage* image, int width, int height) {
    image->width = width;
    image->height = height;
    image->y.resize(size_t(width) * height);
    image->u.resize(size_t(width / 2) * (height / 2));
    image->v.resize(image->u.size());
    return {{image->y.data(), image->u.data(), image->v.data()}, {width, width / 2, width / 2}};
}

FrameLayout frame_layoutFor(int width, int height, int frameWidth, int frameHeight) {
    FrameLayout area;
    area.width = std::min(frameWidth, frameHeight * 4 / 3) & ~1;
    area.height = std::min(frameHeight, frameWidth * 3 / 4) & ~1;
    area.x = (frameWidth - area.width) / 2 & ~1;
    area.y = (frameHeight - area.height) / 2 & ~1;
    area.factorX = std::max(1, area.width / width);
    area.factorY = std::max(1, area.height / height);
    area.smooth = width * area.factorX != area.width || height * area.factorY != area.height;
    return area;
}

void frame_scaleRgb(const uint32_t* pixels, int width, int height, int frameWidth, int frameHeight,
                    RgbImage* out) {
    FrameLayout area = frame_layoutFor(width, height, frameWidth, frameHeight);
    out->width = frameWidth;
    out->height = frameHeight;
    out->pixels.assign(size_t(frameWidth) * frameHeight, 0);
    const Axis across = axisFor(width, area.factorX, area.width), down = axisFor(height, area.factorY, area.height);
    std::vector<uint32_t> mixed(static_cast<size_t>(width));
    for (int y = 0; y < area.height; ++y)
        scaleRow(pixels, width, across, down, y, mixed.data(),
                 out->pixels.data() + size_t(area.y + y) * frameWidth + area.x);
}

void frame_make(const uint32_t* pixels, int width, int height, int frameWidth, int frameHeight,
                const YuvPlanes& out) {
    FrameLayout area = frame_layoutFor(width, height, frameWidth, frameHeight);
    fillBars(area, frameWidth, frameHeight, out);
    const YuvPlanes planes = areaPlanes(area, out);
    if (!area.smooth && area.factorX % 2 == 0 && area.factorY % 2 == 0) {
        makeRepeated(pixels, width, height, area, planes);
    } else if (area.factorX == 1 || area.factorY == 1) {
        makeScaled(pixels, width, height, area, planes, pairToYuv);
    } else {
        std::vector<uint32_t> packed(size_t(width) * height);
        pixelsToPacked(pixels, width * height, packed.data());
        makeScaled(packed.data(), width, height, area, planes, packedPairToPlanes);
    }
}

void frame_toYuv(const RgbImage& rgb, const YuvPlanes& out) {
    for (int y = 0; y < rgb.height; y += 2) {
        const uint32_t* top = rgb.pixels.data() + size_t(y) * rgb.width;
        pairToYuv(top, top + rgb.width, rgb.width, out.data[0] + ptrdiff_t(y) * out.stride[0],
                  out.data[0] + ptrdiff_t(y + 1) * out.stride[0], out.data[1] + ptrdiff_t(y / 2) * out.stride[1],
                  out.data[2] + ptrdiff_t(y / 2) * out.stride[2]);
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
#endif  // HWY_ONCE
