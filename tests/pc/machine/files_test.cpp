// Files by DOS name: folders and names found without regard to case, text
// and binary mode.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "tests/pc/machine/machine_fixture.h"

namespace {

// The machine is started once per process, so the tests here work in the same DOS directory and
// can meet files that earlier ones left. SetUp writes its three files again before each test, so a
// test may overwrite them.
class DosFiles : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override {
        dir = test_machine();
        std::filesystem::create_directories(dir + "/Data/Sub");
        write_file(dir + "/Data/Foto1.PCX", "picture");
        write_file(dir + "/Data/Sub/deep.txt", "deep");
        write_file(dir + "/qb7_eng.txt", "english");
    }
    std::string readAll(DosFile* file) {
        std::string text;
        for (int c; (c = dos_fgetc(file)) != EOF;) text += char(c);
        return text;
    }
};

TEST_F(DosFiles, NamesAreFoundWithoutRegardToCase) {
    struct Case {
        const char* name;
        const char* content;  // null: not found
    } cases[] = {
        {"data\\foto1.pcx", "picture"}, {"DATA\\FOTO1.PCX", "picture"}, {"data/Foto1.pcx", "picture"},
        {"QB7_ENG.TXT", "english"},     {"data\\sub\\DEEP.TXT", "deep"}, {"\\data\\foto1.pcx", "picture"},
        {"data\\..\\qb7_eng.txt", "english"}, {"..\\qb7_eng.txt", "english"},  // .. stops at the root
        {"data\\foto2.pcx", nullptr},   {"nodir\\foto1.pcx", nullptr},  {"data", nullptr},
        {"", nullptr},
    };
    // Rows without content expect a null file: a missing name, a missing folder, a folder itself
    // and the empty name. Both slashes separate folders, and a leading backslash starts at the DOS
    // directory.
    for (const Case& c : cases) {
        DosFile* file = dos_fopen(c.name, "rb");
        if (!c.content) {
            EXPECT_EQ(file, nullptr) << c.name;
            continue;
        }
        ASSERT_NE(file, nullptr) << c.name;
        EXPECT_EQ(readAll(file), c.content) << c.name;
        dos_fclose(file);
    }
}

// A host whose files arrive while the program runs: the file comes in
// during the wait of the open that reads it, and that open finds it.
std::vector<std::string> waitedFor;
std::string arrivingFolder;
void arriveDuringWait(const char* dosName) {
    waitedFor.push_back(dosName);
    if (std::string(dosName) == "data\\late.pcx") write_file(arrivingFolder + "/Data/LATE.PCX", "late");
}

TEST_F(DosFiles, AnOpenForReadingWaitsForTheHostsFileFirst) {
    waitedFor.clear();
    arrivingFolder = dir;
    files_onOpen(arriveDuringWait);
    DosFile* file = dos_fopen("data\\late.pcx", "rb");
    DosFile* written = dos_fopen("data\\new.log", "w");
    files_onOpen(nullptr);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(readAll(file), "late");
    dos_fclose(file);
    ASSERT_NE(written, nullptr);
    dos_fclose(written);
    EXPECT_EQ(waitedFor, std::vector<std::string>{"data\\late.pcx"});  // a write waits for nothing
}

TEST_F(DosFiles, WritingFindsTheExistingFileOrCreatesTheName) {
    DosFile* file = dos_fopen("DATA\\FOTO1.PCX", "wb");
    ASSERT_NE(file, nullptr);
    dos_fwrite("new", 1, 3, file);
    dos_fclose(file);
    // Reading under the first spelling shows that the old file itself was emptied and rewritten:
    // nothing of "picture" is left after the three new letters.
    EXPECT_EQ(read_file(dir + "/Data/Foto1.PCX"), "new");

    // A new name keeps the case it was given, while its folder is still matched without regard to
    // case: data\New.Log lands in Data.
    file = dos_fopen("data\\New.Log", "w");
    ASSERT_NE(file, nullptr);
    dos_fclose(file);
    EXPECT_TRUE(std::filesystem::exists(dir + "/Data/New.Log"));
    EXPECT_EQ(dos_remove("DATA\\NEW.LOG"), 0);
    EXPECT_FALSE(std::filesystem::exists(dir + "/Data/New.Log"));
    EXPECT_EQ(dos_remove("data\\new.log"), -1);
    EXPECT_EQ(dos_fopen("nodir\\x.txt", "w"), nullptr);
}

