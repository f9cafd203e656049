// The music kit's sound in a web page: the kit's mix is queued into the
// page's audio context a little ahead of what plays, and the sample heard
// is the context's time since the start less the output latency it reports.
#include <emscripten.h>

#include <vector>

#include "pc/sound/ims_devices.h"
#include "pc/machine/machine.h"

namespace {

// clang-format off
EM_JS(int, page_audioOpen, (int rate, int channels), {
    return Module.page.audioOpen(rate, channels) ? 1 : 0;
});
EM_JS(void, page_audioClose, (void), { Module.page.audioClose(); });
EM_JS(void, page_audioStart, (void), { Module.page.audioStart(); });
EM_JS(void, page_audioStop, (void), { Module.page.audioStop(); });
// Seconds of music queued and not yet played.
EM_JS(double, page_audioAhead, (void), { return Module.page.audioAhead(); });
EM_JS(void, page_audioQueue, (const int16_t* samples, int frames), {
    Module.page.audioQueue(HEAP16.subarray(samples >> 1, (samples >> 1) + frames * Module.page.audioChannels), frames);
});
// Frames heard since the start (negative before the first is heard).
EM_JS(double, page_audioHeard, (void), { return Module.page.audioHeard(); });
// clang-format on

constexpr double kAhead = 0.2;      // seconds queued ahead of the speaker
constexpr int kChunkFrames = 2048;  // about 46 ms at 44100 Hz

int bytesPerFrame = 4;
bool playing = false;
bool listening = false;
int64_t lastHeard = 0;
std::vector<uint8_t> chunk;

// At each refresh the queue is topped up; between refreshes it holds.
void feed(int64_t) {
    if (!playing) return;
    while (page_audioAhead() < kAhead) {
        chunk.resize(size_t(kChunkFrames * bytesPerFrame));
        ims_pull(chunk.data(), chunk.size());
        page_audioQueue(reinterpret_cast<const int16_t*>(chunk.data()), kChunkFrames);
    }
}

}  // namespace

bool webAudio_open(int rate, int frameBytes, int channels) {
    // The page plays 16-bit samples; 8-bit mixes play silent elsewhere too.
    if (frameBytes != channels * 2 || !page_audioOpen(rate, channels)) return false;
    bytesPerFrame = frameBytes;
    if (!listening) {
        machine_onRefresh(feed);
        listening = true;
    }
    return true;
}

void webAudio_close(void) { page_audioClose(); }

void webAudio_start(void) {
    lastHeard = 0;
    page_audioStart();
    playing = true;
    feed(0);
}

void webAudio_stop(void) {
    playing = false;
    page_audioStop();
}

int64_t webAudio_heard(void) {
    int64_t heard = int64_t(page_audioHeard());
    if (heard > lastHeard) lastHeard = heard;
    return lastHeard;
}
