// What a surface's pixels are known to hold, in terms a present can use: after a fill of the whole
// surface with one value it is that value everywhere; draws, blits and partial fills of another
// value add the rectangles they touch; anything not followed (a lock of the whole surface, a
// restore) makes the whole surface unknown. Two surfaces known to hold the same value outside their
// rectangles differ only inside those rectangles: that is what a present copies, instead of the
// whole surface. A fill of the value a region already holds writes only the touched parts of it.
//
// A fill of the whole surface with another value may also be deferred (Defer, raster::DeferredFill):
// the surface then holds the value, but its memory does so only inside Valid(); whoever reads or
// writes its pixels has them made real there first (Prepare, Materialise), and a present shows the
// value outside Valid() without reading the memory there.
//
// A fill of the whole surface with the value it is known to hold may leave the memory of the
// touched rectangles as it is (stale): the surface holds the value there too. Whoever reads or
// writes pixels there has them filled first (Prepare: all of a stale rectangle the pixels touch,
// or, for a caller that writes all of them, none of them), and a present shows the value there
// without reading the memory. A draw that writes every pixel of a rectangle where the value is
// known (Holds) needs no fill at all.
// Private to platform/ddraw.
#pragma once

#include "platform/raster/DeferredFill.h"
#include "platform/raster/Region.h"

#include <algorithm>
#include <cstdint>

namespace vx::ddraw {

// Counts every change to what any surface is known to hold, and to its memory, key, lock or loss
// (see SurfaceChanges): Damage's changes count here themselves, Surface's others where it makes them.
extern uint64_t g_surfaceChanges;

// Rectangles of stale memory (see Damage), overlapping or not: exactly those added, until removed.
class StaleRects : public raster::RectList {
  public:
    // False when there is no room for one more.
    bool Append(const raster::Rect& r) {
        if (r.Empty())
            return true;
        if (count_ == kMax)
            return false;
        rects_[count_++] = r;
        return true;
    }
    void RemoveAt(int i) { rects_[i] = rects_[--count_]; }
};

class Damage {
  public:
    // Nothing is known: the memory is the pixels (made real first, or written over whole).
    void Unknown() {
        ++g_surfaceChanges;
        known_ = false;
        deferred_.Clear();
        stale_.Clear();
    }
    // Every pixel is the raw `value`, and so is the memory (as found by reading it).
    void Holding(uint32_t value) {
        ++g_surfaceChanges;
        known_ = true;
        value_ = value;
        touched_.Clear();
        stale_.Clear();
        deferred_.Clear();
    }
    // A fill of the whole surface with the raw `value` that writes no memory yet.
    void Defer(uint32_t value) {
        Holding(value);
        deferred_.Defer(value);
    }
    // See raster::DeferredFill.
    bool Pending() const { return deferred_.Pending(); }
    const raster::ExactRects& Valid() const { return deferred_.Valid(); }
    // Whether any of the memory does not hold the pixels: a deferred fill, or stale rectangles.
    bool Behind() const { return deferred_.Pending() || !stale_.Empty(); }
    // Before the pixels inside r (clipped to the surface) are read or written: `fill(part)` writes
    // Value() where the memory lacks it, except inside r with `overwrite` (the caller writes every
    // pixel of r next and reads none).
    template <class FillFn> void Prepare(const raster::Rect& r, bool overwrite, FillFn&& fill) {
        ++g_surfaceChanges;
        deferred_.Prepare(r, overwrite, fill);
        if (!stale_.Empty())
            Freshen(r, overwrite, fill);
    }
    template <class FillFn> void Materialise(uint32_t width, uint32_t height, FillFn&& fill) {
        ++g_surfaceChanges;
        deferred_.Materialise(width, height, fill);
        for (const raster::Rect& s : stale_)
            fill(s);
        stale_.Clear();
    }
    // Stale rectangles that a touched one meets are filled: the touched rectangles grow past what
    // was touched when they run out of room, and the memory inside them must hold the pixels.
    template <class FillFn> void Settle(FillFn&& fill) {
        ++g_surfaceChanges;
        for (int i = 0; i < stale_.Count();) {
            const raster::Rect s = stale_[i];
            if (!TouchedMeet(s)) {
                ++i;
                continue;
            }
            fill(s);
            stale_.RemoveAt(i);
        }
    }
    // Whether every pixel inside r holds Value(): nothing touched them since the value was known.
    bool Holds(const raster::Rect& r) const { return known_ && !TouchedMeet(r); }
    // Where the pixels may be other than Value() and are in memory (when Known()): outside these
    // rectangles every pixel is Value(), inside them the memory holds the pixels. Touched
    // rectangles, or Valid() while a fill is deferred.
    const raster::Rect* Exact(int& count) const {
        const bool pending = deferred_.Pending();
        count = pending ? deferred_.Valid().Count() : touched_.Count();
        return pending ? deferred_.Valid().begin() : touched_.begin();
    }
    // The pixels inside r (clipped to the surface by the caller) may now be anything.
    void Touched(const raster::Rect& r) {
        ++g_surfaceChanges;
        if (known_)
            touched_.Add(r);
    }
    // A fill of the raw `value` (already cut to the pixel's bytes) over r, inside a surface of
    // width x height: `write` gets the parts of r that may not hold the value yet, which the caller
    // fills; afterwards r holds it. With `leave`, a fill of the whole surface with the value it is
    // known to hold leaves the touched rectangles' memory stale instead, where there is room (and
    // while a fill of that value is deferred, defers it again: none of the memory is needed).
    void Fill(const raster::Rect& r, uint32_t value, uint32_t width, uint32_t height, raster::Region& write,
              bool leave = false);

