// The DirectDraw 7 object of the stand-in: DirectDrawCreateEx, cooperative levels, emulated display
// modes (in exclusive mode the desktop's own mode never changes: the exclusive window covers the
// desktop and the mode's image is scaled into it), the mode list, surface creation, capabilities,
// and the loss of surfaces on window-system events.
//
// Implemented: every IDirectDraw7 method declared in platform/api/ddraw_api.h. Display modes: the
// list is reported sorted by width, height and depth, each at the one refresh rate 60; only its
// 16- and 32-bit modes can be set (listed 8- and 24-bit modes give DDERR_UNSUPPORTEDMODE), at
// refresh rate 0 (the default) or 60; at the normal level SetDisplayMode changes the desktop's own
// mode (refused only while another object holds exclusive mode) and RestoreDisplayMode brings the
// desktop's earlier mode back; a mode without a width or height changes nothing and succeeds.
// Exclusive mode belongs to one DirectDraw object at a time; taking it places the window over the
// screen and activates it inside the call (win::BeginFullscreen). DDSCL_NORMAL | DDSCL_FULLSCREEN
// is the normal level.
// CreateSurface: before any cooperative level it answers DDERR_NOCOOPERATIVELEVELSET, whatever it
// is given; flipping chains (primary in exclusive mode, or off-screen) need FLIP, COMPLEX and a
// back-buffer count; managed textures name no memory; palettised textures live in system memory;
// the caller's memory (DDSD_LPSURFACE) is taken for system memory with a DWORD-aligned pitch.
// Every classic mode is listed whatever the screen's size: the exclusive window shows a mode
// bigger than the screen scaled down, as it shows a smaller one scaled up, so a mode list stored
// on a bigger screen still starts on this one.
// Video memory is counted per DirectDraw object against the machine's total, by default enough
// for the largest listed mode's flip chain and depth buffer plus textures (so every listed mode
// can be set); a surface that does not fit goes to system memory unless DDSCAPS_VIDEOMEMORY was
// asked for.
#include "platform/d3d/Direct3DFactory.h"
#include "platform/ddraw/DDrawObjects.h"
#include "platform/machine/Hooks.h"
#include "platform/machine/Machine.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace vx::ddraw {
namespace {

// One rate serves the mode descriptions, the enumeration filter and the check in
// SetDisplayModeNow, so a rate reported to a caller is also one that can be set.
constexpr DWORD kRefreshRate = 60;

// State shared by all DirectDraw objects. The constructor adds to the list and the destructor
// removes from it, so the event functions below reach live objects only. The pointers do not own:
// lifetime is decided by Release.
struct Registry {
    std::vector<DirectDraw*> objects;
    // Null while no object holds exclusive mode. SetCooperativeLevelNow sets it, and
    // LeaveExclusive, OnWindowDestroyed, the destructor and ResetDirectDraw clear it.
    DirectDraw* exclusiveOwner = nullptr;
    bool listening = false;
};

Registry& R() {
    static Registry registry;
    return registry;
}

void ActivationChanged(void*, HWND wnd, bool active) {
    // The loop goes by index and reads the size again on each pass, so a change to the list during
    // a handler leaves no invalid iterator behind.
    for (size_t i = 0; i < R().objects.size(); ++i)
        R().objects[i]->OnActivation(wnd, active);
}
void DesktopModeChanged(void*, const win::DisplayMode&) {
    for (size_t i = 0; i < R().objects.size(); ++i)
        R().objects[i]->OnDesktopMode();
}
void WindowDestroyed(void*, HWND wnd) {
    for (size_t i = 0; i < R().objects.size(); ++i)
        R().objects[i]->OnWindowDestroyed(wnd);
}

// Runs from every constructor but registers once. A second registration would deliver each window
// event twice to every object.
void Listen() {
    if (R().listening)
        return;
    win::Listener l;
    // The registry's address identifies this listener; ResetDirectDraw passes the same address to
    // take it away again.
    l.context = &R();
    l.activationChanged = ActivationChanged;
    l.desktopModeChanged = DesktopModeChanged;
    l.windowDestroyed = WindowDestroyed;
    win::AddListener(l);
    R().listening = true;
}

// Bytes per row, rounded up to a multiple of 8: a row of 3 pixels at 2 bytes is 6, and (6 + 7) &
// ~7 gives 8. The product is made in 64 bits so it cannot wrap before the rounding.
int32_t PitchFor(uint32_t width, uint32_t bytes) {
    return int32_t((uint64_t(width) * bytes + 7) & ~uint64_t(7));
}

void DescribeMode(const win::DisplayMode& m, DDSURFACEDESC2& d) {
    std::memset(&d, 0, sizeof(d));
    d.dwSize = sizeof(d);
    d.dwFlags = DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT | DDSD_REFRESHRATE;
    d.dwWidth = m.width;
    d.dwHeight = m.height;
    const Layout l = DisplayLayout(m.bpp);
    // The pitch reported for a mode is the plain row size without the rounding of PitchFor: 640
    // pixels at 16 bits give 1280.
    d.lPitch = LONG(m.width * l.pixel.bytes);
    d.dwRefreshRate = kRefreshRate;
    d.ddpfPixelFormat = l.format;
}

void FillCaps(DDCAPS& c, bool driver) {
    const machine::MachineProfile& p = machine::Profile();
    std::memset(&c, 0, sizeof(c));
    c.dwSize = sizeof(c);
    c.dwCaps = DDCAPS_BLT | DDCAPS_BLTCOLORFILL | DDCAPS_COLORKEY | DDCAPS_CANCLIP | DDCAPS_CANBLTSYSMEM |
               DDCAPS_BLTDEPTHFILL;
    if (p.stretchBlt)
        c.dwCaps |= DDCAPS_BLTSTRETCH | DDCAPS_CANCLIPSTRETCHED;
    c.dwCaps2 = DDCAPS2_CANRENDERWINDOWED | DDCAPS2_FLIPNOVSYNC | DDCAPS2_WIDESURFACES;
    c.dwCKeyCaps = DDCKEYCAPS_SRCBLT;
    c.dwZBufferBitDepths = DDBD_16 | DDBD_24 | DDBD_32;
    // The surfaces that can be made, as Windows reports them: never DDSCAPS_SYSTEMMEMORY or
    // DDSCAPS_VISIBLE (where a surface lives and whether it shows are not capabilities).
    c.ddsCaps.dwCaps = DDSCAPS_BACKBUFFER | DDSCAPS_COMPLEX | DDSCAPS_FLIP | DDSCAPS_FRONTBUFFER |
                       DDSCAPS_OFFSCREENPLAIN | DDSCAPS_PRIMARYSURFACE | DDSCAPS_TEXTURE | DDSCAPS_3DDEVICE |
                       DDSCAPS_VIDEOMEMORY | DDSCAPS_ZBUFFER | DDSCAPS_MIPMAP | DDSCAPS_LOCALVIDMEM;
    c.ddsOldCaps.dwCaps = c.ddsCaps.dwCaps;
    if (driver) {
        c.dwVidMemTotal = DWORD(VideoMemoryTotal());
        c.dwVidMemFree = c.dwVidMemTotal;
    }
}

} // namespace

