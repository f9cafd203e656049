// The video BIOS calls and CRT controller registers of the reader.
#include "reader/viewer.h"

namespace {
constexpr uint16_t kCrtcIndexPort = 0x3D4;
constexpr uint16_t kCrtcDataPort = 0x3D5;
constexpr uint8_t kPresetRowScan = 0x08;
}  // namespace

uint8_t crtc_read(uint8_t index) {
    // The index port selects the register that the data port then reaches, so it must be written
    // first.
    outp(kCrtcIndexPort, index);
    return inp(kCrtcDataPort);
}

void crtc_write(uint8_t index, uint8_t value) {
    outp(kCrtcIndexPort, index);
    outp(kCrtcDataPort, value);
}

void crtc_setRowScan(uint8_t value) { crtc_write(kPresetRowScan, value); }

// Both count from 0, so drawStatusLine's 0, 7 puts the number in the eighth cell.
void video_setCursor(uint8_t row, uint8_t column) {
    REGS regs = {};
    regs.h.ah = 0x02;
    regs.h.bh = 0;  // display page 0
    regs.h.dh = row;
    regs.h.dl = column;
    int386(0x10, &regs, &regs);
}

void video_setCursorShape(uint8_t start, uint8_t end) {
    REGS regs = {};
    regs.h.ah = 0x01;
    regs.h.ch = start;
    regs.h.cl = end;
    int386(0x10, &regs, &regs);
}
