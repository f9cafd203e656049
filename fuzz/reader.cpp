// The information-file reader: the input is qb7_eng.txt, opened, counted
// and indexed as telvaro does before it shows the file, then every block of
// rows is rendered and the viewer closes as at Esc.
#include "fuzz/fuzz_pc.h"
#include "reader/viewer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const char name[] = "qb7_eng.txt";
    fuzz_putDosFile(name, data, size);
    // The settings that the program's menu hands over.
    viewerSettings = {name, 1, 24, 0, -1};
    textRows = int16_t(viewerSettings.lastScreenRow - viewerSettings.firstScreenRow + 1);
    if (viewer_open(name) != 0)
        return 0;
    viewerSettings.endOffset = fileSize;
    if (viewer_reserveBuffer() != 0 || viewer_countRows() != 0)
        return 0;  // both give back what they took
    viewer_hookKeyboard();
    for (int32_t block = 0; block < indexEntries; ++block)
        viewer_renderBlock(uint16_t(block));
    viewer_close();
    return 0;
}
