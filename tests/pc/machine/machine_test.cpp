// The machine's registers, BIOS text services, console, clock and keyboard,
// in one process.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "tests/pc/machine/machine_fixture.h"

namespace {

// Zero-based, with the column first; the BIOS register pair DX holds them the other way round, row
// in the high byte.
struct CursorAt {
    int column, row;
};

// Asks int 10h AH=03h, which answers with the column in DL and the row in DH; the zeroed registers
// make it page 0.
CursorAt cursor() {
    REGS regs = {};
    regs.h.ah = 0x03;
    int386(0x10, &regs, &regs);
    return {regs.h.dl, regs.h.dh};
}

// The text of a whole screen row: `text` may hold at most 80 characters, as the unsigned 80 - size
// would wrap round for a longer one.
std::string padded(const std::string& text) { return text + std::string(80 - text.size(), ' '); }

// The machine is shared by the whole process, so SetUp only sets mode 3 again. The clock and the
// keys still waiting carry over from test to test: tests compare clock differences, and those that
// count keys drain the queue first.
class Machine : public ::testing::Test {
protected:
    void SetUp() override {
        test_machine();
        test_setMode3();
    }
};

// --- the DAC ----------------------------------------------------------

TEST_F(Machine, DacWritesAutoIncrementPerComponentAndWrap) {
    // Writing starts at entry 255, so the first three values fill its red, green and blue and the
    // other three land in entry 0.
    outp(0x3C8, 0xFF);
    const uint8_t values[] = {10, 20, 30, 40, 0x7F, 0xC5};
    for (uint8_t v : values) outp(0x3C9, v);
    const uint8_t(*dac)[3] = vga_state()->dac;
    EXPECT_EQ(dac[255][0], 10);
    EXPECT_EQ(dac[255][1], 20);
    EXPECT_EQ(dac[255][2], 30);
    // Past index 255 the DAC wraps to 0; only six bits are kept.
    EXPECT_EQ(dac[0][0], 40);
    // 7Fh & 3Fh is 3Fh, and C5h & 3Fh is 05h.
    EXPECT_EQ(dac[0][1], 0x3F);
    EXPECT_EQ(dac[0][2], 0x05);

    // Reading has an index port of its own, 3C7h, and wraps from entry 255 to 0 in the same way.
    outp(0x3C7, 0xFF);
    for (uint8_t v : values) EXPECT_EQ(inp(0x3C9), v & 0x3F);
}

TEST_F(Machine, Mode3ResetsTheDacToTheTextColours) {
    // Blacks out all 256 entries of three components, so that a colour found afterwards can only
    // come from the mode set.
    outp(0x3C8, 0);
    for (int i = 0; i < 768; ++i) outp(0x3C9, 0);
    test_setMode3();
    // Attribute colour -> (red, green, blue), the standard text colours.
    struct Case {
        int colour;
        uint8_t r, g, b;
    } cases[] = {{0, 0, 0, 0}, {1, 0, 0, 42}, {6, 42, 21, 0}, {7, 42, 42, 42},
                 {8, 21, 21, 21}, {14, 63, 63, 21}, {15, 63, 63, 63}};
    for (const Case& c : cases) {
        // A text colour goes through the attribute palette to its DAC entry, and the two numbers
        // need not be equal, so the index is looked up.
        int index = vga_state()->attributePalette[c.colour];
        outp(0x3C7, uint8_t(index));
        EXPECT_EQ(inp(0x3C9), c.r) << c.colour;
        EXPECT_EQ(inp(0x3C9), c.g) << c.colour;
        EXPECT_EQ(inp(0x3C9), c.b) << c.colour;
    }
}

TEST_F(Machine, CrtcRegistersAreStoredByIndex) {
    outp(0x3D4, 0x0C);
    outp(0x3D5, 0x12);
    // The low byte goes to the index port 3D4h and the high byte to the data port 3D5h after it.
    outpw(0x3D4, 0x340D);  // index 0Dh, value 34h, as one word write
    EXPECT_EQ(vga_state()->crtc[0x0C], 0x12);
    EXPECT_EQ(vga_state()->crtc[0x0D], 0x34);
    outp(0x3D4, 0x18);
    EXPECT_EQ(inp(0x3D5), 0xFF);  // line compare off after mode 3
}

// --- int 10h and the console -------------------------------------------

TEST_F(Machine, ModeAndCursorServices) {
    REGS regs = {};
    regs.h.ah = 0x0F;
    int386(0x10, &regs, &regs);
    EXPECT_EQ(regs.h.al, 3);
    EXPECT_EQ(regs.h.ah, 80);

    regs = {};
    regs.h.ah = 0x02;
    regs.h.dh = 7;
    regs.h.dl = 33;
    int386(0x10, &regs, &regs);
    EXPECT_EQ(cursor().column, 33);
    EXPECT_EQ(cursor().row, 7);
    // The CRTC holds the cursor as a count of cells from the screen's start, high byte in 0Eh: 7 *
    // 80 + 33 = 593 = 0251h, so 0Eh holds 02h and 0Fh holds 51h.
    EXPECT_EQ(vga_state()->crtc[0x0E] << 8 | vga_state()->crtc[0x0F], 7 * 80 + 33);

    regs = {};
    regs.h.ah = 0x01;
    // CH is the cursor's start line, and its bit 5 hides the cursor; the same bit must show up in
    // CRTC register 0Ah.
    regs.w.cx = 0x2000;  // hidden
    int386(0x10, &regs, &regs);
    EXPECT_TRUE(vga_state()->crtc[0x0A] & 0x20);
}

// Tabs go to the next multiple of 8: after "12345678" the cursor is already at column 8, so the
// tab takes it to 16 and the b leaves it at 17. A backspace moves without erasing; in "abc\bX" it
// is the X that replaces the c.
TEST_F(Machine, TeletypeControlCharacters) {
    struct Case {
        const char* text;
        const char* row0;
        const char* row1;
        CursorAt at;
    } cases[] = {
        {"abc", "abc", "", {3, 0}},
        {"abc\rX", "Xbc", "", {1, 0}},
        {"ab\n", "ab", "", {0, 1}},  // LF as CR LF
        {"abc\bX", "abX", "", {3, 0}},
        {"\b\bA", "A", "", {1, 0}},  // no backspace past column 0
        {"a\tb", "a       b", "", {9, 0}},
        {"12345678\tb", "12345678        b", "", {17, 0}},
        {"a\a", "a", "", {1, 0}},  // the bell writes nothing
        {"\x82\xFE", "\x82\xFE", "", {2, 0}},
    };
    for (const Case& c : cases) {
        test_setMode3();
        dos_printf("%s", c.text);
        // Most of the texts have no line end, so they would stay in the line buffer without this
        // flush.
        dos_flushStdout();
        EXPECT_EQ(test_textRow(0), padded(c.row0)) << c.text;
        EXPECT_EQ(test_textRow(1), padded(c.row1)) << c.text;
        EXPECT_EQ(cursor().column, c.at.column) << c.text;
        EXPECT_EQ(cursor().row, c.at.row) << c.text;
    }
}

TEST_F(Machine, TeletypeWrapsAtColumn80AndScrollsAtTheBottom) {
    // 85 characters fill the 80 columns of row 0 and leave five for row 1.
    dos_printf("%s", std::string(85, 'w').c_str());
    dos_flushStdout();
    EXPECT_EQ(test_textRow(0), std::string(80, 'w'));
    EXPECT_EQ(test_textRow(1), padded("wwwww"));

    test_setMode3();
    for (int i = 0; i < 30; ++i) dos_printf("line %d\n", i);
    // 30 lines and the cursor's row after them: 31 rows, 6 scrolled away.
    for (int row = 0; row < 24; ++row) EXPECT_EQ(test_textRow(row), padded("line " + std::to_string(row + 6)));
    EXPECT_EQ(test_textRow(24), padded(""));
    EXPECT_EQ(cursor().column, 0);
    EXPECT_EQ(cursor().row, 24);
}

TEST_F(Machine, ScrollTakesTheAttributeAtTheCursor) {
    REGS regs = {};
    regs.h.ah = 0x02;
    regs.h.dh = 24;
    int386(0x10, &regs, &regs);
    // A cell is a character byte and then an attribute byte, 160 bytes to a row. This changes the
    // attribute of the cell under the cursor alone, column 0 of row 24.
    pc_linear(kColourTextAddress + 24 * 160 + 1, 1)[0] = 0x1F;
    dos_printf("\n");
    // The scroll fills the whole new row with that one attribute, though the other cells of the
    // old row had 07h.
    for (int c = 0; c < 80; ++c) EXPECT_EQ(pc_linear(kColourTextAddress + 24 * 160 + c * 2 + 1, 1)[0], 0x1F);
    EXPECT_EQ(pc_linear(kColourTextAddress + 23 * 160 + 1, 1)[0], 0x1F);   // moved up with its row
    EXPECT_EQ(pc_linear(kColourTextAddress + 23 * 160 + 3, 1)[0], 0x07);
}

TEST_F(Machine, StdoutIsLineBufferedUntilUnbuffered) {
    dos_printf("part");
    EXPECT_EQ(test_textRow(0), padded(""));
    dos_printf(" two\n");
    EXPECT_EQ(test_textRow(0), padded("part two"));
    dos_unbufferStdout();
    dos_printf("x");
    EXPECT_EQ(test_textRow(1), padded("x"));
}

// Bytes that act as control characters on the teletype are glyphs here: 0Ah is a picture, not a
// line feed, and 00h shows as a space. The conversion needs no started machine, hence no fixture.
TEST(Cp437, ControlGlyphsAndHighCharacters) {
    struct Case {
        uint8_t character;
        const char* utf8;
        char32_t unicode;
    } cases[] = {{0x00, " ", 0x20},           {0x01, "\u263A", 0x263A}, {0x0A, "\u25D9", 0x25D9},
                 {0x41, "A", 0x41},           {0x7F, "\u2302", 0x2302}, {0x80, "\u00C7", 0xC7},
                 {0x82, "\u00E9", 0xE9},      {0xB3, "\u2502", 0x2502}, {0xE1, "\u00DF", 0xDF},
                 {0xFA, "\u00B7", 0xB7},      {0xFE, "\u25A0", 0x25A0}, {0xFF, "\u00A0", 0xA0}};
    for (const Case& c : cases) {
        EXPECT_STREQ(cp437_toUtf8(c.character), c.utf8) << int(c.character);
        EXPECT_EQ(cp437_toUnicode(c.character), c.unicode) << int(c.character);
    }
}

// --- memory -------------------------------------------------------------

TEST_F(Machine, LinearMemoryAndRegions) {
    EXPECT_EQ(pc_linear(0xB8000, 2), machine_conventional() + 0xB8000);
    // The whole range has to fit: the last four bytes are found, but a fifth byte past the end
    // makes the answer null.
    EXPECT_NE(pc_linear(kConventionalSize - 4, 4), nullptr);
    EXPECT_EQ(pc_linear(kConventionalSize - 4, 5), nullptr);
    EXPECT_EQ(pc_linear(0xFFFFFFFF, 2), nullptr);  // no wrap-around
    std::vector<uint8_t> block(4096);
    // The region is the caller's own buffer, not a copy, so pointers into it come back from
    // pc_linear.
    machine_mapRegion(0xE0000000, 4096, block.data());
    EXPECT_EQ(pc_linear(0xE0000010, 16), block.data() + 16);
    // FF0h is 4080, and 17 bytes from there would end at 4097, one past the region.
    EXPECT_EQ(pc_linear(0xE0000FF0, 17), nullptr);
    // A null pointer takes the region away; this has to happen before `block` is freed at the end
    // of the test.
    machine_mapRegion(0xE0000000, 4096, nullptr);
    EXPECT_EQ(pc_linear(0xE0000010, 16), nullptr);
}

// The machine's memory and the card's start on a cache line half a page in,
// where a frame copied in from a large block (a page's start plus a line or
// two) goes fastest; every byte is zero, whatever the size.
TEST(MachineMemory, ZeroedAndHalfAPageIntoAPage) {
    EXPECT_EQ(reinterpret_cast<uintptr_t>(machine_conventional()) % 4096, 2048u);
    for (size_t size : {size_t(1), size_t(100), size_t(4096), size_t(153600), size_t(4u << 20)}) {
        SCOPED_TRACE(size);
        uint8_t* memory = machine_zeroedMemory(size);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(memory) % 4096, 2048u);
        EXPECT_EQ(std::count(memory, memory + size, 0), static_cast<std::ptrdiff_t>(size));
        machine_freeMemory(memory);
    }
}

