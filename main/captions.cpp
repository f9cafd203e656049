#include "main/captions.h"

#ifdef __EMSCRIPTEN__
// The web build's xmp.h includes this one inside its extern "C", where its
// C++ templates cannot be: taken first, it is not read again there.
#include <emscripten.h>
#endif
#include <xmp.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

#include "main/compose.h"
#include "main/intro.h"
#include "main/texts.h"
#include "main/timeline.h"
#include "pak/vuzid.h"
#include "pc/ims.h"
#include "pc/recording.h"

namespace {

// The sample heard at refresh n of the music.  The kit counts it from the
// clock's whole microseconds, so that a row starting on the very sample of
// a refresh (at 44100 Hz one row in five of the intro's module) may be heard
// there or a refresh later, as the music's start falls in the microsecond.
int64_t heardAt(int64_t n, int32_t rate) { return n * rate / kRefreshes; }

// The show reads the position at refresh n, waits for refresh n + 1 in its
// keyboard test, then draws and presents the frame for that position: the
// card scans it out after the retrace has begun, in refresh n + 1.
constexpr int64_t kPictureLag = 1;

// The closing fade's first step is on screen at this many refreshes after
// the refresh whose position ends the show: the show leaves at once, the
// exit sequence's key drain and mode set take their retraces (as measured,
// and the captions test holds it).
constexpr int64_t kClosingLag = 2;
// DOS prints the closing text light grey on black, attribute 7, which the
// text mode's attribute registers show as DAC colour 7.
constexpr int kTextColourIndex = 7;

// The first and the last crossfade level at which a white letter pixel is
// still lit, fading in from black and out to black: the title is drawn
// from row `in` of its first order to row `out` of its fade-out.
void titleLevels(int32_t* in, int32_t* out) {
    const uint16_t black = 0, white = 0xFFFF;
    *in = 64;
    *out = -1;
    for (int16_t level = 0; level < 64; ++level) {
        uint16_t fadingIn, fadingOut;
        frame_crossfade(&black, &white, &fadingIn, level, 1);
        frame_crossfade(&white, &black, &fadingOut, level, 1);
        if (fadingIn != 0 && *in == 64) *in = level;
        if (fadingOut != 0) *out = level;
    }
}

// The closing text's caption: from the first step of its fade that lights
// it (its brightest component, scaled by the step, is no longer 0) to the
// hold's end after the fade's last.
Caption closing(const RowTimes& times, const uint8_t textColour[3], std::string text) {
    const int32_t brightest = std::max({textColour[0], textColour[1], textColour[2]});
    int64_t step = 0;
    while (step < kClosingFadeSteps && brightest * step / kClosingFadeSteps == 0) ++step;
    const int64_t fade = captions_firstRefresh(times, timeline_linearRow(kShowEnds, 0)) + kClosingLag;
    return Caption{fade + step, fade + kClosingFadeSteps + 1 + kCaptionHoldSeconds * kRefreshes, std::move(text)};
}

// The first picture drawn for the positions from linear row `row` on.
int64_t firstPicture(const RowTimes& times, int32_t row) { return captions_firstRefresh(times, row) + kPictureLag; }

std::string lines(const char* const* texts, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += std::string(texts[i]) + "\n";
    return text;
}

uint8_t textScreenGrey[3];
bool announced = false;
RowTimes given;  // the module's, once the recording has the captions

}  // namespace

int captions_readModule(const char* path, RowTimes* times) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) return -1;
    return captions_timeModule(bytes.data(), bytes.size(), times);
}