// Hands out the live list itself and not a copy, so it changes as objects come and go.
std::vector<DirectDraw*>& Objects() { return R().objects; }

void ListModes(std::vector<win::DisplayMode>& out) {
    const machine::MachineProfile& p = machine::Profile();
    std::vector<win::DisplayMode> all;
    win::HostModes(all);
    if (p.classicModes) {
        static constexpr uint32_t kClassic[][2] = {{640, 480}, {800, 600}, {1024, 768}, {1280, 1024}};
        for (const auto& c : kClassic)
            for (uint32_t bpp : {16u, 32u})
                all.push_back(win::DisplayMode{c[0], c[1], bpp});
    }
    for (const machine::ModeSpec& m : p.extraModes)
        all.push_back(win::DisplayMode{m.width, m.height, m.bpp});
    out.clear();
    for (const win::DisplayMode& m : all) {
        if (m.width == 0 || m.height == 0 || m.bpp == 0)
            continue;
        if (std::find(out.begin(), out.end(), m) != out.end())
            continue;
        if (std::find(p.removedModes.begin(), p.removedModes.end(),
                      machine::ModeSpec{m.width, m.height, m.bpp}) != p.removedModes.end())
            continue;
        out.push_back(m);
    }
    std::sort(out.begin(), out.end(), [](const win::DisplayMode& a, const win::DisplayMode& b) {
        if (a.width != b.width)
            return a.width < b.width;
        if (a.height != b.height)
            return a.height < b.height;
        return a.bpp < b.bpp;
    });
}

uint64_t VideoMemoryTotal() {
    const machine::MachineProfile& p = machine::Profile();
    if (p.vidMemTotal != 0)
        return p.vidMemTotal;
    std::vector<win::DisplayMode> modes;
    ListModes(modes);
    uint64_t largest = 0;
    for (const win::DisplayMode& m : modes)
        if (m.bpp == 16 || m.bpp == 32)
            largest = std::max(largest, uint64_t(PitchFor(m.width, m.bpp / 8)) * m.height);
    // A front and three back buffers, a depth buffer of up to 32 bits, and the textures. The
    // driver's total is a 32-bit count, and programs add the desktop's size to it: kept well
    // below the top.
    const uint64_t total = largest * 5 + machine::kTextureMemory;
    return std::min<uint64_t>(total, 0x7FFFFFFFu);
}

DirectDraw::DirectDraw() {
    R().objects.push_back(this);
    Listen();
}

DirectDraw::~DirectDraw() {
    // Exclusive mode is left while the object is still whole, because that step ends the window's
    // full-screen state and marks surfaces in surfaces_ as lost.
    if (exclusive_)
        LeaveExclusive();
    auto& objects = R().objects;
    // From here on no window event is passed to this object.
    objects.erase(std::remove(objects.begin(), objects.end(), this), objects.end());
    if (R().exclusiveOwner == this)
        R().exclusiveOwner = nullptr;
}

