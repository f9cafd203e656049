// Direct VBE calls.
#include "vesa/direct.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "dpmi/dpmi.h"
#include "vesa/kernel.h"
#include "vesa/modes.h"
#include "zmt/zmt.h"

namespace {

// Turns each VBE request into register values, sends it to the BIOS and hands back the answer,
// from registers or through one shared buffer in conventional memory. direct_init allocates that
// buffer and the heap copy of the controller information, so it must run before direct_detect,
// direct_getModeInfo and direct_dumpInfo; direct_finish releases both. A later buffered call
// overwrites the previous answer, so results are copied out at once.
const char* const kSource = "vesa\\direct";
constexpr uint16_t kOk = 0x004F;
// Exactly one VgaInfoBlock; a ModeInfoBlock fills only the first half.
constexpr uint32_t kBufferSize = 512;

VgaInfoBlock* infoBlock = nullptr;
// Two handles for the same block: the BIOS gets the segment in ES, while this code uses the
// selector to reach the block and to free it.
uint16_t realModeSegment = 0;
int32_t realModeSelector = 0;

void log(int32_t line, const char* text) { vesa_log(kSource, line, text); }
void logHex(int32_t line, const char* text, uint32_t value) { vesa_logHex(kSource, line, text, value); }
void logValue(int32_t line, const char* text, int32_t value) { vesa_logValue(kSource, line, text, value); }

// A VBE function without a buffer; the status in AX.
uint16_t vbeCall(DPMI_Regs* regs) {
    DPMI_int86(0x10, regs, regs);
    return regs->ax;
}

// A VBE function that answers into the real-mode buffer (ES:DI = buffer:0).
uint16_t vbeCallWithBuffer(DPMI_Regs* regs) {
    DPMI_SegRegs segments = {};
    segments.es = realModeSegment;
    regs->di = 0;
    DPMI_int86x(0x10, regs, regs, &segments);
    return regs->ax;
}

// The result can be null, so callers test it before copying.
uint8_t* realModeBuffer() { return pc_farPointer(uint16_t(realModeSelector), 0, kBufferSize); }

// The text at a real-mode far pointer, at most `size` - 1 characters.
const char* farText(uint32_t pointer, char* text, int size) {
    // Segments count 16-byte steps: 0xC0001234 is linear 0xC1234.
    uint32_t linear = (pointer >> 16) * 16 + (pointer & 0xFFFF);
    int n = 0;
    // Each byte is looked up separately, so the text also ends at the first address for which
    // pc_linear gives no pointer, not just at a NUL or a full buffer.
    for (const uint8_t* c; n < size - 1 && (c = pc_linear(linear + n, 1)) && *c; ++n) text[n] = char(*c);
    text[n] = 0;
    return text;
}

void report(DosFile* stream, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Formats into a fixed line, cutting off anything beyond 319 characters. The result is printed
// through "%s", so a percent sign in a BIOS string isn't taken as a format.
void report(DosFile* stream, const char* format, ...) {
    char line[320];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (stream) dos_fprintf(stream, "%s", line);
    else dos_printf("%s", line);
}

void flush(DosFile* stream) {
    if (stream) dos_fflush(stream);
    else dos_flushStdout();
}

// The BIOS answers are copied byte for byte into these records, so padding between fields would
// shift everything after it.
int16_t direct_checkSizes() {
    if (sizeof(VgaInfoBlock) != 512) return -772;
    if (sizeof(ModeInfoBlock) != 256) return -773;
    log(__LINE__, "struct size tests passed");
    return 0;
}

}  // namespace

// With -769 the heap block is already freed again. With -770 both the block and the real-mode
// buffer are still held, and direct_finish releases them.
int16_t direct_init(void) {
    log(__LINE__, "direct_init: started");
    infoBlock = nullptr;
    if (int16_t sizes = direct_checkSizes()) return sizes;
    infoBlock = static_cast<VgaInfoBlock*>(ZMT_malloc(sizeof(VgaInfoBlock), kSource, __LINE__));
    if (!infoBlock) {
        log(__LINE__, "direct_init: not enough memory for VgaInfoBlock");
        return -771;
    }
    log(__LINE__, "direct_init: memory for VgaInfoBlock allocated.");
    log(__LINE__, "direct_init: trying to get DOS memory");
    int32_t segment = DPMI_getDOSmemory(kBufferSize, &realModeSelector);
    if (segment == -1) {
        log(__LINE__, "direct_init: not enough memory for real-mode buffers.");
        ZMT_free(infoBlock, kSource, __LINE__);
        infoBlock = nullptr;
        return -769;
    }
    realModeSegment = uint16_t(segment);
    log(__LINE__, "direct_init: got DOS memory.");
    log(__LINE__, "direct_init: getting VESA info block.");
    uint16_t status = direct_detect(infoBlock);
    if (status != kOk) {
        logHex(__LINE__, "Detect: VESA driver not found! got ", status);
        return -770;
    }
    log(__LINE__, "direct_init: VESA info block prepared.");
    log(__LINE__, "direct_init: finished OK. Returning 0.");
    return 0;
}

int32_t direct_finish(void) {
    if (infoBlock) ZMT_free(infoBlock, kSource, __LINE__);
    infoBlock = nullptr;
    return DPMI_freeDOSmemory(realModeSelector);
}

uint16_t direct_detect(VgaInfoBlock* buffer) {
    // The signature has to be in the buffer before the call: it asks a VBE 2.0 BIOS for the full
    // 512-byte answer. The rest of the caller's block changes only on success.
    std::memcpy(buffer->VbeSignature, "VBE2", 4);
    uint8_t* realMode = realModeBuffer();
    if (realMode) std::memcpy(realMode, buffer, kBufferSize);
    DPMI_Regs regs = {};
    regs.ax = 0x4F00;
    log(__LINE__, "direct_detect: trying to detect VESA, calling DPMI_int86x...");
    uint16_t status = vbeCallWithBuffer(&regs);
    logHex(__LINE__, "direct_detect: DPMI_int86x returned", status);
    if (status == kOk && realMode) std::memcpy(buffer, realMode, kBufferSize);
    return status;
}

// mode goes into BX as it is, so flags such as bit 14, which asks for the linear frame buffer,
// must already be set in it.
uint16_t direct_setMode(uint16_t mode) {
    DPMI_Regs regs = {};
    regs.ax = 0x4F02;
    regs.bx = mode;
    log(__LINE__, "direct_setMode: calling DPMI_int86");
    uint16_t status = vbeCall(&regs);
    logHex(__LINE__, "direct_setMode exits ->", status);
    return status;
}

// *mode is stored whatever the status, so it counts only when 004Fh comes back. The display start,
// scan line and window getters below work the same way.
uint16_t direct_getMode(uint16_t* mode) {
    DPMI_Regs regs = {};
    regs.ax = 0x4F03;
    log(__LINE__, "direct_getMode: calling DPMI_int86");
    uint16_t status = vbeCall(&regs);
    *mode = regs.bx;
    logHex(__LINE__, "VESA BIOS returned mode ", *mode);
    logHex(__LINE__, "direct_getMode exits ->", status);
    return status;
}

uint16_t direct_getDisplayStart(uint16_t* column, uint16_t* line) {
    DPMI_Regs regs = {};
    regs.ax = 0x4F07;
    // BL = 1 reads the display start; 0 would set it.
    regs.bx = 0x0001;
    log(__LINE__, "direct_getDisplayStart: calling DPMI_int86");
    uint16_t status = vbeCall(&regs);
    *column = regs.cx;
    *line = regs.dx;
    logHex(__LINE__, "VESA BIOS returned column ", *column);
    logHex(__LINE__, "direct_getDisplayStart exits ->", status);
    return status;
}

// length goes both ways: the width wanted on entry, the width the BIOS settled on afterwards. The
// two can differ, so lines must be laid out by the returned value.
uint16_t direct_setScanLine(uint16_t* length) {
    DPMI_Regs regs = {};
    regs.ax = 0x4F06;
    regs.bx = 0x0000;
    regs.cx = *length;
    log(__LINE__, "direct_setScanLine: calling DPMI_int86");
    uint16_t status = vbeCall(&regs);
    *length = regs.cx;
    logHex(__LINE__, "direct_setScanLine: VESA BIOS returned lenght", *length);
    logHex(__LINE__, "direct_setScanLine exits ->", status);
    return status;
}

uint16_t direct_getScanLine(uint16_t* length) {
    DPMI_Regs regs = {};
    regs.ax = 0x4F06;
    regs.bx = 0x0001;
    log(__LINE__, "getScanLine: calling DPMI_int86");
    uint16_t status = vbeCall(&regs);
    *length = regs.cx;
    logHex(__LINE__, "VESA BIOS returned lenght", *length);
    logHex(__LINE__, "getScanLine exits ->", status);
    return status;
}

uint16_t direct_getModeInfo(uint16_t mode, ModeInfoBlock* buffer) {
    log(__LINE__, "direct_getModeInfo activated");
    DPMI_Regs regs = {};
    regs.ax = 0x4F01;
    regs.cx = mode;
    log(__LINE__, "direct_getModeInfo calling VESA BIOS thru DPMI_int86x");
    uint16_t status = vbeCallWithBuffer(&regs);
    log(__LINE__, "direct_getModeInfo:DPMI_int86x returned");
    // The copy doesn't depend on the status. After a failed call the caller's record may hold an
    // earlier answer, so the status has to be checked first.
    if (const uint8_t* realMode = realModeBuffer()) std::memcpy(buffer, realMode, sizeof *buffer);
    if (status == kOk) logHex(__LINE__, "direct_getModeInfo returning ->", status);
    else logHex(__LINE__, "direct_getModeInfo couldn't get info, returned", status);
    return status;
}

// position counts steps of the mode's WinGranularity: with 64 KiB steps, position 2 starts at byte
// 131072.
uint16_t direct_setWindowPosSlow(uint16_t position, uint16_t window) {
    log(__LINE__, "entered direct_setWindowPosSlow");
    DPMI_Regs regs = {};
    regs.ax = 0x4F05;
    regs.bx = uint16_t(window & 0xFF);  // BH = 0: set
    regs.dx = position;
    log(__LINE__, "direct_setWindowPosSlow calling VESA BIOS");
    uint16_t status = vbeCall(&regs);
    logHex(__LINE__, "direct_setWindowPosSlow returning with ", status);
    return status;
}

uint16_t direct_getWindowPos(uint16_t* position, uint16_t window) {
    logValue(__LINE__, "direct_getWindowPos calling VESA BIOS for start address of window ", window);
    DPMI_Regs regs = {};
    regs.ax = 0x4F05;
    // Window 1 gives 0x0101; the mask keeps a larger window number from disturbing BH.
    regs.bx = uint16_t(0x0100 | (window & 0xFF));  // BH = 1: get
    uint16_t status = vbeCall(&regs);
    *position = regs.dx;
    logHex(__LINE__, "VESA BIOS returned ", *position);
    logHex(__LINE__, "direct_getWindowPos returning ", status);
    return status;
}

// Passes the same BX and DX as function 4F05h, but by a far call to winFunc instead of int 10h, so
// AX needs no function number. The result is that of the DPMI call, not a VBE status.
int32_t FARsetWinPos(uint16_t position, uint16_t window) {
    if (winFunc == 0) {
        log(__LINE__, "Far function is NULL!");
        return 1;
    }
    logValue(__LINE__, "FARsetWinPos setting pos ", position);
    DPMI_Regs regs = {};
    regs.bx = uint16_t(window & 0xFF);  // BH = 0: set
    regs.dx = position;
    DPMI_SegRegs segments = {};
    return DPMI_callRealModeFarFunction(winFunc, &regs, &regs, &segments, 0);
}

// infoBlock is used without a test, so this belongs between a successful direct_init and
// direct_finish. One text buffer serves for all strings, because each report uses it up before the
// next farText fills it.
void direct_dumpInfo(DosFile* stream) {
    char text[256];
    // The major version is in the high byte: 0x0102 prints as 1.2.
    report(stream, "\tVESA version: %d.%d\n", infoBlock->VbeVersion >> 8, infoBlock->VbeVersion & 0xFF);
    report(stream, "%s%s\n", "\tOEM String: ", farText(infoBlock->OemStringPtr, text, sizeof text));
    flush(stream);
    // These fields are defined only from VBE 2.0 on, so an older BIOS's pointers must not be
    // followed.
    if (infoBlock->VbeVersion >= 0x0200) {
        report(stream, "\tOEM software rev: %d\n", infoBlock->OemSoftwareRev);
        report(stream, "%s%s\n", "\tOEM Vendor name: ", farText(infoBlock->OemVendorNamePtr, text, sizeof text));
        flush(stream);
        report(stream, "%s%s\n", "\tOEM Product name: ", farText(infoBlock->OemProductNamePtr, text, sizeof text));
        flush(stream);
        report(stream, "%s%s\n", "\tOEM Product rev: ", farText(infoBlock->OemProductRevPtr, text, sizeof text));
        flush(stream);
    }
    // A count of 32 prints as 2048 Kb.
    report(stream, "\tVideo memory: %ld Kb\n", long(infoBlock->TotalMemory) * 64);
    if (infoBlock->Capabilities[0]) report(stream, "\tDAC is switchable\n");
    if (infoBlock->Capabilities[3]) report(stream, "\tDAC is switchable??\n");
    report(stream, "\n");
}

// The block still belongs to this module: don't free it, and don't keep the pointer past
// direct_finish.
VgaInfoBlock* direct_getInfoBlock(void) { return infoBlock; }
