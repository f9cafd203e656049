// The one pseudo-random generator of the intro.
#include <gtest/gtest.h>

#include <cstdint>

#include "main/random.h"

// The same recurrence worked out in 64-bit arithmetic, reduced by hand.
static uint32_t nextState(uint32_t state)
{
    return static_cast<uint32_t>((uint64_t{state} * 1103515245ull + 12345ull) % 4294967296ull);
}

TEST(Random, StartsFromStateOneWithTheClassicSequence)
{
    randState = 1;
    // The well-known first draws of this generator from state 1.
    const int32_t expected[] = {16838, 5758, 10113, 17515, 31051, 5627, 23010, 7419, 16212, 4086};
    for (int32_t value : expected)
        EXPECT_EQ(intro_rand(), value);
}

TEST(Random, EachDrawAdvancesTheOneSharedState)
{
    randState = 0xDEADBEEF;
    uint32_t state = randState;
    for (int i = 0; i < 1000; ++i) {
        state = nextState(state);
        const int32_t value = intro_rand();
        ASSERT_EQ(randState, state);
        ASSERT_EQ(value, static_cast<int32_t>(state / 65536 % 32768));
        ASSERT_GE(value, 0);
        ASSERT_LE(value, 32767);
    }
}
