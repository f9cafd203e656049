// Screen dumps: the colour and monochrome text screens as UTF-8 text when
// the run ends.
#include <cstring>
#include <string>

#include "pc/machine/machine.h"
#include "pc/machine/output.h"

namespace {

const char* dumpDir = nullptr;  // PC_DUMP, null when unset
bool folderRefused = false;     // the folder for dumps and pictures cannot take files

// One line on standard error when the screen cannot be written whole.
void writeScreen(const std::string& path, uint32_t address) {
    const uint8_t* cells = machine_conventional() + address;
    std::string text;
    for (int row = 0; row < 25; ++row) {
        for (int column = 0; column < 80; ++column) text += cp437_toUtf8(cells[(row * 80 + column) * 2]);
        text += '\n';
    }
    if (int error = output_write(path.c_str(), text.data(), text.size())) {
        display_tell("PC_DUMP: cannot write %s: %s\n", path.c_str(), strerror(error));
        machine_outputFailed();
    }
}

}  // namespace

// Setting: PC_DUMP
// Values: a folder
// Default: unset (no dumps; pictures go to the current folder)
// The folder for what the run leaves to look at: at the end screen.txt and
// mono.txt, the colour (B8000h) and monochrome (B0000h) text screens as 25
// lines of 80 characters in UTF-8, and the PC_SHOT pictures. A folder that
// cannot take files (missing, not writable) is named in one line on
// standard error at the start; nothing is written there, and the run ends
// with status 3 where the program's own would be 0. A file that
// cannot be written whole is not left there (an older one of the name stays
// as it was) and costs one line on standard error naming it and why; the
// run ends with status 3 where the program's own would be 0.
void dump_start(void) { dumpDir = setting_text("PC_DUMP"); }

const char* machine_dumpDir(void) {
    if (folderRefused) return nullptr;
    return dumpDir ? dumpDir : ".";
}

void dump_checkFolder(void) {
    if (!dumpDir && !shot_wanted()) return;
    int error = output_folderTakesFiles(machine_dumpDir());
    if (error == 0) return;
    if (dumpDir)
        fprintf(stderr, "PC_DUMP: cannot write in %s: %s; no screens or pictures are written\n", dumpDir,
                strerror(error));
    else
        fprintf(stderr, "PC_SHOT: cannot write in the current folder: %s; no pictures are taken\n", strerror(error));
    folderRefused = true;
    dumpDir = nullptr;
    machine_outputFailed();
}

void dump_write(void) {
    if (!dumpDir) return;
    std::string folder = dumpDir;
    writeScreen(folder + "/screen.txt", kColourTextAddress);
    writeScreen(folder + "/mono.txt", kMonoTextAddress);
}
