// The web page as the machine's monitor and keyboard: each refresh's
// picture goes into the page's canvas at the picture's own size (the page
// scales it), the page's key events come back as PC keys, and PC_SHOT
// pictures are taken from the canvas and offered as downloads.
#include <emscripten.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "pc/ims.h"
#include "pc/display/png.h"
#include "pc/display/render.h"
#include "pc/web/page.h"

namespace {

// The page's side: pc/web/site/qb7web.js.
// clang-format off
EM_JS(void, page_show, (const uint8_t* rgba, int width, int height), {
    Module.page.show(rgba, width, height);
});
// The picture shown last into the canvas now, while its memory holds it.
EM_JS(void, page_paint, (void), { Module.page.paint(); });
// The next key event the page has: its PC_KEYS name into `name`, 1 for a
// press, 0 for a release, -1 when there is none.
EM_JS(int, page_takeKey, (char* name, int size), {
    const key = Module.page.takeKey();
    if (!key) return -1;
    stringToUTF8(key.name, name, size);
    return key.down ? 1 : 0;
});
// The page encodes the picture while the program waits.
EM_ASYNC_JS(int, page_picture, (const char* path, int width, int height), {
    return await Module.page.picture(UTF8ToString(path), width, height) ? 1 : 0;
});
// Whether the page is still fetching the data file of that DOS name.
EM_JS(int, page_fileComing, (const char* name), {
    return Module.page.fileComing(UTF8ToString(name)) ? 1 : 0;
});
// clang-format on

Picture picture;
// What the canvas shows was drawn from `shownSource`; a refresh whose
// source is the same would draw the same picture, and is not drawn.
std::vector<uint8_t> source, shownSource;
int64_t refreshes = 0;
double lastYield = 0;

// The screen now into the canvas. The pixels become R, G, B, A bytes in
// place (0x00RRGGBB read as bytes is B, G, R, 0), which the page paints
// straight from the program's memory at its next paint: `picture` stays as
// it is until the next picture.
void showPicture(int64_t time) {
    render_screen(time, &picture);
    for (uint32_t& p : picture.pixels)
        p = 0xFF000000u | (p & 0x00FF00u) | ((p >> 16) & 0xFFu) | ((p & 0xFFu) << 16);
    page_show(reinterpret_cast<const uint8_t*>(picture.pixels.data()), picture.width, picture.height);
}

int webOpen(void) {
    keyboard_takeStdin();
    return 0;
}

void webRefresh(int64_t time) {
    ++refreshes;
    render_screenSource(time, false, &source);
    if (source != shownSource) {
        showPicture(time);
        shownSource.swap(source);
    }
    // The real clock's waits sleep, which gives the browser its turn; the
    // virtual clock never sleeps, so the page is let in at its own pace.
    if (clock_isVirtual() && emscripten_get_now() - lastYield >= 200) {
        emscripten_sleep(0);
        lastYield = emscripten_get_now();
    }
}

void webPollInput(void) {
    char name[32];
    for (int down; (down = page_takeKey(name, sizeof name)) >= 0;) {
        KeyCode key = keyboard_byName(name);
        if (!key.scan) continue;
        if (down) keyboard_press(key);
        else keyboard_release(key);
    }
}

bool webGivesKeys(void) { return true; }

// The page keeps the last screen, as the monitor does after a program: the
// text it printed last is drawn once more, and painted before the end of
// the run frees its memory.
void webClose(int) {
    showPicture(clock_now());
    page_paint();
}

}  // namespace

const DisplayBackend kWebDisplay = {"web", nullptr, webOpen, webRefresh, webPollInput, webGivesKeys, webClose};

// The picture is the canvas's: the display drew this refresh's picture
// there just before, so what the page offers is what it showed.
int png_write(const char* path, int width, int height, const uint32_t*) {
    return page_picture(path, width, height) ? 0 : EIO;
}

// The music heard, for the page's own look at it.
extern "C" EMSCRIPTEN_KEEPALIVE int32_t web_musicTimer(void) { return ims_timer(); }
extern "C" EMSCRIPTEN_KEEPALIVE int32_t web_musicPosition(void) { return machine_musicPosition(); }
// The refreshes the page took, drawn or not.
extern "C" EMSCRIPTEN_KEEPALIVE double web_refreshes(void) { return double(refreshes); }

// A data file still on its way is waited for; the browser goes on
// meanwhile, and on the real clock so do the refreshes (the virtual
// clock's time stands still).
void page_waitForFile(const char* dosName) {
    while (page_fileComing(dosName)) {
        machine_service();
        clock_sleep(kRefreshPeriod);
    }
}

// Settings that mean nothing in a page end the run as a bad value does.
void page_refuseSettings(void) {
    static const char* const kRefused[] = {"PC_DISPLAY", "PC_DOSDIR", "PC_DUMP", "PC_MONO", "PC_WAV", "PC_VIDEO"};
    for (const char* name : kRefused)
        if (const char* value = setting_text(name))
            setting_reject(name, value, "nothing in a web page; the page takes PC_CLOCK, PC_KEYS, PC_CARD and PC_SHOT");
}
