// The AVX2 form of the scaled put's rows (main/particle_lanes.h), compiled
// for AVX2 in a file of its own; called only when lanes_active() is
// LANES_AVX2, or LANES_AVX512 for a source that form does not take.
#pragma once

struct ScaledPut;

void putScaledAvx2(const ScaledPut& put);
