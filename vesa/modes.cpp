// The mode table and the current mode's environment.
#include "vesa/modes.h"

#include <cstdarg>
#include <cstring>

#include "dpmi/dpmi.h"
#include "pc/dos.h"
#include "vesa/kernel.h"
#include "zmt/zmt.h"

// Reads the BIOS mode list at start, keeps a table entry for each listed mode, answers searches by
// resolution and depth, and records how the mode now set is reached in memory. modes_init counts
// the list, allocates the table, then fills and corrects it; later lookups walk modeNumbers, whose
// positions match those of Modes, up to its end mark. Once the BIOS has set a mode, modes_setEnv
// turns its entry into ActiveMode, the bank window values and, where it can be mapped, the linear
// frame buffer. The frame copy works from these globals, so modes_setEnv has to follow the BIOS
// call.
ModeEnv ActiveMode;
uint32_t winFunc, winSegment, winGranularity, winSize;
int32_t lfbSelector = -1;
uint32_t lfbAddress;
bool bankedMode;

namespace {

const char* const kSource = "vesa\\modes";
constexpr uint16_t kOk = 0x004F;
const char kSpinner[] = "\\-/|";
constexpr int16_t kListEnd = -1;
// Bounds the count so that it still fits the int16_t it is returned in, even when the list in
// memory has no end mark.
constexpr int kMostModes = 0x7FFF;

int16_t modeCount;
// Holds modeCount numbers and then kListEnd. Entry i here and Modes[i] describe the same mode,
// which the lookups depend on.
int16_t* modeNumbers;
ModeEntry* Modes;
uint16_t currentMode;
// Points into Modes, not to a copy, so it is good only while the table is allocated. modes_setEnv
// has to set it before modes_setLFB reads it.
ModeInfoBlock* currentInfo;

void log(int32_t line, const char* text) { vesa_log(kSource, line, text); }
void logHex(int32_t line, const char* text, uint32_t value) { vesa_logHex(kSource, line, text, value); }
void logValue(int32_t line, const char* text, int32_t value) { vesa_logValue(kSource, line, text, value); }

void progress(const char* format, ...) __attribute__((format(printf, 1, 2)));
void progress(const char* format, ...) {
    if (!vesa_showsProgress()) return;
    va_list args;
    va_start(args, format);
    dos_vprintf(format, args);
    va_end(args);
    dos_flushStdout();
}

// Entry `index` of the BIOS list at VideoModePtr; FFFFh where the list
// runs out of memory.
uint16_t biosListEntry(int index) {
    // VideoModePtr is a real-mode far pointer, segment in the high half and offset in the low
    // half. C0001234h becomes C0000h + 1234h = C1234h, and index 3 adds 6 bytes, giving C123Ah.
    uint32_t pointer = direct_getInfoBlock()->VideoModePtr;
    uint32_t linear = (pointer >> 16) * 16 + (pointer & 0xFFFF) + uint32_t(index) * 2;
    const uint8_t* at = pc_linear(linear, 2);
    return at ? uint16_t(at[0] | at[1] << 8) : 0xFFFF;
}

}  // namespace

int16_t modes_init(void) {
    log(__LINE__, "modes_init: started.");
    lfbAddress = 0;
    currentInfo = nullptr;
    lfbSelector = -1;
    // Has to be known first: it sizes the table here and the number list in modes_getModeNumbers.
    modeCount = modes_getCount();
    log(__LINE__, "modes_init: taking memory for Modes.");
    Modes = static_cast<ModeEntry*>(ZMT_malloc(int32_t(modeCount) * int32_t(sizeof(ModeEntry)), kSource, __LINE__));
    if (!Modes) {
        logHex(__LINE__, "modes_init: not enough memory for buffers. Returning error ", uint32_t(-257));
        return -257;
    }
    log(__LINE__, "modes_init: loading modes info into Modes.");
    if (int16_t r = modes_loadInfo()) {
        logHex(__LINE__, "modes_init: error loading modes. Code ", uint32_t(int32_t(r)));
        // The one error modes_loadInfo passes on is -262, where the number list was not allocated,
        // so the table is the only block to give back.
        ZMT_free(Modes, kSource, __LINE__);
        Modes = nullptr;
        return r;
    }
    log(__LINE__, "modes_init: verifying modes info.");
    modes_verifyInfo();
    log(__LINE__, "modes_init: successfully finished. Returning 0.");
    return 0;
}

