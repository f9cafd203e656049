/*
 * Adds the source rectangle onto the target pixel by pixel, each colour field stopping at its
 * maximum instead of wrapping. putAdd picks the arithmetic from the target's depth: 8, 15 and 32
 * bits go through sprite_walk with a scalar operation, while 16 bits runs either the plain loop or
 * a Highway vector loop, as lanes_active() says. Both 16-bit routes have to give the same pixels.
 */
#include "bitmap/lanes.h"
#include "bitmap/sprites/pixels.h"
#include "bitmap/sprites/sprites.h"
#include "bitmap/sprites/walk.h"

#define SPRITE_SOURCE "bitmap\\sprites\\add"
#include "bitmap/sprites/log.h"

#ifndef BITMAP_SPRITES_ADD_PLAIN
#define BITMAP_SPRITES_ADD_PLAIN
// The 5:6:5 add, rows fromStride and toStride pixels apart.
static void add565RowsPlain(const uint16_t* from, int32_t fromStride, uint16_t* to, int32_t toStride, int32_t count,
                            int32_t rowCount)
{
    sprite_rows(from, fromStride, to, toStride, count, rowCount,
                [](uint16_t s, uint16_t& d) { d = pixel_addMasked565(s, d); });
}
#endif

// The 5:6:5 loop below is compiled once for each Highway target.
#undef HWY_TARGET_INCLUDE
// foreach_target.h includes this file again for each target, so whatever must exist once sits
// behind the include guard above or HWY_ONCE below.
#define HWY_TARGET_INCLUDE "bitmap/sprites/add.cpp"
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
void add565Rows(const uint16_t* from, int32_t fromStride, uint16_t* to, int32_t toStride, int32_t count,
                int32_t rowCount)
{
    add565RowsPlain(from, fromStride, to, toStride, count, rowCount);
}
#else
// The plain loop's rectangle on vectors (rows(), bitmap/lanes-inl.h).
void add565Rows(const uint16_t* from, int32_t fromStride, uint16_t* to, int32_t toStride, int32_t count,
                int32_t rowCount)
{
    rows(
        hn::ScalableTag<uint16_t>(), from, fromStride, to, toStride, count, rowCount,
        [](auto d, auto s, auto v) { return addMasked565(d, s, v); },
        [](uint16_t s, uint16_t v) { return pixel_addMasked565(s, v); });
}
#endif

}  // namespace HWY_NAMESPACE
}  // namespace
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
HWY_EXPORT(add565Rows);

// Each field's lowest bit is masked off in both operands so that one
// addition adds all fields and each carry lands in a known bit.

static uint8_t add8(uint8_t s, uint8_t d)
{
    const int32_t sum = s + d;
    return sum > 255 ? 255 : static_cast<uint8_t>(sum);
}

// The mask clears bits 5, 10 and 15, so blue keeps all five bits while green and red lose their
// lowest. Blue 31 + 1 gives 0x0020; the fill makes it 0x003F, full blue with the carry left in
// green's lowest bit. No fill touches another carry bit, so the order of the tests doesn't matter.
static uint16_t add555(uint16_t s, uint16_t d)
{
    uint16_t sum = static_cast<uint16_t>((s & 0x7BDF) + (d & 0x7BDF));
    if (sum & 0x0020)
        sum |= 0x001F;
    if (sum & 0x0400)
        sum |= 0x03E0;
    if (sum & 0x8000)
        sum |= 0x7C00;
    return sum;
}

// Bits 8, 16 and 24 are cleared to catch the carries of the three low bytes. The top byte has no
// fill: its sum wraps, and it keeps the carry from bit 24.
static uint32_t add8888(uint32_t s, uint32_t d)
{
    uint32_t sum = (s & 0xFEFEFEFF) + (d & 0xFEFEFEFF);
    if (sum & 0x00000100)
        sum |= 0x000000FF;
    if (sum & 0x00010000)
        sum |= 0x0000FF00;
    if (sum & 0x01000000)
        sum |= 0x00FF0000;
    return sum;
}

void putAdd(Bitmap* target, const Bitmap* source, int16_t width, int16_t height, int16_t x, int16_t y,
            int16_t sourceX, int16_t sourceY)
{
    SPRITE_LOG("putAdd started");
    SPRITE_LOG_VALUE(" calling subroutine for BPP: ", target->bpp);
    switch (target->bpp) {
    case 8:
        sprite_walk<uint8_t>(target, source, width, height, x, y, sourceX, sourceY,
                             [](uint8_t s, uint8_t& d) { d = add8(s, d); });
        break;
    case 15:
        sprite_walk<uint16_t>(target, source, width, height, x, y, sourceX, sourceY,
                              [](uint16_t s, uint16_t& d) { d = add555(s, d); });
        break;
    case 16: {
        // There is no key test here: a source pixel of 0 still strips the masked bits, so target
        // 0x0821 becomes 0.
        const uint16_t* from = sprite_pixel<const uint16_t>(source, sourceX, sourceY);
        uint16_t* to = sprite_pixel<uint16_t>(target, x, y);
        if (lanes_active() == LANES_PLAIN)
            add565RowsPlain(from, source->width, to, target->width, width, height);
        else
            HWY_DYNAMIC_DISPATCH(add565Rows)(from, source->width, to, target->width, width, height);
        break;
    }
    case 32:
        sprite_walk<uint32_t>(target, source, width, height, x, y, sourceX, sourceY,
                              [](uint32_t s, uint32_t& d) { d = add8888(s, d); });
        break;
    default:
        SPRITE_LOG_VALUE(" unsupported BPP: ", target->bpp);
        break;
    }
    SPRITE_LOG("putAdd finished.");
}
#endif  // HWY_ONCE
