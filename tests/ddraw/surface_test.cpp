// Surfaces through the public DirectDraw 7 API: created formats, colour fills, blits, colour keys and
// locking. The same tests run against the system's DirectDraw on Windows.
#include "ddraw/DDrawTestUtil.h"

#include <chrono>

namespace {

using ddt::NormalLevel;

// One pixel format to create a surface in. The name labels failures, and bytes is the size of one
// pixel, from which the least acceptable pitch is worked out.
struct FormatCase {
    const char* name;
    DDPIXELFORMAT format;
    uint32_t bytes;
};

// Covers pixels of one, two, three and four bytes, with and without alpha, plus the palette and
// alpha-only formats that have no colour masks to compare.
const FormatCase kFormats[] = {
    {"ARGB 8888", ddt::Argb8888(), 4}, {"XRGB 8888", ddt::Xrgb8888(), 4},
    {"RGB 565", ddt::Rgb565(), 2},     {"XRGB 1555", ddt::Xrgb1555(), 2},
    {"ARGB 1555", ddt::Argb1555(), 2}, {"ARGB 4444", ddt::Argb4444(), 2},
    {"RGB 888", ddt::Rgb888(), 3},     {"palette index 8", ddt::Palette8(), 1},
    {"alpha 8", ddt::Alpha8(), 1},
};

// Creates a small surface in each format and compares what it reports with what was asked for. The
// 7x3 size is deliberately uneven: at three bytes a pixel a row is 21 bytes, so a driver that
// aligns its rows has to pad them.
TEST_F(NormalLevel, CreatedSurfacesReportTheirSizeAndFormat) {
    for (const FormatCase& c : kFormats) {
        SCOPED_TRACE(c.name);
        TComRef<IDirectDrawSurface7> s;
        ASSERT_EQ(ddt::CreatePlain(dd.Get(), 7, 3, &c.format, s), DD_OK);
        DDSURFACEDESC2 d = ddt::Desc();
        ASSERT_EQ(s->GetSurfaceDesc(&d), DD_OK);
        // A field of the description counts only if its flag is set, so these flags are checked
        // before the values. The mask lets a driver report further fields.
        const DWORD needed = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT;
        EXPECT_EQ(d.dwFlags & needed, needed);
        EXPECT_EQ(d.dwWidth, 7u);
        EXPECT_EQ(d.dwHeight, 3u);
        // Only a lower bound, since rows may be padded: 7 pixels of RGB 565 need 14 bytes, and a
        // pitch of 16 passes as well.
        EXPECT_GE(d.lPitch, LONG(7 * c.bytes));
        // Tested as a single bit because the driver may add caps of its own, such as where the
        // memory lies.
        EXPECT_NE(d.ddsCaps.dwCaps & DDSCAPS_OFFSCREENPLAIN, 0u);
        EXPECT_EQ(d.ddpfPixelFormat.dwFlags, c.format.dwFlags);
        EXPECT_EQ(d.ddpfPixelFormat.dwRGBBitCount, c.format.dwRGBBitCount);
        EXPECT_EQ(d.ddpfPixelFormat.dwRBitMask, c.format.dwRBitMask);
        EXPECT_EQ(d.ddpfPixelFormat.dwGBitMask, c.format.dwGBitMask);
        EXPECT_EQ(d.ddpfPixelFormat.dwBBitMask, c.format.dwBBitMask);
        EXPECT_EQ(d.ddpfPixelFormat.dwRGBAlphaBitMask, c.format.dwRGBAlphaBitMask);
        DDPIXELFORMAT pf;
        // Cleared and given its size before the call, as DirectDraw structures need. The memcmp
        // below covers the whole structure, so no byte may be left uninitialised.
        std::memset(&pf, 0, sizeof(pf));
        pf.dwSize = sizeof(pf);
        ASSERT_EQ(s->GetPixelFormat(&pf), DD_OK);
        EXPECT_EQ(std::memcmp(&pf, &d.ddpfPixelFormat, sizeof(pf)), 0);
    }
}

// Colour channels may not share bits: three equal masks for a luminance (with alpha beside them, as
// the system's format table has it) or a red mask reaching into green are refused, whatever the
// surface is for.
TEST_F(NormalLevel, ChannelMasksThatShareBitsAreRefused) {
    // In the second format red is 0xFC00 and green 0x07E0, which overlap in the single bit 0x0400.
    // One shared bit is enough for a refusal.
    const struct {
        const char* name;
        DDPIXELFORMAT format;
    } formats[] = {
        {"red, green and blue all 0x00FF, alpha 0xFF00", ddt::AlphaLuminance88()},
        {"red over green", ddt::Rgb(DDPF_RGB, 16, 0xFC00, 0x07E0, 0x001F, 0)},
    };
    // Each format is tried with each use, six creations in all, so that a check made for only one
    // kind of surface would show.
    const struct {
        const char* name;
        DWORD caps;
    } uses[] = {
        {"plain", DDSCAPS_OFFSCREENPLAIN},
        {"system memory", DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY},
        {"texture", DDSCAPS_TEXTURE},
    };
    for (const auto& f : formats)
        for (const auto& u : uses) {
            SCOPED_TRACE(testing::Message() << f.name << ", " << u.name);
            TComRef<IDirectDrawSurface7> s;
            // EXPECT rather than ASSERT, so one combination that is wrongly accepted does not hide
            // the results of the others. A refusal must also leave the reference empty.
            EXPECT_EQ(ddt::CreatePlain(dd.Get(), 16, 16, &f.format, s, u.caps), DDERR_INVALIDPIXELFORMAT);
            EXPECT_FALSE(s);
        }
}

// Creates a surface with no format given and expects the display's bit count and colour masks.
TEST_F(NormalLevel, WithoutAFormatASurfaceTakesTheDisplays) {
    // The expected format is read from the current mode instead of being written down, so the test
    // holds on a 16-bit desktop as well as a 32-bit one.
    DDSURFACEDESC2 mode = ddt::Desc();
    ASSERT_EQ(dd->GetDisplayMode(&mode), DD_OK);
    TComRef<IDirectDrawSurface7> s;
    ASSERT_EQ(ddt::CreatePlain(dd.Get(), 5, 5, nullptr, s, DDSCAPS_OFFSCREENPLAIN), DD_OK);
    DDSURFACEDESC2 d = ddt::Desc();
    ASSERT_EQ(s->GetSurfaceDesc(&d), DD_OK);
    EXPECT_EQ(d.ddpfPixelFormat.dwRGBBitCount, mode.ddpfPixelFormat.dwRGBBitCount);
    EXPECT_EQ(d.ddpfPixelFormat.dwRBitMask, mode.ddpfPixelFormat.dwRBitMask);
    EXPECT_EQ(d.ddpfPixelFormat.dwGBitMask, mode.ddpfPixelFormat.dwGBitMask);
    EXPECT_EQ(d.ddpfPixelFormat.dwBBitMask, mode.ddpfPixelFormat.dwBBitMask);
}

TEST_F(NormalLevel, RefusesSurfacesWithoutASize) {
    const DDPIXELFORMAT f = ddt::Xrgb8888();
    // Each side is zero alone and then both together, so a check of only the width, only the
    // height or only the case of both would fail here.
    const struct { DWORD w, h; } cases[] = {{0, 4}, {4, 0}, {0, 0}};
    for (const auto& c : cases) {
        TComRef<IDirectDrawSurface7> s;
        EXPECT_EQ(ddt::CreatePlain(dd.Get(), c.w, c.h, &f, s), DDERR_INVALIDPARAMS) << c.w << "x" << c.h;
        EXPECT_FALSE(s);
    }
}

// Fills a rectangle in a cleared surface and checks all 32 pixels, so a fill that misses a pixel
// and one that spills over are both caught.
TEST_F(NormalLevel, ColourFillWritesTheRawValueInsideTheRectangleOnly) {
    const struct {
        const char* name;
        DDPIXELFORMAT format;
        // The pixel as it is stored in the surface's own format, not a colour to be converted. For
        // ARGB 8888 that includes the alpha byte 0x80, which must come back unchanged.
        DWORD value;
    } cases[] = {
        {"565", ddt::Rgb565(), 0xF81F},
        {"1555", ddt::Argb1555(), 0x8421},
        {"XRGB 8888", ddt::Xrgb8888(), 0x00123456},
        {"ARGB 8888", ddt::Argb8888(), 0x80FF8040},
        {"RGB 888", ddt::Rgb888(), 0x00ABCDEF},
        {"palette index 8", ddt::Palette8(), 0x5A},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TComRef<IDirectDrawSurface7> s;
        ASSERT_EQ(ddt::CreatePlain(dd.Get(), 8, 4, &c.format, s), DD_OK);
        // Zero differs from every fill value in the table, so each pixel outside the rectangle has
        // a known value to keep.
        ASSERT_EQ(ddt::FillRaw(s.Get(), nullptr, 0), DD_OK);
        // Right and bottom are exclusive: columns 2 to 4 and rows 1 to 2, six pixels.
        RECT r{2, 1, 5, 3};
        ASSERT_EQ(ddt::FillRaw(s.Get(), &r, c.value), DD_OK);
        const std::vector<uint32_t> px = ddt::ReadPixels(s.Get());
        // One value per pixel, 8 * 4, without any row padding. The indexing y * 8 + x below
        // depends on this.
        ASSERT_EQ(px.size(), 32u);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 8; ++x) {
                const bool inside = x >= 2 && x < 5 && y >= 1 && y < 3;
                EXPECT_EQ(px[size_t(y * 8 + x)], inside ? c.value : 0u) << x << "," << y;
            }
    }
}

