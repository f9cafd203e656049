// The debug log: one line per event appended to debug.log in the current
// folder, echoed on rows 15 to 24 of the debug monitor.  Callers test their
// own module's log flag (bit 0) before each call.  Each writer returns the
// result of closing the file (0 on success).
#pragma once

#include <cstdint>

int debug_log(const char* tag, const char* file, int32_t line, const char* message);
int debug_logValue(const char* tag, const char* file, int32_t line, const char* message, int32_t value);
int debug_logHex(const char* tag, const char* file, int32_t line, const char* message, uint32_t value);
int debug_logReal(const char* tag, const char* file, int32_t line, const char* message, double value);
void debug_echoOn(void);
void debug_echoOff(void);
