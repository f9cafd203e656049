// Every tool's outputs when they cannot be written: a device that takes
// nothing, a folder in the way, a full disk.  Each failure is one line
// naming the file and why, exit status 1; nothing is left cut or empty
// under the name, and what was there stays as it was.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/run_program.h"

namespace fs = std::filesystem;

namespace {

// The smallest score: one order of one voice.
const char kScore[] = "sample s kick\nvoice v s 64 32\nchord c A3\nprog p c\nline l v x . . .\norder 0 p l\n";

struct Tool {
    const char* name;
    const char* program;
    std::vector<std::string> args;  // "OUT" stands for the output path, "WORK/" for the work folder
    std::string output;             // the output's path under the work folder
    std::string message;            // standard error, "OUT" and "WHY" filled in
    bool writtenFirst = true;       // on a full disk an earlier output fails first
};

std::vector<Tool> tools() {
    return {
        {"mkpak create", MKPAK, {"create", "OUT", "data\\in.bin=WORK/in.bin"}, "out.pak", "mkpak: cannot write OUT: WHY"},
        {"mkpak extract", MKPAK, {"extract", "WORK/in.pak", "DATA\\IN.BIN", "OUT"}, "in.bin.out",
         "mkpak: cannot write OUT: WHY"},
        {"infotext, first output", INFOTEXT, {"WORK/in.txt", "OUT", "WORK/second.txt"}, "first.txt",
         "OUT: cannot be written: WHY"},
        {"infotext, second output", INFOTEXT, {"WORK/in.txt", "WORK/first.txt", "OUT"}, "second.txt",
         "OUT: cannot be written: WHY", false},
        {"pictures", PICTURES, {"WORK/pictures"}, "pictures/foto1.pcx", "pictures: cannot write OUT: WHY"},
        {"pictures, preview", PICTURES, {"WORK/pictures", "WORK/previews"}, "previews/foto1.png",
         "pictures: cannot write OUT: WHY", false},
        {"fontmaker", FONTMAKER, {"OUT"}, "font.fnt", "fontmaker: cannot write OUT: WHY"},
        {"fontmaker, sample", FONTMAKER, {"WORK/font.fnt", "--sample", "OUT", "Watts"}, "sample.png",
         "fontmaker: cannot write OUT: WHY", false},
        {"composer", COMPOSER, {"WORK/in.score", "OUT"}, "out.it", "composer: cannot write OUT: WHY"},
        {"glyphs", GLYPHS, {UNIFONT_HEX, "OUT"}, "glyphs.cpp", "glyphs: cannot write OUT: WHY"},
        {"captions", CAPTIONS, {QB7_RUN_DIR "/data/qb7inv.it", "WORK/captions"}, "captions/qb7inv-eus.vtt",
         "captions: cannot write OUT: WHY"},
    };
}

std::string filled(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The work folder: the inputs every tool reads, and the output folders.
void prepare(const std::string& work) {
    write_file(work + "/in.bin", std::string(1000, 'b'));
    write_file(work + "/in.txt", "{yellow}" + std::string(200, 'i') + "\n");
    write_file(work + "/in.score", kScore);
    for (const char* folder : {"pictures", "previews", "captions"}) fs::create_directory(work + "/" + folder);
    ProgramCall call;
    call.program = MKPAK;
    call.args = {"create", work + "/in.pak", "data\\in.bin=" + work + "/in.bin"};
    ASSERT_EQ(run_program(call).status, 0);
}

enum class Failure { device, folder, fullDisk };

TEST(ToolOutputs, AnOutputThatCannotBeWrittenIsOneLineAndStatus1) {
    struct Case {
        const char* what;
        Failure failure;
        const char* why;
    } cases[] = {
        {"a link to /dev/full", Failure::device, "No space left on device"},
        {"a folder in the way", Failure::folder, "Is a directory"},
        {"a full disk", Failure::fullDisk, "File too large"},
    };
    for (const Tool& tool : tools()) {
        for (const Case& c : cases) {
            if (c.failure == Failure::fullDisk && !tool.writtenFirst) continue;
            SCOPED_TRACE(std::string(tool.name) + ", " + c.what);
            TempFolder folder("tool-outputs");
            const std::string& work = folder.path;
            prepare(work);
            std::string out = work + "/" + tool.output;
            if (c.failure == Failure::device) fs::create_symlink("/dev/full", out);
            if (c.failure == Failure::folder) fs::create_directory(out);
            if (c.failure == Failure::fullDisk) write_file(out, "the old file\n");
            ProgramCall call;
            call.program = tool.program;
            for (const std::string& arg : tool.args) call.args.push_back(filled(filled(arg, "OUT", out), "WORK/", work + "/"));
            call.fileSizeLimit = c.failure == Failure::fullDisk ? 100 : 0;
            ProgramRun run = run_program(call);
            EXPECT_EQ(run.status, 1);
            std::vector<std::string> lines = text_lines(run.err);
            ASSERT_FALSE(lines.empty());
            EXPECT_EQ(lines.back(), filled(filled(tool.message, "OUT", out), "WHY", c.why)) << run.err;
            // The composer reports its module's size first; every other line is the failure's.
            EXPECT_EQ(lines.size(), tool.program == std::string(COMPOSER) ? 2u : 1u) << run.err;

            struct stat status;
            ASSERT_EQ(lstat(out.c_str(), &status), 0);
            if (c.failure == Failure::device) {
                EXPECT_TRUE(S_ISLNK(status.st_mode));
                EXPECT_EQ(fs::read_symlink(out), "/dev/full");
            }
            if (c.failure == Failure::folder) {
                EXPECT_TRUE(S_ISDIR(status.st_mode));
            }
            if (c.failure == Failure::fullDisk) {
                EXPECT_EQ(read_file(out), "the old file\n");
            }
            for (const auto& entry : fs::recursive_directory_iterator(work))
                EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos) << entry.path();
        }
    }
}

// A device given as the archive or the extracted file (mkpak once put a
// regular file in the node's place) is written in place, never replaced.
TEST(ToolOutputs, MkpakWritesDevicesAndPipesInPlace) {
    TempFolder folder("mkpak-devices");
    const std::string& work = folder.path;
    prepare(work);
    std::string archive = read_file(work + "/in.pak");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"create", "/dev/full", "data\\in.bin=" + work + "/in.bin"},
          std::vector<std::string>{"extract", work + "/in.pak", "data\\in.bin", "/dev/full"}}) {
        ProgramCall call;
        call.program = MKPAK;
        call.args = args;
        ProgramRun run = run_program(call);
        EXPECT_EQ(run.status, 1) << args[0];
        EXPECT_EQ(run.err, "mkpak: cannot write /dev/full: No space left on device\n");
        struct stat status;
        ASSERT_EQ(stat("/dev/full", &status), 0);
        EXPECT_TRUE(S_ISCHR(status.st_mode));
    }

    std::string pipe = work + "/pipe";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    std::string received;
    std::thread reader([&] { received = read_file(pipe); });
    ProgramCall call;
    call.program = MKPAK;
    call.args = {"create", pipe, "data\\in.bin=" + work + "/in.bin"};
    ProgramRun run = run_program(call);
    reader.join();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(received == archive);
    struct stat status;
    ASSERT_EQ(lstat(pipe.c_str(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
}

}  // namespace
