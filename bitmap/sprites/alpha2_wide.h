// The AVX2 and AVX-512 forms of the glow put's rectangle
// (bitmap/sprites/alpha_lanes.h), each compiled for its instructions in a
// file of its own (alpha2_avx2.cpp, alpha2_avx512.cpp); each called only
// when lanes_active() names its form.
#pragma once

#include <cstdint>

void alphaRowsAvx2(const uint16_t* from, int32_t fromStride, uint16_t* to, int32_t toStride, int32_t count,
                   int32_t rows, uint16_t grey);
void alphaRowsAvx512(const uint16_t* from, int32_t fromStride, uint16_t* to, int32_t toStride, int32_t count,
                     int32_t rows, uint16_t grey);
