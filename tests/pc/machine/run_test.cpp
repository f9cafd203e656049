// Whole runs of the probe program: start and end, the live output stream,
// settings, scripted and piped keys, screen dumps.
#include <gtest/gtest.h>

#include <filesystem>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "tests/support/run_program.h"

namespace {

ProgramRun probe(std::vector<std::string> args, std::map<std::string, std::string> env = {},
                 std::string input = "", std::string workdir = "") {
    ProgramCall call;
    call.program = PC_PROBE;
    call.args = std::move(args);
    call.env = std::move(env);
    call.input = std::move(input);
    call.workdir = workdir.empty() ? make_temp_dir("probe") : workdir;
    call.timeoutSeconds = 60;
    return run_program(call);
}

// The probe where an installation puts a program: PREFIX/bin, with its data
// folder (holding found.dat) beside it and, when `listed`, the list of its
// data files there.  Returns the program's path.
std::string installProbe(const std::string& prefix, bool listed) {
    std::filesystem::create_directories(prefix + "/bin");
    std::string program = prefix + "/bin/pc_probe";
    std::filesystem::copy_file(PC_PROBE, program);
    std::string data = prefix + "/bin/" PC_DATA_FROM_PROGRAM;
    std::filesystem::create_directories(data);
    write_file(data + "/found.dat", "installed\n");
    if (listed) write_file(data + "/pc_probe.files", "found.dat\ndata/found.dat\nqb7_*.txt\n");
    return program;
}


TEST(Run, ExitStatusAsDosReportsIt) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out;
    } cases[] = {
        {{}, 0, ""},
        {{"return:3"}, 3, ""},
        {{"return:-1"}, 255, ""},
        {{"print:before\\n", "exit:7", "print:after\\n"}, 7, "before\n"},
        {{"print:unended", "exit:-1"}, 255, "unended"},  // the buffer is flushed at the end
    };
    for (const Case& c : cases) {
        ProgramRun run = probe(c.args);
        EXPECT_EQ(run.status, c.status) << c.args.size();
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, "");
    }
}

TEST(Run, FilesLeftOpenAreClosedAtTheEnd) {
    for (const char* end : {"return:0", "exit:0"}) {
        std::string dir = make_temp_dir("left");
        ProgramRun run = probe({"leave:LEFT.TXT", end}, {}, "", dir);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(read_file(dir + "/LEFT.TXT"), "left\r\n") << end;
    }
}

