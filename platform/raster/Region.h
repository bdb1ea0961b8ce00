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

class Region {
  public:
    static constexpr int kMax = 16;

    void Clear() { count_ = 0; }
    bool Empty() const { return count_ == 0; }
    int Count() const { return count_; }
    const Rect& operator[](int i) const { return rects_[i]; }
    const Rect* begin() const { return rects_; }
    const Rect* end() const { return rects_ + count_; }

    void Add(const Rect& r) {
        if (r.Empty())
            return;
        Rect add = r;
        // One that holds it already, or ones it holds, go first.
        for (int i = 0; i < count_;) {
            if (Contains(rects_[i], add))
                return;
            if (Contains(add, rects_[i]))
                rects_[i] = rects_[--count_];
            else
                ++i;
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

  private:
    Rect rects_[kMax]{};
    int count_ = 0;
};

} // namespace vx::raster
