#include "main/particle.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "bitmap/lanes.h"
#include "bitmap/pcx6.h"
#include "main/compose.h"
#include "main/random.h"
#include "pc/dos.h"
#include "zmt/zmt.h"

#include <hwy/base.h>

#ifndef MAIN_PARTICLE_PUT
#define MAIN_PARTICLE_PUT
namespace {
// A put already clipped: destination rows y0 to y1 - 1, columns x0 to
// x1 - 1; the source's 16.16 position at (x0, y0) is (u0, v0), one step
// per destination pixel both ways.
struct ScaledPut {
    const uint16_t* source;
    int32_t sourceWidth, sourceHeight;
    uint16_t* destination;
    int32_t destinationWidth;
    int32_t x0, x1, y0, y1;
    int64_t u0, v0, step;
};

// Where a source pixel is 0 the destination keeps its own.
inline uint16_t glowPixel(uint16_t s, uint16_t d)
{
    return s != 0 ? pixel_addSaturate(d, s) : d;
}

// row(source row, destination from x0) for each destination row.  Rows
// step by the width's step: on a sprite taller than wide they would run on
// past its last row, so they stop there.  Always inlined, so that a vector
// loop's row inlines in it too (a function compiled without a target's
// instructions cannot take in one compiled with them).
template <typename Row>
HWY_INLINE void scaledRows(const ScaledPut& put, Row row)
{
    int64_t v = put.v0;
    for (int32_t r = put.y0; r < put.y1; ++r, v += put.step) {
        const int64_t sourceRow = v >> 16;
        if (sourceRow >= put.sourceHeight)
            break;
        row(put.source + sourceRow * put.sourceWidth, put.destination + int64_t(r) * put.destinationWidth + put.x0);
    }
}

void putScaledPlain(const ScaledPut& put)
{
    const int32_t count = put.x1 - put.x0;
    scaledRows(put, [&](const uint16_t* row, uint16_t* to) {
        int64_t u = put.u0;
        for (int32_t c = 0; c < count; ++c, u += put.step) to[c] = glowPixel(row[u >> 16], to[c]);
    });
}
}  // namespace
#endif

// The vector loop below is compiled once for each Highway target.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "main/particle.cpp"
#include <hwy/foreach_target.h>

#include <hwy/highway.h>

#include "bitmap/lanes-inl.h"

