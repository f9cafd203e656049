// The sprite blitter's log lines, written while the BITMAP log flag is set.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "bitmap/sprites/sprites.h"
#include "tests/pc/machine/machine_fixture.h"

namespace {

// The messages of debug.log's lines (after "): "), each checked to carry
// the blitter's tag and source path.
std::vector<std::string> loggedMessages(const std::string& dir)
{
    std::istringstream lines(read_file(dir + "/debug.log"));
    std::vector<std::string> messages;
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r')  // the log is a DOS text file
            line.pop_back();
        // A search limited to position 0 matches only a prefix, so a tag further along the line
        // would not pass.
        EXPECT_EQ(line.rfind("SPRITE (bitmap\\sprites\\", 0), 0u) << line;
        // The first "): " ends the source path, and 3 is its length, so spaces that open a message
        // are kept.
        messages.push_back(line.substr(line.find("): ") + 3));
    }
    return messages;
}

class SpriteLog : public ::testing::Test {
protected:
    std::string dir;
    // Starts as all zeros, so any pixel that is not 0 after a refused put shows that something was
    // drawn.
    uint16_t targetPixels[16] = {};
    uint16_t spritePixels[4] = {1, 2, 3, 4};
    // Both records borrow the arrays above: 16 bits deep, no palette, key 0, the target 4x4 and
    // the sprite 2x2. Nothing here passes them to bitmap_free.
    Bitmap target{reinterpret_cast<uint8_t*>(targetPixels), nullptr, 16, 4, 4, 0};
    Bitmap sprite{reinterpret_cast<uint8_t*>(spritePixels), nullptr, 16, 2, 2, 0};
    // The old log goes before the flag is set, so the exact comparisons below see only lines from
    // the running test.
    void SetUp() override
    {
        dir = test_machine();
        std::remove((dir + "/debug.log").c_str());
        bitmapLogFlag = 1;
    }
    // The flag is global and would otherwise keep later tests logging.
    void TearDown() override { bitmapLogFlag = 0; }
};

TEST_F(SpriteLog, WrongOriginLogsAndDrawsNothing)
{
    // Origin 7 is refused before the position is worked out, so no x_buffer or later geometry line
    // appears.
    sprite_put(&target, &sprite, 3, 4, 7, SPRITE_SOLID);
    const std::vector<std::string> want = {"put started.", " x :  3", " y :  4", " wrong origin flag:  7h",
                                           "put exiting. Nothing wroten."};
    EXPECT_EQ(loggedMessages(dir), want);
    for (uint16_t pixel : targetPixels)
        EXPECT_EQ(pixel, 0);
}

TEST_F(SpriteLog, WrongTypeLogsAndDrawsNothing)
{
    // The 2x2 sprite at (1, 1) fits the 4x4 target, so the geometry lines show it unclipped and
    // the type is refused only after them.
    sprite_put(&target, &sprite, 1, 1, SPRITE_TOP_LEFT, 0x700);
    const std::vector<std::string> want = {
        "put started.", " x :  1",     " y :  1",     "x_buffer:  1",       "y_buffer:  1",
        "x_bmp:  0",    "y_bmp:  0",   "width :  2",  "height:  2",         " type flag:  700h",
        " wrong type flag:  700h",     "put exiting. Nothing wroten."};
    EXPECT_EQ(loggedMessages(dir), want);
    for (uint16_t pixel : targetPixels)
        EXPECT_EQ(pixel, 0);
}

