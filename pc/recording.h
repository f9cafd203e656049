// What a recording of the run (PC_VIDEO) carries beyond the screen and the
// sound: a program's texts as subtitle tracks, one a language, and its
// chapters.  Times are 70 Hz refreshes counted from the start of the music
// the kit plays; the recording places them by the time that music starts.
#pragma once

#include <cstdint>

// A text from refresh `start` up to, not including, refresh `end`: code
// page 437, lines ended by \n.
struct RecordingCue {
    int64_t start, end;
    const char* text;
};
// A language's cues, in order; `language` its ISO 639-2 code (the
// terminological form, as "eus" and "fra").
struct RecordingTrack {
    const char* language;
    const RecordingCue* cues;
    int count;
};
struct RecordingChapter {
    int64_t start, end;
    const char* title;
};

// Whether the run is recorded.
bool recording_active(void);
// Before the program's first picture: its captions will follow, and the
// file's start waits for them and the music's start.
void recording_captionsFollow(void);
// The tracks (track `defaultTrack` the one a player shows) and the chapters,
// once, before the music starts.  Everything is copied.
void recording_setCaptions(const RecordingTrack* tracks, int trackCount, int defaultTrack,
                           const RecordingChapter* chapters, int chapterCount);
// The program's texts end at the refresh that begins next (its show is over,
// played through or cut short): the cues on screen end here, later ones are
// dropped, and the `count` cues of `last` (one a track, in the tracks'
// order), timed from this refresh, follow.
void recording_captionsEnd(const RecordingCue* last, int count);
