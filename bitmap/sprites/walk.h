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

// op(sourcePixel, targetPixel) for each pixel of rowCount rows of count
// pixels, each pointer moving by its own stride from row to row; op writes
// the target pixel through its reference.
template <typename Pixel, typename Operation>
inline void sprite_rows(const Pixel* from, int32_t fromStride, Pixel* to, int32_t toStride, int32_t count,
                        int32_t rowCount, Operation op)
{
    for (int32_t row = 0; row < rowCount; ++row, from += fromStride, to += toStride)
        for (int32_t column = 0; column < count; ++column)
            op(from[column], to[column]);
}

// The same over the clipped rectangle of two Bitmaps; Pixel is uint8_t,
// uint16_t or uint32_t.
template <typename Pixel, typename Operation>
inline void sprite_walk(Bitmap* target, const Bitmap* source, int16_t width, int16_t height, int16_t x,
                        int16_t y, int16_t sourceX, int16_t sourceY, Operation op)
{
    sprite_rows(sprite_pixel<const Pixel>(source, sourceX, sourceY), source->width, sprite_pixel<Pixel>(target, x, y),
                target->width, static_cast<int32_t>(width), static_cast<int32_t>(height), op);
}
