/*
 * Finds a window on a running X server by its exact title and copies its pixels out, over a
 * connection that lives for one call. Only direct children of the root window are looked at, and a
 * failure leaves the caller's shot as it was.
 */
#include "tests/pc/display/x_screen.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstring>

namespace {

bool shoot(Display* display, const std::string& title, XWindowShot* shot) {
    Window root, parent, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return false;
    bool found = false;
    for (unsigned int i = 0; i < count && !found; ++i) {
        char* name = nullptr;
        if (!XFetchName(display, children[i], &name) || !name) continue;
        bool named = title == name;
        XFree(name);
        XWindowAttributes attributes;
        // XGetImage raises a BadMatch error on a window that is not viewable, and Xlib's default
        // error handler ends the process, so unmapped windows are passed over first.
        if (!named || !XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable)
            continue;
        XImage* image = XGetImage(display, children[i], 0, 0, unsigned(attributes.width), unsigned(attributes.height),
                                  AllPlanes, ZPixmap);
        if (!image) continue;
        shot->width = attributes.width;
        shot->height = attributes.height;
        shot->pixels.resize(size_t(shot->width) * size_t(shot->height));
        // The mask keeps the low 24 bits, so 0xFF123456 is stored as 0x123456.
        for (int y = 0; y < shot->height; ++y)
            for (int x = 0; x < shot->width; ++x)
                shot->pixels[size_t(y) * size_t(shot->width) + size_t(x)] = uint32_t(XGetPixel(image, x, y)) & 0xFFFFFF;
        XDestroyImage(image);
        found = true;
    }
    if (children) XFree(children);
    return found;
}

}  // namespace

bool x_windowShot(const std::string& display, const std::string& title, XWindowShot* shot) {
    Display* connection = XOpenDisplay(display.c_str());
    if (!connection) return false;
    bool found = shoot(connection, title, shot);
    XCloseDisplay(connection);
    return found;
}