HRESULT DirectDraw::QueryInterface(REFIID riid, void** out) {
    if (!out)
        return DDERR_INVALIDPARAMS;
    *out = nullptr;
    return machine::Traced(machine::entry::kDirectDrawQueryInterface, [&]() -> HRESULT {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDirectDraw7)) {
            AddRef();
            *out = static_cast<IDirectDraw7*>(this);
            return S_OK;
        }
        // The Direct3D interface is a separate object made for this DirectDraw object, and each
        // such query asks for one anew. No reference is added here on this path.
        if (IsEqualIID(riid, IID_IDirect3D7)) {
            IDirect3D7* d3d = vx::d3d::CreateDirect3D(this);
            if (!d3d)
                return E_NOINTERFACE;
            *out = d3d;
            return S_OK;
        }
        return E_NOINTERFACE;
    });
}

ULONG DirectDraw::AddRef() { return ++refs_; }

ULONG DirectDraw::Release() {
    const ULONG left = --refs_;
    machine::Record(machine::entry::kDirectDrawRelease, left, 0, 0);
    if (left == 0)
        delete this;
    return left;
}

HRESULT DirectDraw::CreateClipper(DWORD flags, LPDIRECTDRAWCLIPPER* out, IUnknown* outer) {
    return machine::TracedOut(machine::entry::kCreateClipper, out,
                              [&] { return CreateClipperNow(flags, out, outer); });
}

HRESULT DirectDraw::CreateClipperNow(DWORD flags, LPDIRECTDRAWCLIPPER* out, IUnknown* outer) {
    if (!out)
        return DDERR_INVALIDPARAMS;
    *out = nullptr;
    if (outer)
        return CLASS_E_NOAGGREGATION;
    if (flags != 0)
        return DDERR_INVALIDPARAMS;
    // The nothrow form turns a failed allocation into a DirectDraw error code, so no exception
    // crosses the COM boundary here.
    Clipper* c = new (std::nothrow) Clipper();
    if (!c)
        return DDERR_OUTOFMEMORY;
    *out = c;
    return DD_OK;
}

HRESULT DirectDraw::CreateSurface(LPDDSURFACEDESC2 desc, LPDIRECTDRAWSURFACE7* out, IUnknown* outer) {
    // The caps are read for the trace before CreateSurfaceNow has checked its arguments, hence the
    // null tests on desc here.
    return machine::TracedOut(machine::entry::kCreateSurface, out, desc ? desc->ddsCaps.dwCaps : 0,
                              desc ? desc->ddsCaps.dwCaps2 : 0, [&] { return CreateSurfaceNow(desc, out, outer); });
}

