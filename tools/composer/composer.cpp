// composer [-v] SCORE OUTPUT.it
//
// Reads a score and writes an Impulse Tracker module whose samples it
// synthesises itself.  Every order is one 64-row pattern of four bars of
// sixteen rows.  The score is a text file of lines; '#' at the start of a word starts a
// comment.
//
//   song TITLE...                   the module's name
//   speed N / tempo N               initial speed (ticks a row) and tempo
//   sample NAME KIND [KEY=VALUE...] an instrument (see synth.h for kinds)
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
//   echo NAME VOICE LINE ROWS       LINE again on VOICE, ROWS later
//   order FIRST[-LAST] PROG LINE[@MOD]...
//                                   what the orders play; MOD is "in" (fade
//                                   in over the order), "out" (fade out) or
//                                   a volume in percent
//   at ORDER:ROW VOICE TOKEN        one event on top of the orders' lines
//
// Tokens: "." nothing; "x" hit (volume 48), "X" accent (64), "o" soft (28),
// "," ghost (14); a note name "A4", "C#5", "Eb3"; "1".."4" a note of the
// bar's chord, "+" or "-" after it an octave up or down; "c" the whole
// chord (on a group); "^" cut.  ":VV" after a token sets its volume.
//
// The module is rendered once with libxmp to set its global volume so that
// the loudest moment peaks just below full scale.

#include <xmp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "itfile.h"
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

struct Line {
    std::string target;  // voice or group
    std::vector<std::string> tokens;
};

struct OrderPart {
    std::string line;
    std::string mod;
};

struct Order {
    std::string prog;
    std::vector<OrderPart> parts;
};

