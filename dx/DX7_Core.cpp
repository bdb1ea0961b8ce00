// The device class: set-up and teardown, capabilities and the mode list, presentation, restore,
// resize and the drawing calls. Every DirectX call whose failure the user must see goes through
// CheckDXResult with its operation name; device loss is a present outcome, not an error.
#include "dx/DX7_Core.h"

#include "dx/DX7_Utils.h"
#include "support/my_sysutils.h"

#include <algorithm>
#include <cstring>

namespace {

// A desktop estimate plus the driver's total may exceed 32 bits (some drivers report nearly 4 GB);
// the estimate saturates instead of wrapping, or every mode would be dropped as too large.
uint32_t EstimateVidMem(const TVidMode& desktop, uint32_t driverTotal) {
    // Works in 64 bits and counts 65536 spare pixels on top of the desktop: 1024 x 768 at 32 bits
    // gives (786432 + 65536) * 4 = 3407872 bytes.
    const uint64_t surface =
        (uint64_t(desktop.Width) * desktop.Height + 65536u) * uint64_t(desktop.Bpp / 8);
    const uint64_t total = surface + driverTotal;
    return total > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(total);
}

// Depth d is bit (d - 16); depths outside 16..47 are never members.
bool IsRenderDepth(uint32_t depths, uint16_t bpp) {
    // A depth below 16 wraps to a large number, 15 to 65535, and fails the range test, which also
    // keeps the shift within 32 bits.
    const uint16_t bit = uint16_t(bpp - 16);
    return bit <= 31 && (depths & (1u << bit)) != 0;
}

} // namespace

// The classes are numbered by rising capability, from software through hardware to hardware with
// transform and lighting, so that CreateDevice3D can fall back by counting down. Other indexes, 0
// included, have no class.
const GUID* DeviceClassOf(uint8_t deviceIndex) {
    switch (deviceIndex) {
    case 1:
        return &IID_IDirect3DRGBDevice;
    case 2:
        return &IID_IDirect3DHALDevice;
    case 3:
        return &IID_IDirect3DTnLHalDevice;
    default:
        return nullptr;
    }
}

// ---------------------------------------------------------------------------------------------
// Construction and teardown

TDXCore::TDXCore() {
    // Without a DirectDraw object the object stays unready with all-zero settings; Init and the
    // other operations then refuse to work.
    if (!CheckDXResult("DirectDrawCreate:",
                       DirectDrawCreateEx(nullptr, Main.DD.PutVoid(), IID_IDirectDraw7, nullptr)))
        return;
    // GetCaps needs the record's size member set beforehand, so the record is prepared first.
    InitDXRecord(DDCaps);
    Main.DD->GetCaps(reinterpret_cast<LPDDCAPS>(&DDCaps), nullptr);
    Settings = DefaultDXSettings;
    // At this point Ready means only that DirectDraw exists; the surfaces come with Init.
    Ready = true;
}

TDXCore::~TDXCore() {
    Ready = false;
    // Surfaces and device go first, then the helper interfaces, and the DirectDraw object they
    // came from last. DirectDraw and Direct3D hold second references to the objects in Main, so
    // both holders are cleared.
    ReleaseDevice();
    Main.Clipper.Clear();
    Direct3D.Clear();
    Main.D3D.Clear();
    DirectDraw.Clear();
    Main.DD.Clear();
}

