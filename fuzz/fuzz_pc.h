// What every fuzz target shares: a folder of its own for the input file,
// and for the intro's and the reader's targets the stand-in PC, started
// once on the virtual clock with no display and that folder as DOS's
// current directory, so that the input lies where the reader looks for it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Writes `size` bytes as `name` in the target's folder ("data\\foto1.pcx":
// backslashes as DOS names them, folders made on the way); returns its host
// path.  The tools' targets read it there.
std::string fuzz_putFile(const char* name, const uint8_t* data, size_t size);
// fuzz_putFile with the stand-in PC started on the folder first.
std::string fuzz_putDosFile(const char* dosName, const uint8_t* data, size_t size);
