// The music binding over a stand-in kit whose answers each test sets: what
// it passes to the kit, in which order, and what it shows on the monitor.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "main/music.h"
#include "pc/ims.h"
#include "tests/pc/machine/machine_fixture.h"

// ---------------------------------------------------------------------------
// The stand-in kit.  The binding is the only caller of these, so defining
// them here keeps the real kit out of this program.

namespace {

struct FakeKit {
    std::vector<std::string> calls;
    bool initSucceeds = true;
    int32_t setupSeen = -1;
    ImsConfig configSeen{};
    int loadResult = 0;
    std::string bytesSeen;  // what the loader could read
    // Both start at the opposite of what the load test expects, so the defaults cannot pass for a
    // call to ims_readerOpen.
    bool readOnlySeen = false, ownsSeen = true;
    int32_t position = 0;
    int32_t timer = 0;
    bool songEnded = false;
    int playResult = 1;
};
FakeKit fake;

struct ImsReaderFake {
    const void* data = nullptr;
    size_t size = 0;
};

}  // namespace

// Stands outside the unnamed namespace, so that it is the type the ims_ signatures mean and not a
// second, local one.
struct ImsReader : ImsReaderFake {};

// Setup starts at 1, so a 0 seen later in ims_init proves that the binding cleared it. The nonzero
// rate likewise shows whether the binding keeps the defaults it was given.
void ims_defaultConfig(ImsConfig* config) {
    fake.calls.push_back("defaultConfig");
    std::memset(config, 0, sizeof *config);
    config->mixingRate = 44100;
    config->setup = 1;
}
bool ims_init(const ImsConfig* config) {
    fake.calls.push_back("init");
    fake.configSeen = *config;
    return fake.initSucceeds;
}
bool ims_close(void) {
    fake.calls.push_back("close");
    return true;
}
ImsReader* ims_readerMake(void) {
    fake.calls.push_back("readerMake");
    return new ImsReader;
}
bool ims_readerOpen(ImsReader* reader, const void* data, size_t size, bool readOnly, bool ownsData) {
    fake.calls.push_back("readerOpen");
    reader->data = data;
    reader->size = size;
    fake.readOnlySeen = readOnly;
    fake.ownsSeen = ownsData;
    return true;
}
void ims_readerClose(ImsReader* reader) {
    fake.calls.push_back("readerClose");
    reader->data = nullptr;
}
void ims_readerDestroy(ImsReader* reader) {
    fake.calls.push_back("readerDestroy");
    delete reader;
}
int ims_loadIt(ImsModule* module, ImsReader* reader) {
    fake.calls.push_back("loadIt");
    // The bytes are copied here, while the reader is open: ims_readerClose drops the pointer, and
    // the test looks at them after music_load has returned.
    fake.bytesSeen.assign(static_cast<const char*>(reader->data), reader->size);
    // The address serves as a non-null mark of a loaded module; a refused load leaves the handle
    // null.
    module->handle = fake.loadResult == 0 ? &fake : nullptr;
    return fake.loadResult;
}
int ims_uploadSamples(ImsPlayer* player, ImsModule* module) {
    fake.calls.push_back("uploadSamples");
    player->module = module;
    return 0;
}
int ims_play(ImsPlayer*, ImsModule*, int channels) {
    // The channel count goes into the entry, so a test can check it along with the call.
    fake.calls.push_back("play " + std::to_string(channels));
    return fake.playResult;
}
bool ims_stop(ImsPlayer*) {
    fake.calls.push_back("stop");
    return true;
}
bool ims_freeModule(ImsModule*) {
    fake.calls.push_back("freeModule");
    return true;
}
int32_t ims_position(ImsPlayer*) {
    return fake.position;
}
bool ims_songEnded(ImsPlayer*) {
    return fake.songEnded;
}
int32_t ims_timer(void) {
    return fake.timer;
}

