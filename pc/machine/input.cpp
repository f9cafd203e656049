// Key sources besides the display: the keys PC_KEYS scripts, and piped
// standard input read as typed keys.
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <string>
#include <vector>

#include "pc/machine/machine.h"

namespace {

// A key held this long, then let go, is a press that a program looking at
// its key flags once a frame sees.
constexpr int64_t kTapLength = 100000;

enum class Action { Tap, Press, Release };

struct ScriptItem {
    bool atMusic;       // at a music position, else at a clock time
    int64_t time;       // microseconds
    int32_t position;   // order << 16 | row << 8
    KeyCode key;
    Action action;
};
std::vector<ScriptItem> timedItems, musicItems;  // each sorted as they fire
size_t nextTimed = 0, nextAtMusic = 0;

// Keys held for at least kTapLength: scripted taps, and the presses the
// platform makes up itself (a window close, a terminal key whose release
// the terminal only implies).
struct Hold {
    KeyCode key;
    int64_t until;  // down at least until then
    bool letGo;     // released once `until` has come
};
std::vector<Hold> holds;

// Piped standard input.
bool stdinOurs = true;
bool stdinEnded = false;
std::deque<uint8_t> typed;  // read, not yet typed
bool lastWasCr = false;
bool holding = false;       // a typed key is down
KeyCode held{};
int64_t heldUntil = 0, nextTypeAt = 0;

// A key wait on the virtual clock waits for a silent pipe this long in all
// (milliseconds of the host), then lets time move on without it: a pipe
// left open that never writes must not hold a scripted run for ever.  A
// pipe that sends again is waited for anew.
constexpr int kPipePatience = 3000;
constexpr int kPipePoll = 10;
int pipeSilence = 0;  // waited since the pipe last sent

bool sameKey(KeyCode a, KeyCode b) { return a.scan == b.scan && a.extended == b.extended; }

// A press again of a key still held counts from now.
void hold(KeyCode key, int64_t now) {
    if (!key.scan) return;
    keyboard_press(key);
    for (Hold& down : holds)
        if (sameKey(down.key, key)) {
            down.until = now + kTapLength;
            down.letGo = false;
            return;
        }
    holds.push_back({key, now + kTapLength, false});
}

void letGo(KeyCode key, int64_t now) {
    for (size_t i = 0; i < holds.size(); ++i)
        if (sameKey(holds[i].key, key)) {
            if (now < holds[i].until) {
                holds[i].letGo = true;
                return;
            }
            key = holds[i].key;
            holds.erase(holds.begin() + long(i));
            break;
        }
    keyboard_release(key);
}

void releaseHoldsDue(int64_t time) {
    for (size_t i = 0; i < holds.size();)
        if (holds[i].letGo && holds[i].until <= time) {
            keyboard_release(holds[i].key);
            holds.erase(holds.begin() + long(i));
        } else {
            ++i;
        }
}

void fire(const ScriptItem& item, int64_t now) {
    if (item.action == Action::Tap) {
        hold(item.key, now);
        letGo(item.key, now);
    } else if (item.action == Action::Press) {
        keyboard_press(item.key);
    } else {
        keyboard_release(item.key);
    }
}

// Takes what standard input has, waiting at most `waitMilliseconds` for it.
void readStdin(int waitMilliseconds) {
    if (!stdinOurs || stdinEnded) return;
    pollfd fd = {STDIN_FILENO, POLLIN, 0};
    if (poll(&fd, 1, waitMilliseconds) <= 0) return;
    uint8_t bytes[256];
    ssize_t got = read(STDIN_FILENO, bytes, sizeof bytes);
    if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) stdinEnded = true;
    if (got > 0) pipeSilence = 0;
    for (ssize_t i = 0; i < got; ++i) typed.push_back(bytes[i]);
}

// The next character of standard input that a key types.  CR LF is one
// Enter; characters of no key on the US keyboard (all but ASCII) are
// passed over.
bool nextTypedKey(KeyCode& key) {
    readStdin(0);
    while (!typed.empty()) {
        uint8_t c = typed.front();
        typed.pop_front();
        bool skip = c == '\n' && lastWasCr;
        lastWasCr = c == '\r';
        if (skip) continue;
        key = keyboard_byCharacter(c);
        if (key.scan) return true;
    }
    return false;
}

void releaseHeld() {
    if (!holding) return;
    keyboard_release(held);
    holding = false;
}

void typeNext(int64_t now) {
    KeyCode key;
    if (!nextTypedKey(key)) return;
    releaseHeld();
    keyboard_press(key);
    held = key;
    holding = true;
    heldUntil = now + kTapLength;
    nextTypeAt = heldUntil + kTapLength;
}

void onRefresh(int64_t time) {
    while (nextTimed < timedItems.size() && timedItems[nextTimed].time <= time) fire(timedItems[nextTimed++], time);
    int32_t position = machine_musicPosition();
    if (position >= 0)
        while (nextAtMusic < musicItems.size() && musicItems[nextAtMusic].position <= position)
            fire(musicItems[nextAtMusic++], time);
    releaseHoldsDue(time);
    if (holding && time >= heldUntil) releaseHeld();
    // A program with its own keyboard handler never empties the BIOS
    // buffer; it is typed to at a typist's pace all the same.
    bool ownHandler = machine_vector(0x09) != keyboard_biosHandler();
    if (!holding && time >= nextTypeAt && (ownHandler || !bios_keyWaiting())) typeNext(time);
}

