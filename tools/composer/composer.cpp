// composer [-v] SCORE OUTPUT.it
//
// Reads a score and writes an Impulse Tracker module whose samples it
// synthesises itself.  Every order is one 64-row pattern of four bars of
// sixteen rows.  The score is a text file of lines; '#' at the start of a word starts a
// comment.
//
//   song TITLE...                   the module's name
//   speed N / tempo N               initial speed (ticks a row, 1-255) and
//                                   tempo (32-255)
//   sample NAME KIND [KEY=VALUE...] an instrument (see synth.h for kinds);
//                                   every VALUE a number, length in seconds
//                                   above 0 up to 30, rate 1000-96000 Hz
//   voice NAME SAMPLE VOLUME PAN    a channel: its instrument, channel
//                                   volume 0-64, pan 0 (left)-64 (right)
//   group NAME VOICE...             voices that play chords together; the
//                                   first half and the second half take
//                                   turns, so a chord rings on under the next
//   chord NAME NOTE...              e.g. "chord Am A3 C4 E4"
//   prog NAME CHORD...              the chords of the four bars (repeated
//                                   when fewer)
//   line NAME VOICE|GROUP TOKEN...  4, 8, 16, 32 or 64 steps, repeated over
//                                   the order's 64 rows
//   echo NAME VOICE LINE ROWS       LINE again on VOICE, ROWS (0-63) later
//   order FIRST[-LAST] PROG LINE[@MOD]...
//                                   what the orders (0-199) play; MOD is
//                                   "in" (fade in over the order), "out"
//                                   (fade out) or a volume in percent (0-100)
//   at ORDER:ROW VOICE TOKEN        one event on top of the orders' lines
//
// Tokens: "." nothing; "x" hit (volume 48), "X" accent (64), "o" soft (28),
// "," ghost (14); a note name "A4", "C#5", "Eb3" (octaves 0-9, up to G9);
// "1".."9" a note of the bar's chord, each "+" or "-" after it an octave up
// or down; "c" the whole chord (on a group); "^" cut.  ":VV" after a token
// sets its volume (0-64).  Every note played is a MIDI note, 0-127.
//
// A fault in the score stops the composer with a line naming the score
// file, the line and the fault, and exit status 1.
//
// The module is rendered once with libxmp to set its global volume so that
// the loudest moment peaks just below full scale.

#include <xmp.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "itfile.h"
#include "pc/output.h"
#include "synth.h"

namespace {

constexpr int kRows = 64;
constexpr int kBarRows = 16;

struct Voice {
    std::string name;
    std::string sample;
    int volume;
    int pan;
    int channel;
};

// Each record read from the score keeps its line there, for the faults
// found while building.
struct Line {
    std::string target;  // voice or group
    std::vector<std::string> tokens;
    int lineNumber;
};

struct OrderPart {
    std::string line;
    std::string fade;  // "in", "out" or none
    int percent;
};

struct Order {
    std::string prog;
    std::vector<OrderPart> parts;
    int lineNumber;
};

struct Event {
    int order, row;
    std::string voice, token;
    int lineNumber;
};

struct Score {
    std::string title = "untitled";
    int speed = 6, tempo = 125;
    std::map<std::string, Patch> patches;
    std::vector<Voice> voices;
    std::map<std::string, std::vector<std::string>> groups;
    std::map<std::string, std::vector<int>> chords;
    std::map<std::string, std::vector<std::string>> progs;
    std::map<std::string, Line> lines;
    std::map<int, Order> orders;
    std::vector<Event> events;
};

// Limits of the module format: 64 channels, sample numbers 1..99, 64 rows
// a pattern; this composer writes at most 200 orders.
constexpr int kMaxChannels = 64;
constexpr int kMaxSamples = 99;
constexpr int kMaxOrders = 200;

// The score being read, named by every fault.
const char* scorePath = "";

// Line 0: a fault of the whole score, found while building.
[[noreturn]] void fail(int lineNumber, const std::string& message) {
    if (lineNumber > 0) {
        std::fprintf(stderr, "composer: %s:%d: %s\n", scorePath, lineNumber, message.c_str());
    } else {
        std::fprintf(stderr, "composer: %s: %s\n", scorePath, message.c_str());
    }
    std::exit(1);
}

// The whole of `text` as a decimal integer from `low` to `high`.
bool readInteger(const std::string& text, long low, long high, int* value) {
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) {
        return false;
    }
    errno = 0;
    char* end = nullptr;
    long number = std::strtol(text.c_str(), &end, 10);
    if (*end != '\0' || errno == ERANGE || number < low || number > high) {
        return false;
    }
    *value = static_cast<int>(number);
    return true;
}