TEST(Run, LiveStreamIsUtf8OfWhatWasPrinted) {
    ProgramRun run = probe({"print:\\x82t\\x82\\tcaf\\x82\\r\\n\\xFE \\xB3\\n"});
    EXPECT_EQ(run.out, "\u00E9t\u00E9\tcaf\u00E9\r\n\u25A0 \u2502\n");
    // Bell, backspace, tab, LF and CR stay controls; every other byte below
    // 20h is its screen glyph.
    struct Case {
        const char* printed;
        const char* streamed;
    } cases[] = {
        {"\\x18\\x19\\x10", "\u2191\u2193\u25BA"},
        {"\\x01\\x0B\\x0C\\x1A\\x1B\\x1F", "\u263A\u2642\u2640\u2192\u2190\u25BC"},
        {"a\\ab\\bc\\td\\re\\n", "a\ab\bc\td\re\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(probe({std::string("print:") + c.printed}).out, c.streamed) << c.printed;
}

TEST(Run, BadSettingsEndTheRunWithStatus2) {
    struct Case {
        const char* name;
        const char* value;
        const char* takes;  // part of what the line says the setting takes
    } cases[] = {
        {"PC_CLOCK", "slow", "real|virtual"},
        {"PC_DISPLAY", "foo", "auto|sdl|term|none"},
        {"PC_MONO", "yes", "none|window"},
        {"PC_CARD", "nope", "PC_CARD=list"},
        {"PC_SHOT", "soon", "O:R"},
        {"PC_KEYS", "esc", "T:key"},
        {"PC_KEYS", "1:nokey", "kpenter"},
        {"PC_KEYS", "x:esc", "T:key"},
        {"PC_KEYS", "-1:esc", "T:key"},
        {"PC_KEYS", "1.5.2:esc", "T:key"},
        {"PC_KEYS", "1:2:3:esc", "O:R:key"},
        {"PC_KEYS", "1:300:esc", "O:R:key"},
        {"PC_KEYS", "1:256:esc", "0..255"},
        {"PC_KEYS", "256:0:esc", "0..255"},
        {"PC_KEYS", "40000:0:esc", "0..255"},  // would be negative as order << 16
        {"PC_KEYS", "0:1000:esc", "0..255"},
        {"PC_KEYS", "0:-1:esc", "0..255"},
        {"PC_KEYS", "2:esc :enter", "T:key"},
        {"PC_KEYS", "1:esc+-", "key+"},
        {"PC_KEYS", ".5:esc", "T:key"},
        {"PC_KEYS", "5.:esc", "T:key"},
        {"PC_KEYS", "1.1234567:esc", "T:key"},
        {"PC_KEYS", "+1:2:esc", "O:R:key"},
        {"PC_SHOT", "3 .5", "O:R"},
        {"PC_SHOT", "+3", "O:R"},
        {"PC_SHOT", "1:+2", "O:R"},
        {"PC_SHOT", "3.", "O:R"},
        {"PC_DOSDIR", "/no/such/folder", "existing folder"},
    };
    for (const Case& c : cases) {
        ProgramRun run = probe({"print:started\\n"}, {{c.name, c.value}});
        EXPECT_EQ(run.status, 2) << c.name << "=" << c.value;
        EXPECT_EQ(run.out, "") << c.name << "=" << c.value;
        EXPECT_EQ(text_lines(run.err).size(), 1u) << run.err;
        EXPECT_EQ(run.err.rfind(std::string(c.name) + "=", 0), 0u) << run.err;  // with the value or its bad item
        EXPECT_NE(run.err.find(c.takes), std::string::npos) << run.err;
    }
}

TEST(Run, GoodSettingsAreTaken) {
    for (const char* keys : {" 1:esc  2.5:a+ 3:a- 1:2:enter ", "0:0:esc 255:255:enter", "1:ESC 2:PgDn+ 3:Kpenter",
                             "007:esc 0.000001:a 999999999.999999:b 0012:007:c"}) {
        ProgramRun run = probe({"print:ok\\n"}, {{"PC_CLOCK", "VIRTUAL"}, {"PC_KEYS", keys}});
        EXPECT_EQ(run.status, 0) << keys << run.err;
        EXPECT_EQ(run.out, "ok\n") << keys;
    }
}

TEST(Run, AMistypedSettingIsNamedAndTheRunGoesOn) {
    struct Case {
        const char* name;
        const char* value;
        const char* err;
    } cases[] = {
        {"PC_DISPLY", "none", "PC_DISPLY is not a setting; did you mean PC_DISPLAY?\n"},
        {"PC_CLCOK", "virtual", "PC_CLCOK is not a setting; did you mean PC_CLOCK?\n"},
        {"pc_clock", "virtual", "pc_clock is not a setting; did you mean PC_CLOCK?\n"},
        {"PC_VIDEO_SIZ", "320x240", "PC_VIDEO_SIZ is not a setting; did you mean PC_VIDEO_SIZE?\n"},
        {"PC_FOO_BAR_BAZ", "1", ""},  // the user's own
    };
    for (const Case& c : cases) {
        ProgramRun run = probe({"print:ok\\n"}, {{c.name, c.value}});
        EXPECT_EQ(run.status, 0) << c.name;
        EXPECT_EQ(run.out, "ok\n") << c.name;
        EXPECT_EQ(run.err, c.err) << c.name;
    }
    // Before a bad setting's line, which still ends the run.
    ProgramRun run = probe({"print:ok\\n"}, {{"PC_SHOTS", "1"}, {"PC_CLOCK", "slow"}});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err.rfind("PC_SHOTS is not a setting; did you mean PC_SHOT?\nPC_CLOCK=slow: ", 0), 0u) << run.err;
}

TEST(Run, PipedInputIsTypedAndItsEndAtAKeyPromptEndsTheRun) {
    ProgramRun run = probe({"getch", "getch", "getch", "getch", "print:never\\n"}, {}, "aB\n");
    EXPECT_EQ(run.out, "key 61\nkey 42\nkey 0D\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(text_lines(run.err).size(), 1u);
    EXPECT_NE(run.err.find("input ended at a key prompt"), std::string::npos) << run.err;

    // CR LF is one Enter.
    run = probe({"getch", "getch", "kbhit"}, {}, "\r\nx");
    EXPECT_EQ(run.out, "key 0D\nkey 78\nhit 0\n");
    EXPECT_EQ(run.status, 0);
}

// Standard error goes to the host's, the program's code page 437 as UTF-8,
// and not onto the screen.
TEST(Run, StandardErrorIsTheHostsInUtf8) {
    const TempFolder dump("probe-stderr");
    ProgramRun run = probe({"print:first", "eprint:Fran\\x87" "aise\\n", "print:\\n"}, {{"PC_DUMP", dump.path}});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "first\n");
    EXPECT_EQ(run.err, "Fran\xC3\xA7" "aise\n");
    EXPECT_EQ(text_lines(read_file(dump.path + "/screen.txt")).at(0), "first" + std::string(75, ' '));
}

// A program idling for the user (int 2Fh 1680h) goes on while a key may
// still come, and ends the run as a key prompt does once none can.
TEST(Run, IdlingWithNoKeyToComeEndsTheRun) {
    ProgramRun run = probe({"hook", "idle", "wait:70", "idle", "print:never\n"}, {{"PC_KEYS", "0.5:a"}});
    EXPECT_EQ(run.out, "idle AL=00\nirq 1E\nirq 9E\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "pc_probe: input ended at a key prompt\n");
    run = probe({"idle", "print:never\n"}, {}, "x");
    EXPECT_EQ(run.out, "idle AL=00\nnever\n");
    EXPECT_EQ(run.status, 0);
}

TEST(Run, ScriptedKeysComeAtTheirTime) {
    ProgramRun run = probe({"getch", "ms", "getch", "getch", "ms"}, {{"PC_KEYS", "2:x 0.5:up"}});
    // The up arrow at 0.5 s (0 and its scan code), x at the first refresh at
    // or after 2 s.
    EXPECT_EQ(run.out.substr(0, 16), "key 00\nms 500\nke") << run.out;
    EXPECT_NE(run.out.find("key 48\nkey 78\nms 2000\n"), std::string::npos) << run.out;
    EXPECT_EQ(run.status, 0) << run.err;
    // Key names in capitals are the same keys.
    run = probe({"getch", "getch", "getch"}, {{"PC_KEYS", "0.5:ESC 1:X 1.5:PgUp"}});
    EXPECT_EQ(run.out, "key 1B\nkey 78\nkey 00\n") << run.out;
}

// The probe run by a shell line (the probe's path is $0 there), for the
// standard input the line gives it.
ProgramRun probeFromShell(const std::string& line, std::map<std::string, std::string> env) {
    ProgramCall call;
    call.program = "/bin/sh";
    call.args = {"-c", line, PC_PROBE};
    call.env = std::move(env);
    call.workdir = make_temp_dir("probe");
    call.timeoutSeconds = 60;
    return run_program(call);
}

// On the virtual clock, piped input that the host hands over late is typed
// before time moves on to a scripted key: the run does not depend on it.
TEST(Run, PipedInputComesBeforeTheVirtualClockMovesOnHoweverLateItArrives) {
    ProgramRun run = probeFromShell("(/bin/sleep 0.5; printf a) | \"$0\" getch ms getch ms", {{"PC_KEYS", "1:x"}});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.substr(0, 7), "key 61\n") << run.out;
    EXPECT_NE(run.out.find("key 78\nms 1"), std::string::npos) << run.out;
}

// A pipe left open that never writes (a script's or CI's standard input)
// is waited for a while only: the scripted keys come, and the run ends.
TEST(Run, AnOpenSilentPipeDoesNotHoldBackAScriptedKey) {
    // Opened for reading and writing, the FIFO neither ends nor sends.
    ProgramRun run = probeFromShell("mkfifo silent && exec \"$0\" getch getch <>silent", {{"PC_KEYS", "1:x 2:y"}});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "key 78\nkey 79\n") << run.out;
}

