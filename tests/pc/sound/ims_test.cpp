// The music kit under the virtual clock: loader results, the position and
// time heard, the WAV device and the set-up screen's keys.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <xmp.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pc/ims.h"
#include "pc/sound/ims_devices.h"
#include "tests/pc/machine/machine_fixture.h"

namespace {

std::string introModule() {
    return read_file(std::string(QB7_RUN_DIR) + "/data/qb7inv.it");
}

// The first `bytes` of the intro's module as libxmp mixes it from the start
// with the kit's default settings, at `rate` in `format`.
std::string libxmpRender(int rate, int format, size_t bytes) {
    xmp_context context = xmp_create_context();
    std::string module = introModule();
    std::string pcm;
    if (xmp_load_module_from_memory(context, module.data(), static_cast<long>(module.size())) == 0) {
        xmp_start_player(context, rate, format);
        xmp_set_player(context, XMP_PLAYER_INTERP, XMP_INTERP_SPLINE);
        xmp_set_player(context, XMP_PLAYER_MIX, 100);
        xmp_set_player(context, XMP_PLAYER_VOICES, 32);
        while (pcm.size() < bytes && xmp_play_frame(context) == 0) {
            xmp_frame_info info;
            xmp_get_frame_info(context, &info);
            pcm.append(static_cast<const char*>(info.buffer), static_cast<size_t>(info.buffer_size));
        }
        xmp_end_player(context);
        xmp_release_module(context);
    }
    xmp_free_context(context);
    pcm.resize(bytes);
    return pcm;
}

int loadBytes(ImsModule* module, const std::string& bytes) {
    ImsReader* reader = ims_readerMake();
    ims_readerOpen(reader, bytes.data(), bytes.size(), true, false);
    int result = ims_loadIt(module, reader);
    ims_readerClose(reader);
    ims_readerDestroy(reader);
    return result;
}

void pressKey(const char* name) {
    KeyCode key = keyboard_byName(name);
    keyboard_press(key);
    keyboard_release(key);
}

class MusicKit : public ::testing::Test {
protected:
    ImsConfig config{};
    ImsModule module{};
    ImsPlayer player{};

