// The built font as the show draws it: every title line, word and
// information line of each language is printed on a black frame with the
// put mode of its scene (mask for the title, alpha for the rest), and the
// lit pixels are read the way a viewer reads them.
//
// A letter's face is its pixels at least half as light as its lightest; its
// counters are the pixels the face encloses.  A pair's gap is the smallest
// distance within one row between the faces of two neighbouring letters of
// a word (between their columns when they share no row).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bitmap/sprites/sprites.h"
#include "main/texts.h"
#include "pc/machine/machine.h"
#include "tests/font/built_font.h"

namespace {

constexpr int frameWidth = 320, frameHeight = 240;

// The fewest pixels each letter's face must enclose: as many as the font
// with dark rims gave, which drew every text legibly in the mask mode.
const std::map<uint8_t, int> counterFloor = {
    {'0', 20}, {'4', 5},   {'9', 11},  {'A', 5},   {'B', 17},  {'O', 28},  {'P', 13},  {'Q', 28},
    {'R', 8},  {'a', 7},   {'b', 16},  {'d', 16},  {'e', 5},   {'g', 16},  {'o', 16},  {'p', 16},
    {'q', 16}, {0x82, 5},  {0x85, 7},  {0x8C, 1},  {0xA0, 7},  {0xA2, 16},  // é à î á ó
};

// The widest each text may be, in the order title lines, words, information
// lines: as wide as the font with rims made them (the web address reaches 315
// of the screen's 320 pixels).
const int widthCeiling[4][29] = {
    {218, 204, 115, 148, 151, 128, 171, 81, 216, 148, 73, 95,  160, 164, 71,
     66,  85,  89,  168, 204, 90,  113, 163, 115, 83, 147, 129, 133, 315},
    {176, 147, 117, 135, 178, 122, 166, 81, 222, 176, 73, 92,  234, 192, 59,
     54,  75,  76,  193, 146, 204, 179, 71,  95,  141, 157, 222, 239, 315},
    {185, 127, 143, 153, 179, 130, 127, 81, 212, 179, 73, 82,  245, 183, 59,
     54,  74,  98,  193, 122, 204, 179, 78,  104, 154, 217, 130, 252, 315},
    {197, 131, 135, 166, 168, 93,  121, 81, 231, 139, 73, 119, 190, 151, 59,
     54,  74,  76,  192, 162, 202, 179, 101, 122, 81,  141, 126, 224, 315},
};

const char* const languageNames[4] = {"Euskara", "Castellano", "Francais", "English"};

struct SceneText {
    const char* text;
    int32_t type;  // the put mode the show draws it with
    bool title;
    int widthCeiling;
};

// Every text of a language drawn with the font; the words twice, at the
// level they come up with and at the last of their fade.
std::vector<SceneText> sceneTexts(int language)
{
    std::vector<SceneText> texts;
    int entry = 0;
    for (const char* text : titleTexts[language])
        texts.push_back({text, SPRITE_MASK, true, widthCeiling[language][entry++]});
    for (const char* text : featureWords[language]) {
        texts.push_back({text, SPRITE_ALPHA + 63, false, widthCeiling[language][entry]});
        texts.push_back({text, SPRITE_ALPHA + 3, false, widthCeiling[language][entry++]});
    }
    for (const char* text : infoTexts[language])
        texts.push_back({text, SPRITE_ALPHA + 63, false, widthCeiling[language][entry++]});
    return texts;
}

// A text of code page 437 in double quotes, as UTF-8 for the messages.
std::string quoted(const std::string& cp437)
{
    std::string out = "\"";
    for (char c : cp437)
        out += cp437_toUtf8(static_cast<uint8_t>(c));
    out += '"';
    return out;
}

// One letter of the font read from its pixels: the face and the counters.
struct Shape {
    int width = 0, height = 0;
    std::vector<bool> face;
    std::vector<int> counters;  // y * width + x of every enclosed pixel
    bool isFace(int x, int y) const { return face[static_cast<size_t>(y * width + x)]; }
};

int lightness(uint16_t pixel)
{
    return (pixel >> 11) * 255 / 31 + (pixel >> 5 & 63) * 255 / 63 + (pixel & 31) * 255 / 31;
}

Shape shapeOf(const FontLetter& letter, const uint16_t* pixels)
{
    Shape shape;
    shape.width = letter.width;
    shape.height = letter.height;
    const int size = letter.width * letter.height;
    int lightest = 0;
    for (int i = 0; i < size; ++i)
        lightest = std::max(lightest, lightness(pixels[i]));
    shape.face.resize(static_cast<size_t>(size));
    for (int i = 0; i < size; ++i)
        shape.face[static_cast<size_t>(i)] = pixels[i] != 0 && 2 * lightness(pixels[i]) >= lightest;
    // What the outside reaches from the rectangle's edge, stepping
    // up, down, left and right over pixels that are not face, is open;
    // the rest of the non-face pixels is enclosed.
    std::vector<bool> open(static_cast<size_t>(size), false);
    std::vector<int> todo;
    for (int y = 0; y < shape.height; ++y)
        for (int x = 0; x < shape.width; ++x)
            if ((x == 0 || y == 0 || x == shape.width - 1 || y == shape.height - 1) && !shape.isFace(x, y)) {
                open[static_cast<size_t>(y * shape.width + x)] = true;
                todo.push_back(y * shape.width + x);
            }
    while (!todo.empty()) {
        const int at = todo.back();
        todo.pop_back();
        const int x = at % shape.width, y = at / shape.width;
        const int steps[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
        for (const auto& step : steps) {
            const int nx = x + step[0], ny = y + step[1];
            const size_t next = static_cast<size_t>(ny * shape.width + nx);
            if (nx >= 0 && ny >= 0 && nx < shape.width && ny < shape.height && !open[next] && !shape.face[next]) {
                open[next] = true;
                todo.push_back(ny * shape.width + nx);
            }
        }
    }
    for (int i = 0; i < size; ++i)
        if (!shape.face[static_cast<size_t>(i)] && !open[static_cast<size_t>(i)])
            shape.counters.push_back(i);
    return shape;
}

// A letter as font_print laid it out: its character, its rectangle's left
// column, and the first and last columns it lit on the frame.
struct Placed {
    uint8_t code;
    const Shape* shape;
    int x;
    int firstLit, lastLit;
};

double median(std::vector<int> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

class ReadableTexts : public LoadedFont, public ::testing::WithParamInterface<int> {
protected:
    std::map<uint8_t, Shape> shapes;
    std::vector<uint16_t> pixels = std::vector<uint16_t>(frameWidth * frameHeight);
    Bitmap frame = {reinterpret_cast<uint8_t*>(pixels.data()), nullptr, 16, frameWidth, frameHeight, 0};

    bool lit(int x, int y) const { return pixels[static_cast<size_t>(y * frameWidth + x)] != 0; }

    const Shape& shape(uint8_t code)
    {
        auto found = shapes.find(code);
        if (found == shapes.end()) {
            const FontLetter& letter = font->letters[font->header.map[code]];
            found = shapes.emplace(code, shapeOf(letter, reinterpret_cast<const uint16_t*>(font->buffer) +
                                                             letter.offset)).first;
        }
        return found->second;
    }

    // Prints the text at the frame's top-left corner on black and returns
    // its words, each letter placed where font_print put it.
    std::vector<std::vector<Placed>> draw(const SceneText& scene)
    {
        std::fill(pixels.begin(), pixels.end(), 0);
        font_print(font, &frame, 0, 0, scene.text, SPRITE_TOP_LEFT, scene.type);
        std::vector<std::vector<Placed>> words(1);
        int x = 0;
        for (const char* c = scene.text; *c; ++c) {
            const uint8_t code = static_cast<uint8_t>(*c);
            if (code == ' ') {
                x += font->header.blankWidth;
                words.emplace_back();
                continue;
            }
            if (font->header.map[code] >= font->header.count) {  // font_print skips it, not moving on
                ADD_FAILURE() << "no letter for byte " << int{code} << " of " << quoted(scene.text);
                continue;
            }
            const Shape& letter = shape(code);
            Placed placed = {code, &letter, x, frameWidth, -1};
            for (int column = x; column < std::min(x + letter.width, frameWidth); ++column)
                for (int y = 0; y < letter.height; ++y)
                    if (lit(column, y)) {
                        placed.firstLit = std::min(placed.firstLit, column);
                        placed.lastLit = std::max(placed.lastLit, column);
                    }
            words.back().push_back(placed);
            x += letter.width + font->header.spaceWidth;
        }
        return words;
    }

    static std::string pairName(const Placed& left, const Placed& right)
    {
        return quoted(std::string{char(left.code), char(right.code)});
    }

    // Columns between the last lit by the left letter and the first lit by
    // the right one: neither lights anything there.
    static int freeColumns(const Placed& left, const Placed& right) { return right.firstLit - left.lastLit - 1; }

    static int gap(const Placed& left, const Placed& right)
    {
        const Shape& a = *left.shape;
        const Shape& b = *right.shape;
        int smallest = frameWidth, leftLast = -1, rightFirst = frameWidth;
        for (int y = 0; y < std::min(a.height, b.height); ++y) {
            int last = -1, first = frameWidth;
            for (int x = 0; x < a.width; ++x)
                if (a.isFace(x, y))
                    last = left.x + x;
            for (int x = b.width - 1; x >= 0; --x)
                if (b.isFace(x, y))
                    first = right.x + x;
            if (last >= 0 && first < frameWidth)
                smallest = std::min(smallest, first - last - 1);
            leftLast = std::max(leftLast, last);
            rightFirst = std::min(rightFirst, first);
        }
        return smallest < frameWidth ? smallest : rightFirst - leftLast - 1;
    }
};

TEST_P(ReadableTexts, HolesStayOpen)
{
    for (const SceneText& scene : sceneTexts(GetParam())) {
        for (const auto& word : draw(scene))
            for (const Placed& letter : word) {
                const Shape& shape = *letter.shape;
                std::ostringstream name;
                name << quoted(std::string(1, char(letter.code))) << " of " << quoted(scene.text);
                const auto floor = counterFloor.find(letter.code);
                if (floor != counterFloor.end()) {
                    EXPECT_GE(shape.counters.size(), size_t(floor->second))
                        << "the face of " << name.str() << " encloses too few pixels";
                }
                int unlit = 0;
                for (int at : shape.counters)
                    unlit += !lit(letter.x + at % shape.width, at / shape.width);
                EXPECT_GE(2 * unlit, int(shape.counters.size()))
                    << name.str() << ": " << unlit << " of its " << shape.counters.size() << " counter pixels stay unlit";
            }
    }
}

TEST_P(ReadableTexts, LettersNeverTouch)
{
    for (const SceneText& scene : sceneTexts(GetParam()))
        for (const auto& word : draw(scene))
            for (size_t i = 1; i < word.size(); ++i)
                EXPECT_GE(freeColumns(word[i - 1], word[i]), 1)
                    << pairName(word[i - 1], word[i]) << " of " << quoted(scene.text)
                    << " have no unlit column between them";
}

// In the title no pair stands more than 2 pixels further apart than the
// line's median gap.  Elsewhere a pair that does (a period after P) must
// stand as close as the touching rule allows, one free column.
TEST_P(ReadableTexts, NoPairStandsApart)
{
    for (const SceneText& scene : sceneTexts(GetParam())) {
        const auto words = draw(scene);
        std::vector<int> gaps;
        for (const auto& word : words)
            for (size_t i = 1; i < word.size(); ++i)
                gaps.push_back(gap(word[i - 1], word[i]));
        if (gaps.empty())
            continue;
        const double lineMedian = median(gaps);
        for (const auto& word : words)
            for (size_t i = 1; i < word.size(); ++i) {
                const int pairGap = gap(word[i - 1], word[i]);
                if (pairGap <= lineMedian + 2)
                    continue;
                std::ostringstream what;
                what << pairName(word[i - 1], word[i]) << " of " << quoted(scene.text) << " stand " << pairGap
                     << " apart, the line's median gap is " << lineMedian;
                if (scene.title)
                    ADD_FAILURE() << what.str();
                else
                    EXPECT_EQ(freeColumns(word[i - 1], word[i]), 1) << what.str() << ", and they could stand closer";
            }
    }
}

TEST_P(ReadableTexts, NoTextIsWiderThanItsCeiling)
{
    for (const SceneText& scene : sceneTexts(GetParam()))
        EXPECT_LE(width(scene.text), scene.widthCeiling) << quoted(scene.text);
}

INSTANTIATE_TEST_SUITE_P(Languages, ReadableTexts, ::testing::Range(0, 4),
                         [](const ::testing::TestParamInfo<int>& info) { return languageNames[info.param]; });

}  // namespace