// Undoes one set-up but keeps the DirectDraw object, the Direct3D interface and the clipper for
// the next. It acts on LastWnd and LastWindowed, the state of the previous successful Init, rather
// than on the new settings.
void TDXCore::ReleaseDevice() {
    if (!LastWnd) {
        // Nothing was set up yet; remember where the window is before it goes fullscreen.
        if (!Settings.Windowed)
            GetWindowRect(Wnd, &Main.WindowRect);
        return;
    }
    if (LastWindowed) {
        // WindowRect changes meaning here: while windowed it is the back buffer's rectangle at
        // origin 0, and from now on it is the window's place on the screen, to be restored after a
        // fullscreen period.
        GetWindowRect(LastWnd, &Main.WindowRect);
    } else {
        // Leave exclusive mode first; if that fails nothing may be released under DirectDraw.
        if (!CheckDXResult("SetCooperativeLevel:", Main.DD->SetCooperativeLevel(LastWnd, DDSCL_NORMAL)))
            return;
        const RECT& r = Main.WindowRect;
        // An empty rectangle means no window position was recorded, so the window is left where it
        // is.
        if (r.right > 0 && r.bottom > 0)
            SetWindowPos(LastWnd, HWND_TOP, r.left, r.top, r.right - r.left, r.bottom - r.top,
                         SWP_SHOWWINDOW);
    }
    // The device is released before the surfaces it renders to, and the depth buffer before the
    // back buffer it is attached to.
    Device.Clear();
    Main.ZBuffer.Clear();
    Main.Gamma.Clear();
    Main.BackBuffer.Clear();
    Main.Primary.Clear();
}

// ---------------------------------------------------------------------------------------------
// Set-up

bool TDXCore::Init(HWND wnd) {
    if (!Main.DD)
        return false;
    // Ready stays false until the end, so a failed set-up leaves the object unready.
    Ready = false;
    // Set before ReleaseDevice, which measures this window when no earlier set-up exists.
    Wnd = wnd;
    ReleaseDevice();
    // For now this only records the wish for 3D, so that the back buffer is created fit for a
    // device. It is narrowed below by the Direct3D interface, by CreateDevice3D and by
    // CreateZBuffer.
    Use3D = Settings.DeviceIndex != 0;

    bool ok;
    if (Settings.Windowed) {
        ok = SetupWindowed(Settings.Mode);
        if (ok && Settings.UseClipper)
            ok = AttachClipper();
    } else {
        ok = SetupFullscreen(Settings.Mode);
    }

    if (Use3D) {
        if (!Main.D3D)
            Main.DD->QueryInterface(IID_IDirect3D7, Main.D3D.PutVoid());
        Use3D = static_cast<bool>(Main.D3D);
    }

    if (ok) {
        DirectDraw = Main.DD;
        Direct3D = Main.D3D;
        // A driver without gamma control leaves Main.Gamma empty, which does not fail the set-up.
        if (Settings.UseGamma)
            Main.Primary->QueryInterface(IID_IDirectDrawGammaControl, Main.Gamma.PutVoid());
        if (Use3D) {
            CreateDevice3D();
            if (Device) {
                // Must follow CreateDevice3D, which may have lowered DeviceIndex and fills the
                // description read here. The depth format in turn is chosen from the formats this
                // call collects.
                Read3DCaps(Caps);
                if (Settings.UseZBuffer) {
                    ZBufferFormat = ChooseZBufferFormat(Caps.ZBufferFormats, 16, false);
                    CreateZBuffer();
                }
            }
        } else {
            Settings.DeviceIndex = 0;
        }
        // Remembered for the next ReleaseDevice, which has to undo this set-up even if the
        // settings have changed by then.
        LastWindowed = Settings.Windowed;
        LastWnd = Wnd;
        BackBufferFormat = GetSurfaceFormat(Main.BackBuffer.Get());
        // CreateZBuffer can end without a device, so the flag is settled only after it has run.
        Use3D = Use3D && Device;
        Ready = true;
    }
    // True means the surfaces exist; a missing 3D device shows in Use3D, not here.
    return ok;
}

bool TDXCore::SetupWindowed(TVidMode& mode) {
    if (!CheckDXResult("SetCooperativeLevel:", Main.DD->SetCooperativeLevel(Wnd, DDSCL_NORMAL)))
        return false;
    if (CreateDDSurface(Main.DD.Get(), 0, 0, Main.Primary, soPrimary, 0, 0) != 0)
        return false;
    return CreateWindowedBackBuffer(mode);
}

