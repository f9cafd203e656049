// Start and end of a run and the host's signals.
#include <signal.h>
#include <unistd.h>

#include <cstdlib>

#include "pc/machine/machine.h"
#include "pc/machine/output.h"

namespace {

volatile sig_atomic_t pendingSignal = 0;
bool ending = false;  // machine_end has begun
bool outputFailed = false;
void (*closeMusic)(void) = nullptr;  // the music kit's, once it is open

void onSignal(int number) {
    // A second signal before the first could be served ends at once, the
    // terminal given back all the same.
    if (pendingSignal) {
        term_restore();
        _exit(128 + number);
    }
    pendingSignal = number;
}

}  // namespace

void machine_start(void) {
    settings_checkNames();
    output_start();
    // A reader of standard output that goes away (`| head`) costs the rest
    // of the text, not the run and the files it was asked for.
    signal(SIGPIPE, SIG_IGN);
    clock_start();
    files_start();
    dump_start();
    display_start();
    keyboard_start();
    input_start();
    vga_start();
    bios_start();
    svga_start();
    dpmihost_start();
    dos_start();
    console_start();
    dump_checkFolder();
    video_start();
    if (display_open() != 0) {
        video_discard();
        _exit(2);
    }

    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    for (int number : {SIGINT, SIGTERM, SIGHUP}) sigaction(number, &action, nullptr);
}

// Called from machine_service: a signal ends the run as dos_exit would,
// with the shell's status for it.
void machine_checkSignals(void) {
    if (pendingSignal && !ending) machine_end(128 + pendingSignal, true);
}

void machine_outputFailed(void) { outputFailed = true; }

void machine_onEndCloseMusic(void (*close)(void)) { closeMusic = close; }

void machine_end(int status, bool unwinding) {
    if (ending) _exit(status & 0xFF);  // something below ended the run again
    ending = true;
    // The last refresh's picture holds what the program did at its moment.
    machine_scanOut();
    dos_flushStdout();
    // After the program's own words on its failure; a file it missed may be
    // why.  Not for a signal or a failed output (3), which say their own.
    if ((status & 0xFF) != 0 && (status & 0xFF) != 3 && !pendingSignal) files_tellUnopened();
    files_closeAll();
    dump_write();
    shot_reportMissed();
    if (closeMusic) closeMusic();  // the WAV file finished under its name
    video_close(!pendingSignal);
    if (outputFailed && (status & 0xFF) == 0) status = 3;
    display_close(status & 0xFF);
    fflush(nullptr);
    if (unwinding) _exit(status & 0xFF);
    exit(status & 0xFF);
}

void dos_exit(int status) { machine_end(status, true); }
