#include "main/show.h"

#include <cstring>

#include "debug/monitor.h"
#include "font/font01.h"
#include "main/compose.h"
#include "main/intro.h"
#include "main/music.h"
#include "main/particle.h"
#include "main/texts.h"
#include "main/timeline.h"
#include "main/tpar.h"
#include "pc/dos.h"
#include "vesa/vesa.h"

namespace {

constexpr int32_t kFramePixels = 320 * 240;
constexpr uint32_t kFrameBytes = kFramePixels * 2;

constexpr int32_t kPutMask = 0x200;
constexpr int32_t kPutAlpha = 0x600;

// The order in which the quarters of a photograph build up over the 3D
// scene, one row per build-up.
constexpr int32_t kQuarterOrders[4][4] = {{1, 4, 3, 2}, {2, 3, 1, 4}, {4, 1, 2, 3}, {3, 2, 1, 4}};

// The music may end before the show does: the kit says the song is over
// (it plays it again from the top, never reaching the later scenes), or the
// position stands still for longer than the longest the show waits through
// for one, the last scene's whole order (7.5 s of the intro's module).  The
// show then ends as on a key.
constexpr int32_t kLongestWait = 8 * 70;  // counter counts, 70 a second

MusicPosition position;
MusicPosition lastPlayed;  // the last position read before the music ended
int32_t movedAt;           // the counter when the order or row last changed
bool musicEnded;
int32_t wordEnd;    // the next event that has not started
int32_t wordStart;  // the oldest event that may still be on screen

// Photographs 1 to 4, then the two title pictures.
const Bitmap* const slideList[6] = {&photos[0], &photos[1], &photos[2], &photos[3], &titlePictures[0],
                                    &titlePictures[1]};

void present(const Bitmap* bitmap) { VESA_copyBitmap(0, bitmap, kFrameBytes); }

void nextPosition(void) {
    const MusicPosition before = position;
    music_getPosition(&position);
    if (position.order != before.order || position.row != before.row) movedAt = position.counter;
    if (!musicEnded && (music_ended() || position.counter - movedAt > kLongestWait)) {
        musicEnded = true;
        lastPlayed = before;
    }
}

// A scene's loop test: its position condition first, then the music's end
// and the keyboard.
bool goOn(bool inScene) { return inScene && !musicEnded && !dos_kbhit(); }

void clear(Bitmap* bitmap) { std::memset(bitmap->pixels, 0, kFrameBytes); }

void drawWords(void) {
    // At most one word starts a frame, and only on its exact row: a row no
    // frame sees holds back that word and every later one.
    if (wordEnd < kWordEvents && kWordTimes[wordEnd].order == position.order &&
        kWordTimes[wordEnd].row == position.row)
        ++wordEnd;
    // The words are drawn from the first event's row on.
    const int32_t now = timeline_linearRow(position.order, position.row);
    if (now < timeline_linearRow(kWordTimes[0].order, kWordTimes[0].row)) return;
    while (wordStart < kWordEvents &&
           now >= timeline_linearRow(kWordTimes[wordStart].order, kWordTimes[wordStart].row) + kWordRows)
        ++wordStart;
    for (int32_t k = wordStart; k < wordEnd; ++k) {
        const int32_t dt = now - timeline_linearRow(kWordTimes[k].order, kWordTimes[k].row);
        const Placement& place = kWordPlaces[k % kPlacements];
        font_print(font, &frameBuffer, place.x, place.y, featureWords[language][k % kFeatureWords], place.origin,
                   kPutAlpha + timeline_wordLevel(dt));
    }
}

// Orders 13 to 20: the photographs build up quarter by quarter in the
// second half of the even orders.
bool photographBuildsUp(void) {
    return (position.order - 9) % 2 == 1 && position.row >= 32;
}

// And flash in whole over the 3D scene in the first half of every 16 rows
// otherwise: the scene under them is not seen.
bool photographCoversFrame(void) {
    return !photographBuildsUp() && position.row % 16 < 8;
}

void drawPhotographs(void) {
    const int32_t q = (position.order - 9) / 2;
    const int32_t late = photographBuildsUp() && position.row >= 48 ? 1 : 0;
    const int32_t p = (position.order * 4 + position.row / 16 - 36 - q - late) % 4;
    const Bitmap& photo = photos[p];
    if (photographCoversFrame()) {
        mem_copy(frameBuffer.pixels, photo.pixels, kFrameBytes);
    } else if (photographBuildsUp()) {
        const int32_t* quarters = kQuarterOrders[q % 4];
        for (int32_t step = 0; step < 4 && position.row >= 32 + 8 * step; ++step)
            frame_copyQuarter(frameBuffer.pixels, photo.pixels, quarters[step]);
    }
    if ((position.order == 15 || position.order == 17) && position.row < 2)
        frame_brighten(frameBuffer.pixels, 63 - 32 * position.row, kFramePixels);
}

// Orders 21 to 29: crossfades along the slides, then to black, under the
// information lines.
void drawInformation(void) {
    const int32_t c = position.order - kInfoStarts;
    if (c >= 0 && c < 8) {
        frame_crossfade(slideList[c / 2]->pixels, slideList[c / 2 + 1]->pixels, frameBuffer.pixels,
                        int16_t(((c % 2) * 64 + position.row) / 2), frameBuffer.width * frameBuffer.height);
    } else if (c == 8) {
        frame_crossfade(slideList[4]->pixels, layerA.pixels, frameBuffer.pixels, int16_t(position.row),
                        kFramePixels);
    }
    if (c < 0 || c >= kInfoGroups * kInfoGroupOrders) return;
    const InfoGroup& group = kInfoLines[c / kInfoGroupOrders];
    for (int32_t i = 0; i < group.count; ++i)
        font_print(font, &frameBuffer, kTextX, int16_t(group.top + kLineSpacing * i),
                   infoTexts[language][group.first + i], 5, kPutAlpha + 63);
}

}  // namespace

