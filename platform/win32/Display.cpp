// The display side of the window system (WindowSystem.h): the state and its host, the desktop
// image, what each window shows (its part of the desktop image, or a scaled fullscreen image),
// fullscreen emulation, the vertical blank and the listeners. What a window shows is the host's
// frame where the host keeps one (see host/Host.h), written when the host's presentation says;
// conversion and scaling are the pixel library's, in one pass from the presented pixels into the
// frame.
#include "platform/raster/Blit.h"
#include "platform/raster/Copy.h"
#include "platform/win32/WindowState.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace vx::win {
namespace {

uint32_t* ShownRow(const raster::View& f, LONG y) { return reinterpret_cast<uint32_t*>(f.At(0, y)); }

// Something changed what a window shows or the desktop image.
void Bump() { ++S().shownSerial; }

RECT ToRECT(const raster::Rect& r) { return RECT{r.left, r.top, r.right, r.bottom}; }
raster::Rect ToRect(const RECT& r) { return raster::Rect{int32_t(r.left), int32_t(r.top), int32_t(r.right), int32_t(r.bottom)}; }

// Rows of desktop pixels (16 or 32 bits) as X8R8G8B8, into memory another process reads (`shared`)
// or our own.
void RowsToShown(uint32_t* dst, ptrdiff_t dstPitch, const uint8_t* src, ptrdiff_t srcPitch, uint32_t bpp, LONG w,
                 LONG h, bool shared) {
    if (shared) {
        if (bpp == 32)
            raster::SharedRows(reinterpret_cast<uint8_t*>(dst), dstPitch, src, srcPitch, size_t(w) * 4, size_t(h));
        else
            raster::StreamWiden565Rows(dst, dstPitch, reinterpret_cast<const uint16_t*>(src), srcPitch, size_t(w),
                                       size_t(h));
        return;
    }
    if (bpp == 32) {
        raster::CopyRows(reinterpret_cast<uint8_t*>(dst), dstPitch, src, srcPitch, size_t(w) * 4, size_t(h));
        return;
    }
    for (LONG y = 0; y < h; ++y)
        raster::Widen565(reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(dst) + y * dstPitch),
                         reinterpret_cast<const uint16_t*>(src + y * srcPitch), size_t(w));
}

// A raw pixel of the desktop's depth (16 or 32 bits) as what the window shows (X8R8G8B8), as
// RowsToShown converts it.
uint32_t ShownPixel(uint32_t value, uint32_t bpp) {
    if (bpp == 32)
        return value;
    const uint16_t p = uint16_t(value);
    uint32_t out = 0;
    raster::Widen565(&out, &p, 1);
    return out;
}

// Makes the desktop image's memory inside `screen` its pixels where a deferred fill has not reached
// it (State::desktopFill); `overwrite`: the caller writes every pixel of it next and reads none.
void PrepareDesktop(const RECT& screen, bool overwrite) {
    State& s = S();
    if (!s.desktopFill.Pending())
        return;
    const raster::View desk = DesktopExtent();
    const uint32_t value = s.desktopFill.Value();
    const raster::Rect all{0, 0, int32_t(desk.width), int32_t(desk.height)};
    s.desktopFill.Prepare(raster::Intersection(ToRect(screen), all), overwrite,
                          [&](const raster::Rect& p) { raster::Fill(desk, p, value); });
}

// Makes w.shown the window's image of the client size: the host's frame where it keeps one, else
// the window system's own. True when it is new (black).
bool AcquireShown(Window& w, uint32_t cw, uint32_t ch) {
    if (w.shown.pixels && (w.shown.width != cw || w.shown.height != ch))
        SettleWindow(w); // what only the old image holds goes to the desktop first
    raster::View f;
    bool made = false;
    if (w.hostId && S().host && cw > 0 && ch > 0 && S().host->GetFrame(w.hostId, cw, ch, f, made)) {
        if (!w.own.pixels.empty())
            w.own.Free();
        w.shown = f;
        w.shownShared = S().host->FrameShared(w.hostId);
    } else {
        made = w.own.width != cw || w.own.height != ch || w.own.pixels.empty();
        w.own.Resize(cw, ch);
        w.shownShared = false;
        w.shown = w.own.pixels.empty()
                      ? raster::View{}
                      : raster::View{reinterpret_cast<uint8_t*>(w.own.pixels.data()), int32_t(cw * 4), cw, ch,
                                     raster::layouts::kXrgb8888};
    }
    if (made) {
        w.desktopAhead = RECT{};
        w.layoutWidth = w.layoutHeight = 0;
        Bump();
    }
    return made;
}

