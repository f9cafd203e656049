#include "bitmap/lanes.h"
#include "bitmap/sprites/pixels.h"
#include "bitmap/sprites/sprites.h"
#include "bitmap/sprites/walk.h"

#define SPRITE_SOURCE "bitmap\\sprites\\alpha2"
#include "bitmap/sprites/log.h"

#ifndef BITMAP_SPRITES_ALPHA2_PIXEL
#define BITMAP_SPRITES_ALPHA2_PIXEL
// Under a non-zero shape pixel the target brightens by the grey; where the
// shape is 0 it is written back as it was.
static inline uint16_t alphaPixel(uint16_t grey, uint16_t s, uint16_t d)
{
    return s != 0 ? pixel_addMasked565(grey, d) : d;
}

// rows x count pixels, the shape's rows fromStride pixels apart and the
// target's toStride.
static void alphaRowsPlain(const uint16_t* from, int32_t fromStride, uint16_t* to, int32_t toStride, int32_t count,
                           int32_t rowCount, uint16_t grey)
{
    sprite_rows(from, fromStride, to, toStride, count, rowCount,
                [grey](uint16_t s, uint16_t& d) { d = alphaPixel(grey, s, d); });
}
#endif

// The vector loop below is compiled once for each Highway target.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "bitmap/sprites/alpha2.cpp"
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
void alphaRows(const uint16_t* from, int32_t fromStride, uint16_t* to, int32_t toStride, int32_t count,
               int32_t rowCount, uint16_t grey)
{
    alphaRowsPlain(from, fromStride, to, toStride, count, rowCount, grey);
}
#else
// The plain loop's rectangle on vectors.  Letters are narrow: rows under
// a vector go two to a vector (rows(), bitmap/lanes-inl.h).
void alphaRows(const uint16_t* from, int32_t fromStride, uint16_t* to, int32_t toStride, int32_t count,
               int32_t rowCount, uint16_t grey)
{
    rows(
        hn::ScalableTag<uint16_t>(), from, fromStride, to, toStride, count, rowCount,
        [grey](auto d, auto s, auto v) {
            return hn::IfThenElse(hn::Eq(s, hn::Zero(d)), v, addMasked565(d, hn::Set(d, grey), v));
        },
        [grey](uint16_t s, uint16_t v) { return alphaPixel(grey, s, v); });
}
#endif

}  // namespace HWY_NAMESPACE
}  // namespace
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
HWY_EXPORT(alphaRows);

// Grey of each level: green i, red and blue i / 2.  Entry 63 is FFFFh.
static constexpr auto greyTable = [] {
    struct {
        uint16_t grey[64];
    } table{};
    for (uint16_t i = 0; i < 64; ++i)
        table.grey[i] = static_cast<uint16_t>(((i / 2) << 11) | (i << 5) | (i / 2));
    return table;
}();

// The source is only a shape: under each of its non-zero pixels the target
// brightens by the grey of the level.  The arithmetic is 5:6:5, so only
// 16-bit Bitmaps are drawn; levels above 63 count as 63.  Every target
// pixel under the rectangle is written, itself where the shape is 0, which
// lets rows vectorise.
void putAlpha(Bitmap* target, const Bitmap* source, int16_t width, int16_t height, int16_t x, int16_t y,
              int16_t sourceX, int16_t sourceY, int32_t level)
{
    SPRITE_LOG("putAlpha started");
    if (target->bpp == 16) {
        const uint16_t grey = greyTable.grey[level > 63 ? 63 : level];
        const uint16_t* from = sprite_pixel<const uint16_t>(source, sourceX, sourceY);
        uint16_t* to = sprite_pixel<uint16_t>(target, x, y);
        if (lanes_active() == LANES_PLAIN)
            alphaRowsPlain(from, source->width, to, target->width, width, height, grey);
        else
            HWY_DYNAMIC_DISPATCH(alphaRows)(from, source->width, to, target->width, width, height, grey);
    } else {
        SPRITE_LOG_VALUE(" unsupported BPP: ", target->bpp);
    }
    SPRITE_LOG("putAlpha finished.");
}
#endif  // HWY_ONCE
