// The show's texts as captions and its scenes as chapters, timed on the
// module as the show sees it: the sample at which the music kit first plays
// each row, and the 70 Hz refresh, counted from the music's start, at which
// the show first reads a position.  The captions tool writes them as WebVTT
// files; a recorded run hands them to its recording.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr int64_t kRefreshes = 70;  // a second

struct RowTimes {
    int32_t rate = 0;                  // the kit's mixing rate, Hz
    std::vector<int64_t> firstSample;  // by linear row; -1: a row never played
};

// Plays the module (a file, or its bytes) with libxmp at the kit's default
// mixing rate up to the end of the song; 0, or -1 when it cannot be read or
// played.
int captions_readModule(const char* path, RowTimes* times);
int captions_timeModule(const void* data, size_t size, RowTimes* times);

// The first refresh at which the music heard is at linear row `row` or
// later; -1 when the music never gets there.
int64_t captions_firstRefresh(const RowTimes& times, int32_t row);

// A text on screen from refresh `start` to the first refresh that no longer
// shows it, `end`: code page 437, lines ended by \n.
struct Caption {
    int64_t start, end;
    std::string text;
};

// After the program, a recording holds its last screen for the default
// PC_VIDEO_HOLD: the closing text runs on for it.
constexpr int64_t kCaptionHoldSeconds = 4;

// Every text the show puts on screen in `language`, in order: the title,
// each word of the particle field, each group of information lines, the
// closing text.  `textColour` is the colour (6-bit red, green, blue) the
// closing fade brings the closing text to: the text screen's light grey.
std::vector<Caption> captions_make(const RowTimes& times, int language, const uint8_t textColour[3]);

// The scenes as chapters: each from the first picture of its scene, named in
// English; the last, the closing text, ends with its caption.
struct Chapter {
    int64_t start, end;
    const char* title;
};
std::vector<Chapter> captions_chapters(const RowTimes& times, const uint8_t textColour[3]);

// A recorded run's captions: at the program's start, before its first
// picture and while the text screen is on, captions_announce tells the
// recording they will come and keeps the text screen's light grey; once the
// language is chosen and the archive open, captions_give hands the recording
// the captions of the four languages, `language`'s the default, and the
// chapters, timed on the module `moduleName`.  Neither does anything in a
// run that is not recorded.
void captions_announce(void);
void captions_give(const char* moduleName, int language);
// The show is over, played through or cut short by a key: its texts end,
// and the closing text follows as it follows the music's end.
void captions_end(void);
