// Blits, formats and driver description of the DirectDraw stand-in where the machine profile
// decides, or where the stand-in's own choices show (formats it adds or refuses, how channels
// widen, how clipping and stretching combine), plus the pixel access Direct3D uses.
#include "ddraw/DDrawTestUtil.h"
#include "platform/ddraw/SurfaceAccess.h"
#include "platform/testing/Testing.h"

namespace {

// Gives each test a new DirectDraw object at normal level without a window. Surfaces held in a
// test's local variables are gone before TearDown runs, so the live object count there shows
// references the test leaked.
class Blits : public ::testing::Test {
  protected:
    TComRef<IDirectDraw7> dd;
    // A test may call this again to change the machine profile. The old object is released before
    // the reset, so it does not outlive the state it was created under; a test has to drop its own
    // surfaces first too.
    void Start(const vxtest::MachineProfile& p = vxtest::MachineProfile{}) {
        dd.Clear();
        vxtest::Reset(p);
        ASSERT_EQ(DirectDrawCreateEx(nullptr, dd.PutVoid(), IID_IDirectDraw7, nullptr), DD_OK);
        ASSERT_EQ(dd->SetCooperativeLevel(nullptr, DDSCL_NORMAL), DD_OK);
    }
    void SetUp() override { Start(); }
    void TearDown() override {
        // dd is a member and would otherwise live until the fixture is destroyed, which is after
        // the count below.
        dd.Clear();
        EXPECT_EQ(vxtest::LiveObjects(), 0);
        vxtest::Reset();
    }
};

TEST_F(Blits, FormatsBeyondTheRgbOnesAreOfferedOrRefusedAsDocumented) {
    // oddMasks is a 16-bit 5-6-5 layout with the two outer masks swapped compared with the usual
    // 0xF800, 0x07E0, 0x001F. The bit count alone is therefore not enough for a format to be
    // accepted.
    DDPIXELFORMAT depth16{}, depth32{}, fourcc{},
        oddMasks = ddt::Rgb(DDPF_RGB, 16, 0x001F, 0x07E0, 0xF800, 0);
    depth16.dwSize = depth32.dwSize = fourcc.dwSize = sizeof(DDPIXELFORMAT);
    depth16.dwFlags = depth32.dwFlags = DDPF_ZBUFFER;
    depth16.dwZBufferBitDepth = 16;
    depth16.dwZBitMask = 0xFFFF;
    depth32.dwZBufferBitDepth = 32;
    // The 32 bits of the depth format include the stencil: 24 bits of depth in the mask plus 8 of
    // stencil.
    depth32.dwZBitMask = 0x00FFFFFF;
    depth32.dwStencilBitDepth = 8;
    fourcc.dwFlags = DDPF_FOURCC;
    const struct {
        const char* name;
        DDPIXELFORMAT format;
        DWORD caps;
        HRESULT expected;
    } cases[] = {
        {"16-bit depth", depth16, DDSCAPS_ZBUFFER, DD_OK},
        {"32-bit depth with stencil", depth32, DDSCAPS_ZBUFFER, DD_OK},
        {"depth format on a texture", depth16, DDSCAPS_TEXTURE, DDERR_INVALIDPIXELFORMAT},
        {"masks of no known layout", oddMasks, DDSCAPS_OFFSCREENPLAIN, DDERR_INVALIDPIXELFORMAT},
    };
    for (const auto& c : cases) {
        TComRef<IDirectDrawSurface7> s;
        EXPECT_EQ(ddt::CreatePlain(dd.Get(), 16, 16, &c.format, s, c.caps), c.expected) << c.name;
        // A refused creation must also leave the reference empty, not just return an error.
        EXPECT_EQ(bool(s), c.expected == DD_OK) << c.name;
    }
    for (char n : {'1', '2', '3', '4', '5'}) {
        fourcc.dwFourCC = MAKEFOURCC('D', 'X', 'T', n);
        TComRef<IDirectDrawSurface7> s;
        EXPECT_EQ(ddt::CreatePlain(dd.Get(), 16, 16, &fourcc, s, DDSCAPS_TEXTURE), DDERR_INVALIDPIXELFORMAT)
            << n;
    }
}

TEST_F(Blits, ConversionWidensChannelsByRepeatingTheirBits) {
    // Widening example: 0x0841 holds red 1, green 2, blue 1. Five bits widen as (1 << 3) | (1 >>
    // 2) = 8 and six bits as (2 << 2) | (2 >> 4) = 8, giving 0x080808. For 4444 each digit
    // doubles, so 0x8C3F becomes 0x88CC33FF. Narrowing 0x80FF0000 to 1555 keeps the top alpha bit,
    // 0x8000, and five red bits, 0x7C00, which makes 0xFC00.
    const struct {
        const char* name;
        DDPIXELFORMAT from, to;
        uint32_t in, out;
        uint32_t significant; // the X byte of XRGB is undefined
    } cases[] = {
        {"565 full red to 8888", ddt::Rgb565(), ddt::Xrgb8888(), 0xF800, 0x00FF0000, 0xFFFFFF},
        {"565 lowest steps to 8888", ddt::Rgb565(), ddt::Xrgb8888(), 0x0841, 0x00080808, 0xFFFFFF},
        {"no alpha becomes opaque", ddt::Rgb565(), ddt::Argb8888(), 0x0000, 0xFF000000, 0xFFFFFFFF},
        {"4444 to 8888", ddt::Argb4444(), ddt::Argb8888(), 0x8C3F, 0x88CC33FF, 0xFFFFFFFF},
        {"8888 to 1555 keeps the alpha bit", ddt::Argb8888(), ddt::Argb1555(), 0x80FF0000, 0xFC00, 0xFFFF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TComRef<IDirectDrawSurface7> src, dst;
        ASSERT_EQ(ddt::CreatePlain(dd.Get(), 1, 1, &c.from, src), DD_OK);
        ASSERT_EQ(ddt::CreatePlain(dd.Get(), 1, 1, &c.to, dst), DD_OK);
        ASSERT_TRUE(ddt::WritePixels(src.Get(), {c.in}));
        ASSERT_EQ(dst->BltFast(0, 0, src.Get(), nullptr, 0), DD_OK);
        const std::vector<uint32_t> px = ddt::ReadPixels(dst.Get());
        // Stops here if the read came back empty, before px[0] is touched.
        ASSERT_EQ(px.size(), 1u);
        EXPECT_EQ(px[0] & c.significant, c.out);
    }
    // Palette indices and alpha-only pixels have no channels to convert.
    const DDPIXELFORMAT pal = ddt::Palette8(), alpha = ddt::Alpha8(), rgb = ddt::Rgb565();
    TComRef<IDirectDrawSurface7> p, a, r;
    ASSERT_EQ(ddt::CreatePlain(dd.Get(), 4, 4, &pal, p), DD_OK);
    ASSERT_EQ(ddt::CreatePlain(dd.Get(), 4, 4, &alpha, a), DD_OK);
    ASSERT_EQ(ddt::CreatePlain(dd.Get(), 4, 4, &rgb, r), DD_OK);
    EXPECT_EQ(r->BltFast(0, 0, p.Get(), nullptr, 0), DDERR_INVALIDPIXELFORMAT);
    EXPECT_EQ(r->Blt(nullptr, a.Get(), nullptr, 0, nullptr), DDERR_INVALIDPIXELFORMAT);
    // Two formats without colour channels are not interchangeable either.
    EXPECT_EQ(p->BltFast(0, 0, a.Get(), nullptr, 0), DDERR_INVALIDPIXELFORMAT);
}

TEST_F(Blits, KeysCompareSourceOrDestinationAndTheOverrideARange) {
    const DDPIXELFORMAT f = ddt::Xrgb8888();
    TComRef<IDirectDrawSurface7> src, dst;
    ASSERT_EQ(ddt::CreatePlain(dd.Get(), 4, 1, &f, src), DD_OK);
    ASSERT_EQ(ddt::CreatePlain(dd.Get(), 4, 1, &f, dst), DD_OK);
    // The last pixel is 0x20 with its X byte set, so every case below also shows whether that byte
    // takes part in key matching.
    const std::vector<uint32_t> source{0x10, 0x20, 0x30, 0xFF000020};
    ASSERT_TRUE(ddt::WritePixels(src.Get(), source));
    DDBLTFX fx;
    std::memset(&fx, 0, sizeof(fx));
    fx.dwSize = sizeof(fx);
    // The override keys differ from the surfaces' own keys. The same fx is passed in every case,
    // and the flags alone decide which key applies.
    fx.ddckSrcColorkey = DDCOLORKEY{0x20, 0x30};
    fx.ddckDestColorkey = DDCOLORKEY{0x77, 0x77};

    // The surface's own key cannot be a range (no hardware for them); an override can.
    DDCOLORKEY range{0x20, 0x30};
    ASSERT_EQ(src->SetColorKey(DDCKEY_SRCBLT | DDCKEY_COLORSPACE, &range), DDERR_NOCOLORKEYHW);
    DDCOLORKEY own{0x20, 0x20};
    ASSERT_EQ(src->SetColorKey(DDCKEY_SRCBLT, &own), DD_OK);
    DDCOLORKEY single{0x20, 0x30}; // without DDCKEY_COLORSPACE only the low value counts
    // The key is stored as 0x20 to 0x20, which the read-back of the high value below confirms. The
    // destination key case relies on it: a pixel of 0x30 there must not match.
    ASSERT_EQ(dst->SetColorKey(DDCKEY_DESTBLT, &single), DD_OK);
    DDCOLORKEY got{};
    ASSERT_EQ(dst->GetColorKey(DDCKEY_DESTBLT, &got), DD_OK);
    EXPECT_EQ(got.dwColorSpaceHighValue, 0x20u);

    // The two kinds of key work in opposite senses: a source key skips the source pixels that
    // match, a destination key writes only where the destination matches. The range 0x20 to 0x30
    // therefore lets only 0x10 through, while the destination key 0x20 lets positions 0 and 2 be
    // overwritten with 0x10 and 0x30.
    const struct {
        const char* name;
        DWORD flags;
        std::vector<uint32_t> before, after;
    } cases[] = {
        // The X byte of an XRGB pixel is not compared: 0xFF000020 counts as 0x20.
        {"source key", DDBLT_KEYSRC, {1, 2, 3, 4}, {0x10, 2, 0x30, 4}},
        {"source override with a range", DDBLT_KEYSRCOVERRIDE, {1, 2, 3, 4}, {0x10, 2, 3, 4}},
        {"destination key", DDBLT_KEYDEST, {0x20, 2, 0x20, 0x30}, {0x10, 2, 0x30, 0x30}},
        {"destination override", DDBLT_KEYDESTOVERRIDE, {0x77, 0x77, 5, 0x77}, {0x10, 0x20, 5, 0xFF000020}},
    };
    for (const auto& c : cases) {
        // The destination is rewritten for each case, so no result depends on the one before.
        ASSERT_TRUE(ddt::WritePixels(dst.Get(), c.before));
        ASSERT_EQ(dst->Blt(nullptr, src.Get(), nullptr, c.flags, &fx), DD_OK) << c.name;
        std::vector<uint32_t> px = ddt::ReadPixels(dst.Get()), want = c.after;
        for (auto* v : {&px, &want}) // the X byte of XRGB is undefined
            for (uint32_t& p : *v)
                p &= 0xFFFFFF;
        EXPECT_EQ(px, want) << c.name;
    }
    // Asking for both keys in one blit is refused.
    EXPECT_EQ(dst->Blt(nullptr, src.Get(), nullptr, DDBLT_KEYSRC | DDBLT_KEYDEST, nullptr),
              DDERR_UNSUPPORTED);

    // A single key value skips every pixel of that colour, whatever the X byte holds.
    DDCOLORKEY one{0x20, 0x20};
    ASSERT_EQ(src->SetColorKey(DDCKEY_SRCBLT, &one), DD_OK);
    // A null key removes the destination key, leaving only the source key in play for the BltFast
    // below.
    ASSERT_EQ(dst->SetColorKey(DDCKEY_DESTBLT, nullptr), DD_OK);
    ASSERT_TRUE(ddt::WritePixels(dst.Get(), {1, 2, 3, 4}));
    // BltFast has no override and takes the key from the source surface. The result must equal
    // that of the source key case through Blt.
    ASSERT_EQ(dst->BltFast(0, 0, src.Get(), nullptr, DDBLTFAST_SRCCOLORKEY), DD_OK);
    std::vector<uint32_t> px = ddt::ReadPixels(dst.Get());
    for (uint32_t& p : px)
        p &= 0xFFFFFF;
    EXPECT_EQ(px, (std::vector<uint32_t>{0x10, 2, 0x30, 4}));
}

TEST_F(Blits, OverlappingCopiesWithinOneSurface) {
    const DDPIXELFORMAT f = ddt::Rgb565();
    TComRef<IDirectDrawSurface7> s;
    ASSERT_EQ(ddt::CreatePlain(dd.Get(), 4, 4, &f, s), DD_OK);
    std::vector<uint32_t> start;
    // Values 1 to 16 are all different, so a pixel copied from the wrong place shows.
    for (uint32_t i = 0; i < 16; ++i)
        start.push_back(i + 1);
    const struct {
        const char* name;
        RECT from, to;
    } cases[] = {{"down and right", {0, 0, 3, 3}, {1, 1, 4, 4}},
                 {"up and left", {1, 1, 4, 4}, {0, 0, 3, 3}},
                 {"one row down", {0, 0, 4, 3}, {0, 1, 4, 4}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(ddt::WritePixels(s.Get(), start));
        RECT from = c.from, to = c.to;
        ASSERT_EQ(s->Blt(&to, s.Get(), &from, 0, nullptr), DD_OK);
        const std::vector<uint32_t> px = ddt::ReadPixels(s.Get());
        ASSERT_EQ(px.size(), 16u);
        // Compares with the contents before the blit, as if the source had been read completely
        // first. For "down and right", pixel 2,2 must hold start[5] = 6; a plain forward copy
        // would already have overwritten 1,1 with 1 and would carry that 1 on. Pixels outside the
        // target rectangle are not checked.
        for (LONG y = to.top; y < to.bottom; ++y)
            for (LONG x = to.left; x < to.right; ++x)
                EXPECT_EQ(px[size_t(y * 4 + x)],
                          start[size_t((y - to.top + from.top) * 4 + (x - to.left + from.left))])
                    << x << "," << y;
    }
}

TEST_F(Blits, StretchingFollowsTheDriverCaps) {
    for (bool stretch : {true, false}) {
        SCOPED_TRACE(stretch ? "driver stretches" : "driver does not stretch");
        vxtest::MachineProfile p;
        p.stretchBlt = stretch;
        p.vidMemTotal = 8u << 20;
        p.deviceDescription = "Test Board 3000";
        // Surfaces from the previous round are local to the loop body, so they are already
        // released when the profile changes.
        Start(p);
        DDCAPS caps;
        std::memset(&caps, 0, sizeof(caps));
        caps.dwSize = sizeof(caps);
        ASSERT_EQ(dd->GetCaps(&caps, nullptr), DD_OK);
        EXPECT_EQ((caps.dwCaps & DDCAPS_BLTSTRETCH) != 0, stretch);
        // Plain blits, colour fills and colour keys are reported in both rounds; only the stretch
        // bit follows the profile.
        EXPECT_EQ(caps.dwCaps & (DDCAPS_BLT | DDCAPS_BLTCOLORFILL | DDCAPS_COLORKEY),
                  DWORD(DDCAPS_BLT | DDCAPS_BLTCOLORFILL | DDCAPS_COLORKEY));
        EXPECT_EQ(caps.dwVidMemTotal, 8u << 20);
        DDDEVICEIDENTIFIER2 id;
        ASSERT_EQ(dd->GetDeviceIdentifier(&id, 0), DD_OK);
        EXPECT_STREQ(id.szDescription, "Test Board 3000");

        const DDPIXELFORMAT f = ddt::Rgb565();
        TComRef<IDirectDrawSurface7> src, dst;
        ASSERT_EQ(ddt::CreatePlain(dd.Get(), 2, 2, &f, src), DD_OK);
        ASSERT_EQ(ddt::CreatePlain(dd.Get(), 6, 3, &f, dst), DD_OK);
        ASSERT_TRUE(ddt::WritePixels(src.Get(), {1, 2, 3, 4}));
        RECT all{0, 0, 6, 3};
        // The target is 6x3 and the source 2x2, so the sizes differ on both axes and a driver
        // without stretching has to refuse.
        EXPECT_EQ(dst->Blt(&all, src.Get(), nullptr, 0, nullptr), stretch ? DD_OK : DDERR_NOSTRETCHHW);
        // Nearest pixel, stepping in 16.16 fixed point from half a step in: columns 0-2 from column
        // 0; rows 0 and 1 from row 0 (row 1 lands a hair short of source row 1), row 2 from row 1.
        const std::vector<uint32_t> expected{1, 1, 1, 2, 2, 2, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4};
        // Worked in 16.16: the row step is 131072 / 3 = 43690 and the start 21845, so row 1 is at
        // 65535, still source row 0, and row 2 at 109225, source row 1. The column step is 21845
        // from 10922, so column 2 is at 54612, source column 0, and column 3 at 76457, source
        // column 1.
        if (stretch) {
            EXPECT_EQ(ddt::ReadPixels(dst.Get()), expected);
            // Our own loops (the alpha-only layout has no SDL format) pick the same pixels.
            const DDPIXELFORMAT al = ddt::Alpha8();
            TComRef<IDirectDrawSurface7> src2, dst2;
            ASSERT_EQ(ddt::CreatePlain(dd.Get(), 2, 2, &al, src2), DD_OK);
            ASSERT_EQ(ddt::CreatePlain(dd.Get(), 6, 3, &al, dst2), DD_OK);
            ASSERT_TRUE(ddt::WritePixels(src2.Get(), {1, 2, 3, 4}));
            ASSERT_EQ(dst2->Blt(&all, src2.Get(), nullptr, 0, nullptr), DD_OK);
            EXPECT_EQ(ddt::ReadPixels(dst2.Get()), expected);
        }
    }
}

TEST_F(Blits, VideoMemoryRunsOutAsTheProfileSays) {
    vxtest::MachineProfile p;
    // The sizes are chosen to fit: 64x64 at 4 bytes takes 16 KB and leaves 48 KB, while 128x128
    // needs 64 KB and no longer fits.
    p.vidMemTotal = 64u * 1024u;
    Start(p);
    const DDPIXELFORMAT f = ddt::Xrgb8888();
    TComRef<IDirectDrawSurface7> first, second, anywhere;
    ASSERT_EQ(ddt::CreatePlain(dd.Get(), 64, 64, &f, first, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY),
              DD_OK);
    DWORD total = 0, free = 0;
    ASSERT_EQ(dd->GetAvailableVidMem(nullptr, &total, &free), DD_OK);
    EXPECT_EQ(total, 64u * 1024u);
    EXPECT_EQ(free, 48u * 1024u);
    // Video memory is demanded explicitly here, so the request fails instead of moving elsewhere.
    EXPECT_EQ(ddt::CreatePlain(dd.Get(), 128, 128, &f, second, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY),
              DDERR_OUTOFVIDEOMEMORY);
    // Without a placement asked for, a surface that does not fit goes to system memory.
    ASSERT_EQ(ddt::CreatePlain(dd.Get(), 128, 128, &f, anywhere, DDSCAPS_OFFSCREENPLAIN), DD_OK);
    DDSCAPS2 caps{};
    ASSERT_EQ(anywhere->GetCaps(&caps), DD_OK);
    EXPECT_NE(caps.dwCaps & DDSCAPS_SYSTEMMEMORY, 0u);
    first.Clear();
    ASSERT_EQ(dd->GetAvailableVidMem(nullptr, &total, &free), DD_OK);
    // All 64 KB are free again although the 128x128 surface is still held, so a surface in system
    // memory takes nothing from the video memory count.
    EXPECT_EQ(free, 64u * 1024u);
}

// Two objects compete for exclusive mode over the same window. The bad flag combinations are tried
// while dd still holds that mode and must give DDERR_INVALIDPARAMS, so the flags are judged before
// ownership.
TEST_F(Blits, ExclusiveModeBelongsToOneObject) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "VxBlitsTest";
    RegisterClassA(&wc);
    HWND wnd = CreateWindowExA(0, "VxBlitsTest", "x", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr,
                               GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(wnd, nullptr);
    vxtest::SetWindowActive(wnd, true);
    TComRef<IDirectDraw7> other;
    ASSERT_EQ(DirectDrawCreateEx(nullptr, other.PutVoid(), IID_IDirectDraw7, nullptr), DD_OK);
    ASSERT_EQ(dd->SetCooperativeLevel(wnd, DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE), DD_OK);
    EXPECT_EQ(other->SetCooperativeLevel(wnd, DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE),
              DDERR_EXCLUSIVEMODEALREADYSET);
    // Normal level is still granted while another object is exclusive, but TestCooperativeLevel
    // then tells this object that it is shut out, while the owner gets DD_OK.
    ASSERT_EQ(other->SetCooperativeLevel(wnd, DDSCL_NORMAL), DD_OK);
    EXPECT_EQ(other->TestCooperativeLevel(), DDERR_EXCLUSIVEMODEALREADYSET);
    EXPECT_EQ(dd->TestCooperativeLevel(), DD_OK);
    // Invalid level combinations.
    for (DWORD flags :
         {DWORD(DDSCL_EXCLUSIVE), DWORD(DDSCL_FULLSCREEN), DWORD(DDSCL_NORMAL | DDSCL_EXCLUSIVE), DWORD(0)})
        EXPECT_EQ(other->SetCooperativeLevel(wnd, flags), DDERR_INVALIDPARAMS) << flags;
    dd.Clear(); // the last release ends exclusive mode
    EXPECT_EQ(other->TestCooperativeLevel(), DD_OK);
    // Succeeds only if releasing dd really gave up the ownership; the same call was refused above.
    ASSERT_EQ(other->SetCooperativeLevel(wnd, DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE), DD_OK);
    ASSERT_EQ(other->SetCooperativeLevel(wnd, DDSCL_NORMAL), DD_OK);
}

// AccessSurface describes a surface's pixels, layout and source key without a Lock. The test first
// reads through it, then checks each state in which it has to refuse.
TEST_F(Blits, Direct3DReachesThePixelsOfUsableSurfacesOnly) {
    const DDPIXELFORMAT f = ddt::Argb4444();
    TComRef<IDirectDrawSurface7> s;
    ASSERT_EQ(ddt::CreatePlain(dd.Get(), 8, 4, &f, s, DDSCAPS_TEXTURE), DD_OK);
    DDCOLORKEY key{0x0F0F, 0x0F0F};
    ASSERT_EQ(s->SetColorKey(DDCKEY_SRCBLT, &key), DD_OK);
    ASSERT_EQ(ddt::FillRaw(s.Get(), nullptr, 0xABCD), DD_OK);

    vx::ddraw::PixelStore store;
    ASSERT_EQ(vx::ddraw::AccessSurface(s.Get(), store), DD_OK);
    EXPECT_EQ(store.view.width, 8u);
    EXPECT_EQ(store.view.height, 4u);
    // Eight pixels of 2 bytes need 16 bytes; a row may be longer, so code has to step by pitch and
    // not by width.
    EXPECT_GE(store.view.pitch, 16);
    EXPECT_EQ(store.view.layout.a, 0xF000u);
    EXPECT_TRUE(store.hasSrcColorKey);
    EXPECT_EQ(store.srcColorKey.dwColorSpaceLowValue, 0x0F0Fu);
    uint16_t last = 0;
    // Reads the pixel at 7,3, the last one: three rows of pitch plus 7 * 2 bytes. Finding the fill
    // value there shows that pitch and pixel pointer agree up to the far corner.
    std::memcpy(&last, store.view.pixels + 3 * store.view.pitch + 7 * 2, 2);
    EXPECT_EQ(last, 0xABCD);

    DDSURFACEDESC2 d = ddt::Desc();
    ASSERT_EQ(s->Lock(nullptr, &d, 0, nullptr), DD_OK);
    EXPECT_EQ(vx::ddraw::AccessSurface(s.Get(), store), DDERR_SURFACEBUSY);
    // Unlocked before the surfaces are lost, so that the next refusal comes from the loss and not
    // from the lock.
    ASSERT_EQ(s->Unlock(nullptr), DD_OK);
    vxtest::LoseSurfaces();
    EXPECT_EQ(vx::ddraw::AccessSurface(s.Get(), store), DDERR_SURFACELOST);
    EXPECT_EQ(vx::ddraw::AccessSurface(nullptr, store), DDERR_INVALIDOBJECT);
}

} // namespace
