// DirectDraw 7 surfaces of the stand-in: locking, colour keys, blits, flips, presentation, loss and
// restoration, attachments, and the gamma control of a primary.
//
// Implemented: every IDirectDrawSurface7 method declared in platform/api/ddraw_api.h.
// - Blt: DDBLT_COLORFILL and DDBLT_DEPTHFILL (raw value), copies, nearest-neighbour stretching
//   when the driver caps say so (else DDERR_NOSTRETCHHW), source and destination colour keys (the
//   surface's or the DDBLTFX override), DDBLTFX_NOTEARING (waits for the host's vertical blank,
//   where it has one), DDBLT_WAIT / DONOTWAIT / ASYNC accepted; the alpha and depth flags are taken
//   and ignored. Mirroring, rotation and raster operations give their DDERR_NO*HW. A source of
//   another DirectDraw object gives E_NOTIMPL (BltFast too). With a clipper the destination is
//   clipped to the clipper's window; without one a destination outside the surface is
//   DDERR_INVALIDRECT, as is an empty one, or one too wide or tall to measure in a LONG (clipper or
//   not).
// - BltFast: no clipping (DDERR_BLTFASTCANTCLIP with a clipper attached); source or destination
//   rectangles outside their surfaces, and an empty source, give DDERR_INVALIDRECT; a colour key
//   the surface lacks means a plain copy.
// - Blits between RGB layouts convert channel by channel; other layouts copy only into their own.
// - Lock takes an empty rectangle (not an inverted one) and never waits: a locked surface refuses
//   a second lock, blits and flips with DDERR_SURFACEBUSY at once. A refused lock hands out a null
//   pointer; textures in system memory or managed ones take any structure size.
// - Colour keys: single colours only (a range is DDERR_NOCOLORKEYHW); a blit's key override may
//   be a range.
// - Flip: the front buffer of a primary chain (in exclusive mode) or of an off-screen chain; a
//   target outside the chain, or the front buffer itself, is DDERR_NOTFLIPPABLE.
// - Presentation: plain copies onto the windowed primary go to the window system as presents
//   (win::CopyToDesktop: straight into the one window that shows them, where there is one); other
//   writes to it land in the desktop image and are announced with DesktopChanged; every flip (and
//   any write to an exclusive front buffer) is shown with PresentFullscreen.
// - Fills: a fill of a whole surface with a value other than the one it is known to hold writes no
//   memory (Damage::Defer); every read or write of the pixels (locks, blits from and into it, a
//   texture's use, a draw into its bounds, a fullscreen image a window reads later) makes them real
//   there first (Prepare), and a present to the window fills where the source is one value
//   (win::Solid) instead of copying it. Not for memory the caller gave, the desktop's or a depth
//   buffer's, nor with whole presents. The desktop image defers such a fill itself, for a present
//   over all of it; a lock of the windowed primary holds it off meanwhile (win::HoldDesktop).
// - Restore clears the pixels to zero.
// - Pixels: fills, copies, keys, stretching and conversion are the pixel library's (raster/Blit.h);
//   unkeyed, unscaled copies between identical layouts are rows of its copy loop (one block when
//   the pitches match the rows), measured faster than memmove (raster/Copy.h). Layouts that differ
//   only in alpha (ARGB and XRGB, say) convert: alpha is opaque from a layout without it.
#include "platform/ddraw/DDrawObjects.h"
#include "platform/ddraw/SurfaceAccess.h"
#include "platform/machine/Hooks.h"
#include "platform/machine/Machine.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <typeinfo>

namespace vx::ddraw {
namespace {

// Right and bottom are exclusive, so a rectangle ending at w and h still fits. Empty rectangles
// pass too, for instance {640, 480, 640, 480} in 640 by 480, which LockNow relies on; blits test
// Empty besides.
bool Inside(const RECT& r, uint32_t w, uint32_t h) {
    return r.left >= 0 && r.top >= 0 && r.left <= r.right && r.top <= r.bottom && r.right <= LONG(w) &&
           r.bottom <= LONG(h);
}

// True for inverted rectangles as well as for those without area: {10, 0, 5, 8} has its right edge
// left of its left one and counts as empty.
bool Empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// Whether the width and height of a rectangle that is not empty fit in a LONG: blits take them
// before a clipper cuts the rectangle down.
bool Measurable(const RECT& r) {
    // The differences are taken in 64 bits because a LONG could overflow: from -2000000000 to
    // 2000000000 is 4000000000 wide, more than the 2147483647 a LONG holds.
    constexpr int64_t kMax = std::numeric_limits<LONG>::max();
    return int64_t(r.right) - r.left <= kMax && int64_t(r.bottom) - r.top <= kMax;
}

bool g_wholePresents = false;

RECT Intersect(const RECT& a, const RECT& b) {
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
    // Rectangles that do not meet give crossed edges: {0, 0, 10, 10} and {20, 0, 30, 10} yield
    // {20, 0, 10, 10}. All such results become zeros, so no caller sees an inverted rectangle.
    if (Empty(r))
        r = RECT{0, 0, 0, 0};
    return r;
}

// Surface is final: comparing the dynamic type is the whole check, and much cheaper than a
// dynamic_cast on every draw.
Surface* Ours(IDirectDrawSurface7* s) {
    // Null and another implementation's surface both give null, so a caller that permits a missing
    // surface has to look at the interface pointer as well, as BltNow does.
    return s && typeid(*s) == typeid(Surface) ? static_cast<Surface*>(s) : nullptr;
}

using raster::Key;
using raster::KeyUse;

// The layout must be that of the surface whose pixels the key is compared with: the source's for
// KeyUse::Source, the destination's for KeyUse::Destination.
Key MakeKey(KeyUse use, const DDCOLORKEY& k, const Layout& layout) {
    return Key{use, k.dwColorSpaceLowValue, k.dwColorSpaceHighValue, layout.pixel.KeyBits()};
}

raster::Rect RectOf(const RECT& r) {
    return raster::Rect{int32_t(r.left), int32_t(r.top), int32_t(r.right), int32_t(r.bottom)};
}

} // namespace

void SetWholePresents(bool on) { g_wholePresents = on; }
bool WholePresents() { return g_wholePresents; }

// ---- Clipper -----------------------------------------------------------------------------------

Clipper::Clipper() = default;
Clipper::~Clipper() = default;

HRESULT Clipper::QueryInterface(REFIID riid, void** out) {
    if (!out)
        return DDERR_INVALIDPARAMS;
    *out = nullptr;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDirectDrawClipper)) {
        AddRef();
        *out = static_cast<IDirectDrawClipper*>(this);
        return S_OK;
    }
    return E_NOINTERFACE;
}

ULONG Clipper::AddRef() { return ++refs_; }