namespace {

// Characters of the monochrome screen, row `row`, columns from..to.
std::string monoText(int row, int from, int to) {
    // A cell is two bytes, character then attribute, so the step is 2 and only the first byte is
    // taken. Cells still zero come back as NUL characters, which tells an untouched cell from a
    // written blank.
    std::string text;
    for (int c = from; c <= to; ++c) {
        text += static_cast<char>(pc_linear(kMonoTextAddress + (row * 80 + c) * 2, 1)[0]);
    }
    return text;
}

void clearMono() {
    std::memset(pc_linear(kMonoTextAddress, 4000), 0, 4000);
}

class Music : public ::testing::Test {
protected:
    void SetUp() override {
        test_machine();
        fake = FakeKit{};
        clearMono();
    }
};

TEST_F(Music, InitTurnsTheSetupOffUnlessAskedAndShowsTheLabels) {
    for (int setup : {0, 1}) {
        // The second pass needs an empty call list, and a cleared screen so that labels left from
        // the first cannot satisfy it.
        fake = FakeKit{};
        clearMono();
        EXPECT_EQ(music_init(setup), 0);
        EXPECT_EQ(fake.configSeen.setup, setup);
        EXPECT_EQ(fake.configSeen.mixingRate, 44100);  // the rest stays at the kit's defaults
        EXPECT_EQ(fake.calls, (std::vector<std::string>{"defaultConfig", "init"}));
        EXPECT_EQ(monoText(1, 60, 67), "Order  :");
        EXPECT_EQ(monoText(2, 60, 67), "Row    :");
        EXPECT_EQ(monoText(3, 60, 67), "Tick   :");
        EXPECT_EQ(monoText(4, 60, 67), "Counter:");
    }
}

TEST_F(Music, InitFailureGivesMinusOneAndWritesNothing) {
    fake.initSucceeds = false;
    EXPECT_EQ(music_init(0), -1);
    EXPECT_EQ(monoText(1, 60, 67), std::string(8, '\0'));
}

// The word holds order, row and tick from the high byte down: 0x053F0C is order 5, row 63, tick
// 12. The counter is timer * 70 / 65536 with the fraction dropped, so 936 gives 0 and 937 gives 1.
// The screen is not cleared between steps, so their order matters: tick 5 after tick 12 reads
// "52".
TEST_F(Music, PositionWordsAndTheMonitorsTrailingBlanks) {
    // Each step: the kit's position word and timer, then what the binding
    // stores and what columns 70-73 of rows 1-4 show afterwards (earlier
    // digits stay where no blank reaches them).
    struct Step {
        int32_t word, timer;
        int32_t order, row, counter;
        const char *orderText, *rowText, *tickText, *counterText;
    } steps[] = {
        {0x000000, 0, 0, 0, 0, "0  \0", "0  \0", "0\0\0\0", "0 \0\0"},
        {0x053F0C, 65536, 5, 63, 70, "5  \0", "63  ", "12\0\0", "70 \0"},
        {0x060005, 65535, 6, 0, 69, "6  \0", "0   ", "52\0\0", "69 \0"},
        {0x0A1003, 936, 10, 16, 0, "10  ", "16  ", "32\0\0", "0  \0"},
        {0x0B0200, 937, 11, 2, 1, "11  ", "2   ", "02\0\0", "1  \0"},
        {0x1F3F05, 30 * 65536 + 32768, 31, 63, 2135, "31  ", "63  ", "52\0\0", "2135"},
        {0x000000, -65536, 0, 0, -70, "0   ", "0   ", "02\0\0", "-70 "},
    };
    ASSERT_EQ(music_init(0), 0);
    for (const Step& s : steps) {
        fake.position = s.word;
        fake.timer = s.timer;
        // Values that no step expects, so a field left unwritten shows up.
        MusicPosition p{-9, -9, -9};
        music_getPosition(&p);
        SCOPED_TRACE(testing::Message() << std::hex << "word " << s.word);
        EXPECT_EQ(p.order, s.order);
        EXPECT_EQ(p.row, s.row);
        EXPECT_EQ(p.counter, s.counter);
        // The length is given because the texts hold NULs, at which a plain conversion to a string
        // would stop.
        EXPECT_EQ(monoText(1, 70, 73), std::string(s.orderText, 4));
        EXPECT_EQ(monoText(2, 70, 73), std::string(s.rowText, 4));
        EXPECT_EQ(monoText(3, 70, 73), std::string(s.tickText, 4));
        EXPECT_EQ(monoText(4, 70, 73), std::string(s.counterText, 4));
    }
}

TEST_F(Music, EndedTellsWhatTheKitSays) {
    for (bool ended : {false, true, false}) {
        fake.songEnded = ended;
        EXPECT_EQ(music_ended(), ended ? 1 : 0);
    }
}

TEST_F(Music, PlayStartsThirtyTwoChannelsAndPassesTheResultOn) {
    fake.playResult = 0;
    EXPECT_EQ(music_play(), 0);
    fake.playResult = 1;
    EXPECT_NE(music_play(), 0);
    EXPECT_EQ(fake.calls.back(), "play 32");
}

TEST_F(Music, StopFreesTheModuleAndShutdownCloses) {
    music_stop();
    music_shutdown();
    // The player is stopped before its module is freed, and the kit closes last.
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"stop", "freeModule", "close"}));
}

TEST_F(Music, LoadReadsTheFileThroughAReaderAndUploadsTheSamples) {
    std::string bytes = "IMPM" + std::string(300, '\x11');
    write_file(test_machine() + "/song.it", bytes);
    // The file was written in lower case; the binding must find it by its upper-case DOS name.
    EXPECT_EQ(music_load("SONG.IT"), 0);
    // The reader is closed before the samples are uploaded, but destroyed only after.
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"readerMake", "readerOpen", "loadIt", "readerClose",
                                                    "uploadSamples", "readerDestroy"}));
    EXPECT_EQ(fake.bytesSeen, bytes);
    EXPECT_TRUE(fake.readOnlySeen);
    // The reader does not own the data, so freeing the file's block remains the binding's task.
    EXPECT_FALSE(fake.ownsSeen);
}

TEST_F(Music, LoadOfAMissingFileDestroysTheReader) {
    EXPECT_EQ(music_load("data\\nothere.it"), -1);
    // The reader is made before the file is looked for, so it must be destroyed here too; it was
    // not opened, hence no close.
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"readerMake", "readerDestroy"}));
}

TEST_F(Music, LoadOfARefusedModuleGivesTheLoadersCodeAndUploadsNothing) {
    write_file(test_machine() + "/refused.it", "not a module");
    for (int code : {-26, -27}) {
        fake = FakeKit{};
        fake.loadResult = code;
        EXPECT_EQ(music_load("refused.it"), code);
        // A refusal still closes and destroys the reader; only the upload is skipped.
        EXPECT_EQ(fake.calls, (std::vector<std::string>{"readerMake", "readerOpen", "loadIt", "readerClose",
                                                        "readerDestroy"}));
    }
}

}  // namespace
