#include "bitmap/lanes.h"
#include "bitmap/sprites/pixels.h"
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
// lets rows vectorise.  Letters are narrow: eight pixels a step is as wide
// as pays.
void putAlpha(Bitmap* target, const Bitmap* source, int16_t width, int16_t height, int16_t x, int16_t y,
              int16_t sourceX, int16_t sourceY, int32_t level)
{
    SPRITE_LOG("putAlpha started");
    if (target->bpp == 16) {
        const uint16_t grey = greyTable.grey[level > 63 ? 63 : level];
        const auto plain = [grey](uint16_t s, uint16_t d) { return s != 0 ? pixel_addMasked565(grey, d) : d; };
        if (lanes_active() == LANES_PLAIN) {
            sprite_walk<uint16_t>(target, source, width, height, x, y, sourceX, sourceY,
                                  [plain](uint16_t s, uint16_t& d) { d = plain(s, d); });
        } else {
            const Sse2::V greyLanes = Sse2::set(grey), zero = Sse2::set(0);
            const auto lanes = [greyLanes, zero](Sse2::V s, Sse2::V d) {
                return Sse2::select(Sse2::equal(s, zero), d, pixel_addMasked565Lanes<Sse2>(greyLanes, d));
            };
            sprite_walkRows<uint16_t>(target, source, width, height, x, y, sourceX, sourceY,
                                      [lanes, plain](const uint16_t* from, uint16_t* to, int32_t count) {
                                          lanes_row<Sse2>(from, to, count, lanes, plain);
                                      });
        }
    } else {
        SPRITE_LOG_VALUE(" unsupported BPP: ", target->bpp);
    }
    SPRITE_LOG("putAlpha finished.");
}
