// Once a window shows frames, presenting more of them allocates nothing: the windowed path
// (desktop image -> client area), the fullscreen path with and without scaling, and the calls a
// main loop makes between frames; nor does copying each frame into what the window shows (done
// when asked on the headless host, at once on a host with a display). operator new is counted
// while a frame loop runs.
#include "platform/testing/Testing.h"
#include "platform/win32/WindowSystem.h"

#include <gtest/gtest.h>

// The replaced operators below allocate with malloc and free with free; the optimiser cannot see
// that they pair up once it inlines them and warns about a mismatch that is not there.
#include "tests/CountedNew.h"

namespace {

LRESULT CALLBACK Proc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(wnd, msg, wParam, lParam);
}

TEST(PresentPaths, AllocateNothingPerFrame) {
    vxtest::Reset();
    WNDCLASSA wc{};
    wc.lpfnWndProc = Proc;
    wc.lpszClassName = "DXF";
    ASSERT_NE(RegisterClassA(&wc), 0);
    HWND wnd = CreateWindowExA(0, "DXF", "D3D Vellux", WS_OVERLAPPEDWINDOW, 0, 0, 800, 600, nullptr, nullptr,
                               nullptr, nullptr);
    ASSERT_NE(wnd, nullptr);
    ShowWindow(wnd, SW_SHOW);

    std::vector<uint16_t> small(640 * 480, 0x07E0);
    std::vector<uint32_t> full(1024 * 768, 0x00123456);
    const vx::raster::View scaled{reinterpret_cast<uint8_t*>(small.data()), 1280, 640, 480, vx::raster::DisplayLayout(16)};
    const vx::raster::View exact{reinterpret_cast<uint8_t*>(full.data()), 4096, 1024, 768, vx::raster::DisplayLayout(32)};
    const vx::raster::View desk = vx::win::DesktopPixels();

    auto windowedFrame = [&](int i) {
        POINT p{0, 0};
        ClientToScreen(wnd, &p);
        RECT rc{};
        GetClientRect(wnd, &rc);
        desk.pixels[p.y * desk.pitch + p.x * 4] = uint8_t(i);
        OffsetRect(&rc, p.x, p.y);
        vx::win::DesktopChanged(rc);
        MSG m;
        PeekMessageA(&m, wnd, 0, 0, PM_REMOVE);
        vx::win::WaitVerticalBlank();
        return vx::win::IsActiveWindow(wnd);
    };
    auto fullscreenFrame = [&](int i) {
        vx::win::PresentFullscreen(wnd, (i & 1) ? scaled : exact);
        MSG m;
        PeekMessageA(&m, wnd, 0, 0, PM_REMOVE);
    };

    std::vector<uint32_t> px;
    uint32_t w = 0, h = 0;
    for (bool capture : {false, true}) {
        SCOPED_TRACE(capture ? "each frame captured" : "frames only");
        windowedFrame(0); // the first frame may make what later frames reuse
        vxtest::CaptureClient(wnd, px, w, h);
        vxt::g_news = 0;
        vxt::g_countingNews = true;
        for (int i = 0; i < 100; ++i) {
            windowedFrame(i);
            if (capture)
                vxtest::CaptureClient(wnd, px, w, h);
        }
        vxt::g_countingNews = false;
        EXPECT_EQ(vxt::g_news.load(), 0) << "windowed";
    }

    ASSERT_TRUE(vx::win::BeginFullscreen(wnd));
    for (bool capture : {false, true}) {
        SCOPED_TRACE(capture ? "each frame captured" : "frames only");
        for (int i : {0, 1}) {
            fullscreenFrame(i);
            vxtest::CaptureClient(wnd, px, w, h);
        }
        vxt::g_news = 0;
        vxt::g_countingNews = true;
        for (int i = 0; i < 100; ++i) {
            fullscreenFrame(i);
            if (capture)
                vxtest::CaptureClient(wnd, px, w, h);
        }
        vxt::g_countingNews = false;
        EXPECT_EQ(vxt::g_news.load(), 0) << "fullscreen";
    }

    fullscreenFrame(0);
    ASSERT_TRUE(vxtest::CaptureClient(wnd, px, w, h)); // the frames did reach the window
    EXPECT_EQ(px[(h / 2) * w + w / 2], 0x00123456u);
    vxtest::Reset();
}

} // namespace
