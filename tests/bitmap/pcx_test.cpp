// The PCX reader: pictures built here byte by byte, read from the disk and
// through the pak reader, and a table of broken files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bitmap/pcx6.h"
#include "pak/vuzid.h"
#include "tests/pc/machine/machine_fixture.h"

namespace {

using Bytes = std::string;

void put16(Bytes& b, size_t at, int v) { b[at] = char(v & 0xFF); b[at + 1] = char(v >> 8 & 0xFF); }

// A 128-byte header of a version 5 run-length file.
Bytes pcx_header(int width, int height, int planes, int bytesPerLine, int bits = 8)
{
    Bytes h(128, '\0');
    h[0] = 10; h[1] = 5; h[2] = 1; h[3] = char(bits);
    put16(h, 4, 0); put16(h, 6, 0);
    put16(h, 8, width - 1); put16(h, 10, height - 1);
    h[65] = char(planes);
    put16(h, 66, bytesPerLine);
    return h;
}

// Every byte as a literal when it can be one, otherwise a run of 1.
Bytes literal(const std::vector<uint8_t>& values)
{
    Bytes b;
    for (uint8_t v : values) {
        if (v >= 0xC0) b += char(0xC1);
        b += char(v);
    }
    return b;
}

Bytes palette_tail(uint8_t marker = 12)
{
    Bytes t(1, char(marker));
    for (int i = 0; i < 256; ++i) {
        t += char(i); t += char(255 - i); t += char(i * 7);
    }
    return t;
}

uint16_t rgb565(int r8, int g8, int b8)
{
    int r = r8 >> 2, g = g8 >> 2, b = b8 >> 2;   // the palette reduced to 6 bits
    return uint16_t((r >> 1) << 11 | g << 5 | b >> 1);
}

class Pcx : public ::testing::Test {
protected:
    std::string dir = test_machine();
    void SetUp() override { pak_open(nullptr); }
    void put(const char* name, const Bytes& bytes) { write_file(dir + "/" + name, bytes); }
    uint16_t pixel16(const Bitmap& b, int x, int y) {
        const uint8_t* p = b.pixels + (y * b.width + x) * 2;
        return uint16_t(p[0] | p[1] << 8);
    }
};

// A 3x2 picture with an odd width: one padding byte per line, and a run.
Bytes odd_picture()
{
    Bytes data = pcx_header(3, 2, 1, 4);
    data += literal({1, 200, 3, 99});          // padding 99 dropped
    data += char(0xC4); data += char(7);       // a run of 4: three pixels and the padding
    return data + palette_tail();
}

TEST_F(Pcx, ReadKeepsIndicesAndReducesThePalette)
{
    put("odd.pcx", odd_picture());
    for (int source : {PCX_SOURCE_DISK, PCX_SOURCE_PAK}) {
        Bitmap b = {};
        ASSERT_EQ(pcx_read(&b, "odd.pcx", source), 0);
        EXPECT_EQ(b.bpp, 8); EXPECT_EQ(b.width, 3); EXPECT_EQ(b.height, 2);
        EXPECT_EQ(Bytes(b.pixels, b.pixels + 6), Bytes("\x01\xC8\x03\x07\x07\x07", 6));
        ASSERT_NE(b.palette, nullptr);
        EXPECT_EQ(b.palette[3 * 0 + 1], 63);   // 255 becomes 63
        EXPECT_EQ(b.palette[3 * 3 + 0], 0);    // 3 becomes 0
        EXPECT_EQ(b.palette[3 * 200 + 2], (200 * 7 & 0xFF) >> 2);
        bitmap_free(&b);
    }
}

TEST_F(Pcx, LoadTurnsIndicesIntoEachDepth)
{
    put("odd.pcx", odd_picture());
    Bitmap b = {};
    ASSERT_EQ(pcx_load(&b, "odd.pcx", PCX_SOURCE_PAK), 0);
    EXPECT_EQ(b.bpp, 16);
    EXPECT_EQ(b.palette, nullptr);
    EXPECT_EQ(pixel16(b, 1, 0), rgb565(200, 55, 200 * 7 & 0xFF));
    EXPECT_EQ(pixel16(b, 2, 1), rgb565(7, 248, 49));
    bitmap_free(&b);

    ASSERT_EQ(pcx_load15(&b, "odd.pcx", PCX_SOURCE_DISK), 0);
    EXPECT_EQ(b.bpp, 15);
    int r = 200 >> 2, g = 55 >> 2, bl = (200 * 7 & 0xFF) >> 2;
    EXPECT_EQ(pixel16(b, 1, 0), (r >> 1) << 10 | (g >> 1) << 5 | bl >> 1);
    bitmap_free(&b);

    ASSERT_EQ(pcx_load32(&b, "odd.pcx", PCX_SOURCE_DISK), 0);
    EXPECT_EQ(b.bpp, 32);
    const uint8_t* p = b.pixels + 4;   // pixel (1, 0)
    EXPECT_EQ(p[0], bl * 4); EXPECT_EQ(p[1], g * 4); EXPECT_EQ(p[2], r * 4); EXPECT_EQ(p[3], 0);
    bitmap_free(&b);
}

// A run longer than what is left of its scan line stops there; the next
// line starts with the next byte of the file.
TEST_F(Pcx, ARunIsCutAtTheEndOfItsLine)
{
    Bytes data = pcx_header(2, 2, 1, 2);
    data += "\xC3\x05";            // three copies, room for two
    data += literal({1, 2});
    put("cut.pcx", data + palette_tail());
    Bitmap b = {};
    ASSERT_EQ(pcx_read(&b, "cut.pcx", PCX_SOURCE_PAK), 0);
    EXPECT_EQ(Bytes(b.pixels, b.pixels + 4), Bytes("\x05\x05\x01\x02", 4));
    bitmap_free(&b);
}

TEST_F(Pcx, ARunOfCountZeroStoresNothing)
{
    Bytes data = pcx_header(2, 1, 1, 2);
    data += "\xC0\x55";                  // nothing
    data += literal({4, 5});
    put("zero.pcx", data + palette_tail());
    Bitmap b = {};
    ASSERT_EQ(pcx_read(&b, "zero.pcx", PCX_SOURCE_DISK), 0);
    EXPECT_EQ(b.pixels[0], 4); EXPECT_EQ(b.pixels[1], 5);
    bitmap_free(&b);
}

// True colour: planes red, green, blue of each line, padding dropped.
Bytes truecolour_picture()
{
    Bytes data = pcx_header(1, 2, 3, 2);
    data += literal({10, 0, 20, 0, 30, 0});
    data += literal({200, 0, 201, 0, 202, 0});
    return data;
}

TEST_F(Pcx, TrueColourReadsAs32BitsAndPacksInto15)
{
    put("true.pcx", truecolour_picture());
    Bitmap b = {};
    ASSERT_EQ(pcx_read(&b, "true.pcx", PCX_SOURCE_PAK), 0);
    EXPECT_EQ(b.bpp, 32);
    EXPECT_EQ(b.palette, nullptr);
    EXPECT_EQ(Bytes(b.pixels, b.pixels + 8), Bytes("\x1E\x14\x0A\x00\xCA\xC9\xC8\x00", 8));
    bitmap_free(&b);

    ASSERT_EQ(pcx_load24to15(&b, "true.pcx", PCX_SOURCE_DISK), 0);
    EXPECT_EQ(b.bpp, 15);
    EXPECT_EQ(pixel16(b, 0, 0), (10 >> 3) << 10 | (20 >> 3) << 5 | 30 >> 3);
    EXPECT_EQ(pixel16(b, 0, 1), (200 >> 3) << 10 | (201 >> 3) << 5 | 202 >> 3);
    bitmap_free(&b);
}

TEST_F(Pcx, EntryPointsRefuseTheOtherDepth)
{
    put("true.pcx", truecolour_picture());
    put("odd.pcx", odd_picture());
    int (*const loaders[])(Bitmap*, const char*, int) = {pcx_load, pcx_load15, pcx_load32};
    for (auto load : loaders) {
        Bitmap b = {};
        EXPECT_EQ(load(&b, "true.pcx", PCX_SOURCE_DISK), -4);
        EXPECT_EQ(b.pixels, nullptr);
        EXPECT_EQ(b.width, 0);
    }
    Bitmap b = {};
    EXPECT_EQ(pcx_load24to15(&b, "odd.pcx", PCX_SOURCE_DISK), -4);
    EXPECT_EQ(b.pixels, nullptr);
    EXPECT_EQ(b.palette, nullptr);
}

TEST_F(Pcx, BrokenFilesGiveTheirCodes)
{
    Bytes good = odd_picture();
    Bytes wrongVersion = good; wrongVersion[1] = 3;
    Bytes noMarker = good; noMarker[good.size() - 769] = 11;
    // Scan lines that need bytes of the palette tail: drop a data byte.
    Bytes intoPalette = good; intoPalette.erase(130, 1);
    Bytes truncatedTrue = truecolour_picture(); truncatedTrue.resize(truncatedTrue.size() - 3);
    Bytes narrowLines = pcx_header(3, 1, 1, 2) + literal({1, 2}) + palette_tail();
    struct Case {
        const char* what;
        Bytes bytes;
        int source;
        int result;
        bool noPalette;   // "No palette!" printed
    } cases[] = {
        {"shorter than the header", good.substr(0, 127), PCX_SOURCE_DISK, -6, false},
        {"shorter than the header (pak)", good.substr(0, 100), PCX_SOURCE_PAK, -6, false},
        {"version 3", wrongVersion, PCX_SOURCE_DISK, -6, false},
        {"16 colours", pcx_header(3, 2, 4, 2, 1) + Bytes(800, '\0'), PCX_SOURCE_DISK, -6, false},
        {"2 planes", pcx_header(3, 2, 2, 4) + Bytes(800, '\0'), PCX_SOURCE_PAK, -1, false},
        {"no palette marker", noMarker, PCX_SOURCE_PAK, -3, true},
        {"no palette marker (disk)", noMarker, PCX_SOURCE_DISK, -3, true},
        {"scan lines run into the palette", intoPalette, PCX_SOURCE_PAK, -3, false},
        {"scan lines run into the palette (disk)", intoPalette, PCX_SOURCE_DISK, -3, false},
        {"true colour cut short", truncatedTrue, PCX_SOURCE_PAK, -3, false},
        {"true colour cut short (disk)", truncatedTrue, PCX_SOURCE_DISK, -3, false},
        {"lines narrower than the picture", narrowLines, PCX_SOURCE_DISK, -3, false},
        {"header only", good.substr(0, 128), PCX_SOURCE_PAK, -3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        put("broken.pcx", c.bytes);
        Bitmap b = {};
        test_setMode3();
        int result = pcx_load(&b, "broken.pcx", c.source);
        dos_flushStdout();
        std::string out = test_textRow(0);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(b.pixels, nullptr);
        EXPECT_EQ(b.palette, nullptr);
        EXPECT_EQ(out.find("No palette!") != std::string::npos, c.noPalette) << out;
    }
}

// A file too long for the reader's 32-bit positions, made sparse here: a
// whole picture in its first bytes and the true end 4 GiB on.  From the disk
// it is refused as a size past what a block holds; the pak reader gives no
// block for it.
TEST_F(Pcx, AFileOf2GiBOrMoreIsRefused)
{
    for (uintmax_t extra : {uintmax_t(1) << 31, uintmax_t(1) << 32}) {
        SCOPED_TRACE(extra);
        Bytes picture = odd_picture();
        put("big.pcx", picture);
        std::filesystem::resize_file(dir + "/big.pcx", picture.size() + extra);
        for (auto load : {pcx_read, pcx_load, pcx_load15, pcx_load32, pcx_load24to15}) {
            Bitmap b = {};
            EXPECT_EQ(load(&b, "big.pcx", PCX_SOURCE_DISK), -1);
            EXPECT_EQ(b.pixels, nullptr);
            EXPECT_EQ(load(&b, "big.pcx", PCX_SOURCE_PAK), -7);
            EXPECT_EQ(b.pixels, nullptr);
        }
        std::filesystem::remove(dir + "/big.pcx");
    }
}

TEST_F(Pcx, MissingFilesAndUnknownSources)
{
    Bitmap b = {};
    EXPECT_EQ(pcx_read(&b, "none.pcx", PCX_SOURCE_DISK), -2);
    EXPECT_EQ(pcx_read(&b, "none.pcx", PCX_SOURCE_PAK), -7);
    EXPECT_EQ(pcx_read(&b, "none.pcx", 0), -5);
    EXPECT_EQ(pcx_read(&b, "none.pcx", 3), -5);
    EXPECT_EQ(b.pixels, nullptr);
}

}  // namespace
