// A DOS program for whole-run tests of the music binding:
//   music_probe play SECONDS [AFTER]
//                              plays data\qb7inv.it for SECONDS of clock,
//                              AFTER seconds from the start (0 unless given)
//   music_probe load NAME      loads NAME and reports what stayed allocated
//   music_probe setup          music_init with the set-up screen, then
//                              whether the cursor was hidden while waiting
//                              and is back after, and the colour text
//                              screen as it stood while waiting
//   music_probe keys           plays until a key comes, then tells the
//                              position heard
#include <cstdlib>
#include <cstring>
#include <string>

#include "main/music.h"
#include "pc/dos.h"
#include "pc/machine/machine.h"
#include "zmt/zmt.h"

namespace {

std::string shownScreen;
bool cursorHiddenWhileShown = false;

bool cursorHidden() {
    return (vga_state()->crtc[0x0A] & 0x20) != 0;
}

// Keeps the colour text screen of the first refresh that shows a full
// screen (the set-up draws every row).
void keepScreen(int64_t) {
    const uint8_t* text = pc_linear(kColourTextAddress, 4000);
    if (!shownScreen.empty() || text[24 * 160] == 0) {
        return;
    }
    cursorHiddenWhileShown = cursorHidden();
    for (int row = 0; row < 25; row++) {
        for (int column = 0; column < 80; column++) {
            shownScreen += static_cast<char>(text[(row * 80 + column) * 2]);
        }
        shownScreen += '\n';
    }
}

void show(const char* what, const MusicPosition& p) {
    dos_printf("%s %d %d %d at %lld\n", what, static_cast<int>(p.order), static_cast<int>(p.row),
               static_cast<int>(p.counter), static_cast<long long>(clock_now()));
}

}  // namespace

int dos_main(int argc, char** argv) {
    if (argc < 2) {
        return 2;
    }
    ZMT_init();
    std::string command = argv[1];
    if (command == "setup") {
        std::memset(pc_linear(kColourTextAddress, 4000), 0, 4000);
        machine_onRefresh(keepScreen);
        int result = music_init(1);
        dos_printf("init %d\n", result);
        dos_printf("cursor %d %d\n", cursorHiddenWhileShown ? 1 : 0, cursorHidden() ? 1 : 0);
        for (char& c : shownScreen) {
            c = c == 0 ? ' ' : c;
        }
        dos_printf("%s", shownScreen.c_str());
        return 0;
    }
    dos_printf("init %d\n", music_init(0));
    if (command == "load" && argc == 3) {
        dos_printf("load %d\n", music_load(argv[2]));
        ZMT_report();
        return 0;
    }
    if (command == "keys") {
        dos_printf("load %d\n", music_load("data\\qb7inv.it"));
        music_play();
        MusicPosition p;
        while (!dos_kbhit()) {
            music_getPosition(&p);
        }
        music_getPosition(&p);
        show("key", p);
        music_stop();
        music_shutdown();
        return 0;
    }
    if (command != "play" || argc < 3 || argc > 4) {
        return 2;
    }
    dos_printf("load %d\n", music_load("data\\qb7inv.it"));
    if (argc == 4) {
        clock_waitUntil(static_cast<int64_t>(std::atof(argv[3]) * 1e6));
    }
    // The kit starts its clock inside music_play, so seconds are counted
    // from its return: a slow start never shortens the first second.
    int played = music_play() != 0 ? 1 : 0;
    int64_t start = clock_now();
    dos_printf("play %d\n", played);
    MusicPosition p;
    music_getPosition(&p);
    show("start", p);
    int64_t end = start + static_cast<int64_t>(std::atof(argv[2]) * 1e6);
    for (int64_t t = start + 1000000; t <= end; t += 1000000) {
        clock_waitUntil(t);
        music_getPosition(&p);
        show("second", p);
    }
    clock_waitUntil(end);
    int64_t stop = clock_now();
    music_stop();
    music_shutdown();
    dos_printf("played %lld\n", static_cast<long long>(stop - start));
    ZMT_report();
    return 0;
}
