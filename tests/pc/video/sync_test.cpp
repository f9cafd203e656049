// Picture and sound in step: the white flash of order 15 against the onset
// of the crash that starts it, both read from the recording alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tests/pc/video/decoded.h"
#include "tests/support/run_program.h"

namespace {

constexpr double kRefresh = 1.0 / 70;

// The sound as one channel, high-passed by its first difference: a drum's
// or cymbal's attack stands out of the bass and pads under it.
std::vector<double> attacks(const DecodedVideo& file) {
    const size_t channels = size_t(file.audioChannels), frames = file.sound.size() / channels;
    std::vector<double> out(frames, 0.0);
    double before = 0;
    for (size_t i = 0; i < frames; ++i) {
        double mono = 0;
        for (size_t c = 0; c < channels; ++c) mono += file.sound[i * channels + c];
        out[i] = mono - before;
        before = mono;
    }
    return out;
}

double energy(const std::vector<double>& signal, size_t from, size_t to) {
    double sum = 0;
    for (size_t i = from; i < to && i < signal.size(); ++i) sum += signal[i] * signal[i];
    return sum / double(to - from);
}

// The onset in the `window` seconds before `time`: the millisecond at which
// the next 10 ms hold the most energy against the 50 ms before.
double onsetBefore(const DecodedVideo& file, double time, double window) {
    const std::vector<double> signal = attacks(file);
    const size_t rate = size_t(file.audioRate), ms = rate / 1000;
    double best = 0, bestRatio = 0;
    for (size_t at = size_t((time - window) * double(rate)); at < size_t(time * double(rate)); at += ms) {
        const double ratio = energy(signal, at, at + 10 * ms) / (energy(signal, at - 50 * ms, at) + 1e-12);
        if (ratio > bestRatio) {
            bestRatio = ratio;
            best = double(at) / double(rate);
        }
    }
    return best;
}

// The show reads the music's position once a frame and draws the next frame
// for it, which the refresh after the one that heard the row shows.  In
// this run the crash of order 15 row 0 starts on the very sample of a
// refresh, which hears it: the white frame follows the onset by one refresh
// (the onset found to a millisecond or two).
TEST(RecordedShow, TheFlashOfOrderFifteenFollowsItsCrashByOneRefresh) {
    TempFolder folder("video-sync");
    ProgramCall call;
    call.program = "qb7inv";
    call.args = {"-l3"};
    const std::string video = folder.path + "/flash.mp4";
    call.env = {{"PC_VIDEO", video}, {"PC_VIDEO_SIZE", "640x480"}, {"PC_VIDEO_HOLD", "0"}, {"PC_KEYS", "15:4:esc"}};
    call.timeoutSeconds = 280;
    const ProgramRun run = run_program(call);
    ASSERT_EQ(run.status, 0) << run.err;

    DecodedVideo file;
    ASSERT_EQ(video_decode(video, {}, &file), "");
    // The run ends a few rows after the flash, the only white frames of it.
    const auto white = std::find_if(file.brightness.begin(), file.brightness.end(), [](float y) { return y > 200; });
    ASSERT_NE(white, file.brightness.end());
    const int64_t flash = white - file.brightness.begin();
    ASSERT_LT(file.brightness[size_t(flash) - 1], 150) << "frame " << flash;
    const double flashTime = double(file.pts[size_t(flash)]) / file.frameRate;
    const double lag = flashTime - onsetBefore(file, flashTime, 6 * kRefresh);
    EXPECT_GT(lag, 0.5 * kRefresh) << "frame " << flash;
    EXPECT_LT(lag, 1.5 * kRefresh) << "frame " << flash << ": the picture follows its sound by " << lag * 1000
                                   << " ms";
}

}  // namespace