// Source pixels: key, A, key, B (one row). Destination: 6x2 of C.
TEST_F(NormalLevel, BltFastSkipsSourceKeyPixelsOnlyWhenAsked) {
    const struct {
        const char* name;
        DDPIXELFORMAT format;
        // Four different values per format, so that each pixel of the result tells whether it was
        // copied, skipped or never touched.
        uint32_t key, a, b, c;
    } formats[] = {
        {"565", ddt::Rgb565(), 0xF81F, 0x07E0, 0x001F, 0x1234},
        {"XRGB 8888", ddt::Xrgb8888(), 0x00FF00FF, 0x00102030, 0x00405060, 0x00777777},
    };
    for (const auto& f : formats) {
        SCOPED_TRACE(f.name);
        TComRef<IDirectDrawSurface7> src, dst;
        ASSERT_EQ(ddt::CreatePlain(dd.Get(), 4, 1, &f.format, src), DD_OK);
        ASSERT_EQ(ddt::CreatePlain(dd.Get(), 6, 2, &f.format, dst), DD_OK);
        ASSERT_TRUE(ddt::WritePixels(src.Get(), {f.key, f.a, f.key, f.b}));
        // A colour key is a range from low to high. Equal ends make it a single colour.
        DDCOLORKEY key{f.key, f.key};
        ASSERT_EQ(src->SetColorKey(DDCKEY_SRCBLT, &key), DD_OK);
        DDCOLORKEY back{};
        ASSERT_EQ(src->GetColorKey(DDCKEY_SRCBLT, &back), DD_OK);
        EXPECT_EQ(back.dwColorSpaceLowValue, f.key);

        // One-letter copies, so that the expected rows below can be read as pictures of the
        // pixels.
        const uint32_t k = f.key, a = f.a, b = f.b, c = f.c;
        const struct {
            const char* name;
            DWORD flags;
            // The expected second row of the destination. The four source pixels land at x = 1, so
            // columns 0 and 5 stay c in both cases; with the key, columns 1 and 3 stay c too.
            std::vector<uint32_t> row1;
        } cases[] = {
            {"keyed", DDBLTFAST_SRCCOLORKEY | DDBLTFAST_WAIT, {c, c, a, c, b, c}},
            {"plain copy", DDBLTFAST_NOCOLORKEY | DDBLTFAST_WAIT, {c, k, a, k, b, c}},
        };
        for (const auto& cs : cases) {
            SCOPED_TRACE(cs.name);
            // Filled again for each case. Otherwise the pixels skipped by the keyed blit could
            // show what an earlier copy left there.
            ASSERT_EQ(ddt::FillRaw(dst.Get(), nullptr, c), DD_OK);
            ASSERT_EQ(dst->BltFast(1, 1, src.Get(), nullptr, cs.flags), DD_OK);
            const std::vector<uint32_t> px = ddt::ReadPixels(dst.Get());
            ASSERT_EQ(px.size(), 12u);
            // The blit goes to y = 1, so the first row must still be all c.
            EXPECT_EQ(std::vector<uint32_t>(px.begin(), px.begin() + 6), std::vector<uint32_t>(6, c));
            EXPECT_EQ(std::vector<uint32_t>(px.begin() + 6, px.end()), cs.row1);
        }
        // A new key takes effect at once, also right after a blit with the old one.
        ASSERT_EQ(dst->BltFast(1, 1, src.Get(), nullptr, DDBLTFAST_SRCCOLORKEY), DD_OK);
        // Makes A the key instead. The old key pixels are now copied and A is skipped, which turns
        // the row into c, k, c, k, b, c.
        DDCOLORKEY other{f.a, f.a};
        ASSERT_EQ(src->SetColorKey(DDCKEY_SRCBLT, &other), DD_OK);
        ASSERT_EQ(ddt::FillRaw(dst.Get(), nullptr, c), DD_OK);
        ASSERT_EQ(dst->BltFast(1, 1, src.Get(), nullptr, DDBLTFAST_SRCCOLORKEY), DD_OK);
        const std::vector<uint32_t> rekeyed = ddt::ReadPixels(dst.Get());
        ASSERT_EQ(rekeyed.size(), 12u);
        EXPECT_EQ(std::vector<uint32_t>(rekeyed.begin() + 6, rekeyed.end()),
                  (std::vector<uint32_t>{c, k, c, k, b, c}));
        // Puts the first key back, because the rectangle check below expects it to be skipped
        // again.
        ASSERT_EQ(src->SetColorKey(DDCKEY_SRCBLT, &key), DD_OK);

        // A source rectangle: only its pixels, placed at (x, y).
        ASSERT_EQ(ddt::FillRaw(dst.Get(), nullptr, c), DD_OK);
        // Takes source columns 1 and 2, that is A and a key pixel. At (0, 0) A is written to
        // column 0, the key leaves column 1 as c, and column 2 lies outside the copy.
        RECT part{1, 0, 3, 1};
        ASSERT_EQ(dst->BltFast(0, 0, src.Get(), &part, DDBLTFAST_SRCCOLORKEY), DD_OK);
        const std::vector<uint32_t> px = ddt::ReadPixels(dst.Get());
        ASSERT_EQ(px.size(), 12u);
        EXPECT_EQ(px[0], a);
        EXPECT_EQ(px[1], c);
        EXPECT_EQ(px[2], c);
    }
}

