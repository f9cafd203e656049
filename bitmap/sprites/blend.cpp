#include "bitmap/lanes.h"
#include "bitmap/sprites/sprites.h"
#include "bitmap/sprites/walk.h"

#define SPRITE_SOURCE "bitmap\\sprites\\blend"
#include "bitmap/sprites/log.h"

#ifndef BITMAP_SPRITES_BLEND_PLAIN
#define BITMAP_SPRITES_BLEND_PLAIN
// Half the sum of the two pixels, fields' lowest bits masked so that no
// field shifts into its neighbour; pixels equal to the key keep the target
// (written back through a select, which lets rows vectorise).  At 16 bits
// the sum has 17 bits: red's carry becomes red's top bit.
static inline uint16_t blendPixel(uint16_t fields, uint16_t key, uint16_t s, uint16_t d)
{
    const auto half = static_cast<uint16_t>(((s & fields) + (d & fields)) >> 1);
    return s != key ? half : d;
}

// The 15- and 16-bit blend (fields 7BDFh or F7DFh, the key's low 16 bits),
// rows fromStride and toStride pixels apart.
static void blend16RowsPlain(const uint16_t* from, int32_t fromStride, uint16_t* to, int32_t toStride,
                             int32_t count, int32_t rowCount, uint16_t fields, uint16_t key)
{
    sprite_rows(from, fromStride, to, toStride, count, rowCount,
                [fields, key](uint16_t s, uint16_t& d) { d = blendPixel(fields, key, s, d); });
}
#endif

// The 16-bit loop below is compiled once for each Highway target.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "bitmap/sprites/blend.cpp"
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
void blend16Rows(const uint16_t* from, int32_t fromStride, uint16_t* to, int32_t toStride, int32_t count,
                 int32_t rowCount, uint16_t fields, uint16_t key)
{
    blend16RowsPlain(from, fromStride, to, toStride, count, rowCount, fields, key);
}
#else
// The plain loop's rectangle on vectors (rows(), bitmap/lanes-inl.h); the
// 17-bit sum's half in 16 bits is (x & y) + ((x ^ y) >> 1).
void blend16Rows(const uint16_t* from, int32_t fromStride, uint16_t* to, int32_t toStride, int32_t count,
                 int32_t rowCount, uint16_t fields, uint16_t key)
{
    rows(
        hn::ScalableTag<uint16_t>(), from, fromStride, to, toStride, count, rowCount,
        [fields, key](auto d, auto s, auto v) {
            const auto x = hn::And(s, hn::Set(d, fields)), y = hn::And(v, hn::Set(d, fields));
            const auto half = hn::Add(hn::And(x, y), hn::ShiftRight<1>(hn::Xor(x, y)));
            return hn::IfThenElse(hn::Eq(s, hn::Set(d, key)), v, half);
        },
        [fields, key](uint16_t s, uint16_t v) { return blendPixel(fields, key, s, v); });
}
#endif

}  // namespace HWY_NAMESPACE
}  // namespace
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
HWY_EXPORT(blend16Rows);

static void blend16(Bitmap* target, const Bitmap* source, int16_t width, int16_t height, int16_t x, int16_t y,
                    int16_t sourceX, int16_t sourceY, uint16_t fields)
{
    const uint16_t* from = sprite_pixel<const uint16_t>(source, sourceX, sourceY);
    uint16_t* to = sprite_pixel<uint16_t>(target, x, y);
    const auto key = static_cast<uint16_t>(source->key);
    if (lanes_active() == LANES_PLAIN)
        blend16RowsPlain(from, source->width, to, target->width, width, height, fields, key);
    else
        HWY_DYNAMIC_DISPATCH(blend16Rows)(from, source->width, to, target->width, width, height, fields, key);
}

void putBlend(Bitmap* target, const Bitmap* source, int16_t width, int16_t height, int16_t x, int16_t y,
              int16_t sourceX, int16_t sourceY)
{
    SPRITE_LOG("putBlend started");
    SPRITE_LOG_VALUE(" calling subroutine for BPP: ", target->bpp);
    const uint32_t key = source->key;
    switch (target->bpp) {
    case 8:
        sprite_walk<uint8_t>(target, source, width, height, x, y, sourceX, sourceY, [key](uint8_t s, uint8_t& d) {
            d = s != (key & 0xFF) ? static_cast<uint8_t>((s + d) / 2) : d;
        });
        break;
    case 15:
        blend16(target, source, width, height, x, y, sourceX, sourceY, 0x7BDF);
        break;
    case 16:
        blend16(target, source, width, height, x, y, sourceX, sourceY, 0xF7DF);
        break;
    case 32:
        sprite_walk<uint32_t>(target, source, width, height, x, y, sourceX, sourceY,
                              [key](uint32_t s, uint32_t& d) {
                                  d = s != key ? ((s & 0x00FEFEFF) + (d & 0x00FEFEFF)) >> 1 : d;
                              });
        break;
    default:
        SPRITE_LOG_VALUE(" unsupported BPP: ", target->bpp);
        break;
    }
    SPRITE_LOG("putBlend finished.");
}
#endif  // HWY_ONCE
