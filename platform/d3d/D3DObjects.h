// The Direct3D 7 stand-in's COM objects: the Direct3D object handed out by DirectDraw and the device,
// which keeps the render and stage states and draws through the software rasterizer. The RGB, HAL
// and transform-and-lighting HAL devices are the same device; they differ only in what GetCaps
// reports. Private to platform/d3d.
#pragma once

#include "platform/DirectX7.h"
#include "platform/ddraw/SurfaceAccess.h"
#include "platform/machine/Hooks.h"
#include "platform/raster/Raster.h"

#include <cstdint>

namespace vx::d3d {

enum class DeviceKind : uint8_t { Rgb, Hal, TnlHal };

// The kind of device an identifier names, if the machine profile offers it.
bool DeviceKindOf(REFCLSID id, DeviceKind& kind);
// What the device tells about itself (GetCaps, EnumDevices).
void DescribeDevice(DeviceKind kind, D3DDEVICEDESC7& desc);
// The texture formats the rasterizer samples, as EnumTextureFormats reports them by default.
int DefaultTextureFormats(const DDPIXELFORMAT** formats);

class Direct3D final : public IDirect3D7 {
  public:
    explicit Direct3D(IDirectDraw7* owner);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE EnumDevices(LPD3DENUMDEVICESCALLBACK7 callback, LPVOID context) override;
    HRESULT STDMETHODCALLTYPE CreateDevice(REFCLSID rclsid, LPDIRECTDRAWSURFACE7 target,
                                           LPDIRECT3DDEVICE7* out) override;
    HRESULT STDMETHODCALLTYPE EnumZBufferFormats(REFCLSID device, LPD3DENUMPIXELFORMATSCALLBACK callback,
                                                 LPVOID context) override;
    HRESULT STDMETHODCALLTYPE EvictManagedTextures() override;

  private:
    ~Direct3D();
    // The work of the traced entry points of the same names.
    HRESULT CreateDeviceNow(REFCLSID rclsid, LPDIRECTDRAWSURFACE7 target, LPDIRECT3DDEVICE7* out);
    HRESULT EnumZBufferFormatsNow(REFCLSID device, LPD3DENUMPIXELFORMATSCALLBACK callback, LPVOID context);
    IDirectDraw7* owner_;
    machine::LiveCount live_;
    ULONG refs_ = 1;
};

class Device final : public IDirect3DDevice7 {
  public:
    Device(Direct3D* d3d, DeviceKind kind, IDirectDrawSurface7* target, uint32_t width, uint32_t height);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE GetCaps(LPD3DDEVICEDESC7 desc) override;
    HRESULT STDMETHODCALLTYPE EnumTextureFormats(LPD3DENUMPIXELFORMATSCALLBACK callback, LPVOID context) override;
    HRESULT STDMETHODCALLTYPE BeginScene() override;
    HRESULT STDMETHODCALLTYPE EndScene() override;
    HRESULT STDMETHODCALLTYPE GetDirect3D(LPDIRECT3D7* out) override;
    HRESULT STDMETHODCALLTYPE SetRenderTarget(LPDIRECTDRAWSURFACE7 target, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE GetRenderTarget(LPDIRECTDRAWSURFACE7* out) override;
    HRESULT STDMETHODCALLTYPE Clear(DWORD count, LPD3DRECT rects, DWORD flags, D3DCOLOR color, D3DVALUE z,
                                    DWORD stencil) override;
    HRESULT STDMETHODCALLTYPE SetViewport(LPD3DVIEWPORT7 viewport) override;
    HRESULT STDMETHODCALLTYPE GetViewport(LPD3DVIEWPORT7 viewport) override;
    HRESULT STDMETHODCALLTYPE SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
    HRESULT STDMETHODCALLTYPE GetRenderState(D3DRENDERSTATETYPE state, LPDWORD value) override;
    HRESULT STDMETHODCALLTYPE DrawPrimitive(D3DPRIMITIVETYPE type, DWORD fvf, LPVOID vertices, DWORD count,
                                            DWORD flags) override;
    HRESULT STDMETHODCALLTYPE DrawIndexedPrimitive(D3DPRIMITIVETYPE type, DWORD fvf, LPVOID vertices,
                                                   DWORD vertexCount, LPWORD indices, DWORD indexCount,
                                                   DWORD flags) override;
    HRESULT STDMETHODCALLTYPE GetTexture(DWORD stage, LPDIRECTDRAWSURFACE7* out) override;
    HRESULT STDMETHODCALLTYPE SetTexture(DWORD stage, LPDIRECTDRAWSURFACE7 texture) override;
    HRESULT STDMETHODCALLTYPE GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state,
                                                   LPDWORD value) override;
    HRESULT STDMETHODCALLTYPE SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state,
                                                   DWORD value) override;
    HRESULT STDMETHODCALLTYPE ValidateDevice(LPDWORD passes) override;

  private:
    static constexpr int kRenderStates = 256;
    static constexpr int kStages = 8;
    static constexpr int kStageStates = 25;

    ~Device();
    void ResetStates();
    // The rasterizer's view of the current states, rebuilt when a state changed.
    const raster::States& RasterStates();
    // The draw context for the current target, stage-0 texture and states, in drawCtx_; rebuilt only
    // when one of them changed. The surfaces are looked at on every draw: DDERR_SURFACELOST or
    // DDERR_SURFACEBUSY when one is lost or locked.
    HRESULT ClearNow(DWORD count, LPD3DRECT rects, DWORD flags, D3DCOLOR color, D3DVALUE z, DWORD stencil);
    // Takes the depth buffer attached to the render target now (or none).
    void TakeDepthBuffer();
    HRESULT PrepareDraw();
    HRESULT Draw(D3DPRIMITIVETYPE type, DWORD fvf, const void* vertices, DWORD vertexCount, const WORD* indices,
                 DWORD indexCount);

    Direct3D* d3d_;
    DeviceKind kind_;
    IDirectDrawSurface7* target_;
    uint32_t targetWidth_, targetHeight_;
    IDirectDrawSurface7* textures_[kStages] = {};
    IDirectDrawSurface7* depth_ = nullptr; // the render target's depth buffer, counted
    machine::LiveCount live_;
    ULONG refs_ = 1;
    bool inScene_ = false;
    D3DVIEWPORT7 viewport_{};
    DWORD renderStates_[kRenderStates] = {};
    DWORD stageStates_[kStages][kStageStates] = {};
    bool statesDirty_ = true;
    raster::States raster_;
    // The last draw's context and what it was made from.
    raster::DrawContext drawCtx_;
    bool drawCtxValid_ = false;
    ddraw::PixelStore drawTarget_, drawTexture_, drawDepth_;
    // The surfaces' count of changes after the last draw, and whether the context's stores stand
    // while it stays (they are followed, and the texture is not the target the draws change).
    uint64_t changesSeen_ = 0;
    bool storesStand_ = false;
};

} // namespace vx::d3d
