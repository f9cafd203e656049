// The intro on cards where the kernel cannot start or the mode must be
// emulated, run as a user runs it.
#include <gtest/gtest.h>

#include <png.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/run_program.h"

namespace {

// A run and its folder (with its pictures and screen dumps), which goes
// when the test is done with it.
struct IntroRun {
    ProgramRun run;
    std::string dir;
    IntroRun(ProgramRun r, std::string d) : run(std::move(r)), dir(std::move(d)) {}
    // A copy's destructor would delete the folder under the other object. With no move constructor
    // either, intro() has to return a freshly built temporary, which needs no copy.
    IntroRun(const IntroRun&) = delete;
    ~IntroRun() { std::filesystem::remove_all(dir); }
};

// A black picture of 8 bits with a palette, each byte a literal.
std::string blackPcx(int width, int height) {
    // Header fields not set below stay 0, among them the picture's left and top edges.
    std::string pcx(128, '\0');
    pcx[0] = 10;  // ZSoft
    pcx[1] = 5;
    pcx[2] = 1;   // run-length packed: bytes below C0h stand for themselves
    pcx[3] = 8;
    // The header holds the last column and row, not the size, low byte first: width 320 is stored
    // as 319 = 013Fh, so 3Fh, 01h.
    pcx[8] = char((width - 1) & 0xFF);
    pcx[9] = char((width - 1) >> 8);
    pcx[10] = char((height - 1) & 0xFF);
    pcx[11] = char((height - 1) >> 8);
    // One plane, and bytes per line equal to the width, as each pixel is one byte.
    pcx[65] = 1;
    pcx[66] = char(width & 0xFF);
    pcx[67] = char(width >> 8);
    // Every pixel is index 0, a byte below C0h, so no run counts are needed.
    pcx += std::string(size_t(width) * height, '\0');
    // 0Ch announces the palette, 256 entries of 3 bytes at the very end of the file; all zero, so
    // index 0 is black.
    pcx += '\x0C';
    pcx += std::string(768, '\0');
    return pcx;
}

// The run folder, with black stand-ins for the pictures the loading needs
// where the build made none.
std::string runFolder() {
    std::string dir = copy_run_dir("intro-vesa");
    struct Picture {
        const char* name;
        int width, height;
    };
    for (const Picture& p : {Picture{"foto1", 320, 240}, {"foto2", 320, 240}, {"foto3", 320, 240}, {"foto4", 320, 240},
                             {"titulo1", 320, 240}, {"titulo2", 320, 240}, {"particle", 16, 16},
                             {"plano1", 256, 256}, {"plano2", 256, 256}}) {
        std::string path = dir + "/data/" + p.name + ".pcx";
        // Pictures the build did make are kept; only missing ones are filled in.
        if (!std::filesystem::exists(path)) write_file(path, blackPcx(p.width, p.height));
    }
    return dir;
}

// The intro on the card; a key at 5 s ends the show that follows a
// successful loading.
IntroRun intro(const std::string& card, std::vector<std::string> args, const std::string& input = "",
               std::map<std::string, std::string> env = {}) {
    ProgramCall call;
    call.program = "qb7inv";
    call.args = std::move(args);
    call.env = std::move(env);
    // Set after the caller's variables are taken over, so these entries win over any of the same
    // name.
    call.env["PC_CARD"] = card;
    call.env["PC_KEYS"] = "5:esc";
    call.input = input;
    // Each run gets its own folder, and it must exist before PC_DUMP is pointed at it in the next
    // line.
    call.workdir = runFolder();
    call.env["PC_DUMP"] = call.workdir;
    ProgramRun run = run_program(call);
    // From here the returned object owns the folder and deletes it when it goes.
    return IntroRun(std::move(run), call.workdir);
}

struct Picture {
    unsigned width = 0, height = 0;
    std::vector<uint8_t> rgb;
    // A picture with no pixels is not black, so a screen dump that could not be read fails the
    // test instead of passing it.
    bool black() const {
        for (uint8_t c : rgb)
            if (c) return false;
        return !rgb.empty();
    }
};

// Returns an empty 0x0 picture when the file is missing or damaged, which the size checks of the
// tests then report.
Picture readPng(const std::string& path) {
    Picture picture;
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return picture;
    // The format is chosen between the two libpng calls: PNG_IMAGE_SIZE depends on it, here 3
    // bytes per pixel, so 320x240 needs 230400.
    image.format = PNG_FORMAT_RGB;
    picture.rgb.resize(PNG_IMAGE_SIZE(image));
    // A fresh Picture is returned because rgb already has its full size and would look like black
    // pixels.
    if (!png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr)) return Picture{};
    picture.width = image.width;
    picture.height = image.height;
    return picture;
}

const char kQuestion[] = "\nUnable to set 320x240x16bit mode.\nPress ESC to exit, or any other key to try emulation.\n";

const char kErrorLine[] = "An error ocurred initializing or loading data.\n";

