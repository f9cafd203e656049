// The module's timing as the show sees it: the sample at which the music kit
// first plays each row, and the 70 Hz refresh, counted from the music's
// start, at which the show first reads a position.  The captions tool times
// its cues on it; the captions test places its pictures with it.
#pragma once

#include <cstdint>
#include <vector>

constexpr int64_t kRefreshes = 70;  // a second

struct RowTimes {
    int32_t rate = 0;                  // the kit's mixing rate, Hz
    std::vector<int64_t> firstSample;  // by linear row; -1: a row never played
};

// Plays the module file with libxmp at the kit's default mixing rate up to
// the end of the song; 0, or -1 when it cannot be read or played.
int captions_readModule(const char* path, RowTimes* times);

// The first refresh at which the music heard is at linear row `row` or
// later; -1 when the music never gets there.
int64_t captions_firstRefresh(const RowTimes& times, int32_t row);
