// DirectDraw 7 calls with bad arguments: null out-pointers, wrong structure sizes, zero, "negative"
// and huge sizes, rectangles outside or inverted. Most return their error and change nothing; the
// wrong sizes the system's DirectDraw takes (GetCaps' and Blt's structures) do what it does with
// them. None crashes. The same tables run against the system's DirectDraw on Windows, so the codes
// and effects are the real ones; what the real one does not check (it crashes) is in
// controls/bad_arguments_controls_test.cpp, for the stand-in only.
#include "ddraw/DDrawTestUtil.h"
#include "tests/TestWindows.h"

#include <algorithm>

namespace {

using ddt::NormalLevel;

using Case = ddt::CallCase;
const auto RunTable = ddt::RunCallTable;

// A description that is valid as it stands, returned by value, so a case can spoil one field of
// its own copy and be sure that field is what gets refused. Callers that need other memory or a
// texture overwrite the caps and keep the size and the 16-bit format.
DDSURFACEDESC2 PlainDesc(DWORD w, DWORD h) {
    DDSURFACEDESC2 d = ddt::Desc();
    d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    d.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
    d.dwWidth = w;
    d.dwHeight = h;
    d.ddpfPixelFormat = ddt::Rgb565();
    return d;
}

// The cases need nothing from one another: each brings one bad argument, and all the creations
// write to the same reference, which has to be empty still when the table is done.
TEST_F(NormalLevel, DirectDrawObjectCallsWithBadArguments) {
    TComRef<IDirectDrawSurface7> made;
    // Takes the description by value, because CreateSurface wants a pointer it may write through
    // and the cases pass temporaries.
    auto create = [&](DDSURFACEDESC2 d) {
        const HRESULT hr = dd->CreateSurface(&d, made.Put(), nullptr);
        // Reads as "a failure implies an empty reference". A creation that wrongly succeeds passes
        // here; it is caught by its expected code and by the check after the table.
        EXPECT_TRUE(hr == DD_OK || !made) << "a failed creation hands out no surface";
        return hr;
    };
    // The lambdas hold references to the locals above and run only when the table is run, so those
    // locals must stay alive until then.
    const std::vector<Case> cases = {
        {"CreateSurface without a description", DDERR_INVALIDPARAMS,
         [&] { return dd->CreateSurface(nullptr, made.Put(), nullptr); }},
        {"CreateSurface without an out-pointer", DDERR_INVALIDPARAMS,
         [&] {
             DDSURFACEDESC2 d = PlainDesc(4, 4);
             return dd->CreateSurface(&d, nullptr, nullptr);
         }},
        {"CreateSurface with a wrong structure size", DDERR_INVALIDPARAMS,
         [&] {
             DDSURFACEDESC2 d = PlainDesc(4, 4);
             // Four bytes short is enough to be refused; all other fields stay valid, so the size
             // alone causes the error.
             d.dwSize = sizeof(d) - 4;
             return create(d);
         }},
        {"CreateSurface of width 0", DDERR_INVALIDPARAMS, [&] { return create(PlainDesc(0, 4)); }},
        {"CreateSurface of height 0", DDERR_INVALIDPARAMS, [&] { return create(PlainDesc(4, 0)); }},
        {"CreateSurface of width -1", DDERR_INVALIDPARAMS, [&] { return create(PlainDesc(0xFFFFFFFFu, 4)); }},
        {"CreateSurface of height -1", DDERR_INVALIDPARAMS,
         [&] { return create(PlainDesc(4, 0xFFFFFFFFu)); }},
        {"GetDisplayMode without a description", DDERR_INVALIDPARAMS,
         [&] { return dd->GetDisplayMode(nullptr); }},
        {"GetDisplayMode with a wrong structure size", DDERR_INVALIDPARAMS,
         [&] {
             DDSURFACEDESC2 d = ddt::Desc();
             d.dwSize = 0;
             return dd->GetDisplayMode(&d);
         }},
        {"GetCaps without either structure", DDERR_INVALIDPARAMS,
         [&] { return dd->GetCaps(nullptr, nullptr); }},
        {"EnumDisplayModes without a callback", DDERR_INVALIDPARAMS,
         [&] { return dd->EnumDisplayModes(0, nullptr, nullptr, nullptr); }},
    };
    RunTable(cases);
    // Also covers the creation without a description, which goes round the helper and its check.
    EXPECT_FALSE(made);
}

// One surface is the destination of the blits and the other is their source and the one that is
// locked and queried. The table only makes calls that must be refused, so the destination's pixels
// are compared before and after it as a whole.
TEST_F(NormalLevel, SurfaceCallsWithBadArguments) {
    TComRef<IDirectDrawSurface7> a, b;
    ASSERT_EQ(ddt::CreatePlain(dd.Get(), 8, 8, nullptr, a), DD_OK);
    const DDPIXELFORMAT f = ddt::Rgb565();
    ASSERT_EQ(ddt::CreatePlain(dd.Get(), 8, 8, &f, b), DD_OK);
    // A known colour in the source, so that a blit which went through in spite of its bad
    // rectangle would have something to leave in the destination.
    ASSERT_EQ(ddt::FillRaw(b.Get(), nullptr, 0x1234), DD_OK);
    // Plain pointers, so that the lambdas can copy them without touching the reference counts; the
    // two references above own the surfaces until the test ends.
    IDirectDrawSurface7* A = a.Get();
    IDirectDrawSurface7* B = b.Get();
    DDBLTFX fx;
    std::memset(&fx, 0, sizeof fx);
    fx.dwSize = sizeof fx;
    auto lockWith = [B](RECT* r, DDSURFACEDESC2* d) {
        const HRESULT hr = B->Lock(r, d, DDLOCK_WAIT, nullptr);
        // A lock that is wrongly accepted is released at once. Otherwise it would spoil later
        // cases too, such as the Unlock that must find the surface not locked.
        if (hr == DD_OK) B->Unlock(nullptr);
        return hr;
    };
    const std::vector<Case> cases = {
        {"Lock without a description", DDERR_INVALIDPARAMS, [=] { return lockWith(nullptr, nullptr); }},
        {"Lock with a structure size of 0", DDERR_INVALIDPARAMS,
         [=] {
             DDSURFACEDESC2 d = ddt::Desc();
             d.dwSize = 0;
             return lockWith(nullptr, &d);
         }},
        {"Lock of an inverted rectangle", DDERR_INVALIDPARAMS,
         [=] {
             // In the order left, top, right, bottom: the right edge 2 lies before the left edge
             // 6, though all four values are within the 8x8 surface.
             RECT r{6, 6, 2, 2};
             DDSURFACEDESC2 d = ddt::Desc();
             return lockWith(&r, &d);
         }},
        {"Lock of a rectangle left of the surface", DDERR_INVALIDPARAMS,
         [=] {
             // Only the left edge is outside, by one column; a lock is refused for that and not
             // clipped to the columns 0 to 3.
             RECT r{-1, 0, 4, 4};
             DDSURFACEDESC2 d = ddt::Desc();
             return lockWith(&r, &d);
         }},
        {"Unlock of a surface not locked", DDERR_NOTLOCKED, [=] { return B->Unlock(nullptr); }},
        {"GetSurfaceDesc without a description", DDERR_INVALIDPARAMS,
         [=] { return B->GetSurfaceDesc(nullptr); }},
        {"GetSurfaceDesc with a wrong structure size", DDERR_INVALIDPARAMS,
         [=] {
             DDSURFACEDESC2 d = ddt::Desc();
             d.dwSize = sizeof(d) - 16;
             return B->GetSurfaceDesc(&d);
         }},
        {"GetPixelFormat without a format", DDERR_INVALIDPARAMS, [=] { return B->GetPixelFormat(nullptr); }},
        {"GetCaps without caps", DDERR_INVALIDPARAMS, [=] { return B->GetCaps(nullptr); }},
        {"GetColorKey without a key", DDERR_INVALIDPARAMS,
         [=] { return B->GetColorKey(DDCKEY_SRCBLT, nullptr); }},
        {"SetColorKey without a kind", DDERR_INVALIDPARAMS,
         [=] {
             // The key itself is a valid single colour; what is wrong is the flags value 0, which
             // says neither source nor destination.
             DDCOLORKEY k{1, 1};
             return B->SetColorKey(0, &k);
         }},
        {"GetClipper without an out-pointer", DDERR_INVALIDPARAMS, [=] { return B->GetClipper(nullptr); }},
        {"GetDDInterface without an out-pointer", DDERR_INVALIDPARAMS,
         [=] { return B->GetDDInterface(nullptr); }},
        {"Blt of nothing without a fill", DDERR_INVALIDPARAMS,
         [=] { return A->Blt(nullptr, nullptr, nullptr, DDBLT_WAIT, nullptr); }},
        {"Blt colour fill without the effects", DDERR_INVALIDPARAMS,
         [=] { return A->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, nullptr); }},
        {"Blt from an inverted source rectangle", DDERR_INVALIDRECT,
         [=] {
             // The same rectangle that Lock refuses with DDERR_INVALIDPARAMS: the blits report
             // DDERR_INVALIDRECT for it, so the two codes must be kept apart.
             RECT r{6, 6, 2, 2};
             return A->Blt(nullptr, B, &r, DDBLT_WAIT, nullptr);
         }},
        {"Blt from a source rectangle beyond the source", DDERR_INVALIDRECT,
         [=] {
             // 8 by 8, so its size would fit the source; it is the position that carries it to 12,
             // four past the edge at 8.
             RECT r{4, 4, 12, 12};
             return A->Blt(nullptr, B, &r, DDBLT_WAIT, nullptr);
         }},
        {"Blt to a destination at the far end of LONG", DDERR_INVALIDRECT,
         [=] {
             // 15 wide and 15 high, neither inverted nor negative, yet far beyond the surface. The
             // right and bottom edges are the largest LONG, so a bounds check that adds to them
             // would overflow.
             RECT r{0x7FFFFFF0, 0x7FFFFFF0, 0x7FFFFFFF, 0x7FFFFFFF};
             return A->Blt(&r, B, nullptr, DDBLT_WAIT, nullptr);
         }},
        {"BltFast to x = -1", DDERR_INVALIDRECT, [=] { return A->BltFast(0xFFFFFFFFu, 0, B, nullptr, 0); }},
        {"BltFast to y = -1", DDERR_INVALIDRECT, [=] { return A->BltFast(0, 0xFFFFFFFFu, B, nullptr, 0); }},
        {"BltFast from an inverted source rectangle", DDERR_INVALIDRECT,
         [=] {
             RECT r{6, 6, 2, 2};
             return A->BltFast(0, 0, B, &r, 0);
         }},
        {"BltFast from a source rectangle left of the source", DDERR_INVALIDRECT,
         [=] {
             // 4 by 2, which fits the destination at 0,0; only the two columns left of the source
             // are at fault.
             RECT r{-2, 0, 2, 2};
             return A->BltFast(0, 0, B, &r, 0);
         }},
    };
    // The destination is never filled with a known value, so its contents are recorded here.
    // Building the table above has not run any of its calls yet.
    std::vector<uint32_t> before = ddt::ReadPixels(A);
    RunTable(cases);
    EXPECT_EQ(ddt::ReadPixels(A), before) << "no refused call changed a pixel";
}

