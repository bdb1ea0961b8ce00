// Rectangles at the edges of what Blt, BltFast and Lock take: too big to measure, empty, inverted.
// The same tests run against the system's DirectDraw on Windows, so the codes are the real ones.
#include "ddraw/DDrawTestUtil.h"
#include "tests/TestWindows.h"

#include <climits>

namespace {

using ddt::NormalLevel;

// A destination whose width or height does not fit in a LONG: refused, or (with a clipper) cut to
// what can be seen; never a wrong size worked out from it.
TEST_F(NormalLevel, BltWithARectangleTooBigToMeasureIsRefusedOrClipped) {
    const DDPIXELFORMAT f = ddt::Rgb565();
    TComRef<IDirectDrawSurface7> src, dst;
    ASSERT_EQ(ddt::CreatePlain(dd.Get(), 4, 4, &f, src), DD_OK);
    ASSERT_EQ(ddt::CreatePlain(dd.Get(), 8, 8, &f, dst), DD_OK);
    ASSERT_EQ(ddt::FillRaw(src.Get(), nullptr, 0x1234), DD_OK);
    // Each case has a side longer than INT_MAX. From -1 to INT_MAX is 2147483648, one too many for
    // a LONG, and from INT_MIN to INT_MAX is 4294967295, which would wrap to -1.
    const struct {
        const char* name;
        RECT r;
    } cases[] = {
        {"everything", {INT_MIN, INT_MIN, INT_MAX, INT_MAX}},
        {"too wide", {INT_MIN, 0, INT_MAX, 8}},
        {"too tall", {0, INT_MIN, 8, INT_MAX}},
        {"just too wide", {-1, 0, INT_MAX, 8}},
    };
    for (const auto& c : cases) {
        // Blt takes a pointer to a non-const RECT, so each call gets a copy and the table stays as
        // written.
        RECT r = c.r;
        // With no clipper attached nothing can cut the rectangle down, so both the copy and the
        // fill must refuse it.
        EXPECT_EQ(dst->Blt(&r, src.Get(), nullptr, DDBLT_WAIT, nullptr), DDERR_INVALIDRECT) << c.name;
        EXPECT_EQ(ddt::FillRaw(dst.Get(), &r, 0x5678), DDERR_INVALIDRECT) << c.name;
    }

    WNDCLASSA wc{};
    wc.lpfnWndProc = vxt::DefaultWndProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "VelluxRectangles";
    RegisterClassA(&wc);
    HWND wnd = CreateWindowExA(0, wc.lpszClassName, "rectangles", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200,
                               150, nullptr, nullptr, wc.hInstance, nullptr);
    ASSERT_NE(wnd, nullptr);
    vxt::PumpMessages();
    TComRef<IDirectDrawClipper> clipper;
    ASSERT_EQ(dd->CreateClipper(0, clipper.Put(), nullptr), DD_OK);
    // The clip list now follows the visible part of this window, so the second pass runs the same
    // rectangles through clipping.
    ASSERT_EQ(clipper->SetHWnd(0, wnd), DD_OK);
    ASSERT_EQ(dst->SetClipper(clipper.Get()), DD_OK);
    for (const auto& c : cases) {
        RECT r = c.r;
        const HRESULT blt = dst->Blt(&r, src.Get(), nullptr, DDBLT_WAIT, nullptr);
        // Either outcome is accepted here: refused as before, or clipped and drawn.
        EXPECT_TRUE(blt == DDERR_INVALIDRECT || blt == DD_OK) << c.name << ": " << std::hex << blt;
        // The fill value differs from the source's 0x1234, so a pixel shows which call wrote it.
        // Zero in the check below stands for a pixel neither call touched.
        const HRESULT fill = ddt::FillRaw(dst.Get(), &r, 0x5678);
        EXPECT_TRUE(fill == DDERR_INVALIDRECT || fill == DD_OK) << c.name << ": " << std::hex << fill;
        // Whatever was drawn, it was one of the two values.
        for (uint32_t p : ddt::ReadPixels(dst.Get()))
            ASSERT_TRUE(p == 0 || p == 0x1234 || p == 0x5678) << c.name << ": " << std::hex << p;
    }
    // The clipper is detached while its window still exists.
    ASSERT_EQ(dst->SetClipper(nullptr), DD_OK);
    DestroyWindow(wnd);
}

TEST_F(NormalLevel, BltFastRefusesAnEmptyOrInvertedSource) {
    const DDPIXELFORMAT f = ddt::Rgb565();
    TComRef<IDirectDrawSurface7> src, dst;
    ASSERT_EQ(ddt::CreatePlain(dd.Get(), 16, 16, &f, src), DD_OK);
    ASSERT_EQ(ddt::CreatePlain(dd.Get(), 16, 16, &f, dst), DD_OK);
    ASSERT_EQ(ddt::FillRaw(src.Get(), nullptr, 0x1234), DD_OK);
    // The destination starts at zero and the source does not, so any pixel drawn by a call that
    // should have been refused shows up at the end.
    ASSERT_EQ(ddt::FillRaw(dst.Get(), nullptr, 0), DD_OK);
    const struct {
        const char* name;
        RECT r;
    } cases[] = {
        {"no width", {5, 5, 5, 9}},
        {"no height", {5, 5, 9, 5}},
        {"a point", {0, 0, 0, 0}},
        {"inverted", {9, 9, 5, 5}},
        {"inverted across", {9, 5, 5, 9}},
    };
    for (const auto& c : cases) {
        RECT r = c.r;
        // At (2, 2) even a 4 by 4 block fits well inside 16 by 16, so the refusal can only come
        // from the source rectangle.
        EXPECT_EQ(dst->BltFast(2, 2, src.Get(), &r, DDBLTFAST_NOCOLORKEY | DDBLTFAST_WAIT), DDERR_INVALIDRECT)
            << c.name;
        // Blt agrees.
        EXPECT_EQ(dst->Blt(nullptr, src.Get(), &r, DDBLT_WAIT, nullptr), DDERR_INVALIDRECT) << c.name;
    }
    // Read once after all ten refused calls: none of them may have drawn anything.
    for (uint32_t p : ddt::ReadPixels(dst.Get()))
        ASSERT_EQ(p, 0u);
}

// A lock of an empty rectangle is a lock: it points at the rectangle's corner and must be unlocked.
TEST_F(NormalLevel, LockTakesAnEmptyRectangleButNotAnInvertedOne) {
    const DDPIXELFORMAT f = ddt::Rgb565();
    TComRef<IDirectDrawSurface7> s;
    ASSERT_EQ(ddt::CreatePlain(dd.Get(), 16, 8, &f, s), DD_OK);
    // Locked and released at once: only the base address and pitch are kept, as the reference for
    // the addresses checked below.
    DDSURFACEDESC2 whole = ddt::Desc();
    ASSERT_EQ(s->Lock(nullptr, &whole, DDLOCK_WAIT, nullptr), DD_OK);
    ASSERT_EQ(s->Unlock(nullptr), DD_OK);
    // Edges are exclusive, so 16 and 8 are still valid coordinates on this 16 by 8 surface, while
    // 17, 9 and -1 are not.
    const struct {
        const char* name;
        RECT r;
        HRESULT expected;
    } cases[] = {
        {"no width", {3, 2, 3, 6}, DD_OK},
        {"no height", {3, 2, 9, 2}, DD_OK},
        {"a point at the origin", {0, 0, 0, 0}, DD_OK},
        {"a point at the far corner", {16, 8, 16, 8}, DD_OK},
        {"inverted", {9, 6, 3, 2}, DDERR_INVALIDPARAMS},
        {"inverted across", {9, 2, 3, 6}, DDERR_INVALIDPARAMS},
        {"left of the surface", {-1, 0, 0, 0}, DDERR_INVALIDPARAMS},
        {"past the right edge", {16, 0, 17, 8}, DDERR_INVALIDPARAMS},
        {"below the surface", {0, 8, 16, 9}, DDERR_INVALIDPARAMS},
    };
    for (const auto& c : cases) {
        RECT r = c.r;
        DDSURFACEDESC2 d = ddt::Desc();
        EXPECT_EQ(s->Lock(&r, &d, DDLOCK_WAIT, nullptr), c.expected) << c.name;
        // A refused lock holds nothing, so there is no address to check and nothing to unlock.
        if (c.expected != DD_OK)
            continue;
        EXPECT_EQ(d.lPitch, whole.lPitch) << c.name;
        // The address is top rows plus left pixels of 2 bytes each: {3, 2, 3, 6} gives the base
        // plus 2 pitches plus 6 bytes. It is compared but never read through, since the far corner
        // lies past the last pixel.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(d.lpSurface),
                  reinterpret_cast<uintptr_t>(whole.lpSurface) + uintptr_t(r.top) * uintptr_t(whole.lPitch) +
                      uintptr_t(r.left) * 2)
            << c.name;
        DDSURFACEDESC2 again = ddt::Desc();
        // No DDLOCK_WAIT here, so the call reports the busy surface at once instead of waiting for
        // an unlock that comes only afterwards.
        EXPECT_EQ(s->Lock(nullptr, &again, 0, nullptr), DDERR_SURFACEBUSY) << c.name << ": it is locked";
        EXPECT_EQ(s->Unlock(nullptr), DD_OK) << c.name;
    }
}

} // namespace
