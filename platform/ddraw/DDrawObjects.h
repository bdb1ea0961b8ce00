// The COM objects of the DirectDraw 7 stand-in: the DirectDraw object, surfaces (with the gamma
// control of a primary), clippers. Private to platform/ddraw.
//
// Lifetimes follow DirectDraw 7: a surface keeps its DirectDraw object alive; the surfaces of a
// flipping chain share one reference count, so a reference to any of them keeps the chain, and the
// chain goes when the last reference to any member goes; a primary's gamma control is an interface
// of the primary itself. Clippers stand alone.
//
// Loss, as Windows' DirectDraw loses surfaces: every surface of a DirectDraw object is lost when
// its display mode changes and when the desktop's mode changes; entering exclusive mode from the
// normal level, and deactivating the exclusive window, lose the surfaces in display memory;
// moving exclusive mode to another window loses the primary and its chain. Leaving exclusive mode
// keeps the primary (unless the mode changes back). A lost surface refuses Blt, BltFast, Flip,
// Lock and GetAttachedSurface with DDERR_SURFACELOST. Restore brings it back with its pixels set
// to zero, unless the display mode now differs from the one it was created in (DDERR_WRONGMODE).
#pragma once

#include "platform/DirectX7.h"
#include "platform/ddraw/Damage.h"
#include "platform/ddraw/PixelLayout.h"
#include "platform/machine/Hooks.h"
#include "platform/win32/WindowSystem.h"

#include <memory>
#include <vector>

namespace vx::ddraw {

class DirectDraw;
class Surface;

class Clipper final : public IDirectDrawClipper {
  public:
    Clipper();
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE GetHWnd(HWND* wnd) override;
    HRESULT STDMETHODCALLTYPE SetHWnd(DWORD flags, HWND wnd) override;

    // The screen rectangle blits are clipped to: the window's client area. False when there is no
    // window (DDERR_NOCLIPLIST).
    bool ClipRect(RECT& out) const;

  private:
    ~Clipper();
    machine::LiveCount live_;
    ULONG refs_ = 1;
    HWND wnd_ = nullptr;
};

class GammaControl final : public IDirectDrawGammaControl {
  public:
    explicit GammaControl(Surface& surface);
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE GetGammaRamp(DWORD flags, LPDDGAMMARAMP ramp) override;
    HRESULT STDMETHODCALLTYPE SetGammaRamp(DWORD flags, LPDDGAMMARAMP ramp) override;

