// The display pictures: glyphs, text cells and colours, blink, cursor, the
// CRT controller's start address, preset row scan and split screen, the
// monochrome screen and graphics scan-outs at each depth.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "pc/display/render.h"

namespace {

constexpr int64_t kFrame = 1000000 / 70 + 1;  // a time inside refresh n is n * kFrame

uint32_t eightBit(int six) { return uint32_t(six * 4 + six / 16); }
uint32_t colourOf(int r, int g, int b) { return eightBit(r) << 16 | eightBit(g) << 8 | eightBit(b); }

// A DAC where entry i is (i, 63 - i, i / 2) and an attribute palette that
// maps colour c to DAC entry 40 + c, so every text colour is distinct.
VgaState testVga() {
    VgaState vga{};
    for (int i = 0; i < 256; ++i) {
        vga.dac[i][0] = uint8_t(i & 63);
        vga.dac[i][1] = uint8_t(63 - (i & 63));
        vga.dac[i][2] = uint8_t((i & 63) / 2);
    }
    for (int c = 0; c < 16; ++c) vga.attributePalette[c] = uint8_t(40 + c);
    vga.crtc[0x18] = 0xFF;  // line compare 3FFh: no split
    vga.crtc[0x07] = 0x10;
    vga.crtc[0x09] = 0x40 | 0x0F;
    vga.crtc[0x0A] = 0x20;  // cursor off unless a test turns it on
    return vga;
}
uint32_t textColour(int c) {
    int i = (40 + c) & 63;
    return colourOf(i, 63 - i, i / 2);
}

struct TextMemory {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(kTextMemoryWords * 2, 0);
    void put(int row, int column, uint8_t character, uint8_t attribute) {
        bytes[(row * 80 + column) * 2] = character;
        bytes[(row * 80 + column) * 2 + 1] = attribute;
    }
    // Memory row r: one white full block, in column r.
    void markRows(int rows) {
        for (int r = 0; r < rows; ++r) put(r, r, 0xDB, 0x0F);
    }
};
uint32_t pixel(const Picture& p, int x, int y) { return p.pixels[size_t(y) * p.width + x]; }

TEST(Glyphs, BlockAndBlankCharactersHaveTheirShapes) {
    struct Case { uint8_t character; uint8_t top, bottom; } cases[] = {
        {0x00, 0x00, 0x00}, {0x20, 0x00, 0x00}, {0xFF, 0x00, 0x00},
        {0xDB, 0xFF, 0xFF}, {0xDF, 0xFF, 0x00}, {0xDC, 0x00, 0xFF},
    };
    for (const Case& c : cases) {
        for (int line = 0; line < 16; ++line)
            EXPECT_EQ(kGlyphs[c.character][line], line < 8 ? c.top : c.bottom)
                << "character " << int(c.character) << " line " << line;
    }
    // Letters and the screen glyphs (smiley, house) have ink.
    for (uint8_t character : {uint8_t('A'), uint8_t(0x01), uint8_t(0x7F)}) {
        int ink = 0;
        for (int line = 0; line < 16; ++line) ink += kGlyphs[character][line] != 0;
        EXPECT_GT(ink, 3) << int(character);
    }
}

TEST(TextRenderer, CellColoursAndTheNinthColumn) {
    VgaState vga = testVga();
    TextMemory memory;
    memory.put(2, 3, 0xDF, 0x1E);  // upper half block, yellow on blue: line graphics
    memory.put(4, 7, 0xB1, 0x4A);  // medium shade: not line graphics
    Picture picture;
    render_text(vga, memory.bytes.data(), 0, &picture);
    ASSERT_EQ(picture.width, 720);
    ASSERT_EQ(picture.height, 400);
    for (int x = 0; x < 9; ++x) {
        EXPECT_EQ(pixel(picture, 3 * 9 + x, 2 * 16 + 0), textColour(14)) << x;
        EXPECT_EQ(pixel(picture, 3 * 9 + x, 2 * 16 + 7), textColour(14)) << x;
        EXPECT_EQ(pixel(picture, 3 * 9 + x, 2 * 16 + 8), textColour(1)) << x;
    }
    // The shade's ninth column stays background even on lines whose eighth
    // pixel is ink.
    int inkLines = 0;
    for (int line = 0; line < 16; ++line) {
        uint8_t bits = kGlyphs[0xB1][line];
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(pixel(picture, 7 * 9 + x, 4 * 16 + line),
                      (bits & (0x80 >> x)) ? textColour(10) : textColour(4));
        inkLines += bits & 1;
        EXPECT_EQ(pixel(picture, 7 * 9 + 8, 4 * 16 + line), textColour(4));
    }
    EXPECT_GT(inkLines, 0);
    // Untouched cells: character 0 on attribute 0.
    EXPECT_EQ(pixel(picture, 700, 390), textColour(0));
}

TEST(TextRenderer, AttributeBitSevenBlinksTheForeground) {
    VgaState vga = testVga();
    TextMemory memory;
    memory.put(0, 0, 0xDB, 0x9E);  // blinking yellow on blue (background 1, not 9)
    Picture on, off, onAgain;
    render_text(vga, memory.bytes.data(), 15 * kFrame, &on);
    render_text(vga, memory.bytes.data(), 16 * kFrame, &off);
    render_text(vga, memory.bytes.data(), 32 * kFrame, &onAgain);
    EXPECT_EQ(pixel(on, 0, 0), textColour(14));
    EXPECT_EQ(pixel(off, 0, 0), textColour(1));
    EXPECT_EQ(pixel(onAgain, 0, 0), textColour(14));
}

TEST(TextRenderer, CursorShapeAndPosition) {
    struct Case { uint8_t start, end; int row, column; int64_t time; bool shown; } cases[] = {
        {13, 14, 5, 10, 0, true},
        {0, 15, 24, 79, 7 * kFrame, true},
        {13, 14, 5, 10, 8 * kFrame, false},   // blink phase off
        {13 | 0x20, 14, 5, 10, 0, false},     // cursor disabled
        {14, 13, 5, 10, 0, false},            // start after end
    };
    for (const Case& c : cases) {
        VgaState vga = testVga();
        TextMemory memory;
        memory.put(c.row, c.column, ' ', 0x2C);  // light red on green
        vga.crtc[0x0A] = c.start;
        vga.crtc[0x0B] = c.end;
        int location = c.row * 80 + c.column;
        vga.crtc[0x0E] = uint8_t(location >> 8);
        vga.crtc[0x0F] = uint8_t(location);
        Picture picture;
        render_text(vga, memory.bytes.data(), c.time, &picture);
        for (int line = 0; line < 16; ++line) {
            bool cursorLine = c.shown && line >= (c.start & 0x1F) && line <= c.end;
            for (int x = 0; x < 9; ++x)
                ASSERT_EQ(pixel(picture, c.column * 9 + x, c.row * 16 + line),
                          cursorLine ? textColour(12) : textColour(2))
                    << int(c.start) << " line " << line;
        }
    }
}

// Memory row shown at scan line y, by the column of its block.
int memoryRowAt(const Picture& picture, int y) {
    for (int r = 0; r < 30; ++r)
        if (pixel(picture, r * 9, y) == textColour(15)) return r;
    return -1;
}

TEST(TextRenderer, StartAddressPresetRowScanAndLineCompare) {
    struct Case {
        int startAddress, presetRowScan, lineCompare;
        int y, row;
    } cases[] = {
        {0, 0, 0x3FF, 0, 0},      {0, 0, 0x3FF, 399, 24},
        {80, 0, 0x3FF, 0, 1},     {80, 0, 0x3FF, 399, 25},
        {80, 5, 0x3FF, 10, 1},    {80, 5, 0x3FF, 11, 2},      // upper area shifted up
        {80, 5, 383, 383, 25},    {80, 5, 383, 384, 0},       // split: row 0 at the bottom
        {80, 5, 383, 399, 0},     {160, 15, 383, 0, 2},       // unshifted after the split
        {160, 15, 383, 1, 3},     {0, 0, 0x1FF, 399, 24},     // line compare bit 9 clear
        {0, 0, 0x100, 0x100, 16}, {0, 0, 0x100, 0x101, 0},    // bit 8 only
        {0, 0, 0x100, 0x111, 1},
    };
    TextMemory memory;
    memory.markRows(30);
    for (const Case& c : cases) {
        VgaState vga = testVga();
        vga.crtc[0x0C] = uint8_t(c.startAddress >> 8);
        vga.crtc[0x0D] = uint8_t(c.startAddress);
        vga.crtc[0x08] = uint8_t(c.presetRowScan);
        vga.crtc[0x18] = uint8_t(c.lineCompare);
        vga.crtc[0x07] = uint8_t(c.lineCompare & 0x100 ? 0x10 : 0);
        vga.crtc[0x09] = uint8_t(0x0F | (c.lineCompare & 0x200 ? 0x40 : 0));
        Picture picture;
        render_text(vga, memory.bytes.data(), 0, &picture);
        EXPECT_EQ(memoryRowAt(picture, c.y), c.row)
            << "start " << c.startAddress << " preset " << c.presetRowScan << " compare "
            << c.lineCompare << " y " << c.y;
    }
}

TEST(TextRenderer, LineCompareTakesItsHighBitsFromTheOverflowRegisters) {
    struct Case { uint8_t low, overflow, maximumScanLine; uint16_t lineCompare; } cases[] = {
        {0x7F, 0x10, 0x0F, 383}, {0xFF, 0x10, 0x4F, 0x3FF}, {0x00, 0xEF, 0xBF, 0x000},
        {0x12, 0x00, 0x40, 0x212}, {0x34, 0x1F, 0x00, 0x134},
    };
    for (const Case& c : cases) {
        VgaState vga{};
        vga.crtc[0x18] = c.low;
        vga.crtc[0x07] = c.overflow;
        vga.crtc[0x09] = c.maximumScanLine;
        EXPECT_EQ(render_lineCompare(vga), c.lineCompare);
    }
}

TEST(TextRenderer, GlyphLinesFollowThePresetRowScan) {
    VgaState vga = testVga();
    vga.crtc[0x08] = 4;
    vga.crtc[0x18] = 0x7F;  // 383
    vga.crtc[0x07] = 0x10;
    vga.crtc[0x09] = 0x0F;
    TextMemory memory;
    memory.put(0, 0, 0xDF, 0x0F);  // upper half, row 0: at the top shifted, at the bottom whole
    Picture picture;
    render_text(vga, memory.bytes.data(), 0, &picture);
    for (int y = 0; y < 12; ++y) EXPECT_EQ(pixel(picture, 0, y), textColour(y < 4 ? 15 : 0)) << y;
    for (int y = 384; y < 400; ++y) EXPECT_EQ(pixel(picture, 0, y), textColour(y < 392 ? 15 : 0)) << y;
    // Row 0 at scan line 0 with preset 4 starts inside the cell: only the
    // last four ink lines of row 0 show.
    EXPECT_EQ(render_textScanLine(vga, 0).glyphLine, 4);
    EXPECT_EQ(render_textScanLine(vga, 384).glyphLine, 0);
    EXPECT_EQ(render_textScanLine(vga, 384).address, 0);
}

TEST(MonoRenderer, Attributes) {
    const uint32_t black = 0;
    uint32_t normal = render_monoColour(0x07, true), bright = render_monoColour(0x0F, true);
    ASSERT_NE(normal, black);
    ASSERT_NE(bright, normal);
    struct Case { uint8_t character, attribute; int line; uint32_t expected; } cases[] = {
        {0xDB, 0x07, 0, normal},  {0x20, 0x07, 0, black},  {0xDB, 0x0F, 3, bright},
        {0xDB, 0x70, 0, black},   {0x20, 0x70, 0, normal}, {0x20, 0x01, 15, normal},
        {0x20, 0x01, 14, black},  {0xDB, 0x00, 0, black},  {0xDB, 0x88, 0, black},
        {0x20, 0x09, 15, bright},
    };
    std::vector<uint8_t> memory(4000, 0);
    for (size_t i = 0; i < std::size(cases); ++i) {
        memory[i * 2] = cases[i].character;
        memory[i * 2 + 1] = cases[i].attribute;
    }
    Picture picture;
    render_mono(memory.data(), 0, &picture);
    ASSERT_EQ(picture.width, 720);
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(pixel(picture, int(i) * 9 + 4, cases[i].line), cases[i].expected) << i;
}

// Every 2-byte pixel value: each component's top bits repeated below it.
TEST(GraphicsRenderer, EveryWordPixelValue) {
    VgaState vga = testVga();
    std::vector<uint8_t> bytes(0x20000);
    for (uint32_t v = 0; v < 0x10000; ++v) {
        bytes[v * 2] = uint8_t(v);
        bytes[v * 2 + 1] = uint8_t(v >> 8);
    }
    auto five = [](uint32_t c) { return c << 3 | c >> 2; };
    auto six = [](uint32_t c) { return c << 2 | c >> 4; };
    for (int bits : {15, 16}) {
        Scanout scanout{true, bytes.data(), 256, 256, bits, 512};
        Picture picture;
        render_graphics(vga, scanout, &picture);
        int wrong = 0;
        for (uint32_t v = 0; v < 0x10000; ++v) {
            uint32_t expected = bits == 16 ? five(v >> 11 & 31) << 16 | six(v >> 5 & 63) << 8 | five(v & 31)
                                           : five(v >> 10 & 31) << 16 | five(v >> 5 & 31) << 8 | five(v & 31);
            wrong += picture.pixels[v] != expected;
        }
        EXPECT_EQ(wrong, 0) << bits;
    }
}

TEST(GraphicsRenderer, EachDepthAtItsScanLine) {
    VgaState vga = testVga();
    struct Case {
        int bits, bytesPerLine;
        std::vector<uint8_t> bytes;  // 2x2 pixels, rows bytesPerLine apart
        uint32_t expected[4];
    } cases[] = {
        {8, 4, {7, 63, 0, 0, 200, 1, 0, 0},
         {colourOf(7, 56, 3), colourOf(63, 0, 31), colourOf(200 & 63, 63 - (200 & 63), (200 & 63) / 2),
          colourOf(1, 62, 0)}},
        {15, 6, {0x00, 0x7C, 0xE0, 0x03, 0, 0, 0x1F, 0x00, 0x10, 0x42, 0, 0},
         {0xFF0000, 0x00FF00, 0x0000FF, 0x848484}},
        {16, 4, {0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00, 0x10, 0x84},
         {0xFF0000, 0x00FF00, 0x0000FF, 0x848284}},
        {32, 12, {0x56, 0x34, 0x12, 0x00, 0xFF, 0xFF, 0xFF, 0x00, 0, 0, 0, 0,
                  0x00, 0x00, 0x80, 0x00, 0x01, 0x02, 0x03, 0x00, 0, 0, 0, 0},
         {0x123456, 0xFFFFFF, 0x800000, 0x030201}},
    };
    for (const Case& c : cases) {
        Scanout scanout{true, c.bytes.data(), 2, 2, c.bits, c.bytesPerLine};
        Picture picture;
        render_graphics(vga, scanout, &picture);
        ASSERT_EQ(picture.width, 2);
        ASSERT_EQ(picture.height, 2);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(picture.pixels[i], c.expected[i]) << c.bits << " " << i;
    }
}

}  // namespace
