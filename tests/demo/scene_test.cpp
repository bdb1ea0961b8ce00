// The sprite scene's arithmetic without a device: layout sizes and bounds, the random draws, the
// motion with its bounces and the start-mode choice over mode lists.
#include "app/Vellux2.h"

#include <gtest/gtest.h>

namespace {

TEST(SceneLayout, SizesAndBoundsOfAMode) {
    // The size is an eighth of width plus height, with halves rounded to the even neighbour, and
    // the half drops its remainder: 7 x 1 gives 8 / 8 = 1 and a half of 0.
    struct Case {
        uint16_t width, height;
        int32_t size, half;
    } const cases[] = {
        {640, 480, 140, 70},    {1024, 100, 140, 70}, // 1124 / 8 = 140.5: the even neighbour
        {1032, 100, 142, 71},                         // 1132 / 8 = 141.5
        {1280, 1024, 288, 144}, {7, 1, 1, 0},
    };
    for (const Case& c : cases) {
        LayoutScene(MakeVidMode(c.width, c.height, 32));
        EXPECT_EQ(SpriteSize, c.size) << c.width << " x " << c.height;
        EXPECT_EQ(SpriteHalf, c.half);
        // The bound lies half a sprite inside the edge: 640 - 70 = 570 and 480 - 70 = 410.
        EXPECT_EQ(MaxX, c.width - c.half);
        EXPECT_EQ(MaxY, c.height - c.half);
        for (const TSceneSprite& s : Sprites) {
            EXPECT_GE(s.X, 0.0f);
            // The draws exclude the bound itself, which can only hold while the bound is above 0,
            // as it is in these cases.
            EXPECT_LT(s.X, float(MaxX));
            EXPECT_GE(s.Y, 0.0f);
            EXPECT_LT(s.Y, float(MaxY));
            EXPECT_TRUE(s.VX == 3.0f || s.VX == -3.0f) << s.VX;
            EXPECT_TRUE(s.VY == 3.0f || s.VY == -3.0f) << s.VY;
        }
    }
    // Without an engine the mode line is the mode's text.
    LayoutScene(MakeVidMode(800, 600, 16));
    EXPECT_EQ(ModeText, "800 * 600 * 16");
    EXPECT_EQ(TextX, 790);
}

TEST(SceneLayout, RandomDrawsCoverBothDirectionsAndTheRange) {
    // A fixed seed makes the 2000 draws the same in each run, so the loose limits below cannot
    // fail by chance.
    SeedRandom(12345);
    int neg = 0, pos = 0;
    int32_t lo = 1000, hi = -1;
    for (int i = 0; i < 2000; ++i) {
        LayoutScene(MakeVidMode(640, 480, 32));
        (Sprites[0].VX < 0 ? neg : pos)++;
        lo = std::min(lo, int32_t(Sprites[1].X));
        hi = std::max(hi, int32_t(Sprites[1].X));
    }
    EXPECT_GT(neg, 800);
    EXPECT_GT(pos, 800);
    EXPECT_LT(lo, 10);
    EXPECT_GT(hi, 560);
    EXPECT_EQ(Random(0), 0);
    EXPECT_EQ(Random(-5), 0);
    // A bound of 0 puts the coordinate at 0.
    LayoutScene(MakeVidMode(0, 8, 32)); // size 1, half 0: MaxX 0
    EXPECT_EQ(Sprites[0].X, 0.0f);
    EXPECT_EQ(Sprites[1].X, 0.0f);
}

TEST(SceneMotion, BouncesAtTheBoundsOnly) {
    LayoutScene(MakeVidMode(640, 480, 32)); // half 70, MaxX 570, MaxY 410
    struct Case {
        const char* what;
        TSceneSprite start;
        float step;
        TSceneSprite end;
    } const cases[] = {
        {"inside", {100, 100, 3, -3}, 2.0f, {106, 94, 3, -3}},
        {"step 0 moves nothing", {100, 100, 3, 3}, 0.0f, {100, 100, 3, 3}},
        {"onto the bound exactly: no bounce", {564, 404, 3, 3}, 2.0f, {570, 410, 3, 3}},
        {"past the right bound", {569, 100, 3, 3}, 1.0f, {570, 103, -3, 3}},
        {"past the left bound", {-69, 100, -3, 3}, 1.0f, {-70, 103, 3, 3}},
        {"both at once", {569, 409, 3, 3}, 1.0f, {570, 410, -3, -3}},
        {"a very long frame stops at the bound", {100, 100, -3, 3}, 100000.0f, {-70, 410, 3, -3}},
    };
    for (const Case& c : cases) {
        // Both sprites get the same start, so a motion that handled only one of them would fail.
        Sprites[0] = c.start;
        Sprites[1] = c.start;
        // The new place is X + VX * step: 569 + 3 * 1 = 572 passes 570, so X becomes 570 and VX
        // turns to -3. The left bound is minus the half, -70. However far the step overshoots, the
        // sprite is put on the bound and turned once; the excess is not reflected back.
        MoveSprites(c.step);
        for (const TSceneSprite& s : Sprites) {
            EXPECT_EQ(s.X, c.end.X) << c.what;
            EXPECT_EQ(s.Y, c.end.Y) << c.what;
            EXPECT_EQ(s.VX, c.end.VX) << c.what;
            EXPECT_EQ(s.VY, c.end.VY) << c.what;
        }
    }
}

} // namespace
