// Mode emulation.
#include "vesa/emulate.h"

#include <algorithm>
#include <cstring>

#include "debug/monitor.h"
#include "pc/dos.h"
#include "vesa/convert.h"
#include "vesa/kernel.h"
#include "vesa/vesa.h"
#include "zmt/zmt.h"

// Shows a logical mode through a different physical one that the card can run. ActiveMode
// describes the picture the program draws, PhysicalMode the mode on the screen. VESA_emulate_mode
// chooses the physical mode and emulate_setMode also sets it; emulate_copyBuffer then compares the
// two records on each call to pick cropping, depth conversion or doubling. Output goes to the
// mapped frame buffer or, when lfbSelector is -1, to a virtual one that bankedCopy sends on.
// Cropped pictures bypass the virtual buffer.
ModeEnv PhysicalMode;

namespace {

const char* const kSource = "vesa\\emulate";
// The search starts after the requested depth, so this order decides which replacement is
// preferred: 32 tries 24, then 16, then 15. The -1 ends the list.
const int16_t emulationDepths[] = {32, 24, 16, 15, 8, -1};

bool emulationOn = false;
uint8_t* virtualLFB = nullptr;
uint32_t virtualSize = 0;

void log(int32_t line, const char* text) { vesa_log(kSource, line, text); }
void logValue(int32_t line, const char* text, int32_t value) { vesa_logValue(kSource, line, text, value); }
void logHex(int32_t line, const char* text, uint32_t value) { vesa_logHex(kSource, line, text, value); }

// Works with no buffer too. The size goes to 0 with the pointer, so roomAt then reports no room in
// the virtual buffer.
void releaseVirtualLFB() {
    if (virtualLFB) ZMT_free(virtualLFB, kSource, __LINE__);
    virtualLFB = nullptr;
    virtualSize = 0;
}

// The bytes of video memory the linear frame buffer mapping covers.
uint32_t lfbSize() { return uint32_t(direct_getInfoBlock()->TotalMemory) * 65536; }

// Room from `offset` on in the destination: the mapped frame buffer or the
// virtual one.
uint32_t roomAt(bool toVirtual, uint32_t offset) {
    uint32_t size = toVirtual ? virtualSize : lfbSize();
    // Without the test, an offset past the end would wrap round to a huge unsigned value.
    return offset < size ? size - offset : 0;
}

// Callers limit offset and length with roomAt first. pc_linear can still give null, which they
// test for.
uint8_t* destinationAt(bool toVirtual, uint32_t offset, uint32_t length) {
    if (toVirtual) return virtualLFB + offset;
    return pc_linear(lfbAddress + offset, length);
}

// Because this never returns, convertDepth can leave its conversion variables unset on the branch
// that calls it.
[[noreturn]] void crashUnsupportedPair() {
    const char* text = "VESA Kernel crash! Only 32bit emulation suported!\n";
    dos_printf("%s", text);
    log(__LINE__, text);
    dos_printf("System may be unstable: reboot as fast as you can.\n");
    dos_exit(-1);
}

// Converts between depths straight into the destination; the bytes written.
uint32_t convertDepth(bool toVirtual, uint32_t offset, const uint8_t* data, uint32_t bytes) {
    int16_t logical = ActiveMode.bpp, physical = PhysicalMode.bpp;
    logValue(__LINE__, "    transforming data from bpp:", logical);
    logValue(__LINE__, "    transforming data  to  bpp:", physical);
    // Output bytes per input byte, as a fraction, and the source pixel size.
    uint32_t numerator, denominator, pixel;
    void (*convert)(uint8_t*, const uint8_t*, uint32_t);
    if (logical == 15 && physical == 16) numerator = 1, denominator = 1, pixel = 2, convert = convert15to16;
    else if (logical == 16 && physical == 15) numerator = 1, denominator = 1, pixel = 2, convert = convert16to15;
    else if (logical == 32 && physical == 24) numerator = 3, denominator = 4, pixel = 4, convert = convert32to24;
    else if (logical == 32 && physical == 16) numerator = 1, denominator = 2, pixel = 4, convert = convert32to16;
    else if (logical == 32 && physical == 15) numerator = 1, denominator = 2, pixel = 4, convert = convert32to15;
    else if (logical == 32) return 0;  // no conversion for this pair: nothing is written
    else crashUnsupportedPair();
    // Whole pixels that fit the destination.
    uint32_t fitting = roomAt(toVirtual, offset) / (pixel * numerator / denominator) * pixel;
    // From 32 to 24 bits with 10 bytes of room, 10 / 3 = 3 pixels fit, so 12 source bytes are read
    // and 9 written. Keeping to whole pixels makes the division below exact.
    bytes = std::min(bytes, fitting) / pixel * pixel;
    uint32_t written = bytes * numerator / denominator;
    if (uint8_t* destination = written ? destinationAt(toVirtual, offset, written) : nullptr)
        convert(destination, data, bytes);
    return written;
}

// Logical 320x240 on physical 320x200: the top and bottom 20 lines dropped.
void copyCropped(uint32_t offset, const uint8_t* data, uint32_t bytes) {
    log(__LINE__, "copying without top&bottom 20 lines...");
    int64_t p = (ActiveMode.bpp + 7) / 8;
    // 6400 is 20 lines of 320 pixels, and 64000 is the 200 visible lines. A whole 16-bit frame of
    // 153600 bytes at offset 0 starts at -12800, so 12800 bytes are skipped and the remaining
    // 140800 cut to 128000. The values are signed because a piece lying wholly in a dropped margin
    // ends with count at or below 0, and is then not copied.
    int64_t start = int64_t(offset) - 6400 * p;
    int64_t count = bytes;
    int64_t skip = 0;
    if (start < 0) {
        skip = -start;
        count -= skip;
        start = 0;
    }
    if (start + count > 64000 * p) count = 64000 * p - start;
    if (count > 0) {
        // The pixels need no conversion, so a banked mode is fed straight from data.
        if (lfbSelector == -1) {
            bankedCopy(uint32_t(start), data + skip, uint32_t(count));
        } else if (uint8_t* destination = pc_linear(lfbAddress + uint32_t(start), uint32_t(count))) {
            mem_copy(destination, data + skip, uint32_t(count));
        }
    }
    log(__LINE__, "emulate_copyBuffer finished.");
}

// Every pixel doubled, centred vertically; the bytes written from `offset`
// on, the top margin included.
uint32_t copyDoubled(bool toVirtual, uint32_t offset, const uint8_t* data, uint32_t bytes) {
    log(__LINE__, "Trying to write X and Y doubled... will this work?");
    // For 320x200 on 640x480 at 16 bits this is (480 - 400) / 2 = 40 lines, or 51200 bytes. A
    // physical mode lower than the doubled picture gets no margin.
    int32_t margin = std::max(0, (PhysicalMode.y - 2 * ActiveMode.y) / 2);
    uint32_t marginBytes = uint32_t(margin) * uint32_t(PhysicalMode.x) * uint32_t(PhysicalMode.bytesxpixel);
    uint32_t line = uint32_t(ActiveMode.bytesxline);
    if (line == 0) return 0;
    uint32_t room = roomAt(toVirtual, offset);
    uint32_t height = bytes / line;
    if (marginBytes > room) return 0;
    // A source line grows to four times its bytes: twice as wide, two lines high. The margin test
    // before this keeps the unsigned subtraction from wrapping.
    height = std::min(height, (room - marginBytes) / (line * 4));
    uint32_t doubled = height * line * 4;
    // convert2x leaves no gap between lines, so the picture lines up only when a physical line is
    // exactly twice the logical width.
    if (uint8_t* destination = height ? destinationAt(toVirtual, offset + marginBytes, doubled) : nullptr)
        convert2x(destination, data, ActiveMode.x, int32_t(height), ActiveMode.bytesxpixel);
    return marginBytes + doubled;
}

}  // namespace

