// Whole runs of the probe program on the displays: PC_SHOT pictures at clock
// times, PC_SHOT and PC_MONO settings, the sdl display under the offscreen
// driver and where it cannot open, the term display under a pty.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>

#include "tests/pc/display/display_support.h"
#include "tests/support/run_program.h"

namespace {

ProgramRun probe(std::vector<std::string> args, std::map<std::string, std::string> env, std::string workdir = "") {
    ProgramCall call;
    call.program = PC_PROBE;
    call.args = std::move(args);
    call.env = std::move(env);
    ScratchDir scratch("display-run");
    call.workdir = workdir.empty() ? scratch.path : workdir;
    call.timeoutSeconds = 60;
    return run_program(call);
}


// The rows of a screen dump that hold something, trailing blanks cut.
std::string shownRows(const std::string& screen) {
    std::string shown;
    for (size_t at = 0; at < screen.size();) {
        size_t end = screen.find('\n', at);
        std::string line = screen.substr(at, end == std::string::npos ? std::string::npos : end - at);
        line.erase(line.find_last_not_of(' ') + 1);
        if (!line.empty()) shown += (shown.empty() ? "" : "\n") + line;
        at = end == std::string::npos ? screen.size() : end + 1;
    }
    return shown;
}

TEST(ShotRun, ClockItemsShowTheScreenAtTheirTime) {
    ScratchDir workDir("shot-work"), dumpDir("shot-dump");
    const std::string &work = workDir.path, &dump = dumpDir.path;
    // "A" at once, "B" after half a second (35 refreshes), then another half.
    ProgramRun run = probe({"unbuffer", "print:A", "wait:35", "print:B", "wait:35"},
                           {{"PC_SHOT", "0.3, 0.80 5"}, {"PC_DUMP", dump}}, work);
    ASSERT_EQ(run.status, 3) << run.err;
    EXPECT_EQ(run.err, "PC_SHOT: 5 not reached: the run ended at 1.0 s\n");
    PngPicture early, late;
    ASSERT_TRUE(read_png(dump + "/shot-0.3.png", &early));
    ASSERT_TRUE(read_png(dump + "/shot-0.80.png", &late));  // named as written
    EXPECT_FALSE(std::filesystem::exists(dump + "/shot-5.png"));  // the run ended before
    EXPECT_FALSE(std::filesystem::exists(work + "/shot-0.3.png"));
    ASSERT_EQ(early.width, 720);
    ASSERT_EQ(early.height, 400);
    EXPECT_TRUE(cell_has_ink(early, 0, 0));
    EXPECT_FALSE(cell_has_ink(early, 0, 1));
    EXPECT_TRUE(cell_has_ink(late, 0, 0));
    EXPECT_TRUE(cell_has_ink(late, 0, 1));
    EXPECT_FALSE(cell_has_ink(late, 5, 5));
}

// A picture that cannot be written costs a line naming it and why and
// leaves nothing under its name; the run goes on (later pictures are taken)
// and ends with status 3 in place of the program's 0.
TEST(ShotRun, APictureThatCannotBeWrittenLeavesNothingAndTheRunGoesOn) {
    struct Case {
        const char* what;
        long fileSizeLimit;  // a disk full after this many bytes of a file
        const char* why;
        std::vector<std::string> failed;
    } cases[] = {
        {"shot-0.1.png is a folder", 0, "Is a directory", {"shot-0.1.png"}},
        {"a full disk", 100, "File too large", {"shot-0.1.png", "shot-0.3.png", "screen.txt", "mono.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dumpDir("shot-fails");
        const std::string& dump = dumpDir.path;
        bool folderInTheWay = c.fileSizeLimit == 0;
        if (folderInTheWay) std::filesystem::create_directory(dump + "/shot-0.1.png");
        ProgramCall call;
        call.program = PC_PROBE;
        call.args = {"print:A", "wait:35", "print:after\\n"};
        call.env = {{"PC_SHOT", "0.1 0.3"}, {"PC_DUMP", dump}};
        call.workdir = dump;
        call.fileSizeLimit = c.fileSizeLimit;
        call.timeoutSeconds = 60;
        ProgramRun run = run_program(call);
        EXPECT_EQ(run.status, 3);
        EXPECT_EQ(run.out, "Aafter\n");
        std::vector<std::string> lines = text_lines(run.err);
        ASSERT_EQ(lines.size(), c.failed.size()) << run.err;
        for (size_t i = 0; i < lines.size(); ++i)
            EXPECT_EQ(lines[i], std::string(i < 2 ? "PC_SHOT" : "PC_DUMP") + ": cannot write " + dump + "/" +
                                    c.failed[i] + ": " + c.why);
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::directory_iterator(dump)) left.push_back(entry.path().filename());
        std::sort(left.begin(), left.end());
        if (folderInTheWay) {
            // The folder is left as it was; the later picture is taken.
            EXPECT_EQ(left, (std::vector<std::string>{"mono.txt", "screen.txt", "shot-0.1.png", "shot-0.3.png"}));
            EXPECT_TRUE(std::filesystem::is_directory(dump + "/shot-0.1.png"));
            PngPicture later;
            EXPECT_TRUE(read_png(dump + "/shot-0.3.png", &later));
        } else {
            EXPECT_EQ(left, std::vector<std::string>{});
        }
    }
}

// Each item the run ends before costs a line at the end naming it and when
// the run ended (an O:R item too, here with no music at all), and the
// run's status 3 where the program's own is 0.
TEST(ShotRun, ItemsTheRunNeverReachesAreNamedAtTheEnd) {
    struct Case {
        const char* end;
        int status;
    } cases[] = {{"return:0", 3}, {"exit:0", 3}, {"return:4", 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.end);
        ScratchDir dumpDir("shot-missed");
        const std::string& dump = dumpDir.path;
        ProgramRun run = probe({"print:A", "wait:35", c.end}, {{"PC_SHOT", "0.1 9999 40:0 0.4"}, {"PC_DUMP", dump}});
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.err, "PC_SHOT: 9999 not reached: the run ended at 0.5 s\n"
                           "PC_SHOT: 40:0 not reached: the run ended at 0.5 s\n");
        PngPicture taken;
        EXPECT_TRUE(read_png(dump + "/shot-0.1.png", &taken));
        EXPECT_TRUE(read_png(dump + "/shot-0.4.png", &taken));
        EXPECT_FALSE(std::filesystem::exists(dump + "/shot-9999.png"));
        EXPECT_FALSE(std::filesystem::exists(dump + "/shot-40-0.png"));
    }
}

TEST(ShotRun, BadItemsEndTheRunBeforeItStarts) {
    const char* bad[] = {"x", "1:", ":1", "1.2.3", "256:0", "1:256", "1:2:3", "-1", "1.", ".5", "1.1234567", "3s"};
    for (const char* value : bad) {
        ProgramRun run = probe({"print:started\\n"}, {{"PC_SHOT", value}});
        EXPECT_EQ(run.status, 2) << value;
        EXPECT_EQ(run.out, "") << value;
        EXPECT_EQ(text_lines(run.err).size(), 1u) << run.err;
        EXPECT_NE(run.err.find("PC_SHOT"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("O:R"), std::string::npos) << run.err;
    }
    // The run ends at once: each item is taken and named as not reached.
    struct Good {
        const char* value;
        std::vector<std::string> items;
    } good[] = {{"3", {"3"}},         {"3.5", {"3.5"}},         {"0:0", {"0:0"}},
                {"12:7", {"12:7"}},   {"255:255", {"255:255"}}, {"1,2 3", {"1", "2", "3"}},
                {"  0.25  ", {"0.25"}}};
    for (const Good& g : good) {
        ProgramRun run = probe({"print:started\\n"}, {{"PC_SHOT", g.value}});
        EXPECT_EQ(run.status, 3) << g.value << run.err;
        EXPECT_EQ(run.out, "started\n");
        std::string lines;
        for (const std::string& item : g.items) lines += "PC_SHOT: " + item + " not reached: the run ended at 0.0 s\n";
        EXPECT_EQ(run.err, lines);
    }
}

TEST(SdlRun, OffscreenWindowRunsAndAWindowThatCannotOpenIsAnError) {
    struct Case {
        std::map<std::string, std::string> env;
        int status;
        bool errorLine;
    } cases[] = {
        {{{"PC_DISPLAY", "sdl"}, {"SDL_VIDEODRIVER", "offscreen"}}, 0, false},
        {{{"PC_DISPLAY", "sdl"}, {"SDL_VIDEODRIVER", "offscreen"}, {"PC_MONO", "window"}}, 0, false},
        // With the real clock an offscreen window does not wait for a key at the end.
        {{{"PC_DISPLAY", "sdl"}, {"SDL_VIDEODRIVER", "offscreen"}, {"PC_CLOCK", "real"}}, 0, false},
        {{{"PC_DISPLAY", "sdl"}, {"SDL_VIDEODRIVER", "nosuchdriver"}}, 2, true},
        {{{"PC_DISPLAY", "auto"}, {"SDL_VIDEODRIVER", "nosuchdriver"}}, 0, false},  // falls back to none
        // No desktop at all: SDL's invisible offscreen window is no window.
        {{{"PC_DISPLAY", "sdl"}}, 2, true},
        {{{"PC_MONO", "twice"}}, 2, true},
    };
    for (const Case& c : cases) {
        ProgramRun run = probe({"print:hi\\n", "wait:3"}, c.env);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_EQ(text_lines(run.err).size(), c.errorLine ? 1u : 0u) << run.err;
        EXPECT_EQ(run.out, c.status == 0 ? "hi\n" : "");
    }
}

// The dynamic loader names every library it loads (LD_DEBUG=files): SDL
// and Xlib come in only with a window.
TEST(SdlRun, SdlIsLoadedOnlyForAWindow) {
    struct Case {
        std::map<std::string, std::string> env;
        bool loaded;
    } cases[] = {
        {{{"PC_DISPLAY", "none"}, {"LD_DEBUG", "files"}}, false},
        {{{"PC_DISPLAY", "sdl"}, {"SDL_VIDEODRIVER", "offscreen"}, {"LD_DEBUG", "files"}}, true},
    };
    for (const Case& c : cases) {
        ProgramRun run = probe({"print:hi\\n"}, c.env);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err.find("libSDL2") != std::string::npos, c.loaded) << c.env.at("PC_DISPLAY");
        if (!c.loaded) {
            EXPECT_EQ(run.err.find("libX11"), std::string::npos);
        }
    }
}

TEST(SdlRun, AKeyTypedAheadEndsTheWindowsWaitAtTheEnd) {
    // A real window (an X server of the test's own) with the real clock
    // stays open after the run until a key.  A key that came while the
    // program still ran without reading it (as during the intro's closing
    // fade) waits in the BIOS buffer and is that key.
    XServer server(800, 600);
    ASSERT_FALSE(server.display.empty()) << "Xvfb did not start";
    ProgramCall call;
    call.program = PC_PROBE;
    call.args = {"print:hi\\n", "wait:35"};
    call.env = server.windowEnv();
    call.env.insert({{"PC_DISPLAY", "sdl"}, {"PC_CLOCK", "real"}, {"PC_KEYS", "0.2:a"}});
    ScratchDir scratch("typed-ahead");
    call.workdir = scratch.path;
    call.timeoutSeconds = 20;
    ProgramRun run = run_program(call);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "hi\n");
    EXPECT_EQ(run.err, "");
}

