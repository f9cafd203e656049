// Output files written whole: regular files replaced only when complete,
// devices and pipes written in place, a failure reported with its errno.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <thread>

#include "pc/machine/output.h"
#include "tests/support/run_program.h"

namespace fs = std::filesystem;

namespace {

int write_text(const std::string& path, const std::string& text) {
    return output_write(path.c_str(), text.data(), text.size());
}

mode_t type_of(const std::string& path) {
    struct stat status;
    // lstat looks at the path itself, so a symbolic link reports S_IFLNK and not its target's
    // type. A missing path gives 0, which equals none of the types expected below.
    return lstat(path.c_str(), &status) == 0 ? status.st_mode & S_IFMT : 0;
}

mode_t permissions_of(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// Nothing the writer made for itself is left in the folder.
void expect_no_temporary(const std::string& dir) {
    // Only this folder's own entries are looked at, not those of subfolders, and ".tmp" counts
    // anywhere in a name.
    for (const auto& entry : fs::directory_iterator(dir))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

TEST(OutputWrite, ANewFileOrARegularOneIsWrittenWhole) {
    TempFolder folder("output-regular");
    std::string fresh = folder.path + "/fresh.txt";
    ASSERT_EQ(write_text(fresh, "new\n"), 0);
    EXPECT_EQ(read_file(fresh), "new\n");
    // umask can only be read by setting it, so it is set to 0 and put back at once. With a mask of
    // 022 the new file should have 0666 & ~022 = 0644.
    mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(permissions_of(fresh), 0666 & ~mask);

    // An old file's contents are replaced, its permissions kept.
    std::string old = folder.path + "/old.txt";
    // The old text is the longer one, so a tail left behind by a write without truncation would
    // show.
    write_file(old, "old contents, longer than the new ones\n");
    ASSERT_EQ(chmod(old.c_str(), 0640), 0);
    ASSERT_EQ(write_text(old, "replaced\n"), 0);
    EXPECT_EQ(read_file(old), "replaced\n");
    EXPECT_EQ(permissions_of(old), 0640u);

    // A link is followed: the file it names gets the bytes, the link stays.
    std::string link = folder.path + "/link.txt";
    fs::create_symlink(old, link);
    ASSERT_EQ(write_text(link, "through the link\n"), 0);
    EXPECT_EQ(type_of(link), mode_t(S_IFLNK));
    EXPECT_EQ(read_file(old), "through the link\n");

    // Zero bytes are still a write: the file must end up empty, not keep "new\n".
    ASSERT_EQ(write_text(fresh, ""), 0);
    EXPECT_EQ(read_file(fresh), "");
    expect_no_temporary(folder.path);
}

// A file written piece by piece leaves the name as it was until it is
// closed (two writers of one name never mix); one abandoned leaves nothing.
TEST(OutputFile, TheNameIsTakenOnlyAtTheClose) {
    TempFolder folder("output-file");
    std::string old = folder.path + "/old.txt";
    write_file(old, "the old file\n");
    OutputFile first, second;
    ASSERT_EQ(output_open(old.c_str(), &first), 0);
    ASSERT_EQ(output_open(old.c_str(), &second), 0);
    EXPECT_NE(first.temporary, second.temporary);
    ASSERT_EQ(output_writeAll(first.fd, "first\n", 6), 0);
    ASSERT_EQ(output_writeAll(second.fd, "second, longer\n", 15), 0);
    EXPECT_EQ(read_file(old), "the old file\n");
    EXPECT_EQ(output_close(&second), 0);
    EXPECT_EQ(read_file(old), "second, longer\n");
    EXPECT_EQ(output_close(&first), 0);
    EXPECT_EQ(read_file(old), "first\n");

    OutputFile abandoned;
    ASSERT_EQ(output_open(old.c_str(), &abandoned), 0);
    ASSERT_EQ(output_writeAll(abandoned.fd, "cut", 3), 0);
    output_abandon(&abandoned);
    EXPECT_EQ(read_file(old), "first\n");
    expect_no_temporary(folder.path);
}

// Links are followed one by one, a relative target from the link's folder:
// the file at the end of them is written (made when missing), every link kept.
TEST(OutputFile, LinksAreFollowedToTheFileTheyName) {
    TempFolder folder("output-links");
    fs::create_directory(folder.path + "/real");
    fs::create_symlink("real/missing.txt", folder.path + "/dangling");
    fs::create_symlink("dangling", folder.path + "/chain");
    ASSERT_EQ(write_text(folder.path + "/chain", "at the end\n"), 0);
    EXPECT_EQ(read_file(folder.path + "/real/missing.txt"), "at the end\n");
    EXPECT_EQ(type_of(folder.path + "/chain"), mode_t(S_IFLNK));
    EXPECT_EQ(type_of(folder.path + "/dangling"), mode_t(S_IFLNK));
    fs::create_symlink("loop", folder.path + "/loop");
    EXPECT_EQ(write_text(folder.path + "/loop", "x"), ELOOP);
    EXPECT_EQ(type_of(folder.path + "/loop"), mode_t(S_IFLNK));
    expect_no_temporary(folder.path);
    expect_no_temporary(folder.path + "/real");
}

TEST(OutputWrite, DevicesAndPipesAreWrittenInPlaceNeverReplaced) {
    TempFolder folder("output-pipe");
    std::string pipe = folder.path + "/pipe";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    std::string received;
    // Opening a FIFO for writing normally blocks until a reader has it open, so the reading runs
    // on its own thread.
    std::thread reader([&] { received = read_file(pipe); });
    EXPECT_EQ(write_text(pipe, "down the pipe\n"), 0);
    // The join must come before received is looked at, as the thread is what fills it.
    reader.join();
    EXPECT_EQ(received, "down the pipe\n");
    EXPECT_EQ(type_of(pipe), mode_t(S_IFIFO));
    expect_no_temporary(folder.path);

    EXPECT_EQ(write_text("/dev/null", "gone\n"), 0);
    EXPECT_EQ(type_of("/dev/null"), mode_t(S_IFCHR));
}

TEST(OutputWrite, AFailureGivesItsErrnoAndLeavesNothingCut) {
    TempFolder folder("output-fail");
    const std::string& dir = folder.path;
    fs::create_directory(dir + "/folder");
    write_file(dir + "/file", "a file\n");
    struct Case {
        std::string path;
        int error;
    } cases[] = {
        {"/dev/full", ENOSPC},
        {dir + "/folder", EISDIR},
        {dir + "/missing/out.txt", ENOENT},
        {dir + "/file/out.txt", ENOTDIR},
    };
    for (const Case& c : cases) EXPECT_EQ(write_text(c.path, "bytes\n"), c.error) << c.path;
    EXPECT_EQ(type_of("/dev/full"), mode_t(S_IFCHR));
    EXPECT_EQ(type_of(dir + "/folder"), mode_t(S_IFDIR));
    EXPECT_EQ(read_file(dir + "/file"), "a file\n");
    expect_no_temporary(dir);
}

TEST(OutputWrite, AFullDiskKeepsTheOldFileAndLeavesNoNewOne) {
    TempFolder folder("output-full");
    std::string old = folder.path + "/old.txt", fresh = folder.path + "/fresh.txt";
    write_file(old, "the old file, whole\n");
    // The disk is full after 1000 bytes of any file.
    rlimit before;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    rlimit limit = before;
    // Only the soft limit is lowered; with the hard one unchanged, the process may raise it again
    // afterwards.
    limit.rlim_cur = 1000;
    // By default SIGXFSZ kills the process. Ignored, it lets the write past the limit fail with
    // EFBIG instead.
    sighandler_t previous = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    std::string big(5000, 'x');
    // The three writes run in this order. The 5000 bytes cross the limit partway, while the 6 of
    // "small\n" fit and show that a failed write does not block a later one to the same name.
    // Results are checked once the limit is lifted.
    int onOld = write_text(old, big), onFresh = write_text(fresh, big), small = write_text(fresh, "small\n");
    // The limit goes back before the signal's handling, so the signal is never deadly while the
    // limit is low.
    setrlimit(RLIMIT_FSIZE, &before);
    signal(SIGXFSZ, previous);

    EXPECT_EQ(onOld, EFBIG);
    EXPECT_EQ(onFresh, EFBIG);
    EXPECT_EQ(small, 0);
    EXPECT_EQ(read_file(old), "the old file, whole\n");
    EXPECT_EQ(read_file(fresh), "small\n");
    expect_no_temporary(folder.path);
}

}  // namespace
