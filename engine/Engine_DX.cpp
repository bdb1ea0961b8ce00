// The engine object: construction with the settings store, the engine's own set-up on top of the
// core's, the frame cycle and its outcomes, the frame timer and frame rate, the default render
// states, the frame-rate displays, blend presets and sprite quads.
#include "engine/Engine_DX.h"

#include "dx/DX7_Utils.h"
#include "support/my_sysutils.h"
#include "support/winstuff_light.h"
#include "text/TextBuffer.h"

#include <cmath>
#include <cstring>
#include <vector>

// ---- Tables --------------------------------------------------------------------------------------

const TBlendPreset BlendPresets[BlendPresetCount] = {
    {0, 0, 0},                                    // 0 source replaces destination
    {1, D3DBLEND_ONE, D3DBLEND_ZERO},             // 1 the same, colour-keyed texels dropped (text)
    {1, D3DBLEND_ONE, D3DBLEND_ONE},              // 2 source + destination
    {1, D3DBLEND_DESTCOLOR, D3DBLEND_ZERO},       // 3 source x destination
    {1, D3DBLEND_DESTCOLOR, D3DBLEND_SRCCOLOR},   // 4 2 x source x destination
    {1, D3DBLEND_DESTCOLOR, D3DBLEND_ONE},        // 5 destination x (source + 1)
    {1, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA}, // 6 alpha blend
    {1, D3DBLEND_SRCCOLOR, D3DBLEND_ONE},         // 7 source x source + destination (sprites)
    {1, D3DBLEND_SRCALPHA, D3DBLEND_ONE},         // 8 source x alpha + destination
};

// Corners of a square from -1 to 1 around the origin, in strip order: top left, top right, bottom
// left, bottom right, with screen y running down. Z and RHW are 1 and the colour is opaque white,
// so the texture shows unchanged.
const TSpriteVertex QuadTemplate[4] = {
    {-1.0f, -1.0f, 1.0f, 1.0f, 0xFFFFFFFFu, 0.0f, 0.0f},
    {1.0f, -1.0f, 1.0f, 1.0f, 0xFFFFFFFFu, 1.0f, 0.0f},
    {-1.0f, 1.0f, 1.0f, 1.0f, 0xFFFFFFFFu, 0.0f, 1.0f},
    {1.0f, 1.0f, 1.0f, 1.0f, 0xFFFFFFFFu, 1.0f, 1.0f},
};

// Scratch quad that DrawSprite refills on every call, so its contents hold only until the next
// sprite.
TSpriteVertex SpriteQuad[4];

namespace {
// Mode records the stored list may hold: what one enumeration ever produces.
constexpr int32_t MaxStoredModes = 64;

std::string EngineKeyPath(const std::string& root) {
    return root + EngineRegistryKey;
}

// A record the enumeration can have produced: at least 640 x 480, more than 8 and at most 32 bits
// per pixel, a size whose two buffers the 32-bit memory count can hold, and the memory its own size
// gives. Any other record is damage, as a count out of range is.
bool StoredModeIsSound(const TVidMode& m) {
    if (m.Width < 640 || m.Height < 480 || m.Bpp <= 8 || m.Bpp > 32) return false;
    if (uint64_t(m.Width) * m.Height * (m.Bpp / 8) * 2 > 0xFFFFFFFFull) return false;
    return MakeVidMode(m.Width, m.Height, m.Bpp).MemKB == m.MemKB;
}
} // namespace

// ---- Lifetime ------------------------------------------------------------------------------------

TEngineDX::TEngineDX(const std::string& registryRoot) : RegistryRoot(registryRoot) {
    // Without a usable stored list this runs a complete Init on the desktop window, before the two
    // hooks below are bound.
    LoadSettings();
    OnBindTexture = TBindTextureHook::Bind<&TEngineDX::BindTexture>(this);
    OnDrawQuad = TDrawQuadHook::Bind<&TEngineDX::DrawQuad>(this);
}