TEST(Run, AProgramsOwnHandlerSeesMakeBreakAndPrefix) {
    ProgramRun run = probe({"hook", "getch", "getch", "print:done\\n"}, {{"PC_KEYS", "1:down"}});
    EXPECT_EQ(run.out, "irq E0\nirq 50\nkey 00\nkey 50\ndone\n") << run.out;
    run = probe({"hook", "wait:70", "print:done\\n"}, {{"PC_KEYS", "0.5:down"}});
    EXPECT_EQ(run.out, "irq E0\nirq 50\nirq E0\nirq D0\ndone\n") << run.out;
}

TEST(Run, KeysScriptedToPressAndReleaseApart) {
    ProgramRun run = probe({"hook", "wait:210", "ms"}, {{"PC_KEYS", "2:shift- 1:shift+ 2.5:a"}});
    EXPECT_EQ(run.out, "irq 2A\nirq AA\nirq 1E\nirq 9E\nms 3000\n") << run.out;
}

TEST(Run, AKeyTappedAgainWhileHeldIsReleasedOnce) {
    // The second tap comes while the first still holds the key: one make
    // each and a single break, 0.1 s after the second.  A lone shift break
    // at 1.1 s marks the time: the break of a comes after it.
    ProgramRun run = probe({"hook", "wait:140", "ms"}, {{"PC_KEYS", "1:a 1.05:a 1.1:shift- 1.5:shift"}});
    EXPECT_EQ(run.out, "irq 1E\nirq 1E\nirq AA\nirq 9E\nirq 2A\nirq AA\nms 2000\n") << run.out;
}