bool TDXCore::CreateWindowedBackBuffer(TVidMode& mode) {
    // Writes the client size into the caller's mode when it has none, so Init stores it in
    // Settings.Mode.
    if (!FitModeToClient(Wnd, mode))
        return false;
    // Kept at origin 0 in client coordinates, because Present uses it as the source rectangle and
    // shifts a copy to the screen position.
    Main.WindowRect = RECT{0, 0, LONG(mode.Width), LONG(mode.Height)};
    const TSurfaceOptions options = TSurfaceOptions(soClear | (Use3D ? so3DDevice : 0));
    return CreateDDSurface(Main.DD.Get(), mode.Width, mode.Height, Main.BackBuffer, options, 0, 0) == 0;
}

bool TDXCore::SetupFullscreen(TVidMode& mode) {
    // Corrects the mode before it is set. The depths it checks were known before this set-up,
    // since Read3DCaps runs only after the device is made.
    FixFullscreenMode(mode, Caps, Use3D);
    // DirectDraw requires the exclusive level before a fullscreen display mode can be set.
    if (!CheckDXResult("SetCooperativeLevel:",
                       Main.DD->SetCooperativeLevel(Wnd, DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE)))
        return false;
    if (!CheckDXResult("SetDisplayMode:",
                       Main.DD->SetDisplayMode(mode.Width, mode.Height, mode.Bpp, 0, 0)))
        return false;
    const TSurfaceOptions options =
        TSurfaceOptions(soPrimary | soFlipChain | soClear | (Use3D ? so3DDevice : 0));
    if (CreateDDSurface(Main.DD.Get(), mode.Width, mode.Height, Main.Primary, options, 0, 1) != 0)
        return false;
    // The back buffer of a flip chain is created together with the primary surface, so it is
    // fetched from there instead of being made separately. It is cleared so that the first flip
    // does not show leftover memory.
    DDSCAPS2 caps{};
    caps.dwCaps = DDSCAPS_BACKBUFFER;
    const HRESULT hr = Main.Primary->GetAttachedSurface(&caps, Main.BackBuffer.Put());
    if (hr == 0)
        FillSurface(Main.BackBuffer.Get(), 0, nullptr);
    return CheckDXResult("GetAttachedSurface:", hr);
}

// The clipper survives ReleaseDevice and is created once, but the window and the primary surface
// can be new after each set-up, so both are attached again.
bool TDXCore::AttachClipper() {
    if (!Main.Clipper &&
        !CheckDXResult("CreateClipper:", Main.DD->CreateClipper(0, Main.Clipper.Put(), nullptr)))
        return false;
    if (!CheckDXResult("SetHwnd:", Main.Clipper->SetHWnd(0, Wnd)))
        return false;
    return CheckDXResult("SetClipper:", Main.Primary->SetClipper(Main.Clipper.Get()));
}

// Tries the wanted class and then the weaker ones down to MinDeviceIndex: from 3 with a minimum of
// 1 it tries 3, 2 and 1. The index reached stays in Settings. Both callers test Use3D first, so
// the search does not start at 0.
void TDXCore::CreateDevice3D() {
    // A minimum of at least 1 ends the loop when the index reaches 0, before the unsigned value
    // could wrap around.
    if (Settings.MinDeviceIndex < 1)
        Settings.MinDeviceIndex = 1;
    Use3D = false;
    do {
        Device.Clear();
        const GUID* device = DeviceClassOf(Settings.DeviceIndex);
        if (device && Main.D3D &&
            Main.D3D->CreateDevice(*device, Main.BackBuffer.Get(), Device.Put()) == 0 && Device)
            Use3D = true;
        else
            Settings.DeviceIndex = uint8_t(Settings.DeviceIndex - 1);
    } while (!Use3D && Settings.DeviceIndex >= Settings.MinDeviceIndex);
    // The description is replaced only when a device exists, so after a failure it still describes
    // the earlier one.
    if (Use3D) {
        std::memset(&DeviceDesc, 0, sizeof(DeviceDesc));
        Device->GetCaps(&DeviceDesc);
    }
}

