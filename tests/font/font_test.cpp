// The bitmap font: loading (and refusing) font files built in the test,
// printing with every origin, the random shifts and the 8-bit base colour.
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "bitmap/sprites/sprites.h"
#include "font/font01.h"
#include "main/random.h"
#include "tests/font/font_fixture.h"

namespace {

// A small font file: letters of the given sizes, each filled with pixel
// value 0x100 + its number (0 in its top-left corner, to show the mask).
struct FontFile {
    // expectedBoxes repeats the height 9, gap 2 and blank 5 as plain numbers, so a change here
    // must be made there too.
    uint16_t height = 9, spaceWidth = 2, blankWidth = 5, bpp = 16;
    uint8_t colors = 0, baseColor = 0;
    // Each entry is a character, then its width and height. Its place in the list is the letter's
    // number, which the map stores for that character.
    std::vector<std::pair<uint8_t, std::pair<int, int>>> letters = {
        {'A', {3, 5}}, {'b', {4, 7}}, {'c', {2, 3}}};
    // Written as it stands, without a check against colors, so a test can announce more bytes than
    // it supplies.
    std::vector<uint8_t> palette;
};

// Low byte first, as the file format has it: 0x0102 becomes 02 01. Bits above the sixteenth are
// dropped.
void putWord(std::string* out, uint32_t value)
{
    *out += static_cast<char>(value & 0xFF);
    *out += static_cast<char>(value >> 8 & 0xFF);
}

void putLong(std::string* out, uint32_t value)
{
    // Low word first keeps all four bytes little-endian: 1000 becomes E8 03 00 00.
    putWord(out, value & 0xFFFF);
    putWord(out, value >> 16);
}

// Letter table and pixels are built side by side, then joined behind the header. The header takes
// 275 bytes (19 of fields and 256 of map), each table entry 8, then come pixels and palette. The
// refusal cases cut and patch files at these positions.
std::string fontBytes(const FontFile& layout)
{
    // Rounds bits up to whole bytes: 8 gives 1, 16 gives 2.
    const int bytes = (layout.bpp + 7) / 8;
    std::string table, buffer;
    // Counts pixels, not bytes, whatever the depth: the default letters start at 0, 15 and 43.
    uint32_t offset = 0;
    for (size_t n = 0; n < layout.letters.size(); ++n) {
        const auto [width, height] = layout.letters[n].second;
        putLong(&table, offset);
        putWord(&table, static_cast<uint32_t>(width));
        putWord(&table, static_cast<uint32_t>(height));
        for (int i = 0; i < width * height; ++i) {
            // An 8-bit font keeps just the low byte, the letter's number, so there letter 0 is
            // blank throughout while letters 1 and 2 hold 1s and 2s outside their corners.
            const uint32_t value = i == 0 ? 0 : static_cast<uint32_t>(0x100 + n);
            for (int b = 0; b < bytes; ++b)
                buffer += static_cast<char>(value >> (8 * b) & 0xFF);
        }
        offset += static_cast<uint32_t>(width * height);
    }
    std::string out;
    // This size is in bytes: the default letters have 49 pixels, so 98 at 16 bits.
    putLong(&out, static_cast<uint32_t>(buffer.size()));
    putWord(&out, 7);  // Width
    putWord(&out, layout.height);
    putWord(&out, layout.spaceWidth);
    putWord(&out, 11);  // Space Height
    putWord(&out, layout.blankWidth);
    putWord(&out, layout.bpp);
    out += static_cast<char>(layout.colors);
    out += static_cast<char>(layout.baseColor);
    out += static_cast<char>(layout.letters.size());
    // 0xFF stands for "no letter" because 255 is not below the letter count, which is 3 here.
    std::string map(256, static_cast<char>(0xFF));
    for (size_t n = 0; n < layout.letters.size(); ++n)
        map[layout.letters[n].first] = static_cast<char>(n);
    map['Z'] = static_cast<char>(layout.letters.size());  // a number not below Count: no letter
    out += map + table + buffer;
    out.append(layout.palette.begin(), layout.palette.end());
    return out;
}

class FontTest : public FontFixture {};

TEST_F(FontTest, LoadsHeaderLettersBufferAndPalette)
{
    FontFile layout;
    // Counts palette bytes, not colours: 6 is two entries of three bytes.
    layout.colors = 6;
    layout.palette = {1, 2, 3, 4, 5, 6};
    writeDosFile("test.fnt", fontBytes(layout));
    const int32_t blocksBefore = trackedBlocks();
    Font* font = nullptr;
    ASSERT_EQ(font_load(&font, "test.fnt"), 0);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(trackedBlocks(), blocksBefore + 4);  // Font, letters, buffer, palette
    const FontHeader& h = font->header;
    EXPECT_EQ(h.bufferSize, (3 * 5 + 4 * 7 + 2 * 3) * 2);
    EXPECT_EQ(h.width, 7);
    EXPECT_EQ(h.height, 9);
    EXPECT_EQ(h.spaceWidth, 2);
    EXPECT_EQ(h.spaceHeight, 11);
    EXPECT_EQ(h.blankWidth, 5);
    EXPECT_EQ(h.bpp, 16);
    EXPECT_EQ(h.colors, 6);
    EXPECT_EQ(h.count, 3);
    EXPECT_EQ(h.map[static_cast<uint8_t>('b')], 1);
    // The 3 x 5 pixels of letter 0 come first.
    EXPECT_EQ(font->letters[1].offset, 15);
    EXPECT_EQ(font->letters[1].width, 4);
    EXPECT_EQ(font->letters[1].height, 7);
    // Pixel 15 is the zero corner of letter 1, so 16 is the first that shows its value.
    EXPECT_EQ(reinterpret_cast<uint16_t*>(font->buffer)[16], 0x101);
    ASSERT_NE(font->palette, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(font->palette, font->palette + 6), layout.palette);
    font_free(font);
    EXPECT_EQ(trackedBlocks(), blocksBefore);
}

TEST_F(FontTest, LoadWithoutPaletteLogsItsSteps)
{
    writeDosFile("plain.fnt", fontBytes(FontFile{}));
    Font* font = nullptr;
    font_debugOn();
    const int32_t result = font_load(&font, "plain.fnt");
    // Switched off before the ASSERT, which could otherwise leave the test with font tracing still
    // on.
    font_debugOff();
    ASSERT_EQ(result, 0);
    EXPECT_EQ(font->palette, nullptr);
    // Compared whole, so the order of the steps counts as well. \xA4 is the n with tilde in code
    // page 437, and the empty string is the line feed that the message before it carries, kept by
    // loggedMessages.
    const std::vector<std::string> want = {
        "Load started.", " Cogiendo memoria...", " Abriendo file...", " Leyendo cabecera...",
        "Tama\xA4o buffer:  98", "Width:  7", "Height:  9", "Space Width:  2", "Space Height:  11", "Bpp:  16",
        "Colors:  0", "Base color:  0", "Count:  3", "Leyendo cabecera...OK2", "",
        "Memoria para letras...OK", "Memoria para buffer...OK", "Buffer, leido...OK", "Load finished OK (no palette)"};
    EXPECT_EQ(loggedMessages(" FONT (font\\font01"), want);
    font_free(font);
}

TEST_F(FontTest, FilesThatDoNotHoldWhatTheyAnnounceGiveMinusTwo)
{
    const std::string good = fontBytes(FontFile{});
    // Patches a copy of the good file with a little-endian long at a byte position; the good file
    // itself stays as it was for the next case.
    auto withLong = [&](size_t at, uint32_t value) {
        std::string bytes = good;
        for (int b = 0; b < 4; ++b)
            bytes[at + b] = static_cast<char>(value >> (8 * b) & 0xFF);
        return bytes;
    };
    FontFile withPalette;
    withPalette.colors = 12;
    withPalette.palette = {1, 2, 3};  // nine bytes short
    // Each case breaks one thing. 274 is one byte short of the header, and 275 + 8 * n is the
    // offset field of letter n. Letter 2 has 6 pixels, so from 44 it would need 50 of the 49; 43
    // is the last offset that fits. 0xFFFFFFFF serves as -1.
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"shorter than the header", good.substr(0, 274)},
        {"shorter than the letter table Count announces", good.substr(0, 275 + 8 * 2)},
        {"shorter than the buffer", good.substr(0, good.size() - 1)},
        {"a letter past the buffer", withLong(275 + 8 * 2, 44)},  // letter 2 (2x3) at pixel 44 of 49
        {"a letter before the buffer", withLong(275 + 8, 0xFFFFFFFF)},
        {"a negative buffer size", withLong(0, 0x80000000)},
        {"a buffer size past the file", withLong(0, 1000)},
        {"missing palette bytes", fontBytes(withPalette)},
    };
    const int32_t blocksBefore = trackedBlocks();
    for (const Case& c : cases) {
        writeDosFile("bad.fnt", c.bytes);
        Font* font = reinterpret_cast<Font*>(this);  // must come back null
        EXPECT_EQ(font_load(&font, "bad.fnt"), -2) << c.what;
        EXPECT_EQ(font, nullptr) << c.what;
        // Whatever stage refuses the file, the blocks taken up to then must have been given back.
        EXPECT_EQ(trackedBlocks(), blocksBefore) << c.what;
    }
    Font* font = nullptr;
    EXPECT_EQ(font_load(&font, "missing.fnt"), -2);
    EXPECT_EQ(font, nullptr);
    EXPECT_EQ(trackedBlocks(), blocksBefore);
}