TEngineDX::~TEngineDX() {
    // The text buffer was given a pointer to this engine, so it goes first, while the members and
    // the core still exist.
    FreeTextBuffer();
}

void TEngineDX::FreeTextBuffer() {
    delete TextBuffer;
    TextBuffer = nullptr;
}

bool TEngineDX::Init(HWND wnd) {
    // A failure does not stop the rest: Use3D is worked out again and the timer restarted either
    // way, and the caller learns of it from the return value.
    const bool ok = TDXCore::Init(wnd);
    Initialized = ok;
    if (TextBuffer) {
        TextBuffer->RebuildFonts(false);
    } else {
        // The title shows the rate only in a window. CreateTextBuffer later replaces this hook
        // with DrawRate when a rate display is on.
        if (Settings.FpsDisplay != 0 && Settings.Windowed)
            OnShowRate = TShowRateHook::Bind<&TEngineDX::ShowRateInTitle>(this);
        else
            OnShowRate.Clear();
    }
    // Device index 0 means no 3D even if a device exists; any higher index still needs a device
    // that was really created.
    Use3D = Settings.DeviceIndex > 0 && Device;
    if (Use3D) ApplyRenderStates();
    // Restarting here keeps the set-up time out of the first frame's measurement.
    ResetTimer();
    return ok;
}

bool TEngineDX::Resize(int32_t width, int32_t height) {
    const bool ok = ResizeWindowed(width, height);
    // After a failed resize neither the render states nor the running time measurement is touched.
    if (ok) {
        if (Use3D) ApplyRenderStates();
        ResetTimer();
    }
    return ok;
}

// ---- Render states -------------------------------------------------------------------------------

void TEngineDX::ApplyRenderStates() {
    if (!Device) return;
    Device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
    Device->SetRenderState(D3DRENDERSTATE_CLIPPING, FALSE);
    Device->SetRenderState(D3DRENDERSTATE_LIGHTING, FALSE);
    // With depth testing off, later quads cover earlier ones, so drawing order decides what is on
    // top.
    Device->SetRenderState(D3DRENDERSTATE_ZENABLE, FALSE);
    // Clamping keeps a filtered edge from blending in texels of the opposite side of the texture.
    Device->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
    Device->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
    if (Settings.DeviceIndex <= 1) return;
    // Hardware devices: the best filter the device offers, and dithering on shallow targets.
    struct Filter {
        DWORD Min, Mag;
    };
    // Indexed by BestFilter. Rows 1 and 2 are equal because bilinear and trilinear differ only in
    // the mip filter, which is not set here.
    static constexpr Filter Filters[4] = {
        {0, 0},
        {D3DTFN_LINEAR, D3DTFG_LINEAR},
        {D3DTFN_LINEAR, D3DTFG_LINEAR},
        {D3DTFN_ANISOTROPIC, D3DTFG_ANISOTROPIC},
    };
    const uint8_t f = Caps.BestFilter;
    if (f != 0 && f < 4) {
        Device->SetTextureStageState(0, D3DTSS_MINFILTER, Filters[f].Min);
        Device->SetTextureStageState(0, D3DTSS_MAGFILTER, Filters[f].Mag);
    }
    // The range check protects the table lookup. A 16-bit target has 2 bytes per pixel and is
    // dithered; 24-bit and 32-bit targets are not.
    if (Caps.Dither && BackBufferFormat < PixelFormatCount &&
        PixelFormats[BackBufferFormat].BytesPerPixel < 3)
        Device->SetRenderState(D3DRENDERSTATE_DITHERENABLE, TRUE);
}

// ---- Frame cycle ---------------------------------------------------------------------------------

