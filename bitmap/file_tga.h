// Truevision TGA files: uncompressed true-colour writing (screenshots) and
// reading of colour-mapped (type 1), uncompressed (2) and run-length (10)
// files.  Rows are stored bottom row first.
#pragma once

#include "bitmap/bitmap.h"

// Writes the Bitmap as an uncompressed file: 15-bit pixels under depth 16
// (TGA's 5:5:5), 32-bit pixels as 24 bits, 8 and 16-bit pixels as they
// are.  0, or -2 when the file cannot be created.
int tga_save(const Bitmap* bitmap, const char* name);
// Reads depth 8 (type 1, bpp 8 with a palette of 8-bit values), 16 (bpp 15)
// or 24 (bpp 32).  0 loaded; -1 no memory; -2 source 1: the file cannot be
// opened; -3 depth or type not supported; -4 the file cannot be taken into
// memory, or its header, colour map or pixels do not fit it; -5 source
// other than 1 or 2; -7 source 2: pak_load failed.
int tga_load(Bitmap* bitmap, const char* name, int source);
