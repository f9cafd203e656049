// The AVX-512 form of the scaled put's rows (main/particle_lanes.h),
// compiled for AVX-512 in a file of its own; called only when
// lanes_active() is LANES_AVX512.
#pragma once

struct ScaledPut;

// False, drawing nothing, for a source wider than 32 pixels.
bool putScaledAvx512(const ScaledPut& put);
