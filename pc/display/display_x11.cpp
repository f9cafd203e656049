// What the sdl display asks an X server itself: whether a window manager
// there carries out full-screen requests.
#include "pc/display/display_x11.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <dlfcn.h>

#include <vector>

#include "pc/display/sdl_library.h"

namespace {

// Xlib, loaded with the first window that asks (SDL's X11 driver has it
// loaded by then): a run without a window starts without it.
#define PC_XLIB_FUNCTIONS(X) X(XFree) X(XGetWindowProperty) X(XInternAtom) X(XSetErrorHandler) X(XSync)
struct Xlib {
#define PC_XLIB_POINTER(name) decltype(&::name) name;
    PC_XLIB_FUNCTIONS(PC_XLIB_POINTER)
#undef PC_XLIB_POINTER
};
Xlib xlib;

bool loadXlib(void) {
    static int loaded = -1;  // not tried yet
    if (loaded >= 0) return loaded;
    loaded = 0;
    void* library = dlopen(PC_X11_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!library) return false;
    Xlib found;
#define PC_XLIB_FIND(name)                                                          \
    found.name = reinterpret_cast<decltype(found.name)>(dlsym(library, #name));     \
    if (!found.name) return false;
    PC_XLIB_FUNCTIONS(PC_XLIB_FIND)
#undef PC_XLIB_FIND
    xlib = found;
    loaded = 1;
    return true;
}

int ignoreError(Display*, XErrorEvent*) { return 0; }

// A property of 32-bit items (windows, atoms); empty when the window has
// none of that type, or is gone.
std::vector<unsigned long> property(Display* display, Window window, const char* name, Atom type) {
    std::vector<unsigned long> items;
    Atom actualType;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    xlib.XSync(display, False);
    XErrorHandler previous = xlib.XSetErrorHandler(ignoreError);
    int result = xlib.XGetWindowProperty(display, window, xlib.XInternAtom(display, name, False), 0, 4096, False,
                                         type, &actualType, &format, &count, &after, &data);
    xlib.XSync(display, False);
    xlib.XSetErrorHandler(previous);
    if (result == Success && data && actualType == type && format == 32) {
        const unsigned long* values = reinterpret_cast<const unsigned long*>(data);
        items.assign(values, values + count);
    }
    if (data) xlib.XFree(data);
    return items;
}

}  // namespace

// The manager announces itself as freedesktop.org's window manager hints
// have it: the root window names a window of the manager's that names
// itself (a manager that has gone leaves the root's name behind), and the
// root's list of what it supports holds the full-screen state.
bool sdl_managerTakesFullscreen(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!sdl2.GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11 || !loadXlib()) return true;
    Display* display = info.info.x11.display;
    Window root = DefaultRootWindow(display);
    std::vector<unsigned long> manager = property(display, root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
    if (manager.empty()) return false;
    std::vector<unsigned long> itself = property(display, Window(manager[0]), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
    if (itself.empty() || itself[0] != manager[0]) return false;
    Atom fullscreen = xlib.XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
    for (unsigned long atom : property(display, root, "_NET_SUPPORTED", XA_ATOM))
        if (atom == fullscreen) return true;
    return false;
}
