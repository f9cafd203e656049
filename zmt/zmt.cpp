// The tracked allocator: a fixed table of 5000 slots beside the ordinary
// heap.  Slots are handed out in order and never reused, so a run tracks
// its first 5000 successful allocations; later ones go on untracked.
#include "zmt/zmt.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "debug/debug.h"
#include "pc/dos.h"

namespace {

constexpr int32_t kSlots = 5000;
const char kSourcePath[] = "zmt\\zmt";
const char kTag[] = "ZMT";

struct Block {
    void* pointer;     // null: the slot is empty
    const char* file;  // the caller's constant text, not copied
    int32_t line;
    int32_t size;
};

Block blocks[kSlots];
int32_t usedSlots = 0;
int32_t blockCount = 0;
int32_t bytesInUse = 0;
int32_t maximumInUse = 0;
int32_t zmtLogFlag = 0;
char message[200];

void logMessage(int32_t line) {
    if (zmtLogFlag & 1) debug_log(kTag, kSourcePath, line, message);
}

// As under the DOS run time, a request for no bytes gets nothing.  (The
// heap's own blocks of a frame's size sit 16 bytes past a line, where every
// 512-bit load of a frame spans two lines: the crossfade took twice as
// long.)
void* takeBlock(int32_t size) {
    void* pointer = nullptr;
    if (size > 0 && posix_memalign(&pointer, ZMT_BLOCK_ALIGNMENT, size_t(size)) != 0) return nullptr;
    return pointer;
}

}  // namespace

void ZMT_init(void) { memset(blocks, 0, sizeof blocks); }

void* ZMT_malloc(int32_t size, const char* file, int32_t line) {
    if (usedSlots == kSlots) {
        if (zmtLogFlag & 1)
            debug_log(kTag, kSourcePath, __LINE__, "We have reached the block limit! not tracing this malloc!");
        return takeBlock(size);
    }
    void* pointer = takeBlock(size);
    blocks[usedSlots] = {pointer, file, line, size};
    if (!pointer) {
        snprintf(message, sizeof message, "ZMT_malloc: fallo al coger %d bytes en %s (linea %d)", int(size), file,
                 int(line));
        logMessage(__LINE__);
        return nullptr;
    }
    ++usedSlots;
    ++blockCount;
    bytesInUse += size;
    if (bytesInUse > maximumInUse) maximumInUse = bytesInUse;
    snprintf(message, sizeof message, "ZMT_malloc: se cogieron %d bytes en %s (linea %d) indice %d", int(size), file,
             int(line), int(usedSlots));
    logMessage(__LINE__);
    return pointer;
}

void ZMT_free(void* pointer, const char* file, int32_t line) {
    int32_t slot = 0;
    while (slot < usedSlots && (!pointer || blocks[slot].pointer != pointer)) ++slot;
    if (slot == usedSlots) {
        snprintf(message, sizeof message, "ZMT_free: se intento liberar bloque invalido en %s (linea %d)", file,
                 int(line));
        logMessage(__LINE__);
    } else {
        blocks[slot].pointer = nullptr;
        --blockCount;
        bytesInUse -= blocks[slot].size;
        snprintf(message, sizeof message, "ZMT_free: liberado bloque en %s (linea %d)", file, int(line));
        logMessage(__LINE__);
    }
    // Untracked blocks, taken past the table's end, are released here too.
    free(pointer);
}

void ZMT_report(void) {
    int32_t recount = 0;
    for (int32_t slot = 0; slot < usedSlots; ++slot) {
        const Block& block = blocks[slot];
        if (!block.pointer) continue;
        ++recount;
        snprintf(message, sizeof message, "Unfreed memory block at %s line %d (%d bytes)", block.file,
                 int(block.line), int(block.size));
        logMessage(__LINE__);
        dos_printf("%s\n", message);
    }
    if (recount == blockCount) {
        dos_printf("%d memory blocks not freed (%d bytes).\n", int(recount), int(bytesInUse));
        if (zmtLogFlag & 1) {
            debug_logValue(kTag, kSourcePath, __LINE__, "Memory blocks not freed: ", recount);
            debug_logValue(kTag, kSourcePath, __LINE__, "        bytes not freed: ", bytesInUse);
        }
    } else if (zmtLogFlag & 1) {
        debug_log(kTag, kSourcePath, __LINE__, "WARNING! Internal inconsistency!!!");
        debug_logValue(kTag, kSourcePath, __LINE__, "\tblock_count = ", blockCount);
        debug_logValue(kTag, kSourcePath, __LINE__, "\t  (re)count = ", recount);
    }
    if (zmtLogFlag & 1) debug_logValue(kTag, kSourcePath, __LINE__, "Max memory used: ", maximumInUse);
}

void ZMT_debugOn(void) { zmtLogFlag = 1; }
