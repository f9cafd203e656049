// The AVX2 and AVX-512 forms of the crossfade and the brightening
// (main/compose_lanes.h), each compiled for its instructions in a file of
// its own (compose_avx2.cpp, compose_avx512.cpp); each called only when
// lanes_active() names its form.
#pragma once

#include <cstdint>

// Return the pixels done; the last ones, fewer than a vector (16 or 32),
// are the caller's.
int32_t crossfadeAvx2(const uint16_t* a, const uint16_t* b, uint16_t* to, int16_t level, int32_t count);
int32_t crossfadeAvx512(const uint16_t* a, const uint16_t* b, uint16_t* to, int16_t level, int32_t count);

void brightenAvx2(uint16_t* pixels, uint16_t grey, int32_t count);
void brightenAvx512(uint16_t* pixels, uint16_t grey, int32_t count);
