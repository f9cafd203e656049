// The composer's score reader: the input is a score file, read as the
// composer reads the score it is given.
#include <string>

#include "fuzz/fuzz_pc.h"
#include "tools/composer/score.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzz_putFile("qb7inv.score", data, size);
    Score score;
    std::string fault;
    score_read(path.c_str(), &score, &fault);
    return 0;
}
