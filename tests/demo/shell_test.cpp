// The demo's window procedure and its scene drawn on the machine's own DirectDraw (the stand-in on
// Linux, the real one on Windows): what activation messages do to the loop's state and the timer,
// and how the sprites blend over what is already in the back buffer.
#include "app/Vellux2.h"
#include "dx/DX7_Utils.h"
#include "support/winstuff_light.h"
#include "tests/TestWindows.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

using vxt::PumpMessages;

// An engine of the demo's own (the module's Engine) brought up windowed on a small window.
class DemoEngine : public testing::Test {
  protected:
    void SetUp() override {
        wnd = vxt::OpenPopup("VxDemoShell", "demo", 40, 30, 320, 240);
        ASSERT_NE(wnd, nullptr);
        Engine = new TEngineDX("");
        ASSERT_TRUE(Engine->Ready);
        Engine->Settings.Windowed = true;
        Engine->Settings.Mode = TVidMode{};
        ASSERT_TRUE(Engine->Init(wnd));
    }
    void TearDown() override {
        SpriteSurface.Clear();
        delete Engine;
        Engine = nullptr;
        if (wnd) DestroyWindow(wnd);
        PumpMessages();
    }
    HWND wnd = nullptr;
};

TEST_F(DemoEngine, ActivationMessagesReadOnlyTheLowByteAndRestartTheTimer) {
    struct Case {
        const char* what;
        UINT msg;
        WPARAM wParam;
        bool active;
    } const cases[] = {
        {"WA_INACTIVE", WM_ACTIVATE, WA_INACTIVE, false},
        {"WA_ACTIVE", WM_ACTIVATE, WA_ACTIVE, true},
        {"WA_CLICKACTIVE", WM_ACTIVATE, WA_CLICKACTIVE, true},
        // The minimised flag in the high word is not looked at, either way.
        {"WA_INACTIVE, minimised", WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 1), false},
        {"WA_ACTIVE, minimised", WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 1), true},
        {"shown", WM_SHOWWINDOW, TRUE, true},
        {"hidden", WM_SHOWWINDOW, FALSE, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AppActive = !c.active;
        Engine->FrameTime = 25.0f;
        Engine->RateFrames = 3;
        WndProc(wnd, c.msg, c.wParam, 0);
        EXPECT_EQ(AppActive, c.active);
        // Becoming active restarts the timer, so the first frame after it moves nothing.
        EXPECT_EQ(Engine->FrameTime, c.active ? 0.0f : 25.0f);
        EXPECT_EQ(Engine->RateFrames, c.active ? 0 : 3);
    }
    AppActive = false;
}

// The back buffer's colour at (x, y) as 0xRRGGBB, whatever its RGB format.
uint32_t BackColor(IDirectDrawSurface7* back, int x, int y) {
    const uint8_t fmt = GetSurfaceFormat(back);
    const TPixelFormatInfo& info = PixelFormats[fmt];
    const DDPIXELFORMAT& pf = DDPixelFormats()[fmt];
    int32_t pitch = 0;
    auto* p = static_cast<const uint8_t*>(LockSurface(back, pitch, lkReadOnly));
    if (!p || info.Compressed || info.BytesPerPixel < 2) {
        if (p) UnlockSurface(back);
        ADD_FAILURE() << "the back buffer cannot be read (format " << int(fmt) << ")";
        return 0xDEADBEEF;
    }
    uint32_t v = 0;
    std::memcpy(&v, p + ptrdiff_t(y) * pitch + x * info.BytesPerPixel, info.BytesPerPixel);
    UnlockSurface(back);
    const auto channel = [v](uint32_t mask) {
        if (mask == 0) return 0u;
        int shift = 0;
        while (((mask >> shift) & 1u) == 0)
            ++shift;
        const uint32_t max = mask >> shift;
        return ((v & mask) >> shift) * 255u / max;
    };
    return channel(pf.dwRBitMask) << 16 | channel(pf.dwGBitMask) << 8 | channel(pf.dwBBitMask);
}

::testing::AssertionResult Near(uint32_t color, int expected, int tolerance) {
    for (int shift : {16, 8, 0}) {
        const int c = int((color >> shift) & 0xFF);
        if (std::abs(c - expected) > tolerance)
            return ::testing::AssertionFailure()
                   << std::hex << "0x" << color << " is not near grey " << std::dec << expected;
    }
    return ::testing::AssertionSuccess();
}

// The sprites are drawn with preset 7, source x source + destination: over a grey background a
// grey sprite shows neither its own grey (preset 0) nor the plain sum (preset 2).
TEST_F(DemoEngine, SpritesAddTheSquareOfTheirColourToTheBackground) {
    if (!Engine->Use3D) GTEST_SKIP() << "no Direct3D device here";
    BuildSpriteSurface(64, 64, SpriteSurface);
    ASSERT_TRUE(SpriteSurface);
    const uint8_t spriteFormat = GetSurfaceFormat(SpriteSurface.Get());
    ASSERT_NE(spriteFormat, 0);
    ASSERT_EQ(FillSurface(SpriteSurface.Get(), ColorToPixel(0x00C0C0C0, spriteFormat)), DD_OK);
    SpriteSize = 64;
    Sprites[0] = TSceneSprite{20.0f, 20.0f, 3.0f, 3.0f};
    Sprites[1] = TSceneSprite{150.0f, 100.0f, 3.0f, 3.0f};
    Engine->Settings.ClearColor = 0x00202020;
    ASSERT_TRUE(Engine->BeginFrame(true, false));
    DrawScene();
    ASSERT_EQ(Engine->EndFrame(false), prOk);

    IDirectDrawSurface7* back = Engine->Main.BackBuffer.Get();
    const int background = 0x20, sprite = 0xC0;
    const int preset7 = background + sprite * sprite / 255; // 176; preset 0 gives 192, preset 2 224
    EXPECT_TRUE(Near(BackColor(back, 300, 20), background, 2));
    EXPECT_TRUE(Near(BackColor(back, 52, 52), preset7, 5));
    EXPECT_TRUE(Near(BackColor(back, 182, 132), preset7, 5));
}

} // namespace
