// The PCX reader: 256-colour pictures (8 bits, 1 plane, palette behind a
// marker byte 12 at the end) and true-colour pictures (8 bits, 3 planes),
// run-length encoded, version 5.  Source 1 reads the disk, source 2 goes
// through pak_load.  Every entry point takes an empty Bitmap.
#pragma once

#include "bitmap/bitmap.h"

// Results of every entry point:
//  0 loaded
// -1 neither 8 bits x 1 plane nor 8 bits x 3 planes, or no memory
// -2 source 1: the file cannot be opened
// -3 the picture data cannot be decoded: no palette marker, or the data
//    ends before the last scan line or runs into the palette
// -4 the file's depth is not the one the entry point converts
// -5 source other than 1 or 2
// -6 header check failed (also a file shorter than its header)
// -7 source 2: pak_load failed
constexpr int PCX_SOURCE_DISK = 1;
constexpr int PCX_SOURCE_PAK = 2;

// As stored: bpp 8 with a palette reduced to 0-63, or bpp 32.
int pcx_read(Bitmap* bitmap, const char* name, int source);
// A 256-colour picture at 16 (5:6:5), 15 (5:5:5) or 32 bits, no palette.
int pcx_load(Bitmap* bitmap, const char* name, int source);
int pcx_load15(Bitmap* bitmap, const char* name, int source);
int pcx_load32(Bitmap* bitmap, const char* name, int source);
// A true-colour picture packed into 15 bits.
int pcx_load24to15(Bitmap* bitmap, const char* name, int source);
