// The displays in one process: pictures at music positions, the sdl window
// under SDL's offscreen video driver, the term display on a pty.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include <SDL.h>

#include "pc/display/display_sdl.h"
#include "tests/pc/machine/machine_fixture.h"
#include "tests/pc/display/display_support.h"
#include "tests/pc/display/x_screen.h"

namespace {

// The position that fakeMusic reports to the machine. The order is in bits 16 to 23, the row in
// bits 8 to 15 and the tick in the low byte, so 0x011002 is order 1, row 16, tick 2; -1 stands for
// no music.
int32_t musicPosition = -1;
int32_t fakeMusic(void) { return musicPosition; }

// Moves the clock to the next screen refresh. Asking from one microsecond after now means that a
// call made exactly on a refresh goes on to the following one instead of staying where it is.
void nextRefresh() { clock_waitUntil(clock_nextRetrace(clock_now() + 1)); }

TEST(Shots, MusicItemsAtTheFirstRefreshThatReachesTheirOrderAndRow) {
    test_machine();
    test_setMode3();
    ScratchDir scratch("shots");
    const std::string& dir = scratch.path;
    ASSERT_EQ(chdir(dir.c_str()), 0);  // pictures go to the current folder without PC_DUMP
    // The items are in the environment before shot_start is called, and the position source is in
    // place before the first refresh that could take a picture.
    setenv("PC_SHOT", "1:16,2:0", 1);
    shot_start();
    machine_setMusicPositionSource(fakeMusic);
    auto exists = [&](const char* name) { return std::filesystem::exists(dir + "/" + name); };

    // The flags say which files exist after the step, not which were taken in it, so the first one
    // stays true once 1:16 is reached. The third position is at tick 2: an item does not need the
    // first tick of its row. The last one jumps from order 1 to order 3 and never equals 2:0.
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
    // The position is still past both items here, so a picture taken again would put the deleted
    // file back.
    nextRefresh();
    EXPECT_FALSE(exists("shot-1-16.png"));
    PngPicture picture;
    ASSERT_TRUE(read_png(dir + "/shot-2-0.png", &picture));
    EXPECT_EQ(picture.width, 720);
    EXPECT_EQ(picture.height, 400);
    // The source and the current folder belong to the whole process, so both are given back. The
    // folder has to be left before `scratch` goes out of scope and removes it.
    machine_setMusicPositionSource(nullptr);
    ASSERT_EQ(chdir("/"), 0);
}

// Whatever a picture is drawn from changes the source a display compares
// before drawing; nothing else does.
TEST(ScreenSource, FollowsEveryInputOfThePicture) {
    test_machine();
    test_setMode3();
    // Room for 64x8 pixels of two bytes, 128 bytes a line. At 8 bits the same 128 bytes a line are
    // used, and just the first 64 of them are pixels.
    std::vector<uint8_t> graphics(64 * 2 * 8, 0);
    // A copy by value, put back after each case so that the next one starts from the text screen
    // again.
    Scanout saved = *video_scanout();
    auto useGraphics = [&](int bitsPerPixel) {
        *video_scanout() = Scanout{true, graphics.data(), 64, 8, bitsPerPixel, 128};
    };
    // `setUp` brings up the screen the case needs, and `change` then alters one input. Flipping a
    // bit with ^= 1 gives a different value whatever was there before. The offsets sit at the far
    // ends: 3998 is the character of row 24, column 79, since (24 * 80 + 79) * 2 = 3998, and 7 *
    // 128 + 127 is the last byte of the graphics buffer.
    struct Case {
        const char* what;
        bool mono;
        std::function<void()> setUp, change;
    } cases[] = {
        {"a character", false, [] {}, [] { pc_linear(kColourTextAddress + 3998, 1)[0] ^= 1; }},
        {"text past the first page", false, [] {}, [] { pc_linear(kColourTextAddress + 0x7FFF, 1)[0] ^= 1; }},
        {"a DAC entry", false, [] {}, [] { vga_state()->dac[7][1] ^= 1; }},
        {"the start address", false, [] {}, [] { vga_state()->crtc[0x0D] ^= 1; }},
        {"the attribute palette", false, [] {}, [] { vga_state()->attributePalette[3] ^= 1; }},
        {"the monochrome screen", true, [] {}, [] { pc_linear(kMonoTextAddress + 3999, 1)[0] ^= 1; }},
        {"an 8-bit pixel", false, [&] { useGraphics(8); }, [&] { graphics[63] ^= 1; }},
        {"the 8-bit palette", false, [&] { useGraphics(8); }, [] { vga_state()->dac[200][0] ^= 1; }},
        {"a 16-bit pixel", false, [&] { useGraphics(16); }, [&] { graphics[7 * 128 + 127] ^= 1; }},
        {"the depth", false, [&] { useGraphics(15); }, [&] { useGraphics(16); }},
    };
    // The source is built twice with nothing changed in between, since one that differed by itself
    // would make a display redraw without need and would let the check after the change pass for
    // nothing.
    for (const Case& c : cases) {
        c.setUp();
        std::vector<uint8_t> before, again, after;
        render_screenSource(0, c.mono, &before);
        render_screenSource(0, c.mono, &again);
        EXPECT_EQ(before, again) << c.what;
        c.change();
        render_screenSource(0, c.mono, &after);
        EXPECT_NE(before, after) << c.what;
        *video_scanout() = saved;
    }
    // Bytes past a line's pixels, before the next scan line, are not shown.
    std::vector<uint8_t> wide(160 * 8, 0);
    *video_scanout() = Scanout{true, wide.data(), 64, 8, 16, 160};
    std::vector<uint8_t> before, after;
    render_screenSource(0, false, &before);
    // A line is 160 bytes long but shows 64 * 2 = 128 of them. Byte 128 is the first hidden one of
    // the first line, and 7 * 160 + 159 the last hidden one of the last line.
    wide[128] ^= 1;
    wide[7 * 160 + 159] ^= 1;
    render_screenSource(0, false, &after);
    EXPECT_EQ(before, after);
    *video_scanout() = saved;
    // The cursor blinks every 8 refreshes, characters every 16; a phase
    // counts only while something shows it.
    constexpr int64_t kRefresh = 1000000 / 70 + 1;
    struct Phase {
        const char* what;
        bool cursorOn, blinking;
        int64_t refreshes;
        bool changes;
    } phases[] = {
        {"the cursor on, 8 refreshes", true, false, 8, true},
        {"the cursor on, 7 refreshes", true, false, 7, false},
        {"the cursor off, 8 refreshes", false, false, 8, false},
        {"a blinking character, 16 refreshes", false, true, 16, true},
        {"no blinking character, 16 refreshes", false, false, 16, false},
    };
    // A reference into text memory: the odd byte of a cell is its attribute, so an assignment
    // below changes the screen itself.
    uint8_t& attribute = pc_linear(kColourTextAddress + 1, 1)[0];
    uint8_t cursorStart = vga_state()->crtc[0x0A], oldAttribute = attribute;
    for (const Phase& p : phases) {
        // Bit 5 of the cursor start register turns the cursor off. It is off in the two 16-refresh
        // cases, so that a difference there can come from the blinking character and from nothing
        // else.
        vga_state()->crtc[0x0A] = p.cursorOn ? cursorStart & ~0x20 : cursorStart | 0x20;
        // Bit 7 of the attribute makes the character blink; the colours, grey on black, are the
        // same in both values.
        attribute = p.blinking ? 0x87 : 0x07;
        render_screenSource(0, false, &before);
        // The period is rounded up to 14286 microseconds, so 8 of them (114288) just reach the
        // eighth refresh at 70 a second, while 7 (100002) fall clearly short of it.
        render_screenSource(p.refreshes * kRefresh, false, &after);
        EXPECT_EQ(before != after, p.changes) << p.what;
    }
    // The register and the attribute are machine state that outlives this test, so both get their
    // old values back.
    vga_state()->crtc[0x0A] = cursorStart;
    attribute = oldAttribute;
}

// The pixel at (x, y) as 0xRRGGBB; the rows lie one after another without padding. The point has
// to be inside the picture.
uint32_t windowPixel(const Picture& picture, int x, int y) { return picture.pixels[size_t(y) * picture.width + x]; }

TEST(SdlDisplay, OpensOffscreenAndPresentsTextGraphicsAndTheMonoScreen) {
    // Both settings are made before the display is started and opened. They stay in the
    // environment afterwards, so a later test that needs other values has to set them itself.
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
    // A 9x16 cell is stretched by 960/720 across and 720/400 down to 12 by 28.8 window pixels, so
    // (6, 14) is near the middle of the first one, away from filtered edges. (480, 600) falls in a
    // blank cell of row 20.
    EXPECT_EQ(windowPixel(window, 6, 14), render_textColour(*vga_state(), 12));
    EXPECT_EQ(windowPixel(window, 480, 600), render_textColour(*vga_state(), 0));
    Picture monoWindow;
    ASSERT_EQ(sdl_readWindow(true, &monoWindow), 0);
    EXPECT_EQ(windowPixel(monoWindow, 4, 10), render_monoColour(0x0F, true));
    EXPECT_EQ(windowPixel(monoWindow, 400, 400), 0u);

    // Graphics: 320x240x16 shows at three times its size, pixel for pixel.
    std::vector<uint8_t> vram(640 * 240, 0);
    // The pixel's low byte comes first, and 0x1F sets all five of its blue bits, which the window
    // shows as a full 0xFF.
    vram[(20 * 320 + 10) * 2] = 0x1F;  // blue at (10, 20)
    Scanout saved = *video_scanout();
    *video_scanout() = Scanout{true, vram.data(), 320, 240, 16, 640};
    kSdlDisplay.refresh(clock_now());
    ASSERT_EQ(sdl_readWindow(false, &window), 0);
    for (int dy = 0; dy < 3; ++dy)
        for (int dx = 0; dx < 3; ++dx) EXPECT_EQ(windowPixel(window, 30 + dx, 60 + dy), 0x0000FFu);
    // These are the first pixels to the right of and below the block of 30 to 32 by 60 to 62; a
    // filtered enlargement would have let some blue into them.
    EXPECT_EQ(windowPixel(window, 33, 60), 0u);
    EXPECT_EQ(windowPixel(window, 30, 63), 0u);
    // Kept as the reference that the doubled frames below are compared with, over the whole
    // window.
    Picture native = window;

    // The same frame with every pixel doubled into 640x480 (an emulated
    // mode) shows as the 320x240 one does, sharp; one pixel out of its
    // block makes it a 640x480 picture of its own, filtered to 1.5 times.
    for (int depth : {16, 32}) {
        SCOPED_TRACE(depth);
        const int bytes = depth / 8;
        std::vector<uint8_t> doubled(640 * 480 * size_t(bytes), 0);
        // Writes the lowest byte of a pixel, which holds blue at both depths. 0x1F at 16 bits and
        // 0xFF at 32 bits are both full blue, so one reference serves the two.
        auto put = [&](int x, int y, uint8_t blue) { doubled[(size_t(y) * 640 + size_t(x)) * size_t(bytes)] = blue; };
        // The block at (20, 40) to (21, 41) is the pixel (10, 20) of the 320x240 frame, doubled.
        for (int dy = 0; dy < 2; ++dy)
            for (int dx = 0; dx < 2; ++dx) put(20 + dx, 40 + dy, depth == 16 ? 0x1F : 0xFF);
        *video_scanout() = Scanout{true, doubled.data(), 640, 480, depth, 640 * bytes};
        kSdlDisplay.refresh(clock_now());
        ASSERT_EQ(sdl_readWindow(false, &window), 0);
        EXPECT_TRUE(window.pixels == native.pixels);
        // Clears the lower right pixel of the block. The other three still agree, so a test for
        // doubling that looked at fewer than all four could miss it.
        put(21, 41, 0);
        kSdlDisplay.refresh(clock_now());
        ASSERT_EQ(sdl_readWindow(false, &window), 0);
        EXPECT_FALSE(window.pixels == native.pixels);
        uint32_t blended = windowPixel(window, 30, 60);  // between source pixels 19 and 20
        EXPECT_TRUE(blended > 0u && blended < 0x0000FFu) << std::hex << blended;
    }
    *video_scanout() = saved;

    kSdlDisplay.close(0);  // the virtual clock does not wait for a key
    EXPECT_FALSE(kSdlDisplay.givesKeys());
    kSdlDisplay.close(0);  // a second close is harmless
}

}  // namespace

