// A DOS program that drives the tracked allocator from its command line,
// so that each case starts from the allocator's state at program start:
//   log          ZMT_debugOn
//   init         ZMT_init
//   take:N       ZMT_malloc(N) from "bitmap\bitmap", line 100 + the call's number
//   free:K       ZMT_free of the K-th take's block from "pak\vuzid", line 200 + K
//   fill:N       N takes of one byte from "font\font01" line 7, each freed at once
//   stranger     ZMT_free of a block the allocator never gave, "main\intro" line 300
//   lines        prints "on lines" if every block taken so far starts on a
//                multiple of ZMT_BLOCK_ALIGNMENT, else "off lines"
//   report       ZMT_report
// At the end the probe hands whatever it still holds to the heap itself, so
// that the leak checker sees only what the allocator loses.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "pc/dos.h"
#include "zmt/zmt.h"

int dos_main(int argc, char** argv) {
    std::vector<void*> taken;
    std::vector<bool> given;
    for (int i = 1; i < argc; ++i) {
        const char* step = argv[i];
        if (strcmp(step, "log") == 0) {
            ZMT_debugOn();
        } else if (strcmp(step, "init") == 0) {
            ZMT_init();
        } else if (strncmp(step, "take:", 5) == 0) {
            taken.push_back(ZMT_malloc(atoi(step + 5), "bitmap\\bitmap", int32_t(100 + taken.size())));
            given.push_back(false);
        } else if (strncmp(step, "free:", 5) == 0) {
            size_t k = size_t(atoi(step + 5));
            ZMT_free(taken.at(k), "pak\\vuzid", int32_t(200 + k));
            given.at(k) = true;
        } else if (strncmp(step, "fill:", 5) == 0) {
            for (int n = atoi(step + 5); n > 0; --n) ZMT_free(ZMT_malloc(1, "font\\font01", 7), "font\\font01", 8);
        } else if (strcmp(step, "stranger") == 0) {
            ZMT_free(malloc(16), "main\\intro", 300);
        } else if (strcmp(step, "lines") == 0) {
            bool on = true;
            for (void* block : taken) on = on && reinterpret_cast<uintptr_t>(block) % ZMT_BLOCK_ALIGNMENT == 0;
            dos_printf(on ? "on lines\n" : "off lines\n");
        } else if (strcmp(step, "report") == 0) {
            ZMT_report();
        } else {
            return 2;
        }
    }
    for (size_t k = 0; k < taken.size(); ++k)
        if (!given[k]) free(taken[k]);
    return 0;
}
