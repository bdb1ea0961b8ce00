// What a surface knows it holds: a region of at most a few rectangles still covers every pixel
// added to it, however many rectangles go in; a fill of the value a surface holds writes only
// inside what was touched since; two surfaces of one value differ only inside their rectangles.
// A rectangle cut along a cover gives parts that are exactly it, inside and outside the cover; a
// set of exact rectangles holds exactly what went in; a deferred fill made real piece by piece
// leaves memory that holds the value wherever it was asked for, and never writes over what was
// drawn there since.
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

// A small random source shared by the tests below.
struct Random {
    uint32_t s;
    int Next(int n) {
        s = s * 1103515245u + 12345u;
        return int((s >> 8) % uint32_t(n));
    }
    Rect In(int w, int h, int most) {
        const int x = Next(w + 10) - 5, y = Next(h + 10) - 5;
        return Rect{x, y, x + 1 + Next(most), y + 1 + Next(most)};
    }
};

bool In(const Rect& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

TEST(Damage, ARectangleCutAlongACoverIsExactlyItsPartsInsideAndOutside) {
    constexpr int kW = 60, kH = 40;
    Random rnd{7};
    for (int round = 0; round < 200; ++round) {
        const Rect r = rnd.In(kW, kH, 50);
        Rect cover[vx::raster::kSplitMax];
        const int n = rnd.Next(vx::raster::kSplitMax + 1);
        for (int i = 0; i < n; ++i)
            cover[i] = rnd.In(kW, kH, 25);
        // Every pixel is written once, by the side the cover puts it on.
        std::vector<int> seen(size_t(kH + 80) * (kW + 80), 0);
        auto mark = [&](int side) {
            return [&seen, side](const Rect& p) {
                ASSERT_FALSE(p.Empty());
                for (int y = p.top; y < p.bottom; ++y)
                    for (int x = p.left; x < p.right; ++x)
                        seen[size_t(y + 10) * (kW + 80) + size_t(x + 10)] += side;
            };
        };
        vx::raster::Split(r, cover, n, mark(1), mark(100));
        for (int y = -10; y < kH + 70; ++y)
            for (int x = -10; x < kW + 70; ++x) {
                bool covered = false;
                for (int i = 0; i < n; ++i)
                    covered |= In(cover[i], x, y);
                const int want = !In(r, x, y) ? 0 : covered ? 100 : 1;
                ASSERT_EQ(seen[size_t(y + 10) * (kW + 80) + size_t(x + 10)], want) << "round " << round << " at " << x << "," << y;
            }
    }
}

TEST(Damage, ExactRectanglesHoldExactlyWhatWentIn) {
    constexpr int kW = 80, kH = 60;
    Random rnd{11};
    for (int round = 0; round < 50; ++round) {
        vx::raster::ExactRects set;
        bool added[kH + 60][kW + 60] = {};
        for (int i = 0; i < 30; ++i) {
            // Rows of neighbours now and then, which join into one.
            Rect r = rnd.In(kW, kH, 20);
            if (rnd.Next(3) == 0 && !set.Empty()) {
                const Rect& e = set[rnd.Next(set.Count())];
                if (e.right < kW + 20)
                    r = Rect{e.right - rnd.Next(3), e.top, e.right + 1 + rnd.Next(8), e.bottom};
            }
            if (!set.Add(r))
                continue;
            for (int y = r.top; y < r.bottom; ++y)
                for (int x = r.left; x < r.right; ++x)
                    added[y + 10][x + 10] = true;
            ASSERT_LE(set.Count(), vx::raster::ExactRects::kMax);
        }
        for (int y = -10; y < kH + 40; ++y)
            for (int x = -10; x < kW + 40; ++x) {
                bool inSet = false;
                for (const Rect& e : set)
                    inSet |= In(e, x, y);
                ASSERT_EQ(inSet, added[y + 10][x + 10]) << "round " << round << " at " << x << "," << y;
            }
    }
    // Neighbours on one row make one rectangle.
    vx::raster::ExactRects row;
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(row.Add(Rect{9 + 6 * i, 9, 17 + 6 * i, 20}));
    EXPECT_EQ(row.Count(), 1);
}

TEST(Damage, ADeferredFillMadeRealPieceByPieceHoldsTheValueWhereverAskedAndKeepsWhatWasDrawn) {
    constexpr int kW = 90, kH = 70;
    constexpr uint32_t kStale = 0xEE, kValue = 0x42;
    Random rnd{3};
    for (int round = 0; round < 40; ++round) {
        uint32_t memory[kH][kW];
        for (auto& row : memory)
            for (uint32_t& p : row)
                p = kStale;
        Damage d;
        d.Defer(kValue);
        ASSERT_TRUE(d.Pending());
        auto fill = [&](const Rect& p) {
            for (int y = p.top; y < p.bottom; ++y)
                for (int x = p.left; x < p.right; ++x)
                    memory[y][x] = kValue;
        };
        // What the pixels are: the value, or what a draw put there.
        uint32_t pixels[kH][kW];
        for (auto& row : pixels)
            for (uint32_t& p : row)
                p = kValue;
        // Many scattered draws: more rectangles than the set holds, so that some join.
        for (int i = 0; i < 60; ++i) {
            const Rect a = vx::raster::Intersection(rnd.In(kW, kH, 12), Rect{0, 0, kW, kH});
            const bool overwrite = rnd.Next(4) == 0;
            d.Prepare(a, overwrite, fill);
            for (int y = a.top; y < a.bottom; ++y)
                for (int x = a.left; x < a.right; ++x) {
                    if (!overwrite) {
                        ASSERT_EQ(memory[y][x], pixels[y][x]) << "round " << round << " draw " << i;
                    }
                    memory[y][x] = pixels[y][x] = 0x100u + uint32_t(i);
                }
            d.Touched(a);
        }
        // Where Valid() says, the memory is the pixels; made real, all of it is.
        for (const Rect& v : d.Valid())
            for (int y = v.top; y < v.bottom; ++y)
                for (int x = v.left; x < v.right; ++x)
                    ASSERT_EQ(memory[y][x], pixels[y][x]) << "round " << round;
        d.Materialise(kW, kH, fill);
        EXPECT_FALSE(d.Pending());
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                ASSERT_EQ(memory[y][x], pixels[y][x]) << "round " << round << " at " << x << "," << y;
    }
}

} // namespace
