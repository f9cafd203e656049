// The module composer and the intro's module it makes: read back with
// libxmp, which plays modules as the music kit does.

#include <gtest/gtest.h>
#include <xmp.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/regressions.h"
#include "tests/support/run_program.h"

namespace {

// Tests the intro's built module and the composer program from the outside. Module bytes go into
// libxmp, which either gives their structure or plays them into PCM along with the frame at which
// each order begins; level checks then compare stretches of that PCM. The composer tests write a
// score to a temporary folder or take a kept one, run the program on it, and judge the exit
// status, standard error and the module written. A failed load gives an empty rendering, so a test
// must assert how much was rendered before it indexes into it.
std::string moduleBytes() {
    return read_file(std::string(QB7_RUN_DIR) + "/data/qb7inv.it");
}

// Low byte first, as the module format stores words: bytes 03 00 give 3. Each byte goes through
// uint8_t because a plain char may be signed, and a byte of 0x80 or more would then fill the upper
// bits with ones. The caller makes sure that at + 1 is inside the string.
uint16_t word(const std::string& bytes, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8);
}

// A module loaded into libxmp, given back however the test ends.
struct Loaded {
    // Must stay declared before result: members are initialised in declaration order, and the load
    // that sets result needs this context.
    xmp_context context = xmp_create_context();
    // 0 after a successful load, otherwise libxmp's negative error code. The constructor does not
    // fail, so each user checks this before touching the module.
    int result;
    explicit Loaded(const std::string& bytes)
        : result(xmp_load_module_from_memory(context, bytes.data(), static_cast<long>(bytes.size()))) {}
    // The module is released only if the load succeeded, while the context exists either way. It
    // is freed last because the release still works on it.
    ~Loaded() {
        if (result == 0) {
            xmp_release_module(context);
        }
        xmp_free_context(context);
    }
};

// The module played through from the start, as 44.1 kHz stereo, with the
// time at which each order starts.
struct Render {
    std::vector<int16_t> pcm;             // interleaved stereo
    // Indexed by order position. A frame is one left and one right sample, so frame n starts at
    // pcm[2 * n].
    std::vector<int64_t> orderStart;      // frame at which each order is first heard
};

// Steps libxmp through the song one tick at a time and collects its output until the song ends or
// begins to repeat. A failed load marks the test as failed and returns an empty Render.
Render render(const std::string& bytes) {
    Render result;
    Loaded module(bytes);
    // ASSERT_EQ works only in functions that return void, hence an EXPECT followed by an explicit
    // return.
    EXPECT_EQ(module.result, 0);
    if (module.result != 0) {
        return result;
    }
    xmp_context context = module.context;
    // Format 0 is libxmp's default of signed 16-bit interleaved stereo, which the int16_t cast in
    // the loop relies on.
    xmp_start_player(context, 44100, 0);
    // libxmp takes the interpolation and mix settings only while a player is running, so they come
    // after the start.
    xmp_set_player(context, XMP_PLAYER_INTERP, XMP_INTERP_SPLINE);
    xmp_set_player(context, XMP_PLAYER_MIX, 100);
    xmp_set_player(context, XMP_PLAYER_VOICES, 32);
    xmp_frame_info info;
    while (xmp_play_frame(context) == 0) {
        xmp_get_frame_info(context, &info);
        // The loop count leaves 0 when the song comes round again. Stopping before this buffer is
        // appended keeps the repeat out of the PCM.
        if (info.loop_count > 0) {
            break;
        }
        // Runs before the samples are appended, so the current length is the start of this tick:
        // 88200 samples mean frame 44100. If the position jumps ahead, say from 4 to 7, orders 5,
        // 6 and 7 get the same start and the index still equals the order number.
        while (static_cast<int>(result.orderStart.size()) <= info.pos) {
            result.orderStart.push_back(static_cast<int64_t>(result.pcm.size() / 2));
        }
        const int16_t* samples = static_cast<const int16_t*>(info.buffer);
        // buffer_size counts bytes, so half of it is the number of samples: 3528 bytes are 1764
        // samples or 882 frames. They are copied because libxmp reuses its buffer for the next
        // tick.
        result.pcm.insert(result.pcm.end(), samples, samples + info.buffer_size / 2);
    }
    // The player has to end before the destructor of module releases what it plays.
    xmp_end_player(context);
    return result;
}

