// A small DOS program for the stand-in PC's whole-run tests.  Each argument
// is a step, run in order:
//   print:TEXT    dos_printf of TEXT (\n \r \t \b \a \xHH understood)
//   eprint:TEXT   dos_eprintf of TEXT, escapes as for print
//   unbuffer      dos_unbufferStdout
//   getch         one key read without echo, printed as "key HH"
//   kbhit         one keyboard-status poll, printed as "hit N"
//   ms            the millisecond clock, printed as "ms N"
//   hook          installs a vector 09h handler that prints each byte it
//                 sees ("irq HH") and chains to the one before
//   wait:N        N retrace waits on port 3DAh
//   idle          int 2Fh 1680h (release the time slice), printed as
//                 "idle AL=HH"
//   leave:NAME    writes "left\n" to the DOS file NAME in text mode and
//                 leaves it open
//   read:NAME     prints the DOS file NAME's first line as "NAME: LINE",
//                 or "NAME: none" when it does not open
//   remove:NAME   removes the DOS file NAME
//   exit:N        dos_exit(N) from inside the program
//   return:N      dos_main returns N (the last step)
#include <cstdlib>
#include <cstring>
#include <string>

#include "pc/dos.h"

namespace {

InterruptHandler previousHandler = nullptr;

void recordingHandler(void) {
    dos_printf("irq %02X\n", inp(0x60));
    previousHandler();
}

std::string unescape(const char* text) {
    std::string out;
    for (const char* p = text; *p; ++p) {
        if (*p != '\\' || !p[1]) {
            out += *p;
            continue;
        }
        switch (*++p) {
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'b': out += '\b'; break;
        case 'a': out += '\a'; break;
        case 'x': out += char(strtol(std::string(p + 1, 2).c_str(), nullptr, 16)); p += 2; break;
        default: out += *p;
        }
    }
    return out;
}

void waitRetrace() {
    while (inp(0x3DA) & 8) {}
    while (!(inp(0x3DA) & 8)) {}
}

}  // namespace

int dos_main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const char* step = argv[i];
        const char* colon = strchr(step, ':');
        std::string name = colon ? std::string(step, colon) : std::string(step);
        const char* value = colon ? colon + 1 : "";
        if (name == "print") dos_printf("%s", unescape(value).c_str());
        else if (name == "eprint") dos_eprintf("%s", unescape(value).c_str());
        else if (name == "unbuffer") dos_unbufferStdout();
        else if (name == "getch") dos_printf("key %02X\n", dos_getch());
        else if (name == "kbhit") dos_printf("hit %d\n", dos_kbhit());
        else if (name == "ms") dos_printf("ms %u\n", dos_milliseconds());
        else if (name == "idle") {
            REGS regs = {};
            regs.w.ax = 0x1680;
            int386(0x2F, &regs, &regs);
            dos_printf("idle AL=%02X\n", regs.h.al);
        }
        else if (name == "hook") {
            previousHandler = dos_getvect(0x09);
            dos_setvect(0x09, recordingHandler);
        } else if (name == "wait") {
            for (int n = atoi(value); n > 0; --n) waitRetrace();
        } else if (name == "leave") {
            DosFile* file = dos_fopen(value, "w");
            if (file) dos_fprintf(file, "left\n");
        } else if (name == "read") {
            char line[256] = "none\n";
            if (DosFile* file = dos_fopen(value, "r")) {
                if (!dos_fgets(line, sizeof line, file)) line[0] = '\0';
                dos_fclose(file);
            }
            dos_printf("%s: %s", value, line);
        } else if (name == "remove") dos_remove(value);
        else if (name == "exit") dos_exit(atoi(value));
        else if (name == "return") return atoi(value);
    }
    return 0;
}
