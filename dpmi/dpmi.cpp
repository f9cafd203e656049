// DPMI services over interrupt 31h.
#include "dpmi/dpmi.h"

#include <cstdio>
#include <cstring>

#include "debug/debug.h"
#include "pc/dos.h"
#include "zmt/zmt.h"

namespace {

const char* const kTag = "DPMI";
const char* const kSource = "dpmi\\dpmi";

uint16_t dpmiFlags = 0;
// One buffer for each wrapper that formats a log line, so its text holds only until the next of
// them runs.
char message[128];

// The register image the host carries into real mode (DPMI 0.9 layout).
#pragma pack(push, 1)
struct RealModeCallStructure {
    // The host finds each register by its position, so neither order nor widths may change. DPMI
    // 0.9 wants the reserved field zero, which the memset in fillStructure provides.
    uint32_t edi, esi, ebp, reserved, ebx, edx, ecx, eax;
    uint16_t flags, es, ds, fs, gs, ip, cs, sp, ss;
};
#pragma pack(pop)
// Eight 32-bit and nine 16-bit fields make 32 + 18 = 50 bytes; without the packing, alignment
// would pad the size to 52.
static_assert(sizeof(RealModeCallStructure) == 50, "DPMI 0.9 layout");

void log(int32_t line, const char* text) {
    if (dpmiFlags & 1) debug_log(kTag, kSource, line, text);
}
void logHex(int32_t line, const char* text, uint32_t value) {
    if (dpmiFlags & 1) debug_logHex(kTag, kSource, line, text, value);
}
void logValue(int32_t line, const char* text, int32_t value) {
    if (dpmiFlags & 1) debug_logValue(kTag, kSource, line, text, value);
}

// Interrupt 31h with ES = the program's data selector; true when the host
// refused (carry set).
bool hostCall(REGS* regs) {
    SREGS segments;
    // int386x loads DS and ES from this block, so it must hold valid selectors. segread supplies
    // the current ones; ES then takes DS because the host looks for its structures at ES:EDI.
    segread(&segments);
    segments.es = segments.ds;
    int386x(0x31, regs, regs, &segments);
    return regs->x.cflag != 0;
}

void split(uint32_t value, uint16_t* high, uint16_t* low) {
    *high = uint16_t(value >> 16);
    *low = uint16_t(value);
}

// The six registers are zero-extended to 32 bits, and the rest stays 0 unless the caller sets it
// afterwards. SS:SP at 0:0 makes the host supply a real-mode stack of its own.
void fillStructure(RealModeCallStructure* rmcs, const DPMI_Regs* in) {
    std::memset(rmcs, 0, sizeof *rmcs);
    rmcs->eax = in->ax;
    rmcs->ebx = in->bx;
    rmcs->ecx = in->cx;
    rmcs->edx = in->dx;
    rmcs->esi = in->si;
    rmcs->edi = in->di;
}

// 0300h or 0301h with the structure at ES:EDI.
bool realModeCall(REGS* regs, RealModeCallStructure* rmcs) {
    regs->x.edi = pc_nearAlias(rmcs, sizeof *rmcs);
    bool refused = hostCall(regs);
    // 0300h and 0301h leave EDI on the structure, so the value to release can still be read here.
    // This happens on refusal too.
    pc_nearRelease(regs->x.edi);
    return refused;
}

void copyOut(const RealModeCallStructure* rmcs, DPMI_Regs* out) {
    out->ax = uint16_t(rmcs->eax);
    out->bx = uint16_t(rmcs->ebx);
    out->cx = uint16_t(rmcs->ecx);
    out->dx = uint16_t(rmcs->edx);
    out->si = uint16_t(rmcs->esi);
    out->di = uint16_t(rmcs->edi);
}

}  // namespace

void dpmi_setFlags(uint16_t flags) { dpmiFlags = flags; }

int32_t DPMI_getDOSmemory(uint32_t bytes, int32_t* selector) {
    log(__LINE__, "getDOSmemory: ");
    REGS regs = {};
    regs.w.ax = 0x0100;
    // 0100h counts in 16-byte paragraphs, so the size is rounded up: 1000 bytes give (1000 + 15) /
    // 16 = 63 paragraphs, or 1008 bytes.
    regs.w.bx = uint16_t((bytes + 15) / 16);
    log(__LINE__, "\tcalling int386");
    bool refused = hostCall(&regs);
    log(__LINE__, "\tint386 returned");
    if (refused) {
        log(__LINE__, "getDOSmemory, exiting, carry flag set!");
        return -1;
    }
    *selector = regs.w.dx;
    log(__LINE__, "getDOSmemory exits");
    // The segment serves real-mode addresses; the selector handed out above is what
    // DPMI_freeDOSmemory needs to give the block back.
    return regs.w.ax;
}

int32_t DPMI_freeDOSmemory(int32_t selector) {
    log(__LINE__, "freeDOSmemory: ");
    REGS regs = {};
    regs.w.ax = 0x0101;
    regs.w.dx = uint16_t(selector);
    log(__LINE__, "\tcalling int386");
    bool refused = hostCall(&regs);
    log(__LINE__, "\tint386 returned");
    if (refused) {
        log(__LINE__, "freeDOSmemory, exiting, carry flag set! WOW!");
        return regs.w.ax;
    }
    log(__LINE__, "freeDOSmemory succesfully exits");
    return 0;
}

