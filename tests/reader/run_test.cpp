// Whole runs of telvaro as a user starts it: the menu, the loading messages,
// the viewing under scripted keys, the farewell, and the failures.
#include <gtest/gtest.h>

#include <png.h>

#include <filesystem>

#include "tests/reader/reader_model.h"
#include "tests/support/run_program.h"

namespace {

const std::string kMenu = "\n\n\t1.- Euskara\n\t2.- Castellano\n\t3.- Fran\xC3\xA7" "aise\n\t4.- English\n";
const std::string kFarewell = "See you at Borvint Party 7!\n";

struct ReaderRun {
    ProgramRun program;
    std::string screen;  // screen.txt at the end
};

// telvaro in `workdir` (default: a copy of the run folder) with `keys`
// typed on standard input and `script` as PC_KEYS, killed after
// `timeoutSeconds`.
ReaderRun telvaro(const std::string& keys, const std::string& script, std::string workdir = "",
                  int timeoutSeconds = 120) {
    if (workdir.empty()) workdir = copy_run_dir("telvaro");
    std::string dump = make_temp_dir("telvaro-dump");
    ProgramCall call;
    call.program = std::string(QB7_RUN_DIR) + "/telvaro";
    call.input = keys;
    call.workdir = workdir;
    call.env = {{"PC_KEYS", script}, {"PC_DUMP", dump}};
    call.timeoutSeconds = timeoutSeconds;
    return {run_program(call), read_file(dump + "/screen.txt")};
}

// A folder holding only the information file `name` with `bytes`.
std::string folderWith(const std::string& name, const std::string& bytes) {
    std::string dir = make_temp_dir("telvaro-file");
    write_file(dir + "/" + name, bytes);
    return dir;
}

// A screen dump of 25 rows that shows `lines` from the top, the rest blank.
std::string screenOf(const std::vector<std::string>& lines) {
    std::string screen;
    for (size_t row = 0; row < 25; ++row) {
        std::string text = row < lines.size() ? lines[row] : "";
        screen += text + std::string(80 - text.size(), ' ') + "\n";
    }
    return screen;
}

bool onlyFarewellOnScreen(const std::string& screen) { return screen == screenOf({"See you at Borvint Party 7!"}); }

// What the loading prints for a file, worked out from the model.
std::string loadingMessages(const std::string& file) {
    ModelText text = model_read(file);
    int32_t entries = text.lastRow() / 375 + 1;
    std::string out = "Tama\xC3\xB1o del fichero: " + std::to_string(file.size()) + " byte.\n" +
                      "Memoria reservada (1): 64000 byte.\n" + " 0%";
    for (int32_t entry = 0; entry < entries; ++entry) {
        size_t position = text.rowStarts[size_t(entry) * 375];
        out += "\b\b\b" + std::to_string(file.empty() ? 100 : position * 100 / file.size()) + "%";
    }
    out += "\rLineas en total: " + std::to_string(text.lastRow()) + ".\n";
    out += "Memoria reservada (2): " + std::to_string(entries * 4) + ".\n";
    return out;
}

// The top rows that the status line showed, in order, each once for as
// long as it stayed.
std::vector<long> statusNumbers(const std::string& out) {
    std::vector<long> numbers;
    const std::string party = "Borvint Party 7";
    for (size_t at = out.find("Line: "); at != std::string::npos; at = out.find("Line: ", at + 1)) {
        size_t number = out.find(party, at) + party.size();
        long top = std::strtol(out.c_str() + number, nullptr, 10);
        if (numbers.empty() || numbers.back() != top) numbers.push_back(top);
    }
    return numbers;
}

TEST(Telvaro, StartWithEnglishPrintsTheLoadingAndTheFarewell) {
    std::string file = read_file(std::string(QB7_RUN_DIR) + "/qb7_eng.txt");
    ASSERT_GE(model_read(file).lastRow(), 399);  // the viewer renders a second block
    ReaderRun run = telvaro("4", "2:esc");
    EXPECT_EQ(run.program.status, 0);
    std::string expected = kMenu + loadingMessages(file);
    const std::string& out = run.program.out;
    ASSERT_GE(out.size(), expected.size());
    EXPECT_EQ(out.substr(0, expected.size()), expected);
    EXPECT_EQ(statusNumbers(out), std::vector<long>{0});
    EXPECT_EQ(out.substr(out.size() - kFarewell.size()), kFarewell);
    EXPECT_TRUE(onlyFarewellOnScreen(run.screen)) << run.screen;
}

TEST(Telvaro, MenuIgnoresOtherKeys) {
    std::string file = read_file(std::string(QB7_RUN_DIR) + "/qb7_fra.txt");
    ReaderRun run = telvaro("x0 93", "2:esc");
    EXPECT_EQ(run.program.status, 0);
    std::string expected = kMenu + loadingMessages(file);
    EXPECT_EQ(run.program.out.substr(0, expected.size()), expected);
}

TEST(Telvaro, EachLanguageOpensItsFile) {
    const char* files[] = {"qb7_eus.txt", "qb7_esp.txt", "qb7_fra.txt", "qb7_eng.txt"};
    for (int key = 0; key < 4; ++key) {
        std::string file = read_file(std::string(QB7_RUN_DIR) + "/" + files[key]);
        ReaderRun run = telvaro(std::string(1, char('1' + key)), "1:esc");
        EXPECT_EQ(run.program.out.substr(kMenu.size(), loadingMessages(file).size()), loadingMessages(file))
            << files[key];
    }
}

// The screen is cleared as after every failure, and the line naming the
// file comes before the farewell.
TEST(Telvaro, MissingFileIsNamedBeforeTheFarewell) {
    ReaderRun run = telvaro("4", "", make_temp_dir("telvaro-empty"));
    EXPECT_EQ(run.program.status, 1);
    const std::string line = "No se puede abrir qb7_eng.txt.";
    EXPECT_EQ(run.program.out, kMenu + line + "\n" + kFarewell);
    EXPECT_EQ(run.screen, screenOf({line, "See you at Borvint Party 7!"}));
}

TEST(Telvaro, EmptyFileShowsFullProgress) {
    ReaderRun run = telvaro("4", "1:esc", folderWith("QB7_ENG.TXT", ""));
    EXPECT_EQ(run.program.status, 0);
    std::string expected = kMenu + loadingMessages("");
    EXPECT_EQ(run.program.out.substr(0, expected.size()), expected);
    EXPECT_NE(expected.find(" 0%\b\b\b100%\rLineas en total: 0.\n"), std::string::npos);
    EXPECT_EQ(run.program.out.substr(run.program.out.size() - kFarewell.size()), kFarewell);
}

TEST(Telvaro, KeysMoveTheTopRowOnTheStatusLine) {
    std::string file;
    for (int i = 0; i < 1000; ++i) file += "row " + std::to_string(i) + "\r\n";
    ReaderRun run = telvaro("4", "1:pgdn 1.5:pgdn 2:end 2.5:home 3:esc", folderWith("qb7_eng.txt", file));
    EXPECT_EQ(run.program.status, 0);
    EXPECT_EQ(statusNumbers(run.program.out), (std::vector<long>{0, 24, 48, 1000 - 24, 0}));
}

// Input that ends without Esc: typed keys on a pipe, scripted keys, or
// both.  Once no key can come any more the viewer, waiting for one, ends
// the run as a key prompt does: status 1 and the line, no farewell, the
// screen as the last keys left it.
TEST(Telvaro, InputThatEndsWithoutEscEndsTheRun) {
    std::string file;
    for (int i = 0; i < 1000; ++i) file += "row " + std::to_string(i) + "\r\n";
    const struct {
        const char* what;
        std::string typed, script;
        long top;  // the top row shown last
    } cases[] = {
        {"a pipe", "4", "", 0},
        {"a pipe, then scripted keys", "4", "1:pgdn 1.5:end", 1000 - 24},
        {"scripted keys", "", "0.5:4 1:pgdn 2:pgdn", 48},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ReaderRun run = telvaro(c.typed, c.script, folderWith("qb7_eng.txt", file), 30);
        EXPECT_EQ(run.program.status, 1);
        EXPECT_EQ(run.program.err, "telvaro: input ended at a key prompt\n");
        EXPECT_EQ(run.program.out.find(kFarewell), std::string::npos);
        std::vector<long> tops = statusNumbers(run.program.out);
        ASSERT_FALSE(tops.empty());
        EXPECT_EQ(tops.back(), c.top);
        EXPECT_EQ(text_lines(run.screen).at(0).substr(0, 6), "Line: ") << run.screen;
    }
}

TEST(Telvaro, HeldDownScrollsAtTheKeyboardsRate) {
    std::string file;
    for (int i = 0; i < 1000; ++i) file += "row " + std::to_string(i) + "\r\n";
    // Held for one second: 16 frames to full speed, then 35 rows a second.
    ReaderRun run = telvaro("4", "1:down+ 2:down- 4:esc", folderWith("qb7_eng.txt", file));
    std::vector<long> tops = statusNumbers(run.program.out);
    ASSERT_GE(tops.size(), 2u);
    for (size_t i = 1; i < tops.size(); ++i) EXPECT_EQ(tops[i], tops[i - 1] + 1);
    EXPECT_GT(tops.back(), 30);
    EXPECT_LT(tops.back(), 40);
}

TEST(Telvaro, FileBeyondTheIndexIsRefused) {
    // 16000 entries of 375 rows hold 6000000 rows; one line more is too long.
    ReaderRun run = telvaro("4", "", folderWith("qb7_eng.txt", std::string(6000000, '\n')));
    EXPECT_EQ(run.program.status, 0);
    const std::string& out = run.program.out;
    EXPECT_NE(out.find("\rFichero demasiado largo.\n"), std::string::npos);
    EXPECT_EQ(out.find("Lineas en total"), std::string::npos);
    EXPECT_EQ(out.substr(out.size() - kFarewell.size()), kFarewell);
    EXPECT_TRUE(onlyFarewellOnScreen(run.screen));
}

TEST(Telvaro, FileOf2GiBIsRefusedBeforeItsSize) {
    // 2,147,483,649 bytes, sparse: one more than the 32-bit size holds.
    TempFolder folder("telvaro-big");
    write_file(folder.path + "/qb7_eng.txt", "");
    std::filesystem::resize_file(folder.path + "/qb7_eng.txt", (uintmax_t(1) << 31) + 1);
    ReaderRun run = telvaro("4", "", folder.path);
    EXPECT_EQ(run.program.status, 0);
    EXPECT_EQ(run.program.out, kMenu + "\rFichero demasiado largo.\n" + kFarewell);
    EXPECT_TRUE(onlyFarewellOnScreen(run.screen)) << run.screen;
}

TEST(Telvaro, FileAtTheIndexLimitIsShown) {
    ReaderRun run = telvaro("4", "1:end 2:esc", folderWith("qb7_eng.txt", std::string(5999999, '\n')));
    EXPECT_EQ(run.program.status, 0);
    const std::string& out = run.program.out;
    EXPECT_NE(out.find("\rLineas en total: 5999999.\nMemoria reservada (2): 64000.\n"), std::string::npos);
    EXPECT_EQ(statusNumbers(out), (std::vector<long>{0, 5999999 - 24}));
}

// A PNG picture as 0xRRGGBB pixels; empty when it cannot be read.
struct Png {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    uint32_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

Png readPng(const std::string& path) {
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    Png png;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return png;
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> bytes(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr)) return png;
    png.width = int(image.width);
    png.height = int(image.height);
    for (size_t i = 0; i + 2 < bytes.size(); i += 3)
        png.pixels.push_back(uint32_t(bytes[i]) << 16 | uint32_t(bytes[i + 1]) << 8 | bytes[i + 2]);
    return png;
}

// The sixteen text colours of the VGA's default palette.
int textColourOf(uint32_t rgb) {
    const uint32_t colours[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
                                  0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
    for (int c = 0; c < 16; ++c)
        if (colours[c] == rgb) return c;
    return -1;
}

TEST(Telvaro, PictureMidScrollShiftsTheTextAndNotTheStatusLine) {
    // Row r: 79 full blocks in colour r % 15 + 1, so that each scan line
    // tells which row it shows.
    std::string file;
    for (int r = 0; r < 300; ++r) {
        char code[8];
        snprintf(code, sizeof code, "\xAA%03d", r % 15 + 1);
        file += code + std::string(79, '\xDB') + "\r\n";
    }
    std::string dir = folderWith("qb7_eng.txt", file);
    std::string shots;
    for (int k = 0; k < 8; ++k) shots += "1.5" + std::to_string(k) + " ";
    ProgramCall call;
    call.program = std::string(QB7_RUN_DIR) + "/telvaro";
    call.input = "4";
    call.workdir = dir;
    call.env = {{"PC_KEYS", "1:down+ 3:down- 4:esc"}, {"PC_SHOT", shots}, {"PC_DUMP", dir}};
    ASSERT_EQ(run_program(call).status, 0);

    std::vector<int> fineScrolls;
    for (int k = 0; k < 8; ++k) {
        SCOPED_TRACE("shot at 1.5" + std::to_string(k));
        Png shot = readPng(dir + "/shot-1.5" + std::to_string(k) + ".png");
        ASSERT_EQ(shot.width, 720);
        ASSERT_EQ(shot.height, 400);
        // The upper area: whole rows of one colour each, the first cut by
        // the fine scroll, each next row the next colour.
        int firstChange = 1;
        while (firstChange < 384 && shot.at(4, firstChange) == shot.at(4, 0)) ++firstChange;
        int fine = (16 - firstChange % 16) % 16;
        fineScrolls.push_back(fine);
        for (int y = 0; y < 384; ++y) {
            int row = (y + fine) / 16;  // rows from the top row on
            int expected = (textColourOf(shot.at(4, 0)) - 1 + row) % 15 + 1;
            ASSERT_EQ(textColourOf(shot.at(4, y)), expected) << "scan line " << y;
        }
        // The status line, light grey on blue, whole at scan lines 384-399.
        for (int y = 384; y < 400; ++y) EXPECT_EQ(shot.at(79 * 9 + 4, y), 0x0000AAu) << "scan line " << y;
        bool greyGlyph = false;
        for (int y = 384; y < 400; ++y)
            for (int x = 0; x < 9; ++x) greyGlyph |= shot.at(x, y) == 0xAAAAAA;  // the "L" of "Line:"
        EXPECT_TRUE(greyGlyph);
    }
    EXPECT_TRUE(std::any_of(fineScrolls.begin(), fineScrolls.end(), [](int f) { return f != 0; }));
}

}  // namespace
