// The archive as the intro opens it: missing, and of another version.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/run_program.h"

namespace {

ProgramRun run_intro(const std::string& dir)
{
    ProgramCall call;
    call.program = "qb7inv";
    call.args = {"-l3"};
    call.workdir = dir;
    return run_program(call);
}

TEST(PakProgram, WithoutTheArchiveTheIntroLoadsLooseFiles)
{
    std::string dir = copy_run_dir("nopak");
    std::filesystem::remove(dir + "/qb7inv.pak");
    ProgramRun run = run_intro(dir);
    EXPECT_NE(run.out.find("No pak file. Loading from diskfiles...\n"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("Error al cargar"), std::string::npos) << run.out;
}

TEST(PakProgram, TheArchiveAloneHoldsTheData)
{
    std::string dir = copy_run_dir("pakonly");
    std::filesystem::remove_all(dir + "/data");
    ProgramRun run = run_intro(dir);
    EXPECT_EQ(run.out.find("No pak file"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("Error al cargar"), std::string::npos) << run.out;
}

TEST(PakProgram, AnArchiveOfAnotherVersionEndsTheIntro)
{
    std::string dir = copy_run_dir("oldpak");
    write_file(dir + "/qb7inv.pak", std::string("\x2A\x01\x00", 3) + std::string(200, '\0'));
    ProgramRun run = run_intro(dir);
    // "·" is shown as U+00B7.
    EXPECT_NE(run.out.find("Version v2a., no compatible con VUZID.EXE \xC2\xB7v2b \xC2\xB7.\n"), std::string::npos)
        << run.out;
    EXPECT_EQ(run.out.find("No pak file"), std::string::npos);
    EXPECT_EQ(run.status, 0);
}

}  // namespace