int32_t DPMI_mapPhysicalMemory(uint32_t physical, uint32_t size, uint32_t* linear) {
    log(__LINE__, "mapPhysicalMemory:");
    REGS regs = {};
    regs.w.ax = 0x0800;
    // 32-bit values travel as register pairs, high word first: the address in BX:CX, the size in
    // SI:DI. E0000000h becomes BX = E000h, CX = 0.
    split(physical, &regs.w.bx, &regs.w.cx);
    split(size, &regs.w.si, &regs.w.di);
    if (hostCall(&regs)) {
        log(__LINE__, "mapPhysicalMemory returned error. Exiting!");
        return 1;
    }
    *linear = uint32_t(regs.w.bx) << 16 | regs.w.cx;
    log(__LINE__, "mapPhysicalMemory succesfully exits");
    return 0;
}

int32_t DPMI_int86(int32_t interrupt, const DPMI_Regs* in, DPMI_Regs* out) {
    log(__LINE__, "int86: RealMode int86 emulation in progress");
    std::snprintf(message, sizeof message, "\tCalling int386x : INT %xh   AX=%d", unsigned(interrupt),
                  int(in->ax));
    log(__LINE__, message);
    RealModeCallStructure rmcs;
    fillStructure(&rmcs, in);
    // Clearing the registers leaves BH = 0 and CX = 0, so the host copies no stack words for the
    // interrupt.
    REGS regs = {};
    regs.w.ax = 0x0300;
    regs.h.bl = uint8_t(interrupt);
    if (realModeCall(&regs, &rmcs)) {
        log(__LINE__, "Interrupt call failed! int86 exits with 1");
        return 1;
    }
    copyOut(&rmcs, out);
    logHex(__LINE__, "int86 exits with 0. Int returned", out->ax);
    return 0;
}

int32_t DPMI_int86x(int32_t interrupt, const DPMI_Regs* in, DPMI_Regs* out, DPMI_SegRegs* segments) {
    log(__LINE__, "int86x: RealMode int86 emulation in progress, with segment support");
    std::snprintf(message, sizeof message, "\tCalling int386x : INT %xh   AX=%d", unsigned(interrupt),
                  int(in->ax));
    log(__LINE__, message);
    RealModeCallStructure rmcs;
    fillStructure(&rmcs, in);
    // Set after fillStructure, whose memset would wipe them. Both are real-mode segments, not
    // selectors: a buffer in DOS memory goes in by the segment DPMI_getDOSmemory returned.
    rmcs.es = segments->es;
    rmcs.ds = segments->ds;
    REGS regs = {};
    regs.w.ax = 0x0300;
    regs.h.bl = uint8_t(interrupt);
    if (realModeCall(&regs, &rmcs)) {
        log(__LINE__, "Interruption call failed! int86x exits with 1");
        return 1;
    }
    copyOut(&rmcs, out);
    segments->es = rmcs.es;
    segments->ds = rmcs.ds;
    logHex(__LINE__, "int86x exits with 0, Int returned", out->ax);
    return 0;
}

int32_t DPMI_getSegmentSelector(uint16_t segment, int32_t* selector) {
    log(__LINE__, "getSegmentSelector:");
    REGS regs = {};
    // Asking again for the same segment yields the same selector. DPMI forbids freeing or altering
    // its descriptor, so the result must not go to DPMI_freeDescriptor or the DPMI_setSegment
    // calls.
    regs.w.ax = 0x0002;
    regs.w.bx = segment;
    if (hostCall(&regs)) {
        log(__LINE__, "getSegmentSelector returns 1 (FAILED)");
        return 1;
    }
    *selector = regs.w.ax;
    log(__LINE__, "getSegmentSelector returns 0 (OK)");
    return 0;
}

int32_t DPMI_freeDescriptor(int32_t selector) {
    log(__LINE__, "freeDescriptor:");
    REGS regs = {};
    regs.w.ax = 0x0001;
    regs.w.bx = uint16_t(selector);
    if (hostCall(&regs)) {
        log(__LINE__, "Error al liberar descriptor!");
        return -1;
    }
    log(__LINE__, "freeDescriptor exits with 0 (OK)");
    return 0;
}

int32_t DPMI_allocDescriptors(uint16_t count) {
    logValue(__LINE__, "allocDescriptors: trying to alloc descriptors count:", count);
    REGS regs = {};
    regs.w.ax = 0x0000;
    regs.w.cx = count;
    if (hostCall(&regs)) {
        log(__LINE__, "Error al coger descriptor(es)!");
        return -1;
    }
    log(__LINE__, "allocDescriptors exits with 0 (OK)");
    // AX is widened without a sign, so no selector can be mistaken for -1. The new descriptors
    // have base 0 and limit 0 until DPMI_setSegmentBase and DPMI_setSegmentLimit fill them in.
    return regs.w.ax;
}

