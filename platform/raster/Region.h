// A small set of rectangles that covers at least every rectangle added to it: what changed in a
// surface, or what a present must copy. It holds kMax rectangles at most and never allocates; where
// one more would not fit, the two whose bounding rectangle adds the least area merge into it.
// Private to platform/.
#pragma once

#include "platform/raster/View.h"

#include <algorithm>
#include <cstdint>

namespace vx::raster {

inline Rect Bounding(const Rect& a, const Rect& b) {
    return Rect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}

inline Rect Intersection(const Rect& a, const Rect& b) {
    const Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                 std::min(a.bottom, b.bottom)};
    return r.Empty() ? Rect{} : r;
}

inline bool Contains(const Rect& outer, const Rect& inner) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

inline int64_t Area(const Rect& r) { return r.Empty() ? 0 : int64_t(r.Width()) * r.Height(); }

// Whether two rectangles together make one: side by side on the same rows, or one above the other
// on the same columns, touching or overlapping.
inline bool Joinable(const Rect& a, const Rect& b) {
    return (a.top == b.top && a.bottom == b.bottom && a.left <= b.right && b.left <= a.right) ||
           (a.left == b.left && a.right == b.right && a.top <= b.bottom && b.top <= a.bottom);
}

// The storage both rectangle sets share: at most kMax rectangles, in no order.
class RectList {
  public:
    static constexpr int kMax = 16;

    void Clear() { count_ = 0; }
    bool Empty() const { return count_ == 0; }
    int Count() const { return count_; }
    const Rect& operator[](int i) const { return rects_[i]; }
    const Rect* begin() const { return rects_; }
    const Rect* end() const { return rects_ + count_; }

  protected:
    Rect rects_[kMax]{};
    int count_ = 0;
};

class Region : public RectList {
  public:
    void Add(const Rect& r) {
        if (r.Empty())
            return;
        Rect add = r;
        // One that holds it already, or ones it holds, go first; one it makes a rectangle with
        // joins it (a row of glyphs is one rectangle).
        for (int i = 0; i < count_;) {
            if (Contains(rects_[i], add))
                return;
            if (Contains(add, rects_[i])) {
                rects_[i] = rects_[--count_];
            } else if (Joinable(add, rects_[i])) {
                add = Bounding(add, rects_[i]);
                rects_[i] = rects_[--count_];
                i = 0; // the larger one may now hold or join those looked at before
            } else {
                ++i;
            }
        }
        if (count_ == kMax) {
            // The new one counts among the candidates: it may join the rectangle nearest it.
            int bestA = -1, bestB = 0;
            int64_t least = INT64_MAX;
            for (int a = -1; a < count_; ++a) {
                const Rect& ra = a < 0 ? add : rects_[a];
                for (int b = a + 1; b < count_; ++b) {
                    const int64_t waste = Area(Bounding(ra, rects_[b])) - Area(ra) - Area(rects_[b]);
                    if (waste < least) {
                        least = waste;
                        bestA = a;
                        bestB = b;
                    }
                }
            }
            if (bestA < 0) {
                add = Bounding(add, rects_[bestB]);
                rects_[bestB] = rects_[--count_];
            } else {
                rects_[bestA] = Bounding(rects_[bestA], rects_[bestB]);
                rects_[bestB] = rects_[--count_];
            }
            Add(add); // the merged one may now hold others
            return;
        }
        rects_[count_++] = add;
    }

    void Add(const Region& other) {
        for (const Rect& r : other)
            Add(r);
    }

    // Drops every rectangle that lies inside `r` (those only partly inside stay whole).
    void RemoveInside(const Rect& r) {
        for (int i = 0; i < count_;) {
            if (Contains(r, rects_[i]))
                rects_[i] = rects_[--count_];
            else
                ++i;
        }
    }

    Rect Bounds() const {
        Rect b{};
        for (int i = 0; i < count_; ++i)
            b = i == 0 ? rects_[0] : Bounding(b, rects_[i]);
        return b;
    }
};

// At most kMax rectangles whose union is exactly the union of those added: two join only where
// together they make one rectangle (a row of neighbouring glyphs, say), none grows to take in
// pixels that were not added. Where a pixel is known to have been written. Never allocates.
class ExactRects : public RectList {
  public:
    // False, with the set as it was, when the rectangle would need one more place than there is.
    // In place: a rectangle taken into `add` leaves a place free, so a set that has no room at the
    // end took none and is as it was.
    bool Add(const Rect& r) {
        if (r.Empty())
            return true;
        Rect add = r;
        for (int i = 0; i < count_;) {
            const Rect& e = rects_[i];
            if (Contains(e, add))
                return true; // what went into `add` lies inside e too
            if (Contains(add, e) || Joinable(add, e)) {
                add = Bounding(add, e);
                rects_[i] = rects_[--count_];
                i = 0; // the larger one may now hold or join those looked at before
                continue;
            }
            ++i;
        }
        if (count_ == kMax)
            return false;
        rects_[count_++] = add;
        return true;
    }

};

// Cuts r along the rectangles of `cover` (at most kSplitMax of them, overlapping or not): calls
// outside(part) for disjoint rectangles that together are r minus the union of the cover, and
// inside(part) for disjoint ones that together are r's part of that union. Bands of rows, each cut
// at the cover's edges, top to bottom and left to right.
inline constexpr int kSplitMax = 2 * Region::kMax;
template <class Outside, class Inside>
void Split(const Rect& r, const Rect* cover, int n, Outside&& outside, Inside&& inside) {
    if (r.Empty())
        return;
    n = std::min(n, kSplitMax);
    Rect cut[kSplitMax];
    int m = 0;
    int32_t ys[2 * kSplitMax + 2];
    int ny = 0;
    ys[ny++] = r.top;
    ys[ny++] = r.bottom;
    for (int i = 0; i < n; ++i) {
        const Rect c = Intersection(cover[i], r);
        if (c.Empty())
            continue;
        cut[m++] = c;
        ys[ny++] = c.top;
        ys[ny++] = c.bottom;
    }
    std::sort(ys, ys + ny);
    ny = int(std::unique(ys, ys + ny) - ys);
    for (int b = 0; b + 1 < ny; ++b) {
        const int32_t y0 = ys[b], y1 = ys[b + 1];
        // The cover's spans of this band, by their left edge.
        int32_t ls[kSplitMax], rs[kSplitMax];
        int k = 0;
        for (int i = 0; i < m; ++i) {
            if (cut[i].top > y0 || cut[i].bottom < y1)
                continue;
            int j = k++;
            for (; j > 0 && ls[j - 1] > cut[i].left; --j) {
                ls[j] = ls[j - 1];
                rs[j] = rs[j - 1];
            }
            ls[j] = cut[i].left;
            rs[j] = cut[i].right;
        }
        int32_t x = r.left;
        for (int i = 0; i < k;) {
            const int32_t start = ls[i];
            int32_t end = rs[i];
            for (++i; i < k && ls[i] <= end; ++i)
                end = std::max(end, rs[i]);
            if (start > x)
                outside(Rect{x, y0, start, y1});
            inside(Rect{std::max(start, x), y0, end, y1});
            x = std::max(x, end);
        }
        if (x < r.right)
            outside(Rect{x, y0, r.right, y1});
    }
}

} // namespace vx::raster