// A Direct3D 7 device uses the depth buffer its render target has when the device is created, so
// the device is created anew once the depth buffer is attached. A software device needs the depth
// buffer in system memory, a hardware one in video memory. When no depth buffer can be made, or
// the device refuses the one made, the device goes on without.
void TDXCore::CreateZBuffer() {
    Main.ZBuffer.Clear();
    const GUID* device = DeviceClassOf(Settings.DeviceIndex);
    if (!Settings.UseZBuffer || !Device || !device || ZBufferFormat == 0 || ZBufferFormat >= DepthFormatCount)
        return;
    int32_t width = 0, height = 0;
    // The size is taken from the back buffer itself, since a depth buffer has to match its render
    // target.
    GetSurfaceSize(Main.BackBuffer.Get(), width, height);
    DDSURFACEDESC2 desc;
    const TSurfaceOptions memory = Settings.DeviceIndex == 1 ? soSystemMemory : soVideoMemory;
    BuildSurfaceDesc(desc, width, height, TSurfaceOptions(soZBuffer | memory), 0, 0);
    desc.dwFlags |= DDSD_PIXELFORMAT;
    desc.ddpfPixelFormat = DDDepthFormats()[ZBufferFormat];
    // The second call runs only if the first succeeded; after either failure the depth buffer is
    // dropped and the existing device stays in use.
    if (!CheckDXResult("CreateSurface:", Main.DD->CreateSurface(&desc, Main.ZBuffer.Put(), nullptr)) ||
        !CheckDXResult("AddAttachedSurface:", Main.BackBuffer->AddAttachedSurface(Main.ZBuffer.Get()))) {
        Main.ZBuffer.Clear();
        return;
    }
    // Releases the first device, which was created before the depth buffer was attached, to make
    // way for one that uses it.
    Device.Clear();
    if (Main.D3D->CreateDevice(*device, Main.BackBuffer.Get(), Device.Put()) == 0 && Device)
        return;
    // Detached before its release, so that the retry below sees a back buffer without a depth
    // buffer.
    Main.BackBuffer->DeleteAttachedSurface(0, Main.ZBuffer.Get());
    Main.ZBuffer.Clear();
    Device.Clear();
    if (Main.D3D->CreateDevice(*device, Main.BackBuffer.Get(), Device.Put()) != 0 || !Device) {
        Device.Clear();
        // ResizeWindowed does not check the device after this call, so the flag must be cleared
        // here.
        Use3D = false;
    }
}

bool FitModeToClient(HWND wnd, TVidMode& mode) {
    // A complete size is taken as given; if either side is 0, both are replaced by the client
    // area. A minimised window has an empty one and gives false.
    if (mode.Width > 0 && mode.Height > 0)
        return true;
    RECT r{};
    GetClientRect(wnd, &r);
    mode.Width = uint16_t(r.right - r.left);
    mode.Height = uint16_t(r.bottom - r.top);
    return mode.Width > 0 && mode.Height > 0;
}

void FixFullscreenMode(TVidMode& mode, const THardwareCapsDX& caps, bool use3D) {
    // Takes the whole desktop mode, depth included, when either side is missing.
    if (mode.Width == 0 || mode.Height == 0)
        mode = caps.DesktopMode;
    // With unknown render depths the mode's depth is kept. If only 16 and 32 are known, a 24-bit
    // mode becomes 16 while a 32-bit one stays.
    if (use3D && caps.RenderDepths != 0 && !IsRenderDepth(caps.RenderDepths, mode.Bpp))
        mode.Bpp = 16;
}

// Takes the set built by EnumZBufferCallback, where format index i is bit i, and falls back from
// 32 to 24 to 16 bits, never upwards. With formats 2 and 4 available, a request for 32 gives 2. A
// stencil request ignores the bits and accepts only format 3; 0 means none fits.
uint8_t ChooseZBufferFormat(uint8_t available, int32_t bits, bool stencil) {
    const auto has = [available](int index) { return (available & (1u << index)) != 0; };
    if (stencil)
        return has(3) ? 3 : 0;
    uint8_t result = 0;
    if (bits == 32) {
        if (has(1))
            result = 1;
        else
            bits = 24;
    }
    if (bits == 24) {
        if (has(2))
            result = 2;
        else
            bits = 16;
    }
    if (bits == 16 && has(4))
        result = 4;
    return result;
}