// Each handle goes back to null or -1 once released, so a second call frees nothing twice.
void modes_finish(void) {
    log(__LINE__, "modes_finish: started.");
    if (Modes) ZMT_free(Modes, kSource, __LINE__);
    Modes = nullptr;
    if (lfbSelector != -1) {
        log(__LINE__, "modes_finish: freeing LFB selector.");
        DPMI_freeDescriptor(lfbSelector);
        lfbSelector = -1;
    }
    if (modeNumbers) ZMT_free(modeNumbers, kSource, __LINE__);
    modeNumbers = nullptr;
    log(__LINE__, "modes_finish: finished.");
}

int16_t modes_getCount(void) {
    logHex(__LINE__, "modes_getCount: VideoModePtr is", direct_getInfoBlock()->VideoModePtr);
    // An unreadable address ends the count just as the end mark does, since biosListEntry gives
    // FFFFh for both.
    int count = 0;
    while (count < kMostModes && biosListEntry(count) != 0xFFFF) ++count;
    logValue(__LINE__, "modes_getCount: returning ", count);
    return int16_t(count);
}

int16_t modes_getModeNumbers(void) {
    logHex(__LINE__, "modes_getModeNumbers started: VideoModePtr is", direct_getInfoBlock()->VideoModePtr);
    // Two bytes for each number and two more for the end mark: 40 modes take 82 bytes.
    modeNumbers = static_cast<int16_t*>(ZMT_malloc(int32_t(modeCount) * 2 + 2, kSource, __LINE__));
    if (!modeNumbers) return -262;
    int i = 0;
    for (; i < modeCount && biosListEntry(i) != 0xFFFF; ++i) modeNumbers[i] = int16_t(biosListEntry(i));
    modeNumbers[i] = kListEnd;
    log(__LINE__, "modes_getModeNumbers: finished OK. Returning 0.");
    return 0;
}

int16_t modes_loadInfo(void) {
    log(__LINE__, "modes_loadInfo: started.");
    progress("    Loading modes...  0/%2d |", modeCount);
    if (int16_t r = modes_getModeNumbers()) return r;
    int loaded = 0;
    for (int i = 0; i < modeCount; ++i) {
        ModeEntry* entry = &Modes[i];
        entry->number = uint16_t(modeNumbers[i]);
        logHex(__LINE__, "modes_loadInfo: getting info from mode", entry->number);
        uint16_t status = direct_getModeInfo(entry->number, &entry->info);
        if (status == kOk) {
            entry->supported = entry->info.ModeAttributes & 1;
            ++loaded;
        } else {
            logHex(__LINE__, "modes_loadInfo: Couldn't get info from mode", entry->number);
            logValue(__LINE__, "modes_loadInfo: index was", i);
            logHex(__LINE__, "modes_loadInfo: BIOS error code:", status);
            log(__LINE__, "modes_loadInfo: mode marked as unsupported.");
            // A mode the BIOS will not describe keeps its slot, zeroed and unsupported. Dropping
            // it would shift the later entries away from their positions in modeNumbers.
            entry->supported = 0;
            std::memset(&entry->info, 0, sizeof entry->info);
        }
        // Seven backspaces step over a text such as " 0/12 |", so the counter and spinner are
        // redrawn in place while both numbers fit in two digits.
        progress("\b\b\b\b\b\b\b%2d/%2d %c", loaded, modeCount, kSpinner[i % 4]);
    }
    progress("\b modes loaded\n");
    log(__LINE__, "modes_loadInfo: finished OK. Returning 0.");
    return 0;
}

int16_t modes_verifyInfo(void) {
    log(__LINE__, "modes_verifyInfo: started.");
    progress("    Checking modes... |");
    for (int i = 0; modeNumbers[i] != kListEnd; ++i) {
        ModeEntry* entry = &Modes[i];
        if (!entry->supported) continue;
        // Some BIOSes report 16 bits for a mode whose colours use 15. Masks of 5+5+5 sum to 15 and
        // the depth is corrected, while 5+6+5 sums to 16 and is left alone. Frame copies, blur and
        // emulation choose their pixel format by this depth.
        uint8_t sum = uint8_t(entry->info.RedMaskSize + entry->info.GreenMaskSize + entry->info.BlueMaskSize);
        if (sum == 15 && entry->info.BitsPerPixel == 16) {
            logHex(__LINE__, "modes_verifyInfo: fixed mode:", entry->number);
            logHex(__LINE__, "modes_verifyInfo: BitsPerPixel was:", 16);
            entry->info.BitsPerPixel = 15;
            logHex(__LINE__, "modes_verifyInfo: BitsPerPixel changed to:", 15);
        }
        progress("\b%c", kSpinner[i % 4]);
    }
    progress("\bfinished.\n");
    log(__LINE__, "modes_verifyInfo: finished OK. Returning 0.");
    return 0;
}

