// infotext's source reader, a function of its own for the fuzz target.
#pragma once

#include <string>

// Reads the UTF-8 source at `path` and turns it into the enriched text.
// 0 with *text the bytes to write; 1 at the first fault, with *fault the
// line that tells it ("PATH:LINE: what is wrong", or "PATH: cannot be
// read: why").
int infotext_read(const char* path, std::string* text, std::string* fault);
