// The pak reader over archives built here: lookup, fallback to the disk,
// and broken archives.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "pak/vuzid.h"
#include "tests/pc/machine/machine_fixture.h"

namespace {

using Bytes = std::string;

struct Stored {
    std::string name;
    Bytes data;
    int64_t offsetShift = 0;   // moves the recorded offset (broken archives)
};

void put32(Bytes& b, uint32_t v) { for (int i = 0; i < 4; ++i) b += char(v >> 8 * i & 0xFF); }

// Version, count, 97 zero bytes, the directory, then the files in order.
Bytes archive(const std::vector<Stored>& files, uint8_t version = 0x2B)
{
    Bytes head(100, '\0');
    head[0] = char(version);
    head[1] = char(files.size() & 0xFF);
    head[2] = char(files.size() >> 8);
    Bytes directory, data;
    uint32_t offset = uint32_t(100 + 40 * files.size());
    for (const Stored& f : files) {
        Bytes name(32, '\0');
        name.replace(0, f.name.size(), f.name);
        directory += name;
        put32(directory, uint32_t(offset + f.offsetShift));
        put32(directory, uint32_t(f.data.size()));
        data += f.data;
        offset += uint32_t(f.data.size());
    }
    return head + directory + data;
}

class Pak : public ::testing::Test {
protected:
    std::string dir = test_machine();
    void SetUp() override {
        std::filesystem::create_directories(dir + "/data");
        write_file(dir + "/data/fuente.fnt", "disk font");
        write_file(dir + "/data/loose.pcx", "loose");
    }
    void TearDown() override { pak_close(); pak_open(nullptr); }
    void put(const Bytes& bytes) { write_file(dir + "/test.pak", bytes); }
    // The loaded bytes, or the result code in brackets.
    std::string load(const char* name) {
        PakFile f = {};
        int result = pak_load(name, &f);
        if (result != 0) return "[" + std::to_string(result) + "]";
        std::string text(reinterpret_cast<char*>(f.data), size_t(f.size));
        pak_release(f);
        return text;
    }
};

TEST_F(Pak, LooksUpNamesThenTheDisk)
{
    std::string longest(31, 'x');
    std::string unended(32, 'u');   // a broken entry: no NUL in its 32 bytes
    std::string longer = unended + "u";
    put(archive({{"data\\fuente.fnt", "archived font"},
                 {"data\\twice", "first"},
                 {"data\\twice", "second"},
                 {"data\\empty", ""},
                 {longest, "long"},
                 {unended, "unended"}}));
    ASSERT_EQ(pak_open("test.pak"), 0);
    struct Case {
        const char* name;
        std::string expected;
    } cases[] = {
        {"data\\fuente.fnt", "archived font"},   // the disk copy is not consulted
        {"DATA\\FUENTE.FNT", "archived font"},
        {"data/fuente.fnt", "disk font"},        // no entry: looked for on the disk
        {"data\\twice", "first"},
        {"data\\empty", "[1]"},                  // no block for 0 bytes
        {longest.c_str(), "long"},
        {unended.c_str(), "unended"},   // compared over the 32 bytes only
        {longer.c_str(), "[2]"},
        {"data\\loose.pcx", "loose"},
        {"data\\none.pcx", "[2]"},
        {"data\\fuente.fn", "[2]"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(load(c.name), c.expected) << c.name;

    // The archive is opened anew for each load.
    std::filesystem::remove(dir + "/test.pak");
    EXPECT_EQ(load("data\\fuente.fnt"), "[3]");
    EXPECT_EQ(load("data\\loose.pcx"), "loose");
}

TEST_F(Pak, WithoutAnArchiveEverythingComesFromTheDisk)
{
    std::filesystem::remove(dir + "/test.pak");
    EXPECT_EQ(pak_open("test.pak"), 3);
    EXPECT_EQ(load("data\\fuente.fnt"), "disk font");
    pak_close();   // nothing to free

    put(archive({}));
    EXPECT_EQ(pak_open("test.pak"), 4);
    EXPECT_EQ(load("DATA\\FUENTE.FNT"), "disk font");
}

TEST_F(Pak, BrokenArchives)
{
    Bytes good = archive({{"data\\a", "aaaa"}, {"data\\fuente.fnt", "font"}});
    Bytes cutDirectory = good.substr(0, 100 + 40 + 39);
    struct Case {
        const char* what;
        Bytes bytes;
        int open;
    } cases[] = {
        {"empty file", "", 3},
        {"two bytes", good.substr(0, 2), 3},
        {"directory cut", cutDirectory, 3},
        {"header only", good.substr(0, 100), 3},
    };
    for (const Case& c : cases) {
        put(c.bytes);
        EXPECT_EQ(pak_open("test.pak"), c.open) << c.what;
        EXPECT_EQ(load("data\\fuente.fnt"), "disk font") << c.what;
        pak_open(nullptr);
    }

    // Entries whose bytes lie past the end: 3, without a look at the disk.
    Bytes pastEnd = archive({{"data\\a", "aaaa"}, {"data\\fuente.fnt", "font", 1}});
    Bytes farPast = archive({{"data\\a", "aaaa", 0x7FFFFFF0}, {"data\\fuente.fnt", "font", -1000000}});
    for (const Bytes& bytes : {pastEnd, farPast}) {
        put(bytes);
        ASSERT_EQ(pak_open("test.pak"), 0);
        EXPECT_EQ(load("data\\fuente.fnt"), "[3]");
        EXPECT_EQ(load("data\\a"), bytes == pastEnd ? "aaaa" : "[3]");
        pak_close();
    }
}

}  // namespace

namespace {

// The debug switch writes two lines for each file read from the disk.
TEST_F(Pak, DebugLinesForFilesFromTheDisk)
{
    dos_remove("debug.log");
    put(archive({{"data\\fuente.fnt", "archived font"}}));
    ASSERT_EQ(pak_open("test.pak"), 0);
    EXPECT_EQ(load("data\\loose.pcx"), "loose");   // switch off: nothing
    pak_debugOn();
    EXPECT_EQ(load("data\\fuente.fnt"), "archived font");
    EXPECT_EQ(load("data\\loose.pcx"), "loose");
    EXPECT_EQ(load("data\\none.pcx"), "[2]");
    pak_debugOff();
    std::string log = read_file(dir + "/debug.log");
    EXPECT_NE(log.find("Archivo no esta en el pak (data\\loose.pcx)"), std::string::npos) << log;
    EXPECT_NE(log.find("Buscando en directorio ..."), std::string::npos) << log;
    EXPECT_NE(log.find("pak\\vuzid"), std::string::npos) << log;
    EXPECT_EQ(log.find("fuente"), std::string::npos) << log;
    EXPECT_EQ(log.find("none.pcx"), std::string::npos) << log;
    size_t lines = 0;
    for (size_t at = log.find("Archivo"); at != std::string::npos; at = log.find("Archivo", at + 1)) ++lines;
    EXPECT_EQ(lines, 1u);
}

}  // namespace