ULONG Clipper::Release() {
    const ULONG left = --refs_;
    machine::Record(machine::entry::kClipperRelease, left, 0, 0);
    if (left == 0)
        delete this;
    return left;
}

HRESULT Clipper::GetHWnd(HWND* wnd) {
    if (!wnd)
        return DDERR_INVALIDPARAMS;
    *wnd = wnd_;
    return DD_OK;
}

HRESULT Clipper::SetHWnd(DWORD flags, HWND wnd) {
    return machine::Traced(machine::entry::kSetHWnd, [&]() -> HRESULT {
        // A null window is accepted and takes the window away from the clipper; ClipRect then
        // fails until another is set.
        if (flags != 0 || (wnd && !win::IsExistingWindow(wnd)))
            return DDERR_INVALIDPARAMS;
        wnd_ = wnd;
        return DD_OK;
    });
}

// Gives the window's client area in screen coordinates: a 640 by 480 client whose origin is at
// (100, 50) becomes {100, 50, 740, 530}. The window is looked up again on each call, since it may
// have been destroyed after SetHWnd accepted it. On false, `out` is left as it was.
bool Clipper::ClipRect(RECT& out) const {
    if (!wnd_ || !win::IsExistingWindow(wnd_))
        return false;
    RECT client{};
    POINT origin{0, 0};
    if (!GetClientRect(wnd_, &client) || !ClientToScreen(wnd_, &origin))
        return false;
    out = RECT{client.left + origin.x, client.top + origin.y, client.right + origin.x,
               client.bottom + origin.y};
    return true;
}

// ---- Gamma control -----------------------------------------------------------------------------

GammaControl::GammaControl(Surface& surface) : surface_(surface) {
    // The identity ramp: multiplying by 257 repeats the byte in both halves of the word, so 0
    // stays 0, 0x80 becomes 0x8080 and 255 becomes 65535, the full range.
    for (int i = 0; i < 256; ++i)
        ramp_.red[i] = ramp_.green[i] = ramp_.blue[i] = WORD(i * 257);
}

HRESULT GammaControl::QueryInterface(REFIID riid, void** out) { return surface_.QueryInterface(riid, out); }
ULONG GammaControl::AddRef() { return surface_.AddRef(); }
ULONG GammaControl::Release() {
    const ULONG left = surface_.Release();
    machine::Record(machine::entry::kGammaRelease, left, 0, 0);
    return left;
}

HRESULT GammaControl::GetGammaRamp(DWORD flags, LPDDGAMMARAMP ramp) {
    if (!ramp || flags != 0)
        return DDERR_INVALIDPARAMS;
    *ramp = ramp_;
    return DD_OK;
}

// Only stored: the stand-in shows pixels as they are.
HRESULT GammaControl::SetGammaRamp(DWORD flags, LPDDGAMMARAMP ramp) {
    if (!ramp || (flags & ~DWORD(DDSGR_CALIBRATE)))
        return DDERR_INVALIDPARAMS;
    ramp_ = *ramp;
    return DD_OK;
}

// ---- Surface: identity and lifetime ------------------------------------------------------------

Surface::Surface(DirectDraw& owner, SurfaceKind kind, const DDSCAPS2& caps, const Layout& layout,
                 uint32_t width, uint32_t height, std::unique_ptr<uint8_t[]> memory, int32_t pitch,
                 const win::DisplayMode& mode)
    : owner_(owner), kind_(kind), caps_(caps), layout_(layout), width_(width), height_(height),
      memory_(std::move(memory)), pitch_(pitch), createdIn_(mode) {
    // memory_ owns this surface's block for its whole life, while pixels_ says which block it
    // shows now. Flips exchange only pixels_, so after one it may point into the memory of another
    // member of the chain.
    pixels_ = memory_.get();
}

Surface::~Surface() = default;

bool Surface::PlainCopy(const Surface& src, const RECT& dstFull, const RECT& srcFull, const raster::Key& key) const {
    return key.use == KeyUse::None && raster::Identical(layout_.pixel, src.layout_.pixel) &&
           dstFull.right - dstFull.left == srcFull.right - srcFull.left &&
           dstFull.bottom - dstFull.top == srcFull.bottom - srcFull.top;
}

bool Surface::ConvertFrom(const Surface& src, raster::Conversion& conversion, bool& convert) const {
    convert = false;
    if (raster::Identical(layout_.pixel, src.layout_.pixel))
        return true;
    // Layouts that differ only in alpha convert too, so alpha is opaque from a layout without it
    // and an unused byte or bit is zero; layouts without colour channels copy their raw values.
    convert = raster::MakeConversion(src.layout_.pixel, layout_.pixel, conversion);
    return convert || raster::SameColours(layout_.pixel, src.layout_.pixel);
}

// Makes this surface the root that holds the count for the chain. The list has to contain this
// surface too: Destroy deletes exactly its members, Describe subtracts one for the front, and
// GetAttachedSurfaceNow searches it for the surface it is called on.
void Surface::SetChain(std::vector<Surface*> chain) {
    for (Surface* s : chain)
        s->root_ = this;
    chain_ = std::move(chain);
}

HRESULT Surface::QueryInterface(REFIID riid, void** out) {
    if (!out)
        return DDERR_INVALIDPARAMS;
    *out = nullptr;
    return machine::Traced(machine::entry::kSurfaceQueryInterface, [&]() -> HRESULT {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDirectDrawSurface7)) {
            AddRef();
            *out = static_cast<IDirectDrawSurface7*>(this);
            return S_OK;
        }
        // Only a surface with the primary capability hands out its gamma control. AddRef counts on
        // the surface, matching the control's own Release, which goes there too.
        if (IsEqualIID(riid, IID_IDirectDrawGammaControl) && (caps_.dwCaps & DDSCAPS_PRIMARYSURFACE)) {
            AddRef();
            *out = static_cast<IDirectDrawGammaControl*>(&gamma_);
            return S_OK;
        }
        return E_NOINTERFACE;
    });
}

// A chain has one count, kept by its root. A reference to any member therefore keeps all of them
// alive, and a back buffer cannot outlive its front.
ULONG Surface::AddRef() { return ++root_->refs_; }

ULONG Surface::Release() {
    Surface* root = root_;
    const ULONG left = --root->refs_;
    machine::Record(machine::entry::kSurfaceRelease, left, caps_.dwCaps, 0);
    if (left == 0)
        root->Destroy();
    return left;
}

