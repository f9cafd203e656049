// The PCX reader.  The load in progress lives in module variables, one load
// at a time.  Bytes come from the open file or the loaded PakFile, never
// past the end of the data they may come from.
#include "bitmap/pcx6.h"

#include <cstdio>

#include "bitmap/bitmap.h"
#include "pak/vuzid.h"
#include "pc/dos.h"
#include "vesa/convert.h"
#include "zmt/zmt.h"

static const char* const SOURCE = "bitmap\\pcx6";

constexpr int32_t HEADER_BYTES = 128;
constexpr int32_t PALETTE_TAIL = 769;   // marker byte 12, then 768 palette bytes
constexpr uint8_t PALETTE_MARKER = 12;

// The load in progress.
static Bitmap* target;
static DosFile* file;       // source 1
static PakFile pak;         // source 2
static int32_t position;    // next byte to read
static int32_t dataSize;    // bytes the file holds
static int32_t dataEnd;     // reads stop here
static uint8_t header[HEADER_BYTES];
static uint8_t* rowBuffer;
static int32_t sizeFactor;

static uint16_t header16(int offset) { return uint16_t(header[offset] | header[offset + 1] << 8); }

static bool read_byte(uint8_t* value)
{
    if (position >= dataEnd)
        return false;
    if (file) {
        int c = dos_fgetc(file);
        if (c == EOF)
            return false;
        *value = uint8_t(c);
    } else {
        *value = pak.data[position];
    }
    ++position;
    return true;
}

static void seek(int32_t offset)
{
    position = offset;
    if (file)
        dos_fseek(file, offset, SEEK_SET);
}

static void close_source(void)
{
    if (file) {
        dos_fclose(file);
        file = nullptr;
    } else {
        pak_release(pak);
        pak = PakFile{};
    }
}

// Decodes one scan line of `lineBytes` bytes, handing each byte with its
// place in the line to `store`; a run is cut at the end of the line.
template <typename Store>
static bool decode_line(int32_t lineBytes, Store store)
{
    int32_t done = 0;
    while (done < lineBytes) {
        uint8_t code, value;
        if (!read_byte(&code))
            return false;
        int32_t count = 1;
        if ((code & 0xC0) == 0xC0) {
            count = code & 0x3F;
            if (!read_byte(&value))
                return false;
        } else {
            value = code;
        }
        for (; count > 0 && done < lineBytes; --count)
            store(done++, value);
    }
    return true;
}

static bool decode_256(int32_t width, int32_t height, int32_t bytesPerLine)
{
    // The scan lines stop where the palette marker and palette stand.
    dataEnd = dataSize - PALETTE_TAIL;
    uint8_t* row = target->pixels;
    for (int32_t y = 0; y < height; ++y, row += width) {
        if (!decode_line(bytesPerLine, [&](int32_t x, uint8_t v) { if (x < width) row[x] = v; }))
            return false;
    }
    dataEnd = dataSize;
    uint8_t marker;
    seek(dataSize - PALETTE_TAIL);
    if (!read_byte(&marker) || marker != PALETTE_MARKER) {
        dos_printf("No palette!\n");
        dos_flushStdout();
        return false;
    }
    for (int32_t i = 0; i < 768; ++i) {
        uint8_t v;
        if (!read_byte(&v))
            return false;
        target->palette[i] = uint8_t(v >> 2);
    }
    return true;
}

static bool decode_truecolour(int32_t width, int32_t height, int32_t bytesPerLine)
{
    dataEnd = dataSize;
    uint8_t* out = target->pixels;
    for (int32_t y = 0; y < height; ++y) {
        bool whole = decode_line(3 * bytesPerLine, [&](int32_t at, uint8_t v) {
            int32_t plane = at / bytesPerLine, x = at % bytesPerLine;
            if (x < width) rowBuffer[plane * width + x] = v;
        });
        if (!whole)
            return false;
        for (int32_t x = 0; x < width; ++x, out += 4) {
            out[0] = rowBuffer[2 * width + x];
            out[1] = rowBuffer[width + x];
            out[2] = rowBuffer[x];
            out[3] = 0;
        }
    }
    return true;
}

