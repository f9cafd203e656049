// The whole intro run as a user runs it, headless on the virtual clock: the
// full show with its pictures at chosen music positions checked against
// frames composed here from the run folder's data, a key during the title,
// loose files missing one at a time, and two runs picture for picture.
#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bitmap/bitmap.h"
#include "bitmap/pcx6.h"
#include "font/font01.h"
#include "main/texts.h"
#include "tests/pc/machine/machine_fixture.h"

namespace {

constexpr int kWidth = 320, kHeight = 240, kPixels = kWidth * kHeight;
using Frame = std::vector<uint16_t>;

const char kMenu[] = "\n\t1.- Euskara\n\t2.- Castellano\n\t3.- Fran\x87" "aise\n\t4.- English\n\n";  // ç
const char kFailed[] = "An error ocurred initializing or loading data.\n";

// A 320x240 shot back as 5:6:5 pixels: the top bits of each 8-bit channel.
Frame readShot(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (image.width != kWidth || image.height != kHeight ||
        !png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr))
        return {};
    Frame frame(kPixels);
    for (int n = 0; n < kPixels; ++n)
        frame[n] = uint16_t((rgb[n * 3] >> 3) << 11 | (rgb[n * 3 + 1] >> 2) << 5 | rgb[n * 3 + 2] >> 3);
    return frame;
}

// Where the frames differ, for a readable failure.
std::string firstDifference(const Frame& shot, const Frame& expected) {
    if (shot.size() != expected.size()) return "no 320x240 picture";
    for (int n = 0; n < kPixels; ++n)
        if (shot[n] != expected[n])
            return "first difference at " + std::to_string(n % kWidth) + "," + std::to_string(n / kWidth);
    return "";
}

// The in-process machine reads the run folder's loose files, so the
// expected frames come from the same data the intro loaded.
class ShowData {
public:
    ShowData() {
        const std::string dir = test_machine();
        std::filesystem::copy(std::string(QB7_RUN_DIR) + "/data", dir + "/data",
                              std::filesystem::copy_options::overwrite_existing |
                                  std::filesystem::copy_options::recursive);
    }
    Frame picture(const char* name) {
        Bitmap bitmap{};
        EXPECT_EQ(pcx_load(&bitmap, name, PCX_SOURCE_DISK), 0) << name;
        Frame frame(kPixels);
        if (bitmap.pixels) std::memcpy(frame.data(), bitmap.pixels, kPixels * 2);
        bitmap_free(&bitmap);
        return frame;
    }
    // Texts drawn with the intro's font onto `frame`.
    struct Text {
        int16_t x, y;
        const char* text;
        int32_t origin, type;
    };
    Frame withTexts(Frame frame, const std::vector<Text>& texts) {
        Font* font = nullptr;
        EXPECT_EQ(font_load(&font, "data\\fuente.fnt"), 0);
        Bitmap target{};
        EXPECT_EQ(bitmap_make(&target, kWidth, kHeight, 16), 0);
        std::memcpy(target.pixels, frame.data(), kPixels * 2);
        for (const Text& t : texts) font_print(font, &target, t.x, t.y, t.text, t.origin, t.type);
        std::memcpy(frame.data(), target.pixels, kPixels * 2);
        bitmap_free(&target);
        font_free(font);
        return frame;
    }
};

// Channel by channel, x plus the floor of (y - x) * level / 64.
Frame crossfade(const Frame& first, const Frame& second, int level) {
    Frame out(kPixels);
    auto mix = [&](int x, int y) { return x + ((y - x) * level >> 6); };
    for (int n = 0; n < kPixels; ++n) {
        const int a = first[n], b = second[n];
        out[n] = uint16_t(mix(a >> 11, b >> 11) << 11 | mix(a >> 5 & 63, b >> 5 & 63) << 5 | mix(a & 31, b & 31));
    }
    return out;
}

ProgramCall intro(const std::string& dumpDir, const std::string& shots, const std::string& keys = "") {
    ProgramCall call;
    call.program = "qb7inv";
    call.input = "4";  // English from the menu; no line end, which would be a key too
    call.env["PC_DUMP"] = dumpDir;
    if (!shots.empty()) call.env["PC_SHOT"] = shots;
    if (!keys.empty()) call.env["PC_KEYS"] = keys;
    call.timeoutSeconds = 280;
    return call;
}

