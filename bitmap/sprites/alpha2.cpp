#include "bitmap/lanes.h"
#include "bitmap/sprites/alpha2_wide.h"
#include "bitmap/sprites/alpha_lanes.h"
#include "bitmap/sprites/sprites.h"
#include "bitmap/sprites/walk.h"

#define SPRITE_SOURCE "bitmap\\sprites\\alpha2"
#include "bitmap/sprites/log.h"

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
        switch (lanes_active()) {
        case LANES_PLAIN:
            sprite_walk<uint16_t>(target, source, width, height, x, y, sourceX, sourceY,
                                  [grey](uint16_t s, uint16_t& d) { d = alphaPixel(grey, s, d); });
            break;
        case LANES_SSE2:
            alphaRows<Sse2>(from, source->width, to, target->width, width, height, grey);
            break;
        case LANES_AVX2:
            alphaRowsAvx2(from, source->width, to, target->width, width, height, grey);
            break;
        case LANES_AVX512:
            alphaRowsAvx512(from, source->width, to, target->width, width, height, grey);
            break;
        }
    } else {
        SPRITE_LOG_VALUE(" unsupported BPP: ", target->bpp);
    }
    SPRITE_LOG("putAlpha finished.");
}