// Copies the part of the desktop image inside `screen` into what the window shows; returns the
// client rectangle written (empty: none).
RECT CopyFromDesktop(Window& w, const RECT& screen) {
    const State& s = S();
    const RECT client = ClientScreenRect(w);
    const RECT desk{0, 0, LONG(s.desktop.width), LONG(s.desktop.height)};
    RECT r{};
    if (!w.shown.pixels || !IntersectRect(&r, &client, &screen) || !IntersectRect(&r, &r, &desk))
        return RECT{};
    PrepareDesktop(r, false);
    const uint32_t bytes = s.desktop.bpp / 8;
    const ptrdiff_t srcPitch = ptrdiff_t(s.desktop.width) * bytes;
    const uint8_t* src = s.desktopPixels.data() + r.top * srcPitch + ptrdiff_t(r.left) * bytes;
    RowsToShown(ShownRow(w.shown, r.top - client.top) + (r.left - client.left), w.shown.pitch, src, srcPitch,
                s.desktop.bpp, r.right - r.left, r.bottom - r.top, w.shownShared);
    return RECT{r.left - client.left, r.top - client.top, r.right - client.left, r.bottom - client.top};
}

bool Showing(const Window& w) { return w.visible && !w.minimized && !w.destroying; }

// Whether every change is shown at once (see host::Presentation).
bool Eager() { return S().host && S().host->Presents() == host::Presentation::Eager; }

// A change not written yet, for a host that shows on its turns.
void TellChanged() {
    if (S().host && S().host->Presents() == host::Presentation::OnTurns)
        S().host->Changed();
}

void Grow(RECT& into, const RECT& r) {
    if (IsRectEmpty(&into))
        into = r;
    else
        UnionRect(&into, &into, &r);
}

// Whether solid's rectangles (overlaps counted twice) cover some of r, but no more than half.
bool FillFirst(const raster::Rect& r, const Solid& solid) {
    int64_t covered = 0;
    for (int i = 0; i < solid.count; ++i)
        covered += raster::Area(raster::Intersection(solid.rects[i], r));
    return covered > 0 && 2 * covered <= raster::Area(r);
}

// Puts r into what a window shows as fills outside solid's rectangles and copies inside them. Into
// the shared image, which the X server has just read, short fills (the rows beside the rectangles)
// cost far more than one block of the same bytes: where the server last ran on a processor of
// another cache, their lines are fetched back first. Measured by bench_present's changing cases
// with the server and the program on processors that share no cache, a whole fullscreen frame of
// 1024 x 768 but for two sprites and a line of glyphs took 0.30-0.44 ms cut into pieces and
// 0.21-0.22 ms as one fill with the rectangles copied over it (the X floor 0.24); with a shared
// cache 0.11 ms either way. So where the rectangles cover no more than half of r, r is filled
// whole first.
template <class Fill, class Copy>
void SplitShown(bool shared, const raster::Rect& r, const Solid& solid, Fill&& fill, Copy&& copy) {
    if (!shared || !FillFirst(r, solid)) {
        raster::Split(r, solid.rects, solid.count, fill, copy);
        return;
    }
    fill(r);
    raster::Split(r, solid.rects, solid.count, [](const raster::Rect&) {}, copy);
}

// The image's pixels inside r (image coordinates) into what the window shows at `origin` plus r:
// a copy, or where `solid` says the image is its value, a fill.
void ImageToShown(Window& w, POINT origin, const raster::View& image, const raster::Rect& r, const Solid* solid) {
    const uint32_t bytes = image.Bpp() / 8;
    auto copy = [&](const raster::Rect& p) {
        RowsToShown(ShownRow(w.shown, origin.y + p.top) + origin.x + p.left, w.shown.pitch,
                    image.pixels + ptrdiff_t(p.top) * image.pitch + ptrdiff_t(p.left) * bytes, image.pitch,
                    image.Bpp(), p.Width(), p.Height(), w.shownShared);
    };
    if (!solid) {
        copy(r);
        return;
    }
    const uint32_t pixel = ShownPixel(solid->value, image.Bpp());
    auto fill = [&](const raster::Rect& p) {
        raster::FillRows32(ShownRow(w.shown, origin.y + p.top) + origin.x + p.left, w.shown.pitch, pixel,
                           size_t(p.Width()), size_t(p.Height()));
    };
    SplitShown(w.shownShared, r, *solid, fill, copy);
}

// Nearest-pixel scaling along one axis: output i of `out` shows source (inc / 2 + i * inc) >> 16
// of `in` (16.16 fixed point from half a step in, as the blits do, so an integer ratio repeats
// each pixel exactly), which only grows with i.
struct Steps {
    uint32_t inc;
    LONG out, in;
    LONG Source(LONG i) const { return LONG((uint64_t(inc / 2) + uint64_t(i) * inc) >> 16); }
    // The first output showing source s or one past it, from an estimate.
    LONG First(LONG s) const {
        LONG i = std::clamp<LONG>(LONG(uint64_t(std::max<LONG>(s, 0)) * uint64_t(out) / uint64_t(in)), 0, out);
        while (i > 0 && Source(i - 1) >= s)
            --i;
        while (i < out && Source(i) < s)
            ++i;
        return i;
    }
};

