// What CreateSurface refuses and accepts, flipping chains and Flip's refusals, and the answers of
// calls made before any cooperative level, through the public API. Every refused creation hands
// out nothing. The same tests run against the system's DirectDraw on Windows.
#include "ddraw/DDrawTestUtil.h"
#include "tests/TestWindows.h"

namespace {

using Case = ddt::CallCase;

class Creation : public ::testing::Test {
  protected:
    HWND wnd = nullptr;
    TComRef<IDirectDraw7> dd;

    void SetUp() override {
        wnd = vxt::OpenPopup("VxCreationTest", "creation", 60, 50, 240, 160);
        ASSERT_NE(wnd, nullptr);
        ASSERT_EQ(DirectDrawCreateEx(nullptr, dd.PutVoid(), IID_IDirectDraw7, nullptr), DD_OK);
    }
    void TearDown() override {
        if (dd)
            dd->SetCooperativeLevel(wnd, DDSCL_NORMAL);
        dd.Clear();
        DestroyWindow(wnd);
        vxt::PumpMessages();
    }
    void Level(DWORD flags) {
        ASSERT_EQ(dd->SetCooperativeLevel(wnd, flags), DD_OK);
        vxt::PumpMessages();
    }
    // Creates from caps, a back-buffer count (0: none given) and, unless a primary, 32 x 16 pixels;
    // a refusal must leave the out-pointer null.
    HRESULT Create(DWORD caps, DWORD backBuffers, TComRef<IDirectDrawSurface7>& out, DWORD caps2 = 0) {
        DDSURFACEDESC2 d = ddt::Desc();
        d.dwFlags = DDSD_CAPS;
        d.ddsCaps.dwCaps = caps;
        d.ddsCaps.dwCaps2 = caps2;
        if (backBuffers) {
            d.dwFlags |= DDSD_BACKBUFFERCOUNT;
            d.dwBackBufferCount = backBuffers;
        }
        if (!(caps & DDSCAPS_PRIMARYSURFACE)) {
            d.dwFlags |= DDSD_WIDTH | DDSD_HEIGHT;
            d.dwWidth = 32;
            d.dwHeight = 16;
        }
        const HRESULT hr = dd->CreateSurface(&d, out.Put(), nullptr);
        EXPECT_TRUE(hr == DD_OK || !out) << "a refused creation handed out a surface";
        return hr;
    }
};

struct CapsCase {
    const char* name;
    DWORD caps;
    DWORD backBuffers;
    HRESULT expected;
};

constexpr DWORD kPrimary = DDSCAPS_PRIMARYSURFACE;
constexpr DWORD kChain = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;

TEST_F(Creation, PrimariesTakeTheCapsTheirLevelAllows) {
    Level(DDSCL_NORMAL);
    const std::vector<CapsCase> normal = {
        {"primary", kPrimary, 0, DD_OK},
        {"primary naming its front buffer", kPrimary | DDSCAPS_FRONTBUFFER, 0, DDERR_INVALIDCAPS},
        {"primary naming a back buffer", kPrimary | DDSCAPS_BACKBUFFER, 0, DDERR_INVALIDCAPS},
        {"primary with FLIP alone", kPrimary | DDSCAPS_FLIP, 0, DDERR_INVALIDCAPS},
        {"primary with COMPLEX alone", kPrimary | DDSCAPS_COMPLEX, 0, DDERR_INVALIDCAPS},
        {"chain without a back-buffer count", kChain, 0, DDERR_INVALIDCAPS},
        {"chain at the normal level", kChain, 1, DDERR_NOEXCLUSIVEMODE},
    };
    for (const CapsCase& c : normal) {
        TComRef<IDirectDrawSurface7> s;
        EXPECT_EQ(Create(c.caps, c.backBuffers, s), c.expected) << c.name;
    }

    Level(DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN);
    const std::vector<CapsCase> exclusive = {
        {"chain without a back-buffer count", kChain, 0, DDERR_INVALIDCAPS},
        {"FLIP with a count but no COMPLEX", kPrimary | DDSCAPS_FLIP, 1, DDERR_INVALIDCAPS},
        {"COMPLEX with a count but no FLIP", kPrimary | DDSCAPS_COMPLEX, 1, DDERR_INVALIDCAPS},
        {"chain naming its front buffer", kChain | DDSCAPS_FRONTBUFFER, 1, DDERR_INVALIDCAPS},
        {"chain naming its back buffer", kChain | DDSCAPS_BACKBUFFER, 1, DDERR_INVALIDCAPS},
        {"chain", kChain, 1, DD_OK},
    };
    for (const CapsCase& c : exclusive) {
        TComRef<IDirectDrawSurface7> s;
        EXPECT_EQ(Create(c.caps, c.backBuffers, s), c.expected) << c.name;
    }
}

// Off-screen surfaces flip too: the chain is made with its front and back buffer, and Flip takes
// only a member of the chain other than the front buffer as its target.
TEST_F(Creation, OffscreenFlipChainsAreMadeAndFlipRefusesStrangers) {
    Level(DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN);
    TComRef<IDirectDrawSurface7> primary, offscreen, stranger;
    ASSERT_EQ(Create(kChain, 1, primary), DD_OK);
    ASSERT_EQ(Create(DDSCAPS_OFFSCREENPLAIN | DDSCAPS_FLIP | DDSCAPS_COMPLEX, 1, offscreen), DD_OK);
    ASSERT_EQ(Create(DDSCAPS_OFFSCREENPLAIN, 0, stranger), DD_OK);

    DDSURFACEDESC2 d = ddt::Desc();
    ASSERT_EQ(offscreen->GetSurfaceDesc(&d), DD_OK);
    EXPECT_NE(d.dwFlags & DDSD_BACKBUFFERCOUNT, 0u);
    EXPECT_EQ(d.dwBackBufferCount, 1u);
    const DWORD front = DDSCAPS_FRONTBUFFER | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_OFFSCREENPLAIN;
    EXPECT_EQ(d.ddsCaps.dwCaps & front, front);
    DDSCAPS2 backCaps{DDSCAPS_BACKBUFFER, 0, 0, 0};
    TComRef<IDirectDrawSurface7> back, primaryBack;
    ASSERT_EQ(offscreen->GetAttachedSurface(&backCaps, back.Put()), DD_OK);
    ASSERT_EQ(primary->GetAttachedSurface(&backCaps, primaryBack.Put()), DD_OK);

    ASSERT_EQ(ddt::FillRaw(offscreen.Get(), nullptr, 1), DD_OK);
    ASSERT_EQ(ddt::FillRaw(back.Get(), nullptr, 2), DD_OK);
    ASSERT_EQ(offscreen->Flip(nullptr, DDFLIP_WAIT), DD_OK);
    // In the display's format: an X byte is the driver's to fill.
    EXPECT_EQ(ddt::ReadPixels(offscreen.Get()).front() & 0xFFFFFF, 2u);
    EXPECT_EQ(ddt::ReadPixels(back.Get()).front() & 0xFFFFFF, 1u);

    const std::vector<Case> cases = {
        {"flip to the front buffer itself", DDERR_NOTFLIPPABLE,
         [&] { return primary->Flip(primary.Get(), DDFLIP_WAIT); }},
        {"flip to a surface of no chain", DDERR_NOTFLIPPABLE,
         [&] { return primary->Flip(stranger.Get(), DDFLIP_WAIT); }},
        {"flip to the back buffer of another chain", DDERR_NOTFLIPPABLE,
         [&] { return primary->Flip(back.Get(), DDFLIP_WAIT); }},
        {"off-screen flip to its front buffer", DDERR_NOTFLIPPABLE,
         [&] { return offscreen->Flip(offscreen.Get(), DDFLIP_WAIT); }},
        {"flip of a surface of no chain", DDERR_NOTFLIPPABLE, [&] { return stranger->Flip(nullptr, DDFLIP_WAIT); }},
        {"flip to its own back buffer", DD_OK, [&] { return primary->Flip(primaryBack.Get(), DDFLIP_WAIT); }},
    };
    ddt::RunCallTable(cases);
}

// Managed memory is for textures, and it is the one memory: naming another one beside it, or
// asking it for anything but a texture, is refused.
TEST_F(Creation, TextureManagementIsForTexturesWithoutAMemory) {
    Level(DDSCL_NORMAL);
    const struct {
        const char* name;
        DWORD caps;
        DWORD caps2;
        HRESULT expected;
    } cases[] = {
        {"managed texture", DDSCAPS_TEXTURE, DDSCAPS2_TEXTUREMANAGE, DD_OK},
        {"managed texture in system memory", DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY, DDSCAPS2_TEXTUREMANAGE,
         DDERR_INVALIDCAPS},
        {"managed texture in video memory", DDSCAPS_TEXTURE | DDSCAPS_VIDEOMEMORY, DDSCAPS2_TEXTUREMANAGE,
         DDERR_INVALIDCAPS},
        {"managed off-screen surface", DDSCAPS_OFFSCREENPLAIN, DDSCAPS2_TEXTUREMANAGE, DDERR_INVALIDCAPS},
        {"managed primary", kPrimary, DDSCAPS2_TEXTUREMANAGE, DDERR_INVALIDCAPS},
        {"managed system memory", DDSCAPS_SYSTEMMEMORY, DDSCAPS2_TEXTUREMANAGE, DDERR_INVALIDCAPS},
    };
    for (const auto& c : cases) {
        TComRef<IDirectDrawSurface7> s;
        EXPECT_EQ(Create(c.caps, 0, s, c.caps2), c.expected) << c.name;
        if (s) { // where the system keeps its copy is its own business
            DDSCAPS2 got{};
            ASSERT_EQ(s->GetCaps(&got), DD_OK);
            EXPECT_NE(got.dwCaps2 & DDSCAPS2_TEXTUREMANAGE, 0u) << c.name;
        }
    }
}

} // namespace