// Level of both channels together over the frames from firstFrame up to but not including
// endFrame, in dB below full scale: a steady 3276.8 would give -20. The range must lie inside pcm
// and hold at least one frame, since the sum is divided by its length.
double rmsDb(const std::vector<int16_t>& pcm, int64_t firstFrame, int64_t endFrame) {
    double sum = 0;
    for (int64_t i = firstFrame * 2; i < endFrame * 2; i++) {
        sum += static_cast<double>(pcm[static_cast<size_t>(i)]) * pcm[static_cast<size_t>(i)];
    }
    double rms = std::sqrt(sum / static_cast<double>((endFrame - firstFrame) * 2));
    // The floor keeps digital silence finite, at about -150 dB, where the logarithm of 0 would be
    // minus infinity.
    return 20.0 * std::log10(std::max(rms, 1e-3) / 32768.0);
}

TEST(IntroModule, IsAnImpulseTrackerModuleOfAtLeast32OrdersOf64Rows) {
    std::string bytes = moduleBytes();
    // An Impulse Tracker header takes 192 bytes, with the order list right behind it.
    ASSERT_GE(bytes.size(), 192u);
    EXPECT_EQ(bytes.substr(0, 4), "IMPM");
    Loaded module(bytes);
    ASSERT_EQ(module.result, 0);
    xmp_module_info info;
    xmp_get_module_info(module.context, &info);
    EXPECT_NE(std::string(info.mod->type).find("Impulse Tracker"), std::string::npos) << info.mod->type;
    int orders = 0;
    while (orders < info.mod->len && info.mod->xxo[orders] != 255) {  // 255 ends the song
        int pattern = info.mod->xxo[orders];
        // An ASSERT, since the next line uses the number as an index into the pattern table.
        ASSERT_LT(pattern, info.mod->pat);
        EXPECT_EQ(info.mod->xxp[pattern]->rows, 64) << "order " << orders;
        orders++;
    }
    EXPECT_GE(orders, 32);
}

TEST(IntroModule, PlaysAboutFourMinutesEveryOrderAudibleWithoutClipping) {
    Render r = render(moduleBytes());
    // 32 starts are the least the code below needs: it reads the start of order 31, which is also
    // the end of order 30.
    ASSERT_GE(r.orderStart.size(), 32u);
    // The start of order 31 is the time the first 31 orders take, here held between 3 and 5.5
    // minutes.
    double order31 = static_cast<double>(r.orderStart[31]) / 44100.0;
    EXPECT_GE(order31, 180.0);
    EXPECT_LE(order31, 330.0);
    // Stops at 30 because an order's end is read from the start of the next one.
    for (int order = 0; order <= 30; order++) {
        double db = rmsDb(r.pcm, r.orderStart[static_cast<size_t>(order)], r.orderStart[static_cast<size_t>(order) + 1]);
        EXPECT_GT(db, -45.0) << "order " << order << " is too quiet to hear";
    }
    // A clipped stretch: three samples or more in a row at full scale.
    int run = 0;
    int64_t clipped = 0;
    for (size_t i = 0; i < r.pcm.size(); i += 2) {
        // Widened to int before abs, so that -32768 has a positive counterpart. Either channel at
        // full scale marks the whole frame.
        bool full = std::abs(static_cast<int>(r.pcm[i])) >= 32767 || std::abs(static_cast<int>(r.pcm[i + 1])) >= 32767;
        run = full ? run + 1 : 0;
        // Counts a stretch once, when it reaches its third frame: a run of five adds 1, a run of
        // two adds nothing.
        clipped += run == 3 ? 1 : 0;
    }
    EXPECT_EQ(clipped, 0);
}

// Each order's loudness as the module had it when every note of the pitched
// instruments was a sample of its own (RMS of libxmp's render over both
// channels, and the order's peak, dBFS): kept here, not recomputed, so that
// a module made another way is measured against the same sound.
const struct {
    double rms, peak;
} kFirstRender[32] = {
        {-36.82, -18.31},  // 0
        {-22.46, -10.85},  // 1
        {-20.22, -8.46},  // 2
        {-19.30, -6.58},  // 3
        {-21.47, -6.97},  // 4
        {-21.32, -6.70},  // 5
        {-19.29, -6.42},  // 6
        {-19.01, -6.45},  // 7
        {-18.55, -5.23},  // 8
        {-17.64, -4.07},  // 9
        {-17.53, -3.52},  // 10
        {-17.37, -3.06},  // 11
        {-19.83, -6.33},  // 12
        {-17.51, -3.26},  // 13
        {-17.53, -4.21},  // 14
        {-17.32, -2.91},  // 15
        {-17.43, -3.89},  // 16
        {-17.40, -3.04},  // 17
        {-17.52, -4.12},  // 18
        {-17.39, -3.91},  // 19
        {-17.37, -3.14},  // 20
        {-21.27, -7.50},  // 21
        {-21.59, -9.05},  // 22
        {-21.77, -8.72},  // 23
        {-21.77, -8.72},  // 24
        {-20.82, -7.31},  // 25
        {-20.82, -7.31},  // 26
        {-21.00, -7.56},  // 27
        {-21.00, -7.56},  // 28
        {-25.97, -10.43},  // 29
        {-24.98, -7.35},  // 30
        {-50.68, -30.67},  // 31
};

