// Standard output as DOS has it: the run time's buffer, then DOS's console
// device, then the BIOS teletype into the colour text screen; and, when the
// host's standard output is a pipe or a file, the same bytes live to it.
// Standard error goes to the host's, a line at a time.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "pc/machine/machine.h"

namespace {

std::string buffer;       // the run time's stdout buffer
bool unbuffered = false;  // else line-buffered
bool liveStream = false;  // the host's stdout is not a terminal

constexpr size_t kBufferSize = 512;

void teletype(uint8_t character) {
    REGS regs = {};
    regs.h.ah = 0x0E;
    regs.h.al = character;
    regs.h.bh = 0;
    int386(0x10, &regs, &regs);
}

int cursorColumn() {
    REGS regs = {};
    regs.h.ah = 0x03;
    int386(0x10, &regs, &regs);
    return regs.h.dl;
}

// DOS's console: the run time's text mode writes LF as CR LF, and the
// console device expands a tab with blanks to the next multiple of 8.
void toConsole(uint8_t character) {
    if (character == '\n') {
        teletype('\r');
        teletype('\n');
    } else if (character == '\t') {
        do teletype(' ');
        while (cursorColumn() % 8 != 0);
    } else {
        teletype(character);
    }
}

// The stream keeps what the program wrote in UTF-8: the bell, backspace,
// tab, line feed and carriage return as they are, every other byte as the
// glyph the screen shows for it (18h an arrow, not a control code).
void toStream(std::string& out, uint8_t character) {
    bool control = character == 0x07 || character == 0x08 || character == 0x09 || character == 0x0A ||
                   character == 0x0D;
    if (control) out += char(character);
    else out += cp437_toUtf8(character);
}

}  // namespace

void console_start(void) { liveStream = !isatty(STDOUT_FILENO); }

void dos_flushStdout(void) {
    if (buffer.empty()) return;
    std::string pending;
    pending.swap(buffer);
    std::string stream;
    for (char c : pending) {
        toConsole(uint8_t(c));
        if (liveStream) toStream(stream, uint8_t(c));
    }
    if (liveStream) {
        fwrite(stream.data(), 1, stream.size(), stdout);
        // A reader that went away (EPIPE) or a full disk: the run goes on
        // to its end without the stream, and its status tells of it.
        if (fflush(stdout) != 0 || ferror(stdout)) {
            display_tell("standard output: %s; the run goes on without it\n", strerror(errno));
            machine_outputFailed();
            liveStream = false;
        }
    }
    // With the real clock the display shows the text as it comes, even while
    // the program loads without waiting for anything.
    if (!clock_isVirtual()) machine_serviceWorking();
}

void dos_unbufferStdout(void) {
    dos_flushStdout();
    unbuffered = true;
}

// One call's text goes out at once when the stream is unbuffered, or when it
// holds a line end, as a line-buffered stdio stream does.
static void append(const char* text, size_t length) {
    buffer.append(text, length);
    if (unbuffered || buffer.size() >= kBufferSize ||
        std::string_view(text, length).find('\n') != std::string_view::npos)
        dos_flushStdout();
}

int dos_putchar(int character) {
    char c = char(character);
    append(&c, 1);
    return character & 0xFF;
}

namespace {

// The text printf would make of `format` and `args`, into `text`; its
// length, or a negative value on a bad format.
int formatText(std::vector<char>* text, const char* format, va_list args) {
    va_list copy;
    va_copy(copy, args);
    int length = vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length < 0) return length;
    text->resize(size_t(length) + 1);
    vsnprintf(text->data(), text->size(), format, args);
    return length;
}

}  // namespace

int dos_vprintf(const char* format, va_list args) {
    std::vector<char> text;
    int length = formatText(&text, format, args);
    if (length > 0) append(text.data(), size_t(length));
    return length;
}

int dos_printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    int length = dos_vprintf(format, args);
    va_end(args);
    return length;
}

int dos_eprintf(const char* format, ...) {
    std::vector<char> text;
    va_list args;
    va_start(args, format);
    int length = formatText(&text, format, args);
    va_end(args);
    if (length < 0) return length;
    std::string line;
    for (int i = 0; i < length; ++i) {
        uint8_t c = uint8_t(text[size_t(i)]);
        line += c < 0x80 ? std::string(1, char(c)) : cp437_toUtf8(c);
    }
    dos_flushStdout();  // what the program printed before comes first
    display_tell("%s", line.c_str());
    return length;
}
