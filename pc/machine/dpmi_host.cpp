// The DPMI host (interrupt 31h) of the stand-in PC: LDT descriptors, DOS
// memory blocks from an arena in conventional memory, real-mode interrupts
// and far calls, free-memory information, region locking and the mapping
// of device memory (the card's linear frame buffer).  Also the near aliases
// through which program buffers reach the host by ES:EDI, and far pointers.
//
// Selectors are LDT selectors with RPL 3: index << 3 | 7, the first at 00A7h.
// The program's own selectors (segread) are flat, base 0; any other
// selector must be a descriptor the host handed out and still holds.
#include <cstring>
#include <map>
#include <vector>

#include "pc/machine/machine.h"

namespace {

// DPMI 1.0 error codes, which 0.9 hosts also return in AX with carry.
constexpr uint16_t kDosNotEnoughMemory = 0x0008;
constexpr uint16_t kDosBadBlock = 0x0009;
constexpr uint16_t kDescriptorUnavailable = 0x8011;
constexpr uint16_t kInvalidValue = 0x8021;
constexpr uint16_t kInvalidSelector = 0x8022;
constexpr uint16_t kInvalidLinearAddress = 0x8025;
constexpr uint16_t kUnsupported = 0x8001;

// One LDT slot. `limit` is the last offset that may be reached, not a size, so a 256-byte segment
// has limit FFh. Clearing the whole struct is what frees the slot.
struct Descriptor {
    bool used = false;
    uint32_t base = 0;
    uint32_t limit = 0;
    uint16_t rights = 0;
};
// Slots below this index are not handed out, and descriptorOf turns them down. That leaves indexes
// 20 to 511, so the last selector is 0FFFh.
constexpr int kFirstIndex = 20;
constexpr int kDescriptorCount = 512;
Descriptor descriptors[kDescriptorCount];
std::map<uint16_t, uint16_t> segmentSelectors;  // 0002h: one per segment, kept

uint16_t selectorOf(int index) { return uint16_t(index << 3 | 7); }
// Checks only the form and range of the selector: a free slot still comes back non-null, so a
// caller handed a selector by the program must test `used` as well.
Descriptor* descriptorOf(uint16_t selector) {
    int index = selector >> 3;
    if ((selector & 7) != 7 || index < kFirstIndex || index >= kDescriptorCount) return nullptr;
    return &descriptors[index];
}

// Takes `count` consecutive free descriptors; 0 when there are none.
uint16_t takeDescriptors(int count) {
    for (int first = kFirstIndex; count > 0 && first + count <= kDescriptorCount; ++first) {
        int n = 0;
        while (n < count && !descriptors[first + n].used) ++n;
        // Slot first + n is taken, so no run can start at or before it. With three wanted, 20 and
        // 21 free and 22 taken, n is 2, `first` becomes 22 and the loop's increment goes on at 23.
        if (n < count) {
            first += n;
            continue;
        }
        for (int i = 0; i < count; ++i)
            descriptors[first + i] = {true, 0, 0, 0x00F2};  // data, read/write, DPL 3
        // Only the first selector is returned; the others of the run follow in steps of 8. Since
        // the first index is 20, a real selector is never 0 and 0 can mean failure.
        return selectorOf(first);
    }
    return 0;
}

// DOS memory: segments [kArenaFirst, kArenaEnd).
constexpr uint32_t kArenaFirst = 0x2000;
// Segments count 16-byte paragraphs, so the arena is 8000h paragraphs, or 512 KiB, from linear
// 20000h up to A0000h.
constexpr uint32_t kArenaEnd = 0xA000;
struct DosBlock {
    uint32_t paragraphs;
    uint16_t selector;
};
std::map<uint32_t, DosBlock> dosBlocks;  // by segment

// First fit; returns the segment or 0, and the largest free run.
uint32_t takeDosBlock(uint32_t paragraphs, uint32_t* largest) {
    // `at` is the start of the gap being looked at. The map is ordered by segment, so each gap
    // ends where the next block begins, and the last one ends at kArenaEnd. With one block of 100h
    // paragraphs at 2000h, the remaining gap starts at 2100h and is 7F00h long.
    uint32_t at = kArenaFirst;
    *largest = 0;
    auto consider = [&](uint32_t end) -> bool {
        uint32_t run = end - at;
        if (run > *largest) *largest = run;
        // A request for 0 paragraphs fits nowhere, so the walk goes to the end and `largest`
        // covers every gap. On success the walk stops early and `largest` covers only the gaps
        // seen so far.
        return paragraphs > 0 && run >= paragraphs;
    };
    for (const auto& [segment, block] : dosBlocks) {
        if (consider(segment)) return at;
        at = segment + block.paragraphs;
    }
    return consider(kArenaEnd) ? at : 0;
}

// Device memory that 0800h may map, by physical address.
struct PhysicalRange {
    // The range keeps a bare pointer to the host memory and does not own it; that memory must stay
    // valid while the range is registered or mapped.
    uint32_t size;
    uint8_t* host;
};
std::map<uint32_t, PhysicalRange> physicalRanges;

// Keyed by segment << 16 | offset, the form in which realModeFarCall joins the image's CS and IP.
std::map<uint32_t, FarProcedure> farProcedures;

// Near aliases: short-lived windows in [kAliasFirst, kAliasEnd).
constexpr uint32_t kAliasFirst = 0xD0000000u;
constexpr uint32_t kAliasEnd = 0xE0000000u;
constexpr uint32_t kAliasAlign = 0x1000;
// Moves on past each window handed out, so a released address is not used again until the search
// wraps round to kAliasFirst.
uint32_t aliasCursor = kAliasFirst;
std::map<uint32_t, uint32_t> aliases;  // address -> size

void setCarry(REGS* regs, bool carry) { regs->x.cflag = carry ? 1 : 0; }
// Overwrites AX, which held the function number, with the error code. Successful paths must clear
// the carry themselves, since the caller's flag may come in set.
void refuse(REGS* regs, uint16_t code) {
    regs->w.ax = code;
    setCarry(regs, true);
}
uint32_t pair(uint16_t high, uint16_t low) { return uint32_t(high) << 16 | low; }

// The real-mode register image of 0300h and 0301h (DPMI 0.9 layout).
struct RealModeImage {
    // Points into the program's own buffer. The fields go through memcpy because that buffer may
    // have any alignment.
    uint8_t* bytes;
    uint32_t get32(int at) const {
        uint32_t v;
        std::memcpy(&v, bytes + at, 4);
        return v;
    }
    uint16_t get16(int at) const {
        uint16_t v;
        std::memcpy(&v, bytes + at, 2);
        return v;
    }
    void put32(int at, uint32_t v) { std::memcpy(bytes + at, &v, 4); }
    void put16(int at, uint16_t v) { std::memcpy(bytes + at, &v, 2); }
};
// Byte offsets in the image. EBP, FS, GS, SS and SP have no entry here: they are neither passed to
// the handler nor changed in the image.
enum : int { kEdi = 0, kEsi = 4, kEbx = 16, kEdx = 20, kEcx = 24, kEax = 28, kFlags = 32,
             kEs = 34, kDs = 36, kIp = 42, kCs = 44 };

void imageToRegs(const RealModeImage& image, REGS* regs, SREGS* segments) {
    *regs = {};
    regs->x.eax = image.get32(kEax);
    regs->x.ebx = image.get32(kEbx);
    regs->x.ecx = image.get32(kEcx);
    regs->x.edx = image.get32(kEdx);
    regs->x.esi = image.get32(kEsi);
    regs->x.edi = image.get32(kEdi);
    // Of the flags only the carry, bit 0, reaches the handler.
    regs->x.cflag = image.get16(kFlags) & 1;
    *segments = {};
    segments->es = image.get16(kEs);
    segments->ds = image.get16(kDs);
}

void regsToImage(const REGS& regs, const SREGS& segments, RealModeImage* image) {
    image->put32(kEax, regs.x.eax);
    image->put32(kEbx, regs.x.ebx);
    image->put32(kEcx, regs.x.ecx);
    image->put32(kEdx, regs.x.edx);
    image->put32(kEsi, regs.x.esi);
    image->put32(kEdi, regs.x.edi);
    // Replaces bit 0 and keeps the image's other flag bits: 0246h with the carry set becomes
    // 0247h.
    image->put16(kFlags, uint16_t((image->get16(kFlags) & ~1u) | (regs.x.cflag ? 1 : 0)));
    image->put16(kEs, segments.es);
    image->put16(kDs, segments.ds);
}

constexpr uint32_t kImageSize = 50;

// Runs interrupt BL on registers taken from the image at ES:EDI and writes the results back there.
// Two carries are in play: the one in the image is the interrupt's own result, while the one in
// `regs` only says whether the image could be reached.
void realModeInterrupt(REGS* regs, SREGS* segments) {
    uint8_t* bytes = pc_farPointer(segments->es, regs->x.edi, kImageSize);
    if (!bytes) return refuse(regs, kInvalidValue);
    RealModeImage image{bytes};
    REGS real;
    SREGS realSegments;
    imageToRegs(image, &real, &realSegments);
    int386x(regs->h.bl, &real, &real, &realSegments);
    regsToImage(real, realSegments, &image);
    setCarry(regs, false);
}

void realModeFarCall(REGS* regs, SREGS* segments) {
    uint8_t* bytes = pc_farPointer(segments->es, regs->x.edi, kImageSize);
    if (!bytes) return refuse(regs, kInvalidValue);
    RealModeImage image{bytes};
    auto found = farProcedures.find(pair(image.get16(kCs), image.get16(kIp)));
    // An address nobody registered is refused before anything runs, and the image stays as it was.
    if (found == farProcedures.end()) return refuse(regs, kInvalidValue);
    REGS real;
    SREGS realSegments;
    imageToRegs(image, &real, &realSegments);
    found->second(&real, &realSegments);
    regsToImage(real, realSegments, &image);
    setCarry(regs, false);
}

void freeMemoryInformation(REGS* regs, SREGS* segments) {
    uint8_t* bytes = pc_farPointer(segments->es, regs->x.edi, 48);
    if (!bytes) return refuse(regs, kInvalidValue);
    std::memset(bytes, 0xFF, 48);  // fields the host does not report
    // Only the first field, the largest free block in bytes, is filled in: a fixed 32 MiB
    // (02000000h), whatever has been allocated.
    const uint32_t largest = 32u << 20;
    std::memcpy(bytes, &largest, 4);
    setCarry(regs, false);
}

void mapPhysical(REGS* regs) {
    uint32_t physical = pair(regs->w.bx, regs->w.cx);
    uint32_t size = pair(regs->w.si, regs->w.di);
    if (size == 0) return refuse(regs, kInvalidValue);
    // The sum is taken in 64 bits because it could wrap in 32: FFFFF000h + 2000h would come out as
    // 1000h and pass for conventional memory.
    if (uint64_t(physical) + size <= kConventionalSize) {
        setCarry(regs, false);  // below 1 MiB + 64 KiB, linear is physical
        return;
    }
    for (const auto& [base, range] : physicalRanges) {
        // The request must lie wholly inside one registered range. The whole range is then mapped,
        // not just the part asked for, so a later request for another part of it finds the same
        // mapping.
        if (physical >= base && uint64_t(physical) + size <= uint64_t(base) + range.size) {
            machine_mapRegion(base, range.size, range.host);
            setCarry(regs, false);  // identity mapping: BX:CX stay the address
            return;
        }
    }
    refuse(regs, kInvalidLinearAddress);
}

// Dispatches on AX. Each path ends by setting or clearing the carry, through setCarry, refuse or
// the helper it calls, and a new function must do the same.
void dpmiService(REGS* regs, SREGS* segments) {
    switch (regs->w.ax) {
    case 0x0000: {  // allocate LDT descriptors
        uint16_t selector = regs->w.cx ? takeDescriptors(regs->w.cx) : 0;
        if (!selector) return refuse(regs, kDescriptorUnavailable);
        regs->w.ax = selector;
        return setCarry(regs, false);
    }
    case 0x0001: {  // free LDT descriptor
        Descriptor* d = descriptorOf(regs->w.bx);
        if (!d || !d->used) return refuse(regs, kInvalidSelector);
        *d = {};
        return setCarry(regs, false);
    }
    case 0x0002: {  // segment to descriptor
        // A segment seen before gets the same selector again, so repeated calls use up no further
        // descriptors.
        auto found = segmentSelectors.find(regs->w.bx);
        if (found == segmentSelectors.end()) {
            uint16_t selector = takeDescriptors(1);
            if (!selector) return refuse(regs, kDescriptorUnavailable);
            Descriptor* d = descriptorOf(selector);
            // A real-mode segment starts at 16 times its number and spans 64 KiB: B800h gives base
            // B8000h and limit FFFFh.
            d->base = uint32_t(regs->w.bx) << 4;
            d->limit = 0xFFFF;
            found = segmentSelectors.emplace(regs->w.bx, selector).first;
        }
        regs->w.ax = found->second;
        return setCarry(regs, false);
    }
    case 0x0007:    // set segment base
    case 0x0008:    // set segment limit
    case 0x0009: {  // set access rights
        Descriptor* d = descriptorOf(regs->w.bx);
        if (!d || !d->used) return refuse(regs, kInvalidSelector);
        // AX still holds the function number here, which is how the three cases share one selector
        // check. CX:DX carries the base or limit; the rights come in CX alone.
        if (regs->w.ax == 0x0007) d->base = pair(regs->w.cx, regs->w.dx);
        if (regs->w.ax == 0x0008) d->limit = pair(regs->w.cx, regs->w.dx);
        if (regs->w.ax == 0x0009) d->rights = regs->w.cx;
        return setCarry(regs, false);
    }
    case 0x0100: {  // allocate DOS memory block
        uint32_t largest = 0;
        uint32_t segment = takeDosBlock(regs->w.bx, &largest);
        // The block is entered in `dosBlocks` only once a descriptor has been found too, so a
        // failure here leaves the arena unchanged.
        uint16_t selector = segment ? takeDescriptors(1) : 0;
        if (!selector) {
            // BX tells the program the largest free run. Asking for FFFFh paragraphs cannot
            // succeed, as the arena has only 8000h, and so serves as a query.
            regs->w.bx = uint16_t(largest);
            return refuse(regs, kDosNotEnoughMemory);
        }
        Descriptor* d = descriptorOf(selector);
        d->base = segment << 4;
        // BX is at least 1 here, because takeDosBlock finds no room for 0, so the subtraction
        // cannot wrap. 10h paragraphs give limit FFh.
        d->limit = uint32_t(regs->w.bx) * 16 - 1;
        dosBlocks[segment] = {regs->w.bx, selector};
        regs->w.ax = uint16_t(segment);
        regs->w.dx = selector;
        return setCarry(regs, false);
    }
    case 0x0101: {  // free DOS memory block
        // The program names the block by its selector in DX, while the map is keyed by segment,
        // hence the search.
        for (auto block = dosBlocks.begin(); block != dosBlocks.end(); ++block) {
            if (block->second.selector != regs->w.dx) continue;
            Descriptor* d = descriptorOf(block->second.selector);
            *d = {};
            dosBlocks.erase(block);
            return setCarry(regs, false);
        }
        return refuse(regs, kDosBadBlock);
    }
    case 0x0300:
        return realModeInterrupt(regs, segments);
    case 0x0301:
        return realModeFarCall(regs, segments);
    case 0x0500:
        return freeMemoryInformation(regs, segments);
    case 0x0600: {  // lock linear region: all memory here is resident
        uint32_t size = pair(regs->w.si, regs->w.di);
        // Nothing is recorded: the call only checks that the whole region, BX:CX for SI:DI bytes,
        // can be reached.
        if (size == 0 || !pc_linear(pair(regs->w.bx, regs->w.cx), size))
            return refuse(regs, kInvalidLinearAddress);
        return setCarry(regs, false);
    }
    case 0x0800:
        return mapPhysical(regs);
    default:
        return refuse(regs, kUnsupported);
    }
}

}  // namespace