// The first match in BIOS order wins. It relies on modes_verifyInfo having run: a request for 16
// bits then passes over a 5-5-5 mode, and a request for 15 finds it.
int16_t modes_search(int16_t x, int16_t y, int16_t bpp) {
    log(__LINE__, "modes_search: started; looking for...");
    logValue(__LINE__, "    x  : ", x);
    logValue(__LINE__, "    y  : ", y);
    logValue(__LINE__, "    bpp: ", bpp);
    for (int i = 0; modeNumbers[i] != kListEnd; ++i) {
        uint16_t number = uint16_t(modeNumbers[i]);
        if (!modes_isSupported(number)) continue;
        const ModeInfoBlock& info = Modes[i].info;
        if (info.XResolution == uint16_t(x) && info.YResolution == uint16_t(y) && info.BitsPerPixel == bpp) {
            logHex(__LINE__, "modes_search: finished. Returning mode", number);
            return int16_t(number);
        }
    }
    log(__LINE__, "modes_search: failed. No mode with that res. or is not supported.");
    logHex(__LINE__, "modes_search: returning ", uint32_t(-258));
    return -258;
}

int16_t modes_index(uint16_t number) {
    log(__LINE__, "modes_index: started.");
    // Lets a number carrying the linear frame buffer flag be looked up too: 4101h is searched as
    // 0101h.
    number &= 0x3FFF;
    for (int i = 0; modeNumbers[i] != kListEnd; ++i) {
        if (uint16_t(modeNumbers[i]) == number) {
            logValue(__LINE__, "modes_index: OK. Returning index ", i);
            return int16_t(i);
        }
    }
    log(__LINE__, "modes_index: tryed to get index of undefined mode number");
    log(__LINE__, "modes_index: you MUST first check if mode number is supported with VESA_modes_isSupported");
    // An unlisted number is fatal, so callers use the result as an index without checking it.
    // dos_exit must not return, as there is no index to give back.
    dos_printf("VESA Kernel crash! tryed to get index of unsupported mode %d\n", number);
    dos_exit(1);
}

// Answers 0 only for a listed mode that cannot be used; an unlisted number ends the program inside
// modes_index.
int16_t modes_isSupported(uint16_t number) {
    logHex(__LINE__, "modes_isSupported: started. Looking for mode ", number);
    int16_t flag = int16_t(Modes[modes_index(number)].supported);
    logValue(__LINE__, "modes_isSupported: returning ", flag);
    return flag;
}

// Gives the table entry itself, so the pointer is valid until modes_finish frees the table, and
// writing through it changes later searches.
ModeInfoBlock* modes_getInfo(uint16_t number) { return &Modes[modes_index(number)].info; }

