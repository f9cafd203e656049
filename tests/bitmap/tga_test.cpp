// TGA files: round trips through tga_save and tga_load, files of types 1
// and 10 built here, a table of broken files and the inputs that once
// crashed the reader.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bitmap/file_tga.h"
#include "pak/vuzid.h"
#include "tests/pc/machine/machine_fixture.h"
#include "tests/support/regressions.h"

namespace {

using Bytes = std::string;

Bytes tga_header(int type, int width, int height, int depth)
{
    Bytes h(18, '\0');
    h[2] = char(type);
    h[12] = char(width); h[13] = char(width >> 8);
    h[14] = char(height); h[15] = char(height >> 8);
    h[16] = char(depth);
    return h;
}

class Tga : public ::testing::Test {
protected:
    std::string dir = test_machine();
    void SetUp() override { pak_open(nullptr); }
    void put(const char* name, const Bytes& bytes) { write_file(dir + "/" + name, bytes); }
};

// A Bitmap of `bpp` whose pixels are counted bytes, with `mask` applied to
// each pixel's last byte (a 32-bit pixel's top byte is 0 in a Bitmap).
Bitmap counted(uint16_t width, uint16_t height, uint16_t bpp)
{
    Bitmap b = {};
    EXPECT_EQ(bitmap_make(&b, width, height, bpp), 0);
    int bytes = bpp == 32 ? 4 : 2;
    for (int i = 0; i < width * height * bytes; ++i) {
        uint8_t v = uint8_t(i * 13 + 1);
        if (bpp == 32 && i % 4 == 3) v = 0;
        if (bpp == 15 && i % 2 == 1) v &= 0x7F;
        b.pixels[i] = v;
    }
    return b;
}

TEST_F(Tga, SavedBitmapsReadBackIdentical)
{
    for (uint16_t bpp : {15, 32}) {
        SCOPED_TRACE(bpp);
        Bitmap saved = counted(5, 3, bpp);
        ASSERT_EQ(tga_save(&saved, "shot.tga"), 0);
        Bytes file = read_file(dir + "/shot.tga");
        int fileBytes = bpp == 32 ? 3 : 2;
        ASSERT_EQ(file.size(), 18u + 5 * 3 * fileBytes);
        EXPECT_EQ(file.substr(0, 18), tga_header(2, 5, 3, bpp == 32 ? 24 : 16));
        // The first row in the file is the Bitmap's last.
        int bytes = bpp == 32 ? 4 : 2;
        EXPECT_EQ(uint8_t(file[18]), saved.pixels[2 * 5 * bytes]);
        for (int source : {1, 2}) {
            Bitmap loaded = {};
            ASSERT_EQ(tga_load(&loaded, "shot.tga", source), 0);
            EXPECT_EQ(loaded.bpp, bpp);
            EXPECT_EQ(loaded.width, 5);
            EXPECT_EQ(loaded.height, 3);
            EXPECT_EQ(loaded.palette, nullptr);
            EXPECT_EQ(Bytes(loaded.pixels, loaded.pixels + 15 * bytes), Bytes(saved.pixels, saved.pixels + 15 * bytes));
            bitmap_free(&loaded);
        }
        bitmap_free(&saved);
    }
}

TEST_F(Tga, SavedSizes)
{
    for (uint16_t bpp : {16, 32}) {
        Bitmap b = {};
        ASSERT_EQ(bitmap_make(&b, 320, 240, bpp), 0);
        std::fill(b.pixels, b.pixels + 320 * 240 * (bpp / 8), 0);
        ASSERT_EQ(tga_save(&b, "big.tga"), 0);
        EXPECT_EQ(read_file(dir + "/big.tga").size(), bpp == 32 ? 230418u : 153618u);
        bitmap_free(&b);
    }
    Bitmap b = {};
    ASSERT_EQ(bitmap_make(&b, 2, 2, 16), 0);
    EXPECT_EQ(tga_save(&b, "nodir\\shot.tga"), -2);   // no such folder
    bitmap_free(&b);
}

TEST_F(Tga, RunLengthPacketsRunAcrossRows)
{
    // 3x2 at depth 16: a run of 4 (83h) crosses into the second row, then
    // two raw pixels (01h).
    Bytes data = tga_header(10, 3, 2, 16);
    data += "\x83\x34\x12";
    data += "\x01\x78\x56\xBC\x1A";
    put("rle.tga", data);
    Bitmap b = {};
    ASSERT_EQ(tga_load(&b, "rle.tga", 1), 0);
    EXPECT_EQ(b.bpp, 15);
    // File rows: [1234 1234 1234] [1234 5678 1ABC]; the first is the bottom.
    EXPECT_EQ(Bytes(b.pixels, b.pixels + 12), Bytes("\x34\x12\x78\x56\xBC\x1A\x34\x12\x34\x12\x34\x12", 12));
    bitmap_free(&b);

    // Depth 24: a raw packet of four (03h), then a run past the last pixel.
    data = tga_header(10, 5, 1, 24);
    data += "\x03" "\x01\x02\x03" "\x04\x05\x06" "\x07\x08\x09" "\x0A\x0B\x0C";
    data += "\xFF\x0D\x0E\x0F";   // 128 copies, only one stored
    put("rle24.tga", data);
    ASSERT_EQ(tga_load(&b, "rle24.tga", 2), 0);
    EXPECT_EQ(b.bpp, 32);
    EXPECT_EQ(Bytes(b.pixels, b.pixels + 20),
              Bytes("\x01\x02\x03\x00\x04\x05\x06\x00\x07\x08\x09\x00\x0A\x0B\x0C\x00\x0D\x0E\x0F\x00", 20));
    bitmap_free(&b);
}

TEST_F(Tga, ColourMappedFilesKeepTheirPalette)
{
    Bytes data = tga_header(1, 2, 2, 8);
    for (int i = 0; i < 256; ++i) { data += char(i); data += char(i / 2); data += char(255 - i); }  // blue, green, red
    data += "\x01\x02\x03\xFF";
    put("map.tga", data);
    Bitmap b = {};
    ASSERT_EQ(tga_load(&b, "map.tga", 1), 0);
    EXPECT_EQ(b.bpp, 8);
    ASSERT_NE(b.palette, nullptr);
    EXPECT_EQ(Bytes(b.pixels, b.pixels + 4), Bytes("\x03\xFF\x01\x02", 4));
    EXPECT_EQ(b.palette[3 * 1], 254);   // red, 8 bits kept
    EXPECT_EQ(b.palette[3 * 1 + 1], 0);
    EXPECT_EQ(b.palette[3 * 1 + 2], 1);
    EXPECT_EQ(b.palette[3 * 200 + 1], 100);
    bitmap_free(&b);
}

TEST_F(Tga, BrokenFilesGiveTheirCodes)
{
    Bytes mapped = tga_header(1, 2, 2, 8) + Bytes(768, '\x10') + "\x01\x02\x03\x04";
    Bytes raw = tga_header(2, 2, 2, 24) + Bytes(12, '\x20');
    Bytes rle = tga_header(10, 2, 2, 16) + "\x81\x01\x02\x01\x03\x04\x05\x06";
    struct Case {
        const char* what;
        Bytes bytes;
        int result;
        int pakResult = 0;   // when source 2 differs
    } cases[] = {
        {"header cut", raw.substr(0, 17), -4},
        {"empty", "", -4, -7},   // pak_load gives no block for 0 bytes
        {"colour map cut", mapped.substr(0, 18 + 700), -4},
        {"indices cut", mapped.substr(0, mapped.size() - 1), -4},
        {"pixels cut", raw.substr(0, raw.size() - 1), -4},
        {"packet cut", rle.substr(0, rle.size() - 1), -4},
        {"packet byte missing", rle.substr(0, 21), -4},
        {"depth 32", tga_header(2, 2, 2, 32) + Bytes(16, '\0'), -3},
        {"type 3", tga_header(3, 2, 2, 8) + Bytes(4, '\0'), -3},
        {"run-length depth 8", tga_header(10, 2, 2, 8) + Bytes(8, '\0'), -3},
        {"colour map of depth 16", tga_header(1, 2, 2, 16) + Bytes(800, '\0'), -3},
        {"width 0", tga_header(2, 0, 2, 16), -1},
    };
    for (const Case& c : cases) {
        put("broken.tga", c.bytes);
        for (int source : {1, 2}) {
            Bitmap b = {};
            int expected = source == 2 && c.pakResult ? c.pakResult : c.result;
            EXPECT_EQ(tga_load(&b, "broken.tga", source), expected) << c.what << " source " << source;
            EXPECT_EQ(b.pixels, nullptr) << c.what;
            EXPECT_EQ(b.palette, nullptr) << c.what;
        }
    }
    Bitmap b = {};
    EXPECT_EQ(tga_load(&b, "none.tga", 1), -2);
    EXPECT_EQ(tga_load(&b, "none.tga", 2), -7);
    EXPECT_EQ(tga_load(&b, "broken.tga", 3), -5);
}

// Sizes whose buffer would wrap round in 32 bits, at every depth the
// reader takes and through both sources: no memory, nothing written.
TEST_F(Tga, SizesPastABlockAreNoMemory)
{
    const struct {
        const char* name;
        int result;
    } kept[] = {
        {"overflow-8bit-65535x65535.tga", -1},
        {"wrapped-16bit-46341x46341.tga", -1},
        {"wrapped-24bit-33025x32513.tga", -1},
    };
    std::vector<std::string> listed;
    for (const auto& k : kept) {
        listed.push_back(k.name);
        Bytes bytes = read_file(regression_path("tga", k.name));
        ASSERT_FALSE(bytes.empty()) << k.name;
        put("kept.tga", bytes);
        for (int source : {1, 2}) {
            Bitmap b = {};
            EXPECT_EQ(tga_load(&b, "kept.tga", source), k.result) << k.name << " source " << source;
            EXPECT_EQ(b.pixels, nullptr) << k.name;
            EXPECT_EQ(b.palette, nullptr) << k.name;
        }
    }
    // Every kept input is read here with the result it must give.
    EXPECT_EQ(regression_files("tga"), listed);

    // The same wraps in the other types that carry pixels.
    for (Bytes header : {tga_header(10, 46341, 46341, 16), tga_header(10, 33025, 32513, 24)}) {
        put("rle.tga", header + "\x81\x01\x02\x03");
        Bitmap b = {};
        EXPECT_EQ(tga_load(&b, "rle.tga", 1), -1);
        EXPECT_EQ(b.pixels, nullptr);
    }
}

}  // namespace
