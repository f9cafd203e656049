// Where in the music the show puts its texts on screen: the scenes' first
// orders, the word events of the particle field and the groups of
// information lines.  The show draws from these tables and the captions tool
// (tools/captions) times its cues from them.
#pragma once

#include <cstdint>

constexpr int32_t kRowsPerOrder = 64;  // the module's patterns

constexpr int32_t timeline_linearRow(int32_t order, int32_t row) { return order * kRowsPerOrder + row; }

// The title's lines and the information lines are centred (origin 5) at x
// kTextX, one under the other.
constexpr int16_t kTextX = 160;
constexpr int16_t kLineSpacing = 25;
constexpr int16_t kTitleTop = 80;

// The title fades in during order 0, stands during orders 1 and 2 and fades
// out during order 3; the particle field and its words follow.
constexpr int32_t kTitleStands = 1;
constexpr int32_t kTitleFadesOut = 3;
constexpr int32_t kFieldStarts = 4;
// Then the slide flashes for an order, and the 3D scene with the
// photographs up to the information lines.
constexpr int32_t kSlideStarts = 12;
constexpr int32_t kSceneStarts = 13;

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
constexpr int kFeatureWords = 15;

// Where event k's word stands: placement k mod 7, its origin the point of
// the text's box at (x, y): 1 top-left, 2 top-right, 3 bottom-left, 4
// bottom-right, 5 centre.
struct Placement {
    int16_t x, y;
    int32_t origin;
};
constexpr int kPlacements = 7;
constexpr Placement kWordPlaces[kPlacements] = {
    {20, 20, 1}, {300, 220, 4}, {50, 170, 3}, {300, 20, 2}, {270, 170, 4}, {20, 220, 3}, {160, 120, 5},
};

// The level (putAlpha, 0-63) of a word dt rows after it came up, for dt
// from 0 to kWordRows - 1: the last, at 27 rows, is 3.
constexpr int32_t timeline_wordLevel(int32_t dt) { return dt < kWordFullRows ? 63 : 111 - 4 * dt; }

// The information lines over the photographs: each group of lines stands
// kInfoGroupOrders orders from its first.
constexpr int32_t kInfoStarts = 21;
constexpr int32_t kInfoGroupOrders = 2;
struct InfoGroup {
    int32_t first, count, top;  // entries of infoTexts, y of the first line
};
constexpr int kInfoGroups = 3;
constexpr InfoGroup kInfoLines[kInfoGroups] = {{0, 4, 65}, {4, 3, 95}, {7, 4, 65}};

// The show ends when the music reaches this order.  The exit sequence then
// prints the closing text on a black palette and fades the text palette in,
// step i of 0 to kClosingFadeSteps at i / kClosingFadeSteps of its light,
// one step a retrace.
constexpr int32_t kShowEnds = 31;
constexpr int32_t kClosingFadeSteps = 210;