HRESULT DirectDraw::CreateSurfaceNow(LPDDSURFACEDESC2 desc, LPDIRECTDRAWSURFACE7* out, IUnknown* outer) {
    HRESULT hr;
    // Whatever the answer, a caller that goes on holds no stale pointer.
    if (out)
        *out = nullptr;
    // Before any cooperative level this is the one answer, whatever the arguments.
    if (!levelSet_)
        return DDERR_NOCOOPERATIVELEVELSET;
    if (!desc || !out)
        return DDERR_INVALIDPARAMS;
    if (outer)
        return CLASS_E_NOAGGREGATION;
    if (desc->dwSize != sizeof(DDSURFACEDESC2))
        return DDERR_INVALIDPARAMS;

    DDSCAPS2 caps{};
    if (desc->dwFlags & DDSD_CAPS)
        caps = desc->ddsCaps;
    else
        caps.dwCaps = DDSCAPS_OFFSCREENPLAIN;
    const win::DisplayMode mode = CurrentMode();
    const uint64_t vidMemTotal = VideoMemoryTotal();

    // What any description is refused for, as Windows refuses it: front and back buffers are
    // DirectDraw's to name; a flipping chain is FLIP and COMPLEX together with a back-buffer count
    // (COMPLEX alone builds only a mip-map chain, which is not offered); managed memory is for
    // textures, and excludes naming a memory.
    const bool flip = (caps.dwCaps & DDSCAPS_FLIP) != 0;
    const bool complex = (caps.dwCaps & DDSCAPS_COMPLEX) != 0;
    const bool backCount = (desc->dwFlags & DDSD_BACKBUFFERCOUNT) && desc->dwBackBufferCount > 0;
    if ((caps.dwCaps & (DDSCAPS_FRONTBUFFER | DDSCAPS_BACKBUFFER)) || flip != complex || (flip && !backCount))
        return DDERR_INVALIDCAPS;
    const bool managed = (caps.dwCaps2 & (DDSCAPS2_TEXTUREMANAGE | DDSCAPS2_D3DTEXTUREMANAGE)) != 0;
    if (managed && (!(caps.dwCaps & DDSCAPS_TEXTURE) || (caps.dwCaps & (DDSCAPS_SYSTEMMEMORY | DDSCAPS_VIDEOMEMORY))))
        return DDERR_INVALIDCAPS;
    if (flip && desc->dwBackBufferCount > 3)
        return DDERR_INVALIDPARAMS;
    const uint32_t count = flip ? desc->dwBackBufferCount + 1 : 1;

    if (caps.dwCaps & DDSCAPS_PRIMARYSURFACE) {
        // A size asked for a primary is ignored: it has the display's.
        if (caps.dwCaps & (DDSCAPS_OFFSCREENPLAIN | DDSCAPS_ZBUFFER | DDSCAPS_OVERLAY | DDSCAPS_SYSTEMMEMORY))
            return DDERR_INVALIDCAPS;
        const Layout layout = DisplayLayout(mode.bpp);
        if (!flip) {
            Surface* s;
            if (exclusive_) {
                const int32_t pitch = PitchFor(mode.width, layout.pixel.bytes);
                std::unique_ptr<uint8_t[]> mem(new (std::nothrow) uint8_t[size_t(pitch) * mode.height]());
                if (!mem)
                    return DDERR_OUTOFMEMORY;
                DDSCAPS2 c = caps;
                c.dwCaps |= DDSCAPS_VISIBLE | DDSCAPS_FRONTBUFFER | DDSCAPS_VIDEOMEMORY | DDSCAPS_LOCALVIDMEM;
                s = new (std::nothrow) Surface(*this, SurfaceKind::Front, c, layout, mode.width, mode.height,
                                               std::move(mem), pitch, mode);
            } else {
                DDSCAPS2 c = caps;
                c.dwCaps |= DDSCAPS_VISIBLE | DDSCAPS_VIDEOMEMORY | DDSCAPS_LOCALVIDMEM;
                const raster::View v = win::DesktopPixels();
                s = new (std::nothrow) Surface(*this, SurfaceKind::DesktopPrimary, c, layout, mode.width,
                                               mode.height, nullptr, v.pitch, mode);
            }
            if (!s)
                return DDERR_OUTOFMEMORY;
            AddRef();
            SurfaceCreated(s);
            *out = s;
            return DD_OK;
        }
        if (!exclusive_)
            return DDERR_NOEXCLUSIVEMODE;
        const int32_t pitch = PitchFor(mode.width, layout.pixel.bytes);
        const uint64_t bytes = uint64_t(pitch) * mode.height;
        if (videoBytes_ + bytes * count > vidMemTotal)
            return DDERR_OUTOFVIDEOMEMORY;
        caps.dwCaps |= DDSCAPS_VIDEOMEMORY | DDSCAPS_LOCALVIDMEM;
        return MakeChain(SurfaceKind::Front, caps, layout, mode.width, mode.height, count, true, *desc, out);
    }

    if (caps.dwCaps & DDSCAPS_OVERLAY)
        return DDERR_NOOVERLAYHW;
    if ((caps.dwCaps & DDSCAPS_SYSTEMMEMORY) && (caps.dwCaps & DDSCAPS_VIDEOMEMORY))
        return DDERR_INVALIDCAPS;
    if ((caps.dwCaps & DDSCAPS_ZBUFFER) && flip)
        return DDERR_INVALIDCAPS;
    if ((desc->dwFlags & (DDSD_WIDTH | DDSD_HEIGHT)) != (DDSD_WIDTH | DDSD_HEIGHT) || desc->dwWidth == 0 ||
        desc->dwHeight == 0)
        return DDERR_INVALIDPARAMS;
    // A size with the top bit set is a negative one passed as a DWORD: a wrong argument rather than
    // a big surface, as DirectDraw takes it.
    if (desc->dwWidth >= 0x80000000u || desc->dwHeight >= 0x80000000u)
        return DDERR_INVALIDPARAMS;
    if (desc->dwWidth > 16384 || desc->dwHeight > 16384)
        return DDERR_TOOBIGSIZE;
    const bool depth = (caps.dwCaps & DDSCAPS_ZBUFFER) != 0;
    Layout layout;
    if (desc->dwFlags & DDSD_PIXELFORMAT) {
        hr = LayoutFromFormat(desc->ddpfPixelFormat, depth, layout);
        if (FAILED(hr))
            return hr;
    } else if (depth) {
        return DDERR_INVALIDPIXELFORMAT;
    } else {
        layout = DisplayLayout(mode.bpp);
    }
    // A palettised texture cannot live in display memory; without a memory named it goes to system
    // memory.
    const bool palettised = (layout.format.dwFlags & DDPF_PALETTEINDEXED8) != 0;
    if (palettised && (caps.dwCaps & DDSCAPS_TEXTURE)) {
        if (caps.dwCaps & DDSCAPS_VIDEOMEMORY)
            return DDERR_INVALIDPARAMS;
        if (!managed)
            caps.dwCaps |= DDSCAPS_SYSTEMMEMORY;
    }
    // The caller's own memory: system memory only, one surface, with a pitch of whole DWORDs that
    // holds a row. A pitch without memory is DirectDraw's to choose.
    if (desc->dwFlags & DDSD_LPSURFACE) {
        if (!(caps.dwCaps & DDSCAPS_SYSTEMMEMORY) || flip || managed)
            return DDERR_INVALIDCAPS;
        const uint64_t row = uint64_t(desc->dwWidth) * layout.pixel.bytes;
        if (!(desc->dwFlags & DDSD_PITCH) || !desc->lpSurface || desc->lPitch <= 0 || desc->lPitch % 4 != 0 ||
            uint64_t(desc->lPitch) < row)
            return DDERR_INVALIDPARAMS;
        Surface* s = new (std::nothrow) Surface(*this, SurfaceKind::Plain, caps, layout, desc->dwWidth,
                                                desc->dwHeight, nullptr, desc->lPitch, mode);
        if (!s)
            return DDERR_OUTOFMEMORY;
        s->pixels_ = static_cast<uint8_t*>(desc->lpSurface);
        SetKeys(*s, *desc);
        AddRef();
        SurfaceCreated(s);
        *out = s;
        return DD_OK;
    }
    const int32_t pitch = PitchFor(desc->dwWidth, layout.pixel.bytes);
    const uint64_t bytes = uint64_t(pitch) * desc->dwHeight;
    bool video = false;
    if (!(caps.dwCaps & DDSCAPS_SYSTEMMEMORY) && !managed) {
        video = videoBytes_ + bytes * count <= vidMemTotal;
        if (!video && (caps.dwCaps & DDSCAPS_VIDEOMEMORY))
            return DDERR_OUTOFVIDEOMEMORY;
    }
    caps.dwCaps |= video ? (DDSCAPS_VIDEOMEMORY | DDSCAPS_LOCALVIDMEM) : (managed ? 0 : DDSCAPS_SYSTEMMEMORY);
    return MakeChain(SurfaceKind::Plain, caps, layout, desc->dwWidth, desc->dwHeight, count, video, *desc, out);
}

