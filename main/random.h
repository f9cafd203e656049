// The intro's one pseudo-random generator.  Every module that draws random
// numbers (particle cloud, tpar emitters, shaking letters and sprites) takes
// them from this single state, so that the draws interleave in one fixed
// order and a run is repeatable.
#pragma once

#include <cstdint>

// The generator's state: 1 at program start, never reseeded by the intro.
extern uint32_t randState;

// The program's rand: state = state * 1103515245 + 12345, result
// (state >> 16) & 7FFFh, a value 0..32767.
int32_t intro_rand(void);
