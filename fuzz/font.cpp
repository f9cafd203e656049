// The bitmap font: the input is data\fuente.fnt, loaded through the archive
// reader (no archive open: from the disk); a font that loads prints every
// character alone at each origin, in the two put modes the show uses, at
// the frame's centre and across its corner.
#include "bitmap/sprites/sprites.h"
#include "font/font01.h"
#include "fuzz/fuzz_pc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* name = "data\\fuente.fnt";
    fuzz_putDosFile(name, data, size);
    Font* font = nullptr;
    if (font_load(&font, name) != 0)
        return 0;
    // The frame takes the font's depth, so that letters are drawn; a depth
    // no Bitmap has draws nothing but is still laid out.
    Bitmap frame{};
    if (bitmap_make(&frame, 320, 240, font->header.bpp) != 0 && bitmap_make(&frame, 320, 240, 16) != 0) {
        font_free(font);
        return 0;
    }
    for (int32_t origin = SPRITE_TOP_LEFT; origin <= SPRITE_CENTRE; ++origin)
        for (int character = 1; character < 256; ++character) {
            const char text[2] = {char(character), 0};
            for (int32_t type : {int32_t{SPRITE_MASK}, SPRITE_ALPHA | 40}) {
                font_print(font, &frame, 160, 120, text, origin, type);
                font_print(font, &frame, 318, 238, text, origin, type);
            }
        }
    bitmap_free(&frame);
    font_free(font);
    return 0;
}