// Puts a fullscreen image into what the window shows (already sized to the client area),
// converted and, when the sizes differ, scaled with its aspect ratio kept (black bars), in one pass
// from the image: the whole image, or only w.pendingParts of it when the window holds the rest
// already (the same layout, and not pendingWhole). With `solid`, the image is its value outside
// its rectangles, whose memory is not read. Returns the client rectangle written.
RECT DrawFullscreen(Window& w, const raster::View& image, const Solid* solid) {
    const LONG cw = LONG(w.shown.width), ch = LONG(w.shown.height);
    const uint64_t iw = image.width, ih = image.height;
    // The largest size with the image's aspect ratio that fits, centred.
    RECT dst{};
    LONG dw = cw, dh = ch;
    if (iw * uint64_t(ch) <= ih * uint64_t(cw))
        dw = LONG((iw * uint64_t(ch) + ih / 2) / ih);
    else
        dh = LONG((ih * uint64_t(cw) + iw / 2) / iw);
    dw = std::clamp<LONG>(dw, 1, cw);
    dh = std::clamp<LONG>(dh, 1, ch);
    dst.left = (cw - dw) / 2;
    dst.top = (ch - dh) / 2;
    dst.right = dst.left + dw;
    dst.bottom = dst.top + dh;
    RECT written = dst;
    const uint32_t incX = uint32_t((iw << 16) / uint64_t(dw)), incY = uint32_t((ih << 16) / uint64_t(dh));
    if (w.layoutWidth != image.width || w.layoutHeight != image.height || !EqualRect(&w.layoutTarget, &dst)) {
        // A new layout: the bars around the image once, not on every present.
        for (LONG y = 0; y < ch; ++y) {
            uint32_t* row = ShownRow(w.shown, y);
            if (y < dst.top || y >= dst.bottom) {
                std::fill(row, row + cw, 0u);
            } else {
                std::fill(row, row + dst.left, 0u);
                std::fill(row + dst.right, row + cw, 0u);
            }
        }
        w.layoutWidth = image.width;
        w.layoutHeight = image.height;
        w.layoutTarget = dst;
        w.scaler.Plan(uint32_t(dw), image.width, incX / 2, incX);
        written = RECT{0, 0, cw, ch};
        w.pendingWhole = true;
    }
    const bool wide = image.Bpp() == 32;
    const bool whole = w.pendingWhole;
    w.pendingWhole = false;
    const raster::Rect all{0, 0, int32_t(iw), int32_t(ih)};
    const POINT origin{dst.left, dst.top};
    if (LONG(iw) == dw && LONG(ih) == dh) {
        if (whole) {
            ImageToShown(w, origin, image, all, solid);
            return written;
        }
        RECT changed{};
        for (const raster::Rect& p : w.pendingParts) {
            const raster::Rect r = raster::Intersection(p, all);
            if (r.Empty())
                continue;
            ImageToShown(w, origin, image, r, solid);
            const RECT local{dst.left + r.left, dst.top + r.top, dst.left + r.right, dst.top + r.bottom};
            Grow(changed, local);
            w.drawnParts.Add(raster::Rect{local.left, local.top, local.right, local.bottom});
        }
        return changed;
    }
    // Nearest source pixel (Steps). A row that repeats the one above is copied.
    // With `solid`, a row of the image outside its rectangles is the value; in a row that crosses
    // them, the columns that show image columns outside them are. A whole present into the shared
    // image, where the rectangles cover no more than half of it, fills all of the image's place at
    // once first (see SplitShown) and then scales only the columns that show the rectangles, in
    // every row that crosses them.
    const uint32_t pixel = solid ? ShownPixel(solid->value, image.Bpp()) : 0;
    const Steps cols{incX, dw, LONG(iw)}, rows{incY, dh, LONG(ih)};
    bool filled = false;
    auto scaleRow = [&](uint32_t* row, LONG sy) {
        const uint8_t* src = image.pixels + ptrdiff_t(sy) * image.pitch;
        int32_t ls[raster::Region::kMax], rs[raster::Region::kMax];
        int k = 0;
        if (solid) {
            for (int i = 0; i < solid->count; ++i) {
                const raster::Rect c = raster::Intersection(solid->rects[i], all);
                if (c.Empty() || c.top > sy || c.bottom <= sy)
                    continue;
                int j = k++;
                for (; j > 0 && ls[j - 1] > c.left; --j) {
                    ls[j] = ls[j - 1];
                    rs[j] = rs[j - 1];
                }
                ls[j] = c.left;
                rs[j] = c.right;
            }
            if (k == 0) {
                if (!filled)
                    raster::FillRows32(row, 0, pixel, size_t(dw), 1);
                return;
            }
        }
        auto scale = [&](LONG a, LONG b) {
            if (wide)
                w.scaler.Row32(row, reinterpret_cast<const uint32_t*>(src), uint32_t(a), uint32_t(b));
            else
                w.scaler.Row565(row, reinterpret_cast<const uint16_t*>(src), uint32_t(a), uint32_t(b));
        };
        // Memory that holds the value already: all of the row from it.
        if (!solid || (!solid->stale && !filled)) {
            scale(0, dw);
            return;
        }
        // The columns that show the rectangles from memory (with their blocks' neighbours), then
        // the rest, those neighbours among them, the value.
        LONG gaps[raster::Region::kMax + 1][2];
        int n = 0;
        LONG x = 0;
        for (int i = 0; i < k;) {
            const LONG start = ls[i];
            LONG end = rs[i];
            for (++i; i < k && ls[i] <= end; ++i)
                end = std::max<LONG>(end, rs[i]);
            if (start > x) {
                gaps[n][0] = cols.First(x);
                gaps[n++][1] = cols.First(start);
            }
            scale(cols.First(start), cols.First(end));
            x = std::max(x, end);
        }
        if (x < LONG(iw)) {
            gaps[n][0] = cols.First(x);
            gaps[n++][1] = dw;
        }
        for (int g = 0; g < n; ++g) {
            LONG a = gaps[g][0], b = gaps[g][1];
            if (filled && b - a > 16) { // only what the scaled blocks beside the gap may have written
                raster::FillRows32(row + a, 0, pixel, 8, 1);
                a = b - 8;
            }
            raster::FillRows32(row + a, 0, pixel, size_t(b - a), 1);
        }
    };
    if (!whole) {
        // Only the rows that show a changed part: the first output rows at or past its top and
        // its bottom.
        RECT changed{};
        for (const raster::Rect& p : w.pendingParts) {
            const LONG y0 = rows.First(p.top), y1 = rows.First(p.bottom);
            for (LONG y = y0; y < y1; ++y)
                scaleRow(ShownRow(w.shown, dst.top + y) + dst.left, rows.Source(y));
            if (y1 > y0) {
                Grow(changed, RECT{dst.left, dst.top + y0, dst.right, dst.top + y1});
                w.drawnParts.Add(raster::Rect{dst.left, dst.top + y0, dst.right, dst.top + y1});
            }
        }
        return changed;
    }
    if (solid && w.shownShared && FillFirst(all, *solid)) {
        raster::FillRows32(ShownRow(w.shown, dst.top) + dst.left, w.shown.pitch, pixel, size_t(dw), size_t(dh));
        filled = true;
    }
    LONG last = -1;
    for (LONG y = 0; y < dh; ++y) {
        const LONG sy = rows.Source(y);
        uint32_t* row = ShownRow(w.shown, dst.top + y) + dst.left;
        if (sy == last && !filled) {
            raster::CopyBytes(row, ShownRow(w.shown, dst.top + y - 1) + dst.left, size_t(dw) * 4);
            continue;
        }
        scaleRow(row, sy);
        last = sy;
    }
    return written;
}