int captions_timeModule(const void* data, size_t size, RowTimes* times) {
    ImsConfig config;
    ims_defaultConfig(&config);
    times->rate = config.mixingRate;
    times->firstSample.clear();
    xmp_context context = xmp_create_context();
    if (size == 0 || xmp_load_module_from_memory(context, data, long(size)) != 0) {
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

std::vector<Caption> captions_make(const RowTimes& times, int language, const uint8_t textColour[3]) {
    // A text drawn for the positions from row `from` up to, not including,
    // row `to` is on screen from the picture of the first to that of the
    // second.
    auto shown = [&](int32_t from, int32_t to, std::string text) {
        return Caption{firstPicture(times, from), firstPicture(times, to), std::move(text)};
    };
    std::vector<Caption> all;
    int32_t in, out;
    titleLevels(&in, &out);
    all.push_back(shown(timeline_linearRow(0, in), timeline_linearRow(kTitleFadesOut, out + 1),
                        lines(titleTexts[language], 3)));
    for (int k = 0; k < kWordEvents; ++k) {
        const int32_t row = timeline_linearRow(kWordTimes[k].order, kWordTimes[k].row);
        all.push_back(shown(row, row + kWordRows, lines(&featureWords[language][k % kFeatureWords], 1)));
    }
    for (int g = 0; g < kInfoGroups; ++g) {
        const int32_t order = kInfoStarts + g * kInfoGroupOrders;
        all.push_back(shown(timeline_linearRow(order, 0), timeline_linearRow(order + kInfoGroupOrders, 0),
                            lines(&infoTexts[language][kInfoLines[g].first], kInfoLines[g].count)));
    }
    all.push_back(closing(times, textColour, lines(closingTexts[language], 9)));
    return all;
}

std::vector<Chapter> captions_chapters(const RowTimes& times, const uint8_t textColour[3]) {
    // The information lines stand over the first six orders of the
    // photographs' crossfades; the last three orders show the photographs
    // alone, fading to black.
    const int32_t photographsAlone = kInfoStarts + kInfoGroups * kInfoGroupOrders;
    const struct {
        int32_t order;
        const char* title;
    } kScenes[] = {{0, "Title"},          {kFieldStarts, "Particle field"}, {kSlideStarts, "Slide"},
                   {kSceneStarts, "3D"}, {kInfoStarts, "Information"},       {photographsAlone, "Photographs"}};
    std::vector<Chapter> all;
    for (const auto& scene : kScenes) {
        const int64_t start = firstPicture(times, timeline_linearRow(scene.order, 0));
        if (!all.empty()) all.back().end = start;
        all.push_back(Chapter{start, start, scene.title});
    }
    const Caption end = closing(times, textColour, "");
    all.back().end = end.start;
    all.push_back(Chapter{end.start, end.end, "End"});
    return all;
}

void captions_announce(void) {
    if (!recording_active()) return;
    recording_captionsFollow();
    uint8_t palette[768];
    vga_getPalette(palette);
    std::copy_n(palette + 3 * kTextColourIndex, 3, textScreenGrey);
    announced = true;
}

void captions_give(const char* moduleName, int language) {
    if (!announced) return;
    PakFile file;
    if (pak_load(moduleName, &file) != 0) return;
    RowTimes& times = given;
    const int timed = captions_timeModule(file.data, size_t(file.size), &times);
    pak_release(file);
    if (timed != 0 || captions_firstRefresh(times, timeline_linearRow(kShowEnds, 0)) < 0) {
        times = RowTimes{};
        return;
    }
    static const char* const kLanguages[4] = {"eus", "spa", "fra", "eng"};
    std::vector<Caption> texts[4];
    std::vector<RecordingCue> cues[4];
    RecordingTrack tracks[4];
    for (int l = 0; l < 4; ++l) {
        texts[l] = captions_make(times, l, textScreenGrey);
        for (const Caption& caption : texts[l]) cues[l].push_back({caption.start, caption.end, caption.text.c_str()});
        tracks[l] = {kLanguages[l], cues[l].data(), int(cues[l].size())};
    }
    std::vector<RecordingChapter> chapters;
    const std::vector<Chapter> scenes = captions_chapters(times, textScreenGrey);
    for (const Chapter& scene : scenes) chapters.push_back({scene.start, scene.end, scene.title});
    recording_setCaptions(tracks, 4, language, chapters.data(), int(chapters.size()));
}

void captions_end(void) {
    if (given.firstSample.empty()) return;
    const int64_t showEnds = captions_firstRefresh(given, timeline_linearRow(kShowEnds, 0));
    std::vector<Caption> texts;
    RecordingCue last[4];
    for (int l = 0; l < 4; ++l) texts.push_back(closing(given, textScreenGrey, lines(closingTexts[l], 9)));
    for (int l = 0; l < 4; ++l) last[l] = {texts[size_t(l)].start - showEnds, texts[size_t(l)].end - showEnds, texts[size_t(l)].text.c_str()};
    recording_captionsEnd(last, 4);
}