// Loading in English; without an archive in the run folder the files are
// loose.
std::string englishLoading(bool archive = std::filesystem::exists(std::string(QB7_RUN_DIR) + "/qb7inv.pak")) {
    std::string text = loadingTexts[3][0];
    if (!archive) text += "No pak file. Loading from diskfiles...\n";
    text += loadingTexts[3][1];
    char versionLine[200];
    std::snprintf(versionLine, sizeof versionLine, loadingTexts[3][2], "v0.92");
    text += versionLine;
    for (int entry = 3; entry <= 6; ++entry) text += loadingTexts[3][entry];
    return text;
}

std::string closingText() {
    std::string text = "0 memory blocks not freed (0 bytes).\n";
    for (const char* line : closingTexts[3]) text += line;
    return text;
}

// Code page 437 to UTF-8, as the stand-in PC passes standard output on.
std::string utf8(const std::string& cp437) {
    std::string out;
    for (unsigned char c : cp437) out += c < 0x80 ? std::string(1, char(c)) : cp437_toUtf8(c);
    return out;
}

// A picture at O:R shows the frame drawn for the position read one frame
// before, so each item names the row after the one drawn.
TEST(ShowRun, TheWholeShowHeadless) {
    ShowData data;
    const TempFolder folder("show-full");
    const std::string& dump = folder.path;
    const ProgramRun run = run_program(intro(dump, "1:20 12:1 12:3 12:25 14:41 15:1 5:59 5:61 30:10"));
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.out, utf8(std::string(kMenu) + englishLoading() + closingText()));

    const std::vector<std::string> mono = text_lines(read_file(dump + "/mono.txt"));
    ASSERT_EQ(mono.size(), 25u);
    EXPECT_EQ(mono[1].substr(60, 8), "Order  :");
    EXPECT_EQ(mono[4].substr(60, 8), "Counter:");
    EXPECT_EQ(mono[10].substr(1, 50), "Hobrin, como no apagues la h\xC3\xA9rcules en 5 segundos");
    EXPECT_EQ(mono[11].substr(1, 34), "te va a reventar la pantalla!!! ;)");
    EXPECT_EQ(mono[13].substr(1, 48), "Buscad la pantalla secreta para ver el engine 3D");

    const Frame black(kPixels, 0);
    const Frame title = data.withTexts(black, {{160, 80, titleTexts[3][0], 5, 0x200},
                                               {160, 105, titleTexts[3][1], 5, 0x200},
                                               {160, 130, titleTexts[3][2], 5, 0x200}});
    const struct {
        const char* item;
        Frame expected;
    } pictures[] = {
        {"1-20", title},
        {"12-1", black},
        {"12-3", data.picture("data\\foto1.pcx")},
        {"12-25", data.picture("data\\titulo2.pcx")},
        {"15-1", Frame(kPixels, 0xFFFF)},
        // The last frame of order 29: title picture 1 faded to black at row 63.
        {"30-10", crossfade(data.picture("data\\titulo1.pcx"), black, 63)},
    };
    for (const auto& p : pictures) {
        const Frame shot = readShot(dump + "/shot-" + p.item + ".png");
        EXPECT_EQ(firstDifference(shot, p.expected), "") << p.item;
    }

    // Row 40 of order 14: photograph 1 builds up over the 3D scene, the
    // bottom-right quarter first, then the top-left; the top-right is not
    // there yet.
    const Frame photo1 = data.picture("data\\foto1.pcx");
    const Frame building = readShot(dump + "/shot-14-41.png");
    ASSERT_EQ(building.size(), size_t(kPixels));
    auto sameQuarter = [&](int left, int top) {
        for (int r = top; r < top + 120; ++r)
            for (int c = left; c < left + 160; ++c)
                if (building[r * kWidth + c] != photo1[r * kWidth + c]) return false;
        return true;
    };
    EXPECT_TRUE(sameQuarter(160, 120)) << "quarter 4";
    EXPECT_TRUE(sameQuarter(0, 0)) << "quarter 1";
    EXPECT_FALSE(sameQuarter(160, 0)) << "quarter 2";
    EXPECT_FALSE(sameQuarter(0, 120)) << "quarter 3";

    // Word event 0 comes up at order 5, row 60 at level 63, top-left at
    // (20, 20): under every letter pixel the grey of level 63 was added.
    const Frame letters = data.withTexts(black, {{20, 20, featureWords[3][0], 1, 0x600 + 63}});
    const Frame before = readShot(dump + "/shot-5-59.png");
    const Frame word = readShot(dump + "/shot-5-61.png");
    ASSERT_EQ(word.size(), size_t(kPixels));
    ASSERT_EQ(before.size(), size_t(kPixels));
    int letterPixels = 0, brightBefore = 0;
    auto bright = [](uint16_t p) { return (p >> 11) >= 30 && (p >> 5 & 63) >= 62 && (p & 31) >= 30; };
    for (int n = 0; n < kPixels; ++n) {
        if (!letters[n]) continue;
        ++letterPixels;
        EXPECT_TRUE(bright(word[n])) << "letter pixel " << n % kWidth << "," << n / kWidth;
        brightBefore += bright(before[n]);
    }
    EXPECT_GT(letterPixels, 100);
    EXPECT_LT(brightBefore, letterPixels / 2) << "the word should not be there before row 60";
}

