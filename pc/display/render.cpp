// The pictures of the displays: text mode through the CRT controller, the
// monochrome screen, graphics scan-outs.
#include "pc/display/render.h"

namespace {

// Multiplying before dividing keeps the fraction of a refresh: 70 refreshes pass for every
// 1,000,000 units of time, so time 114,285 still gives 7 and 114,286 gives 8, where the cursor
// goes dark.
int64_t refreshCount(int64_t time) { return time * 70 / 1000000; }

uint32_t rgb(uint32_t red, uint32_t green, uint32_t blue) { return red << 16 | green << 8 | blue; }

// Five and six-bit components to eight bits, the top bits repeated below.
uint32_t expand5(uint32_t value) { return value << 3 | value >> 2; }
// Repeating the top bits makes full scale reach 255 rather than 252: 63 gives 252 | 3 = 255, and 0
// stays 0.
uint32_t expand6(uint32_t value) { return value << 2 | value >> 4; }

// Draws one glyph line of a cell: eight pixels and the ninth column.
void putCellLine(uint32_t* out, uint8_t character, uint8_t glyphLine, uint32_t foreground,
                 uint32_t background) {
    uint8_t bits = kGlyphs[character][glyphLine];
    for (int x = 0; x < 8; ++x) out[x] = (bits & (0x80 >> x)) ? foreground : background;
    bool lineGraphics = character >= 0xC0 && character <= 0xDF;
    out[8] = lineGraphics && (bits & 1) ? foreground : background;
}

// Every pixel is zeroed here, so a renderer that returns early for lack of memory or a known depth
// leaves a black picture of the right size, with nothing of the previous one.
void sizePicture(Picture* picture, int width, int height) {
    picture->width = width;
    picture->height = height;
    picture->pixels.assign(size_t(width) * size_t(height), 0);
}

}  // namespace

bool render_cursorVisible(int64_t time) { return refreshCount(time) % 16 < 8; }
bool render_characterBlinkOn(int64_t time) { return refreshCount(time) % 32 < 16; }

uint32_t render_dacColour(const VgaState& vga, uint8_t index) {
    const uint8_t* entry = vga.dac[index];
    // The masks keep each component within six bits; a larger value would spill out of its byte in
    // expand6 and into the neighbouring colour.
    return rgb(expand6(entry[0] & 0x3F), expand6(entry[1] & 0x3F), expand6(entry[2] & 0x3F));
}

uint32_t render_textColour(const VgaState& vga, uint8_t colour) {
    return render_dacColour(vga, vga.attributePalette[colour & 0x0F]);
}

uint16_t render_lineCompare(const VgaState& vga) {
    // The shifts move bit 4 to bit 8 and bit 6 to bit 9. With 18h = 8Fh and only the 07h bit set
    // the result is 18Fh = 399, the last scan line, so no split shows.
    return uint16_t(vga.crtc[0x18] | (vga.crtc[0x07] & 0x10) << 4 | (vga.crtc[0x09] & 0x40) << 3);
}

TextScanLine render_textScanLine(const VgaState& vga, int y) {
    int lineCompare = render_lineCompare(vga);
    if (y > lineCompare) {
        int line = y - lineCompare - 1;
        return {uint16_t(line / kCellHeight * kTextColumns), uint8_t(line % kCellHeight)};
    }
    int start = vga.crtc[0x0C] << 8 | vga.crtc[0x0D];
    int line = y + (vga.crtc[0x08] & 0x1F);
    return {uint16_t(start + line / kCellHeight * kTextColumns), uint8_t(line % kCellHeight)};
}

void render_text(const VgaState& vga, const uint8_t* textMemory, int64_t time, Picture* picture) {
    sizePicture(picture, kTextWidth, kTextHeight);
    uint32_t colours[16];
    for (uint8_t c = 0; c < 16; ++c) colours[c] = render_textColour(vga, c);
    bool blinkOn = render_characterBlinkOn(time);
    uint16_t cursorAddress = uint16_t(vga.crtc[0x0E] << 8 | vga.crtc[0x0F]);
    int cursorStart = vga.crtc[0x0A] & 0x1F, cursorEnd = vga.crtc[0x0B] & 0x1F;
    // Bit 5 of 0Ah turns the cursor off, and a start line below the end line gives no cursor at
    // all rather than one that wraps round the cell.
    bool cursorOn = !(vga.crtc[0x0A] & 0x20) && cursorStart <= cursorEnd && render_cursorVisible(time);
    for (int y = 0; y < kTextHeight; ++y) {
        TextScanLine source = render_textScanLine(vga, y);
        uint32_t* out = &picture->pixels[size_t(y) * kTextWidth];
        bool cursorLine = cursorOn && source.glyphLine >= cursorStart && source.glyphLine <= cursorEnd;
        for (int column = 0; column < kTextColumns; ++column, out += kCellWidth) {
            uint16_t address = uint16_t(source.address + column);
            // The scan address runs over 16 bits but the memory holds 4000h words, so word 4000h
            // reads the same cell as word 0; without the wrap a high start address would read past
            // textMemory.
            uint32_t offset = (address % kTextMemoryWords) * 2;
            uint8_t character = textMemory[offset], attribute = textMemory[offset + 1];
            uint32_t background = colours[(attribute >> 4) & 0x07];
            uint32_t foreground = colours[attribute & 0x0F];
            // The cursor is painted before the blink test below, so over a blinking character it
            // keeps the cell's foreground colour even while the character is hidden.
            if (cursorLine && address == cursorAddress) {
                for (int x = 0; x < kCellWidth; ++x) out[x] = foreground;
                continue;
            }
            if ((attribute & 0x80) && !blinkOn) foreground = background;
            putCellLine(out, character, source.glyphLine, foreground, background);
        }
    }
}