bool TEngineDX::BeginFrame(bool clearTarget, bool clearDepth) {
    // A restored or reinitialized outcome was already returned by the last EndFrame and ends here.
    // A lost state stays until EndFrame manages to restore the surfaces.
    if (FrameState != prLost) FrameState = prOk;
    if (FrameState == prLost) return false;
    if (Settings.FpsDisplay == 2) ResetTimer();
    DWORD flags = 0;
    if (clearTarget) flags |= D3DCLEAR_TARGET;
    // Direct3D refuses to clear a depth buffer that is not there, so the caller's wish counts only
    // when the settings use one.
    if (clearDepth && Settings.UseZBuffer) flags |= D3DCLEAR_ZBUFFER;
    HRESULT hr = 0;
    if (flags != 0) hr = Clear(flags, Settings.ClearColor, 0, nullptr);
    // hr is still 0 when nothing was cleared, so the scene opens then too; after a failed clear it
    // is not opened.
    if (Use3D && hr == 0) hr = Device->BeginScene();
    if (hr != 0) {
        // Whatever failed, the device is treated as lost: the next EndFrame restores it.
        FrameState = prLost;
        return false;
    }
    return true;
}

// Must be called even when BeginFrame returned false, because the restoring happens here. A
// typical loss: Present gives prLost, the next BeginFrame returns false, this EndFrame restores
// and gives prRestored, and the following BeginFrame starts from prOk again.
uint8_t TEngineDX::EndFrame(bool skipScene) {
    if (FrameState == prOk) {
        if (!skipScene) {
            // The rate display may draw a text quad, so it has to run before EndScene closes the
            // scene.
            if (OnShowRate) OnShowRate();
            if (Use3D) Device->EndScene();
        }
        FrameState = Present();
    } else if (FrameState == prLost) {
        FrameState = RestoreSurfaces();
    }
    if (FrameState == prRestored || FrameState == prReinitialized) {
        // A new set-up may have ended with or without a device, so Use3D has to be settled before
        // the states are applied.
        if (FrameState == prReinitialized) Use3D = static_cast<bool>(Device);
        if (Use3D) ApplyRenderStates();
        if (TextBuffer) TextBuffer->RebuildFonts(FrameState == prReinitialized);
    }
    // Only a frame that was presented normally is timed; otherwise the time spent lost or
    // restoring would count as one very long frame.
    if (FrameState == prOk && !skipScene)
        TickTimer();
    else
        ResetTimer();
    return FrameState;
}

// ---- Timer ---------------------------------------------------------------------------------------

void TEngineDX::ResetTimer() {
    ReadCounter(LastCount);
    FrameTime = 0.0f;
    RateTime = 0.0;
    // FrameRate is left alone, so the display keeps the last measured value until a new second is
    // complete.
    RateFrames = 0;
}

void TEngineDX::TickTimer() {
    const double us = ElapsedMicroseconds(&LastCount, &NowCount);
    // Microseconds become milliseconds: 16667 gives about 16.67.
    FrameTime = static_cast<float>(us * 0.001);
    RateTime += us;
    ++RateFrames;
    // The rate is an average over at least one second: 60 frames in 1000200 microseconds give 60 /
    // 1.0002, which rounds to 60.
    if (RateTime >= 1000000.0) {
        FrameRate = RoundHalfEven(static_cast<double>(RateFrames) / (RateTime * 0.000001));
        RateFrames = 0;
        RateTime = 0.0;
    }
}

// ---- Frame-rate display --------------------------------------------------------------------------

void TEngineDX::CreateTextBuffer(int32_t appFonts) {
    // The rate display takes one slot beyond the application's: 3 fonts with the display on give
    // 4.
    FontSlots = appFonts + (Settings.FpsDisplay > 0 ? 1 : 0);
    if (TextBuffer) return;
    TextBuffer = new TTextBuffer(this, FontSlots);
    if (Settings.FpsDisplay > 0) {
        // Font 0: the application's fonts start at id 1.
        TCharSet digits = StringToCharSet(",-./0123456789");
        TextBuffer->AddFont("MS Sans Serif", digits, 6, 9, Settings.FpsColor, amColorKey, true);
        OnShowRate = TShowRateHook::Bind<&TEngineDX::DrawRate>(this);
    }
}

void TEngineDX::DrawRate() {
    // The font with id 0 holds only digits and a few signs, which is enough for this number.
    DecimalText(FrameRate, RateText);
    TextBuffer->DrawText(0, RateText, 10.0f, 10.0f, 1.0f, Settings.FpsBlend);
}