static int read_picture(Bitmap* bitmap, const char* name, int source)
{
    target = bitmap;
    file = nullptr;
    pak = PakFile{};
    rowBuffer = nullptr;
    if (source == PCX_SOURCE_DISK) {
        file = dos_fopen(name, "rb");
        if (!file)
            return -2;
        // Positions are 32-bit: a longer file would be read as a shorter
        // one, its palette looked for in the wrong place.
        long length = dos_filelength(file);
        if (length < 0 || length > INT32_MAX) {
            close_source();
            return -1;
        }
        dataSize = int32_t(length);
    } else if (source == PCX_SOURCE_PAK) {
        if (pak_load(name, &pak) != 0)
            return -7;
        dataSize = pak.size;
    } else {
        return -5;
    }
    position = 0;
    dataEnd = dataSize;

    for (int32_t i = 0; i < HEADER_BYTES; ++i) {
        if (!read_byte(&header[i])) {
            close_source();
            return -6;
        }
    }
    if (header[0] != 10 || header[1] != 5 || header[2] != 1 || header[3] != 8) {
        close_source();
        return -6;
    }
    uint16_t bpp;
    int32_t bytesPerPixel;
    if (header[65] == 1) {
        bpp = 8;
        bytesPerPixel = 1;
    } else if (header[65] == 3) {
        bpp = 32;
        bytesPerPixel = 4;
    } else {
        close_source();
        return -1;
    }
    uint16_t width = uint16_t(header16(8) - header16(4) + 1);
    uint16_t height = uint16_t(header16(10) - header16(6) + 1);
    int32_t bytesPerLine = header16(66);

    // Sizes past what a block can hold count as no memory.
    int64_t size = int64_t(width) * height * bytesPerPixel;
    if (sizeFactor)
        size *= 2 * sizeFactor;
    if (size > INT32_MAX) {
        close_source();
        return -1;
    }
    bitmap->pixels = static_cast<uint8_t*>(ZMT_malloc(int32_t(size), SOURCE, __LINE__));
    if (!bitmap->pixels) {
        close_source();
        return -1;
    }
    if (bpp == 8) {
        bitmap->palette = static_cast<uint8_t*>(ZMT_malloc(768, SOURCE, __LINE__));
    } else {
        bitmap->palette = nullptr;
        rowBuffer = static_cast<uint8_t*>(ZMT_malloc(int32_t(width) * 3, SOURCE, __LINE__));
    }
    if (bpp == 8 ? !bitmap->palette : !rowBuffer) {
        ZMT_free(bitmap->pixels, SOURCE, __LINE__);
        bitmap->pixels = nullptr;
        close_source();
        return -1;
    }
    bitmap->width = width;
    bitmap->height = height;
    bitmap->bpp = bpp;

    // A scan line shorter than the picture's width would leave pixels unset.
    bool decoded = bytesPerLine >= width &&
                   (bpp == 8 ? decode_256(width, height, bytesPerLine)
                             : decode_truecolour(width, height, bytesPerLine));
    if (rowBuffer) {
        ZMT_free(rowBuffer, SOURCE, __LINE__);
        rowBuffer = nullptr;
    }
    close_source();
    if (!decoded) {
        bitmap_free(bitmap);
        return -3;
    }
    return 0;
}

int pcx_read(Bitmap* bitmap, const char* name, int source)
{
    sizeFactor = 0;
    return read_picture(bitmap, name, source);
}

// Turns a 256-colour picture into a direct-colour one of `bpp` bits, in
// place from the last pixel to the first, through a 256-entry table.
static int expand_256(Bitmap* bitmap, const char* name, int source, int32_t factor, uint16_t bpp)
{
    sizeFactor = factor;
    int result = read_picture(bitmap, name, source);
    if (result != 0)
        return result;
    if (bitmap->bpp != 8) {
        bitmap_free(bitmap);
        return -4;
    }
    int32_t bytesPerPixel = bpp == 32 ? 4 : 2;
    uint8_t* table = static_cast<uint8_t*>(ZMT_malloc(256 * bytesPerPixel, SOURCE, __LINE__));
    if (!table) {
        bitmap_free(bitmap);
        return -1;
    }
    for (int32_t i = 0; i < 256; ++i) {
        uint32_t r = bitmap->palette[3 * i], g = bitmap->palette[3 * i + 1], b = bitmap->palette[3 * i + 2];
        uint32_t colour;
        if (bpp == 16)
            colour = (r >> 1) << 11 | g << 5 | b >> 1;
        else if (bpp == 15)
            colour = (r >> 1) << 10 | (g >> 1) << 5 | b >> 1;
        else
            colour = (r * 4) << 16 | (g * 4) << 8 | b * 4;
        for (int32_t k = 0; k < bytesPerPixel; ++k)
            table[i * bytesPerPixel + k] = uint8_t(colour >> 8 * k);
    }
    uint8_t* pixels = bitmap->pixels;
    for (int32_t i = int32_t(bitmap->width) * bitmap->height - 1; i >= 0; --i) {
        const uint8_t* entry = table + pixels[i] * bytesPerPixel;
        for (int32_t k = bytesPerPixel - 1; k >= 0; --k)
            pixels[i * bytesPerPixel + k] = entry[k];
    }
    bitmap->bpp = bpp;
    ZMT_free(bitmap->palette, SOURCE, __LINE__);
    bitmap->palette = nullptr;
    ZMT_free(table, SOURCE, __LINE__);
    return 0;
}

int pcx_load(Bitmap* bitmap, const char* name, int source) { return expand_256(bitmap, name, source, 1, 16); }
int pcx_load15(Bitmap* bitmap, const char* name, int source) { return expand_256(bitmap, name, source, 1, 15); }
int pcx_load32(Bitmap* bitmap, const char* name, int source) { return expand_256(bitmap, name, source, 2, 32); }

int pcx_load24to15(Bitmap* bitmap, const char* name, int source)
{
    sizeFactor = 0;
    int result = read_picture(bitmap, name, source);
    if (result != 0)
        return result;
    if (bitmap->bpp != 32) {
        bitmap_free(bitmap);
        return -4;
    }
    // The tracked heap cannot shrink a block in place: the buffer keeps its
    // full size.
    convert32to15(bitmap->pixels, bitmap->pixels, uint32_t(bitmap->width) * bitmap->height * 4);
    bitmap->bpp = 15;
    return 0;
}
