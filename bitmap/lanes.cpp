#include "bitmap/lanes.h"

static bool processorHas(Lanes lanes)
{
#if defined(__wasm__)
    // WebAssembly's 128-bit SIMD carries the SSE2 forms; nothing is wider.
    return lanes != LANES_AVX2;
#else
    __builtin_cpu_init();  // this runs among the static initialisers
    return lanes != LANES_AVX2 || __builtin_cpu_supports("avx2");
#endif
}

static Lanes activeLanes = processorHas(LANES_AVX2) ? LANES_AVX2 : LANES_SSE2;

Lanes lanes_active(void)
{
    return activeLanes;
}

int lanes_use(Lanes lanes)
{
    if (lanes < LANES_PLAIN || lanes > LANES_AVX2 || !processorHas(lanes))
        return -1;
    activeLanes = lanes;
    return 0;
}

bool lanes_hasAvx512(void)
{
#if defined(__wasm__)
    return false;
#else
    // libgcc counts the AVX-512 features only when xgetbv shows the system
    // saving the ZMM state.
    static const bool has = (__builtin_cpu_init(), __builtin_cpu_supports("avx512bw"));
    return has;
#endif
}
