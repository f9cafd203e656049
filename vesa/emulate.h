// Mode emulation: when the card lacks the mode asked for, a related mode
// is set and every frame is converted on its way to video memory, to
// another depth at the same resolution, or to another resolution (lines
// dropped, or every pixel doubled).  ActiveMode stays the mode asked for;
// PhysicalMode is the one set.
#pragma once

#include <cstdint>

#include "vesa/modes.h"

extern ModeEnv PhysicalMode;

// Chooses the mode to emulate with: its number, -1 when none, -515 when
// the virtual frame buffer cannot be had.  Sets no mode.
int16_t VESA_emulate_mode(int16_t x, int16_t y, int16_t bpp);
// The number of the mode set, -513 (nothing to emulate with) or -514 (the
// BIOS refused it).  Called by VESA_setMode.
int16_t emulate_setMode(int16_t x, int16_t y, int16_t bpp);
// Converts and copies a frame; called by CopyBuffer while emulation is on.
void emulate_copyBuffer(uint32_t offset, const uint8_t* data, uint32_t bytes);
int16_t VESA_emulate_force_mode(int16_t lx, int16_t ly, int16_t lbpp, int16_t px, int16_t py, int16_t pbpp);
void VESA_emulate_setParameters(int16_t lx, int16_t ly, int16_t lbpp, int16_t px, int16_t py, int16_t pbpp);
int16_t VESA_emulate_off(void);
// Emulation off and the virtual frame buffer given back.
void emulate_reset(void);
// The virtual frame buffer given back (VESA_finish).
void emulate_finish(void);
int emulate_isActive(void);
