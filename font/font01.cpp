/*
 * Turns a font file into a header plus separate heap blocks for letters, pixels and palette, then
 * draws strings by pointing a small Bitmap at each letter's pixels and passing it to sprite_put.
 * font_load checks sizes and letter rectangles once, and font_print relies on that without
 * checking again. The shake and jitter variants both end in font_print, jitter reaching it through
 * a shared static. font_setBase rewrites the pixels in place, so font_clearBase has to run before
 * another base is set.
 */
#include "font/font01.h"

#include <bit>
#include <cstring>

#include "bitmap/sprites/sprites.h"
#include "debug/debug.h"
#include "main/random.h"
#include "pak/vuzid.h"
#include "zmt/zmt.h"

#define SOURCE "font\\font01"
#define LOG(message)                                                     \
    do {                                                                 \
        if (fontLogFlag & 1) debug_log("FONT", SOURCE, __LINE__, message); \
    } while (0)
#define LOG_VALUE(message, value)                                                                   \
    do {                                                                                            \
        if (fontLogFlag & 1) debug_logValue("FONT", SOURCE, __LINE__, message, static_cast<int32_t>(value)); \
    } while (0)
// An error code of -1 passes through the unsigned cast and is logged as ffffffffh.
#define LOG_HEX(message, value)                                                                      \
    do {                                                                                             \
        if (fontLogFlag & 1) debug_logHex("FONT", SOURCE, __LINE__, message, static_cast<uint32_t>(value)); \
    } while (0)

static int32_t fontLogFlag = 0;
// Set only while font_printJitter prints.
static int32_t jitterAmount = 0;

void font_debugOn(void)
{
    fontLogFlag = 1;
}

void font_debugOff(void)
{
    fontLogFlag = 0;
}

static constexpr int32_t headerBytes = 275;
// The letters' pixels are the file's bytes as they are: at 16 bits they
// are read as pixels in the file's (DOS's) byte order.
static_assert(std::endian::native == std::endian::little);

// This also sizes the array in memory, so FontLetter itself must stay 8 bytes long.
static constexpr int32_t letterBytes = 8;

static int32_t bytesPerPixel(const FontHeader& header)
{
    // Rounds up to whole bytes, so 15 bits count as 2: (15 + 7) / 8 = 2, while 8 gives 1 and 32
    // gives 4.
    return (header.bpp + 7) / 8;
}

static uint16_t readWord(const uint8_t* at)
{
    return static_cast<uint16_t>(at[0] | at[1] << 8);
}

static int32_t readLong(const uint8_t* at)
{
    // Each byte is made unsigned before the shift, so a top byte of 80h or more is not shifted
    // into the sign bit of an int.
    return static_cast<int32_t>(static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
                                static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24);
}

// Picks the fields out at fixed byte offsets; the map starts at 19 and its 256 bytes end exactly
// at 275. The caller must have made sure that many bytes exist.
static void readHeader(FontHeader* header, const uint8_t* at)
{
    header->bufferSize = readLong(at);
    header->width = readWord(at + 4);
    header->height = readWord(at + 6);
    header->spaceWidth = readWord(at + 8);
    header->spaceHeight = readWord(at + 10);
    header->blankWidth = readWord(at + 12);
    header->bpp = readWord(at + 14);
    header->colors = at[16];
    header->baseColor = at[17];
    header->count = at[18];
    std::memcpy(header->map, at + 19, sizeof header->map);
}

static void readLetter(FontLetter* letter, const uint8_t* at)
{
    letter->offset = readLong(at);
    letter->width = readWord(at + 4);
    letter->height = readWord(at + 6);
}

