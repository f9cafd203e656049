#include "main/show.h"

#include <cstring>

#include "debug/monitor.h"
#include "font/font01.h"
#include "main/compose.h"
#include "main/intro.h"
#include "main/music.h"
#include "main/particle.h"
#include "main/texts.h"
#include "main/tpar.h"
#include "pc/dos.h"
#include "vesa/vesa.h"

namespace {

constexpr int32_t kFramePixels = 320 * 240;
constexpr uint32_t kFrameBytes = kFramePixels * 2;
constexpr int32_t kRowsPerOrder = 64;  // the module's patterns

constexpr int32_t kPutMask = 0x200;
constexpr int32_t kPutAlpha = 0x600;

// The words of the particle field come up at these positions, in this
// order; event k shows word k mod 15 at placement k mod 7.
struct WordEvent {
    int32_t order, row;
};
constexpr int kWordEvents = 23;
constexpr WordEvent kWordTimes[kWordEvents] = {
    {5, 60}, {6, 0},  {7, 0},   {7, 32}, {7, 48},  {7, 54},  {7, 60},  {8, 0},
    {8, 60}, {9, 0},  {9, 60},  {9, 62}, {10, 0},  {10, 28}, {10, 32}, {10, 60},
    {11, 0}, {11, 12}, {11, 28}, {11, 30}, {11, 32}, {11, 44}, {11, 56},
};
constexpr int32_t kWordRows = 28;      // a word stays this many rows
constexpr int32_t kWordFullRows = 12;  // at level 63, then fading by 4 a row

// Origins: 1 top-left, 2 top-right, 3 bottom-left, 4 bottom-right, 5 centre.
struct Placement {
    int16_t x, y;
    int32_t origin;
};
constexpr Placement kPlacements[7] = {
    {20, 20, 1}, {300, 220, 4}, {50, 170, 3}, {300, 20, 2}, {270, 170, 4}, {20, 220, 3}, {160, 120, 5},
};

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

int32_t linearRow(int32_t order, int32_t row) { return order * kRowsPerOrder + row; }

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
    if (position.order < 5 || (position.order == 5 && position.row < 60)) return;
    const int32_t now = linearRow(position.order, position.row);
    while (wordStart < kWordEvents &&
           now >= linearRow(kWordTimes[wordStart].order, kWordTimes[wordStart].row) + kWordRows)
        ++wordStart;
    for (int32_t k = wordStart; k < wordEnd; ++k) {
        const int32_t dt = now - linearRow(kWordTimes[k].order, kWordTimes[k].row);
        const int32_t level = dt < kWordFullRows ? 63 : 111 - 4 * dt;
        const Placement& place = kPlacements[k % 7];
        font_print(font, &frameBuffer, place.x, place.y, featureWords[language][k % 15], place.origin,
                   kPutAlpha + level);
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
    const int32_t c = position.order - 21;
    if (c >= 0 && c < 8) {
        frame_crossfade(slideList[c / 2]->pixels, slideList[c / 2 + 1]->pixels, frameBuffer.pixels,
                        int16_t(((c % 2) * 64 + position.row) / 2), frameBuffer.width * frameBuffer.height);
    } else if (c == 8) {
        frame_crossfade(slideList[4]->pixels, layerA.pixels, frameBuffer.pixels, int16_t(position.row),
                        kFramePixels);
    }
    struct Lines {
        int32_t first, count, top;
    };
    static const Lines kGroups[3] = {{0, 4, 65}, {4, 3, 95}, {7, 4, 65}};
    if (c < 0 || c >= 6) return;
    const Lines& group = kGroups[c / 2];
    for (int32_t i = 0; i < group.count; ++i)
        font_print(font, &frameBuffer, 160, int16_t(group.top + 25 * i), infoTexts[language][group.first + i], 5,
                   kPutAlpha + 63);
}

}  // namespace

int show_run(void) {
    music_play();
    nextPosition();
    clear(&layerA);
    clear(&layerB);
    for (int32_t line = 0; line < 3; ++line)
        font_print(font, &layerA, 160, int16_t(80 + 25 * line), titleTexts[language][line], 5, kPutMask);

    // 1. The title fades in from black.
    while (goOn(position.order < 1)) {
        frame_crossfade(layerB.pixels, layerA.pixels, frameBuffer.pixels, int16_t(position.row), kFramePixels);
        present(&frameBuffer);
        nextPosition();
    }
    // 2. The title stands.
    while (goOn(position.order < 3)) {
        present(&layerA);
        nextPosition();
    }
    // 3. And fades out.
    while (goOn(position.order < 4)) {
        frame_crossfade(layerA.pixels, layerB.pixels, frameBuffer.pixels, int16_t(position.row), kFramePixels);
        present(&frameBuffer);
        nextPosition();
    }
    // 4. The particle field and the words about the party.
    const int32_t fieldStart = position.counter;
    while (goOn(position.order < 12)) {
        particle_draw(&frameBuffer, position.order - 4, position.row, position.counter - fieldStart);
        drawWords();
        present(&frameBuffer);
        nextPosition();
    }
    // 5. Slide flashes on black, two rows each.
    clear(&frameBuffer);
    while (goOn(position.order < 13)) {
        const int32_t row = position.row;
        present(row < 2 || row > 24 ? &frameBuffer : slideList[(row - 2) / 2 % 6]);
        nextPosition();
    }
    // 6. The 3D scene with the photographs.
    const int32_t sceneStart = position.counter;
    while (goOn(12 < position.order && position.order < 21)) {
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
    while (goOn(12 < position.order && position.order < 30)) {
        drawInformation();
        present(&frameBuffer);
        nextPosition();
    }
    // 8. The last frame stays on screen to the end of the music.
    while (goOn(12 < position.order && position.order < 31)) nextPosition();
    if (!musicEnded) return 0;
    dos_eprintf("qb7inv: the music ended at order %ld row %ld before the show did\n", long(lastPlayed.order),
                long(lastPlayed.row));
    return 1;
}
