// The loading sequence, the help text, and the VGA and BIOS routines
// around mode changes.
#include "main/intro.h"

#include <cstdarg>

#include "bitmap/pcx6.h"
#include "debug/monitor.h"
#include "font/font01.h"
#include "main/music.h"
#include "main/texts.h"
#include "pak/vuzid.h"
#include "pc/dos.h"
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

    // 18.
    printLoading(5);
    // 19.
    if (int32_t result = music_load("data\\qb7inv.it"); result != 0) {
        bios_setVideoMode(3);
        dos_printf("Module play failed (Code: %d). Sorry, aborting...\n", int(result));
        return -1;
    }
    // 20.
    printLoading(6);

    // TEMPORARY: the show is not built yet; loading stops here as a failure.
    return -1;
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