TEST(Run, PipedInputIsTypedToAProgramsOwnHandlerAtATypistsPace) {
    ProgramRun run = probe({"hook", "wait:70", "print:done\n"}, {}, "aB");
    EXPECT_EQ(run.out, "irq 1E\nirq 9E\nirq 2A\nirq 30\nirq B0\nirq AA\ndone\n") << run.out;
}

TEST(Run, DumpWritesBothScreens) {
    std::string dir = make_temp_dir("dump");
    ProgramRun run = probe({"print:hello \\x82\\n", "return:4"}, {{"PC_DUMP", dir}});
    EXPECT_EQ(run.status, 4);
    std::string screen = read_file(dir + "/screen.txt");
    std::string mono = read_file(dir + "/mono.txt");
    std::string expected = "hello \u00E9" + std::string(73, ' ') + "\n";
    for (int i = 1; i < 25; ++i) expected += std::string(80, ' ') + "\n";
    EXPECT_EQ(screen, expected);
    std::string blank;
    for (int i = 0; i < 25; ++i) blank += std::string(80, ' ') + "\n";
    EXPECT_EQ(mono, blank);
}

// With no display and a terminal on standard output, the terminal gets no
// live stream but the last screen at the end, as DOS leaves it on the
// monitor: its rows up to the last one that holds something, trailing
// blanks cut.
TEST(Run, NoDisplayLeavesTheLastScreenOnATerminal) {
    int terminal;
    pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (pid == 0) {
        for (const char* name : {"PC_KEYS", "PC_SHOT", "PC_DUMP", "PC_DOSDIR"}) unsetenv(name);
        setenv("PC_DISPLAY", "none", 1);
        setenv("PC_CLOCK", "virtual", 1);
        execl(PC_PROBE, PC_PROBE, "print:one  \\n\\n\\tt\\x82te\\n", "return:5", nullptr);
        _exit(127);
    }
    std::string shown;
    char buffer[4096];
    for (ssize_t got; (got = read(terminal, buffer, sizeof buffer)) > 0;) shown.append(buffer, size_t(got));
    int status = 0;
    waitpid(pid, &status, 0);
    close(terminal);
    EXPECT_EQ(WEXITSTATUS(status), 5);
    EXPECT_EQ(shown, "one\r\n\r\n        t\u00E9te\r\n");  // the terminal's LF is CR LF
}