// ---------------------------------------------------------------------------------------------
// Capabilities and modes

void TDXCore::QueryCaps(THardwareCapsDX& caps, bool enumerate) {
    // Must be set before the enumeration, whose callback drops modes that do not fit into it. The
    // caller fills DesktopMode beforehand, as the estimate is based on it.
    caps.VidMem = EstimateVidMem(caps.DesktopMode, DDCaps.dwVidMemTotal);
    caps.StretchBlt = HasAllBits(DDCaps.dwCaps, DDCAPS_BLTSTRETCH);
    if (!enumerate || !Main.DD)
        return;
    DDDEVICEIDENTIFIER2 id;
    std::memset(&id, 0, sizeof(id));
    Main.DD->GetDeviceIdentifier(&id, 0);
    // The length is bounded by the array, in case the driver's text fills it without a terminator.
    caps.Description.assign(id.szDescription, strnlen(id.szDescription, sizeof(id.szDescription)));
    // Room for 64 entries; the callback never stores beyond the array.
    if (caps.Modes.size() < 64)
        caps.Modes.resize(64);
    // The callback appends from caps.NumModes onwards, a count this method leaves as the caller
    // set it.
    Main.DD->EnumDisplayModes(0, nullptr, &caps, EnumModesCallback);
}

HRESULT WINAPI EnumModesCallback(LPDDSURFACEDESC2 desc, LPVOID context) {
    auto& caps = *static_cast<THardwareCapsDX*>(context);
    const DWORD width = desc->dwWidth;
    const DWORD height = desc->dwHeight;
    const DWORD bits = desc->ddpfPixelFormat.dwRGBBitCount;
    if (width >= 640 && height >= 480 && bits > 8) {
        const TVidMode mode = MakeVidMode(int32_t(width), int32_t(height), int32_t(bits));
        // Both sides are in kilobytes: 1024 x 768 at 32 bits needs 6144 for two surfaces, so it is
        // listed only with at least 6 MB of estimated memory.
        if (mode.MemKB <= (caps.VidMem >> 10)) {
            // The list is full: stop the enumeration rather than write past it.
            if (caps.NumModes < 0 || size_t(caps.NumModes) >= caps.Modes.size())
                return DDENUMRET_CANCEL;
            caps.Modes[size_t(caps.NumModes)] = mode;
            ++caps.NumModes;
        }
    }
    // Unsuitable modes are passed over and the enumeration goes on; only a mode without a size
    // ends it.
    return (width == 0 || height == 0) ? DDENUMRET_CANCEL : DDENUMRET_OK;
}

HRESULT CALLBACK EnumZBufferCallback(LPDDPIXELFORMAT format, LPVOID context) {
    if (format->dwFlags == 0)
        return D3DENUMRET_CANCEL;
    auto& caps = *static_cast<THardwareCapsDX*>(context);
    const uint8_t index = MatchDepthFormat(*format);
    // Index 0 means no format to ChooseZBufferFormat, so its bit is left unset, and 7 is the
    // highest index the 8-bit set can hold.
    if (index >= 1 && index <= 7)
        caps.ZBufferFormats = uint8_t(caps.ZBufferFormats | (1u << index));
    return D3DENUMRET_OK;
}

