// infotext SOURCE OUTPUT...
//
// Turns an information file's source (UTF-8, one text line per line) into
// the enriched text the reader shows: code page 437 bytes, every line ended
// with CR LF, and each colour mark written as byte AAh followed by the
// attribute in three decimal digits.  Every OUTPUT gets the same bytes.
//
// Colour marks in the source:
//   {yellow}         foreground on black
//   {white/blue}     foreground / background
//   {031}            an attribute byte in decimal, 0-255
//   {{               a literal "{"
// Foregrounds: black blue green cyan red magenta brown grey darkgrey
// lightblue lightgreen lightcyan lightred lightmagenta yellow white;
// backgrounds: the first eight.  Tabs are kept.  A character that code page
// 437 lacks, a literal "¬" (the reader would take it for a colour code) and
// a control character other than the tab (named by its code) are errors, as
// are a source that cannot be read and an output that cannot be written
// whole: one line naming the file, exit status 1.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <string>

#include "pc/machine.h"  // cp437_toUtf8: the stand-in PC's character table
#include "pc/output.h"

namespace {

const char* const kColourNames[16] = {
    "black",    "blue",      "green",      "cyan",      "red",      "magenta",      "brown",  "grey",
    "darkgrey", "lightblue", "lightgreen", "lightcyan", "lightred", "lightmagenta", "yellow", "white"};

constexpr unsigned char kColourCode = 0xAA;

struct Source {
    std::string name;
    int line = 1;
};

[[noreturn]] void fail(const Source& source, const std::string& what) {
    std::cerr << source.name << ":" << source.line << ": " << what << "\n";
    std::exit(1);
}

int colourNumber(const std::string& name, int limit) {
    for (int i = 0; i < limit; ++i)
        if (name == kColourNames[i]) return i;
    return -1;
}

// The attribute a mark's inside names, or -1.
int markAttribute(const std::string& inside) {
    if (inside.size() == 3 && inside.find_first_not_of("0123456789") == std::string::npos) {
        int value = std::stoi(inside);
        return value <= 255 ? value : -1;
    }
    size_t slash = inside.find('/');
    int foreground = colourNumber(inside.substr(0, slash), 16);
    int background = slash == std::string::npos ? 0 : colourNumber(inside.substr(slash + 1), 8);
    if (foreground < 0 || background < 0) return -1;
    return background << 4 | foreground;
}

// Code page 437 byte for a character in UTF-8, or -1; the control-code
// glyphs 00h-1Fh and 7Fh are never taken, their bytes mean something else
// in a text file.
int cp437Byte(const std::string& character) {
    static const std::map<std::string, int> bytes = [] {
        std::map<std::string, int> table;
        for (int b = 0xFF; b >= 0x20; --b)
            if (b != 0x7F) table[cp437_toUtf8(uint8_t(b))] = b;
        return table;
    }();
    auto found = bytes.find(character);
    return found == bytes.end() ? -1 : found->second;
}

// The UTF-8 character at `at`, moving past it.
std::string nextCharacter(const std::string& text, size_t& at, const Source& source) {
    unsigned char lead = static_cast<unsigned char>(text[at]);
    size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || at + length > text.size()) fail(source, "not UTF-8");
    for (size_t k = 1; k < length; ++k)
        if ((static_cast<unsigned char>(text[at + k]) & 0xC0) != 0x80) fail(source, "not UTF-8");
    std::string character = text.substr(at, length);
    at += length;
    return character;
}

// The code point of a well-formed UTF-8 character.
char32_t codePoint(const std::string& character) {
    unsigned char lead = static_cast<unsigned char>(character[0]);
    if (character.size() == 1) return lead;
    char32_t value = lead & (0x7F >> character.size());
    for (size_t k = 1; k < character.size(); ++k) value = value << 6 | (static_cast<unsigned char>(character[k]) & 0x3F);
    return value;
}

// C0 (the tab aside, handled before), DEL and C1.
bool isControl(const std::string& character) {
    char32_t c = codePoint(character);
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

std::string convert(const std::string& text, Source& source) {
    std::string out;
    size_t at = 0;
    while (at < text.size()) {
        std::string character = nextCharacter(text, at, source);
        char c = character.size() == 1 ? character[0] : 0;
        if (c == '\r' && at < text.size() && text[at] == '\n') continue;
        if (c == '\n') {
            out += "\r\n";
            ++source.line;
        } else if (c == '\t') {
            out += '\t';
        } else if (c == '{' && at < text.size() && text[at] == '{') {
            out += '{';
            ++at;
        } else if (c == '{') {
            size_t close = text.find('}', at);
            if (close == std::string::npos || text.find('\n', at) < close) fail(source, "unclosed colour mark");
            std::string inside = text.substr(at, close - at);
            int attribute = markAttribute(inside);
            if (attribute < 0) fail(source, "unknown colour mark {" + inside + "}");
            out += char(kColourCode);
            for (int unit : {100, 10, 1}) out += char('0' + attribute / unit % 10);
            at = close + 1;
        } else if (isControl(character)) {
            // Shown by its code: the raw byte would act on the terminal.
            char code[64];
            std::snprintf(code, sizeof code, "control character U+%04X (only the tab is allowed)",
                          unsigned(codePoint(character)));
            fail(source, code);
        } else {
            int byte = cp437Byte(character);
            if (byte == kColourCode) fail(source, "a literal \"\xC2\xAC\" would read as a colour code");
            if (byte < 0) fail(source, "\"" + character + "\" is not in code page 437");
            out += char(byte);
        }
    }
    if (!text.empty() && text.back() != '\n') fail(source, "the last line has no line end");
    return out;
}

// 0, or the errno value of the open or read that failed (a folder fails
// its read).
int readWhole(const char* path, std::string* text) {
    FILE* in = std::fopen(path, "rb");
    if (!in) return errno;
    char buffer[65536];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0) text->append(buffer, got);
    int error = std::ferror(in) ? errno : 0;
    std::fclose(in);
    return error;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: infotext SOURCE OUTPUT...\n";
        return 2;
    }
    Source source{argv[1]};
    std::string text;
    if (int error = readWhole(argv[1], &text)) {
        std::cerr << argv[1] << ": cannot be read: " << std::strerror(error) << "\n";
        return 1;
    }
    std::string bytes = convert(text, source);
    for (int i = 2; i < argc; ++i) {
        if (int error = output_write(argv[i], bytes.data(), bytes.size())) {
            std::cerr << argv[i] << ": cannot be written: " << std::strerror(error) << "\n";
            return 1;
        }
    }
    return 0;
}