// Gives a host buffer a 32-bit address the program's flat selectors can use. The buffer must
// outlive the alias, which lasts until pc_nearRelease is called with the address returned.
uint32_t pc_nearAlias(void* buffer, uint32_t length) {
    // Windows are reserved in 4 KiB steps: 5000 bytes take 8192, and an empty buffer still takes
    // 4096 so that each alias has an address of its own.
    uint32_t span = (length + kAliasAlign - 1) / kAliasAlign * kAliasAlign;
    if (span == 0) span = kAliasAlign;
    for (;;) {
        if (uint64_t(aliasCursor) + span > kAliasEnd) aliasCursor = kAliasFirst;
        auto next = aliases.lower_bound(aliasCursor);
        auto previous = next == aliases.begin() ? aliases.end() : std::prev(next);
        // The cursor may stand inside the window before it or too close to the one after. Either
        // way it jumps to that window's end and the search starts over, since the new place may
        // collide as well or run past kAliasEnd.
        if (previous != aliases.end() && previous->first + previous->second > aliasCursor) {
            aliasCursor = previous->first + previous->second;
            continue;
        }
        if (next != aliases.end() && next->first < aliasCursor + span) {
            aliasCursor = next->first + next->second;
            continue;
        }
        break;
    }
    uint32_t address = aliasCursor;
    aliasCursor += span;
    aliases[address] = span;
    // Maps just the buffer's own length, not the rounded span, so the mapping does not run past
    // the end of the buffer.
    machine_mapRegion(address, length ? length : 1, static_cast<uint8_t*>(buffer));
    return address;
}

