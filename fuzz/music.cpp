// The music kit's checks of a module: the input is data\qb7inv.it, loaded as
// the intro loads it (through the archive reader, no archive open: from the
// disk) and freed.  What passes the kit's own checks goes on to libxmp,
// Debian's library, which is not built for fuzzing: only the kit's side
// steers the search.
#include "fuzz/fuzz_pc.h"
#include "main/music.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* name = "data\\qb7inv.it";
    fuzz_putDosFile(name, data, size);
    if (music_load(name) == 0)
        music_stop();
    return 0;
}