// --- the clock ----------------------------------------------------------

void waitRetrace() {
    // Leaves a retrace already running before waiting for the next to begin; without the first
    // loop, a call made during a retrace would return at once.
    while (inp(0x3DA) & 8) {}
    while (!(inp(0x3DA) & 8)) {}
}

TEST_F(Machine, RetraceWaitsTake70PerSecondOnTheVirtualClock) {
    waitRetrace();
    int64_t start = clock_now();
    std::vector<int64_t> times;
    for (int i = 0; i < 70; ++i) {
        waitRetrace();
        times.push_back(clock_now());
        EXPECT_EQ(clock_now(), clock_nextRetrace(clock_now()));  // as the retrace begins
    }
    // A second has 1000000 clock units, and 1000000 / 70 is 14285.71, so single intervals are
    // 14285 or 14286. The exact total shows that the rounding does not add up over the refreshes.
    EXPECT_EQ(times.back() - start, 1000000);
    for (size_t i = 1; i < times.size(); ++i) {
        EXPECT_GE(times[i] - times[i - 1], 14285);
        EXPECT_LE(times[i] - times[i - 1], 14286);
    }
}

TEST_F(Machine, WaitingForTheRetraceToEndEndsAtItsEnd) {
    waitRetrace();
    int64_t start = clock_now();
    while (inp(0x3DA) & 8) {}
    EXPECT_EQ(clock_now(), start + kRetraceLength);
}