TEST_F(DosFiles, TextModeReads) {
    struct Case {
        std::string bytes, text;
    } cases[] = {
        {"a\r\nb\r\n", "a\nb\n"},
        {"a\rb", "a\rb"},  // a lone CR stays
        {"a\r", "a\r"},
        {"ab\x1A" "cd", "ab"},  // Ctrl-Z ends the file
        {"a\r\x1A", "a\r"},
        {"a\n\n", "a\n\n"},
    };
    // The same bytes are read twice. Text mode turns CR LF into one LF and stops at Ctrl-Z, with
    // feof true even though cd is still unread; binary mode must give back every byte.
    for (const Case& c : cases) {
        write_file(dir + "/text.txt", c.bytes);
        DosFile* file = dos_fopen("TEXT.TXT", "r");
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(readAll(file), c.text) << c.bytes;
        EXPECT_TRUE(dos_feof(file));
        dos_fclose(file);

        file = dos_fopen("text.txt", "rb");
        EXPECT_EQ(readAll(file), c.bytes);
        dos_fclose(file);
    }
}

// Reads come through blocks of 64 KiB: a CR LF or Ctrl-Z on a block's edge,
// tell, seek, fread after fgetc and a write after reads all see the file's
// own positions.
TEST_F(DosFiles, ReadsAcrossBlockEdgesKeepTheFilesPositions) {
    constexpr size_t kBlock = 64 * 1024;
    // The CR stands at offset edge and the LF at edge + 1. With kBlock - 1 the CR is the last byte
    // of the first block and the LF opens the second; 2 * kBlock - 1 splits the pair one block
    // later, and the other two put it whole on either side of the edge.
    for (size_t edge : {kBlock - 2, kBlock - 1, kBlock, 2 * kBlock - 1}) {
        std::string bytes(edge, 'x');
        bytes += "\r\nab\rc\x1A" "tail";
        write_file(dir + "/edge.txt", bytes);
        DosFile* file = dos_fopen("edge.txt", "r");
        ASSERT_NE(file, nullptr);
        std::string text = readAll(file);
        EXPECT_EQ(text, std::string(edge, 'x') + "\nab\rc") << edge;
        // CR, LF, a, b, CR and c are six bytes, though they read as five characters.
        EXPECT_EQ(dos_ftell(file), long(edge + 6)) << edge;  // at the Ctrl-Z
        EXPECT_EQ(dos_fseek(file, long(edge), SEEK_SET), 0);
        // One read from the CR takes the whole pair, so tell moves by two.
        EXPECT_EQ(dos_fgetc(file), '\n');
        EXPECT_EQ(dos_ftell(file), long(edge + 2));
        dos_fclose(file);

        file = dos_fopen("edge.txt", "rb");
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(dos_fgetc(file), 'x');
        std::string rest(bytes.size(), '\0');
        // One byte is already read, so asking for the full size comes up one short, which is what
        // sets feof.
        EXPECT_EQ(dos_fread(rest.data(), 1, rest.size(), file), bytes.size() - 1) << edge;
        EXPECT_EQ(rest.substr(0, bytes.size() - 1), bytes.substr(1));
        EXPECT_TRUE(dos_feof(file));
        EXPECT_EQ(dos_ftell(file), long(bytes.size()));
        // Four back from the end is the t of tail; after it the a is skipped and i follows.
        EXPECT_EQ(dos_fseek(file, -4, SEEK_END), 0);
        EXPECT_EQ(dos_fgetc(file), 't');
        EXPECT_EQ(dos_fseek(file, 1, SEEK_CUR), 0);
        EXPECT_EQ(dos_fgetc(file), 'i');
        dos_fclose(file);
    }
    write_file(dir + "/update.bin", "0123456789");
    DosFile* file = dos_fopen("update.bin", "r+b");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(dos_fgetc(file), '0');
    EXPECT_EQ(dos_fgetc(file), '1');
    EXPECT_EQ(dos_fwrite("ab", 1, 2, file), 2u);  // after the two bytes read
    EXPECT_EQ(dos_ftell(file), 4);
    // C asks for a seek between a write and a following read on an update stream, even one that
    // does not move.
    EXPECT_EQ(dos_fseek(file, 0, SEEK_CUR), 0);
    EXPECT_EQ(dos_fgetc(file), '4');
    dos_fclose(file);
    EXPECT_EQ(read_file(dir + "/update.bin"), "01ab456789");
}

