/*
 * Brightens a rectangle of the target by adding source pixels to it, colour fields stopping at
 * their maximum. putAdd picks the adder by the target's depth alone and passes it to sprite_walk,
 * which applies it to pixel pairs, so the source must share that depth. Other depths draw nothing
 * and are only logged.
 */
#include "bitmap/sprites/pixels.h"
#include "bitmap/sprites/sprites.h"
#include "bitmap/sprites/walk.h"

#define SPRITE_SOURCE "bitmap\\sprites\\add"
#include "bitmap/sprites/log.h"

// Each field's lowest bit is masked off in both operands so that one
// addition adds all fields and each carry lands in a known bit.

static uint8_t add8(uint8_t s, uint8_t d)
{
    // The bytes are added as they stand, without a palette; the wider sum keeps 200 + 100 = 300
    // from wrapping.
    const int32_t sum = s + d;
    return sum > 255 ? 255 : static_cast<uint8_t>(sum);
}

static uint16_t add555(uint16_t s, uint16_t d)
{
    uint16_t sum = static_cast<uint16_t>((s & 0x7BDF) + (d & 0x7BDF));
    // Blue 20 + 15 = 35 sets bit 5: blue becomes 31, and the carry stays as green's lowest bit.
    if (sum & 0x0020)
        sum |= 0x001F;
    if (sum & 0x0400)
        sum |= 0x03E0;
    if (sum & 0x8000)
        sum |= 0x7C00;
    return sum;
}

static uint32_t add8888(uint32_t s, uint32_t d)
{
    // The top byte has no clamp: its carry falls off the 32-bit sum.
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
    case 16:
        sprite_walk<uint16_t>(target, source, width, height, x, y, sourceX, sourceY,
                              [](uint16_t s, uint16_t& d) { d = pixel_addMasked565(s, d); });
        break;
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
