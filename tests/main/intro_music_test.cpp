// The intro's music steps as a user sees them: the kit's set-up screen left
// with ESC, a WAV file that cannot be made or written, a missing module, a
// file that is no module.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/run_program.h"

namespace {

// A black picture, 8 bits with a palette, run-length packed.
std::string blackPcx(int width, int height) {
    std::string pcx(128, '\0');
    pcx[0] = 10;  // ZSoft
    pcx[1] = 5;   // version 3.0
    pcx[2] = 1;   // run-length packed
    pcx[3] = 8;   // bits per pixel
    pcx[8] = static_cast<char>((width - 1) & 0xFF);
    pcx[9] = static_cast<char>((width - 1) >> 8);
    pcx[10] = static_cast<char>((height - 1) & 0xFF);
    pcx[11] = static_cast<char>((height - 1) >> 8);
    pcx[65] = 1;  // one plane
    pcx[66] = static_cast<char>(width & 0xFF);
    pcx[67] = static_cast<char>(width >> 8);
    for (int row = 0; row < height; row++) {
        for (int left = width; left > 0; left -= 63) {
            pcx += static_cast<char>(0xC0 | (left < 63 ? left : 63));  // a run of zeros
            pcx += '\0';
        }
    }
    pcx += '\x0C';
    pcx += std::string(768, '\0');
    return pcx;
}

// A DOS directory for the intro: the run folder's data files without the
// archive and without the module, black pictures where the build made none
// for the loading steps before the music, and `module` as data\qb7inv.it
// (none when null).
void fillDosDirectory(const std::string& dir, const std::string* module) {
    std::filesystem::create_directory(dir + "/data");
    for (const auto& entry : std::filesystem::directory_iterator(std::string(QB7_RUN_DIR) + "/data")) {
        if (entry.path().filename() != "qb7inv.it") {
            std::filesystem::copy(entry.path(), dir + "/data/" + entry.path().filename().string());
        }
    }
    struct Picture {
        const char* name;
        int width, height;
    } pictures[] = {{"foto1", 320, 240},   {"foto2", 320, 240},   {"foto3", 320, 240},
                    {"foto4", 320, 240},   {"titulo1", 320, 240}, {"titulo2", 320, 240},
                    {"particle", 16, 16}, {"plano1", 256, 256},  {"plano2", 256, 256}};
    for (const Picture& p : pictures) {
        std::string path = dir + "/data/" + p.name + ".pcx";
        if (!std::filesystem::exists(path)) {
            write_file(path, blackPcx(p.width, p.height));
        }
    }
    if (module != nullptr) {
        write_file(dir + "/data/qb7inv.it", *module);
    }
}

// The intro of the run folder, in DOS directory `dir`.
ProgramRun intro(const std::string& dir, std::vector<std::string> args, std::map<std::string, std::string> env = {}) {
    ProgramCall call;
    call.program = "qb7inv";
    call.args = std::move(args);
    call.env = std::move(env);
    call.workdir = dir;
    return run_program(call);
}

const char kInitMusic[] = "\n\t\xC2\xB7 Initializing Indoor Music System 0.6.g ... ";  // · in UTF-8
const char kLoadMusic[] = "Ok.\n\t\xC2\xB7 Loading music... ";
const char kFailed[] = "An error ocurred initializing or loading data.\n";

TEST(IntroMusic, SetupScreenLeftWithEscAbortsTheIntro) {
    std::string module = read_file(std::string(QB7_RUN_DIR) + "/data/qb7inv.it");
    TempFolder folder("intro-setup");
    const std::string& dir = folder.path;
    fillDosDirectory(dir, &module);
    ProgramRun run = intro(dir, {"-c", "-l3"}, {{"PC_KEYS", "1:esc"}});
    EXPECT_EQ(run.status, 255);
    std::string expected = std::string(kInitMusic) + "Sound System Init failed (Code: -1). Sorry, aborting...\n" + kFailed;
    EXPECT_NE(run.out.find(expected), std::string::npos) << run.out;
}

TEST(IntroMusic, ImssetupShowsTheSetupScreenWithoutTheOption) {
    std::string module = read_file(std::string(QB7_RUN_DIR) + "/data/qb7inv.it");
    TempFolder folder("intro-imssetup");
    const std::string& dir = folder.path;
    fillDosDirectory(dir, &module);
    ProgramRun run = intro(dir, {"-l3"}, {{"PC_KEYS", "1:esc"}, {"IMSSETUP", "1"}});
    EXPECT_EQ(run.status, 255);
    EXPECT_NE(run.out.find("Sound System Init failed (Code: -1). Sorry, aborting...\n"), std::string::npos) << run.out;
}

// A PC_WAV file that cannot be made costs one line naming it; the show runs
// with its music unrecorded and the run ends with status 3.  The set-up
// screen's own choice of the WAV device still fails the kit's start (and
// the failed run names the archive the loose files stand in for).
TEST(IntroMusic, UnwritableWavFileIsNamedAndTheShowRunsWithoutIt) {
    std::string module = read_file(std::string(QB7_RUN_DIR) + "/data/qb7inv.it");
    TempFolder folder("intro-wav");
    const std::string& dir = folder.path;
    fillDosDirectory(dir, &module);
    std::string wav = dir + "/no-such-folder/music.wav";
    std::string line = "Music kit: cannot write the WAV file " + wav + ": No such file or directory\n";

    ProgramRun run = intro(dir, {"-l3"}, {{"PC_KEYS", "1:0:esc"}, {"PC_WAV", wav}});
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.err, line);
    EXPECT_NE(run.out.find(std::string(kInitMusic) + "Ok.\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(std::string(kLoadMusic) + "Ok.\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("See you at Borvint Party 7"), std::string::npos) << run.out;

    // From the silent device down to the WAV file, Enter.
    run = intro(dir, {"-c", "-l3"}, {{"PC_KEYS", "1:down 1.5:enter"}, {"PC_WAV", wav}});
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.err, line + "qb7inv: could not open qb7inv.pak in " + dir + " (no such file); the programs read "
                       "their data from the run folder or the installed data folder: see qb7inv(6)\n");
    std::string expected = std::string(kInitMusic) + "Sound System Init failed (Code: -1). Sorry, aborting...\n" + kFailed;
    EXPECT_NE(run.out.find(expected), std::string::npos) << run.out;
    EXPECT_FALSE(std::filesystem::exists(dir + "/no-such-folder"));
}

