// The walk every put mode shares: a pixel operation applied to the clipped
// rectangle, row by row, both pointers moving by their own Bitmap's width.
#pragma once

#include <cstdint>

#include "bitmap/bitmap.h"

// Pixel (x, y) of a Bitmap.
template <typename Pixel>
inline Pixel* sprite_pixel(const Bitmap* bitmap, int16_t x, int16_t y)
{
    return reinterpret_cast<Pixel*>(bitmap->pixels) + static_cast<int32_t>(y) * bitmap->width + x;
}

// rowOp(sourceRow, targetRow, width) for each of the rectangle's rows.
template <typename Pixel, typename RowOperation>
inline void sprite_walkRows(Bitmap* target, const Bitmap* source, int16_t width, int16_t height, int16_t x,
                            int16_t y, int16_t sourceX, int16_t sourceY, RowOperation rowOp)
{
    Pixel* to = sprite_pixel<Pixel>(target, x, y);
    const Pixel* from = sprite_pixel<const Pixel>(source, sourceX, sourceY);
    for (int32_t row = 0; row < height; ++row) {
        rowOp(from, to, static_cast<int32_t>(width));
        to += target->width;
        from += source->width;
    }
}

// Pixel is uint8_t, uint16_t or uint32_t; op(sourcePixel, targetPixel)
// writes the target pixel through its reference.
template <typename Pixel, typename Operation>
inline void sprite_walk(Bitmap* target, const Bitmap* source, int16_t width, int16_t height, int16_t x,
                        int16_t y, int16_t sourceX, int16_t sourceY, Operation op)
{
    sprite_walkRows<Pixel>(target, source, width, height, x, y, sourceX, sourceY,
                           [&op](const Pixel* from, Pixel* to, int32_t count) {
                               for (int32_t column = 0; column < count; ++column)
                                   op(from[column], to[column]);
                           });
}