// A screen that cannot be written whole costs a line naming the file and
// why, and leaves no file, empty or cut, under its name; a folder that
// cannot take files costs one line at the start, naming it, and gets
// nothing.  The run ends with status 3 where the program's own is 0, else
// with the program's own.
TEST(Run, DumpThatCannotBeWrittenLeavesNothingAndEndsWithStatus3) {
    struct Case {
        const char* what;
        std::string folder;     // PC_DUMP, under the work folder unless absolute
        long fileSizeLimit;     // a disk full after this many bytes of a file
        std::vector<std::string> failed;  // none: the folder is refused at the start
        const char* why;
    } cases[] = {
        {"no such folder", "/no/such/folder", 0, {}, "No such file or directory"},
        {"a file, not a folder", "file", 0, {}, "Not a directory"},
        {"a folder no file can be made in", "/proc", 0, {}, nullptr},
        {"screen.txt is a folder", "dump", 0, {"screen.txt"}, "Is a directory"},
        {"a full disk", "dump", 1000, {"screen.txt", "mono.txt"}, "File too large"},
    };
    struct End {
        const char* step;
        int status;
    } ends[] = {{"return:0", 3}, {"exit:0", 3}, {"return:4", 4}, {"exit:256", 3}};
    for (const Case& c : cases) {
        for (const End& end : ends) {
            SCOPED_TRACE(std::string(c.what) + ", " + end.step);
            TempFolder work("dump-fails");
            write_file(work.path + "/file", "a file\n");
            std::filesystem::create_directory(work.path + "/dump");
            if (c.failed.size() == 1) std::filesystem::create_directory(work.path + "/dump/screen.txt");
            std::string folder = c.folder[0] == '/' ? c.folder : work.path + "/" + c.folder;
            ProgramCall call;
            call.program = PC_PROBE;
            call.args = {"print:shown\\n", end.step};
            call.env = {{"PC_DUMP", folder}};
            call.workdir = work.path;
            call.fileSizeLimit = c.fileSizeLimit;
            ProgramRun run = run_program(call);
            EXPECT_EQ(run.status, end.status);
            EXPECT_EQ(run.out, "shown\n");
            std::vector<std::string> lines = text_lines(run.err);
            if (c.failed.empty()) {
                std::string why = c.why ? c.why : folder_refusal(folder);
                EXPECT_EQ(run.err, "PC_DUMP: cannot write in " + folder + ": " + why +
                                       "; no screens or pictures are written\n");
            } else {
                ASSERT_EQ(lines.size(), c.failed.size()) << run.err;
                for (size_t i = 0; i < lines.size(); ++i)
                    EXPECT_EQ(lines[i], "PC_DUMP: cannot write " + folder + "/" + c.failed[i] + ": " + c.why);
            }
            std::vector<std::string> left;
            for (const auto& entry : std::filesystem::directory_iterator(work.path + "/dump"))
                left.push_back(entry.path().filename().string());
            std::sort(left.begin(), left.end());
            if (c.failed.size() == 1) {
                // mono.txt is written, screen.txt is still the folder it was.
                EXPECT_EQ(left, (std::vector<std::string>{"mono.txt", "screen.txt"}));
                EXPECT_TRUE(std::filesystem::is_directory(work.path + "/dump/screen.txt"));
                EXPECT_EQ(text_lines(read_file(work.path + "/dump/mono.txt")).size(), 25u);
            } else {
                EXPECT_EQ(left, std::vector<std::string>{});
            }
            EXPECT_EQ(read_file(work.path + "/file"), "a file\n");
        }
    }
}

