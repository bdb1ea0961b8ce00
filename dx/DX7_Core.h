// The device class: brings a DirectDraw 7 / Direct3D 7 device up on a window (windowed or
// fullscreen, with a Direct3D device fallback), tears it down again, knows the device's capabilities
// and fullscreen modes, presents frames, restores lost surfaces, resizes the windowed back buffer and
// wraps the few drawing calls the rest of the system makes. The engine derives from it.
#pragma once

#include "dx/DX_ComRef.h"
#include "dx/DX_types.h"
#include "platform/DirectX7.h"
#include "platform/Win32.h"

#include <cstdint>
#include <string>

// The interface references the device class keeps to itself.
struct TDXMain {
    // Windowed: (0, 0, back-buffer width, back-buffer height), the present rectangle. Otherwise the
    // window's screen rectangle, saved before fullscreen to put the window back afterwards.
    RECT WindowRect{};
    TComRef<IDirectDraw7> DD;
    TComRef<IDirectDrawClipper> Clipper;        // created on first need, kept across set-ups
    TComRef<IDirectDrawGammaControl> Gamma;     // only with Settings.UseGamma
    TComRef<IDirect3D7> D3D;                    // obtained on first need, kept across set-ups
    TComRef<IDirectDrawSurface7> Primary;
    TComRef<IDirectDrawSurface7> BackBuffer;    // the render target of all drawing
    TComRef<IDirectDrawSurface7> ZBuffer;       // with Settings.UseZBuffer: attached to the back buffer
};

// How the device is brought up, plus the engine's frame-rate and clear settings. Changed by the
// application and the engine between calls of Init.
struct TDXSettings {
    uint8_t DeviceIndex = 0;     // 0 none (2D), 1 RGB, 2 HAL, 3 TnL HAL; lowered by the fallback
    uint8_t MinDeviceIndex = 0;  // lowest device the fallback may reach
    bool Windowed = false;
    bool UseClipper = false;
    bool VSync = false;
    bool UseGamma = false;
    uint8_t FpsDisplay = 0;      // 0 off, 1 on, 2 on with the timer restarted every frame
    uint8_t FpsBlend = 0;        // blend preset of the frame-rate text
    uint32_t FpsColor = 0;       // 0xRRGGBB
    uint32_t ClearColor = 0;     // Direct3D colour, or raw pixel value for the 2D fill
    bool UseZBuffer = false;
    TVidMode Mode{};             // zero size: client area (windowed) or desktop mode (fullscreen)
};

// The block the constructor copies into Settings.
inline constexpr TDXSettings DefaultDXSettings = [] {
    TDXSettings s;
    s.DeviceIndex = 3;
    s.MinDeviceIndex = 0;
    s.Windowed = true;
    s.UseClipper = false;
    s.VSync = false;
    s.UseGamma = false;
    s.FpsDisplay = 1;
    s.FpsBlend = 1;
    s.FpsColor = 0x00FFFFFF;
    s.ClearColor = 0x000000FF;
    s.UseZBuffer = false;
    s.Mode = TVidMode{};
    return s;
}();

class TDXCore {
  public:
    TDXCore();
    virtual ~TDXCore();
    TDXCore(const TDXCore&) = delete;
    TDXCore& operator=(const TDXCore&) = delete;

    // Brings the device up on the window according to Settings. Dispatched virtually: a lost
    // device is set up anew through it, and a derived class's override must run then too.
    virtual bool Init(HWND wnd);

    // Capabilities (filled by the engine's settings load and by every device creation).
    void QueryCaps(THardwareCapsDX& caps, bool enumerate);
    void Read3DCaps(THardwareCapsDX& caps);

    // Per frame.
    uint8_t Present();
    uint8_t RestoreSurfaces();
    bool ResizeWindowed(int32_t width, int32_t height);
    HRESULT Clear(DWORD flags, DWORD color, int32_t rectCount, D3DRECT* rects);
    void BlitFast(int32_t x, int32_t y, IDirectDrawSurface7* source, uint8_t mode, RECT* sourceRect);
    HRESULT DrawPrimitiveUP(void* vertices, WORD* indices, uint8_t primitiveType, DWORD vertexFormat,
                            int32_t vertexSize, int32_t vertexCount, int32_t primitiveCount,
                            int32_t indexCount);
    void SetTexture(IDirectDrawSurface7* texture);

    // The set-up steps, in the order Init runs them.
    void ReleaseDevice();
    bool SetupWindowed(TVidMode& mode);
    bool CreateWindowedBackBuffer(TVidMode& mode);
    bool SetupFullscreen(TVidMode& mode);
    bool AttachClipper();
    void CreateDevice3D();
    // With Settings.UseZBuffer and a device: a depth buffer of ZBufferFormat for the back buffer.
    void CreateZBuffer();

    HWND LastWnd = nullptr;      // window of the last successful Init; never cleared
    bool LastWindowed = false;   // Settings.Windowed at the last successful Init
    bool Ready = false;
    bool Use3D = false;
    HWND Wnd = nullptr;          // window given to the current (or last) Init
    TDXMain Main;
    DDCAPS_DX7 DDCaps{};
    D3DDEVICEDESC7 DeviceDesc{};
    TComRef<IDirect3DDevice7> Device;
    TComRef<IDirectDraw7> DirectDraw;
    TComRef<IDirect3D7> Direct3D;
    uint8_t BackBufferFormat = 0;
    uint8_t ZBufferFormat = 0;
    TDXSettings Settings{};
    THardwareCapsDX Caps{};
};

// The Direct3D device class selected by a device index (1 RGB, 2 HAL, 3 TnL HAL); null for any
// other index.
const GUID* DeviceClassOf(uint8_t deviceIndex);

// A zero width or height takes the window's client size; true when the mode then has a size.
bool FitModeToClient(HWND wnd, TVidMode& mode);
// A zero-size mode becomes the desktop mode; with 3D a depth the device cannot render becomes 16.
void FixFullscreenMode(TVidMode& mode, const THardwareCapsDX& caps, bool use3D);
// Depth-format index for a request of bits (32, 24 or 16) with or without stencil; 0 for none.
uint8_t ChooseZBufferFormat(uint8_t available, int32_t bits, bool stencil);

// Enumeration callbacks; the context is the THardwareCapsDX being filled.
HRESULT WINAPI EnumModesCallback(LPDDSURFACEDESC2 desc, LPVOID context);
HRESULT CALLBACK EnumZBufferCallback(LPDDPIXELFORMAT format, LPVOID context);

// Mode records.
TVidMode MakeVidMode(int32_t width, int32_t height, int32_t bpp);
void MakeVidMode(int32_t width, int32_t height, int32_t bpp, TVidMode& mode);
int32_t FindVidMode(const THardwareCapsDX& caps, int32_t width, int32_t height, int32_t bpp,
                    int32_t start);
void GetDesktopMode(TVidMode& mode);
void VidModeToStr(const TVidMode& mode, std::string& text);
std::string VidModeToStr(const TVidMode& mode);
