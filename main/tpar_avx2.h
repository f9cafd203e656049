// The AVX2 forms of the horizon band's darkening and of the particles'
// projection (main/tpar_avx2.cpp), compiled for AVX2 in a file of their
// own; called only when lanes_active() is LANES_AVX2 or LANES_AVX512.
#pragma once

#include <cstdint>

#include "main/tpar.h"

// Darkens count pixels of the band's row r (main/tpar_lanes.h).
void tpar_darkenRowAvx2(uint16_t* line, int32_t count, uint32_t r);

// Screen places of the particles, four at a time: x and y of each
// particle's (x - cameraX) x 64 / depth + 160 and (y - cameraY) x 64 /
// depth + 120, depth = z - cameraZ, into sx and sy.  The places of
// particles that are not drawn (a depth of 0 or less, or a life of 0) are
// left undefined.  Returns the particles done; the last ones, fewer than
// four, are the caller's.
int32_t tpar_projectAvx2(const TparParticle* particles, int32_t count, int32_t cameraX, int32_t cameraY,
                         int32_t cameraZ, int32_t* sx, int32_t* sy);
