// The `term` display: the colour text screen in the terminal with 24-bit
// colour, graphics modes as half-block pixels, raw-mode keys.
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "pc/display/render.h"

namespace {

// A key counts as released when its repeats stop for this long: a little
// longer than the slowest usual repeat interval, as a terminal sends no
// release.
constexpr int64_t kReleaseAfterMs = 120;
// An Esc byte alone for this long is the Esc key, not a sequence's start.
constexpr int64_t kEscapeAloneMs = 40;
constexpr char32_t kUpperHalfBlock = 0x2580;  // ▀

struct Cell {
    char32_t glyph;  // code page 437 byte, or kUpperHalfBlock for two pixels
    uint32_t foreground, background;
    bool operator==(const Cell&) const = default;
};

// The terminal and how to give it back.  Written at open; read by the
// restore, which may run from a signal handler.
int outFd = -1;
int inFd = -1;
bool ownOutFd = false;
struct termios savedTermios;
bool termiosSaved = false;
volatile sig_atomic_t drawing = 0;
char leaveSequence[64] = "\x1b[0m\x1b[?25h\r\n";
// Lines for the user that came while the terminal showed the picture
// (display_tell), written after it is given back.  A signal handler may do
// that, so they sit in a fixed buffer whose length grows only once a line
// is whole.
char heldLines[16384];
volatile sig_atomic_t heldLength = 0;

// What the terminal holds now, and output it has not taken yet.
std::vector<Cell> shown;
int shownColumns = 0, shownRows = 0;
int shownTerminalColumns = 0, shownTerminalRows = 0;  // a resized terminal is drawn afresh
bool cursorShown = false;
std::string pending;
Picture picture;
std::vector<uint8_t> source, drawnSource;  // what the screen is made from now, and when last drawn

// Input.
std::string inputBytes;
int64_t lastByteMs = 0;
KeyCode heldKey{};
bool holding = false;
int64_t lastHitMs = 0;

int64_t hostMs(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void appendColour(std::string* out, int sgr, uint32_t colour) {
    char text[32];
    snprintf(text, sizeof text, "\x1b[%d;2;%u;%u;%um", sgr, colour >> 16, colour >> 8 & 0xFF, colour & 0xFF);
    *out += text;
}

void appendMove(std::string* out, int row, int column) {
    char text[32];
    snprintf(text, sizeof text, "\x1b[%d;%dH", row + 1, column + 1);
    *out += text;
}

// Writes what the terminal takes without waiting; the rest stays pending.
void flushPending(void) {
    while (!pending.empty()) {
        ssize_t written = write(outFd, pending.data(), pending.size());
        if (written <= 0) return;
        pending.erase(0, size_t(written));
    }
}

void terminalSize(int* columns, int* rows) {
    struct winsize size;
    if (ioctl(outFd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
        *columns = size.ws_col;
        *rows = size.ws_row;
    } else {
        *columns = kTextColumns;
        *rows = kTextRows;
    }
}

// The text screen's cells: each terminal row shows the memory row that the
// middle scan line of its character row comes from, so split screen and
// start address hold and a fine scroll moves by whole rows.
void textCells(int64_t time, std::vector<Cell>* cells, int* cursorRow, int* cursorColumn) {
    const VgaState& vga = *vga_state();
    const uint8_t* memory = pc_linear(kColourTextAddress, kTextMemoryWords * 2);
    bool blinkOn = render_characterBlinkOn(time);
    uint16_t cursorAddress = uint16_t(vga.crtc[0x0E] << 8 | vga.crtc[0x0F]);
    bool cursorEnabled = !(vga.crtc[0x0A] & 0x20) && (vga.crtc[0x0A] & 0x1F) <= (vga.crtc[0x0B] & 0x1F);
    *cursorRow = -1;
    cells->assign(kTextColumns * kTextRows, Cell{' ', 0, 0});
    if (!memory) return;
    for (int row = 0; row < kTextRows; ++row) {
        TextScanLine source = render_textScanLine(vga, row * kCellHeight + kCellHeight / 2);
        for (int column = 0; column < kTextColumns; ++column) {
            uint16_t address = uint16_t(source.address + column);
            const uint8_t* cell = memory + (address % kTextMemoryWords) * 2;
            uint32_t background = render_textColour(vga, (cell[1] >> 4) & 0x07);
            uint32_t foreground = render_textColour(vga, cell[1] & 0x0F);
            if ((cell[1] & 0x80) && !blinkOn) foreground = background;
            (*cells)[row * kTextColumns + column] = {cell[0], foreground, background};
            if (cursorEnabled && address == cursorAddress && *cursorRow < 0) {
                *cursorRow = row;
                *cursorColumn = column;
            }
        }
    }
}

// A graphics picture as half-block cells: the largest 4:3 area of square
// half-cell pixels that the terminal holds, sampled from the picture.
void graphicsCells(int64_t time, int terminalColumns, int terminalRows, std::vector<Cell>* cells, int* columns,
                   int* rows) {
    render_screen(time, &picture);
    int width = terminalColumns, height = terminalColumns * 3 / 4;
    if (height > terminalRows * 2) {
        height = terminalRows * 2;
        width = height * 4 / 3;
    }
    height &= ~1;
    *columns = width;
    *rows = height / 2;
    cells->assign(size_t(*columns) * size_t(*rows), Cell{kUpperHalfBlock, 0, 0});
    if (picture.width <= 0 || picture.height <= 0) return;
    auto sample = [&](int x, int y) {
        return picture.pixels[size_t(y * picture.height / height) * size_t(picture.width) + size_t(x * picture.width / width)];
    };
    for (int row = 0; row < *rows; ++row)
        for (int x = 0; x < width; ++x)
            (*cells)[size_t(row) * size_t(width) + size_t(x)] = {kUpperHalfBlock, sample(x, row * 2), sample(x, row * 2 + 1)};
}

void draw(int64_t time) {
    int terminalColumns, terminalRows;
    terminalSize(&terminalColumns, &terminalRows);
    // A screen made from the same bytes as the one drawn, on a terminal of
    // the same size, is left as it is: nothing to sample, nothing to compare.
    render_screenSource(time, false, &source);
    if (source == drawnSource && terminalColumns == shownTerminalColumns && terminalRows == shownTerminalRows) return;
    std::swap(source, drawnSource);
    std::vector<Cell> cells;
    int columns, rows, cursorRow = -1, cursorColumn = 0;
    if (video_scanout()->graphics) {
        graphicsCells(time, terminalColumns, terminalRows, &cells, &columns, &rows);
    } else {
        textCells(time, &cells, &cursorRow, &cursorColumn);
        columns = kTextColumns;
        rows = kTextRows;
    }
    std::string out;
    if (columns != shownColumns || rows != shownRows || terminalColumns != shownTerminalColumns ||
        terminalRows != shownTerminalRows) {
        out += "\x1b[0m\x1b[2J";
        shown.assign(cells.size(), Cell{0, 0xFFFFFFFF, 0xFFFFFFFF});
        shownColumns = columns;
        shownRows = rows;
        shownTerminalColumns = terminalColumns;
        shownTerminalRows = terminalRows;
    }
    int visibleColumns = std::min(columns, terminalColumns), visibleRows = std::min(rows, terminalRows);
    uint32_t foreground = 0xFFFFFFFF, background = 0xFFFFFFFF;
    bool changed = false;
    for (int row = 0; row < visibleRows; ++row) {
        int nextColumn = -1;  // where the terminal's cursor is after the last cell written
        for (int column = 0; column < visibleColumns; ++column) {
            size_t at = size_t(row) * size_t(columns) + size_t(column);
            const Cell& cell = cells[at];
            if (cell == shown[at]) continue;
            if (!changed) out += "\x1b[?25l";
            changed = true;
            if (nextColumn != column) appendMove(&out, row, column);
            if (cell.foreground != foreground) appendColour(&out, 38, foreground = cell.foreground);
            if (cell.background != background) appendColour(&out, 48, background = cell.background);
            out += cell.glyph == kUpperHalfBlock ? "\xe2\x96\x80" : cp437_toUtf8(uint8_t(cell.glyph));  // ▀
            shown[at] = cell;
            nextColumn = column + 1;
        }
    }
    bool cursorWanted = cursorRow >= 0 && cursorRow < visibleRows && cursorColumn < visibleColumns;
    if (changed || cursorWanted != cursorShown) {
        if (cursorWanted) {
            appendMove(&out, cursorRow, cursorColumn);
            out += "\x1b[?25h";
        } else if (!changed) {
            out += "\x1b[?25l";
        }
        cursorShown = cursorWanted;
    }
    snprintf(leaveSequence, sizeof leaveSequence, "\x1b[0m\x1b[?25h\x1b[%d;1H\r\n", visibleRows);
    pending += out;
    flushPending();
}

bool termUsable(void) { return isatty(STDOUT_FILENO); }

int termOpen(void) {
    if (!isatty(STDOUT_FILENO)) return -1;
    // A description of our own, so non-blocking writes do not reach the
    // shell's standard output and error.
    const char* name = ttyname(STDOUT_FILENO);
    outFd = name ? open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC) : -1;
    ownOutFd = outFd >= 0;
    if (!ownOutFd) outFd = STDOUT_FILENO;
    if (isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &savedTermios) == 0) {
        termiosSaved = true;
        struct termios raw = savedTermios;
        raw.c_lflag &= tcflag_t(~(ICANON | ECHO | IEXTEN));  // ISIG stays: Ctrl-C ends the run
        raw.c_iflag &= tcflag_t(~(ICRNL | INLCR | IGNCR | IXON));
        raw.c_cc[VMIN] = 0;
        raw.c_cc[VTIME] = 0;
        tcsetattr(STDIN_FILENO, TCSANOW, &raw);
        inFd = STDIN_FILENO;
        keyboard_takeStdin();
    }
    int columns, rows;
    terminalSize(&columns, &rows);
    // Scroll what the terminal showed into its history, then start clean.
    pending = std::string(size_t(rows), '\n') + "\x1b[H\x1b[2J";
    shownColumns = shownRows = 0;
    drawnSource.clear();
    drawing = 1;
    draw(clock_now());
    return 0;
}

void termRefresh(int64_t time) {
    if (!drawing) return;
    flushPending();
    if (pending.empty()) draw(time);  // else the terminal is behind: this picture is skipped
}

// A terminal sends no releases: the one made up for a key is held back
// until the key has been down long enough for a program that looks once a
// frame.
void hit(KeyCode key) {
    if (!key.scan) return;
    if (holding && (heldKey.scan != key.scan || heldKey.extended != key.extended)) input_letGo(heldKey);
    input_hold(key);
    heldKey = key;
    holding = true;
    lastHitMs = hostMs();
}

// The key of an escape sequence, by its final byte and first number.
KeyCode sequenceKey(char introducer, int number, char final) {
    static const char* const kTilde[25] = {nullptr, "home", "insert", "delete", "end", "pgup", "pgdn", "home",
                                           "end", nullptr, nullptr, "f1", "f2", "f3", "f4", "f5", nullptr, "f6",
                                           "f7", "f8", "f9", "f10", nullptr, "f11", "f12"};
    if (final == '~') return number >= 0 && number < 25 && kTilde[number] ? keyboard_byName(kTilde[number]) : KeyCode{};
    switch (final) {
    case 'A': return keyboard_byName(introducer == '[' + 1 ? "f1" : "up");
    case 'B': return keyboard_byName(introducer == '[' + 1 ? "f2" : "down");
    case 'C': return keyboard_byName(introducer == '[' + 1 ? "f3" : "right");
    case 'D': return keyboard_byName(introducer == '[' + 1 ? "f4" : "left");
    case 'E': return introducer == '[' + 1 ? keyboard_byName("f5") : KeyCode{};
    case 'H': return keyboard_byName("home");
    case 'F': return keyboard_byName("end");
    case 'P': return keyboard_byName("f1");
    case 'Q': return keyboard_byName("f2");
    case 'R': return keyboard_byName("f3");
    case 'S': return keyboard_byName("f4");
    default: return {};
    }
}

// Takes one key off the front of the input; false when what is there may
// still be the start of a sequence.
bool takeKey(int64_t now) {
    uint8_t first = uint8_t(inputBytes[0]);
    if (first != 0x1B) {
        inputBytes.erase(0, 1);
        if (first == 0x7F || first == 0x08) hit(keyboard_byName("backspace"));
        else if (first < 0x80) hit(keyboard_byCharacter(first));
        return true;  // other bytes (UTF-8 of non-ASCII keys) the PC's keyboard has not
    }
    bool timedOut = now - lastByteMs >= kEscapeAloneMs;
    if (inputBytes.size() == 1 || (inputBytes[1] != '[' && inputBytes[1] != 'O')) {
        if (inputBytes.size() == 1 && !timedOut) return false;
        inputBytes.erase(0, 1);
        hit(keyboard_byName("esc"));
        return true;
    }
    char introducer = inputBytes[1];
    size_t at = 2;
    if (introducer == '[' && at < inputBytes.size() && inputBytes[at] == '[') {  // the Linux console's F1-F5
        introducer = '[' + 1;
        ++at;
    }
    int number = -1;  // the first parameter; the modifiers after ";" are left out
    bool firstParameter = true;
    for (; at < inputBytes.size(); ++at) {
        char c = inputBytes[at];
        if (c >= '0' && c <= '9') {
            if (!firstParameter) continue;
            if (number < 0) number = 0;
            if (number < 1000) number = number * 10 + (c - '0');
        } else if (c == ';') {
            firstParameter = false;
        } else if (c >= 0x40 && c <= 0x7E) {
            inputBytes.erase(0, at + 1);
            hit(sequenceKey(introducer, number, c));
            return true;
        } else {
            break;
        }
    }
    if (at >= inputBytes.size() && !timedOut) return false;
    inputBytes.erase(0, 1);  // not a sequence after all: Esc, then the bytes as typed
    hit(keyboard_byName("esc"));
    return true;
}

void termPollInput(void) {
    if (inFd < 0) return;
    char buffer[256];
    ssize_t got;
    int64_t now = hostMs();
    while ((got = read(inFd, buffer, sizeof buffer)) > 0) {
        inputBytes.append(buffer, size_t(got));
        lastByteMs = now;
    }
    while (!inputBytes.empty() && takeKey(now)) {
    }
    if (holding && now - lastHitMs > kReleaseAfterMs) {
        input_letGo(heldKey);
        holding = false;
    }
}

bool termGivesKeys(void) { return inFd >= 0; }

void termClose(int) {
    if (!drawing) return;
    if (ownOutFd) fcntl(outFd, F_SETFL, fcntl(outFd, F_GETFL) & ~O_NONBLOCK);
    pending.clear();
    draw(clock_now());  // the last screen stays on the terminal, as on the monitor
    if (holding) keyboard_release(heldKey);
    holding = false;
    term_restore();
}

}  // namespace

const DisplayBackend kTermDisplay = {"term", termUsable, termOpen, termRefresh, termPollInput, termGivesKeys,
                                     termClose};

bool term_hold(const char* line) {
    if (!drawing || !isatty(STDERR_FILENO)) return false;
    size_t at = size_t(heldLength), length = strlen(line);
    if (length > sizeof heldLines - at) return false;
    memcpy(heldLines + at, line, length);
    heldLength = sig_atomic_t(at + length);
    return true;
}

void term_restore(void) {
    if (!drawing) return;
    drawing = 0;
    ssize_t ignored = write(outFd, leaveSequence, strlen(leaveSequence));
    if (termiosSaved) tcsetattr(STDIN_FILENO, TCSADRAIN, &savedTermios);
    termiosSaved = false;
    if (ownOutFd) close(outFd);
    ownOutFd = false;
    inFd = -1;
    ignored = write(STDERR_FILENO, heldLines, size_t(heldLength));
    (void)ignored;
    heldLength = 0;
}
