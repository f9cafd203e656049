// What waits for a recording's header: kept in order, counted, and the
// header called for once more than the bound is held.
#include <gtest/gtest.h>

#include <cstring>

#include "pc/video/held.h"

namespace {

struct HeldCase {
    const char* name;
    std::vector<int> sizes;  // the packets' bytes, in order
    size_t limit;
    int over;                // the first packet that takes the store past the limit; -1: none
};

class HeldTest : public ::testing::TestWithParam<HeldCase> {};

TEST_P(HeldTest, KeptInOrderUpToTheLimit) {
    const HeldCase& c = GetParam();
    HeldPackets held;
    int over = -1;
    size_t total = 0;
    for (size_t i = 0; i < c.sizes.size(); ++i) {
        AVPacket* packet = av_packet_alloc();
        ASSERT_EQ(av_new_packet(packet, c.sizes[i]), 0);
        std::memset(packet->data, int(i), size_t(c.sizes[i]));
        packet->pts = int64_t(i);
        const bool full = held_keep(&held, packet, c.limit);
        EXPECT_EQ(packet->size, 0);  // taken, not copied
        av_packet_free(&packet);
        total += size_t(c.sizes[i]);
        if (full && over < 0) over = int(i);
        // Past the limit the caller writes the header: every later packet
        // over it too.
        EXPECT_EQ(full, total > c.limit) << i;
    }
    EXPECT_EQ(over, c.over);
    EXPECT_EQ(held.bytes, total);
    ASSERT_EQ(held.packets.size(), c.sizes.size());
    for (size_t i = 0; i < held.packets.size(); ++i) {
        EXPECT_EQ(held.packets[i]->pts, int64_t(i));
        ASSERT_EQ(held.packets[i]->size, c.sizes[i]);
        EXPECT_EQ(held.packets[i]->data[0], uint8_t(i));
    }
    held_clear(&held);
    EXPECT_TRUE(held.packets.empty());
    EXPECT_EQ(held.bytes, 0u);
}

INSTANTIATE_TEST_SUITE_P(Bounds, HeldTest,
                         ::testing::Values(HeldCase{"UnderTheLimit", {40, 40}, 100, -1},
                                           HeldCase{"TheLimitItselfIsHeld", {40, 60}, 100, -1},
                                           HeldCase{"OneByteOver", {40, 60, 1}, 100, 2},
                                           HeldCase{"OnePacketLargerThanTheLimit", {101, 10}, 100, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