// The scan codes that recordKeyboard has seen, in order of arrival. The tests clear it before each
// group of events.
std::vector<uint8_t> keyboardBytes;
// The handler that interrupt 9 had before the test. It has to be set before recordKeyboard is
// installed, which calls it without checking for null.
InterruptHandler biosKeyboard = nullptr;
// Stands in for the handler of interrupt 9. It notes the byte at port 60h first and then calls the
// earlier handler, so that the key is still serviced as it would be without the test.
void recordKeyboard(void) {
    keyboardBytes.push_back(inp(0x60));
    biosKeyboard();
}

// Puts a key event into SDL's queue as if a window had sent it; nothing acts on it until the
// display's pollInput. SDL copies the event, so the local may go away. The key is given by its
// scan code alone, the keysym's symbol staying zero, and `window` is needed where the event must
// belong to a particular window.
void pushKey(Uint32 type, SDL_Scancode code, bool repeat, Uint16 modifiers = 0, Uint32 window = 0) {
    SDL_Event event{};
    event.type = type;
    event.key.windowID = window;
    event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.key.repeat = repeat;
    event.key.keysym.scancode = code;
    event.key.keysym.mod = modifiers;
    SDL_PushEvent(&event);
}

TEST(SdlDisplay, WindowKeysAndACloseBecomeScanCodes) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    test_machine();
    ASSERT_EQ(kSdlDisplay.open(), 0);
    // The old vector is saved before the new one is set, because the recording handler chains to
    // it.
    biosKeyboard = dos_getvect(0x09);
    dos_setvect(0x09, recordKeyboard);
    // `bytes` is what the keyboard port must deliver. A break is the make code with bit 7 set, so
    // A gives 1Eh and then 9Eh. The cursor key Down puts E0h before each make and break, which is
    // what sets it apart from keypad 2, whose code is also 50h.
    struct Case {
        const char* what;
        std::vector<std::pair<Uint32, bool>> events;  // type, repeat
        SDL_Scancode code;
        Uint16 modifiers;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"a tap", {{SDL_KEYDOWN, false}, {SDL_KEYUP, false}}, SDL_SCANCODE_A, 0, {0x1E, 0x9E}},
        {"Down held: makes at the repeat rate, one break",
         {{SDL_KEYDOWN, false}, {SDL_KEYDOWN, true}, {SDL_KEYDOWN, true}, {SDL_KEYUP, false}},
         SDL_SCANCODE_DOWN, 0, {0xE0, 0x50, 0xE0, 0x50, 0xE0, 0x50, 0xE0, 0xD0}},
        {"keypad 2 without E0h", {{SDL_KEYDOWN, false}, {SDL_KEYUP, false}}, SDL_SCANCODE_KP_2, 0, {0x50, 0xD0}},
        {"F12", {{SDL_KEYDOWN, false}, {SDL_KEYUP, false}}, SDL_SCANCODE_F12, 0, {0x58, 0xD8}},
        {"Alt+Enter is the window's", {{SDL_KEYDOWN, false}, {SDL_KEYUP, false}}, SDL_SCANCODE_RETURN, KMOD_LALT, {}},
    };
    for (const Case& c : cases) {
        keyboardBytes.clear();
        // All events of a case are queued first, and a single poll has to turn them into bytes in
        // the same order.
        for (const auto& [type, repeat] : c.events) pushKey(type, c.code, repeat, c.modifiers);
        kSdlDisplay.pollInput();
        EXPECT_EQ(keyboardBytes, c.bytes) << c.what;
    }
    // The first close of the window stands for Esc, held 0.1 s as a
    // scripted tap is, so that a program that looks at its key flags once
    // a frame sees it.
    keyboardBytes.clear();
    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    SDL_PushEvent(&close);
    kSdlDisplay.pollInput();
    // The release is timed from here. It must not have come after 90000 microseconds and must be
    // there after 100000, with one refresh period allowed on top for it to be delivered. 81h is
    // the break of Esc, 01h.
    int64_t closedAt = clock_now();
    EXPECT_EQ(keyboardBytes, (std::vector<uint8_t>{0x01}));
    clock_waitUntil(closedAt + 90000);
    EXPECT_EQ(keyboardBytes, (std::vector<uint8_t>{0x01}));
    clock_waitUntil(closedAt + 100000 + kRefreshPeriod);
    EXPECT_EQ(keyboardBytes, (std::vector<uint8_t>{0x01, 0x81}));
    // Interrupt 9 gets its old handler back, so that keys of later tests are not recorded here.
    dos_setvect(0x09, biosKeyboard);
    kSdlDisplay.close(0);
}