void TEngineDX::ShowRateInTitle() {
    // Setting a title sends a window message, so it is done only when the number has changed.
    if (FrameRate == ShownRate) return;
    ShownRate = FrameRate;
    SetWindowTextA(Wnd, DecimalText(FrameRate).c_str());
}

// ---- Settings store ------------------------------------------------------------------------------

void TEngineDX::LoadSettings() {
    GetDesktopMode(Caps.DesktopMode);
    bool loaded = false;
    if (!RegistryRoot.empty()) {
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, EngineKeyPath(RegistryRoot).c_str(), 0, KEY_READ, &key) ==
            ERROR_SUCCESS) {
            Caps.Description = RegReadString(key, "DevName");
            int32_t count = 0;
            // The count is a 32-bit value: one of any other length is damaged, and so is a count
            // the enumeration can never have produced.
            DWORD countSize = 0;
            const bool countWhole =
                RegQueryValueExA(key, "ModeCount", nullptr, nullptr, nullptr, &countSize) == ERROR_SUCCESS &&
                countSize == 4;
            if (!Caps.Description.empty() && countWhole && RegReadData(key, "ModeCount", &count, 4) &&
                count >= 0 && count <= MaxStoredModes) {
                loaded = true;
                Caps.NumModes = count;
                Caps.Modes.assign(size_t(count), TVidMode{});
                // Read the whole value, so that a longer one still gives its first records and a
                // shorter one leaves the rest zero.
                DWORD size = 0;
                if (count > 0 &&
                    RegQueryValueExA(key, "VidModes", nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS &&
                    size > 0) {
                    std::vector<uint8_t> data(size);
                    if (RegReadData(key, "VidModes", data.data(), size)) {
                        const size_t bytes = std::min<size_t>(size, size_t(count) * sizeof(TVidMode));
                        std::memcpy(Caps.Modes.data(), data.data(), bytes);
                        // Every record read (a part of one too) must be one a display can have; the
                        // records the value is too short for stay zero and are never chosen.
                        const size_t read = (bytes + sizeof(TVidMode) - 1) / sizeof(TVidMode);
                        for (size_t i = 0; i < read && loaded; ++i)
                            loaded = StoredModeIsSound(Caps.Modes[i]);
                    }
                }
            }
            RegCloseKey(key);
        }
    }
    ModesFromStore = loaded;
    if (loaded) {
        QueryCaps(Caps, false);
        return;
    }
    Probe();
}

void TEngineDX::ProbeAgain() {
    const TDXSettings kept = Settings;
    Settings = DefaultDXSettings;
    Probe();
    Settings = kept;
    ModesFromStore = false;
}

void TEngineDX::Probe() {
    // The device once on the desktop window, with the default settings.
    Caps.Description.clear();
    Caps.NumModes = 0;
    Caps.Modes.clear();
    Settings.Mode = MakeVidMode(256, 256, 0);
    Init(GetDesktopWindow());
    Settings.Mode = TVidMode{};
    QueryCaps(Caps, true);
    if (!RegistryRoot.empty()) StoreSettings();
}

