#include "pc/video/subtitles.h"

#include <cstring>

namespace {

std::string withoutLastEnd(const std::string& lines) {
    return !lines.empty() && lines.back() == '\n' ? lines.substr(0, lines.size() - 1) : lines;
}

void put16(std::vector<uint8_t>* out, unsigned value) {
    out->push_back(uint8_t(value >> 8));
    out->push_back(uint8_t(value));
}

void put32(std::vector<uint8_t>* out, uint32_t value) {
    put16(out, value >> 16);
    put16(out, value & 0xFFFF);
}

// The codes whose bibliographic form is another: every such pair of ISO
// 639-2, terminological first.
const char* const kForms[][2] = {
    {"sqi", "alb"}, {"hye", "arm"}, {"eus", "baq"}, {"mya", "bur"}, {"zho", "chi"}, {"ces", "cze"}, {"nld", "dut"},
    {"fra", "fre"}, {"kat", "geo"}, {"deu", "ger"}, {"ell", "gre"}, {"isl", "ice"}, {"mkd", "mac"}, {"mri", "mao"},
    {"msa", "may"}, {"fas", "per"}, {"ron", "rum"}, {"slk", "slo"}, {"bod", "tib"}, {"cym", "wel"},
};

}  // namespace

// 3GPP TS 26.245's TextSampleEntry after its sample entry header: display
// flags, justification, background colour, the default text box (0: the
// whole track), one style record (font 1, white) and the font table.
std::vector<uint8_t> subtitles_movTextDescription(void) {
    std::vector<uint8_t> out;
    put32(&out, 0);          // display flags
    out.push_back(1);        // horizontally centred
    out.push_back(0xFF);     // at the bottom
    put32(&out, 0);          // background: transparent black
    for (int i = 0; i < 4; ++i) put16(&out, 0);  // box: top, left, bottom, right
    put16(&out, 0);          // style: from character 0
    put16(&out, 0);          // to 0
    put16(&out, 1);          // font 1
    out.push_back(0);        // plain
    out.push_back(18);       // size
    put32(&out, 0xFFFFFFFF);  // white, opaque
    const char* font = "Sans-Serif";
    const size_t length = std::strlen(font);
    put32(&out, uint32_t(8 + 2 + 2 + 1 + length));
    for (const char* c = "ftab"; *c; ++c) out.push_back(uint8_t(*c));
    put16(&out, 1);
    put16(&out, 1);
    out.push_back(uint8_t(length));
    out.insert(out.end(), font, font + length);
    return out;
}

std::string subtitles_movTextSample(const std::string& lines) {
    const std::string text = withoutLastEnd(lines);
    std::string sample;
    sample += char(text.size() >> 8 & 0xFF);
    sample += char(text.size() & 0xFF);
    return sample + text;
}

std::string subtitles_webvttSample(const std::string& payload) { return withoutLastEnd(payload); }

std::string subtitles_bibliographic(const std::string& code) {
    for (const auto& form : kForms)
        if (code == form[0]) return form[1];
    return code;
}