TEST_F(SpriteLog, DifferentDepthsAndClippedAwaySpritesAreLogged)
{
    // The copy still points at four 16-bit pixels, too few for 2x2 at 32 bits, so this case relies
    // on the depths being compared before any pixel is read.
    Bitmap wide = sprite;
    wide.bpp = 32;
    sprite_put(&target, &wide, 0, 0, SPRITE_TOP_LEFT, SPRITE_SOLID);
    // Columns 5 and 6 lie past a target 4 wide: 5 + 2 - 4 = 3 columns are cut from a width of 2,
    // which gives the logged -1.
    sprite_put(&target, &sprite, 5, 0, SPRITE_TOP_LEFT, SPRITE_SOLID);
    const std::vector<std::string> want = {
        "put started.", " x :  0", " y :  0", "put GENERAL FAILURE. Source and destiny BPPs are different!",
        "source :  32", "destiny:  16", "put QUITING now. Nothing wroten.",
        "put started.", " x :  5", " y :  0", "Fatal error after clipping!", " height:  2", " width :  -1",
        "put exiting. Nothing wroten."};
    EXPECT_EQ(loggedMessages(dir), want);
}

TEST_F(SpriteLog, EachModeLogsItsStartDepthAndEnd)
{
    sprite_put(&target, &sprite, 0, 0, SPRITE_TOP_LEFT, SPRITE_ADD);
    sprite_put(&target, &sprite, 0, 0, SPRITE_TOP_LEFT, SPRITE_ALPHA | 9);
    std::vector<std::string> lines = loggedMessages(dir);
    // The first put writes ten lines before its mode starts, from "put started." to the type flag,
    // so its mode lines are at indices 10 to 13.
    const std::vector<std::string> add(lines.begin() + 10, lines.begin() + 14);
    EXPECT_EQ(add, (std::vector<std::string>{"putAdd started", " calling subroutine for BPP:  16",
                                              "putAdd finished.", "put finished."}));
    // Counted from the end because this is the last put; alpha logs no "calling subroutine" line,
    // so it has three lines where add has four.
    const std::vector<std::string> alpha(lines.end() - 3, lines.end());
    EXPECT_EQ(alpha, (std::vector<std::string>{"putAlpha started", "putAlpha finished.", "put finished."}));
    // loggedMessages cuts the source path off, so the raw file is searched for the one alpha logs
    // under.
    EXPECT_NE(read_file(dir + "/debug.log").find("SPRITE (bitmap\\sprites\\alpha2"), std::string::npos);
}

TEST_F(SpriteLog, TypeFiveHundredAndDepthsWithoutARoutineDrawNothingButFinish)
{
    // Unlike 700h, this type is accepted: the put ends with "put finished." and no mode line comes
    // between.
    sprite_put(&target, &sprite, 0, 0, SPRITE_TOP_LEFT, SPRITE_NONE);
    std::vector<std::string> lines = loggedMessages(dir);
    // Stops the test here if the log is too short, since stepping back past the start of the
    // vector would be undefined.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()),
              (std::vector<std::string>{" type flag:  500h", "put finished."}));

    std::remove((dir + "/debug.log").c_str());
    // Copying the records copies only the pointers, so these puts still aim at the fixture's
    // arrays. Equal depths get both past the depth comparison and on to the mode itself.
    Bitmap deepTarget = target, deepSprite = sprite;
    deepTarget.bpp = deepSprite.bpp = 24;
    sprite_put(&deepTarget, &deepSprite, 0, 0, SPRITE_TOP_LEFT, SPRITE_SOLID);
    lines = loggedMessages(dir);
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(lines.end() - 5, lines.end()),
              (std::vector<std::string>{"putSolid started", " calling subroutine for BPP:  24",
                                        " unsupported BPP:  24", "putSolid finished.", "put finished."}));

    std::remove((dir + "/debug.log").c_str());
    Bitmap byteTarget = target, byteSprite = sprite;
    byteTarget.bpp = byteSprite.bpp = 8;
    sprite_put(&byteTarget, &byteSprite, 0, 0, SPRITE_TOP_LEFT, SPRITE_ALPHA | 63);
    lines = loggedMessages(dir);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(lines.end() - 4, lines.end()),
              (std::vector<std::string>{"putAlpha started", " unsupported BPP:  8", "putAlpha finished.",
                                        "put finished."}));
    // One check serves all three puts, as each target record points at this array.
    for (uint16_t pixel : targetPixels)
        EXPECT_EQ(pixel, 0);
}

}  // namespace
