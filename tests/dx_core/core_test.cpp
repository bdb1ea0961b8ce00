// The device class on the machine's own DirectDraw: construction, the memory estimate, windowed
// set-up with the defaults and with the application's settings, resize, and the 2D drawing calls
// checked on the back buffer's pixels. Everything here succeeds without a message box.
#include "dx/DX7_Core.h"
#include "dx/DX7_Utils.h"
#include "tests/TestWindows.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

using vxt::PumpMessages;

// A visible popup window whose client area is its whole size.
class CoreWindow : public testing::Test {
  protected:
    void SetUp() override {
        wnd = vxt::OpenPopup("VxCoreTest", "core", 40, 30, 320, 240);
        ASSERT_NE(wnd, nullptr);
        PumpMessages();
        core = std::make_unique<TDXCore>();
        ASSERT_TRUE(core->Ready);
        core->Settings.UseZBuffer = vxt::ZBufferRun();
    }
    void TearDown() override {
        core.reset();
        if (wnd)
            DestroyWindow(wnd);
        PumpMessages();
    }
    void ResizeClient(int w, int h) {
        SetWindowPos(wnd, nullptr, 0, 0, w, h, SWP_NOMOVE | SWP_NOZORDER);
        PumpMessages();
    }
    // Reads the pixel at (x, y) of the back buffer as a raw value of its format, without the bits
    // the format ignores (an X8R8G8B8 fill may set the top byte).
    uint32_t BackPixel(int x, int y) {
        IDirectDrawSurface7* s = core->Main.BackBuffer.Get();
        const uint8_t fmt = GetSurfaceFormat(s);
        const uint8_t bytes = PixelFormats[fmt].BytesPerPixel;
        const DDPIXELFORMAT& pf = DDPixelFormats()[fmt];
        const uint32_t used = pf.dwRBitMask | pf.dwGBitMask | pf.dwBBitMask | pf.dwRGBAlphaBitMask;
        int32_t pitch = 0;
        auto* p = static_cast<const uint8_t*>(LockSurface(s, pitch, lkReadOnly));
        if (!p) {
            ADD_FAILURE() << "back buffer cannot be locked";
            return 0xDEADBEEF;
        }
        uint32_t v = 0;
        std::memcpy(&v, p + y * pitch + x * bytes, bytes);
        UnlockSurface(s);
        return v & used;
    }

    HWND wnd = nullptr;
    std::unique_ptr<TDXCore> core;
};

} // namespace

TEST(CoreConstruction, DefaultsAndDriverCaps) {
    TDXCore core;
    ASSERT_TRUE(core.Main.DD);
    EXPECT_TRUE(core.Ready);
    EXPECT_EQ(core.LastWnd, nullptr);
    EXPECT_FALSE(core.DirectDraw); // handed out by the first successful set-up
    EXPECT_EQ(core.DDCaps.dwSize, 380u);
    const TDXSettings& s = core.Settings;
    EXPECT_EQ(s.DeviceIndex, 3);
    EXPECT_EQ(s.MinDeviceIndex, 0);
    EXPECT_TRUE(s.Windowed);
    EXPECT_FALSE(s.UseClipper);
    EXPECT_FALSE(s.VSync);
    EXPECT_FALSE(s.UseGamma);
    EXPECT_EQ(s.FpsDisplay, 1);
    EXPECT_EQ(s.FpsBlend, 1);
    EXPECT_EQ(s.FpsColor, 0x00FFFFFFu);
    EXPECT_EQ(s.ClearColor, 0x000000FFu);
    EXPECT_FALSE(s.UseZBuffer);
    EXPECT_EQ(s.Mode, TVidMode{});
}