// Pictures asked for where no file can be made (in /proc, not even by
// root) are named in one line at the start; the run goes on without them.
TEST(Run, PicturesWhoseFolderCannotTakeFilesAreNamedAtTheStart) {
    std::string why = folder_refusal("/proc");
    ASSERT_NE(why, "");
    struct Case {
        std::map<std::string, std::string> env;
        std::string line;
    } cases[] = {
        {{{"PC_SHOT", "0.1"}}, "PC_SHOT: cannot write in the current folder: " + why + "; no pictures are taken\n"},
        {{{"PC_SHOT", "0.1"}, {"PC_DUMP", "/proc"}},
         "PC_DUMP: cannot write in /proc: " + why + "; no screens or pictures are written\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ProgramRun run = probe({"print:A", "wait:35", "print:after\\n"}, c.env, "", "/proc");
        EXPECT_EQ(run.status, 3);
        EXPECT_EQ(run.out, "Aafter\n");
        EXPECT_EQ(run.err, c.line);
    }
}

TEST(Run, DosDirectoryIsTheWorkingFolderOrPcDosdir) {
    std::string dir = make_temp_dir("dosdir");
    ProgramRun run = probe({}, {{"PC_DOSDIR", dir}, {"PC_DUMP", "."}});
    EXPECT_EQ(run.status, 0) << run.err;
}

// An installed program (one whose data folder lists the names of its data)
// started in a folder that holds none of those files reads from its data folder
// and writes into the current folder; anywhere else, and with PC_DOSDIR,
// one folder serves both.
TEST(Run, InstalledProgramReadsItsDataFolderWhenTheCurrentFolderLacksItsData) {
    struct Case {
        const char* what;
        bool listed;                      // the data folder lists the probe's data
        std::vector<std::string> here;    // in the current folder; a name ending in / is a folder
        bool dosdir;                      // PC_DOSDIR names another folder
        const char* read;                 // what "read:found.dat" prints
        const char* written;              // the folder that gets left.txt: here, dosdir
    } cases[] = {
        {"nothing of its data here", true, {}, false, "found.dat: installed\n", "here"},
        {"other files here", true, {"notes.txt"}, false, "found.dat: installed\n", "here"},
        {"its file here, in other letters", true, {"FOUND.DAT"}, false, "found.dat: current\n", "here"},
        {"its data file in its folder here", true, {"Data/", "Data/Found.dat"}, false, "found.dat: none\n", "here"},
        {"a folder of the name of its data folder", true, {"data/", "data/notes.txt"}, false,
         "found.dat: installed\n", "here"},
        {"a folder of the name of its file", true, {"found.dat/"}, false, "found.dat: installed\n", "here"},
        {"a file of its pattern here", true, {"QB7_ENG.TXT"}, false, "found.dat: none\n", "here"},
        {"PC_DOSDIR", true, {}, true, "found.dat: dosdir\n", "dosdir"},
        {"no list beside it (a build's run folder)", false, {}, false, "found.dat: none\n", "here"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder prefix("prefix"), here("here"), dosdir("dosdir");
        std::string program = installProbe(prefix.path, c.listed);
        std::string data = prefix.path + "/bin/" PC_DATA_FROM_PROGRAM;
        for (const std::string& name : c.here) {
            if (name.back() == '/') std::filesystem::create_directory(here.path + "/" + name);
            else write_file(here.path + "/" + name, "current\n");
        }
        write_file(dosdir.path + "/found.dat", "dosdir\n");
        ProgramCall call;
        call.program = program;
        call.args = {"read:found.dat", "leave:left.txt"};
        if (c.dosdir) call.env = {{"PC_DOSDIR", dosdir.path}};
        call.workdir = here.path;
        call.timeoutSeconds = 60;
        ProgramRun run = run_program(call);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, c.read);
        std::string written = std::string(c.written) == "here" ? here.path : dosdir.path;
        EXPECT_EQ(read_file(written + "/left.txt"), "left\r\n");
        EXPECT_FALSE(std::filesystem::exists(data + "/left.txt"));
    }
}

// An installed program away from its data keeps its own log in the
// per-user state folder ($XDG_STATE_HOME/qb7, else ~/.local/state/qb7),
// made when the log is written: a debug.log in the current folder is the
// user's.  Anywhere else the log is in DOS's current directory.
TEST(Run, InstalledProgramKeepsItsLogInItsStateFolder) {
    struct Case {
        const char* what;
        bool listed;     // installed with the list of its data
        bool dataHere;   // the current folder holds its found.dat
        const char* xdg; // XDG_STATE_HOME: "" unset, "state" the test's folder, else as it is
        bool dosdir;     // PC_DOSDIR names another folder
        const char* log; // where debug.log is written: here, dosdir, or under state or home
    } cases[] = {
        {"away from its data", true, false, "state", false, "state/qb7"},
        {"away from its data, no XDG_STATE_HOME", true, false, "", false, "home/.local/state/qb7"},
        {"a relative XDG_STATE_HOME is not taken", true, false, "rel", false, "home/.local/state/qb7"},
        {"its data here", true, true, "state", false, "here"},
        {"PC_DOSDIR", true, false, "state", true, "dosdir"},
        {"a build's run folder", false, false, "state", false, "here"},
    };
    namespace fs = std::filesystem;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder prefix("prefix"), here("here"), home("home"), state("state"), dosdir("dosdir");
        ProgramCall call;
        call.program = installProbe(prefix.path, c.listed);
        call.args = {"remove:debug.log", "read:debug.log", "leave:debug.log"};
        call.workdir = here.path;
        call.timeoutSeconds = 60;
        call.env = {{"HOME", home.path}};
        if (std::string(c.xdg) == "state") call.env["XDG_STATE_HOME"] = state.path;
        else if (*c.xdg) call.env["XDG_STATE_HOME"] = c.xdg;
        if (c.dosdir) call.env["PC_DOSDIR"] = dosdir.path;
        if (c.dataHere) write_file(here.path + "/found.dat", "current\n");
        write_file(here.path + "/debug.log", "the user's\n");
        write_file(dosdir.path + "/debug.log", "older\n");
        std::string log = c.log;
        std::string folder = log == "here" ? here.path : log == "dosdir" ? dosdir.path
                           : log.compare(0, 5, "state") == 0 ? state.path + log.substr(5) : home.path + log.substr(4);

        ProgramRun run = run_program(call);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, "debug.log: none\n");
        EXPECT_EQ(read_file(folder + "/debug.log"), "left\r\n");
        EXPECT_EQ(read_file(here.path + "/debug.log"), folder == here.path ? "left\r\n" : "the user's\n");
        EXPECT_EQ(read_file(dosdir.path + "/debug.log"), folder == dosdir.path ? "left\r\n" : "older\n");
        EXPECT_EQ(fs::exists(state.path + "/qb7"), folder == state.path + "/qb7");
        EXPECT_EQ(fs::exists(home.path + "/.local"), folder == home.path + "/.local/state/qb7");
        if (folder != here.path && folder != dosdir.path) {
            EXPECT_EQ(fs::status(folder).permissions(), fs::perms::owner_all);
        }
        size_t entries = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator(here.path)) ++entries;
        EXPECT_EQ(entries, c.dataHere ? 2u : 1u) << "only what the test put there";
    }
}

