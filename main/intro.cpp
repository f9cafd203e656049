// The loading sequence, the help text, and the VGA and BIOS routines
// around mode changes.
#include "main/intro.h"

#include <cstdarg>
#include <cstring>

#include "bitmap/pcx6.h"
#include "debug/monitor.h"
#include "font/font01.h"
#include "main/music.h"
#include "main/particle.h"
#include "main/texts.h"
#include "main/tpar.h"
#include "pak/vuzid.h"
#include "pc/dos.h"
#include "vesa/vesa.h"
#include "zmt/zmt.h"

int32_t language = -1;
int32_t manualSoundSetup = 0;
int32_t noEmulationQuery = 0;
Bitmap frameBuffer;
Bitmap layerA;
Bitmap layerB;
Bitmap photos[4];
Font* font = nullptr;

namespace {

constexpr uint16_t kInputStatus = 0x3DA;
constexpr uint8_t kVerticalRetrace = 0x08;
constexpr uint16_t kDacReadIndex = 0x3C7;
constexpr uint16_t kDacWriteIndex = 0x3C8;
constexpr uint16_t kDacData = 0x3C9;
constexpr int kPaletteBytes = 768;
constexpr uint16_t kFrameWidth = 320;
constexpr uint16_t kFrameHeight = 240;
constexpr uint32_t kFrameBytes = uint32_t(kFrameWidth) * kFrameHeight * 2;
constexpr int kFadeSteps = 210;
constexpr int kEscape = 27;
const char* const kPhotoNames[4] = {"data\\foto1.pcx", "data\\foto2.pcx", "data\\foto3.pcx", "data\\foto4.pcx"};

// Prints entry `entry` of loadingTexts in the chosen language; the texts
// are format strings.
void printLoading(int entry, ...) {
    va_list args;
    va_start(args, entry);
    dos_vprintf(loadingTexts[language][entry], args);
    va_end(args);
}

}  // namespace

void intro_help(void) {
    dos_printf("\n\n\xFE Borvint Party 7 Invitation Intro by KOLMAR demogroup\n");  // ■
    dos_printf("\n\t Command line parameters:\n\n");
    dos_printf("\t\t-h    this help screen\n");
    dos_printf("\t\t-c    manual config of sound card\n");
    dos_printf("\t\t-e    don't query about emulation\n");
    dos_printf("\t\t-ln   languaje selection:\n");
    dos_printf("\t\t\t-l0 Euskara\n");
    dos_printf("\t\t\t-l1 Castellano\n");
    dos_printf("\t\t\t-l2 Fran\x87" "aise\n");  // ç
    dos_printf("\t\t\t-l3 English\n\n");
}

