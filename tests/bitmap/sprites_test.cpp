// The sprite blitter: every mode at every depth through a table of clip
// cases, against pixels worked out field by field in the test; refusals.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "bitmap/sprites/sprites.h"
#include "main/random.h"
#include "tests/support/lanes.h"

namespace {

// A Bitmap over storage of the test's own.
struct Picture {
    std::vector<uint32_t> storage;
    Bitmap bitmap{};
    Picture(int width, int height, uint16_t bpp)
    {
        const int bytes = (bpp + 7) / 8;
        storage.assign(static_cast<size_t>(width * height * bytes + 3) / 4, 0);
        bitmap.pixels = reinterpret_cast<uint8_t*>(storage.data());
        bitmap.bpp = bpp;
        bitmap.width = static_cast<uint16_t>(width);
        bitmap.height = static_cast<uint16_t>(height);
    }
    uint32_t get(int x, int y) const
    {
        const int i = y * bitmap.width + x;
        switch (bitmap.bpp) {
        case 8: return bitmap.pixels[i];
        case 32: return reinterpret_cast<const uint32_t*>(bitmap.pixels)[i];
        default: return reinterpret_cast<const uint16_t*>(bitmap.pixels)[i];
        }
    }
    void set(int x, int y, uint32_t value)
    {
        const int i = y * bitmap.width + x;
        switch (bitmap.bpp) {
        case 8: bitmap.pixels[i] = static_cast<uint8_t>(value); break;
        case 32: reinterpret_cast<uint32_t*>(bitmap.pixels)[i] = value; break;
        default: reinterpret_cast<uint16_t*>(bitmap.pixels)[i] = static_cast<uint16_t>(value); break;
        }
    }
};

// Random pixels of the depth; about one in five is 0, the key.
void fill(Picture* picture, uint32_t seed)
{
    std::mt19937 generator(seed);
    const uint32_t mask = picture->bitmap.bpp == 8    ? 0xFF
                          : picture->bitmap.bpp == 15 ? 0x7FFF
                          : picture->bitmap.bpp == 16 ? 0xFFFF
                                                      : 0x00FFFFFF;
    for (int y = 0; y < picture->bitmap.height; ++y)
        for (int x = 0; x < picture->bitmap.width; ++x)
            picture->set(x, y, generator() % 5 == 0 ? 0 : generator() & mask);
}

// Expected results, channel by channel.  A field's lowest bit is lost where
// the put mode masks it; a saturated field leaves its carry in the next
// field's lowest bit.
struct Field {
    int shift, bits;
    bool keepsLowest;  // lowest bit not masked
};

uint32_t get(uint32_t pixel, const Field& f)
{
    return pixel >> f.shift & ((1u << f.bits) - 1);
}

uint32_t addFields(uint32_t s, uint32_t d, const std::vector<Field>& fields)
{
    uint32_t result = 0, carry = 0;
    for (const Field& f : fields) {
        const uint32_t drop = f.keepsLowest ? 0 : 1;
        uint32_t sum = (get(s, f) & ~drop) + (get(d, f) & ~drop) + carry;
        const uint32_t top = (1u << f.bits) - 1;
        carry = sum > top ? 1 : 0;
        if (carry)
            sum = top;
        result |= sum << f.shift;
    }
    return result | carry << (fields.back().shift + fields.back().bits);
}

uint32_t blendFields(uint32_t s, uint32_t d, const std::vector<Field>& fields)
{
    uint32_t result = 0;
    for (const Field& f : fields) {
        const uint32_t drop = f.keepsLowest ? 0 : 1;
        result |= ((get(s, f) & ~drop) + (get(d, f) & ~drop)) / 2 << f.shift;
    }
    return result;
}

const std::vector<Field> blend565 = {{0, 5, true}, {5, 6, false}, {11, 5, false}};
const std::vector<Field> fields555 = {{0, 5, true}, {5, 5, false}, {10, 5, false}};
const std::vector<Field> fields8888 = {{0, 8, true}, {8, 8, false}, {16, 8, false}};

// Red's carry out of the pixel fills red's top four bits; its lowest bit
// is green's carry.
uint32_t add565(uint32_t s, uint32_t d)
{
    uint32_t blue = (s & 30) + (d & 30);
    const uint32_t blueCarry = blue > 31;
    blue = blueCarry ? 31 : blue;
    uint32_t green = (s >> 5 & 62) + (d >> 5 & 62) + blueCarry;
    const uint32_t greenCarry = green > 63;
    green = greenCarry ? 63 : green;
    uint32_t red = (s >> 11 & 30) + (d >> 11 & 30) + greenCarry;
    red = red > 31 ? 30 | greenCarry : red;
    return red << 11 | green << 5 | blue;
}

uint32_t expected(int mode, uint16_t bpp, int level, uint32_t s, uint32_t d)
{
    switch (mode) {
    case SPRITE_SOLID: return s;
    case SPRITE_MASK: return s != 0 ? s : d;
    case SPRITE_ADD:
        switch (bpp) {
        case 8: return s + d > 255 ? 255 : s + d;
        case 15: return addFields(s, d, fields555) & 0xFFFF;  // bit 15 keeps red's carry
        case 16: return add565(s, d);
        default: {
            // The top byte takes red's carry in its lowest bit.
            const uint32_t low = addFields(s, d, fields8888);
            return (low & 0x01FFFFFF) + (((s >> 24 & 0xFE) + (d >> 24 & 0xFE)) << 24);
        }
        }
    case SPRITE_BLEND:
        if (s == 0)
            return d;
        switch (bpp) {
        case 8: return (s + d) / 2;
        case 15: return blendFields(s, d, fields555);
        case 16: return blendFields(s, d, blend565);
        default: return blendFields(s, d, fields8888);
        }
    case SPRITE_ALPHA: {
        if (s == 0)
            return d;
        const uint32_t grey = (level / 2) << 11 | level << 5 | (level / 2);
        return add565(grey, d);
    }
    default: return d;
    }
}

struct ClipCase {
    const char* name;
    int x, y;          // top-left corner of the sprite in the target
    int width, height; // of the sprite
};

// Target 8 x 6.
const ClipCase clipCases[] = {
    {"inside", 2, 2, 3, 2},        {"left edge", -1, 2, 3, 2},      {"right edge", 6, 2, 3, 2},
    {"top edge", 2, -1, 3, 2},     {"bottom edge", 2, 5, 3, 2},     {"top-left corner", -2, -1, 3, 2},
    {"top-right corner", 7, -1, 3, 2}, {"bottom-left corner", -1, 5, 3, 2}, {"bottom-right corner", 6, 4, 3, 3},
    {"outside right", 9, 2, 3, 2}, {"outside below", 2, 7, 3, 2},    {"outside left", -5, 2, 3, 2},
    {"outside above", 2, -4, 3, 2}, {"far negative", -300, -200, 3, 2}, {"larger than target", -2, -3, 13, 11},
    {"exactly the target", 0, 0, 8, 6}, {"touching the right edge", 8, 0, 3, 2},
};

// The point (x, y) of an origin for a sprite whose top-left corner is at
// (left, top).
void originPoint(int origin, int left, int top, int width, int height, int* x, int* y)
{
    *x = left + (origin == 2 || origin == 4 ? width : origin == 5 ? width / 2 : 0);
    *y = top + (origin == 3 || origin == 4 ? height : origin == 5 ? height / 2 : 0);
}

void checkPut(int mode, uint16_t bpp, int level)
{
    int seed = 1;
    for (const ClipCase& c : clipCases)
        for (int origin = 1; origin <= 5; ++origin) {
            SCOPED_TRACE(std::string(c.name) + ", origin " + std::to_string(origin) + ", bpp " +
                         std::to_string(bpp));
            Picture target(8, 6, bpp), sprite(c.width, c.height, bpp), before(8, 6, bpp);
            fill(&target, static_cast<uint32_t>(seed++));
            fill(&sprite, static_cast<uint32_t>(seed++));
            before.storage = target.storage;
            int x, y;
            originPoint(origin, c.x, c.y, c.width, c.height, &x, &y);
            sprite_put(&target.bitmap, &sprite.bitmap, static_cast<int16_t>(x), static_cast<int16_t>(y), origin,
                       mode | level);
            for (int ty = 0; ty < 6; ++ty)
                for (int tx = 0; tx < 8; ++tx) {
                    const int sx = tx - c.x, sy = ty - c.y;
                    const uint32_t d = before.get(tx, ty);
                    const bool covered = sx >= 0 && sx < c.width && sy >= 0 && sy < c.height;
                    const uint32_t want = covered ? expected(mode, bpp, level, sprite.get(sx, sy), d) : d;
                    ASSERT_EQ(target.get(tx, ty), want) << "at " << tx << "," << ty;
                }
        }
}

TEST(SpritePut, EveryModeAndDepthClipsAsTheTableSays)
{
    for (int mode : {SPRITE_SOLID, SPRITE_MASK, SPRITE_ADD, SPRITE_BLEND})
        for (uint16_t bpp : {8, 15, 16, 32}) {
            SCOPED_TRACE("mode " + std::to_string(mode));
            checkPut(mode, bpp, 0x2A);  // the level is ignored by these modes
        }
}

TEST(SpritePut, AlphaBrightensUnderTheShapeAtEachLevel)
{
    for (int level : {0, 3, 31, 62, 63})
        checkPut(SPRITE_ALPHA, 16, level);
}

// The vector forms of the 15- and 16-bit modes against the plain loop:
// shapes of every width up to a few steps (letters are narrow; under a
// vector they go two rows to a vector), odd and even row counts, clipped on
// every side; the glow at every level and beyond, the keys of the mask and
// the blend with bits above 16 (the mask's then matches no pixel, the
// blend's is compared in its low 16 bits); the whole target is compared.
TEST(SpritePut, EveryFormGivesThePlainLoopsPixels)
{
    struct Case {
        int type;
        uint16_t bpp;
        uint32_t key;
    } cases[] = {
        {SPRITE_MASK, 16, 0},      {SPRITE_MASK, 16, 0x10000}, {SPRITE_MASK, 15, 0},      {SPRITE_ADD, 16, 0},
        {SPRITE_BLEND, 16, 0},     {SPRITE_BLEND, 16, 0x10000}, {SPRITE_BLEND, 15, 0},    {SPRITE_ALPHA | 0, 16, 0},
        {SPRITE_ALPHA | 1, 16, 0}, {SPRITE_ALPHA | 31, 16, 0},  {SPRITE_ALPHA | 63, 16, 0}, {SPRITE_ALPHA | 64, 16, 0},
        {SPRITE_ALPHA | 255, 16, 0},
    };
    for (const Case& c : cases) {
        Picture sprite(40, 9, c.bpp);
        fill(&sprite, 21);
        sprite.bitmap.key = c.key;
        for (int64_t lanes : vectorLanes())
            for (int width = 1; width <= 40; ++width)
                for (int height : {1, 2, 5, 9})
                    for (int x : {-3, 0, 5, 40 - width, 44 - width})
                        for (int y : {-2, 1, 13 - height}) {
                            sprite.bitmap.width = static_cast<uint16_t>(width);
                            sprite.bitmap.height = static_cast<uint16_t>(height);
                            Picture plain(40, 12, c.bpp);
                            fill(&plain, 22);
                            Picture vector = plain;
                            vector.bitmap.pixels = reinterpret_cast<uint8_t*>(vector.storage.data());
                            const auto put = [&](Picture* target) {
                                sprite_put(&target->bitmap, &sprite.bitmap, int16_t(x), int16_t(y), 1, c.type);
                            };
                            drawWith(LANES_PLAIN, [&] { put(&plain); });
                            drawWith(lanes, [&] { put(&vector); });
                            ASSERT_EQ(vector.storage, plain.storage)
                                << "type " << std::hex << c.type << " bpp " << std::dec << c.bpp << " key " << std::hex
                                << c.key << std::dec << " form " << lanes_name(lanes) << " width " << width
                                << " height " << height << " at " << x << "," << y;
                        }
    }
}

// Single pixels from the documented examples.
TEST(SpritePut, PixelExamples)
{
    struct Case {
        int mode;
        uint16_t bpp;
        uint32_t source, target, result;
    } cases[] = {
        {SPRITE_ADD, 16, 0x8410, 0x8410, 0xFFFF},     {SPRITE_ADD, 16, 0x0842, 0x0842, 0x0084},
        {SPRITE_ADD, 16, 0xFFFF, 0x0001, 0xF7DE},     {SPRITE_ADD, 32, 0x000000FF, 0x00000001, 0x000001FF},
        {SPRITE_ADD, 32, 0x00808080, 0x00808080, 0x01FFFFFF}, {SPRITE_ADD, 8, 200, 100, 255},
        {SPRITE_ADD, 15, 0x7FFF, 0x7FFF, 0xFFFF},     {SPRITE_BLEND, 16, 0xF800, 0xF800, 0xF000},
        {SPRITE_BLEND, 16, 0x8000, 0x8000, 0x8000},   {SPRITE_BLEND, 8, 255, 254, 254},
        {SPRITE_ALPHA | 63, 16, 0x1234, 0x0000, 0xF7DE}, {SPRITE_ALPHA | 63, 16, 0x0000, 0x1234, 0x1234},
        {SPRITE_ALPHA | 200, 16, 0x0001, 0x0000, 0xF7DE},  // levels above 63 count as 63
        {SPRITE_MASK, 8, 0, 77, 77},                  {SPRITE_MASK, 8, 5, 77, 5},
    };
    for (const Case& c : cases) {
        Picture target(1, 1, c.bpp), sprite(1, 1, c.bpp);
        target.set(0, 0, c.target);
        sprite.set(0, 0, c.source);
        sprite_put(&target.bitmap, &sprite.bitmap, 0, 0, SPRITE_TOP_LEFT, c.mode);
        EXPECT_EQ(target.get(0, 0), c.result) << std::hex << c.mode << " " << c.source << " " << c.target;
    }
}

// putMask compares the zero-extended pixel with the whole 32-bit key;
// putBlend below 32 bits with the key's low byte or low 16 bits only.
TEST(SpritePut, KeyComparedAtTheWidthOfEachMode)
{
    struct Case {
        int mode;
        uint16_t bpp;
        uint32_t key, source, target, result;
    } cases[] = {
        {SPRITE_MASK, 8, 0x105, 5, 77, 5},              {SPRITE_BLEND, 8, 0x105, 5, 77, 77},
        {SPRITE_MASK, 16, 0x11234, 0x1234, 0x0F0F, 0x1234}, {SPRITE_BLEND, 16, 0x11234, 0x1234, 0x0F0F, 0x0F0F},
        {SPRITE_MASK, 16, 0x1234, 0x1234, 0x0F0F, 0x0F0F}, {SPRITE_BLEND, 15, 0x10000, 0, 0x0F0F, 0x0F0F},
        {SPRITE_BLEND, 32, 0x01000000, 0, 0x00808080, 0x00404040},
    };
    for (const Case& c : cases) {
        Picture target(1, 1, c.bpp), sprite(1, 1, c.bpp);
        target.set(0, 0, c.target);
        sprite.set(0, 0, c.source);
        sprite.bitmap.key = c.key;
        sprite_put(&target.bitmap, &sprite.bitmap, 0, 0, SPRITE_TOP_LEFT, c.mode);
        EXPECT_EQ(target.get(0, 0), c.result) << std::hex << c.mode << " key " << c.key << " " << c.source;
    }
}

TEST(SpritePut, EdgeCasesOfThePosition)
{
    // A sprite as wide as the target at x 0 keeps its last column; at x 1
    // that column is clipped.  At x -3 its fourth column lands on column 0.
    struct Case {
        int x, origin, width;
        std::vector<int> columns;  // source column drawn at each target column, -1 none
    } cases[] = {
        {0, 1, 6, {0, 1, 2, 3, 4, 5}},
        {1, 1, 6, {-1, 0, 1, 2, 3, 4}},
        {-3, 1, 6, {3, 4, 5, -1, -1, -1}},
        {4, 5, 7, {-1, 0, 1, 2, 3, 4}},  // centre of an odd width 7: left edge at 4 - 3
    };
    for (const Case& c : cases) {
        Picture target(6, 1, 16), sprite(c.width, 1, 16);
        for (int i = 0; i < c.width; ++i)
            sprite.set(i, 0, 100 + i);
        sprite_put(&target.bitmap, &sprite.bitmap, static_cast<int16_t>(c.x), 0, c.origin, SPRITE_SOLID);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(target.get(i, 0), c.columns[i] < 0 ? 0u : 100u + c.columns[i]) << c.x << " column " << i;
    }
}

TEST(SpritePut, RefusalsDrawNothing)
{
    struct Case {
        uint16_t targetBpp, sourceBpp;
        int origin, type;
    } cases[] = {
        {16, 16, 0, SPRITE_SOLID}, {16, 16, 6, SPRITE_SOLID}, {16, 16, 1, 0xFF},
        {16, 16, 1, 0x700},        {16, 16, 1, SPRITE_NONE},  {16, 16, 1, -1},
        {16, 8, 1, SPRITE_SOLID},  {16, 32, 1, SPRITE_ADD},   {15, 16, 1, SPRITE_MASK},
        {8, 8, 1, SPRITE_ALPHA | 63}, {15, 15, 1, SPRITE_ALPHA | 63}, {32, 32, 1, SPRITE_ALPHA | 63},
    };
    for (const Case& c : cases) {
        Picture target(4, 4, c.targetBpp), sprite(2, 2, c.sourceBpp);
        fill(&target, 7);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x)
                sprite.set(x, y, 0x21);
        const std::vector<uint32_t> kept = target.storage;
        sprite_put(&target.bitmap, &sprite.bitmap, 1, 1, c.origin, c.type);
        EXPECT_EQ(target.storage, kept) << c.targetBpp << " " << c.sourceBpp << " " << c.origin << " " << c.type;
    }
}

TEST(SpritePut, DardaringShiftsByTheSharedGenerator)
{
    randState = 12345;
    const int dy = intro_rand() % 3, dx = intro_rand() % 3;
    randState = 12345;
    Picture target(8, 8, 16), sprite(1, 1, 16);
    sprite.set(0, 0, 0xABCD);
    putDardaring(&target.bitmap, &sprite.bitmap, 2, 2, SPRITE_TOP_LEFT, SPRITE_SOLID, 3);
    EXPECT_EQ(target.get(2 + dx, 2 + dy), 0xABCDu);
    const uint32_t stateAfter = randState;

    Picture still(8, 8, 16);
    putDardaring(&still.bitmap, &sprite.bitmap, 2, 2, SPRITE_TOP_LEFT, SPRITE_SOLID, 0);
    EXPECT_EQ(still.get(2, 2), 0xABCDu);
    EXPECT_EQ(randState, stateAfter);  // amount 0: no draw
}

}  // namespace
