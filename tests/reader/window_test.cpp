// telvaro in a window (the sdl display under SDL's offscreen driver), in
// one process: a close of the window while the file is viewed ends the
// viewing as Esc does, with the farewell.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <string>

#include "pc/machine/machine.h"
#include "tests/support/run_program.h"

int dos_main(int argc, char** argv);  // telvaro's own

namespace {

std::string textRow(int row) {
    std::string text;
    for (int c = 0; c < 80; ++c) text += char(pc_linear(kColourTextAddress + uint32_t(row * 80 + c) * 2, 1)[0]);
    return text;
}

bool viewingStarted() { return textRow(0).rfind("Line:", 0) == 0 && textRow(1).rfind("row-0 ", 0) == 0; }

int64_t closedAt = -1;   // clock time of the close, -1 before it
bool escByTest = false;  // the close did not end the viewing in time

void pushWindowEvent(Uint8 what) {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = what;
    SDL_PushEvent(&event);
}

// Closes the window a few frames into the viewing; if that does not end it
// within two seconds, Esc is held down so that the test ends all the same.
void closeWhileViewing(int64_t time) {
    if (closedAt < 0 && viewingStarted() && time >= 500000) {
        pushWindowEvent(SDL_WINDOWEVENT_CLOSE);
        closedAt = time;
    } else if (closedAt >= 0 && !escByTest && time > closedAt + 2000000 && viewingStarted()) {
        keyboard_press(keyboard_byName("esc"));
        escByTest = true;
    }
}

void pushKey(Uint32 type, SDL_Scancode code) {
    SDL_Event event{};
    event.type = type;
    event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = code;
    SDL_PushEvent(&event);
}

TEST(TelvaroWindow, ACloseWhileViewingEndsItWithTheFarewell) {
    std::string dir = make_temp_dir("telvaro-window");
    std::string file;
    for (int i = 0; i < 200; ++i) file += "row-" + std::to_string(i) + "\r\n";
    write_file(dir + "/qb7_eng.txt", file);
    setenv("PC_CLOCK", "virtual", 1);
    setenv("PC_DISPLAY", "sdl", 1);
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("PC_DOSDIR", dir.c_str(), 1);
    for (const char* name : {"PC_KEYS", "PC_DUMP", "PC_SHOT", "PC_MONO"}) unsetenv(name);
    machine_start();
    keyboard_takeStdin();
    machine_onRefresh(closeWhileViewing);

    // English at the menu, typed in the window.
    pushKey(SDL_KEYDOWN, SDL_SCANCODE_4);
    pushKey(SDL_KEYUP, SDL_SCANCODE_4);
    char name[] = "telvaro";
    char* argv[] = {name, nullptr};
    EXPECT_EQ(dos_main(1, argv), 0);
    EXPECT_GE(closedAt, 0);
    EXPECT_FALSE(escByTest) << "the close did not end the viewing";
    EXPECT_EQ(textRow(0), "See you at Borvint Party 7!" + std::string(80 - 27, ' '));
    EXPECT_EQ(textRow(1), std::string(80, ' '));
    display_close(0);  // the virtual clock does not wait for a key
}

}  // namespace