TEST(IntroModule, EveryOrderAsLoudAsTheFirstRenderWithRoomAtTheTop) {
    Render r = render(moduleBytes());
    ASSERT_GE(r.orderStart.size(), 32u);
    r.orderStart.resize(32);
    r.orderStart.push_back(static_cast<int64_t>(r.pcm.size() / 2));
    for (size_t order = 0; order < 32; order++) {
        int64_t first = r.orderStart[order], end = r.orderStart[order + 1];
        EXPECT_NEAR(rmsDb(r.pcm, first, end), kFirstRender[order].rms, 1.5) << "order " << order;
        int peak = 0;
        for (int64_t i = first * 2; i < end * 2; i++) {
            peak = std::max(peak, std::abs(static_cast<int>(r.pcm[static_cast<size_t>(i)])));
        }
        double peakDb = 20.0 * std::log10(std::max(peak, 1) / 32768.0);
        EXPECT_LE(peakDb, -1.0) << "order " << order;
        EXPECT_LE(peakDb, kFirstRender[order].peak + 3.0) << "order " << order;
    }
}

// The intro's cells as libxmp reads them: per row that holds anything,
// "ORDER ROW" and CHANNEL:NOTE:VOLUME, '.' where a cell has none.
std::vector<std::string> cellRows(const std::string& bytes) {
    std::vector<std::string> rows;
    Loaded module(bytes);
    EXPECT_EQ(module.result, 0);
    if (module.result != 0) {
        return rows;
    }
    xmp_module_info info;
    xmp_get_module_info(module.context, &info);
    const xmp_module* m = info.mod;
    for (int order = 0; order < m->len && m->xxo[order] < m->pat; order++) {
        const xmp_pattern* pattern = m->xxp[m->xxo[order]];
        for (int row = 0; row < pattern->rows; row++) {
            std::string line;
            for (int channel = 0; channel < m->chn; channel++) {
                const xmp_event& e = m->xxt[pattern->index[channel]]->event[row];
                if (e.note == 0 && e.vol == 0) {
                    continue;
                }
                std::string note = e.note == 0 ? "." : e.note == XMP_KEY_CUT ? "254" : std::to_string(e.note - 1);
                line += " " + std::to_string(channel) + ":" + note + ":" + (e.vol ? std::to_string(e.vol - 1) : ".");
            }
            if (!line.empty()) {
                rows.push_back(std::to_string(order) + " " + std::to_string(row) + line);
            }
        }
    }
    return rows;
}

// The module as the composer first wrote it held one sample a note, every
// note played at C-5; its notes are kept in a file, each as the note it
// sounded. Now each note is written as itself and its instrument plays it
// untransposed: the same notes on the same rows and channels, with the same
// volumes, whatever sample plays them.
TEST(IntroModule, HoldsTheNotesOfTheFirstModuleOnTheSameRowsAndChannels) {
    std::vector<std::string> kept;
    std::string text = read_file(std::string(QB7_SOURCE_DIR) + "/tests/tools/intro_notes.txt");
    for (size_t at = 0, end; at < text.size(); at = end + 1) {
        end = text.find('\n', at);
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line[0] != '#') {
            kept.push_back(line);
        }
    }
    ASSERT_GT(kept.size(), 1000u);
    std::vector<std::string> now = cellRows(moduleBytes());
    EXPECT_EQ(now.size(), kept.size());
    for (size_t i = 0; i < std::min(now.size(), kept.size()); i++) {
        ASSERT_EQ(now[i], kept[i]) << "the " << i << "th row that holds anything";
    }
    Loaded module(moduleBytes());
    ASSERT_EQ(module.result, 0);
    xmp_module_info info;
    xmp_get_module_info(module.context, &info);
    for (int i = 0; i < info.mod->ins; i++) {
        for (int key = 0; key < 120; key++) {
            EXPECT_EQ(info.mod->xxi[i].map[key].xpo, 0) << info.mod->xxi[i].name << " key " << key;
        }
    }
}