    bool Known() const { return known_; }
    uint32_t Value() const { return value_; }
    const raster::Region& TouchedRects() const { return touched_; }

    // Where the pixels of a and b may differ, for surfaces of one size: true with `out` when both
    // are known to hold one value outside their rectangles, false when anywhere may differ.
    static bool Differences(const Damage& a, const Damage& b, raster::Region& out);

  private:
    bool TouchedMeet(const raster::Rect& r) const {
        return std::any_of(touched_.begin(), touched_.end(),
                           [&](const raster::Rect& t) { return !raster::Intersection(t, r).Empty(); });
    }
    // r is prepared (see Prepare) where it meets stale rectangles: one it touches is filled whole,
    // or, with `overwrite`, loses r, keeping the rest (filled where there is no room for it).
    template <class FillFn> void Freshen(const raster::Rect& r, bool overwrite, FillFn&& fill);

    bool known_ = false;
    uint32_t value_ = 0;
    raster::Region touched_;
    raster::DeferredFill deferred_;
    StaleRects stale_; // outside what was touched
};

template <class FillFn> void Damage::Freshen(const raster::Rect& r, bool overwrite, FillFn&& fill) {
    if (r.Empty())
        return;
    // The rest of a rectangle goes to the end of the list, outside r: the loop passes it over.
    auto keep = [&](const raster::Rect& part) {
        if (!stale_.Append(part))
            fill(part);
    };
    for (int i = 0; i < stale_.Count();) {
        const raster::Rect s = stale_[i];
        if (s.left >= r.right || r.left >= s.right || s.top >= r.bottom || r.top >= s.bottom) {
            ++i; // one each glyph of a text passes over: no intersection made
            continue;
        }
        const raster::Rect c = raster::Intersection(s, r);
        stale_.RemoveAt(i);
        if (!overwrite) {
            fill(s); // what reads or writes part of it likely goes on over the rest
            continue;
        }
        keep(raster::Rect{s.left, s.top, s.right, c.top});
        keep(raster::Rect{s.left, c.bottom, s.right, s.bottom});
        keep(raster::Rect{s.left, c.top, c.left, c.bottom});
        keep(raster::Rect{c.right, c.top, s.right, c.bottom});
    }
}

// The raw value a fill of `value` stores in pixels of `bytes` bytes.
inline uint32_t StoredValue(uint32_t value, uint32_t bytes) {
    return bytes >= 4 ? value : value & ((1u << (8 * bytes)) - 1u);
}

} // namespace vx::ddraw
