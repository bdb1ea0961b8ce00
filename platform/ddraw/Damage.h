// What a surface's pixels are known to hold, in terms a present can use: after a fill of the whole
// surface with one value it is that value everywhere; draws, blits and partial fills of another
// value add the rectangles they touch; anything not followed (a lock of the whole surface, a
// restore) makes the whole surface unknown. Two surfaces known to hold the same value outside their
// rectangles differ only inside those rectangles: that is what a present copies, instead of the
// whole surface. A fill of the value a region already holds writes only the touched parts of it.
//
// A fill of the whole surface with another value may also be deferred (Defer): the surface then
// holds the value, but its memory does so only inside Valid(); whoever reads or writes its
// pixels has them made real there first (Prepare, Materialise), and a present shows the value
// outside Valid() without reading the memory there.
// Private to platform/ddraw.
#pragma once

#include "platform/raster/Region.h"

#include <cstdint>

namespace vx::ddraw {

class Damage {
  public:
    // Nothing is known: the memory is the pixels (made real first, or written over whole).
    void Unknown() {
        known_ = false;
        pending_ = false;
        valid_.Clear();
    }
    // A fill of the whole surface with the raw `value` that writes no memory yet.
    void Defer(uint32_t value) {
        known_ = true;
        value_ = value;
        touched_.Clear();
        pending_ = true;
        valid_.Clear();
    }
    // Whether a deferred fill has not reached all of the memory: outside Valid() the memory is
    // stale and the pixels are Value(). Whatever touched the pixels since made them real first.
    bool Pending() const { return pending_; }
    const raster::ExactRects& Valid() const { return valid_; }
    // Before the pixels inside r (clipped to the surface) are read or written: `fill(part)` writes
    // Value() into the parts of r whose memory lacks it, and r's memory is the pixels afterwards.
    // With `overwrite` the caller writes every pixel of r next and reads none, so r itself is not
    // filled. Where Valid() has no room for r, the two rectangles (r among them) whose bounding
    // rectangle adds the least join into it, that addition filled first. Nothing when nothing is
    // pending.
    template <class FillFn> void Prepare(const raster::Rect& r, bool overwrite, FillFn&& fill);
    // All of the memory made the pixels: nothing is pending afterwards.
    template <class FillFn> void Materialise(uint32_t width, uint32_t height, FillFn&& fill) {
        if (!pending_)
            return;
        raster::Split(raster::Rect{0, 0, int32_t(width), int32_t(height)}, valid_.begin(), valid_.Count(), fill,
                      [](const raster::Rect&) {});
        pending_ = false;
        valid_.Clear();
    }
    // Where the pixels may be other than Value() and are in memory (when Known()): outside these
    // rectangles every pixel is Value(), inside them the memory holds the pixels. Touched
    // rectangles, or Valid() while a fill is deferred.
    const raster::Rect* Exact(int& count) const {
        count = pending_ ? valid_.Count() : touched_.Count();
        return pending_ ? valid_.begin() : touched_.begin();
    }
    // The pixels inside r (clipped to the surface by the caller) may now be anything.
    void Touched(const raster::Rect& r) {
        if (known_)
            touched_.Add(r);
    }
    // A fill of the raw `value` (already cut to the pixel's bytes) over r, inside a surface of
    // width x height: `write` gets the parts of r that may not hold the value yet, which the caller
    // fills; afterwards r holds it.
    void Fill(const raster::Rect& r, uint32_t value, uint32_t width, uint32_t height, raster::Region& write);

    bool Known() const { return known_; }
    uint32_t Value() const { return value_; }
    const raster::Region& TouchedRects() const { return touched_; }

    // Where the pixels of a and b may differ, for surfaces of one size: true with `out` when both
    // are known to hold one value outside their rectangles, false when anywhere may differ.
    static bool Differences(const Damage& a, const Damage& b, raster::Region& out);

  private:
    bool known_ = false;
    uint32_t value_ = 0;
    raster::Region touched_;
    bool pending_ = false;
    raster::ExactRects valid_;
};

template <class FillFn> void Damage::Prepare(const raster::Rect& r, bool overwrite, FillFn&& fill) {
    if (!pending_ || r.Empty())
        return;
    auto none = [](const raster::Rect&) {};
    if (!overwrite)
        raster::Split(r, valid_.begin(), valid_.Count(), fill, none);
    if (valid_.Add(r))
        return;
    raster::Rect c[raster::ExactRects::kMax + 1];
    int n = 0;
    for (const raster::Rect& v : valid_)
        c[n++] = v;
    c[n++] = r;
    int bestA = 0, bestB = 1;
    int64_t least = INT64_MAX;
    for (int a = 0; a < n; ++a)
        for (int b = a + 1; b < n; ++b) {
            const int64_t waste = raster::Area(raster::Bounding(c[a], c[b])) - raster::Area(c[a]) - raster::Area(c[b]);
            if (waste < least) {
                least = waste;
                bestA = a;
                bestB = b;
            }
        }
    const raster::Rect joined = raster::Bounding(c[bestA], c[bestB]);
    // r counts as real here: filled above, or written whole by the caller next.
    raster::Split(joined, c, n, fill, none);
    raster::ExactRects next;
    for (int k = 0; k < n; ++k)
        if (k != bestA && k != bestB)
            next.Add(c[k]); // n - 2 of them: they fit
    next.Add(joined);       // and one more
    valid_ = next;
}

// The raw value a fill of `value` stores in pixels of `bytes` bytes.
inline uint32_t StoredValue(uint32_t value, uint32_t bytes) {
    return bytes >= 4 ? value : value & ((1u << (8 * bytes)) - 1u);
}

} // namespace vx::ddraw
