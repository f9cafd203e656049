// The reader's loading, rendering and viewing in one process on the stand-in
// PC: row counting, the rendered cells and attributes, and the viewer's
// frames under scripted keys.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <vector>

#include "pc/machine/machine.h"
#include "reader/viewer.h"
#include "tests/reader/reader_model.h"
#include "tests/support/run_program.h"

namespace {

const std::string& dosDir() {
    static const std::string dir = [] {
        std::string made = make_temp_dir("reader-dos");
        setenv("PC_CLOCK", "virtual", 1);
        setenv("PC_DISPLAY", "none", 1);
        setenv("PC_DOSDIR", made.c_str(), 1);
        // The tests press keys themselves; a scripted key far ahead tells
        // the machine that keys are still to come, so that the viewer's
        // idle call does not end the test as input that has ended.
        setenv("PC_KEYS", "900000:f12", 1);
        unsetenv("PC_DUMP");
        machine_start();
        keyboard_takeStdin();
        dos_unbufferStdout();  // as the program's entry has it
        return made;
    }();
    return dir;
}

// Lines of `text`, each ended with CR LF.
std::string crlfLines(int count, const std::string& text = "") {
    std::string file;
    for (int i = 0; i < count; ++i) file += text + "\r\n";
    return file;
}

// Numbered lines ("line 0" ...) ended with `end`.
std::string numberedLines(int count, const std::string& end = "\r\n") {
    std::string file;
    for (int i = 0; i < count; ++i) file += "line " + std::to_string(i) + end;
    return file;
}

uint8_t* textMemory(int row) { return pc_linear(0xB8000 + uint32_t(row) * 160, 160); }

std::string textMemoryRow(int row) {
    std::string text;
    for (int c = 0; c < 80; ++c) text += char(textMemory(row)[c * 2]);
    return text;
}

ModelRow bufferRow(int row) {
    ModelRow cells;
    for (int c = 0; c < 80; ++c) cells.push_back({blockBuffer[row * 160 + c * 2], blockBuffer[row * 160 + c * 2 + 1]});
    return cells;
}

ModelRow screenRow(int row) {
    ModelRow cells;
    for (int c = 0; c < 80; ++c) cells.push_back({textMemory(row)[c * 2], textMemory(row)[c * 2 + 1]});
    return cells;
}

// The number the status line shows at column 7.
long statusNumber() { return std::strtol(textMemoryRow(0).substr(7, 8).c_str(), nullptr, 10); }

void press(const char* key) { keyboard_press(keyboard_byName(key)); }
void release(const char* key) { keyboard_release(keyboard_byName(key)); }
void tap(const char* key) {
    press(key);
    release(key);
}

struct Frame {
    int32_t position;
    int16_t velocity, step;
    uint8_t rowScan;
    int64_t time;
};

// One pass of the viewing loop's body.
Frame frame() {
    viewer_advance();
    viewer_present();
    return {scrollPos, scrollVelocity, scrollStep, vga_state()->crtc[0x08], clock_now()};
}

// A frame that sees `key` held: a press and release between two frames is
// missed, as on the PC.
Frame frameWith(const char* key) {
    press(key);
    Frame f = frame();
    release(key);
    return f;
}

// What a refresh listener of a test does, while a test sets one.
std::function<void()> onRefresh;

class Reader : public ::testing::Test {
protected:
    void SetUp() override {
        dosDir();
        REGS regs = {};
        regs.w.ax = 0x0003;
        int386(0x10, &regs, &regs);
        static bool listening = false;
        if (!listening) machine_onRefresh([](int64_t) {
            if (onRefresh) onRefresh();
        });
        listening = true;
        // The module state as a fresh start of the program has it.
        scrollPos = 0;
        scrollVelocity = scrollStep = 0;
        smoothScroll = 1;
        frameLimit = 0;
        for (volatile uint16_t* key : {&keyEsc, &keyUp, &keyDown, &keyPageUp, &keyPageDown, &keyHome, &keyEnd})
            *key = 0;
        currentBlock = shownBlock = 0;
        shownTop = -1;
        measureColumn = 0;
        lastRowHasText = 0;
    }
    void TearDown() override {
        onRefresh = nullptr;
        if (viewing) {
            keyEsc = 1;
            viewer_close();
        } else if (blockBuffer) {
            std::free(blockBuffer);
            std::free(rowIndex);
            dos_fclose(viewerFile);
        }
        blockBuffer = nullptr;
        rowIndex = nullptr;
    }

