// The AVX2 form of the particles' projection (main/tpar_avx2.cpp), compiled
// for AVX2 in a file of its own; called only when lanes_active() is
// LANES_AVX2.
#pragma once

#include <cstdint>

#include "main/tpar.h"

// Screen places of the particles, four at a time: x and y of each
// particle's (x - cameraX) x 64 / depth + 160 and (y - cameraY) x 64 /
// depth + 120, depth = z - cameraZ, into sx and sy.  The places of
// particles with a depth of 0 or less are left undefined.  Returns the
// particles done; the last ones, fewer than four, are the caller's.
int32_t tpar_projectAvx2(const TparParticle* particles, int32_t count, int32_t cameraX, int32_t cameraY,
                         int32_t cameraZ, int32_t* sx, int32_t* sy);
