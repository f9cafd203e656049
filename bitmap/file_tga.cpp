// TGA files.  The reader parses the whole file in memory and never reads
// past its end.
#include "bitmap/file_tga.h"

#include "bitmap/xfile.h"
#include "pc/dos.h"
#include "zmt/zmt.h"

// Converts between TGA files and Bitmaps. Saving writes an 18-byte header, then the rows bottom
// up, dropping the fourth byte of 32-bit pixels. Loading takes the file into an XFile, checks the
// header, makes the Bitmap from it, and decodes colour-mapped, plain or run-length pixels into it,
// with one shared mapping that turns the bottom-up file order into top-down rows. Once the Bitmap
// is made, a failure frees it before the error code is returned.
static const char* const SOURCE = "bitmap\\file_tga";

constexpr int HEADER_BYTES = 18;
constexpr int TYPE_COLOUR_MAPPED = 1;
constexpr int TYPE_TRUE_COLOUR = 2;
constexpr int TYPE_RUN_LENGTH = 10;

// Depths 15 and 16 both fall through to 2 bytes.
static int bytes_per_pixel(uint16_t bpp) { return bpp == 8 ? 1 : bpp == 32 ? 4 : 2; }

int tga_save(const Bitmap* bitmap, const char* name)
{
    DosFile* file = dos_fopen(name, "wb");
    if (!file)
        return -2;
    // The depth in the file differs from the Bitmap's in two cases: 15 is stored as 16, and 32 as
    // 24 because the unused top byte is left out.
    uint8_t depth = bitmap->bpp == 15 ? 16 : bitmap->bpp == 32 ? 24 : uint8_t(bitmap->bpp);
    uint8_t header[HEADER_BYTES] = {};
    header[2] = TYPE_TRUE_COLOUR;
    header[12] = uint8_t(bitmap->width);
    header[13] = uint8_t(bitmap->width >> 8);
    header[14] = uint8_t(bitmap->height);
    header[15] = uint8_t(bitmap->height >> 8);
    header[16] = depth;
    dos_fwrite(header, 1, HEADER_BYTES, file);

    int pixelBytes = bytes_per_pixel(bitmap->bpp);
    size_t rowBytes = size_t(bitmap->width) * pixelBytes;
    // Starts at the last row in memory, since the file's first row is the bottom of the picture.
    for (int y = bitmap->height - 1; y >= 0; --y) {
        const uint8_t* row = bitmap->pixels + y * rowBytes;
        if (bitmap->bpp != 32) {
            dos_fwrite(row, 1, rowBytes, file);
            continue;
        }
        // Blue, green, red of each pixel, in pieces of 64 pixels.
        uint8_t piece[64 * 3];
        // x advances in the inner loop and carries over between pieces: a row of 320 pixels goes
        // out as five pieces of 192 bytes.
        for (int x = 0; x < bitmap->width;) {
            int n = 0;
            for (; n < 64 && x < bitmap->width; ++n, ++x)
                for (int b = 0; b < 3; ++b)
                    piece[n * 3 + b] = row[x * 4 + b];
            dos_fwrite(piece, 1, size_t(n) * 3, file);
        }
    }
    dos_fclose(file);
    return 0;
}

// One pixel of the file in the Bitmap's format: depth 16 as the word it is,
// depth 24 as 00RRGGBB.
static bool read_pixel(XFile* file, int depth, uint8_t* to)
{
    if (depth == 16)
        return xfile_read(file, to, 2);
    if (!xfile_read(file, to, 3))
        return false;
    // Depth 24 fills four bytes at the destination though the file holds three, so the destination
    // needs room for four.
    to[3] = 0;
    return true;
}

// Places pixel number i of the file: the file's first row is the Bitmap's
// bottom row.
static uint8_t* place(Bitmap* bitmap, int64_t i, int pixelBytes)
{
    // In a 4x3 Bitmap, file pixel 1 gives row 3 - 1 - 0 = 2 and column 1, which is pixel 9 in
    // memory.
    int64_t row = bitmap->height - 1 - i / bitmap->width;
    return bitmap->pixels + (row * bitmap->width + i % bitmap->width) * pixelBytes;
}