// A megabyte at most: one sample an instrument, or one for each octave of
// the notes it plays, looped where the sound holds, none clipped.
TEST(IntroModule, WeighsAMegabyteAtMostWithASampleAnOctaveAtMostNoneClipped) {
    std::string bytes = moduleBytes();
    EXPECT_LE(bytes.size(), 1000000u);
    std::vector<std::string> rows = cellRows(bytes);
    Loaded module(bytes);
    ASSERT_EQ(module.result, 0);
    xmp_module_info info;
    xmp_get_module_info(module.context, &info);
    const xmp_module* m = info.mod;
    // The notes each instrument plays, from the patterns.
    std::vector<std::vector<int>> played(static_cast<size_t>(m->ins));
    for (int order = 0; order < m->len && m->xxo[order] < m->pat; order++) {
        const xmp_pattern* pattern = m->xxp[m->xxo[order]];
        for (int row = 0; row < pattern->rows; row++) {
            for (int channel = 0; channel < m->chn; channel++) {
                const xmp_event& e = m->xxt[pattern->index[channel]]->event[row];
                if (e.ins > 0 && e.note > 0 && e.note <= 120) {
                    played[static_cast<size_t>(e.ins - 1)].push_back(e.note - 1);
                }
            }
        }
    }
    for (int i = 0; i < m->ins; i++) {
        std::vector<int>& notes = played[static_cast<size_t>(i)];
        ASSERT_FALSE(notes.empty()) << m->xxi[i].name;
        auto [low, high] = std::minmax_element(notes.begin(), notes.end());
        std::vector<int> samples;
        for (int note : notes) {
            samples.push_back(m->xxi[i].sub[m->xxi[i].map[note].ins].sid);
        }
        std::sort(samples.begin(), samples.end());
        samples.erase(std::unique(samples.begin(), samples.end()), samples.end());
        EXPECT_LE(static_cast<int>(samples.size()), (*high - *low) / 12 + 1) << m->xxi[i].name;
    }
    // No sample reaches full scale, where it would have been clipped.
    for (int s = 0; s < m->smp; s++) {
        ASSERT_TRUE(m->xxs[s].flg & XMP_SAMPLE_16BIT) << m->xxs[s].name;
        const int16_t* data = reinterpret_cast<const int16_t*>(m->xxs[s].data);
        int peak = 0;
        for (int i = 0; i < m->xxs[s].len; i++) {
            peak = std::max(peak, std::abs(static_cast<int>(data[i])));
        }
        EXPECT_LT(peak, 32767) << m->xxs[s].name;
    }
    // The sounds that hold are looped.
    for (const char* name : {"pad", "lead", "soft", "sub", "bell"}) {
        bool looped = false;
        for (int s = 0; s < m->smp; s++) {
            looped = looped || (std::string(m->xxs[s].name).rfind(name, 0) == 0 && (m->xxs[s].flg & XMP_SAMPLE_LOOP));
        }
        EXPECT_TRUE(looped) << name;
    }
}

// A loop's wrap, from its last sample to its first, is a step no steeper
// than the sound's own around it.
TEST(IntroModule, LoopsWrapWithoutAStep) {
    Loaded module(moduleBytes());
    ASSERT_EQ(module.result, 0);
    xmp_module_info info;
    xmp_get_module_info(module.context, &info);
    int loops = 0;
    for (int s = 0; s < info.mod->smp; s++) {
        const xmp_sample& sample = info.mod->xxs[s];
        if (!(sample.flg & XMP_SAMPLE_LOOP)) {
            continue;
        }
        loops++;
        ASSERT_TRUE(sample.flg & XMP_SAMPLE_16BIT) << sample.name;
        ASSERT_GE(sample.lpe - sample.lps, 64) << sample.name;
        const int16_t* data = reinterpret_cast<const int16_t*>(sample.data);
        int steepest = 0;
        for (int i = 0; i < 32; i++) {
            steepest = std::max(steepest, std::abs(data[sample.lps + i + 1] - data[sample.lps + i]));
            steepest = std::max(steepest, std::abs(data[sample.lpe - 1 - i] - data[sample.lpe - 2 - i]));
        }
        EXPECT_LE(std::abs(data[sample.lps] - data[sample.lpe - 1]), steepest * 3 / 2 + 8) << sample.name;
    }
    EXPECT_GE(loops, 5);
}

TEST(IntroModule, SectionsSoundDifferent) {
    Render r = render(moduleBytes());
    ASSERT_GE(r.orderStart.size(), 32u);
    // Mean level of a whole order. It needs the start of the following order too, so with 32
    // starts asserted it can take orders up to 30.
    auto level = [&](int order) {
        return rmsDb(r.pcm, r.orderStart[static_cast<size_t>(order)], r.orderStart[static_cast<size_t>(order) + 1]);
    };
    // The soft opening is well below the full piece, the calm part between.
    EXPECT_LT(level(0), level(14) - 10.0);
    // 1.5 dB is about 16 percent less amplitude, where the 10 dB above leaves about a third.
    EXPECT_LT(level(22), level(14) - 1.5);
    // The white flashes of orders 15 and 17: a crash on row 0 makes the
    // first row louder than the row before it.
    for (int order : {15, 17}) {
        int64_t start = r.orderStart[static_cast<size_t>(order)];
        // A tick lasts 2.5 / tempo seconds and a row has speed ticks. Multiplying first keeps the
        // integer arithmetic exact until the last division: 661500 / 128 gives 5167 frames.
        int64_t row = 44100 * 6 * 5 / 2 / 128;  // frames of one row at speed 6, tempo 128
        EXPECT_GT(rmsDb(r.pcm, start, start + row), rmsDb(r.pcm, start - row, start) + 2.0) << "order " << order;
    }
}

