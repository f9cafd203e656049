// The VGA registers the programs touch: the DAC (3C7h, 3C8h, 3C9h), the CRT
// controller (3D4h/3D5h) and the input status register (3DAh).
#include <cstring>

#include "pc/machine/machine.h"

namespace {

VgaState state;
Scanout scanout;

struct DacPorts {
    uint8_t writeIndex = 0, writeComponent = 0;
    uint8_t readIndex = 0, readComponent = 0;
    bool reading = false;  // what 3C7h reads back: the last index port used
} dac;

uint8_t crtcIndex = 0;

uint8_t lastStatus = 0xFF;  // what the last read of 3DAh gave

// The 64 colours of the EGA palette, as the BIOS loads them for text modes:
// bits 0-2 give blue, green, red at 2/3, bits 3-5 add 1/3 of each.
void loadEgaColours() {
    memset(state.dac, 0, sizeof state.dac);
    for (int i = 0; i < 64; ++i) {
        auto level = [i](int primary, int secondary) {
            return uint8_t(((i >> primary) & 1) * 42 + ((i >> secondary) & 1) * 21);
        };
        state.dac[i][0] = level(2, 5);
        state.dac[i][1] = level(1, 4);
        state.dac[i][2] = level(0, 3);
    }
}

// The IBM VGA BIOS's CRT controller values for mode 3 (80x25, 9x16 cells,
// 400 lines at 70 Hz).
constexpr uint8_t kMode3Crtc[0x19] = {
    0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00, 0x4F, 0x0D, 0x0E, 0x00,
    0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x1F, 0x96, 0xB9, 0xA3, 0xFF};
// Attribute controller palette for text: colour 6 is brown (14h), 8-15 the
// bright colours 38h-3Fh.
constexpr uint8_t kTextAttributePalette[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                                               0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};

uint8_t readDac(uint16_t port) {
    switch (port) {
    case 0x3C7: return dac.reading ? 0x03 : 0x00;
    case 0x3C8: return dac.writeIndex;
    default: {
        uint8_t value = state.dac[dac.readIndex][dac.readComponent];
        if (++dac.readComponent == 3) {
            dac.readComponent = 0;
            ++dac.readIndex;
        }
        return value;
    }
    }
}

void writeDac(uint16_t port, uint8_t value) {
    switch (port) {
    case 0x3C7:
        dac.readIndex = value;
        dac.readComponent = 0;
        dac.reading = true;
        break;
    case 0x3C8:
        dac.writeIndex = value;
        dac.writeComponent = 0;
        dac.reading = false;
        break;
    default:
        state.dac[dac.writeIndex][dac.writeComponent] = value & 0x3F;
        if (++dac.writeComponent == 3) {
            dac.writeComponent = 0;
            ++dac.writeIndex;
        }
    }
}

uint8_t readCrtc(uint16_t port) {
    if (port == 0x3D4) return crtcIndex;
    return crtcIndex < sizeof state.crtc ? state.crtc[crtcIndex] : 0xFF;
}

void writeCrtc(uint16_t port, uint8_t value) {
    if (port == 0x3D4) crtcIndex = value;
    else if (crtcIndex < sizeof state.crtc) state.crtc[crtcIndex] = value;
}

// The next time after `time` at which bit 3 changes.
int64_t nextEdge(int64_t time) {
    int64_t start = clock_nextRetrace(time);
    if (start > time) {
        int64_t previous = clock_nextRetrace(time - kRefreshPeriod);
        if (time < previous + kRetraceLength && previous <= time) return previous + kRetraceLength;
        return start;
    }
    return start + kRetraceLength;  // time is a retrace start
}

// A program polls this port in a loop until a bit changes.  A read that
// would give what the last one gave waits for the next edge instead (the
// real clock sleeps, the virtual clock jumps) and gives the state there, so
// a poll loop ends at the edge without spinning.
uint8_t readStatus(uint16_t) {
    int64_t now = clock_now();
    uint8_t status = vga_inputStatusAt(now);
    if (status == lastStatus) {
        int64_t edge = nextEdge(now);
        clock_waitUntil(edge);
        status = vga_inputStatusAt(edge);
    }
    lastStatus = status;
    return status;
}

}  // namespace

VgaState* vga_state(void) { return &state; }

Scanout* video_scanout(void) { return &scanout; }

uint8_t vga_inputStatusAt(int64_t time) {
    int64_t start = clock_nextRetrace(time);
    if (start > time) start = clock_nextRetrace(time - kRefreshPeriod);
    bool retrace = start <= time && time < start + kRetraceLength;
    return retrace ? 0x09 : 0x00;
}

void vga_setTextDefaults(void) {
    loadEgaColours();
    memcpy(state.attributePalette, kTextAttributePalette, sizeof kTextAttributePalette);
    memcpy(state.crtc, kMode3Crtc, sizeof kMode3Crtc);
    dac = {};
    scanout = {};
}

void vga_start(void) {
    vga_setTextDefaults();
    machine_claimPorts(0x3C7, 0x3C9, readDac, writeDac);
    machine_claimPorts(0x3D4, 0x3D5, readCrtc, writeCrtc);
    machine_claimPorts(0x3DA, 0x3DA, readStatus, nullptr);
}
