// PC_VIDEO: whole runs recorded, and the files read back with FFmpeg's
// libraries as a player reads them.
#include <gtest/gtest.h>

#include <png.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "main/timeline.h"
#include "tests/pc/display/display_support.h"
#include "tests/pc/video/decoded.h"
#include "tests/support/run_program.h"

namespace {

// ---------------------------------------------------------------------------
// Frames.

struct LayoutCase {
    int width, height, frameWidth, frameHeight;
    FrameLayout layout;
};

class FrameLayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(FrameLayoutTest, AFourThreeAreaBetweenBarsWholeMultiplesThenTheSmoothRest) {
    const LayoutCase& c = GetParam();
    FrameLayout got = frame_layoutFor(c.width, c.height, c.frameWidth, c.frameHeight), want = c.layout;
    EXPECT_EQ(std::vector<int>({got.x, got.y, got.width, got.height, got.factorX, got.factorY, int(got.smooth)}),
              std::vector<int>({want.x, want.y, want.width, want.height, want.factorX, want.factorY, int(want.smooth)}))
        << c.width << "x" << c.height << " into " << c.frameWidth << "x" << c.frameHeight;
}

INSTANTIATE_TEST_SUITE_P(
    Modes, FrameLayoutTest,
    ::testing::Values(LayoutCase{320, 240, 1280, 960, {0, 0, 1280, 960, 4, 4, false}},
                      LayoutCase{720, 400, 1280, 960, {0, 0, 1280, 960, 1, 2, true}},
                      LayoutCase{320, 200, 1280, 960, {0, 0, 1280, 960, 4, 4, true}},
                      LayoutCase{640, 480, 1280, 960, {0, 0, 1280, 960, 2, 2, false}},
                      LayoutCase{320, 240, 640, 480, {0, 0, 640, 480, 2, 2, false}},
                      LayoutCase{720, 400, 640, 480, {0, 0, 640, 480, 1, 1, true}},
                      // 16:9: bars at the sides.
                      LayoutCase{320, 240, 1920, 1080, {240, 0, 1440, 1080, 4, 4, true}},
                      LayoutCase{320, 240, 3840, 2160, {480, 0, 2880, 2160, 9, 9, false}},
                      LayoutCase{720, 400, 1920, 1080, {240, 0, 1440, 1080, 2, 2, true}},
                      LayoutCase{320, 240, 1922, 1080, {240, 0, 1440, 1080, 4, 4, true}},
                      // Taller than 4:3: bars above and below.
                      LayoutCase{320, 240, 1280, 1024, {0, 32, 1280, 960, 4, 4, false}},
                      LayoutCase{320, 240, 16, 16, {0, 2, 16, 12, 1, 1, true}},
                      LayoutCase{320, 240, 64, 48, {0, 0, 64, 48, 1, 1, true}}));

std::vector<uint32_t> noise(int width, int height, uint32_t seed) {
    std::vector<uint32_t> pixels(size_t(width) * height);
    for (uint32_t& p : pixels) {
        seed = seed * 1664525 + 1013904223;
        p = seed >> 8;
    }
    return pixels;
}

// Even multiples that fill the area, made at the picture's size, and a
// picture filtered once across or down, made in RGB and fitted: the bytes
// of the scaled picture in YUV.
TEST(Frame, MadeInBandsEqualTheScaledPictureInYuv) {
    for (auto [w, h, fw, fh] : {std::array{320, 240, 1280, 960}, std::array{320, 240, 640, 480},
                                std::array{720, 400, 1280, 960}, std::array{320, 240, 1280, 1024}}) {
        std::vector<uint32_t> pixels = noise(w, h, uint32_t(w + fw));
        YuvImage made, reference;
        frame_make(pixels.data(), w, h, fw, fh, frame_planes(&made, fw, fh));
        RgbImage scaled;
        frame_scaleRgb(pixels.data(), w, h, fw, fh, &scaled);
        ASSERT_EQ(scaled.width, fw);
        ASSERT_EQ(scaled.height, fh);
        frame_toYuv(scaled, frame_planes(&reference, fw, fh));
        EXPECT_TRUE(made.y == reference.y && made.u == reference.u && made.v == reference.v) << w << "x" << h;
    }
}

// Repeated twice or more on both axes, the picture is scaled in YUV, its
// chroma the mean of each block's: the frame shows the picture scaled in
// RGB within 2 dB of what the fit makes of it (bright letters on a
// saturated ground, which no one chroma a block follows well).
TEST(Frame, ScaledInYuvShowsThePictureScaledInRgb) {
    const int w = 320, h = 240;
    std::vector<uint32_t> pixels(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t ground = uint32_t(x * 255 / w) << 16 | uint32_t(y * 255 / h) << 8 | uint32_t((x + y) % 256);
            bool letter = (x / 8 + y / 12) % 5 == 0 && x % 8 < 6 && y % 12 < 9;
            pixels[size_t(y) * w + x] = letter ? 0xFFFF55 : ground;
        }
    for (auto [fw, fh] : {std::array{960, 720}, std::array{1920, 1080}, std::array{1000, 750}}) {
        YuvImage made;
        frame_make(pixels.data(), w, h, fw, fh, frame_planes(&made, fw, fh));
        RgbImage shown, scaled;
        frame_toRgb(made, &shown);
        frame_scaleRgb(pixels.data(), w, h, fw, fh, &scaled);
        YuvImage fitted;
        frame_toYuv(scaled, frame_planes(&fitted, fw, fh));
        RgbImage fittedShown;
        frame_toRgb(fitted, &fittedShown);
        EXPECT_GE(video_psnr(shown, scaled), video_psnr(fittedShown, scaled) - 2) << fw << "x" << fh;
    }
}

// At 2160p the picture is repeated nine times each way, and rows of the
// frame alike are made once: every pixel still shows its own pixel of the
// picture, as at three times, where few rows are alike.  Luma a pixel, and
// chroma a 2x2 block inside one pixel of the picture.
TEST(Frame, NineTimesShowsEveryPixelAsThreeTimes) {
    const int w = 320, h = 240;
    std::vector<uint32_t> pixels = noise(w, h, 9);
    // Runs of equal rows and columns too, so that whole pairs of rows and
    // rows across a pixel's edge are alike.
    for (int y = h / 2; y < h; ++y)
        for (int x = 0; x < w; ++x) pixels[size_t(y) * w + x] = pixels[size_t(y / 3 * 3) * w + x / 2 * 2];
    YuvImage nine, three;
    frame_make(pixels.data(), w, h, 2880, 2160, frame_planes(&nine, 2880, 2160));
    frame_make(pixels.data(), w, h, 960, 720, frame_planes(&three, 960, 720));
    int wrongLuma = 0, wrongChroma = 0;
    for (int y = 0; y < 2160; ++y)
        for (int x = 0; x < 2880; ++x)
            wrongLuma += nine.y[size_t(y) * 2880 + x] != three.y[size_t(y / 9 * 3) * 960 + x / 9 * 3];
    // The block of the three-times frame inside the picture's pixel p: at
    // 3p or 3p + 1, whichever is even.
    const auto inside3 = [](int p) { return (3 * p + (3 * p) % 2) / 2; };
    for (int j = 0; j < 1080; ++j)
        for (int i = 0; i < 1440; ++i) {
            if (2 * i / 9 != (2 * i + 1) / 9 || 2 * j / 9 != (2 * j + 1) / 9) continue;
            const size_t at = size_t(j) * 1440 + i, there = size_t(inside3(2 * j / 9)) * 480 + inside3(2 * i / 9);
            wrongChroma += nine.u[at] != three.u[there] || nine.v[at] != three.v[there];
        }
    EXPECT_EQ(wrongLuma, 0);
    EXPECT_EQ(wrongChroma, 0);
}

TEST(Frame, FourTimesNearestNeighbourKeepsEveryPixelAndItsChromaApart) {
    // Two neighbours of far apart colours: no block of the frame mixes them.
    std::vector<uint32_t> pixels(320 * 240, 0x000000);
    pixels[100 * 320 + 10] = 0xFF0000;
    pixels[100 * 320 + 11] = 0x00FF00;
    YuvImage frame;
    frame_make(pixels.data(), 320, 240, 1280, 960, frame_planes(&frame, 1280, 960));
    RgbImage back;
    frame_toRgb(frame, &back);
    RgbImage scaled;
    frame_scaleRgb(pixels.data(), 320, 240, 1280, 960, &scaled);
    EXPECT_GT(video_psnr(back, scaled), 45);
    for (int y = 400; y < 404; ++y)
        for (int x = 40; x < 48; ++x) {
            uint32_t p = back.pixels[size_t(y) * 1280 + x];
            uint32_t want = x < 44 ? 0xFF0000 : 0x00FF00;
            for (int shift : {0, 8, 16}) EXPECT_NEAR(int(p >> shift & 0xFF), int(want >> shift & 0xFF), 3) << x << "," << y;
        }
}

// A 2x2 block of differing colours, as frame_toYuv makes it and the
// player shows it, against the best any one chroma can do (each pixel at
// its best luma, every second chroma value tried).
struct MixedBlock {
    const char* name;
    uint32_t quad[4];
};

long blockError(const uint32_t quad[4], const YuvImage& yuv) {
    RgbImage back;
    frame_toRgb(yuv, &back);
    long error = 0;
    for (int k = 0; k < 4; ++k)
        for (int shift : {0, 8, 16}) {
            long d = long(back.pixels[size_t(k)] >> shift & 0xFF) - long(quad[k] >> shift & 0xFF);
            error += d * d;
        }
    return error;
}

long bestBlockError(const uint32_t quad[4]) {
    // Every luma at once: pixel pairs 2l, 2l + 1 of a 512x2 frame have luma l.
    YuvImage yuv;
    frame_planes(&yuv, 512, 2);
    for (int l = 0; l < 512; ++l) yuv.y[size_t(l)] = yuv.y[size_t(512 + l)] = uint8_t(l / 2);
    long best = LONG_MAX;
    RgbImage back;
    for (int cb = 0; cb < 256; cb += 2)
        for (int cr = 0; cr < 256; cr += 2) {
            std::fill(yuv.u.begin(), yuv.u.end(), uint8_t(cb));
            std::fill(yuv.v.begin(), yuv.v.end(), uint8_t(cr));
            frame_toRgb(yuv, &back);
            long total = 0;
            for (int k = 0; k < 4; ++k) {
                long bestPixel = LONG_MAX;
                for (int l = 0; l < 256; ++l) {
                    long e = 0;
                    for (int shift : {0, 8, 16}) {
                        long d = long(back.pixels[size_t(2 * l)] >> shift & 0xFF) - long(quad[k] >> shift & 0xFF);
                        e += d * d;
                    }
                    bestPixel = std::min(bestPixel, e);
                }
                total += bestPixel;
            }
            best = std::min(best, total);
        }
    return best;
}

class MixedBlockTest : public ::testing::TestWithParam<MixedBlock> {};

TEST_P(MixedBlockTest, ChromaAndLumasFitTogetherNearTheBestOneChromaAllows) {
    const MixedBlock& block = GetParam();
    RgbImage rgb{2, 2, {block.quad, block.quad + 4}};
    YuvImage yuv;
    frame_toYuv(rgb, frame_planes(&yuv, 2, 2));
    long fitted = blockError(block.quad, yuv), best = bestBlockError(block.quad);
    EXPECT_LE(fitted, best + best / 5 + 12) << "fitted " << fitted << ", best " << best;
}

// The text screen's colours, the bright ones clipping in the player, next
// to each other and as the smooth filter mixes them.
INSTANTIATE_TEST_SUITE_P(
    TextColours, MixedBlockTest,
    ::testing::Values(MixedBlock{"YellowOnBlue", {0xFFFF55, 0x0000AA, 0xFFFF55, 0x0000AA}},
                      MixedBlock{"YellowMixedIntoBlue", {0xFFFF55, 0x9F9F7F, 0xFFFF55, 0x9F9F7F}},
                      MixedBlock{"LightCyanOnBlue", {0x55FFFF, 0x1F5FCA, 0x0000AA, 0x0000AA}},
                      MixedBlock{"LightRedOnBlack", {0xFF5555, 0x000000, 0x7F2A2A, 0x000000}},
                      MixedBlock{"WhiteGreenAndRed", {0xFFFFFF, 0x55FF55, 0xAA0000, 0xFFFFFF}},
                      MixedBlock{"LightMagentaOnGrey", {0xFF55FF, 0xAAAAAA, 0xD47FD4, 0xAAAAAA}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Runs.

std::string programIn(const std::string& folder, const std::string& program) {
    // The recorder module is looked for beside the program.
    std::string copy = folder + "/" + std::filesystem::path(program).filename().string();
    std::filesystem::copy_file(program, copy);
    std::filesystem::permissions(copy, std::filesystem::perms::owner_all);
    std::filesystem::copy_file(std::string(QB7_RUN_DIR) + "/qb7-video.so", folder + "/qb7-video.so");
    return copy;
}

// Refreshes of a run that ended at clock time `end` (microseconds):
// refresh n is at n * 1000000 / 70, rounded down.
int64_t refreshesUntil(int64_t end) {
    int64_t n = 0;
    while (n * 1000000 / 70 <= end) ++n;
    return n;
}

long long numberAfter(const std::string& out, const std::string& key, int index) {
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(key + " ", 0) == 0) {
            std::istringstream words(line.substr(key.size()));
            std::vector<long long> values;
            for (std::string w; words >> w;)
                if (w != "at") values.push_back(std::stoll(w));
            return index < int(values.size()) ? values[size_t(index)] : -1;
        }
    return -1;
}

// The WAV file's 16-bit stereo samples as floats, interleaved.
std::vector<float> wavSamples(const std::string& path, int* rate) {
    std::string bytes = read_file(path);
    std::vector<float> samples;
    if (bytes.size() < 44) return samples;
    std::memcpy(rate, bytes.data() + 24, 4);
    for (size_t at = 44; at + 2 <= bytes.size(); at += 2) {
        int16_t v;
        std::memcpy(&v, bytes.data() + at, 2);
        samples.push_back(v / 32768.f);
    }
    return samples;
}

// The sound at `rate` as mono, by linear interpolation.
std::vector<double> monoAt(const std::vector<float>& stereo, int from, int to) {
    size_t frames = stereo.size() / 2;
    std::vector<double> out(size_t(double(frames) * to / from));
    for (size_t i = 0; i < out.size(); ++i) {
        double at = double(i) * from / to;
        size_t k = size_t(at);
        double f = at - double(k);
        auto mono = [&](size_t j) { return j < frames ? (stereo[2 * j] + stereo[2 * j + 1]) / 2.0 : 0.0; };
        out[i] = mono(k) * (1 - f) + mono(k + 1) * f;
    }
    return out;
}

// Where the first `length` samples of `heard` best match `recorded`: the
// lag, within `window` of `expected`, of the cross-correlation's peak.
int64_t bestLag(const std::vector<double>& heard, const std::vector<double>& recorded, int64_t expected,
                int64_t window, size_t length) {
    int64_t best = -1;
    double bestScore = -1;
    for (int64_t lag = std::max<int64_t>(0, expected - window); lag <= expected + window; ++lag) {
        double score = 0;
        for (size_t i = 0; i < length && size_t(lag) + i < recorded.size() && i < heard.size(); ++i)
            score += heard[i] * recorded[size_t(lag) + i];
        if (score > bestScore) {
            bestScore = score;
            best = lag;
        }
    }
    return best;
}

double rms(const std::vector<double>& v, size_t from, size_t count) {
    double sum = 0;
    for (size_t i = from; i < from + count && i < v.size(); ++i) sum += v[i] * v[i];
    return std::sqrt(sum / double(count));
}

struct Container {
    const char* extension;
    const char* video;
    const char* audio;
};

class RecordedMusic : public ::testing::TestWithParam<Container> {};

// The music probe plays for 2.5 s from 0.4 s on, into a WAV file and the
// recording at once.
TEST_P(RecordedMusic, StreamsFramesAndTheSoundOfTheRun) {
    const Container& c = GetParam();
    TempFolder folder("video-music");
    ProgramCall call;
    call.program = programIn(folder.path, MUSIC_PROBE);
    call.args = {"play", "2.5", "0.4"};
    std::string video = folder.path + "/music" + c.extension, wav = folder.path + "/music.wav";
    call.env = {{"PC_VIDEO", video}, {"PC_WAV", wav}, {"PC_VIDEO_SIZE", "320x240"}, {"PC_VIDEO_HOLD", "1"}};
    ProgramRun run = run_program(call);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    long long start = numberAfter(run.out, "start", 3), played = numberAfter(run.out, "played", 0);
    ASSERT_GE(start, 400000);
    ASSERT_GT(played, 0);

    DecodedVideo file;
    ASSERT_EQ(video_decode(video, {}, &file), "");
    EXPECT_EQ(file.videoCodec, c.video);
    EXPECT_EQ(file.audioCodec, c.audio);
    EXPECT_EQ(file.pixelFormat, "yuv420p");
    EXPECT_EQ(file.width, 320);
    EXPECT_EQ(file.height, 240);
    // Square pixels, and the file says so.
    EXPECT_EQ(file.sampleAspectWidth, 1);
    EXPECT_EQ(file.sampleAspectHeight, 1);
    EXPECT_NEAR(file.frameRate, 70, 0.01);
    // Both streams start at 0: a player that lines them up by their first
    // packets moves neither.
    EXPECT_EQ(file.videoStart, 0);
    EXPECT_EQ(file.audioStart, 0);
    // The run's refreshes, then a second of the last screen.
    int64_t refreshes = refreshesUntil(start + played) + 70;
    EXPECT_EQ(file.frames, refreshes);
    for (size_t i = 0; i < file.pts.size(); ++i) ASSERT_EQ(file.pts[i], int64_t(i)) << "frame " << i;
    EXPECT_NEAR(file.duration, double(refreshes) / 70, 0.03);
    EXPECT_NEAR(double(file.sound.size()) / 2 / file.audioRate, double(refreshes) / 70, 0.03);

    // The music's place in the file: the cross-correlation's peak with the
    // WAV's first quarter second.
    int wavRate = 0;
    std::vector<float> wavSound = wavSamples(wav, &wavRate);
    std::vector<double> heard = monoAt(wavSound, wavRate, file.audioRate);
    std::vector<double> recorded = monoAt(file.sound, file.audioRate, file.audioRate);
    ASSERT_GT(heard.size(), size_t(file.audioRate));
    int64_t expected = start * file.audioRate / 1000000;
    int64_t best = bestLag(heard, recorded, expected, file.audioRate / 20, size_t(file.audioRate / 4));
    EXPECT_LE(std::abs(best - expected), file.audioRate / 1000) << "peak at " << best << ", music at " << expected;
    // Its level, over the second after the start.
    double level = 20 * std::log10(rms(recorded, size_t(best), size_t(file.audioRate)) /
                                   rms(heard, 0, size_t(file.audioRate)));
    EXPECT_LT(std::abs(level), 1.0) << level << " dB";
    // Silence before the music.
    EXPECT_LT(rms(recorded, 0, size_t(expected) - size_t(file.audioRate / 100)), 1e-3);
    // And in the hold after it.
    size_t hold = size_t(file.audioRate) - size_t(file.audioRate / 100);
    EXPECT_LT(rms(recorded, recorded.size() - hold, hold), 1e-3);
}

INSTANTIATE_TEST_SUITE_P(Containers, RecordedMusic,
                         ::testing::Values(Container{".mp4", "h264", "aac"}, Container{".mkv", "vp9", "opus"},
                                           Container{".webm", "vp9", "opus"}),
                         [](const auto& info) { return std::string(info.param.extension + 1); });

// The captions the build wrote for a language: each cue's times in seconds
// of the music and its payload without the last line end.
std::vector<DecodedCue> captionsOf(const std::string& language) {
    const std::vector<std::string> lines = text_lines(read_file(QB7_RUN_DIR "/captions/qb7inv-" + language + ".vtt"));
    auto seconds = [](const std::string& stamp) {
        int h = 0, m = 0, s = 0, ms = 0;
        std::sscanf(stamp.c_str(), "%d:%d:%d.%d", &h, &m, &s, &ms);
        return (h * 60 + m) * 60 + s + ms / 1000.0;
    };
    std::vector<DecodedCue> cues;
    for (size_t i = 0; i < lines.size(); ++i) {
        const size_t arrow = lines[i].find(" --> ");
        if (arrow == std::string::npos) continue;
        DecodedCue cue{seconds(lines[i].substr(0, arrow)), seconds(lines[i].substr(arrow + 5)), ""};
        while (++i < lines.size() && !lines[i].empty()) cue.text += (cue.text.empty() ? "" : "\n") + lines[i];
        cues.push_back(cue);
    }
    return cues;
}

struct CaptionedContainer {
    const char* extension;
    const char* codec;
    const char* languages[4];  // as the file gives them, in the show's order
};

class RecordedCaptions : public ::testing::TestWithParam<CaptionedContainer> {};

// Where the music starts in the recording, seconds: its first sound in the
// WAV file (which starts with the music) against the recording's, to the
// sample.
double musicStartIn(const DecodedVideo& file, const std::string& wav) {
    int wavRate = 0;
    const std::vector<float> wavSound = wavSamples(wav, &wavRate);
    std::vector<double> heard = monoAt(wavSound, wavRate, file.audioRate);
    std::vector<double> recorded = monoAt(file.sound, file.audioRate, file.audioRate);
    auto onset = [](const std::vector<double>& sound) {
        size_t i = 0;
        while (i < sound.size() && std::abs(sound[i]) < 0.01) ++i;
        return i;
    };
    const size_t heardOnset = onset(heard), recordedOnset = onset(recorded);
    if (heardOnset >= heard.size() || recordedOnset >= recorded.size()) return -1;
    heard.erase(heard.begin(), heard.begin() + int64_t(heardOnset));
    const int64_t lag = bestLag(heard, recorded, int64_t(recordedOnset), file.audioRate / 20, size_t(file.audioRate / 4));
    return double(lag - int64_t(heardOnset)) / file.audioRate;
}

constexpr double kFrame = 1.0 / 70;

// Every text sample with its duration, and an MP4 file in one piece, as
// FFmpeg's own tools time the texts only then.
void expectTimedTexts(const DecodedVideo& file) {
    EXPECT_FALSE(file.fragmented);
    for (const DecodedSubtitles& track : file.subtitles) EXPECT_EQ(track.untimed, 0) << track.language;
}

// The show in French cut short by a key during its title: four subtitle
// streams tagged with their languages, French the default, the cues those
// of the captions the build wrote up to the key, then the closing text,
// placed by where the music starts in the recording's own sound, and of
// the chapters those begun by the file's end.
TEST_P(RecordedCaptions, FourLanguagesTheRunsTheDefaultCuesAndChapters) {
    const CaptionedContainer& c = GetParam();
    const char* const codes[4] = {"eus", "spa", "fra", "eng"};
    constexpr double kKey = 10;
    TempFolder folder("video-captions");
    ProgramCall call;
    call.program = "qb7inv";
    call.args = {"-l2"};
    std::string video = folder.path + "/show" + c.extension, wav = folder.path + "/show.wav";
    call.env = {{"PC_VIDEO", video}, {"PC_WAV", wav}, {"PC_VIDEO_SIZE", "320x240"}, {"PC_KEYS", "10:esc"}};
    ProgramRun run = run_program(call);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    DecodedVideo file;
    ASSERT_EQ(video_decode(video, {}, &file), "");
    EXPECT_TRUE(file.errors.empty()) << file.errors.front();
    const double music = musicStartIn(file, wav);
    ASSERT_GT(music, 0);

    EXPECT_TRUE(file.pictureAndSoundDefault);
    expectTimedTexts(file);
    ASSERT_EQ(file.subtitles.size(), 4u);
    for (int l = 0; l < 4; ++l) {
        SCOPED_TRACE(codes[l]);
        const DecodedSubtitles& track = file.subtitles[size_t(l)];
        const std::vector<DecodedCue> wanted = captionsOf(codes[l]);
        ASSERT_EQ(wanted.size(), size_t(1 + kWordEvents + kInfoGroups + 1));
        EXPECT_EQ(track.codec, c.codec);
        EXPECT_EQ(track.language, c.languages[l]);
        EXPECT_EQ(track.isDefault, l == 2);
        // The title up to the key, then the closing text after it, for as
        // long as after the music's end.
        ASSERT_EQ(track.cues.size(), 2u);
        EXPECT_EQ(track.cues[0].text, wanted[0].text);
        EXPECT_NEAR(track.cues[0].start, music + wanted[0].start, kFrame);
        EXPECT_NEAR(track.cues[0].end, kKey, 2 * kFrame);
        EXPECT_EQ(track.cues[1].text, wanted.back().text);
        EXPECT_GE(track.cues[1].start, track.cues[0].end);
        EXPECT_LT(track.cues[1].start, kKey + 0.2);
        EXPECT_NEAR(track.cues[1].end - track.cues[1].start, wanted.back().end - wanted.back().start, 2 * kFrame);
        EXPECT_NEAR(track.cues[1].end, file.duration, 2 * kFrame);
    }

    // The key came during the first scene: its chapter alone, from the
    // file's start to its end.
    ASSERT_EQ(file.chapters.size(), 1u);
    EXPECT_EQ(file.chapters[0].title, "Title");
    EXPECT_EQ(file.chapters[0].start, 0);
    EXPECT_NEAR(file.chapters[0].end, file.duration, kFrame);
}

// The header waits for the captions and the music, the packets before it in
// memory, and the MP4 file still comes out the same, byte for byte.
TEST(RecordedShow, ACaptionedMp4IsTheSameBytesEveryRun) {
    TempFolder folder("video-same");
    std::string files[2];
    for (int i = 0; i < 2; ++i) {
        ProgramCall call;
        call.program = "qb7inv";
        call.args = {"-l0"};
        const std::string video = folder.path + "/show" + std::to_string(i) + ".mp4";
        call.env = {{"PC_VIDEO", video}, {"PC_VIDEO_SIZE", "320x240"}, {"PC_VIDEO_HOLD", "1"}, {"PC_KEYS", "6:esc"}};
        ASSERT_EQ(run_program(call).status, 0);
        files[i] = read_file(video);
    }
    ASSERT_FALSE(files[0].empty());
    EXPECT_TRUE(files[0] == files[1]);
}

INSTANTIATE_TEST_SUITE_P(Containers, RecordedCaptions,
                         ::testing::Values(CaptionedContainer{".mp4", "mov_text", {"eus", "spa", "fra", "eng"}},
                                           CaptionedContainer{".mkv", "webvtt", {"baq", "spa", "fre", "eng"}},
                                           CaptionedContainer{".webm", "webvtt", {"baq", "spa", "fre", "eng"}}),
                         [](const auto& info) { return std::string(info.param.extension + 1); });

// PC_SHOT's item for the refresh: its time in microseconds, as seconds.
std::string shotItem(int64_t refresh) {
    char text[32];
    long long micro = refresh * 1000000 / 70;
    std::snprintf(text, sizeof text, "%lld.%06lld", micro / 1000000, micro % 1000000);
    return text;
}

// The decoded frames against the PC_SHOT pictures of the same refreshes,
// scaled into the frame as the recorder scales them.
void expectFramesLikeShots(const DecodedVideo& file, const std::string& dumpDir, int frameWidth, int frameHeight) {
    for (const auto& [number, yuv] : file.kept) {
        PngPicture shot;
        ASSERT_TRUE(read_png(dumpDir + "/shot-" + shotItem(number) + ".png", &shot)) << "frame " << number;
        RgbImage expected, decoded;
        frame_scaleRgb(shot.pixels.data(), shot.width, shot.height, frameWidth, frameHeight, &expected);
        frame_toRgb(yuv, &decoded);
        EXPECT_GE(video_psnr(decoded, expected), 35) << "frame " << number << " of a " << shot.width << "x"
                                                     << shot.height << " picture";
    }
}

std::string shotList(const std::set<int64_t>& refreshes) {
    std::string list;
    for (int64_t n : refreshes) list += (list.empty() ? "" : " ") + shotItem(n);
    return list;
}

// The show recorded (at 640x480: 320x240 twice over) up to a key during the
// information lines, then the same run again for the pictures: the title, the particle
// field, the 3D scene, an information line, and the closing text of the
// last refresh.
TEST(RecordedShow, FramesAreThePicturesOfTheirRefreshes) {
    TempFolder folder("video-show");
    const std::set<int64_t> scenes = {700, 2500, 8000, 12500};
    ProgramCall call;
    call.program = "qb7inv";
    call.args = {"-l3"};
    std::string video = folder.path + "/show.mp4";
    call.env = {{"PC_VIDEO", video}, {"PC_VIDEO_SIZE", "640x480"}, {"PC_VIDEO_HOLD", "0"}, {"PC_KEYS", "180:esc"}};
    call.timeoutSeconds = 280;
    ProgramRun run = run_program(call);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");

    DecodedVideo file;
    std::set<int64_t> keep = scenes;
    // The run ends on the closing text a few seconds after the key.
    for (int64_t n = 180 * 70; n < 200 * 70; ++n) keep.insert(n);
    ASSERT_EQ(video_decode(video, keep, &file), "");
    EXPECT_EQ(file.width, 640);
    EXPECT_EQ(file.height, 480);
    ASSERT_GT(file.frames, 180 * 70);
    ASSERT_LT(file.frames, 200 * 70);
    int64_t last = file.frames - 1;
    std::erase_if(file.kept, [&](const auto& kept) { return !scenes.count(kept.first) && kept.first != last; });
    ASSERT_EQ(file.kept.size(), scenes.size() + 1);

    std::set<int64_t> shots = scenes;
    shots.insert(last);
    call.env = {{"PC_DUMP", folder.path}, {"PC_SHOT", shotList(shots)}, {"PC_KEYS", "180:esc"}};
    ASSERT_EQ(run_program(call).status, 0);
    expectFramesLikeShots(file, folder.path, 640, 480);
    PngPicture closing;
    ASSERT_TRUE(read_png(folder.path + "/shot-" + shotItem(last) + ".png", &closing));
    EXPECT_EQ(closing.width, 720);  // the closing text is on the text screen
}

// 1080p and 2160p: the title's picture and the closing text (the text
// screen's) between black bars at the sides, square pixels.
TEST(RecordedShow, NamedSizesHoldTheFourThreePictureBetweenBars) {
    struct Case {
        const char* size;
        int width, height, barWidth;
    } cases[] = {{"1080p", 1920, 1080, 240}, {"2160p", 3840, 2160, 480}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        TempFolder folder("video-named");
        ProgramCall call;
        call.program = "qb7inv";
        call.args = {"-l3"};
        std::string video = folder.path + "/show.mp4";
        call.env = {{"PC_VIDEO", video}, {"PC_VIDEO_SIZE", c.size}, {"PC_VIDEO_HOLD", "0"}, {"PC_KEYS", "1.5:esc"}};
        ProgramRun run = run_program(call);
        ASSERT_EQ(run.status, 0) << run.err;
        std::set<int64_t> keep;
        for (int64_t n = 0; n < 20 * 70; ++n) keep.insert(n);
        DecodedVideo file;
        ASSERT_EQ(video_decode(video, keep, &file), "");
        EXPECT_EQ(file.width, c.width);
        EXPECT_EQ(file.height, c.height);
        EXPECT_EQ(file.sampleAspectWidth, 1);
        EXPECT_EQ(file.sampleAspectHeight, 1);
        const int64_t title = 70, last = file.frames - 1;
        std::erase_if(file.kept, [&](const auto& kept) { return kept.first != title && kept.first != last; });
        ASSERT_EQ(file.kept.size(), 2u);
        for (const auto& [number, yuv] : file.kept) {
            long bright = 0;
            for (int y = 0; y < c.height; ++y)
                for (int x : {0, c.barWidth / 2, c.barWidth - 1, c.width - c.barWidth, c.width - 1})
                    bright += yuv.y[size_t(y) * c.width + x] > 20;
            EXPECT_EQ(bright, 0) << "frame " << number;
        }
        call.env = {{"PC_DUMP", folder.path}, {"PC_SHOT", shotList({title, last})}, {"PC_KEYS", "1.5:esc"}};
        ASSERT_EQ(run_program(call).status, 0);
        expectFramesLikeShots(file, folder.path, c.width, c.height);
    }
}

// VP9's high quality against its lossless frames, over the title and the
// first seconds of the particle field: a smaller file, and every frame
// looked at above 40 dB.
TEST(RecordedShow, HighIsSmallerThanLosslessAndNearIt) {
    TempFolder folder("video-quality");
    std::set<int64_t> keep;
    for (int64_t n = 35; n < 34 * 70; n += 70) keep.insert(n);
    DecodedVideo files[2];
    uintmax_t sizes[2];
    const char* qualities[2] = {"high", "lossless"};
    for (int i = 0; i < 2; ++i) {
        ProgramCall call;
        call.program = "qb7inv";
        call.args = {"-l3"};
        std::string video = folder.path + "/" + qualities[i] + ".webm";
        call.env = {{"PC_VIDEO", video}, {"PC_VIDEO_SIZE", "320x240"}, {"PC_VIDEO_QUALITY", qualities[i]},
                    {"PC_VIDEO_HOLD", "0"}, {"PC_KEYS", "34:esc"}};
        ASSERT_EQ(run_program(call).status, 0);
        sizes[i] = std::filesystem::file_size(video);
        ASSERT_EQ(video_decode(video, keep, &files[i]), "");
        ASSERT_EQ(files[i].kept.size(), keep.size());
    }
    EXPECT_LT(sizes[0], sizes[1]);
    for (size_t k = 0; k < keep.size(); ++k) {
        RgbImage high, lossless;
        frame_toRgb(files[0].kept[k].second, &high);
        frame_toRgb(files[1].kept[k].second, &lossless);
        EXPECT_GE(video_psnr(high, lossless), 40) << "frame " << files[0].kept[k].first;
    }
}

// VP9 is coded in segments of two seconds (140 frames), side by side.  The
// show up to the title's end and its closing, recorded twice, once on two
// cores (one encoder at a time), is the same bytes.  Read back it is one
// stream: no error line, every frame at its time, a key frame where each
// segment starts and nowhere else, and the frames on both sides of each
// join the pictures of their refreshes.
class RecordedSegments : public ::testing::TestWithParam<const char*> {};

TEST_P(RecordedSegments, JoinIntoOneStreamOfTheSameBytesOnAnyCores) {
    constexpr int64_t kSegment = 140, kKey = 8;
    TempFolder folder("video-segments");
    std::string program = startable_program(std::string(QB7_RUN_DIR) + "/qb7inv");
    std::string files[2];
    for (int i = 0; i < 2; ++i) {
        ProgramCall call;
        call.program = "/bin/bash";
        call.args = {"-c", std::string(i ? "exec taskset -c 0,1 " : "exec ") + "\"$0\" -l3", program};
        files[i] = folder.path + "/show-" + std::to_string(i) + GetParam();
        call.env = {{"PC_VIDEO", files[i]}, {"PC_VIDEO_SIZE", "640x480"}, {"PC_VIDEO_HOLD", "1"},
                    {"PC_KEYS", std::to_string(kKey) + ":esc"}};
        ProgramRun run = run_program(call);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
    }
    std::string bytes = read_file(files[0]);
    EXPECT_TRUE(bytes == read_file(files[1])) << "the run on two cores made other bytes";

    std::set<int64_t> joins;
    for (int64_t n = kSegment; n < kKey * 70; n += kSegment) joins.insert({n - 1, n});
    DecodedVideo file;
    ASSERT_EQ(video_decode(files[0], joins, &file), "");
    EXPECT_EQ(file.errors, std::vector<std::string>{});
    ASSERT_GT(file.frames, (kKey + 1) * 70);
    for (size_t i = 0; i < file.pts.size(); ++i) ASSERT_EQ(file.pts[i], int64_t(i)) << "frame " << i;
    EXPECT_NEAR(file.duration, double(file.frames) / 70, 0.03);
    EXPECT_NEAR(double(file.sound.size()) / 2 / file.audioRate, double(file.frames) / 70, 0.03);
    std::vector<int64_t> starts;
    for (int64_t n = 0; n < file.frames; n += kSegment) starts.push_back(n);
    EXPECT_EQ(file.keyFrames, starts);

    ASSERT_EQ(file.kept.size(), joins.size());
    ProgramCall call;
    call.program = "qb7inv";
    call.args = {"-l3"};
    call.env = {{"PC_DUMP", folder.path}, {"PC_SHOT", shotList(joins)}, {"PC_KEYS", std::to_string(kKey) + ":esc"}};
    ASSERT_EQ(run_program(call).status, 0);
    for (const auto& [number, yuv] : file.kept) {
        PngPicture shot;
        ASSERT_TRUE(read_png(folder.path + "/shot-" + shotItem(number) + ".png", &shot)) << "frame " << number;
        RgbImage expected, decoded;
        frame_scaleRgb(shot.pixels.data(), shot.width, shot.height, 640, 480, &expected);
        frame_toRgb(yuv, &decoded);
        EXPECT_GE(video_psnr(decoded, expected), 40) << "frame " << number;
    }
}

INSTANTIATE_TEST_SUITE_P(Containers, RecordedSegments, ::testing::Values(".mkv", ".webm"),
                         [](const auto& info) { return std::string(info.param + 1); });

// After the program, the last screen for the hold's length, in silence:
// the closing text as its fade-in left it, the frames alike.
TEST(RecordedShow, TheEndIsHeld) {
    TempFolder folder("video-hold");
    ProgramCall call;
    call.program = "qb7inv";
    call.args = {"-l3"};
    std::string video = folder.path + "/end.mkv";
    call.env = {{"PC_VIDEO", video}, {"PC_VIDEO_SIZE", "320x240"}, {"PC_VIDEO_HOLD", "2"}, {"PC_KEYS", "2:esc"}};
    ASSERT_EQ(run_program(call).status, 0);
    std::set<int64_t> keep;
    for (int64_t n = 0; n < 20 * 70; ++n) keep.insert(n);
    DecodedVideo file;
    ASSERT_EQ(video_decode(video, keep, &file), "");
    ASSERT_GT(file.frames, 2 * 70 + 3 * 70 + 140);  // the key, the closing text's fade, the hold
    ASSERT_EQ(int64_t(file.kept.size()), file.frames);
    const YuvImage& held = file.kept.back().second;
    for (int64_t n = file.frames - 140; n < file.frames; ++n) {
        const YuvImage& frame = file.kept[size_t(n)].second;
        RgbImage a, b;
        frame_toRgb(frame, &a);
        frame_toRgb(held, &b);
        ASSERT_GE(video_psnr(a, b), 40) << "frame " << n << " of " << file.frames;
    }
    // The fade-in's last step: the text at its colours, as the frame before.
    RgbImage shown, before;
    frame_toRgb(held, &shown);
    frame_toRgb(file.kept[size_t(file.frames - 141)].second, &before);
    EXPECT_GE(video_psnr(shown, before), 35);
    RgbImage halfway;
    frame_toRgb(file.kept[size_t(file.frames - 141 - 105)].second, &halfway);
    EXPECT_LT(video_psnr(shown, halfway), 30);  // the fade was still on its way
    std::vector<double> sound = monoAt(file.sound, file.audioRate, file.audioRate);
    size_t hold = size_t(2 * file.audioRate) - size_t(file.audioRate / 100);
    EXPECT_LT(rms(sound, sound.size() - hold, hold), 1e-4);
}

// The reader's first page, the frame of the most coloured letters, then
// its text scrolled smoothly (from its first step on) while the status
// line stays below the split: coloured letters one pixel wide, filled into
// the frame by the smooth filter across.
class RecordedReader : public ::testing::TestWithParam<Container> {};

TEST_P(RecordedReader, FirstPageSplitScreenAndSmoothScroll) {
    const Container& c = GetParam();
    TempFolder folder("video-reader");
    const std::set<int64_t> refreshes = {100, 145, 150, 165, 172, 180};
    ProgramCall call;
    call.program = "telvaro";
    call.input = "4";
    std::string video = folder.path + "/reader" + c.extension;
    call.env = {{"PC_VIDEO", video}, {"PC_KEYS", "2:down+ 2.7:down- 3.5:esc"}};
    ProgramRun run = run_program(call);
    ASSERT_EQ(run.status, 0) << run.err;
    call.env = {{"PC_DUMP", folder.path}, {"PC_SHOT", shotList(refreshes)}, {"PC_KEYS", "2:down+ 2.7:down- 3.5:esc"}};
    ASSERT_EQ(run_program(call).status, 0);

    DecodedVideo file;
    ASSERT_EQ(video_decode(video, refreshes, &file), "");
    EXPECT_EQ(file.videoCodec, c.video);
    EXPECT_EQ(file.audioCodec, c.audio);
    ASSERT_EQ(file.kept.size(), refreshes.size());
    expectFramesLikeShots(file, folder.path, 1280, 960);
    // The scroll moved the text between the frames: they differ.
    EXPECT_NE(file.kept.front().second.y, file.kept.back().second.y);
    // The reader has no captions and no scenes.
    EXPECT_TRUE(file.subtitles.empty());
    EXPECT_TRUE(file.chapters.empty());
    EXPECT_TRUE(file.errors.empty()) << file.errors.front();
}

INSTANTIATE_TEST_SUITE_P(Containers, RecordedReader,
                         ::testing::Values(Container{".mp4", "h264", "aac"}, Container{".webm", "vp9", "opus"}),
                         [](const auto& info) { return std::string(info.param.extension + 1); });

struct BadSetting {
    const char* name;
    const char* value;  // for PC_VIDEO a name inside the test's folder
    const char* says;
};

class RecorderSettings : public ::testing::TestWithParam<BadSetting> {};

TEST_P(RecorderSettings, RefusedBeforeTheProgramStarts) {
    const BadSetting& bad = GetParam();
    TempFolder folder("video-bad");
    ProgramCall call;
    call.program = "telvaro";
    call.input = "4";
    call.env = {{"PC_VIDEO", folder.path + "/run.mp4"}};
    call.env[bad.name] = std::string(bad.name) == "PC_VIDEO" ? folder.path + "/" + bad.value : bad.value;
    ProgramRun run = run_program(call);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");  // nothing of the program
    EXPECT_EQ(text_lines(run.err).size(), 1u) << run.err;
    EXPECT_NE(run.err.find(std::string(bad.name) + "="), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(bad.says), std::string::npos) << run.err;
    EXPECT_TRUE(std::filesystem::is_empty(folder.path));
}

INSTANTIATE_TEST_SUITE_P(
    Values, RecorderSettings,
    ::testing::Values(BadSetting{"PC_VIDEO", "run.avi", ".mp4, .mkv or .webm"},
                      BadSetting{"PC_VIDEO", "missing/run.mp4", "No such file or directory"},
                      BadSetting{"PC_VIDEO_SIZE", "1280x961", "even numbers"},
                      BadSetting{"PC_VIDEO_SIZE", "big", "even numbers"},
                      BadSetting{"PC_VIDEO_SIZE", "320xx240", "even numbers"},
                      BadSetting{"PC_VIDEO_SIZE", "320x 240", "even numbers"},
                      BadSetting{"PC_VIDEO_SIZE", "+320x+240", "even numbers"},
                      BadSetting{"PC_VIDEO_SIZE", " 320x240", "even numbers"},
                      BadSetting{"PC_VIDEO_SIZE", "320x240 ", "even numbers"},
                      BadSetting{"PC_VIDEO_SIZE", "320x240x2", "even numbers"},
                      BadSetting{"PC_VIDEO_SIZE", "1080P", "or 1080p or 2160p"},
                      BadSetting{"PC_VIDEO_RATE", "71", "from 1 to 70"},
                      BadSetting{"PC_VIDEO_RATE", " 10", "from 1 to 70"},
                      BadSetting{"PC_VIDEO_RATE", "+10", "from 1 to 70"},
                      BadSetting{"PC_VIDEO_RATE", "10 ", "from 1 to 70"},
                      BadSetting{"PC_VIDEO_RATE", "1.5", "from 1 to 70"},
                      BadSetting{"PC_VIDEO_HOLD", "61", "from 0 to 60"},
                      BadSetting{"PC_VIDEO_HOLD", "1.2345", "up to 3 decimals"},
                      BadSetting{"PC_VIDEO_HOLD", "-1", "from 0 to 60"},
                      BadSetting{"PC_VIDEO_QUALITY", "best", "high|lossless|small"}));

// A signal ends the recording cleanly: the file plays up to the last refresh.
TEST(RecordedRun, ASignalEndsTheFileWhole) {
    TempFolder folder("video-signal");
    ProgramCall call;
    call.program = programIn(folder.path, MUSIC_PROBE);
    call.args = {"play", "60"};
    std::string video = folder.path + "/cut.mkv";
    call.env = {{"PC_VIDEO", video}, {"PC_VIDEO_SIZE", "320x240"}, {"PC_CLOCK", "real"}};
    call.signalWhenOutputHas = "second";
    call.signalDelayMs = 500;
    ProgramRun run = run_program(call);
    EXPECT_EQ(run.status, 128 + 15);
    DecodedVideo file;
    ASSERT_EQ(video_decode(video, {}, &file), "");
    EXPECT_GT(file.frames, 70);
    EXPECT_LT(file.frames, 50 * 70);
    for (size_t i = 0; i < file.pts.size(); ++i) ASSERT_EQ(file.pts[i], int64_t(i)) << "frame " << i;
    EXPECT_NEAR(file.duration, double(file.frames) / 70, 0.05);
}

// Nothing is left under a temporary name in `folder` or below it.
void expectNoTemporary(const std::string& folder) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

// A file that cannot grow past 600 KiB (a shell's `ulimit -f 600`, its
// signal as the shell leaves it): one line, the show goes on, status 3, and
// the file is cut where it was whole: it plays, and says its true length.
TEST_P(RecordedMusic, AWriteFailureCutsTheFileWhole) {
    const Container& c = GetParam();
    TempFolder folder("video-full");
    std::string video = folder.path + "/cut" + c.extension;
    ProgramCall call;
    call.program = "qb7inv";
    call.args = {"-l3"};
    call.env = {{"PC_VIDEO", video}, {"PC_KEYS", "16:esc"}};
    call.fileSizeLimit = 600 * 1024;
    ProgramRun run = run_program(call);
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.err, "PC_VIDEO=" + video + ": File too large; the recording is cut where it was last whole\n");
    EXPECT_NE(run.out.find("See you at Borvint Party 7"), std::string::npos);  // the show went on
    expectNoTemporary(folder.path);
    EXPECT_LE(std::filesystem::file_size(video), 600u * 1024);
    DecodedVideo file;
    ASSERT_EQ(video_decode(video, {}, &file), "");
    EXPECT_GT(file.frames, 70);
    EXPECT_LT(file.frames, 16 * 70);
    for (size_t i = 0; i < file.pts.size(); ++i) ASSERT_EQ(file.pts[i], int64_t(i)) << "frame " << i;
    // Matroska keeps its length in its header, written at the end: a cut
    // file holds every frame but cannot say how long it is.
    if (std::string(c.extension) == ".mp4") {
        EXPECT_NEAR(file.duration, double(file.frames) / 70, 0.05);
    }
}

// An MP4 file is under its name in fragments, then written again in one
// piece beside it: when that fails (here the one piece one byte too large),
// one line, status 3, and the fragments stay, whole.
TEST(RecordedRun, AFailedRewriteKeepsTheFragments) {
    TempFolder folder("video-rewrite");
    const std::string video = folder.path + "/show.mp4";
    ProgramCall call;
    call.program = "qb7inv";
    // A run whose fragments are the smaller (by some 1 KB; not every one's).
    call.args = {"-l2"};
    call.env = {{"PC_VIDEO", video}, {"PC_VIDEO_SIZE", "320x240"}, {"PC_KEYS", "10:esc"}};
    ASSERT_EQ(run_program(call).status, 0);
    DecodedVideo whole;
    ASSERT_EQ(video_decode(video, {}, &whole), "");
    EXPECT_FALSE(whole.fragmented);
    call.fileSizeLimit = long(std::filesystem::file_size(video)) - 1;
    ProgramRun run = run_program(call);
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.err, "PC_VIDEO=" + video + ": cannot be written whole (File too large); it is kept as written, in fragments\n");
    expectNoTemporary(folder.path);
    DecodedVideo file;
    ASSERT_EQ(video_decode(video, {}, &file), "");
    EXPECT_TRUE(file.fragmented);
    EXPECT_TRUE(file.errors.empty()) << file.errors.front();
    EXPECT_EQ(file.frames, whole.frames);
    EXPECT_EQ(file.subtitles.size(), 4u);
}

// Standard output closed early (`| head -c 20`, or no reader at all) costs
// the rest of the text, not the run: it goes on to its end, the recording
// and the dumps whole, and ends with status 3 where it would be 0.
TEST(RecordedRun, AClosedStandardOutputKeepsTheRecordingAndTheDumps) {
    for (long kept : {0L, 20L}) {
        SCOPED_TRACE(kept);
        TempFolder folder("video-pipe");
        std::string video = folder.path + "/p.mkv";
        ProgramCall call;
        call.program = "qb7inv";
        call.args = {"-l3"};
        call.env = {{"PC_VIDEO", video}, {"PC_VIDEO_SIZE", "320x240"}, {"PC_DUMP", folder.path}, {"PC_KEYS", "3:esc"}};
        call.outputClosedAfter = kept;
        ProgramRun run = run_program(call);
        EXPECT_EQ(run.status, 3);
        EXPECT_EQ(run.out.size(), size_t(kept));
        EXPECT_EQ(run.err, "standard output: Broken pipe; the run goes on without it\n");
        // The closing text, written after the pipe had gone, is on the screen.
        EXPECT_NE(read_file(folder.path + "/screen.txt").find("See you at Borvint Party 7"), std::string::npos);
        EXPECT_EQ(text_lines(read_file(folder.path + "/mono.txt")).size(), 25u);
        DecodedVideo file;
        ASSERT_EQ(video_decode(video, {}, &file), "");
        EXPECT_GT(file.frames, 3 * 70);
        for (size_t i = 0; i < file.pts.size(); ++i) ASSERT_EQ(file.pts[i], int64_t(i)) << "frame " << i;
        EXPECT_NEAR(file.duration, double(file.frames) / 70, 0.05);
        expectNoTemporary(folder.path);
    }
}

// Four runs recording at once to one name each write their own file beside
// it and give it the name at their end: the last to end wins, and the file
// is its whole recording, byte for byte what that run makes alone.
TEST(RecordedRun, FourRunsRecordingToOneNameLeaveOneRunsWholeFile) {
    // Four different recordings: the music begins at another time in each
    // video, the set-up screen chooses another mixing rate for each WAV
    // file.  Each is what the shell runs, "$0" the probe.
    const std::string setup = "IMSSETUP=1 PC_KEYS='0.2:down 0.4:down ";
    struct Case {
        const char* setting;
        const char* name;
        std::vector<std::string> runs;
    } cases[] = {
        {"PC_VIDEO", "one.mp4",
         {"\"$0\" play 4 0.1", "\"$0\" play 4 0.2", "\"$0\" play 4 0.3", "\"$0\" play 4 0.4"}},
        {"PC_WAV", "one.wav",
         {setup + "1:enter' \"$0\" play 4", setup + "0.6:right 1:enter' \"$0\" play 4",
          setup + "0.6:left 1:enter' \"$0\" play 4", setup + "0.6:left 0.8:left 1:enter' \"$0\" play 4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        TempFolder folder("video-four");
        ProgramCall call;
        call.program = "/bin/bash";
        std::string probe = startable_program(programIn(folder.path, MUSIC_PROBE));
        std::vector<std::string> alone;
        for (size_t i = 0; i < c.runs.size(); ++i) {
            std::string file = folder.path + "/alone-" + std::to_string(i) + "-" + c.name;
            call.args = {"-c", c.runs[i], probe};
            call.env = {{c.setting, file}, {"PC_VIDEO_SIZE", "64x48"}};
            ASSERT_EQ(run_program(call).status, 0);
            alone.push_back(read_file(file));
        }
        for (size_t i = 1; i < alone.size(); ++i) ASSERT_TRUE(alone[i] != alone[0]) << "run " << i;
        std::string script = "runs=; ";
        for (const std::string& run : c.runs) script += run + " & runs=\"$runs $!\"; ";
        script += "status=0; for run in $runs; do wait $run || status=$?; done; exit $status";
        std::string together = folder.path + "/" + c.name;
        call.args = {"-c", script, probe};
        call.env = {{c.setting, together}, {"PC_VIDEO_SIZE", "64x48"}};
        ProgramRun run = run_program(call);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        std::string left = read_file(together);
        std::string sizes;
        for (const std::string& file : alone) sizes += " " + std::to_string(file.size());
        EXPECT_TRUE(std::find(alone.begin(), alone.end(), left) != alone.end())
            << "a file of " << left.size() << " bytes, none of the lone runs' files of" << sizes;
        expectNoTemporary(folder.path);
    }
}

// A symbolic link given as the recording's name is followed and kept: the
// file it names is the recording (its temporary file beside it), and a
// target that cannot be written, or a run that ends before it starts,
// leaves the link, and an old file there, as they were.
TEST(RecordedRun, ALinkIsFollowedAndKept) {
    enum class Target { device, oldFile, newFile };
    struct Case {
        const char* what;
        const char* setting;
        const char* extension;
        Target target;
        long fileSizeLimit;
        int status;
        const char* why;  // the one line on standard error, after the name; null for none
        bool displayFails = false;  // the run ends before it starts, with the display's line
    } cases[] = {
        {"a recording over a file, the display not opening", "PC_VIDEO", ".mp4", Target::oldFile, 0, 2, nullptr, true},
        {"a recording to a device that takes nothing", "PC_VIDEO", ".mp4", Target::device, 0, 2,
         ": cannot be written: No space left on device"},
        {"a recording over a file, the disk full", "PC_VIDEO", ".mp4", Target::oldFile, 100, 2,
         ": cannot be written: File too large"},
        {"a recording to a new file", "PC_VIDEO", ".mp4", Target::newFile, 0, 0, nullptr},
        {"a WAV file over a file, the disk full", "PC_WAV", ".wav", Target::oldFile, 40, 3,
         ": File too large; nothing is recorded"},
        {"a WAV file to a new file", "PC_WAV", ".wav", Target::newFile, 0, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder("video-link");
        std::filesystem::create_directory(folder.path + "/real");
        std::string target = c.target == Target::device ? "/dev/full"
                             : c.target == Target::oldFile ? std::string("real/old") + c.extension
                                                           : std::string("real/new") + c.extension;
        if (c.target == Target::oldFile) write_file(folder.path + "/" + target, "the old file\n");
        std::string link = folder.path + "/link" + c.extension;
        std::filesystem::create_symlink(target, link);
        ProgramCall call;
        call.program = programIn(folder.path, MUSIC_PROBE);
        call.args = {"play", "1"};
        call.env = {{c.setting, link}, {"PC_VIDEO_SIZE", "64x48"}};
        if (c.displayFails) call.env.insert({{"PC_DISPLAY", "sdl"}, {"SDL_VIDEODRIVER", "nosuchdriver"}});
        call.fileSizeLimit = c.fileSizeLimit;
        ProgramRun run = run_program(call);
        EXPECT_EQ(run.status, c.status);
        if (c.displayFails) {
            EXPECT_EQ(text_lines(run.err).size(), 1u) << run.err;
        } else if (c.why) {
            std::string named = std::string(c.setting) == "PC_WAV" ? "Music kit: cannot write the WAV file " + link
                                                                   : "PC_VIDEO=" + link;
            EXPECT_EQ(run.err, named + c.why + "\n");
        } else {
            EXPECT_EQ(run.err, "");
        }
        ASSERT_TRUE(std::filesystem::is_symlink(link));
        EXPECT_EQ(std::filesystem::read_symlink(link), target);
        if (c.target == Target::oldFile) {
            EXPECT_EQ(read_file(folder.path + "/" + target), "the old file\n");
        } else if (c.target == Target::newFile && std::string(c.setting) == "PC_VIDEO") {
            DecodedVideo file;
            EXPECT_EQ(video_decode(folder.path + "/" + target, {}, &file), "");
            EXPECT_EQ(file.frames, refreshesUntil(1000000) + 4 * 70);  // and the hold's 4 s
        } else if (c.target == Target::newFile) {
            EXPECT_EQ(read_file(folder.path + "/" + target).size(), 44 + 44100 * 4u);
        }
        expectNoTemporary(folder.path);
    }
}

// The line on the terminal: for a run whose music says its length, the
// share done, the time left, the frames made and encoded; for the reader,
// which has none, its time and speed.  Its last line counts every frame of
// the file.
TEST(RecordedRun, TheProgressLine) {
    struct Case {
        const char* program;
        std::vector<std::string> args;
        bool lengthKnown;
    } cases[] = {{MUSIC_PROBE, {"play", "1"}, true}, {"telvaro", {}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        TempFolder folder("video-progress");
        ProgramCall call;
        call.program = c.lengthKnown ? programIn(folder.path, c.program) : c.program;
        call.args = c.args;
        std::string video = folder.path + "/p.mp4";
        // The reader's language by a key, as typed into the terminal.
        call.env = {{"PC_VIDEO", video}, {"PC_VIDEO_SIZE", "64x48"}, {"PC_VIDEO_HOLD", "0.5"}, {"PC_DISPLAY", "none"},
                    {"PC_KEYS", c.lengthKnown ? "1.5:esc" : "0.2:4 1.5:esc"}};
        call.onTerminal = true;
        call.timeoutSeconds = 60;
        ProgramRun run = run_program(call);
        ASSERT_EQ(run.status, 0) << run.out;
        DecodedVideo file;
        ASSERT_EQ(video_decode(video, {}, &file), "");
        size_t at = run.out.rfind("\r" + video + ": ");
        ASSERT_NE(at, std::string::npos) << run.out;
        std::string last = run.out.substr(at + video.size() + 3);
        last = last.substr(0, last.find('\x1b'));
        // Its end, then the speed.
        char time[32];
        std::snprintf(time, sizeof time, "0:%04.1f", double(file.frames) / 70);
        std::string frames = std::to_string(file.frames);
        std::string want = c.lengthKnown ? std::string(time) + " of " + time + " (100 %), 0:00 left, " + frames +
                                               " frames made, " + frames + " encoded"
                                         : time;
        size_t speed = last.rfind(", ");
        ASSERT_NE(speed, std::string::npos) << last;
        EXPECT_EQ(last.substr(0, speed), want);
        EXPECT_TRUE(last.ends_with("x real time")) << last;
    }
}

// At 60 frames a second each frame is the refresh on screen at its time.
TEST(RecordedRun, SixtyFramesASecond) {
    TempFolder folder("video-rate");
    ProgramCall call;
    call.program = programIn(folder.path, MUSIC_PROBE);
    call.args = {"play", "2"};
    std::string video = folder.path + "/sixty.mp4";
    call.env = {{"PC_VIDEO", video}, {"PC_VIDEO_SIZE", "320x240"}, {"PC_VIDEO_RATE", "60"}};
    ASSERT_EQ(run_program(call).status, 0);
    DecodedVideo file;
    ASSERT_EQ(video_decode(video, {}, &file), "");
    EXPECT_NEAR(file.frameRate, 60, 0.01);
    // Refreshes 0..140 (2 s): frames 0..120, then the hold's 4 s.
    EXPECT_EQ(file.frames, 121 + 4 * 60);
    EXPECT_NEAR(file.duration, 361.0 / 60, 0.03);
}

}  // namespace