TEST_F(Machine, InputStatusBits) {
    // clock_nextRetrace gives its argument back when that is itself the start of a retrace; the +
    // 1 asks for a later one.
    int64_t retrace = clock_nextRetrace(clock_now() + 1);
    // Bit 3 is the vertical retrace and bit 0 the display being off. The retrace includes its
    // first moment and excludes the one at kRetraceLength.
    EXPECT_EQ(vga_inputStatusAt(retrace), 0x09);
    EXPECT_EQ(vga_inputStatusAt(retrace + kRetraceLength - 1), 0x09);
    EXPECT_EQ(vga_inputStatusAt(retrace + kRetraceLength), 0x00);
    EXPECT_EQ(vga_inputStatusAt(retrace - 1), 0x00);
}

TEST_F(Machine, KeyboardPollWaitsForTheNextTick) {
    while (bios_keyWaiting()) bios_takeKey();
    // With no key waiting, a poll moves the clock to the next refresh, so a program's polling loop
    // passes time. From the second round on, `before` is itself a retrace start, hence the + 1
    // below.
    for (int i = 0; i < 3; ++i) {
        int64_t before = clock_now();
        EXPECT_FALSE(dos_kbhit());
        EXPECT_EQ(clock_now(), clock_nextRetrace(before + 1));
    }
}

