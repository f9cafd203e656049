// Writes an Impulse Tracker module (format 2.14, instruments mode): the IMPM
// header with the order list, the IMPI instruments with their note-to-sample
// tables and volume envelopes, the IMPS sample headers and 16-bit sample
// data, and packed patterns.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int kItNoteCut = 254;
constexpr int kItNoteOff = 255;
constexpr int kItMiddleC = 60;  // C-5, played at the sample's C5Speed

constexpr int kItNotes = 120;           // C-0 .. B-9
constexpr int kItEnvelopeNodes = 25;

struct ItCell {
    int note = -1;        // 0..119, kItNoteCut, kItNoteOff; -1 none
    int instrument = 0;   // 1..; 0 none
    int volume = -1;   // volume column 0..64; -1 none
    int command = 0;   // effect letter as 1..26 (A = 1); 0 none
    int parameter = 0;
};

struct ItPattern {
    int rows = 64;
    std::vector<ItCell> cells;  // rows x channels, row after row
};

struct ItSample {
    std::string name;
    std::vector<int16_t> data;
    int c5speed = 44100;
    int volume = 64;
    int loopBegin = 0;  // a forward loop over [loopBegin, loopEnd) when loopEnd > 0
    int loopEnd = 0;
};

struct ItEnvelopeNode {
    int tick;   // 0..9999
    int value;  // 0..64
};

struct ItInstrument {
    std::string name;
    int note[kItNotes];    // the note each note plays, 0..119
    int sample[kItNotes];  // and the sample, 1..; 0 none
    std::vector<ItEnvelopeNode> volume;  // none: the sample's own level throughout
};

struct ItSong {
    std::string name;
    int speed = 6;
    int tempo = 125;
    int globalVolume = 128;
    int mixVolume = 64;
    int channels = 0;
    std::vector<int> channelPan;     // 0..64 per used channel
    std::vector<int> channelVolume;  // 0..64
    std::vector<int> orders;         // pattern numbers
    std::vector<ItInstrument> instruments;
    std::vector<ItSample> samples;
    std::vector<ItPattern> patterns;
};

std::vector<uint8_t> it_write(const ItSong& song);
