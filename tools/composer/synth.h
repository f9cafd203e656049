// The composer's instruments: each sound is synthesised into a sample; a
// pitched instrument's sample is made at one note and played at the others.
#pragma once

#include <map>
#include <string>
#include <vector>

// An instrument of the score: its kind and its settings (key=value).
struct Patch {
    std::string kind;                       // kick, snare, clap, hat, openhat,
                                            // crash, stab, bass, pad, lead,
                                            // pluck, bell, riser, boom
    std::map<std::string, double> settings;
    double get(const std::string& key, double fallback) const;
};

// True for kinds whose sample depends on the note played.
bool synth_isPitched(const std::string& kind);
// Known kind?
bool synth_knows(const std::string& kind);

// The sample rate of a patch's sound: its "rate" setting, else 44100 Hz.
int synth_rate(const Patch& patch);
// Where a sound holds steady enough to loop: from `start` seconds on, over
// about `length` seconds; length 0 for sounds that never hold.
struct Hold {
    double start = 0;
    double length = 0;
};
Hold synth_hold(const Patch& patch);
// The sound of `patch` at MIDI note `note` (ignored by unpitched kinds), as
// samples in -1..1 at synth_rate, peak-normalised to `peak`.
std::vector<float> synth_render(const Patch& patch, int note, double peak);
