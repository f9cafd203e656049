// The VESA kernel, as applications see it: start and stop, the flag word,
// the error messages, mode setting (emulated when the card lacks the mode
// and the application allows it), frame presentation with optional motion
// blur and snapshots, and the keyboard hook behind the snapshots.
//
// Results are 16-bit codes: 0 success, a kernel error code (negative), or a
// VBE status passed on; VESA_crash prints the message for any of them.
#pragma once

#include <cstdint>

#include "bitmap/bitmap.h"
#include "vesa/vesa01.h"

// The kernel's version text, "v0.92".
extern const char* const VESA_version;

// VESA_init stores `flags` whole in the flag word (bits in vesa/vesa01.h).
// 0, or -3, -7, -257, -262, -769, -770, -771, -772, -773.  After a failure
// the kernel must not be used.
int16_t VESA_init(uint16_t flags);
// Gives back everything the kernel holds; stays in the graphics mode.
void VESA_finish(void);
// Prints the message of `code` on standard output; nothing else.
void VESA_crash(int32_t code);

// 0, -18, -19, -513 or -514.
int16_t VESA_setMode(int16_t x, int16_t y, int16_t bpp);
// 0 or -18.  Also called by the emulation.
int16_t VESA_setModeNumber(uint16_t number);
// 0, or the VBE status of the failed call.
int16_t VESA_getModeNumber(uint16_t* number);
int16_t VESA_getDisplayStart(uint16_t* column, uint16_t* line);
int16_t VESA_setScanLine(uint16_t* length);  // in pixels; what the BIOS set comes back
int16_t VESA_getScanLine(uint16_t* length);

// Presents `bytes` bytes of the bitmap's pixels (in the format of the mode
// set) at picture offset `offset`.
void VESA_copyBitmap(uint32_t offset, const Bitmap* bitmap, uint32_t bytes);
// Snapshot files are named prefix + number ("zmt001.tga"); a prefix longer
// than 5 characters is cut in the caller's text, which is kept, not copied.
void VESA_setSnapshotName(char* text);
void VESA_enableMotionBlur(void);
void VESA_disableMotionBlur(void);

// The keyboard hook on interrupt vector 9: F1 requests a snapshot of the
// next frame presented; Esc sets escPressed, or ends the program with -1
// when exitOnEsc is on; swallow keeps the keys from the previous handler.
void kb_install(void);
void kb_remove(void);
void kb_swallowOn(void);
void kb_swallowOff(void);
void kb_exitOnEscOn(void);
void kb_exitOnEscOff(void);
extern volatile int escPressed;