// A refused lock hands out no pointer; the structure's size is not looked at for textures outside
// display memory (in system memory or managed), and is for every other surface.
TEST_F(NormalLevel, LocksRefusedAndTheStructureSizesTaken) {
    TComRef<IDirectDrawSurface7> s;
    ASSERT_EQ(ddt::CreatePlain(dd.Get(), 8, 8, nullptr, s), DD_OK);
    auto refused = [&](RECT* r) {
        DDSURFACEDESC2 d = ddt::Desc();
        // Starts as a pointer that is not null (the structure's own address), so finding null
        // afterwards proves that the refused call cleared it and did not merely leave it alone.
        d.lpSurface = &d;
        const HRESULT hr = s->Lock(r, &d, DDLOCK_WAIT, nullptr);
        EXPECT_EQ(d.lpSurface, nullptr) << "a refused lock left a pointer";
        return hr;
    };
    RECT inverted{6, 6, 2, 2}, outside{4, 4, 12, 12};
    EXPECT_EQ(refused(&inverted), DDERR_INVALIDPARAMS);
    EXPECT_EQ(refused(&outside), DDERR_INVALIDPARAMS);
    // Keeps the surface locked across the next check, which needs a lock in force to be refused.
    DDSURFACEDESC2 held = ddt::Desc();
    ASSERT_EQ(s->Lock(nullptr, &held, DDLOCK_WAIT, nullptr), DD_OK);
    // Any failure will do here; the helper still checks that the pointer was cleared.
    EXPECT_NE(refused(nullptr), DD_OK) << "a second lock";
    // Success also shows that the refused second lock left the first one in force.
    ASSERT_EQ(s->Unlock(nullptr), DD_OK);

    const struct {
        const char* name;
        DWORD caps, caps2;
        bool sizeIgnored;
    } surfaces[] = {
        {"system memory texture", DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY, 0, true},
        {"managed texture", DDSCAPS_TEXTURE, DDSCAPS2_TEXTUREMANAGE, true},
        {"video memory texture", DDSCAPS_TEXTURE | DDSCAPS_VIDEOMEMORY, 0, false},
        {"system memory surface", DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY, 0, false},
        {"video memory surface", DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY, 0, false},
    };
    for (const auto& c : surfaces) {
        // Keeps the 8x8 size and the 16-bit format for every row, so that only the caps, meaning
        // the kind of surface and where it lives, differ between them.
        DDSURFACEDESC2 d = PlainDesc(8, 8);
        d.ddsCaps.dwCaps = c.caps;
        d.ddsCaps.dwCaps2 = c.caps2;
        TComRef<IDirectDrawSurface7> t;
        ASSERT_EQ(dd->CreateSurface(&d, t.Put(), nullptr), DD_OK) << c.name;
        // One size too small and one too large, since a check might reject only one of the two.
        for (DWORD size : {DWORD(0), DWORD(sizeof(DDSURFACEDESC2) + 4)}) {
            DDSURFACEDESC2 l = ddt::Desc();
            l.dwSize = size;
            const HRESULT hr = t->Lock(nullptr, &l, DDLOCK_WAIT, nullptr);
            EXPECT_EQ(hr, c.sizeIgnored ? DD_OK : DDERR_INVALIDPARAMS) << c.name << ", size " << size;
            // A refused lock holds nothing, so there is nothing to unlock and no pointer to look
            // at.
            if (hr != DD_OK)
                continue;
            EXPECT_NE(l.lpSurface, nullptr) << c.name;
            EXPECT_EQ(l.dwSize, size) << c.name << ": the size stays as given";
            EXPECT_EQ(t->Unlock(nullptr), DD_OK);
        }
    }
}

