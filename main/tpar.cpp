#include "main/tpar.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "bitmap/lanes.h"
#include "bitmap/lanes_ops.h"
#include "bitmap/pcx6.h"
#include "main/compose.h"
#include "main/particle.h"
#include "main/random.h"
#include "main/tpar_lanes.h"
#include "main/tpar_wide.h"
#include "zmt/zmt.h"

static const char* const kSource = "tpar\\tpar";
constexpr int kEmitters = 6;
constexpr int kFramePixels = 320 * 240;
constexpr uint16_t kLife = 210;

static Bitmap tparSprite;
static TparPlanes tparPlanes;
static TparEmitter* tparEmitters[kEmitters];
static Bitmap floorPicture;     // data\plano1.pcx
static Bitmap ceilingPicture;   // data\plano2.pcx

static const uint16_t kEmitterColours[kEmitters] = {0xF800, 0xFF00, 0x07E0, 0x07FF, 0x03F8, 0xF01F};

// A plane is read as a 256x256 texture through a 16-bit index.
static bool holdsTexture(const Bitmap& picture) {
    return picture.width >= 256 && picture.height >= 256;
}

int tpar_init(void) {
    int result = pcx_load(&tparSprite, "data\\particle.pcx", PCX_SOURCE_PAK);
    if (result != 0) return result;
    for (int k = 0; k < kEmitters; ++k) {
        tparEmitters[k] = tpar_newEmitter(0, 0, 256, kEmitterColours[k], 500);
        if (!tparEmitters[k]) return -1;
    }
    if ((result = pcx_load(&floorPicture, "data\\plano1.pcx", PCX_SOURCE_PAK)) != 0) return result;
    if (!holdsTexture(floorPicture)) return -1;
    if ((result = pcx_load(&ceilingPicture, "data\\plano2.pcx", PCX_SOURCE_PAK)) != 0) return result;
    if (!holdsTexture(ceilingPicture)) return -1;
    return tpar_initPlanes(&tparPlanes, reinterpret_cast<const uint16_t*>(ceilingPicture.pixels),
                           reinterpret_cast<const uint16_t*>(floorPicture.pixels), 0, 12000);
}

static uint16_t channelRed(uint16_t pixel) { return pixel >> 11; }
static uint16_t channelGreen(uint16_t pixel) { return (pixel >> 5) & 63; }
static uint16_t channelBlue(uint16_t pixel) { return pixel & 31; }
static uint16_t makePixel(uint32_t red, uint32_t green, uint32_t blue) {
    return uint16_t(red << 11 | green << 5 | blue);
}

TparEmitter* tpar_newEmitter(int32_t baseX, int32_t baseY, int32_t baseZ, uint16_t colour, uint16_t capacity) {
    TparEmitter* emitter = static_cast<TparEmitter*>(ZMT_malloc(sizeof(TparEmitter), kSource, __LINE__));
    if (!emitter) return nullptr;
    const int32_t ringBytes = int32_t(capacity * sizeof(TparParticle));
    emitter->particles = static_cast<TparParticle*>(ZMT_malloc(ringBytes, kSource, __LINE__));
    if (!emitter->particles) {
        ZMT_free(emitter, kSource, __LINE__);
        return nullptr;
    }
    emitter->ramp = static_cast<uint16_t*>(ZMT_malloc(64 * sizeof(uint16_t), kSource, __LINE__));
    if (!emitter->ramp) {
        ZMT_free(emitter->particles, kSource, __LINE__);
        ZMT_free(emitter, kSource, __LINE__);
        return nullptr;
    }
    for (uint32_t i = 1; i <= 64; ++i)
        emitter->ramp[i - 1] = makePixel((channelRed(colour) * i) >> 6, (channelGreen(colour) * i) >> 6,
                                         (channelBlue(colour) * i) >> 6);
    emitter->sprite = Bitmap{};
    if (pcx_load(&emitter->sprite, "data\\particle.pcx", PCX_SOURCE_PAK) != 0) {
        ZMT_free(emitter->ramp, kSource, __LINE__);
        ZMT_free(emitter->particles, kSource, __LINE__);
        ZMT_free(emitter, kSource, __LINE__);
        return nullptr;
    }
    // Every channel is divided by 63, so red and blue come out at most half
    // bright.
    uint16_t* pixels = reinterpret_cast<uint16_t*>(emitter->sprite.pixels);
    for (int n = 0; n < emitter->sprite.width * emitter->sprite.height; ++n) {
        const uint16_t p = pixels[n];
        pixels[n] = makePixel(channelRed(p) * channelRed(colour) / 63, channelGreen(p) * channelGreen(colour) / 63,
                              channelBlue(p) * channelBlue(colour) / 63);
    }
    emitter->x = emitter->y = emitter->z = 0;
    emitter->baseX = baseX;
    emitter->baseY = baseY;
    emitter->baseZ = baseZ;
    emitter->colour = colour;
    emitter->capacity = capacity;
    emitter->first = emitter->next = 0;
    std::memset(emitter->particles, 0, size_t(ringBytes));
    return emitter;
}

