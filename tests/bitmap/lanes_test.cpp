// The choice of vector form.
#include <gtest/gtest.h>

#include "bitmap/lanes.h"
#include "tests/support/lanes.h"

TEST(Lanes, StartsOnTheWidestFormTheProcessorHas)
{
    const std::vector<Lanes> forms = vectorLanes();
    ASSERT_FALSE(forms.empty());  // SSE2 is on every x86-64
    // The list has to run from narrowest to widest, so its last entry is the form expected here.
    EXPECT_EQ(lanes_active(), forms.back());
}

TEST(Lanes, UnknownFormsAreRefused)
{
    // The choice outlasts this test, so it is saved here and put back at the end.
    const Lanes was = lanes_active();
    EXPECT_EQ(lanes_use(static_cast<Lanes>(4)), -1);
    EXPECT_EQ(lanes_use(static_cast<Lanes>(-1)), -1);
    EXPECT_EQ(lanes_active(), was);
    EXPECT_EQ(lanes_use(LANES_PLAIN), 0);
    EXPECT_EQ(lanes_active(), LANES_PLAIN);
    lanes_use(was);
}