// Without hardware for key ranges, a range is refused; a single colour (or a range of one) is a key.
TEST_F(NormalLevel, ColourKeyRangesAreRefused) {
    TComRef<IDirectDrawSurface7> s;
    ASSERT_EQ(ddt::CreatePlain(dd.Get(), 8, 8, nullptr, s), DD_OK);
    // The order matters: all rows act on the same surface, and the key read back below is the one
    // the last accepted source row set.
    const struct {
        const char* name;
        DWORD flags;
        DDCOLORKEY key;
        HRESULT expected;
    } cases[] = {
        {"source range", DDCKEY_SRCBLT | DDCKEY_COLORSPACE, {0x10, 0x20}, DDERR_NOCOLORKEYHW},
        {"destination range", DDCKEY_DESTBLT | DDCKEY_COLORSPACE, {0x10, 0x20}, DDERR_NOCOLORKEYHW},
        {"source range of one colour", DDCKEY_SRCBLT | DDCKEY_COLORSPACE, {0x10, 0x10}, DD_OK},
        {"source colour, high value ignored", DDCKEY_SRCBLT, {0x30, 0x40}, DD_OK},
    };
    for (const auto& c : cases) {
        // A copy, because the table is const and SetColorKey takes a pointer that is not.
        DDCOLORKEY k = c.key;
        EXPECT_EQ(s->SetColorKey(c.flags, &k), c.expected) << c.name;
    }
    DDCOLORKEY got{};
    ASSERT_EQ(s->GetColorKey(DDCKEY_SRCBLT, &got), DD_OK);
    EXPECT_EQ(got.dwColorSpaceLowValue, 0x30u);
    // The last row gave 0x30 and 0x40 without DDCKEY_COLORSPACE, so the high value comes back as
    // the low one, 0x30. The 0x10 of the row before has been replaced.
    EXPECT_EQ(got.dwColorSpaceHighValue, 0x30u);
    EXPECT_EQ(s->GetColorKey(DDCKEY_DESTBLT, &got), DDERR_NOCOLORKEY) << "the refused range set nothing";
}