// The whole of `text` as a finite number.
bool readReal(const std::string& text, double* value) {
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) {
        return false;
    }
    char* end = nullptr;
    double number = std::strtod(text.c_str(), &end);
    if (*end != '\0' || !std::isfinite(number)) {
        return false;
    }
    *value = number;
    return true;
}

constexpr int kLowestNote = 0;     // C-1, below the lowest name (Cb0 is 11)
constexpr int kHighestNote = 127;  // G9

// A note the score names or reaches by octaves must be a MIDI note.
int checkedNote(int note, const std::string& token, int lineNumber) {
    if (note < kLowestNote || note > kHighestNote) {
        fail(lineNumber, "notes are MIDI 0 to 127 (C-1 to G9): " + token);
    }
    return note;
}

// "C4" is MIDI 60; -1 when the text is no note name.
int parseNote(const std::string& text, int lineNumber) {
    static const int letters[7] = {9, 11, 0, 2, 4, 5, 7};  // A..G
    if (text.size() < 2 || text[0] < 'A' || text[0] > 'G') {
        return -1;
    }
    int note = letters[text[0] - 'A'];
    size_t at = 1;
    if (text[at] == '#') {
        note++;
        at++;
    } else if (text[at] == 'b') {
        note--;
        at++;
    }
    std::string octaveText = text.substr(at);
    if (octaveText.empty() || octaveText.find_first_not_of("0123456789") != std::string::npos) {
        return -1;
    }
    int octave;
    if (!readInteger(octaveText, 0, 9, &octave)) {
        fail(lineNumber, "notes are MIDI 0 to 127 (C-1 to G9): " + text);
    }
    return checkedNote((octave + 1) * 12 + note, text, lineNumber);
}