void Show(Window& w, const RECT& changed) {
    if (w.hostId && w.shownValid && S().host && w.shown.pixels && !IsRectEmpty(&changed))
        S().host->ShowFrame(w.hostId, changed);
}

// Shows the rectangles of `parts` (client coordinates) at once.
void ShowParts(Window& w, const raster::Region& parts) {
    if (parts.Count() <= 1) {
        if (!parts.Empty())
            Show(w, ToRECT(parts[0]));
        return;
    }
    if (!w.hostId || !w.shownValid || !S().host || !w.shown.pixels)
        return;
    RECT rects[raster::Region::kMax];
    int n = 0;
    for (const raster::Rect& r : parts)
        rects[n++] = ToRECT(r);
    S().host->ShowFrameRects(w.hostId, rects, n);
}

RECT Update(Window& w);

// What the host asks for before its turn: every change not written yet, into the frames.
void ShowAllPending() {
    for (auto& [id, w] : S().windows)
        if (w->shownValid && Showing(*w))
            Show(*w, Update(*w));
}

void ConnectHost(host::Host& h) {
    if (h.Presents() == host::Presentation::OnTurns)
        h.SetShowPending(&ShowAllPending);
}

State* g_state = nullptr;

void StartOn(State& s, std::unique_ptr<host::Host> h) {
    s.host = std::move(h);
    ConnectHost(*s.host);
    s.desktop = s.host->Desktop();
    s.workArea = s.host->WorkArea();
    ResizeDesktopImageOf(s);
}

} // namespace

