// infotext's source reader: an information file's source, read and
// turned into the reader's enriched text (see infotext.cpp).
#include "tools/infotext/source.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>

#include "pc/machine/machine.h"  // cp437_toUtf8: the stand-in PC's character table

namespace {

const char* const kColourNames[16] = {
    "black",    "blue",      "green",      "cyan",      "red",      "magenta",      "brown",  "grey",
    "darkgrey", "lightblue", "lightgreen", "lightcyan", "lightred", "lightmagenta", "yellow", "white"};

constexpr unsigned char kColourCode = 0xAA;

struct Source {
    std::string name;
    int line = 1;
    std::string* fault;
};

// Tells the fault with its place; false, for the caller to return.
bool fail(const Source& source, const std::string& what) {
    *source.fault = source.name + ":" + std::to_string(source.line) + ": " + what;
    return false;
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

// The UTF-8 character at `at` into *character, moving past it.
bool nextCharacter(const std::string& text, size_t& at, const Source& source, std::string* character) {
    unsigned char lead = static_cast<unsigned char>(text[at]);
    size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || at + length > text.size()) return fail(source, "not UTF-8");
    for (size_t k = 1; k < length; ++k)
        if ((static_cast<unsigned char>(text[at + k]) & 0xC0) != 0x80) return fail(source, "not UTF-8");
    *character = text.substr(at, length);
    at += length;
    return true;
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

bool convert(const std::string& text, Source& source, std::string* converted) {
    std::string& out = *converted;
    size_t at = 0;
    while (at < text.size()) {
        std::string character;
        if (!nextCharacter(text, at, source, &character)) return false;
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
            if (close == std::string::npos || text.find('\n', at) < close) return fail(source, "unclosed colour mark");
            std::string inside = text.substr(at, close - at);
            int attribute = markAttribute(inside);
            if (attribute < 0) return fail(source, "unknown colour mark {" + inside + "}");
            out += char(kColourCode);
            for (int unit : {100, 10, 1}) out += char('0' + attribute / unit % 10);
            at = close + 1;
        } else if (isControl(character)) {
            // Shown by its code: the raw byte would act on the terminal.
            char code[64];
            std::snprintf(code, sizeof code, "control character U+%04X (only the tab is allowed)",
                          unsigned(codePoint(character)));
            return fail(source, code);
        } else {
            int byte = cp437Byte(character);
            if (byte == kColourCode) return fail(source, "a literal \"\xC2\xAC\" would read as a colour code");
            if (byte < 0) return fail(source, "\"" + character + "\" is not in code page 437");
            out += char(byte);
        }
    }
    if (!text.empty() && text.back() != '\n') return fail(source, "the last line has no line end");
    return true;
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

int infotext_read(const char* path, std::string* text, std::string* fault) {
    std::string bytes;
    if (int error = readWhole(path, &bytes)) {
        *fault = std::string(path) + ": cannot be read: " + std::strerror(error);
        return 1;
    }
    Source source{path, 1, fault};
    return convert(bytes, source, text) ? 0 : 1;
}
