// The kernel's life, its flag word and messages, mode setting and the
// presentation of frames.
#include "vesa/vesa01.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "bitmap/file_tga.h"
#include "debug/debug.h"
#include "debug/monitor.h"
#include "pc/dos.h"
#include "vesa/direct.h"
#include "vesa/emulate.h"
#include "vesa/kernel.h"
#include "vesa/modes.h"
#include "vesa/vesa.h"

// Starts and stops the kernel, sets modes and carries finished frames to video memory. VESA_init
// has to succeed first, as it brings up the BIOS layer and then the mode table that mode setting
// searches. A frame goes from VESA_copyBitmap, through the blur picture when blur is on, to
// CopyBuffer, which may save a snapshot and then hands it to the emulation, the bank window or the
// linear frame buffer. ActiveMode and bankedMode, filled in when a mode is set, decide that route.
// The keyboard hook runs at interrupt time and talks to the rest through flags alone.
const char* const VESA_version = "v0.92";
// Volatile because keyboardHook changes it at interrupt time, and a loop waiting on it must read
// it afresh. It stays 1 until the application or kb_install clears it.
volatile int escPressed = 0;

namespace {

const char* const kSource = "vesa\\vesa01";
constexpr uint16_t kOk = 0x004F;
const char kBuildDate[] = __DATE__;  // "Jul 10 1999"
const char kBuildTime[] = __TIME__;  // "18:01:41"

void log(int32_t line, const char* text) { vesa_log(kSource, line, text); }
void logValue(int32_t line, const char* text, int32_t value) { vesa_logValue(kSource, line, text, value); }
void logHex(int32_t line, const char* text, uint32_t value) { vesa_logHex(kSource, line, text, value); }

// Motion blur and snapshots.
bool motionBlur = false;
// The running average of the frames shown so far. It starts zeroed because VESA_init passes it to
// bitmap_free before a picture has been made.
Bitmap blurBitmap = {};
// Set and cleared by keyboardHook, consumed by CopyBuffer.
volatile int snapshotRequest = 0;
const char* snapshotPrefix = "zmt";
int32_t snapshotCounter = 1;

// The keyboard hook.
InterruptHandler previousKeyboardHandler = nullptr;
bool kbInstalled = false;
bool kbSwallow = false;
bool kbExitOnEsc = false;

// Unused lines are null, and VESA_crash skips them.
struct CrashMessage {
    int32_t code;
    const char* lines[3];
};
const char kDisplayDoctor[] = "If you're in trouble try Scitech's Display Doctor (UniVesa)\n";
const char kNotSupported[] = "requested mode is not supported by actual hardware.\n";
const char kCouldntEmulate[] = "Sorry, couldn't emulate it!\n";
// Positive codes are VBE status words, with 4Fh in the low byte and the kind of failure in the
// high byte: 335 is 014Fh, 591 is 024Fh, 847 is 034Fh. Negative codes are the kernel's own.
const CrashMessage kCrashMessages[] = {
    {847, {"it seems that las VESA BIOS call is invalid with used mode\n"}},
    {591, {"hardware doesn't support last VESA BIOS call.\n"}},
    {335, {"last call to VESA BIOS failed!\n"}},
    {79, {"returned 0x004f! this shouldn't be treated as an error!\n",
          "Aclaration: 0x004f is the OK code from VESA BIOS! contact author.\n"}},
    {-3, {"VESA BIOS version not supported.\n", "(It should be 2.0 or higher)\n", kDisplayDoctor}},
    {-4, {"couldn't get modes list's selector\n"}},
    {-7, {"VGA BIOS returned bad data block\n"}},
    {-18, {"VGA BIOS refused to set mode! (Strange!)\n"}},
    {-19, {kNotSupported, kCouldntEmulate}},
    {-257, {"couldn't alloc memory for modes' info.\n"}},
    {-258, {kNotSupported, kCouldntEmulate}},
    {-259, {"The desired mode was not found.\n"}},
    {-260, {"couldn't get info about some modes.\n"}},
    {-261, {"This mode has not Linear Frame Buffer!\n", kDisplayDoctor}},
    {-262, {"couldn't alloc memory for mode numbers.\n"}},
    {-513, {"no suitable mode to emulate.\n"}},
    {-514, {"couldn't set mode selected for emulation.\n"}},
    {-515, {"couldn't alloc memory for virtual LFB.\n"}},
    {-769, {"couldn't get conventional memory. Try unloading some TSR's\n"}},
    {-770, {"no VESA compliant BIOS detected\n", kDisplayDoctor}},
    {-771, {"wow couldn't get memory! This IS strange\n"}},
    {-772, {"critical VESA struct size invalid! Wow! Contact author.\n"}},
    {-773, {"critical MODE struct size invalid! Wow! Contact author.\n"}},
};

// Rounds up to whole bytes: 15 bits give 2, 24 give 3.
int bytesPerPixel(uint16_t bpp) { return (bpp + 7) / 8; }

// Copies to linear memory; nothing where the range is not mapped.
void copyToLinear(uint32_t address, const uint8_t* data, uint32_t bytes) {
    // The copy loops end with a length of 0 when a frame stops exactly at the end of a line or
    // window, so an empty copy is normal here.
    if (bytes == 0) return;
    if (uint8_t* destination = pc_linear(address, bytes)) mem_copy(destination, data, bytes);
}

void takeSnapshot(int16_t x, int16_t y, int16_t bpp, const uint8_t* data) {
    char name[32];
    // The prefix "zmt" and counter 1 give "zmt001.tga". The counter moves on whether or not the
    // file could be written.
    std::snprintf(name, sizeof name, "%s%03d.tga", snapshotPrefix, int(snapshotCounter));
    ++snapshotCounter;
    // Wraps the frame without copying it, so `data` has to stay valid until tga_save returns. The
    // cast is there because Bitmap has no const pixel pointer.
    Bitmap view = {const_cast<uint8_t*>(data), nullptr, uint16_t(bpp), uint16_t(x), uint16_t(y), 0};
    tga_save(&view, name);
}

// The hook on vector 9.
void keyboardHook(void) {
    uint8_t scan = inp(0x60);
    outp(0x61, 0x80);
    // Bit 7 marks a key release, so press and release reduce to one key code: Esc sends 01h and
    // then 81h, and either one counts below.
    uint8_t key = scan & 0x7F;
    if (key == 0x01) {
        if (kbExitOnEsc) {
            // The interrupt controller must get its end-of-interrupt before the program leaves
            // from inside the handler; otherwise it would hold back further keyboard interrupts.
            outp(0x20, 0x20);
            dos_exit(-1);
        }
        escPressed = 1;
    }
    // F1 sends 3Bh when pressed, which sets the request, and BBh when released, which withdraws it
    // if no frame has taken it yet. A frame therefore has to be presented while the key is down.
    if (key == 0x3B) snapshotRequest = (scan & 0x80) ? 0 : 1;
    if (kbSwallow) {
        // The previous handler does not run on this path, so the end-of-interrupt has to be sent
        // here. On the other path it is left to that handler.
        outp(0x20, 0x20);
        return;
    }
    previousKeyboardHandler();
}

}  // namespace

