// The built font, data\fuente.fnt: it loads, is 16-bit, has a letter for
// every character the show draws in all four languages, and every scene
// text fits the screen at its placement.
#include <gtest/gtest.h>

#include "main/texts.h"
#include "tests/font/built_font.h"

namespace {

class BuiltFont : public LoadedFont {
protected:
    void expectLetters(const char* text) const
    {
        for (const char* c = text; *c; ++c) {
            if (*c == ' ')
                continue;
            const uint8_t code = static_cast<uint8_t>(*c);
            const uint8_t n = font->header.map[code];
            ASSERT_LT(n, font->header.count) << "no letter for byte " << int{code} << " of \"" << text << "\"";
            const FontLetter& letter = font->letters[n];
            ASSERT_GT(letter.width, 0);
            ASSERT_GT(letter.height, 0);
            EXPECT_LE(letter.height, 24) << "letter for byte " << int{code};  // the scene lines stand 25 apart
            const auto* pixels = reinterpret_cast<const uint16_t*>(font->buffer) + letter.offset;
            bool inked = false;
            for (int i = 0; i < letter.width * letter.height; ++i)
                inked = inked || pixels[i] != 0;
            EXPECT_TRUE(inked) << "letter for byte " << int{code} << " is empty";
        }
    }
    // The text's box for font_print at (x, y) with origin, inside 320x240.
    void expectFits(const char* text, int x, int y, int origin) const
    {
        const int w = width(text), h = font->header.height;
        const int left = origin == 2 || origin == 4 ? x - w : origin == 5 ? x - w / 2 : x;
        const int top = origin == 3 || origin == 4 ? y - h : origin == 5 ? y - h / 2 : y;
        EXPECT_GE(left, 0) << text;
        EXPECT_LE(left + w, 320) << text << " is " << w << " wide";
        EXPECT_GE(top, 0) << text;
        EXPECT_LE(top + h, 240) << text;
    }
};

TEST_F(BuiltFont, IsSixteenBitWithLettersForEveryDrawnCharacter)
{
    EXPECT_EQ(font->header.bpp, 16);
    EXPECT_LE(font->header.height, 24);  // the scene lines stand 25 apart
    EXPECT_GT(font->header.blankWidth, 0);
    for (int language = 0; language < 4; ++language) {
        for (const char* text : titleTexts[language])
            expectLetters(text);
        for (const char* text : featureWords[language])
            expectLetters(text);
        for (const char* text : infoTexts[language])
            expectLetters(text);
    }
}

TEST_F(BuiltFont, EverySceneTextFitsAtItsPlacement)
{
    // The word events' placements: x, y, origin.
    const int placements[7][3] = {{20, 20, 1},   {300, 220, 4}, {50, 170, 3}, {300, 20, 2},
                                  {270, 170, 4}, {20, 220, 3},  {160, 120, 5}};
    for (int language = 0; language < 4; ++language) {
        for (int event = 0; event < 23; ++event) {
            const int* p = placements[event % 7];
            expectFits(featureWords[language][event % 15], p[0], p[1], p[2]);
        }
        for (int line = 0; line < 3; ++line)
            expectFits(titleTexts[language][line], 160, 80 + 25 * line, 5);
        for (const char* text : infoTexts[language])
            expectFits(text, 160, 140, 5);
    }
}

}  // namespace
