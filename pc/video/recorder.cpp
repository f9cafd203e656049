// PC_VIDEO: the run's refreshes and music into one video file.  The
// encoding lives in a module of its own (qb7-video.so, linked to FFmpeg),
// loaded only when a run is recorded, so the programs' start-up does not
// carry FFmpeg's libraries.

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "pc/machine/machine.h"
#include "pc/machine/output.h"
#include "pc/display/render.h"
#include "pc/recording.h"
#include "pc/video/module.h"

namespace {

const VideoRecorder* recorder = nullptr;
std::string path;
OutputFile recording;  // under a temporary name until it is closed
int frameRate = 70;
Picture shown;            // the last picture handed on
int64_t nextRefresh = 0;  // the refresh after the last one recorded
int64_t holdRefreshes = 4 * 70;  // the last screen's after the program ends
// The music's start (clock time) and end, once it plays; the show's length
// is known from its module's.
int64_t musicFrom = -1, musicLength = 0;
bool progress = false;    // a line on the terminal shows how far it is
bool progressChosen = false;
std::chrono::steady_clock::time_point hostStart, lastProgress;

constexpr const char* kModuleName = "qb7-video.so";

// Beside the program (the build's run folder), or where an installation
// keeps modules: PREFIX/bin/qb7inv finds PREFIX/lib/qb7/modules/qb7-video.so.
// Null with the reason in `why`, left empty when the module is in neither
// place (an installation without its package).
void* loadModule(std::string* why) {
    std::string folder = files_programFile();
    if (folder.empty()) {
        *why = "the program's own file is not known";
        return nullptr;
    }
    folder.erase(folder.rfind('/') + 1);
    for (const std::string& candidate : {folder + kModuleName, folder + PC_MODULES_FROM_PROGRAM "/" + kModuleName}) {
        if (access(candidate.c_str(), F_OK) != 0) continue;
        void* module = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module) return module;
        *why = dlerror();
        return nullptr;
    }
    return nullptr;
}

int64_t refreshOf(int64_t time) { return (time * 70 + 999999) / 1000000; }

void reportFailure(const char* why) {
    if (progress) fprintf(stderr, "\r\x1b[K");
    display_tell("PC_VIDEO=%s: %s\n", path.c_str(), why);
    machine_outputFailed();
}

// m:ss.s, or m:ss.
std::string minutes(double seconds, bool tenths) {
    char text[32];
    if (tenths) std::snprintf(text, sizeof text, "%d:%04.1f", int(seconds / 60), seconds - 60 * int(seconds / 60));
    else std::snprintf(text, sizeof text, "%d:%02d", int(seconds) / 60, int(seconds) % 60);
    return text;
}

// How far it is: the recording's time, and for a run whose length is known
// (the show's from its module, and the hold) the share done and the host
// time left at this speed, the music's position and the frames made and
// encoded; for any other run its time and speed.
void showProgress(int64_t time, int64_t made, int64_t encoded, bool last) {
    auto now = std::chrono::steady_clock::now();
    if (!last && now - lastProgress < std::chrono::milliseconds(250)) return;
    lastProgress = now;
    double host = std::chrono::duration<double>(now - hostStart).count();
    double seconds = double(time) / 1e6, speed = host > 0 ? seconds / host : 0.0;
    std::string line = minutes(seconds, true);
    if (musicLength > 0) {
        // An estimate until the last line: the run may end before its music.
        double length = last ? seconds : double(musicFrom + musicLength + holdRefreshes * kRefreshPeriod) / 1e6;
        double left = std::max(0.0, length - seconds);
        int share = last ? 100 : int(std::min(seconds, length) * 100 / length);
        line += " of " + minutes(std::max(length, seconds), true) + " (" + std::to_string(share) + " %), " +
                minutes(speed > 0 ? left / speed : 0, false) + " left";
        int32_t position = machine_musicPosition();
        if (position >= 0) line += ", order " + std::to_string(position >> 16) + ":" + std::to_string(position >> 8 & 0xFF);
        line += ", " + std::to_string(made) + " frames made, " + std::to_string(encoded) + " encoded";
    }
    char rate[32];
    std::snprintf(rate, sizeof rate, ", %.1fx real time", speed);
    fprintf(stderr, "\r%s: %s%s\x1b[K%s", path.c_str(), line.c_str(), rate, last ? "\n" : "");
    fflush(stderr);
}

