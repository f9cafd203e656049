// The music kit: libxmp plays the module; one output device (pc/sound/ims_devices)
// takes what it mixes.  The position and the timer are those of the music
// being heard: the kit keeps, for every tick it has mixed, the first sample
// of that tick and its position word, and answers with the tick that holds
// the sample being heard now.
//
// Under the virtual clock, and with the clock-driven devices (silent, WAV
// file), the sample heard at clock time t is (t - start) * rate; the music
// up to it is handed on as the clock reaches it, at each refresh and lazily
// on a query, so position and time follow the clock exactly.  Where the
// process may run on more than one processor, a thread of the kit's own
// mixes the ticks up to a second ahead of what is heard, and the program's
// thread only takes them when the clock gets there; otherwise the program's
// thread mixes each tick when it is first needed.  Either way the ticks,
// their order and what is handed on when are the same.  SDL audio pulls the
// music itself and says which sample is leaving it (pc/sound/ims_devices.cpp).

#include "pc/ims.h"

#include <xmp.h>

#include <sched.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "pc/sound/ims_devices.h"
#include "pc/machine/machine.h"

struct ImsReader {
    const uint8_t* data;
    size_t size;
    bool open;
};

namespace {

struct TickMark {
    int64_t firstSample;
    int32_t position;  // order << 16 | row << 8 | tick
    bool afterEnd;     // the song had ended before this tick
};

struct Kit {
    bool ready = false;             // ims_init succeeded, ims_close not yet
    const ImsDevice* device = nullptr;
    int rate = 44100;
    int channels = 2;
    int bytesPerFrame = 4;
    int xmpFormat = 0;
    int interpolation = XMP_INTERP_SPLINE;
    int amplification = 1;          // libxmp's 0..3 scale
    int separation = 100;
    int mixAhead = -1;              // -1: decided from the processors at ims_play

    // Playback.  The lock guards everything below; the SDL audio thread
    // or the mixing thread mixes while the program's thread listens.
    std::mutex lock;
    xmp_context playing = nullptr;  // the module's context while playing
    int64_t startTime = 0;          // clock time of ims_play (clock-driven devices)
    int64_t mixedSamples = 0;       // frames mixed so far
    int64_t handedSamples = 0;      // frames handed to the device
    int32_t lastPosition = 0;       // of the last tick mixed
    std::deque<TickMark> ticks;     // the ticks from the one being heard on
    std::vector<uint8_t> unheard;   // mixed, not yet handed on from unheardAt on
    size_t unheardAt = 0;
    bool listening = false;         // the refresh listener is installed