  private:
    Surface& surface_;
    DDGAMMARAMP ramp_{};
};

enum class SurfaceKind : uint8_t {
    DesktopPrimary, // windowed primary: its memory is the desktop image
    Front,          // exclusive-mode primary (front of a flipping chain or a single one)
    Back,           // back buffer of a flipping chain
    Plain,          // off-screen plain, texture, depth buffer
};

class Surface final : public IDirectDrawSurface7 {
  public:
    Surface(DirectDraw& owner, SurfaceKind kind, const DDSCAPS2& caps, const Layout& layout, uint32_t width,
            uint32_t height, std::unique_ptr<uint8_t[]> memory, int32_t pitch, const win::DisplayMode& mode);
    ~Surface(); // only through Release, or for one that was never handed out

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE AddAttachedSurface(LPDIRECTDRAWSURFACE7 attached) override;
    HRESULT STDMETHODCALLTYPE Blt(LPRECT dstRect, LPDIRECTDRAWSURFACE7 src, LPRECT srcRect, DWORD flags,
                                  LPDDBLTFX fx) override;
    HRESULT STDMETHODCALLTYPE BltFast(DWORD x, DWORD y, LPDIRECTDRAWSURFACE7 src, LPRECT srcRect,
                                      DWORD trans) override;
    HRESULT STDMETHODCALLTYPE DeleteAttachedSurface(DWORD flags, LPDIRECTDRAWSURFACE7 attached) override;
    HRESULT STDMETHODCALLTYPE Flip(LPDIRECTDRAWSURFACE7 target, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE GetAttachedSurface(LPDDSCAPS2 caps, LPDIRECTDRAWSURFACE7* out) override;
    HRESULT STDMETHODCALLTYPE GetCaps(LPDDSCAPS2 caps) override;
    HRESULT STDMETHODCALLTYPE GetClipper(LPDIRECTDRAWCLIPPER* out) override;
    HRESULT STDMETHODCALLTYPE GetColorKey(DWORD flags, LPDDCOLORKEY key) override;
    HRESULT STDMETHODCALLTYPE GetPixelFormat(LPDDPIXELFORMAT format) override;
    HRESULT STDMETHODCALLTYPE GetSurfaceDesc(LPDDSURFACEDESC2 desc) override;
    HRESULT STDMETHODCALLTYPE IsLost() override;
    HRESULT STDMETHODCALLTYPE Lock(LPRECT rect, LPDDSURFACEDESC2 desc, DWORD flags, HANDLE event) override;
    HRESULT STDMETHODCALLTYPE Restore() override;
    HRESULT STDMETHODCALLTYPE SetClipper(LPDIRECTDRAWCLIPPER clipper) override;
    HRESULT STDMETHODCALLTYPE SetColorKey(DWORD flags, LPDDCOLORKEY key) override;
    HRESULT STDMETHODCALLTYPE Unlock(LPRECT rect) override;
    HRESULT STDMETHODCALLTYPE GetDDInterface(LPVOID* out) override;

    // The chain this surface heads (itself first); only the root keeps the list.
    void SetChain(std::vector<Surface*> chain);
    Surface* Root() { return root_; }
    DirectDraw& Owner() { return owner_; }
    SurfaceKind Kind() const { return kind_; }
    const Layout& GetLayout() const { return layout_; }
    bool Lost() const { return lost_; }
    bool Locked() const { return locked_; }
    void Lose() {
        ++g_surfaceChanges;
        lost_ = true;
    }
    const win::DisplayMode& CreatedIn() const { return createdIn_; }
    // Restores a lost surface (the root restores its chain).
    HRESULT RestoreNow();

    // The pixels now (the desktop image for a windowed primary); data null when unavailable.
    // Without `current`, a windowed primary's pixels may be behind what its windows show: for the
    // geometry alone. The memory may lack a deferred fill (Damage::Pending): whoever reads or
    // writes pixels through it calls Prepare first, for the rectangle it needs.
    raster::View View(bool current = true) const;
    // Before the pixels inside r (null: all of them) are read or written: a deferred fill lands in
    // that memory first (see Damage::Prepare; `overwrite`: every pixel of r is written next, none
    // read).
    void Prepare(const RECT* r, bool overwrite = false);
    // See SurfaceHolds.
    bool Holds(const RECT& r, uint32_t& pixel);
    Surface* AttachedDepth() const { return depth_; }
    bool HasSourceKey() const { return hasSrcKey_; }
    const DDCOLORKEY& SourceKey() const { return srcKey_; }
    // Shows what changed when this surface is visible: the desktop rectangle for a windowed
    // primary, the front buffer for an exclusive one (only where it differs from what its window
    // shows, where that is known).
    void Shown(const RECT* changed);
    // What the pixels are known to hold (for the memory pixels_ points at now); Touch notes a
    // write inside r (clipped to the surface; null: anywhere, the surface is then unknown).
    Damage& Known() { return damage_; }
    void Touch(const RECT* r);
    // A colour or depth fill of r (inside the surface) with `value`, only where needed.
    void FillKnown(const RECT& r, uint32_t value);

  private:
    void Destroy(); // the whole chain; called on the root
    HRESULT ClipDestination(const RECT& wanted, RECT& clipped) const;
    // Whether the copy is bytes only: no key, no scaling, identical layouts (the library's copy rows).
    bool PlainCopy(const Surface& src, const RECT& dstFull, const RECT& srcFull, const raster::Key& key) const;
    // The conversion a blit from src needs (convert false when none); false when the layouts
    // cannot be converted (DDERR_INVALIDPIXELFORMAT).
    bool ConvertFrom(const Surface& src, raster::Conversion& conversion, bool& convert) const;
    // The work of the traced entry points of the same names.
    HRESULT SetColorKeyNow(DWORD flags, LPDDCOLORKEY key);
    HRESULT SetClipperNow(LPDIRECTDRAWCLIPPER clipper);
    HRESULT GetAttachedSurfaceNow(LPDDSCAPS2 caps, LPDIRECTDRAWSURFACE7* out);
    HRESULT LockNow(LPRECT rect, LPDDSURFACEDESC2 desc, DWORD flags);
    HRESULT BltNow(LPRECT dstRect, LPDIRECTDRAWSURFACE7 src, LPRECT srcRect, DWORD flags, LPDDBLTFX fx);
    HRESULT BltFastNow(DWORD x, DWORD y, LPDIRECTDRAWSURFACE7 src, LPRECT srcRect, DWORD trans);
    HRESULT FlipNow(LPDIRECTDRAWSURFACE7 target, DWORD flags);
    // A plain copy onto a windowed primary: handed to the window system as a present (see
    // win::CopyToDesktop). False when this is no such copy.
    bool PresentToDesktop(Surface& src, const raster::View& from, const RECT& to, const RECT& fromRect,
                          const raster::Key& key);
    // What the pixels are known to be, for a present of them (see win::Solid), in the surface's
    // coordinates moved by (dx, dy) and cut to `within` there; false when nothing is known.
    bool SolidOf(int32_t dx, int32_t dy, const raster::Rect& within, win::Solid& out);
    void Describe(DDSURFACEDESC2& desc) const;
    // After a lock that wrote: whether a small texture is one value throughout (then known to be).
    void FindUniform();
    static constexpr uint64_t kUniformScanPixels = 256 * 256;

    DirectDraw& owner_;
    Surface* root_ = this;
    std::vector<Surface*> chain_; // root only: front, back buffers
    machine::LiveCount live_;
    ULONG refs_ = 1;              // root only
    SurfaceKind kind_;
    DDSCAPS2 caps_;
    Layout layout_;
    uint32_t width_, height_;
    std::unique_ptr<uint8_t[]> memory_;
    uint8_t* pixels_ = nullptr; // the memory now shown by this chain position (flips swap it)
    int32_t pitch_;
    win::DisplayMode createdIn_;
    uint64_t videoBytes_ = 0; // display memory this surface takes
    bool lost_ = false;
    bool locked_ = false;
    bool lockReadOnly_ = false;
    RECT lockRect_{};
    bool hasSrcKey_ = false, hasDstKey_ = false;
    DDCOLORKEY srcKey_{}, dstKey_{};
    Clipper* clipper_ = nullptr;
    Surface* depth_ = nullptr; // attached depth buffer
    GammaControl gamma_{*this};
    // What the buffer at pixels_ holds (flips move it with the memory). A windowed primary's
    // pixels are the desktop's: never known.
    Damage damage_;
    // What a present last put in front of the user, to copy only what differs next time: for a
    // windowed primary, the source surface of the last present to the desktop and where; for an
    // exclusive front buffer, the image last shown in its window.
    struct Presented {
        bool valid = false;
        const Surface* src = nullptr;
        const uint8_t* pixels = nullptr;
        RECT to{}, from{};
        HWND wnd = nullptr;
        Damage shape;
        uint64_t serial = 0; // win::ShownSerial() just after it
    } presented_;

    friend class DirectDraw;
};

class DirectDraw final : public IDirectDraw7 {
  public:
    DirectDraw();
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE CreateClipper(DWORD flags, LPDIRECTDRAWCLIPPER* out, IUnknown* outer) override;
    HRESULT STDMETHODCALLTYPE CreateSurface(LPDDSURFACEDESC2 desc, LPDIRECTDRAWSURFACE7* out,
                                            IUnknown* outer) override;
    HRESULT STDMETHODCALLTYPE EnumDisplayModes(DWORD flags, LPDDSURFACEDESC2 filter, LPVOID context,
                                               LPDDENUMMODESCALLBACK2 callback) override;
    HRESULT STDMETHODCALLTYPE GetCaps(LPDDCAPS driver, LPDDCAPS hel) override;
    HRESULT STDMETHODCALLTYPE GetDisplayMode(LPDDSURFACEDESC2 desc) override;
    HRESULT STDMETHODCALLTYPE RestoreDisplayMode() override;
    HRESULT STDMETHODCALLTYPE SetCooperativeLevel(HWND wnd, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE SetDisplayMode(DWORD width, DWORD height, DWORD bpp, DWORD refresh,
                                             DWORD flags) override;
    HRESULT STDMETHODCALLTYPE WaitForVerticalBlank(DWORD flags, HANDLE event) override;
    HRESULT STDMETHODCALLTYPE GetAvailableVidMem(LPDDSCAPS2 caps, LPDWORD total, LPDWORD free) override;
    HRESULT STDMETHODCALLTYPE RestoreAllSurfaces() override;
    HRESULT STDMETHODCALLTYPE TestCooperativeLevel() override;
    HRESULT STDMETHODCALLTYPE GetDeviceIdentifier(LPDDDEVICEIDENTIFIER2 id, DWORD flags) override;

    // The display mode surfaces are made for: the emulated mode in exclusive mode once one is set,
    // else the desktop's.
    win::DisplayMode CurrentMode() const;
    bool Exclusive() const { return exclusive_; }
    bool LevelSet() const { return levelSet_; }
    bool WrongMode() const { return wrongMode_; }
    int SurfaceCount() const { return int(surfaces_.size()); }
    HWND Window() const { return wnd_; }
    enum class Losing : uint8_t { All, DisplayMemory, Primary };
    void LoseSurfaces(Losing which = Losing::All);
    void SurfaceCreated(Surface* s) { surfaces_.push_back(s); }
    void SurfaceGone(Surface* s, uint64_t videoBytes);

    // Window-system events, for every DirectDraw object.
    void OnActivation(HWND wnd, bool active);
    void OnDesktopMode();
    void OnWindowDestroyed(HWND wnd);

  private:
    ~DirectDraw();
    void LeaveExclusive();
    void ChangeMode(const win::DisplayMode& mode);
    // The work of the traced entry points of the same names.
    HRESULT CreateClipperNow(DWORD flags, LPDIRECTDRAWCLIPPER* out, IUnknown* outer);
    HRESULT CreateSurfaceNow(LPDDSURFACEDESC2 desc, LPDIRECTDRAWSURFACE7* out, IUnknown* outer);
    // The colour keys a description gives.
    static void SetKeys(Surface& s, const DDSURFACEDESC2& desc);
    // A surface, or a flipping chain of `count` (front buffer first), of the given kind and caps.
    HRESULT MakeChain(SurfaceKind kind, const DDSCAPS2& caps, const Layout& layout, uint32_t width, uint32_t height,
                      uint32_t count, bool video, const DDSURFACEDESC2& desc, LPDIRECTDRAWSURFACE7* out);
    HRESULT EnumDisplayModesNow(DWORD flags, LPDDSURFACEDESC2 filter, LPVOID context,
                                LPDDENUMMODESCALLBACK2 callback);
    HRESULT SetCooperativeLevelNow(HWND wnd, DWORD flags);
    HRESULT SetDisplayModeNow(DWORD width, DWORD height, DWORD bpp, DWORD refresh, DWORD flags);
    HRESULT RestoreAllSurfacesNow();

    machine::LiveCount live_;
    ULONG refs_ = 1;
    bool levelSet_ = false;
    bool exclusive_ = false;
    bool wrongMode_ = false;
    HWND wnd_ = nullptr;
    bool modeSet_ = false;
    win::DisplayMode mode_{};
    bool desktopChanged_ = false;     // this object changed the desktop's mode at the normal level
    win::DisplayMode desktopBefore_{}; // and this is what RestoreDisplayMode gives back
    std::vector<Surface*> surfaces_;
    uint64_t videoBytes_ = 0;

    friend class Surface;
};

// Every live DirectDraw object, oldest first (for the window-system listener and the test controls).
std::vector<DirectDraw*>& Objects();

// The display modes DirectDraw reports, in the order it reports them.
void ListModes(std::vector<win::DisplayMode>& out);

// The display memory of the machine in bytes (the profile's, or one made for its modes).
uint64_t VideoMemoryTotal();

// For tests: every fill writes its whole rectangle and every present copies the whole frame, as
// if no surface knew what it holds (the reference the copies of only what changed must match);
// no fill is deferred then.
void SetWholePresents(bool on);
bool WholePresents();

// Forgets every DirectDraw object and stops listening to the window system, for a fresh machine
// (the test controls' Reset; the objects themselves were released before).
void ResetDirectDraw();

} // namespace vx::ddraw