    void SetUp() override {
        test_machine();
        unsetenv("PC_WAV");
        unsetenv("IMSSETUP");
        ims_defaultConfig(&config);
        config.setup = 0;
    }
    void TearDown() override {
        ims_stop(&player);
        ims_freeModule(&module);
        ims_close();
        ims_setMixAhead(-1);
        unsetenv("PC_WAV");
    }
    // Init, load the intro's module and start it; returns the clock time
    // of the start.
    int64_t startIntroModule() {
        EXPECT_TRUE(ims_init(&config));
        EXPECT_EQ(loadBytes(&module, introModule()), 0);
        EXPECT_EQ(ims_uploadSamples(&player, &module), 0);
        int64_t start = clock_now();
        EXPECT_NE(ims_play(&player, &module, 32), 0);
        return start;
    }
};

TEST_F(MusicKit, DefaultConfigurationIsTheKitsOwn) {
    ImsConfig c;
    std::memset(&c, 0x55, sizeof c);
    ims_defaultConfig(&c);
    EXPECT_EQ(c.mixingRate, 44100);
    EXPECT_EQ(c.bits, 16);
    EXPECT_EQ(c.stereo, 1);
    EXPECT_EQ(c.interpolation, 1);
    EXPECT_EQ(c.amplification, 100);
    EXPECT_EQ(c.panning, 100);
    EXPECT_EQ(c.reverb, 0);
    EXPECT_EQ(c.chorus, 0);
    EXPECT_EQ(c.surround, 0);
    EXPECT_EQ(c.setup, 1);
}

TEST_F(MusicKit, LoaderRefusesWhatIsNotAModule) {
    struct Case {
        std::string bytes;
        int result;
    } cases[] = {
        {"RIFF\x24\0\0\0WAVEfmt ", kImsNotImpulseTracker},
        {"IMP", kImsNotImpulseTracker},
        {"impm" + std::string(400, '\0'), kImsNotImpulseTracker},  // the signature is in capitals
        {"IMPM" + std::string(12, '\0'), kImsUnplayable},          // a header cut short
    };
    for (const Case& c : cases) {
        EXPECT_EQ(loadBytes(&module, c.bytes), c.result) << c.bytes.substr(0, 4);
        EXPECT_EQ(module.handle, nullptr);
    }
    // A reader that was never opened reads nothing.
    ImsReader* reader = ims_readerMake();
    EXPECT_EQ(ims_loadIt(&module, reader), kImsNotImpulseTracker);
    ims_readerDestroy(reader);
}

TEST_F(MusicKit, PositionFollowsTheClockAtTheModulesSpeedAndTempo) {
    std::string bytes = introModule();
    ASSERT_GT(bytes.size(), 52u);
    int speed = static_cast<uint8_t>(bytes[50]);
    int tempo = static_cast<uint8_t>(bytes[51]);
    double tickUs = 2.5e6 / tempo;  // a tick lasts 2.5 / tempo seconds
    double rowUs = speed * tickUs;

    int64_t start = startIntroModule();
    EXPECT_EQ(ims_position(&player), 0);
    EXPECT_EQ(ims_timer(), 0);
    // 0.6 of a row in (3.6 ticks: clear of tick edges), at rows across
    // pattern ends and orders.
    for (int row : {0, 1, 7, 63, 64, 65, 127, 128, 300, 640}) {
        clock_waitUntil(start + static_cast<int64_t>((row + 0.6) * rowUs));
        int32_t word = ims_position(&player);
        EXPECT_EQ(word >> 16, row / 64) << "row " << row;
        EXPECT_EQ((word >> 8) & 0xFF, row % 64) << "row " << row;
        // The player makes each tick a whole number of samples (861 for
        // 861.33 at tempo 128), so ticks run a third of a sample early
        // each: after a few hundred rows the tick heard is one ahead.
        if (row <= 128) {
            EXPECT_EQ(word & 0xFF, static_cast<int>(0.6 * rowUs / tickUs)) << "row " << row;
        }
    }
    // One second of clock is 65536 counts of the timer, wherever it starts.
    int64_t from = clock_now() + 12345;
    clock_waitUntil(from);
    int32_t before = ims_timer();
    clock_waitUntil(from + 1000000);
    EXPECT_EQ(ims_timer() - before, 65536);
}

TEST_F(MusicKit, WavFileHoldsExactlyWhatWasHeard) {
    TempFolder folder("ims-wav");
    std::string path = folder.path + "/heard.wav";
    setenv("PC_WAV", path.c_str(), 1);
    int64_t start = startIntroModule();
    clock_waitUntil(start + 2345678);
    int64_t stop = clock_now();
    ASSERT_TRUE(ims_stop(&player));
    clock_waitUntil(stop + 500000);  // nothing more is written after the stop
    ims_close();

    std::string wav = read_file(path);
    ASSERT_GE(wav.size(), 44u);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
    int64_t frames = (stop - start) * 44100 / 1000000;
    uint32_t dataBytes;
    std::memcpy(&dataBytes, wav.data() + 40, 4);
    EXPECT_EQ(dataBytes, static_cast<uint32_t>(frames * 4));
    EXPECT_EQ(wav.size(), 44 + static_cast<size_t>(frames * 4));

    // The same as libxmp plays the module from its start with the kit's
    // default settings.
    std::string expected = libxmpRender(44100, 0, static_cast<size_t>(frames * 4));
    EXPECT_TRUE(wav.substr(44) == expected);
}

// Mixed ahead on the kit's own thread or tick by tick on the program's, the
// music heard is the same: every refresh's position and timer, those of a
// query between refreshes and of a jump of the clock past the second mixed
// ahead, and the WAV file's every byte.
TEST_F(MusicKit, MixingAheadHearsWhatMixingOnDemandHears) {
    TempFolder folder("ims-ahead");
    struct Heard {
        std::vector<int32_t> positions;
        std::vector<int32_t> timers;
        std::string wav;
    } heard[2];
    for (int ahead : {0, 1}) {
        SCOPED_TRACE(ahead ? "mixed ahead" : "mixed on demand");
        ims_setMixAhead(ahead);
        std::string path = folder.path + "/" + std::to_string(ahead) + ".wav";
        setenv("PC_WAV", path.c_str(), 1);
        int64_t start = startIntroModule();
        Heard& h = heard[ahead];
        auto listen = [&](int64_t at) {
            clock_waitUntil(at);
            h.positions.push_back(ims_position(&player));
            h.timers.push_back(ims_timer());
        };
        for (int frame = 1; frame <= 140; frame++) {
            listen(start + frame * 1000000 / 70);
            listen(start + frame * 1000000 / 70 + 4321);  // between refreshes
        }
        int64_t late = start + 5500000;  // 3.5 s at once: past what is mixed ahead
        for (int frame = 0; frame <= 70; frame++) {
            listen(late + frame * 1000000 / 70);
        }
        ASSERT_TRUE(ims_stop(&player));
        ims_freeModule(&module);
        ims_close();
        h.wav = read_file(path);
    }
    EXPECT_EQ(heard[1].positions, heard[0].positions);
    EXPECT_EQ(heard[1].timers, heard[0].timers);
    ASSERT_EQ(heard[0].wav.size(), 44 + size_t{6500000} * 44100 / 1000000 * 4);  // 6.5 s heard
    EXPECT_TRUE(heard[1].wav == heard[0].wav);
    EXPECT_TRUE(heard[0].wav.substr(44) == libxmpRender(44100, 0, heard[0].wav.size() - 44));
}

// A WAV file that cannot be made is named in one line; the kit starts on
// the device it takes without PC_WAV (the silent one, on the test's virtual
// clock), and the music plays and keeps time.
TEST_F(MusicKit, UnwritableWavFileIsNamedAndTheMusicPlaysWithoutIt) {
    setenv("PC_WAV", "/nonexistent-folder/music.wav", 1);
    testing::internal::CaptureStderr();
    int64_t start = startIntroModule();
    clock_waitUntil(start + 1000000);
    int32_t timer = ims_timer();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "Music kit: cannot write the WAV file /nonexistent-folder/music.wav: No such file or directory\n");
    EXPECT_EQ(timer, 65536);  // one second of music heard
}

