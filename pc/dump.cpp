// Screen dumps: the colour and monochrome text screens as UTF-8 text when
// the run ends.
#include <string>

#include "pc/machine.h"

namespace {

const char* dumpDir = nullptr;  // PC_DUMP, null when unset

bool writeScreen(const std::string& path, uint32_t address) {
    FILE* out = fopen(path.c_str(), "wb");
    if (!out) return false;
    const uint8_t* cells = machine_conventional() + address;
    std::string text;
    for (int row = 0; row < 25; ++row) {
        for (int column = 0; column < 80; ++column) text += cp437_toUtf8(cells[(row * 80 + column) * 2]);
        text += '\n';
    }
    bool ok = fwrite(text.data(), 1, text.size(), out) == text.size();
    return fclose(out) == 0 && ok;
}

}  // namespace

// Setting: PC_DUMP
// Values: a folder
// Default: unset (no dumps; pictures go to the current folder)
// The folder for what the run leaves to look at: at the end screen.txt and
// mono.txt, the colour (B8000h) and monochrome (B0000h) text screens as 25
// lines of 80 characters in UTF-8, and the PC_SHOT pictures. A folder that
// cannot be written costs one line on standard error; the exit status is
// the program's.
void dump_start(void) { dumpDir = setting_text("PC_DUMP"); }

const char* machine_dumpDir(void) { return dumpDir ? dumpDir : "."; }

void dump_write(void) {
    if (!dumpDir) return;
    std::string folder = dumpDir;
    if (!writeScreen(folder + "/screen.txt", kColourTextAddress) ||
        !writeScreen(folder + "/mono.txt", kMonoTextAddress))
        fprintf(stderr, "PC_DUMP=%s: cannot write screen.txt and mono.txt there\n", dumpDir);
}