int16_t modes_setEnv(uint16_t number) {
    currentMode = number;
    log(__LINE__, "modes_setEnv: now hopefully entirely DEBUGed.");
    // Numbers below 256 are plain VGA modes without a table entry. ActiveMode, the bank window and
    // the frame buffer values keep what the previous mode left in them.
    if (number < 256) {
        log(__LINE__, "modes_setEnv: hey it was a non-VESA mode! exiting (0)");
        return 0;
    }
    currentInfo = &Modes[modes_index(number)].info;
    ActiveMode.bpp = currentInfo->BitsPerPixel;
    ActiveMode.x = int16_t(currentInfo->XResolution);
    ActiveMode.y = int16_t(currentInfo->YResolution);
    winFunc = currentInfo->WinFuncPtr;
    // The BIOS gives window size and granularity in kilobytes, while bankedCopy counts in bytes:
    // 64 becomes 65536.
    winSize = uint32_t(currentInfo->WinSize) * 1024;
    winGranularity = uint32_t(currentInfo->WinGranularity) * 1024;
    winSegment = currentInfo->WinASegment;
    uint16_t scanline;
    // The BIOS answers for the mode it has set, so this must run after the mode change, as it does
    // in VESA_setModeNumber.
    uint16_t status = direct_getScanLine(&scanline);
    ActiveMode.scanline = int16_t(scanline);
    if (status != kOk) {
        logHex(__LINE__, "modes_setEnv: VESA_scanline is arbitrary: this *may* cause problems!. BIOS returned:", status);
        ActiveMode.scanline = ActiveMode.x;
    }
    // Depths 15 and 16 both give 2, 24 gives 3 and 32 gives 4. A 4-bit mode gives 0 and so a
    // bytesxline of 0, which CopyBuffer tests before it divides by it.
    ActiveMode.bytesxpixel = int16_t((ActiveMode.bpp + 1) / 8);
    ActiveMode.bytesxline = int16_t(ActiveMode.x * ActiveMode.bytesxpixel);
    ActiveMode.bytesxscanline = int16_t(ActiveMode.scanline * ActiveMode.bytesxpixel);
    log(__LINE__, "modes_setEnv: following is buggy. This lazy coder should do");
    log(__LINE__, "modes_setEnv: some fix up since some 4-bit graphic modes have");
    log(__LINE__, "modes_setEnv: not LFB, so kernel will return error if set.");
    // PhysBasePtr has a meaning only from VBE 2.0 on, and is 0 for a mode without a linear frame
    // buffer, so both are tested.
    if (direct_getInfoBlock()->VbeVersion >= 0x0200 && currentInfo->PhysBasePtr != 0) {
        log(__LINE__, "modes_setEnv: turning on Linear Frame Buffer.");
        bankedMode = false;
        // Never copy through an unmapped buffer: without a mapping the
        // frames go through the bank window of the same mode, and no
        // descriptor says that there is a linear frame buffer.
        if (modes_setLFB() != 0) {
            // modes_setLFB can fail at the mapping step with its new descriptor already allocated,
            // so that descriptor is released here.
            if (lfbSelector != -1) DPMI_freeDescriptor(lfbSelector);
            lfbSelector = -1;
            bankedMode = true;
        }
    } else {
        log(__LINE__, "modes_setEnv: no LFB? Ok, we'll try...");
        bankedMode = true;
    }
    log(__LINE__, "modes_setEnv: finished OK. Returning 0.");
    return 0;
}

int16_t modes_setLFB(void) {
    // TotalMemory counts 64 KB blocks and the limit is the last valid offset, hence the -1: 64
    // blocks give 3FFFFFh, the end of 4 MB.
    uint32_t limit = uint32_t(direct_getInfoBlock()->TotalMemory) * 65536 - 1;
    log(__LINE__, "modes_setLFB: started. (no error debug-report: only OK report)");
    logHex(__LINE__, "modes_setLFB: Linear Frame Buffer detected at ", currentInfo->PhysBasePtr / 1048576);
    logHex(__LINE__, "modes_setLFB: Linear Frame Buffer limit is    ", limit);
    if (lfbSelector != -1 && DPMI_freeDescriptor(lfbSelector) != 0)
        log(__LINE__, "modes_setLFB: WARNING! Failed to free a descriptor. Trying to continue!");
    lfbSelector = DPMI_allocDescriptors(1);
    if (lfbSelector == -1) {
        log(__LINE__, "modes_setLFB: ERROR. Couldn't alloc one Descriptor");
        return 1;
    }
    uint32_t linear;
    if (DPMI_mapPhysicalMemory(currentInfo->PhysBasePtr, limit, &linear) != 0) {
        log(__LINE__, "modes_setLFB: ERROR. Couldn't map physical memory");
        return 1;
    }
    logHex(__LINE__, "modes_setLFB: descriptor selector is ", uint32_t(lfbSelector));
    // Stored only once the mapping has worked; on the failing paths the old address stays and
    // modes_setEnv switches to the bank window.
    lfbAddress = linear;
    log(__LINE__, "modes_setLFB: finished OK. Returning 0.");
    return 0;
}

int16_t modes_getTotal(void) { return modeCount; }
const int16_t* modes_getList(void) { return modeNumbers; }
uint32_t modes_getLFB(void) { return lfbAddress; }

// Changes only what callers draw for. The bank window and frame buffer values are left alone, so
// they go on describing the mode really set. Sizes follow the same rule as in modes_setEnv: 640
// pixels at 15 bits make 2 bytes each and 1280 a line.
void modes_setActive(int16_t x, int16_t y, int16_t bpp, int16_t scanline) {
    ActiveMode.x = x;
    ActiveMode.y = y;
    ActiveMode.bpp = bpp;
    ActiveMode.scanline = scanline;
    ActiveMode.bytesxpixel = int16_t((bpp + 1) / 8);
    ActiveMode.bytesxline = int16_t(x * ActiveMode.bytesxpixel);
    ActiveMode.bytesxscanline = int16_t(scanline * ActiveMode.bytesxpixel);
}
