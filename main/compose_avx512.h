// The AVX-512 forms of the crossfade and the brightening
// (main/compose_lanes.h), compiled for AVX-512 in a file of their own;
// called only when lanes_active() is LANES_AVX512.
#pragma once

#include <cstdint>

// Returns the pixels done; the last ones, fewer than 32, are the caller's.
int32_t crossfadeAvx512(const uint16_t* a, const uint16_t* b, uint16_t* to, int16_t level, int32_t count);
void brightenAvx512(uint16_t* pixels, uint16_t grey, int32_t count);