int intro_load(void) {
    // 1. Every message shows at once.
    dos_unbufferStdout();
    // 2. The debug log starts afresh; a missing file is no error.
    dos_remove("debug.log");
    // 3.
    printLoading(0);
    // 4.
    ZMT_init();
    // 5. The debug monitor on the monochrome screen.
    mon_banner();
    mon_useHercules();
    // 6.
    mon_print(11, 3, "Borvint Party 7 Invitation Intro");
    mon_print(10, 4, "by KOLMAR demogroup \"in a hurry\"");
    // 7. Without the archive every load reads the loose files.
    if (pak_open("qb7inv.pak") != 0) dos_printf("No pak file. Loading from diskfiles...\n");
    // 8.
    printLoading(1);
    // 9. The music kit, with its set-up screen when -c was given.
    if (int32_t result = music_init(manualSoundSetup); result != 0) {
        bios_setVideoMode(3);
        dos_printf("Sound System Init failed (Code: %d). Sorry, aborting...\n", int(result));
        return -1;
    }
    // 10.
    printLoading(2, VESA_version);
    // 11. The kernel starts quiet: no banner, no hardware report.
    if (int32_t r = VESA_init(kVesaQuiet)) {
        VESA_crash(r);
        return -1;
    }

    // 12. The 3D engine's line is answered at once by the laugh of the next.
    printLoading(3);
    printLoading(4);
    // 13.
    if (int32_t result = font_load(&font, "data\\fuente.fnt"); result != 0) {
        dos_printf("\nError loading font (#%ld)\n", static_cast<long>(result));
        return -2;
    }
    // 14.
    Bitmap* const frames[3] = {&frameBuffer, &layerA, &layerB};
    for (Bitmap* frame : frames) {
        if (bitmap_make(frame, kFrameWidth, kFrameHeight, 16) != 0) {
            dos_printf("\nError building double buffer bitmap.\n");
            return -3;
        }
    }
    // 15. The show copies and blends photographs as whole frames: one of
    // another size is refused like a failed load.
    for (int i = 0; i < 4; ++i) {
        bool loaded = pcx_load(&photos[i], kPhotoNames[i], PCX_SOURCE_PAK) == 0;
        if (loaded && (photos[i].width != kFrameWidth || photos[i].height != kFrameHeight)) {
            bitmap_free(&photos[i]);
            loaded = false;
        }
        if (!loaded) {
            dos_printf("Error al cargar %s.\n", kPhotoNames[i]);
            return -2;
        }
    }
    // 16.
    if (particle_init() != 0) {
        VESA_finish();
        bios_setVideoMode(3);
        dos_printf("Particle init error\n");
        return -1;
    }
    // 17.
    if (tpar_init() != 0) {
        VESA_finish();
        bios_setVideoMode(3);
        dos_printf("Tovik-Particle init error\n");
        return -1;
    }
    // 18.
    printLoading(5);
    // 19.
    if (int32_t result = music_load(kModuleName); result != 0) {
        bios_setVideoMode(3);
        dos_printf("Module play failed (Code: %d). Sorry, aborting...\n", int(result));
        return -1;
    }
    // 20.
    printLoading(6);
    // 21. The text screen fades to black over 211 retraces (about three seconds).
    uint8_t savedPalette[kPaletteBytes];
    uint8_t fadedPalette[kPaletteBytes];
    vga_getPalette(savedPalette);
    for (int step = 0; step <= kFadeSteps; ++step) {
        for (int i = 0; i < kPaletteBytes; ++i)
            fadedPalette[i] = uint8_t((kFadeSteps - step) * savedPalette[i] / kFadeSteps);
        vga_waitRetrace();
        vga_setPalette(fadedPalette);
    }
    // 22. The show's mode; emulated, when the card lacks it, after the user's
    // consent (or at once with -e).
    int32_t result = VESA_setMode(kFrameWidth, kFrameHeight, 16);
    if (result != 0) {
        int key = 0;
        if (noEmulationQuery != 1) {
            bios_setVideoMode(3);
            vga_setPalette(savedPalette);
            printLoading(7);
            key = dos_getch();
        }
        if (key != kEscape || noEmulationQuery) {
            VESA_setFlag(kVesaEmulate);
            result = VESA_setMode(kFrameWidth, kFrameHeight, 16);
        }
        if (result != 0) {
            // With -e the screen is still black: text mode and palette
            // come back so that the message can be read.
            if (noEmulationQuery == 1) {
                bios_setVideoMode(3);
                vga_setPalette(savedPalette);
            }
            VESA_crash(result);
            VESA_finish();
            return -1;
        }
    }
    // 23. A black frame.
    std::memset(frameBuffer.pixels, 0, kFrameBytes);
    VESA_copyBitmap(0, &frameBuffer, kFrameBytes);
    // 24. Held for 71 retraces, about one second.
    for (int i = 0; i <= 70; ++i) vga_waitRetrace();
    return 0;
}

void vga_waitRetrace(void) {
    while (inp(kInputStatus) & kVerticalRetrace) {
    }
    while (!(inp(kInputStatus) & kVerticalRetrace)) {
    }
}

void vga_getPalette(uint8_t* palette) {
    outp(kDacReadIndex, 0);
    for (int i = 0; i < kPaletteBytes; ++i) palette[i] = inp(kDacData);
}

void vga_setPalette(const uint8_t* palette) {
    outp(kDacWriteIndex, 0);
    for (int i = 0; i < kPaletteBytes; ++i) outp(kDacData, palette[i]);
}

void vga_blackPalette(void) {
    outp(kDacWriteIndex, 0);
    for (int i = 0; i < kPaletteBytes; ++i) outp(kDacData, 0);
}

int bios_setVideoMode(int32_t mode) {
    REGS regs = {};
    regs.w.ax = uint16_t(mode);
    int386(0x10, &regs, &regs);
    return 0;
}
