// The debug log: the exact line of each writer, the file in text mode, the
// echo ring on rows 15 to 24 of the monochrome screen.
#include <gtest/gtest.h>

#include <filesystem>

#include "debug/debug.h"
#include "debug/monitor.h"
#include "tests/debug/screen.h"
#include "tests/pc/machine/machine_fixture.h"

namespace {

// Drives the debug log's writers and checks both of their outputs, the bytes of debug.log and the
// cells of the monochrome text screen. The fixture deletes the old log and turns the echo on
// before a test, so the file starts empty and an earlier echo setting does not carry over. The
// line table feeds write(), which makes one call of the chosen writer per entry, and the expected
// strings add up to the whole file. The echo tests assume no starting row: they ask markerRow()
// where the ring stands and work from there.
class DebugLog : public ::testing::Test {
protected:
    void SetUp() override {
        test_machine();
        dos_remove("debug.log");
        debug_echoOn();
    }
    std::string logFile() const { return read_file(test_machine() + "/debug.log"); }
};

// Selects the function that write() calls and the type the case's double is turned into. Text
// leaves the value unused.
enum Writer { Text, Value, Hex, Real };

struct LineCase {
    Writer writer;
    const char* tag;
    const char* file;
    int32_t line;
    const char* message;
    double value;  // cast to the writer's type
    // Held without a line end; the file test adds CR LF to it.
    const char* expected;
};

// Field widths: tag right in 5, file left in 12, line right in 4; longer
// fields are written whole.
const LineCase kLines[] = {
    {Text, "BITMAP", "bitmap\\bitmap", 24, "make started", 0, "BITMAP (bitmap\\bitmap   24): make started"},
    {Text, "PAK", "pak\\vuzid", 49, "Buscando en directorio ...", 0,
     "  PAK (pak\\vuzid      49): Buscando en directorio ..."},
    {Text, "SPRITE", "bitmap\\sprites\\sprites", 7, "put", 0, "SPRITE (bitmap\\sprites\\sprites    7): put"},
    {Text, "SPRITE", "bitmap\\sprites\\alpha2", 1234, "put", 0, "SPRITE (bitmap\\sprites\\alpha2 1234): put"},
    {Text, "ZMT", "zmt\\zmt", 12345, "", 0, "  ZMT (zmt\\zmt      12345): "},
    {Text, "LONGTAGNAME", "a", 1, "m", 0, "LONGTAGNAME (a               1): m"},
    {Value, "ZMT", "zmt\\zmt", 5, "Max memory used: ", 100, "  ZMT (zmt\\zmt         5): Max memory used:  100"},
    {Value, "VESA", "vesa\\modes", 300, "Width:", -2, " VESA (vesa\\modes    300): Width: -2"},
    {Value, "DPMI", "dpmi\\dpmi", 1, "min", -2147483648.0, " DPMI (dpmi\\dpmi       1): min -2147483648"},
    {Hex, "VESA", "vesa\\direct", 77, "Mode:", 0x4F02, " VESA (vesa\\direct    77): Mode: 4f02h"},
    {Hex, "VESA", "vesa\\direct", 77, "Zero:", 0, " VESA (vesa\\direct    77): Zero: 0h"},
    {Hex, "VESA", "vesa\\direct", 77, "Code:", -1, " VESA (vesa\\direct    77): Code: ffffffffh"},
    {Hex, "VESA", "vesa\\direct", 77, "Code:", -2, " VESA (vesa\\direct    77): Code: fffffffeh"},
    {Real, "FONT", "font\\font01", 9, "Scale:", 0.5, " FONT (font\\font01     9): Scale: 0.50000"},
    {Real, "FONT", "font\\font01", 9, "Pi:", 3.14159265, " FONT (font\\font01     9): Pi: 3.14159"},
    {Real, "FONT", "font\\font01", 9, "Big:", 123.456, " FONT (font\\font01     9): Big: 123.45600"},
    {Real, "FONT", "font\\font01", 9, "Neg:", -0.5, " FONT (font\\font01     9): Neg: -0.50000"},
};

// One double field can serve the integer writers because a double holds every 32-bit integer
// exactly, down to -2147483648.
int write(const LineCase& c) {
    switch (c.writer) {
    case Text: return debug_log(c.tag, c.file, c.line, c.message);
    case Value: return debug_logValue(c.tag, c.file, c.line, c.message, int32_t(c.value));
    // The step through int64_t matters for negative values: converting a negative double straight
    // to an unsigned type is undefined, while int64_t to uint32_t wraps, so -2 becomes fffffffeh.
    case Hex: return debug_logHex(c.tag, c.file, c.line, c.message, uint32_t(int64_t(c.value)));
    case Real: return debug_logReal(c.tag, c.file, c.line, c.message, c.value);
    }
    // Reached only by a value outside the enum; the caller expects 0, so such a case fails.
    return -1;
}

TEST_F(DebugLog, EachWriterAppendsItsLineInTextMode) {
    std::string expected;
    for (const LineCase& c : kLines) {
        EXPECT_EQ(write(c), 0) << c.expected;
        expected += std::string(c.expected) + "\r\n";
    }
    // The file is compared once, after all the lines, so a writer that truncated the file or
    // changed the order of lines would fail here even if its own line were right.
    EXPECT_EQ(logFile(), expected);
}

// The row the next echoed line takes: the one that starts with the marker.
int markerRow() {
    int found = -1;
    // The scan does not stop at a match, so the lowest marker on the screen wins; -1 means that no
    // row has one.
    for (int row = 15; row <= 24; ++row)
        if (test_rowText(kMonoTextAddress, row).compare(0, 3, "-> ") == 0) found = row;
    return found;
}

TEST_F(DebugLog, EchoRingsOverRowsFifteenToTwentyFourWithTheMarkerAfterTheLastLine) {
    debug_log("ZMT", "zmt\\zmt", 1, "first");
    int row = markerRow();
    ASSERT_GE(row, 15);
    // The eleventh line of the ring lands where the first did.
    for (int k = 0; k < 11; ++k) {
        std::string message = "line " + std::to_string(k);
        debug_log("PAK", "pak\\vuzid", 10 + k, message.c_str());
        // The log line's own line feed is expected as a character in a cell, followed by blanks up
        // to column 79. Line numbers 10 to 20 all have two digits, so the six spaces before them
        // hold for the whole loop.
        std::string expected = "  PAK (pak\\vuzid      " + std::to_string(10 + k) + "): " + message + "\n";
        expected += std::string(80 - expected.size(), ' ');
        EXPECT_EQ(test_rowText(kMonoTextAddress, row), expected) << k;
        EXPECT_EQ(test_cell(kMonoTextAddress, 0, row)[1], 0x07);
        // Row 24 is followed by row 15, which makes a ring of ten rows.
        int next = row == 24 ? 15 : row + 1;
        EXPECT_EQ(test_rowText(kMonoTextAddress, next).substr(0, 3), "-> ") << k;
        EXPECT_EQ(markerRow(), next) << k;
        row = next;
    }
}

TEST_F(DebugLog, EchoCutsALongLineAtColumn79AndAlwaysTakesTheMonochromeScreen) {
    mon_useColour();
    std::string message(100, 'x');
    debug_log("FONT", "font\\font01", 3, message.c_str());
    // The marker stands one row after the line just echoed, so the line is on the row before it;
    // with the marker on row 15 that row is 24.
    int row = markerRow() == 15 ? 24 : markerRow() - 1;
    // The prefix and 100 letters are longer than a row, so the cut also drops the line feed.
    std::string expected = (" FONT (font\\font01     3): " + message).substr(0, 80);
    EXPECT_EQ(test_rowText(kMonoTextAddress, row), expected);
    // The echo leaves the monochrome screen selected.
    test_fillScreen(kMonoTextAddress, '.', 0x07);
    mon_print(0, 0, "M");
    EXPECT_EQ(test_cell(kMonoTextAddress, 0, 0)[0], 'M');
}

TEST_F(DebugLog, WithTheEchoOffLinesGoToTheFileOnly) {
    // A screen full of dots shows any echoed cell, blanks included.
    test_fillScreen(kMonoTextAddress, '.', 0x07);
    debug_echoOff();
    debug_logValue("ZMT", "zmt\\zmt", 2, "quiet", 1);
    debug_echoOn();
    for (int row = 0; row < 25; ++row) EXPECT_EQ(test_rowText(kMonoTextAddress, row), std::string(80, '.'));
    EXPECT_EQ(logFile(), "  ZMT (zmt\\zmt         2): quiet 1\r\n");
}

TEST_F(DebugLog, AFileThatCannotBeOpenedLosesTheLineButTheEchoGoesOn) {
    // A directory under the log's name makes opening the file fail. SetUp has already deleted the
    // file, so the name is free, and the directory is removed again below so that it does not
    // block later logs.
    std::filesystem::create_directory(test_machine() + "/debug.log");
    EXPECT_NE(debug_log("PAK", "pak\\vuzid", 5, "lost"), 0);
    std::filesystem::remove(test_machine() + "/debug.log");
    int row = markerRow() == 15 ? 24 : markerRow() - 1;
    // Thirty characters end inside the message, after "los", so only the start of the row is
    // compared.
    EXPECT_EQ(test_rowText(kMonoTextAddress, row).substr(0, 30), "  PAK (pak\\vuzid       5): los");
}

}  // namespace
