// Runs a program as a user would: from a working folder, with settings in
// its environment and bytes on its standard input, and collects what it
// printed and its exit status.
#pragma once

#include <map>
#include <string>
#include <vector>

struct ProgramRun {
    int status = -1;     // exit status, or 128 + signal
    std::string out;     // standard output
    std::string err;     // standard error
};

struct ProgramCall {
    std::string program;                       // path, or a name in the run folder
    std::vector<std::string> args;
    std::map<std::string, std::string> env;    // added to a clean environment
    std::string input;                         // standard input (a pipe)
    std::string workdir;                       // default: the run folder
    int timeoutSeconds = 120;                  // killed past it (status 137)
    // When set, `signal` is sent `signalDelayMs` after standard output first
    // holds this text: a signal that reaches the program at a known point,
    // however slow the machine is to start.
    std::string signalWhenOutputHas;
    int signal = 15;                           // SIGTERM
    int signalDelayMs = 0;
    // When set, no file the program writes may grow past this many bytes,
    // as under a shell's `ulimit -f`: a write beyond raises SIGXFSZ, which
    // ends the program unless it ignores it (then the write fails, EFBIG).
    long fileSizeLimit = 0;
    // When 0 or more, standard output is closed after this many bytes, as
    // by `| head -c N`: `out` holds those, and a later write fails (EPIPE,
    // or SIGPIPE where the program does not ignore it).  At 0 it is closed
    // before the program starts.  Not with onTerminal.
    long outputClosedAfter = -1;
    // When set, standard input, output and error are one pseudo-terminal of
    // 100 columns and 30 rows, as in a terminal window: `out` holds every
    // byte written to it (the terminal's line ends as CR LF), `err` stays
    // empty, and `input` is typed once the program has started.
    bool onTerminal = false;
};

ProgramRun run_program(const ProgramCall& call);

// A fresh empty folder under the test's temporary area, removed when the
// test program ends (unless QB7_KEEP_TEMP is set).
std::string make_temp_dir(const std::string& stem);
// Copies the run folder (programs and data) into a fresh folder.
std::string copy_run_dir(const std::string& stem);
// A fresh folder, empty (make_temp_dir) or a copy of the run folder
// (copy_run_dir), that is removed, with everything in it, when the value
// goes out of scope.
enum class FolderStart { empty, runFolderCopy };
struct TempFolder {
    std::string path;
    explicit TempFolder(const std::string& stem, FolderStart start = FolderStart::empty);
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
};
std::string read_file(const std::string& path);
// The lines of a text, each without its line end (a last line without one
// is left out, as in a screen dump every line has one).
std::vector<std::string> text_lines(const std::string& text);
void write_file(const std::string& path, const std::string& bytes);
// Why no file can be made in `folder` (strerror of the attempt), or an
// empty string when one can (it is removed again).
std::string folder_refusal(const std::string& folder);
