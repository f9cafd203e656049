// The music kit's output devices, one record each: SDL audio, a silent
// device that keeps the clock's time, and a WAV file.

#include "pc/sound/ims_devices.h"

#ifndef __EMSCRIPTEN__
#include <alsa/asoundlib.h>
#endif
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "pc/machine/machine.h"
#include "pc/machine/output.h"
#ifndef __EMSCRIPTEN__
#include "pc/display/sdl_library.h"
#endif

namespace {

#ifndef __EMSCRIPTEN__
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
    if (!sdl_load() || sdl2.InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    SDL_AudioSpec want{};
    SDL_AudioSpec have{};
    want.freq = rate;
    want.format = bytesPerFrame / channels == 1 ? AUDIO_U8 : AUDIO_S16SYS;
    want.channels = static_cast<Uint8>(channels);
    want.samples = 1024;
    want.callback = sdlCallback;
    sdl.id = sdl2.OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (sdl.id == 0) {
        sdl2.QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    sdl.rate = rate;
    sdl.bytesPerFrame = bytesPerFrame;
    return true;
}

void sdlClose() {
    if (sdl.id != 0) {
        sdl2.CloseAudioDevice(sdl.id);
        sdl2.QuitSubSystem(SDL_INIT_AUDIO);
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
    sdl2.PauseAudioDevice(sdl.id, 0);
}

void sdlStop() {
    sdl2.PauseAudioDevice(sdl.id, 1);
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

#endif

// ---------------------------------------------------------------------------
// Silent: no sound card; the kit's clock keeps the time.

bool silentOpen(int, int, int) {
    return true;
}
void nothing() {}
void silentHear(const uint8_t*, size_t) {}

// ---------------------------------------------------------------------------
// WAV file: a RIFF header whose sizes are brought up to date with every
// stretch written, so the file plays whole wherever it ends.  It is written
// under a temporary name beside the one given and takes that name when the
// device closes (at the latest when the run ends), as every output.  A
// write that fails cuts the recording there: the file keeps the stretches
// written whole, its header telling their length, and the music goes on
// unrecorded, the kit keeping time.

constexpr uint32_t kWavHeaderBytes = 44;

struct WavFile {
    std::string name = "qb7inv.wav";
    OutputFile file;            // fd -1 also once the recording is cut
    bool regular = false;       // not a device or pipe: its header sizes are kept up to date
    uint32_t dataBytes = 0;     // sound bytes the file holds whole
    uint32_t bytesPerSecond = 0;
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

// The RIFF and data chunk sizes, written in place: no new space is needed.
int writeSizes() {
    uint8_t size[4];
    put32(size, wav.dataBytes + kWavHeaderBytes - 8);
    if (pwrite(wav.file.fd, size, 4, 4) != 4) {
        return errno;
    }
    put32(size, wav.dataBytes);
    return pwrite(wav.file.fd, size, 4, 40) == 4 ? 0 : errno;
}

// Ends the recording after a failed write: the file is cut back to what its
// header tells, and takes its name (or is left out when not even the header
// is whole).
void wavCut(int error, bool headerWhole) {
    if (wav.regular && headerWhole &&
        (ftruncate(wav.file.fd, kWavHeaderBytes + wav.dataBytes) != 0 || writeSizes() != 0)) {
        headerWhole = false;
    }
    if (headerWhole) {
        headerWhole = output_close(&wav.file) == 0;
    } else {
        output_abandon(&wav.file);
    }
    if (!headerWhole) {
        display_tell("Music kit: cannot write the WAV file %s: %s; nothing is recorded\n", wav.name.c_str(),
                     std::strerror(error));
    } else {
        display_tell("Music kit: the WAV file %s is cut at %.2f s: %s\n", wav.name.c_str(),
                     static_cast<double>(wav.dataBytes) / wav.bytesPerSecond, std::strerror(error));
    }
    machine_outputFailed();
}

// A file that cannot be opened fails the device's open (the kit then plays
// without it, or its start fails when the set-up screen chose the device);
// a write that fails, the header's included, cuts the recording and the
// show goes on.
bool wavOpen(int rate, int bytesPerFrame, int channels) {
    if (int error = output_open(wav.name.c_str(), &wav.file)) {
        display_tell("Music kit: cannot write the WAV file %s: %s\n", wav.name.c_str(), std::strerror(error));
        return false;
    }
    wav.regular = !wav.file.temporary.empty();
    wav.dataBytes = 0;
    wav.bytesPerSecond = static_cast<uint32_t>(rate * bytesPerFrame);
    uint8_t header[kWavHeaderBytes] = {};
    std::memcpy(header, "RIFF", 4);
    put32(header + 4, kWavHeaderBytes - 8);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    put32(header + 16, 16);
    put16(header + 20, 1);  // PCM
    put16(header + 22, static_cast<uint32_t>(channels));
    put32(header + 24, static_cast<uint32_t>(rate));
    put32(header + 28, wav.bytesPerSecond);
    put16(header + 32, static_cast<uint32_t>(bytesPerFrame));
    put16(header + 34, static_cast<uint32_t>(bytesPerFrame / channels * 8));
    std::memcpy(header + 36, "data", 4);
    if (int error = output_writeAll(wav.file.fd, header, sizeof header)) {
        wavCut(error, false);
    }
    return true;
}

void wavHear(const uint8_t* data, size_t bytes) {
    if (wav.file.fd < 0 || bytes == 0) {
        return;
    }
    // The header's sizes are 32 bits.
    if (bytes > UINT32_MAX - kWavHeaderBytes - wav.dataBytes) {
        wavCut(EFBIG, true);
        return;
    }
    if (int error = output_writeAll(wav.file.fd, data, bytes)) {
        wavCut(error, true);
        return;
    }
    wav.dataBytes += static_cast<uint32_t>(bytes);
    if (!wav.regular) {
        return;
    }
    if (int error = writeSizes()) {
        wav.dataBytes -= static_cast<uint32_t>(bytes);
        wavCut(error, true);
    }
}

void wavClose() {
    if (wav.file.fd < 0) {
        return;
    }
    if (int error = output_close(&wav.file)) {
        display_tell("Music kit: cannot write the WAV file %s: %s\n", wav.name.c_str(), std::strerror(error));
        machine_outputFailed();
    }
}

const ImsDevice devices[kImsDeviceCount] = {
#ifdef __EMSCRIPTEN__
    {"Web Audio", true, webAudio_open, webAudio_close, webAudio_start, webAudio_stop, webAudio_heard, silentHear},
#else
    {"SDL audio", true, sdlOpen, sdlClose, sdlStart, sdlStop, sdlHeard, silentHear},
#endif
    {"Silent (no sound)", false, silentOpen, nothing, nothing, nothing, nullptr, silentHear},
    {"WAV file", false, wavOpen, wavClose, nothing, nothing, nullptr, wavHear},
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
