// Between the stand-in PC and its recorder module (qb7-video.so), which
// alone links FFmpeg's libraries: the PC loads the module only when a run
// is recorded.  Plain C types, so the two sides need share nothing else.
#pragma once

#include <cstddef>
#include <cstdint>

enum VideoQuality { kVideoHigh, kVideoLossless, kVideoSmall };

struct VideoOptions {
    const char* path;    // the name given, for the format and the messages
    // The file, open for writing (under a temporary name beside the one
    // given, or a device in place): the module writes it and leaves its
    // closing to the caller.
    int fd;
    int width, height;   // the frame size, even numbers
    int rate;            // frames a second, 1..70
    int quality;         // VideoQuality
};

// A program's captions: times are microseconds from the music's start, the
// texts UTF-8 lines each ended by \n, `webvtt` the same as a WebVTT cue's
// payload.
struct VideoCue {
    int64_t start, end;
    const char* text;
    const char* webvtt;
};
struct VideoTrack {
    const char* language;  // ISO 639-2/T
    const VideoCue* cues;
    int count;
};
struct VideoChapter {
    int64_t start, end;
    const char* title;
};
struct VideoCaptions {
    const VideoTrack* tracks;
    int trackCount, defaultTrack;
    const VideoChapter* chapters;
    int chapterCount;
};

// A picture's pixels are 0x00RRGGBB, rows top down without gaps.  Time is
// the machine's clock in microseconds; refresh n of the 70 Hz display
// begins at n / 70 s.  Every call but open and close only queues its work:
// the module encodes on threads of its own.
struct VideoRecorder {
    // Writes the file's header; 0, or -1 with why in `error`.
    int (*open)(const VideoOptions* options, char* error, size_t errorSize);
    // The picture on screen from refresh `refresh` on; `same` when it is
    // the previous one unchanged (then `pixels` is not read).
    void (*picture)(int64_t refresh, const uint32_t* pixels, int width, int height, bool same);
    // Music begins at clock time `start`: 8-bit unsigned or 16-bit signed
    // samples, one or two channels, interleaved.
    void (*musicStart)(int64_t start, int rate, int channels, int bitsPerSample);
    // The next samples of the music, in order.
    void (*music)(const uint8_t* data, size_t bytes);
    void (*musicStop)(void);
    // Before the first picture: captions will follow, and the file's header
    // waits for them and the music's start (the packets before are kept).
    void (*captionsFollow)(void);
    // The captions, copied, before the music starts.
    void (*captions)(const VideoCaptions* captions);
    // The captions end at microsecond `at` of the file: the cues on screen
    // end there, later ones are dropped, and the `count` cues of `last` (one
    // a track, their times microseconds of the file) follow.
    void (*captionsEnd)(int64_t at, const VideoCue* last, int count);
    // Frames coded so far (video frames handed to the encoders).
    int64_t (*framesWritten)(void);
    // A write failed during the run: 1 with the reason once, else 0.
    int (*writeFailed)(char* error, size_t errorSize);
    // Ends the file after the pictures of refreshes before `endRefresh`
    // (the descriptor stays open); 0, or -1 with why when the file is cut or
    // could not be finished.  The captions and chapters end with the last
    // picture.
    int (*close)(int64_t endRefresh, char* error, size_t errorSize);
    // After a close that gave 0: whether the file is to be written again
    // whole by `rewrite`.  MP4 is written in fragments, so that a run cut
    // off leaves a file that plays up to its last one, but FFmpeg's own
    // tools give the texts of a fragmented file no durations.
    bool (*rewrites)(void);
    // The closed file, read from `from`, written to `to` as one plain file:
    // the same packets, the captions and chapters as they ended; 0, or -1
    // with why.
    int (*rewrite)(int from, int to, char* error, size_t errorSize);
    // Frees the recorder, after its close (and rewrite).
    void (*release)(void);
};

// The module's one exported symbol.
extern "C" const VideoRecorder* qb7_videoRecorder(void);