// --- the terminal -------------------------------------------------------

struct PtyRun {
    int status = -1;
    std::string output;
    struct termios during {}, after {};
};

// Runs the probe on a pty with PC_DISPLAY=term; once `waitFor` shows,
// samples the terminal's mode, then types `input` (or sends `signal`).
PtyRun runOnPty(std::vector<std::string> args, const std::string& waitFor, const std::string& input, int signal,
                std::map<std::string, std::string> env, const struct termios& initial) {
    PtyRun run;
    struct winsize size = {30, 100, 0, 0};
    int master;
    struct termios startMode = initial;
    pid_t pid = forkpty(&master, nullptr, &startMode, &size);
    if (pid == 0) {
        setenv("PC_DISPLAY", "term", 1);
        setenv("TERM", "xterm-256color", 1);
        for (const char* name : {"PC_KEYS", "PC_SHOT", "PC_DUMP", "PC_MONO", "SDL_VIDEODRIVER"}) unsetenv(name);
        for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
        std::vector<char*> argv;
        std::string program = PC_PROBE;
        argv.push_back(program.data());
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        exec_program(program, argv.data(), environ);
        _exit(127);
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(8 * QB7_TIME_FACTOR);
    bool sent = false;
    for (;;) {
        if (!sent && run.output.find(waitFor) != std::string::npos) {
            tcgetattr(master, &run.during);
            if (signal) kill(pid, signal);
            else if (write(master, input.data(), input.size()) != ssize_t(input.size())) break;
            sent = true;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            break;
        }
        struct pollfd fd = {master, POLLIN, 0};
        if (poll(&fd, 1, 50) <= 0) continue;
        char buffer[4096];
        ssize_t got = read(master, buffer, sizeof buffer);
        if (got <= 0) break;  // the child has closed the terminal
        run.output.append(buffer, size_t(got));
    }
    int status = 0;
    waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    tcgetattr(master, &run.after);
    close(master);
    return run;
}

struct termios cookedMode() {
    struct termios mode {};
    mode.c_iflag = ICRNL | IXON;
    mode.c_oflag = OPOST | ONLCR;
    mode.c_cflag = CS8 | CREAD | B38400;
    mode.c_lflag = ICANON | ECHO | ECHOE | ISIG | IEXTEN;
    mode.c_cc[VINTR] = 3;
    mode.c_cc[VERASE] = 0x7F;
    mode.c_cc[VEOF] = 4;
    mode.c_cc[VMIN] = 1;
    return mode;
}

void expectRestored(const PtyRun& run, const struct termios& initial) {
    EXPECT_EQ(run.during.c_lflag & (ICANON | ECHO), 0u) << "raw while running";
    EXPECT_EQ(run.after.c_lflag, initial.c_lflag);
    EXPECT_EQ(run.after.c_iflag, initial.c_iflag);
    // The cursor is shown again and the colours reset, after the last drawing.
    size_t shown = run.output.rfind("\x1b[0m\x1b[?25h");
    ASSERT_NE(shown, std::string::npos);
    EXPECT_EQ(run.output.find("\x1b[38;2", shown), std::string::npos);
}

TEST(TermRun, KeysFromTheTerminalAndTheTerminalRestored) {
    struct Case {
        const char* typed;
        int reads;
        const char* screen;  // what the probe's getch calls print
    } cases[] = {
        {"x", 1, "readykey 78"},
        {"\r", 1, "readykey 0D"},
        {"\x7f", 1, "readykey 08"},
        {"\x1b", 1, "readykey 1B"},                // Esc alone, after the pause
        {"\x1b[B", 2, "readykey 00\nkey 50"},      // Down
        {"\x1bOP", 2, "readykey 00\nkey 3B"},      // F1
        {"\x1b[6~", 2, "readykey 00\nkey 51"},     // PgDn
        {"\x1b[1;5H", 2, "readykey 00\nkey 47"},   // Ctrl+Home: the modifier is left out
    };
    struct termios initial = cookedMode();
    for (const Case& c : cases) {
        ScratchDir scratch("term-dump");
        const std::string& dump = scratch.path;
        std::vector<std::string> args = {"unbuffer", "print:ready"};
        for (int i = 0; i < c.reads; ++i) args.push_back("getch");
        PtyRun run = runOnPty(args, "ready", c.typed, 0, {{"PC_CLOCK", "real"}, {"PC_DUMP", dump}}, initial);
        EXPECT_EQ(run.status, 0) << c.screen;
        EXPECT_EQ(shownRows(read_file(dump + "/screen.txt")), c.screen);
        expectRestored(run, initial);
    }
}

TEST(TermRun, HeldKeyIsReleasedWhenItsRepeatsStop) {
    ScratchDir scratch("term-dump");
    const std::string& dump = scratch.path;
    struct termios initial = cookedMode();
    // Real clock: the release comes after a pause of the host's time.
    PtyRun run = runOnPty({"unbuffer", "hook", "print:ready\\n", "getch", "getch", "wait:35", "print:done"}, "ready",
                          "\x1b[B\x1b[B", 0, {{"PC_CLOCK", "real"}, {"PC_DUMP", dump}}, initial);
    EXPECT_EQ(run.status, 0);
    // Two makes (a repeat), one break.
    EXPECT_EQ(shownRows(read_file(dump + "/screen.txt")),
              "ready\nirq E0\nirq 50\nirq E0\nirq 50\nkey 00\nkey 50\nirq E0\nirq D0\ndone");
    expectRestored(run, initial);
}

TEST(TermRun, AReleaseThatAnotherKeyImpliesComesOnlyAfterATapsLength) {
    ScratchDir scratch("term-dump");
    const std::string& dump = scratch.path;
    struct termios initial = cookedMode();
    // "b" right after "a": a counts as let go, but its break waits until it
    // has been down 0.1 s, so that a program looking once a frame sees it;
    // b is made before it.
    PtyRun run = runOnPty({"unbuffer", "hook", "print:ready\\n", "wait:70", "print:done"}, "ready", "ab", 0,
                          {{"PC_CLOCK", "real"}, {"PC_DUMP", dump}}, initial);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(shownRows(read_file(dump + "/screen.txt")), "ready\nirq 1E\nirq 30\nirq 9E\nirq B0\ndone");
    expectRestored(run, initial);
}

TEST(TermRun, TerminalRestoredAfterASignal) {
    struct termios initial = cookedMode();
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        PtyRun run = runOnPty({"unbuffer", "print:ready", "getch"}, "ready", "", signal, {{"PC_CLOCK", "real"}},
                              initial);
        EXPECT_EQ(run.status, 128 + signal);
        expectRestored(run, initial);
    }
}

