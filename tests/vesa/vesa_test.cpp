// The VESA kernel on every card profile of the virtual card, run through
// the vesatest program as a user runs a program; and the blur mixing.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "vesa/kernel.h"

namespace {

// Runs the vesatest program for each case and compares its exit status and both output streams
// with expected text, built largely from tables. kCards drives the initialisation tests and kRoads
// the mode-setting tests; the card is chosen through PC_CARD, which is assigned last and so
// replaces any such entry in env. Kernel text is expected on standard output and the program's
// findings on standard error. The motion blur tests instead call vesa_mixBlur directly. Keyboard
// tests feed timed keys through PC_KEYS, and those that expect snapshots look for them in a
// temporary working directory, removed at the end.
ProgramRun vesatest(const std::string& card, std::vector<std::string> args,
                    std::map<std::string, std::string> env = {}, const std::string& workdir = "") {
    ProgramCall call;
    call.program = VESATEST;
    call.args = std::move(args);
    call.env = std::move(env);
    call.env["PC_CARD"] = card;
    call.workdir = workdir;
    return run_program(call);
}

// What the card tells about itself, as its profile describes it.
struct Card {
    const char* name;
    int major, minor;
    // The total shown by the progress counter; it plays no part when initResult is nonzero.
    int modes;
    bool dacSwitchable;
    // What VESA_init returns. Any nonzero value ends the expected report after the detection line.
    int initResult;
};
// The order matters: the CardSetting test compares it with the order in which PC_CARD=list prints
// the profiles.
const Card kCards[] = {
    {"default", 2, 0, 20, true, 0},    {"vbe12", 1, 2, 20, false, 0},    {"gran4k", 1, 2, 20, false, 0},
    {"no320x240", 2, 0, 2, false, 0},  {"vga640lfb", 2, 0, 1, false, 0}, {"vga640bank", 1, 2, 1, false, 0},
    {"only15", 2, 0, 2, false, 0},     {"bios555", 2, 0, 2, false, 0},   {"widescan", 2, 0, 1, false, 0},
    {"only8", 2, 0, 5, false, 0},      {"vbe11", 1, 1, 20, false, -3},   {"novbe", 0, 0, 0, false, -770},
};

// googletest calls this to show a parameter by name in its messages.
void PrintTo(const Card& card, std::ostream* out) { *out << card.name; }

// Unused trailing arguments are ignored, so formats with a single number pass a dummy b. Results
// longer than 63 characters would be cut.
std::string format(const char* f, int a, int b) {
    char text[64];
    std::snprintf(text, sizeof text, f, a, b);
    return text;
}

// VESA_init(0)'s output after the compilation line.
std::string expectedReport(const Card& card) {
    std::string out = "\n    Detecting actual hardware...\n";
    // Cards that fail, vbe11 and novbe, print nothing beyond the detection line.
    if (card.initResult) return out;
    out += format("\tVESA version: %d.%d\n", card.major, card.minor);
    out += "\tOEM String: Virtual SVGA BIOS\n";
    if (card.major >= 2)
        out += "\tOEM software rev: 256\n\tOEM Vendor name: Stand-in Graphics Example Ltd.\n"
               "\tOEM Product name: VSVGA-4M\n\tOEM Product rev: Rev. 1.00\n";
    out += "\tVideo memory: 4096 Kb\n";
    if (card.dacSwitchable) out += "\tDAC is switchable\n";
    out += "\n";
    // Four characters, the first being one escaped backslash. The vertical bar printed before each
    // loop precedes them in the cycle.
    const char spinner[] = "\\-/|";
    out += format("    Loading modes...  0/%2d |", card.modes, 0);
    // Seven backspaces step back over the previous counter: two digits, a slash, two digits, a
    // space and the spinner character. With 20 modes the first round turns " 0/20 |" into " 1/20
    // \".
    for (int i = 0; i < card.modes; ++i)
        out += "\b\b\b\b\b\b\b" + format("%2d/%2d ", i + 1, card.modes) + spinner[i % 4];
    out += "\b modes loaded\n    Checking modes... |";
    // Here only the spinner turns, so one backspace per mode is enough.
    for (int i = 0; i < card.modes; ++i) out += std::string("\b") + spinner[i % 4];
    out += "\bfinished.\n";
    return out;
}

// "Compilation date&time: Jul 10 1999  18:01:41\n", whatever the date.
bool isBuildStampLine(const std::string& text) {
    const std::string head = "Compilation date&time: ";
    // The length test guarantees a full 22-character stamp, as long as the shape below, so
    // indexing it by the shape's positions stays in range.
    if (text.rfind(head, 0) != 0 || text.size() < head.size() + 22) return false;
    std::string stamp = text.substr(head.size(), 22);
    const std::string shape = "Aaa 99 9999  99:99:99\n";
    for (size_t i = 0; i < shape.size(); ++i) {
        char c = stamp[i], s = shape[i];
        // Position 4 is the tens digit of the day, which the compiler's date pads with a space for
        // days 1 to 9.
        bool fits = s == 'A' ? std::isupper(c) : s == 'a' ? std::islower(c) : s == '9' ? std::isdigit(c) || (i == 4 && c == ' ') : c == s;
        if (!fits) return false;
    }
    return true;
}

// Kept as an array so that sizeof kBanner - 1 gives the text's length, used to skip the banner.
const char kBanner[] = "Kolmar VBE Kernel v0.92 - VESA BIOS Extensions graphics kernel\n";

class EveryCard : public testing::TestWithParam<Card> {};

TEST_P(EveryCard, InitZeroPrintsBannerStampReportAndProgress) {
    const Card& card = GetParam();
    ProgramRun run = vesatest(card.name, {"init", "0"});
    // The exit status is 0 even on cards where VESA_init fails, since the program only reports the
    // result.
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "init " + std::to_string(card.initResult) + "\n");
    ASSERT_EQ(run.out.rfind(kBanner, 0), 0u) << run.out;
    std::string rest = run.out.substr(sizeof kBanner - 1);
    ASSERT_TRUE(isBuildStampLine(rest)) << rest;
    EXPECT_EQ(rest.substr(rest.find('\n') + 1), expectedReport(card));
}