void Surface::Destroy() {
    DirectDraw& owner = owner_;
    std::vector<Surface*> members = chain_.empty() ? std::vector<Surface*>{this} : std::move(chain_);
    for (Surface* s : members) {
        if (s->clipper_)
            s->clipper_->Release();
        if (s->depth_)
            s->depth_->Release();
        owner.SurfaceGone(s, s->videoBytes_);
        win::ImageGoing(s->memory_.get()); // a window may still show a flip of it
        if (s->locked_ && s->kind_ == SurfaceKind::DesktopPrimary)
            win::HoldDesktop(false);
    }
    for (Surface* s : members)
        delete s;
    owner.Release();
}

HRESULT Surface::GetDDInterface(LPVOID* out) {
    if (!out)
        return DDERR_INVALIDPARAMS;
    owner_.AddRef();
    *out = static_cast<IDirectDraw7*>(&owner_);
    return DD_OK;
}

// ---- Surface: description ----------------------------------------------------------------------

raster::View Surface::View(bool current) const {
    // The desktop primary has no fixed pixels of its own and asks the window system each time.
    // Callers that need only the size pass false, and take a fresh View() just before they write.
    // A missing image, or one with another number of bytes per pixel, gives a view without pixels,
    // which the callers report as a lost surface.
    if (kind_ == SurfaceKind::DesktopPrimary) {
        const raster::View v = current ? win::DesktopPixels() : win::DesktopExtent();
        if (!v.pixels || v.layout.bytes != layout_.pixel.bytes)
            return raster::View{};
        return raster::View{v.pixels, v.pitch, v.width, v.height, layout_.pixel};
    }
    return raster::View{pixels_, pitch_, width_, height_, layout_.pixel};
}

void Surface::Describe(DDSURFACEDESC2& d) const {
    std::memset(&d, 0, sizeof(d));
    d.dwSize = sizeof(d);
    d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT;
    d.dwWidth = width_;
    d.dwHeight = height_;
    // The desktop's pitch is the window system's, so it is read at the time of the call; pitch_
    // holds for the other kinds.
    d.lPitch = kind_ == SurfaceKind::DesktopPrimary ? View(false).pitch : pitch_;
    d.ddpfPixelFormat = layout_.format;
    d.ddsCaps = caps_;
    // Only the root reports back buffers, and it does not count itself: a chain of three gives a
    // count of 2.
    if (root_ == this && chain_.size() > 1) {
        d.dwFlags |= DDSD_BACKBUFFERCOUNT;
        d.dwBackBufferCount = DWORD(chain_.size() - 1);
    }
    if (hasSrcKey_) {
        d.dwFlags |= DDSD_CKSRCBLT;
        d.ddckCKSrcBlt = srcKey_;
    }
    if (hasDstKey_) {
        d.dwFlags |= DDSD_CKDESTBLT;
        d.ddckCKDestBlt = dstKey_;
    }
}

HRESULT Surface::GetSurfaceDesc(LPDDSURFACEDESC2 desc) {
    return machine::Traced(machine::entry::kGetSurfaceDesc, [&]() -> HRESULT {
        if (!desc || desc->dwSize != sizeof(DDSURFACEDESC2))
            return DDERR_INVALIDPARAMS;
        Describe(*desc);
        return DD_OK;
    });
}

HRESULT Surface::GetCaps(LPDDSCAPS2 caps) {
    if (!caps)
        return DDERR_INVALIDPARAMS;
    *caps = caps_;
    return DD_OK;
}

HRESULT Surface::GetPixelFormat(LPDDPIXELFORMAT format) {
    if (!format)
        return DDERR_INVALIDPARAMS;
    *format = layout_.format;
    return DD_OK;
}

// ---- Surface: colour keys and clipper ----------------------------------------------------------

HRESULT Surface::SetColorKey(DWORD flags, LPDDCOLORKEY key) {
    return machine::Traced(machine::entry::kSetColorKey, [&] { return SetColorKeyNow(flags, key); });
}

HRESULT Surface::SetColorKeyNow(DWORD flags, LPDDCOLORKEY key) {
    const DWORD which = flags & ~DWORD(DDCKEY_COLORSPACE);
    if (which != DDCKEY_SRCBLT && which != DDCKEY_DESTBLT)
        return (which == DDCKEY_SRCOVERLAY || which == DDCKEY_DESTOVERLAY) ? DDERR_NOOVERLAYHW
                                                                           : DDERR_INVALIDPARAMS;
    bool& has = which == DDCKEY_SRCBLT ? hasSrcKey_ : hasDstKey_;
    DDCOLORKEY& k = which == DDCKEY_SRCBLT ? srcKey_ : dstKey_;
    ++g_surfaceChanges;
    if (!key) {
        has = false;
        return DD_OK;
    }
    // The driver offers no key ranges (no DDCKEYCAPS_*CLRSPACE): a range is refused.
    if ((flags & DDCKEY_COLORSPACE) && key->dwColorSpaceLowValue != key->dwColorSpaceHighValue)
        return DDERR_NOCOLORKEYHW;
    has = true;
    k = *key;
    if (!(flags & DDCKEY_COLORSPACE))
        k.dwColorSpaceHighValue = k.dwColorSpaceLowValue;
    return DD_OK;
}

HRESULT Surface::GetColorKey(DWORD flags, LPDDCOLORKEY key) {
    if (!key)
        return DDERR_INVALIDPARAMS;
    if (flags == DDCKEY_SRCBLT) {
        if (!hasSrcKey_)
            return DDERR_NOCOLORKEY;
        *key = srcKey_;
        return DD_OK;
    }
    if (flags == DDCKEY_DESTBLT) {
        if (!hasDstKey_)
            return DDERR_NOCOLORKEY;
        *key = dstKey_;
        return DD_OK;
    }
    return DDERR_INVALIDPARAMS;
}

HRESULT Surface::SetClipper(LPDIRECTDRAWCLIPPER clipper) {
    return machine::Traced(machine::entry::kSetClipper, [&] { return SetClipperNow(clipper); });
}

HRESULT Surface::SetClipperNow(LPDIRECTDRAWCLIPPER clipper) {
    Clipper* c = nullptr;
    if (clipper) {
        c = dynamic_cast<Clipper*>(clipper);
        if (!c)
            return DDERR_INVALIDPARAMS;
        // The new clipper is referenced before the old one is released. If both are the same
        // object and the surface holds its last reference, the other order would delete it just
        // before it is stored.
        c->AddRef();
    }
    if (clipper_)
        clipper_->Release();
    clipper_ = c;
    return DD_OK;
}

HRESULT Surface::GetClipper(LPDIRECTDRAWCLIPPER* out) {
    if (!out)
        return DDERR_INVALIDPARAMS;
    *out = nullptr;
    if (!clipper_)
        return DDERR_NOCLIPPERATTACHED;
    // The caller gets a reference of its own and has to release it; the surface keeps the one it
    // took in SetClipperNow.
    clipper_->AddRef();
    *out = clipper_;
    return DD_OK;
}

