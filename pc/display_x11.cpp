// What the sdl display asks an X server itself: whether a window manager
// there carries out full-screen requests.
#include "pc/display_x11.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <vector>

#include "pc/sdl_library.h"

namespace {

int ignoreError(Display*, XErrorEvent*) { return 0; }

// A property of 32-bit items (windows, atoms); empty when the window has
// none of that type, or is gone.
std::vector<unsigned long> property(Display* display, Window window, const char* name, Atom type) {
    std::vector<unsigned long> items;
    Atom actualType;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    XSync(display, False);
    XErrorHandler previous = XSetErrorHandler(ignoreError);
    int result = XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 4096, False, type,
                                    &actualType, &format, &count, &after, &data);
    XSync(display, False);
    XSetErrorHandler(previous);
    if (result == Success && data && actualType == type && format == 32) {
        const unsigned long* values = reinterpret_cast<const unsigned long*>(data);
        items.assign(values, values + count);
    }
    if (data) XFree(data);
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
    if (!sdl2.GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return true;
    Display* display = info.info.x11.display;
    Window root = DefaultRootWindow(display);
    std::vector<unsigned long> manager = property(display, root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
    if (manager.empty()) return false;
    std::vector<unsigned long> itself = property(display, Window(manager[0]), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
    if (itself.empty() || itself[0] != manager[0]) return false;
    Atom fullscreen = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
    for (unsigned long atom : property(display, root, "_NET_SUPPORTED", XA_ATOM))
        if (atom == fullscreen) return true;
    return false;
}