// The first text cell at each refresh's picture.
std::vector<std::pair<int64_t, uint8_t>> pictures;
// Notes when a picture was taken and the character then in the top left cell.
void keepPicture(int64_t time) { pictures.emplace_back(time, pc_linear(kColourTextAddress, 1)[0]); }

// A frame that a program presents as its wait for a refresh ends (a
// keyboard poll's tick, a retrace's start) is in that refresh's picture,
// which is taken at the program's next wait.
TEST_F(Machine, AFramePresentedAsItsWaitEndsIsInThatRefreshsPicture) {
    // The listener stays registered after the test, so the flag keeps a repeated run in the same
    // process from adding it twice.
    static bool listening = false;
    if (!listening) machine_onScanout(keepPicture);
    listening = true;
    while (bios_keyWaiting()) bios_takeKey();
    void (*const waits[])() = {[] { dos_kbhit(); }, waitRetrace};
    uint8_t* cell = pc_linear(kColourTextAddress, 1);
    for (auto wait : waits) {
        // The letter changes from frame to frame, so a picture taken too early would show the
        // previous one.
        for (uint8_t frame = 'a'; frame <= 'c'; ++frame) {
            wait();
            const int64_t refresh = clock_now();
            *cell = frame;
            // Cleared after the cell is written, so the front entry is the first picture the next
            // wait takes.
            pictures.clear();
            wait();
            ASSERT_FALSE(pictures.empty());
            EXPECT_EQ(pictures.front().first, refresh);
            EXPECT_EQ(pictures.front().second, frame) << "the picture of refresh " << refresh;
        }
    }
}

TEST_F(Machine, MillisecondClockMovesOneMillisecondPerRead) {
    uint32_t first = dos_milliseconds();
    uint32_t second = dos_milliseconds();
    EXPECT_EQ(second, first + 1);
    // The reads in the loop give start + 1, start + 2 and so on: differences 1 to 14 are counted,
    // and the read that gives 15 ends it.
    uint32_t start = dos_milliseconds();
    int reads = 0;
    while (dos_milliseconds() - start < 15) ++reads;
    EXPECT_EQ(reads, 14);
}

// --- the keyboard ---------------------------------------------------------

std::vector<uint8_t> seenBytes;
InterruptHandler chainedHandler = nullptr;

// Runs in place of the BIOS handler for a byte from the keyboard, notes it and passes control on;
// the characters checked at the end show that the BIOS still gets it.
void recordingHandler(void) {
    seenBytes.push_back(inp(0x60));
    chainedHandler();
}