// The alpha and depth flags of Blt are taken and do nothing: the copy is a plain one. A surface of
// another DirectDraw object is no source.
TEST_F(NormalLevel, BltIgnoresAlphaAndDepthFlagsAndRefusesAnotherObjectsSurface) {
    // The same format on both sides, so a plain copy keeps the raw value 0x1234 and can be
    // compared without conversion.
    const DDPIXELFORMAT f = ddt::Rgb565();
    TComRef<IDirectDrawSurface7> src, dst;
    ASSERT_EQ(ddt::CreatePlain(dd.Get(), 8, 8, &f, src), DD_OK);
    ASSERT_EQ(ddt::CreatePlain(dd.Get(), 8, 8, &f, dst), DD_OK);
    ASSERT_EQ(ddt::FillRaw(src.Get(), nullptr, 0x1234), DD_OK);
    const DWORD flags[] = {DDBLT_ALPHADEST,        DDBLT_ALPHASRC,   DDBLT_ALPHASRCCONSTOVERRIDE,
                           DDBLT_ALPHAEDGEBLEND,   DDBLT_ZBUFFER,    DDBLT_ZBUFFERSRCOVERRIDE,
                           DDBLT_ZBUFFERDESTCONSTOVERRIDE};
    for (DWORD flag : flags)
        for (bool withFx : {false, true}) {
            SCOPED_TRACE(testing::Message() << "flag 0x" << std::hex << flag << (withFx ? " with effects" : ""));
            // Cleared before each call, otherwise the pixels copied by the previous flag would
            // pass for a copy made by this one.
            ASSERT_EQ(ddt::FillRaw(dst.Get(), nullptr, 0), DD_OK);
            DDBLTFX fx;
            std::memset(&fx, 0, sizeof fx);
            fx.dwSize = sizeof fx;
            // Each flag is tried without effects as well, so even those whose names speak of a
            // constant in that structure must be taken with a null pointer.
            EXPECT_EQ(dst->Blt(nullptr, src.Get(), nullptr, flag | DDBLT_WAIT, withFx ? &fx : nullptr), DD_OK);
            EXPECT_EQ(ddt::ReadPixels(dst.Get()), std::vector<uint32_t>(64, 0x1234u));
        }

    TComRef<IDirectDraw7> other;
    ASSERT_EQ(DirectDrawCreateEx(nullptr, other.PutVoid(), IID_IDirectDraw7, nullptr), DD_OK);
    ASSERT_EQ(other->SetCooperativeLevel(nullptr, DDSCL_NORMAL), DD_OK);
    for (DWORD memory : {DWORD(DDSCAPS_SYSTEMMEMORY), DWORD(DDSCAPS_VIDEOMEMORY)}) {
        SCOPED_TRACE(memory == DDSCAPS_SYSTEMMEMORY ? "system memory" : "video memory");
        TComRef<IDirectDrawSurface7> stranger;
        // Same size and format as the destination, so the owning object is the only reason left
        // for a refusal.
        ASSERT_EQ(ddt::CreatePlain(other.Get(), 8, 8, &f, stranger, DDSCAPS_OFFSCREENPLAIN | memory), DD_OK);
        ASSERT_EQ(ddt::FillRaw(stranger.Get(), nullptr, 0x5555), DD_OK);
        ASSERT_EQ(ddt::FillRaw(dst.Get(), nullptr, 0), DD_OK);
        // E_NOTIMPL is the value that ddraw.h also names DDERR_UNSUPPORTED.
        EXPECT_EQ(dst->Blt(nullptr, stranger.Get(), nullptr, DDBLT_WAIT, nullptr), E_NOTIMPL);
        EXPECT_EQ(dst->BltFast(0, 0, stranger.Get(), nullptr, DDBLTFAST_WAIT), E_NOTIMPL);
        EXPECT_EQ(ddt::ReadPixels(dst.Get()), std::vector<uint32_t>(64, 0u));
    }
}

