// A video file read back with FFmpeg's libraries, as a player reads it:
// what its streams are, every frame counted, chosen frames kept, the
// sound decoded whole.
#pragma once

#include <cmath>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "pc/video/frame.h"

// A subtitle stream: each cue's times in seconds and its text (a WebVTT
// payload, or a mov_text sample's UTF-8 text, without its last line end).
// A mov_text sample lasts up to the next; empty ones (the gaps) are left out.
struct DecodedCue {
    double start, end;
    std::string text;
};
struct DecodedSubtitles {
    std::string codec, language;  // FFmpeg's codec name, the stream's language
    bool isDefault = false;
    std::vector<DecodedCue> cues;
    int untimed = 0;  // samples with a text whose packet has no duration
};
struct DecodedChapter {
    double start, end;
    std::string title;
};

struct DecodedVideo {
    std::string videoCodec, audioCodec;  // FFmpeg's names: h264, aac, vp9, opus
    std::string pixelFormat;             // yuv420p
    int width = 0, height = 0;
    // The pixels' shape as a player takes it from the stream and the
    // container (0:1 where neither says).
    int sampleAspectWidth = 0, sampleAspectHeight = 0;
    double frameRate = 0;       // frames a second the stream declares
    double duration = 0;        // seconds, as the container tells
    // Each stream's first packet's time, seconds: where a player lines the
    // streams up.
    double videoStart = NAN, audioStart = NAN;
    int64_t frames = 0;         // video frames decoded
    bool pictureAndSoundDefault = false;  // both streams marked for a player to play
    bool fragmented = false;    // an MP4 file in fragments (a moof box at its top level)
    std::vector<int64_t> pts;   // each frame's time in frames of frameRate
    std::vector<int64_t> keyFrames;  // the numbers of the key frames
    // What `ffmpeg -v error -i FILE -f null -` would print: the libraries'
    // lines of level error and worse reading and decoding every stream, and
    // a video or sound packet whose time is not after the one before it in
    // its stream.
    std::vector<std::string> errors;
    std::vector<float> brightness;  // each frame's mean luma, 0 to 255, from every fourth pixel
    std::vector<std::pair<int64_t, YuvImage>> kept;  // the frames asked for, by number
    int audioRate = 0, audioChannels = 0;
    std::vector<float> sound;   // interleaved, from time 0 (silence before the first frame)
    std::vector<DecodedSubtitles> subtitles;
    std::vector<DecodedChapter> chapters;
};

// Reads `path`; the frames whose numbers are in `keep` are kept.  Empty, or
// why not.
std::string video_decode(const std::string& path, const std::set<int64_t>& keep, DecodedVideo* out);

// Peak signal-to-noise ratio over the RGB channels, in dB.
double video_psnr(const RgbImage& a, const RgbImage& b);
