// The stand-in PC of the fuzz targets.
#include "fuzz/fuzz_pc.h"

#include <cstdlib>
#include <filesystem>

#include "pc/machine.h"
#include "tests/support/run_program.h"

const std::string& fuzz_dosDir(void) {
    static const std::string dir = [] {
        std::string made = make_temp_dir("fuzz-dos");
        setenv("PC_CLOCK", "virtual", 1);
        setenv("PC_DISPLAY", "none", 1);
        setenv("PC_DOSDIR", made.c_str(), 1);
        for (const char* setting : {"PC_KEYS", "PC_DUMP", "PC_SHOT", "PC_WAV", "PC_CARD", "PC_MONO"})
            unsetenv(setting);
        machine_start();
        return made;
    }();
    return dir;
}

std::string fuzz_putFile(const char* dosName, const uint8_t* data, size_t size) {
    std::string path = fuzz_dosDir() + "/";
    for (const char* c = dosName; *c; ++c) path += *c == '\\' ? '/' : *c;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    write_file(path, std::string(reinterpret_cast<const char*>(data), size));
    return path;
}