// The file must hold all that its header announces, and every letter's
// rectangle must lie inside the buffer, so that no print reads past it.
static bool fileHoldsFont(const FontHeader& header, const uint8_t* data, int32_t size)
{
    // A negative size would shrink the sum tested below and become a huge count in the later
    // memcpy.
    if (header.bufferSize < 0)
        return false;
    const int64_t tableEnd = headerBytes + static_cast<int64_t>(header.count) * letterBytes;
    // With 2 letters, 100 buffer bytes and 6 palette bytes the file needs 275 + 16 + 100 + 6 = 397
    // bytes. The sum is 64-bit, so a bufferSize near the 32-bit limit cannot wrap. This test must
    // come before the loop, which reads the letter table.
    if (size < tableEnd + header.bufferSize + header.colors)
        return false;
    for (int32_t n = 0; n < header.count; ++n) {
        FontLetter letter;
        readLetter(&letter, data + headerBytes + n * letterBytes);
        // The end is in bytes: offset 10, a 4 x 6 letter and 16 bits give (10 + 24) * 2 = 68. A
        // letter ending exactly at bufferSize passes.
        const int64_t end = (static_cast<int64_t>(letter.offset) + int64_t{letter.width} * letter.height) *
                            bytesPerPixel(header);
        if (letter.offset < 0 || end > header.bufferSize)
            return false;
    }
    return true;
}

// Each failure path releases what has been taken up to that point, so a new allocation step needs
// its own release in all the paths after it.
int32_t font_load(Font** out, const char* name)
{
    *out = nullptr;
    LOG("Load started.");
    LOG(" Cogiendo memoria...");
    auto* font = static_cast<Font*>(ZMT_malloc(sizeof(Font), SOURCE, __LINE__));
    if (!font) {
        LOG_HEX("no memory for struct. returning errorcode: ", -1);
        return -1;
    }

    LOG(" Abriendo file...");
    PakFile file;
    if (pak_load(name, &file) != 0) {
        ZMT_free(font, SOURCE, __LINE__);
        LOG_HEX("can't open file. returning errorcode: ", -2);
        return -2;
    }

    LOG(" Leyendo cabecera...");
    // readHeader takes its 275 bytes unconditionally, so a shorter file has to be turned away
    // first.
    if (file.size < headerBytes) {
        ZMT_free(font, SOURCE, __LINE__);
        pak_release(file);
        LOG_HEX("file shorter than its header. returning errorcode: ", -2);
        return -2;
    }
    const uint8_t* data = static_cast<const uint8_t*>(file.data);
    FontHeader& header = font->header;
    readHeader(&header, data);
    LOG_VALUE("Tama\xA4o buffer: ", header.bufferSize);  // "Tamaño"
    LOG_VALUE("Width: ", header.width);
    LOG_VALUE("Height: ", header.height);
    LOG_VALUE("Space Width: ", header.spaceWidth);
    LOG_VALUE("Space Height: ", header.spaceHeight);
    LOG_VALUE("Bpp: ", header.bpp);
    LOG_VALUE("Colors: ", header.colors);
    LOG_VALUE("Base color: ", header.baseColor);
    LOG_VALUE("Count: ", header.count);
    LOG("Leyendo cabecera...OK2\n");
    if (!fileHoldsFont(header, data, file.size)) {
        ZMT_free(font, SOURCE, __LINE__);
        pak_release(file);
        LOG_HEX("file does not hold what its header says. returning errorcode: ", -2);
        return -2;
    }

    // This cursor walks the file in its stored order, letters, pixels, palette; each copy must
    // leave it at the start of the next part.
    const uint8_t* at = data + headerBytes;
    font->letters = static_cast<FontLetter*>(ZMT_malloc(header.count * letterBytes, SOURCE, __LINE__));
    if (!font->letters) {
        ZMT_free(font, SOURCE, __LINE__);
        pak_release(file);
        LOG_HEX("no memory for letters. returning errorcode: ", -6);
        return -6;
    }
    LOG("Memoria para letras...OK");
    for (int32_t n = 0; n < header.count; ++n, at += letterBytes)
        readLetter(&font->letters[n], at);

    font->buffer = static_cast<uint8_t*>(ZMT_malloc(header.bufferSize, SOURCE, __LINE__));
    if (!font->buffer) {
        LOG_VALUE("buffer size is: ", header.bufferSize);
        ZMT_free(font->letters, SOURCE, __LINE__);
        ZMT_free(font, SOURCE, __LINE__);
        pak_release(file);
        LOG_HEX("no memory for buffer. returning errorcode: ", -4);
        return -4;
    }
    LOG("Memoria para buffer...OK");
    std::memcpy(font->buffer, at, static_cast<size_t>(header.bufferSize));
    at += header.bufferSize;
    LOG("Buffer, leido...OK");

    if (header.colors == 0) {
        // font_free and font_setBase test for this null to tell that there is no palette.
        font->palette = nullptr;
        pak_release(file);
        LOG("Load finished OK (no palette)");
        *out = font;
        return 0;
    }
    font->palette = static_cast<uint8_t*>(ZMT_malloc(header.colors, SOURCE, __LINE__));
    if (!font->palette) {
        ZMT_free(font->letters, SOURCE, __LINE__);
        ZMT_free(font->buffer, SOURCE, __LINE__);
        ZMT_free(font, SOURCE, __LINE__);
        pak_release(file);
        LOG_HEX("no memory for palette. returning errorcode: ", -8);
        return -8;
    }
    std::memcpy(font->palette, at, header.colors);
    // The cursor points into the file's data, so the file is released only after the last copy.
    pak_release(file);
    LOG("Load finished OK");
    *out = font;
    return 0;
}

