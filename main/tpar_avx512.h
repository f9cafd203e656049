// The AVX-512 form of the planes' row fetch (main/tpar_avx512.cpp),
// compiled for AVX-512BW in a file of its own; called only when
// lanes_active() is LANES_AVX512.
#pragma once

#include <cstdint>

#include "main/tpar.h"

// The two rows' 320 texels, as the plain fetch takes them, when every
// scrolled entry of the row lies in one texture row (all of them when the
// planes do not scroll across); false, writing nothing, otherwise.
bool tpar_fetchRowsAvx512(uint16_t* ceilingLine, uint16_t* floorLine, const TparPlanes* planes,
                          const uint16_t* entries, uint16_t offset);