// ---------------------------------------------------------------------------
// The log family.

void vesa_log(const char* source, int32_t line, const char* text) {
    if (vesaFlags & kVesaLog) debug_log("VESA", source, line, text);
}
void vesa_logValue(const char* source, int32_t line, const char* text, int32_t value) {
    if (vesaFlags & kVesaLog) debug_logValue("VESA", source, line, text, value);
}
void vesa_logHex(const char* source, int32_t line, const char* text, uint32_t value) {
    if (vesaFlags & kVesaLog) debug_logHex("VESA", source, line, text, value);
}
// Either flag alone is enough to silence the reports.
bool vesa_showsProgress(void) { return !(vesaFlags & (kVesaNoReport | kVesaQuiet)); }

// ---------------------------------------------------------------------------
// The flag word.

uint16_t vesaFlags = 0;

void VESA_setFlag(uint16_t bits)
{
    // Changed before the message is logged, so switching the log on records itself, and in
    // VESA_unsetFlag switching it off leaves no line.
    vesaFlags |= bits;
    logHex(__LINE__, "Flag set:", bits);
}

void VESA_unsetFlag(uint16_t bits)
{
    vesaFlags &= uint16_t(~bits);
    logHex(__LINE__, "Flag unset:", bits);
}

// ---------------------------------------------------------------------------
// Life.

