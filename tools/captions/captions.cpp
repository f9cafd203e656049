// captions MODULE.it FOLDER
//
// Writes FOLDER/qb7inv-eus.vtt, -spa, -fra and -eng: for each language, a
// WebVTT cue for every text the intro puts on screen (the title, each word
// of the particle field, each group of information lines, the closing text),
// from the show's own tables and the module's own timing (main/captions).
// libxmp plays the module as the music kit does, at the kit's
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

#include "main/captions.h"
#include "main/timeline.h"
#include "pc/machine/machine.h"
#include "pc/machine/output.h"

namespace {

const char* const kLanguageCodes[4] = {"eus", "spa", "fra", "eng"};

// Whether some refresh hears the row itself (the show starts a word only on
// its exact row) and that refresh is not the one of the row before.
bool rowSeen(const RowTimes& times, int32_t row) {
    const int64_t at = captions_firstRefresh(times, row);
    return at >= 0 && at < captions_firstRefresh(times, row + 1) &&
           (row == 0 || captions_firstRefresh(times, row - 1) < at);
}

// The closing text's colour: its attribute's in the BIOS's text palette.
void textColour(uint8_t colour[3]) {
    vga_setTextDefaults();
    const VgaState* vga = vga_state();
    const uint8_t* dac = vga->dac[vga->attributePalette[7]];
    std::copy_n(dac, 3, colour);
}

std::string stamp(int64_t refresh) {
    const int64_t ms = (refresh * 1000 + kRefreshes / 2) / kRefreshes;
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld.%03lld", (long long)(ms / 3600000),
                  (long long)(ms / 60000 % 60), (long long)(ms / 1000 % 60), (long long)(ms % 1000));
    return text;
}

std::string vtt(const std::vector<Caption>& all, int32_t rate) {
    std::string text = "WEBVTT\n\nNOTE\nqb7inv's texts as the show puts them on screen. Times are seconds of the\n"
                       "music from its start (" +
                       std::to_string(rate) +
                       " Hz as the music kit mixes it), a cue from the first\n"
                       "70 Hz refresh whose picture shows its text to the first that no longer\n"
                       "does, the refreshes counted from the music's start. The closing text\n"
                       "runs on for the " +
                       std::to_string(kCaptionHoldSeconds) +
                       " s a recording holds the last screen. A recording places the\n"
                       "cues by adding the time at which its music starts.\n";
    for (const Caption& cue : all)
        text += "\n" + stamp(cue.start) + " --> " + stamp(cue.end) + "\n" + cp437_captionLines(cue.text, true);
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
    uint8_t colour[3];
    textColour(colour);
    for (int language = 0; language < 4; ++language) {
        const std::string path = std::string(argv[2]) + "/qb7inv-" + kLanguageCodes[language] + ".vtt";
        const std::string text = vtt(captions_make(times, language, colour), times.rate);
        if (int error = output_write(path.c_str(), text.data(), text.size())) {
            std::cerr << "captions: cannot write " << path << ": " << std::strerror(error) << "\n";
            return 1;
        }
    }
    return 0;
}
