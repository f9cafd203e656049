// infotext SOURCE OUTPUT...
//
// Turns an information file's source (UTF-8, one text line per line) into
// the enriched text the reader shows: code page 437 bytes, every line ended
// with CR LF, and each colour mark written as byte AAh followed by the
// attribute in three decimal digits.  Every OUTPUT gets the same bytes.
//
// Colour marks in the source:
//   {yellow}         foreground on black
//   {white/blue}     foreground / background
//   {031}            an attribute byte in decimal, 0-255
//   {{               a literal "{"
// Foregrounds: black blue green cyan red magenta brown grey darkgrey
// lightblue lightgreen lightcyan lightred lightmagenta yellow white;
// backgrounds: the first eight.  Tabs are kept.  A character that code page
// 437 lacks, a literal "¬" (the reader would take it for a colour code) and
// a control character other than the tab (named by its code) are errors, as
// are a source that cannot be read and an output that cannot be written
// whole: one line naming the file, exit status 1.
#include <cstring>
#include <iostream>
#include <string>

#include "pc/machine/output.h"
#include "tools/infotext/source.h"

int main(int argc, char** argv) {
    output_start();
    if (argc < 3) {
        std::cerr << "usage: infotext SOURCE OUTPUT...\n";
        return 2;
    }
    std::string bytes, fault;
    if (infotext_read(argv[1], &bytes, &fault) != 0) {
        std::cerr << fault << "\n";
        return 1;
    }
    for (int i = 2; i < argc; ++i) {
        if (int error = output_write(argv[i], bytes.data(), bytes.size())) {
            std::cerr << argv[i] << ": cannot be written: " << std::strerror(error) << "\n";
            return 1;
        }
    }
    return 0;
}
