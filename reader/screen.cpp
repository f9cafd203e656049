// Showing the rendered text: a split screen whose upper area scrolls scan
// line by scan line over the text and whose bottom row is the status line,
// driven by the reader's own keyboard handler.
#include <cstdlib>
#include <cstring>

#include "reader/viewer.h"

int32_t scrollPos = 0;
int16_t scrollVelocity = 0;
int16_t scrollStep = 0;
volatile uint16_t smoothScroll = 1;
volatile uint16_t frameLimit = 0;
volatile uint16_t keyEsc = 0, keyUp = 0, keyDown = 0, keyPageUp = 0, keyPageDown = 0, keyHome = 0,
                  keyEnd = 0;
uint16_t currentBlock = 0, shownBlock = 0;
int16_t shownTop = -1;
uint32_t lastClock = 0;

namespace {

InterruptHandler savedKeyboardVector = nullptr;

constexpr int kKeyboardVector = 0x09;
constexpr uint16_t kKeyboardDataPort = 0x60;
constexpr uint16_t kSystemControlPort = 0x61;
constexpr uint16_t kInterruptControllerPort = 0x20;
constexpr uint16_t kInputStatusPort = 0x3DA;
constexpr uint8_t kVerticalRetrace = 0x08;

// CRT controller registers and bits of the split screen.
constexpr uint8_t kOverflow = 0x07, kMaximumScanLine = 0x09;
constexpr uint8_t kStartHigh = 0x0C, kStartLow = 0x0D, kLineCompare = 0x18;
constexpr uint8_t kLineCompareBit8 = 0x10;  // in the overflow register
constexpr uint8_t kLineCompareBit9 = 0x40;  // in the maximum scan line register

constexpr uint8_t kStatusAttribute = 0x17;  // light grey on blue
constexpr uint8_t kStatusNumberColumn = 7;
constexpr int16_t kMaxVelocity = 128;
constexpr int16_t kFrictionTarget = 7;

// The status line's texts: "Line:" with blanks behind it for the top row's
// number (up to 7 digits, the most rows the index can hold), the keys and
// the party.  The blanks wipe a longer number that was there before.
// The teletype would wrap a longer line into the text area.
constexpr char kStatusLine[] = "Line:         ";
constexpr char kStatusKeys[] = "\xB3 \x18\x19 PgUp PgDn Home End \xB3 S smooth  I slow  Esc ";  // "│ ↑↓ ..."
constexpr char kStatusParty[] = "\xB3 Borvint Party 7";                                       // "│ ..."
static_assert(sizeof kStatusLine + sizeof kStatusKeys + sizeof kStatusParty - 3 < kScreenColumns);
const char* const kStatusTexts[3] = {kStatusLine, kStatusKeys, kStatusParty};

// `rows` rows of colour text memory from `row` on.
uint8_t* textMemoryRows(int row, int rows) {
    return pc_linear(kTextMemory + uint32_t(row) * kRowBytes, uint32_t(rows) * kRowBytes);
}

void waitForRetraceEnd(void) {
    while (!(inp(kInputStatusPort) & kVerticalRetrace)) {
    }
    while (inp(kInputStatusPort) & kVerticalRetrace) {
    }
}

void drawStatusLine(int32_t top) {
    uint8_t* status = textMemoryRows(0, 1);
    for (int column = 0; column < kScreenColumns; ++column) status[column * 2 + 1] = kStatusAttribute;
    video_setCursor(0, 0);
    for (const char* text : kStatusTexts) dos_printf("%s", text);
    video_setCursor(0, kStatusNumberColumn);
    print_number("", top, "");
}

}  // namespace

void viewer_keyboardHandler(void) {
    uint8_t scan = inp(kKeyboardDataPort);
    outp(kSystemControlPort, 0x80);
    uint16_t pressed = (scan & 0x80) ? 0 : 1;
    switch (scan & 0x7F) {
    case 0x01: keyEsc = pressed; break;
    case 0x17: frameLimit = frameLimit ^ pressed; break;  // I
    case 0x1F: smoothScroll = smoothScroll ^ pressed; break;  // S
    case 0x47: keyHome = pressed; break;
    case 0x48: keyUp = pressed; break;
    case 0x49: keyPageUp = pressed; break;
    case 0x4F: keyEnd = pressed; break;
    case 0x50: keyDown = pressed; break;
    case 0x51: keyPageDown = pressed; break;
    default: break;  // the E0h prefix too: the grey keys act as the keypad's
    }
    outp(kInterruptControllerPort, 0x20);  // end of interrupt
}

void viewer_hookKeyboard(void) {
    savedKeyboardVector = dos_getvect(kKeyboardVector);
    dos_setvect(kKeyboardVector, viewer_keyboardHandler);
}