// The show does not stop for a recording that fails: it runs to its key
// and its closing text, and the run ends with status 3 in place of 0.
TEST(IntroMusic, AWavFileThatTakesNothingLetsTheShowRunAndEndsWithStatus3) {
    std::string module = read_file(std::string(QB7_RUN_DIR) + "/data/qb7inv.it");
    TempFolder folder("intro-wav-full");
    const std::string& dir = folder.path;
    fillDosDirectory(dir, &module);
    ProgramRun run = intro(dir, {"-l3"}, {{"PC_KEYS", "1:0:esc"}, {"PC_WAV", "/dev/full"}});
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.err, "Music kit: cannot write the WAV file /dev/full: No space left on device; nothing is recorded\n");
    EXPECT_NE(run.out.find(std::string(kLoadMusic) + "Ok.\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("See you at Borvint Party 7"), std::string::npos) << run.out;
}

TEST(IntroMusic, ModuleThatCannotBeLoaded) {
    struct Case {
        const char* what;
        bool present;
        std::string bytes;
        int code;
    } cases[] = {
        {"missing", false, "", -1},
        {"a text file", true, "Not a module, only words.\r\n", -26},
        {"a cut IT header", true, "IMPM" + std::string(30, '\x02'), -27},
    };
    for (const Case& c : cases) {
        TempFolder folder("intro-module");
        const std::string& dir = folder.path;
        fillDosDirectory(dir, c.present ? &c.bytes : nullptr);
        ProgramRun run = intro(dir, {"-l3"});
        EXPECT_EQ(run.status, 255) << c.what;
        std::string expected = std::string(kLoadMusic) + "Module play failed (Code: " + std::to_string(c.code) +
                               "). Sorry, aborting...\n" + kFailed;
        EXPECT_NE(run.out.find(expected), std::string::npos) << c.what << ":\n" << run.out;
    }
}

TEST(IntroMusic, TheModuleLoadsAndPlaysUnderTheShow) {
    std::string module = read_file(std::string(QB7_RUN_DIR) + "/data/qb7inv.it");
    TempFolder folder("intro-loads");
    const std::string& dir = folder.path;
    fillDosDirectory(dir, &module);
    // A key once order 1 is heard ends the show.
    ProgramRun run = intro(dir, {"-l3"}, {{"PC_KEYS", "1:0:esc"}, {"PC_WAV", dir + "/show.wav"}});
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find(std::string(kLoadMusic) + "Ok.\n"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("Module play failed"), std::string::npos) << run.out;
    // The music heard ran through order 0 (7.5 s) and stopped soon after.
    size_t frames = (read_file(dir + "/show.wav").size() - 44) / 4;
    EXPECT_GE(frames, 44100u * 7);
    EXPECT_LE(frames, 44100u * 9);
}

}  // namespace
