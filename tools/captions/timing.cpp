#include "tools/captions/timing.h"

#include <xmp.h>

#include <fstream>
#include <iterator>
#include <string>

#include "main/timeline.h"
#include "pc/ims.h"

namespace {

// The sample heard at refresh n of the music.  The kit counts it from the
// clock's whole microseconds, so that a row starting on the very sample of
// a refresh (at 44100 Hz one row in five of the intro's module) may be heard
// there or a refresh later, as the music's start falls in the microsecond.
int64_t heardAt(int64_t n, int32_t rate) { return n * rate / kRefreshes; }

}  // namespace

int captions_readModule(const char* path, RowTimes* times) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) return -1;
    ImsConfig config;
    ims_defaultConfig(&config);
    times->rate = config.mixingRate;
    xmp_context context = xmp_create_context();
    if (bytes.empty() || xmp_load_module_from_memory(context, bytes.data(), long(bytes.size())) != 0) {
        xmp_free_context(context);
        return -1;
    }
    int result = xmp_start_player(context, config.mixingRate, 0) == 0 ? 0 : -1;
    int64_t samples = 0;
    xmp_frame_info info;
    while (result == 0 && xmp_play_frame(context) == 0) {
        xmp_get_frame_info(context, &info);
        if (info.loop_count > 0) break;
        const int32_t row = timeline_linearRow(info.pos, info.row);
        if (row >= int32_t(times->firstSample.size())) times->firstSample.resize(size_t(row) + 1, -1);
        if (times->firstSample[size_t(row)] < 0) times->firstSample[size_t(row)] = samples;
        samples += info.buffer_size / 4;  // 16-bit stereo
    }
    xmp_end_player(context);
    xmp_release_module(context);
    xmp_free_context(context);
    return times->firstSample.empty() ? -1 : result;
}

int64_t captions_firstRefresh(const RowTimes& times, int32_t row) {
    int64_t sample = -1;
    for (size_t r = size_t(row); r < times.firstSample.size() && sample < 0; ++r) sample = times.firstSample[r];
    if (sample < 0) return -1;
    int64_t n = sample * kRefreshes / times.rate;
    while (heardAt(n, times.rate) < sample) ++n;
    return n;
}