    // The mixing thread, while a clock-driven device plays with it.  It
    // keeps `ahead` frames mixed past what is handed on, or past `wanted`
    // when the program's thread waits for a sample further on.
    std::thread mixer;
    bool mixerRuns = false;
    bool mixerStops = false;
    bool mixerRests = false;
    bool listenerWaits = false;     // the program's thread waits for `wanted`
    int64_t wanted = 0;
    int64_t ahead = 0;
    std::condition_variable room;   // to the mixer: mix on
    std::condition_variable mixed;  // to the listener: a tick more is mixed
};

Kit kit;

// One tick as libxmp mixed it: the buffer is libxmp's until its next tick.
// Past the end of the song libxmp plays it again from its restart position
// and counts the loop; where it plays nothing more (a broken module) a
// fiftieth of a second of silence at the last position keeps time.
struct Tick {
    int32_t position;
    bool afterEnd;
    const uint8_t* data;  // null: silence
    size_t bytes;
};

Tick playTick(xmp_context context, int32_t lastPosition) {
    xmp_frame_info info;
    Tick tick{lastPosition, true, nullptr, 0};
    if (xmp_play_frame(context) == 0) {
        xmp_get_frame_info(context, &info);
        tick.position = info.pos << 16 | (info.row & 0xFF) << 8 | (info.frame & 0xFF);
        tick.afterEnd = info.loop_count > 0;
        tick.bytes = static_cast<size_t>(info.buffer_size);
        tick.data = static_cast<const uint8_t*>(info.buffer);
    }
    if (tick.bytes == 0) {
        tick.bytes = static_cast<size_t>(kit.rate / 50 * kit.bytesPerFrame);
        tick.data = nullptr;
    }
    return tick;
}

// Adds a tick to the mixed music.  Called with the lock held.
void keepTick(const Tick& tick) {
    kit.ticks.push_back({kit.mixedSamples, tick.position, tick.afterEnd});
    kit.lastPosition = tick.position;
    size_t at = kit.unheard.size();
    kit.unheard.resize(at + tick.bytes);
    if (tick.data != nullptr) {
        std::memcpy(kit.unheard.data() + at, tick.data, tick.bytes);
    } else {
        std::memset(kit.unheard.data() + at, 0, tick.bytes);
    }
    kit.mixedSamples += static_cast<int64_t>(tick.bytes) / kit.bytesPerFrame;
}

void mixTick() {
    keepTick(playTick(kit.playing, kit.lastPosition));
}

// Frames the mixing thread has mixed past what is wanted now.
int64_t mixedAhead() {
    return kit.mixedSamples - std::max(kit.handedSamples, kit.wanted);
}

// The mixing thread: libxmp mixes without the lock, which is taken only to
// keep each tick.  Once `ahead` frames ahead it rests until half of them
// are heard, so it wakes a few times a second rather than at every tick.
void mixAhead() {
    std::unique_lock<std::mutex> guard(kit.lock);
    for (;;) {
        if (mixedAhead() > kit.ahead) {
            kit.mixerRests = true;
            kit.room.wait(guard, [] { return kit.mixerStops || mixedAhead() <= kit.ahead / 2; });
            kit.mixerRests = false;
        }
        if (kit.mixerStops) {
            return;
        }
        xmp_context context = kit.playing;
        int32_t lastPosition = kit.lastPosition;
        guard.unlock();
        Tick tick = playTick(context, lastPosition);
        guard.lock();
        keepTick(tick);
        if (kit.listenerWaits && kit.mixedSamples > kit.wanted) {
            kit.mixed.notify_one();
        }
    }
}

// Mixing ahead pays where another processor can do it.
bool severalProcessors() {
#ifdef __EMSCRIPTEN__
    return false;  // the page has no threads
#else
    cpu_set_t set;
    return sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 1;
#endif
}

// Ends the mixing thread: nothing is mixed after it returns.  Called
// without the lock.
void stopMixer() {
    if (!kit.mixerRuns) {
        return;
    }
    {
        std::lock_guard<std::mutex> guard(kit.lock);
        kit.mixerStops = true;
    }
    kit.room.notify_one();
    kit.mixer.join();
    kit.mixerRuns = false;
}

// Starts the mixing thread for a clock-driven device that plays now, as
// ims_setMixAhead says.
void startMixer() {
    if (kit.device->pulls || (kit.mixAhead < 0 ? !severalProcessors() : kit.mixAhead == 0)) {
        return;
    }
    kit.mixerStops = false;
    kit.mixerRests = false;
    kit.wanted = 0;
    kit.ahead = kit.rate;
    kit.mixer = std::thread(mixAhead);
    kit.mixerRuns = true;
    // A program that returns without stopping the music ends the thread
    // before the kit's state goes.
    static bool stopsAtExit = false;
    if (!stopsAtExit) {
        std::atexit(stopMixer);
        stopsAtExit = true;
    }
}

// Until sample `sample` is mixed: mixes it here, or waits for the mixing
// thread to get there.
void mixThrough(std::unique_lock<std::mutex>& guard, int64_t sample) {
    if (!kit.mixerRuns) {
        while (kit.mixedSamples <= sample) {
            mixTick();
        }
        return;
    }
    if (kit.mixedSamples <= sample) {
        // A wait costs two switches of thread: once behind, it waits for
        // a twentieth of a second more (three or four refreshes), which the
        // next queries will want.
        kit.wanted = sample + kit.rate / 20;
        kit.listenerWaits = true;
        kit.room.notify_one();
        kit.mixed.wait(guard, [] { return kit.mixedSamples > kit.wanted; });
        kit.listenerWaits = false;
    }
}

// Forgets the ticks that were heard wholly before sample `heard`.
void forgetBefore(int64_t heard) {
    while (kit.ticks.size() > 1 && kit.ticks[1].firstSample <= heard) {
        kit.ticks.pop_front();
    }
}

// Hands the first `frames` unheard frames on.  The buffer is moved up only
// once the handed part is the larger, so each byte moves once at most.
void handOn(uint8_t* out, int64_t frames) {
    size_t bytes = static_cast<size_t>(frames * kit.bytesPerFrame);
    const uint8_t* data = kit.unheard.data() + kit.unheardAt;
    if (out != nullptr) {
        std::memcpy(out, data, bytes);
    } else {
        kit.device->hear(data, bytes);
    }
    video_music(data, bytes);
    kit.unheardAt += bytes;
    if (kit.unheardAt * 2 >= kit.unheard.size()) {
        kit.unheard.erase(kit.unheard.begin(), kit.unheard.begin() + static_cast<std::ptrdiff_t>(kit.unheardAt));
        kit.unheardAt = 0;
    }
    kit.handedSamples += frames;
    if (kit.mixerRests && mixedAhead() <= kit.ahead / 2) {
        kit.room.notify_one();
    }
}

// The sample being heard now.  Clock-driven devices: everything up to it
// becomes heard.  Called with the lock held, while playing.
int64_t heardSample(std::unique_lock<std::mutex>& guard) {
    if (kit.device->pulls) {
        int64_t heard = kit.device->heard();
        return heard < 0 ? 0 : heard;
    }
    int64_t elapsed = clock_now() - kit.startTime;
    int64_t heard = elapsed <= 0 ? 0 : elapsed * kit.rate / 1000000;
    mixThrough(guard, heard);
    forgetBefore(heard);
    if (heard > kit.handedSamples) {
        handOn(nullptr, heard - kit.handedSamples);
    }
    return heard;
}

void onRefresh(int64_t) {
    std::unique_lock<std::mutex> guard(kit.lock);
    if (kit.playing != nullptr && !kit.device->pulls) {
        heardSample(guard);
    }
}

// The tick that holds the sample being heard now; null before the first.
// Called with the lock held, while playing.
const TickMark* tickHeard(std::unique_lock<std::mutex>& guard) {
    int64_t heard = heardSample(guard);
    if (kit.ticks.empty() || kit.ticks.front().firstSample > heard) {
        return nullptr;
    }
    size_t i = 0;
    while (i + 1 < kit.ticks.size() && kit.ticks[i + 1].firstSample <= heard) {
        i++;
    }
    return &kit.ticks[i];
}

// For PC_KEYS and PC_SHOT items at music positions.
int32_t positionHeard() {
    std::unique_lock<std::mutex> guard(kit.lock);
    if (kit.playing == nullptr) {
        return -1;
    }
    const TickMark* tick = tickHeard(guard);
    return tick == nullptr ? 0 : tick->position;
}

// Ends the playback: the mixing thread first, then the device, then the
// player, so nothing mixes into what is closed.
void endPlayback() {
    stopMixer();
    kit.device->stop();
    std::lock_guard<std::mutex> guard(kit.lock);
    xmp_end_player(kit.playing);
    kit.playing = nullptr;
    video_musicStop();
    kit.ticks.clear();
    kit.unheard.clear();
    kit.unheardAt = 0;
}

bool openDevice(int id) {
    const ImsDevice* device = ims_device(id);
    if (!device->open(kit.rate, kit.bytesPerFrame, kit.channels)) {
        return false;
    }
    kit.device = device;
    return true;
}

// Detection, without the set-up screen: the WAV file when PC_WAV names
// one; under the virtual clock the silent device, which keeps that clock's
// time (a sound card plays in real time); else SDL audio, or, with one line
// that says so, the silent device when no audio device opens.  A PC_WAV
// file that cannot be made is left out like any output the setting's
// folder cannot take (its device said so in one line): the music plays as
// without it and the run ends with status 3.
bool openDetected(bool wavRequested) {
    if (wavRequested) {
        if (openDevice(kImsWavFile)) {
            return true;
        }
        machine_outputFailed();
    }
    if (clock_isVirtual()) {
        return openDevice(kImsSilent);
    }
    if (openDevice(kImsSdlAudio)) {
        return true;
    }
    display_tell("Music kit: no audio device opens; the music plays without sound\n");
    return openDevice(kImsSilent);
}

}  // namespace

