// The settings' parsers: the input is one setting's value (or an
// environment variable's name), given to each of them.  Besides the
// sanitizers, what a parser takes is checked against the forms it should
// take: a number taken is its digits written back, and every plain number
// in range is taken.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>

#include "pc/machine/machine.h"

namespace {

constexpr int64_t kScale[] = {1, 10, 100, 1000, 10000, 100000, 1000000};

void require(bool holds) {
    if (!holds) abort();
}

// A taken number as the setting would have to be written: no leading
// zeros, every decimal there.
std::string written(int64_t value, int decimals) {
    std::string text = std::to_string(value / kScale[decimals]);
    if (decimals) {
        std::string fraction = std::to_string(value % kScale[decimals]);
        text += "." + std::string(size_t(decimals) - fraction.size(), '0') + fraction;
    }
    return text;
}

// The text with its whole part's leading zeros dropped and its fraction
// filled to `decimals` places.
std::string normalised(std::string_view text, int decimals) {
    size_t dot = text.find('.');
    std::string whole(text.substr(0, dot));
    whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size() - 1));
    if (!decimals) return whole;
    std::string fraction(dot == std::string_view::npos ? "" : text.substr(dot + 1));
    return whole + "." + fraction + std::string(fraction.size() < size_t(decimals) ? decimals - fraction.size() : 0, '0');
}

void checkNumber(std::string_view text, int decimals) {
    int64_t value = -1;
    bool taken = setting_parseNumber(text, decimals, 0, kSettingLatest, &value);
    if (taken) require(value >= 0 && value <= kSettingLatest && written(value, decimals) == normalised(text, decimals));
    bool plain = !text.empty() && text.size() <= 9 &&
                 std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (plain) require(taken && value == std::stoll(std::string(text)) * kScale[decimals]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    checkNumber(text, 0);
    checkNumber(text, 6);

    SettingMoment moment{};
    if (setting_parseMoment(text, &moment)) {
        require(moment.atMusic == (text.find(':') != std::string_view::npos));
        require(moment.time >= 0 && moment.time <= kSettingLatest);
        require(moment.position >= 0 && (moment.position & 0xFF) == 0 && moment.position >> 16 <= 255);
    }

    int width = 0, height = 0;
    if (video_parseSize(text, &width, &height))
        require(width >= 16 && width <= 7680 && height >= 16 && height <= 4320 && width % 2 == 0 && height % 2 == 0);

    if (const char* meant = setting_suggestion(text)) {
        std::span<const char* const> names = setting_names();
        require(std::find(names.begin(), names.end(), std::string_view(meant)) != names.end());
        require(text != meant && text.size() >= 3);
    }

    // The key names of PC_KEYS.
    keyboard_byName(std::string(text).c_str());
    return 0;
}
