// The machine's clock, its 70 Hz refresh and the service loop that every
// wait of the guest runs.
#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include "pc/machine/machine.h"

namespace {

bool isVirtual = false;
int64_t virtualNow = 0;
std::chrono::steady_clock::time_point hostStart;

std::vector<RefreshListener> listeners;
std::vector<RefreshListener> scanoutListeners;
int64_t nextRefresh = 0;  // the refresh the machine runs next
// The refresh whose picture is still to be taken, or -1.  The display
// scans out after the retrace has begun: what the program does at the
// moment its wait for a retrace ends (it draws and presents its frame) is
// in the picture of that refresh.  The picture is taken when the program
// next waits, or moves past that moment.
int64_t scanoutDue = -1;
bool servicing = false;

MusicPositionSource musicPosition = nullptr;

// With the real clock a host that fell far behind (a stopped process, a
// slow disk) skips the refreshes it missed instead of replaying them all.
constexpr int64_t kMaxCatchUp = 10 * kRefreshPeriod;

// A real-clock wait sleeps to the next refresh in steps of at most this.
// In a web page each sleep gives the browser its turn and costs a return
// to it and back: one a refresh is enough, as the page's events come only
// while it sleeps.
#ifdef __EMSCRIPTEN__
constexpr int64_t kLongestSleep = kRefreshPeriod;
#else
constexpr int64_t kLongestSleep = 5000;
#endif

void scanOut() {
    if (scanoutDue < 0) return;
    int64_t time = scanoutDue;
    scanoutDue = -1;
    for (RefreshListener listener : scanoutListeners) listener(time);
}

void runRefresh() {
    scanOut();
    int64_t time = nextRefresh;
    nextRefresh = clock_nextRetrace(time + 1);
    if (isVirtual && virtualNow < time) virtualNow = time;
    for (RefreshListener listener : listeners) listener(time);
    scanoutDue = time;
}

void serviceHost() {
    machine_checkSignals();
    display_pollInput();
}

// `waiting`: the program waits, its work of the last refresh's moment is
// done, and that refresh's picture is taken.
void service(bool waiting) {
    if (servicing) return;
    servicing = true;
    if (waiting) scanOut();
    serviceHost();
    int64_t now = clock_now();
    if (!isVirtual) {
        if (now - nextRefresh > kMaxCatchUp) nextRefresh = clock_nextRetrace(now - kRefreshPeriod);
        while (nextRefresh <= now) runRefresh();
    }
    servicing = false;
}

}  // namespace

// Setting: PC_CLOCK
// Values: real | virtual
// Default: real
// The machine's clock. real follows the host: retrace and key polls sleep
// instead of spinning. virtual starts at 0 and moves only when the program
// waits (to the next retrace edge, the next 1/70 s tick, the next scripted
// key, 1 ms per read of the millisecond clock): runs are deterministic and
// as fast as the host allows.
void clock_start(void) {
    static const char* const kValues[] = {"real", "virtual"};
    isVirtual = setting_choose("PC_CLOCK", kValues, 2, 0) == 1;
    hostStart = std::chrono::steady_clock::now();
}

bool clock_isVirtual(void) { return isVirtual; }

int64_t clock_now(void) {
    if (isVirtual) return virtualNow;
    auto elapsed = std::chrono::steady_clock::now() - hostStart;
    return std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count();
}

// Retrace n starts at n * 1000000 / 70 microseconds (rounded down), so there
// are exactly 70 a second.
int64_t clock_nextRetrace(int64_t time) {
    if (time <= 0) return 0;
    int64_t n = (time * 70 + 999999) / 1000000;
    return n * 1000000 / 70;
}

void clock_waitUntil(int64_t time) {
    if (isVirtual) {
        scanOut();
        while (nextRefresh <= time) {
            runRefresh();
            serviceHost();
        }
        // A wait that ends on a refresh's moment leaves its picture to what
        // the program does next.
        if (virtualNow < time) {
            scanOut();
            virtualNow = time;
        }
        serviceHost();
        return;
    }
    for (;;) {
        machine_service();
        int64_t now = clock_now();
        if (now >= time) return;
        int64_t until = std::min(time, nextRefresh);
        clock_sleep(std::clamp<int64_t>(until - now, 0, kLongestSleep));
    }
}

void clock_sleep(int64_t microseconds) {
#ifdef __EMSCRIPTEN__
    // Whole milliseconds, rounded up: a sleep that wakes short of the
    // refresh would cost another return to the browser and back for the
    // rest of it.
    emscripten_sleep(unsigned((microseconds + 999) / 1000));
#else
    std::this_thread::sleep_for(std::chrono::microseconds(microseconds));
#endif
}

#ifdef __EMSCRIPTEN__
// Sleeps until the page has a key event for the machine, or `milliseconds`.
// clang-format off
EM_ASYNC_JS(void, page_idle, (double milliseconds), { await Module.page.idle(milliseconds); });
// clang-format on
#endif

void clock_idle(void) {
    // A program that idles has done its frame.
    scanOut();
#ifdef __EMSCRIPTEN__
    if (isVirtual) return;
    constexpr int64_t kPhase = 8;  // refreshes between turns of the cursor's blink
    int64_t refresh = clock_now() * 70 / 1000000;
    int64_t turn = (refresh / kPhase + 1) * kPhase * 1000000 / 70;
    page_idle(double(turn - clock_now()) / 1000);
    machine_service();
#endif
}

void machine_onRefresh(RefreshListener listener) { listeners.push_back(listener); }

void machine_onScanout(RefreshListener listener) { scanoutListeners.push_back(listener); }

void machine_scanOut(void) { scanOut(); }

void machine_service(void) { service(true); }

void machine_serviceWorking(void) { service(false); }

void machine_setMusicPositionSource(MusicPositionSource source) { musicPosition = source; }

int32_t machine_musicPosition(void) { return musicPosition ? musicPosition() : -1; }

uint32_t dos_milliseconds(void) {
    uint32_t milliseconds = uint32_t(clock_now() / 1000);
    // A loop that waits on this clock must see it move.
    if (isVirtual) clock_waitUntil(clock_now() + 1000);
    else machine_service();
    return milliseconds;
}
