// What a surface knows it holds: a region of at most a few rectangles still covers every pixel
// added to it, however many rectangles go in; a fill of the value a surface holds writes only
// inside what was touched since; two surfaces of one value differ only inside their rectangles.
#include "platform/ddraw/Damage.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using vx::ddraw::Damage;
using vx::raster::Rect;
using vx::raster::Region;

bool Covered(const Region& region, int x, int y) {
    for (const Rect& r : region)
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom)
            return true;
    return false;
}

TEST(Damage, ARegionCoversEveryRectangleAddedToIt) {
    uint32_t s = 12345;
    auto next = [&s](int n) {
        s = s * 1103515245u + 12345u;
        return int((s >> 8) % uint32_t(n));
    };
    Region region;
    std::vector<Rect> added;
    for (int i = 0; i < 200; ++i) {
        const int x = next(300), y = next(200);
        const Rect r{x, y, x + 1 + next(40), y + 1 + next(30)};
        region.Add(r);
        added.push_back(r);
        ASSERT_LE(region.Count(), Region::kMax);
    }
    for (const Rect& r : added)
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                ASSERT_TRUE(Covered(region, x, y)) << x << "," << y;
}

TEST(Damage, AFillOfTheHeldValueWritesOnlyWhatWasTouched) {
    Damage d;
    Region write;
    // Unknown: all of it, and then it is known.
    d.Fill(Rect{0, 0, 100, 80}, 7, 100, 80, write);
    ASSERT_EQ(write.Count(), 1);
    EXPECT_EQ(write[0].right, 100);
    EXPECT_TRUE(d.Known());
    // The same value again: nothing.
    d.Fill(Rect{0, 0, 100, 80}, 7, 100, 80, write);
    EXPECT_TRUE(write.Empty());
    // Touched, then filled: only the touched part inside the fill.
    d.Touched(Rect{10, 10, 30, 20});
    d.Fill(Rect{0, 0, 20, 80}, 7, 100, 80, write);
    ASSERT_EQ(write.Count(), 1);
    EXPECT_EQ(write[0].left, 10);
    EXPECT_EQ(write[0].right, 20);
    EXPECT_EQ(d.TouchedRects().Count(), 1); // only partly filled: it may still differ
    // Another value over part of it: that part is touched now; over all of it: known again.
    d.Fill(Rect{50, 50, 60, 60}, 9, 100, 80, write);
    EXPECT_EQ(write.Count(), 1);
    EXPECT_EQ(d.Value(), 7u);
    d.Fill(Rect{0, 0, 100, 80}, 9, 100, 80, write);
    EXPECT_EQ(write[0].bottom, 80);
    EXPECT_EQ(d.Value(), 9u);
    EXPECT_TRUE(d.TouchedRects().Empty());
}

TEST(Damage, SurfacesOfOneValueDifferOnlyInsideTheirRectangles) {
    Damage a, b;
    Region write, diff;
    EXPECT_FALSE(Damage::Differences(a, b, diff)); // nothing known
    a.Fill(Rect{0, 0, 64, 64}, 0, 64, 64, write);
    b.Fill(Rect{0, 0, 64, 64}, 1, 64, 64, write);
    EXPECT_FALSE(Damage::Differences(a, b, diff)); // two values: everywhere
    b.Fill(Rect{0, 0, 64, 64}, 0, 64, 64, write);
    a.Touched(Rect{1, 1, 5, 5});
    b.Touched(Rect{40, 40, 50, 50});
    ASSERT_TRUE(Damage::Differences(a, b, diff));
    EXPECT_TRUE(Covered(diff, 2, 2));
    EXPECT_TRUE(Covered(diff, 45, 45));
    EXPECT_FALSE(Covered(diff, 20, 20));
    a.Unknown();
    EXPECT_FALSE(Damage::Differences(a, b, diff));
}

} // namespace