void tpar_freeEmitter(TparEmitter* emitter) {
    bitmap_free(&emitter->sprite);
    ZMT_free(emitter->ramp, kSource, __LINE__);
    ZMT_free(emitter->particles, kSource, __LINE__);
    ZMT_free(emitter, kSource, __LINE__);
}

int tpar_initPlanes(TparPlanes* planes, const uint16_t* ceiling, const uint16_t* floor, uint16_t speedAcross,
                    uint16_t speedAlong) {
    planes->ceiling = ceiling;
    planes->floor = floor;
    planes->speedAcross = speedAcross;
    planes->speedAlong = speedAlong;
    // The table comes from the plain heap: it is not the intro's to report.
    planes->table = static_cast<uint16_t*>(std::malloc(kFramePixels * sizeof(uint16_t)));
    if (!planes->table) return -1;
    for (int i = 0; i < 120; ++i) {
        for (int j = 0; j < 320; ++j) {
            uint16_t entry = 0;  // the horizon rows 119 and 120
            if (i > 0) {
                const double distance = 20000.0 / i;
                const float distanceSingle = float(distance);
                const uint32_t v = uint32_t(int32_t(distance * 0.25)) & 255;
                const uint32_t u = uint32_t(int32_t((j - 160) * 0.00625 * 0.25 * distanceSingle + 128)) & 255;
                entry = uint16_t(v * 256 + u);
            }
            planes->table[(120 + i) * 320 + j] = entry;
            planes->table[(119 - i) * 320 + j] = entry;
        }
    }
    return 0;
}

// The horizon band: row r from the horizon keeps 8r/256 of each channel
// (main/tpar_lanes.h).
static void darkenRow(uint16_t* line, uint32_t r) {
    if (lanes_active() >= LANES_AVX2) {
        tpar_darkenRowAvx2(line, 320, r);
        return;
    }
    if (lanes_active() == LANES_SSE2) {
        darkenRowLanes<Sse2>(line, 320, r);
        return;
    }
    for (int c = 0; c < 320; ++c)
        line[c] = darkenPixel(line[c], r);
}

// The two screen rows r rows from the horizon, 119 - r of the ceiling and
// 120 + r of the floor, which share their table entries (the ceiling
// mirrors the floor): the scroll offset added to each entry, wrapping
// within the texture's 65,536 texels.
static void fetchRowsPlain(uint16_t* ceilingLine, uint16_t* floorLine, const TparPlanes* planes,
                           const uint16_t* entries, uint16_t offset) {
    const uint16_t* ceiling = planes->ceiling;
    const uint16_t* floor = planes->floor;
    for (int c = 0; c < 320; ++c) {
        const uint16_t texel = uint16_t(entries[c] + offset);
        ceilingLine[c] = ceiling[texel];
        floorLine[c] = floor[texel];
    }
}

