// The text-screen monitor, checked on the cells of text memory.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <vector>

#include "debug/monitor.h"
#include "tests/debug/screen.h"
#include "tests/pc/machine/machine_fixture.h"

namespace {

// Checks the text-screen routines by reading back characters and attributes from text memory,
// along with the memory copy and the line editor. The fixture selects the monochrome screen, fills
// it with dots of attribute 00h and sets colours 7 on 0, so a cell written with the normal
// attribute 07h differs from an untouched one. The colour calls also rebuild the attribute, which
// discards one left by an earlier test. Box and message tests describe the result as rows of
// characters and attribute letters, turned into real frame characters by withStyle() and compared
// by expectPicture(). Tests that wait for keys must queue them with typeKeys() before the call.
class Monitor : public ::testing::Test {
protected:
    void SetUp() override {
        test_machine();
        mon_useHercules();
        test_fillScreen(kMonoTextAddress, '.', 0x00);
        mon_setForeground(7);
        mon_setBackground(0);
    }
};

// What a screen of '.' / 00h looks like after an operation: rows of
// characters and rows of attributes ('.' 00h, 'n' 07h, 'B' 4Eh, 's' 01h).
void expectPicture(const std::vector<std::string>& characters, const std::vector<std::string>& attributes,
                   const char* what) {
    // Only the cells covered by the picture are compared, from the top left corner of the screen.
    // The attribute picture must be at least as large as the character picture, since it is
    // indexed with the same row and column.
    for (size_t row = 0; row < characters.size(); ++row)
        for (size_t column = 0; column < characters[row].size(); ++column) {
            uint8_t* cell = test_cell(kMonoTextAddress, int(column), int(row));
            EXPECT_EQ(cell[0], uint8_t(characters[row][column])) << what << " at " << column << "," << row;
            // Dots, and letters without a case below, stand for attribute 00h.
            uint8_t attribute = 0;
            switch (attributes[row][column]) {
            case 'n': attribute = 0x07; break;
            case 'B': attribute = 0x4E; break;
            case 's': attribute = 0x01; break;
            }
            EXPECT_EQ(cell[1], attribute) << what << " attribute at " << column << "," << row;
        }
}

// The result is the number of characters written, or -1 for a start outside the screen. "hello" at
// 78,3 starts at cell 3 * 80 + 78 = 318 and ends at 322, so its last three letters are on row 4.
// At 79,24 only cell 1999 is left and one letter fits. Control characters such as the line feed
// are stored as they are and do not move the position.
TEST_F(Monitor, PrintWritesFromTheCellOnAndRunsIntoTheNextRow) {
    struct Case {
        int column, row;
        const char* text;
        int result;
        int firstColumn, firstRow;  // where the text starts, when written
    } cases[] = {
        {0, 0, "abc", 3, 0, 0},       {78, 3, "hello", 5, 78, 3},  {79, 24, "xyz", 1, 79, 24},  // stops at the end
        {40, 10, "\n\x01", 2, 40, 10}, {80, 0, "no", -1, 0, 0},    {0, 25, "no", -1, 0, 0},
        {-1, 0, "no", -1, 0, 0},      {0, -1, "no", -1, 0, 0},    {5, 5, "", 0, 5, 5},
    };
    for (const Case& c : cases) {
        test_fillScreen(kMonoTextAddress, '.', 0x00);
        EXPECT_EQ(mon_print(c.column, c.row, c.text), c.result) << c.column << "," << c.row;
        int written = 0;
        // Walks the whole screen as one run of 2000 cells, so a stray write anywhere fails, also
        // after a refused call.
        for (int cell = 0; cell < 2000; ++cell) {
            uint8_t* at = test_cell(kMonoTextAddress, cell % 80, cell / 80);
            int index = cell - (c.firstRow * 80 + c.firstColumn);
            bool inText = c.result > 0 && index >= 0 && index < c.result;
            EXPECT_EQ(at[0], inText ? uint8_t(c.text[index]) : '.') << c.text << " cell " << cell;
            EXPECT_EQ(at[1], inText ? 0x07 : 0x00) << c.text << " cell " << cell;
            written += inText;
        }
        // Confirms that the expected text lay wholly on the screen; otherwise the loop would have
        // compared fewer cells than the result claims.
        EXPECT_EQ(written, c.result < 0 ? 0 : c.result);
    }
}

// The result counts the cells from the start column to column 79, blanks included, and does not
// depend on the text: column 70 gives 10 for twenty letters, column 5 gives 75 for an empty text.
TEST_F(Monitor, LineWritesUpToColumn79AndBlanksTheRest) {
    struct Case {
        int column, row;
        const char* text;
        int result;
        std::string row0;  // the row afterwards
    } cases[] = {
        {70, 3, "abcdefghijklmnopqrst", 10, std::string(70, '.') + "abcdefghij"},
        {5, 3, "", 75, std::string(5, '.') + std::string(75, ' ')},
        {0, 3, "ab", 80, "ab" + std::string(78, ' ')},
        {79, 3, "xy", 1, std::string(79, '.') + "x"},
    };
    for (const Case& c : cases) {
        test_fillScreen(kMonoTextAddress, '.', 0x00);
        EXPECT_EQ(mon_line(c.column, c.row, c.text), c.result);
        EXPECT_EQ(test_rowText(kMonoTextAddress, c.row), c.row0);
        // The text must not run into the next row, unlike that of mon_print.
        EXPECT_EQ(test_rowText(kMonoTextAddress, c.row + 1), std::string(80, '.'));
        // In the cases with short texts column 79 is a blank, so this shows that the blanks get
        // the current attribute too.
        EXPECT_EQ(test_cell(kMonoTextAddress, 79, c.row)[1], 0x07);
    }
}

TEST_F(Monitor, ColoursMakeTheAttributeAndSetAttributeLeavesTheColours) {
    // The setters return the value they replace, here the fixture's 7 and 0. The attribute is
    // background * 16 + foreground: 4 and 14 give 4Eh.
    EXPECT_EQ(mon_setForeground(14), 7);
    EXPECT_EQ(mon_setBackground(4), 0);
    mon_print(0, 0, "a");
    EXPECT_EQ(test_cell(kMonoTextAddress, 0, 0)[1], 0x4E);
    EXPECT_EQ(mon_setAttribute(0x70), 0x4E);
    mon_print(1, 0, "b");
    EXPECT_EQ(test_cell(kMonoTextAddress, 1, 0)[1], 0x70);
    // The next colour change recomputes from the stored colours.
    EXPECT_EQ(mon_setForeground(2), 14);
    mon_print(2, 0, "c");
    EXPECT_EQ(test_cell(kMonoTextAddress, 2, 0)[1], 0x42);
    // Clear ignores the attribute.
    mon_setAttribute(0x70);
    mon_clear();
    for (int row = 0; row < 25; ++row)
        for (int column = 0; column < 80; ++column) {
            EXPECT_EQ(test_cell(kMonoTextAddress, column, row)[0], ' ');
            EXPECT_EQ(test_cell(kMonoTextAddress, column, row)[1], 0x07);
        }
}

// Both letters go to the same column and row, so each can only be found in its own screen's memory
// if the selection worked.
TEST_F(Monitor, UseColourAndUseHerculesChooseTheScreen) {
    test_fillScreen(kColourTextAddress, '.', 0x00);
    mon_useColour();
    mon_print(3, 2, "C");
    mon_useHercules();
    mon_print(3, 2, "H");
    EXPECT_EQ(test_cell(kColourTextAddress, 3, 2)[0], 'C');
    EXPECT_EQ(test_cell(kMonoTextAddress, 3, 2)[0], 'H');
}

// Box pictures: '<' '>' '{' '}' the corners, '-' and '|' the lines.
std::vector<std::string> withStyle(std::vector<std::string> picture, const FrameStyle& style) {
    // Each character is looked at once, so a frame character just put in cannot be replaced again.
    // The picture is a copy, which lets one constant serve several styles.
    for (std::string& row : picture)
        for (char& c : row) switch (c) {
            case '<': c = char(style.topLeft); break;
            case '>': c = char(style.topRight); break;
            case '{': c = char(style.bottomLeft); break;
            case '}': c = char(style.bottomRight); break;
            case '-': c = char(style.horizontal); break;
            case '|': c = char(style.vertical); break;
            }
    return picture;
}

// The corners 2,1 and 6,4 are both part of the box. Its shadow is the same rectangle moved two
// columns right and one row down, visible on columns 7 and 8 of rows 2 to 5 and on row 5 from
// column 4. The shadow changes attributes only: the character picture still has dots there, while
// the inside of the box is blanked.
TEST_F(Monitor, BoxDrawsTheFrameAndItsShadow) {
    const std::vector<std::string> frame = {
        "..........", "..<--->...", "..|   |...", "..|   |...", "..{---}...", "..........", "..........",
    };
    const std::vector<std::string> shadowed = {
        "..........", "..BBBBB...", "..BBBBBss.", "..BBBBBss.", "..BBBBBss.", "....sssss.", "..........",
    };
    const std::vector<std::string> plain = {
        "..........", "..BBBBB...", "..BBBBB...", "..BBBBB...", "..BBBBB...", "..........", "..........",
    };
    struct Case {
        int style;
        const std::vector<std::string>* attributes;
        uint8_t corner, line;  // top-left and horizontal, as stored
    } cases[] = {{0, &shadowed, 0xDA, 0xC4}, {1, &plain, 0xDA, 0xC4}, {2, &shadowed, 0xC9, 0xCD}};
    for (const Case& c : cases) {
        // Restores the dots and the colours, so that a shadow from the case before cannot show up
        // in the plain one.
        SetUp();
        mon_setForeground(14);
        mon_setBackground(4);
        EXPECT_EQ(mon_box(2, 1, 6, 4, &mon_frameStyles[c.style]), 0);
        EXPECT_EQ(mon_frameStyles[c.style].topLeft, c.corner);
        EXPECT_EQ(mon_frameStyles[c.style].horizontal, c.line);
        expectPicture(withStyle(frame, mon_frameStyles[c.style]), *c.attributes, "style");
    }
}

TEST_F(Monitor, BoxAtTheScreenEdgeKeepsItsShadowOnTheScreen) {
    // The lower right corner is the last cell of the screen, which leaves no room for a shadow on
    // the right or below.
    mon_box(75, 20, 79, 24, &mon_frameStyles[0]);
    EXPECT_EQ(test_cell(kMonoTextAddress, 75, 20)[0], 0xDA);
    EXPECT_EQ(test_cell(kMonoTextAddress, 79, 24)[0], 0xD9);
    // The shadow's columns 80 and 81 would be the next rows' first cells.
    for (int row = 0; row < 25; ++row) EXPECT_EQ(test_cell(kMonoTextAddress, 0, row)[1], 0x00) << row;
    EXPECT_EQ(test_cell(kMonoTextAddress, 1, 21)[1], 0x00);
}

// Queues a press and a release for each name, separated by spaces. An unknown name ends this
// function only, not the calling test, because ASSERT_NE returns from the function it stands in.
void typeKeys(const char* names) {
    std::istringstream words(names);
    std::string name;
    while (words >> name) {
        KeyCode key = keyboard_byName(name.c_str());
        ASSERT_NE(key.scan, 0) << name;
        keyboard_press(key);
        keyboard_release(key);
    }
}

TEST_F(Monitor, MessageBoxIsCentredAndWaitsForAKey) {
    // An attribute that does not come from the stored colours, so the print at the end can tell a
    // rebuilt attribute (07h) from a kept one (70h).
    mon_setAttribute(0x70);
    // Queued first, because mon_message does not return until it has read a key.
    typeKeys("space");
    mon_message("0123456789");
    // Box 33..47, rows 10..14, text from column 35 on row 12, shadow on
    // columns 48-49 and row 15.
    std::vector<std::string> characters(16, std::string(52, '.'));
    std::vector<std::string> attributes(16, std::string(52, '.'));
    characters[10].replace(33, 15, "<" + std::string(13, '-') + ">");
    for (int row = 11; row <= 13; ++row) characters[row].replace(33, 15, "|" + std::string(13, ' ') + "|");
    characters[12].replace(35, 10, "0123456789");
    characters[14].replace(33, 15, "{" + std::string(13, '-') + "}");
    for (int row = 10; row <= 14; ++row) attributes[row].replace(33, 15, std::string(15, 'B'));
    for (int row = 11; row <= 14; ++row) attributes[row].replace(48, 2, "ss");
    // The bottom shadow has the box's width of 15 but starts two columns further right, so it
    // covers columns 35 to 49.
    attributes[15].replace(35, 15, std::string(15, 's'));
    expectPicture(withStyle(characters, mon_frameStyles[0]), attributes, "message");
    // An empty queue proves that the message took the key.
    EXPECT_FALSE(dos_kbhit());
    // The colours come back, and the attribute is made from them again.
    mon_print(0, 0, "x");
    EXPECT_EQ(test_cell(kMonoTextAddress, 0, 0)[1], 0x07);
}

// The key must be consumed even though no box appears, so a caller sees the same pause for a text
// that is too long.
TEST_F(Monitor, MessageOf67CharactersDrawsNothingButStillWaits) {
    typeKeys("enter");
    mon_message(std::string(67, 'x').c_str());
    for (int row = 0; row < 25; ++row) EXPECT_EQ(test_rowText(kMonoTextAddress, row), std::string(80, '.'));
    EXPECT_FALSE(dos_kbhit());
}

TEST_F(Monitor, ScrollMovesTheBandUpAndZeroesTheFreedRows) {
    struct Case {
        int top, bottom, count;
        // Left empty in the table and filled in below from the other three values.
        std::vector<int> from;  // for each row, the row it holds afterwards; -1 zero bytes
    } cases[] = {
        {15, 24, 1, {}}, {0, 24, 3, {}}, {10, 12, 3, {}}, {5, 9, 0, {}},
        {20, 10, 1, {}}, {0, 25, 1, {}}, {5, 6, 3, {}},   {-1, 3, 1, {}}, {2, 4, -1, {}},
    };
    for (Case& c : cases) {
        // A band must lie on the screen with top not below bottom, and the count may be at most
        // its height. Outside these limits nothing may change: rows 5 to 6 by 3 stay as they are,
        // while rows 10 to 12 by 3 are zeroed completely.
        bool valid = c.top >= 0 && c.bottom <= 24 && c.top <= c.bottom && c.count >= 0 &&
                     c.count <= c.bottom - c.top + 1;
        for (int row = 0; row < 25; ++row) {
            int from = row;
            // For rows 0 to 24 by 3, row 0 gets row 3 and row 21 gets row 24; rows 22 to 24 would
            // read past the band and become zero.
            if (valid && row >= c.top && row <= c.bottom) from = row + c.count > c.bottom ? -1 : row + c.count;
            c.from.push_back(from);
        }
        for (int row = 0; row < 25; ++row)
            for (int column = 0; column < 80; ++column) {
                test_cell(kMonoTextAddress, column, row)[0] = uint8_t('A' + row);
                // Starts at 1, so an attribute of 0 can only come from a freed row.
                test_cell(kMonoTextAddress, column, row)[1] = uint8_t(row + 1);
            }
        mon_scroll(c.top, c.bottom, c.count);
        for (int row = 0; row < 25; ++row) {
            int from = c.from[size_t(row)];
            for (int column = 0; column < 80; column += 13) {
                EXPECT_EQ(test_cell(kMonoTextAddress, column, row)[0], from < 0 ? 0 : 'A' + from)
                    << c.top << "-" << c.bottom << " by " << c.count << " row " << row;
                EXPECT_EQ(test_cell(kMonoTextAddress, column, row)[1], from < 0 ? 0 : from + 1);
            }
        }
    }
}

// memmove gives the right answer for any overlap and serves as the reference. Counts 0 to 11 cover
// whole words with each possible remainder, and comparing the full arrays catches writes outside
// the destination.
TEST(MemCopy, CopiesForwardSoADestinationBelowAnOverlappingSourceIsRight) {
    for (uint32_t count = 0; count < 12; ++count)
        for (int distance : {0, 1, 2, 3, 5, 16}) {
            uint8_t area[40], expected[40];
            for (int i = 0; i < 40; ++i) area[i] = expected[i] = uint8_t(i * 7 + 1);
            memmove(expected + 2, expected + 2 + distance, count);
            EXPECT_EQ(mem_copy(area + 2, area + 2 + distance, count), area + 2);
            EXPECT_EQ(memcmp(area, expected, sizeof area), 0) << count << " " << distance;
        }
}

// Here the result differs from memmove on purpose. With distance 1 and count 8, the first word
// puts bytes 0 to 3 at positions 1 to 4; the second word then reads position 4, which now holds
// byte 3, so the destination ends up as 0 1 2 3 3 5 6 7.
TEST(MemCopy, ADestinationAboveAnOverlappingSourceGetsWhatTheForwardWordCopyLeaves) {
    for (uint32_t count = 0; count < 40; ++count)
        for (uint32_t distance : {1u, 2u, 3u, 4u, 5u, 7u, 8u, 13u, 39u, 40u, 64u}) {
            uint8_t area[120], expected[120];
            for (int i = 0; i < 120; ++i) area[i] = expected[i] = uint8_t(i * 7 + 1);
            // Word by word from the front, each word read after the one before was written.
            uint8_t* to = expected + 2 + distance;
            const uint8_t* from = expected + 2;
            uint32_t i = 0;
            for (; i + 4 <= count; i += 4) {
                // The word is held apart so that all four bytes are read before one is written; at
                // distances 1 to 3 copying byte by byte would give another result.
                uint8_t word[4];
                memcpy(word, from + i, 4);
                memcpy(to + i, word, 4);
            }
            // The remaining one to three bytes go singly, and each may read a byte written just
            // before.
            for (; i < count; ++i) to[i] = from[i];
            EXPECT_EQ(mem_copy(area + 2 + distance, area + 2, count), area + 2 + distance);
            EXPECT_EQ(memcmp(area, expected, sizeof area), 0) << count << " " << distance;
        }
}

// BIOS video function 03h returns the cursor's start and end lines in CX. The cleared registers
// ask for page 0.
uint16_t cursorShape() {
    REGS regs = {};
    regs.h.ah = 0x03;
    int386(0x10, &regs, &regs);
    return regs.w.cx;
}

// Enter gives 0 and Esc -1. The field takes at most five characters: further letters are dropped,
// and a longer text already in the buffer is cut to five. Backspace on an empty field and keys
// without a character, such as left and F1, do nothing. Typed letters go into the buffer at once,
// which is why Esc leaves "ab" there.
TEST_F(Monitor, LineEditorKeys) {
    struct Case {
        const char* present;  // the buffer's text before
        const char* keys;
        int result;
        const char* buffer;   // after; with Esc no terminator is written
        const char* field;    // the five cells of the field on the colour screen
    } cases[] = {
        {"", "a b c enter", 0, "abc", "abc  "},
        {"", "a b c d e f g enter", 0, "abcde", "abcde"},
        {"", "a b backspace c enter", 0, "ac", "ac   "},
        {"", "backspace backspace a enter", 0, "a", "a    "},
        {"", "left a f1 b enter", 0, "ab", "ab   "},
        {"xy", "z enter", 0, "xyz", "xyz  "},
        {"xy", "backspace backspace backspace q enter", 0, "q", "q    "},
        {"toolongtext", "enter", 0, "toolo", "toolo"},
        {"", "a b esc", -1, "ab##########", "ab   "},
    };
    for (const Case& c : cases) {
        test_setMode3();
        test_fillScreen(kColourTextAddress, '.', 0x07);
        mon_useColour();
        char buffer[12];
        // The filler shows where a terminator was written. After Esc the two letters have replaced
        // the old terminator and the ten filler bytes follow.
        memset(buffer, '#', sizeof buffer);
        memcpy(buffer, c.present, strlen(c.present) + 1);
        typeKeys(c.keys);
        uint16_t shape = cursorShape();
        EXPECT_EQ(mon_input(10, 5, buffer, 5), c.result) << c.keys;
        // The length is bounded because the Esc case leaves no terminator in the buffer.
        EXPECT_EQ(std::string(buffer, strnlen(buffer, sizeof buffer)), std::string(c.buffer)) << c.keys;
        EXPECT_EQ(test_rowText(kColourTextAddress, 5).substr(10, 5), c.field) << c.keys;
        // The three cells after the field must stay untouched, even when it is full.
        EXPECT_EQ(test_rowText(kColourTextAddress, 5).substr(15, 3), "...") << c.keys;
        EXPECT_EQ(cursorShape(), shape);
        EXPECT_FALSE(dos_kbhit()) << c.keys;
    }
}

// The key stays queued through all four refused calls and is read at the end, which also empties
// the queue.
TEST_F(Monitor, LineEditorOutsideTheScreenReadsNoKey) {
    char buffer[8] = "";
    typeKeys("a");
    for (auto [column, row] : {std::pair{80, 0}, {0, 25}, {-1, 3}, {3, -1}}) EXPECT_EQ(mon_input(column, row, buffer, 4), -1);
    EXPECT_TRUE(dos_kbhit());
    EXPECT_EQ(dos_getch(), 'a');
}

TEST_F(Monitor, BannerClearsTheMonochromeScreenAndFillsRowZeroInReverseVideo) {
    test_fillScreen(kColourTextAddress, '.', 0x00);
    // Selecting the colour screen first shows that the banner switches to the monochrome one by
    // itself; the dots on the colour screen must survive.
    mon_useColour();
    mon_banner();
    std::string banner = test_rowText(kMonoTextAddress, 0);
    EXPECT_EQ(banner.substr(0, 44), " Kolmar Demo System / Hercules Debug Library");
    // The attribute is checked across the full width, since the reverse video bar goes on past the
    // 44 characters of text.
    for (int column = 0; column < 80; ++column) EXPECT_EQ(test_cell(kMonoTextAddress, column, 0)[1], 0x70);
    for (int row = 1; row < 25; ++row) {
        EXPECT_EQ(test_rowText(kMonoTextAddress, row), std::string(80, ' '));
        EXPECT_EQ(test_cell(kMonoTextAddress, 40, row)[1], 0x07);
    }
    EXPECT_EQ(test_rowText(kColourTextAddress, 0), std::string(80, '.'));
    // The monochrome screen stays selected, the attribute back at 07h.
    mon_print(0, 1, "z");
    EXPECT_EQ(test_cell(kMonoTextAddress, 0, 1)[0], 'z');
    EXPECT_EQ(test_cell(kMonoTextAddress, 0, 1)[1], 0x07);
}

}  // namespace
