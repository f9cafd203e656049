// The virtual SVGA card: VRAM, a VBE BIOS (int 10h, AH = 4Fh, functions
// 00h..07h) that answers from the chosen card profile, the bank window at
// A0000h and the linear frame buffer at a physical address that the DPMI
// host maps.
//
// The bank window is conventional memory: what the program writes there
// reaches VRAM when the window moves (4F05h or the window function) and
// before each scan-out (svga_flushWindow).  A shadow of the window as last
// synchronised tells the bytes written through the window from those that
// changed in VRAM (through the linear frame buffer), so both views agree.
// Until the program takes a pointer into the window (pc_linear) after a mode
// set, nothing can have written it and the write-back is skipped: in linear
// frame buffer modes the window then costs nothing.  The BIOS's own data (OEM
// strings, the mode list of the VBE 1.x answer, the window function's
// address) lie in its ROM at C0000h; a VBE 2.0 caller that asks with "VBE2"
// gets the strings in the block's OEM area and the mode list in its
// reserved area, as VBE 2.0 BIOSes hand them out.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "pc/machine/machine.h"

namespace {

// ---------------------------------------------------------------------------
// Card profiles.

struct CardMode {
    uint16_t number;
    uint16_t width, height;
    uint8_t format;        // what VRAM holds: 8, 15 (5:5:5), 16 (5:6:5), 32
    uint8_t reportedBpp;   // BitsPerPixel in the mode information
    uint16_t minScanPixels;  // the narrowest scan line the card can set; 0: width
};

struct CardProfile {
    const char* name;
    const char* description;
    bool answersVbe;
    uint16_t version;        // VbeVersion
    bool linear;             // a linear frame buffer (VBE 2.0 only)
    uint16_t granularityKB;  // window granularity; the window is 64 KiB
    uint8_t capabilities;    // first byte of Capabilities
    std::vector<CardMode> modes;
};

constexpr uint32_t kVramSize = 4u << 20;
constexpr uint16_t kTotalMemory = kVramSize >> 16;  // 64 KiB units
constexpr uint32_t kLfbPhysical = 0xE0000000u;
constexpr uint16_t kRomSegment = 0xC000;
constexpr uint16_t kWindowFunctionOffset = 0x0080;
constexpr uint16_t kOemOffset = 0x0100;  // four strings, 64 bytes apart
constexpr uint16_t kRomModeListOffset = 0x0200;

const char* const kOemStrings[4] = {"Virtual SVGA BIOS", "Stand-in Graphics Example Ltd.",
                                    "VSVGA-4M", "Rev. 1.00"};
constexpr uint16_t kOemSoftwareRev = 0x0100;

// Standard VESA numbers where the VBE list has them; 320x240 and 320x200x8
// get numbers of this card's own.
uint16_t modeNumber(int width, int height, int bpp) {
    static const struct { int w, h; uint16_t n8, n15, n16, n32; } table[] = {
        {320, 200, 0x150, 0x10D, 0x10E, 0x10F}, {320, 240, 0x151, 0x152, 0x153, 0x154},
        {640, 480, 0x101, 0x110, 0x111, 0x112}, {800, 600, 0x103, 0x113, 0x114, 0x115},
        {1024, 768, 0x105, 0x116, 0x117, 0x118}};
    for (const auto& t : table)
        if (t.w == width && t.h == height)
            return bpp == 8 ? t.n8 : bpp == 15 ? t.n15 : bpp == 16 ? t.n16 : t.n32;
    return 0;
}

struct Resolution {
    uint16_t width, height;
};
const std::vector<Resolution> kAllResolutions = {{320, 200}, {320, 240}, {640, 480}, {800, 600}, {1024, 768}};

std::vector<CardMode> modes(const std::vector<Resolution>& resolutions, const std::vector<int>& depths,
                            bool reportFifteenAsSixteen = false) {
    std::vector<CardMode> list;
    for (const Resolution& r : resolutions)
        for (int bpp : depths)
            list.push_back({modeNumber(r.width, r.height, bpp), r.width, r.height, uint8_t(bpp),
                            uint8_t(reportFifteenAsSixteen && bpp == 15 ? 16 : bpp), 0});
    return list;
}

const std::vector<CardProfile>& profiles() {
    static const std::vector<CardProfile> list = {
        {"default", "VBE 2.0, linear frame buffer; 8, 15, 16 and 32 bits at 320x200, 320x240, 640x480, 800x600, 1024x768",
         true, 0x0200, true, 64, 1, modes(kAllResolutions, {8, 15, 16, 32})},
        {"vbe12", "VBE 1.2, bank window only (64 KiB window, 64 KiB granularity); the default's modes",
         true, 0x0102, false, 64, 0, modes(kAllResolutions, {8, 15, 16, 32})},
        {"gran4k", "VBE 1.2, bank window only (64 KiB window, 4 KiB granularity); the default's modes",
         true, 0x0102, false, 4, 0, modes(kAllResolutions, {8, 15, 16, 32})},
        {"no320x240", "VBE 2.0, linear frame buffer; 320x200x16 and 640x480x16 only",
         true, 0x0200, true, 64, 0, modes({{320, 200}, {640, 480}}, {16})},
        {"vga640lfb", "VBE 2.0, linear frame buffer; 640x480x16 only",
         true, 0x0200, true, 64, 0, modes({{640, 480}}, {16})},
        {"vga640bank", "VBE 1.2, bank window only; 640x480x16 only",
         true, 0x0102, false, 64, 0, modes({{640, 480}}, {16})},
        {"only15", "VBE 2.0, linear frame buffer; 320x240x15 and 640x480x15 only",
         true, 0x0200, true, 64, 0, modes({{320, 240}, {640, 480}}, {15})},
        {"bios555", "VBE 2.0, linear frame buffer; 5:5:5 modes at 320x240 and 640x480 reported as 16 bits per pixel",
         true, 0x0200, true, 64, 0, modes({{320, 240}, {640, 480}}, {15}, true)},
        {"widescan", "VBE 2.0, linear frame buffer; 320x240x16 whose scan line of 512 pixels cannot be narrowed",
         true, 0x0200, true, 64, 0, {{modeNumber(320, 240, 16), 320, 240, 16, 16, 512}}},
        {"only8", "VBE 2.0, linear frame buffer; 8-bit modes only",
         true, 0x0200, true, 64, 0, modes(kAllResolutions, {8})},
        {"vbe11", "VBE 1.1, bank window only; the default's modes",
         true, 0x0101, false, 64, 0, modes(kAllResolutions, {8, 15, 16, 32})},
        {"novbe", "no VBE BIOS: int 10h function 4Fh is not answered",
         false, 0, false, 64, 0, {}},
    };
    return list;
}

// ---------------------------------------------------------------------------
// Card state.

const CardProfile* card = nullptr;
uint8_t* vram = nullptr;  // kVramSize bytes
std::vector<uint8_t> windowShadow(0x10000);
SoftwareInterrupt previousVideoBios = nullptr;

const CardMode* mode = nullptr;  // the VBE mode set; null in VGA modes
bool linearOn = false;
uint32_t scanBytes = 0;
uint32_t windowPosition = 0;  // in granularity units
bool windowHandedOut = false;  // a pointer into the window was given out in this mode
uint32_t startPixel = 0, startLine = 0;

constexpr uint16_t kOk = 0x004F, kFailed = 0x014F, kNotSupported = 0x024F, kInvalidInMode = 0x034F;

int bytesPerPixel(const CardMode& m) { return (m.format + 7) / 8; }
uint32_t granularity() { return uint32_t(card->granularityKB) * 1024; }
uint8_t* window() { return machine_conventional() + kBankWindowAddress; }
uint32_t farAddress(uint16_t segment, uint16_t offset) { return uint32_t(segment) << 16 | offset; }

void put16(uint8_t* at, uint16_t v) { std::memcpy(at, &v, 2); }
void put32(uint8_t* at, uint32_t v) { std::memcpy(at, &v, 4); }

const CardMode* findMode(uint16_t number) {
    for (const CardMode& m : card->modes)
        if (m.number == number) return &m;
    return nullptr;
}

uint32_t minScanBytes(const CardMode& m) {
    return uint32_t(m.minScanPixels ? m.minScanPixels : m.width) * bytesPerPixel(m);
}

void updateScanout() {
    Scanout* s = video_scanout();
    if (!mode) {
        s->graphics = false;
        return;
    }
    s->graphics = true;
    s->pixels = vram + startLine * scanBytes + startPixel * bytesPerPixel(*mode);
    s->width = mode->width;
    s->height = mode->height;
    s->bitsPerPixel = mode->format;
    s->bytesPerLine = int(scanBytes);
}

// The window's share of VRAM at `position`, cut at the end of VRAM.
uint32_t windowSpan(uint32_t position) {
    uint32_t at = position * granularity();
    return at >= kVramSize ? 0 : std::min(kBankWindowSize, kVramSize - at);
}

// Shows VRAM at `position` in the window.  Only a card with a linear frame
// buffer, through which VRAM changes behind the window, needs the shadow.
void loadWindow(uint32_t position) {
    windowPosition = position;
    uint32_t span = windowSpan(position);
    std::memcpy(window(), vram + position * granularity(), span);
    if (card->linear) std::memcpy(windowShadow.data(), window(), span);
}

bool moveWindow(uint8_t which, uint32_t position) {
    if (!mode || which != 0 || position * granularity() >= kVramSize) return false;
    svga_flushWindow();
    loadWindow(position);
    return true;
}

// ---------------------------------------------------------------------------
// VBE functions.

void controllerInformation(REGS* regs, SREGS* segments) {
    uint32_t linear = uint32_t(segments->es) * 16 + regs->w.di;
    uint8_t* block = pc_linear(linear, 512);
    if (!block) return void(regs->w.ax = kFailed);
    bool vbe2 = card->version >= 0x0200 && std::memcmp(block, "VBE2", 4) == 0;
    std::memset(block, 0, vbe2 ? 512 : 256);
    std::memcpy(block, "VESA", 4);
    put16(block + 4, card->version);
    block[10] = card->capabilities;
    put16(block + 18, kTotalMemory);

    uint32_t strings[4];
    uint8_t* list;
    uint32_t listAddress;
    if (vbe2) {
        // Strings in the OEM area (offset 256), the mode list in the reserved area (34).
        uint16_t at = 256;
        for (int i = 0; i < 4; ++i) {
            std::strcpy(reinterpret_cast<char*>(block) + at, kOemStrings[i]);
            strings[i] = farAddress(segments->es, uint16_t(regs->w.di + at));
            at = uint16_t(at + std::strlen(kOemStrings[i]) + 1);
        }
        list = block + 34;
        listAddress = farAddress(segments->es, uint16_t(regs->w.di + 34));
    } else {
        for (int i = 0; i < 4; ++i) strings[i] = farAddress(kRomSegment, uint16_t(kOemOffset + 64 * i));
        list = machine_conventional() + kRomSegment * 16 + kRomModeListOffset;
        listAddress = farAddress(kRomSegment, kRomModeListOffset);
    }
    for (const CardMode& m : card->modes) {
        put16(list, m.number);
        list += 2;
    }
    put16(list, 0xFFFF);
    put32(block + 6, strings[0]);
    put32(block + 14, listAddress);
    if (card->version >= 0x0200) {
        put16(block + 20, kOemSoftwareRev);
        put32(block + 22, strings[1]);
        put32(block + 26, strings[2]);
        put32(block + 30, strings[3]);
    }
    regs->w.ax = kOk;
}

void modeInformation(REGS* regs, SREGS* segments) {
    const CardMode* m = findMode(regs->w.cx & 0x3FFF);
    uint8_t* block = pc_linear(uint32_t(segments->es) * 16 + regs->w.di, 256);
    if (!m || !block) return void(regs->w.ax = kFailed);
    bool withLfb = card->linear && card->version >= 0x0200;
    uint32_t scan = minScanBytes(*m);
    std::memset(block, 0, 256);
    put16(block + 0, uint16_t(0x001B | (withLfb ? 0x0080 : 0)));  // supported, colour, graphics
    block[2] = 0x07;                                               // window A: exists, read, write
    put16(block + 4, card->granularityKB);
    put16(block + 6, kBankWindowSize / 1024);
    put16(block + 8, kBankWindowAddress >> 4);
    put32(block + 12, farAddress(kRomSegment, kWindowFunctionOffset));
    put16(block + 16, uint16_t(scan));
    put16(block + 18, m->width);
    put16(block + 20, m->height);
    block[22] = 8;
    block[23] = 16;
    block[24] = 1;
    block[25] = m->reportedBpp;
    block[26] = 1;
    block[27] = m->format == 8 ? 4 : 6;  // packed pixel, direct colour
    block[29] = uint8_t(std::min<uint32_t>(255, kVramSize / (scan * m->height) - 1));
    block[30] = 1;
    static const uint8_t masks[3][8] = {
        {5, 10, 5, 5, 5, 0, 1, 15}, {5, 11, 6, 5, 5, 0, 0, 0}, {8, 16, 8, 8, 8, 0, 8, 24}};
    if (m->format != 8) std::memcpy(block + 31, masks[m->format == 15 ? 0 : m->format == 16 ? 1 : 2], 8);
    if (withLfb) put32(block + 40, kLfbPhysical);
    regs->w.ax = kOk;
}

void setMode(REGS* regs, SREGS* segments) {
    uint16_t requested = regs->w.bx;
    uint16_t number = requested & 0x07FF;
    if (number < 0x100) {  // a VGA mode, set by the VGA BIOS
        svga_flushWindow();
        mode = nullptr;
        updateScanout();
        REGS vga = *regs;
        vga.w.ax = number;
        previousVideoBios(&vga, segments);
        return void(regs->w.ax = kOk);
    }
    const CardMode* m = findMode(number);
    bool wantsLinear = requested & 0x4000;
    if (!m || (wantsLinear && !(card->linear && card->version >= 0x0200)))
        return void(regs->w.ax = kFailed);
    mode = m;
    linearOn = wantsLinear;
    scanBytes = minScanBytes(*m);
    startPixel = startLine = 0;
    if (!(requested & 0x8000)) std::memset(vram, 0, kVramSize);
    windowHandedOut = false;
    loadWindow(0);
    updateScanout();
    regs->w.ax = kOk;
}

void scanLine(REGS* regs) {
    if (!mode) return void(regs->w.ax = kInvalidInMode);
    uint32_t pixelBytes = bytesPerPixel(*mode);
    uint32_t wanted = scanBytes;
    switch (regs->h.bl) {
    case 0: wanted = uint32_t(regs->w.cx) * pixelBytes; break;
    case 1: break;
    case 2: wanted = (regs->w.cx + pixelBytes - 1) / pixelBytes * pixelBytes; break;
    case 3: wanted = std::min<uint32_t>(kVramSize / mode->height / pixelBytes * pixelBytes, 0xFFFF); break;
    default: return void(regs->w.ax = kFailed);
    }
    wanted = std::max(wanted, minScanBytes(*mode));
    if (uint64_t(wanted) * mode->height > kVramSize || wanted > 0xFFFF) return void(regs->w.ax = kNotSupported);
    if (regs->h.bl == 0 || regs->h.bl == 2) {
        scanBytes = wanted;
        updateScanout();
    }
    regs->w.bx = uint16_t(wanted);
    regs->w.cx = uint16_t(wanted / pixelBytes);
    regs->w.dx = uint16_t(std::min<uint32_t>(kVramSize / wanted, 0xFFFF));
    regs->w.ax = kOk;
}

void displayStart(REGS* regs) {
    if (!mode) return void(regs->w.ax = kInvalidInMode);
    if (regs->h.bl == 0x01) {
        regs->h.bh = 0;
        regs->w.cx = uint16_t(startPixel);
        regs->w.dx = uint16_t(startLine);
        return void(regs->w.ax = kOk);
    }
    if (regs->h.bl != 0x00 && regs->h.bl != 0x80) return void(regs->w.ax = kFailed);
    uint64_t end = uint64_t(regs->w.dx + mode->height) * scanBytes;
    if (uint32_t(regs->w.cx) * bytesPerPixel(*mode) >= scanBytes || end > kVramSize)
        return void(regs->w.ax = kFailed);
    startPixel = regs->w.cx;
    startLine = regs->w.dx;
    updateScanout();
    regs->w.ax = kOk;
}

void windowControl(REGS* regs) {
    if (!mode) return void(regs->w.ax = kInvalidInMode);
    if (regs->h.bh == 0x01) {
        if (regs->h.bl != 0) return void(regs->w.ax = kFailed);
        regs->w.dx = uint16_t(windowPosition);
        return void(regs->w.ax = kOk);
    }
    if (regs->h.bh != 0x00) return void(regs->w.ax = kFailed);
    regs->w.ax = moveWindow(regs->h.bl, regs->w.dx) ? kOk : kFailed;
}

// The saved state of 4F04h: mode, linear flag, scan line, window, start.
void saveRestoreState(REGS* regs, SREGS* segments) {
    if (regs->h.dl == 0x00) {
        regs->w.bx = 1;  // one 64-byte block
        return void(regs->w.ax = kOk);
    }
    uint8_t* buffer = pc_linear(uint32_t(segments->es) * 16 + regs->w.bx, 64);
    if (!buffer || regs->h.dl > 0x02) return void(regs->w.ax = kFailed);
    uint32_t fields[6];
    if (regs->h.dl == 0x01) {
        fields[0] = mode ? mode->number : 0;
        fields[1] = linearOn;
        fields[2] = scanBytes;
        fields[3] = windowPosition;
        fields[4] = startPixel;
        fields[5] = startLine;
        std::memset(buffer, 0, 64);
        std::memcpy(buffer, fields, sizeof fields);
        return void(regs->w.ax = kOk);
    }
    std::memcpy(fields, buffer, sizeof fields);
    const CardMode* m = fields[0] ? findMode(uint16_t(fields[0])) : nullptr;
    if (fields[0] && !m) return void(regs->w.ax = kFailed);
    svga_flushWindow();
    windowHandedOut = false;
    mode = m;
    linearOn = fields[1] != 0;
    scanBytes = m ? std::max(fields[2], minScanBytes(*m)) : 0;
    startPixel = fields[4];
    startLine = fields[5];
    if (m) loadWindow(fields[3] * granularity() < kVramSize ? fields[3] : 0);
    updateScanout();
    regs->w.ax = kOk;
}

void videoBios(REGS* regs, SREGS* segments) {
    if (regs->h.ah == 0x00) {  // a VGA mode set ends the VBE mode
        svga_flushWindow();
        mode = nullptr;
        updateScanout();
    }
    if (regs->h.ah != 0x4F || !card->answersVbe) return previousVideoBios(regs, segments);
    switch (regs->h.al) {
    case 0x00: return controllerInformation(regs, segments);
    case 0x01: return modeInformation(regs, segments);
    case 0x02: return setMode(regs, segments);
    case 0x03:
        regs->w.bx = mode ? uint16_t(mode->number | (linearOn ? 0x4000 : 0)) : 0x0003;
        return void(regs->w.ax = kOk);
    case 0x04: return saveRestoreState(regs, segments);
    case 0x05: return windowControl(regs);
    case 0x06: return scanLine(regs);
    case 0x07: return displayStart(regs);
    default: regs->w.ax = kFailed;
    }
}

// The window function of every mode: BH = 0 set window BL to DX, BH = 1
// get it into DX.  Returns no status, as the real-mode procedure does not.
void windowFunction(REGS* regs, SREGS*) {
    if (regs->h.bh == 0x00) moveWindow(regs->h.bl, regs->w.dx);
    else if (regs->h.bh == 0x01 && regs->h.bl == 0) regs->w.dx = uint16_t(windowPosition);
}

void writeRom() {
    uint8_t* rom = machine_conventional() + kRomSegment * 16;
    rom[0] = 0x55;
    rom[1] = 0xAA;
    rom[2] = 0x40;                         // 32 KiB
    rom[kWindowFunctionOffset] = 0xCB;     // RETF: the procedure itself runs in the host
    for (int i = 0; i < 4; ++i) std::strcpy(reinterpret_cast<char*>(rom) + kOemOffset + 64 * i, kOemStrings[i]);
}

}  // namespace