TEST(CoreCaps, VidMemEstimateAddsDesktopAndSaturates) {
    struct Case {
        TVidMode desktop;
        uint32_t driverTotal;
        uint32_t expected;
    };
    const Case cases[] = {
        {MakeVidMode(1024, 768, 32), 32u << 20, 36096u << 10},
        {MakeVidMode(800, 600, 16), 4u << 20, (800u * 600u + 65536u) * 2u + (4u << 20)},
        {MakeVidMode(640, 480, 8), 0, 640u * 480u + 65536u},
        {MakeVidMode(1024, 768, 32), 4291821567u, 0xFFFFFFFFu}, // would wrap to about 3 MB
        {MakeVidMode(65535, 65535, 32), 0, 0xFFFFFFFFu},
    };
    TDXCore core;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << VidModeToStr(c.desktop) << " + " << c.driverTotal);
        core.DDCaps.dwVidMemTotal = c.driverTotal;
        core.DDCaps.dwCaps = DDCAPS_BLTSTRETCH;
        THardwareCapsDX caps;
        caps.DesktopMode = c.desktop;
        core.QueryCaps(caps, false);
        EXPECT_EQ(caps.VidMem, c.expected);
        EXPECT_TRUE(caps.StretchBlt);
        EXPECT_EQ(caps.NumModes, 0); // no enumeration asked for
    }
}

TEST(CoreCaps, StretchBltIsTheDriversStretchBit) {
    struct Case {
        DWORD driverCaps;
        bool stretch;
    } const cases[] = {{0, false}, {DDCAPS_BLTSTRETCH, true}, {~DWORD(DDCAPS_BLTSTRETCH), false}};
    TDXCore core;
    for (const Case& c : cases) {
        core.DDCaps.dwCaps = c.driverCaps;
        THardwareCapsDX caps;
        caps.StretchBlt = !c.stretch;
        core.QueryCaps(caps, false);
        EXPECT_EQ(caps.StretchBlt, c.stretch) << std::hex << c.driverCaps;
    }
}

TEST(CoreCaps, SaturatedEstimateKeepsEveryMode) {
    THardwareCapsDX caps;
    caps.DesktopMode = MakeVidMode(1024, 768, 32);
    caps.Modes.resize(64);
    TDXCore core;
    core.DDCaps.dwVidMemTotal = 4291821567u;
    core.QueryCaps(caps, false);
    DDSURFACEDESC2 d;
    std::memset(&d, 0, sizeof(d));
    d.dwWidth = 1280;
    d.dwHeight = 1024;
    d.ddpfPixelFormat.dwRGBBitCount = 32;
    EXPECT_EQ(EnumModesCallback(&d, &caps), DDENUMRET_OK);
    EXPECT_EQ(caps.NumModes, 1);
}

TEST_F(CoreWindow, WindowedInitWithDefaults) {
    ASSERT_TRUE(core->Init(wnd));
    EXPECT_TRUE(core->Ready);
    EXPECT_EQ(core->Wnd, wnd);
    EXPECT_EQ(core->LastWnd, wnd);
    EXPECT_TRUE(core->LastWindowed);
    EXPECT_EQ(core->Settings.Mode, MakeVidMode(320, 240, 0)); // client size, no depth, no memory
    EXPECT_EQ(core->Main.WindowRect.right, 320);
    EXPECT_EQ(core->Main.WindowRect.bottom, 240);
    int32_t w = 0, h = 0;
    GetSurfaceSize(core->Main.BackBuffer.Get(), w, h);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);
    EXPECT_EQ(core->DirectDraw.Get(), core->Main.DD.Get());
    EXPECT_EQ(core->BackBufferFormat, GetSurfaceFormat(core->Main.BackBuffer.Get()));
    EXPECT_FALSE(core->Main.Clipper);
    // Whatever device the machine offers: the index names it, or 0 in 2D.
    EXPECT_LE(core->Settings.DeviceIndex, 3);
    EXPECT_GE(core->Settings.MinDeviceIndex, core->Settings.DeviceIndex == 0 ? 0 : 1);
    EXPECT_EQ(core->Use3D, static_cast<bool>(core->Device));
    EXPECT_EQ(core->Use3D, core->Settings.DeviceIndex != 0);
    if (core->Use3D) {
        EXPECT_TRUE(core->Caps.Has3DCaps);
    }
    EXPECT_EQ(core->Present(), prOk);
    EXPECT_EQ(core->Clear(D3DCLEAR_TARGET, 0, 0, nullptr), 0);
}

