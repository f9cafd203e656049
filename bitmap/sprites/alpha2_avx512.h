// The AVX-512 form of the glow put's rectangle
// (bitmap/sprites/alpha_lanes.h), compiled for AVX-512 in a file of its
// own; called only when lanes_active() is LANES_AVX512.
#pragma once

#include <cstdint>

void alphaRowsAvx512(const uint16_t* from, int32_t fromStride, uint16_t* to, int32_t toStride, int32_t count,
                     int32_t rows, uint16_t grey);