// Flags change what is printed, never the result reported: with 8 the init line still carries the
// card's code, and with 2 the banner appears even on cards that fail.
TEST_P(EveryCard, InitEightPrintsNothingAndTwoOnlyTheBanner) {
    const Card& card = GetParam();
    ProgramRun quiet = vesatest(card.name, {"init", "8"});
    EXPECT_EQ(quiet.out, "");
    EXPECT_EQ(quiet.err, "init " + std::to_string(card.initResult) + "\n");
    ProgramRun bannerOnly = vesatest(card.name, {"init", "2"});
    EXPECT_EQ(bannerOnly.out, kBanner);
}

// The suffix becomes part of the test name, so card names must keep to letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Cards, EveryCard, testing::ValuesIn(kCards),
                         [](const testing::TestParamInfo<Card>& info) { return std::string(info.param.name); });

// VESA_setMode(320, 240, 16) and one frame, on each card's road.
struct Road {
    const char* card;
    // Sets the emulation flag before VESA_setMode.
    bool emulate;
    int result;
    const char* road;      // how the card's picture follows from the frame
    const char* scanout;   // the card's picture
};
// The 15-bit road keeps the 640-byte line and drops one green bit. Cropping shows frame rows 20 to
// 219, so 20 rows are lost at the top and 20 at the bottom. Doubling turns each frame pixel into a
// 2 by 2 block. On widescan the picture stays native, but lines are 1024 bytes apart.
const Road kRoads[] = {
    {"default", false, 0, "native", "320x240x16 line 640"},
    {"vbe12", false, 0, "native", "320x240x16 line 640"},
    {"gran4k", false, 0, "native", "320x240x16 line 640"},
    {"widescan", false, 0, "native", "320x240x16 line 1024"},
    {"only15", true, 0, "depth15", "320x240x15 line 640"},
    {"bios555", true, 0, "depth15", "320x240x15 line 640"},
    {"no320x240", true, 0, "crop", "320x200x16 line 640"},
    {"vga640lfb", true, 0, "double", "640x480x16 line 1280"},
    {"vga640bank", true, 0, "double", "640x480x16 line 1280"},
    {"only15", false, -19, "", ""},
    {"only8", true, -513, "", ""},
};