void DirectDraw::SetKeys(Surface& s, const DDSURFACEDESC2& desc) {
    if (desc.dwFlags & DDSD_CKSRCBLT) {
        s.hasSrcKey_ = true;
        s.srcKey_ = desc.ddckCKSrcBlt;
    }
    if (desc.dwFlags & DDSD_CKDESTBLT) {
        s.hasDstKey_ = true;
        s.dstKey_ = desc.ddckCKDestBlt;
    }
}

HRESULT DirectDraw::MakeChain(SurfaceKind kind, const DDSCAPS2& caps, const Layout& layout, uint32_t width,
                              uint32_t height, uint32_t count, bool video, const DDSURFACEDESC2& desc,
                              LPDIRECTDRAWSURFACE7* out) {
    const win::DisplayMode mode = CurrentMode();
    const int32_t pitch = PitchFor(width, layout.pixel.bytes);
    const uint64_t bytes = uint64_t(pitch) * height;
    // All memory and objects first, so a failure leaves nothing half made.
    std::vector<std::unique_ptr<uint8_t[]>> memory;
    for (uint32_t i = 0; i < count; ++i) {
        memory.emplace_back(new (std::nothrow) uint8_t[size_t(bytes)]());
        if (!memory.back())
            return DDERR_OUTOFMEMORY;
    }
    std::vector<std::unique_ptr<Surface>> made;
    for (uint32_t i = 0; i < count; ++i) {
        DDSCAPS2 c = caps;
        SurfaceKind k = kind;
        if (count > 1) {
            // The members of a chain: the front buffer, then the back buffer, then the others.
            if (i == 0) {
                c.dwCaps |= DDSCAPS_FRONTBUFFER | (kind == SurfaceKind::Front ? DDSCAPS_VISIBLE : 0);
            } else {
                c.dwCaps &= ~DWORD(DDSCAPS_PRIMARYSURFACE);
                if (i == 1)
                    c.dwCaps |= DDSCAPS_BACKBUFFER;
                if (kind == SurfaceKind::Front)
                    k = SurfaceKind::Back;
            }
        } else if (kind == SurfaceKind::Front) {
            c.dwCaps |= DDSCAPS_FRONTBUFFER | DDSCAPS_VISIBLE;
        }
        made.emplace_back(new (std::nothrow) Surface(*this, k, c, layout, width, height, std::move(memory[i]), pitch,
                                                     mode));
        if (!made.back())
            return DDERR_OUTOFMEMORY;
    }
    std::vector<Surface*> chain;
    for (std::unique_ptr<Surface>& owned : made) {
        Surface* s = owned.release();
        if (video) {
            s->videoBytes_ = bytes;
            videoBytes_ += bytes;
        }
        SetKeys(*s, desc);
        SurfaceCreated(s);
        chain.push_back(s);
    }
    AddRef();
    Surface* front = chain.front();
    if (chain.size() > 1)
        front->SetChain(std::move(chain));
    *out = front;
    return DD_OK;
}

// Takes a surface off the list and gives back its video memory. The subtraction is capped at the
// current total, so the unsigned count stops at zero instead of wrapping.
void DirectDraw::SurfaceGone(Surface* s, uint64_t videoBytes) {
    surfaces_.erase(std::remove(surfaces_.begin(), surfaces_.end(), s), surfaces_.end());
    videoBytes_ -= std::min(videoBytes_, videoBytes);
}

HRESULT DirectDraw::EnumDisplayModes(DWORD flags, LPDDSURFACEDESC2 filter, LPVOID context,
                                     LPDDENUMMODESCALLBACK2 callback) {
    return machine::Traced(machine::entry::kEnumDisplayModes,
                           [&] { return EnumDisplayModesNow(flags, filter, context, callback); });
}

