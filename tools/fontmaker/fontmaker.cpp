// fontmaker: renders the intro's bitmap font from a TrueType face.
//
//   fontmaker OUTPUT.fnt [--face FILE.ttf] [--size PIXELS] [--gap PIXELS] [--sample OUT.png TEXT]
//
// Every letter is the face's smoothed shape cut at half coverage, stored at
// 16 bits per pixel (5:6:5) in a rectangle as tall as the whole line
// (ascender to descender, and a row above for the capitals' accents), so
// that letters line up both on their top row and on their bottom row.
// Pixel 0 is transparent: the mask put mode skips it, and the alpha mode
// brightens the target at its full level under every other pixel, so the
// letters carry no rim and no faint edge: what the alpha mode lights is the
// letter's face itself, its holes stay open and neighbours stay apart.  The
// pixels kept are shaded from about half to full light by coverage, which
// smooths the edges in the mask mode.  Each letter keeps the face's own
// spacing (its hinted advance and side bearings), with at least one blank
// column before its pixels so that no two letters touch.
// The face defaults to DejaVu Sans Bold, found through fontconfig or at its
// Debian path.  --sample also writes TEXT (UTF-8) drawn with the made font
// over a mid-grey PNG, enlarged three times, for a look.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "pc/machine/machine.h"  // cp437_toUnicode: the stand-in PC's character table
#include "pc/machine/output.h"
#include "pc/display/png.h"

namespace {

constexpr int maxHeight = 24;    // the show's lines stand 25 pixels apart
constexpr int inkThreshold = 128;  // coverage (0-255) below which a pixel is cut to 0
constexpr int faintestShade = 144; // shade (0-255) of a pixel at inkThreshold, full face at 255
int letterGap = 0;  // Space Width: pixels after every letter; the side margins keep letters apart

// Face colour, 8 bits per channel.
constexpr int faceColour[3] = {255, 248, 224};

// The characters the font holds: code page 437 byte and Unicode character.
// Printable ASCII, the accented letters and Spanish punctuation of 80h-AFh.
std::vector<std::pair<uint8_t, uint32_t>> characterSet()
{
    std::vector<std::pair<uint8_t, uint32_t>> set;
    for (int c = 33; c < 127; ++c)
        set.emplace_back(static_cast<uint8_t>(c), c);
    for (int c = 0x80; c < 0xB0; ++c)
        set.emplace_back(static_cast<uint8_t>(c), cp437_toUnicode(static_cast<uint8_t>(c)));
    return set;
}

// Unicode of a code page 437 byte of the set, 0 if not in it.
uint32_t unicodeOf(uint8_t byte)
{
    for (const auto& [code, unicode] : characterSet())
        if (code == byte)
            return unicode;
    return 0;
}

std::string findFace()
{
    std::string path;
    if (FcInit()) {
        FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("DejaVu Sans:bold"));
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result;
        FcPattern* match = FcFontMatch(nullptr, pattern, &result);
        FcChar8* file = nullptr;
        FcChar8* family = nullptr;
        if (match && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch &&
            FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch &&
            std::strcmp(reinterpret_cast<const char*>(family), "DejaVu Sans") == 0)
            path = reinterpret_cast<const char*>(file);
        if (match)
            FcPatternDestroy(match);
        FcPatternDestroy(pattern);
        FcFini();
    }
    if (path.empty())
        path = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
    return path;
}

struct Letter {
    uint8_t code;
    int width;
    std::vector<uint16_t> pixels;  // width x cell height
};

struct MadeFont {
    int height = 0;
    int blankWidth = 0;
    std::vector<Letter> letters;
};

