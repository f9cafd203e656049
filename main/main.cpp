// The intro's main routine: the command line, the language menu, loading,
// then the show.
#include <cstdlib>

#include "debug/monitor.h"
#include "main/captions.h"
#include "main/exit.h"
#include "main/intro.h"
#include "main/music.h"
#include "main/show.h"
#include "pc/dos.h"

namespace {

char lowerLetter(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// Compares ignoring the case of the letters A to Z; `count` characters, or
// the whole texts when count is negative.
bool sameLetters(const char* text, const char* option, int count) {
    for (int i = 0; count < 0 || i < count; ++i) {
        if (lowerLetter(text[i]) != lowerLetter(option[i])) return false;
        if (text[i] == 0) return true;
    }
    return true;
}

// The language menu: only the keys 1 to 4 answer it.
void chooseLanguage(void) {
    dos_printf("\n\t1.- Euskara\n\t2.- Castellano\n\t3.- Fran\x87" "aise\n\t4.- English\n\n");  // ç
    int key;
    do key = dos_getch();
    while (key < '1' || key > '4');
    language = key - '1';
}

}  // namespace

int dos_main(int argc, char** argv) {
    captions_announce();
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        if (sameLetters(argument, "-l", 2)) {
            // atoi's reading (blanks, a sign, digits; none gives 0), without
            // its overflow: a number too large for it is out of range too.
            long chosen = strtol(argument + 2, nullptr, 10);
            language = chosen >= 0 && chosen <= 3 ? int32_t(chosen) : -1;
        } else if (sameLetters(argument, "-c", -1)) {
            manualSoundSetup = 1;
        } else if (sameLetters(argument, "-e", -1)) {
            noEmulationQuery = 1;
        } else {
            intro_help();
            return 0;
        }
    }
    if (language == -1) chooseLanguage();

    if (intro_load() != 0) {
        dos_printf("An error ocurred initializing or loading data.\n");
        return -1;
    }
    captions_give(kModuleName, language);
    const int shown = show_run();
    captions_end();
    // The keys pressed during the show must not reach DOS.
    while (dos_kbhit()) dos_getch();
    music_stop();
    intro_exit();
    mon_useHercules();
    mon_print(1, 10, "Hobrin, como no apagues la h\x82rcules en 5 segundos");  // é
    mon_print(1, 11, "te va a reventar la pantalla!!! ;)");
    mon_print(1, 13, "Buscad la pantalla secreta para ver el engine 3D");
    // A show cut short by its music has not shown what it should have.
    return shown == 0 ? 0 : 3;
}
