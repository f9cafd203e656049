#include "main/tpar.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "bitmap/lanes.h"
#include "bitmap/pcx6.h"
#include "main/compose.h"
#include "main/particle.h"
#include "main/random.h"
#include "zmt/zmt.h"

#include <hwy/base.h>

#ifndef MAIN_TPAR_PLAIN
#define MAIN_TPAR_PLAIN
namespace {
// Row r from the horizon keeps 8r/256 of each channel.
inline uint16_t darkenPixel(uint16_t p, uint32_t r)
{
    const uint32_t red = (uint32_t(p >> 11) * 8 * r) >> 8, green = (uint32_t(p >> 5 & 63) * 8 * r) >> 8;
    const uint32_t blue = (uint32_t(p & 31) * 8 * r) >> 8;
    return static_cast<uint16_t>(red << 11 | green << 5 | blue);
}

// The horizon rows 119 and 120 come out black whatever they read (pixel
// 38,400, the first of row 120, is the last of the ceiling), so they are
// cleared; the rows r from the horizon are drawn outwards by fetch(r,
// ceiling row, floor row, their shared table entries), each pair darkened
// by darken(row, r) while it is still in the cache.  Both read the floor's
// half of the table.  This and drawBatch are always inlined, so that a
// vector loop's operations inline in them too (a function compiled without
// a target's instructions cannot take in one compiled with them).
template <typename Fetch, typename Darken>
HWY_INLINE void drawPlanes(const TparPlanes* planes, uint16_t* frame, Fetch fetch, Darken darken)
{
    std::memset(frame + 119 * 320, 0, 2 * 320 * sizeof(uint16_t));
    const uint16_t* floorTable = planes->table + 120 * 320;
    for (uint32_t r = 1; r < 120; ++r) {
        uint16_t* ceilingLine = frame + (119 - r) * 320;
        uint16_t* floorLine = frame + (120 + r) * 320;
        fetch(ceilingLine, floorLine, floorTable + r * 320);
        if (r < 32) {
            darken(ceilingLine, r);
            darken(floorLine, r);
        }
    }
}

// Draws the batch of `count` particles, in order: their screen places
// first (project returns how many it placed, the rest are placed here),
// then each particle in front of the camera killed or lit by light(frame,
// ramp, x, y).  A place depends only on its own particle, which nothing
// before it in the batch changes.  With no frame the kills are the same
// and nothing is lit.
constexpr int32_t kBatch = 64;
template <typename Project, typename Light>
HWY_INLINE void drawBatch(uint16_t* frame, const uint16_t* ramp, TparParticle* batch, int32_t count, int32_t cameraX,
                      int32_t cameraY, int32_t cameraZ, Project project, Light light)
{
    int32_t sx[kBatch], sy[kBatch];
    const int32_t done = project(batch, count, cameraX, cameraY, cameraZ, sx, sy);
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
        if (frame) light(frame, ramp, sx[k], sy[k]);
    }
}

// The two screen rows r rows from the horizon, 119 - r of the ceiling and
// 120 + r of the floor, which share their table entries (the ceiling
// mirrors the floor): the scroll offset added to each entry, wrapping
// within the texture's 65,536 texels.
void fetchRowsPlain(uint16_t* ceilingLine, uint16_t* floorLine, const TparPlanes* planes,
                           const uint16_t* entries, uint16_t offset) {
    const uint16_t* ceiling = planes->ceiling;
    const uint16_t* floor = planes->floor;
    for (int c = 0; c < 320; ++c) {
        const uint16_t texel = uint16_t(entries[c] + offset);
        ceilingLine[c] = ceiling[texel];
        floorLine[c] = floor[texel];
    }
}

// Lights a five-pixel cross: half the colour around, the full colour at the
// centre.
void lightParticle(uint16_t* frame, const uint16_t* ramp, int32_t sx, int32_t sy) {
    uint16_t* centre = frame + sy * 320 + sx;
    centre[-320] = pixel_addSaturate(centre[-320], ramp[31]);
    centre[320] = pixel_addSaturate(centre[320], ramp[31]);
    centre[1] = pixel_addSaturate(centre[1], ramp[31]);
    centre[-1] = pixel_addSaturate(centre[-1], ramp[31]);
    *centre = pixel_addSaturate(*centre, ramp[63]);
}