// ---- Surface: attachments ----------------------------------------------------------------------

HRESULT Surface::AddAttachedSurface(LPDIRECTDRAWSURFACE7 attached) {
    Surface* s = Ours(attached);
    if (!s)
        return DDERR_INVALIDPARAMS;
    // Only a depth buffer of exactly this surface's size can be attached, and depth_ has room for
    // one. The reference taken below is given back by DeleteAttachedSurface or Destroy.
    if (!(s->caps_.dwCaps & DDSCAPS_ZBUFFER) || s == this || s->width_ != width_ || s->height_ != height_)
        return DDERR_CANNOTATTACHSURFACE;
    if (depth_)
        return DDERR_SURFACEALREADYATTACHED;
    s->AddRef();
    depth_ = s;
    return DD_OK;
}

HRESULT Surface::DeleteAttachedSurface(DWORD flags, LPDIRECTDRAWSURFACE7 attached) {
    if (flags != 0)
        return DDERR_INVALIDPARAMS;
    Surface* s = Ours(attached);
    // A null argument detaches whatever depth buffer there is. For a surface that is not the depth
    // buffer, the error tells a member of the same chain, which can never be detached, from one
    // that was not attached at all.
    if (attached && s != depth_)
        return (s && s->root_ == root_) ? DDERR_CANNOTDETACHSURFACE : DDERR_SURFACENOTATTACHED;
    if (!depth_)
        return DDERR_SURFACENOTATTACHED;
    depth_->Release();
    depth_ = nullptr;
    return DD_OK;
}

HRESULT Surface::GetAttachedSurface(LPDDSCAPS2 caps, LPDIRECTDRAWSURFACE7* out) {
    return machine::TracedOut(machine::entry::kGetAttachedSurface, out,
                              [&] { return GetAttachedSurfaceNow(caps, out); });
}

HRESULT Surface::GetAttachedSurfaceNow(LPDDSCAPS2 caps, LPDIRECTDRAWSURFACE7* out) {
    if (out)
        *out = nullptr;
    if (!caps || !out)
        return DDERR_INVALIDPARAMS;
    if (lost_)
        return DDERR_SURFACELOST;
    auto matches = [caps](const Surface* s) {
        return (s->caps_.dwCaps & caps->dwCaps) == caps->dwCaps &&
               (s->caps_.dwCaps2 & caps->dwCaps2) == caps->dwCaps2;
    };
    Surface* found = nullptr;
    const std::vector<Surface*>& chain = root_->chain_;
    if (chain.size() > 1) {
        const auto at = std::find(chain.begin(), chain.end(), this);
        Surface* next = chain[size_t((at - chain.begin()) + 1) % chain.size()];
        if (matches(next))
            found = next;
    }
    if (!found && depth_ && matches(depth_))
        found = depth_;
    if (!found)
        return DDERR_NOTFOUND;
    found->AddRef();
    *out = found;
    return DD_OK;
}

// ---- Surface: locking --------------------------------------------------------------------------

HRESULT Surface::Lock(LPRECT rect, LPDDSURFACEDESC2 desc, DWORD flags, HANDLE) {
    return machine::Traced(machine::entry::kLock, [&] { return LockNow(rect, desc, flags); });
}

HRESULT Surface::LockNow(LPRECT rect, LPDDSURFACEDESC2 desc, DWORD flags) {
    if (!desc)
        return DDERR_INVALIDPARAMS;
    // As Windows does, the size is not looked at for textures outside display memory (in system
    // memory, or managed).
    const bool sizeIgnored = (caps_.dwCaps & DDSCAPS_TEXTURE) && !(caps_.dwCaps & DDSCAPS_VIDEOMEMORY);
    if (desc->dwSize != sizeof(DDSURFACEDESC2) && !sizeIgnored)
        return DDERR_INVALIDPARAMS;
    // A lock refused past this point hands out no pointer.
    desc->lpSurface = nullptr;
    if (lost_)
        return DDERR_SURFACELOST;
    if (locked_)
        return DDERR_SURFACEBUSY;
    const raster::View v = View();
    if (!v.pixels)
        return DDERR_SURFACELOST;
    const RECT r = rect ? *rect : RECT{0, 0, LONG(v.width), LONG(v.height)};
    // An empty rectangle is a lock all the same, as in DirectDraw; only inverted or outside ones
    // are refused.
    if (!Inside(r, v.width, v.height))
        return DDERR_INVALIDPARAMS;
    // The caller reads and writes the memory itself.
    Prepare(rect ? &r : nullptr);
    ++g_surfaceChanges;
    locked_ = true;
    if (kind_ == SurfaceKind::DesktopPrimary)
        win::HoldDesktop(true);
    lockRect_ = r;
    lockReadOnly_ = (flags & DDLOCK_READONLY) != 0;
    // Whatever the caller writes lands inside the rectangle; without one, anywhere.
    if (!lockReadOnly_)
        Touch(rect ? &r : nullptr);
    const DWORD size = desc->dwSize; // stays as the caller gave it
    Describe(*desc);
    desc->dwSize = size;
    desc->lPitch = v.pitch;
    desc->dwFlags |= DDSD_LPSURFACE;
    // By address: an empty rectangle at the right edge of the last row starts past the pixels.
    desc->lpSurface = reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(v.pixels) + ptrdiff_t(r.top) * v.pitch +
                                              ptrdiff_t(r.left) * v.layout.bytes);
    return DD_OK;
}

HRESULT Surface::Unlock(LPRECT) {
    if (!locked_)
        return DDERR_NOTLOCKED;
    ++g_surfaceChanges;
    locked_ = false;
    if (kind_ == SurfaceKind::DesktopPrimary)
        win::HoldDesktop(false);
    if (!lost_ && !lockReadOnly_) {
        FindUniform();
        Shown(&lockRect_);
    }
    return DD_OK;
}

// A small texture that a lock left one value throughout (a sprite of one colour, uploaded) is known
// to be that value, as after a fill: a draw from it need not look at its texels. Larger surfaces
// are not read for it, nor memory of the caller's, which it may write without a lock.
void Surface::FindUniform() {
    const raster::View v = View();
    const uint32_t bytes = v.layout.bytes;
    // The memory must hold the pixels: not while a fill outside the locked rectangle is deferred.
    if (!(caps_.dwCaps & DDSCAPS_TEXTURE) || !memory_ || damage_.Behind() || !v.pixels || v.width == 0 || v.height == 0 ||
        bytes == 0 || bytes > 4 || uint64_t(v.width) * v.height > kUniformScanPixels)
        return;
    const uint8_t* first = v.pixels;
    const size_t row = size_t(v.width) * bytes;
    // One value along the first row (each pixel the one before it), and every row that row.
    if (std::memcmp(first + bytes, first, row - bytes) != 0)
        return;
    for (uint32_t y = 1; y < v.height; ++y)
        if (std::memcmp(first + ptrdiff_t(y) * v.pitch, first, row) != 0)
            return;
    uint32_t value = 0;
    std::memcpy(&value, first, bytes); // little-endian: the raw pixel
    damage_.Holding(value);
}