// BltFast does not clip: a copy that does not fit is refused as a whole, for the destination as
// well as for the source rectangle.
TEST_F(NormalLevel, BltFastRefusesRectanglesOutsideTheSurfaces) {
    const DDPIXELFORMAT f = ddt::Rgb565();
    TComRef<IDirectDrawSurface7> src, dst;
    ASSERT_EQ(ddt::CreatePlain(dd.Get(), 4, 4, &f, src), DD_OK);
    ASSERT_EQ(ddt::CreatePlain(dd.Get(), 8, 8, &f, dst), DD_OK);
    // Rows 2 and 3 exist in the 4x4 source but columns 4 and 5 do not, so only the right edge is
    // at fault.
    RECT beyondSource{2, 2, 6, 4};
    // With the whole 4x4 source, x = 6 would end at 10 and y = 5 at 9, both beyond the 8x8
    // destination.
    const struct {
        const char* name;
        DWORD x, y;
        RECT* srcRect;
    } cases[] = {
        {"past the right edge", 6, 0, nullptr},
        {"past the bottom edge", 0, 5, nullptr},
        {"source rectangle beyond the source", 0, 0, &beyondSource},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dst->BltFast(c.x, c.y, src.Get(), c.srcRect, DDBLTFAST_NOCOLORKEY), DDERR_INVALIDRECT)
            << c.name;
    // The limit itself is allowed: 4 + 4 = 8 ends exactly at the exclusive edge. This catches a
    // bounds check that is off by one.
    EXPECT_EQ(dst->BltFast(4, 4, src.Get(), nullptr, DDBLTFAST_NOCOLORKEY), DD_OK) << "flush with the corner";
}

