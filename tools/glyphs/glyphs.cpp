// Build-time tool: takes the 256 code page 437 glyphs (8x16) out of GNU
// Unifont's hex file and writes them as a C++ source for the displays.
//
//   glyphs UNIFONT_HEX OUTPUT_CPP
//
// A hex line is "XXXX:" and 32 hex digits, 16 rows of one byte, top first,
// bit 7 the leftmost pixel.  Each byte's character is the one the console
// shows for it (cp437_toUnicode); every one must be there as an 8-pixel-wide
// glyph, or the tool fails.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "pc/machine/machine.h"
#include "pc/machine/output.h"

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The code points the code page needs, with their 8x16 bitmaps once read.
std::map<char32_t, std::string> wanted() {
    std::map<char32_t, std::string> glyphs;
    for (int character = 0; character < 256; ++character) glyphs[cp437_toUnicode(uint8_t(character))] = "";
    return glyphs;
}

}  // namespace

int main(int argc, char** argv) {
    output_start();
    if (argc != 3) {
        std::fprintf(stderr, "usage: glyphs UNIFONT_HEX OUTPUT_CPP\n");
        return 2;
    }
    FILE* in = std::fopen(argv[1], "r");
    if (!in) {
        std::fprintf(stderr, "glyphs: cannot read %s: %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    std::map<char32_t, std::string> glyphs = wanted();
    char line[256];
    while (std::fgets(line, sizeof line, in)) {
        char* colon = std::strchr(line, ':');
        if (!colon) continue;
        char32_t codePoint = static_cast<char32_t>(std::strtoul(line, nullptr, 16));
        auto found = glyphs.find(codePoint);
        if (found == glyphs.end()) continue;
        std::string bits(colon + 1);
        while (!bits.empty() && (bits.back() == '\n' || bits.back() == '\r')) bits.pop_back();
        if (bits.size() != 32) {
            std::fprintf(stderr, "glyphs: U+%04X is not 8 pixels wide\n", unsigned(codePoint));
            return 1;
        }
        found->second = bits;
    }
    int readError = std::ferror(in) ? errno : 0;
    std::fclose(in);
    if (readError != 0) {
        std::fprintf(stderr, "glyphs: cannot read %s: %s\n", argv[1], std::strerror(readError));
        return 1;
    }

    std::string out = "// Made by tools/glyphs from GNU Unifont; do not edit.\n"
                      "#include \"pc/display/render.h\"\n\n"
                      "const uint8_t kGlyphs[256][16] = {\n";
    for (int character = 0; character < 256; ++character) {
        const std::string& bits = glyphs[cp437_toUnicode(uint8_t(character))];
        if (bits.empty()) {
            std::fprintf(stderr, "glyphs: U+%04X missing\n", unsigned(cp437_toUnicode(uint8_t(character))));
            return 1;
        }
        out += "    {";
        for (int row = 0; row < 16; ++row) {
            int high = hexDigit(bits[row * 2]), low = hexDigit(bits[row * 2 + 1]);
            if (high < 0 || low < 0) {
                std::fprintf(stderr, "glyphs: bad digits for U+%04X\n", unsigned(cp437_toUnicode(uint8_t(character))));
                return 1;
            }
            char byte[8];
            std::snprintf(byte, sizeof byte, "0x%02X%s", high * 16 + low, row < 15 ? ", " : "");
            out += byte;
        }
        char end[16];
        std::snprintf(end, sizeof end, "},  // %02Xh\n", character);
        out += end;
    }
    out += "};\n";
    if (int error = output_write(argv[2], out.data(), out.size())) {
        std::fprintf(stderr, "glyphs: cannot write %s: %s\n", argv[2], std::strerror(error));
        return 1;
    }
    return 0;
}