// A score of one order with a single hit, made by the composer and read
// back: header fields, the order list and when the hit sounds.
TEST(Composer, WritesTheScoreAsAModule) {
    TempFolder folder("composer");
    const std::string& dir = folder.path;
    // The line played in both orders is all rests, so the event at order 1, row 16 is the one
    // thing to hear. Each header value checked below comes from this text.
    write_file(dir + "/small.score",
               "song Small test\n"
               "speed 3\n"
               "tempo 150\n"
               "sample kick kick\n"
               "voice kick kick 64 32\n"
               "chord Am A3 C4 E4\n"
               "prog p Am\n"
               "line empty kick . . . .\n"
               "order 0 p empty\n"
               "order 1 p empty\n"
               "at 1:16 kick X   # the only sound\n");
    ProgramCall call;
    call.program = COMPOSER;
    call.args = {dir + "/small.score", dir + "/small.it"};
    ProgramRun run = run_program(call);
    ASSERT_EQ(run.status, 0) << run.err;
    std::string bytes = read_file(dir + "/small.it");
    // Covers the highest index read below, 194.
    ASSERT_GE(bytes.size(), 200u);
    EXPECT_EQ(bytes.substr(0, 4), "IMPM");
    EXPECT_EQ(bytes.substr(4, 10), "Small test");
    EXPECT_EQ(word(bytes, 32), 3);  // two orders and the end mark
    EXPECT_EQ(word(bytes, 36), 1);  // one sample
    EXPECT_EQ(word(bytes, 38), 2);  // two patterns
    // Initial speed and tempo are single bytes at 50 and 51. Without the cast, 150 would read as
    // -106 where char is signed.
    EXPECT_EQ(static_cast<uint8_t>(bytes[50]), 3);
    EXPECT_EQ(static_cast<uint8_t>(bytes[51]), 150);
    // The order list starts at 192, right after the header: patterns 0 and 1, then 255 as the end
    // mark.
    EXPECT_EQ(static_cast<uint8_t>(bytes[192]), 0);
    EXPECT_EQ(static_cast<uint8_t>(bytes[193]), 1);
    EXPECT_EQ(static_cast<uint8_t>(bytes[194]), 255);

    Render r = render(bytes);
    // A row lasts speed x 2.5 / tempo seconds; the hit is on row 64 + 16.
    double rowSeconds = 3 * 2.5 / 150;
    // At speed 3 and tempo 150 a row lasts 0.05 seconds, so 80 rows are 4 seconds and the hit is
    // due at frame 176400.
    int64_t hitFrame = static_cast<int64_t>(std::llround(80 * rowSeconds * 44100));
    // Leaves room for the 4410 frames, a tenth of a second, that the last level check reads after
    // the hit.
    ASSERT_GT(static_cast<int64_t>(r.pcm.size() / 2), hitFrame + 4410);
    // Stays -1 if nothing sounds, which is far enough from hitFrame to fail the comparison below.
    int64_t first = -1;
    for (size_t i = 0; i < r.pcm.size(); i++) {
        // 100 is about -50 dB, enough to pass over faint mixing residue. The index counts samples
        // of both channels, so halving it gives the frame.
        if (std::abs(static_cast<int>(r.pcm[i])) > 100) {
            first = static_cast<int64_t>(i / 2);
            break;
        }
    }
    // Allows 3 ms, about 132 frames, for the attack to rise past the threshold.
    EXPECT_NEAR(static_cast<double>(first), static_cast<double>(hitFrame), 44100 * 0.003);
    EXPECT_GT(rmsDb(r.pcm, hitFrame, hitFrame + 4410), -30.0);
}

// The ends of every range are scores the composer writes.
// A score composed into a module in `dir` and rendered.
Render composed(const std::string& dir, const std::string& score) {
    write_file(dir + "/small.score", score);
    ProgramCall call;
    call.program = COMPOSER;
    call.args = {dir + "/small.score", dir + "/small.it"};
    ProgramRun run = run_program(call);
    EXPECT_EQ(run.status, 0) << run.err;
    return render(read_file(dir + "/small.it"));
}