// The same eight pixels at a time: one vector add scrolls eight entries,
// whose sums reach the loads through two general registers, and each row's
// eight texels go out in one store.  The loads and the instructions around
// them set the pace: storing pixel by pixel, or putting texels together
// in general registers, costs more instructions, and AVX2 gathers are
// slower than these loads on the processors measured.
static void fetchRowsSse2(uint16_t* ceilingLine, uint16_t* floorLine, const TparPlanes* planes,
                          const uint16_t* entries, uint16_t offset) {
    const uint16_t* ceiling = planes->ceiling;
    const uint16_t* floor = planes->floor;
    const __m128i scroll = _mm_set1_epi16(int16_t(offset));
    // The texels of eight indices, four to each 64-bit word, lowest first.
    const auto pick = [](const uint16_t* texture, uint64_t low, uint64_t high) {
        return _mm_setr_epi16(int16_t(texture[uint16_t(low)]), int16_t(texture[uint16_t(low >> 16)]),
                              int16_t(texture[uint16_t(low >> 32)]), int16_t(texture[low >> 48]),
                              int16_t(texture[uint16_t(high)]), int16_t(texture[uint16_t(high >> 16)]),
                              int16_t(texture[uint16_t(high >> 32)]), int16_t(texture[high >> 48]));
    };
    for (int c = 0; c < 320; c += 8) {
        const __m128i texels = _mm_add_epi16(Sse2::load(entries + c), scroll);
        const uint64_t low = uint64_t(_mm_cvtsi128_si64(texels));
        const uint64_t high = uint64_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(texels, texels)));
        Sse2::store(ceilingLine + c, pick(ceiling, low, high));
        Sse2::store(floorLine + c, pick(floor, low, high));
    }
}

void tpar_drawPlanes(const TparPlanes* planes, uint16_t* frame, float position) {
    const int32_t du = int32_t(planes->speedAcross * position + 0.5);
    const int32_t dv = int32_t(planes->speedAlong * position + 0.5);
    const uint16_t offset = uint16_t(uint32_t(dv) * 256 + uint32_t(du));
    // Outwards from the horizon, each pair of rows darkened while it is
    // still in the cache; both read the floor's half of the table.  The
    // horizon rows 119 and 120 come out black whatever they read (pixel
    // 38,400, the first of row 120, is the last of the ceiling).
    std::memset(frame + 119 * 320, 0, 2 * 320 * sizeof(uint16_t));
    const uint16_t* floorTable = planes->table + 120 * 320;
    // Under AVX-512 a row whose texels lie in one texture row (each row
    // while the planes do not scroll across) is picked from that row held
    // in registers.
    const Lanes lanes = lanes_active();
    const bool wide = lanes == LANES_AVX512;
    for (uint32_t r = 1; r < 120; ++r) {
        uint16_t* ceilingLine = frame + (119 - r) * 320;
        uint16_t* floorLine = frame + (120 + r) * 320;
        const uint16_t* entries = floorTable + r * 320;
        if (lanes == LANES_PLAIN)
            fetchRowsPlain(ceilingLine, floorLine, planes, entries, offset);
        else if (!wide || !tpar_fetchRowsAvx512(ceilingLine, floorLine, planes, entries, offset))
            fetchRowsSse2(ceilingLine, floorLine, planes, entries, offset);
        if (r < 32) {
            darkenRow(ceilingLine, r);
            darkenRow(floorLine, r);
        }
    }
}

void tpar_freePlanes(TparPlanes* planes) {
    std::free(planes->table);
    planes->table = nullptr;
}

void tpar_emit(TparEmitter* emitter, int32_t count, uint32_t time) {
    while (count > 0) {
        if (emitter->next == emitter->capacity) emitter->next = 0;
        TparParticle& particle = emitter->particles[emitter->next];
        particle.x = emitter->x + int32_t(uint32_t(intro_rand()) * 80u / 32767u) - 40;
        particle.y = emitter->y + int32_t(uint32_t(intro_rand()) * 80u / 32767u) - 40;
        particle.z = emitter->z;
        particle.life = kLife;
        particle.birth = time;
        ++emitter->next;
        --count;
    }
}

static bool expired(const TparParticle& particle, uint32_t time) {
    return time - particle.birth >= particle.life;
}