// A write that fails cuts the recording there: the file keeps the
// stretches written whole, its header telling their length; one line says
// where it is cut, and the kit keeps time for the show.
TEST_F(MusicKit, AWavFileOnAFullDiskIsCutAndPlaysWhatItHolds) {
    TempFolder folder("ims-cut");
    std::string path = folder.path + "/cut.wav";
    setenv("PC_WAV", path.c_str(), 1);
    constexpr long kFull = 100000;  // the disk is full after this many bytes of a file
    rlimit before;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    rlimit limit = before;
    limit.rlim_cur = kFull;
    sighandler_t previous = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    testing::internal::CaptureStderr();
    int64_t start = startIntroModule();
    clock_waitUntil(start + 2000000);
    int32_t timer = ims_timer();
    ims_stop(&player);
    ims_close();
    std::string err = testing::internal::GetCapturedStderr();
    setrlimit(RLIMIT_FSIZE, &before);
    signal(SIGXFSZ, previous);

    EXPECT_EQ(timer, 2 * 65536);
    std::string wav = read_file(path);
    ASSERT_GE(wav.size(), 44u);
    auto u32 = [&](size_t at) {
        uint32_t value;
        std::memcpy(&value, wav.data() + at, 4);
        return value;
    };
    size_t dataBytes = wav.size() - 44;
    EXPECT_EQ(u32(4), wav.size() - 8);
    EXPECT_EQ(u32(40), dataBytes);
    EXPECT_EQ(dataBytes % 4, 0u);
    // Cut at the last stretch (one refresh of music) that fitted.
    EXPECT_LE(wav.size(), size_t(kFull));
    EXPECT_GT(wav.size(), size_t(kFull) - 2 * 44100 * 4 / 70);
    EXPECT_TRUE(wav.substr(44) == libxmpRender(44100, 0, dataBytes));
    char line[200];
    std::snprintf(line, sizeof line, "Music kit: the WAV file %s is cut at %.2f s: File too large\n", path.c_str(),
                  double(dataBytes) / (44100 * 4));
    EXPECT_EQ(err, line);
}

TEST_F(MusicKit, AWavDeviceThatTakesNothingRecordsNothingAndTheKitKeepsTime) {
    setenv("PC_WAV", "/dev/full", 1);
    testing::internal::CaptureStderr();
    int64_t start = startIntroModule();
    clock_waitUntil(start + 1000000);
    EXPECT_EQ(ims_timer(), 65536);
    EXPECT_EQ(machine_musicPosition() >> 8, 0 << 8 | 8);  // order 0, row 8 at one second
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "Music kit: cannot write the WAV file /dev/full: No space left on device; nothing is recorded\n");
}

TEST_F(MusicKit, SetupScreenEscLeavesWithoutStartingAndGivesTheScreenBack) {
    test_setMode3();
    std::string before;
    for (int row = 0; row < 25; row++) {
        before += test_textRow(row);
    }
    pressKey("down");
    pressKey("esc");
    config.setup = 1;
    EXPECT_FALSE(ims_init(&config));
    std::string after;
    for (int row = 0; row < 25; row++) {
        after += test_textRow(row);
    }
    EXPECT_EQ(after, before);
}

TEST_F(MusicKit, SetupScreenEnterStartsTheChosenDevice) {
    // From the silent device (the first choice under the virtual clock) one
    // line down is the WAV file.
    TempFolder folder("ims-setup");
    std::string path = folder.path + "/chosen.wav";
    setenv("PC_WAV", path.c_str(), 1);
    setenv("IMSSETUP", "1", 1);
    pressKey("down");
    pressKey("enter");
    int64_t start = startIntroModule();
    clock_waitUntil(start + 100000);
    ims_stop(&player);
    ims_close();
    EXPECT_EQ(read_file(path).size(), 44u + 4410u * 4u);
}