// A wrong dwSize in the capabilities is taken: as many of the first bytes as it says are filled (at
// most the whole structure), the size stays as given, and nothing past it is written.
TEST_F(NormalLevel, GetCapsFillsAsManyBytesAsTheSizeSays) {
    // The reference answers, asked for with the correct size: element 0 is the driver's, element 1
    // the emulation's, the same index that the loop below uses.
    DDCAPS whole[2];
    for (DDCAPS& c : whole) {
        std::memset(&c, 0, sizeof c);
        c.dwSize = sizeof c;
    }
    ASSERT_EQ(dd->GetCaps(&whole[0], nullptr), DD_OK);
    ASSERT_EQ(dd->GetCaps(nullptr, &whole[1]), DD_OK);
    constexpr DWORD kWhole = sizeof(DDCAPS);
    for (int hel = 0; hel < 2; ++hel)
        for (DWORD size : {0u, 3u, 4u, 8u, 316u, 364u, 379u, 381u, 384u, 1000u, 0xFFFFFFFFu}) {
            // 64 bytes more than the structure, to show any write past its end; aligned as a
            // DDCAPS because it is passed as one.
            alignas(DDCAPS) unsigned char buf[sizeof(DDCAPS) + 64];
            // A filler that marks untouched bytes. It must come before the size is stored, which
            // takes the first four bytes.
            std::memset(buf, 0xCD, sizeof buf);
            std::memcpy(buf, &size, sizeof size);
            LPDDCAPS caps = reinterpret_cast<LPDDCAPS>(buf);
            const HRESULT hr = hel ? dd->GetCaps(nullptr, caps) : dd->GetCaps(caps, nullptr);
            ASSERT_EQ(hr, DD_OK) << "size " << size << (hel ? " (emulation)" : " (driver)");
            DWORD after = 0;
            std::memcpy(&after, buf, sizeof after);
            // All four bytes of the size must survive, even when the size given is 0 or 3 and so
            // does not cover the field itself.
            EXPECT_EQ(after, size);
            // The number of leading bytes that may differ from the filler. Size 8 gives 8, so
            // bytes 4 to 7 must match the reference; 0 and 3 give 4, so nothing after the size
            // field is written; 0xFFFFFFFF gives the whole structure and leaves the 64 spare bytes
            // alone.
            const size_t filled = std::max<size_t>(4, std::min<size_t>(size, kWhole));
            const auto* ref = reinterpret_cast<const unsigned char*>(&whole[hel]);
            // Starts after the size field, which holds the size given and not the reference's and
            // was checked above.
            for (size_t i = 4; i < sizeof buf; ++i)
                ASSERT_EQ(buf[i], i < filled ? ref[i] : 0xCD)
                    << "byte " << i << " of size " << size << (hel ? " (emulation)" : " (driver)");
        }
}