// Lights a five-pixel cross: half the colour around, the full colour at the
// centre.
static void lightParticle(uint16_t* frame, const uint16_t* ramp, int32_t sx, int32_t sy) {
    uint16_t* centre = frame + sy * 320 + sx;
    centre[-320] = pixel_addSaturate(centre[-320], ramp[31]);
    centre[320] = pixel_addSaturate(centre[320], ramp[31]);
    centre[1] = pixel_addSaturate(centre[1], ramp[31]);
    centre[-1] = pixel_addSaturate(centre[-1], ramp[31]);
    *centre = pixel_addSaturate(*centre, ramp[63]);
}

// The same five adds in one vector: the five pixels are distinct, so the
// order among them does not matter.
static void lightParticleSse2(uint16_t* frame, const uint16_t* ramp, int32_t sx, int32_t sy) {
    uint16_t* centre = frame + sy * 320 + sx;
    const int16_t half = int16_t(ramp[31]), full = int16_t(ramp[63]);
    const __m128i pixels = _mm_setr_epi16(int16_t(centre[-320]), int16_t(centre[320]), int16_t(centre[1]),
                                          int16_t(centre[-1]), int16_t(*centre), 0, 0, 0);
    const __m128i lit = pixel_addSaturateLanes<Sse2>(pixels, _mm_setr_epi16(half, half, half, half, full, 0, 0, 0));
    centre[-320] = uint16_t(_mm_extract_epi16(lit, 0));
    centre[320] = uint16_t(_mm_extract_epi16(lit, 1));
    centre[1] = uint16_t(_mm_extract_epi16(lit, 2));
    centre[-1] = uint16_t(_mm_extract_epi16(lit, 3));
    *centre = uint16_t(_mm_extract_epi16(lit, 4));
}

// Draws the particles from first to last - 1, in order, a batch at a time:
// the screen places of a batch first (four at a time with AVX2), then each
// particle in front of the camera killed or lit.  A place depends only on
// its own particle, which nothing before it in the batch changes.  With no
// frame the kills are the same and nothing is lit.
static void drawParticles(uint16_t* frame, TparEmitter* emitter, uint32_t first, uint32_t last, int32_t cameraX,
                          int32_t cameraY, int32_t cameraZ) {
    constexpr int32_t kBatch = 64;
    int32_t sx[kBatch], sy[kBatch];
    const Lanes lanes = lanes_active();
    for (uint32_t start = first; start < last; start += kBatch) {
        TparParticle* batch = emitter->particles + start;
        const int32_t count = int32_t(std::min<uint32_t>(kBatch, last - start));
        int32_t done = 0;
        if (lanes >= LANES_AVX2)
            done = tpar_projectAvx2(batch, count, cameraX, cameraY, cameraZ, sx, sy);
        for (int32_t k = 0; k < count; ++k) {
            TparParticle& particle = batch[k];
            const int32_t depth = particle.z - cameraZ;
            if (depth <= 0 || particle.life == 0) continue;
            if (k >= done) {
                sx[k] = (particle.x - cameraX) * 64 / depth + 160;
                sy[k] = (particle.y - cameraY) * 64 / depth + 120;
            }
            if (sx[k] <= 1 || sx[k] >= 319 || sy[k] <= 1 || sy[k] >= 239) {
                particle.life = 0;  // never drawn again, even if it would come back
                continue;
            }
            if (!frame) continue;
            if (lanes == LANES_PLAIN)
                lightParticle(frame, emitter->ramp, sx[k], sy[k]);
            else
                lightParticleSse2(frame, emitter->ramp, sx[k], sy[k]);
        }
    }
}