// Copies a 2x2 rectangle to a different place without scaling, then the whole source at twice its
// size where the driver reports that it can stretch.
TEST_F(NormalLevel, BltCopiesRectangleToRectangle) {
    const DDPIXELFORMAT f = ddt::Xrgb8888();
    TComRef<IDirectDrawSurface7> src, dst;
    ASSERT_EQ(ddt::CreatePlain(dd.Get(), 4, 4, &f, src), DD_OK);
    ASSERT_EQ(ddt::CreatePlain(dd.Get(), 8, 8, &f, dst), DD_OK);
    // Each value carries its index i in the low bits, so no two are alike and a wrong row or
    // column cannot pass by chance.
    std::vector<uint32_t> values;
    for (uint32_t i = 0; i < 16; ++i)
        values.push_back(0x00100000u * (i + 1) + i);
    ASSERT_TRUE(ddt::WritePixels(src.Get(), values));
    ASSERT_EQ(ddt::FillRaw(dst.Get(), nullptr, 0), DD_OK);

    // Both are 2x2, so nothing is stretched, but their corners differ: mixing up source and
    // destination offsets gives wrong pixels.
    RECT to{3, 2, 5, 4}, from{1, 1, 3, 3};
    ASSERT_EQ(dst->Blt(&to, src.Get(), &from, DDBLT_WAIT, nullptr), DD_OK);
    std::vector<uint32_t> px = ddt::ReadPixels(dst.Get());
    ASSERT_EQ(px.size(), 64u);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const bool inside = x >= 3 && x < 5 && y >= 2 && y < 4;
            // Takes off the destination's corner and adds the source's. Pixel (3, 2) comes from
            // values[1 * 4 + 1], index 5, and (4, 3) from index 10.
            const uint32_t want = inside ? values[size_t((y - 2 + 1) * 4 + (x - 3 + 1))] : 0u;
            EXPECT_EQ(px[size_t(y * 8 + x)], want) << x << "," << y;
        }

    // Twice the size: every source pixel becomes a 2x2 block, where the driver can stretch.
    DDCAPS caps;
    // GetCaps also needs the structure cleared and its size set beforehand.
    std::memset(&caps, 0, sizeof(caps));
    caps.dwSize = sizeof(caps);
    ASSERT_EQ(dd->GetCaps(&caps, nullptr), DD_OK);
    // Without this cap the stretched blit is left out and the test ends with the plain copy.
    if (caps.dwCaps & DDCAPS_BLTSTRETCH) {
        // Covers the whole destination, so nothing of the first blit remains. Halving the
        // coordinates finds the source pixel: (5, 2) shows values[1 * 4 + 2]. The match is exact,
        // so blending between neighbours would fail.
        RECT big{0, 0, 8, 8};
        ASSERT_EQ(dst->Blt(&big, src.Get(), nullptr, DDBLT_WAIT, nullptr), DD_OK);
        px = ddt::ReadPixels(dst.Get());
        ASSERT_EQ(px.size(), 64u);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                EXPECT_EQ(px[size_t(y * 8 + x)], values[size_t((y / 2) * 4 + x / 2)]) << x << "," << y;
    }
}