void PrintTo(const Road& road, std::ostream* out) { *out << road.card << (road.emulate ? " emulated" : ""); }

class EveryRoad : public testing::TestWithParam<Road> {};

TEST_P(EveryRoad, CardShowsTheFrameAsTheRoadConvertsIt) {
    const Road& road = GetParam();
    // The program needs some road argument even when the mode is expected to fail; "none" is then
    // never compared with a picture.
    std::vector<std::string> args = {"road", road.road[0] ? road.road : "none"};
    if (road.emulate) args.push_back("emulate");
    ProgramRun run = vesatest(road.card, args);
    ASSERT_EQ(run.status, 0) << run.err;
    std::string want = "setMode " + std::to_string(road.result) + "\n";
    // After a failed mode set the program stops, so only the setMode line is expected.
    if (road.result == 0) want += std::string("scanout ") + road.scanout + "\npicture matches\n";
    EXPECT_EQ(run.err, want);
    EXPECT_EQ(run.out, "");
}

INSTANTIATE_TEST_SUITE_P(Roads, EveryRoad, testing::ValuesIn(kRoads), [](const testing::TestParamInfo<Road>& info) {
    // only15 appears twice in the table, so the suffix is needed to keep the test names unique.
    return std::string(info.param.card) + (info.param.emulate ? "_emulated" : "_direct");
});

TEST(CardSetting, ListNamesEveryProfileAndAnUnknownNameStopsTheRun) {
    ProgramRun list = vesatest("list", {"init", "8"});
    EXPECT_EQ(list.status, 0);
    EXPECT_EQ(list.err, "");  // the program never started
    std::string names;
    // Takes the text before the first space of each line as the profile name; each line is
    // expected to end in a newline.
    for (size_t at = 0; at < list.out.size();) {
        size_t end = list.out.find('\n', at);
        names += list.out.substr(at, list.out.find(' ', at) - at) + ",";
        at = end + 1;
    }
    std::string want;
    for (const Card& card : kCards) want += std::string(card.name) + ",";
    EXPECT_EQ(names, want);
    ProgramRun unknown = vesatest("cga", {"init", "8"});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_EQ(unknown.out, "");
    EXPECT_EQ(std::count(unknown.err.begin(), unknown.err.end(), '\n'), 1) << unknown.err;
    EXPECT_NE(unknown.err.find("PC_CARD=cga"), std::string::npos);
}

TEST(Crash, EveryCodePrintsItsLines) {
    struct Case {
        int code;
        const char* lines;
    };
    const char* doctor = "If you're in trouble try Scitech's Display Doctor (UniVesa)\n";
    const std::string notSupported = "requested mode is not supported by actual hardware.\nSorry, couldn't emulate it!\n";
    // The positive codes are VBE return values with 4Fh in the low byte and the status in the high
    // byte: 847 is 034Fh, 591 is 024Fh, 335 is 014Fh and 79 is 004Fh. Texts must match byte for
    // byte, spelling included. Codes -1 and 0 cover the fallback message.
    const std::vector<std::pair<int, std::string>> cases = {
        {847, "it seems that las VESA BIOS call is invalid with used mode\n"},
        {591, "hardware doesn't support last VESA BIOS call.\n"},
        {335, "last call to VESA BIOS failed!\n"},
        {79, "returned 0x004f! this shouldn't be treated as an error!\n"
             "Aclaration: 0x004f is the OK code from VESA BIOS! contact author.\n"},
        {-3, std::string("VESA BIOS version not supported.\n(It should be 2.0 or higher)\n") + doctor},
        {-4, "couldn't get modes list's selector\n"},
        {-7, "VGA BIOS returned bad data block\n"},
        {-18, "VGA BIOS refused to set mode! (Strange!)\n"},
        {-19, notSupported},
        {-257, "couldn't alloc memory for modes' info.\n"},
        {-258, notSupported},
        {-259, "The desired mode was not found.\n"},
        {-260, "couldn't get info about some modes.\n"},
        {-261, std::string("This mode has not Linear Frame Buffer!\n") + doctor},
        {-262, "couldn't alloc memory for mode numbers.\n"},
        {-513, "no suitable mode to emulate.\n"},
        {-514, "couldn't set mode selected for emulation.\n"},
        {-515, "couldn't alloc memory for virtual LFB.\n"},
        {-769, "couldn't get conventional memory. Try unloading some TSR's\n"},
        {-770, std::string("no VESA compliant BIOS detected\n") + doctor},
        {-771, "wow couldn't get memory! This IS strange\n"},
        {-772, "critical VESA struct size invalid! Wow! Contact author.\n"},
        {-773, "critical MODE struct size invalid! Wow! Contact author.\n"},
        {-1, "unknown error (-1).\n"},
        {0, "unknown error (0).\n"},
    };
    std::vector<std::string> args = {"crash"};
    std::string want;
    // All codes go to a single run, so VESA_crash must return after printing, and the messages
    // must come out in argument order.
    for (const auto& [code, lines] : cases) {
        args.push_back(std::to_string(code));
        want += "Kolmar VBE Kernel crash (#" + std::to_string(code) + "): " + lines;
    }
    ProgramRun run = vesatest("default", args);
    EXPECT_EQ(run.out, want);
}

