// What an X server shows of a window, read from the server itself: the
// window's real size and its pixels.  Apart from the tests' other headers:
// Xlib's names (Window, KeyCode) are the stand-in PC's own too.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct XWindowShot {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;  // 0xRRGGBB, rows top down
    uint32_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

// The top-level window titled `title` on the X server `display` (":N");
// false when there is none.
bool x_windowShot(const std::string& display, const std::string& title, XWindowShot* shot);
