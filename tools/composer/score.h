// The composer's score reader: the score file read line by line into the
// records the module is built from, every number checked against its range
// as it is read.  The format is described at the top of composer.cpp.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "synth.h"

constexpr int kRows = 64;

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

// Reads the score at `path` into *score.  False at the first fault, with
// *fault telling it in one line: "PATH:LINE: what is wrong", or "cannot
// read PATH".
bool score_read(const char* path, Score* score, std::string* fault);
// One line for a fault of the score at `path`; line 0 is the whole score.
std::string score_fault(const char* path, int lineNumber, const std::string& message);

// The whole of `text` as a decimal integer from `low` to `high`.
bool score_readInteger(const std::string& text, long low, long high, int* value);
// A note name's MIDI note ("C4" is 60): -1 when the text is no note name,
// -2 with *fault told when it names one outside MIDI 0 to 127.
int score_parseNote(const std::string& text, std::string* fault);
// `note`, or -2 with *fault told when it is outside MIDI 0 to 127; `token`
// is what reached it.
int score_checkedNote(int note, const std::string& token, std::string* fault);
