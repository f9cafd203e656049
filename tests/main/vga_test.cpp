// The intro's VGA and BIOS routines on the stand-in PC's DAC, input status
// register and video BIOS.
#include <gtest/gtest.h>

#include "main/intro.h"
#include "tests/pc/machine/machine_fixture.h"

namespace {

TEST(Vga, SetPaletteWritesAll256ColoursThatGetPaletteReadsBack) {
    test_machine();
    uint8_t written[768], read[768];
    for (int i = 0; i < 768; ++i) written[i] = uint8_t((i * 37 + 5) % 64);
    vga_setPalette(written);
    for (int colour = 0; colour < 256; ++colour)
        for (int component = 0; component < 3; ++component)
            EXPECT_EQ(vga_state()->dac[colour][component], written[colour * 3 + component]);
    vga_getPalette(read);
    EXPECT_EQ(memcmp(read, written, sizeof read), 0);
    vga_blackPalette();
    vga_getPalette(read);
    for (uint8_t component : read) EXPECT_EQ(component, 0);
}

TEST(Vga, TextModeGivesTheTextColoursBack) {
    test_machine();
    vga_blackPalette();
    EXPECT_EQ(bios_setVideoMode(3), 0);
    // Colour 7 (light grey) and 14 (yellow) of the text palette.
    EXPECT_EQ(vga_state()->dac[7][0], 42);
    EXPECT_EQ(vga_state()->dac[7][2], 42);
    EXPECT_EQ(vga_state()->dac[20][0], 42);  // attribute colour 6 (brown) is DAC colour 20
    EXPECT_EQ(vga_state()->dac[20][1], 21);
}

TEST(Vga, WaitRetraceReturnsAsARetraceBegins) {
    test_machine();
    for (int i = 0; i < 3; ++i) {
        int64_t before = clock_now();
        vga_waitRetrace();
        int64_t now = clock_now();
        EXPECT_GT(now, before);
        EXPECT_EQ(now, clock_nextRetrace(before + 1));
        EXPECT_TRUE(vga_inputStatusAt(now) & 0x08);
    }
    // 70 waits take one second.
    int64_t start = clock_now();
    for (int i = 0; i < 70; ++i) vga_waitRetrace();
    EXPECT_NEAR(double(clock_now() - start), 1e6, 1e6 / 70);
}

}  // namespace