// A run that fails names, after the program's own words, the files it
// could not open for reading and the folder it looked in; a run that ends
// well, or fails at an output, names none.
TEST(Run, AFailedRunNamesTheFilesItCouldNotOpen) {
    const std::string see = "; the programs read their data from the run folder or the installed data folder: "
                            "see pc_probe(6)\n";
    struct Case {
        std::vector<std::string> steps;
        bool dosdir;      // PC_DOSDIR names the folder
        std::string line; // after "pc_probe: could not open ", before " in FOLDER"
        std::string why;  // after the folder, for one reason
    } cases[] = {
        {{"read:data\\gone.dat", "exit:255"}, false, "data\\gone.dat", " (no such file)"},
        {{"read:gone.dat", "read:GONE.DAT", "read:here.dat", "read:data\\gone.dat", "return:1"}, true,
         "gone.dat, data\\gone.dat", " (no such file)"},
        {{"read:gone.dat", "read:data", "return:7"}, false, "gone.dat (no such file), data (Is a directory)", ""},
        {{"read:gone.dat", "return:0"}, false, "", ""},
        {{"read:gone.dat", "exit:3"}, false, "", ""},
        {{"remove:gone.dat", "leave:gone\\left.txt", "exit:255"}, false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.steps.front() + " " + c.steps.back());
        TempFolder folder("unopened");
        std::filesystem::create_directory(folder.path + "/data");
        write_file(folder.path + "/here.dat", "here\n");
        std::map<std::string, std::string> env;
        if (c.dosdir) env["PC_DOSDIR"] = folder.path;
        ProgramRun run = probe(c.steps, env, "", c.dosdir ? make_temp_dir("elsewhere") : folder.path);
        EXPECT_EQ(run.err, c.line.empty() ? "" : "pc_probe: could not open " + c.line + " in " +
                  std::filesystem::canonical(folder.path).string() + c.why + see);
    }
    // Nor does a run a signal ends.
    ProgramCall call;
    call.program = PC_PROBE;
    call.args = {"read:gone.dat", "print:up\n", "getch"};
    call.signalWhenOutputHas = "up\n";
    call.env = {{"PC_CLOCK", "real"}, {"PC_KEYS", "60:a"}};
    call.workdir = make_temp_dir("unopened-signal");
    ProgramRun run = run_program(call);
    EXPECT_EQ(run.status, 128 + SIGTERM);
    EXPECT_EQ(run.err, "");
}