// The strength of `hz` in the left channel over [first, end), Hann-windowed.
double strength(const std::vector<int16_t>& pcm, int64_t first, int64_t end, double hz) {
    double re = 0, im = 0;
    double n = static_cast<double>(end - first);
    for (int64_t i = first; i < end; i++) {
        double t = static_cast<double>(i - first);
        double w = 0.5 - 0.5 * std::cos(2 * M_PI * t / n);
        double v = w * pcm[static_cast<size_t>(2 * i)];
        re += v * std::cos(2 * M_PI * hz * t / 44100);
        im += v * std::sin(2 * M_PI * hz * t / 44100);
    }
    return std::hypot(re, im);
}

// How far, in cents, the strongest partial within a semitone and a half of
// `hz` lies from it: searched in steps of 5 cents, then of a quarter.
double centsOff(const std::vector<int16_t>& pcm, int64_t first, int64_t end, double hz) {
    double best = -150, top = 0;
    for (double cents = -150; cents <= 150; cents += 5) {
        double s = strength(pcm, first, end, hz * std::pow(2.0, cents / 1200));
        if (s > top) {
            top = s;
            best = cents;
        }
    }
    double around = best;
    for (double cents = around - 5; cents <= around + 5; cents += 0.25) {
        double s = strength(pcm, first, end, hz * std::pow(2.0, cents / 1200));
        if (s > top) {
            top = s;
            best = cents;
        }
    }
    return best;
}

// One sample plays the notes of a range, each at its pitch: a bell, its
// carrier the strongest partial, at notes up to six away from the note its
// sample was made at, heard where the loop plays.
TEST(Composer, PlaysEveryNoteAtItsPitch) {
    TempFolder folder("composer");
    const int notes[] = {60, 65, 69, 72};
    Render r = composed(folder.path,
                        "sample bell bell rate=22050\n"
                        "voice bell bell 64 32\n"
                        "chord Am A3 C4 E4\n"
                        "prog p Am\n"
                        "line rest bell . . . .\n"
                        "order 0-4 p rest\n"
                        "at 0:0 bell C4\n"
                        "at 1:0 bell F4\n"
                        "at 2:0 bell A4\n"
                        "at 3:0 bell C5\n");
    ASSERT_GE(r.orderStart.size(), 4u);
    for (size_t i = 0; i < 4; i++) {
        int64_t start = r.orderStart[i];
        double wanted = 440.0 * std::pow(2.0, (notes[i] - 69) / 12.0);
        EXPECT_NEAR(centsOff(r.pcm, start + 44100 * 12 / 10, start + 44100 * 2, wanted), 0.0, 3.0) << "note " << notes[i];
    }
}

// Held notes of the looped sounds, rendered: where each loop wraps, no
// sample-to-sample step far steeper than the sound's around it. Each note is
// the only one of its sample, which plays it at its own rate, so that the
// wraps come at the loop's end and then once a loop's length later.
TEST(Composer, LoopsWrapWithoutAClickWhereTheyPlay) {
    TempFolder folder("composer");
    Render r = composed(folder.path,
                        "sample pad pad rate=16000\n"
                        "sample lead lead rate=22050\n"
                        "sample sub bass rate=11025 length=1.9 sustain=0.8 decay=0.6\n"
                        "sample bell bell rate=22050\n"
                        "voice v1 pad 64 32\n"
                        "voice v2 lead 64 32\n"
                        "voice v3 sub 64 32\n"
                        "voice v4 bell 64 32\n"
                        "chord Am A3 C4 E4\n"
                        "prog p Am\n"
                        "line rest v1 . . . .\n"
                        "order 0-4 p rest\n"
                        "at 0:0 v1 A3\n"
                        "at 1:0 v2 E5\n"
                        "at 2:0 v3 A1\n"
                        "at 3:0 v4 C5\n");
    ASSERT_GE(r.orderStart.size(), 5u);
    Loaded module(read_file(folder.path + "/small.it"));
    ASSERT_EQ(module.result, 0);
    xmp_module_info info;
    xmp_get_module_info(module.context, &info);
    ASSERT_EQ(info.mod->smp, 4);
    const double rates[4] = {16000, 22050, 11025, 22050};
    size_t frames = r.pcm.size() / 2;
    auto step = [&](size_t i) { return static_cast<double>(r.pcm[2 * i + 2] - r.pcm[2 * i]); };
    for (int s = 0; s < 4; s++) {
        const xmp_sample& sample = info.mod->xxs[s];
        ASSERT_TRUE(sample.flg & XMP_SAMPLE_LOOP) << sample.name;
        int wraps = 0;
        // Each wrap checked over 3 ms either side, against the RMS of the
        // steps over 10 ms either side.
        for (int64_t at = sample.lpe;; at += sample.lpe - sample.lps) {
            size_t wrap = static_cast<size_t>(r.orderStart[static_cast<size_t>(s)]) +
                          static_cast<size_t>(static_cast<double>(at) / rates[s] * 44100);
            if (wrap + 441 >= static_cast<size_t>(r.orderStart[static_cast<size_t>(s) + 1]) || wrap + 441 >= frames) {
                break;
            }
            double sum = 0;
            for (size_t i = wrap - 441; i < wrap + 441; i++) {
                sum += step(i) * step(i);
            }
            double local = std::sqrt(sum / 882);
            if (local < 2) {
                break;  // the note has faded out
            }
            wraps++;
            for (size_t i = wrap - 132; i < wrap + 132; i++) {
                EXPECT_LE(std::fabs(step(i)), 6 * local) << sample.name << ": the wrap at " << at << ", "
                                                         << static_cast<double>(i) / 44100 << " s";
            }
        }
        EXPECT_GE(wraps, 3) << sample.name;
    }
}

