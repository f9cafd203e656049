/*
 * Encodes a picture as PNG through libpng into a byte vector, then hands the finished bytes to
 * output_write in a single call. libpng reports errors by jumping back to the setjmp in png_write,
 * so a failed encoding returns before the path is touched.
 */
#include "pc/display/png.h"

#include <png.h>

#include <cerrno>
#include <vector>

#include "pc/machine/output.h"

namespace {

void append(png_structp png, png_bytep data, png_size_t length) {
    auto* bytes = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    bytes->insert(bytes->end(), data, data + length);
}

void noFlush(png_structp) {}

}  // namespace

int png_write(const char* path, int width, int height, const uint32_t* pixels) {
    // Encoded in memory first, so that the file is written whole or not at all.
    std::vector<uint8_t> bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    std::vector<uint8_t> row(size_t(width) * 3);
    // An error in a libpng call below comes back here with setjmp nonzero. Both vectors are built
    // before this point, so the return destroys them normally; a failed struct creation takes the
    // same exit.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return ENOMEM;
    }
    png_set_write_fn(png, &bytes, append, noFlush);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        const uint32_t* in = pixels + size_t(y) * size_t(width);
        for (int x = 0; x < width; ++x) {
            // 0x00123456 goes out as the bytes 12h, 34h, 56h.
            row[size_t(x) * 3] = uint8_t(in[x] >> 16);
            row[size_t(x) * 3 + 1] = uint8_t(in[x] >> 8);
            row[size_t(x) * 3 + 2] = uint8_t(in[x]);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return output_write(path, bytes.data(), bytes.size());
}
