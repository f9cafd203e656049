// The settings' parsers, called directly.
#include <gtest/gtest.h>

#include "pc/machine/machine.h"

namespace {

TEST(SettingNumber, DigitsOnlyAndAFractionWhereTheSettingTakesOne) {
    struct Case {
        const char* text;
        int decimals;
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
        int64_t value = -1;
        EXPECT_EQ(setting_parseNumber(c.text, c.decimals, c.least, c.most, &value), c.taken) << '"' << c.text << '"';
        if (c.taken) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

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
        EXPECT_EQ(moment.atMusic, c.moment.atMusic) << c.text;
        EXPECT_EQ(moment.time, c.moment.time) << c.text;
        EXPECT_EQ(moment.position, c.moment.position) << c.text;
    }
}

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
    };
    for (const Case& c : cases) {
        int width = 0, height = 0;
        EXPECT_EQ(video_parseSize(c.text, &width, &height), c.width != 0) << '"' << c.text << '"';
        if (c.width) {
            EXPECT_EQ(width, c.width) << c.text;
            EXPECT_EQ(height, c.height) << c.text;
        }
    }
}

}  // namespace