namespace {

// A texture of palette indices cannot be in display memory; asked for without a memory it is put
// in system memory. An offscreen plain surface of palette indices can.
TEST_F(Creation, PalettisedTexturesLiveInSystemMemory) {
    Level(DDSCL_NORMAL);
    const struct {
        const char* name;
        DWORD caps;
        HRESULT expected;
        DWORD memory; // where it went
    } cases[] = {
        {"in video memory", DDSCAPS_TEXTURE | DDSCAPS_VIDEOMEMORY, DDERR_INVALIDPARAMS, 0},
        {"without a memory", DDSCAPS_TEXTURE, DD_OK, DDSCAPS_SYSTEMMEMORY},
        {"in system memory", DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY, DD_OK, DDSCAPS_SYSTEMMEMORY},
        // Offscreen plain surfaces of palette indices may be in display memory.
        {"plain in video memory", DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY, DD_OK, DDSCAPS_VIDEOMEMORY},
        {"plain without a memory", DDSCAPS_OFFSCREENPLAIN, DD_OK, DDSCAPS_VIDEOMEMORY},
    };
    const DDPIXELFORMAT p8 = ddt::Palette8();
    for (const auto& c : cases) {
        TComRef<IDirectDrawSurface7> s;
        EXPECT_EQ(ddt::CreatePlain(dd.Get(), 8, 8, &p8, s, c.caps), c.expected) << c.name;
        EXPECT_EQ(bool(s), c.expected == DD_OK) << c.name;
        if (!s)
            continue;
        DDSCAPS2 got{};
        ASSERT_EQ(s->GetCaps(&got), DD_OK);
        EXPECT_EQ(got.dwCaps & (DDSCAPS_SYSTEMMEMORY | DDSCAPS_VIDEOMEMORY), c.memory) << c.name;
    }
}

// A pitch alone is DirectDraw's to choose; with the caller's own memory it must be a whole number of
// DWORDs that holds a row, in system memory, and the surface then is that memory.
TEST_F(Creation, ThePitchOfTheCallersMemoryIsChecked) {
    Level(DDSCL_NORMAL);
    alignas(8) static uint8_t memory[64 * 0x100];
    const struct {
        const char* name;
        DWORD caps;
        DWORD flags;
        LONG pitch;
        HRESULT expected;
    } cases[] = {
        {"a pitch without memory", DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY, DDSD_PITCH, 0xF8, DD_OK},
        {"memory without a pitch", DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY, DDSD_LPSURFACE, 0,
         DDERR_INVALIDPARAMS},
        {"a pitch of no whole DWORDs", DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY, DDSD_LPSURFACE | DDSD_PITCH,
         0xFE, DDERR_INVALIDPARAMS},
        {"a pitch shorter than a row", DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY, DDSD_LPSURFACE | DDSD_PITCH,
         0xF8, DDERR_INVALIDPARAMS},
        {"video memory", DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY, DDSD_LPSURFACE | DDSD_PITCH, 0x100,
         DDERR_INVALIDCAPS},
        {"no memory named", DDSCAPS_OFFSCREENPLAIN, DDSD_LPSURFACE | DDSD_PITCH, 0x100, DDERR_INVALIDCAPS},
        {"a row exactly", DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY, DDSD_LPSURFACE | DDSD_PITCH, 0xFC, DD_OK},
        {"a longer pitch", DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY, DDSD_LPSURFACE | DDSD_PITCH, 0x100, DD_OK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::memset(memory, 0, sizeof memory);
        DDSURFACEDESC2 d = ddt::Desc();
        d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT | c.flags;
        d.ddsCaps.dwCaps = c.caps;
        d.dwWidth = 63; // 0xFC bytes a row
        d.dwHeight = 63;
        d.ddpfPixelFormat = ddt::Xrgb8888();
        d.lPitch = c.pitch;
        d.lpSurface = memory;
        TComRef<IDirectDrawSurface7> s;
        EXPECT_EQ(dd->CreateSurface(&d, s.Put(), nullptr), c.expected);
        EXPECT_EQ(bool(s), c.expected == DD_OK);
        if (!s)
            continue;
        DDSURFACEDESC2 got = ddt::Desc();
        ASSERT_EQ(s->GetSurfaceDesc(&got), DD_OK);
        ASSERT_EQ(ddt::FillRaw(s.Get(), nullptr, 0x00123456), DD_OK);
        uint32_t last = 0;
        std::memcpy(&last, memory + 62 * size_t(c.pitch) + 62 * 4, 4);
        if (c.flags & DDSD_LPSURFACE) {
            EXPECT_EQ(got.lPitch, c.pitch);
            EXPECT_EQ(last, 0x00123456u) << "the surface is the caller's memory";
        } else {
            EXPECT_GE(got.lPitch, 0xFC);
            EXPECT_EQ(last, 0u) << "the surface is DirectDraw's memory";
        }
    }
}

// The caller's memory is the caller's to write at any time, without a lock: a fill writes it again
// whatever it filled before, and a blit from it copies what it holds now.
TEST_F(Creation, FillsAndCopiesOfTheCallersMemoryTakeWhatItHoldsNow) {
    Level(DDSCL_NORMAL);
    std::vector<uint32_t> memory(8 * 8, 0);
    DDSURFACEDESC2 d = ddt::Desc();
    d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT | DDSD_LPSURFACE | DDSD_PITCH;
    d.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
    d.dwWidth = d.dwHeight = 8;
    d.ddpfPixelFormat = ddt::Xrgb8888();
    d.lPitch = 8 * 4;
    d.lpSurface = memory.data();
    TComRef<IDirectDrawSurface7> s, copy;
    ASSERT_EQ(dd->CreateSurface(&d, s.Put(), nullptr), DD_OK);
    const DDPIXELFORMAT xrgb = ddt::Xrgb8888();
    ASSERT_EQ(ddt::CreatePlain(dd.Get(), 8, 8, &xrgb, copy), DD_OK);
    ASSERT_EQ(ddt::FillRaw(s.Get(), nullptr, 0x00FFFFFF), DD_OK);
    for (uint32_t& m : memory)
        m = 0x00FF0000; // red, straight into the memory
    ASSERT_EQ(copy->Blt(nullptr, s.Get(), nullptr, DDBLT_WAIT, nullptr), DD_OK);
    std::vector<uint32_t> px = ddt::ReadPixels(copy.Get());
    ASSERT_EQ(px.size(), 64u);
    EXPECT_EQ(px[27] & 0xFFFFFF, 0xFF0000u) << "the copy shows what the memory holds";
    ASSERT_EQ(ddt::FillRaw(s.Get(), nullptr, 0x00FFFFFF), DD_OK);
    EXPECT_EQ(memory[27] & 0xFFFFFF, 0xFFFFFFu) << "the second fill of white wrote the memory";
}

} // namespace
