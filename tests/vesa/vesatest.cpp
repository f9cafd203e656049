// A DOS program that drives the VESA kernel on the virtual card through its
// public operations, for the kernel's tests.  What the kernel prints goes to
// standard output as usual; what this program finds goes to standard error.
//
//   vesatest init FLAGS            VESA_init(FLAGS), then VESA_finish
//   vesatest crash CODE...         VESA_crash for each code
//   vesatest road ROAD [emulate]   VESA_setMode(320, 240, 16), a known frame
//                                  presented, the card's picture compared with
//                                  the frame as ROAD shows it: native, depth15,
//                                  crop or double
//   vesatest keys [exitonesc|swallow] [PREFIX]
//                                  the keyboard hook installed, frames
//                                  presented for three seconds
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bitmap/bitmap.h"
#include "pc/machine/machine.h"
#include "vesa/vesa.h"
#include "zmt/zmt.h"

namespace {

uint16_t framePixel(int x, int y) { return uint16_t((x * 7 + y * 13) ^ (x * y) ^ (y << 11)); }

uint16_t to555(uint16_t p) { return uint16_t((p & 0x001F) | ((p >> 1) & 0x7FE0)); }

// The pixel the card should show at (x, y) for the road, or -1 for black.
int32_t expected(const std::string& road, int x, int y) {
    if (road == "native") return framePixel(x, y);
    if (road == "depth15") return to555(framePixel(x, y));
    if (road == "crop") return framePixel(x, y + 20);
    if (road == "double") return framePixel(x / 2, y / 2);
    return -1;
}

int road(const std::string& road, bool emulate) {
    int16_t r = VESA_init(kVesaQuiet);
    if (r) return std::fprintf(stderr, "init %d\n", r), 1;
    if (emulate) VESA_setFlag(kVesaEmulate);
    r = VESA_setMode(320, 240, 16);
    std::fprintf(stderr, "setMode %d\n", r);
    if (r) {
        VESA_finish();
        return 0;
    }
    Bitmap frame = {};
    bitmap_make(&frame, 320, 240, 16);
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
            uint16_t p = framePixel(x, y);
            std::memcpy(frame.pixels + (y * 320 + x) * 2, &p, 2);
        }
    VESA_copyBitmap(0, &frame, 153600);
    svga_flushWindow();
    const Scanout* s = video_scanout();
    std::fprintf(stderr, "scanout %dx%dx%d line %d\n", s->width, s->height, s->bitsPerPixel, s->bytesPerLine);
    int mismatches = 0;
    for (int y = 0; y < s->height; ++y) {
        for (int x = 0; x < s->width; ++x) {
            uint16_t got;
            std::memcpy(&got, s->pixels + y * s->bytesPerLine + x * 2, 2);
            int32_t want = expected(road, x, y);
            if (got != want && mismatches++ < 3) std::fprintf(stderr, "at %d,%d: %04x, not %04x\n", x, y, got, unsigned(want));
        }
    }
    std::fprintf(stderr, mismatches ? "picture differs in %d pixels\n" : "picture matches\n", mismatches);
    bitmap_free(&frame);
    VESA_finish();
    return 0;
}

int keys(bool exitOnEsc, bool swallow, char* prefix) {
    if (VESA_init(kVesaQuiet) || VESA_setMode(320, 240, 16)) return 1;
    Bitmap frame = {};
    bitmap_make(&frame, 320, 240, 16);
    std::memset(frame.pixels, 0x5A, 153600);
    if (prefix) VESA_setSnapshotName(prefix);
    InterruptHandler before = dos_getvect(9);
    kb_install();
    if (exitOnEsc) kb_exitOnEscOn();
    if (swallow) kb_swallowOn();
    int biosKeys = 0;
    uint32_t start = dos_milliseconds();
    while (dos_milliseconds() - start < 3000) {
        VESA_copyBitmap(0, &frame, 153600);
        while (inp(0x3DA) & 8) {}
        while (!(inp(0x3DA) & 8)) {}
        while (dos_kbhit()) {
            dos_getch();
            ++biosKeys;
        }
    }
    std::fprintf(stderr, "escPressed %d bios keys %d\n", escPressed, biosKeys);
    bool hooked = dos_getvect(9) != before;
    kb_remove();
    std::fprintf(stderr, "hooked %d restored %d\n", hooked, dos_getvect(9) == before);
    bitmap_free(&frame);
    VESA_finish();
    return 0;
}

}  // namespace

int dos_main(int argc, char** argv) {
    ZMT_init();
    std::string command = argc > 1 ? argv[1] : "";
    if (command == "init" && argc > 2) {
        int16_t r = VESA_init(uint16_t(std::atoi(argv[2])));
        std::fprintf(stderr, "init %d\n", r);
        if (r == 0) VESA_finish();
        return 0;
    }
    if (command == "crash") {
        for (int i = 2; i < argc; ++i) VESA_crash(std::atoi(argv[i]));
        return 0;
    }
    if (command == "road" && argc > 2) return road(argv[2], argc > 3 && std::strcmp(argv[3], "emulate") == 0);
    if (command == "keys") {
        bool exitOnEsc = argc > 2 && std::strcmp(argv[2], "exitonesc") == 0;
        bool swallow = argc > 2 && std::strcmp(argv[2], "swallow") == 0;
        int at = exitOnEsc || swallow ? 3 : 2;
        return keys(exitOnEsc, swallow, argc > at ? argv[at] : nullptr);
    }
    std::fprintf(stderr, "usage: vesatest init|crash|road|keys ...\n");
    return 2;
}
