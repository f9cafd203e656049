// The texts that depend on the chosen language: one row per Language
// (0 Euskara, 1 Castellano, 2 Français, 3 English), code page 437.
#pragma once

// Printed with printf during loading; entry 2 takes the kernel version
// (%s); entry 7 is the emulation question.
extern const char* const loadingTexts[4][8];
// Drawn with the bitmap font: the title's three lines, the particle
// field's fifteen words, the eleven information lines (entry 10 the web
// address).
extern const char* const titleTexts[4][3];
extern const char* const featureWords[4][15];
extern const char* const infoTexts[4][11];
// Printed with printf after the show: title, credit lines, farewell.
extern const char* const closingTexts[4][9];