// A 16-bit target of 40 x 30 pixels.
struct Target {
    std::vector<uint16_t> pixels = std::vector<uint16_t>(40 * 30, 0);
    // Points into pixels, which must therefore be declared first. A copied Target would still draw
    // on the pixels of the one it was copied from.
    Bitmap bitmap{reinterpret_cast<uint8_t*>(pixels.data()), nullptr, 16, 40, 30, 0};
    uint16_t at(int x, int y) const { return pixels[static_cast<size_t>(y * 40 + x)]; }
};

// Where each letter's rectangle should be, from the layout arithmetic:
// letters left to right, blank 5, gap 2; "Z" has no letter and no advance.
struct Box {
    int n, x, y, width, height;
};

// Origins 1 and 2 take x, y as the top left and top right corner, 3 and 4 as the bottom left and
// bottom right, 5 as the centre. The total width is added up first, because the right-hand and
// centred origins need it before the first letter can be placed.
std::vector<Box> expectedBoxes(const std::string& text, int x, int y, int origin)
{
    const int widths[3] = {3, 4, 2}, heights[3] = {5, 7, 3};
    int width = 0;
    for (char c : text)
        width += c == ' ' ? 5 : c == 'A' ? 3 + 2 : c == 'b' ? 4 + 2 : c == 'c' ? 2 + 2 : 0;
    // "AbZ c" is 5 + 6 + 0 + 5 + 4 = 20 wide, so with x at 37 it starts at 17. The gap after the
    // last letter is part of the width.
    if (origin == 2 || origin == 4)
        x -= width;
    // Both halves round down: "A b" is 16 wide, so 21, 14 becomes 13, 10. The height is the font's
    // 9, not that of the letters used.
    if (origin == 5) {
        x -= width / 2;
        y -= 9 / 2;
    }
    std::vector<Box> boxes;
    for (char c : text) {
        const int n = c == 'A' ? 0 : c == 'b' ? 1 : c == 'c' ? 2 : -1;
        if (c == ' ')
            x += 5;
        // Blanks have moved x by now; a character without a letter leaves it alone.
        if (n < 0)
            continue;
        // Each letter hangs up from y by its own height, so letters of different heights share
        // their bottom edge.
        const bool bottom = origin == 3 || origin == 4;
        boxes.push_back({n, x, bottom ? y - heights[n] : y, widths[n], heights[n]});
        x += widths[n] + 2;
    }
    return boxes;
}