// The ends of every range are scores the composer writes.
TEST(Composer, TakesTheEndsOfEveryRange) {
    TempFolder folder("composer");
    const std::string& dir = folder.path;
    // Puts limits together in one score: the longest sample at the lowest rate, 30 seconds at 1000
    // Hz, and a very short one at the highest. With C-1 as MIDI note 0, G9 is 127, the top note,
    // while Cb0 is 11, a flat that crosses down into the octave below. Echo delay 63 and row 63
    // are the last ones accepted.
    write_file(dir + "/ends.score",
               "speed 1\n"
               "tempo 255\n"
               "sample kick kick length=30 rate=1000\n"
               "sample bell bell length=0.001 rate=96000 decay=-0.5e1\n"
               "voice kick kick 0 64\n"
               "voice bell bell 64 0\n"
               "chord Top G9 C0 Cb0\n"
               "prog p Top\n"
               "line beat kick x:0 X:64 . .\n"
               "line tune bell 1 2-+ 3 .\n"
               "echo back bell tune 63\n"
               "order 0-1 p beat@0 tune@100 back@in\n"
               "at 1:63 bell G9:64\n");
    ProgramCall call;
    call.program = COMPOSER;
    call.args = {dir + "/ends.score", dir + "/ends.it"};
    ProgramRun run = run_program(call);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(read_file(dir + "/ends.it").substr(0, 4), "IMPM");
}