void ims_setMixAhead(int mode) {
    kit.mixAhead = mode;
}

void ims_pull(uint8_t* out, size_t bytes) {
    std::unique_lock<std::mutex> guard(kit.lock);
    int64_t frames = static_cast<int64_t>(bytes) / kit.bytesPerFrame;
    if (kit.playing == nullptr) {
        std::memset(out, kit.xmpFormat & XMP_FORMAT_8BIT ? 0x80 : 0, bytes);
        return;
    }
    mixThrough(guard, kit.handedSamples + frames - 1);
    handOn(out, frames);
    forgetBefore(kit.device->heard());
}

void ims_defaultConfig(ImsConfig* config) {
    config->mixingRate = 44100;
    config->bits = 16;
    config->stereo = 1;
    config->interpolation = 1;
    config->amplification = 100;
    config->panning = 100;
    config->reverb = 0;
    config->chorus = 0;
    config->surround = 0;
    config->setup = 1;
}

// Setting: PC_WAV
// Values: a file name
// Default: unset (sound goes to the audio device)
// Programs: qb7inv
// The music heard is written to that WAV file (PCM at the mixing rate,
// 16-bit stereo by default) in place of sound, from the first sample played
// to the stop. A file that cannot be made (its folder missing or not
// writable) is named in one line on standard error when the music kit
// starts; the music then plays on the device chosen without PC_WAV (the
// silent one under the virtual clock) and the run ends with status 3 where
// the program's own would be 0. A write that fails (a full disk) cuts the
// recording: the file keeps what was written whole, its header telling that
// length, one line on standard error says where it was cut, the music goes
// on unrecorded and the run ends with status 3 where the program's own
// would be 0. The file is written under a temporary name beside it and
// takes its name when the music kit closes or the run ends, so two runs
// writing one name leave the whole file of the last to end; a device or
// pipe is written in place, and a symbolic link is followed and kept. The
// music kit's set-up screen (the intro's -c, or IMSSETUP
// set) may choose another device; its WAV file that cannot be made fails
// the kit's start.
// Setting: IMSSETUP
// Values: anything
// Default: unset
// Programs: qb7inv
// The music kit's own variable: set, the kit shows its set-up screen when it
// starts, as the intro's -c does (arrows choose the sound device and the
// mixing rate, Enter starts, Esc leaves without starting).
bool ims_init(const ImsConfig* config) {
    if (kit.ready) {
        return true;
    }
    kit.rate = config->mixingRate;
    kit.channels = config->stereo ? 2 : 1;
    kit.bytesPerFrame = kit.channels * (config->bits == 8 ? 1 : 2);
    kit.xmpFormat = (config->bits == 8 ? XMP_FORMAT_8BIT | XMP_FORMAT_UNSIGNED : 0) |
                    (config->stereo ? 0 : XMP_FORMAT_MONO);
    kit.interpolation = config->interpolation ? XMP_INTERP_SPLINE : XMP_INTERP_NEAREST;
    // libxmp's amplification runs 0..3 with 1 as its plain level.
    kit.amplification = config->amplification >= 200 ? 2 : config->amplification >= 100 ? 1 : 0;
    kit.separation = config->panning < 0 ? 0 : config->panning > 100 ? 100 : config->panning;

    const char* wav = setting_text("PC_WAV");
    if (wav != nullptr) {
        ims_setWavName(wav);
    }

    // IMSSETUP shows the set-up screen even when the program did not ask.
    bool setup = config->setup != 0 || std::getenv("IMSSETUP") != nullptr;
    bool opened;
    if (setup) {
        int32_t rate = kit.rate;
        int chosen = ims_setupScreen(clock_isVirtual() ? kImsSilent : kImsSdlAudio, &rate);
        if (chosen < 0) {
            return false;
        }
        kit.rate = rate;
        opened = openDevice(chosen);
    } else {
        opened = openDetected(wav != nullptr);
    }
    if (!opened) {
        return false;
    }
    kit.ready = true;
    if (!kit.listening) {
        machine_onRefresh(onRefresh);
        machine_onEndCloseMusic([] { ims_close(); });
        kit.listening = true;
    }
    machine_setMusicPositionSource(positionHeard);
    return true;
}

