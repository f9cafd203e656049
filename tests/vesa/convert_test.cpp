// Pixel-format conversion: each conversion's edge values, in place and not,
// and the doubling of small pictures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/dos.h"
#include "tests/pc/machine/machine_fixture.h"
#include "vesa/convert.h"
#include "vesa/vesa01.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Convert = void (*)(uint8_t*, const uint8_t*, uint32_t);

// Low byte first, as the conversions read and write pixels: 7FFFh becomes FFh, 7Fh.
Bytes words(std::initializer_list<uint16_t> values)
{
    Bytes b;
    for (uint16_t v : values) { b.push_back(uint8_t(v)); b.push_back(uint8_t(v >> 8)); }
    return b;
}

// Both sides are kept as bytes, since the pixel sizes differ: the source's length is the count
// passed to the conversion, the expected length is what it must write.
struct Case {
    const char* what;
    Convert convert;
    Bytes source;
    Bytes expected;
};

// For 15 to 16 bits, red and green move up one and blue stays: 7FFFh gives FFC0h | 1Fh = FFDFh,
// green's new lowest bit being 0. The 32-bit sources are blue, green, red and an ignored byte:
// 08h, 04h, 08h keeps 1 in each channel, so 1 + 20h + 800h = 0821h. At 15 bits 08h, 10h, F8h gives
// 1 + 40h + 7C00h = 7C41h.
const Case cases[] = {
    {"15to16 white loses no bit but green's lowest", convert15to16, words({0x7FFF}), words({0xFFDF})},
    {"15to16 blue stays", convert15to16, words({0x001F}), words({0x001F})},
    {"15to16 drops bit 15", convert15to16, words({0x8000}), words({0x0000})},
    {"15to16 red and green move up", convert15to16, words({0x7C00, 0x03E0, 0x0421}), words({0xF800, 0x07C0, 0x0841})},
    {"16to15 white keeps all but green's lowest bit", convert16to15, words({0xFFFF}), words({0x7FFF})},
    {"16to15 blue stays", convert16to15, words({0x001F}), words({0x001F})},
    {"16to15 green's lowest bit goes", convert16to15, words({0x0020, 0x0040}), words({0x0000, 0x0020})},
    {"16to15 red moves down", convert16to15, words({0xF800, 0x0800}), words({0x7C00, 0x0400})},
    {"32to16 white", convert32to16, {0xFF, 0xFF, 0xFF, 0x00}, words({0xFFFF})},
    {"32to16 drops the low bits", convert32to16, {0x07, 0x03, 0x07, 0x00}, words({0x0000})},
    {"32to16 keeps the top bits", convert32to16, {0x08, 0x04, 0x08, 0xAA}, words({0x0821})},
    {"32to15 white", convert32to15, {0xFF, 0xFF, 0xFF, 0x00}, words({0x7FFF})},
    {"32to15 drops the low bits", convert32to15, {0x07, 0x07, 0x07, 0xFF}, words({0x0000})},
    {"32to15 each channel", convert32to15, {0x08, 0x10, 0xF8, 0x00}, words({0x7C41})},
    {"32to24 drops the fourth byte", convert32to24, {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 5, 6, 7}},
};

TEST(Convert, EdgeValues)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Apart: nothing written past the converted size.
        Bytes out(c.expected.size() + 4, 0xEE);
        // The count is the source's size in bytes, not in pixels and not the converted size.
        c.convert(out.data(), c.source.data(), uint32_t(c.source.size()));
        EXPECT_EQ(Bytes(out.begin(), out.begin() + long(c.expected.size())), c.expected);
        // The four filler bytes behind the result must survive.
        EXPECT_EQ(Bytes(out.begin() + long(c.expected.size()), out.end()), Bytes(4, 0xEE));
        // In place.
        Bytes place = c.source;
        // No converted pixel is larger than its source, so the result fits over it. Only the
        // converted part is compared; what remains behind a shorter result is left open.
        c.convert(place.data(), place.data(), uint32_t(place.size()));
        EXPECT_EQ(Bytes(place.begin(), place.begin() + long(c.expected.size())), c.expected);
    }
}

TEST(Convert, ZeroBytesWriteNothing)
{
    for (Convert convert : {convert15to16, convert16to15, convert32to24, convert32to16, convert32to15}) {
        Bytes out(4, 0xEE), source(4, 0x12);
        // Valid buffers with a count of 0, so that a loop that runs once before testing its count
        // would show.
        convert(out.data(), source.data(), 0);
        EXPECT_EQ(out, Bytes(4, 0xEE));
    }
}

