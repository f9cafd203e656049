// telvaro in a terminal (PC_DISPLAY=term) on a pseudo-terminal: the text can
// be read and paged, and the terminal is given back after Esc or a signal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <chrono>
#include <thread>

#include "tests/support/run_program.h"

namespace {

constexpr int kRows = 30, kColumns = 100;
// How long a run is given to show something or to end (longer under a
// cross build's emulator).
constexpr int kPatienceMs = 10000 * QB7_TIME_FACTOR;

struct Terminal {
    int master = -1;
    pid_t child = -1;
    std::string shown;  // every byte the program wrote to the terminal

    // The terminal's screen after everything shown so far: the cursor moves,
    // clears and characters played on a grid (colours left out).
    std::vector<std::string> screen() const {
        std::vector<std::vector<std::string>> grid(kRows, std::vector<std::string>(kColumns, " "));
        int row = 0, column = 0;
        for (size_t i = 0; i < shown.size(); ++i) {
            unsigned char c = static_cast<unsigned char>(shown[i]);
            if (c == 0x1b && i + 1 < shown.size() && shown[i + 1] == '[') {
                size_t at = i + 2;
                std::string parameters;
                while (at < shown.size() && !(shown[at] >= 0x40 && shown[at] <= 0x7E)) parameters += shown[at++];
                if (at >= shown.size()) break;
                char final = shown[at];
                i = at;
                int first = std::atoi(parameters.c_str());
                size_t semicolon = parameters.find(';');
                int second = semicolon == std::string::npos ? 0 : std::atoi(parameters.c_str() + semicolon + 1);
                if (final == 'H') {
                    row = std::max(first, 1) - 1;
                    column = std::max(second, 1) - 1;
                } else if (final == 'C') {
                    column += std::max(first, 1);
                } else if (final == 'J' && first == 2) {
                    for (auto& line : grid) std::fill(line.begin(), line.end(), " ");
                }
            } else if (c == '\r') {
                column = 0;
            } else if (c == '\n') {
                row = std::min(row + 1, kRows - 1);
            } else if (c >= 0x20 && (c & 0xC0) != 0x80) {
                size_t length = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
                if (row < kRows && column < kColumns) grid[size_t(row)][size_t(column)] = shown.substr(i, length);
                ++column;
                i += length - 1;
            }
        }
        std::vector<std::string> lines;
        for (const auto& line : grid) {
            std::string text;
            for (const std::string& cell : line) text += cell;
            lines.push_back(text);
        }
        return lines;
    }
    bool showing(const std::string& text) const {
        for (const std::string& line : screen())
            if (line.find(text) != std::string::npos) return true;
        return false;
    }

