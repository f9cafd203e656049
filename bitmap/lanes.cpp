#include "bitmap/lanes.h"

static bool processorHas(Lanes lanes)
{
#if defined(__wasm__)
    // WebAssembly's 128-bit SIMD carries the SSE2 forms; nothing is wider.
    return lanes <= LANES_SSE2;
#else
    // This runs among the static initialisers.  libgcc counts the AVX-512
    // features only when xgetbv shows the system saving the ZMM state.
    __builtin_cpu_init();
    switch (lanes) {
    case LANES_AVX2:
        return __builtin_cpu_supports("avx2");
    case LANES_AVX512:
        return __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl");
    default:
        return true;
    }
#endif
}

static Lanes activeLanes = processorHas(LANES_AVX512) ? LANES_AVX512
                           : processorHas(LANES_AVX2) ? LANES_AVX2
                                                      : LANES_SSE2;

Lanes lanes_active(void)
{
    return activeLanes;
}

int lanes_use(Lanes lanes)
{
    if (lanes < LANES_PLAIN || lanes > LANES_AVX512 || !processorHas(lanes))
        return -1;
    activeLanes = lanes;
    return 0;
}
