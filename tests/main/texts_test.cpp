// The text tables: every entry of every language, the one format
// conversion, the shared entries, the credit labels, and the code page 437
// bytes of a sample against the texts as they read.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "main/texts.h"
#include "pc/machine/machine.h"

namespace {

// Turns a table's bytes into UTF-8 one at a time. Bytes below 0x80, line ends and tabs included,
// pass unchanged; the rest go through cp437_toUtf8. The cast to uint8_t matters where char is
// signed: a byte such as 0x87 would be negative there and pass for ASCII.
std::string utf8(const char* cp437) {
    std::string text;
    for (const char* c = cp437; *c; ++c) {
        uint8_t byte = uint8_t(*c);
        text += byte < 0x80 ? std::string(1, char(byte)) : std::string(cp437_toUtf8(byte));
    }
    return text;
}

// One text table seen as a flat run of pointers, so that tables of different widths share one
// loop. size must equal the table's inner dimension, or the index lands in another language's row.
struct Table {
    const char* name;
    const char* const* entries;  // [4][size]
    int size;
};

const Table kTables[] = {
    {"loadingTexts", &loadingTexts[0][0], 8}, {"titleTexts", &titleTexts[0][0], 3},
    {"featureWords", &featureWords[0][0], 15}, {"infoTexts", &infoTexts[0][0], 11},
    {"closingTexts", &closingTexts[0][0], 9},
};

TEST(Texts, EveryEntryExistsAndOnlyLoadingEntry2HasAConversion) {
    for (const Table& t : kTables)
        for (int language = 0; language < 4; ++language)
            for (int entry = 0; entry < t.size; ++entry) {
                // Rows lie one after another: language 2, entry 5 of loadingTexts is 2 * 8 + 5 =
                // 21.
                const char* text = t.entries[language * t.size + entry];
                // Stops the test here, since strlen and strchr below must not get a null pointer.
                ASSERT_NE(text, nullptr) << t.name << " " << language << " " << entry;
                EXPECT_GT(strlen(text), 0u);
                // The table is known by its address, not its name. This entry is used as a printf
                // format with one string argument, so a second conversion would read an argument
                // that was never passed.
                bool isVersionLine = t.entries == &loadingTexts[0][0] && entry == 2;
                const char* percent = strchr(text, '%');
                if (isVersionLine) {
                    ASSERT_NE(percent, nullptr) << language;
                    EXPECT_EQ(percent[1], 's');
                    EXPECT_EQ(strchr(percent + 1, '%'), nullptr);
                } else {
                    // Even a doubled percent sign fails here.
                    EXPECT_EQ(percent, nullptr) << t.name << " " << language << " " << entry;
                }
            }
}

TEST(Texts, SharedEntriesAreTheSameInAllLanguages) {
    for (int language = 0; language < 4; ++language) {
        EXPECT_STREQ(featureWords[language][4], "5.000 m2");
        EXPECT_STREQ(featureWords[language][7], "internet");
        EXPECT_STREQ(infoTexts[language][10], infoTexts[0][10]);
    }
    std::string web = infoTexts[0][10];
    // rfind from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(web.rfind("http://", 0), 0u) << web;
    EXPECT_NE(web.find(".example"), std::string::npos) << web;
}

TEST(Texts, CreditLinesHaveTheirLabelWidthAndEndTheLine) {
    for (int language = 0; language < 4; ++language)
        for (int entry = 1; entry <= 7; ++entry) {
            std::string line = closingTexts[language][entry];
            // Counted in bytes, which are also letters in code page 437. "Código" is 6 and its
            // dots 8, so the blank is at 14 and the name starts at 15.
            size_t width = language == 2 ? 22 : 14;
            // The role word, dots up to the width, one blank.
            size_t dots = line.find('.');
            ASSERT_NE(dots, std::string::npos);
            EXPECT_EQ(line.find_first_not_of('.', dots), width) << line;
            EXPECT_EQ(line[width], ' ') << line;
            EXPECT_NE(line[width + 1], ' ') << line;
            EXPECT_EQ(line.back(), '\n');
        }
    EXPECT_NE(std::string(closingTexts[2][6]).find(" et "), std::string::npos);
    EXPECT_NE(std::string(closingTexts[0][6]).find(" eta "), std::string::npos);
    // 17 is the length of the expected ending with its line end. A shorter entry would wrap the
    // subtraction, and substr would throw.
    EXPECT_EQ(std::string(closingTexts[1][7]).substr(std::string(closingTexts[1][7]).size() - 17),
              "la Borvint Party\n");
}

TEST(Texts, BytesAreCodePage437) {
    struct Case {
        const char* cp437;
        const char* reads;
    } cases[] = {
        {loadingTexts[1][0], "■ Cargando Intro de Invitación de la Borvint Party 7  por  KOLMAR demogroup\n\n"},
        {loadingTexts[2][1], "\n\t· En Initiant le Indoor Music System 0.6.g ... "},
        {loadingTexts[1][5], "Bien.\n\t· Cargando música... "},
        {loadingTexts[3][7], "\nUnable to set 320x240x16bit mode.\nPress ESC to exit, or any other key to try emulation.\n"},
        {titleTexts[2][1], "se plaîsent en"},
        {titleTexts[2][2], "vous inviter à ..."},
        {featureWords[2][1], "chaîne privée de TV"},
        {featureWords[2][3], "écrans géants"},
        {featureWords[1][13], "módulos"},
        {infoTexts[1][4], "los días"},
        {infoTexts[2][0], "La Party se célébrera"},
        {closingTexts[1][1], "Código........ Unai Larreta, Jon Zabalegi, Peio Arantzeta\n"},
        {closingTexts[2][8],
         "\nNous nous voyerons à la Borvint Party 7,\nqu'on célébrera à Ostrevia-Sant Orla le 23-25iéme de juillet "
         "de 1999.\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(utf8(c.cp437), c.reads);
    // Control bytes other than line end and tab are refused.
    for (const Case& c : cases)
        for (const char* b = c.cp437; *b; ++b) EXPECT_TRUE(uint8_t(*b) >= 0x20 || *b == '\n' || *b == '\t');
}

}  // namespace
