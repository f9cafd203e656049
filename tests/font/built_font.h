// The built font, data\fuente.fnt, loaded on the font tests' machine, and
// the width font_print measures for a text.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "font/font01.h"
#include "tests/font/font_fixture.h"

class LoadedFont : public FontFixture {
protected:
    Font* font = nullptr;
    void SetUp() override
    {
        FontFixture::SetUp();
        std::filesystem::create_directories(dir + "/data");
        std::filesystem::copy_file(QB7_RUN_DIR "/data/fuente.fnt", dir + "/data/fuente.fnt",
                                   std::filesystem::copy_options::overwrite_existing);
        ASSERT_EQ(font_load(&font, "data\\fuente.fnt"), 0);
    }
    void TearDown() override
    {
        if (font)
            font_free(font);
    }
    // The width font_print measures: blanks, letters and the gap after each.
    int width(const char* text) const
    {
        int total = 0;
        for (const char* c = text; *c; ++c) {
            const uint8_t n = font->header.map[static_cast<uint8_t>(*c)];
            if (*c == ' ')
                total += font->header.blankWidth;
            else if (n < font->header.count)
                total += font->letters[n].width + font->header.spaceWidth;
        }
        return total;
    }
};
