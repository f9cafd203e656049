// The folder and the stand-in PC of the fuzz targets.
#include "fuzz/fuzz_pc.h"

#include <cstdlib>
#include <filesystem>

#include "pc/machine/machine.h"
#include "tests/support/run_program.h"

namespace {

// Removed when the target ends.
const std::string& folder() {
    // Made on the first call and kept, so each input of a run overwrites the last in one folder.
    static const std::string made = make_temp_dir("fuzz");
    return made;
}

void startMachine() {
    static const bool started = [] {
        setenv("PC_CLOCK", "virtual", 1);
        setenv("PC_DISPLAY", "none", 1);
        setenv("PC_DOSDIR", folder().c_str(), 1);
        // Cleared so that values inherited from the calling shell don't reach the machine.
        for (const char* setting : {"PC_KEYS", "PC_DUMP", "PC_SHOT", "PC_WAV", "PC_CARD", "PC_MONO"})
            unsetenv(setting);
        machine_start();
        return true;
    }();
    (void)started;
}

}  // namespace

std::string fuzz_putFile(const char* name, const uint8_t* data, size_t size) {
    std::string path = folder() + "/";
    // The host wants forward slashes: "data\\foto1.pcx" becomes data/foto1.pcx under the folder.
    for (const char* c = name; *c; ++c) path += *c == '\\' ? '/' : *c;
    // Has to come before the write, since opening a file for output makes no folders.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    write_file(path, std::string(reinterpret_cast<const char*>(data), size));
    return path;
}

std::string fuzz_putDosFile(const char* dosName, const uint8_t* data, size_t size) {
    startMachine();
    return fuzz_putFile(dosName, data, size);
}
