// Inside the VESA kernel: the kernel's log family (tag "VESA", one source
// path per module), written only while bit 0 of the flag word is set.
#pragma once

#include <cstdint>

#include "vesa/vesa01.h"

void vesa_log(const char* source, int32_t line, const char* text);
void vesa_logValue(const char* source, int32_t line, const char* text, int32_t value);
void vesa_logHex(const char* source, int32_t line, const char* text, uint32_t value);
// True when the hardware report and the progress displays are shown.
bool vesa_showsProgress(void);

// Frame copies (vesa01): raw frame data at a picture offset; the bank
// window road, also used by the emulation.
void CopyBuffer(uint32_t offset, const uint8_t* data, uint32_t bytes);
void bankedCopy(uint32_t offset, const uint8_t* data, uint32_t bytes);
// Motion blur: mixes `words` 32-bit words of a new frame of depth `bpp`
// into the blur picture; false (nothing mixed) for a depth other than 15,
// 16 or 32.
bool vesa_mixBlur(uint32_t* blur, const uint8_t* frame, uint16_t bpp, uint32_t words);