void drawPlanesPlain(const TparPlanes* planes, uint16_t* frame, uint16_t offset)
{
    drawPlanes(
        planes, frame,
        [&](uint16_t* ceilingLine, uint16_t* floorLine, const uint16_t* entries) {
            fetchRowsPlain(ceilingLine, floorLine, planes, entries, offset);
        },
        [](uint16_t* line, uint32_t r) {
            for (int c = 0; c < 320; ++c) line[c] = darkenPixel(line[c], r);
        });
}

void drawBatchPlain(uint16_t* frame, const uint16_t* ramp, TparParticle* batch, int32_t count, int32_t cameraX,
                    int32_t cameraY, int32_t cameraZ)
{
    drawBatch(frame, ramp, batch, count, cameraX, cameraY, cameraZ,
              [](const TparParticle*, int32_t, int32_t, int32_t, int32_t, int32_t*, int32_t*) { return 0; },
              lightParticle);
}
}  // namespace
#endif

// The vector loops below are compiled once for each Highway target.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "main/tpar.cpp"
#include <hwy/foreach_target.h>

#include <hwy/highway.h>

#include "bitmap/lanes-inl.h"

HWY_BEFORE_NAMESPACE();
namespace {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

#if HWY_TARGET == HWY_SCALAR
// Highway's one-lane fallback, for a processor with none of its vector
// targets, is the plain loops.
void drawPlanesVectors(const TparPlanes* planes, uint16_t* frame, uint16_t offset)
{
    drawPlanesPlain(planes, frame, offset);
}

void drawBatchVectors(uint16_t* frame, const uint16_t* ramp, TparParticle* batch, int32_t count, int32_t cameraX,
                      int32_t cameraY, int32_t cameraZ)
{
    drawBatchPlain(frame, ramp, batch, count, cameraX, cameraY, cameraZ);
}
#else
using Eight = hn::FixedTag<uint16_t, 8>;

// The texels of eight indices, picked one by one straight into a vector.
HWY_INLINE hn::Vec<Eight> pickTexels(Eight d, const uint16_t* texture, const uint16_t* at)
{
    auto v = hn::Set(d, texture[at[0]]);
    v = hn::InsertLane(v, 1, texture[at[1]]);
    v = hn::InsertLane(v, 2, texture[at[2]]);
    v = hn::InsertLane(v, 3, texture[at[3]]);
    v = hn::InsertLane(v, 4, texture[at[4]]);
    v = hn::InsertLane(v, 5, texture[at[5]]);
    v = hn::InsertLane(v, 6, texture[at[6]]);
    return hn::InsertLane(v, 7, texture[at[7]]);
}

// The targets whose fetch holds a texture row in vectors (fetchHeldRows):
// those with a lookup of 16-bit lanes across two registers.
#define MAIN_TPAR_HOLDS_ROW (HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL)

#if MAIN_TPAR_HOLDS_ROW
// AVX-512 looks 16-bit lanes up across two registers (Highway 1.0.3 has no
// such operation): each lane of the result is lane i & 63 of lo and hi
// taken as one table of 64, i the index's lane.
using Texels = hn::Vec<hn::ScalableTag<uint16_t>>;
HWY_INLINE Texels lookupPair(Texels lo, Texels index, Texels hi)
{
    return Texels{_mm512_permutex2var_epi16(lo.raw, index.raw, hi.raw)};
}

// The two rows' 320 texels when every scrolled entry lies in one texture
// row of 256 (all of them while the planes do not scroll across, since an
// entry's row is its screen row's distance and the scroll along adds whole
// rows); false, writing nothing, otherwise.  The texture row is held in
// eight vectors of 32 texels: a pair of them answers 64 columns, and bits 6
// and 7 of the column pick the pair.
HWY_INLINE bool fetchHeldRows(const TparPlanes* planes, uint16_t offset, uint16_t* ceilingLine,
                              uint16_t* floorLine, const uint16_t* entries)
{
    const hn::ScalableTag<uint16_t> d;
    using V = hn::Vec<decltype(d)>;
    constexpr int kLanes = 32, kVectors = 320 / kLanes;
    static_assert(hn::MaxLanes(d) == kLanes);
    const V scroll = hn::Set(d, offset), rowBits = hn::Set(d, 0xFF00);
    const uint16_t rowStart = uint16_t(entries[0] + offset) & 0xFF00;
    const V row = hn::Set(d, rowStart);
    V texels[kVectors];
    V stray = hn::Zero(d);
    for (int k = 0; k < kVectors; ++k) {
        texels[k] = hn::Add(hn::LoadU(d, entries + kLanes * k), scroll);
        stray = hn::Or(stray, hn::Xor(hn::And(texels[k], rowBits), row));
    }
    if (!hn::AllTrue(d, hn::Eq(stray, hn::Zero(d)))) return false;
    const V bit6 = hn::Set(d, 64), bit7 = hn::Set(d, 128);
    const auto fetch = [&](const uint16_t* texture, uint16_t* line) {
        V held[8];
        for (int q = 0; q < 8; ++q) held[q] = hn::LoadU(d, texture + rowStart + kLanes * q);
        for (int k = 0; k < kVectors; ++k) {
            const V columns = texels[k];
            const auto high = hn::TestBit(columns, bit6);
            const V low = hn::IfThenElse(high, lookupPair(held[2], columns, held[3]),
                                         lookupPair(held[0], columns, held[1]));
            const V top = hn::IfThenElse(high, lookupPair(held[6], columns, held[7]),
                                         lookupPair(held[4], columns, held[5]));
            hn::StoreU(hn::IfThenElse(hn::TestBit(columns, bit7), top, low), d, line + kLanes * k);
        }
    };
    fetch(planes->ceiling, ceilingLine);
    fetch(planes->floor, floorLine);
    return true;
}
#endif

// The two rows' texels eight at a time: one vector add scrolls eight
// entries.  Most groups of eight lie within eight texels of their first
// (the rows from 32 on, where a column moves a texel or less): one load
// of those eight texels and one byte shuffle fetch them, since a byte
// lookup works within 128 bits.  The rest, and a group whose eight would
// pass the texture's end, are picked texel by texel.  The lanes are
// little-endian: byte 2k of the load is texel k's low byte.  Under
// AVX-512 two rows within one texture row are fetched from it held in
// vectors instead.
HWY_INLINE void fetchRows(const TparPlanes* planes, uint16_t offset, uint16_t* ceilingLine, uint16_t* floorLine,
                          const uint16_t* entries)
{
#if MAIN_TPAR_HOLDS_ROW
    if (fetchHeldRows(planes, offset, ceilingLine, floorLine, entries)) return;
#endif
    const Eight d;
    const hn::Repartition<uint8_t, Eight> bytes;
    const auto scroll = hn::Set(d, offset), beyond = hn::Set(d, 0xFFF8);
    const auto twoBytes = hn::Set(d, 0x0202), highByte = hn::Set(d, 0x0100);
    for (int c = 0; c < 320; c += 8) {
        const auto texels = hn::Add(hn::LoadU(d, entries + c), scroll);
        const uint16_t first = hn::GetLane(texels);
        const auto spread = hn::Sub(texels, hn::Set(d, first));
        if (first <= 65536 - 8 && hn::AllTrue(d, hn::Eq(hn::And(spread, beyond), hn::Zero(d)))) {
            const auto pick = hn::BitCast(bytes, hn::Add(hn::Mul(spread, twoBytes), highByte));
            const auto window = [&](const uint16_t* texture) {
                return hn::BitCast(d, hn::TableLookupBytes(hn::BitCast(bytes, hn::LoadU(d, texture + first)), pick));
            };
            hn::StoreU(window(planes->ceiling), d, ceilingLine + c);
            hn::StoreU(window(planes->floor), d, floorLine + c);
        } else {
            alignas(16) uint16_t at[8];
            hn::Store(texels, d, at);
            hn::StoreU(pickTexels(d, planes->ceiling, at), d, ceilingLine + c);
            hn::StoreU(pickTexels(d, planes->floor, at), d, floorLine + c);
        }
    }
}

// The band's darkening a vector at a time, for r below 32: 8r/256 is r/32,
// and each channel's product with r stays within 16 bits.  Red times r x 64
// holds the whole part in red's place above a fraction of 11 bits; green in
// place (x 32) times r, shifted down 5, holds it in green's place above a
// fraction of 5 bits; blue times r shifted down 5 is it.
HWY_INLINE void darkenRow(uint16_t* line, uint32_t r)
{
    const hn::ScalableTag<uint16_t> d;
    using V = hn::Vec<decltype(d)>;
    const V times = hn::Set(d, static_cast<uint16_t>(r)), redTimes = hn::Set(d, static_cast<uint16_t>(r << 6));
    const V redMask = hn::Set(d, 0xF800), greenMask = hn::Set(d, 0x07E0), blueMask = hn::Set(d, 0x001F);
    span(
        d, line, 320,
        [&](int32_t, V p) {
            const V red = hn::And(hn::Mul(hn::ShiftRight<11>(p), redTimes), redMask);
            const V green = hn::And(hn::ShiftRight<5>(hn::Mul(hn::And(p, greenMask), times)), greenMask);
            const V blue = hn::ShiftRight<5>(hn::Mul(hn::And(p, blueMask), times));
            return hn::Or(red, hn::Or(green, blue));
        },
        [r](int32_t, uint16_t p) { return darkenPixel(p, r); });
}

void drawPlanesVectors(const TparPlanes* planes, uint16_t* frame, uint16_t offset)
{
    drawPlanes(
        planes, frame,
        [&](uint16_t* ceilingLine, uint16_t* floorLine, const uint16_t* entries) {
            fetchRows(planes, offset, ceilingLine, floorLine, entries);
        },
        [](uint16_t* line, uint32_t r) { darkenRow(line, r); });
}

// Screen places of the particles a vector at a time: x and y of each
// particle's (x - cameraX) x 64 / depth + 160 and (y - cameraY) x 64 /
// depth + 120, depth = z - cameraZ, into sx and sy.  The places of
// particles that are not drawn (a depth of 0 or less, or a life of 0) are
// left undefined; a vector's worth that none draws is not divided (most of
// a full ring has left the screen).  Returns the particles done.
//
// The integer division cut towards zero is done in double precision, and
// the cut of the double quotient is the same integer for every numerator n
// with |n| < 2^53 and divisor d >= 1 (here n is 32-bit).  Both are exact
// doubles.  When n / d is an integer k, |k| <= |n| < 2^53 is exact too and
// the division gives k.  Otherwise n / d lies strictly between two
// integers k and k + 1, at least 1 / d from each of them (n - kd and
// (k + 1)d - n are whole numbers, not 0).  The division is correctly
// rounded, so its error is at most |n / d| x 2^-53 < 1 / d; and k, k + 1
// being doubles, the rounded quotient stays strictly between them, and
// its cut is k, as the integer division's.  The numerators are formed in
// 32 bits, as the plain code forms them.
HWY_INLINE int32_t project(const TparParticle* particles, int32_t count, int32_t cameraX, int32_t cameraY,
                           int32_t cameraZ, int32_t* sx, int32_t* sy)
{
#if HWY_HAVE_FLOAT64
    // Two at a time: the fields go into the vector one by one (four at a
    // time, or gathers of the fields, were slower).
    const hn::FixedTag<double, 2> dd;
    const hn::Rebind<int32_t, decltype(dd)> di;
    const int32_t width = static_cast<int32_t>(hn::Lanes(dd));
    const auto field = [&](const TparParticle* p, int32_t TparParticle::*member, int32_t camera) {
        auto v = hn::Set(di, p[0].*member);
        v = hn::InsertLane(v, 1, p[1].*member);
        return hn::Sub(v, hn::Set(di, camera));
    };
    int32_t i = 0;
    for (; i + width <= count; i += width) {
        const TparParticle* p = particles + i;
        bool drawn = false;
        for (int32_t k = 0; k < width; ++k)
            drawn |= p[k].life != 0 && p[k].z - cameraZ > 0;
        if (!drawn) continue;
        const auto depth = field(p, &TparParticle::z, cameraZ);
        const auto divisor = hn::PromoteTo(dd, hn::IfThenElse(hn::Gt(depth, hn::Zero(di)), depth, hn::Set(di, 1)));
        const auto place = [&](int32_t* to, int32_t TparParticle::*member, int32_t camera, int32_t centre) {
            const auto numerator = hn::ShiftLeft<6>(field(p, member, camera));
            const auto quotient = hn::DemoteTo(di, hn::Div(hn::PromoteTo(dd, numerator), divisor));
            hn::StoreU(hn::Add(quotient, hn::Set(di, centre)), di, to + i);
        };
        place(sx, &TparParticle::x, cameraX, 160);
        place(sy, &TparParticle::y, cameraY, 120);
    }
    return i;
#else
    (void)particles, (void)count, (void)cameraX, (void)cameraY, (void)cameraZ, (void)sx, (void)sy;
    return 0;
#endif
}

// The five adds of a particle in one vector: the five pixels are
// distinct, so the order among them does not matter.
HWY_INLINE void light(uint16_t* frame, const uint16_t* ramp, int32_t sx, int32_t sy)
{
    const Eight d;
    uint16_t* centre = frame + sy * 320 + sx;
    auto pixels = hn::Set(d, centre[-320]);
    pixels = hn::InsertLane(pixels, 1, centre[320]);
    pixels = hn::InsertLane(pixels, 2, centre[1]);
    pixels = hn::InsertLane(pixels, 3, centre[-1]);
    pixels = hn::InsertLane(pixels, 4, *centre);
    const auto lit = addSaturate565(d, pixels, hn::InsertLane(hn::Set(d, ramp[31]), 4, ramp[63]));
    centre[-320] = hn::ExtractLane(lit, 0);
    centre[320] = hn::ExtractLane(lit, 1);
    centre[1] = hn::ExtractLane(lit, 2);
    centre[-1] = hn::ExtractLane(lit, 3);
    *centre = hn::ExtractLane(lit, 4);
}

void drawBatchVectors(uint16_t* frame, const uint16_t* ramp, TparParticle* batch, int32_t count, int32_t cameraX,
                      int32_t cameraY, int32_t cameraZ)
{
    drawBatch(
        frame, ramp, batch, count, cameraX, cameraY, cameraZ,
        [](const TparParticle* particles, int32_t n, int32_t x, int32_t y, int32_t z, int32_t* sx, int32_t* sy) {
            return project(particles, n, x, y, z, sx, sy);
        },
        [](uint16_t* pixels, const uint16_t* ramp, int32_t sx, int32_t sy) { light(pixels, ramp, sx, sy); });
}
#endif

}  // namespace HWY_NAMESPACE
}  // namespace
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
HWY_EXPORT(drawPlanesVectors);
HWY_EXPORT(drawBatchVectors);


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

