// The intro's entry and loading sequence, and the small VGA and BIOS
// routines used around mode changes (the exit sequence uses them too).
#pragma once

#include <cstdint>

#include "bitmap/bitmap.h"
#include "font/font01.h"

// The chosen Language, 0 to 3; -1 until an option or the menu sets it.
extern int32_t language;
// 1 when -c was given: the music kit shows its set-up screen.
extern int32_t manualSoundSetup;
// 1 when -e was given: emulation is tried without asking.
extern int32_t noEmulationQuery;

// 320x240x16: every frame is composed in frameBuffer and presented from
// it; layerA holds the title, later black, layerB is black.
extern Bitmap frameBuffer;
extern Bitmap layerA;
extern Bitmap layerB;
// "data\foto1.pcx" to "data\foto4.pcx" at 16 bits, each 320x240.
extern Bitmap photos[4];
// The scene texts' font, data\fuente.fnt.
extern Font* font;

// The ten pieces of the help text, to standard output.
void intro_help(void);
// The show's music, in the archive.
constexpr const char* kModuleName = "data\\qb7inv.it";

// Loads everything the show needs and switches to 320x240x16: 0, or -1,
// -2, -3 after the failing step has printed its message.
int intro_load(void);

// Returns as a new vertical retrace begins (port 3DAh, bit 3).
void vga_waitRetrace(void);
// The 256 DAC colours, red, green, blue each, 6-bit.
void vga_getPalette(uint8_t* palette);
void vga_setPalette(const uint8_t* palette);
void vga_blackPalette(void);
// int 10h with AX = mode (3: 80x25 colour text, DAC back to the text
// colours); 0.
int bios_setVideoMode(int32_t mode);
