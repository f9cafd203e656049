// The PCX reader: the input is data\foto1.pcx, read by each loader from the
// disk and through the archive reader (no archive open: from the disk into
// memory).
#include "bitmap/pcx6.h"
#include "fuzz/fuzz_pc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* name = "data\\foto1.pcx";
    fuzz_putDosFile(name, data, size);
    using Loader = int (*)(Bitmap*, const char*, int);
    for (Loader load : {pcx_read, pcx_load, pcx_load15, pcx_load32, pcx_load24to15}) {
        for (int source : {PCX_SOURCE_DISK, PCX_SOURCE_PAK}) {
            Bitmap bitmap{};
            if (load(&bitmap, name, source) == 0)
                bitmap_free(&bitmap);
        }
    }
    return 0;
}
