/*
 * Starts a program in a child process and gathers its output, and gives tests the temporary
 * folders and file helpers they use around such a run. The child sets up its folder, limits and
 * environment before execve, while the parent feeds input and drains output in one poll loop, then
 * reaps the child for its status. Folders from make_temp_dir are also recorded in one list shared
 * by the process, which is emptied from disk at exit.
 */
#include "tests/support/run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// In the child: the working folder, the limits and the clean environment,
// then the program.
[[noreturn]] void startProgram(const ProgramCall& call, std::string program, const std::string& workdir) {
    // _exit rather than exit: the child is a fork of the test, and running its static destructors
    // would remove the temporary folders the parent still uses.
    if (chdir(workdir.c_str()) != 0) _exit(126);
    // Limits last through execve, so setting them in the child binds the program and leaves the
    // test itself unlimited.
    if (call.fileSizeLimit > 0) {
        rlimit limit = {rlim_t(call.fileSizeLimit), rlim_t(call.fileSizeLimit)};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
    }
    // A clean environment: only what the call names, and what a run needs
    // that the call does not name.
    std::vector<std::string> env;
    // A name the call sets itself is skipped here, so it does not appear twice in the environment.
    for (const char* keep : {"PATH", "HOME", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
        if (const char* v = getenv(keep); v && !call.env.count(keep)) env.push_back(std::string(keep) + "=" + v);
    if (!call.env.count("PC_DISPLAY")) env.push_back("PC_DISPLAY=none");
    if (!call.env.count("PC_CLOCK")) env.push_back("PC_CLOCK=virtual");
    for (const auto& [k, v] : call.env) env.push_back(k + "=" + v);
    // These arrays point into the strings of env and args, so neither vector may grow once its
    // pointers are taken. The arguments are copied because execve wants writable pointers and the
    // call is const.
    std::vector<char*> envp, argv;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    argv.push_back(program.data());
    std::vector<std::string> args = call.args;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execve(program.c_str(), argv.data(), envp.data());
    // Reached only when execve fails; 127 is also what a shell gives for a command it cannot find.
    _exit(127);
}

}  // namespace

// Returns a default ProgramRun, status -1, when the pipes or the terminal cannot be made.
ProgramRun run_program(const ProgramCall& call) {
    std::string program = call.program;
    if (program.find('/') == std::string::npos) program = std::string(QB7_RUN_DIR) + "/" + program;
    std::string workdir = call.workdir.empty() ? std::string(QB7_RUN_DIR) : call.workdir;

    // What the program reads and writes: three pipes, or one terminal.
    int outFd, errFd = -1, inFd = -1;
    size_t written = 0;  // of the input
    pid_t pid;
    if (call.onTerminal) {
        struct winsize size = {30, 100, 0, 0};
        int master;
        pid = forkpty(&master, nullptr, nullptr, &size);
        if (pid < 0) return {};
        if (pid == 0) startProgram(call, program, workdir);
        outFd = master;
        // Input and output share one descriptor here, hence the inFd != outFd checks below: they
        // keep it from being closed while output is still to be read, or closed twice.
        if (!call.input.empty()) inFd = master;
    } else {
        int in[2], out[2], err[2];
        if (pipe(in) || pipe(out) || pipe(err)) return {};
        // What the pipe holds is in it before the program starts, as from a
        // shell's `echo ... |`: a run on the virtual clock must not depend on
        // how soon this side is given the processor to write it.
        fcntl(in[1], F_SETFL, O_NONBLOCK);
        // Nobody reads yet, so input larger than the pipe stops this loop when the pipe is full;
        // `written` marks where the poll loop goes on.
        while (written < call.input.size()) {
            ssize_t w = write(in[1], call.input.data() + written, call.input.size() - written);
            if (w <= 0) break;
            written += size_t(w);
        }
        // No reader from the start: the program's first write finds none.
        if (call.outputClosedAfter == 0) {
            close(out[0]);
            out[0] = -1;
        }
        pid = fork();
        if (pid == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            dup2(err[1], 2);
            // A copy of in[1] left open in the program would keep it from ever seeing the end of
            // its own input, and a copy of out[0] would keep its writes from failing once the
            // parent closes its end.
            for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
                if (fd >= 0) close(fd);
            startProgram(call, program, workdir);
        }
        // With the parent's copy of the write ends gone, read returns 0 once the program's side is
        // closed.
        close(in[0]);
        close(out[1]);
        close(err[1]);
        outFd = out[0];
        errFd = err[0];
        if (written == call.input.size()) close(in[1]);
        else inFd = in[1];
    }
    // Writing to a program that no longer reads must come back as an error, not end the test.
    signal(SIGPIPE, SIG_IGN);

    ProgramRun run;
    if (outFd >= 0) fcntl(outFd, F_SETFL, O_NONBLOCK);
    if (errFd >= 0) fcntl(errFd, F_SETFL, O_NONBLOCK);
    if (inFd >= 0 && inFd != outFd) fcntl(inFd, F_SETFL, O_NONBLOCK);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(call.timeoutSeconds);
    bool outOpen = outFd >= 0, errOpen = errFd >= 0;
    // No text to wait for counts as already signalled, which turns off both signal steps in the
    // loop.
    bool signalled = call.signalWhenOutputHas.empty();
    std::chrono::steady_clock::time_point signalAt{};
    while (outOpen || errOpen) {
        pollfd fds[3];
        int n = 0;
        if (outOpen) fds[n++] = {outFd, POLLIN, 0};
        if (errOpen) fds[n++] = {errFd, POLLIN, 0};
        if (inFd >= 0) fds[n++] = {inFd, POLLOUT, 0};
        // Wakes at least every 20 ms, so the signal time and the deadline are checked even while
        // the program is silent.
        poll(fds, n, 20);
        char buffer[65536];
        for (int i = 0; i < n; ++i) {
            if (!fds[i].revents) continue;
            if (fds[i].events == POLLOUT) {
                ssize_t w = write(inFd, call.input.data() + written, call.input.size() - written);
                if (w > 0) written += size_t(w);
                // Closing the pipe gives the program its end of input; a write error drops
                // whatever input is left.
                if (w < 0 || written == call.input.size()) {
                    if (inFd != outFd) close(inFd);
                    inFd = -1;
                }
                continue;
            }
            ssize_t r = read(fds[i].fd, buffer, sizeof buffer);
            bool isOut = fds[i].fd == outFd;
            if (r > 0) (isOut ? run.out : run.err).append(buffer, size_t(r));
            // A terminal whose program has gone reads as an error (EIO).
            else if (r == 0 || (r < 0 && errno != EAGAIN)) (isOut ? outOpen : errOpen) = false;
            // One read may overshoot: with a limit of 10 and 4096 bytes read, `out` is cut back to
            // 10.
            if (isOut && call.outputClosedAfter > 0 && run.out.size() >= size_t(call.outputClosedAfter)) {
                run.out.resize(size_t(call.outputClosedAfter));
                outOpen = false;
                close(outFd);
                outFd = -1;
            }
        }
        // The whole output so far is searched, so a text split over two reads is found; the time
        // is set only once.
        if (!signalled && signalAt == std::chrono::steady_clock::time_point{} &&
            run.out.find(call.signalWhenOutputHas) != std::string::npos)
            signalAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(call.signalDelayMs);
        if (!signalled && signalAt != std::chrono::steady_clock::time_point{} &&
            std::chrono::steady_clock::now() >= signalAt) {
            kill(pid, call.signal);
            signalled = true;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            break;
        }
    }
    if (inFd >= 0 && inFd != outFd) close(inFd);
    if (outFd >= 0) close(outFd);
    if (errFd >= 0) close(errFd);
    int status = 0;
    waitpid(pid, &status, 0);
    // A run killed at the deadline gives 128 + 9 = 137, one ended by SIGTERM 128 + 15 = 143.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

namespace {
// The folders a test program made, removed when it ends (a copy of the run
// folder is tens of megabytes); QB7_KEEP_TEMP=1 keeps them for a look.
struct TempDirs {
    std::vector<std::string> made;
    ~TempDirs() {
        if (getenv("QB7_KEEP_TEMP")) return;
        std::error_code ignored;
        for (const std::string& dir : made) fs::remove_all(dir, ignored);
    }
};
TempDirs& tempDirs() {
    static TempDirs dirs;
    return dirs;
}
}  // namespace

std::string make_temp_dir(const std::string& stem) {
    std::string pattern = (fs::temp_directory_path() / ("qb7-" + stem + "-XXXXXX")).string();
    // mkdtemp writes the chosen name over the X's in place, so the pattern must be a writable
    // string.
    char* made = mkdtemp(pattern.data());
    if (!made) return std::string();
    tempDirs().made.push_back(made);
    return made;
}

std::string copy_run_dir(const std::string& stem) {
    std::string dir = make_temp_dir(stem);
    fs::copy(QB7_RUN_DIR, dir, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    return dir;
}

TempFolder::TempFolder(const std::string& stem, FolderStart start)
    : path(start == FolderStart::runFolderCopy ? copy_run_dir(stem) : make_temp_dir(stem)) {}

// The folder stays in the list for exit too, where removing a path already gone does nothing. The
// error_code form keeps a failed removal from throwing out of a destructor.
TempFolder::~TempFolder() {
    std::error_code ignored;
    if (!path.empty()) fs::remove_all(path, ignored);
}

// A file that cannot be opened reads as an empty string.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> text_lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    // "a\nb\nc" gives "a" and "b"; a CR before the newline stays in the line.
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Really makes a file instead of reading permission bits, so other causes such as a missing folder
// or a read-only file system show too. O_EXCL keeps it from opening, and then removing, a file
// that was already there.
std::string folder_refusal(const std::string& folder) {
    std::string trial = folder + "/.refusal-" + std::to_string(getpid());
    int fd = open(trial.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0) return strerror(errno);
    close(fd);
    unlink(trial.c_str());
    return "";
}
