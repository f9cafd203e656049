// Helpers of the display tests: PNG pictures read back, folders that go
// away with the test.
#pragma once

#include <fcntl.h>
#include <png.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/run_program.h"

// A fresh folder, removed with everything in it when the test is done.
struct ScratchDir {
    std::string path;
    explicit ScratchDir(const std::string& stem) : path(make_temp_dir(stem)) {}
    ~ScratchDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
};

struct PngPicture {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    uint32_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

inline bool read_png(const std::string& path, PngPicture* picture) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> bytes(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr)) return false;
    picture->width = int(image.width);
    picture->height = int(image.height);
    picture->pixels.resize(size_t(picture->width) * size_t(picture->height));
    for (size_t i = 0; i < picture->pixels.size(); ++i)
        picture->pixels[i] = uint32_t(bytes[i * 3]) << 16 | uint32_t(bytes[i * 3 + 1]) << 8 | bytes[i * 3 + 2];
    return true;
}

// True when some pixel of the glyph lines 0-12 of text cell (row, column)
// of a 720x400 picture is not black (the text-mode cursor is below them).
inline bool cell_has_ink(const PngPicture& picture, int row, int column) {
    for (int y = row * 16; y < row * 16 + 13; ++y)
        for (int x = column * 9; x < column * 9 + 9; ++x)
            if (picture.at(x, y) != 0) return true;
    return false;
}

// An X server of the test's own (Xvfb) with no window manager, on a
// display number it chooses itself; ended with the value.  `display` is
// ":N", empty when the server did not start.
struct XServer {
    pid_t pid = -1;
    std::string display;
    XServer(int width, int height) {
        int ready[2];
        if (pipe(ready) != 0) return;
        pid = fork();
        if (pid == 0) {
            int devNull = open("/dev/null", O_RDWR);
            dup2(devNull, STDIN_FILENO);
            dup2(devNull, STDOUT_FILENO);
            dup2(devNull, STDERR_FILENO);
            close(ready[0]);
            std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
            std::string fd = std::to_string(ready[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
                   "-noreset", (char*)nullptr);
            _exit(127);
        }
        close(ready[1]);
        // The server writes its display number once it takes connections.
        std::string number;
        struct pollfd fd = {ready[0], POLLIN, 0};
        char c;
        while (poll(&fd, 1, 10000) > 0 && read(ready[0], &c, 1) == 1 && c != '\n') number += c;
        close(ready[0]);
        if (!number.empty()) display = ":" + number;
    }
    // The environment of a window on this server: SDL draws without GL
    // (the GL drivers' unload leaks under LeakSanitizer), and D-Bus finds no
    // session bus instead of starting one through the X server.
    std::map<std::string, std::string> windowEnv() const {
        return {{"DISPLAY", display},
                {"SDL_RENDER_DRIVER", "software"},
                {"SDL_FRAMEBUFFER_ACCELERATION", "0"},
                {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent"}};
    }
    ~XServer() {
        if (pid <= 0) return;
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;
};