int32_t DPMI_setDescriptorRights(int32_t selector, uint16_t rights) {
    log(__LINE__, "setDescriptorRights:");
    REGS regs = {};
    regs.w.ax = 0x0009;
    regs.w.bx = uint16_t(selector);
    regs.w.cx = rights;
    if (hostCall(&regs)) {
        log(__LINE__, "Error al poner derechos del descriptor! exit with 1 (ERROR)");
        return -1;
    }
    log(__LINE__, "setDescriptorRights exits with 0 (OK)");
    return 0;
}

int32_t DPMI_setSegmentBase(int32_t selector, uint32_t base) {
    REGS regs = {};
    regs.w.ax = 0x0007;
    regs.w.bx = uint16_t(selector);
    split(base, &regs.w.cx, &regs.w.dx);
    if (hostCall(&regs)) {
        log(__LINE__, "setSegmentBase error!");
        return -1;
    }
    log(__LINE__, "setSegmentBase succesfully exiting");
    return 0;
}

int32_t DPMI_setSegmentLimit(int32_t selector, uint32_t limit) {
    REGS regs = {};
    regs.w.ax = 0x0008;
    regs.w.bx = uint16_t(selector);
    // The limit is the last valid offset, not the size: 64 KB takes FFFFh, so CX = 0 and DX =
    // FFFFh. Above 1 MB the low 12 bits must be set, because the descriptor then counts in 4 KB
    // pages.
    split(limit, &regs.w.cx, &regs.w.dx);
    if (hostCall(&regs)) {
        log(__LINE__, "setSegmentLimit error!");
        return -1;
    }
    log(__LINE__, "setSegmentLimit succesfully exiting");
    return 0;
}

int32_t DPMI_getFreeMemory(uint32_t* largestBlock) {
    log(__LINE__, "getFreeMemory: ");
    uint8_t* buffer = static_cast<uint8_t*>(ZMT_malloc(48, kSource, __LINE__));
    if (!buffer) return -1;  // no buffer to give the host
    REGS regs = {};
    regs.w.ax = 0x0500;
    regs.x.edi = pc_nearAlias(buffer, 48);
    log(__LINE__, "\tcalling int386x");
    bool refused = hostCall(&regs);
    log(__LINE__, "\tint386x returned");
    // Released before the result is tested, so that both paths give the alias back, and before the
    // buffer under it is freed.
    pc_nearRelease(regs.x.edi);
    if (refused) {
        log(__LINE__, "getFreeMemory, exiting, carry flag set!");
        ZMT_free(buffer, kSource, __LINE__);
        return -1;
    }
    std::memcpy(largestBlock, buffer, 4);
    ZMT_free(buffer, kSource, __LINE__);
    log(__LINE__, "getFreeMemory exits");
    return 0;
}

int32_t DPMI_lockLinearRegion(uint32_t linear, uint32_t size) {
    log(__LINE__, "lockLinearRegion:");
    REGS regs = {};
    regs.w.ax = 0x0600;
    // Locked pages stay in physical memory, as whatever an interrupt handler touches must under a
    // paging host.
    split(linear, &regs.w.bx, &regs.w.cx);
    split(size, &regs.w.si, &regs.w.di);
    log(__LINE__, "\tcalling int386x");
    bool refused = hostCall(&regs);
    log(__LINE__, "\tint386x returned");
    if (refused) {
        log(__LINE__, "lockLinearRegion exiting, carry flag set!");
        return -1;
    }
    log(__LINE__, "lockLinearRegion end OK (0)");
    return 0;
}

int32_t DPMI_callRealModeFarFunction(uint32_t farAddress, const DPMI_Regs* in, DPMI_Regs* out,
                                     DPMI_SegRegs* segments, uint16_t stackWords) {
    (void)segments;  // nothing comes back from the procedure
    log(__LINE__, "callRealModeFarFunction: started (not generic: just for VESA, speed reasons)");
    RealModeCallStructure rmcs;
    fillStructure(&rmcs, in);
    // C0001234h gives CS = C000h and IP = 1234h. 0301h takes its target from these two fields, and
    // the procedure must end with a far return.
    rmcs.cs = uint16_t(farAddress >> 16);
    rmcs.ip = uint16_t(farAddress);
    // log tests the flag as well; testing it here skips the formatting when logging is off.
    if (dpmiFlags & 1) {
        std::snprintf(message, sizeof message, "\tCalling function: FarAddress %xh  CS: %xh  IP: %xh",
                      unsigned(farAddress), unsigned(int32_t(int16_t(rmcs.cs))),
                      unsigned(int32_t(int16_t(rmcs.ip))));
        log(__LINE__, message);
    }
    REGS regs = {};
    regs.w.ax = 0x0301;
    regs.w.cx = stackWords;
    log(__LINE__, "callRealModeFarFunction: calling int386x");
    bool refused = realModeCall(&regs, &rmcs);
    log(__LINE__, "callRealModeFarFunction: returned from int386x");
    if (refused) {
        log(__LINE__, "Interruption call failed! int86x exits with 1");
        return 1;
    }
    logHex(__LINE__, "int86x exits with 0, Int returned", out->ax);
    return 0;
}
