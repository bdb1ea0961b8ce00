// The engine: the object the application talks to. It extends the device class with what a running
// program needs around the bare device: the device's description and mode list kept in the
// registry, a frame cycle that turns device loss into four outcomes, the frame timer and frame rate,
// the default render states, the owned text buffer, blend presets and sprite drawing.
#pragma once

#include "dx/DX7_Core.h"
#include "support/BoundHook.h"

#include <cstdint>
#include <string>

class TTextBuffer;

using TShowRateHook = TBoundHook<void()>;
using TDrawQuadHook = TBoundHook<HRESULT(TSpriteVertex* vertices)>;
using TBindTextureHook = TBoundHook<void(IDirectDrawSurface7* texture, uint8_t blend)>;

// One row of the blend-preset table.
struct TBlendPreset {
    uint8_t Enable;  // 0: alpha blending off, nothing else touched
    DWORD SrcBlend;  // D3DBLEND
    DWORD DestBlend; // D3DBLEND
};
inline constexpr int BlendPresetCount = 9;
// 1 copies with the colour key (all text), 7 is source x source + destination (the sprites).
extern const TBlendPreset BlendPresets[BlendPresetCount];

// The unit quad every sprite and glyph starts from: corners at -1 / 1, opaque white, depth 1,
// texture coordinates 0 / 1, in triangle-strip order (top-left, top-right, bottom-left,
// bottom-right).
extern const TSpriteVertex QuadTemplate[4];
// The one quad DrawSprite builds into; valid until its next call.
extern TSpriteVertex SpriteQuad[4];

// Fills quad from the template, rotated by angle (radians) about the unit square's centre, then
// scaled by the half sizes and moved so that the unrotated quad covers x .. x + 2 halfW and
// y .. y + 2 halfH, shifted half a pixel up and left (pixel centres on texel centres).
void MakeSpriteQuad(TSpriteVertex* quad, float x, float y, float angle, float halfW, float halfH);

// The registry subkey under the application's root that holds the engine's values.
inline constexpr const char* EngineRegistryKey = "DXEngine";

class TEngineDX : public TDXCore {
  public:
    // Makes the DirectDraw object, reads the device's description and mode list from
    // HKEY_CURRENT_USER\<registryRoot>DXEngine or probes the device and stores them there. An empty
    // root keeps the registry out of it (every run probes).
    explicit TEngineDX(const std::string& registryRoot);
    ~TEngineDX() override;

    bool Init(HWND wnd) override;
    // Windowed back-buffer resize; 0, 0 takes the client area.
    bool Resize(int32_t width, int32_t height);

    // Per frame: BeginFrame clears and begins the scene (false: no frame, the device is lost);
    // EndFrame always follows and returns the outcome (TPresentResult).
    bool BeginFrame(bool clearTarget, bool clearDepth);
    uint8_t EndFrame(bool skipScene);

    void ResetTimer();
    void TickTimer();
    void ApplyRenderStates();

    // Font slots for the application's fonts, plus the frame-rate font when the rate is shown.
    void CreateTextBuffer(int32_t appFonts);
    // The two frame-rate displays, used as OnShowRate.
    void ShowRateInTitle();
    void DrawRate();

    // Settings store.
    void LoadSettings();
    // The stored mode list did not bring the device up: the device is probed anew as on a first run
    // (with the default settings, which are then put back) and what it finds is stored.
    void ProbeAgain();

    // Blend presets and sprites.
    void SetBlend(uint8_t preset);
    HRESULT DrawSprite(const int32_t size[2], const float* texRect, float x, float y, float angle);
    void BindTexture(IDirectDrawSurface7* texture, uint8_t blend);
    HRESULT DrawQuad(TSpriteVertex* vertices);

    std::string RegistryRoot;
    int64_t LastCount = 0;
    int64_t NowCount = 0;
    double RateTime = 0.0;    // microseconds since the last frame-rate update
    int32_t RateFrames = 0;   // frames since the last frame-rate update
    float FrameTime = 0.0f;   // the last counted frame, in milliseconds
    int32_t FrameRate = 0;    // frames per second, updated about once a second
    int32_t ShownRate = 0;    // the rate last written to the window title
    TShowRateHook OnShowRate; // may be unset: no display
    int32_t FontSlots = 0;
    TDrawQuadHook OnDrawQuad;       // always set
    TBindTextureHook OnBindTexture; // always set
    bool Initialized = false;
    bool ModesFromStore = false; // the mode list was read from the registry, not probed
    uint8_t FrameState = prOk;
    TTextBuffer* TextBuffer = nullptr; // owned

  private:
    std::string RateText; // DrawRate's text, kept so that a frame allocates nothing
    void FreeTextBuffer();
    void Probe();
    void StoreSettings();
};