    // Reads what the program writes for `milliseconds`, or until `until`
    // is on the screen.
    bool read(int milliseconds, const std::string& until = "") {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (std::chrono::steady_clock::now() < end) {
            pollfd fd = {master, POLLIN, 0};
            if (poll(&fd, 1, 20) > 0) {
                char buffer[65536];
                ssize_t got = ::read(master, buffer, sizeof buffer);
                if (got <= 0) return !until.empty() && showing(until);
                shown.append(buffer, size_t(got));
            }
            if (!until.empty() && showing(until)) return true;
        }
        return until.empty();
    }
    void type(const std::string& keys) { ASSERT_EQ(write(master, keys.data(), keys.size()), ssize_t(keys.size())); }
    // The program's exit status, or -1 when it has not ended in kPatienceMs.
    // Once the program has let go of the terminal, reading it fails at once
    // while the program may still be ending: the wait is measured on the
    // clock, not in reads.
    int wait() {
        int status = 0;
        pid_t ended = 0;
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
        while ((ended = waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < end)
            if (!read(20)) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        read(100);
        if (ended != child) return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    bool cooked() {
        struct termios now;
        return tcgetattr(master, &now) == 0 && (now.c_lflag & ICANON) && (now.c_lflag & ECHO);
    }
};

Terminal start(const std::string& workdir, const std::map<std::string, std::string>& env = {},
               const std::string& program = "telvaro", const char* argument = nullptr) {
    Terminal terminal;
    struct winsize size = {kRows, kColumns, 0, 0};
    terminal.child = forkpty(&terminal.master, nullptr, nullptr, &size);
    if (terminal.child == 0) {
        if (chdir(workdir.c_str()) != 0) _exit(126);
        setenv("PC_DISPLAY", "term", 1);
        setenv("PC_CLOCK", "real", 1);  // as a person runs it
        setenv("TERM", "xterm-256color", 1);
        for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
        std::string path = std::string(QB7_RUN_DIR) + "/" + program;
        char* argv[] = {path.data(), const_cast<char*>(argument), nullptr};
        exec_program(path, argv, environ);
        _exit(127);
    }
    return terminal;
}

std::string rowsFile() {
    std::string file;
    for (int i = 0; i < 200; ++i) file += "row-" + std::to_string(i) + "\r\n";
    return file;
}

// telvaro started on a file of rows, English chosen at the menu, until the
// first screen of text shows.
void startViewing(Terminal& terminal, const std::map<std::string, std::string>& env = {}) {
    std::string dir = make_temp_dir("telvaro-term");
    write_file(dir + "/qb7_eng.txt", rowsFile());
    terminal = start(dir, env);
    ASSERT_GT(terminal.child, 0);
    ASSERT_TRUE(terminal.read(kPatienceMs, "4.- English"));
    terminal.type("4");
    ASSERT_TRUE(terminal.read(kPatienceMs, "row-23"));
}

TEST(TelvaroTerminal, ReadAndPagedThenGivenBackAfterEsc) {
    Terminal terminal;
    ASSERT_NO_FATAL_FAILURE(startViewing(terminal));
    EXPECT_EQ(terminal.screen()[0].substr(0, 8), "row-0   ");
    EXPECT_EQ(terminal.screen()[24].substr(0, 8), "Line:  0");
    EXPECT_FALSE(terminal.cooked());  // keys come one by one, unechoed
    terminal.type("\x1b[6~");         // PgDn
    EXPECT_TRUE(terminal.read(kPatienceMs, "Line:  24"));
    EXPECT_EQ(terminal.screen()[0].substr(0, 8), "row-24  ");
    EXPECT_EQ(terminal.screen()[23].substr(0, 8), "row-47  ");
    terminal.read(300);  // the key's repeats stop: released
    terminal.type("\x1b");
    EXPECT_EQ(terminal.wait(), 0);
    EXPECT_TRUE(terminal.showing("See you at Borvint Party 7!"));
    EXPECT_TRUE(terminal.cooked());
    EXPECT_NE(terminal.shown.rfind("\x1b[?25h"), std::string::npos);  // the cursor shown again
    close(terminal.master);
}

TEST(TelvaroTerminal, GivenBackAfterASignal) {
    Terminal terminal;
    ASSERT_NO_FATAL_FAILURE(startViewing(terminal));
    kill(terminal.child, SIGTERM);
    EXPECT_EQ(terminal.wait(), 128 + SIGTERM);
    EXPECT_TRUE(terminal.cooked());
    close(terminal.master);
}

// Recorded while shown in the terminal: the recorder keeps off it (no
// progress line), and the terminal is given back as it was.
TEST(TelvaroTerminal, RecordedRunGivesTheTerminalBack) {
    TempFolder folder("telvaro-term-video");
    std::string video = folder.path + "/reader.mp4";
    Terminal terminal;
    ASSERT_NO_FATAL_FAILURE(startViewing(terminal, {{"PC_VIDEO", video}, {"PC_VIDEO_SIZE", "640x480"}}));
    terminal.type("\x1b[6~");  // PgDn
    EXPECT_TRUE(terminal.read(kPatienceMs, "Line:  24"));
    terminal.read(300);
    terminal.type("\x1b");
    EXPECT_EQ(terminal.wait(), 0);
    EXPECT_TRUE(terminal.showing("See you at Borvint Party 7!"));
    EXPECT_EQ(terminal.shown.find("reader.mp4"), std::string::npos);
    EXPECT_TRUE(terminal.cooked());
    EXPECT_NE(terminal.shown.rfind("\x1b[?25h"), std::string::npos);
    close(terminal.master);
    EXPECT_GT(std::filesystem::file_size(video), 1000u);
}

TEST(IntroTerminal, RecordedRunGivesTheTerminalBack) {
    TempFolder folder("intro-term-video");
    std::string video = folder.path + "/intro.mkv";
    Terminal terminal = start(QB7_RUN_DIR, {{"PC_VIDEO", video}, {"PC_VIDEO_SIZE", "640x480"}}, "qb7inv", "-l3");
    ASSERT_GT(terminal.child, 0);
    terminal.read(3000);
    terminal.type("\x1b");
    EXPECT_EQ(terminal.wait(), 0);
    EXPECT_TRUE(terminal.showing("See you at Borvint Party 7,"));
    EXPECT_EQ(terminal.shown.find("intro.mkv"), std::string::npos);
    EXPECT_TRUE(terminal.cooked());
    close(terminal.master);
    EXPECT_GT(std::filesystem::file_size(video), 1000u);
}

// Headless with standard error a terminal: one line, kept up to date, says
// how far the recording is.
TEST(IntroTerminal, RecordingShowsItsProgressWhenNotShown) {
    TempFolder folder("intro-progress");
    std::string video = folder.path + "/intro.mp4";
    Terminal terminal = start(QB7_RUN_DIR,
                              {{"PC_VIDEO", video}, {"PC_VIDEO_SIZE", "320x240"}, {"PC_DISPLAY", "none"},
                               {"PC_CLOCK", "virtual"}, {"PC_KEYS", "20:esc"}},
                              "qb7inv", "-l3");
    ASSERT_GT(terminal.child, 0);
    EXPECT_EQ(terminal.wait(), 0);
    close(terminal.master);
    // The last state of the line: the run's end (the closing text held
    // after it), its frames and its speed.
    size_t last = terminal.shown.rfind("\r" + video + ": 0:2");
    ASSERT_NE(last, std::string::npos) << terminal.shown;
    std::string line = terminal.shown.substr(last + 1, terminal.shown.find('\n', last) - last - 1);
    EXPECT_NE(line.find(" (100 %), 0:00 left, "), std::string::npos) << line;
    EXPECT_NE(line.find(" frames made, "), std::string::npos) << line;
    EXPECT_NE(line.find("x real time"), std::string::npos) << line;
}

}  // namespace
