// DPMI services: the VESA kernel's only contact with the DPMI host
// (interrupt 31h).  Each wrapper requests one DPMI 0.9 function, logs its
// steps when bit 0 of the module's flag word is set, and returns one result
// code.  Real-mode interrupts and far calls carry AX..DI, and ES and DS.
#pragma once

#include <cstdint>

struct DPMI_Regs {
    uint16_t ax, bx, cx, dx, si, di;
    uint16_t carry;  // neither read nor written by the wrappers
};

struct DPMI_SegRegs {
    uint16_t es, cs, ss, ds;  // only ES and DS travel to real mode and back
};

// 0100h: the block's real-mode segment, or -1; its selector through `selector`.
int32_t DPMI_getDOSmemory(uint32_t bytes, int32_t* selector);
// 0101h: 0, or the host's DOS error code.
int32_t DPMI_freeDOSmemory(int32_t selector);
// 0800h: 0 and the linear address, or 1.
int32_t DPMI_mapPhysicalMemory(uint32_t physical, uint32_t size, uint32_t* linear);
// 0300h: 0 and `out` filled, or 1 with `out` untouched.  `in` may be `out`.
int32_t DPMI_int86(int32_t interrupt, const DPMI_Regs* in, DPMI_Regs* out);
// 0300h with ES and DS carried in and out through `segments`.
int32_t DPMI_int86x(int32_t interrupt, const DPMI_Regs* in, DPMI_Regs* out, DPMI_SegRegs* segments);
// 0002h: 0 and the selector, or 1.
int32_t DPMI_getSegmentSelector(uint16_t segment, int32_t* selector);
// 0001h: 0 or -1.
int32_t DPMI_freeDescriptor(int32_t selector);
// 0000h: the base selector (0..65535), or -1.
int32_t DPMI_allocDescriptors(uint16_t count);
// 0009h, 0007h, 0008h: 0 or -1.
int32_t DPMI_setDescriptorRights(int32_t selector, uint16_t rights);
int32_t DPMI_setSegmentBase(int32_t selector, uint32_t base);
int32_t DPMI_setSegmentLimit(int32_t selector, uint32_t limit);
// 0500h: 0 and the largest free block in bytes, or -1.
int32_t DPMI_getFreeMemory(uint32_t* largestBlock);
// 0600h: 0 or -1.
int32_t DPMI_lockLinearRegion(uint32_t linear, uint32_t size);
// 0301h: calls the real-mode procedure at `farAddress` (segment << 16 |
// offset) with `stackWords` words; 0 when the call was made, else 1.  No
// register comes back: `out` and `segments` are neither read nor written.
int32_t DPMI_callRealModeFarFunction(uint32_t farAddress, const DPMI_Regs* in, DPMI_Regs* out,
                                     DPMI_SegRegs* segments, uint16_t stackWords);

// Stores the module's flag word whole (bit 0: write log lines).
void dpmi_setFlags(uint16_t flags);
