// The debug monitor: direct writes into an 80 x 25 text screen, by default
// the colour text memory at B8000h, or the monochrome adapter's at B0000h
// that keeps showing text while the VGA is in a graphics mode.  Each cell
// is the character (code page 437) then its attribute, background * 16 +
// foreground.  Rows 0 (banner), 1-4 (music position, title), 10-13
// (closing messages) and 15-24 (the debug log's echo) are taken by the
// intro.
#pragma once

#include <cstdint>

// A frame's characters: four corners, the horizontal and the vertical
// line, then shadow (1 = draw a shadow under and right of the box).
struct FrameStyle {
    uint8_t topLeft, topRight, bottomLeft, bottomRight;
    uint8_t horizontal, vertical;
    uint8_t shadow;
};

// 0 single line with shadow, 1 single line without, 2 double line with.
extern const FrameStyle mon_frameStyles[3];

void mon_useHercules(void);
void mon_useColour(void);

// Every cell becomes a blank with attribute 07h, whatever the attribute.
void mon_clear(void);
// Writes the text from (column, row) with the current attribute, running
// on into the next row past column 79; characters written, or -1 when the
// position is outside the screen.
int mon_print(int32_t column, int32_t row, const char* text);
// Writes the text from (column, row) up to column 79, then blanks the rest
// of the row; cells written (80 - column).
int mon_line(int32_t column, int32_t row, const char* text);
// Frame over columns left..right and rows top..bottom inclusive; 0.
int mon_box(int32_t left, int32_t top, int32_t right, int32_t bottom, const FrameStyle* style);

// Each returns the previous value.  Foreground and background recompute
// the attribute from both; mon_setAttribute leaves the stored colours.
int32_t mon_setForeground(int32_t colour);
int32_t mon_setBackground(int32_t colour);
int32_t mon_setAttribute(int32_t attribute);

// Moves rows top + count .. bottom up by count rows and fills the freed
// rows at the bottom of the band with zero bytes.
void mon_scroll(int32_t top, int32_t bottom, int32_t count);
// A centred yellow-on-red box with the text, a bell, and a wait for a key.
void mon_message(const char* text);
// Line editor on the console at (column, row) for at most `length`
// characters into `buffer` (length + 1 bytes): 0 after Enter (buffer
// terminated), -1 after Esc or for a position outside the screen.
int mon_input(int32_t column, int32_t row, char* buffer, int32_t length);
// Clears the monochrome screen and writes the reverse-video banner on row 0.
void mon_banner(void);

// Forward copy, four bytes at a time, then the rest; overlapping areas are
// right only when the destination lies below the source (above it, the
// source's first bytes repeat as a forward copy leaves them).  Returns the
// destination.
void* mem_copy(void* destination, const void* source, uint32_t count);
