/*
 * Opens the SDL2 library at run time and fills the sdl2 table of function pointers that callers go
 * through.
 */
#include "pc/display/sdl_library.h"

#include <dlfcn.h>

SdlLibrary sdl2;

bool sdl_load(void) {
    static int loaded = -1;  // not tried yet
    if (loaded >= 0) return loaded;
    // Set before the attempt, so a failure is remembered and later calls return false without
    // trying again.
    loaded = 0;
    void* library = dlopen(PC_SDL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!library) return false;
    SdlLibrary found;
#define PC_SDL_FIND(name)                                                                        \
    found.name = reinterpret_cast<decltype(found.name)>(dlsym(library, "SDL_" #name));          \
    if (!found.name) return false;
    PC_SDL_FUNCTIONS(PC_SDL_FIND)
    PC_SDL_FIND(GetWindowWMInfo)
#undef PC_SDL_FIND
    sdl2 = found;
    loaded = 1;
    return true;
}
