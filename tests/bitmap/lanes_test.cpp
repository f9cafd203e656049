// The choice of the pixel loops' form.
#include <gtest/gtest.h>

#include <hwy/targets.h>

#include "bitmap/lanes.h"
#include "tests/support/lanes.h"

TEST(Lanes, StartsOnTheBestTargetTheProcessorHas)
{
    const std::vector<int64_t> forms = vectorLanes();
    ASSERT_FALSE(forms.empty());  // Highway's portable fallback at least
    EXPECT_EQ(lanes_active(), forms.back());
    // Highway's bits: a better target has a lower one.
    for (size_t i = 1; i < forms.size(); ++i)
        EXPECT_LT(forms[i], forms[i - 1]);
}

TEST(Lanes, EachTargetIsTheOneItsLoopsRun)
{
    const int64_t was = lanes_active();
    for (int64_t form : vectorLanes()) {
        ASSERT_EQ(lanes_use(form), 0) << lanes_name(form);
        EXPECT_EQ(lanes_active(), form);
        // What HWY_DYNAMIC_DISPATCH then takes: the best target allowed.
        const int64_t allowed = hwy::SupportedTargets() & HWY_TARGETS;
        EXPECT_EQ(allowed & -allowed, form) << lanes_name(form);
    }
    lanes_use(was);
}

TEST(Lanes, UnknownFormsAreRefused)
{
    const int64_t was = lanes_active();
    EXPECT_EQ(lanes_use(int64_t(1) << 63 >> 1), -1);
    EXPECT_EQ(lanes_use(3), -1);
    EXPECT_EQ(lanes_use(-1), -1);
    EXPECT_EQ(lanes_active(), was);
    EXPECT_EQ(lanes_use(LANES_PLAIN), 0);
    EXPECT_EQ(lanes_active(), LANES_PLAIN);
    EXPECT_STREQ(lanes_name(LANES_PLAIN), "plain");
    lanes_use(was);
}
