// The music kit's output devices and its set-up screen (inside pc/ only).
#pragma once

#include <cstddef>
#include <cstdint>

// Fills `out` with the next `bytes` of music (SDL audio's thread, which
// pulls the music at the device's pace).
void ims_pull(uint8_t* out, size_t bytes);

// How a clock-driven device's music is mixed, from the next ims_play on:
// 1 ahead, on a thread of the kit's own; 0 on the program's thread, each
// tick when it is first needed; -1 (the default) ahead where the process
// may run on more than one processor.  What is heard is the same.
void ims_setMixAhead(int mode);

// One output device.  A device either pulls the music itself at its own
// pace (pulls = true: SDL audio) or is driven by the machine's clock: the
// kit then hands it each stretch of music as the clock reaches it.
struct ImsDevice {
    const char* name;  // as the set-up screen lists it
    bool pulls;
    // Opens the device for the format; false when it is not there.
    bool (*open)(int rate, int bytesPerFrame, int channels);
    void (*close)(void);
    // Playback begins now (sample 0 is heard now) / ends.
    void (*start)(void);
    void (*stop)(void);
    // Pulling devices: frames heard since start (null for the others).
    int64_t (*heard)(void);
    // Clock-driven devices: the frames that have just become heard, in order.
    void (*hear)(const uint8_t* data, size_t bytes);
};

// The web page's pulling device in place of SDL audio (pc/web/audio.cpp).
bool webAudio_open(int rate, int bytesPerFrame, int channels);
void webAudio_close(void);
void webAudio_start(void);
void webAudio_stop(void);
int64_t webAudio_heard(void);

enum ImsDeviceId { kImsSdlAudio, kImsSilent, kImsWavFile, kImsDeviceCount };
const ImsDevice* ims_device(int id);

// The WAV file written by the WAV device: PC_WAV, or the set-up screen's
// default name.
void ims_setWavName(const char* name);
const char* ims_wavName(void);

// The set-up screen: lets the user pick a device and the mixing rate.
// Returns the device id, or -1 when the user left with ESC; `rate` is read
// and updated.
int ims_setupScreen(int device, int32_t* rate);