int16_t VESA_init(uint16_t flags) {
    // Stored before anything else, since the log calls and the progress output below all consult
    // it.
    vesaFlags = flags;
    // Clears emulation and blur left from an earlier run, so that the kernel starts from a known
    // state.
    emulate_reset();
    VESA_disableMotionBlur();
    char line[96];
    char stamp[96];
    std::snprintf(line, sizeof line, "**** initializing VESA Library; version %s", VESA_version);
    std::snprintf(stamp, sizeof stamp, "**** Compilation date&time: %s  %s", kBuildDate, kBuildTime);
    log(__LINE__, line);
    log(__LINE__, stamp);
    if (!(vesaFlags & kVesaQuiet)) dos_printf("Kolmar VBE Kernel %s - VESA BIOS Extensions graphics kernel\n", VESA_version);
    if (vesa_showsProgress()) {
        dos_printf("Compilation date&time: %s  %s\n", kBuildDate, kBuildTime);
        dos_printf("\n    Detecting actual hardware...\n");
        dos_flushStdout();
    }
    if (int16_t r = direct_init()) {
        log(__LINE__, "init: error, direct_init failed!");
        return r;
    }
    const VgaInfoBlock* info = direct_getInfoBlock();
    uint32_t signature;
    // Read low byte first, the letters V, E, S, A (56h, 45h, 53h, 41h) show up in the log as
    // 41534556h.
    std::memcpy(&signature, info->VbeSignature, 4);
    logHex(__LINE__, "init: Block signature (should be 41534556h=ASEV): ", signature);
    if (std::memcmp(info->VbeSignature, "VESA", 4) != 0) {
        logHex(__LINE__, "init: data block invalid!", uint8_t(info->VbeSignature[0]));
        direct_finish();
        return -7;
    }
    // The version is major number in the high byte and minor in the low, so 1.2 is the lowest
    // accepted. Linear frame buffers are used from 0200h on, tested separately when a mode is set.
    if (info->VbeVersion < 0x0102) {
        logHex(__LINE__, "init: unsupported VESA version ", info->VbeVersion);
        direct_finish();
        return -3;
    }
    if (vesaFlags & kVesaLog) {
        log(__LINE__, "init: following is a \"dump\" of VgaInfoBlock:");
        if (DosFile* file = dos_fopen("debug.log", "a")) {
            direct_dumpInfo(file);
            dos_fclose(file);
        }
    }
    if (vesa_showsProgress()) direct_dumpInfo(nullptr);
    if (int16_t r = modes_init()) {
        log(__LINE__, "init: error, modes_init failed!");
        // From here back to the signature test, each failure has to undo direct_init before it
        // returns.
        direct_finish();
        return r;
    }
    log(__LINE__, "**** init SUCCESSFULLY finished. Returning 0 (OK).");
    return 0;
}

// Releases in the reverse of the order in which VESA_init set things up, with the BIOS layer last.
void VESA_finish(void) {
    log(__LINE__, "finish: shutting down Kernel.");
    if (motionBlur) VESA_disableMotionBlur();
    emulate_finish();
    modes_finish();
    direct_finish();
    log(__LINE__, "finish: shutting down Kernel ended.");
}

void VESA_crash(int32_t code) {
    dos_printf("Kolmar VBE Kernel crash (#%d): ", int(code));
    logHex(__LINE__, "Kernel has crashed, due to error #", uint32_t(code));
    // Codes are compared at full 32-bit width, so negative kernel codes and positive VBE statuses
    // share one table. A code that is not in it falls through to the general message.
    for (const CrashMessage& message : kCrashMessages) {
        if (message.code != code) continue;
        for (const char* text : message.lines)
            if (text) dos_printf("%s", text);
        return;
    }
    dos_printf("unknown error (%d).\n", int(code));
}