Score readScore(const char* path) {
    scorePath = path;
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "composer: cannot read %s\n", path);
        std::exit(1);
    }
    Score score;
    std::string text;
    int number = 0;
    while (std::getline(in, text)) {
        number++;
        for (size_t at = 0; at < text.size(); at++) {
            if (text[at] == '#' && (at == 0 || text[at - 1] == ' ' || text[at - 1] == '\t')) {
                text.resize(at);  // a comment ("G#4" is a note)
                break;
            }
        }
        std::istringstream words(text);
        std::vector<std::string> w;
        for (std::string word; words >> word;) {
            w.push_back(word);
        }
        if (w.empty()) {
            continue;
        }
        const std::string& what = w[0];
        if (what == "song") {
            score.title.clear();
            for (size_t i = 1; i < w.size(); i++) {
                score.title += (i > 1 ? " " : "") + w[i];
            }
        } else if (what == "speed" && w.size() == 2) {
            if (!readInteger(w[1], 1, 255, &score.speed)) {
                fail(number, "speed runs from 1 to 255");
            }
        } else if (what == "tempo" && w.size() == 2) {
            if (!readInteger(w[1], 32, 255, &score.tempo)) {
                fail(number, "tempo runs from 32 to 255");
            }
        } else if (what == "sample" && w.size() >= 3) {
            Patch patch;
            patch.kind = w[2];
            if (!synth_knows(patch.kind)) {
                fail(number, "unknown kind " + patch.kind);
            }
            for (size_t i = 3; i < w.size(); i++) {
                size_t eq = w[i].find('=');
                if (eq == std::string::npos) {
                    fail(number, "expected KEY=VALUE: " + w[i]);
                }
                std::string key = w[i].substr(0, eq);
                double value;
                if (!readReal(w[i].substr(eq + 1), &value)) {
                    fail(number, "not a number: " + w[i]);
                }
                // Both size the sound's buffer.
                if (key == "length" && !(value > 0 && value <= 30)) {
                    fail(number, "a sample's length runs from above 0 to 30 seconds: " + w[i]);
                }
                if (key == "rate" && !(value >= 1000 && value <= 96000)) {
                    fail(number, "a sample's rate runs from 1000 to 96000 Hz: " + w[i]);
                }
                patch.settings[key] = value;
            }
            score.patches[w[1]] = patch;
        } else if (what == "voice" && w.size() == 5) {
            if (!score.patches.count(w[2])) {
                fail(number, "unknown sample " + w[2]);
            }
            int volume, pan;
            if (!readInteger(w[3], 0, 64, &volume) || !readInteger(w[4], 0, 64, &pan)) {
                fail(number, "volume and pan run from 0 to 64");
            }
            if (score.voices.size() >= kMaxChannels) {
                fail(number, "more than 64 voices");
            }
            score.voices.push_back({w[1], w[2], volume, pan, static_cast<int>(score.voices.size())});
        } else if (what == "group" && w.size() >= 3) {
            for (size_t i = 2; i < w.size(); i++) {
                bool known = false;
                for (const Voice& v : score.voices) {
                    known = known || v.name == w[i];
                }
                if (!known) {
                    fail(number, "unknown voice " + w[i]);
                }
            }
            score.groups[w[1]] = std::vector<std::string>(w.begin() + 2, w.end());
        } else if (what == "chord" && w.size() >= 3) {
            for (size_t i = 2; i < w.size(); i++) {
                int note = parseNote(w[i], number);
                if (note < 0) {
                    fail(number, "not a note: " + w[i]);
                }
                score.chords[w[1]].push_back(note);
            }
        } else if (what == "prog" && w.size() >= 3) {
            for (size_t i = 2; i < w.size(); i++) {
                if (!score.chords.count(w[i])) {
                    fail(number, "unknown chord " + w[i]);
                }
            }
            score.progs[w[1]] = std::vector<std::string>(w.begin() + 2, w.end());
        } else if (what == "line" && w.size() >= 4) {
            Line line{w[2], std::vector<std::string>(w.begin() + 3, w.end()), number};
            size_t n = line.tokens.size();
            if (n != 16 && n != 32 && n != 64 && n != 8 && n != 4) {
                fail(number, "a line has 4, 8, 16, 32 or 64 steps, not " + std::to_string(n));
            }
            score.lines[w[1]] = line;
        } else if (what == "echo" && w.size() == 5) {
            auto source = score.lines.find(w[3]);
            if (source == score.lines.end()) {
                fail(number, "unknown line " + w[3]);
            }
            Line line{w[2], source->second.tokens, number};
            int rows;
            if (!readInteger(w[4], 0, kRows - 1, &rows)) {
                fail(number, "an echo comes 0 to 63 rows later");
            }
            size_t n = line.tokens.size();
            size_t delay = static_cast<size_t>(rows) % n;
            std::rotate(line.tokens.begin(), line.tokens.begin() + static_cast<std::ptrdiff_t>(n - delay), line.tokens.end());
            score.lines[w[1]] = line;
        } else if (what == "order" && w.size() >= 3) {
            size_t dash = w[1].find('-');
            int first, last;
            if (!readInteger(w[1].substr(0, dash), 0, kMaxOrders - 1, &first) ||
                !readInteger(dash == std::string::npos ? w[1] : w[1].substr(dash + 1), first, kMaxOrders - 1, &last)) {
                fail(number, "orders run from 0 to 199, first to last");
            }
            Order order;
            order.prog = w[2];
            order.lineNumber = number;
            for (size_t i = 3; i < w.size(); i++) {
                size_t atSign = w[i].find('@');
                OrderPart part{w[i].substr(0, atSign), "", 100};
                if (atSign != std::string::npos) {
                    std::string mod = w[i].substr(atSign + 1);
                    if (mod == "in" || mod == "out") {
                        part.fade = mod;
                    } else if (!readInteger(mod, 0, 100, &part.percent)) {
                        fail(number, "a line in an order plays @in, @out or at 0 to 100 percent: " + w[i]);
                    }
                }
                order.parts.push_back(part);
            }
            for (int o = first; o <= last; o++) {
                score.orders[o] = order;
            }
        } else if (what == "at" && w.size() == 4) {
            size_t colon = w[1].find(':');
            if (colon == std::string::npos) {
                fail(number, "expected ORDER:ROW");
            }
            Event event{0, 0, w[2], w[3], number};
            if (!readInteger(w[1].substr(0, colon), 0, kMaxOrders - 1, &event.order) ||
                !readInteger(w[1].substr(colon + 1), 0, kRows - 1, &event.row)) {
                fail(number, "an event's order runs from 0 to 199, its row from 0 to 63");
            }
            score.events.push_back(event);
        } else {
            fail(number, "cannot read: " + text);
        }
    }
    return score;
}

