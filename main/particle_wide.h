// The AVX2 and AVX-512 forms of the scaled put's rows
// (main/particle_lanes.h), each compiled for its instructions in a file of
// its own (particle_avx2.cpp, particle_avx512.cpp).
#pragma once

struct ScaledPut;

// Under LANES_AVX2, and under LANES_AVX512 for a source the 512-bit form
// does not take.
void putScaledAvx2(const ScaledPut& put);

// Under LANES_AVX512; false, drawing nothing, for a source wider than 32
// pixels.
bool putScaledAvx512(const ScaledPut& put);