TEST(TermRun, ALineForTheUserWaitsUntilTheTerminalIsGivenBack) {
    // A picture that cannot be written costs a line on standard error, here
    // the terminal being drawn on: it comes after the restore, below the
    // last screen, whether the run ends by itself (after a key) or by a
    // signal.
    struct termios initial = cookedMode();
    struct Case {
        const char* typed;
        int signal, status;
    } cases[] = {
        {"x", 0, 3},
        {"", SIGTERM, 128 + SIGTERM},
    };
    for (const Case& c : cases) {
        ScratchDir scratch("term-shot");
        std::filesystem::create_directory(scratch.path + "/shot-0.png");  // in the picture's way
        PtyRun run = runOnPty({"wait:7", "print:ready\\n", "getch"}, "ready", c.typed, c.signal,
                              {{"PC_CLOCK", "real"}, {"PC_DUMP", scratch.path}, {"PC_SHOT", "0"}}, initial);
        EXPECT_EQ(run.status, c.status);
        expectRestored(run, initial);
        const std::string line = "PC_SHOT: cannot write " + scratch.path + "/shot-0.png";
        size_t at = run.output.find(line);
        ASSERT_NE(at, std::string::npos) << run.output;
        EXPECT_GT(at, run.output.rfind("\x1b[0m\x1b[?25h")) << "the line came while the screen was drawn";
        EXPECT_EQ(run.output.substr(run.output.size() - 2), "\r\n");
        EXPECT_EQ(run.output.find('\n', at), run.output.size() - 1) << "one line, the last";
    }
}