// The first frame of the file that shows refresh `refresh`.
int64_t framesBefore(int64_t refresh) { return (refresh * frameRate + 69) / 70; }

// The screen at clock time `time` as refresh `refresh` shows it, to the
// recorder.
void record(int64_t refresh, int64_t time) {
    // A banked mode's last bytes may still sit in the bank window.
    svga_flushWindow();
    Picture picture;
    render_screen(time, &picture);
    bool same = picture.width == shown.width && picture.height == shown.height && picture.pixels == shown.pixels;
    recorder->picture(refresh, picture.pixels.data(), picture.width, picture.height, same);
    if (!same) shown = std::move(picture);
    nextRefresh = refresh + 1;
}

void onRefresh(int64_t time) {
    if (!progressChosen) {
        // The display is open by the first refresh.
        progressChosen = true;
        progress = isatty(STDERR_FILENO) && !display_isTerminal();
    }
    record(refreshOf(time), time);
    char why[512];
    if (recorder->writeFailed(why, sizeof why)) reportFailure(why);
    if (progress) showProgress(time, framesBefore(nextRefresh), recorder->framesWritten(), false);
}

}  // namespace

// Whole chroma samples, and no more than the encoders take; or a video
// site's name for its frame size.
bool video_parseSize(std::string_view text, int* width, int* height) {
    static constexpr struct {
        std::string_view name;
        int width, height;
    } kNamed[] = {{"1080p", 1920, 1080}, {"2160p", 3840, 2160}};
    for (const auto& named : kNamed)
        if (text == named.name) {
            *width = named.width;
            *height = named.height;
            return true;
        }
    size_t x = text.find_first_of("xX");
    int64_t w, h;
    if (x == std::string_view::npos || !setting_parseNumber(text.substr(0, x), 0, 16, 7680, &w) ||
        !setting_parseNumber(text.substr(x + 1), 0, 16, 4320, &h) || w % 2 || h % 2)
        return false;
    *width = int(w);
    *height = int(h);
    return true;
}

// Setting: PC_VIDEO
// Values: a file name ending in .mp4, .mkv or .webm
// Default: unset (nothing recorded)
// Records the run into that video file: one frame per refresh (70 a second)
// showing what a PC_SHOT at that refresh would take, scaled into the frame
// size (PC_VIDEO_SIZE), with the music kit's mix as its sound (the samples
// PC_WAV would hold, silence where none plays). .mp4 is H.264 and AAC,
// .mkv and .webm VP9 and Opus. With standard error a terminal and the
// terminal display not in use, one line there shows how far it is. A file
// that cannot be created ends the run with status 2 before the program
// starts; a write failing later cuts the file where it was whole (it plays
// up to there), says so in one line, and the run ends with status 3 where
// it would have been 0. The file is written under a temporary name beside
// it and takes its name when the run ends (cut or not), so two runs
// recording to one name leave the whole file of the last to end; a device
// or pipe is written in place, and a symbolic link is followed and kept.
// An .mp4 file is written in fragments, each playable on its own, then at
// the end written again in one piece beside it (the same packets), which
// takes its name: if that fails, one line says so, the fragmented file
// stays, and the status is 3.

// Setting: PC_VIDEO_SIZE
// Values: WxH (even numbers from 16x16 to 7680x4320), 1080p (1920x1080) or 2160p (3840x2160)
// Default: 1280x960
// The frame size of PC_VIDEO. The picture keeps the 4:3 shape the screen
// shows it in, with square pixels (the file says 1:1), centred in the
// largest 4:3 area the frame holds, black bars beside it (1080p, 2160p) or
// above and below. On each axis it is repeated to the largest whole
// multiple that fits that area (320x240 exactly 4 times into 1280x960, 9
// times into 2160p's 2880x2160, 4 times into 1080p's 1440x1080), what is
// left filled by a bilinear filter.

// Setting: PC_VIDEO_RATE
// Values: 1 .. 70
// Default: 70
// Frames a second of PC_VIDEO, each the refresh on screen at its moment
// (60 for players that take no more).