void ImageBuffer::Resize(uint32_t w, uint32_t h) {
    if (w == width && h == height && !pixels.empty())
        return;
    width = w;
    height = h;
    pixels.assign(size_t(w) * size_t(h), 0u);
}

void ImageBuffer::Free() {
    pixels.clear();
    pixels.shrink_to_fit();
    width = height = 0;
}

// The window system starts, and with it the host, when the program first uses it: in main, not in
// a static initialiser of the program's that only asks for the time.
State& S() {
    if (!g_state) {
        g_state = new State();
        StartOn(*g_state, host::StartHost());
    }
    return *g_state;
}

bool Started() { return g_state != nullptr; }

void ResizeDesktopImageOf(State& s) {
    // A new desktop starts black: what windows held ahead of the old one is not its.
    for (auto& [id, w] : s.windows)
        w->desktopAhead = RECT{};
    ++s.shownSerial;
    s.desktopFill.Clear();
    s.desktopPixels.assign(size_t(s.desktop.width) * s.desktop.height * (s.desktop.bpp / 8), 0);
}

void ResizeDesktopImage() { ResizeDesktopImageOf(S()); }

void StartHost(std::unique_ptr<host::Host> h) {
    if (!g_state)
        g_state = new State();
    g_state->host.reset();
    StartOn(*g_state, std::move(h));
}

void PresentShown(Window& w) { Show(w, RECT{0, 0, LONG(w.shown.width), LONG(w.shown.height)}); }

namespace {

// Brings w.shown up to date; returns the client rectangle that changed.
RECT Update(Window& w) {
    RECT changed{};
    w.drawnParts.Clear();
    if (!w.shown.pixels) {
        w.pendingDesktop = RECT{};
        w.pendingImage = raster::View{};
        return changed;
    }
    if (IsRectEmpty(&w.pendingDesktop) && !w.pendingImage.pixels)
        return changed;
    // Before writing: the host may still be showing the last frame, or have made a new one.
    if (AcquireShown(w, w.shown.width, w.shown.height) && !w.fullscreen)
        w.pendingDesktop = ClientScreenRect(w);
    if (!IsRectEmpty(&w.pendingDesktop)) {
        if (!w.fullscreen)
            changed = CopyFromDesktop(w, w.pendingDesktop);
        w.pendingDesktop = RECT{};
    }
    if (w.pendingImage.pixels) {
        const raster::View image = w.pendingImage;
        w.pendingImage = raster::View{};
        Grow(changed, DrawFullscreen(w, image, w.pendingHasSolid ? &w.pendingSolid : nullptr));
        w.pendingHasSolid = false;
    }
    return changed;
}

// A present's pixels go where they are needed: all of `to`, or only its parts that changed.
template <class Put> void PutWholeOrParts(bool whole, const RECT& to, const raster::Region* parts, Put&& put) {
    if (whole) {
        put(to);
        return;
    }
    for (const raster::Rect& p : *parts) {
        RECT r{};
        const RECT pr = ToRECT(p);
        if (IntersectRect(&r, &pr, &to))
            put(r);
    }
}

} // namespace

void UpdateShown(Window& w) { Update(w); }

void UpdateAllShown(State& s) {
    for (auto& [id, w] : s.windows)
        if (w->shownValid)
            UpdateShown(*w);
}

void SettleWindow(Window& w) {
    if (IsRectEmpty(&w.desktopAhead))
        return;
    State& s = S();
    RECT r{};
    const RECT desk{0, 0, LONG(s.desktop.width), LONG(s.desktop.height)};
    const RECT ahead = w.desktopAhead;
    const POINT o = w.aheadOrigin;
    w.desktopAhead = RECT{};
    const RECT image{o.x, o.y, o.x + LONG(w.shown.width), o.y + LONG(w.shown.height)};
    if (!w.shown.pixels || !IntersectRect(&r, &ahead, &desk) || !IntersectRect(&r, &r, &image))
        return;
    PrepareDesktop(r, true);
    const uint32_t bytes = s.desktop.bpp / 8;
    const ptrdiff_t pitch = ptrdiff_t(s.desktop.width) * bytes;
    for (LONG y = r.top; y < r.bottom; ++y) {
        const uint32_t* from = ShownRow(w.shown, y - o.y) + (r.left - o.x);
        uint8_t* to = s.desktopPixels.data() + y * pitch + ptrdiff_t(r.left) * bytes;
        const size_t n = size_t(r.right - r.left);
        if (bytes == 4) {
            raster::CopyBytes(to, from, n * 4);
        } else {
            // Widening repeated the top bits: the top bits are the pixel again.
            auto* to16 = reinterpret_cast<uint16_t*>(to);
            for (size_t i = 0; i < n; ++i) {
                const uint32_t p = from[i];
                to16[i] = uint16_t(((p >> 8) & 0xF800) | ((p >> 5) & 0x07E0) | ((p >> 3) & 0x001F));
            }
        }
    }
}