uint32_t render_monoColour(uint8_t attribute, bool foreground) {
    const uint32_t black = 0, normal = rgb(0x20, 0xC0, 0x20), bright = rgb(0x80, 0xFF, 0x80);
    // Masking with 77h leaves out brightness (bit 3) and blink (bit 7), so 78h and F0h count as
    // inverse just as 70h does. Anything neither blank nor inverse, such as 17h, falls through to
    // a black background.
    if ((attribute & 0x77) == 0x00) return black;
    if ((attribute & 0x77) == 0x70) return foreground ? black : normal;
    if (!foreground) return black;
    return (attribute & 0x08) ? bright : normal;
}

void render_mono(const uint8_t* monoMemory, int64_t time, Picture* picture) {
    sizePicture(picture, kTextWidth, kTextHeight);
    bool blinkOn = render_characterBlinkOn(time);
    for (int y = 0; y < kTextHeight; ++y) {
        int row = y / kCellHeight, glyphLine = y % kCellHeight;
        uint32_t* out = &picture->pixels[size_t(y) * kTextWidth];
        for (int column = 0; column < kTextColumns; ++column, out += kCellWidth) {
            const uint8_t* cell = monoMemory + (row * kTextColumns + column) * 2;
            uint8_t attribute = cell[1];
            uint32_t foreground = render_monoColour(attribute, true);
            uint32_t background = render_monoColour(attribute, false);
            if ((attribute & 0x80) && !blinkOn) foreground = background;
            bool underline = (attribute & 0x07) == 0x01 && glyphLine == kCellHeight - 1;
            if (underline) {
                for (int x = 0; x < kCellWidth; ++x) out[x] = foreground;
            } else {
                putCellLine(out, cell[0], uint8_t(glyphLine), foreground, background);
            }
        }
    }
}

namespace {

// One scan line of each depth; `Pixel` turns the bytes at a pixel into
// 0x00RRGGBB.
template <typename Pixel>
void convertLines(const Scanout& scanout, Picture* picture, int bytesPerPixel, Pixel pixel) {
    for (int y = 0; y < scanout.height; ++y) {
        // Input rows advance by bytesPerLine and output rows by width, because scan lines in
        // memory may be longer than the visible part.
        const uint8_t* in = scanout.pixels + size_t(y) * size_t(scanout.bytesPerLine);
        uint32_t* out = &picture->pixels[size_t(y) * size_t(scanout.width)];
        for (int x = 0; x < scanout.width; ++x, in += bytesPerPixel) out[x] = pixel(in);
    }
}

// The colour of every 2-byte pixel value of the 15 (5:5:5) or 16-bit (5:6:5)
// format, worked out once: a picture then costs one look-up a pixel.
const uint32_t* wordColours(int bitsPerPixel) {
    static std::vector<uint32_t> tables[2];
    // Index 1 holds the 16-bit table and index 0 the 15-bit one. Each is filled on first use and
    // never resized afterwards, so the returned pointer stays good for later pictures.
    std::vector<uint32_t>& table = tables[bitsPerPixel == 16];
    if (table.empty()) {
        table.resize(0x10000);
        for (uint32_t v = 0; v < 0x10000; ++v)
            table[v] = bitsPerPixel == 16 ? rgb(expand5(v >> 11 & 31), expand6(v >> 5 & 63), expand5(v & 31))
                                          : rgb(expand5(v >> 10 & 31), expand5(v >> 5 & 31), expand5(v & 31));
    }
    return table.data();
}

}  // namespace

