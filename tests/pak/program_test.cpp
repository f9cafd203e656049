// The archive as the intro opens it: missing, and of another version.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/run_program.h"

namespace {

// A copy of the run folder, removed when the test is done with it.
struct RunCopy {
    std::string dir;
    explicit RunCopy(const std::string& stem) : dir(copy_run_dir(stem)) {}
    ~RunCopy() { std::filesystem::remove_all(dir); }
};

ProgramRun run_intro(const std::string& dir)
{
    ProgramCall call;
    call.program = "qb7inv";
    call.args = {"-l3"};
    call.workdir = dir;
    call.env = {{"PC_KEYS", "0:4:esc"}};   // the show ends as soon as it starts
    return run_program(call);
}

TEST(PakProgram, WithoutTheArchiveTheIntroLoadsLooseFiles)
{
    RunCopy copy("nopak");
    const std::string& dir = copy.dir;
    std::filesystem::remove(dir + "/qb7inv.pak");
    ProgramRun run = run_intro(dir);
    EXPECT_NE(run.out.find("No pak file. Loading from diskfiles...\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Loading music"), std::string::npos) << run.out;   // the pictures loaded
    EXPECT_EQ(run.out.find("Error al cargar"), std::string::npos) << run.out;
}

TEST(PakProgram, TheArchiveAloneHoldsTheData)
{
    RunCopy copy("pakonly");
    const std::string& dir = copy.dir;
    std::filesystem::remove_all(dir + "/data");
    ProgramRun run = run_intro(dir);
    EXPECT_EQ(run.out.find("No pak file"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Loading music"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("Error al cargar"), std::string::npos) << run.out;
    EXPECT_EQ(run.status, 0);
}

// A photograph is copied as a whole frame: one of another size, or one that
// does not load, stops the loading at step 15.
TEST(PakProgram, APhotographThatIsNotAFrameIsRefused)
{
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"32x32", read_file(std::string(QB7_RUN_DIR) + "/data/particle.pcx")},
        {"cut short", read_file(std::string(QB7_RUN_DIR) + "/data/foto3.pcx").substr(0, 5000)},
    };
    for (const Case& c : cases) {
        RunCopy copy("badphoto");
        const std::string& dir = copy.dir;
        std::filesystem::remove(dir + "/qb7inv.pak");
        write_file(dir + "/data/foto3.pcx", c.bytes);
        ProgramRun run = run_intro(dir);
        EXPECT_NE(run.out.find("Loading data... Error al cargar data\\foto3.pcx.\nAn error ocurred initializing or loading data.\n"),
                  std::string::npos) << c.what << run.out;
        EXPECT_EQ(run.status, 255) << c.what;
    }
}

TEST(PakProgram, AnArchiveOfAnotherVersionEndsTheIntro)
{
    RunCopy copy("oldpak");
    const std::string& dir = copy.dir;
    write_file(dir + "/qb7inv.pak", std::string("\x2A\x01\x00", 3) + std::string(200, '\0'));
    ProgramRun run = run_intro(dir);
    // "·" is shown as U+00B7.  The message is the last thing the intro
    // prints: it ends there, with the status of a failure.
    const std::string message = "Version v2a., no compatible con VUZID.EXE \xC2\xB7v2b \xC2\xB7.\n";
    ASSERT_GE(run.out.size(), message.size()) << run.out;
    EXPECT_EQ(run.out.substr(run.out.size() - message.size()), message) << run.out;
    EXPECT_EQ(run.out.find("No pak file"), std::string::npos);
    EXPECT_EQ(run.status, 1);
}

}  // namespace
