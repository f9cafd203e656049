// The kernel's modules in process, on the virtual card: the edge cases of
// the direct calls, the mode table, mode setting and the frame copies.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "pc/machine/machine.h"
#include "tests/pc/machine/machine_fixture.h"
#include "vesa/direct.h"
#include "vesa/emulate.h"
#include "vesa/modes.h"
#include "vesa/vesa.h"
#include "zmt/zmt.h"

namespace {

// Runs the kernel inside the test process against a virtual card. A test picks a card by name
// through start(), calls the kernel, then compares its return codes and mode records with what the
// card reports or with the bytes in video memory. Order matters: the card is chosen before the
// kernel starts, and the kernel is finished before another card is taken. TearDown puts back text
// mode and the default card for the next test.
class Kernel : public testing::Test {
protected:
    void SetUp() override {
        test_machine();
        ZMT_init();
    }
    // The card named, and the kernel started on it.
    void start(const char* card) {
        svga_useProfile(card);
        // An ASSERT here leaves only start(); the test itself runs on with the failure recorded.
        ASSERT_EQ(VESA_init(kVesaQuiet), 0);
    }
    void TearDown() override {
        // The info block tells whether there is a kernel to finish; not every test leaves one
        // running.
        if (direct_getInfoBlock()) VESA_finish();
        test_setMode3();
        svga_useProfile("default");
    }
    // Asks the BIOS itself, by VBE function 4F03h, so the answer does not depend on the kernel's
    // own records. Bit 14 set means that the linear frame buffer is in use.
    uint16_t cardMode() {
        REGS regs = {};
        regs.w.ax = 0x4F03;
        int386(0x10, &regs, &regs);
        return regs.w.bx;
    }
};

TEST_F(Kernel, WithoutVbeTheBlockKeepsTheRequest) {
    svga_useProfile("novbe");
    EXPECT_EQ(direct_init(), -770);
    ASSERT_NE(direct_getInfoBlock(), nullptr);
    // The caller writes VBE2 to ask for the 2.0 block, and a VBE BIOS answers with VESA in its
    // place. Finding VBE2 shows that no BIOS filled the block.
    EXPECT_EQ(std::memcmp(direct_getInfoBlock()->VbeSignature, "VBE2", 4), 0);
    direct_finish();
}

TEST_F(Kernel, FiveFiveFiveModesReportedAsSixteenAreFoundAsFifteen) {
    start("bios555");
    EXPECT_EQ(modes_search(320, 240, 15), 0x152);
    // The mode must not be listed under both depths; -258 is the answer for a mode not found.
    EXPECT_EQ(modes_search(320, 240, 16), -258);
    EXPECT_EQ(modes_index(0x4152), modes_index(0x152));  // bit 14 ignored
}

TEST_F(Kernel, LinearFrameBufferIsAskedForOnVbe2Only) {
    start("default");
    ASSERT_EQ(VESA_setModeNumber(0x111), 0);
    // 4111h is mode 111h with bit 14 (4000h) added by the kernel. The older card below gets the
    // bare number and is driven through banks.
    EXPECT_EQ(cardMode(), 0x4111);
    EXPECT_FALSE(bankedMode);
    VESA_finish();
    start("vbe12");
    ASSERT_EQ(VESA_setModeNumber(0x111), 0);
    EXPECT_EQ(cardMode(), 0x0111);
    EXPECT_TRUE(bankedMode);
}

TEST_F(Kernel, AVgaModeChangesOnlyTheCurrentMode) {
    start("default");
    ASSERT_EQ(VESA_setMode(320, 240, 16), 0);
    // The whole record is compared byte for byte, so a change to any field of the active mode
    // shows.
    ModeEnv before = ActiveMode;
    EXPECT_EQ(VESA_setModeNumber(0x13), 0);
    EXPECT_EQ(std::memcmp(&before, &ActiveMode, sizeof before), 0);
}

TEST_F(Kernel, ScanLineWidensAndIsReadBack) {
    start("default");
    ASSERT_EQ(VESA_setMode(320, 240, 16), 0);
    EXPECT_EQ(ActiveMode.bytesxpixel, 2);
    EXPECT_EQ(ActiveMode.bytesxline, 640);
    EXPECT_EQ(ActiveMode.bytesxscanline, 640);
    // The length is in pixels and is passed both ways: the request goes in, the width actually set
    // comes out. 400 pixels of 2 bytes make the 800 bytes expected.
    uint16_t length = 400;
    EXPECT_EQ(VESA_setScanLine(&length), 0);
    EXPECT_EQ(length, 400);
    EXPECT_EQ(ActiveMode.bytesxscanline, 800);
    uint16_t read = 0;
    EXPECT_EQ(VESA_getScanLine(&read), 0);
    EXPECT_EQ(read, 400);
    uint16_t number = 0;
    EXPECT_EQ(VESA_getModeNumber(&number), 0);
    EXPECT_EQ(number, 0x4153);
    // Start values other than the expected 0, so a call that writes nothing is noticed.
    uint16_t column = 9, line = 9;
    EXPECT_EQ(VESA_getDisplayStart(&column, &line), 0);
    EXPECT_EQ(column, 0);
    EXPECT_EQ(line, 0);
}

// A card that cannot narrow its scan line sets what it can; the kernel
// keeps what the BIOS set.
TEST_F(Kernel, ScanLineTheBiosWidensIsKept) {
    start("widescan");
    ASSERT_EQ(VESA_setMode(320, 240, 16), 0);
    uint16_t length = 400;
    EXPECT_EQ(VESA_setScanLine(&length), 0);
    // The request for 400 comes back as 512, and 512 * 2 = 1024 bytes is the step from line to
    // line.
    EXPECT_EQ(length, 512);
    EXPECT_EQ(ActiveMode.scanline, 512);
    EXPECT_EQ(ActiveMode.bytesxscanline, 1024);
}

TEST_F(Kernel, LineByLineCopyFromAnOffset) {
    start("widescan");
    ASSERT_EQ(VESA_setMode(320, 240, 16), 0);
    EXPECT_EQ(ActiveMode.scanline, 512);
    std::vector<uint8_t> data(2000);
    // Values run from 1 to 251 and are never 0, so untouched memory stands out. The period does
    // not divide the 640-byte line, so a line copied from the wrong place differs.
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i % 251 + 1);
    Bitmap view = {data.data(), nullptr, 16, 1000, 1, 0};
    // The source is one long row, cut to the 640 visible bytes of each line. Starting at byte 100,
    // the first line takes 540; the next lines, 1024 bytes apart, take 640, 640 and the last 180,
    // together 2000.
    VESA_copyBitmap(100, &view, uint32_t(data.size()));
    const uint8_t* vram = video_scanout()->pixels;
    EXPECT_EQ(vram[99], 0);
    EXPECT_EQ(std::memcmp(vram + 100, data.data(), 540), 0);
    EXPECT_EQ(vram[640], 0);  // the rest of the scan line is left alone
    EXPECT_EQ(std::memcmp(vram + 1024, data.data() + 540, 640), 0);
    EXPECT_EQ(std::memcmp(vram + 2048, data.data() + 1180, 640), 0);
    EXPECT_EQ(std::memcmp(vram + 3072, data.data() + 1820, 180), 0);
    EXPECT_EQ(vram[3072 + 180], 0);
}

