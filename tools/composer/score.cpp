// Reading the composer's score.
#include "score.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

// Turns the text score into a Score, one line at a time: the first word of a line picks the kind
// of record, and the words after it are parsed into that record. The small parsers report failure
// by false or a negative note, and score_read turns that into a message with path and line and
// stops there, leaving in the caller's Score what the lines above had filled in. Samples, voices,
// chords and the source of an echo must stand above the line that names them. A line's target and
// the names used by orders and events are stored without a lookup.
std::string score_fault(const char* path, int lineNumber, const std::string& message) {
    std::string where = path;
    if (lineNumber > 0) where += ":" + std::to_string(lineNumber);
    return where + ": " + message;
}

// The whole of `text` as a decimal integer from `low` to `high`.
bool score_readInteger(const std::string& text, long low, long high, int* value) {
    // strtol would skip leading white space and accept an empty string as 0, so both are turned
    // away first.
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) {
        return false;
    }
    // strtol sets errno only on overflow and never clears it, so an old ERANGE would otherwise
    // reject a good number.
    errno = 0;
    char* end = nullptr;
    long number = std::strtol(text.c_str(), &end, 10);
    // `end` stops at the first character that is no digit, so "12x" fails here. *value is written
    // only on success, which lets callers keep a default in it.
    if (*end != '\0' || errno == ERANGE || number < low || number > high) {
        return false;
    }
    *value = static_cast<int>(number);
    return true;
}

// The whole of `text` as a finite number.
static bool readReal(const std::string& text, double* value) {
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) {
        return false;
    }
    char* end = nullptr;
    double number = std::strtod(text.c_str(), &end);
    // strtod also reads "inf" and "nan", and gives infinity for a number too large for a double;
    // isfinite refuses all three.
    if (*end != '\0' || !std::isfinite(number)) {
        return false;
    }
    *value = number;
    return true;
}

constexpr int kLowestNote = 0;     // C-1, below the lowest name (Cb0 is 11)
constexpr int kHighestNote = 127;  // G9

// A note the score names or reaches by octaves must be a MIDI note.
int score_checkedNote(int note, const std::string& token, std::string* fault) {
    // -2 stays apart from the -1 of score_parseNote: -1 leaves a caller free to read the text as
    // something else, -2 is a fault with its message already in *fault.
    if (note < kLowestNote || note > kHighestNote) {
        *fault = "notes are MIDI 0 to 127 (C-1 to G9): " + token;
        return -2;
    }
    return note;
}

int score_parseNote(const std::string& text, std::string* fault) {
    // Semitones above C, since octave numbers change at C and not at A: A is 9, B is 11, C is 0.
    static const int letters[7] = {9, 11, 0, 2, 4, 5, 7};  // A..G
    if (text.size() < 2 || text[0] < 'A' || text[0] > 'G') {
        return -1;
    }
    // An accidental may carry the note out of its octave, and the sum at the end still comes out
    // right: "Cb4" is 5 * 12 - 1 = 59, the same as "B3", and "B#3" is 4 * 12 + 12 = 60, the same
    // as "C4".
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
    // Only digits count as an octave, so "A#" and "C-1" are no note names (-1), while "C10" is one
    // out of range (-2).
    if (octaveText.empty() || octaveText.find_first_not_of("0123456789") != std::string::npos) {
        return -1;
    }
    int octave;
    if (!score_readInteger(octaveText, 0, 9, &octave)) {
        *fault = "notes are MIDI 0 to 127 (C-1 to G9): " + text;
        return -2;
    }
    // Octave 9 reaches past the top of MIDI: "G9" is 10 * 12 + 7 = 127 and passes, "G#9" is 128
    // and gives -2.
    return score_checkedNote((octave + 1) * 12 + note, text, fault);
}