TEST(Composer, RefusesABrokenScoreNamingTheFault) {
    const std::string head =
        "sample kick kick\n"       // line 1
        "voice kick kick 64 32\n"  // line 2
        "chord Am A3 C4 E4\n"      // line 3
        "prog p Am\n"              // line 4
        "line beat kick x . . .\n" // line 5
        "order 0 p beat\n";        // line 6
    struct Case {
        std::string score, message;
    } cases[] = {
        {"speed 6\nsample thing theremin\n", "bad.score:2: unknown kind theremin"},
        {head + "at 0:64 kick x\n", "bad.score:7: an event's order runs from 0 to 199, its row from 0 to 63"},
        {head + "at 0:-1 kick x\n", "bad.score:7: an event's"},
        {head + "voice loud kick 65 32\n", "bad.score:7: volume and pan run from 0 to 64"},
        {head + "prog q Am Bm\n", "bad.score:7: unknown chord Bm"},
        {head + "group g kick snare\n", "bad.score:7: unknown voice snare"},
        {head + "line odd kick x . .\n", "bad.score:7: a line has 4, 8, 16, 32 or 64 steps, not 3"},
        {head + "chord X H4\n", "bad.score:7: not a note: H4"},
        {head + "at 1:0 kick x\n", "bad.score:7: an event at order 1, which the score does not have"},
        {head + "line bad kick Q4 . . .\norder 1 p bad\n", "bad.score:7: cannot play Q4"},
        {head + "order 3 p beat\n", "bad.score: the orders must run from 0 without gaps"},
        {head + "order 1 p none\n", "bad.score:7: order 1: unknown line none"},
        // Numbers are read whole and within their range.
        {"speed 0\n", "bad.score:1: speed runs from 1 to 255"},
        {"speed 6x\n", "bad.score:1: speed runs from 1 to 255"},
        {"tempo 256\n", "bad.score:1: tempo runs from 32 to 255"},
        {"tempo 99999999999999999999\n", "bad.score:1: tempo runs from 32 to 255"},
        {head + "voice loud kick 64 32.5\n", "bad.score:7: volume and pan run from 0 to 64"},
        {head + "voice loud kick 4294967360 32\n", "bad.score:7: volume and pan run from 0 to 64"},
        {"sample k kick decay=fast\n", "bad.score:1: not a number: decay=fast"},
        {"sample k kick decay=nan\n", "bad.score:1: not a number: decay=nan"},
        {"sample k kick length=0\n", "bad.score:1: a sample's length runs from above 0 to 30 seconds"},
        {"sample k kick length=30.5\n", "bad.score:1: a sample's length runs from above 0 to 30 seconds"},
        {"sample k kick rate=96001\n", "bad.score:1: a sample's rate runs from 1000 to 96000 Hz"},
        {head + "echo e kick beat 64\n", "bad.score:7: an echo comes 0 to 63 rows later"},
        {head + "echo e kick beat -1\n", "bad.score:7: an echo comes 0 to 63 rows later"},
        {head + "order 200 p beat\n", "bad.score:7: orders run from 0 to 199, first to last"},
        {head + "order 1- p beat\n", "bad.score:7: orders run from 0 to 199, first to last"},
        {head + "order 1x p beat\n", "bad.score:7: orders run from 0 to 199, first to last"},
        {head + "order 0 p beat@101\n", "bad.score:7: a line in an order plays @in, @out or at 0 to 100 percent"},
        {head + "order 0 p beat@loud\n", "bad.score:7: a line in an order plays @in, @out or at 0 to 100 percent"},
        {head + "at 0:1x kick x\n", "bad.score:7: an event's order runs"},
        // Notes are MIDI notes, however they are reached.
        {head + "chord Hi G#9\n", "bad.score:7: notes are MIDI 0 to 127 (C-1 to G9): G#9"},
        {head + "chord Lo A10\n", "bad.score:7: notes are MIDI 0 to 127 (C-1 to G9): A10"},
        {head + "chord Odd A4x\n", "bad.score:7: not a note: A4x"},
        {head + "line up kick 1++++++++ . . .\norder 1 p up\n", "bad.score:7: notes are MIDI 0 to 127 (C-1 to G9): 1++++++++"},
        {head + "line down kick 1------ . . .\norder 1 p down\n", "bad.score:7: notes are MIDI 0 to 127 (C-1 to G9): 1------"},
        {head + "line odd kick 12 . . .\norder 1 p odd\n", "bad.score:7: cannot play 12"},
        {head + "line loud kick x:65 . . .\norder 1 p loud\n", "bad.score:7: a token's volume runs from 0 to 64: x:65"},
        {head + "line loud kick A3:9999999999 . . .\norder 1 p loud\n", "bad.score:7: a token's volume runs from 0 to 64"},
        {head + "at 0:3 kick x:-1\n", "bad.score:7: a token's volume runs from 0 to 64: x:-1"},
    };
    TempFolder folder("composer");
    const std::string& dir = folder.path;
    for (const Case& c : cases) {
        // The same name is written anew for each case, which is why the messages all begin with
        // bad.score.
        write_file(dir + "/bad.score", c.score);
        ProgramCall call;
        call.program = COMPOSER;
        call.args = {dir + "/bad.score", dir + "/bad.it"};
        ProgramRun run = run_program(call);
        // Exactly 1, not just nonzero: run_program reports a death by signal as 128 plus the
        // signal, so a crash cannot pass as a refusal.
        EXPECT_EQ(run.status, 1) << c.message;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
}

// Scores that once crashed the composer: each is refused with a line that
// names the file, the score line and the fault.
TEST(Composer, RefusesTheScoresThatOnceCrashedIt) {
    // Each message starts at the colon after the file name. The check below puts the name in
    // front, as in rate-10-divides-by-zero.score:1:.
    const struct {
        const char* name;
        const char* message;
    } kept[] = {
        {"length-past-memory.score", ":1: a sample's length runs from above 0 to 30 seconds: length=1e12"},
        {"negative-length.score", ":1: a sample's length runs from above 0 to 30 seconds: length=-1"},
        {"octave-overflow.score", ":7: notes are MIDI 0 to 127 (C-1 to G9): A99999999999"},
        {"rate-10-divides-by-zero.score", ":1: a sample's rate runs from 1000 to 96000 Hz: rate=10"},
        {"token-octave-overflow.score", ":7: notes are MIDI 0 to 127 (C-1 to G9): A99999999999"},
    };
    TempFolder folder("composer");
    std::vector<std::string> listed;
    for (const auto& k : kept) {
        listed.push_back(k.name);
        ProgramCall call;
        call.program = COMPOSER;
        call.args = {regression_path("composer", k.name), folder.path + "/kept.it"};
        ProgramRun run = run_program(call);
        EXPECT_EQ(run.status, 1) << k.name;
        EXPECT_NE(run.err.find(std::string(k.name) + k.message), std::string::npos) << run.err;
    }
    // Every kept score is read here with the fault it must give.
    EXPECT_EQ(regression_files("composer"), listed);
}

}  // namespace
