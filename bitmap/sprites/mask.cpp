/*
 * Draws a sprite with its key colour left out, so that the target shows through wherever the
 * source holds the key. putMask chooses the pixel size by the target's depth alone, which relies
 * on sprite_put having turned away bitmaps of unequal depth, and copyUnkeyed passes a per-pixel
 * choice to sprite_walk.
 */
#include "bitmap/sprites/sprites.h"
#include "bitmap/sprites/walk.h"

#define SPRITE_SOURCE "bitmap\\sprites\\mask"
#include "bitmap/sprites/log.h"

// The pixel, zero-extended, is compared with the whole 32-bit key.  Every
// target pixel is written (itself where the key shows), which lets rows
// vectorise.
template <typename Pixel>
static void copyUnkeyed(Bitmap* target, const Bitmap* source, int16_t width, int16_t height, int16_t x,
                        int16_t y, int16_t sourceX, int16_t sourceY)
{
    const uint32_t key = source->key;
    // Key bits above the pixel's size count too: at 8 bits a key of 0x1FF matches no pixel and the
    // whole sprite is copied, whereas putBlend would compare with 0xFF.
    sprite_walk<Pixel>(target, source, width, height, x, y, sourceX, sourceY,
                       [key](Pixel s, Pixel& d) { d = static_cast<uint32_t>(s) != key ? s : d; });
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
