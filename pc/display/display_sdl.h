// The `sdl` display's own calls besides its backend record.
#pragma once

#include "pc/display/render.h"

// PC_MONO, read at start with the other display settings.
void sdl_start(void);
// What a window shows now, at the window's size (for tests under the
// offscreen video driver); 0 on success.
int sdl_readWindow(bool mono, Picture* picture);
