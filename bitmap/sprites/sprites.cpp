/*
 * Places a sprite on a target: the origin flag turns the given point into the top left corner, the
 * rectangle is clipped to the target, and the type flag picks the mode that draws it. The modes do
 * no clipping themselves, so the steps must keep this order. putDardaring shifts the position at
 * random first and then takes the same path.
 */
#include "bitmap/sprites/sprites.h"

#include "main/random.h"

#define SPRITE_SOURCE "bitmap\\sprites\\sprites"
#include "bitmap/sprites/log.h"

void sprite_put(Bitmap* target, const Bitmap* source, int16_t x, int16_t y, int32_t origin, int32_t type)
{
    SPRITE_LOG("put started.");
    SPRITE_LOG_VALUE(" x : ", x);
    SPRITE_LOG_VALUE(" y : ", y);

    // The modes read both bitmaps with the pixel size of the target's depth, so a source of
    // another depth would be read with the wrong size.
    if (source->bpp != target->bpp) {
        SPRITE_LOG("put GENERAL FAILURE. Source and destiny BPPs are different!");
        SPRITE_LOG_VALUE("source : ", source->bpp);
        SPRITE_LOG_VALUE("destiny: ", target->bpp);
        SPRITE_LOG("put QUITING now. Nothing wroten.");
        return;
    }

    // Sizes and positions are signed 16-bit from here; the sums of the clip
    // tests are formed in 32 bits so that a position near the 16-bit limit
    // cannot wrap round into the target.
    int32_t width = static_cast<int16_t>(source->width);
    int32_t height = static_cast<int16_t>(source->height);
    int32_t sourceX = 0;
    int32_t sourceY = 0;
    switch (origin) {
    case SPRITE_TOP_LEFT:
        break;
    case SPRITE_TOP_RIGHT:
        // With x 100 and width 30 the sprite starts at 70 and covers columns 70 to 99; column x
        // itself stays free.
        x = static_cast<int16_t>(x - width);
        break;
    case SPRITE_BOTTOM_LEFT:
        y = static_cast<int16_t>(y - height);
        break;
    case SPRITE_BOTTOM_RIGHT:
        x = static_cast<int16_t>(x - width);
        y = static_cast<int16_t>(y - height);
        break;
    case SPRITE_CENTRE:
        x = static_cast<int16_t>(x - width / 2);
        y = static_cast<int16_t>(y - height / 2);
        break;
    default:
        SPRITE_LOG_HEX(" wrong origin flag: ", origin);
        SPRITE_LOG("put exiting. Nothing wroten.");
        return;
    }

    int32_t left = x;
    int32_t top = y;
    // What hangs over the left edge is skipped in the source as well: left -3 with width 10
    // becomes sourceX 3, width 7, left 0.
    if (left < 0) {
        sourceX = -left;
        width += left;
        left = 0;
    }
    if (top < 0) {
        sourceY = -top;
        height += top;
        top = 0;
    }
    // This needs the width already cut on the left. On a target 320 wide, left 315 and width 10
    // leave 5 columns.
    if (left + width > target->width)
        width = target->width - left;
    if (top + height > target->height)
        height = target->height - top;

    // A sprite wholly past an edge ends with a negative size, such as left 330 on a target 320
    // wide, giving -10. One that just touches the edge gives 0 and goes on to its mode.
    if (width < 0 || height < 0) {
        SPRITE_LOG("Fatal error after clipping!");
        SPRITE_LOG_VALUE(" height: ", height);
        SPRITE_LOG_VALUE(" width : ", width);
        SPRITE_LOG("put exiting. Nothing wroten.");
        return;
    }

    SPRITE_LOG_VALUE("x_buffer: ", left);
    SPRITE_LOG_VALUE("y_buffer: ", top);
    SPRITE_LOG_VALUE("x_bmp: ", sourceX);
    SPRITE_LOG_VALUE("y_bmp: ", sourceY);
    SPRITE_LOG_VALUE("width : ", width);
    SPRITE_LOG_VALUE("height: ", height);
    SPRITE_LOG_HEX(" type flag: ", type);

    const int16_t w = static_cast<int16_t>(width), h = static_cast<int16_t>(height);
    const int16_t tx = static_cast<int16_t>(left), ty = static_cast<int16_t>(top);
    const int16_t sx = static_cast<int16_t>(sourceX), sy = static_cast<int16_t>(sourceY);
    // The low byte is masked off before the mode is chosen: 0x620 selects SPRITE_ALPHA with level
    // 32. The other modes ignore that byte.
    switch (type & ~0xFF) {
    case SPRITE_SOLID:
        putSolid(target, source, w, h, tx, ty, sx, sy);
        break;
    case SPRITE_MASK:
        putMask(target, source, w, h, tx, ty, sx, sy);
        break;
    case SPRITE_ADD:
        putAdd(target, source, w, h, tx, ty, sx, sy);
        break;
    case SPRITE_BLEND:
        putBlend(target, source, w, h, tx, ty, sx, sy);
        break;
    case SPRITE_NONE:
        break;
    case SPRITE_ALPHA:
        putAlpha(target, source, w, h, tx, ty, sx, sy, type & 0xFF);
        break;
    default:
        SPRITE_LOG_HEX(" wrong type flag: ", type);
        SPRITE_LOG("put exiting. Nothing wroten.");
        return;
    }
    SPRITE_LOG("put finished.");
}

void putDardaring(Bitmap* target, const Bitmap* source, int16_t x, int16_t y, int32_t origin, int32_t type,
                  uint16_t amount)
{
    int32_t dx = 0, dy = 0;
    // The test keeps the remainder from dividing by zero, and with amount 0 no number is drawn
    // from the generator. Swapping the two draws would exchange the offsets for the same sequence.
    if (amount != 0) {
        dy = intro_rand() % amount;
        dx = intro_rand() % amount;
    }
    sprite_put(target, source, static_cast<int16_t>(x + dx), static_cast<int16_t>(y + dy), origin, type);
}
