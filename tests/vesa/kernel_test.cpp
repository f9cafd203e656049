// The kernel's modules in process, on the virtual card: the edge cases of
// the direct calls, the mode table, mode setting and the frame copies.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "pc/machine.h"
#include "tests/pc/machine_fixture.h"
#include "vesa/direct.h"
#include "vesa/modes.h"
#include "vesa/vesa.h"
#include "zmt/zmt.h"

namespace {

class Kernel : public testing::Test {
protected:
    void SetUp() override {
        test_machine();
        ZMT_init();
    }
    // The card named, and the kernel started on it.
    void start(const char* card) {
        svga_useProfile(card);
        ASSERT_EQ(VESA_init(kVesaQuiet), 0);
    }
    void TearDown() override {
        if (direct_getInfoBlock()) VESA_finish();
        test_setMode3();
        svga_useProfile("default");
    }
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
    EXPECT_EQ(std::memcmp(direct_getInfoBlock()->VbeSignature, "VBE2", 4), 0);
    direct_finish();
}

TEST_F(Kernel, FiveFiveFiveModesReportedAsSixteenAreFoundAsFifteen) {
    start("bios555");
    EXPECT_EQ(modes_search(320, 240, 15), 0x152);
    EXPECT_EQ(modes_search(320, 240, 16), -258);
    EXPECT_EQ(modes_index(0x4152), modes_index(0x152));  // bit 14 ignored
}

TEST_F(Kernel, LinearFrameBufferIsAskedForOnVbe2Only) {
    start("default");
    ASSERT_EQ(VESA_setModeNumber(0x111), 0);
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
    uint16_t column = 9, line = 9;
    EXPECT_EQ(VESA_getDisplayStart(&column, &line), 0);
    EXPECT_EQ(column, 0);
    EXPECT_EQ(line, 0);
}

TEST_F(Kernel, LineByLineCopyFromAnOffset) {
    start("widescan");
    ASSERT_EQ(VESA_setMode(320, 240, 16), 0);
    EXPECT_EQ(ActiveMode.scanline, 512);
    std::vector<uint8_t> data(2000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i % 251 + 1);
    Bitmap view = {data.data(), nullptr, 16, 1000, 1, 0};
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
    uint32_t offset = 17 * 4096 + 368;
    VESA_copyBitmap(offset, &view, uint32_t(data.size()));
    svga_flushWindow();
    const uint8_t* vram = video_scanout()->pixels;
    EXPECT_EQ(vram[offset - 1], 0);
    EXPECT_EQ(std::memcmp(vram + offset, data.data(), data.size()), 0);
    EXPECT_EQ(vram[offset + data.size()], 0);
}

TEST_F(Kernel, FlagsSetAndUnsetLeaveTheOtherBits) {
    start("default");
    VESA_setFlag(kVesaEmulate);
    EXPECT_EQ(vesaFlags, kVesaQuiet | kVesaEmulate);
    VESA_unsetFlag(kVesaEmulate);
    EXPECT_EQ(vesaFlags, kVesaQuiet);
}

TEST_F(Kernel, DoubledPictureOfASmallerModeStartsBelowItsMargin) {
    start("vga640lfb");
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

}  // namespace
