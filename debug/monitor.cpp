// The debug monitor: stores straight into text memory, no BIOS calls
// (except the line editor, which works on the console).
#include "debug/monitor.h"

#include <cstring>

#include "pc/dos.h"

namespace {

constexpr int32_t kColumns = 80;
constexpr int32_t kRows = 25;
constexpr int32_t kRowBytes = kColumns * 2;
constexpr int32_t kScreenBytes = kRows * kRowBytes;
constexpr uint32_t kHerculesText = 0xB0000;
constexpr uint32_t kColourText = 0xB8000;
constexpr uint8_t kShadow = 0x01;  // blue on black

int32_t foreground = 7;
int32_t background = 0;
int32_t attribute = 7;
uint32_t screenBase = kColourText;

// Exactly 80 characters, so the reverse-video bar covers the top row.
constexpr char kBanner[] =
    " Kolmar Demo System / Hercules Debug Library  -  Borvint Party 7 build          ";
static_assert(sizeof kBanner - 1 == kColumns, "the banner fills row 0");

uint8_t* screen() { return pc_linear(screenBase, kScreenBytes); }

bool onScreen(int32_t column, int32_t row) {
    return column >= 0 && column < kColumns && row >= 0 && row < kRows;
}

// The text's length, counting no further than `limit`.
int32_t boundedLength(const char* text, int32_t limit) {
    int32_t length = 0;
    while (length < limit && text[length]) ++length;
    return length;
}

// Stores `count` cells of `character` from cell `cell` on with the current
// attribute; nothing is stored past the last cell of the screen.
void fillCells(int32_t cell, uint8_t character, int32_t count) {
    uint8_t* cells = screen();
    for (int32_t i = 0; i < count && cell + i < kColumns * kRows; ++i) {
        cells[(cell + i) * 2] = character;
        cells[(cell + i) * 2 + 1] = uint8_t(attribute);
    }
}

// Stores the first `length` bytes of `text` from cell `cell` on.
void storeText(int32_t cell, const char* text, int32_t length) {
    uint8_t* cells = screen();
    for (int32_t i = 0; i < length; ++i) {
        cells[(cell + i) * 2] = uint8_t(text[i]);
        cells[(cell + i) * 2 + 1] = uint8_t(attribute);
    }
}

// Sets one cell's character, or only its attribute when `character` is
// negative; cells off the screen are skipped.
void putCell(int32_t column, int32_t row, int character, uint8_t cellAttribute) {
    if (!onScreen(column, row)) return;
    uint8_t* cell = screen() + row * kRowBytes + column * 2;
    if (character >= 0) cell[0] = uint8_t(character);
    cell[1] = cellAttribute;
}

// The console's cursor through the video BIOS (int 10h), page 0.
uint16_t cursorShape() {
    REGS regs = {};
    regs.h.ah = 0x03;
    int386(0x10, &regs, &regs);
    return regs.w.cx;
}

void setCursorShape(uint16_t shape) {
    REGS regs = {};
    regs.h.ah = 0x01;
    regs.w.cx = shape;
    int386(0x10, &regs, &regs);
}

void setCursorPosition(int32_t column, int32_t row) {
    REGS regs = {};
    regs.h.ah = 0x02;
    regs.h.dh = uint8_t(row);
    regs.h.dl = uint8_t(column);
    int386(0x10, &regs, &regs);
}

}  // namespace

const FrameStyle mon_frameStyles[3] = {
    {0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xB3, 1},  // ┌┐└┘─│
    {0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xB3, 0},  // ┌┐└┘─│
    {0xC9, 0xBB, 0xC8, 0xBC, 0xCD, 0xBA, 1},  // ╔╗╚╝═║
};

void mon_useHercules(void) { screenBase = kHerculesText; }

void mon_useColour(void) { screenBase = kColourText; }

void mon_clear(void) {
    uint8_t* cells = screen();
    for (int32_t i = 0; i < kColumns * kRows; ++i) {
        cells[i * 2] = ' ';
        cells[i * 2 + 1] = 0x07;
    }
}

int mon_print(int32_t column, int32_t row, const char* text) {
    if (!onScreen(column, row)) return -1;
    int32_t first = row * kColumns + column;
    int32_t length = boundedLength(text, kColumns * kRows - first);
    storeText(first, text, length);
    return length;
}

int mon_line(int32_t column, int32_t row, const char* text) {
    if (!onScreen(column, row)) return -1;
    int32_t first = row * kColumns + column;
    int32_t room = kColumns - column;
    int32_t length = boundedLength(text, room);
    storeText(first, text, length);
    fillCells(first + length, ' ', room - length);
    return room;
}