HRESULT DirectDraw::EnumDisplayModesNow(DWORD, LPDDSURFACEDESC2 filter, LPVOID context,
                                        LPDDENUMMODESCALLBACK2 callback) {
    if (!callback)
        return DDERR_INVALIDPARAMS;
    // The modes are gathered in a local list before the first callback, so calls the callback
    // makes on this object do not disturb the loop.
    std::vector<win::DisplayMode> modes;
    ListModes(modes);
    for (const win::DisplayMode& m : modes) {
        // Only fields whose flag is set in the filter narrow the list. A pixel format is compared
        // by bit count alone, and a refresh rate of 0 matches every mode.
        if (filter) {
            if ((filter->dwFlags & DDSD_WIDTH) && filter->dwWidth != m.width)
                continue;
            if ((filter->dwFlags & DDSD_HEIGHT) && filter->dwHeight != m.height)
                continue;
            if ((filter->dwFlags & DDSD_PIXELFORMAT) && filter->ddpfPixelFormat.dwRGBBitCount != m.bpp)
                continue;
            if ((filter->dwFlags & DDSD_REFRESHRATE) && filter->dwRefreshRate != 0 &&
                filter->dwRefreshRate != kRefreshRate)
                continue;
        }
        // The description is rebuilt for each mode, so anything the callback writes into it does
        // not carry over to the next.
        DDSURFACEDESC2 d;
        DescribeMode(m, d);
        if (callback(&d, context) == DDENUMRET_CANCEL)
            break;
    }
    // A callback that cancels still counts as success.
    return DD_OK;
}

// The system's DirectDraw takes any structure size: it fills as many of the first bytes as the
// size says (up to the whole structure) and leaves the size as the caller set it. Older, shorter
// structures are served that way, and nothing past the size the caller gave is written.
static void HandOutCaps(const DDCAPS& caps, LPDDCAPS out) {
    const size_t n = std::min<size_t>(out->dwSize, sizeof(DDCAPS));
    constexpr size_t kAfterSize = sizeof(out->dwSize);
    // A size of 4 or less copies nothing. A size of 20 copies 16 bytes starting after the size
    // field.
    if (n > kAfterSize)
        std::memcpy(reinterpret_cast<unsigned char*>(out) + kAfterSize,
                    reinterpret_cast<const unsigned char*>(&caps) + kAfterSize, n - kAfterSize);
}

HRESULT DirectDraw::GetCaps(LPDDCAPS driver, LPDDCAPS hel) {
    if (!driver && !hel)
        return DDERR_INVALIDPARAMS;
    DDCAPS caps;
    if (driver) {
        FillCaps(caps, true);
        // The amount in use is capped at the total, so free memory goes down to zero and never
        // below.
        caps.dwVidMemFree = DWORD(caps.dwVidMemTotal - std::min<uint64_t>(videoBytes_, caps.dwVidMemTotal));
        HandOutCaps(caps, driver);
    }
    if (hel) {
        // FillCaps clears the structure first, so none of the driver's memory figures leak into
        // this second answer.
        FillCaps(caps, false);
        HandOutCaps(caps, hel);
    }
    return DD_OK;
}

HRESULT DirectDraw::GetDisplayMode(LPDDSURFACEDESC2 desc) {
    // The size has to match exactly here, in contrast to GetCaps, since DescribeMode overwrites
    // the whole structure.
    if (!desc || desc->dwSize != sizeof(DDSURFACEDESC2))
        return DDERR_INVALIDPARAMS;
    DescribeMode(CurrentMode(), *desc);
    return DD_OK;
}

// Undoes two separate things: a mode set in exclusive mode, and a change made to the desktop at
// the normal level. With neither in place it does nothing and succeeds.
HRESULT DirectDraw::RestoreDisplayMode() {
    if (exclusive_ && modeSet_) {
        // ChangeMode compares with the mode still in force in order to lose the surfaces. It also
        // sets modeSet_, so the flag can be cleared only afterwards; cleared first, CurrentMode
        // would already give the desktop and no surface would be lost.
        ChangeMode(win::DesktopMode());
        modeSet_ = false;
    }
    if (desktopChanged_) {
        desktopChanged_ = false;
        // No change is requested if the desktop is already back in its earlier mode.
        if (!(win::DesktopMode() == desktopBefore_))
            win::ChangeDesktopMode(desktopBefore_);
    }
    return DD_OK;
}

HRESULT DirectDraw::SetCooperativeLevel(HWND wnd, DWORD flags) {
    return machine::Traced(machine::entry::kSetCooperativeLevel, flags, 0,
                           [&] { return SetCooperativeLevelNow(wnd, flags); });
}

HRESULT DirectDraw::SetCooperativeLevelNow(HWND wnd, DWORD flags) {
    const bool normal = (flags & DDSCL_NORMAL) != 0;
    const bool exclusive = (flags & DDSCL_EXCLUSIVE) != 0;
    const bool fullscreen = (flags & DDSCL_FULLSCREEN) != 0;
    // Exclusive mode needs fullscreen; fullscreen beside the normal level is taken as the normal
    // level, as Windows takes it.
    if (normal == exclusive || (exclusive && !fullscreen))
        return DDERR_INVALIDPARAMS;
    if (normal) {
        if (exclusive_)
            LeaveExclusive();
        wnd_ = wnd;
        levelSet_ = true;
        wrongMode_ = false;
        return DD_OK;
    }
    if (!wnd || !win::IsExistingWindow(wnd))
        return DDERR_INVALIDPARAMS;
    if (R().exclusiveOwner && R().exclusiveOwner != this)
        return DDERR_EXCLUSIVEMODEALREADYSET;
    if (exclusive_ && wnd_ == wnd) {
        wrongMode_ = false;
        return DD_OK;
    }
    // What the display memory held belongs to the desktop's use of it: entering exclusive mode loses
    // it; moving exclusive mode to another window loses the primary that showed on the first.
    if (exclusive_) {
        LeaveExclusive();
        LoseSurfaces(Losing::Primary);
    } else if (levelSet_) {
        LoseSurfaces(Losing::DisplayMemory);
    }
    // The window procedure hears of the new style, place and activation inside the call, and may
    // call back in; this object is exclusive before it does.
    exclusive_ = true;
    R().exclusiveOwner = this;
    wnd_ = wnd;
    levelSet_ = true;
    wrongMode_ = false;
    if (!win::BeginFullscreen(wnd)) {
        exclusive_ = false;
        if (R().exclusiveOwner == this)
            R().exclusiveOwner = nullptr;
        wnd_ = nullptr;
        return DDERR_INVALIDPARAMS;
    }
    return DD_OK;
}

