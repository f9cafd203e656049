// Which vector instructions the pixel loops use.  SSE2 is on every x86-64;
// AVX2 is taken when the processor has it.  The choice is made once, here,
// and every loop with vector forms asks for it; each such loop keeps its
// plain form beside them, which the tests hold every form to.
#pragma once

#include <cstdint>

enum Lanes : int32_t {
    LANES_PLAIN = 0,  // one pixel at a time
    LANES_SSE2 = 1,   // eight 16-bit pixels at a time
    LANES_AVX2 = 2,   // sixteen
};

// The form the loops use now: at start the widest the processor has.
Lanes lanes_active(void);

// Makes the loops use `lanes`: 0, or -1 (nothing changed) when the
// processor lacks its instructions.
int lanes_use(Lanes lanes);

// Whether the processor has AVX-512BW and the system saves its registers:
// loops may then take a 512-bit form under LANES_AVX2.
bool lanes_hasAvx512(void);
