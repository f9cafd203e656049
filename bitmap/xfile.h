// A whole file in memory with a read cursor, for readers that parse a file
// from a buffer: source 1 reads the disk, source 2 goes through pak_load.
#pragma once

#include <cstdint>

struct XFile {
    uint8_t* data;      // the file's bytes; null when nothing is held
    int32_t size;
    int32_t position;   // the cursor
    int source;         // decides how the buffer is given back
};

// 0 loaded; -2 source 1: the file cannot be opened; -4 its contents cannot
// be taken into memory; -5 source other than 1 or 2; -7 source 2: pak_load
// failed.
int xfile_load(XFile* file, const char* name, int source);
// Copies `count` bytes at the cursor and moves it on; false, with nothing
// copied, when fewer than `count` bytes remain.
bool xfile_read(XFile* file, void* destination, int32_t count);
void xfile_release(XFile* file);