// Without a clipper Blt refuses a rectangle that sticks out instead of cutting it to fit. The same
// holds for a colour fill, which has no source.
TEST_F(NormalLevel, BltRefusesADestinationOutsideTheSurfaceWithoutAClipper) {
    const DDPIXELFORMAT f = ddt::Rgb565();
    TComRef<IDirectDrawSurface7> src, dst;
    ASSERT_EQ(ddt::CreatePlain(dd.Get(), 4, 4, &f, src), DD_OK);
    ASSERT_EQ(ddt::CreatePlain(dd.Get(), 8, 8, &f, dst), DD_OK);
    // Both are 4x4 like the source, so no stretching is involved. One reaches past the right and
    // bottom edges, the other starts left of the surface.
    RECT outside{6, 6, 10, 10}, negative{-2, 0, 2, 4};
    EXPECT_EQ(dst->Blt(&outside, src.Get(), nullptr, DDBLT_WAIT, nullptr), DDERR_INVALIDRECT);
    EXPECT_EQ(dst->Blt(&negative, src.Get(), nullptr, DDBLT_WAIT, nullptr), DDERR_INVALIDRECT);
    EXPECT_EQ(ddt::FillRaw(dst.Get(), &outside, 0x1234), DDERR_INVALIDRECT);
}

// Locks a surface that is already locked, checks that one unlock releases it, and then checks the
// address a rectangle lock returns.
TEST_F(NormalLevel, ASecondLockIsRefusedAtOnce) {
    const DDPIXELFORMAT f = ddt::Rgb565();
    TComRef<IDirectDrawSurface7> s, other;
    ASSERT_EQ(ddt::CreatePlain(dd.Get(), 16, 8, &f, s), DD_OK);
    ASSERT_EQ(ddt::CreatePlain(dd.Get(), 16, 8, &f, other), DD_OK);
    // Kept after the unlock: its pitch and address are what the rectangle lock is measured against
    // further down.
    DDSURFACEDESC2 first = ddt::Desc();
    ASSERT_EQ(s->Lock(nullptr, &first, DDLOCK_WAIT | DDLOCK_NOSYSLOCK, nullptr), DD_OK);
    ASSERT_NE(first.lpSurface, nullptr);

    const auto start = std::chrono::steady_clock::now();
    // DDLOCK_WAIT is among them because it must not wait for this lock: the same thread holds it,
    // so such a wait would never end. A read-only request is refused as well.
    for (DWORD flags : {DWORD(DDLOCK_WAIT), DWORD(0), DWORD(DDLOCK_NOSYSLOCK | DDLOCK_READONLY)}) {
        DDSURFACEDESC2 again = ddt::Desc();
        EXPECT_EQ(s->Lock(nullptr, &again, flags, nullptr), DDERR_SURFACEBUSY) << flags;
    }
    // One limit for all three attempts together, so a wait with a timeout that ends in the right
    // code would still be noticed.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));

    // One unlock must be enough, and the second must fail. If the refused locks had been counted,
    // the second would succeed.
    EXPECT_EQ(s->Unlock(nullptr), DD_OK);
    EXPECT_EQ(s->Unlock(nullptr), DDERR_NOTLOCKED);

    // A rectangle lock points at the rectangle's first pixel.
    RECT r{3, 2, 9, 6};
    // The expected address is two rows of the pitch plus three pixels of two bytes from the start.
    // The old address is only compared, never read through, and the surface has to stay in the
    // same place between the locks.
    DDSURFACEDESC2 part = ddt::Desc();
    ASSERT_EQ(s->Lock(&r, &part, DDLOCK_WAIT, nullptr), DD_OK);
    EXPECT_EQ(part.lPitch, first.lPitch);
    EXPECT_EQ(static_cast<uint8_t*>(part.lpSurface),
              static_cast<uint8_t*>(first.lpSurface) + 2 * first.lPitch + 3 * 2);
    EXPECT_EQ(s->Unlock(nullptr), DD_OK);
}

// The key set on the source applies only because the blit asks for it with DDBLT_KEYSRC. Null
// rectangles stand for the whole of both surfaces.
TEST_F(NormalLevel, SourceColourKeyOnBlt) {
    const DDPIXELFORMAT f = ddt::Rgb565();
    TComRef<IDirectDrawSurface7> src, dst;
    ASSERT_EQ(ddt::CreatePlain(dd.Get(), 3, 1, &f, src), DD_OK);
    ASSERT_EQ(ddt::CreatePlain(dd.Get(), 3, 1, &f, dst), DD_OK);
    // The key pixel sits between two others, so the blit has to carry on after a skipped pixel.
    ASSERT_TRUE(ddt::WritePixels(src.Get(), {0x0001, 0xFFFF, 0x0002}));
    DDCOLORKEY key{0xFFFF, 0xFFFF};
    ASSERT_EQ(src->SetColorKey(DDCKEY_SRCBLT, &key), DD_OK);
    // A value found nowhere in the source, so the middle pixel can only be the destination's own.
    ASSERT_EQ(ddt::FillRaw(dst.Get(), nullptr, 0x5555), DD_OK);
    ASSERT_EQ(dst->Blt(nullptr, src.Get(), nullptr, DDBLT_KEYSRC | DDBLT_WAIT, nullptr), DD_OK);
    EXPECT_EQ(ddt::ReadPixels(dst.Get()), (std::vector<uint32_t>{0x0001, 0x5555, 0x0002}));
}

