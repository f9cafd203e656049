// The debug log's writers: open, format, append, echo, close, for every
// line, so that everything logged before a crash is on disk.
#include "debug/debug.h"

#include <cstdio>
#include <cstring>

#include "debug/monitor.h"
#include "pc/dos.h"

namespace {

constexpr int32_t kFirstEchoRow = 15;
constexpr int32_t kLastEchoRow = 24;

int32_t echoSwitch = 1;
int32_t echoRow = kFirstEchoRow;
// The last formatted line; a longer one is cut to fit.
char lineBuffer[160];

// Shows the line on the monochrome monitor's ring of rows 15 to 24, with
// the marker on the row the next line will take.
void debug_echo(const char* line) {
    mon_useHercules();
    mon_line(0, echoRow, line);
    if (++echoRow > kLastEchoRow) echoRow = kFirstEchoRow;
    mon_print(0, echoRow, "-> ");
}

// Appends the formatted line buffer; a file that cannot be opened loses
// the line, and the echo goes on.
int writeLine(void) {
    DosFile* file = dos_fopen("debug.log", "a");
    if (file) dos_fwrite(lineBuffer, 1, strlen(lineBuffer), file);
    if (echoSwitch) debug_echo(lineBuffer);
    if (!file) return -1;
    dos_fflush(file);
    return dos_fclose(file);
}

}  // namespace

int debug_log(const char* tag, const char* file, int32_t line, const char* message) {
    snprintf(lineBuffer, sizeof lineBuffer, "%5s (%-12s %4d): %s\n", tag, file, int(line), message);
    return writeLine();
}

int debug_logValue(const char* tag, const char* file, int32_t line, const char* message, int32_t value) {
    snprintf(lineBuffer, sizeof lineBuffer, "%5s (%-12s %4ld): %s %ld\n", tag, file, long(line), message,
             long(value));
    return writeLine();
}

int debug_logHex(const char* tag, const char* file, int32_t line, const char* message, uint32_t value) {
    snprintf(lineBuffer, sizeof lineBuffer, "%5s (%-12s %4ld): %s %lxh\n", tag, file, long(line), message,
             static_cast<unsigned long>(value));
    return writeLine();
}

int debug_logReal(const char* tag, const char* file, int32_t line, const char* message, double value) {
    snprintf(lineBuffer, sizeof lineBuffer, "%5s (%-12s %4ld): %s %2.5lf\n", tag, file, long(line), message,
             value);
    return writeLine();
}

void debug_echoOn(void) { echoSwitch = 1; }

void debug_echoOff(void) { echoSwitch = 0; }