// Motion blur: each channel (c1 & ~1 + c2 & ~1) / 2, blue of 32-bit pixels exact.
struct Channel {
    int shift, bits;
    // True keeps the channel's lowest bit in the sum instead of clearing it first.
    bool exact;
};
// Works channel by channel, so no carry can spill into a neighbour. For example, 5 and 8 in a
// 5-bit channel become 4 and 8, giving 6; an exact channel with 255 and 254 gives 509 / 2 = 254.
uint32_t mixByChannels(uint32_t a, uint32_t b, const std::vector<Channel>& channels) {
    uint32_t out = 0;
    for (const Channel& c : channels) {
        uint32_t mask = (1u << c.bits) - 1;
        uint32_t x = a >> c.shift & mask, y = b >> c.shift & mask;
        if (!c.exact) x &= ~1u, y &= ~1u;
        out |= ((x + y) / 2) << c.shift;
    }
    return out;
}

TEST(MotionBlur, MixesEachChannelAtFifteenSixteenAndThirtyTwoBits) {
    // At 15 and 16 bits one 32-bit word holds two pixels, so the three channels repeat 16 bits
    // higher. At 32 bits it holds one.
    const std::vector<std::pair<uint16_t, std::vector<Channel>>> depths = {
        {16, {{0, 5, false}, {5, 6, false}, {11, 5, false}, {16, 5, false}, {21, 6, false}, {27, 5, false}}},
        {15, {{0, 5, false}, {5, 5, false}, {10, 5, false}, {16, 5, false}, {21, 5, false}, {26, 5, false}}},
        {32, {{0, 8, true}, {8, 8, false}, {16, 8, false}}},
    };
    const uint32_t samples[] = {0, 0xFFFFFFFF, 0x12345678, 0x7FFF7FFF, 0xF800F800, 0x00FF00FF, 0x87654321, 0x0F0F0F0F};
    for (const auto& [bpp, channels] : depths) {
        for (uint32_t a : samples) {
            for (uint32_t b : samples) {
                // Clears the bits that belong to no channel, because mixByChannels leaves them 0
                // in the expected value.
                uint32_t frame = bpp == 15 ? a & 0x7FFF7FFF : bpp == 32 ? a & 0x00FFFFFF : a;
                uint32_t blur = bpp == 15 ? b & 0x7FFF7FFF : bpp == 32 ? b & 0x00FFFFFF : b;
                // Computed before the call, since vesa_mixBlur overwrites blur with the result.
                uint32_t want = mixByChannels(frame, blur, channels);
                ASSERT_TRUE(vesa_mixBlur(&blur, reinterpret_cast<const uint8_t*>(&frame), bpp, 1));
                EXPECT_EQ(blur, want) << bpp << " bits, " << std::hex << frame;
            }
        }
    }
}