TEST(ShowRun, AKeyDuringTheTitleEndsTheShow) {
    const TempFolder folder("show-key");
    const std::string& dump = folder.path;
    const ProgramRun run = run_program(intro(dump, "1:20 4:1 4:30", "1:10:esc"));
    // The pictures asked for later are each named as not reached.
    ASSERT_EQ(run.status, 3) << run.out << run.err;
    const std::vector<std::string> lines = text_lines(run.err);
    ASSERT_EQ(lines.size(), 3u) << run.err;
    const char* items[] = {"1:20", "4:1", "4:30"};
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i].rfind(std::string("PC_SHOT: ") + items[i] + " not reached: the run ended at ", 0), 0u)
            << lines[i];
    EXPECT_EQ(run.out, utf8(std::string(kMenu) + englishLoading() + closingText()));
    EXPECT_FALSE(std::filesystem::exists(dump + "/shot-1-20.png"));
    EXPECT_FALSE(std::filesystem::exists(dump + "/shot-4-1.png"));
    EXPECT_FALSE(std::filesystem::exists(dump + "/shot-4-30.png"));
    const std::vector<std::string> screen = text_lines(read_file(dump + "/screen.txt"));
    ASSERT_EQ(screen.size(), 25u);
    EXPECT_EQ(screen[0].rfind("0 memory blocks not freed (0 bytes).", 0), 0u) << screen[0];
    const std::vector<std::string> mono = text_lines(read_file(dump + "/mono.txt"));
    ASSERT_EQ(mono.size(), 25u);
    EXPECT_EQ(mono[11].substr(1, 34), "te va a reventar la pantalla!!! ;)");
}

// On a card with only the bank window, a frame's last 22,528 bytes stay in
// the window after the copy: the pictures must still be those of a card with
// a linear frame buffer, also where every frame differs from the one before.
TEST(ShowRun, ABankedCardShowsTheSamePictures) {
    std::string pictures[2];
    const char* cards[2] = {"default", "vbe12"};
    for (int i = 0; i < 2; ++i) {
        const TempFolder folder("show-banked");
        ProgramCall call = intro(folder.path, "8:10 13:20", "13:22:esc");
        call.env["PC_CARD"] = cards[i];
        const ProgramRun run = run_program(call);
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        for (const char* item : {"8-10", "13-20"}) {
            const std::string bytes = read_file(folder.path + "/shot-" + item + ".png");
            ASSERT_FALSE(bytes.empty()) << cards[i] << " " << item;
            pictures[i] += bytes;
        }
    }
    EXPECT_TRUE(pictures[0] == pictures[1]);
}

TEST(ShowRun, TwoVirtualRunsGiveTheSamePictures) {
    const std::string shots = "4:2 5:61 8:10 11:40 12:9 13:20 14:44 14:60 16:5";
    std::string pictures[2];
    for (int i = 0; i < 2; ++i) {
        const TempFolder folder("show-again");
        const std::string& dump = folder.path;
        const ProgramRun run = run_program(intro(dump, shots, "16:8:esc"));
        ASSERT_EQ(run.status, 0) << run.err;
        for (const char* item : {"4-2", "5-61", "8-10", "11-40", "12-9", "13-20", "14-44", "14-60", "16-5"}) {
            const std::string bytes = read_file(dump + "/shot-" + item + ".png");
            ASSERT_FALSE(bytes.empty()) << item;
            pictures[i] += bytes;
        }
    }
    EXPECT_TRUE(pictures[0] == pictures[1]);
}

