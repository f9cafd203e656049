// tga_load: the input is a TGA file in the DOS folder, read from the disk
// and through the archive reader (no archive open: from the disk).
#include "bitmap/file_tga.h"
#include "fuzz/fuzz_pc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* name = "shot.tga";
    fuzz_putDosFile(name, data, size);
    for (int source : {1, 2}) {
        Bitmap bitmap{};
        if (tga_load(&bitmap, name, source) == 0)
            bitmap_free(&bitmap);
    }
    return 0;
}
