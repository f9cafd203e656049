// captions MODULE.it FOLDER
//
// Writes FOLDER/qb7inv-eus.vtt, -spa, -fra and -eng: for each language, a
// WebVTT cue for every text the intro puts on screen (the title, each word
// of the particle field, each group of information lines, the closing text),
// from the show's own tables (main/texts, main/timeline) and the module's
// own timing.  libxmp plays the module as the music kit does, at the kit's
// mixing rate, to learn the sample at which each row is first heard; the
// show reads the position heard once a refresh (70 a second, the first at
// the music's start), and a cue runs from the first refresh whose picture
// shows its text to the first that no longer does.  A module that cannot be
// read or played, or on which the show would not show every word, and a
// file that cannot be written whole are errors: one line, exit status 1.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "main/compose.h"
#include "main/texts.h"
#include "main/timeline.h"
#include "pc/machine/machine.h"
#include "pc/machine/output.h"
#include "tools/captions/timing.h"

namespace {

// The show reads the position at refresh n, waits for refresh n + 1 in its
// keyboard test, then draws and presents the frame for that position: the
// card scans it out after the retrace has begun, in refresh n + 1.
constexpr int64_t kPictureLag = 1;

// The closing fade's first step is on screen at this many refreshes after
// the refresh whose position ends the show: the show leaves at once, the
// exit sequence's key drain and mode set take their retraces (as measured,
// and the captions test holds it).
constexpr int64_t kClosingLag = 2;
// The closing text is printed with the attribute DOS writes with, light grey
// on black.
constexpr int kTextAttribute = 7;
// After the program, a recording holds its last screen for the default
// PC_VIDEO_HOLD.
constexpr int64_t kHoldSeconds = 4;

const char* const kLanguageCodes[4] = {"eus", "spa", "fra", "eng"};

// Whether some refresh hears the row itself (the show starts a word only on
// its exact row) and that refresh is not the one of the row before.
bool rowSeen(const RowTimes& times, int32_t row) {
    const int64_t at = captions_firstRefresh(times, row);
    return at >= 0 && at < captions_firstRefresh(times, row + 1) &&
           (row == 0 || captions_firstRefresh(times, row - 1) < at);
}

// The first and the last crossfade level at which a white letter pixel is
// still lit, fading in from black and out to black: the title is drawn
// from row `in` of its first order to row `out` of its fade-out.
void titleLevels(int32_t* in, int32_t* out) {
    const uint16_t black = 0, white = 0xFFFF;
    *in = 64;
    *out = -1;
    for (int16_t level = 0; level < 64; ++level) {
        uint16_t fadingIn, fadingOut;
        frame_crossfade(&black, &white, &fadingIn, level, 1);
        frame_crossfade(&white, &black, &fadingOut, level, 1);
        if (fadingIn != 0 && *in == 64) *in = level;
        if (fadingOut != 0) *out = level;
    }
}

// The first step of the closing fade that lights the text: the brightest
// component of its colour in the BIOS's text palette, scaled by the step,
// is no longer 0.
int64_t closingFirstLit(void) {
    vga_setTextDefaults();
    const VgaState* vga = vga_state();
    const uint8_t* colour = vga->dac[vga->attributePalette[kTextAttribute & 0x0F]];  // its foreground
    const int32_t brightest = std::max({colour[0], colour[1], colour[2]});
    int64_t step = 0;
    while (step < kClosingFadeSteps && brightest * step / kClosingFadeSteps == 0) ++step;
    return step;
}

struct Cue {
    int64_t start, end;  // refreshes, end the first not showing it
    std::string text;    // code page 437, lines ended by \n
};

std::string stamp(int64_t refresh) {
    const int64_t ms = (refresh * 1000 + kRefreshes / 2) / kRefreshes;
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld.%03lld", (long long)(ms / 3600000),
                  (long long)(ms / 60000 % 60), (long long)(ms / 1000 % 60), (long long)(ms % 1000));
    return text;
}

// A cue's payload: UTF-8, the characters WebVTT reserves escaped, each line
// without its leading tabs and no line empty (an empty line ends a cue).
std::string payload(const std::string& cp437) {
    std::string out, line;
    auto endLine = [&] {
        if (!line.empty()) out += line + "\n";
        line.clear();
    };
    for (unsigned char c : cp437) {
        if (c == '\n') endLine();
        else if (c == '\t') line += line.empty() ? "" : " ";
        else if (c == '&') line += "&amp;";
        else if (c == '<') line += "&lt;";
        else if (c == '>') line += "&gt;";
        else line += c < 0x80 ? std::string(1, char(c)) : cp437_toUtf8(c);
    }
    endLine();
    return out;
}