int mon_box(int32_t left, int32_t top, int32_t right, int32_t bottom, const FrameStyle* style) {
    for (int32_t row = top; row <= bottom; ++row)
        for (int32_t column = left; column <= right; ++column) putCell(column, row, -1, uint8_t(attribute));
    putCell(left, top, style->topLeft, uint8_t(attribute));
    putCell(right, top, style->topRight, uint8_t(attribute));
    putCell(left, bottom, style->bottomLeft, uint8_t(attribute));
    putCell(right, bottom, style->bottomRight, uint8_t(attribute));
    for (int32_t column = left + 1; column < right; ++column) {
        putCell(column, top, style->horizontal, uint8_t(attribute));
        putCell(column, bottom, style->horizontal, uint8_t(attribute));
    }
    for (int32_t row = top + 1; row < bottom; ++row) {
        putCell(left, row, style->vertical, uint8_t(attribute));
        for (int32_t column = left + 1; column < right; ++column) putCell(column, row, ' ', uint8_t(attribute));
        putCell(right, row, style->vertical, uint8_t(attribute));
    }
    if (style->shadow == 1) {
        for (int32_t row = top + 1; row <= bottom; ++row) {
            putCell(right + 1, row, -1, kShadow);
            putCell(right + 2, row, -1, kShadow);
        }
        for (int32_t column = left + 2; column <= right + 2; ++column) putCell(column, bottom + 1, -1, kShadow);
    }
    return 0;
}

int32_t mon_setForeground(int32_t colour) {
    int32_t previous = foreground;
    foreground = colour;
    attribute = background * 16 + foreground;
    return previous;
}

int32_t mon_setBackground(int32_t colour) {
    int32_t previous = background;
    background = colour;
    attribute = background * 16 + foreground;
    return previous;
}

int32_t mon_setAttribute(int32_t value) {
    int32_t previous = attribute;
    attribute = value;
    return previous;
}

void mon_scroll(int32_t top, int32_t bottom, int32_t count) {
    // A band off the screen, or a count that is negative or larger than the
    // band, would copy outside the screen: nothing is done.
    if (top < 0 || bottom >= kRows || top > bottom || count < 0 || count > bottom - top + 1) return;
    uint8_t* cells = screen();
    mem_copy(cells + top * kRowBytes, cells + (top + count) * kRowBytes,
             uint32_t((bottom - top - count + 1) * kRowBytes));
    memset(cells + (bottom - count + 1) * kRowBytes, 0, size_t(count * kRowBytes));
}

void mon_message(const char* text) {
    int32_t savedForeground = foreground;
    int32_t savedBackground = background;
    mon_setForeground(14);
    mon_setBackground(4);
    int32_t length = int32_t(strlen(text));
    if (length < 67) {
        mon_box(38 - length / 2, 10, length / 2 + 42, 14, &mon_frameStyles[0]);
        mon_print(40 - length / 2, 12, text);
    }
    dos_putchar(7);
    dos_flushStdout();  // the bell sounds before the wait
    dos_getch();
    mon_setForeground(savedForeground);
    mon_setBackground(savedBackground);
}

// The field is blanked in the monitor's coordinates and the cursor placed
// with the BIOS's, both counting from 0: they meet on the colour screen,
// where the console echoes.
int mon_input(int32_t column, int32_t row, char* buffer, int32_t length) {
    if (!onScreen(column, row) || length < 0) return -1;
    uint16_t savedShape = cursorShape();
    dos_flushStdout();
    setCursorPosition(column, row);
    setCursorShape(0x0607);
    fillCells(row * kColumns + column, ' ', length);
    // A present text longer than the field (or unterminated) is taken only
    // up to the field's length, so the editor never runs past the buffer.
    int32_t i = boundedLength(buffer, length);
    dos_printf("%.*s", int(i), buffer);
    for (;;) {
        dos_flushStdout();
        int key = dos_getch();
        if (key == 0) {
            dos_getch();
        } else if (key == 8) {
            --i;
            dos_printf("\b \b");
            if (i < 0) {
                i = 0;
                dos_flushStdout();
                setCursorPosition(column, row);
            }
        } else if (key == 13) {
            buffer[i] = 0;
            setCursorShape(savedShape);
            return 0;
        } else if (key == 27) {
            setCursorShape(savedShape);
            return -1;
        } else if (i < length) {
            dos_putchar(key);
            buffer[i] = char(key);
            ++i;
        }
    }
}

void mon_banner(void) {
    mon_useHercules();
    mon_clear();
    mon_setAttribute(0x70);
    mon_print(0, 0, kBanner);
    mon_setAttribute(0x07);
}

void* mem_copy(void* destination, const void* source, uint32_t count) {
    uint8_t* to = static_cast<uint8_t*>(destination);
    const uint8_t* from = static_cast<const uint8_t*>(source);
    // Only a destination that starts inside the source, above its first
    // byte, reads bytes the copy itself has written; anywhere else the
    // forward copy leaves what memmove leaves.
    uintptr_t distance = reinterpret_cast<uintptr_t>(to) - reinterpret_cast<uintptr_t>(from);
    if (distance == 0 || distance >= count) return memmove(destination, source, count);
    for (uint32_t words = count / 4; words > 0; --words, to += 4, from += 4) {
        uint32_t word;
        memcpy(&word, from, 4);
        memcpy(to, &word, 4);
    }
    for (uint32_t rest = count % 4; rest > 0; --rest) *to++ = *from++;
    return destination;
}