// ---------------------------------------------------------------------------
// Modes.

int16_t VESA_setMode(int16_t x, int16_t y, int16_t bpp) {
    log(__LINE__, "setMode: started.");
    log(__LINE__, "setMode: searching mode number...");
    int16_t number = modes_search(x, y, bpp);
    // modes_search gives a mode number or -258, so the sign tells a match from a miss.
    if (number > 0) {
        logHex(__LINE__, "setMode: mode found. Number ", uint16_t(number));
        if (VESA_setModeNumber(uint16_t(number)) != 0) {
            logHex(__LINE__, "setMode failed setting mode; returning ", uint32_t(-18));
            return -18;
        }
        // Emulation is dropped only after the real mode is set; if the BIOS refuses, the emulation
        // state is left as it was.
        emulate_reset();
        log(__LINE__, "setMode: finished OK; returning (0) ");
        return 0;
    }
    if (!(vesaFlags & kVesaEmulate)) {
        logHex(__LINE__, "setMode couldn't find suitable mode number! got ", uint32_t(int32_t(number)));
        return -19;
    }
    log(__LINE__, "setMode: not found. Trying emulation.");
    int16_t r = emulate_setMode(x, y, bpp);
    // A positive result is the number of the mode set for emulation. It is logged and turned into
    // 0, so callers see the same success code on both roads.
    if (r < 0) {
        log(__LINE__, "setMode: emulation failed; returning with error.");
        return r;
    }
    logHex(__LINE__, "setMode: mode found for emulation. Number ", uint16_t(r));
    log(__LINE__, "setMode returning OK (0).");
    return 0;
}

int16_t VESA_setModeNumber(uint16_t number) {
    log(__LINE__, "setModeNumber: started. Calling direct_setMode");
    // Bit 14 of a VBE mode number asks for the linear frame buffer: 0101h is sent as 4101h. The
    // flag needs VBE 2.0 and does not apply to plain VGA numbers.
    bool linear = direct_getInfoBlock()->VbeVersion >= 0x0200 && number >= 256;
    uint16_t status = direct_setMode(linear ? uint16_t(number | 0x4000) : number);
    logHex(__LINE__, "VESA BIOS returned ", status);
    if (status != kOk) {
        logHex(__LINE__, "WARNING! VESA BIOS failed to put mode! Returning ", uint32_t(-18));
        return -18;
    }
    // The flag is taken off again, since currentMode and the table use plain numbers.
    modes_setEnv(uint16_t(number & ~0x4000));
    // Lines in video memory may be longer than the picture, say 832 pixels for 800. Asking for
    // equal lengths lets CopyBuffer move a frame in one block; if the BIOS declines, ActiveMode
    // keeps the real length and the copy goes line by line.
    if (ActiveMode.scanline != ActiveMode.x) {
        uint16_t length = uint16_t(ActiveMode.x);
        uint16_t scanStatus = direct_setScanLine(&length);
        if (scanStatus == kOk) {
            ActiveMode.scanline = int16_t(length);
            ActiveMode.bytesxscanline = int16_t(ActiveMode.scanline * ActiveMode.bytesxpixel);
        } else {
            logHex(__LINE__, "direct_setScanLine failed. Code ", scanStatus);
        }
        if (ActiveMode.scanline != ActiveMode.x)
            logHex(__LINE__, "Couldn't set scanline is to h.res.: this *may* cause problems!. Scanline is ", length);
    }
    log(__LINE__, "setModeNumber exits OK (0)");
    return 0;
}

int16_t VESA_getModeNumber(uint16_t* number) {
    log(__LINE__, "getModeNumber: calling direct_getMode.");
    uint16_t status = direct_getMode(number);
    if (status == kOk) {
        log(__LINE__, "getModeNumber: call sucessfull, returning 0.");
        return 0;
    }
    logHex(__LINE__, "getModeNumber: call failed. Error code: ", status);
    // VBE failures stay positive, for example 014Fh is 335, so callers should test for nonzero and
    // not for a negative value.
    return int16_t(status);
}