struct Event {
    int order, row;
    std::string voice, token;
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

// Line 0: a fault found while building, after the score was read.
[[noreturn]] void fail(int lineNumber, const std::string& message) {
    if (lineNumber > 0) {
        std::fprintf(stderr, "composer: score line %d: %s\n", lineNumber, message.c_str());
    } else {
        std::fprintf(stderr, "composer: %s\n", message.c_str());
    }
    std::exit(1);
}

bool inRange(int value, int low, int high) {
    return value >= low && value <= high;
}

// "C4" is MIDI 60; -1 when the text is no note name.
int parseNote(const std::string& text) {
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
    if (at >= text.size() || text[at] < '0' || text[at] > '9') {
        return -1;
    }
    int octave = std::atoi(text.c_str() + at);
    return (octave + 1) * 12 + note;
}

Score readScore(const char* path) {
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
            score.speed = std::atoi(w[1].c_str());
        } else if (what == "tempo" && w.size() == 2) {
            score.tempo = std::atoi(w[1].c_str());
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
                patch.settings[w[i].substr(0, eq)] = std::atof(w[i].c_str() + eq + 1);
            }
            score.patches[w[1]] = patch;
        } else if (what == "voice" && w.size() == 5) {
            if (!score.patches.count(w[2])) {
                fail(number, "unknown sample " + w[2]);
            }
            int volume = std::atoi(w[3].c_str()), pan = std::atoi(w[4].c_str());
            if (!inRange(volume, 0, 64) || !inRange(pan, 0, 64)) {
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
                int note = parseNote(w[i]);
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
            Line line{w[2], std::vector<std::string>(w.begin() + 3, w.end())};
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
            Line line{w[2], source->second.tokens};
            size_t n = line.tokens.size();
            size_t delay = static_cast<size_t>(std::atoi(w[4].c_str())) % n;
            std::rotate(line.tokens.begin(), line.tokens.begin() + static_cast<std::ptrdiff_t>(n - delay), line.tokens.end());
            score.lines[w[1]] = line;
        } else if (what == "order" && w.size() >= 3) {
            int first = std::atoi(w[1].c_str());
            size_t dash = w[1].find('-');
            int last = dash == std::string::npos ? first : std::atoi(w[1].c_str() + dash + 1);
            if (!inRange(first, 0, kMaxOrders - 1) || !inRange(last, first, kMaxOrders - 1)) {
                fail(number, "orders run from 0 to 199, first to last");
            }
            Order order;
            order.prog = w[2];
            for (size_t i = 3; i < w.size(); i++) {
                size_t atSign = w[i].find('@');
                order.parts.push_back({w[i].substr(0, atSign), atSign == std::string::npos ? "" : w[i].substr(atSign + 1)});
            }
            for (int o = first; o <= last; o++) {
                score.orders[o] = order;
            }
        } else if (what == "at" && w.size() == 4) {
            size_t colon = w[1].find(':');
            if (colon == std::string::npos) {
                fail(number, "expected ORDER:ROW");
            }
            Event event{std::atoi(w[1].c_str()), std::atoi(w[1].c_str() + colon + 1), w[2], w[3]};
            if (!inRange(event.order, 0, kMaxOrders - 1) || !inRange(event.row, 0, kRows - 1)) {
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
    static int tokenVolume(const std::string& token, int fallback) {
        size_t colon = token.find(':');
        return colon == std::string::npos ? fallback : std::atoi(token.c_str() + colon + 1);
    }

    void place(ItPattern& pattern, int row, const std::string& target, const std::string& token,
               const std::vector<int>& chord, double gain, int lineNumberHint) {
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
                        play(pattern, row, *v, chord[i], tokenVolume(token, 64), gain);
                    }
                }
            } else if (head == "^") {
                for (const std::string& m : members) {
                    cell(pattern, row, voice(m)->channel).note = kItNoteCut;
                }
            } else {
                fail(lineNumberHint, "a group plays only c or ^: " + token);
            }
            return;
        }
        const Voice* v = voice(target);
        if (v == nullptr) {
            fail(lineNumberHint, "unknown voice " + target);
        }
        if (head == "^") {
            play(pattern, row, *v, kItNoteCut, 0, gain);
            return;
        }
        static const std::map<std::string, int> hits = {{"x", 48}, {"X", 64}, {"o", 28}, {",", 14}};
        auto hit = hits.find(head);
        if (hit != hits.end()) {
            play(pattern, row, *v, -1, tokenVolume(token, hit->second), gain);
            return;
        }
        int note = parseNote(head);
        if (note < 0 && head[0] >= '1' && head[0] <= '9') {
            size_t index = static_cast<size_t>(head[0] - '1');
            if (index >= chord.size()) {
                fail(lineNumberHint, "the chord has no note " + head);
            }
            note = chord[index];
            for (size_t i = 1; i < head.size(); i++) {
                note += head[i] == '+' ? 12 : head[i] == '-' ? -12 : 0;
            }
        }
        if (note < 0) {
            fail(lineNumberHint, "cannot play " + token);
        }
        play(pattern, row, *v, note, tokenVolume(token, 64), gain);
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
            fail(0, "order " + std::to_string(index) + ": unknown prog " + order.prog);
        }
        for (const OrderPart& part : order.parts) {
            auto found = score.lines.find(part.line);
            if (found == score.lines.end()) {
                fail(0, "order " + std::to_string(index) + ": unknown line " + part.line);
            }
            const Line& line = found->second;
            for (int row = 0; row < kRows; row++) {
                const std::vector<std::string>& bars = prog->second;
                const std::string& chordName = bars[static_cast<size_t>(row / kBarRows) % bars.size()];
                auto chord = score.chords.find(chordName);
                if (chord == score.chords.end()) {
                    fail(0, "unknown chord " + chordName);
                }
                double gain = 1.0;
                if (part.mod == "in") {
                    gain = (row + 1) / 64.0;
                } else if (part.mod == "out") {
                    gain = (64 - row) / 64.0;
                } else if (!part.mod.empty()) {
                    gain = std::atof(part.mod.c_str()) / 100.0;
                }
                place(pattern, row, line.target, line.tokens[static_cast<size_t>(row) % line.tokens.size()],
                      chord->second, gain, 0);
                // A fade also reaches notes that ring on: their volume is
                // set again every other row.
                if ((part.mod == "in" || part.mod == "out") && row % 2 == 1) {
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
                place(pattern, e.row, e.voice, e.token, chord, 1.0, 0);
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
                fail(0, "an event at order " + std::to_string(e.order) + ", which the score does not have");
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
    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(module.data()), static_cast<std::streamsize>(module.size()));
    if (!out) {
        std::fprintf(stderr, "composer: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
