// The keyboard: key names and scan codes (set 1), the keyboard controller's
// ports 60h and 61h, the interrupt controller's port 20h, IRQ 1, and the
// BIOS's own int 09h handler that fills the BIOS key buffer.
#include <strings.h>

#include <cstring>
#include <deque>

#include "pc/machine/machine.h"

namespace {

struct Key {
    const char* name;  // as PC_KEYS names it
    uint8_t scan;
    bool extended;
    uint8_t ascii;         // unshifted
    uint8_t shiftedAscii;  // with Shift
};

// The US keyboard. Keys without a character give 0, which int 21h 08h
// returns before the scan code.
constexpr Key kKeys[] = {
    {"esc", 0x01, false, 0x1B, 0x1B}, {"1", 0x02, false, '1', '!'}, {"2", 0x03, false, '2', '@'},
    {"3", 0x04, false, '3', '#'}, {"4", 0x05, false, '4', '$'}, {"5", 0x06, false, '5', '%'},
    {"6", 0x07, false, '6', '^'}, {"7", 0x08, false, '7', '&'}, {"8", 0x09, false, '8', '*'},
    {"9", 0x0A, false, '9', '('}, {"0", 0x0B, false, '0', ')'}, {"minus", 0x0C, false, '-', '_'},
    {"equals", 0x0D, false, '=', '+'}, {"backspace", 0x0E, false, 0x08, 0x08},
    {"tab", 0x0F, false, 0x09, 0x00}, {"q", 0x10, false, 'q', 'Q'}, {"w", 0x11, false, 'w', 'W'},
    {"e", 0x12, false, 'e', 'E'}, {"r", 0x13, false, 'r', 'R'}, {"t", 0x14, false, 't', 'T'},
    {"y", 0x15, false, 'y', 'Y'}, {"u", 0x16, false, 'u', 'U'}, {"i", 0x17, false, 'i', 'I'},
    {"o", 0x18, false, 'o', 'O'}, {"p", 0x19, false, 'p', 'P'}, {"lbracket", 0x1A, false, '[', '{'},
    {"rbracket", 0x1B, false, ']', '}'}, {"enter", 0x1C, false, 0x0D, 0x0D},
    {"ctrl", 0x1D, false, 0, 0}, {"a", 0x1E, false, 'a', 'A'}, {"s", 0x1F, false, 's', 'S'},
    {"d", 0x20, false, 'd', 'D'}, {"f", 0x21, false, 'f', 'F'}, {"g", 0x22, false, 'g', 'G'},
    {"h", 0x23, false, 'h', 'H'}, {"j", 0x24, false, 'j', 'J'}, {"k", 0x25, false, 'k', 'K'},
    {"l", 0x26, false, 'l', 'L'}, {"semicolon", 0x27, false, ';', ':'},
    {"quote", 0x28, false, '\'', '"'}, {"backquote", 0x29, false, '`', '~'},
    {"shift", 0x2A, false, 0, 0}, {"backslash", 0x2B, false, '\\', '|'},
    {"z", 0x2C, false, 'z', 'Z'}, {"x", 0x2D, false, 'x', 'X'}, {"c", 0x2E, false, 'c', 'C'},
    {"v", 0x2F, false, 'v', 'V'}, {"b", 0x30, false, 'b', 'B'}, {"n", 0x31, false, 'n', 'N'},
    {"m", 0x32, false, 'm', 'M'}, {"comma", 0x33, false, ',', '<'}, {"period", 0x34, false, '.', '>'},
    {"slash", 0x35, false, '/', '?'}, {"rshift", 0x36, false, 0, 0}, {"kpstar", 0x37, false, '*', '*'},
    {"alt", 0x38, false, 0, 0}, {"space", 0x39, false, ' ', ' '}, {"capslock", 0x3A, false, 0, 0},
    {"f1", 0x3B, false, 0, 0}, {"f2", 0x3C, false, 0, 0}, {"f3", 0x3D, false, 0, 0},
    {"f4", 0x3E, false, 0, 0}, {"f5", 0x3F, false, 0, 0}, {"f6", 0x40, false, 0, 0},
    {"f7", 0x41, false, 0, 0}, {"f8", 0x42, false, 0, 0}, {"f9", 0x43, false, 0, 0},
    {"f10", 0x44, false, 0, 0}, {"numlock", 0x45, false, 0, 0}, {"scrolllock", 0x46, false, 0, 0},
    {"kp7", 0x47, false, '7', '7'}, {"kp8", 0x48, false, '8', '8'}, {"kp9", 0x49, false, '9', '9'},
    {"kpminus", 0x4A, false, '-', '-'}, {"kp4", 0x4B, false, '4', '4'}, {"kp5", 0x4C, false, '5', '5'},
    {"kp6", 0x4D, false, '6', '6'}, {"kpplus", 0x4E, false, '+', '+'}, {"kp1", 0x4F, false, '1', '1'},
    {"kp2", 0x50, false, '2', '2'}, {"kp3", 0x51, false, '3', '3'}, {"kp0", 0x52, false, '0', '0'},
    {"kpperiod", 0x53, false, '.', '.'}, {"f11", 0x57, false, 0, 0}, {"f12", 0x58, false, 0, 0},
    // The grey keys, sent after E0h.
    {"kpenter", 0x1C, true, 0x0D, 0x0D}, {"rctrl", 0x1D, true, 0, 0}, {"kpslash", 0x35, true, '/', '/'},
    {"ralt", 0x38, true, 0, 0}, {"home", 0x47, true, 0, 0}, {"up", 0x48, true, 0, 0},
    {"pgup", 0x49, true, 0, 0}, {"left", 0x4B, true, 0, 0}, {"right", 0x4D, true, 0, 0},
    {"end", 0x4F, true, 0, 0}, {"down", 0x50, true, 0, 0}, {"pgdn", 0x51, true, 0, 0},
    {"insert", 0x52, true, 0, 0}, {"delete", 0x53, true, 0, 0},
};

constexpr uint8_t kExtendedPrefix = 0xE0;
constexpr uint8_t kBreakBit = 0x80;
constexpr uint8_t kLeftShift = 0x2A, kRightShift = 0x36, kCtrl = 0x1D, kAlt = 0x38, kCapsLock = 0x3A;

// BIOS data area: shift flags, the key buffer's head and tail (offsets from
// 400h) and the 16-word ring from 41Eh.
constexpr uint32_t kShiftFlags = 0x17;
constexpr uint32_t kBufferHead = 0x1A, kBufferTail = 0x1C;
constexpr uint16_t kBufferStart = 0x1E, kBufferEnd = 0x3E;

// The keyboard controller and interrupt controller.
std::deque<uint8_t> pendingBytes;  // scan code bytes not yet sent
uint8_t dataLatch = 0;             // what port 60h reads
uint8_t systemControl = 0;         // port 61h
bool irqInService = false;         // IRQ 1 raised, no EOI yet
bool delivering = false;

// The BIOS handler's own state.
bool afterPrefix = false;

const Key* keyByScan(uint8_t scan, bool extended) {
    for (const Key& key : kKeys)
        if (key.scan == scan && key.extended == extended) return &key;
    return nullptr;
}

KeyCode codeOf(const Key& key, bool shifted) {
    return {key.scan, key.extended, shifted ? key.shiftedAscii : key.ascii, shifted};
}

uint8_t* bda(uint32_t offset) { return machine_conventional() + kBiosDataAddress + offset; }
uint16_t readWord(uint32_t offset) { return uint16_t(bda(offset)[0] | bda(offset)[1] << 8); }
void writeWord(uint32_t offset, uint16_t value) {
    bda(offset)[0] = uint8_t(value);
    bda(offset)[1] = uint8_t(value >> 8);
}

uint16_t nextSlot(uint16_t slot) { return slot + 2 == kBufferEnd ? kBufferStart : uint16_t(slot + 2); }

void putKey(uint16_t word) {
    uint16_t tail = readWord(kBufferTail);
    if (nextSlot(tail) == readWord(kBufferHead)) return;  // full: the BIOS drops the key
    writeWord(tail, word);
    writeWord(kBufferTail, nextSlot(tail));
}

// Shift flags in 417h: bit 0 right Shift, 1 left Shift, 2 Ctrl, 3 Alt.
void setShiftFlag(uint8_t bit, bool down) {
    if (down) *bda(kShiftFlags) |= bit;
    else *bda(kShiftFlags) &= uint8_t(~bit);
}

// The BIOS's int 09h: reads the byte, keeps the shift flags, puts a make
// code's key into the buffer, acknowledges the keyboard and ends the
// interrupt.
void biosKeyboardHandler(void) {
    uint8_t code = inp(0x60);
    if (code == kExtendedPrefix) {
        afterPrefix = true;
    } else {
        bool extended = afterPrefix, released = code & kBreakBit;
        uint8_t scan = code & 0x7F;
        afterPrefix = false;
        uint8_t flags = *bda(kShiftFlags);
        if (scan == kRightShift && !extended) setShiftFlag(0x01, !released);
        else if (scan == kLeftShift && !extended) setShiftFlag(0x02, !released);
        else if (scan == kCtrl) setShiftFlag(0x04, !released);
        else if (scan == kAlt) setShiftFlag(0x08, !released);
        else if (!released && scan != kCapsLock) {
            const Key* key = keyByScan(scan, extended);
            uint8_t character = 0;
            if (key) character = flags & 0x03 ? key->shiftedAscii : key->ascii;
            if ((flags & 0x04) && character >= 'a' && character <= 'z') character -= 0x60;
            if ((flags & 0x04) && character >= 'A' && character <= 'Z') character -= 0x40;
            if (key) putKey(uint16_t(scan << 8 | character));
        }
    }
    outp(0x61, inp(0x61) | 0x80);
    outp(0x61, inp(0x61) & 0x7F);
    outp(0x20, 0x20);
}

// Sends the waiting bytes, one IRQ each, while the handler ends each one.
void deliver() {
    if (delivering) return;
    delivering = true;
    while (!pendingBytes.empty() && !irqInService) {
        dataLatch = pendingBytes.front();
        pendingBytes.pop_front();
        irqInService = true;
        machine_raiseKeyboardIrq();
    }
    delivering = false;
}

void send(uint8_t byte) {
    pendingBytes.push_back(byte);
    deliver();
}

uint8_t readKeyboardPort(uint16_t port) { return port == 0x60 ? dataLatch : systemControl; }

void writeKeyboardPort(uint16_t port, uint8_t value) {
    if (port == 0x61) systemControl = value;
}

uint8_t readPic(uint16_t) { return 0; }

void writePic(uint16_t, uint8_t value) {
    if ((value & 0xE0) == 0x20) {  // end of interrupt
        irqInService = false;
        deliver();
    }
}

}  // namespace