// The doubled picture, worked out pixel by pixel.
Bytes doubled(const Bytes& source, int width, int height, int bytesPerPixel)
{
    Bytes out;
    // Halving the output coordinates rounds down, so each source pixel serves a 2 by 2 block. For
    // 3x2 at one byte, output (5, 3) comes from (2, 1), index 1 * 3 + 2 = 5.
    for (int y = 0; y < 2 * height; ++y)
        for (int x = 0; x < 2 * width; ++x)
            for (int b = 0; b < bytesPerPixel; ++b)
                out.push_back(source[size_t(((y / 2) * width + x / 2) * bytesPerPixel + b)]);
    return out;
}

TEST(Convert, DoublingInBothDirections)
{
    // Odd widths and heights, a single pixel and each pixel size from 1 to 4 bytes, then a full
    // 320x240 frame.
    struct Size {
        int width, height, bytesPerPixel;
    } sizes[] = {{1, 1, 3}, {3, 2, 1}, {2, 3, 4}, {3, 2, 2}, {5, 4, 2}, {320, 240, 2}};
    for (const Size& s : sizes) {
        SCOPED_TRACE(testing::Message() << s.width << "x" << s.height << "x" << s.bytesPerPixel);
        Bytes source(size_t(s.width * s.height * s.bytesPerPixel));
        // 37 is odd, so any 256 bytes in a row all differ (11, 48, 85, ...) and a misplaced pixel
        // is seen.
        for (size_t i = 0; i < source.size(); ++i) source[i] = uint8_t(i * 37 + 11);
        Bytes expected = doubled(source, s.width, s.height, s.bytesPerPixel);
        Bytes out(expected.size() + 8, 0xEE);
        if (s.bytesPerPixel == 2)
            convert2x16(out.data(), source.data(), s.width, s.height);
        else
            convert2x(out.data(), source.data(), s.width, s.height, s.bytesPerPixel);
        EXPECT_EQ(Bytes(out.begin(), out.end() - 8), expected);
        // Eight filler bytes catch a write past the last doubled line.
        EXPECT_EQ(Bytes(out.end() - 8, out.end()), Bytes(8, 0xEE));
        if (s.bytesPerPixel == 2) {   // convert2x hands 2-byte pixels over
            Bytes again(expected.size());
            convert2x(again.data(), source.data(), s.width, s.height, 2);
            EXPECT_EQ(again, expected);
        }
    }
}

}  // namespace

namespace {

// Bit 0 of the kernel's flag word makes the conversions log.
TEST(Convert, LogLinesFollowTheKernelsLogFlag)
{
    std::string dir = test_machine();
    // The counts below need a log that holds this test's lines only.
    dos_remove("debug.log");
    // The 32 bytes are just enough for both doublings: 2x1 at 4 bytes becomes 4x2x4, and 2x2 at 2
    // bytes becomes 4x4x2. Each reads exactly the 8 source bytes.
    uint8_t pixels[8] = {}, out[32];
    convert32to16(out, pixels, 8);   // flag clear: no line
    VESA_setFlag(kVesaLog | kVesaEmulate);
    convert15to16(out, pixels, 8);
    convert32to24(out, pixels, 8);
    convert32to16(out, pixels, 8);
    convert32to15(out, pixels, 8);
    convert2x(out, pixels, 2, 1, 4);
    convert2x16(out, pixels, 2, 2);
    // The emulate bit goes first, while logging is still on, so that unsetting a flag can leave
    // its line.
    VESA_unsetFlag(kVesaEmulate);
    EXPECT_EQ(vesaFlags, kVesaLog);   // the other bit stays
    VESA_unsetFlag(kVesaLog);
    EXPECT_EQ(vesaFlags, 0);
    std::string log = read_file(dir + "/debug.log");
    // Looks for each text anywhere in the log; their order is not checked.
    for (const char* line : {"convert15to16 transforming now!", "convert32to24 transforming now!", "convert32to15 transforming now!",
                             "(Resolucion X) Xsize:", "(Resolucion Y) Ysize:", "Bytes:", "Flag set:", "Flag unset:", "vesa\\convert"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    size_t lines = 0;
    for (size_t at = log.find("convert32to16"); at != std::string::npos; at = log.find("convert32to16", at + 1)) ++lines;
    // The one mention comes from the call made with the flag set. A second would mean that the
    // earlier call, with the flag clear, logged as well.
    EXPECT_EQ(lines, 1u);
    size_t widths = 0;
    for (size_t at = log.find("Xsize:"); at != std::string::npos; at = log.find("Xsize:", at + 1)) ++widths;
    EXPECT_EQ(widths, 2u);   // once by convert2x, once by convert2x16
}

}  // namespace