bool scriptedKeysToCome() {
    if (nextTimed < timedItems.size()) return true;
    return nextAtMusic < musicItems.size() && machine_musicPosition() >= 0;
}

constexpr const char* kKeysTake =
    "items T:key (T seconds) or O:R:key (music order, row: 0..255 each), key+ to press only, key- "
    "to release only; keys, in any case, esc enter space tab backspace up down left right home end "
    "pgup pgdn insert delete f1-f12 a-z 0-9 shift rshift ctrl rctrl alt ralt capslock numlock "
    "scrolllock minus equals lbracket rbracket semicolon quote backquote backslash comma period "
    "slash kp0-kp9 kpstar kpminus kpplus kpperiod kpslash kpenter";

// T:key or O:R:key: the moment is all before the last colon.
bool parseItem(const std::string& text, ScriptItem& item) {
    size_t colon = text.rfind(':');
    if (colon == std::string::npos) return false;
    std::string name = text.substr(colon + 1);
    item.action = Action::Tap;
    if (name.size() > 1 && (name.back() == '+' || name.back() == '-')) {
        item.action = name.back() == '+' ? Action::Press : Action::Release;
        name.pop_back();
    }
    item.key = keyboard_byName(name.c_str());
    SettingMoment moment;
    if (!item.key.scan || !setting_parseMoment(std::string_view(text).substr(0, colon), &moment)) return false;
    item.atMusic = moment.atMusic;
    item.time = moment.time;
    item.position = moment.position;
    return true;
}

}  // namespace

// Setting: PC_KEYS
// Values: items T:key or O:R:key, blank-separated
// Default: none
// Keys pressed by script: at T seconds of the clock ("2.5:esc"), or at the
// first refresh at which the music heard is at order O, row R or later
// ("12:7:enter"; O and R 0..255 each), T, O and R as PC_SHOT takes them.
// key+ presses only, key- releases only; a plain key is pressed, then
// released 0.1 s later, so that a program that looks at its key flags once a
// frame sees the press. Key names, in any case (esc or ESC): esc, enter,
// space, tab, backspace, up, down, left, right, home, end, pgup, pgdn,
// insert, delete, f1-f12, a-z, 0-9, shift, ctrl, alt, kpenter and the other
// keys of the US keyboard by name (minus, comma, slash...).
void input_start(void) {
    if (const char* text = setting_text("PC_KEYS")) {
        std::string all = text;
        size_t start = 0;
        while (start < all.size()) {
            size_t end = all.find_first_of(" \t\n", start);
            if (end == std::string::npos) end = all.size();
            std::string word = all.substr(start, end - start);
            start = end + 1;
            if (word.empty()) continue;
            ScriptItem item;
            if (!parseItem(word, item)) setting_reject("PC_KEYS", word.c_str(), kKeysTake);
            (item.atMusic ? musicItems : timedItems).push_back(item);
        }
        std::stable_sort(timedItems.begin(), timedItems.end(),
                         [](const ScriptItem& x, const ScriptItem& y) { return x.time < y.time; });
        std::stable_sort(musicItems.begin(), musicItems.end(),
                         [](const ScriptItem& x, const ScriptItem& y) { return x.position < y.position; });
    }
    machine_onRefresh(onRefresh);
}

void keyboard_takeStdin(void) { stdinOurs = false; }

bool keyboard_moreToCome(void) {
    if (scriptedKeysToCome() || display_givesKeys()) return true;
    readStdin(0);
    return stdinOurs && (!stdinEnded || !typed.empty());
}

void input_typeNow(void) { typeNext(clock_now()); }

void input_hold(KeyCode key) { hold(key, clock_now()); }

void input_letGo(KeyCode key) { letGo(key, clock_now()); }

void input_tap(KeyCode key) {
    input_hold(key);
    input_letGo(key);
}

void input_await(void) {
    // On the virtual clock, a pipe or file on standard input is read to its
    // end, or until it has been silent past kPipePatience, before time moves
    // on towards a scripted key: a run must not depend on how soon the host
    // hands over the bytes.  A terminal is a person, who is not waited for.
    if (clock_isVirtual() && stdinOurs && !stdinEnded && typed.empty() && !isatty(STDIN_FILENO) &&
        pipeSilence < kPipePatience) {
        readStdin(kPipePoll);
        if (typed.empty() && !stdinEnded) pipeSilence += kPipePoll;
        machine_service();
        return;
    }
    // The virtual clock moves on only towards a key that time brings.
    if (!clock_isVirtual() || scriptedKeysToCome()) {
        clock_waitUntil(clock_nextRetrace(clock_now() + 1));
        return;
    }
    if (stdinOurs && !stdinEnded) readStdin(kPipePoll);
    else clock_sleep(10000);
    machine_service();
}