// The font must not be null. Its blocks go first because their pointers are read from the struct.
void font_free(Font* font)
{
    if (font->palette)
        ZMT_free(font->palette, SOURCE, __LINE__);
    ZMT_free(font->buffer, SOURCE, __LINE__);
    ZMT_free(font->letters, SOURCE, __LINE__);
    ZMT_free(font, SOURCE, __LINE__);
}

// Works in two passes: the first measures the text, the second draws it from left to right. Right
// and centre origins are turned into left ones by moving x back by the measured width, so
// sprite_put gets a left origin for them.
void font_print(Font* font, Bitmap* target, int16_t x, int16_t y, const char* text, int32_t origin, int32_t type)
{
    LOG("print started.");
    const FontHeader& header = font->header;
    Bitmap letter{};
    letter.bpp = header.bpp;
    letter.key = 0;
    // Character codes from 128 up would be negative in a signed char and index before the map.
    const auto* bytes = reinterpret_cast<const uint8_t*>(text);

    // The gap after the last letter counts as well.
    int32_t width = 0;
    for (const uint8_t* c = bytes; *c; ++c) {
        // The rules here must match the drawing loop: a blank advances by blankWidth without the
        // letter gap, and a character with no letter adds nothing. With blank 4, gap 1 and letters
        // 6 and 5 wide, "A B" measures 7 + 4 + 6 = 17.
        if (*c == ' ')
            width += header.blankWidth;
        else if (header.map[*c] < header.count)
            width += font->letters[header.map[*c]].width + header.spaceWidth;
    }
    switch (origin) {
    case SPRITE_TOP_RIGHT:
        x = static_cast<int16_t>(x - width);
        origin = SPRITE_TOP_LEFT;
        break;
    case SPRITE_BOTTOM_RIGHT:
        x = static_cast<int16_t>(x - width);
        origin = SPRITE_BOTTOM_LEFT;
        break;
    case SPRITE_CENTRE:
        // A width of 17 centred on x = 100 starts at 100 - 8 = 92; right-aligned it would start at
        // 83.
        x = static_cast<int16_t>(x - static_cast<int16_t>(width) / 2);
        y = static_cast<int16_t>(y - header.height / 2);
        origin = SPRITE_TOP_LEFT;
        break;
    default:
        break;
    }

    for (const uint8_t* c = bytes; *c; ++c) {
        if (*c == ' ') {
            x = static_cast<int16_t>(x + header.blankWidth);
            continue;
        }
        const int32_t n = header.map[*c];
        if (n >= header.count) {
            LOG_VALUE("No hay sprite para la letra: ", *c);
            continue;
        }
        const FontLetter& shape = font->letters[n];
        letter.width = shape.width;
        letter.height = shape.height;
        // The offset counts pixels, so offset 100 at 16 bits is byte 200. The letter borrows the
        // font's pixels and nothing is copied here.
        letter.pixels = font->buffer + static_cast<int64_t>(shape.offset) * bytesPerPixel(header);
        // Jitter moves these copies, leaving x as the undisturbed pen position, so shifts do not
        // add up along the text.
        int16_t letterX = x, letterY = y;
        if (jitterAmount != 0) {
            letterY = static_cast<int16_t>(letterY + intro_rand() % jitterAmount);
            letterX = static_cast<int16_t>(letterX + intro_rand() % jitterAmount);
        }
        sprite_put(target, &letter, letterX, letterY, origin, type);
        x = static_cast<int16_t>(x + shape.width + header.spaceWidth);
    }
    LOG("print finished.");
}