// Settings.UseZBuffer: a depth buffer of the chosen format and the back buffer's size, attached to
// it and used by the device (a depth clear succeeds); a resize makes one of the new size.
TEST_F(CoreWindow, DepthBufferFollowsTheBackBuffer) {
    core->Settings.UseZBuffer = false;
    ASSERT_TRUE(core->Init(wnd));
    if (!core->Use3D) GTEST_SKIP() << "no Direct3D device here";
    EXPECT_FALSE(core->Main.ZBuffer);
    EXPECT_NE(core->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 0, nullptr), 0);

    core->Settings.UseZBuffer = true;
    ASSERT_TRUE(core->Init(wnd));
    ASSERT_TRUE(core->Use3D);
    ASSERT_NE(core->ZBufferFormat, 0) << "the device offers no 16-bit depth format";
    for (int32_t width : {320, 200}) {
        if (width != 320) {
            ASSERT_TRUE(core->ResizeWindowed(width, 100));
        }
        ASSERT_TRUE(core->Main.ZBuffer) << width;
        DDSCAPS2 caps{};
        caps.dwCaps = DDSCAPS_ZBUFFER;
        TComRef<IDirectDrawSurface7> attached;
        ASSERT_EQ(core->Main.BackBuffer->GetAttachedSurface(&caps, attached.Put()), DD_OK) << width;
        EXPECT_EQ(attached.Get(), core->Main.ZBuffer.Get()) << width;
        int32_t bw = 0, bh = 0, zw = 0, zh = 0;
        GetSurfaceSize(core->Main.BackBuffer.Get(), bw, bh);
        GetSurfaceSize(core->Main.ZBuffer.Get(), zw, zh);
        EXPECT_EQ(zw, bw);
        EXPECT_EQ(zh, bh);
        DDSURFACEDESC2 d;
        InitDXRecord(d);
        ASSERT_EQ(core->Main.ZBuffer->GetSurfaceDesc(&d), DD_OK);
        EXPECT_EQ(MatchDepthFormat(d.ddpfPixelFormat), core->ZBufferFormat) << width;
        EXPECT_EQ(core->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 0, nullptr), 0) << width;
        EXPECT_EQ(core->Present(), prOk) << width;
    }
}

TEST_F(CoreWindow, WindowedInitWithApplicationSettings) {
    core->Settings.Windowed = true;
    core->Settings.UseClipper = true;
    core->Settings.ClearColor = 0;
    ASSERT_TRUE(core->Init(wnd));
    EXPECT_TRUE(core->Main.Clipper);
    EXPECT_EQ(core->Present(), prOk);
    // A second set-up keeps the clipper and the DirectDraw object.
    IDirectDrawClipper* clipper = core->Main.Clipper.Get();
    ASSERT_TRUE(core->Init(wnd));
    EXPECT_EQ(core->Main.Clipper.Get(), clipper);
    EXPECT_EQ(core->Present(), prOk);
}

TEST_F(CoreWindow, EmptyClientAreaFailsQuietly) {
    ResizeClient(0, 0);
    EXPECT_FALSE(core->Init(wnd));
    EXPECT_FALSE(core->Ready);
    EXPECT_EQ(core->LastWnd, nullptr);
}

TEST_F(CoreWindow, ResizeWindowedFollowsTheClientArea) {
    core->Settings.DeviceIndex = 0;
    ASSERT_TRUE(core->Init(wnd));
    ResizeClient(400, 300);
    ASSERT_TRUE(core->ResizeWindowed(0, 0));
    EXPECT_EQ(core->Settings.Mode, MakeVidMode(400, 300, 0));
    int32_t w = 0, h = 0;
    GetSurfaceSize(core->Main.BackBuffer.Get(), w, h);
    EXPECT_EQ(w, 400);
    EXPECT_EQ(h, 300);
    EXPECT_EQ(core->Main.WindowRect.right, 400);

    ASSERT_TRUE(core->ResizeWindowed(200, 100)); // an explicit size wins over the client area
    GetSurfaceSize(core->Main.BackBuffer.Get(), w, h);
    EXPECT_EQ(w, 200);
    EXPECT_EQ(h, 100);

    // An empty client area changes nothing.
    IDirectDrawSurface7* before = core->Main.BackBuffer.Get();
    ResizeClient(0, 0);
    EXPECT_FALSE(core->ResizeWindowed(0, 0));
    EXPECT_EQ(core->Main.BackBuffer.Get(), before);
    EXPECT_EQ(core->Settings.Mode, MakeVidMode(200, 100, 0));
}