// ---- Surface: loss -----------------------------------------------------------------------------

HRESULT Surface::IsLost() { return lost_ ? DDERR_SURFACELOST : DD_OK; }

HRESULT Surface::Restore() {
    return machine::Traced(machine::entry::kRestore,
                           [&] { return root_ != this ? DDERR_IMPLICITLYCREATED : RestoreNow(); });
}

HRESULT Surface::RestoreNow() {
    const std::vector<Surface*> self{this};
    const std::vector<Surface*>& members = chain_.empty() ? self : chain_;
    if (std::none_of(members.begin(), members.end(), [](const Surface* s) { return s->lost_; }))
        return DD_OK;
    if (owner_.wrongMode_)
        return DDERR_WRONGMODE;
    // While the exclusive window is inactive the display is the desktop's again, in its own mode.
    if (owner_.exclusive_ && !win::IsActiveWindow(owner_.wnd_))
        return DDERR_WRONGMODE;
    if ((kind_ == SurfaceKind::Front || kind_ == SurfaceKind::Back) && !owner_.exclusive_)
        return DDERR_NOEXCLUSIVEMODE;
    if (!(createdIn_ == owner_.CurrentMode()))
        return DDERR_WRONGMODE;
    for (Surface* s : members) {
        if (s->memory_)
            std::memset(s->memory_.get(), 0, size_t(s->pitch_) * s->height_);
        s->damage_.Unknown();
        ++g_surfaceChanges;
        s->lost_ = false;
    }
    return DD_OK;
}

// ---- Surface: presentation ---------------------------------------------------------------------

void Surface::Shown(const RECT* changed) {
    if (kind_ == SurfaceKind::DesktopPrimary) {
        const raster::View v = View(false);
        if (!v.pixels)
            return;
        const RECT all{0, 0, LONG(v.width), LONG(v.height)};
        win::DesktopChanged(changed ? *changed : all);
    } else if (kind_ == SurfaceKind::Front && root_ == this && owner_.exclusive_) {
        // The window shows the image presented last, unless anything else has been shown since:
        // then only where the two may differ is drawn.
        raster::Region parts;
        const Presented& p = presented_;
        const bool partial = !g_wholePresents && p.valid && p.wnd == owner_.wnd_ && p.serial == win::ShownSerial() &&
                             Damage::Differences(damage_, p.shape, parts);
        // What the image is known to be goes along where the window draws it within the call (its
        // memory outside the rectangles is not read); a window that reads the image later reads
        // all of it, so a deferred fill lands first.
        const bool atOnce = win::PresentsAtOnce() && !g_wholePresents;
        if (!atOnce)
            Prepare(nullptr);
        win::Solid solid;
        const bool known = atOnce && SolidOf(0, 0, raster::Rect{0, 0, int32_t(width_), int32_t(height_)}, solid);
        const bool taken = win::PresentFullscreen(owner_.wnd_,
                                                  raster::View{pixels_, pitch_, width_, height_, layout_.pixel},
                                                  partial ? &parts : nullptr, known ? &solid : nullptr);
        presented_ = Presented{taken, nullptr, nullptr, RECT{}, RECT{}, owner_.wnd_, damage_, win::ShownSerial()};
    }
}

void Surface::Prepare(const RECT* r, bool overwrite) {
    if (!damage_.Behind())
        return;
    const raster::View v{pixels_, pitch_, width_, height_, layout_.pixel};
    const uint32_t value = damage_.Value();
    auto fill = [&](const raster::Rect& part) { raster::Fill(v, part, value); };
    if (!r)
        damage_.Materialise(width_, height_, fill);
    else
        damage_.Prepare(raster::Intersection(RectOf(*r), raster::Rect{0, 0, int32_t(width_), int32_t(height_)}),
                        overwrite, fill);
}

bool Surface::Holds(const RECT& r, uint32_t& pixel) {
    const raster::Rect c = raster::Intersection(RectOf(r), raster::Rect{0, 0, int32_t(width_), int32_t(height_)});
    if (g_wholePresents || !damage_.Holds(c))
        return false;
    pixel = damage_.Value();
    Prepare(&r, true);
    return true;
}

bool Surface::SolidOf(int32_t dx, int32_t dy, const raster::Rect& within, win::Solid& out) {
    if (!damage_.Known())
        return false;
    const raster::View v{pixels_, pitch_, width_, height_, layout_.pixel};
    damage_.Settle([&](const raster::Rect& part) { raster::Fill(v, part, damage_.Value()); });
    out.value = damage_.Value();
    out.stale = damage_.Behind();
    out.count = 0;
    // Every rectangle goes: one left out would be filled over memory that holds drawn pixels.
    static_assert(raster::ExactRects::kMax <= raster::Region::kMax);
    int n = 0;
    const raster::Rect* rects = damage_.Exact(n);
    for (int i = 0; i < n; ++i) {
        const raster::Rect c = raster::Intersection(rects[i], within);
        if (!c.Empty())
            out.rects[out.count++] = raster::Rect{c.left + dx, c.top + dy, c.right + dx, c.bottom + dy};
    }
    return true;
}

void Surface::Touch(const RECT* r) {
    if (!r) {
        damage_.Unknown();
        return;
    }
    damage_.Touched(raster::Intersection(RectOf(*r), raster::Rect{0, 0, int32_t(width_), int32_t(height_)}));
}

void Surface::FillKnown(const RECT& r, uint32_t value) {
    const raster::View dst = View();
    // The desktop's pixels are written by others too, a depth buffer by Direct3D's depth test, and
    // memory of the caller's by the caller without a lock, none of which DirectDraw follows: those
    // fills write every pixel, and nothing is known of them afterwards.
    if (kind_ == SurfaceKind::DesktopPrimary || (caps_.dwCaps & DDSCAPS_ZBUFFER) || !memory_) {
        raster::Fill(dst, RectOf(r), value);
        damage_.Unknown();
        return;
    }
    const uint32_t stored = StoredValue(value, layout_.pixel.bytes);
    const raster::Rect fill = RectOf(r);
    const bool whole = fill.left <= 0 && fill.top <= 0 && fill.right >= int32_t(width_) && fill.bottom >= int32_t(height_);
    if (g_wholePresents) {
        Prepare(nullptr);
    } else if (whole && memory_ && !(damage_.Known() && damage_.Value() == stored) && !win::ImageHeld(pixels_)) {
        // Another value over all of it: the memory takes it when someone needs the pixels. Not
        // memory of the caller's (it reads that itself), nor an image a window still has to read.
        damage_.Defer(stored);
        return;
    } else if (!whole && damage_.Behind() && damage_.Value() != stored) {
        Prepare(&r, true); // every pixel of r is written below
    }
    // The value over all of it again: what was drawn since may keep its memory until someone needs
    // the pixels (not in memory of the caller's, nor in an image a window still has to read).
    const bool leave = whole && memory_ && !g_wholePresents && !win::ImageHeld(pixels_);
    raster::Region write;
    damage_.Fill(fill, stored, width_, height_, write, leave);
    if (g_wholePresents) {
        raster::Fill(dst, fill, value);
        return;
    }
    for (const raster::Rect& part : write)
        raster::Fill(dst, part, value);
}