// A file-size limit (a shell's `ulimit -f`, its signal as the shell leaves
// it) met while the terminal is drawn on is a write failure like any: the
// terminal is given back as `stty -a` showed it before, then the line.
TEST(TermRun, AFileSizeLimitGivesTheTerminalBack) {
    ScratchDir scratch("term-limit");
    ProgramCall call;
    call.program = "/bin/bash";
    call.args = {"-c",
                 "printf '<<\\n'; stty -a; printf '>>\\n'; \"$0\" print:ready wait:7; echo \"status $?\"; "
                 "printf '<<\\n'; stty -a; printf '>>\\n'",
                 startable_program(PC_PROBE)};
    call.env = {{"PC_DISPLAY", "term"}, {"PC_DUMP", scratch.path}};
    call.onTerminal = true;
    call.fileSizeLimit = 1000;  // screen.txt is 2025 bytes
    call.timeoutSeconds = 60;
    ProgramRun run = run_program(call);
    EXPECT_EQ(run.status, 0);
    auto sttyBlock = [&](size_t from) {
        size_t begin = run.out.find("<<\r\n", from), end = run.out.find(">>\r\n", begin);
        if (begin == std::string::npos || end == std::string::npos) return std::string();
        return run.out.substr(begin, end - begin);
    };
    std::string before = sttyBlock(0), after = sttyBlock(run.out.find("status "));
    ASSERT_NE(before, "") << run.out;
    EXPECT_EQ(after, before) << run.out;
    EXPECT_NE(run.out.find("PC_DUMP: cannot write " + scratch.path + "/screen.txt: File too large\r\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("status 3\r\n"), std::string::npos) << run.out;
    EXPECT_FALSE(std::filesystem::exists(scratch.path + "/screen.txt"));
    for (const auto& entry : std::filesystem::directory_iterator(scratch.path))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

TEST(TermRun, TextIsDrawnInTwentyFourBitColour) {
    // The screen is drawn with 24-bit colours: the default grey on black.
    struct termios initial = cookedMode();
    PtyRun run = runOnPty({"unbuffer", "print:ready", "getch"}, "ready", "q", 0, {{"PC_CLOCK", "real"}}, initial);
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.output.find("\x1b[38;2;170;170;170m"), std::string::npos);
    EXPECT_NE(run.output.find("\x1b[48;2;0;0;0m"), std::string::npos);
}

}  // namespace
