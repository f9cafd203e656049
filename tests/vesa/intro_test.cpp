// The intro on cards where the kernel cannot start or the mode must be
// emulated, run as a user runs it.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/run_program.h"

namespace {

ProgramRun intro(const std::string& card, std::vector<std::string> args, const std::string& input = "",
                 std::map<std::string, std::string> env = {}) {
    ProgramCall call;
    call.program = "qb7inv";
    call.args = std::move(args);
    call.env = std::move(env);
    call.env["PC_CARD"] = card;
    call.input = input;
    call.workdir = copy_run_dir("intro-vesa");
    return run_program(call);
}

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
        ProgramRun run = intro(c.card, {"-l3"});
        EXPECT_EQ(run.status, 255) << c.card;
        std::string announce = "Initializing KOLMAR VESA kernel v0.92... ";
        size_t at = run.out.find(announce);
        ASSERT_NE(at, std::string::npos) << run.out;
        EXPECT_EQ(run.out.substr(at + announce.size()), c.message + kErrorLine) << c.card;
    }
}

}  // namespace
