/*
 * Copies the clipped rectangle pixel for pixel, key colour included, overwriting whatever the
 * target held. putSolid picks the pixel size from the target's depth and copyRows runs a plain
 * assignment through sprite_walk; a depth outside the four cases is logged and draws nothing.
 */
#include "bitmap/sprites/sprites.h"
#include "bitmap/sprites/walk.h"

#define SPRITE_SOURCE "bitmap\\sprites\\solid"
#include "bitmap/sprites/log.h"

template <typename Pixel>
static void copyRows(Bitmap* target, const Bitmap* source, int16_t width, int16_t height, int16_t x, int16_t y,
                     int16_t sourceX, int16_t sourceY)
{
    sprite_walk<Pixel>(target, source, width, height, x, y, sourceX, sourceY,
                       [](Pixel s, Pixel& d) { d = s; });
}

void putSolid(Bitmap* target, const Bitmap* source, int16_t width, int16_t height, int16_t x, int16_t y,
              int16_t sourceX, int16_t sourceY)
{
    SPRITE_LOG("putSolid started");
    SPRITE_LOG_VALUE(" calling subroutine for BPP: ", target->bpp);
    switch (target->bpp) {
    case 8:
        copyRows<uint8_t>(target, source, width, height, x, y, sourceX, sourceY);
        break;
    // Both depths store a pixel in 16 bits, and a copy never splits it into colour fields, so one
    // form serves both.
    case 15:
    case 16:
        copyRows<uint16_t>(target, source, width, height, x, y, sourceX, sourceY);
        break;
    case 32:
        copyRows<uint32_t>(target, source, width, height, x, y, sourceX, sourceY);
        break;
    default:
        SPRITE_LOG_VALUE(" unsupported BPP: ", target->bpp);
        break;
    }
    SPRITE_LOG("putSolid finished.");
}