// Converts from 32 to 16 bits by Blt and then by BltFast, expecting the same pixels from both.
TEST_F(NormalLevel, BltConvertsBetweenRgbFormats) {
    const DDPIXELFORMAT from = ddt::Xrgb8888(), to = ddt::Rgb565();
    TComRef<IDirectDrawSurface7> src, dst;
    ASSERT_EQ(ddt::CreatePlain(dd.Get(), 4, 1, &from, src), DD_OK);
    ASSERT_EQ(ddt::CreatePlain(dd.Get(), 4, 1, &to, dst), DD_OK);
    // Channels are either 0 or 255, which map to the ends of the narrow range however a driver
    // rounds: 0x00FF0000 becomes 0xF800.
    ASSERT_TRUE(ddt::WritePixels(src.Get(), {0x00FF0000, 0x0000FF00, 0x000000FF, 0x00000000}));
    const std::vector<uint32_t> expected{0xF800, 0x07E0, 0x001F, 0x0000};
    ASSERT_EQ(dst->Blt(nullptr, src.Get(), nullptr, DDBLT_WAIT, nullptr), DD_OK);
    EXPECT_EQ(ddt::ReadPixels(dst.Get()), expected);
    // Wipes the result of Blt. Without it a BltFast that wrote nothing would pass on the pixels
    // already there.
    ASSERT_EQ(ddt::FillRaw(dst.Get(), nullptr, 0x1111), DD_OK);
    ASSERT_EQ(dst->BltFast(0, 0, src.Get(), nullptr, DDBLTFAST_NOCOLORKEY), DD_OK);
    EXPECT_EQ(ddt::ReadPixels(dst.Get()), expected);
}

