// The video BIOS's text services (int 10h) over the BIOS data area, and the
// teletype that the console writes through.
#include <cstring>

#include "pc/machine/machine.h"

namespace {

// BIOS data area fields (offsets from 400h).
constexpr uint32_t kVideoMode = 0x49;       // byte
constexpr uint32_t kColumns = 0x4A;         // word
constexpr uint32_t kPageSize = 0x4C;        // word
constexpr uint32_t kCursorPositions = 0x50; // 8 words: column, row per page
constexpr uint32_t kCursorType = 0x60;      // word: end line, start line
constexpr uint32_t kActivePage = 0x62;      // byte
constexpr uint32_t kCrtcBase = 0x63;        // word
constexpr uint32_t kRows = 0x84;            // byte: rows - 1
constexpr uint32_t kCharHeight = 0x85;      // word

constexpr int kScreenColumns = 80;
constexpr int kScreenRows = 25;
constexpr uint16_t kBlank = 0x0720;  // a blank in light grey on black

uint8_t* bda(uint32_t offset) { return machine_conventional() + kBiosDataAddress + offset; }
uint16_t readWord(uint32_t offset) { return uint16_t(bda(offset)[0] | bda(offset)[1] << 8); }
void writeWord(uint32_t offset, uint16_t value) {
    bda(offset)[0] = uint8_t(value);
    bda(offset)[1] = uint8_t(value >> 8);
}

uint8_t* textCell(int column, int row) {
    return machine_conventional() + kColourTextAddress + (row * kScreenColumns + column) * 2;
}

int cursorColumn() { return bda(kCursorPositions)[0]; }
int cursorRow() { return bda(kCursorPositions)[1]; }

// The CRT controller's cursor location follows the BIOS's page 0 cursor.
void setCursor(int column, int row) {
    bda(kCursorPositions)[0] = uint8_t(column);
    bda(kCursorPositions)[1] = uint8_t(row);
    uint16_t location = uint16_t(row * kScreenColumns + column);
    vga_state()->crtc[0x0E] = uint8_t(location >> 8);
    vga_state()->crtc[0x0F] = uint8_t(location);
}

// Shapes are given for an 8-line cell, as on the CGA; the VGA BIOS scales
// them to its 16-line cell (0607h, the underline, becomes lines 13-14).
// Bit 5 of the start line hides the cursor.
void setCursorType(uint16_t shape) {
    writeWord(kCursorType, shape);
    uint8_t start = (shape >> 8) & 0x1F, end = shape & 0x1F;
    if (start < 8 && end < 8) {
        start = uint8_t(start * 2 + 1);
        end = uint8_t(end * 2);
    }
    vga_state()->crtc[0x0A] = uint8_t(start | ((shape >> 8) & 0x20));
    vga_state()->crtc[0x0B] = end;
}

// Moves the screen up one row; the new bottom row takes the attribute of
// the cell at the cursor, as the BIOS's teletype does.
void scrollUp() {
    uint8_t attribute = textCell(cursorColumn(), cursorRow())[1];
    memmove(textCell(0, 0), textCell(0, 1), (kScreenRows - 1) * kScreenColumns * 2);
    for (int c = 0; c < kScreenColumns; ++c) {
        textCell(c, kScreenRows - 1)[0] = ' ';
        textCell(c, kScreenRows - 1)[1] = attribute;
    }
}

void teletype(uint8_t character) {
    int column = cursorColumn(), row = cursorRow();
    switch (character) {
    case 0x07: return;  // the bell: no speaker here
    case 0x08:
        if (column > 0) --column;
        break;
    case 0x0D: column = 0; break;
    case 0x0A: ++row; break;
    default:
        textCell(column, row)[0] = character;
        if (++column == kScreenColumns) {
            column = 0;
            ++row;
        }
    }
    if (row == kScreenRows) {
        scrollUp();
        row = kScreenRows - 1;
    }
    setCursor(column, row);
}

void videoService(REGS* regs, SREGS*) {
    switch (regs->h.ah) {
    case 0x00:
        if ((regs->h.al & 0x7F) == 3) bios_setTextMode(regs->h.al & 0x80);
        break;
    case 0x01: setCursorType(regs->w.cx); break;
    case 0x02:
        if (regs->h.bh == 0) setCursor(regs->h.dl % kScreenColumns, regs->h.dh % kScreenRows);
        break;
    case 0x03:
        regs->h.dl = uint8_t(cursorColumn());
        regs->h.dh = uint8_t(cursorRow());
        regs->w.cx = readWord(kCursorType);
        break;
    case 0x0E: teletype(regs->h.al); break;
    case 0x0F:
        regs->h.al = *bda(kVideoMode);
        regs->h.ah = uint8_t(readWord(kColumns));
        regs->h.bh = *bda(kActivePage);
        break;
    }
}

}  // namespace

void bios_setTextMode(bool keepMemory) {
    vga_setTextDefaults();
    *bda(kVideoMode) = 3;
    writeWord(kColumns, kScreenColumns);
    writeWord(kPageSize, 0x1000);
    memset(bda(kCursorPositions), 0, 16);
    *bda(kActivePage) = 0;
    writeWord(kCrtcBase, 0x3D4);
    *bda(kRows) = kScreenRows - 1;
    writeWord(kCharHeight, 16);
    if (!keepMemory)
        for (uint32_t i = 0; i < 0x8000; i += 2) {
            machine_conventional()[kColourTextAddress + i] = uint8_t(kBlank);
            machine_conventional()[kColourTextAddress + i + 1] = uint8_t(kBlank >> 8);
        }
    setCursor(0, 0);
    setCursorType(0x0607);
}

// Power on: the BIOS sets mode 3 and DOS starts with the cursor at the top.
// The monochrome screen starts blank as well.
void bios_start(void) {
    machine_hookInterrupt(0x10, videoService);
    bios_setTextMode(false);
    for (uint32_t i = 0; i < 80 * 25 * 2; i += 2) {
        machine_conventional()[kMonoTextAddress + i] = uint8_t(kBlank);
        machine_conventional()[kMonoTextAddress + i + 1] = uint8_t(kBlank >> 8);
    }
}
