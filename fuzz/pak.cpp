// The pak archive reader: the input is qb7inv.pak; once its directory is
// read, every entry it lists is loaded by its name.
#include <cstring>

#include "fuzz/fuzz_pc.h"
#include "pak/vuzid.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Another version byte ends the program with its message, as it should.
    if (size > 0 && data[0] != PAK_VERSION)
        return 0;
    static const char name[] = "qb7inv.pak";
    fuzz_putDosFile(name, data, size);
    if (pak_open(name) == 0) {
        // The names as the directory holds them; a name of all 32 bytes
        // gets its end from the copy.
        uint16_t count = uint16_t(data[1] | data[2] << 8);
        for (uint16_t i = 0; i < count; ++i) {
            char entry[sizeof(PakEntry::name) + 1] = {};
            std::memcpy(entry, data + PAK_DIRECTORY_OFFSET + i * sizeof(PakEntry), sizeof(PakEntry::name));
            PakFile file;
            if (pak_load(entry, &file) == 0)
                pak_release(file);
        }
        pak_close();
    }
    pak_open(nullptr);
    return 0;
}
