// The music kit as the intro sees it: a module-player kit with its own
// sound devices and set-up screen, playing Impulse Tracker modules.  The
// intro's music binding (main/music) is its only caller; it owns one
// configuration, one module and one player record for the whole run.
//
// Calling order: ims_defaultConfig, ims_init, ims_loadIt (through a memory
// reader), ims_uploadSamples, ims_play, ims_position / ims_songEnded /
// ims_timer while playing, ims_stop, ims_freeModule, ims_close.
//
// Settings read by the kit (documented where they are read, in pc/sound/ims.cpp):
// IMSSETUP, PC_WAV.
#pragma once

#include <cstddef>
#include <cstdint>

// Results of ims_loadIt besides 0.
constexpr int kImsNotImpulseTracker = -26;  // the data does not begin with "IMPM"
constexpr int kImsUnplayable = -27;         // an IT module the player cannot play

struct ImsConfig {
    int32_t mixingRate;     // Hz
    int32_t bits;           // 8 or 16
    int32_t stereo;         // 1 stereo, 0 mono
    int32_t interpolation;  // 1 on
    int32_t amplification;  // percent
    int32_t panning;        // stereo separation, percent
    int32_t reverb;         // 1 on (not offered by this kit's mixer)
    int32_t chorus;         // 1 on (not offered)
    int32_t surround;       // 1 on (not offered)
    int32_t setup;          // 1: show the set-up screen in ims_init
};

// A module in the kit's own memory; handle is null while none is loaded.
struct ImsModule {
    void* handle;
};

// Playback state; module is the one being played, or null.
struct ImsPlayer {
    ImsModule* module;
    int32_t channels;
};

struct ImsReader;

// Fills every setting with the kit's defaults: 44100 Hz, 16-bit stereo,
// interpolation on, amplification 100, panning 100, no reverb, chorus or
// surround, set-up screen on.
void ims_defaultConfig(ImsConfig* config);

// Chooses the sound device (detection, or the set-up screen when the
// configuration asks for it or IMSSETUP is set) and opens it.  False when
// the chosen device did not open or the set-up was left without starting.
bool ims_init(const ImsConfig* config);
// Closes the device that ims_init opened; true when one was open.
bool ims_close(void);

// A reader over bytes in memory, as if from a file.
ImsReader* ims_readerMake(void);
// Opens the reader over `size` bytes at `data`.  A reader that does not own
// the bytes never frees them; a read-only one never writes them.
bool ims_readerOpen(ImsReader* reader, const void* data, size_t size, bool readOnly, bool ownsData);
void ims_readerClose(ImsReader* reader);
void ims_readerDestroy(ImsReader* reader);

// Reads a whole Impulse Tracker module from the reader into the kit's own
// memory; the reader's bytes are not needed after it.  0, or
// kImsNotImpulseTracker, or kImsUnplayable (the module record then holds
// nothing).
int ims_loadIt(ImsModule* module, ImsReader* reader);
// Hands the module's samples to the output device; 0 when it has them.
int ims_uploadSamples(ImsPlayer* player, ImsModule* module);
// Starts playback of the uploaded module on `channels` playback channels;
// it then runs on its own.  Nonzero when started.
int ims_play(ImsPlayer* player, ImsModule* module, int channels);
// Ends playback and frees the player's tables; true when it was playing.
bool ims_stop(ImsPlayer* player);
// Frees everything the loader took; true when a module was held.
bool ims_freeModule(ImsModule* module);

// The music being heard now: order << 16 | row << 8 | tick.
int32_t ims_position(ImsPlayer* player);
// True once the music being heard is past the end of the song: the player
// goes on with it from the song's restart position (or, for a module it
// cannot play on, with silence at the last position).
bool ims_songEnded(ImsPlayer* player);
// Time of playback heard, in 1/65536 s.
int32_t ims_timer(void);