void DirectDraw::LeaveExclusive() {
    const win::DisplayMode before = CurrentMode();
    if (wnd_ && win::IsExistingWindow(wnd_))
        win::EndFullscreen(wnd_);
    exclusive_ = false;
    modeSet_ = false;
    if (R().exclusiveOwner == this)
        R().exclusiveOwner = nullptr;
    // The primary stays: it shows on the desktop again. With a changed mode nothing fits any more.
    if (!(CurrentMode() == before))
        LoseSurfaces();
}

void DirectDraw::ChangeMode(const win::DisplayMode& mode) {
    // Surfaces are lost only on a real change; setting the mode already in force keeps them.
    if (!(mode == CurrentMode()))
        LoseSurfaces();
    mode_ = mode;
    modeSet_ = true;
}

// The emulated mode counts only while the object is exclusive and has set one. In every other
// state the desktop's mode is the answer, read afresh on each call.
win::DisplayMode DirectDraw::CurrentMode() const {
    return exclusive_ && modeSet_ ? mode_ : win::DesktopMode();
}

HRESULT DirectDraw::SetDisplayMode(DWORD width, DWORD height, DWORD bpp, DWORD refresh, DWORD flags) {
    // Width and height share one trace value, width in the upper half: 640x480 becomes 0x028001E0.
    return machine::Traced(machine::entry::kSetDisplayMode, (width << 16) | (height & 0xFFFF), bpp,
                           [&] { return SetDisplayModeNow(width, height, bpp, refresh, flags); });
}

HRESULT DirectDraw::SetDisplayModeNow(DWORD width, DWORD height, DWORD bpp, DWORD refresh, DWORD flags) {
    if (flags & ~DWORD(DDSDM_STANDARDVGAMODE))
        return DDERR_INVALIDPARAMS;
    // At the normal level the desktop's mode changes, unless another object holds exclusive mode.
    if (!exclusive_ && (!levelSet_ || (R().exclusiveOwner && R().exclusiveOwner != this)))
        return DDERR_NOEXCLUSIVEMODE;
    // DirectDraw takes a mode without a width or height as no change at all.
    if (width == 0 || height == 0)
        return DD_OK;
    std::vector<win::DisplayMode> modes;
    ListModes(modes);
    const win::DisplayMode wanted{width, height, bpp};
    // A mode missing from the list, or a foreign refresh rate, is reported before the depth is
    // judged, so an unlisted 8-bit mode gives the invalid-mode error.
    if (std::find(modes.begin(), modes.end(), wanted) == modes.end() ||
        (refresh != 0 && refresh != kRefreshRate))
        return DDERR_INVALIDMODE;
    if (bpp != 16 && bpp != 32)
        return DDERR_UNSUPPORTEDMODE;
    if (exclusive_) {
        ChangeMode(wanted);
        return DD_OK;
    }
    const win::DisplayMode desktop = win::DesktopMode();
    if (!(wanted == desktop)) {
        // Only the first change saves the desktop's mode. Going from 1024x768 to 800x600 and then
        // to 640x480 keeps 1024x768 as the mode that RestoreDisplayMode returns to.
        if (!desktopChanged_)
            desktopBefore_ = desktop;
        desktopChanged_ = true;
        win::ChangeDesktopMode(wanted);
    }
    return DD_OK;
}

HRESULT DirectDraw::WaitForVerticalBlank(DWORD flags, HANDLE) {
    return machine::Traced(machine::entry::kWaitForVerticalBlank, [&]() -> HRESULT {
        // The event form is refused as unsupported and the handle is ignored. The two blocking
        // forms are treated alike: both wait for the same vertical blank.
        if (flags == DDWAITVB_BLOCKBEGINEVENT)
            return DDERR_UNSUPPORTED;
        if (flags != DDWAITVB_BLOCKBEGIN && flags != DDWAITVB_BLOCKEND)
            return DDERR_INVALIDPARAMS;
        win::WaitVerticalBlank();
        return DD_OK;
    });
}

HRESULT DirectDraw::GetAvailableVidMem(LPDDSCAPS2, LPDWORD total, LPDWORD free) {
    if (!total && !free)
        return DDERR_INVALIDPARAMS;
    const uint64_t all = VideoMemoryTotal();
    if (total)
        *total = DWORD(all);
    if (free)
        *free = DWORD(all - std::min(all, videoBytes_));
    return DD_OK;
}

HRESULT DirectDraw::RestoreAllSurfaces() {
    return machine::Traced(machine::entry::kRestoreAllSurfaces, [&] { return RestoreAllSurfacesNow(); });
}

