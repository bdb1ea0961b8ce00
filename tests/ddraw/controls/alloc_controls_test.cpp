// The per-frame DirectDraw calls allocate nothing: fills, blits (plain, keyed, stretched,
// converting, clipped to a window), locks, flips and windowed presents, counted through the
// program's operator new once each path has run once.
#include "ddraw/DDrawTestUtil.h"
#include "platform/testing/Testing.h"

#include <atomic>
#include <cstdlib>
#include <new>

// The replaced operators below allocate with malloc and free with free; the optimiser cannot see
// that they pair up once it inlines them and warns about a mismatch that is not there.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {
// True only around the measured calls, so setup, each path's first run and the test framework's
// own work stay out of the count. Atomic because operator new can run on any thread, and an
// allocation made by another thread in that window counts as well.
std::atomic<bool> g_counting{false};
std::atomic<int> g_allocations{0};
} // namespace

namespace {
// Shared by the four operator new forms below. It counts the attempt before calling malloc and
// returns null on failure, so the throwing forms can raise bad_alloc and the nothrow forms can
// pass the null on.
void* Allocate(std::size_t size) noexcept {
    if (g_counting)
        ++g_allocations;
    // malloc(0) may return null, which the throwing forms would take for running out of memory, so
    // a zero size asks for one byte.
    return std::malloc(size ? size : 1);
}
} // namespace