bool score_read(const char* path, Score* read, std::string* fault) {
    std::ifstream in(path);
    if (!in) {
        *fault = std::string("cannot read ") + path;
        return false;
    }
    // Every fault ends the reading with its line.
    auto failed = [&](int lineNumber, const std::string& message) {
        *fault = score_fault(path, lineNumber, message);
        return false;
    };
    // The caller's object is filled in place, so settings the score leaves out keep the defaults
    // they came with.
    Score& score = *read;
    std::string text;
    int number = 0;
    while (std::getline(in, text)) {
        number++;
        for (size_t at = 0; at < text.size(); at++) {
            // A # opens a comment only at the start of the line or after a blank.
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
                // The title is put together again from its words, so a run of blanks within it
                // becomes one space.
                score.title += (i > 1 ? " " : "") + w[i];
            }
        } else if (what == "speed" && w.size() == 2) {
            if (!score_readInteger(w[1], 1, 255, &score.speed)) {
                return failed(number, "speed runs from 1 to 255");
            }
        } else if (what == "tempo" && w.size() == 2) {
            if (!score_readInteger(w[1], 32, 255, &score.tempo)) {
                return failed(number, "tempo runs from 32 to 255");
            }
        } else if (what == "sample" && w.size() >= 3) {
            Patch patch;
            patch.kind = w[2];
            if (!synth_knows(patch.kind)) {
                return failed(number, "unknown kind " + patch.kind);
            }
            for (size_t i = 3; i < w.size(); i++) {
                size_t eq = w[i].find('=');
                if (eq == std::string::npos) {
                    return failed(number, "expected KEY=VALUE: " + w[i]);
                }
                std::string key = w[i].substr(0, eq);
                double value;
                // Only the first = splits the word, so "a=b=1" has the key "a" and fails here on
                // "b=1".
                if (!readReal(w[i].substr(eq + 1), &value)) {
                    return failed(number, "not a number: " + w[i]);
                }
                // Both size the sound's buffer.
                if (key == "length" && !(value > 0 && value <= 30)) {
                    return failed(number, "a sample's length runs from above 0 to 30 seconds: " + w[i]);
                }
                if (key == "rate" && !(value >= 1000 && value <= 96000)) {
                    return failed(number, "a sample's rate runs from 1000 to 96000 Hz: " + w[i]);
                }
                patch.settings[key] = value;
            }
            // Stored after all its settings have passed; a second sample of the same name replaces
            // the first.
            score.patches[w[1]] = patch;
        } else if (what == "voice" && w.size() == 5) {
            if (!score.patches.count(w[2])) {
                return failed(number, "unknown sample " + w[2]);
            }
            int volume, pan;
            if (!score_readInteger(w[3], 0, 64, &volume) || !score_readInteger(w[4], 0, 64, &pan)) {
                return failed(number, "volume and pan run from 0 to 64");
            }
            // Tested before the push: with 64 voices held, the next one is refused, so channels
            // stay within 0 to 63.
            if (score.voices.size() >= kMaxChannels) {
                return failed(number, "more than 64 voices");
            }
            // The channel is the count of voices before this one, so it equals the voice's index
            // in the vector; reordering or removing entries would break that.
            score.voices.push_back({w[1], w[2], volume, pan, static_cast<int>(score.voices.size())});
        } else if (what == "group" && w.size() >= 3) {
            for (size_t i = 2; i < w.size(); i++) {
                bool known = false;
                for (const Voice& v : score.voices) {
                    known = known || v.name == w[i];
                }
                if (!known) {
                    return failed(number, "unknown voice " + w[i]);
                }
            }
            score.groups[w[1]] = std::vector<std::string>(w.begin() + 2, w.end());
        } else if (what == "chord" && w.size() >= 3) {
            for (size_t i = 2; i < w.size(); i++) {
                std::string problem;
                int note = score_parseNote(w[i], &problem);
                if (note == -2) {
                    return failed(number, problem);
                }
                if (note < 0) {
                    return failed(number, "not a note: " + w[i]);
                }
                // Notes are added one by one in the order written, and a later chord line with the
                // same name adds to the notes already there.
                score.chords[w[1]].push_back(note);
            }
        } else if (what == "prog" && w.size() >= 3) {
            for (size_t i = 2; i < w.size(); i++) {
                if (!score.chords.count(w[i])) {
                    return failed(number, "unknown chord " + w[i]);
                }
            }
            score.progs[w[1]] = std::vector<std::string>(w.begin() + 2, w.end());
        } else if (what == "line" && w.size() >= 4) {
            Line line{w[2], std::vector<std::string>(w.begin() + 3, w.end()), number};
            size_t n = line.tokens.size();
            if (n != 16 && n != 32 && n != 64 && n != 8 && n != 4) {
                return failed(number, "a line has 4, 8, 16, 32 or 64 steps, not " + std::to_string(n));
            }
            score.lines[w[1]] = line;
        } else if (what == "echo" && w.size() == 5) {
            auto source = score.lines.find(w[3]);
            if (source == score.lines.end()) {
                return failed(number, "unknown line " + w[3]);
            }
            // The tokens are copied, so the source line stays as it is, and giving that name a new
            // line further down does not change the echo.
            Line line{w[2], source->second.tokens, number};
            int rows;
            if (!score_readInteger(w[4], 0, kRows - 1, &rows)) {
                return failed(number, "an echo comes 0 to 63 rows later");
            }
            size_t n = line.tokens.size();
            // Wraps long delays round the line: 20 on a line of 16 steps moves it by 4.
            size_t delay = static_cast<size_t>(rows) % n;
            // Brings the last `delay` tokens to the front. With 16 tokens and a delay of 3 the
            // rotation starts at token 13, so the order becomes 13, 14, 15, 0, 1 and so on, and
            // token 0 lands on step 3. A delay of 0 rotates at the end and changes nothing.
            std::rotate(line.tokens.begin(), line.tokens.begin() + static_cast<std::ptrdiff_t>(n - delay), line.tokens.end());
            score.lines[w[1]] = line;
        } else if (what == "order" && w.size() >= 3) {
            size_t dash = w[1].find('-');
            int first, last;
            // "4-7" gives 4 and 7; a lone "4" has no dash and serves as both ends. `first` is the
            // lower limit for `last`, so "7-4" is refused; the || matters, as `first` has a value
            // only once its own reading succeeded.
            if (!score_readInteger(w[1].substr(0, dash), 0, kMaxOrders - 1, &first) ||
                !score_readInteger(dash == std::string::npos ? w[1] : w[1].substr(dash + 1), first, kMaxOrders - 1, &last)) {
                return failed(number, "orders run from 0 to 199, first to last");
            }
            Order order;
            order.prog = w[2];
            order.lineNumber = number;
            for (size_t i = 3; i < w.size(); i++) {
                size_t atSign = w[i].find('@');
                // A part without @ plays at 100 percent, and a fade leaves the percent at 100 too:
                // "x@in" is fade "in", percent 100, while "x@40" is no fade, percent 40. "x@"
                // fails, because an empty number is refused.
                OrderPart part{w[i].substr(0, atSign), "", 100};
                if (atSign != std::string::npos) {
                    std::string mod = w[i].substr(atSign + 1);
                    if (mod == "in" || mod == "out") {
                        part.fade = mod;
                    } else if (!score_readInteger(mod, 0, 100, &part.percent)) {
                        return failed(number, "a line in an order plays @in, @out or at 0 to 100 percent: " + w[i]);
                    }
                }
                order.parts.push_back(part);
            }
            for (int o = first; o <= last; o++) {
                // Each order in the range gets its own copy, so a later order line can replace one
                // of them and leave its neighbours.
                score.orders[o] = order;
            }
        } else if (what == "at" && w.size() == 4) {
            size_t colon = w[1].find(':');
            if (colon == std::string::npos) {
                return failed(number, "expected ORDER:ROW");
            }
            Event event{0, 0, w[2], w[3], number};
            if (!score_readInteger(w[1].substr(0, colon), 0, kMaxOrders - 1, &event.order) ||
                !score_readInteger(w[1].substr(colon + 1), 0, kRows - 1, &event.row)) {
                return failed(number, "an event's order runs from 0 to 199, its row from 0 to 63");
            }
            score.events.push_back(event);
        } else {
            // Also reached by a known first word with the wrong number of words, such as "speed"
            // alone; the text shown has lost its comment by now.
            return failed(number, "cannot read: " + text);
        }
    }
    return true;
}
