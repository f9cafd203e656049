// The display backends and the choice among them.
#include <unistd.h>

#include <cstdarg>
#include <string>

#include "pc/machine/machine.h"

namespace {

// `none`: nothing is shown while the program runs; a terminal on standard
// output gets the last screen at the end, as DOS leaves it on the monitor.
int noneOpen(void) { return 0; }
void noneRefresh(int64_t) {}
void nonePollInput(void) {}
bool noneGivesKeys(void) { return false; }
void noneClose(int) {
    if (isatty(STDOUT_FILENO)) display_writeLastScreen(stdout);
}

constexpr DisplayBackend kNoneDisplay = {"none", nullptr, noneOpen, noneRefresh, nonePollInput,
                                         noneGivesKeys, noneClose};

// In the order auto tries them.
const DisplayBackend* const kBackends[] = {
#ifdef __EMSCRIPTEN__
    &kWebDisplay,
#else
    &kSdlDisplay,
    &kTermDisplay,
#endif
    &kNoneDisplay,
};
constexpr int kBackendCount = sizeof kBackends / sizeof kBackends[0];

const DisplayBackend* chosen = nullptr;  // null: auto
const DisplayBackend* active = &kNoneDisplay;
bool opened = false;

}  // namespace

// Setting: PC_DISPLAY
// Values: auto | sdl | term | none
// Default: auto
// Where the screen is shown: sdl a window, term the terminal (24-bit
// colour, raw keys), none nowhere. auto takes a window when a desktop
// session is there, else the terminal when standard output is one, else
// none. A chosen display that cannot open ends the run with status 2.
void display_start(void) {
    const char* values[kBackendCount + 1];
    values[0] = "auto";
    for (int i = 0; i < kBackendCount; ++i) values[i + 1] = kBackends[i]->name;
    int choice = setting_choose("PC_DISPLAY", values, kBackendCount + 1, 0);
    chosen = choice == 0 ? nullptr : kBackends[choice - 1];
    shot_start();
#ifndef __EMSCRIPTEN__
    sdl_start();
#endif
}

int display_open(void) {
    if (chosen) {
        if (chosen->open() != 0) {
            fprintf(stderr, "PC_DISPLAY=%s: the display cannot open here\n", chosen->name);
            return -1;
        }
        active = chosen;
    } else {
        for (const DisplayBackend* backend : kBackends) {
            if (backend == &kNoneDisplay) continue;
            if ((!backend->usableForAuto || backend->usableForAuto()) && backend->open() == 0) {
                active = backend;
                break;
            }
        }
    }
    opened = true;
    machine_onScanout(display_refresh);
    return 0;
}

void display_refresh(int64_t time) {
    // A banked mode's last bytes may still sit in the bank window.
    svga_flushWindow();
    active->refresh(time);
    shot_take(time);
}

void display_pollInput(void) {
    if (opened) active->pollInput();
}

bool display_isTerminal(void) { return opened && active == &kTermDisplay; }

bool display_givesKeys(void) { return opened && active->givesKeys(); }

void display_close(int exitStatus) {
    if (!opened) return;
    opened = false;
    active->close(exitStatus);
}

void display_tell(const char* format, ...) {
    va_list args;
    va_start(args, format);
    int length = vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (length < 0) return;
    std::string line(size_t(length) + 1, '\0');
    va_start(args, format);
    vsnprintf(line.data(), line.size(), format, args);
    va_end(args);
    line.pop_back();
    if (!term_hold(line.c_str())) fputs(line.c_str(), stderr);
}

void display_writeLastScreen(FILE* out) {
    const uint8_t* cells = machine_conventional() + kColourTextAddress;
    std::string rows[25];
    int last = -1;
    for (int r = 0; r < 25; ++r) {
        std::string& row = rows[r];
        int end = 80;
        while (end > 0 && (cells[(r * 80 + end - 1) * 2] == ' ' || cells[(r * 80 + end - 1) * 2] == 0))
            --end;
        for (int c = 0; c < end; ++c) row += cp437_toUtf8(cells[(r * 80 + c) * 2]);
        if (end > 0) last = r;
    }
    for (int r = 0; r <= last; ++r) fprintf(out, "%s\n", rows[r].c_str());
    fflush(out);
}
