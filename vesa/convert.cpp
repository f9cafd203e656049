// Pixel-format conversion and doubling, in the kernel's log family.
#include "vesa/convert.h"

#include <cstring>

#include "debug/debug.h"
#include "debug/monitor.h"
#include "vesa/vesa01.h"
#include "zmt/zmt.h"

// Repacks pixels from one colour depth to another and doubles pictures in both directions, keeping
// nothing between calls. The depth converters run forward once and let the output trail the input,
// which is what makes in-place use work. The doublers share double_into, which reads its own
// output back, so convert2x16 puts a heap block between it and the destination when it can get
// one. Sizes aren't checked; the caller must supply the room.
static const char* const SOURCE = "vesa\\convert";

// The flag is tested first, so with logging off the arguments aren't evaluated. The do/while (0)
// makes each use a single statement, even under an unbraced if.
#define CONVERT_LOG(message) \
    do { if (vesaFlags & kVesaLog) debug_log("VESA", SOURCE, __LINE__, message); } while (0)
#define CONVERT_LOG_VALUE(message, value) \
    do { if (vesaFlags & kVesaLog) debug_logValue("VESA", SOURCE, __LINE__, message, value); } while (0)

// Stores the low byte first and drops anything above bit 15, so convert16to15 can pass its whole
// two-pixel word for the first pixel.
static void put16(uint8_t* to, uint32_t value)
{
    to[0] = uint8_t(value);
    to[1] = uint8_t(value >> 8);
}

void convert15to16(uint8_t* destination, const uint8_t* source, uint32_t bytes)
{
    CONVERT_LOG("convert15to16 transforming now!");
    for (uint32_t i = 0; i < bytes; i += 2) {
        uint32_t p = source[i] | source[i + 1] << 8;
        // Green and red move up one bit and green's new lowest bit stays 0: white 0x7FFF becomes
        // 0xFFDF, not 0xFFFF.
        put16(destination + i, (p & 0x001F) | ((p & 0x03E0) << 1) | ((p & 0x7C00) << 1));
    }
}

void convert16to15(uint8_t* destination, const uint8_t* source, uint32_t bytes)
{
    CONVERT_LOG("convert16to15 transforming now!");
    // Two pixels per 32-bit word; in place, each word is written where it was read.
    uint32_t i = 0;
    for (; i + 4 <= bytes; i += 4) {
        uint32_t p = source[i] | source[i + 1] << 8 | uint32_t(source[i + 2]) << 16 | uint32_t(source[i + 3]) << 24;
        // The shift pushes the upper pixel's lowest blue bit into bit 15 of the lower one. The
        // mask clears it along with green's old lowest bit, so 0xFFFFFFFF becomes 0x7FFF7FFF.
        uint32_t out = (p & 0x001F001Fu) | ((p >> 1) & 0x7FE07FE0u);
        put16(destination + i, out);
        put16(destination + i + 2, out >> 16);
    }
    if (i < bytes) {
        uint32_t p = source[i] | source[i + 1] << 8;
        put16(destination + i, (p & 0x001F) | ((p >> 1) & 0x7FE0));
    }
}

void convert32to24(uint8_t* destination, const uint8_t* source, uint32_t bytes)
{
    CONVERT_LOG("convert32to24 transforming now!");
    for (uint32_t i = 0; i < bytes; i += 4, destination += 3) {
        destination[0] = source[i];
        destination[1] = source[i + 1];
        destination[2] = source[i + 2];
    }
}

void convert32to16(uint8_t* destination, const uint8_t* source, uint32_t bytes)
{
    CONVERT_LOG("convert32to16 transforming now!");
    for (uint32_t i = 0; i < bytes; i += 4, destination += 2) {
        // All channels are read before the write, since in place the first output pixel lands on
        // these bytes. Blue 0x40, green 0x80, red 0xFF gives 0xF800 | 0x0400 | 0x0008 = 0xFC08.
        uint32_t b = source[i], g = source[i + 1], r = source[i + 2];
        put16(destination, (r >> 3) << 11 | (g >> 2) << 5 | b >> 3);
    }
}

void convert32to15(uint8_t* destination, const uint8_t* source, uint32_t bytes)
{
    CONVERT_LOG("convert32to15 transforming now!");
    for (uint32_t i = 0; i < bytes; i += 4, destination += 2) {
        uint32_t b = source[i], g = source[i + 1], r = source[i + 2];
        put16(destination, (r >> 3) << 10 | (g >> 3) << 5 | b >> 3);
    }
}

// Writes each line's pixels twice side by side, then the doubled line once
// more below it, read back from where it was just written.
static void double_into(uint8_t* destination, const uint8_t* source, int32_t width, int32_t height,
                        int32_t bytesPerPixel)
{
    uint32_t lineBytes = uint32_t(2 * width * bytesPerPixel);
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* line = destination;
        if (bytesPerPixel == 2) {
            // The modes the intro uses: a pixel twice is one 32-bit word.
            for (int32_t x = 0; x < width; ++x, source += 2, destination += 4) {
                uint16_t pixel;
                memcpy(&pixel, source, 2);
                // Both halves are equal, so byte order doesn't matter here; memcpy copes with
                // unaligned addresses.
                uint32_t twice = pixel | uint32_t(pixel) << 16;
                memcpy(destination, &twice, 4);
            }
        } else {
            for (int32_t x = 0; x < width; ++x, source += bytesPerPixel) {
                for (int32_t copy = 0; copy < 2; ++copy)
                    for (int32_t b = 0; b < bytesPerPixel; ++b)
                        *destination++ = source[b];
            }
        }
        // destination now stands just past the first line, so the two ranges touch but don't
        // overlap.
        mem_copy(destination, line, lineBytes);
        destination += lineBytes;
    }
}

void convert2x(uint8_t* destination, const uint8_t* source, int32_t width, int32_t height,
               int32_t bytesPerPixel)
{
    if (bytesPerPixel == 2) {
        convert2x16(destination, source, width, height);
        return;
    }
    CONVERT_LOG_VALUE("(Resolucion X) Xsize:", width);
    CONVERT_LOG_VALUE("(Resolucion Y) Ysize:", height);
    CONVERT_LOG_VALUE("Bytes:", bytesPerPixel);
    double_into(destination, source, width, height, bytesPerPixel);
}

void convert2x16(uint8_t* destination, const uint8_t* source, int32_t width, int32_t height)
{
    // Each source pixel becomes four of 2 bytes: 320x240 needs 614400 bytes.
    int32_t bytes = width * height * 8;
    uint8_t* picture = static_cast<uint8_t*>(ZMT_malloc(bytes, SOURCE, __LINE__));
    CONVERT_LOG_VALUE("(Resolucion X) Xsize:", width);
    CONVERT_LOG_VALUE("(Resolucion Y) Ysize:", height);
    // Without the block, the picture is doubled straight into the
    // destination instead.
    if (!picture) {
        double_into(destination, source, width, height, 2);
        return;
    }
    double_into(picture, source, width, height, 2);
    mem_copy(destination, picture, uint32_t(bytes));
    ZMT_free(picture, SOURCE, __LINE__);
}
