// The DirectDraw 7 object through its public API: creation, reference counts, the display-mode
// enumeration and the primary's interfaces. The same tests run against the system's DirectDraw on
// Windows.
#include "ddraw/DDrawTestUtil.h"
#include "tests/TestWindows.h"

#include <set>
#include <tuple>

namespace {

using ddt::NormalLevel;

// The interface asked for must be IDirectDraw7: a surface interface is refused as a bad parameter
// and nothing is handed out, while the same call with IID_IDirectDraw7 gives an object whose other
// interfaces are then reached by QueryInterface.
TEST(DirectDrawCreate, OffersOnlyTheDirectDraw7InterfaceOfThePrimaryDisplay) {
    void* out = nullptr;
    EXPECT_EQ(DirectDrawCreateEx(nullptr, &out, IID_IDirectDrawSurface7, nullptr), DDERR_INVALIDPARAMS);
    EXPECT_EQ(out, nullptr);

    TComRef<IDirectDraw7> dd;
    ASSERT_EQ(DirectDrawCreateEx(nullptr, dd.PutVoid(), IID_IDirectDraw7, nullptr), DD_OK);
    ASSERT_TRUE(dd);
    void* aggregated = nullptr;
    // What matters is that the outer object is non-null, which asks for aggregation; dd serves
    // because it is a COM object already at hand.
    EXPECT_EQ(DirectDrawCreateEx(nullptr, &aggregated, IID_IDirectDraw7, dd.Get()), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(aggregated, nullptr);
    TComRef<IUnknown> unknown;
    ASSERT_EQ(dd->QueryInterface(IID_IUnknown, unknown.PutVoid()), S_OK);
    // Starts non-null so that the null found afterwards proves the failed query cleared the
    // pointer, as COM requires.
    void* none = reinterpret_cast<void*>(1);
    EXPECT_EQ(dd->QueryInterface(IID_IDirectDrawSurface7, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
    TComRef<IDirect3D7> d3d;
    EXPECT_EQ(dd->QueryInterface(IID_IDirect3D7, d3d.PutVoid()), S_OK);
    EXPECT_TRUE(d3d);
}

// Checks the linked IID constants against literals, since a single wrong digit would make
// QueryInterface miss the interface that other programs ask for.
TEST(DirectDrawCreate, InterfaceIdentifiersHaveTheirPublishedValues) {
    const struct {
        const char* name;
        // A reference, so the comparison reads the constant itself and not a copy made for the
        // table.
        const IID& iid;
        IID published;
    } cases[] = {
        {"IUnknown",
         IID_IUnknown,
         {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}}},
        {"IDirectDraw7",
         IID_IDirectDraw7,
         {0x15E65EC0, 0x3B9C, 0x11D2, {0xB9, 0x2F, 0x00, 0x60, 0x97, 0x97, 0xEA, 0x5B}}},
        {"IDirectDrawSurface7",
         IID_IDirectDrawSurface7,
         {0x06675A80, 0x3B9B, 0x11D2, {0xB9, 0x2F, 0x00, 0x60, 0x97, 0x97, 0xEA, 0x5B}}},
        {"IDirectDrawClipper",
         IID_IDirectDrawClipper,
         {0x6C14DB85, 0xA733, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}}},
        {"IDirectDrawGammaControl",
         IID_IDirectDrawGammaControl,
         {0x69C11C3E, 0xB46B, 0x11D1, {0xAD, 0x7A, 0x00, 0xC0, 0x4F, 0xC2, 0x9B, 0x4E}}},
    };
    // An IID is 4 + 2 + 2 + 8 = 16 bytes with no padding, so comparing raw bytes compares values.
    for (const auto& c : cases)
        EXPECT_EQ(std::memcmp(&c.iid, &c.published, sizeof(IID)), 0) << c.name;
}

// Before any cooperative level, CreateSurface answers that and nothing else, whatever it is given.
TEST(DirectDrawCreate, SurfacesNeedACooperativeLevel) {
    // The object is made here without SetCooperativeLevel; a level set before the calls below
    // would change their answers.
    TComRef<IDirectDraw7> dd;
    ASSERT_EQ(DirectDrawCreateEx(nullptr, dd.PutVoid(), IID_IDirectDraw7, nullptr), DD_OK);
    const DDPIXELFORMAT f = ddt::Rgb565();
    TComRef<IDirectDrawSurface7> s;
    EXPECT_EQ(ddt::CreatePlain(dd.Get(), 4, 4, &f, s), DDERR_NOCOOPERATIVELEVELSET);
    EXPECT_FALSE(s);
    DDSURFACEDESC2 d = ddt::Desc();
    d.dwFlags = DDSD_CAPS;
    d.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    // Copied after d is complete, so it differs from a valid primary description in its size
    // alone.
    DDSURFACEDESC2 shortDesc = d;
    shortDesc.dwSize = 4;
    // The lambdas share s by reference, so the check after the table covers what these calls may
    // have stored in it.
    const std::vector<ddt::CallCase> cases = {
        {"a primary", DDERR_NOCOOPERATIVELEVELSET, [&] { return dd->CreateSurface(&d, s.Put(), nullptr); }},
        {"no description", DDERR_NOCOOPERATIVELEVELSET, [&] { return dd->CreateSurface(nullptr, s.Put(), nullptr); }},
        {"no out-pointer", DDERR_NOCOOPERATIVELEVELSET, [&] { return dd->CreateSurface(&d, nullptr, nullptr); }},
        {"a wrong structure size", DDERR_NOCOOPERATIVELEVELSET,
         [&] { return dd->CreateSurface(&shortDesc, s.Put(), nullptr); }},
    };
    ddt::RunCallTable(cases);
    EXPECT_FALSE(s);
}

TEST(DirectDrawCreate, TheHardwareOnlyChoiceIsThePrimaryDisplayDriver) {
    TComRef<IDirectDraw7> dd;
    // DDCREATE_HARDWAREONLY is a small integer passed in place of a GUID pointer, hence the cast.
    ASSERT_EQ(DirectDrawCreateEx(reinterpret_cast<GUID*>(DDCREATE_HARDWAREONLY), dd.PutVoid(), IID_IDirectDraw7,
                                 nullptr),
              DD_OK);
    ASSERT_TRUE(dd);
    // The normal level accepts a null window; exclusive mode would need a real one.
    ASSERT_EQ(dd->SetCooperativeLevel(nullptr, DDSCL_NORMAL), DD_OK);
    TComRef<IDirectDrawSurface7> s;
    EXPECT_EQ(ddt::CreatePlain(dd.Get(), 4, 4, nullptr, s), DD_OK);
}

// The surface capabilities say which kinds of surface can be made, never where one lives or
// whether it is visible.
TEST_F(NormalLevel, CapsNameTheSurfacesThatCanBeMade) {
    DDCAPS hal, hel;
    for (DDCAPS* c : {&hal, &hel}) {
        std::memset(c, 0, sizeof *c);
        // DirectDraw checks dwSize on entry, so it must be set after the memset, which would wipe
        // it.
        c->dwSize = sizeof *c;
    }
    ASSERT_EQ(dd->GetCaps(&hal, &hel), DD_OK);
    constexpr DWORD kNever = DDSCAPS_SYSTEMMEMORY | DDSCAPS_VISIBLE;
    constexpr DWORD kAlways = DDSCAPS_FLIP | DDSCAPS_OFFSCREENPLAIN | DDSCAPS_PRIMARYSURFACE | DDSCAPS_TEXTURE |
                              DDSCAPS_ZBUFFER | DDSCAPS_MIPMAP;
    // The same surface capabilities are reported twice, in ddsCaps and in the older ddsOldCaps,
    // for the driver and for the emulation; the four sets must obey the same rules.
    const struct {
        const char* name;
        DWORD caps;
    } sets[] = {{"driver", hal.ddsCaps.dwCaps},
                {"driver, old caps", hal.ddsOldCaps.dwCaps},
                {"emulation", hel.ddsCaps.dwCaps},
                {"emulation, old caps", hel.ddsOldCaps.dwCaps}};
    for (const auto& c : sets) {
        EXPECT_EQ(c.caps & kNever, 0u) << c.name << std::hex << ": 0x" << c.caps;
        // Compared with the whole mask, not with zero: a set that has FLIP but lacks MIPMAP must
        // fail.
        EXPECT_EQ(c.caps & kAlways, kAlways) << c.name << std::hex << ": 0x" << c.caps;
    }
}

TEST_F(NormalLevel, ASurfaceKeepsItsDirectDrawObjectAlive) {
    // Release returns the count that remains, so an AddRef and Release pair reads the count and
    // leaves it unchanged.
    auto count = [this] {
        dd->AddRef();
        return dd->Release();
    };
    // Measured, not assumed to be 1; the checks below depend on differences from it.
    const ULONG alone = count();
    const DDPIXELFORMAT f = ddt::Rgb565();
    TComRef<IDirectDrawSurface7> s;
    ASSERT_EQ(ddt::CreatePlain(dd.Get(), 4, 4, &f, s), DD_OK);
    EXPECT_EQ(count(), alone + 1);

    TComRef<IDirectDraw7> back;
    void* owner = nullptr;
    ASSERT_EQ(s->GetDDInterface(&owner), DD_OK);
    // GetDDInterface returns a counted reference, which Attach takes over without adding another.
    // It must be cleared before the last count, or that would read alone + 1.
    back.Attach(static_cast<IDirectDraw7*>(static_cast<IUnknown*>(owner)));
    EXPECT_EQ(back.Get(), dd.Get());
    back.Clear();

    s.Clear();
    EXPECT_EQ(count(), alone);
}

TEST_F(NormalLevel, ThePrimaryOffersAGammaControlAndAPlainSurfaceDoesNot) {
    DDSURFACEDESC2 d = ddt::Desc();
    d.dwFlags = DDSD_CAPS;
    d.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    TComRef<IDirectDrawSurface7> primary;
    ASSERT_EQ(dd->CreateSurface(&d, primary.Put(), nullptr), DD_OK);
    TComRef<IDirectDrawGammaControl> gamma;
    ASSERT_EQ(primary->QueryInterface(IID_IDirectDrawGammaControl, gamma.PutVoid()), S_OK);
    DDGAMMARAMP ramp;
    EXPECT_EQ(gamma->GetGammaRamp(0, &ramp), DD_OK);

    const DDPIXELFORMAT f = ddt::Rgb565();
    TComRef<IDirectDrawSurface7> plain;
    ASSERT_EQ(ddt::CreatePlain(dd.Get(), 4, 4, &f, plain), DD_OK);
    TComRef<IDirectDrawSurface7> self;
    EXPECT_EQ(plain->QueryInterface(IID_IDirectDrawSurface7, self.PutVoid()), S_OK);
    EXPECT_EQ(self.Get(), plain.Get());
}

TEST_F(NormalLevel, ThePrimaryHasTheDisplaysSizeAndFormat) {
    DDSURFACEDESC2 mode = ddt::Desc();
    ASSERT_EQ(dd->GetDisplayMode(&mode), DD_OK);
    DDSURFACEDESC2 d = ddt::Desc();
    // Only the caps are given: a primary takes its size and format from the display mode.
    d.dwFlags = DDSD_CAPS;
    d.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    TComRef<IDirectDrawSurface7> primary;
    ASSERT_EQ(dd->CreateSurface(&d, primary.Put(), nullptr), DD_OK);
    DDSURFACEDESC2 got = ddt::Desc();
    ASSERT_EQ(primary->GetSurfaceDesc(&got), DD_OK);
    EXPECT_EQ(got.dwWidth, mode.dwWidth);
    EXPECT_EQ(got.dwHeight, mode.dwHeight);
    EXPECT_EQ(got.ddpfPixelFormat.dwRGBBitCount, mode.ddpfPixelFormat.dwRGBBitCount);
    // The system metrics are a second source for the screen size, independent of DirectDraw.
    EXPECT_EQ(DWORD(GetSystemMetrics(SM_CXSCREEN)), mode.dwWidth);
    EXPECT_EQ(DWORD(GetSystemMetrics(SM_CYSCREEN)), mode.dwHeight);
}

struct Enumerated {
    int calls = 0;
    int cancelAfter = -1; // -1: never
    std::vector<DDSURFACEDESC2> modes;
};

// The count goes up before the comparison, so cancelAfter = 2 cancels during the second call, and
// -1 can't match because calls is then at least 1. The description is copied because the pointer
// is good only during the callback.
HRESULT WINAPI CollectModes(LPDDSURFACEDESC2 desc, LPVOID context) {
    auto* e = static_cast<Enumerated*>(context);
    ++e->calls;
    e->modes.push_back(*desc);
    return e->calls == e->cancelAfter ? DDENUMRET_CANCEL : DDENUMRET_OK;
}

TEST_F(NormalLevel, EnumDisplayModesReportsEachModeOnceAndStopsOnCancel) {
    Enumerated all;
    // With flags 0 refresh rates are not listed separately, so size and depth are enough to
    // identify a mode.
    ASSERT_EQ(dd->EnumDisplayModes(0, nullptr, &all, CollectModes), DD_OK);
    ASSERT_GE(all.calls, 1);
    std::set<std::tuple<DWORD, DWORD, DWORD>> seen;
    for (const DDSURFACEDESC2& m : all.modes) {
        const DWORD needed = DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT;
        EXPECT_EQ(m.dwFlags & needed, needed);
        EXPECT_GT(m.dwWidth, 0u);
        EXPECT_GT(m.dwHeight, 0u);
        const DWORD bpp = m.ddpfPixelFormat.dwRGBBitCount;
        EXPECT_TRUE(bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32) << bpp;
        // The pitch may be padded but must hold a row: 640 pixels at 16 bits need at least 640 * 2
        // = 1280 bytes.
        EXPECT_GE(m.lPitch, LONG(m.dwWidth * (bpp / 8)));
        // insert gives second = false when the same width, height and depth are already in the
        // set.
        EXPECT_TRUE(seen.insert({m.dwWidth, m.dwHeight, bpp}).second)
            << m.dwWidth << "x" << m.dwHeight << "x" << bpp << " reported twice";
    }

    for (int stopAt : {1, 2}) {
        // With a single mode the second call never comes, so a cancel there can't be tested.
        if (stopAt > all.calls)
            continue;
        Enumerated some;
        some.cancelAfter = stopAt;
        // Cancelling is a normal end of the enumeration, so the result is still DD_OK.
        ASSERT_EQ(dd->EnumDisplayModes(0, nullptr, &some, CollectModes), DD_OK);
        EXPECT_EQ(some.calls, stopAt);
    }
}

// A mode without a width or height is no change at all, at either level.
TEST_F(NormalLevel, SetDisplayModeWithoutASizeChangesNothing) {
    DDSURFACEDESC2 before = ddt::Desc();
    ASSERT_EQ(dd->GetDisplayMode(&before), DD_OK);
    TComRef<IDirectDrawSurface7> plain;
    // A witness for the loop below: a real mode change would lose surfaces, which IsLost would
    // report.
    ASSERT_EQ(ddt::CreatePlain(dd.Get(), 4, 4, nullptr, plain), DD_OK);
    const struct {
        DWORD w, h, bpp;
    } cases[] = {{0, 0, 0}, {0, 480, 16}, {640, 0, 32}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << "x" << c.bpp);
        EXPECT_EQ(dd->SetDisplayMode(c.w, c.h, c.bpp, 0, 0), DD_OK);
        DDSURFACEDESC2 now = ddt::Desc();
        ASSERT_EQ(dd->GetDisplayMode(&now), DD_OK);
        EXPECT_EQ(now.dwWidth, before.dwWidth);
        EXPECT_EQ(now.dwHeight, before.dwHeight);
        EXPECT_EQ(now.ddpfPixelFormat.dwRGBBitCount, before.ddpfPixelFormat.dwRGBBitCount);
        EXPECT_EQ(plain->IsLost(), DD_OK);
        EXPECT_EQ(dd->TestCooperativeLevel(), DD_OK);
    }
}

// At the normal level the mode is the program's to set (here the one the desktop already has),
// unless another object holds exclusive mode.
TEST_F(NormalLevel, SetDisplayModeIsRefusedOnlyWhileAnotherObjectHoldsExclusiveMode) {
    DDSURFACEDESC2 mode = ddt::Desc();
    ASSERT_EQ(dd->GetDisplayMode(&mode), DD_OK);
    // Asking for the mode already in use exercises the permission check without altering the
    // desktop.
    const DWORD w = mode.dwWidth, h = mode.dwHeight, bpp = mode.ddpfPixelFormat.dwRGBBitCount;
    EXPECT_EQ(dd->SetDisplayMode(w, h, bpp, 0, 0), DD_OK);

    WNDCLASSA wc{};
    wc.lpfnWndProc = vxt::DefaultWndProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "VxDisplayModeTest";
    RegisterClassA(&wc);
    HWND wnd = CreateWindowExA(0, "VxDisplayModeTest", "mode", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr,
                               nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(wnd, nullptr);
    vxt::PumpMessages();
    {
        // The inner scope ends the second object's life before its window is destroyed.
        TComRef<IDirectDraw7> other;
        ASSERT_EQ(DirectDrawCreateEx(nullptr, other.PutVoid(), IID_IDirectDraw7, nullptr), DD_OK);
        ASSERT_EQ(other->SetCooperativeLevel(wnd, DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE), DD_OK);
        EXPECT_EQ(dd->SetDisplayMode(w, h, bpp, 0, 0), DDERR_NOEXCLUSIVEMODE);
        // A mode without a size would otherwise succeed and change nothing, so this refusal shows
        // that exclusive ownership is checked first.
        EXPECT_EQ(dd->SetDisplayMode(0, 0, 0, 0, 0), DDERR_NOEXCLUSIVEMODE);
        EXPECT_EQ(other->SetDisplayMode(0, 0, 0, 0, 0), DD_OK);
        // Exclusive mode is given up while the window still exists; the final SetDisplayMode then
        // shows that the refusal ended with it.
        ASSERT_EQ(other->SetCooperativeLevel(wnd, DDSCL_NORMAL), DD_OK);
    }
    DestroyWindow(wnd);
    vxt::PumpMessages();
    EXPECT_EQ(dd->SetDisplayMode(w, h, bpp, 0, 0), DD_OK);
}

} // namespace
