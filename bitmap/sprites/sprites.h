// The sprite blitter: puts one Bitmap into another at a position, clipped
// against the target's edges, with one of the put modes.  The bitmap font
// puts every letter through it.  Log lines (tag "SPRITE") are written while
// the BITMAP log flag is set.
#pragma once

#include <cstdint>

#include "bitmap/bitmap.h"

// Origin flags: which point of the sprite lies at (x, y).
enum : int32_t {
    SPRITE_TOP_LEFT = 1,
    SPRITE_TOP_RIGHT = 2,
    SPRITE_BOTTOM_LEFT = 3,
    SPRITE_BOTTOM_RIGHT = 4,
    SPRITE_CENTRE = 5,
};

// Type flags: the mode in bits 8 and up, a level in bits 0-7.
enum : int32_t {
    SPRITE_SOLID = 0x100,   // putSolid: copy
    SPRITE_MASK = 0x200,    // putMask: copy but the source's key colour
    SPRITE_ADD = 0x300,     // putAdd: saturating add
    SPRITE_BLEND = 0x400,   // putBlend: 50% blend but the key colour
    SPRITE_NONE = 0x500,    // accepted, draws nothing
    SPRITE_ALPHA = 0x600,   // putAlpha: grey of the level (0-63) under the shape
};

// Draws source into target.  Nothing is drawn when the depths differ, the
// origin or type is unknown, or the sprite lies wholly outside the target.
void sprite_put(Bitmap* target, const Bitmap* source, int16_t x, int16_t y, int32_t origin, int32_t type);

// sprite_put at a random offset of 0..amount-1 in each direction (dy drawn
// first) from the program's generator; amount 0 means no offset.
void putDardaring(Bitmap* target, const Bitmap* source, int16_t x, int16_t y, int32_t origin, int32_t type,
                  uint16_t amount);

// The modes, called by sprite_put only, with the rectangle already clipped:
// width x height pixels from (sourceX, sourceY) of the source to (x, y) of
// the target.
void putSolid(Bitmap* target, const Bitmap* source, int16_t width, int16_t height, int16_t x, int16_t y,
              int16_t sourceX, int16_t sourceY);
void putMask(Bitmap* target, const Bitmap* source, int16_t width, int16_t height, int16_t x, int16_t y,
             int16_t sourceX, int16_t sourceY);
void putAdd(Bitmap* target, const Bitmap* source, int16_t width, int16_t height, int16_t x, int16_t y,
            int16_t sourceX, int16_t sourceY);
void putBlend(Bitmap* target, const Bitmap* source, int16_t width, int16_t height, int16_t x, int16_t y,
              int16_t sourceX, int16_t sourceY);
void putAlpha(Bitmap* target, const Bitmap* source, int16_t width, int16_t height, int16_t x, int16_t y,
              int16_t sourceX, int16_t sourceY, int32_t level);