static bool read_pixels(XFile* file, Bitmap* bitmap, int type, int depth)
{
    int pixelBytes = bytes_per_pixel(bitmap->bpp);
    int64_t count = int64_t(bitmap->width) * bitmap->height;
    if (type == TYPE_COLOUR_MAPPED) {
        uint8_t entry[3];
        for (int i = 0; i < 256; ++i) {
            if (!xfile_read(file, entry, 3))
                return false;
            // File entries are blue, green, red; the palette wants red first.
            bitmap->palette[3 * i] = entry[2];
            bitmap->palette[3 * i + 1] = entry[1];
            bitmap->palette[3 * i + 2] = entry[0];
        }
    }
    if (type != TYPE_RUN_LENGTH) {
        for (int64_t i = 0; i < count; ++i) {
            uint8_t* to = place(bitmap, i, pixelBytes);
            if (!(depth == 8 ? xfile_read(file, to, 1) : read_pixel(file, depth, to)))
                return false;
        }
        return true;
    }
    // A packet may run on into the next row; one that would store past the
    // last pixel is cut there.
    for (int64_t i = 0; i < count;) {
        uint8_t packet;
        if (!xfile_read(file, &packet, 1))
            return false;
        // The low seven bits hold the count less one: 0x82 repeats one pixel 3 times, 0x02 is
        // followed by 3 separate pixels.
        int32_t n = (packet & 0x7F) + 1;
        if (packet & 0x80) {
            uint8_t pixel[4];
            if (!read_pixel(file, depth, pixel))
                return false;
            for (; n > 0 && i < count; --n, ++i)
                for (int b = 0; b < pixelBytes; ++b)
                    place(bitmap, i, pixelBytes)[b] = pixel[b];
        } else {
            for (; n > 0 && i < count; --n, ++i)
                if (!read_pixel(file, depth, place(bitmap, i, pixelBytes)))
                    return false;
        }
    }
    return true;
}

static int read_tga(XFile* file, Bitmap* bitmap)
{
    uint8_t header[HEADER_BYTES];
    if (!xfile_read(file, header, HEADER_BYTES))
        return -4;
    int type = header[2];
    int depth = header[16];
    if (depth != 8 && depth != 16 && depth != 24)
        return -3;
    uint16_t width = uint16_t(header[12] | header[13] << 8);
    uint16_t height = uint16_t(header[14] | header[15] << 8);
    // Depth 16 becomes 15 bits per pixel, not 16, and the words are kept unchanged.
    uint16_t bpp = depth == 16 ? 15 : depth == 24 ? 32 : 8;
    if (bitmap_make(bitmap, width, height, bpp) != 0)
        return -1;
    // Colour maps carry indices of 8 bits; the direct types 16 or 24 bits.
    bool supported = type == TYPE_COLOUR_MAPPED ? depth == 8
                   : (type == TYPE_TRUE_COLOUR || type == TYPE_RUN_LENGTH) && depth != 8;
    if (!supported) {
        // The pixels were allocated before the type was checked, so this rejection has to release
        // them.
        bitmap_free(bitmap);
        return -3;
    }
    if (type == TYPE_COLOUR_MAPPED) {
        bitmap->palette = static_cast<uint8_t*>(ZMT_malloc(768, SOURCE, __LINE__));
        if (!bitmap->palette) {
            bitmap_free(bitmap);
            return -1;
        }
    }
    if (!read_pixels(file, bitmap, type, depth)) {
        bitmap_free(bitmap);
        return -4;
    }
    return 0;
}

int tga_load(Bitmap* bitmap, const char* name, int source)
{
    // Set before anything can fail, so the palette pointer is null even if the file never loads.
    bitmap->palette = nullptr;
    XFile file;
    int result = xfile_load(&file, name, source);
    if (result != 0)
        return result;
    result = read_tga(&file, bitmap);
    xfile_release(&file);
    return result;
}