TEST_F(Kernel, BankedCopyStartsInsideAGranule) {
    start("gran4k");
    ASSERT_EQ(VESA_setMode(320, 240, 16), 0);
    std::vector<uint8_t> data(70000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i % 253 + 1);
    Bitmap view = {data.data(), nullptr, 16, 35000, 1, 0};
    // 17 * 4096 + 368 = 70000, so the copy begins 368 bytes into granule 17. Its 70000 bytes end
    // at 140000, inside the 153600 of the frame, and are more than 64 KB.
    uint32_t offset = 17 * 4096 + 368;
    VESA_copyBitmap(offset, &view, uint32_t(data.size()));
    // Banked writes go through a window, which is flushed before video memory is compared.
    svga_flushWindow();
    const uint8_t* vram = video_scanout()->pixels;
    EXPECT_EQ(vram[offset - 1], 0);
    EXPECT_EQ(std::memcmp(vram + offset, data.data(), data.size()), 0);
    EXPECT_EQ(vram[offset + data.size()], 0);
}

TEST_F(Kernel, FlagsSetAndUnsetLeaveTheOtherBits) {
    start("default");
    // start() already set the quiet bit, which is the one that must survive.
    VESA_setFlag(kVesaEmulate);
    EXPECT_EQ(vesaFlags, kVesaQuiet | kVesaEmulate);
    VESA_unsetFlag(kVesaEmulate);
    EXPECT_EQ(vesaFlags, kVesaQuiet);
}

