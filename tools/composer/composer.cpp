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
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "itfile.h"
#include "pc/machine/output.h"
#include "score.h"
#include "synth.h"

namespace {

constexpr int kBarRows = 16;
constexpr int kMaxSamples = 99;  // sample numbers 1..99 in the module format

// The score being built, named by every fault.
const char* scorePath = "";

// A fault found while building; line 0 is the whole score.
[[noreturn]] void fail(int lineNumber, const std::string& message) {
    std::fprintf(stderr, "composer: %s\n", score_fault(scorePath, lineNumber, message).c_str());
    std::exit(1);
}

// A note for the token, or the fault that `found` (a result of the score's
// note functions) tells.
int playable(int found, const std::string& problem, int lineNumber) {
    if (found == -2) {
        fail(lineNumber, problem);
    }
    return found;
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
        if (!score_readInteger(token.substr(colon + 1), 0, 64, &volume)) {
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
        std::string problem;
        int note = playable(score_parseNote(head, &problem), problem, lineNumber);
        if (note < 0 && head[0] >= '1' && head[0] <= '9' &&
            head.find_first_not_of("+-", 1) == std::string::npos) {
            size_t index = static_cast<size_t>(head[0] - '1');
            if (index >= chord.size()) {
                fail(lineNumber, "the chord has no note " + head);
            }
            note = chord[index];
            // Checked at every step, so that no run of octaves can overflow.
            for (size_t i = 1; i < head.size(); i++) {
                note = playable(score_checkedNote(note + (head[i] == '+' ? 12 : -12), token, &problem), problem, lineNumber);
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
    output_start();
    bool verbose = argc == 4 && std::string(argv[1]) == "-v";
    if (argc != 3 && !verbose) {
        std::fprintf(stderr, "usage: composer [-v] SCORE OUTPUT.it\n");
        return 2;
    }
    argv += verbose ? 1 : 0;
    scorePath = argv[1];
    Score score;
    std::string fault;
    if (!score_read(argv[1], &score, &fault)) {
        std::fprintf(stderr, "composer: %s\n", fault.c_str());
        return 1;
    }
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