TEST(IntroOnTheCard, KernelThatCannotStartEndsTheLoadingWith255) {
    struct Case {
        const char* card;
        std::string message;
    };
    const std::string doctor = "If you're in trouble try Scitech's Display Doctor (UniVesa)\n";
    for (const Case& c : {Case{"novbe", "Kolmar VBE Kernel crash (#-770): no VESA compliant BIOS detected\n" + doctor},
                          Case{"vbe11", "Kolmar VBE Kernel crash (#-3): VESA BIOS version not supported.\n"
                                        "(It should be 2.0 or higher)\n" + doctor}}) {
        // Only the program's result is kept; the folder is deleted at the end of this statement,
        // so nothing after it may read files of the run.
        ProgramRun run = intro(c.card, {"-l3"}).run;
        EXPECT_EQ(run.status, 255) << c.card;
        std::string announce = "Initializing KOLMAR VESA kernel v0.92... ";
        size_t at = run.out.find(announce);
        ASSERT_NE(at, std::string::npos) << run.out;
        // Compares everything after the announcement, so any extra output fails too.
        EXPECT_EQ(run.out.substr(at + announce.size()), c.message + kErrorLine) << c.card;
    }
}

TEST(IntroOnTheCard, BlackFrameAfterTheFadeOnTheDefaultCard) {
    // The dump is taken before the key at 5 s ends the show, and its file name carries the time as
    // written here.
    IntroRun r = intro("default", {"-l3"}, "", {{"PC_SHOT", "3.5"}});
    EXPECT_EQ(r.run.status, 0) << r.run.out;
    Picture shot = readPng(r.dir + "/shot-3.5.png");
    EXPECT_EQ(shot.width, 320u) << r.run.out;
    EXPECT_EQ(shot.height, 240u);
    EXPECT_TRUE(shot.black());
}

TEST(IntroOnTheCard, EscAtTheEmulationQuestionEndsWithTheKernelsMessage) {
    // The input is the ESC character, the answer to the question.
    IntroRun r = intro("no320x240", {"-l3"}, "\x1b");
    EXPECT_EQ(r.run.status, 255);
    std::string tail = std::string(kQuestion) +
                       "Kolmar VBE Kernel crash (#-19): requested mode is not supported by actual hardware.\n"
                       "Sorry, couldn't emulate it!\n" + kErrorLine;
    // Without this, a shorter output would make the subtraction below wrap around and substr
    // throw.
    ASSERT_GE(r.run.out.size(), tail.size()) << r.run.out;
    EXPECT_EQ(r.run.out.substr(r.run.out.size() - tail.size()), tail);
}

TEST(IntroOnTheCard, AnyOtherKeyAtTheQuestionSetsTheEmulatedMode) {
    IntroRun r = intro("only15", {"-l3"}, "y", {{"PC_SHOT", "3.6"}});
    EXPECT_EQ(r.run.status, 0) << r.run.out;
    EXPECT_NE(r.run.out.find(kQuestion), std::string::npos) << r.run.out;
    // The kernel's message must not appear: the run went on after the question.
    EXPECT_EQ(r.run.out.find("Kolmar VBE Kernel crash"), std::string::npos) << r.run.out;
    Picture shot = readPng(r.dir + "/shot-3.6.png");
    EXPECT_EQ(shot.width, 320u);
    EXPECT_EQ(shot.height, 240u);
}

TEST(IntroOnTheCard, WithMinusESetsTheEmulatedModeWithoutAsking) {
    IntroRun r = intro("no320x240", {"-l3", "-e"}, "", {{"PC_SHOT", "3.5"}});
    EXPECT_EQ(r.run.status, 0) << r.run.out;
    // The card lacks the mode, as in the ESC test, yet no question may appear.
    EXPECT_EQ(r.run.out.find(kQuestion), std::string::npos) << r.run.out;
    EXPECT_EQ(r.run.out.find("Kolmar VBE Kernel crash"), std::string::npos) << r.run.out;
    Picture shot = readPng(r.dir + "/shot-3.5.png");
    EXPECT_EQ(shot.width, 320u);
    EXPECT_EQ(shot.height, 200u);  // the top and bottom 20 lines dropped
    EXPECT_TRUE(shot.black());
}

TEST(IntroOnTheCard, WithMinusEAFailedEmulationIsReportedOnARestoredTextScreen) {
    IntroRun r = intro("only8", {"-l3", "-e"});
    EXPECT_EQ(r.run.status, 255);
    std::string message = "Kolmar VBE Kernel crash (#-513): no suitable mode to emulate.\n";
    EXPECT_NE(r.run.out.find(message + kErrorLine), std::string::npos) << r.run.out;
    // Text mode 3 was set again before the message: it heads a cleared screen.
    std::string screen = read_file(r.dir + "/screen.txt");
    // rfind with position 0 matches only at the very start, so 0 means that the screen begins with
    // the message.
    EXPECT_EQ(screen.rfind("Kolmar VBE Kernel crash (#-513): no suitable mode to emulate.", 0), 0u) << screen;
}

}  // namespace