TEST_F(CoreWindow, ClearIn2DFillsRectanglesWithTheRawValue) {
    core->Settings.DeviceIndex = 0;
    ASSERT_TRUE(core->Init(wnd));
    ASSERT_FALSE(core->Use3D);
    const uint8_t fmt = core->BackBufferFormat;
    ASSERT_NE(fmt, 0);
    const uint32_t raw = ColorToPixel(0x00FF8040, fmt);
    D3DRECT rects[2] = {{10, 10, 20, 20}, {100, 50, 110, 60}};
    EXPECT_EQ(core->Clear(D3DCLEAR_TARGET, raw, 2, rects), 0);
    EXPECT_EQ(BackPixel(10, 10), raw);
    EXPECT_EQ(BackPixel(19, 19), raw);
    EXPECT_EQ(BackPixel(105, 55), raw);
    EXPECT_EQ(BackPixel(20, 20), 0u);   // right and bottom edges are outside
    EXPECT_EQ(BackPixel(50, 30), 0u);   // between the two
    EXPECT_EQ(BackPixel(200, 200), 0u);
    // No rectangles: the whole back buffer. The flags are not looked at in 2D.
    EXPECT_EQ(core->Clear(0, raw, 0, nullptr), 0);
    EXPECT_EQ(BackPixel(200, 200), raw);
    EXPECT_EQ(BackPixel(319, 239), raw);
}

// A positive count without rectangles clears the whole target, in 2D as the device does in 3D.
TEST_F(CoreWindow, ClearWithACountButNoRectanglesClearsEverything) {
    for (uint8_t device : {uint8_t(0), uint8_t(3)}) {
        SCOPED_TRACE(device == 0 ? "2D" : "3D");
        core = std::make_unique<TDXCore>();
        core->Settings.DeviceIndex = device;
        ASSERT_TRUE(core->Init(wnd));
        if (device != 0 && !core->Use3D) continue; // no Direct3D device here
        const uint8_t fmt = core->BackBufferFormat;
        ASSERT_NE(fmt, 0);
        // 2D takes a raw pixel value, the device a colour.
        const uint32_t value = core->Use3D ? 0x00FF8040u : ColorToPixel(0x00FF8040, fmt);
        EXPECT_EQ(core->Clear(D3DCLEAR_TARGET, value, 2, nullptr), 0);
        const uint32_t expected = ColorToPixel(0x00FF8040, fmt);
        EXPECT_EQ(BackPixel(0, 0), expected);
        EXPECT_EQ(BackPixel(160, 120), expected);
        EXPECT_EQ(BackPixel(319, 239), expected);
    }
}

TEST_F(CoreWindow, TextureFormatsAreReadAfreshWithEveryDevice) {
    ASSERT_TRUE(core->Init(wnd));
    if (!core->Use3D) GTEST_SKIP() << "no Direct3D device here";
    const uint16_t offered = GetTextureFormatSet(core->Device.Get());
    EXPECT_EQ(core->Caps.TextureFormats, offered);
    // Every bit the device does not offer, bit 0 (no format) among them, left by an earlier reading:
    // none of them stays.
    core->Caps.TextureFormats = uint16_t(~offered | 1u);
    ASSERT_TRUE(core->Init(wnd));
    EXPECT_EQ(core->Caps.TextureFormats, GetTextureFormatSet(core->Device.Get()));
    EXPECT_EQ(core->Caps.TextureFormats & 1u, 0u);
}