// Needs a device made by CreateDevice3D, whose class index and description it reads. Depth formats
// and render depths are added to what caps already holds, while the other fields are overwritten.
void TDXCore::Read3DCaps(THardwareCapsDX& caps) {
    caps.Has3DCaps = true;
    if (const GUID* device = DeviceClassOf(Settings.DeviceIndex); device && Main.D3D)
        Main.D3D->EnumZBufferFormats(*device, EnumZBufferCallback, &caps);
    caps.TextureFormats = GetTextureFormatSet(Device.Get());

    const D3DDEVICEDESC7& d = DeviceDesc;
    // Stored in the form IsRenderDepth reads: 16 bits as bit 0, 24 as bit 8 and 32 as bit 16.
    if (HasAllBits(d.dwDeviceRenderBitDepth, DDBD_16))
        caps.RenderDepths |= 1u << (16 - 16);
    if (HasAllBits(d.dwDeviceRenderBitDepth, DDBD_24))
        caps.RenderDepths |= 1u << (24 - 16);
    if (HasAllBits(d.dwDeviceRenderBitDepth, DDBD_32))
        caps.RenderDepths |= 1u << (32 - 16);
    caps.MaxTextureWidth = d.dwMaxTextureWidth;
    caps.MaxTextureHeight = d.dwMaxTextureHeight;

    const D3DPRIMCAPS& tri = d.dpcTriCaps;
    // The driver reports a restriction to powers of two, so its absence means support; conditional
    // support counts as well.
    caps.NonPow2Textures = !HasAllBits(tri.dwTextureCaps, D3DPTEXTURECAPS_POW2) ||
                           HasAllBits(tri.dwTextureCaps, D3DPTEXTURECAPS_NONPOW2CONDITIONAL);
    const DWORD f = tri.dwTextureFilterCaps;
    caps.AnisoMin = HasAllBits(f, D3DPTFILTERCAPS_MINFANISOTROPIC);
    caps.AnisoMag = HasAllBits(f, D3DPTFILTERCAPS_MAGFANISOTROPIC);
    caps.MaxAnisotropy = uint8_t(d.dwMaxAnisotropy & 0xFF);
    caps.MipMapping = (f & 0x3F) > 2;
    // Tests from the strongest filter down: 3 is anisotropic in either direction, 2 linear with
    // linear mipmaps, 1 linear and 0 none of these.
    if (caps.AnisoMin || caps.AnisoMag)
        caps.BestFilter = 3;
    else if (HasAllBits(f, D3DPTFILTERCAPS_LINEARMIPLINEAR))
        caps.BestFilter = 2;
    else if (HasAllBits(f, D3DPTFILTERCAPS_LINEAR))
        caps.BestFilter = 1;
    else
        caps.BestFilter = 0;

    // Index 1 is the software device, the higher ones run on hardware.
    caps.HardwareDevice = Settings.DeviceIndex > 1;
    caps.HardwareTnL = HasAllBits(d.dwDevCaps, D3DDEVCAPS_HWTRANSFORMANDLIGHT);
    const DWORD r = tri.dwRasterCaps;
    caps.FullSceneAA = HasAllBits(r, D3DPRASTERCAPS_ANTIALIASSORTINDEPENDENT);
    caps.Dither = HasAllBits(r, D3DPRASTERCAPS_DITHER);
    caps.ZBias = HasAllBits(r, D3DPRASTERCAPS_ZBIAS);
    caps.ColorKeyBlend = HasAllBits(tri.dwTextureCaps, D3DPTEXTURECAPS_COLORKEYBLEND);
    caps.SrcBlendCaps = tri.dwSrcBlendCaps;
    caps.DestBlendCaps = tri.dwDestBlendCaps;
}

TVidMode MakeVidMode(int32_t width, int32_t height, int32_t bpp) {
    TVidMode mode;
    MakeVidMode(width, height, bpp, mode);
    return mode;
}

void MakeVidMode(int32_t width, int32_t height, int32_t bpp, TVidMode& mode) {
    mode.Width = uint16_t(width);
    mode.Height = uint16_t(height);
    mode.Bpp = uint16_t(bpp);
    // 32-bit wrap-around as the stored record has always had it.
    const uint32_t bytes = uint32_t(width) * uint32_t(height) * uint32_t(bpp / 8) * 2u;
    // MemKB covers two surfaces, front and back: 800 x 600 at 16 bits gives 800 * 600 * 2 * 2 =
    // 1920000 bytes, stored as 1875. A depth of 0 gives 0.
    mode.MemKB = uint16_t(bytes >> 10);
}