void TEngineDX::StoreSettings() {
    HKEY key = nullptr;
    // Opens the key or creates it. On failure nothing is stored, and the next start probes again.
    if (RegCreateKeyExA(HKEY_CURRENT_USER, EngineKeyPath(RegistryRoot).c_str(), 0, nullptr,
                        REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return;
    RegWriteString(key, "DevName", Caps.Description);
    // Stored as a four-byte value, the only length LoadSettings accepts.
    const DWORD count = DWORD(Caps.NumModes);
    RegSetValueExA(key, "ModeCount", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&count), sizeof(count));
    const TVidMode none{};
    // An empty vector may give a null pointer, so a real record stands in for it with a length of
    // 0. NumModes must not exceed the entries in Modes, since that many records are read from
    // memory.
    const TVidMode* first = Caps.Modes.empty() ? &none : Caps.Modes.data();
    RegSetValueExA(key, "VidModes", 0, REG_BINARY, reinterpret_cast<const BYTE*>(first),
                   DWORD(Caps.NumModes) * DWORD(sizeof(TVidMode)));
    RegCloseKey(key);
}

// ---- Blend presets and sprites -------------------------------------------------------------------

void TEngineDX::SetBlend(uint8_t preset) {
    if (!Use3D || !Device || preset >= BlendPresetCount) return;
    const TBlendPreset& e = BlendPresets[preset];
    // The blend factors stay as they were, which does not matter while blending is off.
    if (e.Enable == 0) {
        Device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, FALSE);
        return;
    }
    Device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
    // Set for each blending preset, so that the colour key of preset 1 does not carry over to the
    // next one.
    Device->SetRenderState(D3DRENDERSTATE_COLORKEYENABLE, preset == 1 ? TRUE : FALSE);
    Device->SetRenderState(D3DRENDERSTATE_SRCBLEND, e.SrcBlend);
    Device->SetRenderState(D3DRENDERSTATE_DESTBLEND, e.DestBlend);
}

// x and y give the top left corner of the unturned quad and angle is in radians. The corners turn
// about the centre before scaling; with y running down, a positive angle turns clockwise: at a
// quarter turn (-1, -1) becomes (1, -1).
void MakeSpriteQuad(TSpriteVertex* quad, float x, float y, float angle, float halfW, float halfH) {
    float s = 0.0f;
    float c = 1.0f;
    if (angle != 0.0f) {
        s = std::sin(angle);
        c = std::cos(angle);
    }
    for (int i = 0; i < 4; ++i) {
        quad[i] = QuadTemplate[i];
        const float tx = QuadTemplate[i].X;
        const float ty = QuadTemplate[i].Y;
        const float rx = tx * c - ty * s;
        const float ry = tx * s + ty * c;
        // Adding halfW moves the centre so that x is the left edge. The half pixel lines texels up
        // with Direct3D 7's pixel centres, which lie on whole coordinates: x 10 and halfW 16 give
        // 9.5 and 41.5, 32 pixels apart.
        quad[i].X = rx * halfW + x + halfW - 0.5f;
        quad[i].Y = ry * halfH + y + halfH - 0.5f;
    }
}

// size is the full width and height in pixels. texRect holds left, top, right and bottom texture
// coordinates; null keeps the template's whole texture. Texture and blend must be bound
// beforehand.
HRESULT TEngineDX::DrawSprite(const int32_t size[2], const float* texRect, float x, float y, float angle) {
    MakeSpriteQuad(SpriteQuad, x, y, angle, float(size[0]) * 0.5f, float(size[1]) * 0.5f);
    if (texRect) {
        SpriteQuad[0].U = texRect[0];
        SpriteQuad[0].V = texRect[1];
        SpriteQuad[1].U = texRect[2];
        SpriteQuad[1].V = texRect[1];
        SpriteQuad[2].U = texRect[0];
        SpriteQuad[2].V = texRect[3];
        SpriteQuad[3].U = texRect[2];
        SpriteQuad[3].V = texRect[3];
    }
    // Goes through the hook, so a replaced quad routine receives the sprites too; the constructor
    // binds DrawQuad.
    return OnDrawQuad(SpriteQuad);
}

void TEngineDX::BindTexture(IDirectDrawSurface7* texture, uint8_t blend) {
    if (Use3D && Device) Device->SetTexture(0, texture);
    SetBlend(blend);
}

HRESULT TEngineDX::DrawQuad(TSpriteVertex* vertices) {
    // Without a Direct3D device in use there is nothing to draw with.
    if (!Use3D || !Device) return DDERR_GENERIC;
    // Four vertices in strip order make two triangles.
    return DrawPrimitiveUP(vertices, nullptr, D3DPT_TRIANGLESTRIP, SpriteVertexFVF,
                           int32_t(sizeof(TSpriteVertex)), 4, 2, 0);
}
