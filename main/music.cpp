// The layer between the intro and the music kit (pc/ims.h).

#include "main/music.h"

#include "debug/monitor.h"
#include "pak/vuzid.h"
#include "pc/ims.h"

namespace {

ImsConfig config;
ImsModule module;
ImsPlayer player;

// The monitor's value column for the position.
constexpr int32_t kValueColumn = 70;

// Writes `value` in decimal at the value column of `row`, followed by
// `blanks` blanks, which overwrite the digits of a longer earlier value.
void showValue(int32_t row, int32_t value, int blanks) {
    char text[16];
    int length = 0;
    uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    char digits[10];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) {
        text[length++] = '-';
    }
    while (count > 0) {
        text[length++] = digits[--count];
    }
    while (blanks-- > 0) {
        text[length++] = ' ';
    }
    text[length] = '\0';
    mon_print(kValueColumn, row, text);
}

}  // namespace

int music_init(int setup) {
    ims_defaultConfig(&config);
    config.setup = setup;
    if (!ims_init(&config)) {
        return -1;
    }
    mon_useHercules();
    mon_print(60, 1, "Order  :");
    mon_print(60, 2, "Row    :");
    mon_print(60, 3, "Tick   :");
    mon_print(60, 4, "Counter:");
    return 0;
}

int music_load(const char* fileName) {
    ImsReader* reader = ims_readerMake();
    PakFile file;
    if (pak_load(fileName, &file) != 0) {
        ims_readerDestroy(reader);
        return -1;
    }
    ims_readerOpen(reader, file.data, static_cast<size_t>(file.size), true, false);
    int loaded = ims_loadIt(&module, reader);
    ims_readerClose(reader);
    pak_release(file);
    if (loaded != 0) {
        // A refused module: its code goes to the caller's message, and the
        // loader kept nothing.
        ims_readerDestroy(reader);
        return loaded;
    }
    ims_uploadSamples(&player, &module);
    ims_readerDestroy(reader);
    return 0;
}

int music_play(void) {
    return ims_play(&player, &module, 32);
}

void music_getPosition(MusicPosition* position) {
    mon_useHercules();
    int32_t word = ims_position(&player);
    position->order = word >> 16;
    position->row = (word >> 8) & 0xFF;
    showValue(1, position->order, 2);
    showValue(2, position->row, 2);
    showValue(3, word & 0xFF, 0);
    int32_t time = ims_timer();
    position->counter = static_cast<int32_t>((static_cast<int64_t>(time) * 70) >> 16);
    showValue(4, position->counter, 1);
}

int music_ended(void) {
    return ims_songEnded(&player) ? 1 : 0;
}

int music_stop(void) {
    ims_stop(&player);
    return ims_freeModule(&module) ? 1 : 0;
}

int music_shutdown(void) {
    return ims_close() ? 1 : 0;
}