// Chooses the physical mode and prepares the buffer, but sets no mode. Lower depths at the same
// size are tried first, then other sizes at the same depth. Returns the mode number, -1 when
// nothing fits, or -515 when the virtual buffer can't be allocated.
int16_t VESA_emulate_mode(int16_t x, int16_t y, int16_t bpp) {
    log(__LINE__, "VESA_emulate_mode...");
    const int16_t* depth = emulationDepths;
    while (*depth != -1 && *depth != bpp) ++depth;
    if (*depth == -1) {
        logValue(__LINE__, "unknown pixel deep:", bpp);
        return -1;
    }
    emulationOn = false;
    logValue(__LINE__, "trying to emulate pixel deep:", bpp);
    log(__LINE__, "this may not be the fastest: this lazy coder should do some tests to see if resolution emulation should be better than this.");

    int16_t found = -1, px = x, py = y, pbpp = bpp;
    auto tryMode = [&](int16_t cx, int16_t cy, int16_t cbpp) {
        // The first hit wins; once a mode is found, later attempts do nothing.
        if (found >= 0) return;
        int16_t number = modes_search(cx, cy, cbpp);
        // The commas keep all four assignments under the if, so a failed search leaves the earlier
        // values alone.
        if (number >= 0) found = number, px = cx, py = cy, pbpp = cbpp;
    };
    // Stops before 8 bits, so a deeper picture is never reduced to it. For 15 and 8 bits the loop
    // ends at once.
    for (const int16_t* d = depth + 1; *d != 8 && *d != -1; ++d) tryMode(x, y, *d);
    if (found < 0 && ((x == 320 && y == 200) || (x == 320 && y == 240))) {
        logValue(__LINE__, "trying to emulate resolution: hor. ", x);
        logValue(__LINE__, "trying to emulate resolution: ver. ", y);
        // 200 lines double exactly into 640x400, or into 640x480 with margins. 240 lines are
        // cropped to 320x200, or double exactly into 640x480.
        if (y == 200) {
            tryMode(640, 400, bpp);
            tryMode(640, 480, bpp);
        } else {
            tryMode(320, 200, bpp);
            tryMode(640, 480, bpp);
        }
    }
    // 15 bits is the one depth that may go up, and only after the other sizes have failed.
    if (bpp == 15) tryMode(x, y, 16);
    if (found < 0) {
        log(__LINE__, "emulate_mode: couldn't emulate mode! Returnning error (-1).");
        return -1;
    }
    PhysicalMode.x = px;
    PhysicalMode.y = py;
    PhysicalMode.bpp = pbpp;
    emulationOn = true;
    // Adding 1 makes 15 bits count as 2 bytes, while 8, 16, 24 and 32 still give 1, 2, 3 and 4.
    PhysicalMode.bytesxpixel = int16_t((pbpp + 1) / 8);
    PhysicalMode.bytesxline = int16_t(px * PhysicalMode.bytesxpixel);
    logValue(__LINE__, "emulate_mode emulating with:", px);
    logValue(__LINE__, "emulate_mode emulating with:", py);
    logValue(__LINE__, "emulate_mode emulating with:", pbpp);
    if (lfbSelector == -1) {
        log(__LINE__, "Mode hasn't got LFB. Allocating virtual LFB.");
        // Sized for the physical frame, which holds whatever the emulation
        // writes (a doubled picture with its margin, a converted frame).
        int32_t size = int32_t(px) * py * ((pbpp + 7) / 8);
        logValue(__LINE__, "virtual buffer size is ", size);
        // Frees the buffer of an earlier emulation before its pointer is overwritten.
        releaseVirtualLFB();
        virtualLFB = static_cast<uint8_t*>(ZMT_malloc(size, kSource, __LINE__));
        if (!virtualLFB) {
            emulationOn = false;
            logHex(__LINE__, "malloc failed. Returning error: ", uint32_t(-515));
            return -515;
        }
        std::memset(virtualLFB, 0, size_t(size));  // the margins show black
        virtualSize = uint32_t(size);
    }
    return found;
}

