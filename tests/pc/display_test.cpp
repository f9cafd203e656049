// The displays in one process: pictures at music positions, the sdl window
// under SDL's offscreen video driver.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "pc/display_sdl.h"
#include "tests/pc/machine_fixture.h"
#include "tests/pc/png_reader.h"

namespace {

int32_t musicPosition = -1;
int32_t fakeMusic(void) { return musicPosition; }

void nextRefresh() { clock_waitUntil(clock_nextRetrace(clock_now() + 1)); }

TEST(Shots, MusicItemsAtTheFirstRefreshThatReachesTheirOrderAndRow) {
    test_machine();
    test_setMode3();
    std::string dir = make_temp_dir("shots");
    ASSERT_EQ(chdir(dir.c_str()), 0);  // pictures go to the current folder without PC_DUMP
    setenv("PC_SHOT", "1:16,2:0", 1);
    shot_start();
    machine_setMusicPositionSource(fakeMusic);
    auto exists = [&](const char* name) { return std::filesystem::exists(dir + "/" + name); };

    struct Step { int32_t position; bool first, second; } steps[] = {
        {-1, false, false},          // no music
        {0x010F3F, false, false},    // order 1, row 15, tick 63
        {0x011002, true, false},     // 1:16
        {0x030000, true, true},      // past 2:0 counts
    };
    for (const Step& step : steps) {
        musicPosition = step.position;
        nextRefresh();
        EXPECT_EQ(exists("shot-1-16.png"), step.first) << std::hex << step.position;
        EXPECT_EQ(exists("shot-2-0.png"), step.second) << std::hex << step.position;
    }
    // Each item is taken once.
    std::filesystem::remove(dir + "/shot-1-16.png");
    nextRefresh();
    EXPECT_FALSE(exists("shot-1-16.png"));
    PngPicture picture;
    ASSERT_TRUE(read_png(dir + "/shot-2-0.png", &picture));
    EXPECT_EQ(picture.width, 720);
    EXPECT_EQ(picture.height, 400);
    machine_setMusicPositionSource(nullptr);
}

uint32_t windowPixel(const Picture& picture, int x, int y) { return picture.pixels[size_t(y) * picture.width + x]; }

TEST(SdlDisplay, OpensOffscreenAndPresentsTextGraphicsAndTheMonoScreen) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("PC_MONO", "window", 1);
    test_machine();
    test_setMode3();
    sdl_start();
    ASSERT_EQ(kSdlDisplay.open(), 0);
    EXPECT_TRUE(kSdlDisplay.givesKeys());

    // Text: a light red full block in the first cell, the rest blank.  The
    // 720x400 picture fills the 960x720 window (4:3, not a whole multiple).
    uint8_t* text = pc_linear(kColourTextAddress, 4000);
    text[0] = 0xDB;
    text[1] = 0x0C;
    uint8_t* mono = pc_linear(kMonoTextAddress, 4000);
    mono[0] = 0xDB;
    mono[1] = 0x0F;
    kSdlDisplay.refresh(clock_now());
    Picture window;
    ASSERT_EQ(sdl_readWindow(false, &window), 0);
    ASSERT_EQ(window.width, 960);
    ASSERT_EQ(window.height, 720);
    EXPECT_EQ(windowPixel(window, 6, 14), render_textColour(*vga_state(), 12));
    EXPECT_EQ(windowPixel(window, 480, 600), render_textColour(*vga_state(), 0));
    Picture monoWindow;
    ASSERT_EQ(sdl_readWindow(true, &monoWindow), 0);
    EXPECT_EQ(windowPixel(monoWindow, 4, 10), render_monoColour(0x0F, true));
    EXPECT_EQ(windowPixel(monoWindow, 400, 400), 0u);

    // Graphics: 320x240x16 shows at three times its size, pixel for pixel.
    std::vector<uint8_t> vram(640 * 240, 0);
    vram[(20 * 320 + 10) * 2] = 0x1F;  // blue at (10, 20)
    Scanout saved = *video_scanout();
    *video_scanout() = Scanout{true, vram.data(), 320, 240, 16, 640};
    kSdlDisplay.refresh(clock_now());
    ASSERT_EQ(sdl_readWindow(false, &window), 0);
    for (int dy = 0; dy < 3; ++dy)
        for (int dx = 0; dx < 3; ++dx) EXPECT_EQ(windowPixel(window, 30 + dx, 60 + dy), 0x0000FFu);
    EXPECT_EQ(windowPixel(window, 33, 60), 0u);
    EXPECT_EQ(windowPixel(window, 30, 63), 0u);
    *video_scanout() = saved;

    kSdlDisplay.close(0);  // the virtual clock does not wait for a key
    EXPECT_FALSE(kSdlDisplay.givesKeys());
    kSdlDisplay.close(0);  // a second close is harmless
}

}  // namespace
