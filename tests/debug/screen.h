// Cells of the two text screens, for the debug tests.
#pragma once

#include <cstdint>
#include <string>

#include "pc/machine/machine.h"

inline uint8_t* test_cell(uint32_t screen, int column, int row) {
    return pc_linear(screen + uint32_t(row * 80 + column) * 2, 2);
}
// The characters of one row.
inline std::string test_rowText(uint32_t screen, int row) {
    std::string text;
    for (int c = 0; c < 80; ++c) text += char(test_cell(screen, c, row)[0]);
    return text;
}
// Every cell of a screen as character, attribute.
inline void test_fillScreen(uint32_t screen, uint8_t character, uint8_t attribute) {
    for (int r = 0; r < 25; ++r)
        for (int c = 0; c < 80; ++c) {
            test_cell(screen, c, r)[0] = character;
            test_cell(screen, c, r)[1] = attribute;
        }
}
