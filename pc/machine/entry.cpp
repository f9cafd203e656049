// The host's main(): powers the stand-in PC on, runs the DOS program and
// ends the run with its exit status.
#include "pc/machine/machine.h"

int main(int argc, char** argv) {
    machine_start();
    int status = dos_main(argc, argv);
    machine_end(status, false);
}
