#include "main/particle.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "bitmap/lanes.h"
#include "bitmap/pcx6.h"
#include "main/compose.h"
#include "main/particle_lanes.h"
#include "main/particle_wide.h"
#include "main/random.h"
#include "pc/dos.h"
#include "zmt/zmt.h"

static const char* const kSource = "particle\\particle";
constexpr int kPoints = 49;
constexpr int kFrameBytes = 320 * 240 * 2;

static Bitmap particleSprite;
Bitmap titlePictures[2];
static Bitmap particleBackground;
static int32_t backgroundToggle = 1;
static int32_t lastPhase = 0;
static float* particleCloud;      // kPoints x (x, y, z)
static int32_t* screenPoints;     // kPoints x (x, y)
static float angleA, angleB, angleC;

static const char* const kTitleNames[2] = {"data\\titulo1.pcx", "data\\titulo2.pcx"};

// Cuts towards zero like a cast; a point almost at the eye divides by
// nearly 0, so values far beyond any screen stop at +-2^30 instead of
// overflowing the integer.
static int32_t truncate(double value) {
    constexpr double kLimit = 1 << 30;
    if (value != value) return 0;
    return int32_t(std::clamp(value, -kLimit, kLimit));
}

int particle_init(void) {
    if (pcx_load(&particleSprite, "data\\particle.pcx", PCX_SOURCE_PAK) != 0) {
        dos_printf("El pcx no esta\n");
        return -1;
    }
    for (int i = 0; i < 2; ++i) {
        // The show copies title pictures as whole frames, so any other size
        // counts as a picture that cannot be loaded.
        if (pcx_load(&titlePictures[i], kTitleNames[i], PCX_SOURCE_PAK) != 0 ||
            titlePictures[i].width != 320 || titlePictures[i].height != 240) {
            dos_printf("Error al cargar %s.\n", kTitleNames[i]);
            return -2;
        }
    }
    particleBackground = titlePictures[0];
    particleCloud = static_cast<float*>(ZMT_malloc(kPoints * 3 * sizeof(float), kSource, __LINE__));
    screenPoints = static_cast<int32_t*>(ZMT_malloc(kPoints * 2 * sizeof(int32_t), kSource, __LINE__));
    if (!particleCloud || !screenPoints) return -3;
    for (int s = 0; s < 7; ++s) {
        for (int b = 0; b < 7; ++b) {
            float* point = particleCloud + (b * 7 + s) * 3;
            for (int axis = 0; axis < 3; ++axis) point[axis] = float(intro_rand() % 50 - 25);
        }
    }
    return 0;
}

// Turns and projects the cloud with the current angles and puts every point
// that can reach the screen.
static void drawCloud(Bitmap* frame) {
    const uint16_t* sprite = reinterpret_cast<const uint16_t*>(particleSprite.pixels);
    const int32_t spriteWidth = particleSprite.width, spriteHeight = particleSprite.height;
    const float cosA = std::cos(angleA), sinA = std::sin(angleA);
    const float cosB = std::cos(angleB), sinB = std::sin(angleB);
    const float cosC = std::cos(angleC), sinC = std::sin(angleC);
    for (int d = 0; d < 7; ++d) {
        for (int s = 0; s < 7; ++s) {
            const int i = s * 7 + d;
            const float x = particleCloud[i * 3], y = particleCloud[i * 3 + 1], z = particleCloud[i * 3 + 2];
            const float x1 = x * cosC - y * sinC;
            const float y1 = x * sinC + y * cosC;
            const float y2 = y1 * cosA - z * sinA;
            const float z2 = y1 * sinA + z * cosA;
            const float x3 = x1 * cosB + z2 * sinB;
            const float z3 = z2 * cosB - x1 * sinB;
            const float inv = 1.0f / (z3 + 20);
            const int32_t sx = truncate((x3 - 10) * 64 * inv + 0.5) + 160;
            const int32_t sy = truncate((y2 - 10) * 64 * inv + 0.5) + 120;
            screenPoints[i * 2] = sx;
            screenPoints[i * 2 + 1] = sy;
            // A point at or behind the eye draws nothing (at the eye inv is
            // infinite, not negative).
            if (z3 + 20 > 0 && -spriteWidth < sx && sx < 320 && -spriteHeight < sy && sy < 240)
                particle_putScaled(sprite, spriteWidth, spriteHeight,
                                   reinterpret_cast<uint16_t*>(frame->pixels), 320, 240, sx, sy, inv * 10);
        }
    }
}

void particle_draw(Bitmap* frame, int32_t phase, int32_t row, int32_t time) {
    if (phase != lastPhase && row == 0) {
        particleBackground = titlePictures[backgroundToggle];
        lastPhase = phase;
        backgroundToggle ^= 1;
    }
    std::memcpy(frame->pixels, particleBackground.pixels, kFrameBytes);
    drawCloud(frame);
    // The angles for the next frame: this one showed those of the time
    // given one call earlier.
    angleA = float(time * 0.03);
    angleB = float(time * 0.015);
    angleC = float(time * 0.01);
}

void particle_free(void) {
    ZMT_free(particleCloud, kSource, __LINE__);
    ZMT_free(screenPoints, kSource, __LINE__);
    particleCloud = nullptr;
    screenPoints = nullptr;
    bitmap_free(&particleSprite);
    bitmap_free(&titlePictures[0]);
    bitmap_free(&titlePictures[1]);
}

void particle_putScaled(const uint16_t* source, int32_t sourceWidth, int32_t sourceHeight,
                        uint16_t* destination, int32_t destinationWidth, int32_t destinationHeight,
                        int32_t x, int32_t y, float scale) {
    const int64_t drawnWidth = truncate(sourceWidth * scale);
    const int64_t drawnHeight = truncate(sourceHeight * scale);
    if (drawnWidth <= 0 || drawnHeight <= 0) return;
    // One 16.16 step through the source, the same across and down.
    const int64_t step = truncate(double(sourceWidth) / double(drawnWidth) * 65536);
    if (x + drawnWidth < 0 || x > destinationWidth || y + drawnHeight < 0 || y > destinationHeight) return;
    ScaledPut put{source, sourceWidth, sourceHeight, destination, destinationWidth, 0, 0, 0, 0, 0, 0, step};
    put.x0 = x > 0 ? x : 0;
    put.x1 = int32_t(std::min<int64_t>(x + drawnWidth, destinationWidth));
    put.y0 = y > 0 ? y : 0;
    put.y1 = int32_t(std::min<int64_t>(y + drawnHeight, destinationHeight));
    put.u0 = (put.x0 - int64_t(x)) * step;
    put.v0 = (put.y0 - int64_t(y)) * step;
    const Lanes lanes = lanes_active();
    if (lanes == LANES_AVX512 && putScaledAvx512(put))
        return;
    if (lanes >= LANES_AVX2) {
        putScaledAvx2(put);
    } else if (lanes != LANES_PLAIN) {
        putScaledEight(put);
    } else {
        const int32_t count = put.x1 - put.x0;
        scaledRows(put, [&](const uint16_t* row, int64_t, uint16_t* to) {
            int64_t u = put.u0;
            for (int32_t c = 0; c < count; ++c, u += step) to[c] = glowPixel(row[u >> 16], to[c]);
        });
    }
}