HWY_BEFORE_NAMESPACE();
namespace {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

#if HWY_TARGET == HWY_SCALAR
// Highway's one-lane fallback, for a processor with none of its vector
// targets, is the plain loop.
void putScaledVectors(const ScaledPut& put)
{
    putScaledPlain(put);
}
#else
// A vector of source pixels picked along a row from u on, step apart,
// straight into the vector eight at a time (a strip written pixel by pixel
// and read back as a vector stalls on store forwarding; a gather of the
// pixels was slower than the picks).  Wider vectors are put together from
// 128-bit ones.
template <class D>
HWY_INLINE hn::Vec<D> pick(D d, const uint16_t* row, int64_t u, int64_t step)
{
    if constexpr (hn::MaxLanes(D()) > 8) {
        const hn::Half<D> dh;
        const int64_t half = int64_t(hn::MaxLanes(dh));
        return hn::Combine(d, pick(dh, row, u + half * step, step), pick(dh, row, u, step));
    } else {
        auto v = hn::Set(d, row[u >> 16]);
        v = hn::InsertLane(v, 1, row[(u + step) >> 16]);
        v = hn::InsertLane(v, 2, row[(u + 2 * step) >> 16]);
        v = hn::InsertLane(v, 3, row[(u + 3 * step) >> 16]);
        v = hn::InsertLane(v, 4, row[(u + 4 * step) >> 16]);
        v = hn::InsertLane(v, 5, row[(u + 5 * step) >> 16]);
        v = hn::InsertLane(v, 6, row[(u + 6 * step) >> 16]);
        return hn::InsertLane(v, 7, row[(u + 7 * step) >> 16]);
    }
}

// The put a vector at a time along each row, its source pixels picked;
// rows narrower than a vector take half of it, and under eight pixels go
// pixel by pixel.
template <class D>
HWY_INLINE void putScaledRows(D d, const ScaledPut& put)
{
    const int32_t count = put.x1 - put.x0;
    if constexpr (hn::MaxLanes(D()) > 8) {
        if (count < int32_t(hn::MaxLanes(d)))
            return putScaledRows(hn::Half<D>(), put);
    }
    const int64_t u = put.u0, step = put.step;
    scaledRows(put, [&](const uint16_t* row, uint16_t* to) {
        span(
            d, to, count,
            [&](int32_t i, hn::Vec<D> v) {
                const hn::Vec<D> s = pick(d, row, u + i * step, step);
                return hn::IfThenElse(hn::Eq(s, hn::Zero(d)), v, addSaturate565(d, v, s));
            },
            [&](int32_t i, uint16_t v) { return glowPixel(row[(u + i * step) >> 16], v); });
    });
}

// Where masked memory is exact, a source row that fits one vector is held
// whole, read under a mask of its width, as 32-bit lanes of two pixels
// each (little-endian: the even pixel in the low half).  Each stretch of a
// vector's width of destination columns looks its pixels up there, half a
// vector at a time: a 32-bit lane lookup of the pair, a shift for the
// pixel in it, and a narrowing to 16 bits; a stretch of half a vector or
// less goes on half a vector.  The lookups follow the plain loop's 16.16
// steps, which depend only on the column, so each stretch works them out
// once for every row.  The stretch's last pixels are read and written
// under a mask.
template <class D>
HWY_INLINE void putScaledHeld(D d, const ScaledPut& put)
{
    const hn::Half<D> dh;
    const hn::Repartition<uint32_t, D> d32;
    const int32_t width = int32_t(hn::Lanes(d)), half = int32_t(hn::Lanes(dh));
    const int32_t count = put.x1 - put.x0;
    const auto rowMask = hn::FirstN(d, size_t(put.sourceWidth));
    const auto glow = [](auto dv, auto s, auto v) {
        return hn::IfThenElse(hn::Eq(s, hn::Zero(dv)), v, addSaturate565(dv, v, s));
    };
    for (int32_t start = 0; start < count; start += width) {
        const int32_t pixels = std::min(count - start, width);
        alignas(64) uint32_t columns[2 * hn::MaxLanes(decltype(d32)())] = {};
        for (int32_t k = 0; k < pixels; ++k)
            columns[k] = uint32_t((put.u0 + (start + k) * put.step) >> 16);
        const auto lowColumn = hn::Load(d32, columns), highColumn = hn::Load(d32, columns + half);
        const auto lowPair = hn::IndicesFromVec(d32, hn::ShiftRight<1>(lowColumn));
        const auto highPair = hn::IndicesFromVec(d32, hn::ShiftRight<1>(highColumn));
        const auto lowShift = hn::ShiftLeft<4>(hn::And(lowColumn, hn::Set(d32, 1)));
        const auto highShift = hn::ShiftLeft<4>(hn::And(highColumn, hn::Set(d32, 1)));
        const auto pairs = [&](const uint16_t* row) { return hn::BitCast(d32, hn::MaskedLoad(rowMask, d, row)); };
        if (pixels <= half) {
            const auto mask = hn::FirstN(dh, size_t(pixels));
            scaledRows(put, [&](const uint16_t* row, uint16_t* to) {
                const auto s = hn::TruncateTo(dh, hn::Shr(hn::TableLookupLanes(pairs(row), lowPair), lowShift));
                const auto v = hn::MaskedLoad(mask, dh, to + start);
                hn::BlendedStore(glow(dh, s, v), mask, dh, to + start);
            });
        } else {
            const auto mask = hn::FirstN(d, size_t(pixels));
            scaledRows(put, [&](const uint16_t* row, uint16_t* to) {
                const auto held = pairs(row);
                const auto s = hn::Combine(d, hn::TruncateTo(dh, hn::Shr(hn::TableLookupLanes(held, highPair), highShift)),
                                           hn::TruncateTo(dh, hn::Shr(hn::TableLookupLanes(held, lowPair), lowShift)));
                const auto v = hn::MaskedLoad(mask, d, to + start);
                hn::BlendedStore(glow(d, s, v), mask, d, to + start);
            });
        }
    }
}

void putScaledVectors(const ScaledPut& shared)
{
    // A copy that no store can reach: the loops keep its fields in
    // registers instead of reading them again after every row's store.
    const ScaledPut put = shared;
    if constexpr (kMaskedMemory) {
        const hn::ScalableTag<uint16_t> d;
        if (put.sourceWidth <= int32_t(hn::Lanes(d)))
            return putScaledHeld(d, put);
    }
#if HWY_HAVE_SCALABLE
    // Picks fill vectors of a length known when compiling.
    putScaledRows(hn::FixedTag<uint16_t, 8>(), put);
#else
    putScaledRows(hn::ScalableTag<uint16_t>(), put);
#endif
}
#endif

}  // namespace HWY_NAMESPACE
}  // namespace
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
HWY_EXPORT(putScaledVectors);