void pc_nearRelease(uint32_t address) {
    auto found = aliases.find(address);
    // Only the exact start address of a live alias is accepted; anything else, a second release
    // included, does nothing.
    if (found == aliases.end()) return;
    machine_mapRegion(address, found->second, nullptr);
    aliases.erase(found);
}

uint8_t* pc_farPointer(uint16_t selector, uint32_t offset, uint32_t length) {
    SREGS own;
    segread(&own);
    // The program's flat selectors have no descriptor in the table, so the offset is already the
    // linear address and no limit is checked here.
    if (selector == own.cs || selector == own.ds || selector == own.ss) return pc_linear(offset, length);
    Descriptor* d = descriptorOf(selector);
    if (!d || !d->used) return nullptr;
    // The limit is inclusive: offset 80h with length 80h ends at FFh and just fits limit FFh. A
    // length of 0 skips the test, as it has no last byte.
    if (length && uint64_t(offset) + length - 1 > d->limit) return nullptr;
    return pc_linear(d->base + offset, length);
}

void machine_setFarProcedure(uint32_t farAddress, FarProcedure procedure) {
    farProcedures[farAddress] = procedure;
}

void machine_addPhysicalMemory(uint32_t physical, uint32_t size, uint8_t* host) {
    machine_mapRegion(physical, size, nullptr);  // a mapping of what was there goes
    // Registering makes the range available but does not map it; the program has to ask with
    // 0800h. A null `host` withdraws the range starting at exactly this address.
    if (host) physicalRanges[physical] = {size, host};
    else physicalRanges.erase(physical);
}

void dpmihost_start(void) { machine_hookInterrupt(0x31, dpmiService); }