void* operator new(std::size_t size) {
    if (void* p = Allocate(size))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    if (void* p = Allocate(size))
        return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
// Every delete form has to end in free, since the replaced operator new takes its memory from
// malloc. Releases are not counted.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

TEST(FrameCalls, AllocateNothing) {
    vxtest::Reset();
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "VxAllocTest";
    RegisterClassA(&wc);
    HWND wnd = CreateWindowExA(0, "VxAllocTest", "a", WS_POPUP | WS_VISIBLE, 10, 10, 200, 100, nullptr,
                               nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(wnd, nullptr);
    vxtest::SetWindowActive(wnd, true);
    {
        // The inner scope releases every interface before LiveObjects() is checked at the end.
        TComRef<IDirectDraw7> dd;
        ASSERT_EQ(DirectDrawCreateEx(nullptr, dd.PutVoid(), IID_IDirectDraw7, nullptr), DD_OK);
        ASSERT_EQ(dd->SetCooperativeLevel(wnd, DDSCL_NORMAL), DD_OK);
        TComRef<IDirectDrawSurface7> primary, back, glyphs, small;
        ASSERT_EQ(ddt::CreatePrimary(dd.Get(), primary), DD_OK);
        TComRef<IDirectDrawClipper> clipper;
        ASSERT_EQ(dd->CreateClipper(0, clipper.Put(), nullptr), DD_OK);
        ASSERT_EQ(clipper->SetHWnd(0, wnd), DD_OK);
        ASSERT_EQ(primary->SetClipper(clipper.Get()), DD_OK);
        const DDPIXELFORMAT f565 = ddt::Rgb565();
        ASSERT_EQ(ddt::CreatePlain(dd.Get(), 200, 100, nullptr, back, DDSCAPS_OFFSCREENPLAIN), DD_OK);
        // glyphs and small are never given contents: the test checks return codes and allocations,
        // not pixels.
        ASSERT_EQ(ddt::CreatePlain(dd.Get(), 64, 64, &f565, glyphs), DD_OK);
        ASSERT_EQ(ddt::CreatePlain(dd.Get(), 16, 16, nullptr, small), DD_OK);
        DDCOLORKEY key{0, 0};
        ASSERT_EQ(glyphs->SetColorKey(DDCKEY_SRCBLT, &key), DD_OK);

        // Adds up failed calls instead of asserting on each, because a failing assertion builds a
        // message and could itself allocate while counting is on.
        auto frame = [&] {
            int failures = 0;
            RECT part{0, 0, 50, 50}, glyph{8, 8, 24, 24}, wide{0, 0, 120, 60};
            failures += ddt::FillRaw(back.Get(), nullptr, 0) != DD_OK;
            failures += ddt::FillRaw(back.Get(), &part, 0x00FF00FF) != DD_OK;
            failures += back->BltFast(10, 10, glyphs.Get(), &glyph, DDBLTFAST_SRCCOLORKEY) != DD_OK;
            // The whole 16x16 source goes into 120x60, so this is the stretched blit.
            failures += back->Blt(&wide, small.Get(), nullptr, DDBLT_WAIT, nullptr) != DD_OK;
            DDSURFACEDESC2 d = ddt::Desc();
            failures += back->Lock(nullptr, &d, DDLOCK_NOSYSLOCK | DDLOCK_WRITEONLY, nullptr) != DD_OK;
            failures += back->Unlock(nullptr) != DD_OK;
            POINT o{0, 0};
            // A windowed primary is addressed in screen coordinates. With the frameless window at
            // 10,10 the target becomes 10,10 to 210,110, the same size as src, so presenting does
            // not stretch.
            ClientToScreen(wnd, &o);
            RECT src{0, 0, 200, 100}, dst{o.x, o.y, o.x + 200, o.y + 100};
            DDBLTFX fx;
            std::memset(&fx, 0, sizeof(fx));
            fx.dwSize = sizeof(fx);
            // dwDDFX is read only because the Blt below passes DDBLT_DDFX.
            fx.dwDDFX = DDBLTFX_NOTEARING;
            failures += primary->Blt(&dst, back.Get(), &src, DDBLT_DDFX, &fx) != DD_OK;
            return failures;
        };
        // The uncounted first run lets caches and other one-time allocations happen, and proves
        // that every call succeeds before anything is measured.
        ASSERT_EQ(frame(), 0);
        g_allocations = 0;
        g_counting = true;
        const int failures = frame();
        // Switched off before the EXPECT lines, which may allocate themselves.
        g_counting = false;
        EXPECT_EQ(failures, 0);
        EXPECT_EQ(g_allocations.load(), 0);

        // Fullscreen: flips.
        primary.Clear();
        // Exclusive mode has to come before the mode change and the flipping chain, which both
        // depend on it.
        ASSERT_EQ(dd->SetCooperativeLevel(wnd, DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE), DD_OK);
        ASSERT_EQ(dd->SetDisplayMode(640, 480, 16, 0, 0), DD_OK);
        DDSURFACEDESC2 cd = ddt::Desc();
        cd.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
        cd.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
        cd.dwBackBufferCount = 1;
        TComRef<IDirectDrawSurface7> front, chainBack;
        ASSERT_EQ(dd->CreateSurface(&cd, front.Put(), nullptr), DD_OK);
        DDSCAPS2 bb{DDSCAPS_BACKBUFFER, 0, 0, 0};
        ASSERT_EQ(front->GetAttachedSurface(&bb, chainBack.Put()), DD_OK);
        // One flip outside the count, for the same reason as the first frame() run.
        ASSERT_EQ(front->Flip(nullptr, 0), DD_OK);
        g_allocations = 0;
        g_counting = true;
        int flipFailures = 0;
        for (int i = 0; i < 3; ++i) {
            flipFailures += ddt::FillRaw(chainBack.Get(), nullptr, DWORD(i)) != DD_OK;
            // Rounds 0 and 2 flip without waiting and round 1 with no flags, so both kinds are
            // counted. chainBack stays the back buffer after each flip, so the next fill can use
            // the same pointer.
            flipFailures += front->Flip(nullptr, i % 2 ? 0 : DDFLIP_NOVSYNC | DDFLIP_DONOTWAIT) != DD_OK;
        }
        g_counting = false;
        EXPECT_EQ(flipFailures, 0);
        EXPECT_EQ(g_allocations.load(), 0);
        ASSERT_EQ(dd->SetCooperativeLevel(wnd, DDSCL_NORMAL), DD_OK);
    }
    EXPECT_EQ(vxtest::LiveObjects(), 0);
    vxtest::Reset();
}

} // namespace