// The effects structure's dwSize is not looked at: fills, effect copies and key overrides take the
// structure whatever size it claims.
TEST_F(NormalLevel, BltEffectsOfAnySizeAreTaken) {
    const DDPIXELFORMAT f = ddt::Rgb565();
    TComRef<IDirectDrawSurface7> a, b;
    ASSERT_EQ(ddt::CreatePlain(dd.Get(), 8, 8, &f, a), DD_OK);
    ASSERT_EQ(ddt::CreatePlain(dd.Get(), 8, 8, &f, b), DD_OK);
    ASSERT_EQ(ddt::FillRaw(b.Get(), nullptr, 0x1234), DD_OK);
    const struct {
        const char* name;
        DWORD flags;
        DWORD size;
        uint32_t inside; // the destination rectangle's pixels after the call
    } cases[] = {
        {"colour fill, size 0", DDBLT_COLORFILL, 0, 0xF81F},
        {"colour fill, size 4", DDBLT_COLORFILL, 4, 0xF81F},
        {"colour fill, one byte short", DDBLT_COLORFILL, sizeof(DDBLTFX) - 1, 0xF81F},
        {"colour fill, four bytes over", DDBLT_COLORFILL, sizeof(DDBLTFX) + 4, 0xF81F},
        {"colour fill, size -1", DDBLT_COLORFILL, 0xFFFFFFFFu, 0xF81F},
        {"copy with effects, size 0", DDBLT_DDFX, 0, 0x1234},
        {"copy keyed on the source's colour, size 0", DDBLT_KEYSRCOVERRIDE, 0, 0},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(ddt::FillRaw(a.Get(), nullptr, 0), DD_OK);
        DDBLTFX fx;
        // The zeroes matter for the DDBLT_DDFX row: with no effect set in dwDDFX, the expected
        // result is a plain copy.
        std::memset(&fx, 0, sizeof fx);
        fx.dwSize = c.size;
        // Fill colour and key are both set for every row, and the row's flags decide which one
        // counts.
        fx.dwFillColor = 0xF81F;
        // The key is the colour of every source pixel, so the keyed copy skips them all and the
        // destination keeps its 0.
        fx.ddckSrcColorkey = DDCOLORKEY{0x1234, 0x1234};
        // 4 wide and 5 high. The copies shrink the whole 8x8 source into it, which cannot change
        // the result as the source has a single colour.
        RECT r{1, 2, 5, 7};
        // A fill has no source surface, so a null one is passed for those rows.
        const bool fill = (c.flags & DDBLT_COLORFILL) != 0;
        EXPECT_EQ(a->Blt(&r, fill ? nullptr : b.Get(), nullptr, c.flags | DDBLT_WAIT, &fx), DD_OK) << c.name;
        const std::vector<uint32_t> px = ddt::ReadPixels(a.Get());
        // Stops the test before the loop below indexes a list that is too short.
        ASSERT_EQ(px.size(), 64u);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                // Left and top belong to the rectangle, right and bottom do not: in row 2 the
                // pixels x = 1 to 4 (indexes 17 to 20) are inside and x = 5 (index 21) must still
                // be 0.
                const bool in = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
                ASSERT_EQ(px[size_t(y * 8 + x)], in ? c.inside : 0u) << c.name << " at " << x << "," << y;
            }
    }
}

