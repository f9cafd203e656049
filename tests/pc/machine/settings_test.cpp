// The settings' parsers and their list of names, called directly.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>

#include "pc/machine/machine.h"
#include "tests/support/run_program.h"

namespace {

// Rows give a text, its limits and the outcome. The parsed number comes back as a whole number
// scaled by ten to the power of decimals: "2.5" with 6 decimals is 2500000, while "10" with none
// stays 10. Leading zeros are allowed at any length, but signs, blanks, hex and exponents are
// refused.
TEST(SettingNumber, DigitsOnlyAndAFractionWhereTheSettingTakesOne) {
    struct Case {
        const char* text;
        // The most digits a fraction may have; with 6, "0.000001" gives 1 and the seven digits of
        // "0.0000001" are refused.
        int decimals;
        // Both ends are included, and they are in scaled units, so kSettingLatest stands for
        // 999999999.999999 seconds' worth of millionths.
        int64_t least, most;
        bool taken;
        int64_t value;
    } cases[] = {
        {"10", 0, 1, 70, true, 10},
        {"010", 0, 1, 70, true, 10},
        {"1", 0, 1, 70, true, 1},
        {"70", 0, 1, 70, true, 70},
        {"0", 0, 1, 70, false, 0},
        {"71", 0, 1, 70, false, 0},
        {"255", 0, 0, 255, true, 255},
        {"0000000000000000000000255", 0, 0, 255, true, 255},
        {"256", 0, 0, 255, false, 0},
        {"99999999999999999999999", 0, 0, 255, false, 0},  // no overflow on the way
        {"", 0, 0, 255, false, 0},
        {" 10", 0, 1, 70, false, 0},
        {"10 ", 0, 1, 70, false, 0},
        {"1 0", 0, 1, 70, false, 0},
        {"+10", 0, 1, 70, false, 0},
        {"-1", 0, 0, 255, false, 0},
        {"0x10", 0, 0, 255, false, 0},
        {"1e1", 0, 0, 255, false, 0},
        {"\t10", 0, 1, 70, false, 0},
        {"1.5", 0, 0, 255, false, 0},  // no fraction in a whole number
        {"2.5", 6, 0, kSettingLatest, true, 2500000},
        {"3", 6, 0, kSettingLatest, true, 3000000},
        {"0.000001", 6, 0, kSettingLatest, true, 1},
        {"999999999.999999", 6, 0, kSettingLatest, true, kSettingLatest},
        {"1000000000", 6, 0, kSettingLatest, false, 0},
        {"0.0000001", 6, 0, kSettingLatest, false, 0},
        {".5", 6, 0, kSettingLatest, false, 0},
        {"5.", 6, 0, kSettingLatest, false, 0},
        {"1.2.3", 6, 0, kSettingLatest, false, 0},
        {"+2.5", 6, 0, kSettingLatest, false, 0},
        {"2.+5", 6, 0, kSettingLatest, false, 0},
        {"2. 5", 6, 0, kSettingLatest, false, 0},
        {"2,5", 6, 0, kSettingLatest, false, 0},
    };
    for (const Case& c : cases) {
        // No row expects -1, so a parser that reports success without storing a value fails the
        // comparison below.
        int64_t value = -1;
        EXPECT_EQ(setting_parseNumber(c.text, c.decimals, c.least, c.most, &value), c.taken) << '"' << c.text << '"';
        if (c.taken) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

// A moment is either seconds, held in millionths, or an order and row of the music, packed as
// order << 16 | row << 8. "12:7" becomes 786432 + 1792 = 788224, with the low eight bits left
// zero. Order and row each stop at 255, and neither takes a fraction.
TEST(SettingMoment, SecondsOrOrderAndRow) {
    struct Case {
        const char* text;
        bool taken;
        SettingMoment moment;
    } cases[] = {
        {"3", true, {false, 3000000, 0}},
        {"3.5", true, {false, 3500000, 0}},
        {"0", true, {false, 0, 0}},
        {"12:7", true, {true, 0, 12 << 16 | 7 << 8}},
        {"255:255", true, {true, 0, 255 << 16 | 255 << 8}},
        {"0:0", true, {true, 0, 0}},
        {"256:0", false, {}},
        {"0:256", false, {}},
        {"1:2:3", false, {}},
        {"1:", false, {}},
        {":1", false, {}},
        {"1.5:2", false, {}},
        {"+1:2", false, {}},
        {"1: 2", false, {}},
        {"-3", false, {}},
        {"3s", false, {}},
    };
    for (const Case& c : cases) {
        SettingMoment moment{};
        EXPECT_EQ(setting_parseMoment(c.text, &moment), c.taken) << c.text;
        if (!c.taken) continue;
        // All three fields are compared, so the one that the chosen form does not use must be
        // zero.
        EXPECT_EQ(moment.atMusic, c.moment.atMusic) << c.text;
        EXPECT_EQ(moment.time, c.moment.time) << c.text;
        EXPECT_EQ(moment.position, c.moment.position) << c.text;
    }
}

// Accepted sizes run from 16x16 to 7680x4320. The odd width 321 is refused, as are 14 and 7682
// just past the limits. Leading zeros pass in "0640x0480" but not in the name "02160p", and the x
// may be a capital while the p may not.
TEST(VideoSize, WidthXHeightInDigits) {
    struct Case {
        const char* text;
        int width, height;  // 0: refused
    } cases[] = {
        {"320x240", 320, 240},     {"320X240", 320, 240},    {"16x16", 16, 16},   {"7680x4320", 7680, 4320},
        {"0640x0480", 640, 480},   {"320xx240", 0, 0},       {"320x 240", 0, 0},  {"+320x+240", 0, 0},
        {" 320x240", 0, 0},        {"320x240 ", 0, 0},       {"320x240x2", 0, 0}, {"320", 0, 0},
        {"x240", 0, 0},            {"320x", 0, 0},           {"321x240", 0, 0},   {"14x16", 0, 0},
        {"7682x4320", 0, 0},       {"7680x4322", 0, 0},      {"320*240", 0, 0},   {"320.0x240", 0, 0},
        {"99999999999x240", 0, 0},
        // A video site's names.
        {"1080p", 1920, 1080},     {"2160p", 3840, 2160},    {"1080P", 0, 0},     {"1080", 0, 0},
        {"1080p ", 0, 0},          {"720p", 0, 0},           {"4k", 0, 0},        {"02160p", 0, 0},
    };
    for (const Case& c : cases) {
        int width = 0, height = 0;
        // A width of 0 marks a refused row, so the same field gives the expected result and, when
        // nonzero, the expected size.
        EXPECT_EQ(video_parseSize(c.text, &width, &height), c.width != 0) << '"' << c.text << '"';
        if (c.width) {
            EXPECT_EQ(width, c.width) << c.text;
            EXPECT_EQ(height, c.height) << c.text;
        }
    }
}

// Letter case alone counts as a mistake, so "pc_clock" gets a suggestion, whereas an exact name
// gets null. Null also answers names too far from any setting, and those without the PC_ prefix,
// such as "CLOCK".
TEST(SettingNames, AMistypedNameGetsTheNearestSetting) {
    struct Case {
        const char* name;
        const char* meant;  // null: left alone
    } cases[] = {
        {"PC_DISPLY", "PC_DISPLAY"},
        {"PC_CLCOK", "PC_CLOCK"},
        {"pc_clock", "PC_CLOCK"},
        {"Pc_Keys", "PC_KEYS"},
        {"PC_KEY", "PC_KEYS"},
        {"PC_SHOTS", "PC_SHOT"},
        {"PC_VIDEOSIZE", "PC_VIDEO_SIZE"},
        {"PC_VIDEO_SIZ", "PC_VIDEO_SIZE"},
        {"PC_VIDEO_RATES", "PC_VIDEO_RATE"},
        {"pc_video_quality", "PC_VIDEO_QUALITY"},
        {"PC_DOS_DIR", "PC_DOSDIR"},
        {"PC_DUMPS", "PC_DUMP"},
        {"PC_CRAD", "PC_CARD"},
        {"PC_MONOO", "PC_MONO"},
        {"pc_wav", "PC_WAV"},
        {"PC_VIDEOS", "PC_VIDEO"},
        {"PC_CLOCK", nullptr},
        {"PC_VIDEO_QUALITY", nullptr},
        {"PC_FOO_BAR_BAZ", nullptr},
        {"PC_DISPLAYSIZE", nullptr},
        {"PC_", nullptr},
        {"PC", nullptr},
        {"PCCLOCK", nullptr},
        {"MY_PC_CLOCK", nullptr},
        {"CLOCK", nullptr},
        {"DISPLAY", nullptr},
    };
    for (const Case& c : cases) {
        const char* meant = setting_suggestion(c.name);
        // EXPECT_STREQ accepts null pointers and treats two nulls as equal, so the rows left alone
        // need no branch of their own.
        EXPECT_STREQ(meant, c.meant) << c.name;
    }
}

// The list the mistyped-name warning knows is the list of the settings'
// comment blocks, which the README's table shows.
TEST(SettingNames, AreTheDocumentedSettings) {
    std::string command = std::string("bash ") + QB7_SOURCE_DIR + "/scripts/settings-table.sh";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::set<std::string> documented;
    char line[8192];
    while (fgets(line, sizeof line, pipe)) {
        std::string text = line;
        // Only table rows that open with a setting's name count. In "| `PC_KEYS` |" the name
        // starts at index 3 and the closing backtick is at 10, so 7 characters are taken.
        if (text.rfind("| `PC_", 0) == 0) documented.insert(text.substr(3, text.find('`', 3) - 3));
    }
    // The output has been read to its end by now; a nonzero exit status would mean the table
    // cannot be relied on.
    ASSERT_EQ(pclose(pipe), 0);
    std::set<std::string> known(setting_names().begin(), setting_names().end());
    EXPECT_EQ(known, documented);
    // A set drops repeats, so equal sizes show that no name is listed twice.
    EXPECT_EQ(known.size(), setting_names().size());
    // Without a name known to be there, two empty lists would pass as equal.
    EXPECT_TRUE(documented.count("PC_KEYS"));
}

}  // namespace