HRESULT Surface::ClipDestination(const RECT& wanted, RECT& clipped) const {
    // With a clipper the destination is cut down, possibly to nothing, and that still counts as
    // success: {600, 0, 700, 100} with a window of {0, 0, 640, 480} leaves {600, 0, 640, 100}.
    // Without one the rectangle must lie inside the surface entirely.
    const raster::View v = View(false);
    const RECT bounds{0, 0, LONG(v.width), LONG(v.height)};
    if (clipper_) {
        RECT window;
        if (!clipper_->ClipRect(window))
            return DDERR_NOCLIPLIST;
        clipped = Intersect(Intersect(wanted, window), bounds);
        return DD_OK;
    }
    if (!Inside(wanted, v.width, v.height))
        return DDERR_INVALIDRECT;
    clipped = wanted;
    return DD_OK;
}

// ---- Surface: blits ----------------------------------------------------------------------------

HRESULT Surface::Blt(LPRECT dstRect, LPDIRECTDRAWSURFACE7 src, LPRECT srcRect, DWORD flags, LPDDBLTFX fx) {
    return machine::Traced(machine::entry::kBlt, flags, fx ? fx->dwDDFX : 0,
                           [&] { return BltNow(dstRect, src, srcRect, flags, fx); });
}

HRESULT Surface::BltNow(LPRECT dstRect, LPDIRECTDRAWSURFACE7 srcIface, LPRECT srcRect, DWORD flags,
                        LPDDBLTFX fx) {
    constexpr DWORD kNeedFx =
        DDBLT_COLORFILL | DDBLT_DEPTHFILL | DDBLT_DDFX | DDBLT_KEYSRCOVERRIDE | DDBLT_KEYDESTOVERRIDE;
    // The alpha and depth flags are taken and do nothing, as on Windows.
    constexpr DWORD kIgnored = DDBLT_ALPHADEST | DDBLT_ALPHADESTCONSTOVERRIDE | DDBLT_ALPHADESTNEG |
                               DDBLT_ALPHADESTSURFACEOVERRIDE | DDBLT_ALPHAEDGEBLEND | DDBLT_ALPHASRC |
                               DDBLT_ALPHASRCCONSTOVERRIDE | DDBLT_ALPHASRCNEG | DDBLT_ALPHASRCSURFACEOVERRIDE |
                               DDBLT_ZBUFFER | DDBLT_ZBUFFERDESTCONSTOVERRIDE | DDBLT_ZBUFFERDESTOVERRIDE |
                               DDBLT_ZBUFFERSRCCONSTOVERRIDE | DDBLT_ZBUFFERSRCOVERRIDE;
    constexpr DWORD kSupported =
        kNeedFx | kIgnored | DDBLT_KEYSRC | DDBLT_KEYDEST | DDBLT_WAIT | DDBLT_DONOTWAIT | DDBLT_ASYNC;
    // The effects' dwSize is not looked at: the system's DirectDraw takes the structure whatever
    // size it claims.
    if ((flags & kNeedFx) && !fx)
        return DDERR_INVALIDPARAMS;
    if (flags & ~kSupported)
        return (flags & (DDBLT_ROP | DDBLT_DDROPS)) ? DDERR_NORASTEROPHW
               : (flags & DDBLT_ROTATIONANGLE)      ? DDERR_NOROTATIONHW
                                                    : DDERR_INVALIDPARAMS;
    const bool fill = (flags & (DDBLT_COLORFILL | DDBLT_DEPTHFILL)) != 0;
    if ((flags & DDBLT_COLORFILL) && (flags & DDBLT_DEPTHFILL))
        return DDERR_INVALIDPARAMS;
    // A depth value fills only a depth buffer, and a colour anything but one.
    const bool depthBuffer = (caps_.dwCaps & DDSCAPS_ZBUFFER) != 0;
    if (((flags & DDBLT_DEPTHFILL) && !depthBuffer) || ((flags & DDBLT_COLORFILL) && depthBuffer))
        return DDERR_INVALIDPARAMS;
    if (flags & DDBLT_DDFX) {
        if (fx->dwDDFX & (DDBLTFX_MIRRORLEFTRIGHT | DDBLTFX_MIRRORUPDOWN))
            return DDERR_NOMIRRORHW;
        if (fx->dwDDFX & (DDBLTFX_ROTATE90 | DDBLTFX_ROTATE180 | DDBLTFX_ROTATE270))
            return DDERR_NOROTATIONHW;
        if (fx->dwDDFX & (DDBLTFX_ZBUFFERRANGE | DDBLTFX_ZBUFFERBASEDEST))
            return DDERR_NOZBUFFERHW;
    }
    Surface* src = Ours(srcIface);
    if (srcIface && !src)
        return DDERR_INVALIDPARAMS;
    if (!fill && !src)
        return DDERR_INVALIDPARAMS;
    // Windows' DirectDraw does not blit between the surfaces of two DirectDraw objects.
    if (!fill && &src->owner_ != &owner_)
        return E_NOTIMPL;
    if (lost_ || (!fill && src->lost_))
        return DDERR_SURFACELOST;
    if (locked_ || (!fill && src->locked_))
        return DDERR_SURFACEBUSY;
    raster::View dst = View(false);
    if (!dst.pixels)
        return DDERR_SURFACELOST;
    const RECT full = dstRect ? *dstRect : RECT{0, 0, LONG(dst.width), LONG(dst.height)};
    if (Empty(full) || !Measurable(full))
        return DDERR_INVALIDRECT;

    raster::View from;
    RECT fromRect{};
    Key key;
    raster::Conversion conversion;
    bool convert = false;
    if (!fill) {
        from = src->View();
        if (!from.pixels)
            return DDERR_SURFACELOST;
        fromRect = srcRect ? *srcRect : RECT{0, 0, LONG(from.width), LONG(from.height)};
        if (!Inside(fromRect, from.width, from.height) || Empty(fromRect))
            return DDERR_INVALIDRECT;
        if (!ConvertFrom(*src, conversion, convert))
            return DDERR_INVALIDPIXELFORMAT;
        const bool stretch = fromRect.right - fromRect.left != full.right - full.left ||
                             fromRect.bottom - fromRect.top != full.bottom - full.top;
        if (stretch && !machine::Profile().stretchBlt)
            return DDERR_NOSTRETCHHW;
        const bool srcKey = (flags & (DDBLT_KEYSRC | DDBLT_KEYSRCOVERRIDE)) != 0;
        const bool dstKey = (flags & (DDBLT_KEYDEST | DDBLT_KEYDESTOVERRIDE)) != 0;
        if (srcKey && dstKey)
            return DDERR_UNSUPPORTED;
        if (flags & DDBLT_KEYSRCOVERRIDE)
            key = MakeKey(KeyUse::Source, fx->ddckSrcColorkey, src->layout_);
        else if (flags & DDBLT_KEYSRC) {
            if (!src->hasSrcKey_)
                return DDERR_INVALIDPARAMS;
            key = MakeKey(KeyUse::Source, src->srcKey_, src->layout_);
        } else if (flags & DDBLT_KEYDESTOVERRIDE)
            key = MakeKey(KeyUse::Destination, fx->ddckDestColorkey, layout_);
        else if (flags & DDBLT_KEYDEST) {
            if (!hasDstKey_)
                return DDERR_INVALIDPARAMS;
            key = MakeKey(KeyUse::Destination, dstKey_, layout_);
        }
    }

    RECT clip;
    HRESULT hr = ClipDestination(full, clip);
    if (FAILED(hr))
        return hr;
    if ((flags & DDBLT_DDFX) && (fx->dwDDFX & DDBLTFX_NOTEARING))
        win::WaitVerticalBlank();
    if (Empty(clip))
        return DD_OK;
    if (!fill && PlainCopy(*src, full, fromRect, key)) {
        const RECT part{fromRect.left + (clip.left - full.left), fromRect.top + (clip.top - full.top),
                        fromRect.left + (clip.right - full.left), fromRect.top + (clip.bottom - full.top)};
        if (PresentToDesktop(*src, from, clip, part, key))
            return DD_OK;
    }
    if (fill) {
        FillKnown(clip, (flags & DDBLT_COLORFILL) ? fx->dwFillColor : fx->dwFillDepth);
    } else {
        src->Prepare(&fromRect);
        Prepare(&clip);
        dst = View();
        raster::Copy(dst, RectOf(full), RectOf(clip), from, RectOf(fromRect), key, convert ? &conversion : nullptr);
        Touch(&clip);
    }
    Shown(&clip);
    return DD_OK;
}