void SettleDesktop() {
    for (auto& [id, w] : S().windows)
        SettleWindow(*w);
}

bool ReadShown(Window& w, std::vector<uint32_t>& xrgb, uint32_t& width, uint32_t& height) {
    const RECT changed = Update(w);
    Show(w, changed);
    width = w.shown.width;
    height = w.shown.height;
    xrgb.resize(size_t(width) * height);
    // The unused byte carries nothing.
    for (uint32_t y = 0; y < height; ++y) {
        const uint32_t* row = ShownRow(w.shown, LONG(y));
        for (uint32_t x = 0; x < width; ++x)
            xrgb[size_t(y) * width + x] = row[x] & 0x00FFFFFFu;
    }
    return true;
}

void RefreshShown(HWND wnd) {
    Window* w = Find(wnd);
    if (!w)
        return;
    // The image is drawn again from the desktop: the desktop takes what only windows hold first.
    SettleDesktop();
    Bump();
    w->pendingDesktop = RECT{};
    w->pendingImage = raster::View{};
    if (!Showing(*w)) {
        w->shownValid = false;
        return;
    }
    LONG cw = 0, ch = 0;
    ClientSize(*w, cw, ch);
    // Not per frame (the window appeared, moved or changed size): copied now, whatever the host.
    if (!AcquireShown(*w, uint32_t(cw), uint32_t(ch)))
        for (LONG y = 0; y < ch; ++y)
            std::fill(ShownRow(w->shown, y), ShownRow(w->shown, y) + cw, 0u);
    w->layoutWidth = w->layoutHeight = 0;
    if (!w->fullscreen)
        CopyFromDesktop(*w, ClientScreenRect(*w));
    w->shownValid = true;
    PresentShown(*w);
}

DisplayMode DesktopMode() { return S().desktop; }

void HostModes(std::vector<DisplayMode>& out) {
    State& s = S();
    s.host->Modes(out);
    for (uint32_t bpp : {32u, 16u}) {
        const DisplayMode d{s.desktop.width, s.desktop.height, bpp};
        if (std::find(out.begin(), out.end(), d) == out.end())
            out.push_back(d);
    }
}

raster::View DesktopPixels() {
    State& s = S();
    const raster::View desk = DesktopExtent();
    const uint32_t value = s.desktopFill.Value();
    s.desktopFill.Materialise(desk.width, desk.height, [&](const raster::Rect& p) { raster::Fill(desk, p, value); });
    SettleDesktop();
    return desk;
}

void HoldDesktop(bool held) {
    State& s = S();
    s.desktopHolds = held ? s.desktopHolds + 1 : std::max(s.desktopHolds - 1, 0);
}

raster::View DesktopExtent() {
    State& s = S();
    raster::View v;
    v.pixels = s.desktopPixels.data();
    v.pitch = int32_t(s.desktop.width * (s.desktop.bpp / 8));
    v.width = s.desktop.width;
    v.height = s.desktop.height;
    v.layout = raster::DisplayLayout(s.desktop.bpp);
    return v;
}

void DesktopChanged(const RECT& screenRect) {
    Bump();
    const bool eager = Eager();
    bool noted = false;
    for (auto& [id, w] : S().windows) {
        if (!Showing(*w) || w->fullscreen || !w->shownValid)
            continue;
        const RECT client = ClientScreenRect(*w);
        RECT r{};
        if (!IntersectRect(&r, &client, &screenRect))
            continue;
        Grow(w->pendingDesktop, r);
        if (eager)
            Show(*w, Update(*w));
        noted = true;
    }
    if (noted && !eager)
        TellChanged();
}

uint64_t ShownSerial() { return S().shownSerial; }