TEST(Run, ASignalEndsTheRunWithOutputFlushed) {
    // SIGTERM comes a moment after the probe is up, while it waits on the
    // real clock for a key that comes only after a minute, with "waiting"
    // still in the line buffer.
    ProgramCall call;
    call.program = PC_PROBE;
    call.args = {"print:up\n", "print:waiting", "getch"};
    call.signalWhenOutputHas = "up\n";
    call.signalDelayMs = 300;
    call.env = {{"PC_CLOCK", "real"}, {"PC_KEYS", "60:a"}};
    call.workdir = make_temp_dir("signal");
    ProgramRun run = run_program(call);
    EXPECT_EQ(run.status, 128 + SIGTERM);
    EXPECT_EQ(run.out, "up\nwaiting");
}

TEST(Settings, ReadmeTableIsInStepWithTheCode) {
    std::string command = std::string("bash ") + QB7_SOURCE_DIR + "/scripts/settings-table.sh";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string table;
    char buffer[4096];
    for (size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;) table.append(buffer, got);
    ASSERT_EQ(pclose(pipe), 0);
    std::string readme = read_file(std::string(QB7_SOURCE_DIR) + "/README.md");
    const std::string begin = "<!-- settings:begin -->\n", end = "<!-- settings:end -->";
    size_t from = readme.find(begin), to = readme.find(end);
    ASSERT_NE(from, std::string::npos);
    ASSERT_NE(to, std::string::npos);
    EXPECT_EQ(readme.substr(from + begin.size(), to - from - begin.size()), table)
        << "run scripts/settings-table.sh --update";
    EXPECT_NE(table.find("`PC_KEYS`"), std::string::npos);
}

}  // namespace
