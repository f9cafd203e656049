// Pixel-format conversion and doubling.  Formats: 32 bits (bytes blue,
// green, red, ignored), 24 bits (blue, green, red), 16 bits 5:6:5 and 15 bits
// 5:5:5, little-endian.  Used by the mode emulation and the PCX reader.
#pragma once

#include <cstdint>

// (destination, source, bytes of the source, a whole number of pixels).
// Each output pixel is written at or before the input pixel just read, so
// the destination may be the source.  Channels keep their top bits.
void convert15to16(uint8_t* destination, const uint8_t* source, uint32_t bytes);
// 5:6:5 to 5:5:5, green's lowest bit dropped: logical 16 bits on a 15-bit mode.
void convert16to15(uint8_t* destination, const uint8_t* source, uint32_t bytes);
void convert32to24(uint8_t* destination, const uint8_t* source, uint32_t bytes);
void convert32to16(uint8_t* destination, const uint8_t* source, uint32_t bytes);
void convert32to15(uint8_t* destination, const uint8_t* source, uint32_t bytes);

// Writes the width x height picture doubled in both directions, lines of
// 2 x width pixels directly after each other.  The destination must not
// overlap the source.  2-byte pixels go to convert2x16, which builds the
// picture in a block of its own and writes the destination once, in order.
void convert2x(uint8_t* destination, const uint8_t* source, int32_t width, int32_t height,
               int32_t bytesPerPixel);
void convert2x16(uint8_t* destination, const uint8_t* source, int32_t width, int32_t height);