// A depth value fills only a depth buffer and a colour anything else; the wrong kind of fill is
// refused and writes nothing.
TEST_F(NormalLevel, FillsOfTheWrongKindAreRefused) {
    const DDPIXELFORMAT f = ddt::Rgb565();
    TComRef<IDirectDrawSurface7> plain, depth;
    ASSERT_EQ(ddt::CreatePlain(dd.Get(), 8, 8, &f, plain), DD_OK);
    DDSURFACEDESC2 d = ddt::Desc();
    d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    d.ddsCaps.dwCaps = DDSCAPS_ZBUFFER | DDSCAPS_SYSTEMMEMORY;
    d.dwWidth = 8;
    d.dwHeight = 8;
    // The pixel format is a structure with a size field of its own, apart from the one of the
    // description.
    d.ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
    d.ddpfPixelFormat.dwFlags = DDPF_ZBUFFER;
    d.ddpfPixelFormat.dwZBufferBitDepth = 16;
    // All 16 bits hold depth, so the values filled below read back unchanged.
    d.ddpfPixelFormat.dwZBitMask = 0xFFFF;
    ASSERT_EQ(dd->CreateSurface(&d, depth.Put(), nullptr), DD_OK);
    const struct {
        const char* name;
        IDirectDrawSurface7* surface;
        DWORD flags;
        HRESULT expected;
        uint32_t after; // every pixel after the call
    } cases[] = {
        {"depth fill of a plain surface", plain.Get(), DDBLT_DEPTHFILL, DDERR_INVALIDPARAMS, 0x0101},
        {"colour fill of a plain surface", plain.Get(), DDBLT_COLORFILL, DD_OK, 0xF81F},
        {"colour fill of a depth buffer", depth.Get(), DDBLT_COLORFILL, DDERR_INVALIDPARAMS, 0x0101},
        {"depth fill of a depth buffer", depth.Get(), DDBLT_DEPTHFILL, DD_OK, 0x1234},
    };
    for (const auto& c : cases) {
        DDBLTFX fx;
        std::memset(&fx, 0, sizeof fx);
        fx.dwSize = sizeof fx;
        // dwFillDepth and dwFillColor share their storage in DDBLTFX, so this one assignment
        // serves whichever fill suits the surface.
        fx.dwFillDepth = 0x0101;
        // First a fill of the right kind, to give the surface a known value of 0x0101; a refused
        // fill must then leave exactly that.
        ASSERT_EQ(c.surface->Blt(nullptr, nullptr, nullptr,
                                 (c.surface == depth.Get() ? DDBLT_DEPTHFILL : DDBLT_COLORFILL) | DDBLT_WAIT,
                                 &fx),
                  DD_OK);
        // Overwrites the shared field for both kinds of fill. The depth fill of the plain surface
        // thus carries 0x1234, is refused, and 0x0101 has to remain; on the depth buffer the same
        // call leaves 0x1234.
        fx.dwFillColor = (c.flags & DDBLT_COLORFILL) ? 0xF81F : 0x1234;
        EXPECT_EQ(c.surface->Blt(nullptr, nullptr, nullptr, c.flags | DDBLT_WAIT, &fx), c.expected) << c.name;
        for (uint32_t p : ddt::ReadPixels(c.surface))
            ASSERT_EQ(p, c.after) << c.name;
    }
}