int show_run(void) {
    music_play();
    nextPosition();
    clear(&layerA);
    clear(&layerB);
    for (int32_t line = 0; line < 3; ++line)
        font_print(font, &layerA, kTextX, int16_t(kTitleTop + kLineSpacing * line), titleTexts[language][line], 5,
                   kPutMask);

    // 1. The title fades in from black.
    while (goOn(position.order < kTitleStands)) {
        frame_crossfade(layerB.pixels, layerA.pixels, frameBuffer.pixels, int16_t(position.row), kFramePixels);
        present(&frameBuffer);
        nextPosition();
    }
    // 2. The title stands.
    while (goOn(position.order < kTitleFadesOut)) {
        present(&layerA);
        nextPosition();
    }
    // 3. And fades out.
    while (goOn(position.order < kFieldStarts)) {
        frame_crossfade(layerA.pixels, layerB.pixels, frameBuffer.pixels, int16_t(position.row), kFramePixels);
        present(&frameBuffer);
        nextPosition();
    }
    // 4. The particle field and the words about the party.
    const int32_t fieldStart = position.counter;
    while (goOn(position.order < kSlideStarts)) {
        particle_draw(&frameBuffer, position.order - kFieldStarts, position.row, position.counter - fieldStart);
        drawWords();
        present(&frameBuffer);
        nextPosition();
    }
    // 5. Slide flashes on black, two rows each.
    clear(&frameBuffer);
    while (goOn(position.order < kSceneStarts)) {
        const int32_t row = position.row;
        present(row < 2 || row > 24 ? &frameBuffer : slideList[(row - 2) / 2 % 6]);
        nextPosition();
    }
    // 6. The 3D scene with the photographs.
    const int32_t sceneStart = position.counter;
    while (goOn(kSlideStarts < position.order && position.order < kInfoStarts)) {
        const uint32_t time = uint32_t(position.counter - sceneStart);
        if (photographCoversFrame())
            tpar_advance(time);
        else
            tpar_draw(&frameBuffer, time);
        drawPhotographs();
        present(&frameBuffer);
        nextPosition();
    }
    // 7. Crossfades and the information lines; layerA is the black end.
    clear(&layerA);
    while (goOn(kSlideStarts < position.order && position.order < 30)) {
        drawInformation();
        present(&frameBuffer);
        nextPosition();
    }
    // 8. The last frame stays on screen to the end of the music.
    while (goOn(kSlideStarts < position.order && position.order < kShowEnds)) nextPosition();
    if (!musicEnded) return 0;
    dos_eprintf("qb7inv: the music ended at order %ld row %ld before the show did\n", long(lastPlayed.order),
                long(lastPlayed.row));
    return 1;
}
