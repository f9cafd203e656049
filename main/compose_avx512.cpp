// Compiled with -mavx512bw -mavx512vl (qb7_vector_forms, cmake/qb7.cmake):
// it must include nothing whose code another file could share, only the
// vector loops.
#include "main/compose_wide.h"

#include "main/compose_lanes.h"

int32_t crossfadeAvx512(const uint16_t* a, const uint16_t* b, uint16_t* to, int16_t level, int32_t count)
{
    return crossfadeLanes<Avx512>(a, b, to, level, count);
}

void brightenAvx512(uint16_t* pixels, uint16_t grey, int32_t count)
{
    brightenLanes<Avx512>(pixels, grey, count);
}