HRESULT Surface::BltFast(DWORD x, DWORD y, LPDIRECTDRAWSURFACE7 src, LPRECT srcRect, DWORD trans) {
    return machine::Traced(machine::entry::kBltFast, trans, 0,
                           [&] { return BltFastNow(x, y, src, srcRect, trans); });
}

HRESULT Surface::BltFastNow(DWORD x, DWORD y, LPDIRECTDRAWSURFACE7 srcIface, LPRECT srcRect, DWORD trans) {
    constexpr DWORD kKeys = DDBLTFAST_SRCCOLORKEY | DDBLTFAST_DESTCOLORKEY;
    if ((trans & ~(kKeys | DDBLTFAST_WAIT | DDBLTFAST_DONOTWAIT)) || (trans & kKeys) == kKeys)
        return DDERR_INVALIDPARAMS;
    Surface* src = Ours(srcIface);
    if (!src)
        return DDERR_INVALIDPARAMS;
    if (&src->owner_ != &owner_)
        return E_NOTIMPL;
    if (clipper_)
        return DDERR_BLTFASTCANTCLIP;
    if (lost_ || src->lost_)
        return DDERR_SURFACELOST;
    if (locked_ || src->locked_)
        return DDERR_SURFACEBUSY;
    const raster::View extent = View(false);
    const raster::View from = src->View();
    if (!extent.pixels || !from.pixels)
        return DDERR_SURFACELOST;
    const RECT fromRect = srcRect ? *srcRect : RECT{0, 0, LONG(from.width), LONG(from.height)};
    if (!Inside(fromRect, from.width, from.height) || Empty(fromRect))
        return DDERR_INVALIDRECT;
    const int64_t right = int64_t(x) + (fromRect.right - fromRect.left);
    const int64_t bottom = int64_t(y) + (fromRect.bottom - fromRect.top);
    if (right > int64_t(extent.width) || bottom > int64_t(extent.height))
        return DDERR_INVALIDRECT;
    raster::Conversion conversion;
    bool convert = false;
    if (!ConvertFrom(*src, conversion, convert))
        return DDERR_INVALIDPIXELFORMAT;
    // A key the surface does not have means a plain copy, as DirectDraw does it.
    Key key;
    if ((trans & DDBLTFAST_SRCCOLORKEY) && src->hasSrcKey_)
        key = MakeKey(KeyUse::Source, src->srcKey_, src->layout_);
    else if ((trans & DDBLTFAST_DESTCOLORKEY) && hasDstKey_)
        key = MakeKey(KeyUse::Destination, dstKey_, layout_);
    const RECT to{LONG(x), LONG(y), LONG(right), LONG(bottom)};
    if (Empty(to))
        return DD_OK;
    if (PresentToDesktop(*src, from, to, fromRect, key))
        return DD_OK;
    src->Prepare(&fromRect);
    Prepare(&to);
    const raster::View dst = View();
    raster::Copy(dst, RectOf(to), RectOf(to), from, RectOf(fromRect), key, convert ? &conversion : nullptr);
    Touch(&to);
    Shown(&to);
    return DD_OK;
}