TEST(MotionBlur, SixteenBitEdgeCases) {
    uint32_t frame = 0xFFFFFFFF, blur = 0xFFFFFFFF;
    vesa_mixBlur(&blur, reinterpret_cast<const uint8_t*>(&frame), 16, 1);
    // Channel by channel, 31 becomes 30 and 63 becomes 62, which packs to F7DEh in each half.
    EXPECT_EQ(blur, 0xF7DEF7DEu);  // identical frames: lowest bit of every channel cleared
    // 12 is even, so clearing the lowest bit loses nothing and (12 + 12) / 2 is 12 again.
    uint32_t red12 = (12u << 11) | (12u << 27);
    blur = red12;
    vesa_mixBlur(&blur, reinterpret_cast<const uint8_t*>(&red12), 16, 1);
    EXPECT_EQ(blur, red12);  // red 12 in both halves stays 12
    uint32_t unchanged = 0x12345678;
    // At 8 bits the function must return false and leave the buffer untouched.
    EXPECT_FALSE(vesa_mixBlur(&unchanged, reinterpret_cast<const uint8_t*>(&frame), 8, 1));
    EXPECT_EQ(unchanged, 0x12345678u);
}

// The keyboard hook: F1 snapshots, Esc, and the handler put back.
TEST(KeyboardHook, EachF1PressWritesTheNextSnapshot) {
    std::string dir = make_temp_dir("vesa-keys");
    // Both presses fall within the three seconds during which the program presents frames.
    ProgramRun run = vesatest("default", {"keys"}, {{"PC_KEYS", "0.5:f1 1.5:f1"}}, dir);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "escPressed 0 bios keys 4\nhooked 1 restored 1\n");  // each F1 reaches the BIOS too: 00h, 3Bh
    // An 18-byte TGA header plus 320 * 240 pixels of two bytes.
    EXPECT_EQ(read_file(dir + "/zmt001.tga").size(), 18u + 153600u);
    EXPECT_EQ(read_file(dir + "/zmt002.tga").size(), 18u + 153600u);
    EXPECT_FALSE(std::filesystem::exists(dir + "/zmt003.tga"));
    std::filesystem::remove_all(dir);
}

TEST(KeyboardHook, LongPrefixIsCutToFiveCharacters) {
    std::string dir = make_temp_dir("vesa-prefix");
    // Five characters plus the three-digit number fill the eight that a DOS file name allows.
    ProgramRun run = vesatest("default", {"keys", "frames"}, {{"PC_KEYS", "0.5:f1"}}, dir);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(std::filesystem::exists(dir + "/frame001.tga"));
    EXPECT_FALSE(std::filesystem::exists(dir + "/frames001.tga"));
    std::filesystem::remove_all(dir);
}

TEST(KeyboardHook, EscSetsTheFlagOrEndsTheProgram) {
    ProgramRun flag = vesatest("default", {"keys"}, {{"PC_KEYS", "0.5:esc"}});
    // Esc gives one BIOS read, unlike the two that each F1 gives.
    EXPECT_EQ(flag.err, "escPressed 1 bios keys 1\nhooked 1 restored 1\n");
    ProgramRun ends = vesatest("default", {"keys", "exitonesc"}, {{"PC_KEYS", "0.5:esc"}});
    EXPECT_EQ(ends.status, 255);
    // The program ends inside its frame loop, before it would print the key counts.
    EXPECT_EQ(ends.err, "");
}

TEST(KeyboardHook, SwallowedKeysNeverReachTheBios) {
    std::string dir = make_temp_dir("vesa-swallow");
    // The hook must still act on Esc and F1 although none of the three keys is passed on.
    ProgramRun run = vesatest("default", {"keys", "swallow"}, {{"PC_KEYS", "0.5:esc 1:a 1.5:f1"}}, dir);
    EXPECT_EQ(run.err, "escPressed 1 bios keys 0\nhooked 1 restored 1\n");
    EXPECT_TRUE(std::filesystem::exists(dir + "/zmt001.tga"));
    std::filesystem::remove_all(dir);
}

}  // namespace
