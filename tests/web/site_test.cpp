// The browser cases without the site that ./web.sh builds: a failure in the
// build that test.sh makes (it builds the site before its suite), a skip
// with the reason in any other, so that a build's ctest does not fail for
// a site nobody asked for.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/run_program.h"

namespace {

ProgramRun browserTest(const std::string& site, bool required) {
    ProgramCall call;
    call.program = "/usr/bin/python3";
    call.args = {QB7_BROWSER_TEST, "messages", "--site", site, "--run", QB7_RUN_DIR};
    if (required) call.args.push_back("--require-site");
    call.workdir = site;
    return run_program(call);
}

TEST(WebSite, AMissingSiteFailsWhereRequiredAndIsSkippedElsewhere) {
    TempFolder empty("no-site");
    const std::string reason = "no site in " + empty.path + ": ./web.sh builds the site\n";
    struct Case {
        bool required;
        int status;
        std::string out;
    } cases[] = {{true, 1, "FAIL: " + reason}, {false, 77, "SKIP: " + reason}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.required);
        ProgramRun run = browserTest(empty.path, c.required);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_EQ(run.out, c.out);
    }
}

// Each browser case of this build: whether it requires the site (in
// test.sh's build only) and the status CTest counts as a skip.
TEST(WebSite, TheCasesOfThisBuildTakeItsRule) {
    ProgramCall list;
    list.program = QB7_CTEST;
    list.args = {"--test-dir", QB7_BUILD_DIR, "-N", "--show-only=json-v1", "-R", "^web_"};
    ProgramRun listed = run_program(list);
    ASSERT_EQ(listed.status, 0) << listed.err;
    ProgramCall read;
    read.program = "/usr/bin/python3";
    read.args = {"-c",
                 "import json, sys\n"
                 "for t in json.load(sys.stdin)['tests']:\n"
                 "    if t['command'][1].endswith('browser_test.py'):\n"
                 "        p = {q['name']: q['value'] for q in t['properties']}\n"
                 "        print(t['name'], int('--require-site' in t['command']), p.get('SKIP_RETURN_CODE'))\n"};
    read.input = listed.out;
    ProgramRun cases = run_program(read);
    ASSERT_EQ(cases.status, 0) << cases.err;
    std::string expected;
    for (const char* name : {"pictures_intro", "pictures_reader", "messages", "keys", "touch", "fullscreen", "realtime",
                             "loading", "text", "captions"})
        expected += std::string("web_") + name + " " + std::to_string(QB7_TEST_BUILD) + " 77\n";
    EXPECT_EQ(cases.out, expected);
}

}  // namespace
