// Writes an Impulse Tracker module (format 2.14, samples mode): the IMPM
// header with the order list, the IMPS sample headers and 16-bit sample
// data, and packed patterns.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int kItNoteCut = 254;
constexpr int kItNoteOff = 255;
constexpr int kItMiddleC = 60;  // C-5, played at the sample's C5Speed

struct ItCell {
    int note = -1;     // 0..119, kItNoteCut, kItNoteOff; -1 none
    int sample = 0;    // 1..; 0 none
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
    std::vector<ItSample> samples;
    std::vector<ItPattern> patterns;
};

std::vector<uint8_t> it_write(const ItSong& song);
