// A fill of a whole image with one value that has not reached all of its memory yet: the image holds
// Value() everywhere, but its memory does so only inside Valid() (where the pixels were made real,
// or written since). Whoever reads or writes the pixels has them made real there first (Prepare,
// or Materialise for all of them); whoever shows the image may show the value outside Valid()
// without reading the memory there. A DirectDraw surface's fill of all of it defers this way, and
// so does the desktop image under a present of one value. Never allocates. Private to platform/.
#pragma once

#include "platform/raster/Region.h"

#include <cstdint>

namespace vx::raster {

class DeferredFill {
  public:
    // A fill of all of the image with the raw `value` that writes no memory yet.
    void Defer(uint32_t value) {
        pending_ = true;
        value_ = value;
        valid_.Clear();
    }
    // The memory is the pixels (made real, or written over whole): nothing is pending.
    void Clear() {
        pending_ = false;
        valid_.Clear();
    }
    // Whether the fill has not reached all of the memory: outside Valid() the memory is stale and
    // the pixels are Value(). Whatever touched the pixels since made them real first.
    bool Pending() const { return pending_; }
    uint32_t Value() const { return value_; }
    const ExactRects& Valid() const { return valid_; }

    // Before the pixels inside r (clipped to the image by the caller) are read or written:
    // `fill(part)` writes Value() into the parts of r whose memory lacks it, and r's memory is the
    // pixels afterwards. With `overwrite` the caller writes every pixel of r next and reads none,
    // so r itself is not filled. Where Valid() has no room for r, the two rectangles (r among them)
    // whose bounding rectangle adds the least join into it, that addition filled first. Nothing
    // when nothing is pending.
    template <class FillFn> void Prepare(const Rect& r, bool overwrite, FillFn&& fill);
    // All of the memory made the pixels: nothing is pending afterwards.
    template <class FillFn> void Materialise(uint32_t width, uint32_t height, FillFn&& fill) {
        if (!pending_)
            return;
        Split(Rect{0, 0, int32_t(width), int32_t(height)}, valid_.begin(), valid_.Count(), fill, [](const Rect&) {});
        Clear();
    }

  private:
    bool pending_ = false;
    uint32_t value_ = 0;
    ExactRects valid_;
};

template <class FillFn> void DeferredFill::Prepare(const Rect& r, bool overwrite, FillFn&& fill) {
    if (!pending_ || r.Empty())
        return;
    auto none = [](const Rect&) {};
    if (!overwrite)
        Split(r, valid_.begin(), valid_.Count(), fill, none);
    if (valid_.Add(r))
        return;
    Rect c[ExactRects::kMax + 1];
    int n = 0;
    for (const Rect& v : valid_)
        c[n++] = v;
    c[n++] = r;
    int bestA = 0, bestB = 1;
    int64_t least = INT64_MAX;
    for (int a = 0; a < n; ++a)
        for (int b = a + 1; b < n; ++b) {
            const int64_t waste = Area(Bounding(c[a], c[b])) - Area(c[a]) - Area(c[b]);
            if (waste < least) {
                least = waste;
                bestA = a;
                bestB = b;
            }
        }
    const Rect joined = Bounding(c[bestA], c[bestB]);
    // r counts as real here: filled above, or written whole by the caller next.
    Split(joined, c, n, fill, none);
    ExactRects next;
    for (int k = 0; k < n; ++k)
        if (k != bestA && k != bestB)
            next.Add(c[k]); // n - 2 of them: they fit
    next.Add(joined);       // and one more
    valid_ = next;
}

} // namespace vx::raster
