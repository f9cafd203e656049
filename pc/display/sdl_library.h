// SDL2, loaded when a window or the sound card first needs it: a run that
// shows nothing and plays nothing (the reader headless, say) starts without
// the forty libraries SDL brings with it.  Its functions are called through
// `sdl2`: sdl2.CreateWindow(...) for SDL_CreateWindow(...).
#pragma once

#include <SDL.h>

#define PC_SDL_FUNCTIONS(X)                                                                            \
    X(CloseAudioDevice) X(CreateRenderer) X(CreateTexture) X(CreateWindow) X(DestroyRenderer)         \
    X(DestroyTexture) X(DestroyWindow) X(GetCurrentVideoDriver) X(GetDisplayBounds) X(GetRendererInfo)                   \
    X(GetRendererOutputSize) X(GetWindowDisplayIndex) X(GetWindowFlags) X(GetWindowFromID)            \
    X(GetWindowID) X(GetWindowPosition) X(GetWindowSize) X(GL_GetProcAddress) X(InitSubSystem) X(OpenAudioDevice)          \
    X(PauseAudioDevice) X(PollEvent) X(Quit) X(QuitSubSystem) X(RenderClear) X(RenderCopy)            \
    X(RenderPresent) X(RenderReadPixels) X(SetHint) X(SetRenderDrawColor) X(SetTextureScaleMode)      \
    X(SetWindowFullscreen) X(SetWindowMinimumSize) X(SetWindowPosition) X(SetWindowSize)              \
    X(UpdateTexture) X(WaitEventTimeout) X(WasInit)

// SDL_syswm.h brings Xlib's names, which pc/ keeps apart (pc/display/display_x11.h).
struct SDL_SysWMinfo;

struct SdlLibrary {
#define PC_SDL_POINTER(name) decltype(&SDL_##name) name;
    PC_SDL_FUNCTIONS(PC_SDL_POINTER)
#undef PC_SDL_POINTER
    SDL_bool (*GetWindowWMInfo)(SDL_Window* window, SDL_SysWMinfo* info);
};
extern SdlLibrary sdl2;

// Loads the library and finds every function, once; false when it is not
// there or lacks one (nothing of it is then used).
bool sdl_load(void);