int16_t VESA_getDisplayStart(uint16_t* column, uint16_t* line) {
    log(__LINE__, "getDisplayStart: calling direct_getDisplayStart.");
    uint16_t status = direct_getDisplayStart(column, line);
    // Both values are read for the log before the status is judged, so neither pointer may be
    // null.
    logValue(__LINE__, "    VESA BIOS returned column ", *column);
    logValue(__LINE__, "    VESA BIOS returned line   ", *line);
    if (status == kOk) {
        log(__LINE__, "getDisplayStart: call successful. Returning 0 (OK)");
        return 0;
    }
    logHex(__LINE__, "getDisplayStart: call failed. Error code: ", status);
    return int16_t(status);
}

int16_t VESA_setScanLine(uint16_t* length) {
    log(__LINE__, "setScanLine: started. Calling direct_setScanLine");
    uint16_t status = direct_setScanLine(length);
    logHex(__LINE__, "setScanLine: returned lenght", *length);
    if (status == kOk) {
        // The length the BIOS granted is stored, not the one asked for. CopyBuffer places lines by
        // it, so a change made without this update would shear the picture.
        ActiveMode.scanline = int16_t(*length);
        ActiveMode.bytesxscanline = int16_t(ActiveMode.scanline * ActiveMode.bytesxpixel);
        log(__LINE__, "setScanLine exits 0 (OK)");
        return 0;
    }
    logHex(__LINE__, "setScanLine: call failed. Error code: ", status);
    return int16_t(status);
}

int16_t VESA_getScanLine(uint16_t* length) {
    log(__LINE__, "getScanLine: started. Calling direct_getScanLine.");
    uint16_t status = direct_getScanLine(length);
    logValue(__LINE__, "getScanLine: returned scanline: ", *length);
    // Only reports: unlike VESA_setScanLine, it leaves ActiveMode untouched.
    if (status == kOk) {
        log(__LINE__, "getScanLine: call successful. Returning 0 (OK).");
        return 0;
    }
    logHex(__LINE__, "getScanLine: cal failed. Error code: ", status);
    return int16_t(status);
}

// ---------------------------------------------------------------------------
// Presentation.

void VESA_copyBitmap(uint32_t offset, const Bitmap* bitmap, uint32_t bytes) {
    log(__LINE__, "copyBitmap started.");
    if (!motionBlur) {
        CopyBuffer(offset, bitmap->pixels, bytes);
    } else {
        // Never past the end of either picture.
        uint32_t frameBytes = uint32_t(bitmap->width) * bitmap->height * bytesPerPixel(bitmap->bpp);
        uint32_t blurBytes = uint32_t(blurBitmap.width) * blurBitmap.height * bytesPerPixel(blurBitmap.bpp);
        // The shortest of the three lengths rules, in whole 32-bit words: a full 640x480 frame at
        // 16 bits is 614400 bytes, or 153600 words.
        uint32_t words = std::min({bytes, frameBytes, blurBytes}) / 4;
        if (!vesa_mixBlur(reinterpret_cast<uint32_t*>(blurBitmap.pixels), bitmap->pixels, bitmap->bpp, words))
            logValue(__LINE__, "Bluring not supported for bpp: ", bitmap->bpp);
        // With blur on, the mixed picture is shown and the caller's bitmap is only read, so the
        // application can go on drawing in it.
        CopyBuffer(offset, blurBitmap.pixels, std::min(bytes, blurBytes));
    }
    log(__LINE__, "copyBitmap finished.");
}

