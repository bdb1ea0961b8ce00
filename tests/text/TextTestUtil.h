// An engine brought up windowed on a small window, a text buffer on it, and hooks that record what
// text drawing hands to the engine.
#pragma once

#include "dx/DX7_Utils.h"
#include "engine/Engine_DX.h"
#include "support/my_sysutils.h"
#include "tests/TestWindows.h"
#include "text/TextBuffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace vxt {

// The application's font and set.
inline TCharSet AppChars() {
    // The sets are joined with a union, so repeated letters count once.
    return StringToCharSet(",-./0123456789") | StringToCharSet("Windowed*VSync onoff");
}

// The hooks receive this object as a raw pointer, so it must stay at the same address and outlive
// the engine's last draw call.
struct Recorder {
    struct Bind {
        // Kept for comparing addresses only; no reference is taken on the surface.
        IDirectDrawSurface7* texture;
        uint8_t blend;
    };
    std::vector<Bind> binds;
    std::vector<std::vector<TSpriteVertex>> quads;

    static void OnBind(void* self, IDirectDrawSurface7* texture, uint8_t blend) {
        static_cast<Recorder*>(self)->binds.push_back({texture, blend});
    }
    static HRESULT OnQuad(void* self, TSpriteVertex* v) {
        // Copies the quad's four vertices, since the pointer need not stay valid after the hook
        // returns.
        static_cast<Recorder*>(self)->quads.emplace_back(v, v + 4);
        return 0;
    }
    void Attach(TEngineDX& engine) {
        engine.OnBindTexture = TBindTextureHook::FromFunction(&Recorder::OnBind, this);
        engine.OnDrawQuad = TDrawQuadHook::FromFunction(&Recorder::OnQuad, this);
    }
    void Clear() {
        binds.clear();
        quads.clear();
    }
};

class TextWindow : public testing::Test {
  protected:
    // gtest skips the test body when a fatal check fails here, but still runs TearDown, which
    // therefore has to accept a half-built fixture.
    void SetUp() override {
        wnd = vxt::OpenPopup("VxTextTest", "text", 40, 30, 320, 240);
        ASSERT_NE(wnd, nullptr);
        PumpMessages();
        engine = std::make_unique<TEngineDX>("");
        ASSERT_TRUE(engine->Ready);
        // Windowed mode is chosen before Init, which brings the engine up on the test window.
        engine->Settings.Windowed = true;
        engine->Settings.Mode = TVidMode{};
        ASSERT_TRUE(engine->Init(wnd));
    }
    void TearDown() override {
        // The buffer holds a raw pointer to the engine, so it goes first, then the engine, and
        // last the window the engine was initialised on.
        buffer.reset();
        engine.reset();
        if (wnd)
            DestroyWindow(wnd);
        PumpMessages();
    }
    bool Hardware() const { return engine->Settings.DeviceIndex >= 2; }
    // A second call destroys the previous buffer, so references to it or to its fonts must not be
    // used afterwards.
    TTextBuffer& Buffer(int32_t capacity) {
        buffer = std::make_unique<TTextBuffer>(engine.get(), capacity);
        return *buffer;
    }
    // Needs an earlier call to Buffer, as it uses the pointer unchecked.
    int32_t AddAppFont(bool textured, uint8_t alphaMode = amColorKey) {
        return buffer->AddFont("MS Sans Serif", AppChars(), 6, 9, 0x80CAFF, alphaMode, textured);
    }

    HWND wnd = nullptr;
    std::unique_ptr<TEngineDX> engine;
    std::unique_ptr<TTextBuffer> buffer;
};

inline void SurfaceSize(IDirectDrawSurface7* s, int32_t& w, int32_t& h) { GetSurfaceSize(s, w, h); }

inline DWORD SurfaceCaps(IDirectDrawSurface7* s) {
    DDSURFACEDESC2 d{};
    // DirectDraw requires the structure size to be filled in before the call. A failure returns 0,
    // which also satisfies a check that a bit is absent, so pair such a check with one for a bit
    // that is present.
    d.dwSize = sizeof(d);
    return s->GetSurfaceDesc(&d) == DD_OK ? d.ddsCaps.dwCaps : 0;
}

// The surface's 16-bit pixels, rows top to bottom.
inline std::vector<uint16_t> Pixels16(IDirectDrawSurface7* s, int32_t& w, int32_t& h) {
    // The size is set even when locking fails; callers recognise that failure by the empty result.
    GetSurfaceSize(s, w, h);
    std::vector<uint16_t> out;
    int32_t pitch = 0;
    auto* p = static_cast<uint8_t*>(LockSurface(s, pitch, lkReadOnly));
    if (!p)
        return out;
    out.resize(size_t(w) * size_t(h));
    // Rows are stepped by pitch in bytes, which can exceed the pixel data. With a width of 100 and
    // a pitch of 256, row 1 starts at byte 256, not at 200. The output has no such gaps.
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            out[size_t(y) * size_t(w) + size_t(x)] = reinterpret_cast<const uint16_t*>(p + ptrdiff_t(y) * pitch)[x];
    UnlockSurface(s);
    return out;
}

} // namespace vxt