// Searches downwards from start, or from the last mode for -1, and takes -1 as a wildcard for
// width, height or depth. To continue after a hit, pass the index minus 1, but stop after a hit at
// 0, since a start of -1 begins again at the end.
int32_t FindVidMode(const THardwareCapsDX& caps, int32_t width, int32_t height, int32_t bpp,
                    int32_t start) {
    int32_t i = start == -1 ? caps.NumModes - 1 : start;
    // A count loaded from elsewhere may exceed the array; never read past it.
    i = std::min<int64_t>(i, int64_t(caps.Modes.size()) - 1);
    // A negative value other than -1 turns into a huge unsigned number and matches no 16-bit
    // field.
    const auto matches = [](int32_t want, uint16_t have) { return want == -1 || uint32_t(want) == have; };
    for (; i >= 0; --i) {
        const TVidMode& m = caps.Modes[size_t(i)];
        if (matches(width, m.Width) && matches(height, m.Height) && matches(bpp, m.Bpp))
            return i;
    }
    return -1;
}

void GetDesktopMode(TVidMode& mode) {
    HDC dc = GetDC(nullptr);
    const int bits = GetDeviceCaps(dc, BITSPIXEL);
    // The screen's device context is a shared resource and has to be given back.
    ReleaseDC(nullptr, dc);
    MakeVidMode(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), bits, mode);
}

void VidModeToStr(const TVidMode& mode, std::string& text) {
    std::string w, h, b;
    DecimalText(mode.Width, w);
    DecimalText(mode.Height, h);
    DecimalText(mode.Bpp, b);
    // Replaces the previous text with a form like 800 * 600 * 16.
    text = w + " * " + h + " * " + b;
}

std::string VidModeToStr(const TVidMode& mode) {
    std::string text;
    VidModeToStr(mode, text);
    return text;
}

// ---------------------------------------------------------------------------------------------
// Presentation, restore, resize

uint8_t TDXCore::Present() {
    // No surfaces (a failed set-up or resize): there is nothing to show.
    if (!Main.Primary || !Main.BackBuffer)
        return prOk;
    HRESULT hr;
    if (!Settings.Windowed) {
        // Without VSync the flip neither waits for the retrace nor for a busy device; a frame
        // refused for that reason is dropped and still reported as prOk.
        hr = Main.Primary->Flip(Main.BackBuffer.Get(), Settings.VSync ? 0 : DDFLIP_NOVSYNC | DDFLIP_DONOTWAIT);
    } else {
        POINT origin{0, 0};
        ClientToScreen(Wnd, &origin);
        RECT source = Main.WindowRect;
        RECT dest = source;
        // Moves the client rectangle to its screen position: a 640 x 480 client area at (100, 50)
        // gives (100, 50, 740, 530).
        OffsetRect(&dest, origin.x, origin.y);
        // BltFast cannot work with a clipper, so it serves only when neither the clipper nor VSync
        // is wanted.
        if (Settings.UseClipper || Settings.VSync) {
            if (Settings.VSync) {
                DDBLTFX fx;
                InitDXRecord(fx);
                fx.dwDDFX = DDBLTFX_NOTEARING;
                hr = Main.Primary->Blt(&dest, Main.BackBuffer.Get(), &source, DDBLT_DDFX, &fx);
            } else {
                hr = Main.Primary->Blt(&dest, Main.BackBuffer.Get(), &source, 0, nullptr);
            }
        } else {
            hr = Main.Primary->BltFast(DWORD(dest.left), DWORD(dest.top), Main.BackBuffer.Get(), nullptr,
                                       DDBLTFAST_NOCOLORKEY);
        }
    }
    // Only a lost surface leads to recovery; other failures cost a single frame.
    if (hr == DDERR_SURFACELOST)
        return RestoreSurfaces();
    return prOk;
}

uint8_t TDXCore::RestoreSurfaces() {
    if (!Main.DD)
        return prLost;
    const HRESULT hr = Main.DD->TestCooperativeLevel();
    if (hr == 0) {
        // Restoring brings back the surfaces' memory but not their contents, so after prRestored
        // the caller has to fill them again.
        if (Main.DD->RestoreAllSurfaces() == 0)
            return prRestored;
    } else if (!(Settings.Windowed && hr == DDERR_WRONGMODE)) {
        return prLost;
    }
    // Reached when restoring failed, or when a windowed program finds the desktop mode changed,
    // where old surfaces cannot be restored and new ones must be made.
    return Init(Wnd) ? prReinitialized : prLost;
}