void CopyBuffer(uint32_t offset, const uint8_t* data, uint32_t bytes) {
    log(__LINE__, "CopyBuffer started");
    // Comes before the emulation branch, so the file holds the picture in the size and depth the
    // application asked for. The request is cleared before the slow save, and a key press during
    // it counts for a later frame.
    if (snapshotRequest) {
        snapshotRequest = 0;
        log(__LINE__, " snapshot requested; building...");
        takeSnapshot(ActiveMode.x, ActiveMode.y, ActiveMode.bpp, data);
    }
    log(__LINE__, "CopyBuffer has to be actualized for complete VESA_scanline support!");
    if (emulate_isActive()) return emulate_copyBuffer(offset, data, bytes);
    if (bankedMode) {
        bankedCopy(offset, data, bytes);
        log(__LINE__, "CopyBuffer finished");
        return;
    }
    log(__LINE__, "    performing LFB copy");
    // With equal lengths a picture offset is also a video memory offset, so one copy does it.
    // Otherwise the offset is split into line and column; the test for 0 protects those divisions.
    if (ActiveMode.scanline == ActiveMode.x) {
        log(__LINE__, "    logical line==fisical line");
        copyToLinear(lfbAddress + offset, data, bytes);
    } else if (uint32_t line = uint32_t(ActiveMode.bytesxline); line != 0) {
        log(__LINE__, "    logical line!=fisical line");
        uint32_t scan = uint32_t(ActiveMode.bytesxscanline);
        // Example with 640 bytes a line and 1024 a scan line: offset 1500 is row 2, column 220, so
        // it lands at 2 * 1024 + 220 = 2268, and 420 bytes are left in that line.
        uint32_t row = offset / line;
        uint32_t column = offset % line;
        uint32_t destination = lfbAddress + row * scan + column;
        uint32_t block = line - column;
        logValue(__LINE__, "block is ", int32_t(block));
        if (block > bytes) {
            copyToLinear(destination, data, bytes);
        } else {
            copyToLinear(destination, data, block);
            // Continuing with 2000 bytes: 420 finish the first line and 1580 remain for row 3 at
            // 3072. Two full lines of 640 follow, and the last 300 bytes go to row 5 at 5120.
            bytes -= block;
            destination = lfbAddress + (row + 1) * scan;
            data += block;
            logValue(__LINE__, "ActiveMode.bytesxscanline: ", ActiveMode.bytesxscanline);
            logValue(__LINE__, "ActiveMode.bytesxline: ", ActiveMode.bytesxline);
            logValue(__LINE__, "ActiveMode.x: ", ActiveMode.x);
            for (; bytes >= line; bytes -= line, destination += scan, data += line)
                copyToLinear(destination, data, line);
            copyToLinear(destination, data, bytes);
        }
    }
    log(__LINE__, "CopyBuffer finished");
}

void bankedCopy(uint32_t offset, const uint8_t* data, uint32_t bytes) {
    log(__LINE__, "    performing banked copy");
    // A mode may report no usable window, and the divisions below need a nonzero granularity.
    if (winGranularity == 0 || winSize == 0) return;  // no window to copy through
    uint32_t window = winSegment * 16;
    // Window positions count in granules, not in windows: a 64 KB window with 4 KB granularity
    // moves on by 16 for each full window.
    uint32_t step = winSize / winGranularity;
    uint32_t position = offset / winGranularity;
    FARsetWinPos(uint16_t(position), 0);
    // The window can start only on a granule, so the rest of the offset is reached inside it. With
    // the sizes above, offset 70000 is granule 17 plus 368 bytes, leaving 65168 bytes up to the
    // window's end.
    uint32_t inWindow = offset % winGranularity;
    uint32_t first = winSize - inWindow;
    if (first > bytes) return copyToLinear(window + inWindow, data, bytes);
    copyToLinear(window + inWindow, data, first);
    data += first;
    bytes -= first;
    // In the example 17 + 16 = 33, and 33 * 4096 = 135168, which is exactly 70000 + 65168, so no
    // byte is skipped or repeated.
    position += step;
    FARsetWinPos(uint16_t(position), 0);
    // Leaves a final piece of up to one full window for the copy after the loop, so the window is
    // not moved past the last data.
    while (bytes > winSize) {
        copyToLinear(window, data, winSize);
        data += winSize;
        bytes -= winSize;
        position += step;
        FARsetWinPos(uint16_t(position), 0);
    }
    copyToLinear(window, data, bytes);
    log(__LINE__, "finished banked copy...");
}

