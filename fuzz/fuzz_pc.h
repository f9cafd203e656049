// What every fuzz target shares: the stand-in PC, started once on the
// virtual clock with no display and a DOS folder of its own, and the input
// written there as a file, where the reader under test looks for it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The host folder that stands for DOS's current directory; the first call
// starts the machine.
const std::string& fuzz_dosDir(void);
// Writes `size` bytes as the DOS file `dosName` ("data\\foto1.pcx"), making
// the folders on the way; returns its host path.
std::string fuzz_putFile(const char* dosName, const uint8_t* data, size_t size);