static const char* const kSource = "particle\\particle";
constexpr int kPoints = 49;
constexpr int kFrameBytes = 320 * 240 * 2;

static Bitmap particleSprite;
Bitmap titlePictures[2];
static Bitmap particleBackground;
static int32_t backgroundToggle = 1;
static int32_t lastPhase = 0;
static float* particleCloud;      // kPoints x (x, y, z)
static int32_t* screenPoints;     // kPoints x (x, y)
static float angleA, angleB, angleC;

static const char* const kTitleNames[2] = {"data\\titulo1.pcx", "data\\titulo2.pcx"};

// Cuts towards zero like a cast; a point almost at the eye divides by
// nearly 0, so values far beyond any screen stop at +-2^30 instead of
// overflowing the integer.
static int32_t truncate(double value) {
    constexpr double kLimit = 1 << 30;
    if (value != value) return 0;
    return int32_t(std::clamp(value, -kLimit, kLimit));
}

int particle_init(void) {
    if (pcx_load(&particleSprite, "data\\particle.pcx", PCX_SOURCE_PAK) != 0) {
        dos_printf("El pcx no esta\n");
        return -1;
    }
    for (int i = 0; i < 2; ++i) {
        // The show copies title pictures as whole frames, so any other size
        // counts as a picture that cannot be loaded.
        if (pcx_load(&titlePictures[i], kTitleNames[i], PCX_SOURCE_PAK) != 0 ||
            titlePictures[i].width != 320 || titlePictures[i].height != 240) {
            dos_printf("Error al cargar %s.\n", kTitleNames[i]);
            return -2;
        }
    }
    particleBackground = titlePictures[0];
    particleCloud = static_cast<float*>(ZMT_malloc(kPoints * 3 * sizeof(float), kSource, __LINE__));
    screenPoints = static_cast<int32_t*>(ZMT_malloc(kPoints * 2 * sizeof(int32_t), kSource, __LINE__));
    if (!particleCloud || !screenPoints) return -3;
    for (int s = 0; s < 7; ++s) {
        for (int b = 0; b < 7; ++b) {
            float* point = particleCloud + (b * 7 + s) * 3;
            for (int axis = 0; axis < 3; ++axis) point[axis] = float(intro_rand() % 50 - 25);
        }
    }
    return 0;
}