// The module being built.
struct Builder {
    const Score& score;
    ItSong song;
    std::map<std::pair<std::string, int>, int> sampleIndex;  // (sample, note) -> 1..
    std::map<std::string, int> lastVolume;                    // per voice, for fades
    std::map<std::string, int> turn;                          // per group

    explicit Builder(const Score& s) : score(s) {}

    const Voice* voice(const std::string& name) const {
        for (const Voice& v : score.voices) {
            if (v.name == name) {
                return &v;
            }
        }
        return nullptr;
    }

    int sampleFor(const std::string& name, int note) {
        const Patch& patch = score.patches.at(name);
        if (!synth_isPitched(patch.kind)) {
            note = -1;
        }
        auto key = std::make_pair(name, note);
        auto found = sampleIndex.find(key);
        if (found != sampleIndex.end()) {
            return found->second;
        }
        if (song.samples.size() >= kMaxSamples) {
            fail(0, "more than 99 samples (notes of the pitched instruments count one each)");
        }
        std::vector<float> sound = synth_render(patch, note, 0.89);
        ItSample sample;
        sample.name = note < 0 ? name : name + " " + std::to_string(note);
        sample.c5speed = synth_rate(patch);
        for (float v : sound) {
            sample.data.push_back(static_cast<int16_t>(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f)));
        }
        song.samples.push_back(sample);
        int index = static_cast<int>(song.samples.size());
        sampleIndex[key] = index;
        return index;
    }

    ItCell& cell(ItPattern& pattern, int row, int channel) {
        return pattern.cells[static_cast<size_t>(row * song.channels + channel)];
    }

    // Puts one note (or cut) on a voice.
    void play(ItPattern& pattern, int row, const Voice& v, int note, int volume, double gain) {
        ItCell& c = cell(pattern, row, v.channel);
        if (note == kItNoteCut) {
            c.note = kItNoteCut;
            return;
        }
        c.note = kItMiddleC;
        c.sample = sampleFor(v.sample, note);
        lastVolume[v.name] = volume;
        c.volume = std::clamp(static_cast<int>(std::lround(volume * gain)), 0, 64);
    }

    // Reads a token's volume suffix; `fallback` without one.
    static int tokenVolume(const std::string& token, int fallback, int lineNumber) {
        size_t colon = token.find(':');
        if (colon == std::string::npos) {
            return fallback;
        }
        int volume;
        if (!readInteger(token.substr(colon + 1), 0, 64, &volume)) {
            fail(lineNumber, "a token's volume runs from 0 to 64: " + token);
        }
        return volume;
    }

    // `lineNumber`: the score line that holds the token.
    void place(ItPattern& pattern, int row, const std::string& target, const std::string& token,
               const std::vector<int>& chord, double gain, int lineNumber) {
        std::string head = token.substr(0, token.find(':'));
        if (head == "." || head.empty()) {
            return;
        }
        auto group = score.groups.find(target);
        if (group != score.groups.end()) {
            const std::vector<std::string>& members = group->second;
            size_t half = members.size() / 2;
            if (head == "c") {
                int t = turn[target]++ % 2;
                for (size_t i = 0; i < half; i++) {
                    const Voice* v = voice(members[t * half + i]);
                    if (i < chord.size()) {
                        play(pattern, row, *v, chord[i], tokenVolume(token, 64, lineNumber), gain);
                    }
                }
            } else if (head == "^") {
                for (const std::string& m : members) {
                    cell(pattern, row, voice(m)->channel).note = kItNoteCut;
                }
            } else {
                fail(lineNumber, "a group plays only c or ^: " + token);
            }
            return;
        }
        const Voice* v = voice(target);
        if (v == nullptr) {
            fail(lineNumber, "unknown voice " + target);
        }
        if (head == "^") {
            play(pattern, row, *v, kItNoteCut, 0, gain);
            return;
        }
        static const std::map<std::string, int> hits = {{"x", 48}, {"X", 64}, {"o", 28}, {",", 14}};
        auto hit = hits.find(head);
        if (hit != hits.end()) {
            play(pattern, row, *v, -1, tokenVolume(token, hit->second, lineNumber), gain);
            return;
        }
        int note = parseNote(head, lineNumber);
        if (note < 0 && head[0] >= '1' && head[0] <= '9' &&
            head.find_first_not_of("+-", 1) == std::string::npos) {
            size_t index = static_cast<size_t>(head[0] - '1');
            if (index >= chord.size()) {
                fail(lineNumber, "the chord has no note " + head);
            }
            note = chord[index];
            // Checked at every step, so that no run of octaves can overflow.
            for (size_t i = 1; i < head.size(); i++) {
                note = checkedNote(note + (head[i] == '+' ? 12 : -12), token, lineNumber);
            }
        }
        if (note < 0) {
            fail(lineNumber, "cannot play " + token);
        }
        play(pattern, row, *v, note, tokenVolume(token, 64, lineNumber), gain);
    }

    // The voices a line plays on.
    std::vector<const Voice*> voicesOf(const std::string& target) {
        std::vector<const Voice*> list;
        auto group = score.groups.find(target);
        if (group != score.groups.end()) {
            for (const std::string& m : group->second) {
                list.push_back(voice(m));
            }
        } else if (const Voice* v = voice(target)) {
            list.push_back(v);
        }
        return list;
    }

    ItPattern buildOrder(int index, const Order& order) {
        ItPattern pattern;
        pattern.cells.assign(static_cast<size_t>(kRows * song.channels), ItCell{});
        auto prog = score.progs.find(order.prog);
        if (prog == score.progs.end()) {
            fail(order.lineNumber, "order " + std::to_string(index) + ": unknown prog " + order.prog);
        }
        for (const OrderPart& part : order.parts) {
            auto found = score.lines.find(part.line);
            if (found == score.lines.end()) {
                fail(order.lineNumber, "order " + std::to_string(index) + ": unknown line " + part.line);
            }
            const Line& line = found->second;
            for (int row = 0; row < kRows; row++) {
                const std::vector<std::string>& bars = prog->second;
                const std::string& chordName = bars[static_cast<size_t>(row / kBarRows) % bars.size()];
                auto chord = score.chords.find(chordName);
                if (chord == score.chords.end()) {
                    fail(order.lineNumber, "unknown chord " + chordName);
                }
                double gain = part.percent / 100.0;
                if (part.fade == "in") {
                    gain = (row + 1) / 64.0;
                } else if (part.fade == "out") {
                    gain = (64 - row) / 64.0;
                }
                place(pattern, row, line.target, line.tokens[static_cast<size_t>(row) % line.tokens.size()],
                      chord->second, gain, line.lineNumber);
                // A fade also reaches notes that ring on: their volume is
                // set again every other row.
                if (!part.fade.empty() && row % 2 == 1) {
                    for (const Voice* v : voicesOf(line.target)) {
                        ItCell& c = cell(pattern, row, v->channel);
                        if (c.note < 0 && c.volume < 0 && lastVolume.count(v->name)) {
                            c.volume = std::clamp(static_cast<int>(std::lround(lastVolume[v->name] * gain)), 0, 64);
                        }
                    }
                }
            }
        }
        for (const Event& e : score.events) {
            if (e.order == index) {
                auto prog2 = score.progs.at(order.prog);
                const std::vector<int>& chord = score.chords.at(prog2[static_cast<size_t>(e.row / kBarRows) % prog2.size()]);
                place(pattern, e.row, e.voice, e.token, chord, 1.0, e.lineNumber);
            }
        }
        return pattern;
    }

    void build() {
        song.name = score.title;
        song.speed = score.speed;
        song.tempo = score.tempo;
        song.channels = static_cast<int>(score.voices.size());
        for (const Voice& v : score.voices) {
            song.channelPan.push_back(v.pan);
            song.channelVolume.push_back(v.volume);
        }
        if (score.orders.empty() || score.orders.rbegin()->first + 1 != static_cast<int>(score.orders.size())) {
            fail(0, "the orders must run from 0 without gaps");
        }
        for (const Event& e : score.events) {
            if (!score.orders.count(e.order)) {
                fail(e.lineNumber, "an event at order " + std::to_string(e.order) + ", which the score does not have");
            }
        }
        for (const auto& [index, order] : score.orders) {
            song.patterns.push_back(buildOrder(index, order));
            song.orders.push_back(index);
        }
    }
};