// A line read gives what byte reads give, cut after each line end or at the
// size asked for; every byte before the line end sits at the file's offset
// that tell gave before the read, plus its place.
TEST_F(DosFiles, LineReadsGiveTheBytesOfByteReadsAtTheirOffsets) {
    constexpr size_t kBlock = 64 * 1024;
    std::string longLine(kBlock + 10, 'y');
    longLine[kBlock - 1] = '\r';  // a CR LF across a block's edge
    longLine[kBlock] = '\n';
    // The explicit length of 10 keeps the NUL and what follows it, which a plain C string would
    // cut off.
    const std::string files[] = {
        "one\r\ntwo\r\n", "a\rb\r\n\r\n", "lf\nonly\n", std::string("nul\0in\r\nit", 10),
        "ab\x1A" "cd\r\n", "no line end", "", std::string(kBlock - 1, 'x') + "\r\nz\r", longLine,
    };
    for (const std::string& bytes : files) {
        write_file(dir + "/lines.txt", bytes);
        for (const char* mode : {"r", "rb"})
            for (size_t size : {size_t(1), size_t(3), size_t(1024)}) {
                SCOPED_TRACE(std::string(mode) + " " + std::to_string(size) + " " + bytes.substr(0, 12));
                // Two handles on one file go forward in step: dos_freadLine moves one, and
                // dos_fgetc builds the expected piece from the other.
                DosFile* lines = dos_fopen("lines.txt", mode);
                DosFile* bytewise = dos_fopen("lines.txt", mode);
                ASSERT_NE(lines, nullptr);
                std::string chunk(size, '\0');
                for (;;) {
                    long start = dos_ftell(lines);
                    size_t count = dos_freadLine(chunk.data(), size, lines);
                    std::string expected;
                    for (int c; expected.size() < size && (c = dos_fgetc(bytewise)) != EOF;) {
                        expected += char(c);
                        if (c == '\n') break;
                    }
                    ASSERT_EQ(chunk.substr(0, count), expected);
                    EXPECT_EQ(dos_ftell(lines), dos_ftell(bytewise));
                    if (count == 0) break;
                    // The line end is left out because in text mode its LF may stand for a CR LF:
                    // for "one" and a CR LF the chunk is four characters, but the file's fourth
                    // byte is the CR.
                    size_t own = chunk[count - 1] == '\n' ? count - 1 : count;
                    for (size_t i = 0; i < own; ++i)
                        ASSERT_EQ(bytes[size_t(start) + i], chunk[i]) << "byte " << i;
                }
                EXPECT_TRUE(dos_feof(lines));
                dos_fclose(lines);
                dos_fclose(bytewise);
            }
    }
}

// setmode turns an open file's reads to the other mode from where they
// are, the bytes read ahead included.
TEST_F(DosFiles, SetmodeSwitchesReadsBetweenTextAndBinary) {
    write_file(dir + "/mode.txt", "a\r\nb\r\nc\x1A" "d");
    DosFile* file = dos_fopen("mode.txt", "r");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(dos_fgetc(file), 'a');
    EXPECT_EQ(dos_fgetc(file), '\n');
    EXPECT_TRUE(dos_setmode(file, false));
    EXPECT_EQ(dos_ftell(file), 3);
    char bytes[4] = {};
    EXPECT_EQ(dos_fread(bytes, 1, 3, file), 3u);
    EXPECT_EQ(std::string(bytes, 3), "b\r\n");
    EXPECT_FALSE(dos_setmode(file, true));
    EXPECT_EQ(readAll(file), "c");  // Ctrl-Z ends the text again
    EXPECT_TRUE(dos_setmode(file, false));
    EXPECT_EQ(dos_fseek(file, 6, SEEK_SET), 0);
    EXPECT_EQ(readAll(file), "c\x1A" "d");
    dos_fclose(file);
}

TEST_F(DosFiles, TextModeWritesCrLfAndTellCountsRealBytes) {
    DosFile* file = dos_fopen("out.txt", "wt");
    ASSERT_NE(file, nullptr);
    // The return value counts the six characters before translation, while tell counts eight
    // bytes, with the two added CRs.
    EXPECT_EQ(dos_fprintf(file, "x\ny %d\n", 5), 6);
    EXPECT_EQ(dos_ftell(file), 8);
    dos_fclose(file);
    EXPECT_EQ(read_file(dir + "/out.txt"), "x\r\ny 5\r\n");

    file = dos_fopen("out.txt", "r");
    char line[16];
    ASSERT_NE(dos_fgets(line, sizeof line, file), nullptr);
    EXPECT_STREQ(line, "x\n");
    EXPECT_EQ(dos_ftell(file), 3);
    EXPECT_EQ(dos_filelength(file), 8);
    EXPECT_EQ(dos_fseek(file, 3, SEEK_SET), 0);
    ASSERT_NE(dos_fgets(line, sizeof line, file), nullptr);
    EXPECT_STREQ(line, "y 5\n");
    EXPECT_EQ(dos_fgets(line, sizeof line, file), nullptr);
    dos_fclose(file);
}

}  // namespace