// Averages three 8-bit channels at once. The lowest bit of each is cleared first, or the shift
// would push it into the top of the channel below. The result rounds down: FFh and 01h give 7Fh.
// The unused top byte comes out as 0.
static uint32_t mix32(uint32_t s, uint32_t b) { return ((s & 0x00FEFEFFu) + (b & 0x00FEFEFFu)) >> 1; }
// The carry out of bit 31 becomes bit 31: a 33-bit sum.
static uint32_t mix16(uint32_t s, uint32_t b) { return uint32_t((uint64_t(s & 0xF7DEF7DEu) + (b & 0xF7DEF7DEu)) >> 1); }
// Two 5-5-5 pixels in a word. Bit 15 of each is masked out, which leaves room for the carry of its
// top channel, so the sum fits in 32 bits.
static uint32_t mix15(uint32_t s, uint32_t b) { return ((s & 0x7BDE7BDEu) + (b & 0x7BDE7BDEu)) >> 1; }

bool vesa_mixBlur(uint32_t* blur, const uint8_t* frame, uint16_t bpp, uint32_t words) {
    // The depth is judged before any word, so a copy too short to mix one
    // still reports a depth that has no mix.
    uint32_t (*mix)(uint32_t, uint32_t);
    switch (bpp) {
    case 32: mix = mix32; break;
    case 16: mix = mix16; break;
    case 15: mix = mix15; break;
    default: return false;
    }
    for (uint32_t i = 0; i < words; ++i) {
        uint32_t s;
        // Copied out byte by byte because the frame pointer need not be aligned for a 32-bit read.
        std::memcpy(&s, frame + 4 * i, 4);
        // The mix replaces the old blur value, so an older frame's share halves with every new
        // one: a channel at 200 followed by black frames goes 100, 50, 25, 12.
        blur[i] = mix(s, blur[i]);
    }
    return true;
}

void VESA_setSnapshotName(char* text) {
    // Five characters and the three-digit counter make up the eight that a DOS file name allows.
    // The text must be writable and must outlive its use by takeSnapshot.
    if (std::strlen(text) > 5) text[5] = 0;
    snapshotPrefix = text;
}

void VESA_enableMotionBlur(void) {
    // The blur picture takes its size and depth from ActiveMode at this moment. After a mode
    // change, blur has to be disabled and enabled again, because a call while it is on changes
    // nothing.
    if (motionBlur) return;
    if (bitmap_make(&blurBitmap, uint16_t(ActiveMode.x), uint16_t(ActiveMode.y), uint16_t(ActiveMode.bpp)) == 0)
        motionBlur = true;
    else
        log(__LINE__, "enableMotionBlur: couldn't create bitmap for blur...");
}

void VESA_disableMotionBlur(void) {
    // Runs even when blur is off, as VESA_init calls it unconditionally, so bitmap_free has to
    // accept an empty bitmap.
    bitmap_free(&blurBitmap);
    motionBlur = false;
}

// ---------------------------------------------------------------------------
// The keyboard hook.

void kb_install(void) {
    // Saved before the hook goes in, since keyboardHook calls it for keys it does not swallow.
    // Whatever vector 9 holds now is what gets saved, so the hook must not already be in place.
    previousKeyboardHandler = dos_getvect(9);
    dos_setvect(9, keyboardHook);
    // Both options go back to off here, so kb_swallowOn and kb_exitOnEscOn take effect only when
    // called after installing.
    kbSwallow = false;
    kbInstalled = true;
    escPressed = 0;
    kbExitOnEsc = false;
}

void kb_remove(void) {
    // Restores the vector only if the hook was installed, so an extra call is harmless. It should
    // come before the program ends, or interrupt 9 would still lead into its memory.
    if (kbInstalled) dos_setvect(9, previousKeyboardHandler);
    kbInstalled = false;
}

// Takes effect at the next key event. Esc and F1 are still noticed, because keyboardHook handles
// them before it looks at this flag.
void kb_swallowOn(void) { kbSwallow = true; }
void kb_swallowOff(void) { kbSwallow = false; }
// With this on, Esc ends the program from inside the interrupt and escPressed is not set.
void kb_exitOnEscOn(void) { kbExitOnEsc = true; }
void kb_exitOnEscOff(void) { kbExitOnEsc = false; }
