// Blt, BltFast and Lock of the stand-in's DirectDraw over arbitrary rectangles (inside, outside,
// inverted, empty, at the limits of LONG), positions, flags, colour keys and blit effects, between
// surfaces of any format and small size, with and without a clipper. Besides crashes and sanitizer
// reports: a call that fails changes nothing, and one that succeeds changes nothing outside its
// destination rectangle (padding at the ends of rows included).
#include "dx/DX_ComRef.h"
#include "platform/DirectX7.h"
#include "tests/ddraw/DDrawFormats.h"
#include "tests/fuzz/FuzzInput.h"

#include <climits>
#include <vector>

namespace {

// Runs up to eight DirectDraw calls on one to three small surfaces and compares the target
// surface's memory around each call. TheWorld keeps one DirectDraw object and one window-bound
// clipper for the whole run, while the surfaces are made anew for each input. In each round
// Snapshot copies the target, the chosen branch makes its call and sets hr and allowed, and after
// a second Snapshot Check looks for changed bytes outside allowed. Colour keys and clippers set in
// one round carry over to later ones.
struct World {
    TComRef<IDirectDraw7> dd;
    TComRef<IDirectDrawClipper> clipper;
};

LRESULT CALLBACK Proc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) { return DefWindowProcA(wnd, msg, wp, lp); }

World& TheWorld() {
    static World* w = [] {
        auto* world = new World;
        if (DirectDrawCreateEx(nullptr, world->dd.PutVoid(), IID_IDirectDraw7, nullptr) != DD_OK ||
            world->dd->SetCooperativeLevel(nullptr, DDSCL_NORMAL) != DD_OK)
            vxfuzz::Fail("no DirectDraw");
        WNDCLASSA wc{};
        wc.lpfnWndProc = Proc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "VelluxFuzzRects";
        RegisterClassA(&wc);
        // The window is 20 by 15 while surfaces go up to 40 by 40, so its clip area can be smaller
        // than a destination. RegisterClassA is not tested by itself, as a missing class makes the
        // window creation fail.
        HWND wnd = CreateWindowExA(0, wc.lpszClassName, "fuzz", WS_POPUP | WS_VISIBLE, 3, 2, 20, 15, nullptr,
                                   nullptr, wc.hInstance, nullptr);
        if (!wnd || world->dd->CreateClipper(0, world->clipper.Put(), nullptr) != DD_OK ||
            world->clipper->SetHWnd(0, wnd) != DD_OK)
            vxfuzz::Fail("no clipper");
        return world;
    }();
    return *w;
}

struct Surf {
    TComRef<IDirectDrawSurface7> s;
    DWORD w = 0, h = 0, bytes = 0;
};

bool Snapshot(IDirectDrawSurface7* s, std::vector<uint8_t>& out, LONG& pitch) {
    DDSURFACEDESC2 d = ddt::Desc();
    if (s->Lock(nullptr, &d, DDLOCK_WAIT | DDLOCK_READONLY, nullptr) != DD_OK)
        return false;
    pitch = d.lPitch;
    const auto* p = static_cast<const uint8_t*>(d.lpSurface);
    out.assign(p, p + size_t(d.lPitch) * d.dwHeight);
    s->Unlock(nullptr);
    return true;
}

// A coordinate: mostly near the surfaces, now and then anything a LONG holds.
LONG Coord(vxfuzz::Input& in) {
    const uint8_t b = in.Byte();
    if (b < 200)
        return LONG(b % 56) - 8;
    static const LONG extremes[] = {INT_MIN, INT_MIN + 1, -65536, -1, 0, 65536, INT_MAX - 1, INT_MAX};
    return b < 240 ? extremes[b % 8] : in.Take<LONG>();
}

// Null (the whole surface) or a rectangle from the input.
RECT* TakeRect(vxfuzz::Input& in, RECT& r) {
    if (in.Pick(4) == 0)
        return nullptr;
    r = RECT{Coord(in), Coord(in), Coord(in), Coord(in)};
    return &r;
}

// The rectangle a call may write: r (or the whole surface) cut to the surface, in bytes.
struct Region {
    LONG l = 0, t = 0, r = 0, b = 0;
};
// Clamping {-5, 3, 50, 10} to a 40 by 30 surface gives {0, 3, 40, 10}. An inverted rectangle comes
// out inverted or empty, and no pixel meets both of its edges in Check, so it permits no write.
Region Cut(const RECT* r, const Surf& s) {
    const int64_t w = s.w, h = s.h;
    if (!r)
        return Region{0, 0, LONG(w), LONG(h)};
    return Region{LONG(std::clamp<int64_t>(r->left, 0, w)), LONG(std::clamp<int64_t>(r->top, 0, h)),
                  LONG(std::clamp<int64_t>(r->right, 0, w)), LONG(std::clamp<int64_t>(r->bottom, 0, h))};
}

