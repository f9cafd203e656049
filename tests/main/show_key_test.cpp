// The intro's main routine run in-process, so that the machine can be looked
// at when it returns: a key left in the BIOS key buffer is one DOS would read
// after the intro, and the DAC shows where the exit's fade ended.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "pc/dos.h"
#include "tests/pc/machine/machine_fixture.h"

namespace {

std::string monoRow(int row) {
    std::string text;
    for (int c = 0; c < 80; ++c) text += char(pc_linear(kMonoTextAddress + (row * 80 + c) * 2, 1)[0]);
    return text;
}

// The machine's scripted key "n" comes at order 1, row 0: during the title.
TEST(ShowKey, TheKeyThatEndsTheShowDoesNotReachTheCaller) {
    const std::string dir = test_machine();
    std::filesystem::copy(std::string(QB7_RUN_DIR) + "/data", dir + "/data",
                          std::filesystem::copy_options::overwrite_existing |
                              std::filesystem::copy_options::recursive);
    char name[] = "qb7inv", english[] = "-l3";
    char* argv[] = {name, english, nullptr};
    ASSERT_EQ(dos_main(2, argv), 0);
    // The show ended on the key, not on the music: the last position it
    // read, which the monitor shows, is in the title's orders.
    ASSERT_EQ(monoRow(1).substr(60, 9), "Order  : ") << monoRow(1);
    EXPECT_LE(std::stoi(monoRow(1).substr(69)), 1) << monoRow(1);
    EXPECT_FALSE(bios_keyWaiting());
    // The exit's fade ended on the full text palette, as the BIOS sets it.
    const VgaState faded = *vga_state();
    test_setMode3();
    EXPECT_EQ(std::memcmp(faded.dac, vga_state()->dac, sizeof faded.dac), 0);
}

}  // namespace