// The smallest rectangle that holds every pixel of the shot brighter than
// a quarter.
SDL_Rect litArea(const XWindowShot& shot) {
    // The limits start inside out, so that the first bright pixel sets all four. When there is
    // none, the width comes out as -shot.width, which is why the caller looks at `lit.w > 0`
    // before it reads pixels by this rectangle.
    int left = shot.width, top = shot.height, right = -1, bottom = -1;
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x) {
            uint32_t p = shot.at(x, y);
            // A pixel is skipped when red, green and blue are all below 40h; one brighter channel
            // is enough to count it.
            if ((p >> 16) < 0x40 && (p >> 8 & 0xFF) < 0x40 && (p & 0xFF) < 0x40) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    // `right` and `bottom` are the last bright pixels themselves, hence the + 1: a single pixel
    // gives a 1x1 rectangle.
    return {left, top, right - left + 1, bottom - top + 1};
}

TEST(SdlDisplay, AltEnterWithoutAWindowManagerCoversTheDisplayAndThePictureFitsTheWindow) {
    // A bare X server: no window manager carries out a full-screen request.
    XServer server(1600, 900);
    ASSERT_FALSE(server.display.empty()) << "Xvfb did not start";
    // SDL has to find the server's address and the x11 driver in the environment when the display
    // opens, so these come before it.
    for (const auto& [name, value] : server.windowEnv()) setenv(name.c_str(), value.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    // An earlier test in this process may have left PC_MONO asking for a second window.
    unsetenv("PC_MONO");
    test_machine();
    test_setMode3();
    sdl_start();
    // Full blocks in the first and the last cell: together they span the
    // picture, light red at its top left, light green at its bottom right.
    uint8_t* text = pc_linear(kColourTextAddress, 4000);
    text[0] = 0xDB;
    text[1] = 0x0C;
    text[3998] = 0xDB;
    text[3999] = 0x0A;
    ASSERT_EQ(kSdlDisplay.open(), 0);
    Uint32 windowId = 0;
    // The Alt+Enter events below must carry the id of the window they are for. SDL numbers windows
    // upwards through the life of the process, and ids of closed ones give null, so the window is
    // found by its title rather than taken to be number 1.
    for (Uint32 id = 1; id < 64 && !windowId; ++id)
        if (SDL_Window* w = SDL_GetWindowFromID(id); w && strcmp(SDL_GetWindowTitle(w), "qb7") == 0) windowId = id;
    ASSERT_NE(windowId, 0u);

    // The picture keeps its 4:3 shape. On 1600x900 the height of 900 allows a width of 1200, and
    // the 400 columns left over are split into 200 on each side.
    struct Step {
        const char* what;
        int width, height;  // the window as the X server has it
        SDL_Rect picture;   // where the picture shows in it
    } steps[] = {
        {"as opened", 960, 720, {0, 0, 960, 720}},
        {"Alt+Enter: over the whole display", 1600, 900, {200, 0, 1200, 900}},
        {"Alt+Enter again: back", 960, 720, {0, 0, 960, 720}},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        const Step& step = steps[i];
        if (i > 0) {
            pushKey(SDL_KEYDOWN, SDL_SCANCODE_RETURN, false, KMOD_LALT, windowId);
            pushKey(SDL_KEYUP, SDL_SCANCODE_RETURN, false, KMOD_LALT, windowId);
        }
        kSdlDisplay.pollInput();
        kSdlDisplay.pollInput();  // the size change that followed
        kSdlDisplay.refresh(clock_now());
        XWindowShot shot;
        ASSERT_TRUE(x_windowShot(server.display, "qb7", &shot)) << step.what;
        EXPECT_EQ(shot.width, step.width) << step.what;
        EXPECT_EQ(shot.height, step.height) << step.what;
        SDL_Rect lit = litArea(shot);
        // Filtering may dim or spread the outermost pixels, so an edge may be off by one; width
        // and height take in two edges and may be off by two.
        EXPECT_NEAR(lit.x, step.picture.x, 1) << step.what;
        EXPECT_NEAR(lit.y, step.picture.y, 1) << step.what;
        EXPECT_NEAR(lit.w, step.picture.w, 2) << step.what;
        EXPECT_NEAR(lit.h, step.picture.h, 2) << step.what;
        if (lit.w > 0) {
            // Two pixels in from the corner, clear of blended edges. The last bright column is
            // lit.x + lit.w - 1, so two inwards from it is lit.w - 3.
            EXPECT_EQ(shot.at(lit.x + 2, lit.y + 2), render_textColour(*vga_state(), 12)) << step.what;
            EXPECT_EQ(shot.at(lit.x + lit.w - 3, lit.y + lit.h - 3), render_textColour(*vga_state(), 10)) << step.what;
        }
    }
    kSdlDisplay.close(0);
    // The server ends with this test, so the driver that needs no server is chosen again for the
    // tests after it.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
}

// --- the term display on a pty of this process ---------------------------

// Enough of a terminal to replay what the term display writes: cursor moves,
// 24-bit colours, clears and UTF-8 characters.
struct TerminalScreen {
    struct Cell {
        std::string glyph = " ";
        uint32_t foreground = 0, background = 0;
    };
    // The cursor counts from 0, while the terminal's own sequences count from 1. It may stand past
    // the right edge after a full line.
    int columns, rows, row = 0, column = 0;
    uint32_t foreground = 0, background = 0;
    std::vector<Cell> cells;
    TerminalScreen(int c, int r) : columns(c), rows(r), cells(size_t(c * r)) {}
    // Takes the column first and checks no bounds; play tests the position before it writes.
    Cell& at(int c, int r) { return cells[size_t(r * columns + c)]; }

    // Applies the output to the cells. Cursor, colours and cells are kept between calls, so a
    // partial update can be played over an earlier picture. Escape sequences and characters have
    // to be whole within one call.
    void play(const std::string& out) {
        for (size_t i = 0; i < out.size();) {
            if (out[i] == '\x1b' && i + 1 < out.size() && out[i + 1] == '[') {
                size_t end = out.find_first_of("ABCDHJKhlm", i + 2);
                std::string body = out.substr(i + 2, end - i - 2);
                char final = out[end];
                std::vector<int> numbers;
                // Splits the numbers at the semicolons: "38;2;0;255;0" gives 38, 2, 0, 255, 0. An
                // empty part, or one that starts with a question mark, counts as 0, so a sequence
                // without numbers still yields one element.
                for (size_t at = 0; at <= body.size();) {
                    size_t semi = body.find(';', at);
                    std::string part = body.substr(at, semi == std::string::npos ? std::string::npos : semi - at);
                    numbers.push_back(part.empty() || part[0] == '?' ? 0 : std::stoi(part));
                    if (semi == std::string::npos) break;
                    at = semi + 1;
                }
                if (final == 'H') {
                    // "5;11H" goes to row 4, column 10. A number that is absent or 0 means the
                    // first row or column.
                    row = numbers.size() > 0 && numbers[0] ? numbers[0] - 1 : 0;
                    column = numbers.size() > 1 && numbers[1] ? numbers[1] - 1 : 0;
                } else if (final == 'J') {
                    cells.assign(cells.size(), Cell{});
                } else if (final == 'm' && numbers.size() == 5 && numbers[1] == 2) {
                    // Packed as 0xRRGGBB, the form the tests compare with; 38 sets the foreground
                    // and otherwise the background is set. Shorter colour sequences, such as a
                    // reset, are passed over without effect.
                    uint32_t colour = uint32_t(numbers[2] << 16 | numbers[3] << 8 | numbers[4]);
                    (numbers[0] == 38 ? foreground : background) = colour;
                }
                i = end + 1;
            } else if (out[i] == '\r') {
                column = 0;
                ++i;
            } else if (out[i] == '\n') {
                row = std::min(row + 1, rows - 1);
                ++i;
            } else {
                // The lead byte tells how long a UTF-8 character is, up to three bytes. The upper
                // half block, U+2580, takes three.
                size_t length = (out[i] & 0x80) == 0 ? 1 : (out[i] & 0xE0) == 0xC0 ? 2 : 3;
                // A character outside the screen is dropped. There is no wrapping: the column goes
                // on counting until a cursor move or a carriage return.
                if (row < rows && column < columns) at(column, row) = {out.substr(i, length), foreground, background};
                ++column;
                i += length;
            }
        }
    }
};

// Reads what has been written to the terminal until nothing more comes for 200 ms. An empty result
// therefore means that nothing was drawn.
std::string drain(int master) {
    std::string out;
    char buffer[65536];
    for (;;) {
        struct pollfd fd = {master, POLLIN, 0};
        if (poll(&fd, 1, 200) <= 0) return out;
        ssize_t got = read(master, buffer, sizeof buffer);
        if (got <= 0) return out;
        out.append(buffer, size_t(got));
    }
}

TEST(TermDisplay, GraphicsAsHalfBlocksScaledToTheTerminalAndRedrawnWhereChanged) {
    test_machine();
    int master, slave;
    struct winsize size = {30, 100, 0, 0};
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
    // The display draws on standard output, so the pty's slave side takes its place for the length
    // of the test, and the real one is kept to be put back.
    int savedStdout = dup(STDOUT_FILENO);
    dup2(slave, STDOUT_FILENO);

    // 320x240x32: red above blue, the upper left quarter green.
    std::vector<uint8_t> vram(320 * 240 * 4);
    // Stores a 0xRRGGBB colour with the blue byte first; the fourth byte of the pixel stays zero.
    auto paint = [&](int x, int y, uint32_t colour) {
        uint8_t* p = &vram[size_t(y * 320 + x) * 4];
        p[0] = uint8_t(colour);
        p[1] = uint8_t(colour >> 8);
        p[2] = uint8_t(colour >> 16);
    };
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) paint(x, y, y < 120 ? (x < 160 ? 0x00FF00 : 0xFF0000) : 0x0000FF);
    Scanout saved = *video_scanout();
    *video_scanout() = Scanout{true, vram.data(), 320, 240, 32, 1280};

    ASSERT_EQ(kTermDisplay.open(), 0);
    TerminalScreen screen(100, 30);
    // The first picture comes from opening the display, with no refresh in between.
    screen.play(drain(master));
    // 100x30 cells hold 80x60 square half-cell pixels at 4:3: 80 columns, 30 rows.
    auto expectPicture = [&](uint32_t lowerRightOfTop) {
        for (int row = 0; row < 30; ++row)
            for (int column = 0; column < 100; ++column) {
                TerminalScreen::Cell& cell = screen.at(column, row);
                if (column >= 80) {
                    ASSERT_EQ(cell.glyph, " ") << column << "," << row;
                    continue;
                }
                // The colour expected of the source line `y` in this column. A half cell stands
                // for 4x4 source pixels, so the upper half of a cell is line row * 8 and the lower
                // half row * 8 + 4. `lowerRightOfTop` is the colour of the part that is repainted
                // later, x from 240 and y from 60 to 119.
                auto colourAt = [&](int y) {
                    int x = column * 320 / 80;
                    if (y >= 120) return 0x0000FFu;
                    return x < 160 ? 0x00FF00u : (x >= 240 && y >= 60 ? lowerRightOfTop : 0xFF0000u);
                };
                ASSERT_EQ(cell.glyph, "\u2580") << column << "," << row;
                // The glyph is an upper half block, so the foreground is the upper pixel of the
                // cell and the background the lower one.
                ASSERT_EQ(cell.foreground, colourAt(row * 8)) << column << "," << row;
                ASSERT_EQ(cell.background, colourAt(row * 8 + 4)) << column << "," << row;
            }
    };
    expectPicture(0xFF0000);

    // A change to one part is redrawn there only.
    for (int y = 60; y < 120; ++y)
        for (int x = 240; x < 320; ++x) paint(x, y, 0xFFFFFF);
    kTermDisplay.refresh(clock_now());
    std::string update = drain(master);
    screen.play(update);
    expectPicture(0xFFFFFF);
    size_t halfBlocks = 0;
    for (size_t at = update.find("\u2580"); at != std::string::npos; at = update.find("\u2580", at + 1)) ++halfBlocks;
    EXPECT_EQ(halfBlocks, 20u * 8u);  // 20 columns, rows 7.5 to 15 of the top half
    kTermDisplay.refresh(clock_now());
    EXPECT_EQ(drain(master), "");  // nothing changed, nothing written

    // A resized terminal is drawn afresh at its new size: 60x20 cells hold
    // 53x40 half-cell pixels.
    struct winsize smaller = {20, 60, 0, 0};
    ASSERT_EQ(ioctl(master, TIOCSWINSZ, &smaller), 0);
    kTermDisplay.refresh(clock_now());
    std::string redrawn = drain(master);
    EXPECT_NE(redrawn.find("\x1b[2J"), std::string::npos);
    // A blank screen of the new size, so that a cell the display failed to redraw would show up as
    // a space.
    TerminalScreen resized(60, 20);
    resized.play(redrawn);
    // 40 half-cell lines at 4:3 give 53 whole columns, so column 52 is the last with picture in it
    // and column 53 stays blank.
    EXPECT_EQ(resized.at(52, 19).glyph, "\u2580");
    EXPECT_EQ(resized.at(52, 19).background, 0x0000FFu);
    EXPECT_EQ(resized.at(0, 0).foreground, 0x00FF00u);
    EXPECT_EQ(resized.at(53, 0).glyph, " ");

    *video_scanout() = saved;
    // Closed while standard output is still the pty, so that whatever the display writes on
    // closing does not land in the test's own output.
    kTermDisplay.close(0);
    dup2(savedStdout, STDOUT_FILENO);
    close(savedStdout);
    close(slave);
    close(master);
}
