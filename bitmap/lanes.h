// Which form of the pixel loops runs.  Each loop is written once over
// Highway's portable vectors (bitmap/lanes-inl.h) and compiled for every
// target Highway can reach on this processor family (SSSE3 up to AVX-512 on
// x86-64, NEON and SVE on arm64, SIMD128 in WebAssembly, and its portable
// EMU128 fallback); at start the loops take the best target the processor
// has.  Each loop keeps its plain form beside them, which the tests hold
// every target to.
#pragma once

#include <cstdint>
#include <vector>

// The plain loops, one pixel at a time.  Every other form is a Highway
// target bit (HWY_AVX2 and the like, hwy/targets.h).
constexpr int64_t LANES_PLAIN = 0;

// The form the loops use now: at start the best target the processor has.
int64_t lanes_active(void);

// Makes the loops use `form`: 0, or -1 (nothing changed) when it is neither
// LANES_PLAIN nor one of lanes_targets().
int lanes_use(int64_t form);

// The targets this build made that this processor runs, best last.
std::vector<int64_t> lanes_targets(void);

// A target's name ("AVX2"), "plain" for LANES_PLAIN.
const char* lanes_name(int64_t form);
