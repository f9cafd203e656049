/*
 * Undoes what intro_load set up, working on the globals it filled, then uses the DAC palette to
 * hide the closing text while it is printed and fade it in.
 */
#include "main/exit.h"

#include <cstdint>

#include "bitmap/bitmap.h"
#include "font/font01.h"
#include "main/intro.h"
#include "main/music.h"
#include "main/particle.h"
#include "main/texts.h"
#include "main/timeline.h"
#include "main/tpar.h"
#include "pak/vuzid.h"
#include "pc/dos.h"
#include "vesa/vesa.h"
#include "zmt/zmt.h"

namespace {

constexpr int kPaletteBytes = 768;

}  // namespace

void intro_exit(void) {
    bios_setVideoMode(3);
    font_free(font);
    music_shutdown();
    VESA_finish();
    bitmap_free(&frameBuffer);
    bitmap_free(&layerA);
    bitmap_free(&layerB);
    for (Bitmap& photo : photos) bitmap_free(&photo);
    tpar_free();
    particle_free();
    pak_close();

    // Everything printed from here on stays invisible until the fade.
    uint8_t saved[kPaletteBytes];
    uint8_t faded[kPaletteBytes];
    // Needs the mode set above: these are the text colours the fade ends on.
    vga_getPalette(saved);
    vga_blackPalette();
    ZMT_report();
    for (const char* text : closingTexts[language]) dos_printf("%s", text);
    for (int32_t i = 0; i <= kClosingFadeSteps; ++i) {
        // The product is an int, so it cannot wrap at 8 bits; a channel of 63 halfway gives 31,
        // and the last step gives the saved value exactly.
        for (int k = 0; k < kPaletteBytes; ++k) faded[k] = uint8_t(saved[k] * i / kClosingFadeSteps);
        vga_waitRetrace();
        vga_setPalette(faded);
    }
}
