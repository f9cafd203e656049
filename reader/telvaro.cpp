// telvaro: the party's information-file reader.  Asks for a language, shows
// that language's file and leaves the screen as it found it.
#include "reader/viewer.h"

namespace {

// Menu keys '1' to '4', in menu order.
const char* const kInfoFiles[4] = {"qb7_eus.txt", "qb7_esp.txt", "qb7_fra.txt", "qb7_eng.txt"};

constexpr uint32_t kScreenBytes = 4000;

uint8_t videoMode(void) {
    REGS regs = {};
    regs.h.ah = 0x0F;
    int386(0x10, &regs, &regs);
    return regs.h.al;
}

void setVideoMode(uint8_t mode) {
    REGS regs = {};
    regs.h.ah = 0x00;
    regs.h.al = mode;
    int386(0x10, &regs, &regs);
}

}  // namespace

int dos_main(int, char**) {
    dos_unbufferStdout();
    uint8_t startMode = videoMode();
    setVideoMode(3);
    dos_printf("\n\n\t1.- Euskara\n\t2.- Castellano\n\t3.- Fran\x87"  // "ç"
               "aise\n\t4.- English\n");
    int key;
    do key = dos_getch();
    while (key < '1' || key > '4');

    ViewerSettings settings = {kInfoFiles[key - '1'], 1, 24, 0, -1};
    int result = viewer_run(&settings);

    uint8_t* screen = pc_linear(kTextMemory, kScreenBytes);
    for (uint32_t at = 0; at < kScreenBytes; at += 2) {
        screen[at] = ' ';
        screen[at + 1] = kPlainAttribute;
    }
    setVideoMode(startMode);
    video_setCursor(0, 0);
    // A file that is not there is a failure, told on the cleared screen.
    if (result == kViewerNoFile) dos_printf("No se puede abrir %s.\n", settings.fileName);
    dos_printf("See you at Borvint Party 7!\n");
    return result == kViewerNoFile ? 1 : 0;
}
