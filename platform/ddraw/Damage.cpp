// The damage of a surface (see Damage.h).
#include "platform/ddraw/Damage.h"

namespace vx::ddraw {

uint64_t g_surfaceChanges = 0;

void Damage::Fill(const raster::Rect& r, uint32_t value, uint32_t width, uint32_t height, raster::Region& write,
                  bool leave) {
    ++g_surfaceChanges;
    write.Clear();
    if (r.Empty())
        return;
    const bool whole = r.left <= 0 && r.top <= 0 && r.right >= int32_t(width) && r.bottom >= int32_t(height);
    if (known_ && value_ == value) {
        if (leave && whole && deferred_.Pending()) {
            Defer(value); // none of the memory needs to hold the value until someone needs the pixels
            return;
        }
        // Only where something was drawn since can a pixel differ from the value.
        for (const raster::Rect& t : touched_) {
            const raster::Rect c = raster::Intersection(t, r);
            if (!(leave && whole && stale_.Append(c)))
                write.Add(c);
        }
        if (whole)
            touched_.Clear();
        else
            touched_.RemoveInside(r);
        return;
    }
    write.Add(r);
    if (whole) {
        known_ = true;
        value_ = value;
        touched_.Clear();
        deferred_.Clear(); // the caller writes all of the memory
        stale_.Clear();
    } else {
        Touched(r);
    }
}

bool Damage::Differences(const Damage& a, const Damage& b, raster::Region& out) {
    out.Clear();
    if (!a.known_ || !b.known_ || a.value_ != b.value_)
        return false;
    out.Add(a.touched_);
    out.Add(b.touched_);
    return true;
}

} // namespace vx::ddraw