void CopyToDesktop(const RECT& to, const raster::View& src, const raster::Region* parts, const Solid* solid) {
    State& s = S();
    if (IsRectEmpty(&to) || !src.pixels)
        return;
    // Only the parts, where the last present put its pixels at the same place, the same way, and
    // nothing has written since.
    const State::LastPresent last = s.lastPresent;
    const bool sameAsLast = parts && last.valid && last.serial == s.shownSerial && EqualRect(&last.to, &to);
    s.lastPresent.valid = false;
    const uint32_t bytes = src.Bpp() / 8;
    auto from = [&](LONG x, LONG y) { return src.pixels + ptrdiff_t(y - to.top) * src.pitch + ptrdiff_t(x - to.left) * bytes; };
    if (Eager()) {
        Window* only = nullptr;
        int count = 0;
        for (auto& [id, w] : s.windows) {
            if (!Showing(*w) || w->fullscreen || !w->shownValid)
                continue;
            const RECT client = ClientScreenRect(*w);
            RECT r{};
            if (IntersectRect(&r, &client, &to)) {
                ++count;
                only = w.get();
            }
        }
        RECT inside{};
        const RECT client = only ? ClientScreenRect(*only) : RECT{};
        if (count == 1 && IntersectRect(&inside, &client, &to) && EqualRect(&inside, &to)) {
            Window& w = *only;
            bool whole = !sameAsLast || last.window != &w;
            // A frame the host had to make again is drawn from the desktop first.
            if (AcquireShown(w, uint32_t(client.right - client.left), uint32_t(client.bottom - client.top))) {
                Grow(w.pendingDesktop, client);
                whole = true;
            }
            // What it holds ahead from another place goes back to the desktop before it is overwritten.
            if (!IsRectEmpty(&w.desktopAhead) && (w.aheadOrigin.x != client.left || w.aheadOrigin.y != client.top)) {
                SettleWindow(w);
                whole = true;
            }
            const RECT noted = w.pendingDesktop;
            w.pendingDesktop = RECT{};
            if (!IsRectEmpty(&noted))
                CopyFromDesktop(w, noted);
            raster::Region shown;
            const uint32_t pixel = solid ? ShownPixel(solid->value, src.Bpp()) : 0;
            auto copy = [&](const raster::Rect& p) {
                RowsToShown(ShownRow(w.shown, p.top - client.top) + (p.left - client.left), w.shown.pitch,
                            from(p.left, p.top), src.pitch, src.Bpp(), p.Width(), p.Height(), w.shownShared);
            };
            auto fill = [&](const raster::Rect& p) {
                raster::FillRows32(ShownRow(w.shown, p.top - client.top) + (p.left - client.left), w.shown.pitch,
                                   pixel, size_t(p.Width()), size_t(p.Height()));
            };
            auto put = [&](const RECT& r) {
                if (solid)
                    SplitShown(w.shownShared, ToRect(r), *solid, fill, copy);
                else
                    copy(ToRect(r));
                shown.Add(raster::Rect{r.left - client.left, r.top - client.top, r.right - client.left,
                                       r.bottom - client.top});
            };
            PutWholeOrParts(whole, to, parts, put);
            Grow(w.desktopAhead, to);
            w.aheadOrigin = POINT{client.left, client.top};
            if (!IsRectEmpty(&noted))
                shown.Add(raster::Rect{noted.left - client.left, noted.top - client.top, noted.right - client.left,
                                       noted.bottom - client.top});
            ShowParts(w, shown);
            Bump();
            s.lastPresent = State::LastPresent{to, &w, s.shownSerial, true};
            return;
        }
    }
    // Into the desktop image, and from there to whoever shows it. What went straight into windows
    // goes back to it first; the memory the present writes needs no deferred fill.
    const bool whole = !sameAsLast || last.window != nullptr;
    SettleDesktop();
    const raster::View desk = DesktopExtent();
    const uint32_t deskBytes = desk.layout.bytes;
    auto copy = [&](const raster::Rect& p) {
        raster::CopyRows(desk.pixels + ptrdiff_t(p.top) * desk.pitch + ptrdiff_t(p.left) * deskBytes, desk.pitch,
                         from(p.left, p.top), src.pitch, size_t(p.Width()) * deskBytes, size_t(p.Height()));
    };
    const RECT all{0, 0, LONG(desk.width), LONG(desk.height)};
    if (solid && whole && EqualRect(&to, &all) && s.desktopHolds == 0) {
        // One value over all of the desktop but for the source's rectangles: those are copied, the
        // rest is filled when someone needs the pixels.
        s.desktopFill.Defer(solid->value);
        auto none = [](const raster::Rect&) {};
        for (int i = 0; i < solid->count; ++i) {
            const raster::Rect r = raster::Intersection(solid->rects[i], ToRect(to));
            s.desktopFill.Prepare(r, true, [&](const raster::Rect& p) { raster::Fill(desk, p, solid->value); });
            raster::Split(r, solid->rects, i, copy, none); // not again where an earlier rectangle went
        }
        DesktopChanged(to);
        Bump();
        s.lastPresent = State::LastPresent{to, nullptr, s.shownSerial, true};
        return;
    }
    auto fill = [&](const raster::Rect& p) { raster::Fill(desk, p, solid->value); };
    auto put = [&](const RECT& r) {
        PrepareDesktop(r, true);
        if (solid)
            raster::Split(ToRect(r), solid->rects, solid->count, fill, copy);
        else
            copy(ToRect(r));
        DesktopChanged(r);
    };
    PutWholeOrParts(whole, to, parts, put);
    Bump();
    s.lastPresent = State::LastPresent{to, nullptr, s.shownSerial, true};
}