TEST_F(Machine, ScanCodesReachVector09AndChainToTheBios) {
    while (bios_keyWaiting()) bios_takeKey();
    InterruptHandler bios = dos_getvect(0x09);
    ASSERT_EQ(bios, keyboard_biosHandler());
    chainedHandler = bios;
    // chainedHandler has to be set before this, as the new handler calls it on the first byte.
    dos_setvect(0x09, recordingHandler);
    EXPECT_EQ(dos_getvect(0x09), recordingHandler);

    // A release is the press code with bit 7 set, 48h becoming C8h. The E0h prefix of the extended
    // keys is a byte of its own in both and stays unchanged.
    struct Case {
        const char* name;
        std::vector<uint8_t> press, release;
    } cases[] = {
        {"esc", {0x01}, {0x81}},
        {"a", {0x1E}, {0x9E}},
        {"up", {0xE0, 0x48}, {0xE0, 0xC8}},
        {"pgdn", {0xE0, 0x51}, {0xE0, 0xD1}},
        {"kpenter", {0xE0, 0x1C}, {0xE0, 0x9C}},
    };
    for (const Case& c : cases) {
        KeyCode key = keyboard_byName(c.name);
        seenBytes.clear();
        keyboard_press(key);
        EXPECT_EQ(seenBytes, c.press) << c.name;
        seenBytes.clear();
        keyboard_release(key);
        EXPECT_EQ(seenBytes, c.release) << c.name;
    }
    seenBytes.clear();
    KeyCode capital = keyboard_byCharacter('A');
    keyboard_press(capital);
    keyboard_release(capital);
    // A capital is typed with shift around it: shift down, a down, a up, shift up.
    EXPECT_EQ(seenBytes, (std::vector<uint8_t>{0x2A, 0x1E, 0x9E, 0xAA}));

    // The BIOS saw every byte: int 21h 08h gives the characters, and 0 then
    // the scan code for the keys without one.
    std::vector<int> keys;
    while (dos_kbhit()) keys.push_back(dos_getch());
    EXPECT_EQ(keys, (std::vector<int>{0x1B, 'a', 0, 0x48, 0, 0x51, 0x0D, 'A'}));
    // The vector outlives the test, so the BIOS handler is put back for the tests that follow.
    dos_setvect(0x09, bios);
}

// The position packs the order above bit 16, the row in bits 8 to 15 and the tick in the low byte;
// -1 stands for no music playing.
int32_t fakePosition = -1;
int32_t fakeMusic(void) { return fakePosition; }

TEST_F(Machine, ScriptedKeysAtMusicPositionsWaitForTheMusic) {
    // The fixture's PC_KEYS has "3:5:m 1:0:n+ 1:0:n-": no music, nothing comes.
    while (bios_keyWaiting()) bios_takeKey();
    machine_setMusicPositionSource(fakeMusic);
    EXPECT_FALSE(keyboard_moreToCome());
    fakePosition = 0x00003F00;  // order 0, row 63
    EXPECT_TRUE(keyboard_moreToCome());
    // A refresh going by does not bring the keys while the music is short of their positions.
    clock_waitUntil(clock_nextRetrace(clock_now() + 1));
    EXPECT_FALSE(bios_keyWaiting());
    fakePosition = 0x00010002;  // order 1, row 0, tick 2
    // Order 1, row 0 is already two ticks past, and the key still comes. Its release gives no
    // character, so the poll after it finds nothing.
    EXPECT_EQ(dos_getch(), 'n');
    EXPECT_FALSE(dos_kbhit());
    // Order 3, row 5 brings the m, which stands first in the script but comes after the n: the
    // music's position decides, not the place in the list.
    fakePosition = 0x00030500;
    EXPECT_EQ(dos_getch(), 'm');
    EXPECT_FALSE(keyboard_moreToCome());
    machine_setMusicPositionSource(nullptr);
}

// A scan code of 0 means that there is no such key; 82h is a character that can be shown but has
// no key to type it.
TEST(KeyNames, UnknownNamesGiveNoKey) {
    EXPECT_EQ(keyboard_byName("nosuchkey").scan, 0);
    EXPECT_EQ(keyboard_byName("").scan, 0);
    EXPECT_EQ(keyboard_byName("f12").scan, 0x58);
    EXPECT_EQ(keyboard_byCharacter('\n').scan, 0x1C);
    EXPECT_EQ(keyboard_byCharacter(0x82).scan, 0);
}

}  // namespace