bool ims_close(void) {
    if (!kit.ready) {
        return false;
    }
    if (kit.playing != nullptr) {
        endPlayback();  // closed while playing: the music ends here
    }
    kit.device->close();
    kit.device = nullptr;
    kit.ready = false;
    return true;
}

ImsReader* ims_readerMake(void) {
    ImsReader* reader = new ImsReader;
    reader->data = nullptr;
    reader->size = 0;
    reader->open = false;
    return reader;
}

bool ims_readerOpen(ImsReader* reader, const void* data, size_t size, bool, bool) {
    // The kit only ever reads the bytes and never keeps them past the load,
    // so a reader never writes or frees them.
    if (reader == nullptr || data == nullptr) {
        return false;
    }
    reader->data = static_cast<const uint8_t*>(data);
    reader->size = size;
    reader->open = true;
    return true;
}

void ims_readerClose(ImsReader* reader) {
    if (reader != nullptr) {
        reader->open = false;
        reader->data = nullptr;
        reader->size = 0;
    }
}

void ims_readerDestroy(ImsReader* reader) {
    delete reader;
}

int ims_loadIt(ImsModule* module, ImsReader* reader) {
    module->handle = nullptr;
    if (reader == nullptr || !reader->open || reader->size < 4 || std::memcmp(reader->data, "IMPM", 4) != 0) {
        return kImsNotImpulseTracker;
    }
    xmp_context context = xmp_create_context();
    if (context == nullptr) {
        return kImsUnplayable;
    }
    if (xmp_load_module_from_memory(context, reader->data, static_cast<long>(reader->size)) != 0) {
        xmp_free_context(context);
        return kImsUnplayable;
    }
    module->handle = context;
    return 0;
}

