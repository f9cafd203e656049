// The intro as a user runs it: the command line, the help text, the
// language menu, and the first loading steps.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/run_program.h"

namespace fs = std::filesystem;

namespace {

const char kHelp[] =
    "\n\n■ Borvint Party 7 Invitation Intro by KOLMAR demogroup\n"
    "\n\t Command line parameters:\n\n"
    "\t\t-h    this help screen\n"
    "\t\t-c    manual config of sound card\n"
    "\t\t-e    don't query about emulation\n"
    "\t\t-ln   languaje selection:\n"
    "\t\t\t-l0 Euskara\n"
    "\t\t\t-l1 Castellano\n"
    "\t\t\t-l2 Française\n"
    "\t\t\t-l3 English\n\n";

const char kMenu[] = "\n\t1.- Euskara\n\t2.- Castellano\n\t3.- Française\n\t4.- English\n\n";

// Entry 0 of the loading texts, as it reads.
const char* const kLoading[4] = {
    "■ Borvint Party 7ko Gonbidapen Introa irakurtzen  - KOLMAR demotaldea\n\n",
    "■ Cargando Intro de Invitación de la Borvint Party 7  por  KOLMAR demogroup\n\n",
    "■ En chargeant la Invitation Intro de la Borvint Party 7 par KOLMAR demogroup\n\n",
    "■ Loading Borvint Party 7 Invitation Intro  by  KOLMAR demogroup\n\n",
};

ProgramRun intro(std::vector<std::string> args, std::string input = "", std::string workdir = "",
                 std::map<std::string, std::string> env = {}) {
    ProgramCall call;
    call.program = "qb7inv";
    call.args = std::move(args);
    call.input = std::move(input);
    call.workdir = workdir.empty() ? make_temp_dir("intro") : workdir;
    call.env = std::move(env);
    return run_program(call);
}

bool startsWith(const std::string& text, const std::string& head) { return text.compare(0, head.size(), head) == 0; }

TEST(Intro, AnyOtherArgumentPrintsTheHelpAndEndsWithNothingLoaded) {
    const std::vector<std::vector<std::string>> cases = {
        {"-h"}, {"-c", "-h", "-l1"}, {"-cx"}, {"-H"}, {"-E2"}, {"--help"}, {"-l3", "help", "-l2"},
    };
    for (const auto& args : cases) {
        std::string dir = make_temp_dir("help");
        write_file(dir + "/debug.log", "stale\r\n");
        ProgramRun run = intro(args, "", dir);
        EXPECT_EQ(run.status, 0) << args[0];
        EXPECT_EQ(run.out, kHelp) << args[0];
        EXPECT_EQ(run.err, "");
        // Loading never began: the stale log is still there.
        EXPECT_EQ(read_file(dir + "/debug.log"), "stale\r\n") << args[0];
    }
}

TEST(Intro, LanguageOptionsSkipTheMenu) {
    struct Case {
        std::vector<std::string> args;
        int language;
    } cases[] = {
        {{"-l3"}, 3}, {{"-L2"}, 2}, {{"-l"}, 0}, {{"-lx"}, 0}, {{"-l+1"}, 1}, {{"-l 2"}, 2},
        {{"-l9", "-l1"}, 1}, {{"-c", "-E", "-l0"}, 0}, {{"-C", "-l2"}, 2},
    };
    for (const Case& c : cases) {
        ProgramRun run = intro(c.args);
        EXPECT_TRUE(startsWith(run.out, kLoading[c.language])) << c.args[0] << "\n" << run.out;
        EXPECT_EQ(run.out.find("1.- Euskara"), std::string::npos) << c.args[0];
    }
}

TEST(Intro, MenuAnswersOnlyTheKeys1To4) {
    struct Case {
        std::vector<std::string> args;
        std::string input;
        std::map<std::string, std::string> env;
        int language;
    } cases[] = {
        {{}, "4", {}, 3},
        {{"-l7"}, "x\x1b" "05 3", {}, 2},
        {{"-l-1"}, "\r1", {}, 0},
        {{"-l3", "-l9"}, "2", {}, 1},
        {{"-l99999999999999999999"}, "4", {}, 3},
        {{}, "", {{"PC_KEYS", "0.5:esc 1:enter 1.5:space 2:f1 2.5:9 3:2"}}, 1},
    };
    for (const Case& c : cases) {
        ProgramRun run = intro(c.args, c.input, "", c.env);
        EXPECT_TRUE(startsWith(run.out, std::string(kMenu) + kLoading[c.language])) << c.input << "\n" << run.out;
    }
}

TEST(Intro, InputEndingAtTheMenuEndsTheRun) {
    for (const char* input : {"", "xyz\x1b"}) {
        ProgramRun run = intro({}, input);
        EXPECT_EQ(run.status, 1) << input;
        EXPECT_EQ(run.out, kMenu);
        EXPECT_NE(run.err.find("input ended at a key prompt"), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
}

TEST(Intro, LoadingDeletesTheDebugLogAndAFailedLoadEndsWith255) {
    // An empty folder: nothing to load, so loading fails whatever steps run.
    std::string dir = make_temp_dir("load");
    write_file(dir + "/DEBUG.LOG", "stale\r\n");
    ProgramRun run = intro({"-l3"}, "", dir);
    EXPECT_EQ(run.status, 255);
    EXPECT_FALSE(fs::exists(dir + "/DEBUG.LOG"));
    EXPECT_FALSE(fs::exists(dir + "/debug.log"));
    const std::string errorLine = "An error ocurred initializing or loading data.\n";
    ASSERT_GE(run.out.size(), errorLine.size());
    EXPECT_EQ(run.out.substr(run.out.size() - errorLine.size()), errorLine);
}

TEST(Intro, WithoutASoundCardStandardErrorHoldsOnlyTheKitsOwnLine) {
    // The real clock, as a person runs it, on a machine whose ALSA knows no
    // card (an empty configuration): the show runs to its end with the
    // silent device, and nothing of libasound reaches the screen.
    TempFolder folder("no-card", FolderStart::runFolderCopy);
    std::string config = folder.path + "/asound.conf";
    write_file(config, "");
    ProgramRun run = intro({"-l3"}, "", folder.path,
                           {{"PC_CLOCK", "real"}, {"PC_KEYS", "1:esc"}, {"ALSA_CONFIG_PATH", config},
                            {"SDL_AUDIODRIVER", "alsa"}});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "Music kit: no audio device opens; the music plays without sound\n");
    EXPECT_TRUE(startsWith(run.out, kLoading[3])) << run.out;
}

TEST(Intro, InATerminalTheKitsLineComesBelowTheLastScreen) {
    // The same machine with the intro drawn in the terminal: the kit's line,
    // written while the loading screen shows, would land on it.  It waits
    // until the terminal is given back (colours and cursor restored, a line
    // end below the drawn rows) and ends the output, once.
    TempFolder folder("no-card-term", FolderStart::runFolderCopy);
    std::string config = folder.path + "/asound.conf";
    write_file(config, "");
    ProgramCall call;
    call.program = "qb7inv";
    call.args = {"-l3"};
    call.workdir = folder.path;
    call.env = {{"PC_DISPLAY", "term"}, {"PC_CLOCK", "real"},           {"PC_KEYS", "1:esc"},
                {"TERM", "xterm-256color"}, {"ALSA_CONFIG_PATH", config}, {"SDL_AUDIODRIVER", "alsa"}};
    call.onTerminal = true;
    call.timeoutSeconds = 60;
    ProgramRun run = run_program(call);
    EXPECT_EQ(run.status, 0);
    // The terminal writes each line end as CR LF, the restore's CR LF too.
    const std::string restored = "\x1b[0m\x1b[?25h\x1b[25;1H\r\r\n";
    const std::string line = "Music kit: no audio device opens; the music plays without sound\r\n";
    ASSERT_GE(run.out.size(), restored.size() + line.size());
    EXPECT_EQ(run.out.substr(run.out.size() - restored.size() - line.size()), restored + line);
    EXPECT_EQ(run.out.find("Music kit"), run.out.size() - line.size());
}

TEST(Intro, MonitorShowsTheBannerAndTheTitle) {
    std::string dir = make_temp_dir("dump");
    ProgramRun run = intro({"-l3"}, "", "", {{"PC_DUMP", dir}});
    std::vector<std::string> mono = text_lines(read_file(dir + "/mono.txt"));
    ASSERT_EQ(mono.size(), 25u);
    EXPECT_TRUE(startsWith(mono[0], " Kolmar Demo System / Hercules Debug Library")) << mono[0];
    EXPECT_EQ(mono[0].size(), 80u);
    // Columns 60 on of rows 1 to 4 are the music position's.
    EXPECT_EQ(mono[3].substr(0, 60), std::string(11, ' ') + "Borvint Party 7 Invitation Intro" + std::string(17, ' '));
    EXPECT_EQ(mono[4].substr(0, 60), std::string(10, ' ') + "by KOLMAR demogroup \"in a hurry\"" + std::string(18, ' '));
    for (int row : {1, 2}) EXPECT_EQ(mono[size_t(row)].substr(0, 60), std::string(60, ' ')) << row;
    for (int row : {5, 14}) EXPECT_EQ(mono[size_t(row)], std::string(80, ' ')) << row;

    std::vector<std::string> screen = text_lines(read_file(dir + "/screen.txt"));
    ASSERT_EQ(screen.size(), 25u);
    std::string first = "■ Loading Borvint Party 7 Invitation Intro  by  KOLMAR demogroup";
    EXPECT_TRUE(startsWith(screen[0], first)) << screen[0];
}

}  // namespace