// A null allowed means no byte may change. Offsets become pixels through pitch and bytes: with
// pitch 12, width 5 and 2 bytes a pixel, i = 17 is byte 5 of row 1, so pixel 2, while i = 22 is
// byte 10 of that row and so padding, which is never allowed.
void Check(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after, LONG pitch, const Surf& s,
           const Region* allowed, const char* call, HRESULT hr) {
    if (before.size() != after.size())
        vxfuzz::Fail("a surface changed its size");
    for (size_t i = 0; i < before.size(); ++i) {
        if (before[i] == after[i])
            continue;
        const LONG y = LONG(i / size_t(pitch)), x = LONG((i % size_t(pitch)) / s.bytes);
        const bool inRow = (i % size_t(pitch)) < size_t(s.w) * s.bytes;
        if (allowed && inRow && x >= allowed->l && x < allowed->r && y >= allowed->t && y < allowed->b)
            continue;
        std::fprintf(stderr, "%s returned 0x%08x and changed pixel %d,%d (byte %zu) of a %ux%u surface\n", call,
                     unsigned(hr), int(x), int(y), i, unsigned(s.w), unsigned(s.h));
        vxfuzz::Fail(allowed ? "a write outside the destination" : "a failed call changed pixels");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    World& world = TheWorld();
    vxfuzz::Input in(data, size);
    const DDPIXELFORMAT formats[] = {ddt::Xrgb8888(), ddt::Argb8888(), ddt::Rgb565(),  ddt::Xrgb1555(),
                                     ddt::Argb4444(), ddt::Rgb888(),   ddt::Palette8(), ddt::Alpha8()};
    Surf surfs[3];
    const int count = 1 + int(in.Pick(3));
    for (int i = 0; i < count; ++i) {
        Surf& s = surfs[i];
        const DDPIXELFORMAT& f = formats[in.Pick(8)];
        s.w = 1 + in.Pick(40);
        s.h = 1 + in.Pick(40);
        DDSURFACEDESC2 d = ddt::Desc();
        d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
        d.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
        d.dwWidth = s.w;
        d.dwHeight = s.h;
        d.ddpfPixelFormat = f;
        // A refused surface just ends the case. No clipper has been attached yet, so leaving early
        // skips nothing that the detaching loop at the end would do.
        if (world.dd->CreateSurface(&d, s.s.Put(), nullptr) != DD_OK)
            return 0;
        DDSURFACEDESC2 l = ddt::Desc();
        if (s.s->Lock(nullptr, &l, DDLOCK_WAIT, nullptr) != DD_OK)
            vxfuzz::Fail("a new surface cannot be locked");
        // Bytes per pixel; the fallback of 1 keeps Check, which divides by it, from dividing by
        // zero.
        s.bytes = l.ddpfPixelFormat.dwRGBBitCount ? l.ddpfPixelFormat.dwRGBBitCount / 8 : 1;
        auto* p = static_cast<uint8_t*>(l.lpSurface);
        const uint8_t seed = in.Byte();
        for (size_t k = 0; k < size_t(l.lPitch) * l.dwHeight; ++k)
            p[k] = uint8_t(seed + k * 37 + (k >> 3));
        s.s->Unlock(nullptr);
    }

    std::vector<uint8_t> before, after;
    for (int op = 0; op < 8 && in.Left() > 0; ++op) {
        const uint32_t kind = in.Pick(6);
        Surf& dst = surfs[in.Pick(uint32_t(count))];
        LONG pitch = 0;
        if (!Snapshot(dst.s.Get(), before, pitch))
            vxfuzz::Fail("a surface stayed locked");
        RECT dr{}, sr{};
        Region allowed;
        HRESULT hr = DD_OK;
        const char* call = "";
        if (kind == 0 || kind == 1) {
            call = "Blt";
            RECT* dstRect = TakeRect(in, dr);
            // Source and target may be the same surface, so overlapping copies are covered too.
            Surf* src = in.Pick(5) == 0 ? nullptr : &surfs[in.Pick(uint32_t(count))];
            RECT* srcRect = TakeRect(in, sr);
            static const DWORD kFlags[] = {DDBLT_WAIT, DDBLT_COLORFILL | DDBLT_WAIT, DDBLT_KEYSRC | DDBLT_WAIT,
                                           DDBLT_KEYDEST, DDBLT_KEYSRCOVERRIDE, DDBLT_KEYDESTOVERRIDE,
                                           DDBLT_DDFX | DDBLT_WAIT, DDBLT_DEPTHFILL, 0, DDBLT_ASYNC};
            const uint8_t f = in.Byte();
            const DWORD flags = f < 240 ? kFlags[f % 10] : in.Take<DWORD>();
            DDBLTFX fx;
            std::memset(&fx, 0, sizeof fx);
            // About one case in eight gets an arbitrary dwSize, and about one in eight passes no
            // effects structure at all, even with flags that call for one.
            fx.dwSize = in.Pick(8) ? sizeof fx : in.Take<DWORD>();
            fx.dwDDFX = in.Pick(4) ? 0 : in.Take<DWORD>();
            fx.dwFillColor = in.Take<DWORD>();
            fx.ddckSrcColorkey = DDCOLORKEY{in.Take<DWORD>(), in.Take<DWORD>()};
            fx.ddckDestColorkey = DDCOLORKEY{in.Take<DWORD>(), in.Take<DWORD>()};
            hr = dst.s->Blt(dstRect, src ? src->s.Get() : nullptr, srcRect, flags, in.Pick(8) ? &fx : nullptr);
            // The clipper is left out of account: it can only make the written area smaller.
            allowed = Cut(dstRect, dst);
        } else if (kind == 2) {
            call = "BltFast";
            Surf& src = surfs[in.Pick(uint32_t(count))];
            const DWORD x = in.Pick(8) ? DWORD(in.Pick(48)) : in.Take<DWORD>();
            const DWORD y = in.Pick(8) ? DWORD(in.Pick(48)) : in.Take<DWORD>();
            RECT* srcRect = TakeRect(in, sr);
            const uint8_t t = in.Byte();
            const DWORD trans = t < 240 ? DWORD(t % 4) | (t & 0x10) : in.Take<DWORD>();
            hr = dst.s->BltFast(x, y, src.s.Get(), srcRect, trans);
            // BltFast takes no destination rectangle, so it is worked out from the source's size:
            // x = 10 with a source from 5 to 25 ends at 10 + 25 - 5 = 30, which Cut then trims to
            // the surface. The sums are 64-bit because x can be any DWORD; one above INT_MAX is
            // held there and gives an empty region.
            const RECT whole{0, 0, LONG(src.w), LONG(src.h)};
            const RECT& from = srcRect ? *srcRect : whole;
            const RECT to{LONG(std::min<int64_t>(x, INT_MAX)), LONG(std::min<int64_t>(y, INT_MAX)),
                          LONG(std::clamp<int64_t>(int64_t(x) + from.right - from.left, 0, INT_MAX)),
                          LONG(std::clamp<int64_t>(int64_t(y) + from.bottom - from.top, 0, INT_MAX))};
            allowed = Cut(&to, dst);
        } else if (kind == 3) {
            call = "Lock";
            RECT* rect = TakeRect(in, dr);
            DDSURFACEDESC2 d = ddt::Desc();
            if (in.Pick(8) == 0)
                d.dwSize = in.Take<DWORD>();
            hr = dst.s->Lock(rect, &d, in.Take<DWORD>(), nullptr);
            if (hr == DD_OK) {
                // Write every byte of the rectangle, as a caller may: the pointer and pitch must
                // cover exactly it.
                const Region r = Cut(rect, dst);
                // If Cut had to move an edge, the rectangle reached outside the surface, and the
                // lock should have been refused.
                if (rect && (r.l != rect->left || r.t != rect->top || r.r != rect->right || r.b != rect->bottom))
                    vxfuzz::Fail("a lock of a rectangle outside the surface succeeded");
                auto* p = static_cast<uint8_t*>(d.lpSurface);
                for (LONG yy = 0; yy < r.b - r.t; ++yy)
                    std::memset(p + ptrdiff_t(yy) * d.lPitch, 0x5A ^ yy, size_t(r.r - r.l) * dst.bytes);
                // Has to come before the second Snapshot, which locks the surface itself. Both the
                // rectangle and null are expected to work.
                if (dst.s->Unlock(in.Flag() ? rect : nullptr) != DD_OK)
                    vxfuzz::Fail("a locked surface cannot be unlocked");
            }
            allowed = Cut(rect, dst);
        } else if (kind == 4) {
            call = "SetColorKey";
            static const DWORD kKeyFlags[] = {DDCKEY_SRCBLT, DDCKEY_DESTBLT, DDCKEY_SRCBLT | DDCKEY_COLORSPACE,
                                              DDCKEY_DESTBLT | DDCKEY_COLORSPACE};
            const uint8_t f = in.Byte();
            DDCOLORKEY key{in.Take<DWORD>(), in.Take<DWORD>()};
            const DWORD flags = f < 240 ? kKeyFlags[f % 4] : in.Take<DWORD>();
            hr = dst.s->SetColorKey(flags, in.Pick(6) ? &key : nullptr);
            // Setting a key touches no pixels, so even a successful call gets an empty region.
            allowed = Region{};
        } else {
            call = "SetClipper";
            hr = dst.s->SetClipper(in.Flag() ? world.clipper.Get() : nullptr);
            allowed = Region{};
        }
        if (!Snapshot(dst.s.Get(), after, pitch))
            vxfuzz::Fail("a surface stayed locked after a call");
        // Only DD_OK counts as success; with another result no region is passed and every byte
        // must match.
        Check(before, after, pitch, dst, hr == DD_OK ? &allowed : nullptr, call, hr);
    }
    // The clipper is shared across inputs, so it is detached before this input's surfaces go away.
    for (int i = 0; i < count; ++i)
        surfs[i].s->SetClipper(nullptr);
    return 0;
}
