// The settings helpers: reading a PC_* setting, the one parser of their
// numbers, and the warning for a name that looks like a mistyped setting.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <strings.h>
#include <vector>

#include "pc/machine/machine.h"

extern char** environ;

namespace {

// Every setting the programs read; its comment block documents it.
constexpr const char* kNames[] = {
    "PC_CARD", "PC_CLOCK",         "PC_DISPLAY",    "PC_DOSDIR",     "PC_DUMP",  "PC_KEYS", "PC_MONO",
    "PC_SHOT", "PC_VIDEO_HOLD", "PC_VIDEO_QUALITY", "PC_VIDEO_RATE", "PC_VIDEO_SIZE", "PC_VIDEO", "PC_WAV",
};

// A name this far (letters put in, left out or changed) from a setting is
// taken for a mistyping of it.
constexpr size_t kMistyped = 2;

// Edit distance without regard to case, or kMistyped + 1 when it is more.
size_t distance(std::string_view a, std::string_view b) {
    // The difference in length alone forces that many edits, so the table can be skipped. The
    // smaller size is taken from the larger because size_t would wrap below zero.
    if ((a.size() > b.size() ? a.size() - b.size() : b.size() - a.size()) > kMistyped) return kMistyped + 1;
    std::vector<size_t> row(b.size() + 1), next(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    // Here row[j] is the distance from the first i letters of a to the first j of b, so two rows
    // are enough.
    for (size_t i = 0; i < a.size(); ++i) {
        next[0] = i + 1;
        for (size_t j = 0; j < b.size(); ++j) {
            bool same = toupper(static_cast<unsigned char>(a[i])) == toupper(static_cast<unsigned char>(b[j]));
            // The cheapest of keeping or changing a letter, dropping one of a, or putting in one
            // of b: PC_DUP against PC_DUMP comes to 1.
            next[j + 1] = std::min({row[j] + (same ? 0 : 1), row[j + 1] + 1, next[j] + 1});
        }
        std::swap(row, next);
    }
    return std::min(row[b.size()], kMistyped + 1);
}

}  // namespace

std::span<const char* const> setting_names(void) { return kNames; }

const char* setting_text(const char* name) {
    const char* value = getenv(name);
    return value && *value ? value : nullptr;
}

int setting_choose(const char* name, const char* const* values, int count, int fallback) {
    const char* value = setting_text(name);
    if (!value) return fallback;
    for (int i = 0; i < count; ++i)
        if (strcasecmp(value, values[i]) == 0) return i;
    std::string takes;
    for (int i = 0; i < count; ++i) takes += (i ? "|" : "") + std::string(values[i]);
    setting_reject(name, value, takes.c_str());
}

void setting_reject(const char* name, const char* value, const char* takes) {
    fprintf(stderr, "%s=%s: not understood; %s takes %s\n", name, value, name, takes);
    fflush(stderr);
    _exit(2);
}

bool setting_parseNumber(std::string_view text, int decimals, int64_t least, int64_t most, int64_t* value) {
    // With no decimals the dot is not looked for; it stays in the whole part and is refused there
    // as a non-digit.
    size_t dot = decimals > 0 ? text.find('.') : std::string_view::npos;
    std::string_view whole = text.substr(0, dot);
    std::string_view fraction = dot == std::string_view::npos ? "" : text.substr(dot + 1);
    if (whole.empty() || (dot != std::string_view::npos && fraction.empty()) || fraction.size() > size_t(decimals))
        return false;
    int64_t number = 0;
    auto append = [&](char digit) {
        // Tested before multiplying, so number cannot overflow: with most 255, 25 takes a 5 (250 /
        // 10 is 25) but not a 6 (249 / 10 is 24).
        if (digit < '0' || digit > '9' || number > (most - (digit - '0')) / 10) return false;
        number = number * 10 + (digit - '0');
        return true;
    };
    for (char c : whole)
        if (!append(c)) return false;
    // Missing decimals are filled with zeros: 3.25 with 6 decimals appends 2, 5 and four zeros,
    // giving 3250000.
    for (int i = 0; i < decimals; ++i)
        if (!append(size_t(i) < fraction.size() ? fraction[size_t(i)] : '0')) return false;
    // The upper bound is still needed: when most is below the first digit (most 5, digit 9), the
    // division in append rounds to 0 and lets it through.
    if (number < least || number > most) return false;
    *value = number;
    return true;
}

// On a false return the time form has already changed atMusic and position; the music form writes
// nothing until both numbers are read.
bool setting_parseMoment(std::string_view text, SettingMoment* moment) {
    size_t colon = text.find(':');
    if (colon == std::string_view::npos) {
        moment->atMusic = false;
        moment->position = 0;
        return setting_parseNumber(text, 6, 0, kSettingLatest, &moment->time);
    }
    int64_t order, row;
    if (!setting_parseNumber(text.substr(0, colon), 0, 0, 255, &order) ||
        !setting_parseNumber(text.substr(colon + 1), 0, 0, 255, &row))
        return false;
    moment->atMusic = true;
    moment->time = 0;
    // 2:16 gives 2 << 16 | 16 << 8, which is 135168; the low byte, the tick, stays 0.
    moment->position = int32_t(order << 16 | row << 8);
    return true;
}

const char* setting_suggestion(std::string_view name) {
    if (name.size() < 3 || strncasecmp(name.data(), "PC_", 3) != 0) return nullptr;
    const char* best = nullptr;
    size_t bestDistance = kMistyped + 1;
    for (const char* setting : kNames) {
        if (name == setting) return nullptr;
        // Only a smaller distance replaces the best, so the earlier name in kNames wins a tie; a
        // setting's name in another case has distance 0.
        if (size_t d = distance(name, setting); d < bestDistance) {
            best = setting;
            bestDistance = d;
        }
    }
    return best;
}

void settings_checkNames(void) {
    for (char** entry = environ; *entry; ++entry) {
        std::string_view name = *entry;
        // An entry without an equals sign is kept whole, since substr takes npos as the end.
        name = name.substr(0, name.find('='));
        if (const char* meant = setting_suggestion(name))
            fprintf(stderr, "%.*s is not a setting; did you mean %s?\n", int(name.size()), name.data(), meant);
    }
    fflush(stderr);
}
