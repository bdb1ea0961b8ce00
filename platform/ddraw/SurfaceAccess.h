// How the Direct3D stand-in reaches the pixels of DirectDraw surfaces (render targets, textures):
// the surface's pixels as a view of the pixel library (its layout is the surface's format), with
// what Direct3D reads beside them (the source key, a depth buffer's bits), and a surface's attached
// depth buffer. Private to platform/.
#pragma once

#include "platform/DirectX7.h"
#include "platform/raster/View.h"

#include <cstdint>

namespace vx::ddraw {

struct PixelStore {
    raster::View view;
    bool hasSrcColorKey = false;
    DDCOLORKEY srcColorKey{};
    // A depth buffer's bits (view.layout.kind is Depth): those of the depth (all of a pixel when
    // its format names no mask) and those of a stencil (none without one).
    uint32_t depthBits = 0, stencilBits = 0;
    // Whether every pixel is known to be the raw `uniformPixel` (a fill of the whole surface, or a
    // texture found to be one value when it was unlocked).
    bool uniform = false;
    uint32_t uniformPixel = 0;
    // Whether every change to what this reports shows in SurfaceChanges (not so for the desktop's
    // primary, whose pixels are the desktop's).
    bool followed = true;
};

// How a caller means to use the pixels: read or write any of them (a deferred fill of the surface
// lands in its memory first), or draw into it as a render target, calling SurfaceDrawing before
// each draw (until then only the geometry and layout are looked at).
enum class Access : uint8_t { Pixels, Target };

// Fills `out` for a surface created by our DirectDraw. Returns DD_OK, DDERR_SURFACELOST when the
// surface is lost, DDERR_SURFACEBUSY when it is locked, DDERR_INVALIDOBJECT when it is not ours.
HRESULT AccessSurface(IDirectDrawSurface7* surface, PixelStore& out, Access access = Access::Pixels);

// A count that changes whenever what AccessSurface reports of any surface may have changed (its
// memory, layout, key, lock, loss, or what it is known to hold): while it stays, another
// AccessSurface of a surface whose store is `followed` gives what the last one gave.
uint64_t SurfaceChanges();

// Direct3D is about to draw into the surface (taken with Access::Target), reading and writing
// only inside `bounds` (null: anywhere): the memory there holds the pixels afterwards.
void SurfaceDrawing(IDirectDrawSurface7* surface, const RECT* bounds);

// Direct3D is about to write every pixel inside `r` (clipped to the surface) and read none, if
// they all hold one value: true with its raw `pixel` when they do, whatever the memory holds there
// (the memory there holds the pixels afterwards, and needs no SurfaceDrawing); false otherwise.
bool SurfaceHolds(IDirectDrawSurface7* surface, const RECT& r, uint32_t& pixel);

// The depth buffer attached to a surface (AddAttachedSurface), or null; the reference is the
// surface's, not counted for the caller.
IDirectDrawSurface7* AttachedDepthBuffer(IDirectDrawSurface7* surface);

// Tells DirectDraw that Direct3D drew into the surface, inside `touched` (clipped to the surface
// by DirectDraw; null: anywhere); a visible primary shows the change.
void SurfaceDrawn(IDirectDrawSurface7* surface, const RECT* touched);

// Fills `rect` of the surface (as AccessSurface gave it in `store`) with the raw `pixel`, writing
// only where the surface may not hold that value already, and shows the change as SurfaceDrawn.
void FillSurface(IDirectDrawSurface7* surface, const PixelStore& store, const RECT& rect, uint32_t pixel);

} // namespace vx::ddraw
