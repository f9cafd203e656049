// DOS's int 21h services the programs use (08h, 0Bh, 25h, 35h), the
// multiplex interrupt's idle call (int 2Fh 1680h), the interrupt vector
// table, and the conio-style calls over them.
#include <errno.h>

#include <array>
#include <vector>

#include "pc/machine/machine.h"

namespace {

// Handlers are host functions; a vector holds a far pointer whose selector
// is kHostCode and whose offset numbers the function in `handlers`.
constexpr uint16_t kHostCode = 0x0F00;
std::vector<InterruptHandler> handlers = {nullptr};
std::array<uint32_t, 256> vectors{};

uint32_t handlerNumber(InterruptHandler handler) {
    for (uint32_t i = 0; i < handlers.size(); ++i)
        if (handlers[i] == handler) return i;
    handlers.push_back(handler);
    return uint32_t(handlers.size() - 1);
}

// The second half of an extended key that 08h returns on the next call.
int pendingScan = -1;

// A program waits for a key and no source can give one any more: it would
// wait for ever, so the run ends.
void endIfNoKeyToCome() {
    if (keyboard_moreToCome()) return;
    dos_flushStdout();
    display_tell("%s: input ended at a key prompt\n", program_invocation_short_name);
    machine_end(1, true);
}

// Waits for a key in the BIOS buffer.
uint16_t waitForKey() {
    for (;;) {
        if (!bios_keyWaiting()) input_typeNow();
        if (bios_keyWaiting()) return bios_takeKey();
        endIfNoKeyToCome();
        clock_idle();
        input_await();
    }
}

// Character input without echo: the character, or 0 and then the scan
// code for a key without one.
uint8_t readCharacter() {
    if (pendingScan >= 0) {
        uint8_t scan = uint8_t(pendingScan);
        pendingScan = -1;
        return scan;
    }
    uint16_t word = waitForKey();
    uint8_t character = uint8_t(word);
    if (character == 0 || character == 0xE0) {
        pendingScan = word >> 8;
        return 0;
    }
    return character;
}

// Keyboard status; a poll that finds nothing waits for the next 1/70 s
// tick, so a program polling in a loop runs at the display's pace.
bool keyWaiting() {
    if (pendingScan >= 0) return true;
    if (!bios_keyWaiting()) input_typeNow();
    if (bios_keyWaiting()) return true;
    clock_waitUntil(clock_nextRetrace(clock_now() + 1));
    if (!bios_keyWaiting()) input_typeNow();
    return bios_keyWaiting();
}

void dosService(REGS* regs, SREGS* segments) {
    switch (regs->h.ah) {
    case 0x08: regs->h.al = readCharacter(); break;
    case 0x0B: regs->h.al = keyWaiting() ? 0xFF : 0x00; break;
    case 0x25:
        if (segments->ds == kHostCode && regs->x.edx < handlers.size())
            vectors[regs->h.al] = regs->x.edx;
        break;
    case 0x35:
        segments->es = kHostCode;
        regs->x.ebx = vectors[regs->h.al];
        break;
    }
}

// int 2Fh AX=1680h, release the time slice: a program that has nothing to
// do until the user does something says so, as under a multitasker.  A
// program that reads its keys through a handler of its own waits for them
// so; the call returns at once (AL=00h, supported), but in a page at rest
// (clock_idle), and the program's own wait (the retrace) keeps its pace.
void multiplexService(REGS* regs, SREGS*) {
    if (regs->w.ax != 0x1680) return;
    endIfNoKeyToCome();
    clock_idle();
    regs->h.al = 0x00;
}

}  // namespace

void dos_start(void) {
    vectors[0x09] = handlerNumber(keyboard_biosHandler());
    machine_hookInterrupt(0x21, dosService);
    machine_hookInterrupt(0x2F, multiplexService);
}

InterruptHandler machine_vector(int vector) { return handlers[vectors[vector & 0xFF]]; }

void machine_raiseKeyboardIrq(void) {
    if (InterruptHandler handler = machine_vector(0x09)) handler();
}

InterruptHandler dos_getvect(int vector) {
    REGS regs = {};
    SREGS segments;
    segread(&segments);
    regs.h.ah = 0x35;
    regs.h.al = uint8_t(vector);
    int386x(0x21, &regs, &regs, &segments);
    return segments.es == kHostCode && regs.x.ebx < handlers.size() ? handlers[regs.x.ebx] : nullptr;
}

void dos_setvect(int vector, InterruptHandler handler) {
    REGS regs = {};
    SREGS segments;
    segread(&segments);
    regs.h.ah = 0x25;
    regs.h.al = uint8_t(vector);
    segments.ds = kHostCode;
    regs.x.edx = handlerNumber(handler);
    int386x(0x21, &regs, &regs, &segments);
}

int dos_getch(void) {
    REGS regs = {};
    regs.h.ah = 0x08;
    int386(0x21, &regs, &regs);
    return regs.h.al;
}

int dos_kbhit(void) {
    REGS regs = {};
    regs.h.ah = 0x0B;
    int386(0x21, &regs, &regs);
    return regs.h.al != 0;
}