// Widening a 5- or 6-bit channel gives the nearest 8-bit level (5-bit 28 is 230, not 231 as repeating
// the bits gives; 6-bit 56 is 227, not 226 as a rounding-down table gives), by Blt and BltFast.
TEST_F(NormalLevel, BlitsWidenNarrowChannelsToTheNearestLevel) {
    const DDPIXELFORMAT from = ddt::Rgb565(), to = ddt::Xrgb8888();
    TComRef<IDirectDrawSurface7> src, dst;
    ASSERT_EQ(ddt::CreatePlain(dd.Get(), 4, 1, &from, src), DD_OK);
    ASSERT_EQ(ddt::CreatePlain(dd.Get(), 4, 1, &to, dst), DD_OK);
    // (28, 56, 8), (1, 2, 1), white, magenta.
    ASSERT_TRUE(ddt::WritePixels(src.Get(), {0xE708, 0x0841, 0xFFFF, 0xF81F}));
    const uint32_t back = 0x00123456;
    // The first three pixels widened. In the first, 28 * 255 / 31 = 230.3 gives E6, 56 * 255 / 63
    // = 226.7 gives E3 and 8 * 255 / 31 = 65.8 gives 42. In the second all three channels come to
    // about 8.
    const std::vector<uint32_t> wide{0x00E6E342, 0x00080808, 0x00FFFFFF};
    const struct {
        const char* name;
        bool fast;
        // Blt and BltFast have separate sets of flags, so a value here is valid only for the call
        // that fast selects.
        DWORD flags;
        // What the magenta pixel becomes, held per call and appended to the three shared values.
        uint32_t last;
    } cases[] = {
        {"Blt", false, DDBLT_WAIT, 0x00FF00FF},
        {"BltFast", true, DDBLTFAST_NOCOLORKEY, 0x00FF00FF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts a known background back, so the second call cannot pass on what the first one
        // wrote.
        ASSERT_EQ(ddt::FillRaw(dst.Get(), nullptr, back), DD_OK);
        if (c.fast)
            ASSERT_EQ(dst->BltFast(0, 0, src.Get(), nullptr, c.flags), DD_OK);
        else
            ASSERT_EQ(dst->Blt(nullptr, src.Get(), nullptr, c.flags, nullptr), DD_OK);
        std::vector<uint32_t> expected = wide;
        expected.push_back(c.last);
        // The X byte is no channel: what a conversion leaves there is the driver's (Wine sets it).
        std::vector<uint32_t> got = ddt::ReadPixels(dst.Get());
        // Applied only to the pixels read back. The expected values have a zero top byte already.
        for (uint32_t& p : got)
            p &= 0x00FFFFFF;
        EXPECT_EQ(got, expected);
    }
}

// Unkeyed copies between surfaces of one format move bytes unchanged: whole surfaces, bands of whole
// rows (source rows taken from the middle), parts of rows, and between surfaces of different widths.
TEST_F(NormalLevel, CopiesWithinOneFormatMoveEveryPixelOfTheRectangleOnly) {
    const struct {
        const char* name;
        DDPIXELFORMAT format;
        // Covers the destination before the copy. It matches none of the 48 source values of its
        // format, so an untouched pixel cannot be taken for a copied one.
        uint32_t fill;
        // Gives source pixel i its value. The steps make all values differ, and for ARGB 8888 the
        // alpha changes too, from 0x80 upwards, so a copy that drops or fixes alpha fails.
        uint32_t (*value)(uint32_t i);
    } formats[] = {
        {"XRGB 8888", ddt::Xrgb8888(), 0x00ABCDEF, [](uint32_t i) { return 0x00102030u + i * 0x00010203u; }},
        {"ARGB 8888", ddt::Argb8888(), 0x7FABCDEF, [](uint32_t i) { return 0x80102030u + i * 0x01010203u; }},
        {"RGB 565", ddt::Rgb565(), 0xFFFF, [](uint32_t i) { return 0x1000u + i * 0x0111u; }},
        {"ARGB 4444", ddt::Argb4444(), 0xFFFF, [](uint32_t i) { return 0x1000u + i * 0x0111u; }},
    };
    constexpr LONG kSrcW = 8, kSrcH = 6;
    // band and top span the full width of 8, rows 1 to 3 and 0 to 2. part is 3x3 from the middle,
    // where each row starts and ends inside the source.
    RECT band{0, 1, 8, 4}, part{2, 2, 5, 5}, top{0, 0, 8, 3};
    const struct {
        const char* name;
        // A width of 12 differs from the source's 8, so even whole source rows must be placed one
        // by one: copied as a single run, they would slide out of line from the second row on.
        LONG dstW, dstH;
        bool bltFast;
        LONG x, y;
        RECT* from; // null: the whole source
    } cases[] = {
        {"whole surface", 8, 8, true, 0, 1, nullptr},
        {"band of whole rows", 8, 8, true, 0, 4, &band},
        {"part of rows", 8, 8, true, 3, 1, &part},
        {"whole rows into a wider surface", 12, 8, true, 2, 1, &top},
        {"Blt of whole rows", 8, 8, false, 0, 2, &band},
        {"Blt of part of rows", 12, 8, false, 7, 0, &part},
    };
    for (const auto& f : formats) {
        SCOPED_TRACE(f.name);
        TComRef<IDirectDrawSurface7> src;
        ASSERT_EQ(ddt::CreatePlain(dd.Get(), kSrcW, kSrcH, &f.format, src), DD_OK);
        std::vector<uint32_t> values;
        for (uint32_t i = 0; i < uint32_t(kSrcW * kSrcH); ++i)
            values.push_back(f.value(i));
        ASSERT_TRUE(ddt::WritePixels(src.Get(), values));
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            TComRef<IDirectDrawSurface7> dst;
            ASSERT_EQ(ddt::CreatePlain(dd.Get(), DWORD(c.dstW), DWORD(c.dstH), &f.format, dst), DD_OK);
            ASSERT_EQ(ddt::FillRaw(dst.Get(), nullptr, f.fill), DD_OK);
            // Replaces null by the full source rectangle, so the destination rectangle and the
            // expected values are worked out in one way for all cases.
            const RECT from = c.from ? *c.from : RECT{0, 0, kSrcW, kSrcH};
            // Given the same size as the source rectangle, so Blt does not stretch. part at (7, 0)
            // becomes {7, 0, 10, 3}. BltFast takes only the corner, and there the rectangle serves
            // the check below.
            RECT to{c.x, c.y, c.x + from.right - from.left, c.y + from.bottom - from.top};
            RECT fromArg = from;
            // BltFast is given null where the case has it, so its default of the whole source is
            // tested too. The Blt branch passes an explicit rectangle.
            if (c.bltFast)
                ASSERT_EQ(dst->BltFast(DWORD(c.x), DWORD(c.y), src.Get(), c.from ? &fromArg : nullptr,
                                       DDBLTFAST_NOCOLORKEY | DDBLTFAST_WAIT),
                          DD_OK);
            else
                ASSERT_EQ(dst->Blt(&to, src.Get(), &fromArg, DDBLT_WAIT, nullptr), DD_OK);
            const std::vector<uint32_t> px = ddt::ReadPixels(dst.Get());
            ASSERT_EQ(px.size(), size_t(c.dstW * c.dstH));
            for (LONG y = 0; y < c.dstH; ++y)
                for (LONG x = 0; x < c.dstW; ++x) {
                    // Each pixel inside is traced back to its source: with part placed at (3, 1),
                    // pixel (4, 2) comes from column 3 of row 3, values[27]. Each one outside must
                    // keep the fill.
                    const bool inside = x >= to.left && x < to.right && y >= to.top && y < to.bottom;
                    const uint32_t want =
                        inside ? values[size_t((y - to.top + from.top) * kSrcW + (x - to.left + from.left))] : f.fill;
                    // ASSERT ends the test at the first wrong pixel, so a broken copy gives one
                    // message instead of one per pixel.
                    ASSERT_EQ(px[size_t(y * c.dstW + x)], want) << x << "," << y;
                }
        }
    }
}