void expectBoxes(const Target& target, const std::vector<Box>& boxes)
{
    // Visits the whole target, so stray pixels outside the boxes fail too, and boxes partly off
    // the edge need no clipping of their own.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            uint16_t want = 0;
            for (const Box& b : boxes)
                if (x >= b.x && x < b.x + b.width && y >= b.y && y < b.y + b.height &&
                    !(x == b.x && y == b.y))  // the corner pixel is 0: masked
                    want = static_cast<uint16_t>(0x100 + b.n);
            // ASSERT leaves this helper at the first wrong pixel; a misplaced text would otherwise
            // report pixel after pixel. The calling test still goes on.
            ASSERT_EQ(target.at(x, y), want) << "at " << x << "," << y;
        }
}

TEST_F(FontTest, PrintPlacesTheTextByItsOrigin)
{
    writeDosFile("print.fnt", fontBytes(FontFile{}));
    Font* font = nullptr;
    ASSERT_EQ(font_load(&font, "print.fnt"), 0);
    // In the last case b covers columns -3 to 0, so just its final column is seen, and the top two
    // rows of both letters are cut off.
    struct Case {
        const char* text;
        int x, y, origin;
    } cases[] = {
        {"AbZ c", 3, 2, 1},  {"AbZ c", 37, 2, 2}, {"Abc", 3, 20, 3}, {"cbA", 38, 28, 4},
        {"Ab c", 20, 15, 5}, {"A b", 21, 14, 5},  // origin 5: the gap after the last letter counts
        {"   c", 30, 10, 2}, {"bA", -3, -2, 1},   // blanks move the centring; clipped at the edges
    };
    for (const Case& c : cases) {
        // A failure in expectBoxes names just a pixel; this adds the text and origin it belongs
        // to.
        SCOPED_TRACE(std::string(c.text) + " origin " + std::to_string(c.origin));
        Target target;
        font_print(font, &target.bitmap, static_cast<int16_t>(c.x), static_cast<int16_t>(c.y), c.text, c.origin,
                   SPRITE_MASK);
        expectBoxes(target, expectedBoxes(c.text, c.x, c.y, c.origin));
    }
    Target untouched;
    font_print(font, &untouched.bitmap, 5, 5, "Abc", 6, SPRITE_MASK);  // refused by sprite_put
    expectBoxes(untouched, {});
    font_free(font);
}