// Setting: PC_VIDEO_HOLD
// Values: 0 .. 60 (seconds, up to 3 decimals)
// Default: 4
// How long PC_VIDEO holds the last screen, in silence, after the program
// ends, as the screen holds it then (not after a signal).

// Setting: PC_VIDEO_QUALITY
// Values: high | lossless | small
// Default: high
// How PC_VIDEO's pictures are encoded: high keeps the one-pixel letters
// sharp, lossless keeps every frame as made, small makes a smaller file.
void video_start(void) {
    const char* file = setting_text("PC_VIDEO");
    VideoOptions options{};
    options.width = 1280;
    options.height = 960;
    options.rate = 70;
    static const char* const kQualities[] = {"high", "lossless", "small"};
    options.quality = setting_choose("PC_VIDEO_QUALITY", kQualities, 3, kVideoHigh);
    const char* size = setting_text("PC_VIDEO_SIZE");
    if (size && !video_parseSize(size, &options.width, &options.height))
        setting_reject("PC_VIDEO_SIZE", size, "WxH, even numbers from 16x16 to 7680x4320, or 1080p or 2160p");
    if (const char* rate = setting_text("PC_VIDEO_RATE")) {
        int64_t frames;
        if (!setting_parseNumber(rate, 0, 1, 70, &frames))
            setting_reject("PC_VIDEO_RATE", rate, "a whole number of frames a second from 1 to 70");
        options.rate = int(frames);
    }
    if (const char* hold = setting_text("PC_VIDEO_HOLD")) {
        int64_t millis;
        if (!setting_parseNumber(hold, 3, 0, 60000, &millis))
            setting_reject("PC_VIDEO_HOLD", hold, "seconds from 0 to 60, up to 3 decimals");
        holdRefreshes = (millis * 70 + 999) / 1000;
    }
    if (!file) return;
    path = file;
    std::string name = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
    size_t dot = name.rfind('.');
    std::string extension = dot == std::string::npos ? "" : name.substr(dot);
    for (char& c : extension) c = char(tolower(static_cast<unsigned char>(c)));
    if (dot == 0 || (extension != ".mp4" && extension != ".mkv" && extension != ".webm"))
        setting_reject("PC_VIDEO", file, "a file name ending in .mp4, .mkv or .webm");

    std::string why;
    void* module = loadModule(&why);
    auto entry = module ? reinterpret_cast<const VideoRecorder* (*)(void)>(dlsym(module, "qb7_videoRecorder")) : nullptr;
    if (!module && why.empty()) {
        fprintf(stderr, "PC_VIDEO=%s: the recorder is not installed (package qb7-video)\n", file);
        _exit(2);
    }
    if (!entry) {
        fprintf(stderr, "PC_VIDEO=%s: the recorder cannot be loaded: %s\n", file, module ? dlerror() : why.c_str());
        _exit(2);
    }
    recorder = entry();
    options.path = file;
    char error[512] = "";
    if (int failure = output_open(file, &recording)) std::snprintf(error, sizeof error, "%s", std::strerror(failure));
    options.fd = recording.fd;
    if (!error[0] && recorder->open(&options, error, sizeof error) != 0) output_abandon(&recording);
    if (error[0]) {
        fprintf(stderr, "PC_VIDEO=%s: cannot be written: %s\n", file, error);
        _exit(2);
    }
    frameRate = options.rate;
    hostStart = lastProgress = std::chrono::steady_clock::now();
    machine_onScanout(onRefresh);
}

bool recording_active(void) { return recorder != nullptr; }

void recording_captionsFollow(void) {
    if (recorder) recorder->captionsFollow();
}

namespace {

int64_t microsOf(int64_t refresh) { return refresh * 1000000 / 70; }

// A program's cue, `from` refreshes on, for the module: its texts in both
// forms kept in `texts` (a deque keeps them in place).
VideoCue videoCue(const RecordingCue& cue, int64_t from, std::deque<std::string>* texts) {
    const char* plain = texts->emplace_back(cp437_captionLines(cue.text, false)).c_str();
    const char* webvtt = texts->emplace_back(cp437_captionLines(cue.text, true)).c_str();
    return {microsOf(from + cue.start), microsOf(from + cue.end), plain, webvtt};
}

}  // namespace

