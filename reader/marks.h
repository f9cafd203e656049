// The marks the counting reads a piece of text by: a bit for each byte
// (byte i's is bit i % 8 of mark byte i / 8), at the bytes that stop a
// plain run: those below 0Eh, among them the line ends and tab (the others
// take a cell as any character does), and the colour codes.
#pragma once

#include <cstddef>
#include <cstdint>

// How far the marking reads and marks past the text's end, whole vectors of
// the widest target: the text and the marks reach so far past it (those
// marks are stale).
constexpr size_t kMarksReach = 256;

// Marks text[0, length) in the form the loops use now (bitmap/lanes.h).
void marks_make(const uint8_t* text, size_t length, uint8_t* stops);

// The plain form, a block of 32 bytes at a time, which every vector form
// is held to.
void marks_makePlain(const uint8_t* text, size_t length, uint8_t* stops);
