// The music kit's output devices, one record each: SDL audio, a silent
// device that keeps the clock's time, and a WAV file.

#include "pc/ims_devices.h"

#include <SDL.h>
#include <alsa/asoundlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace {

// ---------------------------------------------------------------------------
// SDL audio.  The device pulls the music through its callback; what it
// hands to the speaker lags behind what it pulled by the audio queued in
// between.  That lag is measured while playing: playback starts with the
// first pull, so at every pull the frames pulled before it, less the frames
// that real time has played since the first pull, are the frames still
// queued ahead of the speaker.  Their running mean is the latency; the
// frame heard at time t is the frames pulled before the last pull, less the
// latency, plus the frames that real time has played since that pull.

struct SdlAudio {
    SDL_AudioDeviceID id = 0;
    int rate = 44100;
    std::mutex lock;
    bool started = false;         // a pull has come since start
    int64_t firstPull = 0;        // host microseconds
    int64_t lastPull = 0;
    int64_t pulledBefore = 0;     // frames pulled before the last pull
    int64_t pulledTotal = 0;
    double latency = 0;           // frames queued ahead of the speaker
    int pulls = 0;
    int64_t lastHeard = 0;
    int bytesPerFrame = 4;
};
SdlAudio sdl;

int64_t hostMicros() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void sdlCallback(void*, Uint8* stream, int length) {
    ims_pull(stream, static_cast<size_t>(length));
    std::lock_guard<std::mutex> guard(sdl.lock);
    int64_t now = hostMicros();
    if (!sdl.started) {
        sdl.started = true;
        sdl.firstPull = now;
    }
    double queued = static_cast<double>(sdl.pulledTotal) -
                    static_cast<double>(now - sdl.firstPull) * sdl.rate / 1e6;
    if (sdl.pulls > 0) {
        // The mean over the first pulls, then a slow running mean.
        double weight = sdl.pulls < 32 ? 1.0 / sdl.pulls : 1.0 / 32;
        sdl.latency += (std::max(queued, 0.0) - sdl.latency) * weight;
    }
    sdl.pulls++;
    sdl.lastPull = now;
    sdl.pulledBefore = sdl.pulledTotal;
    sdl.pulledTotal += length / sdl.bytesPerFrame;
}

// libasound reports a missing card or configuration on standard error,
// over whatever the display shows.  SDL's ALSA driver loads the same
// library, so its reports go here instead: a device that does not open is
// the kit's to tell.
void quietAlsa(const char*, int, const char*, int, const char*, ...) {}

bool sdlOpen(int rate, int bytesPerFrame, int channels) {
    snd_lib_error_set_handler(quietAlsa);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        return false;
    }
    SDL_AudioSpec want{};
    SDL_AudioSpec have{};
    want.freq = rate;
    want.format = bytesPerFrame / channels == 1 ? AUDIO_U8 : AUDIO_S16SYS;
    want.channels = static_cast<Uint8>(channels);
    want.samples = 1024;
    want.callback = sdlCallback;
    sdl.id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (sdl.id == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    sdl.rate = rate;
    sdl.bytesPerFrame = bytesPerFrame;
    return true;
}

void sdlClose() {
    if (sdl.id != 0) {
        SDL_CloseAudioDevice(sdl.id);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        sdl.id = 0;
    }
}

void sdlStart() {
    {
        std::lock_guard<std::mutex> guard(sdl.lock);
        sdl.started = false;
        sdl.pulls = 0;
        sdl.pulledBefore = sdl.pulledTotal = 0;
        sdl.latency = 0;
        sdl.lastHeard = 0;
    }
    SDL_PauseAudioDevice(sdl.id, 0);
}

void sdlStop() {
    SDL_PauseAudioDevice(sdl.id, 1);
}

