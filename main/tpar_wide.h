// The AVX2 and AVX-512 forms of the 3D scene's loops, each compiled for its
// instructions in a file of its own (tpar_avx2.cpp, tpar_avx512.cpp).
#pragma once

#include <cstdint>

#include "main/tpar.h"

// Under LANES_AVX2 and LANES_AVX512.  Darkens count pixels of the band's
// row r (main/tpar_lanes.h).
void tpar_darkenRowAvx2(uint16_t* line, int32_t count, uint32_t r);

// Under LANES_AVX2 and LANES_AVX512.  Screen places of the particles, four
// at a time: x and y of each particle's (x - cameraX) x 64 / depth + 160
// and (y - cameraY) x 64 / depth + 120, depth = z - cameraZ, into sx and
// sy.  The places of particles that are not drawn (a depth of 0 or less,
// or a life of 0) are left undefined.  Returns the particles done; the
// last ones, fewer than four, are the caller's.
int32_t tpar_projectAvx2(const TparParticle* particles, int32_t count, int32_t cameraX, int32_t cameraY,
                         int32_t cameraZ, int32_t* sx, int32_t* sy);

// Under LANES_AVX512.  The two rows' 320 texels, as the plain fetch takes
// them, when every scrolled entry of the row lies in one texture row (all
// of them when the planes do not scroll across); false, writing nothing,
// otherwise.
bool tpar_fetchRowsAvx512(uint16_t* ceilingLine, uint16_t* floorLine, const TparPlanes* planes,
                          const uint16_t* entries, uint16_t offset);