HRESULT DirectDraw::RestoreAllSurfacesNow() {
    if (wrongMode_)
        return DDERR_WRONGMODE;
    // An exclusive object can restore only while its window is active; the caller has to try again
    // after activation returns.
    if (exclusive_ && !win::IsActiveWindow(wnd_))
        return DDERR_NOEXCLUSIVEMODE;
    HRESULT result = DD_OK;
    // Restoring changes no list, but copy the roots first all the same: a chain restores as one.
    std::vector<Surface*> roots;
    // Only the surface that is its own root is collected, so a chain is restored once and not once
    // per buffer.
    for (Surface* s : surfaces_)
        if (s->Root() == s)
            roots.push_back(s);
    for (Surface* s : roots) {
        const HRESULT r = s->RestoreNow();
        // The first failure is the one reported, but the remaining surfaces are still tried.
        if (FAILED(r) && result == DD_OK)
            result = r;
    }
    return result;
}

// The tests run from the object's own state outwards: a changed desktop mode, then the loss of
// activation in exclusive mode, then exclusive mode held by another object.
HRESULT DirectDraw::TestCooperativeLevel() {
    return machine::Traced(machine::entry::kTestCooperativeLevel, [&]() -> HRESULT {
        if (wrongMode_)
            return DDERR_WRONGMODE;
        if (exclusive_)
            return win::IsActiveWindow(wnd_) ? DD_OK : DDERR_NOEXCLUSIVEMODE;
        if (R().exclusiveOwner && R().exclusiveOwner != this)
            return DDERR_EXCLUSIVEMODEALREADYSET;
        return DD_OK;
    });
}

HRESULT DirectDraw::GetDeviceIdentifier(LPDDDEVICEIDENTIFIER2 id, DWORD flags) {
    if (!id || (flags & ~DWORD(DDGDI_GETHOSTIDENTIFIER)))
        return DDERR_INVALIDPARAMS;
    std::memset(id, 0, sizeof(*id));
    // The structure was zeroed just before and at most size - 1 characters are copied, so both
    // strings end in a zero even when cut short.
    std::strncpy(id->szDriver, "vxdisplay.drv", sizeof(id->szDriver) - 1);
    std::strncpy(id->szDescription, machine::Profile().deviceDescription.c_str(),
                 sizeof(id->szDescription) - 1);
    id->liDriverVersion.QuadPart = 0x0007000000000000LL;
    return DD_OK;
}

void DirectDraw::LoseSurfaces(Losing which) {
    for (Surface* s : surfaces_) {
        const bool primary = s->Kind() != SurfaceKind::Plain;
        const bool display = (s->caps_.dwCaps & DDSCAPS_VIDEOMEMORY) != 0;
        if (which == Losing::All || (which == Losing::Primary && primary) ||
            (which == Losing::DisplayMemory && display))
            s->Lose();
    }
}

// Deactivated, an exclusive program gives the display back: what lives in display memory is lost
// (system memory and managed surfaces keep their pixels).
void DirectDraw::OnActivation(HWND wnd, bool active) {
    if (exclusive_ && wnd == wnd_ && !active)
        LoseSurfaces(Losing::DisplayMemory);
}

void DirectDraw::OnDesktopMode() {
    LoseSurfaces();
    // An exclusive object loses its surfaces too but does not enter the wrong-mode state, which
    // makes TestCooperativeLevel and RestoreAllSurfaces fail until the level is set again.
    if (!exclusive_)
        wrongMode_ = true;
}

// Does the work of LeaveExclusive without ending full screen, since the window is going away. The
// window handle is dropped, and every surface is lost, whatever its kind.
void DirectDraw::OnWindowDestroyed(HWND wnd) {
    if (!exclusive_ || wnd != wnd_)
        return;
    exclusive_ = false;
    modeSet_ = false;
    wnd_ = nullptr;
    if (R().exclusiveOwner == this)
        R().exclusiveOwner = nullptr;
    LoseSurfaces();
}

} // namespace vx::ddraw

extern "C" HRESULT WINAPI DirectDrawCreateEx(GUID* guid, LPVOID* out, REFIID iid, IUnknown* outer) {
    return vx::machine::TracedOut(vx::machine::entry::kDirectDrawCreateEx, out, [&]() -> HRESULT {
        if (!out)
            return DDERR_INVALIDPARAMS;
        *out = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        // The primary display driver, by null or by the hardware-only choice (it is hardware).
        if ((guid && guid != reinterpret_cast<GUID*>(DDCREATE_HARDWAREONLY)) || !IsEqualIID(iid, IID_IDirectDraw7))
            return DDERR_INVALIDPARAMS;
        auto* dd = new (std::nothrow) vx::ddraw::DirectDraw();
        if (!dd)
            return DDERR_OUTOFMEMORY;
        *out = static_cast<IDirectDraw7*>(dd);
        return DD_OK;
    });
}

namespace vx::ddraw {

// Returns the shared state to its start. Objects are forgotten, not deleted: one that is still
// alive gets no more events, and its destructor simply finds nothing to erase. The next object
// constructed registers the listener again.
void ResetDirectDraw() {
    auto& r = R();
    if (r.listening)
        vx::win::RemoveListener(&r);
    r.listening = false;
    r.objects.clear();
    r.exclusiveOwner = nullptr;
}

} // namespace vx::ddraw