int16_t emulate_setMode(int16_t x, int16_t y, int16_t bpp) {
    log(__LINE__, "emulate_setMode: started.");
    int16_t r = VESA_emulate_mode(x, y, bpp);
    // Both -1 and -515 reach the caller as -513; -514 means a mode was chosen but couldn't be set.
    if (r < 0) {
        log(__LINE__, "emulate_setMode: emulation failed; returning with error.");
        return -513;
    }
    logHex(__LINE__, "emulate_setMode: mode found for emulation. Number ", uint16_t(r));
    if (VESA_setModeNumber(uint16_t(r)) != 0) {
        logHex(__LINE__, "setMode failed setting mode; returning ", uint32_t(-18));
        return -514;
    }
    emulationOn = true;
    // PhysicalMode has to take its copy before modes_setActive is given the logical size.
    PhysicalMode = ActiveMode;
    modes_setActive(x, y, bpp, x);
    logHex(__LINE__, "emulation_setMode finished OK; returning mode ", uint16_t(r));
    return r;
}

void emulate_copyBuffer(uint32_t offset, const uint8_t* data, uint32_t bytes) {
    log(__LINE__, "emulate_copyBuffer started.");
    bool toVirtual = lfbSelector == -1;
    if (toVirtual) log(__LINE__, "*** using virtual LFB (no 2.0)");
    // Decided before the buffer check, because cropping works without a virtual buffer. Equal
    // depths that don't match this case are treated as doubling; differing depths are converted
    // without any scaling.
    bool crop = ActiveMode.bpp == PhysicalMode.bpp && ActiveMode.x == 320 && ActiveMode.y == 240 &&
                PhysicalMode.x == 320 && PhysicalMode.y == 200;
    if (crop) return copyCropped(offset, data, bytes);
    if (toVirtual && !virtualLFB) {
        // A forced emulation over a mode without a frame buffer: nothing to write through.
        log(__LINE__, "emulate_copyBuffer finished.");
        return;
    }
    uint32_t written = ActiveMode.bpp != PhysicalMode.bpp ? convertDepth(toVirtual, offset, data, bytes)
                                                          : copyDoubled(toVirtual, offset, data, bytes);
    if (toVirtual && written) {
        log(__LINE__, "transformation to virtual LFB complete. Now really copying to vRAM...");
        // Sends only the stretch just built. roomAt has limited written, so the read stays inside
        // the virtual buffer.
        bankedCopy(offset, virtualLFB + offset, written);
    }
    log(__LINE__, "emulate_copyBuffer finished.");
}

