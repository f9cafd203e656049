// mkpak's archive reader: the input is an archive, read and checked as
// mkpak list and extract read it; the bytes of every entry it lists are
// then taken out as extract takes them, each whole.
#include <string>

#include "fuzz/fuzz_pc.h"
#include "tools/mkpak/archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzz_putFile("qb7inv.pak", data, size);
    std::string bytes, problem;
    if (auto entries = mkpak_readArchive(path, &bytes, &problem))
        for (const Entry& entry : *entries)
            if (bytes.substr(entry.offset, entry.size).size() != entry.size)
                __builtin_trap();  // an entry cut short passed the checks
    return 0;
}
