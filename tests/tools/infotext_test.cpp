// infotext: the information files' sources into enriched text, and the four
// files the build makes from them.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/run_program.h"

namespace {

// Runs the infotext converter on short sources and compares the bytes, exit status and messages it
// gives, then examines the four finished information files in the run folder. Most tests go
// through one helper that writes the source into a fresh folder, asks for two outputs in one run,
// and requires both to be the same. The unreadable-source test makes its own call, since it needs
// a path that the helper could not write.
struct Converted {
    ProgramRun run;
    std::string bytes;
};

// A new folder for each call means that the output read back cannot come from an earlier
// conversion. The source is named source.txt, and the refusal tests look for that name in the
// messages.
Converted convert(const std::string& source) {
    std::string dir = make_temp_dir("infotext");
    write_file(dir + "/source.txt", source);
    ProgramCall call;
    call.program = INFOTEXT;
    call.args = {dir + "/source.txt", dir + "/out.txt", dir + "/OUT.NFO"};
    // The braces matter: their initialisers are evaluated from left to right, so the program has
    // finished before its output is read.
    Converted converted{run_program(call), read_file(dir + "/out.txt")};
    EXPECT_EQ(converted.bytes, read_file(dir + "/OUT.NFO"));
    return converted;
}

TEST(Infotext, MarksCharactersAndLineEnds) {
    // A colour becomes byte AA and three decimal digits, 16 times the background plus the
    // foreground: white on blue is 16 * 1 + 15 = 031, light red on brown 16 * 6 + 12 = 108. The
    // literals are split after \xAA because a hex escape would take in the digits that follow. A
    // doubled opening brace stands for a plain one.
    struct Case {
        std::string source, bytes;
    } cases[] = {
        {"plain\n", "plain\r\n"},
        {"a\r\nb\n", "a\r\nb\r\n"},
        {"{yellow}x\n", "\xAA" "014x\r\n"},
        {"{white/blue}x{grey}\n", "\xAA" "031x\xAA" "007\r\n"},
        {"{lightred/brown}\n", "\xAA" "108\r\n"},
        {"{000}{255}\n", "\xAA" "000\xAA" "255\r\n"},
        {"{{braces}\n", "{braces}\r\n"},
        {"a\tb\n", "a\tb\r\n"},
        {"Tama\xC3\xB1o \xC3\xA7 \xE2\x95\x90 \xE2\x96\xA0\n", "Tama\xA4o \x87 \xCD \xFE\r\n"},  // ñ ç ═ ■
        {"", ""},
    };
    for (const Case& c : cases) {
        Converted converted = convert(c.source);
        EXPECT_EQ(converted.run.status, 0) << c.source << converted.run.err;
        EXPECT_EQ(converted.bytes, c.bytes) << c.source;
    }
}

TEST(Infotext, RefusesWhatTheReaderWouldMisread) {
    // The sign ¬ is byte AA in code page 437, the same byte that opens a colour code, so it cannot
    // be written as text.
    const char* sources[] = {
        "{purple}\n",                 // no such colour
        "{white/yellow}\n",           // backgrounds are the first eight
        "{256}\n",                    // not an attribute
        "{yellow\n",                  // unclosed
        "price \xE2\x82\xAC" "5\n",   // € is not in code page 437
        "not \xC2\xAC here\n",         // ¬ would start a colour code
        "bell \x07\n",                // a control character
        "no line end",                // the last line without its line end
        "\xFF\xFE\n",                 // not UTF-8
    };
    for (const char* source : sources) {
        Converted converted = convert(source);
        EXPECT_EQ(converted.run.status, 1) << source;
        EXPECT_NE(converted.run.err.find("source.txt:"), std::string::npos) << source;
    }
}

// A control character is named by its code: the raw byte would act on the
// terminal that shows the message.
TEST(Infotext, AControlCharacterIsNamedByItsCode) {
    // The code is that of the character and not of its bytes: C2 85 in UTF-8 is U+0085.
    struct Case {
        const char* source;
        const char* code;
    } cases[] = {
        {"bell \x07\n", "U+0007"},
        {"colour \x1B[31m\n", "U+001B"},
        {"delete \x7F\n", "U+007F"},
        {"next line \xC2\x85\n", "U+0085"},
        {"line one\nline two \x0C\n", "U+000C"},
    };
    for (const Case& c : cases) {
        Converted converted = convert(c.source);
        EXPECT_EQ(converted.run.status, 1) << c.code;
        std::vector<std::string> lines = text_lines(converted.run.err);
        // text_lines drops a last line without a line end, so this also requires the message to
        // end with a newline.
        ASSERT_EQ(lines.size(), 1u) << converted.run.err;
        EXPECT_NE(lines[0].find(std::string("control character ") + c.code), std::string::npos) << lines[0];
        // The cast keeps bytes from 0x80 up, which are negative in a signed char, from failing as
        // control characters.
        for (char byte : lines[0]) EXPECT_GE(uint8_t(byte), 0x20) << c.code;
    }
    EXPECT_NE(convert("line one\nline two \x0C\n").run.err.find("source.txt:2:"), std::string::npos);
}

// A folder, or a file that cannot be read, is refused before anything is
// written: no empty output is left.
TEST(Infotext, ASourceThatCannotBeReadWritesNothing) {
    TempFolder folder("infotext-unread");
    const std::string& dir = folder.path;
    std::filesystem::create_directory(dir + "/folder");
    for (const std::string& source : {dir + "/folder", dir + "/missing.txt"}) {
        ProgramCall call;
        call.program = INFOTEXT;
        call.args = {source, dir + "/out.txt"};
        ProgramRun run = run_program(call);
        EXPECT_EQ(run.status, 1) << source;
        // Tells the two sources apart by their last letter: the path of the folder ends in r, that
        // of the missing file in t. Another source added to the loop has to fit this.
        const char* why = source.back() == 'r' ? "Is a directory" : "No such file or directory";
        EXPECT_EQ(run.err, source + ": cannot be read: " + why + "\n");
        // Both passes share the folder, so an output left by the first would show up in the second
        // as well.
        EXPECT_FALSE(std::filesystem::exists(dir + "/out.txt"));
    }
}

TEST(Infotext, TheFourInformationFiles) {
    for (const char* name : {"eus", "esp", "fra", "eng"}) {
        std::string upper = name;
        for (char& c : upper) c = char(toupper(c));
        std::string text = read_file(std::string(QB7_RUN_DIR) + "/qb7_" + name + ".txt");
        EXPECT_EQ(text, read_file(std::string(QB7_RUN_DIR) + "/QB7_" + upper + ".NFO")) << name;
        size_t lines = 0, codes = 0;
        for (size_t i = 0; i < text.size(); ++i) {
            uint8_t byte = uint8_t(text[i]);
            if (byte == '\n') {
                ++lines;
                // Checked from both sides, here for a line feed without a carriage return and
                // below for the reverse, so that every line end is a full CR LF.
                EXPECT_TRUE(i > 0 && text[i - 1] == '\r') << name << " byte " << i;
            } else if (byte == '\r') {
                EXPECT_TRUE(i + 1 < text.size() && text[i + 1] == '\n') << name << " byte " << i;
            } else if (byte == 0xAA) {
                ++codes;
            } else {
                // Bytes above 0x7F pass, since they are the accented letters and box characters of
                // code page 437.
                EXPECT_TRUE(byte >= 0x20 || byte == '\t') << name << " byte " << i;
            }
        }
        EXPECT_EQ(text.substr(text.size() - 2), "\r\n") << name;
        // Every mail and web address is under an .example domain.
        size_t addresses = 0;
        for (const char* mark : {"@", "://"})
            for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + 1)) {
                // Cuts from the mark to the next space, line end or colour code. If none follows,
                // the length is larger than what is left and substr stops at the end of the text.
                std::string address = text.substr(at, text.find_first_of(" \r\xAA", at) - at);
                ++addresses;
                EXPECT_NE(address.find(".example"), std::string::npos) << name << ": " << address;
            }
        // The minimum counts keep the checks above from passing on a file with hardly anything in
        // it to check.
        EXPECT_GT(addresses, 5u) << name;
        EXPECT_GE(lines, 300u) << name;
        EXPECT_GT(codes, 100u) << name;
    }
}

}  // namespace
