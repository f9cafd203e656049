/*
 * Each draw steps one shared state.
 */
#include "main/random.h"

uint32_t randState = 1;

int32_t intro_rand(void)
{
    // Unsigned, so overflow wraps; state 1 returns 16838.
    randState = randState * 1103515245u + 12345u;
    return static_cast<int32_t>((randState >> 16) & 0x7FFF);
}