void tpar_drawPlanes(const TparPlanes* planes, uint16_t* frame, float position) {
    const int32_t du = int32_t(planes->speedAcross * position + 0.5);
    const int32_t dv = int32_t(planes->speedAlong * position + 0.5);
    const uint16_t offset = uint16_t(uint32_t(dv) * 256 + uint32_t(du));
    if (lanes_active() != LANES_PLAIN)
        HWY_DYNAMIC_DISPATCH(drawPlanesVectors)(planes, frame, offset);
    else
        drawPlanesPlain(planes, frame, offset);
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

// Draws the particles from first to last - 1, in order, a batch at a time
// (drawBatch).
static void drawParticles(uint16_t* frame, TparEmitter* emitter, uint32_t first, uint32_t last, int32_t cameraX,
                          int32_t cameraY, int32_t cameraZ) {
    const bool plain = lanes_active() == LANES_PLAIN;
    for (uint32_t start = first; start < last; start += kBatch) {
        TparParticle* batch = emitter->particles + start;
        const int32_t count = int32_t(std::min<uint32_t>(kBatch, last - start));
        if (plain)
            drawBatchPlain(frame, emitter->ramp, batch, count, cameraX, cameraY, cameraZ);
        else
            HWY_DYNAMIC_DISPATCH(drawBatchVectors)(frame, emitter->ramp, batch, count, cameraX, cameraY, cameraZ);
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
#endif  // HWY_ONCE
