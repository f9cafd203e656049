// The `sdl` display: the screen in a window (and the monochrome screen in a
// second one with PC_MONO=window), host keys as scan codes.
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <utility>

#include "pc/display/display_sdl.h"
#include "pc/display/display_x11.h"
#include "pc/display/render.h"
#include "pc/display/sdl_library.h"

namespace {

// What a refresh shows: a 15, 16 or 32-bit scan-out as the card holds it,
// any other screen drawn to 32 bits, but only once it differs from the
// frame on screen.
struct Frame {
    int bitsPerPixel = 0;         // a card frame's depth; 0: a drawn frame
    int width = 0, height = 0;
    std::vector<uint8_t> source;  // a card frame's rows, packed; what a drawn frame is drawn from
    Picture drawn;
};

struct Window {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    bool takesCardFormats = false;  // the renderer converts 15 and 16-bit textures as it draws them
    SDL_Texture* texture = nullptr;
    Uint32 textureFormat = 0;
    int textureWidth = 0, textureHeight = 0;
    Frame frame;       // the frame of this refresh
    Frame onScreen;    // the one the window shows
    Frame halved;      // a doubled card frame's own pixels
    Picture converted;  // a card frame drawn to 32 bits, for a renderer that does not take it
    bool exposed = true;  // the window must be drawn again whatever it shows
    bool covering = false;  // moved over the whole display for full screen
    SDL_Rect windowed{};    // where it was before
};
Window colourWindow, monoWindow;
bool monoWanted = false;
int closes = 0;              // window closes seen during the run
bool swallowEnterUp = false;  // the Enter of Alt+Enter is not a key for the PC
bool offscreen = false;       // SDL's offscreen driver: no screen, no one at the keys

struct KeyName {
    SDL_Scancode code;
    const char* name;  // as keyboard_byName knows it
};
const KeyName kKeyNames[] = {
    {SDL_SCANCODE_ESCAPE, "esc"}, {SDL_SCANCODE_MINUS, "minus"}, {SDL_SCANCODE_EQUALS, "equals"},
    {SDL_SCANCODE_BACKSPACE, "backspace"}, {SDL_SCANCODE_TAB, "tab"}, {SDL_SCANCODE_LEFTBRACKET, "lbracket"},
    {SDL_SCANCODE_RIGHTBRACKET, "rbracket"}, {SDL_SCANCODE_RETURN, "enter"}, {SDL_SCANCODE_LCTRL, "ctrl"},
    {SDL_SCANCODE_SEMICOLON, "semicolon"}, {SDL_SCANCODE_APOSTROPHE, "quote"}, {SDL_SCANCODE_GRAVE, "backquote"},
    {SDL_SCANCODE_LSHIFT, "shift"}, {SDL_SCANCODE_BACKSLASH, "backslash"}, {SDL_SCANCODE_COMMA, "comma"},
    {SDL_SCANCODE_PERIOD, "period"}, {SDL_SCANCODE_SLASH, "slash"}, {SDL_SCANCODE_RSHIFT, "rshift"},
    {SDL_SCANCODE_KP_MULTIPLY, "kpstar"}, {SDL_SCANCODE_LALT, "alt"}, {SDL_SCANCODE_SPACE, "space"},
    {SDL_SCANCODE_CAPSLOCK, "capslock"}, {SDL_SCANCODE_NUMLOCKCLEAR, "numlock"},
    {SDL_SCANCODE_SCROLLLOCK, "scrolllock"}, {SDL_SCANCODE_KP_7, "kp7"}, {SDL_SCANCODE_KP_8, "kp8"},
    {SDL_SCANCODE_KP_9, "kp9"}, {SDL_SCANCODE_KP_MINUS, "kpminus"}, {SDL_SCANCODE_KP_4, "kp4"},
    {SDL_SCANCODE_KP_5, "kp5"}, {SDL_SCANCODE_KP_6, "kp6"}, {SDL_SCANCODE_KP_PLUS, "kpplus"},
    {SDL_SCANCODE_KP_1, "kp1"}, {SDL_SCANCODE_KP_2, "kp2"}, {SDL_SCANCODE_KP_3, "kp3"},
    {SDL_SCANCODE_KP_0, "kp0"}, {SDL_SCANCODE_KP_PERIOD, "kpperiod"}, {SDL_SCANCODE_KP_ENTER, "kpenter"},
    {SDL_SCANCODE_RCTRL, "rctrl"}, {SDL_SCANCODE_KP_DIVIDE, "kpslash"}, {SDL_SCANCODE_RALT, "ralt"},
    {SDL_SCANCODE_HOME, "home"}, {SDL_SCANCODE_UP, "up"}, {SDL_SCANCODE_PAGEUP, "pgup"},
    {SDL_SCANCODE_LEFT, "left"}, {SDL_SCANCODE_RIGHT, "right"}, {SDL_SCANCODE_END, "end"},
    {SDL_SCANCODE_DOWN, "down"}, {SDL_SCANCODE_PAGEDOWN, "pgdn"}, {SDL_SCANCODE_INSERT, "insert"},
    {SDL_SCANCODE_DELETE, "delete"},
};

KeyCode keyOf(SDL_Scancode code) {
    if (code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_Z) {
        char name[2] = {char('a' + (code - SDL_SCANCODE_A)), 0};
        return keyboard_byName(name);
    }
    if (code >= SDL_SCANCODE_1 && code <= SDL_SCANCODE_0) {
        char name[2] = {code == SDL_SCANCODE_0 ? '0' : char('1' + (code - SDL_SCANCODE_1)), 0};
        return keyboard_byName(name);
    }
    if (code >= SDL_SCANCODE_F1 && code <= SDL_SCANCODE_F12) {
        char name[4];
        snprintf(name, sizeof name, "f%d", int(code - SDL_SCANCODE_F1) + 1);
        return keyboard_byName(name);
    }
    for (const KeyName& key : kKeyNames)
        if (key.code == code) return keyboard_byName(key.name);
    return {};
}

// Whether the renderer draws through one of Mesa's software rasterisers.
bool softwareGl(SDL_Renderer* renderer) {
    SDL_RendererInfo info;
    if (sdl2.GetRendererInfo(renderer, &info) != 0 || strncmp(info.name, "opengl", 6) != 0) return false;
    using GetString = const unsigned char* (*)(unsigned name);
    auto getString = reinterpret_cast<GetString>(sdl2.GL_GetProcAddress("glGetString"));
    constexpr unsigned kGlRenderer = 0x1F01;
    const char* name = getString ? reinterpret_cast<const char*>(getString(kGlRenderer)) : nullptr;
    return name && (strstr(name, "llvmpipe") || strstr(name, "softpipe") || strstr(name, "Software Rasterizer"));
}

bool openWindow(Window* w, const char* title, int width, int height, bool software) {
    w->window = sdl2.CreateWindow(title, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height,
                                 SDL_WINDOW_RESIZABLE);
    if (!w->window) return false;
    sdl2.SetWindowMinimumSize(w->window, 320, 240);
    // No vsync: presenting never holds the machine up.
    if (!software) w->renderer = sdl2.CreateRenderer(w->window, -1, SDL_RENDERER_ACCELERATED);
    // A GL without a graphics processor scales the picture with a dozen
    // threads, several times the cost of SDL's own renderer drawing into
    // the window's memory (and a GL surface under that would be the same GL).
    if (w->renderer && softwareGl(w->renderer)) {
        sdl2.DestroyRenderer(w->renderer);
        w->renderer = nullptr;
        sdl2.SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    }
    if (!w->renderer) w->renderer = sdl2.CreateRenderer(w->window, -1, SDL_RENDERER_SOFTWARE);
    if (!w->renderer) return false;
    // SDL's software renderer converts while scaling pixel by pixel: it
    // gets 32-bit pictures, the format of the window's memory.
    SDL_RendererInfo info;
    w->takesCardFormats = sdl2.GetRendererInfo(w->renderer, &info) == 0 && !(info.flags & SDL_RENDERER_SOFTWARE);
    return true;
}

void closeWindow(Window* w) {
    if (w->texture) sdl2.DestroyTexture(w->texture);
    if (w->renderer) sdl2.DestroyRenderer(w->renderer);
    if (w->window) sdl2.DestroyWindow(w->window);
    *w = Window{};
}

// The largest 4:3 area of the window, snapped to a whole multiple of the
// picture when that costs at most an eighth of it, so pixels stay even.
SDL_Rect pictureArea(int outputWidth, int outputHeight, const Frame& picture, bool* whole) {
    int width = outputWidth, height = outputWidth * 3 / 4;
    if (height > outputHeight) {
        height = outputHeight;
        width = outputHeight * 4 / 3;
    }
    int factor = height / picture.height;
    if (factor >= 1 && width / picture.width >= factor && height - factor * picture.height <= height / 8 &&
        factor * picture.width * 3 == factor * picture.height * 4) {
        width = factor * picture.width;
        height = factor * picture.height;
    }
    *whole = width % picture.width == 0 && height % picture.height == 0;
    return {(outputWidth - width) / 2, (outputHeight - height) / 2, width, height};
}

// The scan-out when the window takes it as the card holds it, else null.
const Scanout* cardScanout(bool mono) {
    const Scanout* s = video_scanout();
    bool card = !mono && s->graphics && s->pixels &&
                (s->bitsPerPixel == 15 || s->bitsPerPixel == 16 || s->bitsPerPixel == 32);
    return card ? s : nullptr;
}

size_t rowBytes(int width, int bitsPerPixel) { return size_t(width) * size_t((bitsPerPixel + 7) / 8); }

// Whether the screen now is the frame on screen, compared where it lies; a
// drawn frame's source is taken into w->frame on the way.
bool unchanged(Window* w, int64_t time, bool mono) {
    const Frame& shown = w->onScreen;
    const Scanout* s = cardScanout(mono);
    if (!s) {
        render_screenSource(time, mono, &w->frame.source);
        return shown.bitsPerPixel == 0 && w->frame.source == shown.source;
    }
    if (shown.bitsPerPixel != s->bitsPerPixel || shown.width != s->width || shown.height != s->height) return false;
    size_t row = rowBytes(s->width, s->bitsPerPixel);
    for (int y = 0; y < s->height; ++y)
        if (std::memcmp(shown.source.data() + row * size_t(y), s->pixels + size_t(y) * size_t(s->bytesPerLine), row))
            return false;
    return true;
}

// The frame of the screen now: a card frame's rows, or a drawn frame's
// picture (its source taken by `unchanged`).
void takeFrame(Frame* frame, int64_t time, bool mono) {
    if (const Scanout* s = cardScanout(mono)) {
        frame->bitsPerPixel = s->bitsPerPixel;
        frame->width = s->width;
        frame->height = s->height;
        frame->source.clear();
        render_appendRows(*s, &frame->source);
        return;
    }
    frame->bitsPerPixel = 0;
    if (mono) render_monoScreen(time, &frame->drawn);
    else render_screen(time, &frame->drawn);
    frame->width = frame->drawn.width;
    frame->height = frame->drawn.height;
}

Uint32 cardFormat(int bitsPerPixel) {
    return bitsPerPixel == 15 ? SDL_PIXELFORMAT_RGB555 : bitsPerPixel == 16 ? SDL_PIXELFORMAT_RGB565 : SDL_PIXELFORMAT_RGB888;
}

// Every second pixel of every second row of `rows` into `out`, when each
// pixel is a 2x2 block of one colour; false, with `out` partly written,
// when one is not.
template <size_t kPixel>
bool takeBlocks(const uint8_t* rows, size_t row, int height, uint8_t* out) {
    for (int y = 0; y < height; y += 2) {
        const uint8_t* top = rows + row * size_t(y);
        if (std::memcmp(top, top + row, row)) return false;
        for (size_t x = 0; x < row; x += 2 * kPixel, out += kPixel) {
            if (std::memcmp(top + x, top + x + kPixel, kPixel)) return false;
            std::memcpy(out, top + x, kPixel);
        }
    }
    return true;
}

// Whether a card frame is doubled, as an emulation that makes each pixel a
// 2x2 block leaves it; its own pixels then go into `half`.  Shown from
// those, the picture is scaled as the undoubled mode's is (by a whole
// factor, pixels even) at a quarter of the cost.
bool halve(const Frame& frame, Frame* half) {
    if (!frame.bitsPerPixel || frame.width % 2 || frame.height % 2) return false;
    half->bitsPerPixel = frame.bitsPerPixel;
    half->width = frame.width / 2;
    half->height = frame.height / 2;
    half->source.resize(rowBytes(half->width, half->bitsPerPixel) * size_t(half->height));
    size_t row = rowBytes(frame.width, frame.bitsPerPixel);
    return frame.bitsPerPixel == 32 ? takeBlocks<4>(frame.source.data(), row, frame.height, half->source.data())
                                    : takeBlocks<2>(frame.source.data(), row, frame.height, half->source.data());
}

void draw(Window* w, const Frame& shown) {
    const Frame& frame = halve(shown, &w->halved) ? w->halved : shown;
    if (frame.width <= 0 || frame.height <= 0) return;
    Uint32 format = SDL_PIXELFORMAT_RGB888;
    const void* pixels = frame.drawn.pixels.data();
    int pitch = frame.width * 4;
    if (frame.bitsPerPixel && w->takesCardFormats) {
        format = cardFormat(frame.bitsPerPixel);
        pixels = frame.source.data();
        pitch = int(rowBytes(frame.width, frame.bitsPerPixel));
    } else if (frame.bitsPerPixel) {
        Scanout card = {true, frame.source.data(), frame.width, frame.height, frame.bitsPerPixel,
                        int(rowBytes(frame.width, frame.bitsPerPixel))};
        render_graphics(*vga_state(), card, &w->converted);
        pixels = w->converted.pixels.data();
    }
    if (!w->texture || w->textureFormat != format || w->textureWidth != frame.width ||
        w->textureHeight != frame.height) {
        if (w->texture) sdl2.DestroyTexture(w->texture);
        w->texture = sdl2.CreateTexture(w->renderer, format, SDL_TEXTUREACCESS_STREAMING, frame.width, frame.height);
        if (!w->texture) return;
        w->textureFormat = format;
        w->textureWidth = frame.width;
        w->textureHeight = frame.height;
    }
    sdl2.UpdateTexture(w->texture, nullptr, pixels, pitch);
    int outputWidth, outputHeight;
    sdl2.GetRendererOutputSize(w->renderer, &outputWidth, &outputHeight);
    bool whole;
    SDL_Rect area = pictureArea(outputWidth, outputHeight, frame, &whole);
    sdl2.SetTextureScaleMode(w->texture, whole ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
    if (area.w != outputWidth || area.h != outputHeight) {  // borders to clear
        sdl2.SetRenderDrawColor(w->renderer, 0, 0, 0, 255);
        sdl2.RenderClear(w->renderer);
    }
    sdl2.RenderCopy(w->renderer, w->texture, nullptr, &area);
}

// Presents the window's new frame only when it differs from the one shown
// (or the window was exposed): a still screen costs no drawing, no upload
// and no present.
void present(Window* w, int64_t time, bool mono) {
    if (unchanged(w, time, mono) && !w->exposed) return;
    takeFrame(&w->frame, time, mono);
    draw(w, w->frame);
    sdl2.RenderPresent(w->renderer);
    std::swap(w->frame, w->onScreen);  // the next refresh fills the older buffers
    w->exposed = false;
}

void show(int64_t time) {
    present(&colourWindow, time, false);
    if (monoWindow.window) present(&monoWindow, time, true);
}

Window* windowOf(Uint32 id) {
    for (Window* w : {&colourWindow, &monoWindow})
        if (w->window && sdl2.GetWindowID(w->window) == id) return w;
    return nullptr;
}

// Window events that ask for the picture again.
void noteWindowEvent(const SDL_WindowEvent& event) {
    if (event.event != SDL_WINDOWEVENT_EXPOSED && event.event != SDL_WINDOWEVENT_SIZE_CHANGED) return;
    if (Window* w = windowOf(event.windowID)) w->exposed = true;
}

// SDL as a whole goes once nothing else of it (the audio) is in use, so
// that what its drivers hold is given back.
void quitVideo(void) {
    sdl2.QuitSubSystem(SDL_INIT_VIDEO);
    if (sdl2.WasInit(SDL_INIT_EVERYTHING) == 0) sdl2.Quit();
}

bool sdlUsable(void) {
    const char* x = getenv("DISPLAY");
    const char* wayland = getenv("WAYLAND_DISPLAY");
    const char* driver = getenv("SDL_VIDEODRIVER");
    return (x && *x) || (wayland && *wayland) || (driver && *driver);
}

// The desktop's own video driver: left to itself SDL falls back to its
// invisible offscreen driver when no desktop answers, and a window no one
// sees must count as one that cannot open.  SDL_VIDEODRIVER, when set,
// chooses (the tests take offscreen).
const char* desktopDriver(void) {
    const char* driver = getenv("SDL_VIDEODRIVER");
    if (driver && *driver) return nullptr;
    const char* x = getenv("DISPLAY");
    if (x && *x) return "x11";
    const char* wayland = getenv("WAYLAND_DISPLAY");
    if (wayland && *wayland) return "wayland";
    return "";
}

int sdlOpen(void) {
    if (!sdl_load()) return -1;
    sdl2.SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    sdl2.SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    if (const char* driver = desktopDriver()) {
        if (!*driver) return -1;
        sdl2.SetHint(SDL_HINT_VIDEODRIVER, driver);
    }
    if (sdl2.InitSubSystem(SDL_INIT_VIDEO) != 0) {
        quitVideo();
        return -1;
    }
    // Offscreen (the tests) has no screen to accelerate: plain memory
    // instead of a software GL, which also keeps the GL drivers unloaded.
    offscreen = strcmp(sdl2.GetCurrentVideoDriver(), "offscreen") == 0;
    if (offscreen) sdl2.SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (!openWindow(&colourWindow, "qb7", 960, 720, offscreen) ||
        (monoWanted && !openWindow(&monoWindow, "qb7 - monochrome", 720, 540, offscreen))) {
        closeWindow(&monoWindow);
        closeWindow(&colourWindow);
        quitVideo();
        return -1;
    }
    closes = 0;
    show(clock_now());
    return 0;
}

void sdlRefresh(int64_t time) {
    if (colourWindow.window) show(time);
}

// Alt+Enter: the desktop's full screen where a window manager carries it
// out.  Without one (a bare X server) SDL would take the window for the
// display's size while the window keeps its own, and the picture would not
// fit it; the window itself is moved over the whole display instead.
void toggleFullscreen(Window* w) {
    SDL_Window* window = w->window;
    if (w->covering) {
        sdl2.SetWindowSize(window, w->windowed.w, w->windowed.h);
        sdl2.SetWindowPosition(window, w->windowed.x, w->windowed.y);
        w->covering = false;
        return;
    }
    bool full = sdl2.GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP;
    if (full || sdl_managerTakesFullscreen(window)) {
        sdl2.SetWindowFullscreen(window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
        return;
    }
    SDL_Rect display;
    if (sdl2.GetDisplayBounds(sdl2.GetWindowDisplayIndex(window), &display) != 0) return;
    sdl2.GetWindowPosition(window, &w->windowed.x, &w->windowed.y);
    sdl2.GetWindowSize(window, &w->windowed.w, &w->windowed.h);
    sdl2.SetWindowPosition(window, display.x, display.y);
    sdl2.SetWindowSize(window, display.w, display.h);
    w->covering = true;
}

void sdlPollInput(void) {
    if (!colourWindow.window) return;
    SDL_Event event;
    while (sdl2.PollEvent(&event)) {
        switch (event.type) {
        case SDL_WINDOWEVENT:
            noteWindowEvent(event.window);
            if (event.window.event != SDL_WINDOWEVENT_CLOSE) break;
            // A close stands for a key press; a second one ends the run as
            // a hang-up would.
            if (++closes >= 2) machine_end(128 + SIGHUP, true);
            input_tap(keyboard_byName("esc"));
            break;
        case SDL_KEYDOWN:
            if (event.key.keysym.scancode == SDL_SCANCODE_RETURN && (event.key.keysym.mod & KMOD_ALT)) {
                Window* w = windowOf(event.key.windowID);
                if (!event.key.repeat && w) toggleFullscreen(w);
                swallowEnterUp = true;
                break;
            }
            keyboard_press(keyOf(event.key.keysym.scancode));  // repeats too: make codes at the repeat rate
            break;
        case SDL_KEYUP:
            if (event.key.keysym.scancode == SDL_SCANCODE_RETURN && swallowEnterUp) {
                swallowEnterUp = false;
                break;
            }
            keyboard_release(keyOf(event.key.keysym.scancode));
            break;
        default:
            break;
        }
    }
}

bool sdlGivesKeys(void) { return colourWindow.window != nullptr; }

// With the real clock the window stays on the last screen until a key or a
// close, as a PC shows the prompt after a program ends; a run the host
// ended (a signal, the second close) does not wait, nor does an offscreen
// window, which no one can see or answer.  A key typed ahead, still in the
// BIOS buffer (pressed during the intro's closing fade, say), is the key:
// the prompt would take it.
void waitForKeyOrClose(int exitStatus) {
    if (clock_isVirtual() || offscreen || exitStatus == 128 + SIGHUP || exitStatus == 128 + SIGINT ||
        exitStatus == 128 + SIGTERM)
        return;
    if (bios_keyWaiting()) {
        bios_takeKey();
        return;
    }
    for (;;) {
        show(clock_now());
        SDL_Event event;
        if (!sdl2.WaitEventTimeout(&event, 1000 / 70)) continue;
        if (event.type == SDL_WINDOWEVENT) noteWindowEvent(event.window);
        if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE) return;
        if (event.type == SDL_KEYDOWN && !event.key.repeat) return;
    }
}

void sdlClose(int exitStatus) {
    if (!colourWindow.window) return;
    waitForKeyOrClose(exitStatus);
    closeWindow(&monoWindow);
    closeWindow(&colourWindow);
    quitVideo();
    if (isatty(STDOUT_FILENO)) display_writeLastScreen(stdout);
}

}  // namespace

const DisplayBackend kSdlDisplay = {"sdl", sdlUsable, sdlOpen, sdlRefresh, sdlPollInput, sdlGivesKeys, sdlClose};

// Setting: PC_MONO
// Values: none | window
// Default: none
// window: with the sdl display, a second window shows the monochrome
// screen (B0000h) as a green monitor would.
void sdl_start(void) {
    const char* values[] = {"none", "window"};
    monoWanted = setting_choose("PC_MONO", values, 2, 0) == 1;
}

int sdl_readWindow(bool mono, Picture* picture) {
    Window* w = mono ? &monoWindow : &colourWindow;
    if (!w->window) return -1;
    draw(w, w->onScreen);
    int width, height;
    sdl2.GetRendererOutputSize(w->renderer, &width, &height);
    picture->width = width;
    picture->height = height;
    picture->pixels.assign(size_t(width) * size_t(height), 0);
    int result = sdl2.RenderReadPixels(w->renderer, nullptr, SDL_PIXELFORMAT_RGB888, picture->pixels.data(), width * 4);
    sdl2.RenderPresent(w->renderer);
    return result;
}