// Refusals both DirectDraws agree on, each with its documented code.
TEST_F(NormalLevel, RefusalsReportTheirCodes) {
    const DDPIXELFORMAT f = ddt::Rgb565();
    TComRef<IDirectDrawSurface7> a, b, clipped;
    ASSERT_EQ(ddt::CreatePlain(dd.Get(), 8, 8, &f, a), DD_OK);
    ASSERT_EQ(ddt::CreatePlain(dd.Get(), 8, 8, &f, b), DD_OK);
    ASSERT_EQ(ddt::CreatePlain(dd.Get(), 8, 8, &f, clipped), DD_OK);
    TComRef<IDirectDrawClipper> clipper; // no window, no clip list
    ASSERT_EQ(dd->CreateClipper(0, clipper.Put(), nullptr), DD_OK);
    // Leaves this surface with a clipper that has nothing to clip by, which the last two cases of
    // the table rely on.
    ASSERT_EQ(clipped->SetClipper(clipper.Get()), DD_OK);

    IDirectDrawSurface7* A = a.Get();
    IDirectDrawSurface7* B = b.Get();
    IDirectDrawSurface7* C = clipped.Get();
    const struct {
        const char* name;
        HRESULT expected;
        // A plain function pointer, so the lambdas capture nothing and receive the surfaces as
        // arguments. No case may leave a lock, colour key or clipper behind, since the later ones
        // use the same surfaces.
        HRESULT (*call)(IDirectDrawSurface7* a, IDirectDrawSurface7* b, IDirectDrawSurface7* clipped);
    } cases[] = {
        {"source colour key that is not set", DDERR_INVALIDPARAMS,
         [](auto a, auto b, auto) { return b->Blt(nullptr, a, nullptr, DDBLT_KEYSRC, nullptr); }},
        {"inverted destination", DDERR_INVALIDRECT,
         [](auto a, auto b, auto) {
             RECT r{4, 4, 2, 2};
             return b->Blt(&r, a, nullptr, 0, nullptr);
         }},
        {"empty destination", DDERR_INVALIDRECT,
         [](auto a, auto b, auto) {
             RECT r{2, 2, 2, 2};
             return b->Blt(&r, a, nullptr, 0, nullptr);
         }},
        {"lock rectangle beyond the surface", DDERR_INVALIDPARAMS,
         [](auto a, auto, auto) {
             // One pixel too far on both sides of an 8x8 surface. Lock answers this with
             // DDERR_INVALIDPARAMS, while the blits answer a bad rectangle with DDERR_INVALIDRECT.
             RECT r{0, 0, 9, 9};
             DDSURFACEDESC2 d = ddt::Desc();
             const HRESULT hr = a->Lock(&r, &d, 0, nullptr);
             // Should the lock succeed against expectation, it is released here, so that one
             // failure does not make the later cases and the lock below fail too.
             if (hr == DD_OK)
                 a->Unlock(nullptr);
             return hr;
         }},
        {"colour key that is not set", DDERR_NOCOLORKEY,
         [](auto a, auto, auto) {
             DDCOLORKEY k{};
             return a->GetColorKey(DDCKEY_SRCBLT, &k);
         }},
        {"flip of a plain surface", DDERR_NOTFLIPPABLE,
         [](auto a, auto, auto) { return a->Flip(nullptr, 0); }},
        {"no attached back buffer", DDERR_NOTFOUND,
         [](auto a, auto, auto) {
             DDSCAPS2 caps{DDSCAPS_BACKBUFFER, 0, 0, 0};
             TComRef<IDirectDrawSurface7> none;
             return a->GetAttachedSurface(&caps, none.Put());
         }},
        {"no clipper", DDERR_NOCLIPPERATTACHED,
         [](auto a, auto, auto) {
             TComRef<IDirectDrawClipper> none;
             return a->GetClipper(none.Put());
         }},
        {"clipper without a window or clip list", DDERR_NOCLIPLIST,
         [](auto a, auto, auto c) { return c->Blt(nullptr, a, nullptr, 0, nullptr); }},
        {"BltFast onto a clipped surface", DDERR_BLTFASTCANTCLIP,
         [](auto a, auto, auto c) { return c->BltFast(0, 0, a, nullptr, DDBLTFAST_NOCOLORKEY); }},
    };
    // Runs before the lock below, because a locked surface would change the codes of the blits.
    // EXPECT lets each wrong code be reported by name.
    for (const auto& c : cases)
        EXPECT_EQ(c.call(A, B, C), c.expected) << c.name;

    // A locked surface takes part in no blit.
    DDSURFACEDESC2 d = ddt::Desc();
    // With a locked, the surface is tried as source and as destination. The blits carry their wait
    // flags and must still return busy, since only this thread could release the lock.
    ASSERT_EQ(a->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
    EXPECT_EQ(b->Blt(nullptr, A, nullptr, DDBLT_WAIT, nullptr), DDERR_SURFACEBUSY) << "from a locked surface";
    EXPECT_EQ(a->Blt(nullptr, B, nullptr, DDBLT_WAIT, nullptr), DDERR_SURFACEBUSY) << "to a locked surface";
    EXPECT_EQ(a->BltFast(0, 0, B, nullptr, DDBLTFAST_WAIT), DDERR_SURFACEBUSY)
        << "BltFast to a locked surface";
    // Succeeds only if the refused blits left the lock in place.
    EXPECT_EQ(a->Unlock(nullptr), DD_OK);
}

} // namespace
