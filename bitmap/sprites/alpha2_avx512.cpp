// Compiled with -mavx512bw -mavx512vl (qb7_vector_forms, cmake/qb7.cmake):
// it must include nothing whose code another file could share, only the
// vector loops.
#include "bitmap/sprites/alpha2_wide.h"

#include "bitmap/sprites/alpha_lanes.h"

void alphaRowsAvx512(const uint16_t* from, int32_t fromStride, uint16_t* to, int32_t toStride, int32_t count,
                     int32_t rows, uint16_t grey)
{
    alphaRows<Avx512>(from, fromStride, to, toStride, count, rows, grey);
}