struct Loudness {
    int peak = 0;
    std::vector<double> orderRms;
};

// Plays the module as the intro's music kit does and measures it.
Loudness measure(const std::vector<uint8_t>& module, int orders) {
    Loudness result;
    result.orderRms.assign(static_cast<size_t>(orders), 0.0);
    std::vector<double> count(static_cast<size_t>(orders), 0.0);
    xmp_context context = xmp_create_context();
    if (xmp_load_module_from_memory(context, module.data(), static_cast<long>(module.size())) != 0) {
        std::fprintf(stderr, "composer: libxmp does not load the module\n");
        std::exit(1);
    }
    xmp_start_player(context, 44100, 0);
    xmp_set_player(context, XMP_PLAYER_INTERP, XMP_INTERP_SPLINE);
    xmp_set_player(context, XMP_PLAYER_MIX, 100);
    xmp_set_player(context, XMP_PLAYER_VOICES, 32);
    xmp_frame_info info;
    while (xmp_play_frame(context) == 0) {
        xmp_get_frame_info(context, &info);
        if (info.loop_count > 0) {
            break;
        }
        const int16_t* pcm = static_cast<const int16_t*>(info.buffer);
        int n = info.buffer_size / 2;
        for (int i = 0; i < n; i++) {
            result.peak = std::max(result.peak, std::abs(static_cast<int>(pcm[i])));
            if (info.pos < orders) {
                result.orderRms[static_cast<size_t>(info.pos)] += static_cast<double>(pcm[i]) * pcm[i];
                count[static_cast<size_t>(info.pos)] += 1;
            }
        }
    }
    xmp_end_player(context);
    xmp_release_module(context);
    xmp_free_context(context);
    for (size_t i = 0; i < result.orderRms.size(); i++) {
        result.orderRms[i] = count[i] > 0 ? std::sqrt(result.orderRms[i] / count[i]) : 0.0;
    }
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    bool verbose = argc == 4 && std::string(argv[1]) == "-v";
    if (argc != 3 && !verbose) {
        std::fprintf(stderr, "usage: composer [-v] SCORE OUTPUT.it\n");
        return 2;
    }
    argv += verbose ? 1 : 0;
    Score score = readScore(argv[1]);
    Builder builder(score);
    builder.build();
    int orders = static_cast<int>(builder.song.orders.size());

    // Loudest moment just below full scale (global volume 0..128).
    Loudness loud = measure(it_write(builder.song), orders);
    if (loud.peak > 0) {
        double target = 0.84 * 32767.0;
        builder.song.globalVolume = std::clamp(static_cast<int>(128.0 * target / loud.peak), 1, 128);
    }
    std::vector<uint8_t> module = it_write(builder.song);
    Loudness final = measure(module, orders);
    std::fprintf(stderr, "composer: %d orders, %zu samples, %zu bytes, global volume %d, peak %.1f dBFS\n", orders,
                 builder.song.samples.size(), module.size(), builder.song.globalVolume,
                 20.0 * std::log10(std::max(final.peak, 1) / 32768.0));
    for (int i = 0; verbose && i < orders; i++) {
        std::fprintf(stderr, "  order %2d  rms %6.1f dBFS\n", i,
                     20.0 * std::log10(std::max(final.orderRms[static_cast<size_t>(i)], 1.0) / 32768.0));
    }
    if (int error = output_write(argv[2], module.data(), module.size())) {
        std::fprintf(stderr, "composer: cannot write %s: %s\n", argv[2], std::strerror(error));
        return 1;
    }
    return 0;
}