// The logical values are stored after VESA_setMode, so they stand whatever that call put in
// ActiveMode. Its result is passed on, but doesn't stop the rest.
int16_t VESA_emulate_force_mode(int16_t lx, int16_t ly, int16_t lbpp, int16_t px, int16_t py, int16_t pbpp) {
    log(__LINE__, "VESA_emulate_force_mode...(no error checks...)");
    log(__LINE__, "setting forced physical mode...");
    int16_t result = VESA_setMode(px, py, pbpp);
    ActiveMode.x = lx;
    ActiveMode.y = ly;
    ActiveMode.bpp = lbpp;
    ActiveMode.bytesxpixel = int16_t((lbpp + 1) / 8);
    ActiveMode.bytesxline = int16_t(lx * ActiveMode.bytesxpixel);
    // scanline stays as VESA_setMode left it; only its length in bytes is worked out for the
    // logical depth.
    ActiveMode.bytesxscanline = int16_t(ActiveMode.scanline * ActiveMode.bytesxpixel);
    PhysicalMode.x = px;
    PhysicalMode.y = py;
    PhysicalMode.bpp = pbpp;
    PhysicalMode.bytesxpixel = int16_t((pbpp + 1) / 8);
    PhysicalMode.bytesxline = int16_t(px * PhysicalMode.bytesxpixel);
    log(__LINE__, "Forcing emulation with the following parameters:");
    logValue(__LINE__, "LOGICAL mode   x:", lx);
    logValue(__LINE__, "LOGICAL mode   y:", ly);
    logValue(__LINE__, "LOGICAL mode bpp:", lbpp);
    logValue(__LINE__, "PHYSICAL   x:", px);
    logValue(__LINE__, "PHYSICAL   y:", py);
    logValue(__LINE__, "PHYSICAL bpp:", pbpp);
    emulationOn = true;
    return result;
}

// Changes the two records without setting a mode. bytesxpixel and bytesxline aren't recalculated,
// yet copyDoubled reads them, so they must already suit the new values.
void VESA_emulate_setParameters(int16_t lx, int16_t ly, int16_t lbpp, int16_t px, int16_t py, int16_t pbpp) {
    logValue(__LINE__, "EMULATE setting logical bpp to", lbpp);
    logValue(__LINE__, "EMULATE setting logical  x  to", lx);
    logValue(__LINE__, "EMULATE setting logical  y  to", ly);
    logValue(__LINE__, "EMULATE setting fisical bpp to", pbpp);
    logValue(__LINE__, "EMULATE setting fisical  x  to", px);
    logValue(__LINE__, "EMULATE setting fisical  y  to", py);
    emulationOn = true;
    PhysicalMode.x = px;
    PhysicalMode.y = py;
    PhysicalMode.bpp = pbpp;
    ActiveMode.x = lx;
    ActiveMode.y = ly;
    ActiveMode.bpp = lbpp;
}

// Clears only the flag; the mode records and the virtual buffer stay as they are.
int16_t VESA_emulate_off(void) {
    emulationOn = false;
    return 0;
}

// Also frees the virtual buffer, so a new one has to be allocated before converted or doubled
// pictures can go to a banked mode.
void emulate_reset(void) {
    emulationOn = false;
    releaseVirtualLFB();
}

// Leaves the flag alone, and may follow emulate_reset, since releasing twice does nothing.
void emulate_finish(void) { releaseVirtualLFB(); }

int emulate_isActive(void) { return emulationOn ? 1 : 0; }
