#include "bitmap/sprites/sprites.h"
#include "bitmap/sprites/walk.h"

#define SPRITE_SOURCE "bitmap\\sprites\\blend"
#include "bitmap/sprites/log.h"

// Half the sum of the two pixels, fields' lowest bits masked so that no
// field shifts into its neighbour; pixels equal to the key keep the target
// (written back through a select, which lets rows vectorise).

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
        sprite_walk<uint16_t>(target, source, width, height, x, y, sourceX, sourceY,
                              [key](uint16_t s, uint16_t& d) {
                                  const auto half = static_cast<uint16_t>(((s & 0x7BDF) + (d & 0x7BDF)) >> 1);
                                  d = s != (key & 0xFFFF) ? half : d;
                              });
        break;
    case 16:
        // The sum has 17 bits: red's carry becomes red's top bit.
        sprite_walk<uint16_t>(target, source, width, height, x, y, sourceX, sourceY,
                              [key](uint16_t s, uint16_t& d) {
                                  const auto half = static_cast<uint16_t>(((s & 0xF7DFu) + (d & 0xF7DFu)) >> 1);
                                  d = s != (key & 0xFFFF) ? half : d;
                              });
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
