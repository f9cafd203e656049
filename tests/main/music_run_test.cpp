// Whole runs of the music binding with the real kit, under the virtual
// clock: the music probe, and the intro's own failures of the music steps.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/run_program.h"

namespace {

ProgramRun probe(std::vector<std::string> args, std::map<std::string, std::string> env = {},
                 const std::string& workdir = "") {
    ProgramCall call;
    call.program = MUSIC_PROBE;
    call.args = std::move(args);
    call.env = std::move(env);
    call.workdir = workdir;
    return run_program(call);
}

// The numbers after `key` on the line that starts with it.
std::vector<long long> numbers(const std::string& out, const std::string& key) {
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(key + " ", 0) == 0) {
            std::vector<long long> values;
            std::istringstream words(line.substr(key.size()));
            for (std::string w; words >> w;) {
                if (w != "at") {
                    values.push_back(std::stoll(w));
                }
            }
            return values;
        }
    }
    return {};
}

TEST(MusicRun, PlaysIntoAWavFileAsLongAsTheClockRan) {
    TempFolder folder("music-wav");
    std::string wavPath = folder.path + "/music.wav";
    ProgramRun run = probe({"play", "3.3"}, {{"PC_WAV", wavPath}});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(numbers(run.out, "init"), std::vector<long long>{0});
    EXPECT_EQ(numbers(run.out, "load"), std::vector<long long>{0});
    EXPECT_EQ(numbers(run.out, "play"), std::vector<long long>{1});
    std::vector<long long> start = numbers(run.out, "start");
    ASSERT_EQ(start.size(), 4u);
    EXPECT_EQ(start[0], 0);  // order
    EXPECT_EQ(start[1], 0);  // row
    EXPECT_EQ(start[2], 0);  // counter
    // A second of clock is 70 counts: the first "second" line.
    std::vector<long long> second = numbers(run.out, "second");
    ASSERT_EQ(second.size(), 4u);
    EXPECT_EQ(second[2], 70);
    // Row at one second: 128 beats a minute, four rows a beat.
    EXPECT_EQ(second[0] * 64 + second[1], 1000000 * 128 * 4 / 60 / 1000000);

    std::vector<long long> played = numbers(run.out, "played");
    ASSERT_EQ(played.size(), 1u);
    EXPECT_EQ(played[0], 3300000);
    std::string wav = read_file(wavPath);
    long long frames = played[0] * 44100 / 1000000;
    EXPECT_EQ(wav.size(), 44 + static_cast<size_t>(frames * 4));
    uint32_t dataBytes = 0;
    ASSERT_GE(wav.size(), 44u);
    std::memcpy(&dataBytes, wav.data() + 40, 4);
    EXPECT_EQ(dataBytes, frames * 4);
    EXPECT_EQ(run.out.find("Unfreed"), std::string::npos) << run.out;
}

