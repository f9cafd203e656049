// Files in memory for the TGA reader.
#include "bitmap/xfile.h"

#include <cstdio>

#include "debug/monitor.h"
#include "pak/vuzid.h"
#include "pc/dos.h"
#include "zmt/zmt.h"

static const char* const SOURCE = "bitmap\\xfile";

// The record is emptied before anything can fail, so after an error data is null and xfile_release
// has nothing to free.
int xfile_load(XFile* file, const char* name, int source)
{
    *file = XFile{nullptr, 0, 0, source};
    if (source == 1) {
        DosFile* disk = dos_fopen(name, "rb");
        if (!disk)
            return -2;
        dos_fseek(disk, 0, SEEK_END);
        long length = dos_ftell(disk);
        dos_fseek(disk, 0, SEEK_SET);
        // An empty file, a failed dos_ftell or a length beyond 32 bits leaves data null, which
        // ends as -4.
        if (length > 0 && length <= INT32_MAX)
            file->data = static_cast<uint8_t*>(ZMT_malloc(int32_t(length), SOURCE, __LINE__));
        if (file->data) {
            file->size = int32_t(length);
            // A short read gives the buffer back, so the final test returns -4 too.
            if (dos_fread(file->data, 1, size_t(length), disk) != size_t(length))
                xfile_release(file);
        }
        dos_fclose(disk);
    } else if (source == 2) {
        PakFile pak;
        if (pak_load(name, &pak) != 0)
            return -7;
        // The record takes over the pak buffer; xfile_release returns it through pak_release.
        file->data = pak.data;
        file->size = pak.size;
    } else {
        return -5;
    }
    return file->data ? 0 : -4;
}

bool xfile_read(XFile* file, void* destination, int32_t count)
{
    // Subtracting avoids overflow in position + count: size 100 at position 90 allows 10 bytes,
    // not 11.
    if (count < 0 || count > file->size - file->position)
        return false;
    mem_copy(destination, file->data + file->position, uint32_t(count));
    file->position += count;
    return true;
}

void xfile_release(XFile* file)
{
    if (file->data) {
        if (file->source == 2)
            pak_release(PakFile{file->data, file->size});
        else
            ZMT_free(file->data, SOURCE, __LINE__);
    }
    file->data = nullptr;
    file->size = 0;
    file->position = 0;
}