void recording_setCaptions(const RecordingTrack* tracks, int trackCount, int defaultTrack,
                           const RecordingChapter* chapters, int chapterCount) {
    if (!recorder) return;
    std::deque<std::string> texts;
    std::vector<std::vector<VideoCue>> cues(static_cast<size_t>(trackCount));
    std::vector<VideoTrack> videoTracks;
    for (int t = 0; t < trackCount; ++t) {
        for (int c = 0; c < tracks[t].count; ++c) cues[size_t(t)].push_back(videoCue(tracks[t].cues[c], 0, &texts));
        videoTracks.push_back({tracks[t].language, cues[size_t(t)].data(), tracks[t].count});
    }
    std::vector<VideoChapter> videoChapters;
    for (int c = 0; c < chapterCount; ++c)
        videoChapters.push_back({microsOf(chapters[c].start), microsOf(chapters[c].end), chapters[c].title});
    VideoCaptions captions{videoTracks.data(), trackCount, defaultTrack, videoChapters.data(), chapterCount};
    recorder->captions(&captions);
}

void recording_captionsEnd(const RecordingCue* last, int count) {
    if (!recorder) return;
    // The show reads its last position in the retrace before the refresh
    // it ends at: that refresh, the next to begin.
    const int64_t now = refreshOf(clock_now());
    std::deque<std::string> texts;
    std::vector<VideoCue> cues;
    for (int t = 0; t < count; ++t) cues.push_back(videoCue(last[t], now, &texts));
    recorder->captionsEnd(microsOf(now), cues.data(), int(cues.size()));
}

void video_musicStart(int64_t start, int64_t length, int rate, int channels, int bitsPerSample) {
    if (!recorder) return;
    musicFrom = start;
    musicLength = length;
    recorder->musicStart(start, rate, channels, bitsPerSample);
}

void video_music(const uint8_t* data, size_t bytes) {
    if (recorder && bytes) recorder->music(data, bytes);
}

void video_musicStop(void) {
    if (recorder) recorder->musicStop();
}

void video_discard(void) {
    if (recorder) output_abandon(&recording);
}

namespace {

// The file under its name, whole as it is, then written again beside it
// and put in its place: a run ended during the rewrite leaves it as it was.
void rewriteWhole(const VideoRecorder* closing, int written, int readError) {
    OutputFile whole;
    char why[512] = "";
    if (written < 0) std::snprintf(why, sizeof why, "cannot be read back: %s", std::strerror(readError));
    else if (int failure = output_open(recording.path.c_str(), &whole)) std::snprintf(why, sizeof why, "%s", std::strerror(failure));
    else if (closing->rewrite(written, whole.fd, why, sizeof why) != 0) output_abandon(&whole);
    else if (int failure = output_close(&whole)) std::snprintf(why, sizeof why, "%s", std::strerror(failure));
    if (!why[0]) return;
    std::string line = std::string("cannot be written whole (") + why + "); it is kept as written, in fragments";
    reportFailure(line.c_str());
}

}  // namespace

void video_close(bool held) {
    if (!recorder) return;
    // The screen as the program left it, drawn after the last refresh
    // too, from the next refresh on for the hold.
    int64_t end = nextRefresh;
    if (held && holdRefreshes > 0 && nextRefresh > 0) {
        record(nextRefresh, clock_now());
        end += holdRefreshes;
    }
    const VideoRecorder* closing = recorder;
    recorder = nullptr;
    char why[512] = "";
    int result = closing->close(end, why, sizeof why);
    int64_t time = end * 1000000 / 70;
    if (progress) showProgress(time, framesBefore(end), framesBefore(end), true);
    if (result != 0 && why[0]) reportFailure(why);
    // The file to write again is read from the one this run wrote (another
    // run's may take the name first); a device or pipe stays as written.
    const bool rewrite = result == 0 && !recording.temporary.empty() && closing->rewrites();
    const int written = rewrite ? open(recording.temporary.c_str(), O_RDONLY | O_CLOEXEC) : -1;
    const int readError = errno;
    int failure = output_close(&recording);
    if (failure && result == 0) reportFailure(std::strerror(failure));
    if (rewrite && !failure) rewriteWhole(closing, written, readError);
    if (written >= 0) close(written);
    closing->release();
}