TEST_F(NormalLevel, ClipperAndGammaCallsWithBadArguments) {
    TComRef<IDirectDrawClipper> clipper;
    ASSERT_EQ(dd->CreateClipper(0, clipper.Put(), nullptr), DD_OK);
    TComRef<IDirectDrawSurface7> primary;
    DDSURFACEDESC2 d = ddt::Desc();
    // The caps alone: a primary surface takes its size and format from the display mode.
    d.dwFlags = DDSD_CAPS;
    d.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    ASSERT_EQ(dd->CreateSurface(&d, primary.Put(), nullptr), DD_OK);
    TComRef<IDirectDrawGammaControl> gamma;
    // The gamma control is another interface of the primary surface, not an object created on its
    // own, which is why the test needs a primary at all.
    ASSERT_EQ(primary->QueryInterface(IID_IDirectDrawGammaControl, gamma.PutVoid()), DD_OK);
    IDirectDrawClipper* C = clipper.Get();
    IDirectDrawGammaControl* G = gamma.Get();
    const std::vector<Case> cases = {
        {"SetHWnd with flags", DDERR_INVALIDPARAMS, [=] { return C->SetHWnd(1, nullptr); }},
        {"GetGammaRamp without a ramp", DDERR_INVALIDPARAMS, [=] { return G->GetGammaRamp(0, nullptr); }},
        {"SetGammaRamp without a ramp", DDERR_INVALIDPARAMS, [=] { return G->SetGammaRamp(0, nullptr); }},
    };
    RunTable(cases);
}

} // namespace
