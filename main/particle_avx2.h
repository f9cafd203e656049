// The AVX2 form of the scaled put's rows (main/particle_lanes.h), compiled
// for AVX2 in a file of its own; called only when lanes_active() is
// LANES_AVX2.
#pragma once

struct ScaledPut;

void putScaledAvx2(const ScaledPut& put);
