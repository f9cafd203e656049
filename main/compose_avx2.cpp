// Compiled with -mavx2 (qb7_vector_forms, cmake/qb7.cmake): it must include
// nothing whose code another file could share, only the vector loops.
#include "main/compose_wide.h"

#include "main/compose_lanes.h"

int32_t crossfadeAvx2(const uint16_t* a, const uint16_t* b, uint16_t* to, int16_t level, int32_t count)
{
    return crossfadeLanes<Avx2>(a, b, to, level, count);
}

void brightenAvx2(uint16_t* pixels, uint16_t grey, int32_t count)
{
    brightenLanes<Avx2>(pixels, grey, count);
}
