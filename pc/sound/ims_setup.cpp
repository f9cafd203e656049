// The music kit's set-up screen: a full text screen in the colour text
// memory listing the output devices and the mixing rate.  Up and down move
// between the lines (on a device line that device becomes the chosen one),
// left and right change the rate, Enter starts, ESC leaves without
// starting.  The text screen and the cursor under it are given back
// afterwards.

#include <cstdio>
#include <cstring>

#include "pc/sound/ims_devices.h"
#include "pc/machine/machine.h"

namespace {

constexpr int kColumns = 80;
constexpr int kRows = 25;
constexpr uint8_t kScreen = 0x1F;     // white on blue
constexpr uint8_t kTitle = 0x70;      // black on grey
constexpr uint8_t kBox = 0x1E;        // yellow on blue
constexpr uint8_t kHighlight = 0x2F;  // white on green
constexpr int kBoxLeft = 18, kBoxTop = 7, kBoxRight = 61, kBoxBottom = 15;

const int32_t rates[] = {11025, 22050, 32000, 44100, 48000};
constexpr int kRateCount = sizeof rates / sizeof rates[0];
constexpr int kLines = kImsDeviceCount + 1;  // the devices, then the rate

uint8_t* screen() {
    return machine_conventional() + kColourTextAddress;
}

void put(int column, int row, const char* text, uint8_t attribute) {
    uint8_t* cell = screen() + (row * kColumns + column) * 2;
    for (; *text != '\0' && column < kColumns; text++, column++, cell += 2) {
        cell[0] = static_cast<uint8_t>(*text);
        cell[1] = attribute;
    }
}

void fill(int row, int left, int right, uint8_t character, uint8_t attribute) {
    for (int column = left; column <= right; column++) {
        uint8_t* cell = screen() + (row * kColumns + column) * 2;
        cell[0] = character;
        cell[1] = attribute;
    }
}

void drawFrame() {
    for (int row = 0; row < kRows; row++) {
        fill(row, 0, kColumns - 1, ' ', kScreen);
    }
    fill(0, 0, kColumns - 1, ' ', kTitle);
    put(2, 0, "Music kit set-up", kTitle);
    // Double-line box: corners C9 BB C8 BC, lines CD BA.
    fill(kBoxTop, kBoxLeft, kBoxRight, 0xCD, kBox);
    fill(kBoxBottom, kBoxLeft, kBoxRight, 0xCD, kBox);
    for (int row = kBoxTop + 1; row < kBoxBottom; row++) {
        fill(row, kBoxLeft, kBoxLeft, 0xBA, kBox);
        fill(row, kBoxRight, kBoxRight, 0xBA, kBox);
    }
    fill(kBoxTop, kBoxLeft, kBoxLeft, 0xC9, kBox);
    fill(kBoxTop, kBoxRight, kBoxRight, 0xBB, kBox);
    fill(kBoxBottom, kBoxLeft, kBoxLeft, 0xC8, kBox);
    fill(kBoxBottom, kBoxRight, kBoxRight, 0xBC, kBox);
    put(kBoxLeft + 2, kBoxTop, " Output device ", kBox);
    // Arrows 18h 19h 1Bh 1Ah.
    put(4, 22, "\x18\x19 choose a line   \x1B\x1A change the rate   Enter start   Esc leave", kScreen);
}

void drawLines(int line, int device, int rate) {
    for (int i = 0; i < kLines; i++) {
        char text[64];
        if (i < kImsDeviceCount) {
            std::snprintf(text, sizeof text, " (%c) %-18s%s", i == device ? '*' : ' ', ims_device(i)->name,
                          i == kImsWavFile ? ims_wavName() : "");
        } else {
            std::snprintf(text, sizeof text, "     Mixing rate     \x1B %5d Hz \x1A", static_cast<int>(rates[rate]));
        }
        int row = kBoxTop + 2 + i + (i == kImsDeviceCount ? 1 : 0);
        uint8_t attribute = i == line ? kHighlight : kScreen;
        fill(row, kBoxLeft + 2, kBoxRight - 2, ' ', attribute);
        put(kBoxLeft + 2, row, text, attribute);
    }
}

}  // namespace

int ims_setupScreen(int device, int32_t* rate) {
    uint8_t saved[kColumns * kRows * 2];
    std::memcpy(saved, screen(), sizeof saved);
    // The cursor would blink where DOS left it, in the middle of the screen.
    uint8_t cursorStart = vga_state()->crtc[0x0A];
    vga_state()->crtc[0x0A] = cursorStart | 0x20;
    int rateIndex = 3;
    for (int i = 0; i < kRateCount; i++) {
        if (rates[i] == *rate) {
            rateIndex = i;
        }
    }
    int line = device;
    int result = -1;
    drawFrame();
    for (;;) {
        drawLines(line, device, rateIndex);
        int key = dos_getch();
        if (key == 27) {
            break;
        }
        if (key == 13) {
            result = device;
            *rate = rates[rateIndex];
            break;
        }
        if (key != 0 && key != 0xE0) {
            continue;
        }
        switch (dos_getch()) {  // extended key: its scan code
            case 0x48:          // up
                line = (line + kLines - 1) % kLines;
                break;
            case 0x50:  // down
                line = (line + 1) % kLines;
                break;
            case 0x4B:  // left
                rateIndex = line == kImsDeviceCount && rateIndex > 0 ? rateIndex - 1 : rateIndex;
                break;
            case 0x4D:  // right
                rateIndex = line == kImsDeviceCount && rateIndex < kRateCount - 1 ? rateIndex + 1 : rateIndex;
                break;
            default:
                break;
        }
        if (line < kImsDeviceCount) {
            device = line;
        }
    }
    std::memcpy(screen(), saved, sizeof saved);
    vga_state()->crtc[0x0A] = cursorStart;
    return result;
}