// The intro's module has 32 orders of 7.5 s (order 31 from 232.4 s), then
// its end marker.  With the marker at order 6 the song ends after order 5,
// at 45 s; with skip markers from order 4 on, after order 3, at 30 s.  The
// player then plays it again from order 0, and the kit says so.
TEST_F(MusicKit, TheEndOfTheSongIsTold) {
    struct Case {
        const char* what;
        int firstEdited, lastEdited;
        uint8_t marker;
        double lastSecondOfSong;
        int lastOrder;
    } cases[] = {
        {"the module as shipped", 0, -1, 0, 239.0, 31},
        {"the end marker at order 6", 6, 6, 0xFF, 44.5, 5},
        {"skip markers from order 4", 4, 31, 0xFE, 29.5, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = introModule();
        ASSERT_EQ(static_cast<uint8_t>(bytes[0xC0 + 32]), 0xFF);  // the order list from C0h: 32 orders and the end
        for (int order = c.firstEdited; order <= c.lastEdited; ++order) bytes[0xC0 + order] = char(c.marker);
        ASSERT_TRUE(ims_init(&config));
        ASSERT_EQ(loadBytes(&module, bytes), 0);
        ims_uploadSamples(&player, &module);
        int64_t start = clock_now();
        ASSERT_NE(ims_play(&player, &module, 32), 0);
        EXPECT_FALSE(ims_songEnded(&player));
        clock_waitUntil(start + static_cast<int64_t>(c.lastSecondOfSong * 1e6));
        EXPECT_EQ(ims_position(&player) >> 16, c.lastOrder);
        EXPECT_FALSE(ims_songEnded(&player));
        clock_waitUntil(start + static_cast<int64_t>((c.lastSecondOfSong + 1) * 1e6));
        EXPECT_EQ(ims_position(&player) >> 16, 0);
        EXPECT_TRUE(ims_songEnded(&player));
        ims_stop(&player);
        EXPECT_FALSE(ims_songEnded(&player));
        ims_freeModule(&module);
        ims_close();
    }
}

TEST_F(MusicKit, NothingPlaysBeforeStartOrAfterStop) {
    EXPECT_EQ(machine_musicPosition(), -1);
    int64_t start = startIntroModule();
    clock_waitUntil(start + 8000000);  // into order 1
    EXPECT_EQ(machine_musicPosition() >> 16, 1);
    ims_stop(&player);
    EXPECT_EQ(machine_musicPosition(), -1);
    EXPECT_FALSE(ims_stop(&player));
}

TEST_F(MusicKit, ClosingWhilePlayingEndsTheMusic) {
    int64_t start = startIntroModule();
    clock_waitUntil(start + 200000);
    EXPECT_TRUE(ims_close());
    EXPECT_EQ(machine_musicPosition(), -1);
    clock_waitUntil(start + 400000);  // refreshes after the close find nothing to play
    EXPECT_EQ(ims_timer(), 0);
}

TEST_F(MusicKit, EightBitMonoAtAnotherRateShapesTheWavFile) {
    TempFolder folder("ims-format");
    std::string path = folder.path + "/mono.wav";
    setenv("PC_WAV", path.c_str(), 1);
    config.bits = 8;
    config.stereo = 0;
    config.mixingRate = 22050;
    int64_t start = startIntroModule();
    clock_waitUntil(start + 500000);
    ims_stop(&player);
    ims_close();
    std::string wav = read_file(path);
    ASSERT_GE(wav.size(), 44u);
    auto u16 = [&](size_t at) { return static_cast<uint8_t>(wav[at]) | static_cast<uint8_t>(wav[at + 1]) << 8; };
    auto u32 = [&](size_t at) { return static_cast<uint32_t>(u16(at)) | static_cast<uint32_t>(u16(at + 2)) << 16; };
    EXPECT_EQ(u16(22), 1);          // channels
    EXPECT_EQ(u32(24), 22050u);     // rate
    EXPECT_EQ(u32(28), 22050u);     // bytes a second
    EXPECT_EQ(u16(32), 1);          // bytes a frame
    EXPECT_EQ(u16(34), 8);          // bits
    EXPECT_EQ(u32(40), 22050u / 2);  // half a second of frames
    // What libxmp mixes in that format from the module's start.
    std::string expected = libxmpRender(22050, XMP_FORMAT_8BIT | XMP_FORMAT_UNSIGNED | XMP_FORMAT_MONO, 22050 / 2);
    EXPECT_TRUE(wav.substr(44) == expected);
}

}  // namespace
