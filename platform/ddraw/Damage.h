// What a surface's pixels are known to hold, in terms a present can use: after a fill of the whole
// surface with one value it is that value everywhere; draws, blits and partial fills of another
// value add the rectangles they touch; anything not followed (a lock of the whole surface, a
// restore) makes the whole surface unknown. Two surfaces known to hold the same value outside their
// rectangles differ only inside those rectangles: that is what a present copies, instead of the
// whole surface. A fill of the value a region already holds writes only the touched parts of it.
// Private to platform/ddraw.
#pragma once

#include "platform/raster/Region.h"

#include <cstdint>

namespace vx::ddraw {

class Damage {
  public:
    // Nothing is known.
    void Unknown() { known_ = false; }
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
};

// The raw value a fill of `value` stores in pixels of `bytes` bytes.
inline uint32_t StoredValue(uint32_t value, uint32_t bytes) {
    return bytes >= 4 ? value : value & ((1u << (8 * bytes)) - 1u);
}

} // namespace vx::ddraw
