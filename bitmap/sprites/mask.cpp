#include "bitmap/lanes.h"
#include "bitmap/sprites/sprites.h"
#include "bitmap/sprites/walk.h"

#define SPRITE_SOURCE "bitmap\\sprites\\mask"
#include "bitmap/sprites/log.h"

#ifndef BITMAP_SPRITES_MASK_PLAIN
#define BITMAP_SPRITES_MASK_PLAIN
// The pixel, zero-extended, is compared with the whole 32-bit key.  Every
// target pixel is written (itself where the key shows), which lets rows
// vectorise.
template <typename Pixel>
static inline Pixel maskPixel(uint32_t key, Pixel s, Pixel d)
{
    return static_cast<uint32_t>(s) != key ? s : d;
}

template <typename Pixel>
static void maskRowsPlain(const Pixel* from, int32_t fromStride, Pixel* to, int32_t toStride, int32_t count,
                          int32_t rowCount, uint32_t key)
{
    sprite_rows(from, fromStride, to, toStride, count, rowCount,
                [key](Pixel s, Pixel& d) { d = maskPixel(key, s, d); });
}
#endif

// The 16-bit loop below is compiled once for each Highway target.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "bitmap/sprites/mask.cpp"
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
void maskRows(const uint16_t* from, int32_t fromStride, uint16_t* to, int32_t toStride, int32_t count,
              int32_t rowCount, uint32_t key)
{
    maskRowsPlain(from, fromStride, to, toStride, count, rowCount, key);
}
#else
// The plain loop's rectangle on vectors (rows(), bitmap/lanes-inl.h).  A
// key above 16 bits matches no pixel: the rectangle is copied.
void maskRows(const uint16_t* from, int32_t fromStride, uint16_t* to, int32_t toStride, int32_t count,
              int32_t rowCount, uint32_t key)
{
    const hn::ScalableTag<uint16_t> d;
    const auto plain = [key](uint16_t s, uint16_t v) { return maskPixel(key, s, v); };
    if (key > 0xFFFF)
        return rows(d, from, fromStride, to, toStride, count, rowCount, [](auto, auto s, auto) { return s; }, plain);
    const auto pixel = static_cast<uint16_t>(key);
    rows(
        d, from, fromStride, to, toStride, count, rowCount,
        [pixel](auto dv, auto s, auto v) { return hn::IfThenElse(hn::Eq(s, hn::Set(dv, pixel)), v, s); }, plain);
}
#endif

}  // namespace HWY_NAMESPACE
}  // namespace
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
HWY_EXPORT(maskRows);

template <typename Pixel>
static void copyUnkeyed(Bitmap* target, const Bitmap* source, int16_t width, int16_t height, int16_t x,
                        int16_t y, int16_t sourceX, int16_t sourceY)
{
    const Pixel* from = sprite_pixel<const Pixel>(source, sourceX, sourceY);
    Pixel* to = sprite_pixel<Pixel>(target, x, y);
    if constexpr (sizeof(Pixel) == 2) {
        if (lanes_active() != LANES_PLAIN)
            return HWY_DYNAMIC_DISPATCH(maskRows)(from, source->width, to, target->width, width, height,
                                                  source->key);
    }
    maskRowsPlain(from, source->width, to, target->width, width, height, source->key);
}

void putMask(Bitmap* target, const Bitmap* source, int16_t width, int16_t height, int16_t x, int16_t y,
             int16_t sourceX, int16_t sourceY)
{
    SPRITE_LOG("putMask started");
    SPRITE_LOG_VALUE(" calling subroutine for BPP: ", target->bpp);
    switch (target->bpp) {
    case 8:
        copyUnkeyed<uint8_t>(target, source, width, height, x, y, sourceX, sourceY);
        break;
    case 15:
    case 16:
        copyUnkeyed<uint16_t>(target, source, width, height, x, y, sourceX, sourceY);
        break;
    case 32:
        copyUnkeyed<uint32_t>(target, source, width, height, x, y, sourceX, sourceY);
        break;
    default:
        SPRITE_LOG_VALUE(" unsupported BPP: ", target->bpp);
        break;
    }
    SPRITE_LOG("putMask finished.");
}
#endif  // HWY_ONCE