int ims_uploadSamples(ImsPlayer* player, ImsModule* module) {
    // libxmp mixes in software: the samples stay with the module, and the
    // player only notes which module it has.
    if (module == nullptr || module->handle == nullptr) {
        return -1;
    }
    player->module = module;
    return 0;
}

int ims_play(ImsPlayer* player, ImsModule* module, int channels) {
    if (!kit.ready || module == nullptr || module->handle == nullptr || player->module != module) {
        return 0;
    }
    xmp_context context = static_cast<xmp_context>(module->handle);
    if (xmp_start_player(context, kit.rate, kit.xmpFormat) != 0) {
        return 0;
    }
    xmp_set_player(context, XMP_PLAYER_INTERP, kit.interpolation);
    xmp_set_player(context, XMP_PLAYER_AMP, kit.amplification);
    xmp_set_player(context, XMP_PLAYER_MIX, kit.separation);
    xmp_set_player(context, XMP_PLAYER_VOICES, channels);
    player->channels = channels;
    {
        std::lock_guard<std::mutex> guard(kit.lock);
        kit.playing = context;
        kit.startTime = clock_now();
        kit.mixedSamples = 0;
        kit.handedSamples = 0;
        kit.lastPosition = 0;
        kit.ticks.clear();
        kit.unheard.clear();
        kit.unheardAt = 0;
        mixTick();  // the first tick (order 0, row 0) is heard at once
        xmp_frame_info info;
        xmp_get_frame_info(context, &info);
        video_musicStart(kit.startTime, static_cast<int64_t>(info.total_time) * 1000, kit.rate, kit.channels,
                         kit.bytesPerFrame / kit.channels * 8);
    }
    startMixer();
    kit.device->start();
    return 1;
}

bool ims_stop(ImsPlayer* player) {
    if (kit.playing == nullptr || player->module == nullptr) {
        return false;
    }
    {
        std::unique_lock<std::mutex> guard(kit.lock);
        if (!kit.device->pulls) {
            heardSample(guard);  // what was heard up to now is the last of it
        }
    }
    endPlayback();
    player->module = nullptr;
    return true;
}

bool ims_freeModule(ImsModule* module) {
    if (module == nullptr || module->handle == nullptr) {
        return false;
    }
    xmp_context context = static_cast<xmp_context>(module->handle);
    xmp_release_module(context);
    xmp_free_context(context);
    module->handle = nullptr;
    return true;
}

int32_t ims_position(ImsPlayer* player) {
    if (player->module == nullptr) {
        return 0;
    }
    int32_t position = positionHeard();
    return position < 0 ? 0 : position;
}

bool ims_songEnded(ImsPlayer* player) {
    if (player->module == nullptr) {
        return false;
    }
    std::unique_lock<std::mutex> guard(kit.lock);
    if (kit.playing == nullptr) {
        return false;
    }
    const TickMark* tick = tickHeard(guard);
    return tick != nullptr && tick->afterEnd;
}

int32_t ims_timer(void) {
    std::unique_lock<std::mutex> guard(kit.lock);
    if (kit.playing == nullptr) {
        return 0;
    }
    int64_t heard = heardSample(guard);
    return static_cast<int32_t>(heard * 65536 / kit.rate);
}