// Turns and projects the cloud with the current angles and puts every point
// that can reach the screen.
static void drawCloud(Bitmap* frame) {
    const uint16_t* sprite = reinterpret_cast<const uint16_t*>(particleSprite.pixels);
    const int32_t spriteWidth = particleSprite.width, spriteHeight = particleSprite.height;
    const float cosA = std::cos(angleA), sinA = std::sin(angleA);
    const float cosB = std::cos(angleB), sinB = std::sin(angleB);
    const float cosC = std::cos(angleC), sinC = std::sin(angleC);
    for (int d = 0; d < 7; ++d) {
        for (int s = 0; s < 7; ++s) {
            const int i = s * 7 + d;
            const float x = particleCloud[i * 3], y = particleCloud[i * 3 + 1], z = particleCloud[i * 3 + 2];
            const float x1 = x * cosC - y * sinC;
            const float y1 = x * sinC + y * cosC;
            const float y2 = y1 * cosA - z * sinA;
            const float z2 = y1 * sinA + z * cosA;
            const float x3 = x1 * cosB + z2 * sinB;
            const float z3 = z2 * cosB - x1 * sinB;
            const float inv = 1.0f / (z3 + 20);
            const int32_t sx = truncate((x3 - 10) * 64 * inv + 0.5) + 160;
            const int32_t sy = truncate((y2 - 10) * 64 * inv + 0.5) + 120;
            screenPoints[i * 2] = sx;
            screenPoints[i * 2 + 1] = sy;
            // A point at or behind the eye draws nothing (at the eye inv is
            // infinite, not negative).
            if (z3 + 20 > 0 && -spriteWidth < sx && sx < 320 && -spriteHeight < sy && sy < 240)
                particle_putScaled(sprite, spriteWidth, spriteHeight,
                                   reinterpret_cast<uint16_t*>(frame->pixels), 320, 240, sx, sy, inv * 10);
        }
    }
}

void particle_draw(Bitmap* frame, int32_t phase, int32_t row, int32_t time) {
    if (phase != lastPhase && row == 0) {
        particleBackground = titlePictures[backgroundToggle];
        lastPhase = phase;
        backgroundToggle ^= 1;
    }
    std::memcpy(frame->pixels, particleBackground.pixels, kFrameBytes);
    drawCloud(frame);
    // The angles for the next frame: this one showed those of the time
    // given one call earlier.
    angleA = float(time * 0.03);
    angleB = float(time * 0.015);
    angleC = float(time * 0.01);
}

void particle_free(void) {
    ZMT_free(particleCloud, kSource, __LINE__);
    ZMT_free(screenPoints, kSource, __LINE__);
    particleCloud = nullptr;
    screenPoints = nullptr;
    bitmap_free(&particleSprite);
    bitmap_free(&titlePictures[0]);
    bitmap_free(&titlePictures[1]);
}

void particle_putScaled(const uint16_t* source, int32_t sourceWidth, int32_t sourceHeight,
                        uint16_t* destination, int32_t destinationWidth, int32_t destinationHeight,
                        int32_t x, int32_t y, float scale) {
    const int64_t drawnWidth = truncate(sourceWidth * scale);
    const int64_t drawnHeight = truncate(sourceHeight * scale);
    if (drawnWidth <= 0 || drawnHeight <= 0) return;
    // One 16.16 step through the source, the same across and down.
    const int64_t step = truncate(double(sourceWidth) / double(drawnWidth) * 65536);
    if (x + drawnWidth < 0 || x > destinationWidth || y + drawnHeight < 0 || y > destinationHeight) return;
    ScaledPut put{source, sourceWidth, sourceHeight, destination, destinationWidth, 0, 0, 0, 0, 0, 0, step};
    put.x0 = x > 0 ? x : 0;
    put.x1 = int32_t(std::min<int64_t>(x + drawnWidth, destinationWidth));
    put.y0 = y > 0 ? y : 0;
    put.y1 = int32_t(std::min<int64_t>(y + drawnHeight, destinationHeight));
    put.u0 = (put.x0 - int64_t(x)) * step;
    put.v0 = (put.y0 - int64_t(y)) * step;
    if (lanes_active() != LANES_PLAIN)
        HWY_DYNAMIC_DISPATCH(putScaledVectors)(put);
    else
        putScaledPlain(put);
}
#endif  // HWY_ONCE
