// PNG pictures of what the display shows (PC_SHOT), taken at the refresh
// whatever the backend.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "pc/display/png.h"
#include "pc/display/render.h"

namespace {

struct ShotItem {
    std::string written;  // the item as written
    std::string name;     // the same, ':' as '-': the file is shot-<name>.png
    bool atMusic;         // O:R instead of a clock time
    int64_t time;         // microseconds
    int32_t orderRow;     // order << 8 | row
    bool taken;
};
std::vector<ShotItem> items;

bool parseItem(const std::string& text, ShotItem* item) {
    item->taken = false;
    item->written = text;
    SettingMoment moment;
    if (!setting_parseMoment(text, &moment)) return false;
    item->atMusic = moment.atMusic;
    item->time = moment.time;
    item->orderRow = moment.position >> 8;
    item->name = text;
    std::replace(item->name.begin(), item->name.end(), ':', '-');
    return true;
}

bool due(const ShotItem& item, int64_t time) {
    if (!item.atMusic) return time >= item.time;
    int32_t position = machine_musicPosition();
    return position >= 0 && (position >> 8) >= item.orderRow;
}

}  // namespace

bool shot_wanted(void) { return !items.empty(); }

void shot_take(int64_t time) {
    const char* folder = machine_dumpDir();
    if (!folder) return;
    Picture picture;
    for (ShotItem& item : items) {
        if (item.taken || !due(item, time)) continue;
        item.taken = true;
        if (picture.pixels.empty()) render_screen(time, &picture);
        std::string path = std::string(folder) + "/shot-" + item.name + ".png";
        if (int error = png_write(path.c_str(), picture.width, picture.height, picture.pixels.data())) {
            display_tell("PC_SHOT: cannot write %s: %s\n", path.c_str(), strerror(error));
            machine_outputFailed();
        }
    }
}

void shot_reportMissed(void) {
    // Items left out with their folder were named at the start.
    if (!machine_dumpDir()) return;
    for (const ShotItem& item : items) {
        if (item.taken) continue;
        display_tell("PC_SHOT: %s not reached: the run ended at %.1f s\n", item.written.c_str(),
                     double(clock_now()) / 1e6);
        machine_outputFailed();
    }
}

// Setting: PC_SHOT
// Values: items T and O:R, separated by blanks or commas
// Default: unset (no pictures)
// T is clock seconds in digits (3 or 3.5, up to six after the point), O:R
// a music order and row (0..255 each). PNG pictures of what the display shows, before scaling (720x400 in text
// mode, the mode's resolution in graphics), into the PC_DUMP folder, else
// the current folder (one that cannot take files is named at the start and
// gets none): an item T at the first refresh at or after T seconds on the
// clock (shot-T.png, T as written), an item O:R at the first refresh at
// which the music heard is at order O, row R or later (shot-O-R.png). Every
// backend takes them, none included. A picture that cannot be written
// whole is not left there and costs one line on standard error; the run
// goes on and ends with status 3 where the program's own would be 0. An
// item that the run ends before is named at the end in one line, with the
// time the run ended, and the run ends with status 3 likewise.
void shot_start(void) {
    const char* list = setting_text("PC_SHOT");
    if (!list) return;
    std::string text = list;
    for (char& c : text)
        if (c == ',') c = ' ';
    size_t at = 0;
    while (at < text.size()) {
        if (text[at] == ' ' || text[at] == '\t') {
            ++at;
            continue;
        }
        size_t end = text.find_first_of(" \t", at);
        if (end == std::string::npos) end = text.size();
        ShotItem item;
        if (!parseItem(text.substr(at, end - at), &item))
            setting_reject("PC_SHOT", list, "a list of T (seconds, as 3.5) and O:R (music order:row, as 12:7) items");
        items.push_back(item);
        at = end;
    }
}
