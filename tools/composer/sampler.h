// The samples of the tracker's instruments: the notes an instrument plays
// split into ranges of at most an octave, one sample each made at the
// range's middle note and played at the others by the tracker's pitch;
// sounds that hold are looped where they hold, with a volume envelope that
// gives back the sound's own course in time.
#pragma once

#include <set>
#include <utility>
#include <vector>

#include "itfile.h"
#include "synth.h"

constexpr int kRangeNotes = 13;  // notes a sample plays, at most six from its own

// The ranges [first, last] that cover `notes`, lowest first.
std::vector<std::pair<int, int>> sampler_ranges(const std::set<int>& notes);

struct Sampled {
    ItSample sample;
    std::vector<ItEnvelopeNode> envelope;  // empty when the sample is not looped
};

// The sample of `patch` made at MIDI note `note` (any note for an unpitched
// one), to be written `written` notes away from the note it sounds;
// `tickSeconds` is the length of the song's tick, the envelope's unit.
Sampled sampler_make(const Patch& patch, int note, int written, double tickSeconds);