void keyboard_start(void) {
    writeWord(kBufferHead, kBufferStart);
    writeWord(kBufferTail, kBufferStart);
    machine_claimPorts(0x60, 0x61, readKeyboardPort, writeKeyboardPort);
    machine_claimPorts(0x20, 0x20, readPic, writePic);
}

InterruptHandler keyboard_biosHandler(void) { return biosKeyboardHandler; }

KeyCode keyboard_byName(const char* name) {
    for (const Key& key : kKeys)
        if (strcasecmp(key.name, name) == 0) return codeOf(key, false);
    return {};
}

KeyCode keyboard_byCharacter(uint8_t character) {
    if (character == 0) return {};
    if (character == '\n' || character == '\r') return keyboard_byName("enter");
    for (const Key& key : kKeys) {
        if (key.extended || strncmp(key.name, "kp", 2) == 0) continue;  // the main block types characters
        if (key.ascii == character) return codeOf(key, false);
        if (key.shiftedAscii == character && key.ascii != character) return codeOf(key, true);
    }
    return {};
}

void keyboard_press(KeyCode key) {
    if (!key.scan) return;
    if (key.shift) send(kLeftShift);
    if (key.extended) send(kExtendedPrefix);
    send(key.scan);
}

void keyboard_release(KeyCode key) {
    if (!key.scan) return;
    if (key.extended) send(kExtendedPrefix);
    send(key.scan | kBreakBit);
    if (key.shift) send(kLeftShift | kBreakBit);
}

bool bios_keyWaiting(void) { return readWord(kBufferHead) != readWord(kBufferTail); }

uint16_t bios_takeKey(void) {
    uint16_t head = readWord(kBufferHead);
    if (head == readWord(kBufferTail)) return 0;
    uint16_t word = readWord(head);
    writeWord(kBufferHead, nextSlot(head));
    return word;
}
