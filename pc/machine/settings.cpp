// The settings helpers: reading a PC_* setting and the one parser of their
// numbers.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <strings.h>

#include "pc/machine/machine.h"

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
    size_t dot = decimals > 0 ? text.find('.') : std::string_view::npos;
    std::string_view whole = text.substr(0, dot);
    std::string_view fraction = dot == std::string_view::npos ? "" : text.substr(dot + 1);
    if (whole.empty() || (dot != std::string_view::npos && fraction.empty()) || fraction.size() > size_t(decimals))
        return false;
    int64_t number = 0;
    auto append = [&](char digit) {
        if (digit < '0' || digit > '9' || number > (most - (digit - '0')) / 10) return false;
        number = number * 10 + (digit - '0');
        return true;
    };
    for (char c : whole)
        if (!append(c)) return false;
    for (int i = 0; i < decimals; ++i)
        if (!append(size_t(i) < fraction.size() ? fraction[size_t(i)] : '0')) return false;
    if (number < least || number > most) return false;
    *value = number;
    return true;
}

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
    moment->position = int32_t(order << 16 | row << 8);
    return true;
}
