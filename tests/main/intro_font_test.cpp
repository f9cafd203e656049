// Loading steps 12 and 13 as a user sees them: the 3D engine's line
// answered by the laugh, then the font, or the font's error line.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/run_program.h"

namespace {

// English entries 3 and 4 of the loading texts, one right after the other
// (the console shows code page 437's "·" as UTF-8).
const std::string engineAndData =
    "Ok.\n\t\xC2\xB7 Initializing Varnex 3D Engine 3.38... Jajaja! ;-)\n\t\xC2\xB7 Loading data... ";
const std::string fontError = "\nError loading font (#-2)\n";
const std::string failed = "An error ocurred initializing or loading data.\n";

ProgramRun runIntro(const std::string& dir)
{
    ProgramCall call;
    call.program = dir + "/qb7inv";
    call.args = {"-l3"};
    call.workdir = dir;
    return run_program(call);
}

TEST(IntroFont, MissingFontFileEndsTheLoadingWithItsCode)
{
    const std::string dir = copy_run_dir("intro-nofont");
    std::filesystem::remove(dir + "/qb7inv.pak");
    std::filesystem::remove(dir + "/data/fuente.fnt");
    const ProgramRun run = runIntro(dir);
    const size_t at = run.out.find(engineAndData);
    ASSERT_NE(at, std::string::npos) << run.out;
    EXPECT_EQ(run.out.substr(at + engineAndData.size()), fontError + failed);
    EXPECT_EQ(run.status, 255);
}

TEST(IntroFont, TheBuiltFontLoads)
{
    const std::string dir = copy_run_dir("intro-font");
    const ProgramRun run = runIntro(dir);
    EXPECT_NE(run.out.find(engineAndData), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("Error loading font"), std::string::npos) << run.out;
}

}  // namespace
