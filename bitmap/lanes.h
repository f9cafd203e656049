// Which vector instructions the pixel loops use.  SSE2 is on every x86-64;
// AVX2 and AVX-512 are taken when the processor has them.  The choice is
// made once, here, and every loop with vector forms asks for it; each such
// loop keeps its plain form beside them, which the tests hold every form
// to.  A loop with no 512-bit form runs its AVX2 one under LANES_AVX512.
#pragma once

#include <cstdint>

enum Lanes : int32_t {
    LANES_PLAIN = 0,  // one pixel at a time
    LANES_SSE2 = 1,   // eight 16-bit pixels at a time
    LANES_AVX2 = 2,   // sixteen
    LANES_AVX512 = 3, // thirty-two (AVX-512BW and VL)
};

// The form the loops use now: at start the widest the processor has.
Lanes lanes_active(void);

// Makes the loops use `lanes`: 0, or -1 (nothing changed) when the
// processor lacks its instructions.
int lanes_use(Lanes lanes);