bool BeginFullscreen(HWND wnd) {
    Window* w = Find(wnd);
    if (!w)
        return false;
    if (w->fullscreen)
        return true;
    Bump();
    if (w->shownValid)
        UpdateShown(*w); // what was told while windowed, before it stops reading the desktop
    SettleWindow(*w);    // and what went straight into it, before fullscreen images replace it
    w->fullscreen = true;
    w->savedStyle = w->style;
    w->savedExStyle = w->exStyle;
    // All inside the call, as Windows' DirectDraw does it: the window placed over the whole screen,
    // then made the active, focused window. The borderless topmost style (and showing a hidden
    // window, so that it can be active) is this emulation's own.
    ChangeStyles(wnd, WS_POPUP | (w->style & (WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_MINIMIZE)),
                 w->exStyle | WS_EX_TOPMOST);
    if (!Find(wnd))
        return false;
    const DisplayMode& d = S().desktop;
    PlaceWithMessages(wnd, HWND_TOPMOST, RECT{0, 0, LONG(d.width), LONG(d.height)},
                      SWP_FRAMECHANGED | SWP_SHOWWINDOW);
    if ((w = Find(wnd)) && w->hostId)
        S().host->Place(w->hostId, ClientScreenRect(*w), w->rect, true);
    if (Find(wnd))
        Activate(wnd, WA_ACTIVE);
    return Find(wnd) != nullptr;
}

void EndFullscreen(HWND wnd) {
    Window* w = Find(wnd);
    if (!w || !w->fullscreen)
        return;
    Bump();
    w->fullscreen = false;
    const DWORD keep = w->style & (WS_VISIBLE | WS_MINIMIZE);
    w->style = (w->savedStyle & ~DWORD(WS_VISIBLE | WS_MINIMIZE)) | keep;
    w->exStyle = w->savedExStyle;
    MoveTo(wnd, w->minimized ? w->restoreRect : w->rect, true, true);
    if ((w = Find(wnd))) {
        if (w->hostId)
            S().host->Place(w->hostId, ClientScreenRect(*w), w->rect, false);
        RefreshShown(wnd);
    }
}

bool IsFullscreen(HWND wnd) {
    const Window* w = Find(wnd);
    return w && w->fullscreen;
}

bool PresentFullscreen(HWND wnd, const raster::View& image, const raster::Region* parts, const Solid* solid) {
    Window* w = Find(wnd);
    Bump();
    if (!w || !w->fullscreen || !Showing(*w) || !image.pixels || image.width == 0 || image.height == 0 ||
        (image.Bpp() != 16 && image.Bpp() != 32))
        return false;
    LONG cw = 0, ch = 0;
    ClientSize(*w, cw, ch);
    if (cw <= 0 || ch <= 0)
        return false;
    const bool made = AcquireShown(*w, uint32_t(cw), uint32_t(ch));
    // What shown lacks: the parts of this image and of any presented before it and not drawn yet,
    // or everything.
    if (!parts || made || !w->shownValid || (w->pendingImage.pixels && w->pendingWhole)) {
        w->pendingWhole = true;
    } else {
        if (!w->pendingImage.pixels)
            w->pendingParts.Clear();
        w->pendingParts.Add(*parts);
        w->pendingWhole = false;
    }
    if (w->pendingWhole)
        w->pendingParts.Clear();
    w->shownValid = true;
    // The image covers the whole client area: whatever was noted before it is gone.
    w->pendingDesktop = RECT{};
    w->pendingImage = image;
    w->pendingHasSolid = solid != nullptr;
    if (solid)
        w->pendingSolid = *solid;
    if (Eager()) {
        const RECT changed = Update(*w);
        if (!w->drawnParts.Empty())
            ShowParts(*w, w->drawnParts);
        else
            Show(*w, changed);
    } else {
        TellChanged();
    }
    Bump();
    return true;
}

bool PresentsAtOnce() { return Eager(); }

bool ImageHeld(const uint8_t* pixels) {
    if (!pixels || !Started())
        return false;
    for (auto& [id, w] : S().windows)
        if (w->pendingImage.pixels == pixels)
            return true;
    return false;
}

void ImageGoing(const uint8_t* pixels) {
    if (!pixels)
        return;
    for (auto& [id, w] : S().windows) {
        if (w->pendingImage.pixels != pixels)
            continue;
        // The last image goes into what the window shows, and to a host that shows on its turns.
        if (w->shownValid)
            Show(*w, Update(*w));
        w->pendingImage = raster::View{};
    }
}

bool WaitVerticalBlank() { return S().host && S().host->WaitVerticalBlank(); }

void AddListener(const Listener& listener) { S().listeners.push_back(listener); }

void RemoveListener(void* context) {
    std::erase_if(S().listeners, [context](const Listener& l) { return l.context == context; });
}

} // namespace vx::win