bool TDXCore::ResizeWindowed(int32_t width, int32_t height) {
    if (!Ready || !Settings.Windowed)
        return false;
    // A depth of 0 leaves the format open, and a width or height of 0 is replaced by the window's
    // client size.
    TVidMode mode = MakeVidMode(width, height, 0);
    if (!CreateWindowedBackBuffer(mode))
        return false;
    // Stored only after success, so a failed resize leaves the previous mode in the settings.
    Settings.Mode = mode;
    // The old device renders to the replaced back buffer, so it is made anew. CreateZBuffer comes
    // second because it needs a device, and it checks the depth buffer setting itself.
    if (Use3D) {
        CreateDevice3D();
        CreateZBuffer();
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Drawing calls

HRESULT TDXCore::Clear(DWORD flags, DWORD color, int32_t rectCount, D3DRECT* rects) {
    // After a failed resize there is no back buffer until the next resize or set-up.
    if (!Main.BackBuffer)
        return 0;
    // The device clears what the flags select, depth to 1.0 and stencil to 0; the fills below
    // ignore the flags and touch only the colour.
    if (Use3D && Device)
        return Device->Clear(DWORD(rectCount), rects, flags, color, 1.0f, 0);
    if (rectCount > 0 && rects) {
        for (int32_t i = 0; i < rectCount; ++i) {
            RECT r{rects[i].x1, rects[i].y1, rects[i].x2, rects[i].y2};
            const HRESULT hr = FillSurface(Main.BackBuffer.Get(), color, &r);
            // Other failures of a fill are passed over, so the caller sees only the loss it can
            // react to.
            if (hr == DDERR_SURFACELOST)
                return hr;
        }
        return 0;
    }
    const HRESULT hr = FillSurface(Main.BackBuffer.Get(), color, nullptr);
    return hr == DDERR_SURFACELOST ? hr : 0;
}

// Mode 0 copies opaquely, mode 1 leaves out the source's colour key, and higher modes draw
// nothing. BltFast does not clip, so the target rectangle must lie wholly inside the back buffer.
void TDXCore::BlitFast(int32_t x, int32_t y, IDirectDrawSurface7* source, uint8_t mode, RECT* sourceRect) {
    if (!Main.BackBuffer || mode > 1)
        return;
    Main.BackBuffer->BltFast(DWORD(x), DWORD(y), source, sourceRect,
                             mode == 0 ? DDBLTFAST_NOCOLORKEY : DDBLTFAST_SRCCOLORKEY);
}

HRESULT TDXCore::DrawPrimitiveUP(void* vertices, WORD* indices, uint8_t primitiveType, DWORD vertexFormat,
                                 int32_t /*vertexSize*/, int32_t vertexCount, int32_t /*primitiveCount*/,
                                 int32_t indexCount) {
    Check(static_cast<bool>(Device), "DrawPrimitiveUP: Device not created");
    Check(vertices != nullptr, "DrawPrimitiveUP: Invalid vertex pointer");
    const auto type = static_cast<D3DPRIMITIVETYPE>(primitiveType);
    // A positive index count selects the indexed call. Direct3D 7 derives the vertex size from the
    // vertex format and the number of primitives from type and count, so those two arguments are
    // unused.
    if (indexCount > 0) {
        Check(indices != nullptr, "DrawPrimitiveUP: Invalid index pointer");
        return Device->DrawIndexedPrimitive(type, vertexFormat, vertices, DWORD(vertexCount), indices,
                                            DWORD(indexCount), 0);
    }
    return Device->DrawPrimitive(type, vertexFormat, vertices, DWORD(vertexCount), 0);
}

// Works on texture stage 0 only; null unbinds the texture there. Without a 3D device the call does
// nothing.
void TDXCore::SetTexture(IDirectDrawSurface7* texture) {
    if (Use3D && Device)
        Device->SetTexture(0, texture);
}
