// The in-process machine the unit tests share: started once, with the
// virtual clock, no display, a fresh DOS directory and standard input left
// alone.
#pragma once

#include <cstdlib>
#include <string>

#include "pc/machine/machine.h"
#include "tests/support/run_program.h"

inline const std::string& test_machine() {
    static const std::string dosDir = [] {
        std::string dir = make_temp_dir("pc-dos");
        setenv("PC_CLOCK", "virtual", 1);
        setenv("PC_DISPLAY", "none", 1);
        setenv("PC_DOSDIR", dir.c_str(), 1);
        setenv("PC_KEYS", "3:5:m 1:0:n+ 1:0:n-", 1);
        unsetenv("PC_DUMP");
        machine_start();
        keyboard_takeStdin();
        return dir;
    }();
    return dosDir;
}

// Text mode 3 afresh, as a program's int 10h AX=0003h sets it.
inline void test_setMode3() {
    REGS regs = {};
    regs.w.ax = 0x0003;
    int386(0x10, &regs, &regs);
}

// The characters of a row of the colour text screen.
inline std::string test_textRow(int row) {
    std::string text;
    for (int c = 0; c < 80; ++c) text += char(pc_linear(kColourTextAddress + (row * 80 + c) * 2, 1)[0]);
    return text;
}
