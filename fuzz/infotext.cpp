// infotext's source reader: the input is an information file's source,
// read and converted as infotext does before it writes its outputs.
#include <string>

#include "fuzz/fuzz_pc.h"
#include "tools/infotext/source.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzz_putFile("qb7_eng.txt", data, size);
    std::string text, fault;
    infotext_read(path.c_str(), &text, &fault);
    return 0;
}