// Setting: PC_CARD
// Values: a card profile name, or list
// Default: default
// The virtual graphics card and its VBE BIOS; list prints the profiles, one
// line each starting with the name, and ends the run. Each profile drives
// one road of the VESA kernel: default (VBE 2.0, linear frame buffer, 8, 15,
// 16 and 32 bits at 320x200, 320x240, 640x480, 800x600 and 1024x768), vbe12
// (the same modes on VBE 1.2 through the bank window only, 64 KiB window and
// granularity), gran4k (the same, 4 KiB granularity), no320x240 (320x200x16
// and 640x480x16 only), vga640lfb (640x480x16 only), vga640bank (640x480x16
// only, VBE 1.2 bank window), only15 (320x240x15 and 640x480x15 only),
// bios555 (5:5:5 modes at 320x240 and 640x480 reported as 16 bits per
// pixel), widescan (320x240x16 with a scan line of 512 pixels that cannot be
// narrowed), only8 (8-bit modes only), vbe11 (VBE 1.1), novbe (no VBE BIOS).
void svga_start(void) {
    const char* name = setting_text("PC_CARD");
    if (name && std::strcmp(name, "list") == 0) {
        for (const CardProfile& p : profiles()) std::printf("%-11s %s\n", p.name, p.description);
        std::fflush(stdout);
        std::exit(0);
    }
    if (name && svga_useProfile(name) != 0)
        setting_reject("PC_CARD", name, "a card profile name (PC_CARD=list shows them)");
    if (!name) svga_useProfile(profiles().front().name);
    writeRom();
    machine_setFarProcedure(farAddress(kRomSegment, kWindowFunctionOffset), windowFunction);
    previousVideoBios = machine_hookInterrupt(0x10, videoBios);
}