uint16_t pack565(int r, int g, int b)
{
    return static_cast<uint16_t>((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
}

// Renders one glyph into a letter of the cell: the pixels of at least
// inkThreshold coverage, shaded by it; the rectangle spans them with the
// glyph's side bearings as margins, the left one at least a column.
bool renderLetter(FT_Face face, uint32_t unicode, int ascent, int cellHeight, Letter* letter)
{
    const FT_UInt index = FT_Get_Char_Index(face, unicode);
    if (index == 0 || FT_Load_Glyph(face, index, FT_LOAD_TARGET_NORMAL) != 0 ||
        FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0)
        return false;
    const FT_GlyphSlot glyph = face->glyph;
    const FT_Bitmap& bitmap = glyph->bitmap;
    const int top = ascent - glyph->bitmap_top + 1;  // 1: the row above the ascender
    const auto coverage = [&](int y, int column) {
        const int row = y - top;
        return row < 0 || row >= static_cast<int>(bitmap.rows) ? 0 : bitmap.buffer[row * bitmap.pitch + column];
    };
    int first = static_cast<int>(bitmap.width), last = -1;
    for (int y = 0; y < cellHeight; ++y)
        for (int column = 0; column < static_cast<int>(bitmap.width); ++column)
            if (coverage(y, column) >= inkThreshold) {
                first = std::min(first, column);
                last = std::max(last, column);
            }
    if (last < 0)
        return false;
    const int advance = static_cast<int>((glyph->advance.x + 32) >> 6);
    const int leftMargin = std::max(1, glyph->bitmap_left + first);
    const int rightMargin = std::max(0, advance - glyph->bitmap_left - last - 1);
    const int width = leftMargin + (last - first + 1) + rightMargin;
    letter->width = width;
    letter->pixels.assign(static_cast<size_t>(width * cellHeight), 0);
    for (int y = 0; y < cellHeight; ++y)
        for (int column = first; column <= last; ++column) {
            const int f = coverage(y, column);
            if (f < inkThreshold)
                continue;
            const int shade = faintestShade + (255 - faintestShade) * (f - inkThreshold) / (255 - inkThreshold);
            letter->pixels[static_cast<size_t>(y * width + leftMargin + column - first)] =
                pack565(faceColour[0] * shade / 255, faceColour[1] * shade / 255, faceColour[2] * shade / 255);
        }
    return true;
}

bool makeFont(const std::string& facePath, int pixelSize, MadeFont* font)
{
    FT_Library library;
    FT_Face face;
    if (FT_Init_FreeType(&library) != 0)
        return false;
    if (FT_New_Face(library, facePath.c_str(), 0, &face) != 0 || FT_Set_Pixel_Sizes(face, 0, pixelSize) != 0) {
        std::fprintf(stderr, "fontmaker: cannot open %s at %d pixels\n", facePath.c_str(), pixelSize);
        FT_Done_FreeType(library);
        return false;
    }
    const int ascent = static_cast<int>((face->size->metrics.ascender + 63) >> 6);
    const int descent = static_cast<int>((-face->size->metrics.descender + 63) >> 6);
    // A row above the ascender, which the capitals' accents reach, and one
    // below the descender, so that the line's middle stays its middle.
    font->height = ascent + descent + 2;
    if (font->height > maxHeight) {
        std::fprintf(stderr, "fontmaker: %d pixels give letters %d high, more than %d\n", pixelSize,
                     font->height, maxHeight);
        FT_Done_Face(face);
        FT_Done_FreeType(library);
        return false;
    }
    FT_Load_Char(face, ' ', FT_LOAD_DEFAULT);
    font->blankWidth = static_cast<int>((face->glyph->advance.x + 32) >> 6);
    for (const auto& [code, unicode] : characterSet()) {
        Letter letter;
        letter.code = code;
        if (renderLetter(face, unicode, ascent, font->height, &letter))
            font->letters.push_back(std::move(letter));
        else
            std::fprintf(stderr, "fontmaker: the face has no letter for U+%04X (byte %02Xh)\n", unicode, code);
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return true;
}

void putWord(std::vector<uint8_t>* out, uint32_t value)
{
    out->push_back(static_cast<uint8_t>(value));
    out->push_back(static_cast<uint8_t>(value >> 8));
}

void putLong(std::vector<uint8_t>* out, uint32_t value)
{
    putWord(out, value & 0xFFFF);
    putWord(out, value >> 16);
}

// The font file: header, letter table, pixel buffer; no palette.
std::vector<uint8_t> fontFile(const MadeFont& font)
{
    size_t pixels = 0;
    int widest = 0;
    for (const Letter& letter : font.letters) {
        pixels += letter.pixels.size();
        widest = std::max(widest, letter.width);
    }
    std::vector<uint8_t> out;
    putLong(&out, static_cast<uint32_t>(pixels * 2));
    putWord(&out, static_cast<uint32_t>(widest));
    putWord(&out, static_cast<uint32_t>(font.height));
    putWord(&out, letterGap);
    putWord(&out, static_cast<uint32_t>(font.height + 1));
    putWord(&out, static_cast<uint32_t>(font.blankWidth));
    putWord(&out, 16);
    out.push_back(0);  // Colors: no palette
    out.push_back(0);  // Base color
    out.push_back(static_cast<uint8_t>(font.letters.size()));
    uint8_t map[256];
    std::memset(map, 0xFF, sizeof map);
    for (size_t n = 0; n < font.letters.size(); ++n)
        map[font.letters[n].code] = static_cast<uint8_t>(n);
    out.insert(out.end(), map, map + 256);
    uint32_t offset = 0;
    for (const Letter& letter : font.letters) {
        putLong(&out, offset);
        putWord(&out, static_cast<uint32_t>(letter.width));
        putWord(&out, static_cast<uint32_t>(font.height));
        offset += static_cast<uint32_t>(letter.pixels.size());
    }
    for (const Letter& letter : font.letters)
        for (uint16_t pixel : letter.pixels)
            putWord(&out, pixel);
    return out;
}

// UTF-8 text to the code page 437 bytes of the set; unknown characters
// become '?'.
std::string toCp437(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size();) {
        uint32_t c = static_cast<uint8_t>(text[i]);
        int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        if (extra)
            c &= 0x3F >> extra;
        for (int k = 1; k <= extra && i + k < text.size(); ++k)
            c = c << 6 | (static_cast<uint8_t>(text[i + k]) & 0x3F);
        i += 1 + extra;
        char byte = '?';
        if (c == ' ')
            byte = ' ';
        for (int b = 33; b < 256; ++b)
            if (unicodeOf(static_cast<uint8_t>(b)) == c && c != 0)
                byte = static_cast<char>(b);
        out += byte;
    }
    return out;
}

constexpr int sampleZoom = 3;

// The sample, enlarged sampleZoom times: TEXT laid out as the font's print does (blank advance, letter
// width plus gap), mask mode over mid grey, written as an RGB PNG; 0 or an errno value.
int writeSample(const MadeFont& font, const std::string& path, const std::string& utf8)
{
    const std::string text = toCp437(utf8);
    const Letter* byCode[256] = {};
    for (const Letter& letter : font.letters)
        byCode[letter.code] = &letter;
    int width = 8;
    for (char c : text) {
        const uint8_t code = static_cast<uint8_t>(c);
        width += code == ' ' ? font.blankWidth : byCode[code] ? byCode[code]->width + letterGap : 0;
    }
    const int height = font.height + 8;
    std::vector<uint32_t> rgb(static_cast<size_t>(width * height), 0x606060);
    int x = 4;
    for (char c : text) {
        const uint8_t code = static_cast<uint8_t>(c);
        if (code == ' ') {
            x += font.blankWidth;
            continue;
        }
        const Letter* letter = byCode[code];
        if (!letter)
            continue;
        for (int y = 0; y < font.height; ++y)
            for (int lx = 0; lx < letter->width; ++lx) {
                const uint16_t p = letter->pixels[static_cast<size_t>(y * letter->width + lx)];
                if (p)
                    rgb[static_cast<size_t>((y + 4) * width + x + lx)] =
                        uint32_t((p >> 11) * 255 / 31) << 16 | uint32_t(((p >> 5) & 63) * 255 / 63) << 8 |
                        uint32_t((p & 31) * 255 / 31);
            }
        x += letter->width + letterGap;
    }
    const int zoomedWidth = width * sampleZoom, zoomedHeight = height * sampleZoom;
    std::vector<uint32_t> zoomed(static_cast<size_t>(zoomedWidth * zoomedHeight));
    for (int y = 0; y < zoomedHeight; ++y)
        for (int sx = 0; sx < zoomedWidth; ++sx)
            zoomed[static_cast<size_t>(y * zoomedWidth + sx)] =
                rgb[static_cast<size_t>((y / sampleZoom) * width + sx / sampleZoom)];
    return png_write(path.c_str(), zoomedWidth, zoomedHeight, zoomed.data());
}

}  // namespace

int main(int argc, char** argv)
{
    output_start();
    if (argc < 2) {
        std::fprintf(stderr, "usage: fontmaker OUTPUT.fnt [--face FILE.ttf] [--size PIXELS] [--gap PIXELS]"
                             " [--sample OUT.png TEXT]\n");
        return 2;
    }
    const std::string output = argv[1];
    std::string facePath, samplePath, sampleText;
    int pixelSize = 14;
    for (int i = 2; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--face" && i + 1 < argc) {
            facePath = argv[++i];
        } else if (option == "--size" && i + 1 < argc) {
            pixelSize = std::atoi(argv[++i]);
        } else if (option == "--gap" && i + 1 < argc) {
            letterGap = std::atoi(argv[++i]);
        } else if (option == "--sample" && i + 2 < argc) {
            samplePath = argv[++i];
            sampleText = argv[++i];
        } else {
            std::fprintf(stderr, "fontmaker: unknown option %s\n", option.c_str());
            return 2;
        }
    }
    if (facePath.empty())
        facePath = findFace();

    MadeFont font;
    if (!makeFont(facePath, pixelSize, &font))
        return 1;
    const std::vector<uint8_t> bytes = fontFile(font);
    std::string path = output;
    int error = output_write(path.c_str(), bytes.data(), bytes.size());
    if (error == 0 && !samplePath.empty()) {
        path = samplePath;
        error = writeSample(font, path, sampleText);
    }
    if (error != 0) {
        std::fprintf(stderr, "fontmaker: cannot write %s: %s\n", path.c_str(), std::strerror(error));
        return 1;
    }
    return 0;
}
