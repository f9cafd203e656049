// The machine's buses: linear memory, port I/O and software interrupts.
#include <array>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "pc/machine/machine.h"

namespace {

uint8_t* const conventional = machine_zeroedMemory(kConventionalSize);

struct Region {
    uint32_t linear;
    uint32_t size;
    uint8_t* host;
};
std::vector<Region> regions;

// Indexed by the full 16-bit port number, so a lookup needs no bounds check; a null entry is an
// unclaimed port.
std::array<PortReader, 0x10000> portReaders{};
std::array<PortWriter, 0x10000> portWriters{};

std::array<SoftwareInterrupt, 256> services{};

// Whether [address, address + length) lies inside [base, base + size).
bool inside(uint32_t address, uint32_t length, uint32_t base, uint32_t size) {
    // The sum is 64-bit so that a range near the top cannot wrap: FFFFFFF0h + 20h gives
    // 100000010h, not 10h.
    uint64_t end = uint64_t(address) + length;
    return address >= base && end <= uint64_t(base) + size;
}

}  // namespace

// The block calloc gave is kept just before the bytes handed out.
constexpr uintptr_t kPage = 4096, kPlace = kPage / 2;

uint8_t* machine_zeroedMemory(size_t size) {
    void* block = std::calloc(size + kPage + sizeof block, 1);
    if (!block) {
        std::fputs("Not enough memory for the machine.\n", stderr);
        std::_Exit(2);
    }
    const uintptr_t first = reinterpret_cast<uintptr_t>(block) + sizeof block;
    uint8_t* memory = static_cast<uint8_t*>(block) + sizeof block + ((kPlace - first) & (kPage - 1));
    std::memcpy(memory - sizeof block, &block, sizeof block);
    return memory;
}

void machine_freeMemory(uint8_t* memory) {
    if (!memory) return;
    void* block;
    std::memcpy(&block, memory - sizeof block, sizeof block);
    std::free(block);
}

uint8_t* machine_conventional(void) { return conventional; }

void machine_mapRegion(uint32_t linear, uint32_t size, uint8_t* host) {
    // Only an equal base is replaced; regions that overlap from different bases both stay, and the
    // one added first wins the lookup.
    std::erase_if(regions, [linear](const Region& r) { return r.linear == linear; });
    if (host) regions.push_back({linear, size, host});
}

uint8_t* pc_linear(uint32_t address, uint32_t length) {
    if (inside(address, length, 0, kConventionalSize)) {
        // True for a partial overlap too: 20h bytes at 9FFF0h end at A0010h, inside the window.
        if (address < kBankWindowAddress + kBankWindowSize && address + length > kBankWindowAddress)
            svga_windowTaken();
        return conventional + address;
    }
    // The whole range must fit one region; a range spanning two adjacent ones gets null.
    for (const Region& r : regions)
        if (inside(address, length, r.linear, r.size)) return r.host + (address - r.linear);
    return nullptr;
}

void machine_claimPorts(uint16_t first, uint16_t last, PortReader reader, PortWriter writer) {
    // The counter is wider than a port: a 16-bit one would wrap after FFFFh and never end the loop
    // when last is FFFFh.
    for (uint32_t p = first; p <= last; ++p) {
        portReaders[p] = reader;
        portWriters[p] = writer;
    }
}

uint8_t inp(uint16_t port) {
    PortReader reader = portReaders[port];
    return reader ? reader(port) : 0xFF;
}

void outp(uint16_t port, uint8_t value) {
    if (PortWriter writer = portWriters[port]) writer(port, value);
}

// A word port is the byte port and the one after it, low byte first, as the
// x86 `in ax, dx` / `out dx, ax` do.
uint16_t inpw(uint16_t port) { return uint16_t(inp(port) | inp(uint16_t(port + 1)) << 8); }

// For an index and data pair the index goes first: 0E07h to 3D4h sends 07h there, then 0Eh to
// 3D5h.
void outpw(uint16_t port, uint16_t value) {
    outp(port, uint8_t(value));
    outp(uint16_t(port + 1), uint8_t(value >> 8));
}

SoftwareInterrupt machine_hookInterrupt(int number, SoftwareInterrupt service) {
    SoftwareInterrupt previous = services[number & 0xFF];
    services[number & 0xFF] = service;
    return previous;
}

int int386x(int number, const REGS* in, REGS* out, SREGS* segments) {
    // Working on a copy lets in and out be the same record; with no service hooked, the registers
    // come back unchanged.
    REGS regs = *in;
    SoftwareInterrupt service = services[number & 0xFF];
    if (service) service(&regs, segments);
    *out = regs;
    return int(out->x.eax);
}

int int386(int number, const REGS* in, REGS* out) {
    SREGS segments;
    segread(&segments);
    return int386x(number, in, out, &segments);
}

// The flat model's selectors: code, then one data selector for the rest.
void segread(SREGS* segments) { *segments = {0x10, 0x08, 0x10, 0x10, 0x10, 0x10}; }