bool Surface::PresentToDesktop(Surface& src, const raster::View& from, const RECT& to, const RECT& fromRect,
                               const Key& key) {
    if (kind_ != SurfaceKind::DesktopPrimary || &src == this || !PlainCopy(src, to, fromRect, key) ||
        (layout_.pixel.bytes != 2 && layout_.pixel.bytes != 4))
        return false;
    // Where this present repeats the last one (the same source, memory and rectangles, nothing shown
    // since), only the parts where the source may differ from what that one copied go.
    raster::Region parts;
    const Presented& p = presented_;
    const bool partial = !g_wholePresents && p.valid && p.src == &src && p.pixels == src.pixels_ && EqualRect(&p.to, &to) &&
                         EqualRect(&p.from, &fromRect) && p.serial == win::ShownSerial() &&
                         Damage::Differences(src.damage_, p.shape, parts);
    raster::Region screen;
    if (partial) {
        const raster::Rect within = RectOf(fromRect);
        for (const raster::Rect& r : parts) {
            const raster::Rect c = raster::Intersection(r, within);
            screen.Add(raster::Rect{c.left + (to.left - fromRect.left), c.top + (to.top - fromRect.top),
                                    c.right + (to.left - fromRect.left), c.bottom + (to.top - fromRect.top)});
        }
    }
    // What the source is known to be goes along: where it is one value the window is filled with
    // it, and the source's memory is read only inside its rectangles (where a deferred fill has
    // not reached the rest, it must not be).
    if (g_wholePresents)
        src.Prepare(nullptr);
    win::Solid solid;
    const bool known = !g_wholePresents && src.SolidOf(to.left - fromRect.left, to.top - fromRect.top, RectOf(fromRect), solid);
    if (!partial || !screen.Empty())
        win::CopyToDesktop(to,
                           raster::View{from.At(fromRect.left, fromRect.top), from.pitch,
                                        uint32_t(fromRect.right - fromRect.left),
                                        uint32_t(fromRect.bottom - fromRect.top), layout_.pixel},
                           partial ? &screen : nullptr, known ? &solid : nullptr);
    presented_ = Presented{true, &src, src.pixels_, to, fromRect, nullptr, src.damage_, win::ShownSerial()};
    return true;
}

// ---- Surface: flipping -------------------------------------------------------------------------

HRESULT Surface::Flip(LPDIRECTDRAWSURFACE7 target, DWORD flags) {
    return machine::Traced(machine::entry::kFlip, flags, 0, [&] { return FlipNow(target, flags); });
}

HRESULT Surface::FlipNow(LPDIRECTDRAWSURFACE7 targetIface, DWORD flags) {
    constexpr DWORD kKnown = DDFLIP_WAIT | DDFLIP_NOVSYNC | DDFLIP_DONOTWAIT | DDFLIP_EVEN | DDFLIP_ODD |
                             DDFLIP_INTERVAL2 | DDFLIP_INTERVAL3 | DDFLIP_INTERVAL4;
    if (flags & ~kKnown)
        return DDERR_INVALIDPARAMS;
    // Only the front buffer of a chain flips; only the primary's needs exclusive mode.
    if (root_ != this || chain_.size() < 2)
        return DDERR_NOTFLIPPABLE;
    if (kind_ == SurfaceKind::Front && !owner_.exclusive_)
        return DDERR_NOEXCLUSIVEMODE;
    Surface* target = nullptr;
    if (targetIface) {
        target = Ours(targetIface);
        if (!target || target == this || std::find(chain_.begin(), chain_.end(), target) == chain_.end())
            return DDERR_NOTFLIPPABLE;
    }
    for (const Surface* s : chain_) {
        if (s->lost_)
            return DDERR_SURFACELOST;
        if (s->locked_)
            return DDERR_SURFACEBUSY;
    }
    if (!(flags & DDFLIP_NOVSYNC)) {
        // Intervals 2 to 4 wait for that many vertical blanks.
        const DWORD interval = (flags >> 24) & 0x7;
        for (DWORD i = 0; i < std::max<DWORD>(interval, 1); ++i)
            if (!win::WaitVerticalBlank())
                break;
    }
    ++g_surfaceChanges; // the chain's memory moves round
    if (target) {
        std::swap(pixels_, target->pixels_);
        std::swap(damage_, target->damage_);
    } else {
        uint8_t* front = chain_.front()->pixels_;
        const Damage frontKnown = chain_.front()->damage_;
        for (size_t i = 0; i + 1 < chain_.size(); ++i) {
            chain_[i]->pixels_ = chain_[i + 1]->pixels_;
            chain_[i]->damage_ = chain_[i + 1]->damage_;
        }
        chain_.back()->pixels_ = front;
        chain_.back()->damage_ = frontKnown;
    }
    Shown(nullptr);
    return DD_OK;
}

// ---- Access for Direct3D -----------------------------------------------------------------------

HRESULT AccessSurface(IDirectDrawSurface7* surface, PixelStore& out, Access access) {
    Surface* s = Ours(surface);
    if (!s)
        return DDERR_INVALIDOBJECT;
    if (s->Lost())
        return DDERR_SURFACELOST;
    if (s->Locked())
        return DDERR_SURFACEBUSY;
    const raster::View v = s->View();
    if (!v.pixels)
        return DDERR_SURFACELOST;
    if (access == Access::Pixels)
        s->Prepare(nullptr);
    out.view = v;
    out.hasSrcColorKey = s->HasSourceKey();
    out.srcColorKey = s->SourceKey();
    out.depthBits = out.stencilBits = 0;
    const Damage& known = s->Known();
    out.followed = s->Kind() != SurfaceKind::DesktopPrimary;
    out.uniform = known.Known() && known.TouchedRects().Empty();
    out.uniformPixel = out.uniform ? known.Value() : 0;
    if (v.layout.kind == raster::Layout::Kind::Depth) {
        const DDPIXELFORMAT& f = s->GetLayout().format;
        out.depthBits = (f.dwZBitMask ? f.dwZBitMask : ~f.dwStencilBitMask) & v.layout.AllBits();
        if (f.dwFlags & DDPF_STENCILBUFFER)
            out.stencilBits = f.dwStencilBitMask & v.layout.AllBits() & ~out.depthBits;
    }
    return DD_OK;
}

uint64_t SurfaceChanges() { return g_surfaceChanges; }

IDirectDrawSurface7* AttachedDepthBuffer(IDirectDrawSurface7* surface) {
    Surface* s = Ours(surface);
    return s ? s->AttachedDepth() : nullptr;
}

void SurfaceDrawing(IDirectDrawSurface7* surface, const RECT* bounds) {
    if (Surface* s = Ours(surface))
        s->Prepare(bounds);
}

bool SurfaceHolds(IDirectDrawSurface7* surface, const RECT& r, uint32_t& pixel) {
    Surface* s = Ours(surface);
    return s && s->Holds(r, pixel);
}

void SurfaceDrawn(IDirectDrawSurface7* surface, const RECT* touched) {
    if (Surface* s = Ours(surface)) {
        s->Touch(touched);
        s->Shown(nullptr);
    }
}

void FillSurface(IDirectDrawSurface7* surface, const PixelStore& store, const RECT& rect, uint32_t pixel) {
    Surface* s = Ours(surface);
    const RECT r = Intersect(rect, RECT{0, 0, LONG(store.view.width), LONG(store.view.height)});
    if (!s || Empty(r))
        return;
    s->FillKnown(r, pixel);
    s->Shown(nullptr);
}

} // namespace vx::ddraw