// An emitter's head and particles drawn into pixels, or with pixels null
// only its ring brought to where a drawn frame leaves it.
static void passEmitter(uint16_t* pixels, TparEmitter* emitter, uint32_t time, int32_t cameraX, int32_t cameraY,
                        int32_t cameraZ) {
    // A head at or behind the camera is skipped, as its particles are there.
    const int32_t depth = emitter->z - cameraZ + 1;
    if (pixels && depth > 0) {
        const int32_t sx = (emitter->x - cameraX) * 64 / depth + 160;
        const int32_t sy = (emitter->y - cameraY) * 64 / depth + 120;
        particle_putScaled(reinterpret_cast<const uint16_t*>(emitter->sprite.pixels), emitter->sprite.width,
                           emitter->sprite.height, pixels, 320, 240, sx - tparSprite.width / 2,
                           sy - tparSprite.height / 2, 256.0f / depth);
    }

    uint32_t index = emitter->first;
    const auto skipExpired = [&] {
        while (index < emitter->next && index < emitter->capacity && expired(emitter->particles[index], time)) ++index;
    };
    skipExpired();
    if (index == emitter->capacity) {
        index = 0;
        skipExpired();
    }
    emitter->first = uint16_t(index);

    if (emitter->first <= emitter->next) {
        drawParticles(pixels, emitter, emitter->first, emitter->next, cameraX, cameraY, cameraZ);
    } else {
        drawParticles(pixels, emitter, emitter->first, emitter->capacity, cameraX, cameraY, cameraZ);
        drawParticles(pixels, emitter, 0, emitter->next, cameraX, cameraY, cameraZ);
    }
}

void tpar_drawEmitter(Bitmap* frame, TparEmitter* emitter, uint32_t time, int32_t cameraX, int32_t cameraY,
                      int32_t cameraZ) {
    passEmitter(reinterpret_cast<uint16_t*>(frame->pixels), emitter, time, cameraX, cameraY, cameraZ);
}

// Where each emitter swings: sines of the two angles with the phase shifts
// of its own.
static void moveEmitters(uint32_t time) {
    const double turn = time * 6.28318;
    const double a = turn * 0.0035714285714285718;
    const double b = turn * 0.0047619047619047615;
    const int32_t ahead = int32_t(10 * time);
    struct Swing {
        double amplitudeX, phaseX, amplitudeY, phaseY, phaseZ;
    };
    static const Swing kSwings[kEmitters] = {
        {150, 0, 150, 0, 0},
        {150, 3.14159, 150, 0, 3.14159},
        {150, 0, 150, 1.570795, 1.570795},
        {150, -1.570795, 150, -1.570795, -1.570795},
        {187.5, -1.570795, 225, -1.0995565, -1.570795},
        {225, -1.570795, 300, -3.14159, -0.4712385},
    };
    for (int k = 0; k < kEmitters; ++k) {
        TparEmitter* e = tparEmitters[k];
        const Swing& s = kSwings[k];
        e->x = int32_t(e->baseX + s.amplitudeX * std::sin(a + s.phaseX));
        e->y = int32_t(e->baseY + s.amplitudeY * std::sin(b + s.phaseY));
        e->z = int32_t((e->baseZ + ahead) + 100 * std::sin(b + s.phaseZ));
    }
}

// One frame of the scene drawn into pixels, or with pixels null only its
// emitters and rings advanced.
static void passScene(uint16_t* pixels, uint32_t time) {
    if (pixels) tpar_drawPlanes(&tparPlanes, pixels, float(time) * float(1.0 / 2100));
    moveEmitters(time);
    for (int k = 0; k < kEmitters; ++k) {
        tpar_emit(tparEmitters[k], 8, time);
        passEmitter(pixels, tparEmitters[k], time, 0, 0, int32_t(10 * time));
    }
}

void tpar_draw(Bitmap* frame, uint32_t time) { passScene(reinterpret_cast<uint16_t*>(frame->pixels), time); }

void tpar_advance(uint32_t time) { passScene(nullptr, time); }

void tpar_free(void) {
    tpar_freePlanes(&tparPlanes);
    for (int k = 0; k < kEmitters; ++k) {
        if (tparEmitters[k]) tpar_freeEmitter(tparEmitters[k]);
        tparEmitters[k] = nullptr;
    }
    bitmap_free(&tparSprite);
    bitmap_free(&floorPicture);
    bitmap_free(&ceilingPicture);
}

TparEmitter* tpar_emitter(int index) { return tparEmitters[index]; }