// A recording that fails on the way is cut, the music goes on to the end
// of the run, and the run ends with status 3 in place of the program's 0;
// nothing is left under a temporary name.  A file-size limit (a shell's
// `ulimit -f`, its signal as the shell leaves it) is a full disk like any.
TEST(MusicRun, AWavFileThatCannotBeWrittenWholeIsCutAndTheRunEndsWithStatus3) {
    struct Case {
        const char* what;
        bool device;         // /dev/full, else a file in the work folder
        long fileSizeLimit;  // a disk full after this many bytes of a file
        const char* why;     // when nothing is recorded; null when the file is cut
    } cases[] = {
        {"a device that takes nothing", true, 0, "No space left on device"},
        {"a disk full at once", false, 40, "File too large"},
        {"a disk full after 1.5 s", false, 44 + 44100 * 4 * 3 / 2, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder("music-cut");
        std::string wavPath = c.device ? "/dev/full" : folder.path + "/music.wav";
        ProgramCall call;
        call.program = MUSIC_PROBE;
        call.args = {"play", "3.3"};
        call.env = {{"PC_WAV", wavPath}};
        call.fileSizeLimit = c.fileSizeLimit;
        ProgramRun run = run_program(call);
        EXPECT_EQ(run.status, 3);
        EXPECT_EQ(numbers(run.out, "played"), std::vector<long long>{3300000});
        for (const auto& entry : std::filesystem::directory_iterator(folder.path)) {
            EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
        }
        if (c.why) {
            EXPECT_EQ(run.err, "Music kit: cannot write the WAV file " + wavPath + ": " + c.why + "; nothing is recorded\n");
            if (!c.device) {
                EXPECT_FALSE(std::filesystem::exists(wavPath));
            }
            continue;
        }
        std::string wav = read_file(wavPath);
        ASSERT_GE(wav.size(), 44u);
        uint32_t riffBytes = 0, dataBytes = 0;
        std::memcpy(&riffBytes, wav.data() + 4, 4);
        std::memcpy(&dataBytes, wav.data() + 40, 4);
        EXPECT_EQ(riffBytes, wav.size() - 8);
        EXPECT_EQ(dataBytes, wav.size() - 44);
        EXPECT_LE(wav.size(), size_t(c.fileSizeLimit));
        EXPECT_GT(wav.size(), size_t(c.fileSizeLimit) - 2 * 44100 * 4 / 70);  // whole refreshes of music
        char line[200];
        std::snprintf(line, sizeof line, "Music kit: the WAV file %s is cut at %.2f s: File too large\n",
                      wavPath.c_str(), dataBytes / (44100.0 * 4));
        EXPECT_EQ(run.err, line);
    }
}

TEST(MusicRun, LoadResultsAndNothingLeftAllocated) {
    TempFolder folder("music-load");
    const std::string& dir = folder.path;
    std::filesystem::create_directory(dir + "/data");
    std::filesystem::copy(std::string(QB7_RUN_DIR) + "/data/qb7inv.it", dir + "/data/qb7inv.it");
    write_file(dir + "/notamod.it", "This is no module at all, only a text file.\r\n");
    write_file(dir + "/broken.it", std::string("IMPM") + std::string(40, '\x01'));
    struct Case {
        const char* name;
        long long result;
    } cases[] = {{"data\\qb7inv.it", 0}, {"nothere.it", -1}, {"notamod.it", -26}, {"broken.it", -27}};
    for (const Case& c : cases) {
        ProgramRun run = probe({"load", c.name}, {}, dir);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(numbers(run.out, "load"), std::vector<long long>{c.result}) << c.name;
        // A loaded module lives in the kit's memory; the file's block was
        // given back either way.
        EXPECT_EQ(run.out.find("Unfreed"), std::string::npos) << c.name << ": " << run.out;
    }
}

TEST(MusicRun, SetupScreenListsTheDevicesAndEscLeavesWithoutStarting) {
    ProgramRun run = probe({"setup"}, {{"PC_KEYS", "0.5:esc"}});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(numbers(run.out, "init"), std::vector<long long>{-1});
    // The cursor is hidden while the screen is up and shown again after.
    EXPECT_EQ(numbers(run.out, "cursor"), (std::vector<long long>{1, 0}));
    for (const char* item : {"SDL audio", "Silent", "WAV file", "Mixing rate", "44100 Hz"}) {
        EXPECT_NE(run.out.find(item), std::string::npos) << item << " in\n" << run.out;
    }
}

TEST(MusicRun, SetupScreenEnterStartsTheChosenDeviceAtTheChosenRate) {
    // From the silent device: down to the WAV file, down to the rate, right
    // once (44100 -> 48000 Hz), Enter.  The WAV device writes its header
    // when it opens.
    TempFolder folder("music-setup");
    std::string wavPath = folder.path + "/setup.wav";
    ProgramRun run = probe({"setup"}, {{"PC_WAV", wavPath}, {"PC_KEYS", "0.2:down 0.4:down 0.6:right 1:enter"}});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(numbers(run.out, "init"), std::vector<long long>{0});
    std::string wav = read_file(wavPath);
    ASSERT_GE(wav.size(), 44u);
    uint32_t rate = 0;
    std::memcpy(&rate, wav.data() + 24, 4);
    EXPECT_EQ(rate, 48000u);
}

TEST(MusicRun, KeysAndPicturesAtMusicPositionsFollowTheMusicHeard) {
    TempFolder folder("music-positions");
    const std::string& dump = folder.path;
    ProgramRun run = probe({"keys"}, {{"PC_KEYS", "2:10:space"}, {"PC_SHOT", "1:32"}, {"PC_DUMP", dump}});
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<long long> key = numbers(run.out, "key");
    ASSERT_EQ(key.size(), 4u) << run.out;
    // The key comes at the first refresh heard at order 2, row 10: a row
    // lasts eight refreshes, so the program sees it within that row.
    EXPECT_EQ(key[0], 2);
    EXPECT_EQ(key[1], 10);
    // Clock time: 2 orders and 10 rows of 6 ticks at tempo 128, less up to
    // a third of a sample a tick (the player's ticks are whole samples).
    double expected = (2 * 64 + 10) * 6 * 2.5 / 128 * 1e6;
    EXPECT_GE(static_cast<double>(key[3]), expected - (2 * 64 + 10) * 6 / 3.0 / 44100 * 1e6);
    EXPECT_LT(static_cast<double>(key[3]), expected + 117188);
    EXPECT_TRUE(std::filesystem::exists(dump + "/shot-1-32.png"));
}

TEST(MusicRun, SdlAudioReportsWhatLeavesTheDevice) {
    // SDL's dummy audio driver pulls the music in real time without a sound
    // card.  What is heard never runs ahead of the clock since the start,
    // and after a second of it the music has moved on.
    ProgramRun run = probe({"play", "1"}, {{"PC_CLOCK", "real"}, {"SDL_AUDIODRIVER", "dummy"}});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(numbers(run.out, "init"), std::vector<long long>{0});
    std::vector<long long> start = numbers(run.out, "start");
    ASSERT_EQ(start.size(), 4u);
    EXPECT_EQ(start[0] * 64 + start[1], 0);
    std::vector<long long> second = numbers(run.out, "second");
    ASSERT_EQ(second.size(), 4u);
    EXPECT_LE(second[2], 71);
    EXPECT_GE(second[2], 7);
    EXPECT_GE(second[0] * 64 + second[1], 1);
}

TEST(MusicRun, WithoutAnAudioDeviceTheSilentDeviceKeepsTime) {
    ProgramRun run = probe({"play", "1"}, {{"PC_CLOCK", "real"}, {"SDL_AUDIODRIVER", "no-such-driver"}});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(numbers(run.out, "init"), std::vector<long long>{0});
    std::vector<long long> second = numbers(run.out, "second");
    ASSERT_EQ(second.size(), 4u);
    // Read at one second of clock after the kit's start, or a little later
    // when the machine is busy.
    EXPECT_GE(second[2], 70);
    EXPECT_LE(second[2], 77);
}

TEST(MusicRun, WithoutASoundCardNothingOfTheAudioLibrariesIsPrinted) {
    // An empty ALSA configuration stands for a machine without a sound
    // card: libasound would print its complaints on standard error.  The
    // kit says in one line of its own that the music plays without sound,
    // whether SDL tries ALSA alone or its drivers in turn.
    TempFolder folder("no-card");
    std::string config = folder.path + "/asound.conf";
    write_file(config, "");
    const std::string kOwnLine = "Music kit: no audio device opens; the music plays without sound\n";
    for (const char* driver : {"alsa", ""}) {
        std::map<std::string, std::string> env = {{"PC_CLOCK", "real"}, {"ALSA_CONFIG_PATH", config}};
        if (*driver) env["SDL_AUDIODRIVER"] = driver;
        ProgramRun run = probe({"play", "0.2"}, env);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(numbers(run.out, "init"), std::vector<long long>{0});
        if (*driver) EXPECT_EQ(run.err, kOwnLine);
        else EXPECT_TRUE(run.err.empty() || run.err == kOwnLine) << run.err;
    }
}

}  // namespace