void render_graphics(const VgaState& vga, const Scanout& scanout, Picture* picture) {
    sizePicture(picture, scanout.width, scanout.height);
    // Without pixels the picture keeps the mode's size and stays black.
    if (!scanout.pixels) return;
    switch (scanout.bitsPerPixel) {
    case 8: {
        uint32_t palette[256];
        // Graphics pixels index the DAC directly, without the attribute palette that text colours
        // go through. Converting the 256 entries first saves doing it again for each pixel.
        for (int i = 0; i < 256; ++i) palette[i] = render_dacColour(vga, uint8_t(i));
        convertLines(scanout, picture, 1, [&](const uint8_t* p) { return palette[p[0]]; });
        break;
    }
    case 15:
    case 16: {
        const uint32_t* colours = wordColours(scanout.bitsPerPixel);
        convertLines(scanout, picture, 2, [colours](const uint8_t* p) { return colours[p[0] | p[1] << 8]; });
        break;
    }
    case 32:
        convertLines(scanout, picture, 4, [](const uint8_t* p) { return rgb(p[2], p[1], p[0]); });
        break;
    default:
        break;  // no such depth: the picture stays black
    }
}

void render_screen(int64_t time, Picture* picture) {
    const Scanout* scanout = video_scanout();
    if (scanout->graphics) {
        render_graphics(*vga_state(), *scanout, picture);
        return;
    }
    // The whole 32 KiB is asked for, not just the 4000 bytes of one screen, since the start
    // address can place the visible rows anywhere in it.
    const uint8_t* textMemory = pc_linear(kColourTextAddress, kTextMemoryWords * 2);
    if (textMemory) {
        render_text(*vga_state(), textMemory, time, picture);
    } else {
        sizePicture(picture, kTextWidth, kTextHeight);
    }
}

void render_monoScreen(int64_t time, Picture* picture) {
    const uint8_t* monoMemory = pc_linear(kMonoTextAddress, kTextColumns * kTextRows * 2);
    if (monoMemory) {
        render_mono(monoMemory, time, picture);
    } else {
        sizePicture(picture, kTextWidth, kTextHeight);
    }
}

void render_appendRows(const Scanout& scanout, std::vector<uint8_t>* rows) {
    // Rounding up to whole bytes gives 15-bit pixels 2 bytes: (15 + 7) / 8 = 2. The rows are
    // copied without a null test, so the caller must make sure that scanout.pixels is set, as
    // render_screenSource does.
    size_t rowBytes = size_t(scanout.width) * size_t((scanout.bitsPerPixel + 7) / 8);
    for (int y = 0; y < scanout.height; ++y) {
        const uint8_t* row = scanout.pixels + size_t(y) * size_t(scanout.bytesPerLine);
        rows->insert(rows->end(), row, row + rowBytes);
    }
}

void render_screenSource(int64_t time, bool mono, std::vector<uint8_t>* source) {
    source->clear();
    auto add = [source](const void* bytes, size_t count) {
        const uint8_t* from = static_cast<const uint8_t*>(bytes);
        source->insert(source->end(), from, from + count);
    };
    const Scanout* s = video_scanout();
    const VgaState* vga = vga_state();
    if (!mono && s->graphics) {
        // The header keeps modes apart whose pixel bytes could be identical: the same words mean
        // other colours at 15 bits than at 16, and the same bytes make another picture at another
        // width. The last item records whether there are pixels, which is all a black picture
        // needs.
        int header[4] = {s->width, s->height, s->bitsPerPixel, s->pixels != nullptr};
        add(header, sizeof header);
        if (!s->pixels) return;
        render_appendRows(*s, source);
        // Only 8-bit pixels take their colours from the DAC, so a palette change at other depths
        // does not count as a new picture.
        if (s->bitsPerPixel == 8) add(vga->dac, sizeof vga->dac);
        return;
    }
    uint32_t address = mono ? kMonoTextAddress : kColourTextAddress;
    uint32_t bytes = mono ? kTextColumns * kTextRows * 2 : kTextMemoryWords * 2;
    const uint8_t* memory = pc_linear(address, bytes);
    // The blink phases count only where they show (the cursor when it is
    // on, characters when one blinks): a still screen stays the same.
    bool cursorOn = !mono && !(vga->crtc[0x0A] & 0x20) && (vga->crtc[0x0A] & 0x1F) <= (vga->crtc[0x0B] & 0x1F);
    bool blinking = false;
    // Attributes are the odd bytes, and the search ends at the first with bit 7 set. For colour
    // text it covers cells outside the visible rows too, which can cause a needless redraw but
    // never a missed one.
    for (uint32_t i = 1; memory && i < bytes && !blinking; i += 2) blinking = memory[i] & 0x80;
    uint8_t phases[3] = {uint8_t(mono), uint8_t(cursorOn && render_cursorVisible(time)),
                         uint8_t(blinking && render_characterBlinkOn(time))};
    add(phases, sizeof phases);
    if (memory) add(memory, bytes);
    // The registers, attribute palette and DAC all shape colour text, so the whole state is
    // compared; render_mono reads none of it.
    if (!mono) add(vga, sizeof *vga);
}