void viewer_setupScreen(void) {
    // The display starts at text memory row 1; from scan line 384 on (line
    // compare 383) it restarts at row 0, the status line.
    crtc_write(kStartHigh, 0x00);
    crtc_write(kStartLow, 0x50);
    crtc_write(kLineCompare, 0x7F);
    crtc_write(kOverflow, crtc_read(kOverflow) | kLineCompareBit8);
    crtc_write(kMaximumScanLine, crtc_read(kMaximumScanLine) & ~kLineCompareBit9);
    video_setCursor(uint8_t(viewerSettings.firstScreenRow), 0);
    for (int row = 0; row < textRows; ++row) {
        uint8_t* cells = textMemoryRows(row, 1);
        for (int column = 0; column < kScreenColumns; ++column) {
            cells[column * 2] = ' ';
            cells[column * 2 + 1] = kPlainAttribute;
        }
    }
    currentBlock = shownBlock = 0;
    video_setCursor(uint8_t(viewerSettings.lastScreenRow), 0);
    viewer_renderBlock(0);
    viewer_present();
}

void viewer_advance(void) {
    const int32_t rows = textRows;
    // The top row goes no further than to show the last row of text whole.
    const int32_t topLimit = lastRow - rows + lastRowHasText;
    scrollPos += scrollStep;
    if (keyPageUp) {
        scrollPos -= rows * 16;
        keyPageUp = 0;
    }
    if (keyPageDown) {
        scrollPos += rows * 16;
        keyPageDown = 0;
    }
    if (keyHome) scrollPos = 0;
    if (keyEnd) scrollPos = topLimit * 16;
    if (!keyDown && !keyUp && scrollVelocity != 0) {
        int16_t target = scrollVelocity > 0 ? -kFrictionTarget : kFrictionTarget;
        scrollVelocity = int16_t(scrollVelocity + (target - scrollVelocity) / 8);
    }
    if (keyDown && scrollVelocity < kMaxVelocity) scrollVelocity = int16_t(scrollVelocity + 8);
    if (keyUp && scrollVelocity > -kMaxVelocity) scrollVelocity = int16_t(scrollVelocity - 8);
    scrollStep = int16_t(scrollVelocity / 16);
    if ((scrollPos + 15) / 16 > topLimit) scrollPos = topLimit * 16;
    if (scrollPos < 0) scrollPos = 0;
}

namespace {

// Nothing moves and no key is down: until a key comes the viewer has
// nothing to do, and gives its time slice back (int 2Fh 1680h), as a
// program waiting on the user does under a multitasker.
void idleUntilAKey(void) {
    if (keyEsc || scrollVelocity != 0 || keyUp || keyDown || keyPageUp || keyPageDown || keyHome || keyEnd) return;
    REGS regs = {};
    regs.w.ax = 0x1680;
    int386(0x2F, &regs, &regs);
}

}  // namespace

void viewer_loop(void) {
    lastClock = dos_milliseconds();
    while (!keyEsc) {
        viewer_advance();
        viewer_present();
        idleUntilAKey();
    }
    viewer_close();
}

void viewer_present(void) {
    int32_t top = scrollPos / 16;
    currentBlock = uint16_t(top / kBlockRows);
    if (currentBlock != shownBlock) viewer_renderBlock(currentBlock);
    if (frameLimit)
        while ((dos_milliseconds() - lastClock) * 70 / 1000 < 1) {
        }
    lastClock = dos_milliseconds();
    waitForRetraceEnd();
    if (smoothScroll) crtc_setRowScan(uint8_t(scrollPos % 16));
    if (top != int32_t(shownTop)) {
        // One row more than the area holds: it shows in part while scrolled.
        std::memcpy(textMemoryRows(viewerSettings.firstScreenRow, textRows + 1),
                    blockBuffer + (top % kBlockRows) * kRowBytes, size_t(textRows + 1) * kRowBytes);
        drawStatusLine(top);
    }
    shownTop = int16_t(top);
    shownBlock = currentBlock;
}

void viewer_resetCrtc(void) {
    crtc_write(kStartHigh, 0);
    crtc_write(kStartLow, 0);
    crtc_setRowScan(0);
    crtc_write(kLineCompare, 0);
    crtc_write(kOverflow, crtc_read(kOverflow) & ~kLineCompareBit8);
    crtc_write(kMaximumScanLine, crtc_read(kMaximumScanLine) & ~kLineCompareBit9);
    video_setCursorShape(13, 14);
    video_setCursor(24, 79);
    dos_printf("\n");
}

void viewer_close(void) {
    viewer_resetCrtc();
    dos_setvect(kKeyboardVector, savedKeyboardVector);
    std::free(blockBuffer);
    blockBuffer = nullptr;
    std::free(rowIndex);
    rowIndex = nullptr;
    dos_fclose(viewerFile);
    viewerFile = nullptr;
}