    // viewer_run's loading steps, for a file of the given bytes.
    int load(const std::string& bytes, const char* name = "info.txt") {
        write_file(dosDir() + "/" + name, bytes);
        viewerSettings = {name, 1, 24, 0, -1};
        textRows = 24;
        if (viewer_open(name) == -1) return 2;
        viewerSettings.endOffset = fileSize;
        if (viewer_reserveBuffer() == -1) return 3;
        if (viewer_countRows() == -1) return 4;
        return 0;
    }
    // ... and its viewing steps up to the first frame.
    void view(const std::string& bytes) {
        ASSERT_EQ(load(bytes), 0);
        viewer_hookKeyboard();
        video_setCursorShape(16, 0);
        viewer_setupScreen();
        viewing = true;
    }

    bool viewing = false;
};

// --- rows ----------------------------------------------------------------

// `rows` lines that take a row each and `bytes` bytes in all: the first
// line's colour codes, which take no cell, make up the bytes.
std::string rowsOfBytes(int rows, size_t bytes) {
    size_t extra = bytes - size_t(rows) * 3;
    std::string first = "a" + std::string(extra % 4, 'b');
    for (size_t k = 0; k < extra / 4; ++k) first += "\xAA" "007";
    return first + "\r\n" + crlfLines(rows - 1, "a");
}

// `count` lines of 8 cells and 16 bytes, two colour codes each.
std::string shortCodedLines(int count) {
    std::string lines;
    for (int k = 0; k < count; ++k) lines += "\xAA" "007abcd\xAA" "014efgh\r\n";
    return lines;
}

TEST_F(Reader, RowRules) {
    struct Case {
        const char* what;
        std::string file;
        int32_t lastRow;
    } cases[] = {
        {"374 lines", crlfLines(374, "text"), 374},
        {"375 lines", crlfLines(375, "text"), 375},
        {"80 characters", std::string(80, 'a') + "\r\n", 2},
        {"81 characters", std::string(81, 'a') + "\r\n", 2},
        {"80 characters and a colour code", std::string(40, 'a') + "\xAA" "031" + std::string(40, 'b') + "\r\n", 2},
        {"a tab at cell 78", std::string(78, 'a') + "\tbc\r\n", 2},
        {"160 characters", std::string(160, 'a') + "\r\n", 3},
        {"no line end at the end", "one\r\ntwo\r\nthree", 2},
        {"empty", "", 0},
        {"79 characters and a tab", std::string(79, 'a') + "\t\r\n", 2},
        {"a code across a line end", "ab\xAA" "0\r\n" "cd\r\n", 1},
        {"a line of 3000 characters", std::string(3000, 'a') + "\r\n", 38},
        {"20 lines of 3000 characters", crlfLines(20, std::string(3000, 'a')), 760},
        {"20 lines of 3000 characters ended by LF alone", numberedLines(20, std::string(3000, 'a') + "\n"), 760},
        {"a tab and a code after plain characters",
         std::string(100, 'a') + "\t" + std::string(70, 'b') + "\xAA" "031" + std::string(100, 'c') + "\r\n", 4},
        {"a code cut off by the end of the file", std::string(1023, 'a') + "\xAA", 12},
        {"lines of 1023 and 1024 characters", std::string(1023, 'a') + "\r\n" + std::string(1024, 'b') + "\r\n", 26},
        {"79 characters and a code", std::string(79, 'a') + "\xAA" "031\r\n", 1},
        {"a code's characters up to the line end", "ab\xAA" "031\r\ncd\r\n", 2},
        {"a code among a code's characters, 80 cells",
         std::string(60, 'a') + "\xAA\xAA" "xy" + std::string(20, 'b') + "\r\n", 2},
        {"a code among a code's characters, 82 cells",
         std::string(54, 'a') + "\xAA" "b\xAA" "c" + std::string(28, 'd') + "\r\n", 2},
        {"lines of 112 and 113 bytes, most of them colour codes", rowsOfBytes(1, 114) + rowsOfBytes(1, 115), 2},
        {"400 lines of two rows, one of them across row 375", crlfLines(400, std::string(100, 'a')), 800},
        {"a line of 239 cells, colour codes on and across the rows' edges",
         std::string(79, 'a') + "\xAA" "031b\xAA" "014" + std::string(79, 'c') + "\xAA" "007" + std::string(80, 'd') + "\r\n", 3},
        {"a line of 240 cells, colour codes on and across the rows' edges",
         std::string(79, 'a') + "\xAA" "031b\xAA" "014" + std::string(79, 'c') + "\xAA" "007" + std::string(81, 'd') + "\r\n", 4},
        {"short lines with codes around one of 80 cells with a code",
         shortCodedLines(20) + std::string(40, 'a') + "\xAA" "031" + std::string(40, 'b') + "\r\n" + shortCodedLines(20), 42},
        {"short lines with codes around one of 81 cells with codes",
         shortCodedLines(20) + "\xAA" "007" + std::string(41, 'a') + "\xAA" "031" + std::string(40, 'b') + "\r\n" +
             shortCodedLines(20), 42},
        {"short lines with codes around one of 79 cells and 83 bytes",
         shortCodedLines(20) + std::string(39, 'a') + "\xAA" "031" + std::string(40, 'b') + "\r\n" + shortCodedLines(20), 41},
        {"a code whose characters hold a tab", shortCodedLines(3) + "ab\xAA" "0\t1" + std::string(78, 'c') + "\r\n", 5},
        {"a code whose characters hold a code, then 78 characters",
         shortCodedLines(3) + "\xAA" "0\xAA" "1" + std::string(78, 'c') + "\r\n", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(load(c.file), 0);
        ModelText model = model_read(c.file);
        EXPECT_EQ(lastRow, c.lastRow);
        EXPECT_EQ(lastRow, model.lastRow());
        ASSERT_EQ(indexEntries, lastRow / 375 + 1);
        for (int32_t entry = 0; entry < indexEntries; ++entry)
            EXPECT_EQ(size_t(rowIndex[entry]), model.rowStarts[size_t(entry) * 375]) << "entry " << entry;
        viewer_renderBlock(0);
        for (int row = 0; row <= std::min<int>(lastRow, 398); ++row)
            EXPECT_EQ(bufferRow(row), model.rows[size_t(row)]) << "row " << row;
        TearDown();
        SetUp();
    }
}

// Texts whose every byte the tests below put on the edge of the counting's
// pieces.
const std::string edgeTexts[] = {
    "ab\r\ncd\r\n",
    std::string(60, 'a') + "\r\n" + std::string(60, 'b') + "\r\n",
    "ab\nc\n",
    "a\rb\r\ncd\r\n",                   // a lone CR is a character
    "a\x01\x0B" "b\r\ncd\r\n",            // so are the other control characters
    "a\r\r\nb\r\n",
    "\xAA" "031" "ab\r\n\xAA" "014cd\r\n",
    "a\xAA" "0\r\nb\r\nc\r\n",           // a CR LF among a code's characters
    "\xAA\r\n\r\n\r\nab\r\ncd\r\n",
    std::string(78, 'a') + "\tbc\r\nd\r\n",  // a tab spills into row 375
    std::string(80, 'a') + "\r\nb\r\n",     // a full row, then its line end
    std::string(79, 'a') + "\xAA" "031bc\r\n",
    std::string(54, 'a') + "\xAA" "b\xAA" "c" + std::string(28, 'd') + "\r\ne\r\n",  // 82 cells
    "ab\r\nc\x1A" "d\r\ne\r\n",            // Ctrl-Z ends the text
    "ab\r\n\x1A",
    std::string(40, 'a') + "\xAA" "031" + std::string(40, 'b') + "\r\nc\r\n",  // 80 cells with a code
    "ab\xAA" "0\t1cd\r\ne\r\n",          // a tab among a code's characters
    "\xAA" "0\xAA" "1" + std::string(78, 'c') + "\r\nd\r\n",  // a code among a code's characters
};

// The counting reads the file a piece at a time: what lies across a piece's
// edge counts as it does anywhere else.  Each case's text starts at row 374,
// so row 375 (the second block's first, whose offset the index keeps) starts
// inside it, and the text is moved across the first edge a byte at a time.
TEST_F(Reader, RowsAcrossTheCountingsPieces) {
    const auto& cases = edgeTexts;
    for (const std::string& text : cases)
        for (size_t shift = 0; shift <= text.size() + 8; ++shift) {
            SCOPED_TRACE(testing::PrintToString(text) + ", " + std::to_string(shift) + " bytes before the edge");
            std::string file = rowsOfBytes(374, kCountChunkBytes - shift) + text + numberedLines(3);
            ASSERT_EQ(load(file), 0);
            ModelText model = model_read(file);
            ASSERT_EQ(lastRow, model.lastRow());
            ASSERT_EQ(indexEntries, lastRow / 375 + 1);
            for (int32_t entry = 0; entry < indexEntries; ++entry)
                EXPECT_EQ(size_t(rowIndex[entry]), model.rowStarts[size_t(entry) * 375]) << "entry " << entry;
            // The second block from its entry (the characters: a block starts
            // in the plain attribute).
            if (lastRow >= 375) {
                viewer_renderBlock(1);
                for (int row = 375; row <= lastRow; ++row)
                    EXPECT_EQ(model_rowText(bufferRow(row - 375)), model_rowText(model.rows[size_t(row)])) << "row " << row;
            }
            TearDown();
            SetUp();
        }
}

// The shipped files, whose short lines with colour codes the counting
// takes a whole line at a time, count as the rules say.
TEST_F(Reader, ShippedFilesCountAsTheRowRulesSay) {
    for (const char* name : {"qb7_eus.txt", "qb7_esp.txt", "qb7_fra.txt", "qb7_eng.txt"}) {
        SCOPED_TRACE(name);
        const std::string file = read_file(std::string(QB7_RUN_DIR) + "/" + name);
        ModelText model = model_read(file);
        ASSERT_EQ(load(file), 0);
        EXPECT_EQ(lastRow, model.lastRow());
        ASSERT_EQ(indexEntries, lastRow / 375 + 1);
        for (int32_t entry = 0; entry < indexEntries; ++entry)
            EXPECT_EQ(size_t(rowIndex[entry]), model.rowStarts[size_t(entry) * 375]) << "entry " << entry;
        viewer_renderBlock(0);
        for (int row = 0; row <= std::min<int>(lastRow, 398); ++row)
            EXPECT_EQ(bufferRow(row), model.rows[size_t(row)]) << "row " << row;
        TearDown();
        SetUp();
    }
}

TEST_F(Reader, IndexEntriesAreTheOffsetsOfEvery375thRow) {
    std::string file = crlfLines(375, "0123456789");
    ASSERT_EQ(load(file), 0);
    ASSERT_EQ(indexEntries, 2);
    EXPECT_EQ(rowIndex[0], 0);
    EXPECT_EQ(rowIndex[1], int32_t(file.size()));  // the empty row after the last line end
}

TEST_F(Reader, TabAtCell78SpillsTwoBlanksIntoTheNextRow) {
    ASSERT_EQ(load(std::string(78, 'a') + "\tbc\r\n"), 0);
    viewer_renderBlock(0);
    EXPECT_EQ(model_rowText(bufferRow(0)), std::string(78, 'a') + "  ");
    EXPECT_EQ(model_rowText(bufferRow(1)), "  bc" + std::string(76, ' '));
}

// Row 374, the last of block 0, ends with a tab that spills two blanks into
// row 375, which they fill to its end: the line end after it gives the
// empty row 376.  Block 1 starts behind those blanks, on the rows counted.
TEST_F(Reader, BlockStartsAtTheColumnATabSpilledIntoIt) {
    std::string file = numberedLines(374) + std::string(78, 'a') + "\t" + "second" + std::string(72, 'b') + "\r\n" +
                       "after the tab\r\n" + numberedLines(40);
    view(file);
    ModelText model = model_read(file);
    ASSERT_EQ(lastRow, model.lastRow());
    ASSERT_EQ(model_rowText(model.rows[375]), "  second" + std::string(72, 'b'));
    ASSERT_EQ(model_rowText(model.rows[376]), std::string(80, ' '));
    // The index holds the offsets alone, as before.
    ASSERT_EQ(indexEntries, 2);
    EXPECT_EQ(size_t(rowIndex[1]), model.rowStarts[375]);
    for (int32_t top : {373, 374, 375, 376, 377}) {
        scrollPos = top * 16;
        viewer_present();
        EXPECT_EQ(currentBlock, top / 375);
        EXPECT_EQ(statusNumber(), top);
        for (int row = 0; row < 24; ++row)
            EXPECT_EQ(screenRow(1 + row), model.rows[size_t(top + row)]) << "top " << top << ", row " << top + row;
    }
}

TEST_F(Reader, ColourCodeInAnEightyCharacterLineFitsOneRow) {
    ASSERT_EQ(load(std::string(40, 'a') + "\xAA" "031" + std::string(40, 'b') + "\r\nnext\r\n"), 0);
    viewer_renderBlock(0);
    ModelRow row = bufferRow(0);
    EXPECT_EQ(model_rowText(row), std::string(40, 'a') + std::string(40, 'b'));
    EXPECT_EQ(row[39].attribute, 0x07);
    EXPECT_EQ(row[40].attribute, 0x1F);
    EXPECT_EQ(model_rowText(bufferRow(1)), std::string(80, ' '));  // the line end after a full row
    EXPECT_EQ(bufferRow(1)[0].attribute, 0x1F);
    EXPECT_EQ(model_rowText(bufferRow(2)).substr(0, 4), "next");
}

// --- colour codes ----------------------------------------------------------

TEST_F(Reader, ColourCodes) {
    struct Case {
        std::string code;
        uint8_t attribute;
    } cases[] = {
        {std::string("\x00" "31", 3), 0x00},  // a NUL ends the number before its digits
        {"031", 0x1F}, {" 31", 0x1F}, {"31a", 0x1F}, {"abc", 0x00}, {"\t14", 0x0E},
        {"+14", 0x0E}, {"-1 ", 0xFF}, {"255", 0xFF}, {"999", 0xE7}, {"1 2", 0x01}, {"   ", 0x00},
    };
    for (const Case& c : cases) {
        int code[3] = {uint8_t(c.code[0]), uint8_t(c.code[1]), uint8_t(c.code[2])};
        EXPECT_EQ(enriched_attribute(code), c.attribute) << c.code;
        // ... and in a rendered text, on the character after the code.
        ASSERT_EQ(load("\xAA" + c.code + "X\r\n"), 0);
        viewer_renderBlock(0);
        EXPECT_EQ(bufferRow(0)[0].character, 'X') << c.code;
        EXPECT_EQ(bufferRow(0)[0].attribute, c.attribute) << c.code;
        TearDown();
        SetUp();
    }
    // The blank, 3, 1 case of the information files' own notation.
    int spaced[3] = {' ', '3', '1'};
    EXPECT_EQ(enriched_attribute(spaced), 0x1F);
}

TEST_F(Reader, EveryBlockStartsWithThePlainAttribute) {
    std::string file = "\xAA" "030" + numberedLines(399);  // yellow on blue from the start
    ASSERT_EQ(load(file), 0);
    viewer_renderBlock(0);
    EXPECT_EQ(bufferRow(0)[0].attribute, 0x1E);
    EXPECT_EQ(bufferRow(374)[0].attribute, 0x1E);
    EXPECT_EQ(bufferRow(375)[0].attribute, 0x1E);  // row 375 as the window past the block shows it
    viewer_renderBlock(1);
    EXPECT_EQ(model_rowText(bufferRow(0)).substr(0, 8), "line 375");  // the code took no row
    EXPECT_EQ(bufferRow(0)[0].attribute, 0x07);
}

// --- the mends ------------------------------------------------------------

TEST_F(Reader, LoneCarriageReturnIsACharacterInMeasureAndRender) {
    std::string file = std::string(78, 'a') + "\rb" + "c\r\n";  // 81 cells
    ASSERT_EQ(load(file), 0);
    EXPECT_EQ(lastRow, 2);
    viewer_renderBlock(0);
    EXPECT_EQ(bufferRow(0)[78].character, 0x0D);
    EXPECT_EQ(bufferRow(0)[79].character, 'b');
    EXPECT_EQ(bufferRow(1)[0].character, 'c');
}

TEST_F(Reader, LinesEndedByLfAloneRenderToTheEndOfTheFile) {
    view(numberedLines(420, "\n"));
    EXPECT_EQ(lastRow, 420);
    frameWith("end");
    EXPECT_EQ(currentBlock, 1);
    EXPECT_EQ(statusNumber(), 420 - 24);
    // Screen rows 1-24 show rows 396 to 419, the last lines of the file.
    EXPECT_EQ(textMemoryRow(1).substr(0, 8), "line 396");
    EXPECT_EQ(textMemoryRow(24).substr(0, 8), "line 419");
}

TEST_F(Reader, LastLineWithoutLineEndCanBeShownWhole) {
    std::string file = numberedLines(29) + "the last line";
    view(file);
    EXPECT_EQ(lastRow, 29);
    frameWith("end");
    EXPECT_EQ(statusNumber(), 29 - 23);
    EXPECT_EQ(textMemoryRow(24).substr(0, 13), "the last line");
    // Down at the bottom keeps it there.
    press("down");
    for (int i = 0; i < 20; ++i) EXPECT_EQ(frame().position, (29 - 23) * 16);
    release("down");
}

TEST_F(Reader, FileEndedByALineEndStopsWithItsLastLineAtTheBottom) {
    view(numberedLines(30));
    EXPECT_EQ(lastRow, 30);
    frameWith("end");
    EXPECT_EQ(statusNumber(), 30 - 24);
    EXPECT_EQ(textMemoryRow(24).substr(0, 7), "line 29");
}

TEST_F(Reader, EmptyFileShowsFullProgress) {
    ASSERT_EQ(load(""), 0);
    EXPECT_EQ(lastRow, 0);
    EXPECT_EQ(indexEntries, 1);
}

TEST_F(Reader, RunRefusesAMissingFileAndOneBeyondTheIndex) {
    InterruptHandler vector = dos_getvect(0x09);
    ViewerSettings missing = {"absent.txt", 1, 24, 0, -1};
    EXPECT_EQ(viewer_run(&missing), 2);
    // 16000 entries of 375 rows hold 6000000 rows; one line more is too long.
    write_file(dosDir() + "/long.txt", std::string(6000000, '\n'));
    ViewerSettings tooLong = {"long.txt", 1, 24, 0, -1};
    EXPECT_EQ(viewer_run(&tooLong), 4);
    EXPECT_EQ(blockBuffer, nullptr);
    EXPECT_EQ(dos_getvect(0x09), vector);  // replaced only once loading succeeded
}

// A file of 2 GiB or more, made sparse here: the file layer gives its true
// size and bytes; the reader refuses it at open, before the size line.
TEST_F(Reader, RunRefusesAFileOf2GiBOrMoreAtOpen) {
    InterruptHandler vector = dos_getvect(0x09);
    for (uintmax_t size : {uintmax_t(1) << 31, (uintmax_t(1) << 31) + 1, (uintmax_t(1) << 32) + 1}) {
        SCOPED_TRACE(size);
        const std::string path = dosDir() + "/big.txt";
        write_file(path, "");
        std::filesystem::resize_file(path, size);
        DosFile* file = dos_fopen("big.txt", "r");
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(uintmax_t(dos_filelength(file)), size);
        ASSERT_EQ(dos_fseek(file, long(size - 1), SEEK_SET), 0);
        EXPECT_EQ(uintmax_t(dos_ftell(file)), size - 1);
        EXPECT_EQ(dos_fgetc(file), 0);
        EXPECT_EQ(dos_fgetc(file), EOF);
        dos_fclose(file);

        ViewerSettings big = {"big.txt", 1, 24, 0, -1};
        EXPECT_EQ(viewer_run(&big), 4);
        EXPECT_EQ(viewerFile, nullptr);
        EXPECT_EQ(blockBuffer, nullptr);
        EXPECT_EQ(dos_getvect(0x09), vector);
        std::filesystem::remove(path);
    }
}

// --- frames ------------------------------------------------------------------

TEST_F(Reader, HoldingDownAcceleratesAndReleasingGlides) {
    view(numberedLines(2000));
    press("down");
    std::vector<Frame> held;
    for (int i = 0; i < 40; ++i) held.push_back(frame());
    int32_t position = 0;
    int16_t step = 0;
    for (int k = 1; k <= 40; ++k) {
        const Frame& f = held[size_t(k - 1)];
        int16_t velocity = int16_t(std::min(8 * k, 128));
        position += step;  // the step of the frame before
        step = int16_t(velocity / 16);
        EXPECT_EQ(f.velocity, velocity) << "frame " << k;
        EXPECT_EQ(f.step, step) << "frame " << k;
        EXPECT_EQ(f.position, position) << "frame " << k;
        EXPECT_EQ(f.rowScan, position % 16) << "frame " << k;
    }
    // Still in the first two frames, moving in the third; half a row a frame
    // from the 16th on.
    EXPECT_EQ(held[1].position, 0);
    EXPECT_EQ(held[2].position, 1);
    EXPECT_EQ(held[15].step, 8);
    EXPECT_LT(held[14].step, 8);

    release("down");
    const int16_t friction[] = {112, 98, 85, 74, 64, 56, 49, 42, 36, 31, 27, 23, 20,
                                17,  14, 12, 10, 8,  7,  6,  5,  4,  3,  2,  1,  0};
    int moving = 0, lastMove = 0;
    int32_t before = held.back().position;
    for (int k = 0; k < 40; ++k) {
        Frame f = frame();
        EXPECT_EQ(f.velocity, k < 26 ? friction[k] : 0) << "frame " << k + 1 << " after the release";
        if (f.position != before) {
            ++moving;
            lastMove = k + 1;
        }
        before = f.position;
    }
    EXPECT_EQ(moving, 15);
    EXPECT_EQ(lastMove, 15);
}

TEST_F(Reader, PagesHomeAndEnd) {
    view(numberedLines(1000));
    int32_t expectedLastTop = lastRow - 24;
    frameWith("pgdn");
    EXPECT_EQ(scrollPos, 24 * 16);
    EXPECT_EQ(statusNumber(), 24);
    EXPECT_EQ(textMemoryRow(1).substr(0, 8), "line 24 ");
    frameWith("pgdn");
    EXPECT_EQ(statusNumber(), 48);
    frameWith("pgup");
    EXPECT_EQ(statusNumber(), 24);
    frameWith("end");
    EXPECT_EQ(statusNumber(), expectedLastTop);
    EXPECT_EQ(currentBlock, expectedLastTop / 375);
    EXPECT_EQ(textMemoryRow(24).substr(0, 8), "line 999");
    frameWith("pgdn");
    EXPECT_EQ(scrollPos, expectedLastTop * 16);
    frameWith("home");
    EXPECT_EQ(scrollPos, 0);
    // The shorter number leaves nothing of the longer one behind.
    EXPECT_EQ(textMemoryRow(0).substr(0, 14), "Line:  0      ");
    frameWith("pgup");
    EXPECT_EQ(scrollPos, 0);
    EXPECT_EQ(textMemoryRow(1).substr(0, 7), "line 0 ");
}

TEST_F(Reader, StatusLineIsLightGreyOnBlue) {
    view(numberedLines(100));
    frame();
    for (int c = 0; c < 80; ++c) EXPECT_EQ(textMemory(0)[c * 2 + 1], 0x17) << c;
    EXPECT_EQ(textMemoryRow(0).substr(0, 8), "Line:  0");
    EXPECT_NE(textMemoryRow(0).find("Borvint Party 7"), std::string::npos);
}

TEST_F(Reader, SplitScreenRegisters) {
    view(numberedLines(100));
    const uint8_t* crtc = vga_state()->crtc;
    EXPECT_EQ(crtc[0x0C], 0x00);
    EXPECT_EQ(crtc[0x0D], 0x50);
    int lineCompare = crtc[0x18] | (crtc[0x07] & 0x10) << 4 | (crtc[0x09] & 0x40) << 3;
    EXPECT_EQ(lineCompare, 383);
    EXPECT_EQ(crtc[0x0A] & 0x1F, 16);  // the cursor starts below the cell: hidden
}

TEST_F(Reader, SmoothScrollToggle) {
    view(numberedLines(1000));
    press("down");
    for (int i = 0; i < 5; ++i) frame();
    tap("s");
    uint8_t held = vga_state()->crtc[0x08];
    EXPECT_EQ(smoothScroll, 0);
    int32_t topBefore = scrollPos / 16;
    for (int i = 0; i < 30; ++i) EXPECT_EQ(frame().rowScan, held);
    EXPECT_GT(scrollPos / 16, topBefore + 5);  // the rows go on moving
    tap("s");
    EXPECT_EQ(smoothScroll, 1);
    Frame f = frame();
    EXPECT_EQ(f.rowScan, f.position % 16);
    release("down");
}

TEST_F(Reader, FrameLimitToggle) {
    view(numberedLines(100));
    // Without the limit: a frame per retrace, the clock read once a frame.
    std::vector<uint32_t> clocks;
    int64_t before = frame().time;
    for (int i = 0; i < 7; ++i) {
        int64_t now = frame().time;
        EXPECT_NEAR(now - before, kRefreshPeriod, 1) << i;
        before = now;
        clocks.push_back(lastClock);
    }
    bool shorterThan15 = false;
    for (size_t i = 1; i < clocks.size(); ++i) shorterThan15 |= clocks[i] - clocks[i - 1] < 15;
    EXPECT_TRUE(shorterThan15);
    // With it every frame starts 15 ms or more after the one before, and
    // still at a retrace: 30 frames take more than 30 retraces.
    tap("i");
    EXPECT_EQ(frameLimit, 1);
    before = frame().time;
    uint32_t previous = lastClock;
    int64_t first = before;
    for (int i = 0; i < 30; ++i) {
        int64_t now = frame().time;
        EXPECT_GE(lastClock - previous, 15u) << i;
        int64_t periods = (now - before + kRefreshPeriod / 2) / kRefreshPeriod;
        EXPECT_NEAR(now - before, periods * kRefreshPeriod, 2) << i;
        previous = lastClock;
        before = now;
    }
    EXPECT_GE(before - first, 30 * 15000);
    tap("i");
    EXPECT_EQ(frameLimit, 0);
}

TEST_F(Reader, ShortTextDoesNotScrollAndItsLastAttributeFillsBelow) {
    view("\xAA" "030" "one\r\ntwo\r\n");
    press("down");
    for (int i = 0; i < 30; ++i) EXPECT_EQ(frame().position, 0);
    release("down");
    EXPECT_EQ(frameWith("end").position, 0);
    EXPECT_EQ(textMemoryRow(1).substr(0, 3), "one");
    EXPECT_EQ(textMemoryRow(2).substr(0, 3), "two");
    for (int row = 3; row <= 24; ++row) {
        EXPECT_EQ(screenRow(row), ModelRow(80, ModelCell{' ', 0x1E})) << row;
    }
}

TEST_F(Reader, KeysPressedAndReleasedBetweenFramesAreMissed) {
    view(numberedLines(100));
    tap("down");
    for (int i = 0; i < 5; ++i) EXPECT_EQ(frame().position, 0);
    tap("esc");
    EXPECT_EQ(keyEsc, 0);
}

TEST_F(Reader, LoopEndsOnEscAndPutsTheMachineBack) {
    InterruptHandler before = dos_getvect(0x09);
    view(numberedLines(500));
    int refreshes = 0;
    onRefresh = [&] {
        ++refreshes;
        if (refreshes == 3) press("pgdn");
        if (refreshes == 4) release("pgdn");
        if (refreshes == 10) press("esc");
    };
    viewer_loop();
    viewing = false;
    onRefresh = nullptr;
    release("esc");
    EXPECT_EQ(dos_getvect(0x09), before);
    EXPECT_EQ(blockBuffer, nullptr);
    EXPECT_EQ(rowIndex, nullptr);
    const uint8_t* crtc = vga_state()->crtc;
    EXPECT_EQ(crtc[0x0C], 0);
    EXPECT_EQ(crtc[0x0D], 0);
    EXPECT_EQ(crtc[0x08], 0);
    EXPECT_EQ(crtc[0x18], 0);
    EXPECT_EQ(crtc[0x07] & 0x10, 0);
    EXPECT_EQ(crtc[0x09] & 0x40, 0);
    EXPECT_EQ(crtc[0x0A], 13);
    EXPECT_EQ(crtc[0x0B], 14);
    EXPECT_EQ(scrollPos, 24 * 16);
    // The BIOS has the keyboard again.
    tap("a");
    EXPECT_TRUE(dos_kbhit());
    EXPECT_EQ(dos_getch(), 'a');
}

TEST_F(Reader, ProgramLeavesTheMachineAsItFoundIt) {
    write_file(dosDir() + "/qb7_eng.txt", numberedLines(100));
    InterruptHandler vector = dos_getvect(0x09);
    VgaState before = *vga_state();
    tap("4");  // waiting in the BIOS's key buffer for the menu
    int refreshes = 0;
    onRefresh = [&] {
        if (++refreshes == 5) press("esc");
    };
    EXPECT_EQ(dos_main(0, nullptr), 0);
    onRefresh = nullptr;
    release("esc");
    EXPECT_GE(refreshes, 5);
    EXPECT_EQ(dos_getvect(0x09), vector);
    REGS regs = {};
    regs.h.ah = 0x0F;
    int386(0x10, &regs, &regs);
    EXPECT_EQ(regs.h.al, 3);
    // The controller as mode 3 sets it: no split, no fine scroll, the
    // cursor's own shape, shown again.
    const uint8_t* crtc = vga_state()->crtc;
    for (int index : {0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x18}) EXPECT_EQ(crtc[index], before.crtc[index]) << index;
    regs.h.ah = 0x03;
    int386(0x10, &regs, &regs);
    EXPECT_EQ(regs.h.dh, 1);  // below the farewell
    EXPECT_EQ(regs.h.dl, 0);
    EXPECT_EQ(textMemoryRow(0), "See you at Borvint Party 7!" + std::string(80 - 27, ' '));
    for (int row = 1; row < 25; ++row) EXPECT_EQ(textMemoryRow(row), std::string(80, ' ')) << row;
}

}  // namespace
