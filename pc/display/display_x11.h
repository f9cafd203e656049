// The sdl display's questions to an X server (pc/display/display_x11.cpp).  Apart
// from the other headers of pc/: Xlib's names (Window, KeyCode) are the
// stand-in PC's own too.
#pragma once

struct SDL_Window;

// False when the window is on an X server whose window manager would not
// carry out a full-screen request, or that has none.
bool sdl_managerTakesFullscreen(SDL_Window* window);