int svga_useProfile(const char* name) {
    const CardProfile* chosen = nullptr;
    for (const CardProfile& p : profiles())
        if (std::strcmp(p.name, name) == 0) chosen = &p;
    if (!chosen) return -1;
    card = chosen;
    machine_freeMemory(vram);
    vram = machine_zeroedMemory(kVramSize);
    mode = nullptr;
    updateScanout();
    machine_addPhysicalMemory(kLfbPhysical, card->linear ? kVramSize : 0, card->linear ? vram : nullptr);
    return 0;
}

void svga_windowTaken(void) {
    if (!mode || windowHandedOut) return;
    loadWindow(windowPosition);  // VRAM may have changed since the window was last loaded
    windowHandedOut = true;
}

void svga_flushWindow(void) {
    if (!mode || !card || !windowHandedOut) return;
    uint8_t* video = vram + windowPosition * granularity();
    uint8_t* shown = window();
    uint8_t* shadow = windowShadow.data();
    uint32_t span = windowSpan(windowPosition);
    // Without a linear frame buffer only the window changes VRAM: it is
    // VRAM as it stands.
    if (!card->linear) {
        std::memcpy(video, shown, span);
        return;
    }
    // Eight bytes at a time: a byte written through the window (it differs
    // from the shadow) goes to VRAM, any other byte takes VRAM's value.
    constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
    for (uint32_t i = 0; i < span; i += 8) {
        uint64_t w, s, v;
        std::memcpy(&w, shown + i, 8);
        std::memcpy(&s, shadow + i, 8);
        std::memcpy(&v, video + i, 8);
        uint64_t diff = w ^ s;
        uint64_t changed = (((diff & kLow7) + kLow7) | diff) & ~kLow7;  // top bit of each changed byte
        uint64_t mask = (changed >> 7) * 0xFF;
        uint64_t result = (w & mask) | (v & ~mask);
        std::memcpy(shown + i, &result, 8);
        std::memcpy(shadow + i, &result, 8);
        std::memcpy(video + i, &result, 8);
    }
}