TEST_F(FontTest, LettersThatCannotBeDrawnAreSkipped)
{
    FontFile layout;
    layout.bpp = 8;
    writeDosFile("byte.fnt", fontBytes(layout));
    Font* font = nullptr;
    ASSERT_EQ(font_load(&font, "byte.fnt"), 0);
    Target target;
    font_debugOn();
    // The b has a letter but the wrong depth for this target, the Z has no letter at all; neither
    // may leave a pixel.
    font_print(font, &target.bitmap, 5, 5, "bZ", SPRITE_TOP_LEFT, SPRITE_SOLID);  // 8-bit letters, 16-bit target
    font_debugOff();
    expectBoxes(target, {});
    // 90 is the code of Z. The b that could not be drawn leaves no line in the log.
    const std::vector<std::string> want = {"print started.", "No hay sprite para la letra:  90", "print finished."};
    EXPECT_EQ(loggedMessages(" FONT (font\\font01"), want);
    font_free(font);
}

TEST_F(FontTest, ShakeMovesTheTextAndJitterEachLetter)
{
    writeDosFile("shake.fnt", fontBytes(FontFile{}));
    Font* font = nullptr;
    ASSERT_EQ(font_load(&font, "shake.fnt"), 0);

    randState = 77;
    // Plays the draws ahead from the same seed: the vertical shift comes first, then the
    // horizontal. Swapping the two would predict the wrong place.
    const int dy = intro_rand() % 4, dx = intro_rand() % 4;
    randState = 77;
    Target shaken;
    font_printShake(font, &shaken.bitmap, 5, 6, "Ab", 1, SPRITE_MASK, 256 + 4);  // amount taken mod 256
    expectBoxes(shaken, expectedBoxes("Ab", 5 + dx, 6 + dy, 1));

    randState = 99;
    // Jitter starts from the unshifted layout and takes a new pair of draws for each letter, again
    // vertical first, so a letter's shift does not carry over to the next.
    std::vector<Box> boxes = expectedBoxes("Ab", 5, 6, 1);
    for (Box& b : boxes) {
        b.y += intro_rand() % 3;
        b.x += intro_rand() % 3;
    }
    randState = 99;
    Target jittered;
    font_printJitter(font, &jittered.bitmap, 5, 6, "Ab", 1, SPRITE_MASK, 3);
    expectBoxes(jittered, boxes);

    const uint32_t state = randState;  // no shift, no draw, once the call is over
    Target still;
    font_print(font, &still.bitmap, 5, 6, "Ab", 1, SPRITE_MASK);
    // 256 comes to 0, which means no shift. It lands exactly on the text printed before, so one
    // set of boxes describes both.
    font_printShake(font, &still.bitmap, 5, 6, "Ab", 1, SPRITE_MASK, 256);
    expectBoxes(still, expectedBoxes("Ab", 5, 6, 1));
    EXPECT_EQ(randState, state);
    font_free(font);
}