std::string lines(const char* const* texts, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += std::string(texts[i]) + "\n";
    return text;
}

std::vector<Cue> cues(const RowTimes& times, int language) {
    // A text drawn for the positions from row `from` up to, not including,
    // row `to` is on screen from the picture of the first to that of the
    // second.
    auto shown = [&](int32_t from, int32_t to, std::string text) {
        return Cue{captions_firstRefresh(times, from) + kPictureLag, captions_firstRefresh(times, to) + kPictureLag, std::move(text)};
    };
    std::vector<Cue> all;
    int32_t in, out;
    titleLevels(&in, &out);
    all.push_back(shown(timeline_linearRow(0, in), timeline_linearRow(kTitleFadesOut, out + 1),
                        lines(titleTexts[language], 3)));
    for (int k = 0; k < kWordEvents; ++k) {
        const int32_t row = timeline_linearRow(kWordTimes[k].order, kWordTimes[k].row);
        all.push_back(shown(row, row + kWordRows, lines(&featureWords[language][k % kFeatureWords], 1)));
    }
    for (int g = 0; g < kInfoGroups; ++g) {
        const int32_t order = kInfoStarts + g * kInfoGroupOrders;
        all.push_back(shown(timeline_linearRow(order, 0), timeline_linearRow(order + kInfoGroupOrders, 0),
                            lines(&infoTexts[language][kInfoLines[g].first], kInfoLines[g].count)));
    }
    // From the first lit step of the fade to the hold's end after its last.
    const int64_t fade = captions_firstRefresh(times, timeline_linearRow(kShowEnds, 0)) + kClosingLag;
    all.push_back(Cue{fade + closingFirstLit(), fade + kClosingFadeSteps + 1 + kHoldSeconds * kRefreshes,
                      lines(closingTexts[language], 9)});
    return all;
}

std::string vtt(const std::vector<Cue>& all, int32_t rate) {
    std::string text = "WEBVTT\n\nNOTE\nqb7inv's texts as the show puts them on screen. Times are seconds of the\n"
                       "music from its start (" +
                       std::to_string(rate) +
                       " Hz as the music kit mixes it), a cue from the first\n"
                       "70 Hz refresh whose picture shows its text to the first that no longer\n"
                       "does, the refreshes counted from the music's start. The closing text\n"
                       "runs on for the " +
                       std::to_string(kHoldSeconds) +
                       " s a recording holds the last screen. A recording places the\n"
                       "cues by adding the time at which its music starts.\n";
    for (const Cue& cue : all) text += "\n" + stamp(cue.start) + " --> " + stamp(cue.end) + "\n" + payload(cue.text);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    output_start();
    if (argc != 3) {
        std::cerr << "usage: captions MODULE.it FOLDER\n";
        return 2;
    }
    RowTimes times;
    if (captions_readModule(argv[1], &times) != 0) {
        std::cerr << "captions: " << argv[1] << ": not a module libxmp plays\n";
        return 1;
    }
    const int32_t last = timeline_linearRow(kShowEnds, 0);
    if (captions_firstRefresh(times, last) < 0) {
        std::cerr << "captions: " << argv[1] << ": the music never reaches order " << kShowEnds << "\n";
        return 1;
    }
    for (int k = 0; k < kWordEvents; ++k) {
        if (!rowSeen(times, timeline_linearRow(kWordTimes[k].order, kWordTimes[k].row))) {
            std::cerr << "captions: " << argv[1] << ": no refresh hears row " << kWordTimes[k].order << ":"
                      << kWordTimes[k].row << " on its own, where word " << k << " comes up\n";
            return 1;
        }
    }
    for (int language = 0; language < 4; ++language) {
        const std::string path = std::string(argv[2]) + "/qb7inv-" + kLanguageCodes[language] + ".vtt";
        const std::string text = vtt(cues(times, language), times.rate);
        if (int error = output_write(path.c_str(), text.data(), text.size())) {
            std::cerr << "captions: cannot write " << path << ": " << std::strerror(error) << "\n";
            return 1;
        }
    }
    return 0;
}