// The module edited so that its play never reaches the show's later
// orders: the end marker at order 6 (the song ends after order 5, at 45 s),
// skip markers from order 4 on (after order 3, at 30 s), or rows of 20 s
// (initial speed 255 at tempo 32), which leave the position standing longer
// than the show's longest wait (8 s).  The show ends as on a key, when the
// music ends, with the closing text and one line naming where the music
// was, and status 3.
TEST(ShowRun, MusicThatEndsBeforeTheShowEndsIt) {
    std::vector<std::pair<int, uint8_t>> skips;
    for (int order = 4; order < 32; ++order) skips.push_back({0xC0 + order, 0xFE});
    const struct {
        const char* what;
        std::vector<std::pair<int, uint8_t>> bytes;  // offset, new value
        const char* heardLast;
        int endSecond;
    } cases[] = {
        {"end marker at order 6", {{0xC0 + 6, 0xFF}}, "order 5 row 63", 45},
        {"skip markers from order 4", skips, "order 3 row 63", 30},
        {"rows of 20 s", {{0x32, 255}, {0x33, 32}}, "order 0 row 0", 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TempFolder folder("show-music-ends", FolderStart::runFolderCopy);
        const std::string& dir = folder.path;
        std::filesystem::remove(dir + "/qb7inv.pak");
        std::string module = read_file(dir + "/data/qb7inv.it");
        ASSERT_EQ(uint8_t(module[0xC0 + 32]), 0xFF);  // the order list from C0h: 32 orders, then the end
        for (const auto& [offset, value] : c.bytes) module[size_t(offset)] = char(value);
        write_file(dir + "/data/qb7inv.it", module);
        ProgramCall call = intro(dir, "");
        call.program = dir + "/qb7inv";
        call.workdir = dir;
        call.timeoutSeconds = 60;
        const ProgramRun run = run_program(call);
        EXPECT_EQ(run.status, 3);
        EXPECT_EQ(run.err, "qb7inv: the music ended at " + std::string(c.heardLast) + " before the show did\n");
        EXPECT_EQ(run.out, utf8(std::string(kMenu) + englishLoading(false) + closingText()));
        // The monitor shows the last position read: the show ended within
        // half a second of the music's end.
        const std::vector<std::string> mono = text_lines(read_file(dir + "/mono.txt"));
        ASSERT_EQ(mono.size(), 25u);
        EXPECT_NEAR(std::stol(mono[4].substr(69)), c.endSecond * 70, 35) << mono[4];
        EXPECT_EQ(mono[13].substr(1, 48), "Buscad la pantalla secreta para ver el engine 3D");
    }
}

struct MissingFile {
    const char* file;     // under the run folder's data
    const char* message;  // what the intro prints before the common line
};

class ShowMissing : public ::testing::TestWithParam<MissingFile> {};

TEST_P(ShowMissing, LoadingStopsWithItsMessage) {
    const MissingFile& missing = GetParam();
    const TempFolder folder("show-missing", FolderStart::runFolderCopy);
    const std::string& dir = folder.path;
    std::filesystem::remove(dir + "/qb7inv.pak");
    ASSERT_TRUE(std::filesystem::remove(dir + "/data/" + missing.file)) << missing.file;
    ProgramCall call = intro(dir, "");
    call.program = dir + "/qb7inv";
    call.workdir = dir;
    const ProgramRun run = run_program(call);
    EXPECT_EQ(run.status, 255);
    const std::string tail = std::string(missing.message) + kFailed;
    ASSERT_GE(run.out.size(), tail.size()) << run.out;
    EXPECT_EQ(run.out.substr(run.out.size() - tail.size()), tail) << run.out;
    EXPECT_NE(run.out.find("No pak file. Loading from diskfiles...\n"), std::string::npos);
    // Text mode: the failure is readable on the colour text screen.
    const std::string screen = read_file(dir + "/screen.txt");
    EXPECT_NE(screen.find("An error ocurred initializing or loading data."), std::string::npos) << screen;
}

INSTANTIATE_TEST_SUITE_P(
    OneAtATime, ShowMissing,
    ::testing::Values(MissingFile{"fuente.fnt", "\nError loading font (#-2)\n"},
                      MissingFile{"foto3.pcx", "Error al cargar data\\foto3.pcx.\n"},
                      MissingFile{"particle.pcx", "El pcx no esta\nParticle init error\n"},
                      MissingFile{"plano1.pcx", "Tovik-Particle init error\n"},
                      MissingFile{"qb7inv.it", "Module play failed (Code: -1). Sorry, aborting...\n"}),
    [](const ::testing::TestParamInfo<MissingFile>& info) {
        std::string name = info.param.file;
        return name.substr(0, name.find('.'));
    });

}  // namespace
