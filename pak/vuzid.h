// The pak archive qb7inv.pak: its directory is read once at start-up, then
// files are loaded one at a time, whole, into blocks the caller owns.  A
// name the directory does not list is read from the disk instead.  Results
// are small positive codes, 0 for success.
#pragma once

#include <cstdint>

// One directory record of the archive, 40 bytes as stored (little-endian).
struct PakEntry {
    char name[32];      // as the program asks for it, e.g. "data\\fuente.fnt"; NUL inside
    uint32_t offset;    // first byte of the file, from the start of the archive
    uint32_t size;      // length in bytes
};
static_assert(sizeof(PakEntry) == 40);

// A loaded file: a tracked block owned by the caller until pak_release.
struct PakFile {
    uint8_t* data;
    int32_t size;
};

constexpr uint8_t PAK_VERSION = 0x2B;
constexpr int32_t PAK_DIRECTORY_OFFSET = 100;

// 0 directory read; 1 no memory; 3 the archive cannot be opened or does not
// hold its whole directory; 4 it lists no files.  A wrong version byte
// prints a message and ends the program with status 1.  Null forgets any
// archive.
int pak_open(const char* name);
// 0 loaded; 1 no memory (a file of 0 bytes included); 2 not in the archive
// and not on disk; 3 listed, but the archive cannot be opened or does not
// hold the entry's bytes.
int pak_load(const char* name, PakFile* file);
void pak_release(PakFile file);
void pak_close(void);
void pak_debugOn(void);
void pak_debugOff(void);