void font_printShake(Font* font, Bitmap* target, int16_t x, int16_t y, const char* text, int32_t origin,
                     int32_t type, int32_t amount)
{
    const int32_t range = amount & 0xFF;
    int32_t dx = 0, dy = 0;
    // An amount such as 256 masks to 0; the test then skips the modulo, which would divide by
    // zero.
    if (range != 0) {
        dy = intro_rand() % range;
        dx = intro_rand() % range;
    }
    font_print(font, target, static_cast<int16_t>(x + dx), static_cast<int16_t>(y + dy), text, origin, type);
}

void font_printJitter(Font* font, Bitmap* target, int16_t x, int16_t y, const char* text, int32_t origin,
                      int32_t type, int32_t amount)
{
    jitterAmount = amount & 0xFF;
    font_print(font, target, x, y, text, origin, type);
    // Without this reset, later font_print and font_printShake calls would jitter too.
    jitterAmount = 0;
}

// The largest pixel value plus base should stay within 255: a sum of 256 wraps to 0, which
// font_clearBase then skips. When the font has a palette, the one passed in must hold 768 bytes.
void font_setBase(Font* font, uint8_t base, uint8_t* palette)
{
    FontHeader& header = font->header;
    if (header.bpp != 8)
        return;
    header.baseColor = base;
    // colors counts bytes, as in the file; what does not fit behind entry
    // base of the 256-entry palette is left out.
    if (font->palette) {
        // Base 250 leaves 768 - 750 = 18 bytes, or six entries; even base 255 leaves 3, so the
        // count is never negative.
        const int32_t room = 768 - base * 3;
        const int32_t bytes = header.colors < room ? header.colors : room;
        std::memcpy(palette + base * 3, font->palette, static_cast<size_t>(bytes));
    }
    // Zero pixels keep their value, matching the key font_print gives each letter. With base 16,
    // pixel 3 becomes 19.
    for (int32_t i = 0; i < header.bufferSize; ++i)
        if (font->buffer[i] != 0)
            font->buffer[i] = static_cast<uint8_t>(font->buffer[i] + base);
}

void font_clearBase(Font* font)
{
    FontHeader& header = font->header;
    if (header.bpp != 8)
        return;
    // Subtracts the stored base, which is the file's own value until font_setBase replaces it: 19
    // - 16 gives 3 again.
    for (int32_t i = 0; i < header.bufferSize; ++i)
        if (font->buffer[i] != 0)
            font->buffer[i] = static_cast<uint8_t>(font->buffer[i] - header.baseColor);
    // With the base now 0, a repeated call subtracts nothing.
    header.baseColor = 0;
}