TEST_F(Kernel, DoubledPictureOfASmallerModeStartsBelowItsMargin) {
    start("vga640lfb");
    // Set before the mode is asked for, so the kernel may choose a substitute without a question.
    VESA_setFlag(kVesaEmulate);
    ASSERT_EQ(VESA_setMode(320, 200, 16), 0);
    std::vector<uint16_t> frame(320 * 200, 0x1234);
    Bitmap view = {reinterpret_cast<uint8_t*>(frame.data()), nullptr, 16, 320, 200, 0};
    VESA_copyBitmap(0, &view, 320 * 200 * 2);
    const uint8_t* vram = video_scanout()->pixels;
    auto pixel = [&](int x, int y) { return uint16_t(vram[(y * 640 + x) * 2] | vram[(y * 640 + x) * 2 + 1] << 8); };
    EXPECT_EQ(pixel(0, 39), 0);
    EXPECT_EQ(pixel(0, 40), 0x1234);
    EXPECT_EQ(pixel(639, 439), 0x1234);
    EXPECT_EQ(pixel(0, 440), 0);
}

// The candidates of the emulation, in their order: the lower depths at the
// same resolution, then 320x200 or 640x480 for the two small resolutions,
// then 16 bits for a 15-bit request.
TEST_F(Kernel, EmulationTakesTheFirstCandidateTheCardHas) {
    // x, y and bpp are the request; px, py and pbpp are the physical mode that should be picked.
    // On only15 a 32-bit request passes over 24 and 16 bits and settles on 15 at the same
    // resolution.
    struct Case {
        const char* card;
        int16_t x, y, bpp;
        int16_t px, py, pbpp;  // 0: no candidate
    } cases[] = {
        {"default", 320, 240, 32, 320, 240, 16},    // no 24-bit mode
        {"only15", 320, 240, 32, 320, 240, 15},
        {"no320x240", 320, 240, 16, 320, 200, 16},
        {"vga640lfb", 320, 240, 16, 640, 480, 16},
        {"vga640lfb", 320, 200, 16, 640, 480, 16},  // no 640x400
        {"bios555", 320, 240, 16, 320, 240, 15},
        {"default", 320, 200, 15, 640, 480, 15},    // resolution before 15 to 16
        {"default", 640, 480, 15, 640, 480, 16},
        {"no320x240", 640, 480, 8, 0, 0, 0},
        {"default", 320, 240, 12, 0, 0, 0},         // a depth not in the table
        {"only8", 320, 240, 16, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.card << " " << c.x << "x" << c.y << "x" << c.bpp);
        start(c.card);
        int16_t chosen = VESA_emulate_mode(c.x, c.y, c.bpp);
        if (c.px == 0) {
            EXPECT_EQ(chosen, -1);
            // Earlier rounds end with emulation active, so this also shows that nothing carries
            // over from them.
            EXPECT_EQ(emulate_isActive(), 0);
        } else {
            // The number is looked up on the same card, because mode numbers differ between cards.
            EXPECT_EQ(chosen, modes_search(c.px, c.py, c.pbpp));
            EXPECT_EQ(PhysicalMode.x, c.px);
            EXPECT_EQ(PhysicalMode.y, c.py);
            EXPECT_EQ(PhysicalMode.bpp, c.pbpp);
            EXPECT_EQ(emulate_isActive(), 1);
        }
        // Finished in each round, as the next one starts the kernel on another card.
        VESA_finish();
    }
    start("no320x240");
    VESA_setFlag(kVesaEmulate);
    // Asked through VESA_setMode, the same lack of a candidate is the error -513 and not the -1 of
    // the direct call.
    EXPECT_EQ(VESA_setMode(640, 480, 8), -513);
}

