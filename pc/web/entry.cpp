// The page's main(): as the host's, after refusing the settings that mean
// nothing in a page.
#include "pc/machine/machine.h"
#include "pc/web/page.h"


int main(int argc, char** argv) {
    page_refuseSettings();
    files_onOpen(page_waitForFile);
    machine_start();
    int status = dos_main(argc, argv);
    machine_end(status, false);
}