int64_t sdlHeard() {
    std::lock_guard<std::mutex> guard(sdl.lock);
    if (!sdl.started) {
        return 0;
    }
    double since = static_cast<double>(hostMicros() - sdl.lastPull) * sdl.rate / 1e6;
    int64_t heard = static_cast<int64_t>(static_cast<double>(sdl.pulledBefore) - sdl.latency + since);
    heard = std::min(heard, sdl.pulledTotal - 1);
    sdl.lastHeard = std::max(heard, sdl.lastHeard);
    return sdl.lastHeard;
}

// ---------------------------------------------------------------------------
// Silent: no sound card; the kit's clock keeps the time.

bool silentOpen(int, int, int) {
    return true;
}
void nothing() {}
void silentHear(const uint8_t*, size_t) {}

// ---------------------------------------------------------------------------
// WAV file: a RIFF header whose sizes are brought up to date with every
// stretch written, so the file is whole however the program ends.

struct WavFile {
    std::string name = "qb7inv.wav";
    FILE* file = nullptr;
    uint32_t dataBytes = 0;
};
WavFile wav;

void put16(uint8_t* at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}
void put32(uint8_t* at, uint32_t value) {
    put16(at, value & 0xFFFF);
    put16(at + 2, value >> 16);
}

bool wavOpen(int rate, int bytesPerFrame, int channels) {
    wav.file = std::fopen(wav.name.c_str(), "wb");
    if (wav.file == nullptr) {
        std::fprintf(stderr, "Music kit: cannot write the WAV file %s: %s\n", wav.name.c_str(), std::strerror(errno));
        return false;
    }
    uint8_t header[44] = {};
    std::memcpy(header, "RIFF", 4);
    put32(header + 4, 36);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    put32(header + 16, 16);
    put16(header + 20, 1);  // PCM
    put16(header + 22, static_cast<uint32_t>(channels));
    put32(header + 24, static_cast<uint32_t>(rate));
    put32(header + 28, static_cast<uint32_t>(rate * bytesPerFrame));
    put16(header + 32, static_cast<uint32_t>(bytesPerFrame));
    put16(header + 34, static_cast<uint32_t>(bytesPerFrame / channels * 8));
    std::memcpy(header + 36, "data", 4);
    wav.dataBytes = 0;
    if (std::fwrite(header, sizeof header, 1, wav.file) != 1) {
        std::fprintf(stderr, "Music kit: cannot write the WAV file %s: %s\n", wav.name.c_str(), std::strerror(errno));
        std::fclose(wav.file);
        wav.file = nullptr;
        return false;
    }
    return true;
}

void wavHear(const uint8_t* data, size_t bytes) {
    if (wav.file == nullptr || bytes == 0) {
        return;
    }
    std::fwrite(data, 1, bytes, wav.file);
    wav.dataBytes += static_cast<uint32_t>(bytes);
    uint8_t size[4];
    put32(size, wav.dataBytes + 36);
    std::fseek(wav.file, 4, SEEK_SET);
    std::fwrite(size, 4, 1, wav.file);
    put32(size, wav.dataBytes);
    std::fseek(wav.file, 40, SEEK_SET);
    std::fwrite(size, 4, 1, wav.file);
    std::fseek(wav.file, 0, SEEK_END);
}

void wavStop() {
    if (wav.file != nullptr) {
        std::fflush(wav.file);
    }
}

void wavClose() {
    if (wav.file != nullptr) {
        std::fclose(wav.file);
        wav.file = nullptr;
    }
}

const ImsDevice devices[kImsDeviceCount] = {
    {"SDL audio", true, sdlOpen, sdlClose, sdlStart, sdlStop, sdlHeard, silentHear},
    {"Silent (no sound)", false, silentOpen, nothing, nothing, nothing, nullptr, silentHear},
    {"WAV file", false, wavOpen, wavClose, nothing, wavStop, nullptr, wavHear},
};

}  // namespace

const ImsDevice* ims_device(int id) {
    return &devices[id];
}

void ims_setWavName(const char* name) {
    wav.name = name;
}

const char* ims_wavName(void) {
    return wav.name.c_str();
}