// With blur on, each frame shown is the average of the new frame and the
// one shown before it, every channel with its lowest bit dropped first.
TEST_F(Kernel, BlurShowsTheNewFrameMixedWithTheLastShown) {
    start("default");
    ASSERT_EQ(VESA_setMode(320, 240, 16), 0);
    VESA_enableMotionBlur();
    Bitmap frame = {};
    ASSERT_EQ(bitmap_make(&frame, 320, 240, 16), 0);
    auto paint = [&](int seed) {
        for (int i = 0; i < 320 * 240; ++i) {
            // Cut to 16 bits, the mix changes all three channels from pixel to pixel, and the two
            // seeds give different frames.
            uint16_t p = uint16_t(i * seed ^ (i >> 3) * 40503);
            std::memcpy(frame.pixels + i * 2, &p, 2);
        }
    };
    const uint8_t* vram = video_scanout()->pixels;
    paint(7);
    VESA_copyBitmap(0, &frame, 153600);
    // Taken from video memory and not from the frame, since the first copy is already mixed with
    // what was there before.
    std::vector<uint8_t> shown(vram, vram + 153600);
    paint(31);
    VESA_copyBitmap(0, &frame, 153600);
    // Clears a channel's lowest bit after isolating it: 31 counts as 30 and 5 as 4, so their mix
    // is (30 + 4) / 2 = 17.
    auto channel = [](uint16_t p, int shift, int bits) { return (p >> shift & ((1 << bits) - 1)) & ~1; };
    int mismatches = 0;
    for (int i = 0; i < 320 * 240; ++i) {
        uint16_t a, b, got;
        std::memcpy(&a, shown.data() + i * 2, 2);
        std::memcpy(&b, frame.pixels + i * 2, 2);
        std::memcpy(&got, vram + i * 2, 2);
        // Each channel is averaged by itself, so no carry can run into its neighbour.
        uint16_t want = uint16_t((channel(a, 11, 5) + channel(b, 11, 5)) / 2 << 11 |
                                 (channel(a, 5, 6) + channel(b, 5, 6)) / 2 << 5 |
                                 (channel(a, 0, 5) + channel(b, 0, 5)) / 2);
        // Counted, so that a broken mix gives one failure instead of up to 76800.
        mismatches += got != want;
    }
    EXPECT_EQ(mismatches, 0);
    bitmap_free(&frame);
}

// With blur on, a frame of a depth the blur has no mix for is logged as
// such at every copy, however few bytes it holds.
TEST_F(Kernel, BlurLogsADepthItCannotMixWhateverTheSize) {
    const std::string& dir = test_machine();
    start("default");
    ASSERT_EQ(VESA_setMode(320, 240, 16), 0);
    VESA_enableMotionBlur();
    // The byte counts include 0 and sizes below 4, where a loop over the data may not run at all;
    // the message must not depend on it. The 16-bit rows are the counterpart: mixable, so never
    // logged.
    struct Case {
        uint16_t bpp;
        uint32_t bytes;
        bool logged;
    } cases[] = {
        {8, 0, true}, {8, 3, true}, {8, 4, true}, {8, 640, true}, {24, 2, true},
        {16, 0, false}, {16, 3, false}, {16, 640, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bpp << " bits, " << c.bytes << " bytes");
        // 320 * 2 * 4 = 2560 bytes, enough for the two lines at any of the depths listed.
        std::vector<uint8_t> pixels(320 * 2 * 4);
        Bitmap frame = {pixels.data(), nullptr, c.bpp, 320, 2, 0};
        // Deleted in every round, so that a line found below comes from this round's copy.
        dos_remove("debug.log");
        VESA_setFlag(kVesaLog);
        VESA_copyBitmap(0, &frame, c.bytes);
        VESA_unsetFlag(kVesaLog);
        std::string log = read_file(dir + "/debug.log");
        // Shows that logging worked and the copy reached its end; without it, a missing blur line
        // would prove nothing.
        EXPECT_NE(log.find("copyBitmap finished."), std::string::npos) << log;
        const std::string line = "Bluring not supported for bpp: ";
        size_t at = log.find(line);
        ASSERT_EQ(at != std::string::npos, c.logged) << log;
        if (c.logged) {
            // Reads the number right behind the text; strtol stops at the first character that is
            // not a digit.
            EXPECT_EQ(std::strtol(log.c_str() + at + line.size(), nullptr, 10), c.bpp) << log;
        }
    }
}

}  // namespace