TEST_F(FontTest, BaseColourMovesAnEightBitFont)
{
    FontFile layout;
    layout.bpp = 8;
    layout.colors = 6;
    layout.palette = {10, 11, 12, 20, 21, 22};
    writeDosFile("eight.fnt", fontBytes(layout));
    Font* font = nullptr;
    ASSERT_EQ(font_load(&font, "eight.fnt"), 0);
    // Kept to compare with after the base is set and again after it is cleared.
    const std::vector<uint8_t> before(font->buffer, font->buffer + font->header.bufferSize);
    std::vector<uint8_t> palette(768, 0);
    font_setBase(font, 200, palette.data());
    EXPECT_EQ(font->header.baseColor, 200);
    // Entry 200 starts at byte 600, three bytes to an entry. Two colours fill 600 to 605, and the
    // bytes on either side must stay 0.
    EXPECT_EQ(std::vector<uint8_t>(palette.begin() + 600, palette.begin() + 606), layout.palette);
    EXPECT_EQ(palette[599], 0);
    EXPECT_EQ(palette[606], 0);
    // Zero pixels stay 0 so that the mask still works; the others move with the palette, 1 to 201
    // and 2 to 202.
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(font->buffer[i], before[i] ? static_cast<uint8_t>(before[i] + 200) : 0);
    font_clearBase(font);
    EXPECT_EQ(font->header.baseColor, 0);
    // Clearing must undo the shift exactly, pixel for pixel.
    EXPECT_EQ(std::vector<uint8_t>(font->buffer, font->buffer + font->header.bufferSize), before);

    std::vector<uint8_t> edge(768, 0);
    // Entry 255 starts at byte 765 of 768, so the second colour has no room and must not be
    // written.
    font_setBase(font, 255, edge.data());  // only the three bytes of entry 255 fit
    EXPECT_EQ(std::vector<uint8_t>(edge.begin() + 765, edge.end()), (std::vector<uint8_t>{10, 11, 12}));
    font_free(font);

    writeDosFile("deep.fnt", fontBytes(FontFile{}));
    ASSERT_EQ(font_load(&font, "deep.fnt"), 0);
    // Compared after the call, because the header alone would not show pixels that had been
    // shifted.
    const std::vector<uint8_t> deep(font->buffer, font->buffer + font->header.bufferSize);
    font_setBase(font, 9, palette.data());  // not an 8-bit font: nothing
    EXPECT_EQ(font->header.baseColor, 0);
    EXPECT_EQ(std::vector<uint8_t>(font->buffer, font->buffer + font->header.bufferSize), deep);
    font_free(font);
}

}  // namespace