TEST_F(CoreWindow, BlitFastModes) {
    core->Settings.DeviceIndex = 0;
    ASSERT_TRUE(core->Init(wnd));
    const uint32_t white = ColorToPixel(0x00FFFFFF, core->BackBufferFormat);
    TComRef<IDirectDrawSurface7> src;
    ASSERT_EQ(CreateDDSurface(core->Main.DD.Get(), 8, 8, src), 0);
    ASSERT_EQ(FillSurface(src.Get(), white), 0);

    core->BlitFast(0, 0, src.Get(), 2, nullptr); // not a blit mode: nothing drawn
    EXPECT_EQ(BackPixel(0, 0), 0u);
    SetSurfaceColorKey(src.Get(), white);
    core->BlitFast(0, 0, src.Get(), 1, nullptr); // the key colour is skipped
    EXPECT_EQ(BackPixel(0, 0), 0u);
    core->BlitFast(20, 10, src.Get(), 0, nullptr); // plain copy at (x, y)
    EXPECT_EQ(BackPixel(20, 10), white);
    EXPECT_EQ(BackPixel(27, 17), white);
    EXPECT_EQ(BackPixel(28, 10), 0u);
    RECT part{0, 0, 2, 2};
    core->BlitFast(50, 50, src.Get(), 0, &part);
    EXPECT_EQ(BackPixel(51, 51), white);
    EXPECT_EQ(BackPixel(52, 52), 0u);
}

namespace {

struct OtherMode {
    DWORD current[3] = {};
    DWORD found[3] = {};
    bool any = false;
};

HRESULT WINAPI FindOtherMode(LPDDSURFACEDESC2 d, LPVOID context) {
    auto* m = static_cast<OtherMode*>(context);
    const DWORD bpp = d->ddpfPixelFormat.dwRGBBitCount;
    if ((bpp != 16 && bpp != 32) ||
        (d->dwWidth == m->current[0] && d->dwHeight == m->current[1] && bpp == m->current[2]))
        return DDENUMRET_OK;
    m->found[0] = d->dwWidth;
    m->found[1] = d->dwHeight;
    m->found[2] = bpp;
    m->any = true;
    return DDENUMRET_CANCEL;
}

} // namespace

// Another program (here another DirectDraw object at the normal level) changes the desktop's mode
// under a windowed set-up: the next present finds the surfaces in the wrong mode and sets up anew.
TEST_F(CoreWindow, ADesktopModeChangedElsewhereSetsAWindowedCoreUpAnew) {
    ASSERT_TRUE(core->Init(wnd));
    ASSERT_EQ(core->Present(), prOk);
    TComRef<IDirectDraw7> other;
    ASSERT_EQ(DirectDrawCreateEx(nullptr, other.PutVoid(), IID_IDirectDraw7, nullptr), DD_OK);
    ASSERT_EQ(other->SetCooperativeLevel(nullptr, DDSCL_NORMAL), DD_OK);
    DDSURFACEDESC2 desktop;
    InitDXRecord(desktop);
    ASSERT_EQ(other->GetDisplayMode(&desktop), DD_OK);
    OtherMode m;
    m.current[0] = desktop.dwWidth;
    m.current[1] = desktop.dwHeight;
    m.current[2] = desktop.ddpfPixelFormat.dwRGBBitCount;
    ASSERT_EQ(other->EnumDisplayModes(0, nullptr, &m, FindOtherMode), DD_OK);
    if (!m.any)
        GTEST_SKIP() << "the display offers no other mode";
    const HRESULT hr = other->SetDisplayMode(m.found[0], m.found[1], m.found[2], 0, 0);
    if (hr != DD_OK)
        GTEST_SKIP() << "this display cannot change its mode (" << std::hex << hr << ")";
    PumpMessages();
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), int(m.found[0]));
    if (core->Main.Primary->IsLost() == DD_OK && core->Main.DD->TestCooperativeLevel() == DD_OK) {
        // Wine's DirectDraw (8.0, in a virtual desktop where modes can change) neither loses the
        // surfaces nor reports the wrong mode: there is nothing to set up anew.
        other->RestoreDisplayMode();
        PumpMessages();
        GTEST_SKIP() << "this DirectDraw keeps its surfaces when the desktop changes its mode";
    }
    EXPECT_EQ(core->Present(), prReinitialized);
    EXPECT_TRUE(core->Ready);
    EXPECT_EQ(core->Present(), prOk);
    EXPECT_EQ(core->BackBufferFormat, GetSurfaceFormat(core->Main.BackBuffer.Get()));

    ASSERT_EQ(other->RestoreDisplayMode(), DD_OK);
    PumpMessages();
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), int(desktop.dwWidth));
    EXPECT_EQ(core->Present(), prReinitialized);
    EXPECT_EQ(core->Present(), prOk);
}
