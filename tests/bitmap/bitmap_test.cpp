// Bitmap records: depths, sizes, and the empty record after freeing.
#include <gtest/gtest.h>

#include <cstring>

#include "bitmap/bitmap.h"
#include "pc/dos.h"
#include "tests/pc/machine/machine_fixture.h"

namespace {

TEST(Bitmap, DepthsAndSizes)
{
    struct Case {
        uint16_t width, height, bpp;
        int result;
    } cases[] = {
        {320, 240, 16, 0}, {3, 5, 8, 0}, {3, 5, 15, 0}, {7, 1, 32, 0},
        {4, 4, 24, -8}, {4, 4, 0, -8}, {4, 4, 1, -8}, {0, 240, 16, -1}, {320, 0, 8, -1},
        // Sizes past what a block can hold, some of which wrap round to a
        // few bytes in 32 bits: no memory, never a short buffer.
        {65535, 65535, 8, -1}, {46341, 46341, 15, -1}, {46341, 46341, 16, -1},
        {33025, 32513, 32, -1}, {32768, 32768, 16, -1}, {65535, 65535, 32, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "x" << c.bpp);
        Bitmap b;
        std::memset(&b, 0x5A, sizeof b);
        Bitmap before = b;
        int result = bitmap_make(&b, c.width, c.height, c.bpp);
        EXPECT_EQ(result, c.result);
        if (c.result == -8) {
            EXPECT_EQ(std::memcmp(&b, &before, sizeof b), 0);   // untouched
            continue;
        }
        EXPECT_EQ(b.width, c.width);
        EXPECT_EQ(b.height, c.height);
        EXPECT_EQ(b.bpp, c.bpp);
        EXPECT_EQ(b.palette, nullptr);
        EXPECT_EQ(b.key, 0u);
        if (result == 0) {
            ASSERT_NE(b.pixels, nullptr);
            size_t bytes = size_t(c.width) * c.height * (c.bpp == 8 ? 1 : c.bpp == 32 ? 4 : 2);
            std::memset(b.pixels, 1, bytes);   // the whole buffer is there (ASan checks)
        } else {
            EXPECT_EQ(b.pixels, nullptr);
        }
        bitmap_free(&b);
        EXPECT_EQ(b.pixels, nullptr);
        EXPECT_EQ(b.palette, nullptr);
        EXPECT_EQ(b.bpp | b.width | b.height, 0);
        EXPECT_EQ(b.key, 0u);
        bitmap_free(&b);   // again: nothing to do
    }
}

}  // namespace

namespace {

// With the BITMAP log flag on, the lines reach debug.log.
TEST(Bitmap, LogsWhenAsked)
{
    std::string dir = test_machine();
    dos_remove("debug.log");
    Bitmap b = {};
    EXPECT_EQ(bitmap_make(&b, 2, 2, 8), 0);   // flag off: nothing
    bitmap_free(&b);
    bitmap_debugOn();
    EXPECT_EQ(bitmap_make(&b, 2, 2, 24), -8);
    EXPECT_EQ(bitmap_make(&b, 2, 2, 16), 0);
    bitmap_debugOff();
    bitmap_free(&b);
    std::string log = read_file(dir + "/debug.log");
    for (const char* line : {"make started", "make GENERAL FAILURE. BPP not supported: ", " allocating memory bytes: ", "make finished OK."})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    EXPECT_NE(log.find("bitmap\\bitmap"), std::string::npos);
    size_t starts = 0;
    for (size_t at = log.find("make started"); at != std::string::npos; at = log.find("make started", at + 1)) ++starts;
    EXPECT_EQ(starts, 2u);   // the make with the flag off wrote nothing
}

}  // namespace
