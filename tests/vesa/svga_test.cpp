// The virtual card's VBE BIOS, called as a real-mode program would call it
// (int 10h with ES:DI in conventional memory), in process.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "pc/machine/machine.h"
#include "tests/pc/machine/machine_fixture.h"

namespace {

// Issues VBE calls through int 10h and checks three results: the returned registers, the
// information block, and the scan-out the card presents. The tests share one 512-byte block, which
// vbe() passes on every call, so an answer must be read before the next call that writes there.
// The selected profile, mode and window position are shared state that later calls build on; a
// test wanting another profile selects it before setting a mode. Bytes written to the window at
// A0000h are checked in VRAM after svga_flushWindow() or after a bank change.
constexpr uint16_t kBufferSegment = 0x1000;  // below the DOS arena
uint8_t* buffer() { return pc_linear(kBufferSegment * 16, 512); }

// DI stays 0 from the initialiser, so ES:DI is 1000:0000, the start of buffer(). Input and output
// share one REGS, so a register the BIOS leaves alone comes back with its input value.
REGS vbe(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
    REGS regs = {};
    regs.w.ax = ax;
    regs.w.bx = bx;
    regs.w.cx = cx;
    regs.w.dx = dx;
    SREGS segments = {};
    segments.es = kBufferSegment;
    int386x(0x10, &regs, &regs, &segments);
    return regs;
}

uint16_t word(const uint8_t* at) { return uint16_t(at[0] | at[1] << 8); }
// The high word is widened before the shift: E000h shifted left by 16 would not fit a signed int.
uint32_t dword(const uint8_t* at) { return word(at) | uint32_t(word(at + 2)) << 16; }
// A real-mode far pointer holds the segment in its high word: 10000022h is 1000:0022, linear
// 10022h. The text must end in a zero byte.
std::string farText(uint32_t pointer) { return reinterpret_cast<const char*>(pc_linear((pointer >> 16) * 16 + (pointer & 0xFFFF), 1)); }

// Maps the first 64 KiB of the linear frame buffer (int 31h 0800h), as the
// kernel does.
bool mapFrameBuffer() {
    // BX:CX is the physical address E0000000h and SI:DI the size; CX and SI stay 0 from the
    // initialiser.
    REGS map = {};
    map.w.ax = 0x0800;
    map.w.bx = 0xE000;
    map.w.di = 0xFFFF;
    int386(0x31, &map, &map);
    return map.x.cflag == 0;
}

class Card : public testing::Test {
protected:
    void SetUp() override { test_machine(); }
    // Tests that select no profile, such as DisplayStartMovesTheScanOut, rely on finding the
    // default one restored here.
    void TearDown() override {
        test_setMode3();
        svga_useProfile("default");
    }
};

TEST_F(Card, Vbe2RequestGetsStringsAndModeListInsideTheBlock) {
    // This signature in the block is how a caller asks for the VBE 2.0 fields.
    std::memcpy(buffer(), "VBE2", 4);
    EXPECT_EQ(vbe(0x4F00).w.ax, 0x004F);
    EXPECT_EQ(std::memcmp(buffer(), "VESA", 4), 0);
    EXPECT_EQ(word(buffer() + 4), 0x0200);
    uint32_t list = dword(buffer() + 14);
    EXPECT_EQ(list, uint32_t(kBufferSegment) << 16 | 34);
    EXPECT_EQ(word(buffer() + 34), 0x0150);  // 320x200x8 first
    // Mode numbers take two bytes each, so the FFFFh terminator follows at 34 + 20 * 2.
    EXPECT_EQ(word(buffer() + 34 + 40), 0xFFFF);  // 20 modes
    EXPECT_EQ(farText(dword(buffer() + 6)), "Virtual SVGA BIOS");
    EXPECT_EQ(farText(dword(buffer() + 26)), "VSVGA-4M");
    // Memory is counted in 64 KiB units: 64 of them make 4 MiB.
    EXPECT_EQ(word(buffer() + 18), 64);
}

TEST_F(Card, Vbe1AnswerPointsIntoTheRom) {
    svga_useProfile("vbe12");
    // Clearing removes any request signature left in the block and makes the zero check at offset
    // 22 meaningful.
    std::memset(buffer(), 0, 512);
    EXPECT_EQ(vbe(0x4F00).w.ax, 0x004F);
    EXPECT_EQ(word(buffer() + 4), 0x0102);
    EXPECT_EQ(dword(buffer() + 14) >> 16, 0xC000u);
    EXPECT_EQ(farText(dword(buffer() + 6)), "Virtual SVGA BIOS");
    EXPECT_EQ(dword(buffer() + 22), 0u);  // no VBE 2.0 fields
}

TEST_F(Card, NoVbeLeavesTheRegistersAlone) {
    svga_useProfile("novbe");
    EXPECT_EQ(vbe(0x4F00).w.ax, 0x4F00);
}

TEST_F(Card, ModeInformationFollowsTheProfile) {
    EXPECT_EQ(vbe(0x4F01, 0, 0x153).w.ax, 0x004F);
    // Points into the shared block, so the later 4F01h call replaces what info shows.
    const uint8_t* info = buffer();
    EXPECT_EQ(word(info + 18), 320);
    EXPECT_EQ(word(info + 20), 240);
    EXPECT_EQ(info[25], 16);
    EXPECT_EQ(info[33], 6);  // green mask
    EXPECT_EQ(dword(info + 40), 0xE0000000u);
    EXPECT_EQ(vbe(0x4F01, 0, 0x199).w.ax, 0x014F);
    svga_useProfile("bios555");
    EXPECT_EQ(vbe(0x4F01, 0, 0x152).w.ax, 0x004F);
    EXPECT_EQ(info[25], 16);  // reported as 16 bits
    // The mask sizes add up to 5 + 5 + 5, so only they reveal the true depth on this profile.
    EXPECT_EQ(info[31] + info[33] + info[35], 15);
}

TEST_F(Card, LinearRequestFailsOnABankedCard) {
    svga_useProfile("vbe12");
    // Bit 14 (4000h) asks for the linear frame buffer; AH = 1 in the answer means the call failed.
    // The same mode without the bit succeeds next.
    EXPECT_EQ(vbe(0x4F02, 0x4153).w.ax, 0x014F);
    EXPECT_EQ(vbe(0x4F02, 0x0153).w.ax, 0x004F);
    EXPECT_EQ(vbe(0x4F03).w.bx, 0x0153);
    EXPECT_TRUE(video_scanout()->graphics);
    test_setMode3();
    EXPECT_FALSE(video_scanout()->graphics);
}

TEST_F(Card, WindowWritesReachVramWithoutUndoingFrameBufferWrites) {
    svga_useProfile("default");
    ASSERT_EQ(vbe(0x4F02, 0x4153).w.ax, 0x004F);
    ASSERT_EQ(vbe(0x4F05, 0x0000, 0, 1).w.ax, 0x004F);  // window at 64 KiB
    uint8_t* window = pc_linear(0xA0000, 0x10000);
    window[0] = 0x11;
    svga_flushWindow();
    const uint8_t* vram = video_scanout()->pixels;
    EXPECT_EQ(vram[0x10000], 0x11);
    // The same VRAM changed through the linear frame buffer shows in the window.
    ASSERT_TRUE(mapFrameBuffer());
    // E0010001h is VRAM offset 10001h, which is window[1] while the window stands at 64 KiB. The
    // flush must bring this byte into the window, not overwrite it with the window's older copy.
    pc_linear(0xE0010001, 1)[0] = 0x22;
    svga_flushWindow();
    EXPECT_EQ(window[1], 0x22);
    EXPECT_EQ(vram[0x10000], 0x11);
    EXPECT_EQ(vbe(0x4F05, 0x0100).w.dx, 1);
    EXPECT_EQ(vbe(0x4F05, 0x0001, 0, 0).w.ax, 0x014F);  // no window B
}

TEST_F(Card, AWindowTakenLateShowsWhatTheFrameBufferWroteBefore) {
    svga_useProfile("default");
    ASSERT_EQ(vbe(0x4F02, 0x4153).w.ax, 0x004F);
    ASSERT_TRUE(mapFrameBuffer());
    // Three refreshes pass before the window is first touched, so bytes 5 to 7 must still appear
    // in it afterwards.
    for (int refresh = 0; refresh < 3; ++refresh) {
        pc_linear(0xE0000000u + 5 + refresh, 1)[0] = uint8_t(0x30 + refresh);
        svga_flushWindow();
    }
    const uint8_t* window = pc_linear(0xA0000, 0x10000);
    EXPECT_EQ(window[5], 0x30);
    EXPECT_EQ(window[7], 0x32);
    // Once taken, the window's writes reach VRAM at every refresh.
    pc_linear(0xA0000 + 9, 1)[0] = 0x44;
    svga_flushWindow();
    EXPECT_EQ(video_scanout()->pixels[9], 0x44);
    pc_linear(0xAFFFF, 1)[0] = 0x55;
    svga_flushWindow();
    EXPECT_EQ(video_scanout()->pixels[0xFFFF], 0x55);
}

TEST_F(Card, ABankedCardKeepsWhatEachBankWasGiven) {
    svga_useProfile("vbe12");
    ASSERT_EQ(vbe(0x4F02, 0x0153).w.ax, 0x004F);
    // No flush is called between banks: setting the position must itself store the old bank and
    // load the new one, which still reads 0 at offset 100.
    for (uint16_t bank = 0; bank < 3; ++bank) {
        ASSERT_EQ(vbe(0x4F05, 0, 0, bank).w.ax, 0x004F);
        uint8_t* window = pc_linear(0xA0000, 0x10000);
        EXPECT_EQ(window[100], 0) << bank;
        window[100] = uint8_t(0x40 + bank);
        window[0xFFFF] = uint8_t(0x50 + bank);
    }
    svga_flushWindow();
    const uint8_t* vram = video_scanout()->pixels;
    for (uint32_t bank = 0; bank < 3; ++bank) {
        EXPECT_EQ(vram[bank * 0x10000 + 100], 0x40 + bank);
        EXPECT_EQ(vram[bank * 0x10000 + 0xFFFF], 0x50 + bank);
    }
    ASSERT_EQ(vbe(0x4F05, 0, 0, 1).w.ax, 0x004F);
    EXPECT_EQ(pc_linear(0xA0000 + 100, 1)[0], 0x41);
}

TEST_F(Card, FourKilobyteGranularityMovesTheWindowBySmallSteps) {
    svga_useProfile("gran4k");
    ASSERT_EQ(vbe(0x4F02, 0x0153).w.ax, 0x004F);
    // Position 17 in 4 KiB steps is byte 69632, not a multiple of 64 KiB; adding 368 gives offset
    // 70000. Moving the window back to 0 stores the byte.
    ASSERT_EQ(vbe(0x4F05, 0, 0, 17).w.ax, 0x004F);
    pc_linear(0xA0000 + 368, 1)[0] = 0x5A;
    vbe(0x4F05, 0, 0, 0);
    EXPECT_EQ(video_scanout()->pixels[17 * 4096 + 368], 0x5A);
}

TEST_F(Card, ScanLineIsClampedToWhatTheCardCanDo) {
    svga_useProfile("widescan");
    ASSERT_EQ(vbe(0x4F02, 0x4153).w.ax, 0x004F);
    // 320 pixels would need 640 bytes a line, but this profile answers with 512 pixels, or 1024
    // bytes. Callers must use the returned values.
    REGS set = vbe(0x4F06, 0x0000, 320);
    EXPECT_EQ(set.w.ax, 0x004F);
    EXPECT_EQ(set.w.cx, 512);
    EXPECT_EQ(set.w.bx, 1024);
    EXPECT_EQ(video_scanout()->bytesPerLine, 1024);
    svga_useProfile("default");
    ASSERT_EQ(vbe(0x4F02, 0x4153).w.ax, 0x004F);
    EXPECT_EQ(vbe(0x4F06, 0x0000, 400).w.cx, 400);
    EXPECT_EQ(vbe(0x4F06, 0x0001).w.cx, 400);
}

TEST_F(Card, DisplayStartMovesTheScanOut) {
    ASSERT_EQ(vbe(0x4F02, 0x4153).w.ax, 0x004F);
    const uint8_t* top = video_scanout()->pixels;
    ASSERT_EQ(vbe(0x4F07, 0x0000, 2, 3).w.ax, 0x004F);
    // Three lines of 640 bytes plus two pixels of two bytes each.
    EXPECT_EQ(video_scanout()->pixels, top + 3 * 640 + 4);
    REGS get = vbe(0x4F07, 0x0001);
    EXPECT_EQ(get.w.cx, 2);
    EXPECT_EQ(get.w.dx, 3);
}

TEST_F(Card, WindowFunctionIsAFarProcedure) {
    svga_useProfile("vbe12");
    ASSERT_EQ(vbe(0x4F02, 0x0111).w.ax, 0x004F);
    ASSERT_EQ(vbe(0x4F01, 0, 0x111).w.ax, 0x004F);
    uint32_t function = dword(buffer() + 12);
    // The real-mode register image for DPMI function 0301h, which calls a far procedure; its
    // fields lie at fixed byte offsets.
    uint8_t image[50] = {};
    image[16] = 0;     // EBX: BH 0 set, BL window A
    image[20] = 3;     // EDX: position 3
    std::memcpy(image + 42, &function, 2);      // IP
    std::memcpy(image + 44, reinterpret_cast<uint8_t*>(&function) + 2, 2);  // CS
    REGS regs = {};
    regs.w.ax = 0x0301;
    regs.x.edi = pc_nearAlias(image, sizeof image);
    int386(0x31, &regs, &regs);
    // EDI must come back from the interrupt unchanged, since the alias is released through it.
    pc_nearRelease(regs.x.edi);
    EXPECT_EQ(regs.x.cflag, 0u);
    EXPECT_EQ(vbe(0x4F05, 0x0100).w.dx, 3);
}

TEST_F(Card, SavedStateComesBack) {
    ASSERT_EQ(vbe(0x4F02, 0x4111).w.ax, 0x004F);
    // 1024 pixels of two bytes give the 2048-byte line that must return with the mode, its linear
    // bit included.
    vbe(0x4F06, 0, 1024);
    EXPECT_EQ(vbe(0x4F04, 0, 0, 0x0001).w.ax, 0x004F);
    uint8_t saved[64];
    std::memcpy(saved, buffer(), 64);
    test_setMode3();
    std::memcpy(buffer(), saved, 64);
    EXPECT_EQ(vbe(0x4F04, 0, 0, 0x0002).w.ax, 0x004F);
    EXPECT_EQ(vbe(0x4F03).w.bx, 0x4111);
    EXPECT_EQ(video_scanout()->bytesPerLine, 2048);
}

}  // namespace
