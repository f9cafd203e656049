// mkpak: the built archive listed and rebuilt from the loose files, one
// entry extracted, and bad input refused without touching a good archive.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/run_program.h"

namespace fs = std::filesystem;

namespace {

ProgramRun mkpak(std::vector<std::string> args, const std::string& workdir)
{
    ProgramCall call;
    call.program = MKPAK;
    call.args = std::move(args);
    call.workdir = workdir;
    return run_program(call);
}

struct Listed {
    std::string name;
    long offset, size;
};

// Reads whitespace-separated triples, so a name must hold no space. Reading stops at the first
// triple that does not fit, and an empty listing gives no entries.
std::vector<Listed> parse(const std::string& listing)
{
    std::vector<Listed> entries;
    std::istringstream in(listing);
    Listed e;
    while (in >> e.name >> e.offset >> e.size) entries.push_back(e);
    return entries;
}

const std::string run = QB7_RUN_DIR;

// A work folder, removed when the test is done with it.
struct WorkDir {
    std::string dir;
    explicit WorkDir(const std::string& stem) : dir(make_temp_dir(stem)) {}
    ~WorkDir() { fs::remove_all(dir); }
};

// The DOS name data\x.pcx of a loose file data/x.pcx.
std::string loose_path(const std::string& dosName)
{
    std::string path = dosName;
    for (char& c : path) if (c == '\\') c = '/';
    return run + "/" + path;
}

TEST(Mkpak, ListsTheBuiltArchiveAndRebuildsItFromTheLooseFiles)
{
    // A failed ASSERT returns from the test at once; the destructor still removes the folder.
    WorkDir workDir("mkpak");
    const std::string& work = workDir.dir;
    ProgramRun listing = mkpak({"list", run + "/qb7inv.pak"}, work);
    ASSERT_EQ(listing.status, 0) << listing.err;
    std::vector<Listed> entries = parse(listing.out);
    std::vector<std::string> names;
    for (const Listed& e : entries) names.push_back(e.name);
    for (const char* name : {"data\\foto1.pcx", "data\\foto2.pcx", "data\\foto3.pcx", "data\\foto4.pcx", "data\\titulo1.pcx",
                             "data\\titulo2.pcx", "data\\particle.pcx", "data\\plano1.pcx", "data\\plano2.pcx"})
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    // Offsets follow each other behind the directory; sizes are the files'.
    long offset = 100 + 40 * long(entries.size());
    std::vector<std::string> items;
    for (const Listed& e : entries) {
        // The expected offset starts after a 100-byte header and 40 bytes an entry, so nine
        // entries would put the first file at 460. Each size then moves it on, which rules out
        // gaps and overlaps.
        EXPECT_EQ(e.offset, offset) << e.name;
        EXPECT_EQ(e.size, long(fs::file_size(loose_path(e.name)))) << e.name;
        offset += e.size;
        items.push_back(e.name + "=" + loose_path(e.name));
    }
    // The running offset has passed the last file, so it must equal the archive's length: no bytes
    // trail the data.
    EXPECT_EQ(offset, long(fs::file_size(run + "/qb7inv.pak")));

    std::vector<std::string> args = {"create", work + "/again.pak"};
    args.insert(args.end(), items.begin(), items.end());
    ProgramRun made = mkpak(args, work);
    ASSERT_EQ(made.status, 0) << made.err;
    // The items went in by listing order, so equal bytes also show that the same input gives the
    // same archive. EXPECT_TRUE keeps a mismatch from printing both archives.
    EXPECT_TRUE(read_file(work + "/again.pak") == read_file(run + "/qb7inv.pak"));

    // The listing has this name in lower case; asking in capitals checks that lookup ignores case.
    ASSERT_EQ(mkpak({"extract", run + "/qb7inv.pak", "DATA\\FOTO2.PCX", work + "/foto2.pcx"}, work).status, 0);
    EXPECT_TRUE(read_file(work + "/foto2.pcx") == read_file(run + "/data/foto2.pcx"));
}

// The intro's archive is what a visitor's browser downloads first: a
// megabyte and a half at most.
TEST(Mkpak, TheBuiltArchiveWeighsAMegabyteAndAHalfAtMost)
{
    // The limit is in decimal bytes, tighter than 1.5 MiB (1572864).
    EXPECT_LE(fs::file_size(std::string(QB7_RUN_DIR) + "/qb7inv.pak"), 1500000u);
}

// Lowest byte first: 140 becomes 8C 00 00 00.
std::string put32(uint32_t v) { std::string s; for (int i = 0; i < 4; ++i) s += char(v >> 8 * i & 0xFF); return s; }

// An archive of one entry "a" with the offset and size given.
std::string one_entry(uint8_t version, uint32_t offset, uint32_t size, size_t dataBytes)
{
    std::string bytes(100, '\0');
    bytes[0] = char(version);
    bytes[1] = 1;
    std::string name(32, '\0');
    name[0] = 'a';
    // The directory entry is 32 + 4 + 4 = 40 bytes, so data begins at 140. The size field and
    // dataBytes are separate so that an entry can claim more than the file holds.
    return bytes + name + put32(offset) + put32(size) + std::string(dataBytes, 'x');
}

TEST(Mkpak, RefusesBadInput)
{
    WorkDir workDir("mkpak-bad");
    const std::string& work = workDir.dir;
    write_file(work + "/one.txt", "one");
    write_file(work + "/good.pak", one_entry(0x2B, 140, 3, 3));
    write_file(work + "/old.pak", one_entry(0x2A, 140, 3, 3));
    // Cut at 120, inside the only entry, which runs from 100 to 140.
    write_file(work + "/cut.pak", one_entry(0x2B, 140, 3, 3).substr(0, 120));
    // Claims bytes 140 to 144 in a file of 143.
    write_file(work + "/past.pak", one_entry(0x2B, 140, 4, 3));
    write_file(work + "/short.pak", "\x2B");
    // Kept for the comparison at the end, since every refused create below names good.pak as its
    // output.
    std::string good = read_file(work + "/good.pak");
    std::string longName(32, 'n');
    struct Case {
        std::vector<std::string> args;
        const char* message;   // part of what stderr says
    } cases[] = {
        {{"create", "good.pak", longName + "=one.txt"}, "longer than 31 characters"},
        {{"create", "good.pak", "data\\a=one.txt", "DATA\\A=one.txt"}, "two entries named"},
        {{"create", "good.pak", "data\\a=one.txt", "data\\b=missing.txt"}, "cannot read 'missing.txt'"},
        {{"create", "good.pak", "data\\a"}, "is not DOSNAME=FILE"},
        {{"create", "good.pak", "=one.txt"}, "empty name"},
        {{"create", "good.pak"}, "no files"},
        {{"list", "old.pak"}, "of version 2ah, not 2bh"},
        {{"list", "cut.pak"}, "directory of 1 entries passes the file's end"},
        {{"list", "past.pak"}, "points past the file's end"},
        {{"list", "short.pak"}, "too short"},
        {{"list", "none.pak"}, "cannot read none.pak"},
        {{"extract", "good.pak", "b", "b.out"}, "has no entry 'b'"},
        {{"extract", "past.pak", "a", "a.out"}, "points past the file's end"},
        {{"frobnicate"}, "usage"},
    };
    for (const Case& c : cases) {
        ProgramRun r = mkpak(c.args, work);
        SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
        EXPECT_NE(r.status, 0);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    // 31 characters is the longest name an entry holds.
    std::string longest(31, 'n');
    ProgramRun made = mkpak({"create", "longest.pak", longest + "=one.txt"}, work);
    ASSERT_EQ(made.status, 0) << made.err;
    // The space after the name makes a name cut to 30 characters fail to match.
    EXPECT_NE(mkpak({"list", "longest.pak"}, work).out.find(longest + " "), std::string::npos);
    // Nothing was written over the good archive, and no file was left behind.
    EXPECT_TRUE(read_file(work + "/good.pak") == good);
    EXPECT_FALSE(fs::exists(work + "/a.out"));
    EXPECT_FALSE(fs::exists(work + "/b.out"));
    for (const auto& f : fs::directory_iterator(work)) EXPECT_EQ(f.path().string().find(".tmp"), std::string::npos) << f.path();
}

}  // namespace
