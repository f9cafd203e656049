// The PNG writer of the pictures the stand-in PC takes; the tools that make
// the data files write their previews with it too.
#pragma once

#include <cstdint>

// Writes width x height pixels (00RRGGBB, rows top down) as an 8-bit RGB
// PNG, whole or not at all (output_write); 0, or an errno value.
int png_write(const char* path, int width, int height, const uint32_t* pixels);
