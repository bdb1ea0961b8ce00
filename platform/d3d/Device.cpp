// The Direct3D 7 device of the stand-in: render and texture-stage states, scenes, clears and
// screen-space triangles drawn by the software rasterizer into the DirectDraw render target.
//
// Implemented: GetCaps, EnumTextureFormats, BeginScene, EndScene, GetDirect3D, Set/GetRenderTarget,
// Clear (render target, depth buffer, and the stencil bits of a depth buffer that has them),
// Set/GetViewport, Set/GetRenderState,
// Set/GetTextureStageState (eight stages stored, stage 0 drawn), Set/GetTexture, ValidateDevice,
// DrawPrimitive and DrawIndexedPrimitive for triangle lists, strips and fans of pre-transformed
// vertices (D3DFVF_XYZRHW with optional diffuse and specular colours and up to eight sets of 2D
// texture coordinates, of which the first is used), with the depth test of D3DRENDERSTATE_ZENABLE,
// ZWRITEENABLE and ZFUNC against the depth buffer attached to the render target when the device
// was created or the target set (ZENABLE is on by default when there is one). Points and lines: DDERR_UNSUPPORTED; untransformed
// vertices: D3DERR_INVALIDVERTEXFORMAT. States the rasterizer does not read are stored and reported.
// Draws and clears allocate nothing.
//
// Faults and the call record: the entry points and what the record holds of each are listed in
// platform/machine/Hooks.h.
#include "platform/d3d/D3DObjects.h"
#include "platform/ddraw/SurfaceAccess.h"
#include "platform/machine/Hooks.h"
#include "platform/machine/Machine.h"
#include "platform/raster/StateValues.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vx::d3d {

// The device passes its states to the rasterizer unchanged: the rasterizer's names are Direct3D's
// numbers.
namespace d3dv = raster::d3dv;
static_assert(d3dv::kCullNone == D3DCULL_NONE && d3dv::kCullCW == D3DCULL_CW && d3dv::kCullCCW == D3DCULL_CCW);
static_assert(d3dv::kShadeFlat == D3DSHADE_FLAT && d3dv::kShadeGouraud == D3DSHADE_GOURAUD);
static_assert(d3dv::kAddrWrap == D3DTADDRESS_WRAP && d3dv::kAddrMirror == D3DTADDRESS_MIRROR &&
              d3dv::kAddrClamp == D3DTADDRESS_CLAMP && d3dv::kAddrBorder == D3DTADDRESS_BORDER);
static_assert(d3dv::kFilterPoint == D3DTFG_POINT && d3dv::kFilterLinear == D3DTFG_LINEAR &&
              d3dv::kFilterPoint == D3DTFN_POINT && d3dv::kFilterLinear == D3DTFN_LINEAR);
static_assert(d3dv::kTopDisable == D3DTOP_DISABLE && d3dv::kTopSelect1 == D3DTOP_SELECTARG1 &&
              d3dv::kTopSelect2 == D3DTOP_SELECTARG2 && d3dv::kTopModulate == D3DTOP_MODULATE &&
              d3dv::kTopModulate2x == D3DTOP_MODULATE2X && d3dv::kTopModulate4x == D3DTOP_MODULATE4X &&
              d3dv::kTopAdd == D3DTOP_ADD && d3dv::kTopAddSigned == D3DTOP_ADDSIGNED &&
              d3dv::kTopAddSigned2x == D3DTOP_ADDSIGNED2X && d3dv::kTopSubtract == D3DTOP_SUBTRACT &&
              d3dv::kTopAddSmooth == D3DTOP_ADDSMOOTH && d3dv::kTopBlendDiffuseAlpha == D3DTOP_BLENDDIFFUSEALPHA &&
              d3dv::kTopBlendTextureAlpha == D3DTOP_BLENDTEXTUREALPHA &&
              d3dv::kTopBlendFactorAlpha == D3DTOP_BLENDFACTORALPHA &&
              d3dv::kTopBlendTextureAlphaPm == D3DTOP_BLENDTEXTUREALPHAPM &&
              d3dv::kTopBlendCurrentAlpha == D3DTOP_BLENDCURRENTALPHA);
static_assert(d3dv::kTaDiffuse == D3DTA_DIFFUSE && d3dv::kTaCurrent == D3DTA_CURRENT &&
              d3dv::kTaTexture == D3DTA_TEXTURE && d3dv::kTaTFactor == D3DTA_TFACTOR &&
              d3dv::kTaSelectMask == D3DTA_SELECTMASK && d3dv::kTaComplement == D3DTA_COMPLEMENT &&
              d3dv::kTaAlphaReplicate == D3DTA_ALPHAREPLICATE);
static_assert(d3dv::kBlendZero == D3DBLEND_ZERO && d3dv::kBlendOne == D3DBLEND_ONE &&
              d3dv::kBlendSrcColor == D3DBLEND_SRCCOLOR && d3dv::kBlendInvSrcColor == D3DBLEND_INVSRCCOLOR &&
              d3dv::kBlendSrcAlpha == D3DBLEND_SRCALPHA && d3dv::kBlendInvSrcAlpha == D3DBLEND_INVSRCALPHA &&
              d3dv::kBlendDestAlpha == D3DBLEND_DESTALPHA && d3dv::kBlendInvDestAlpha == D3DBLEND_INVDESTALPHA &&
              d3dv::kBlendDestColor == D3DBLEND_DESTCOLOR && d3dv::kBlendInvDestColor == D3DBLEND_INVDESTCOLOR &&
              d3dv::kBlendSrcAlphaSat == D3DBLEND_SRCALPHASAT && d3dv::kBlendBothSrcAlpha == D3DBLEND_BOTHSRCALPHA &&
              d3dv::kBlendBothInvSrcAlpha == D3DBLEND_BOTHINVSRCALPHA);
static_assert(d3dv::kCmpNever == D3DCMP_NEVER && d3dv::kCmpLess == D3DCMP_LESS && d3dv::kCmpEqual == D3DCMP_EQUAL &&
              d3dv::kCmpLessEqual == D3DCMP_LESSEQUAL && d3dv::kCmpGreater == D3DCMP_GREATER &&
              d3dv::kCmpNotEqual == D3DCMP_NOTEQUAL && d3dv::kCmpGreaterEqual == D3DCMP_GREATEREQUAL &&
              d3dv::kCmpAlways == D3DCMP_ALWAYS);

namespace {

bool HasCaps(IDirectDrawSurface7* s, DWORD bits) {
    DDSCAPS2 caps;
    std::memset(&caps, 0, sizeof caps);
    return s->GetCaps(&caps) == DD_OK && (caps.dwCaps & bits) == bits;
}

// Where the parts of one vertex lie, from its flexible vertex format.
struct VertexLayout {
    uint32_t stride = 0;
    int diffuse = -1; // byte offset, or -1
    int tex0 = -1;
};

bool ParseFvf(DWORD fvf, VertexLayout& out) {
    constexpr DWORD kKnown = D3DFVF_POSITION_MASK | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEXCOUNT_MASK;
    if ((fvf & D3DFVF_POSITION_MASK) != D3DFVF_XYZRHW || (fvf & ~kKnown) != 0)
        return false; // untransformed or blended positions, normals, texture coordinates other than 2D
    const DWORD texCount = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    if (texCount > 8)
        return false;
    uint32_t offset = 16;
    if (fvf & D3DFVF_DIFFUSE) {
        out.diffuse = static_cast<int>(offset);
        offset += 4;
    }
    if (fvf & D3DFVF_SPECULAR)
        offset += 4;
    if (texCount > 0)
        out.tex0 = static_cast<int>(offset);
    out.stride = offset + 8 * texCount;
    return true;
}

// The rasterizer's view of a depth buffer's pixels.
raster::DepthTarget DepthTargetOf(const ddraw::PixelStore& store) {
    raster::DepthTarget d;
    d.pixels = store.view.pixels;
    d.pitch = store.view.pitch;
    d.width = store.view.width;
    d.height = store.view.height;
    d.bytes = store.view.layout.bytes;
    d.depthBits = store.depthBits;
    return d;
}

raster::Vertex Fetch(const uint8_t* base, const VertexLayout& l, DWORD i) {
    const uint8_t* p = base + static_cast<size_t>(i) * l.stride;
    raster::Vertex v{};
    std::memcpy(&v.x, p, 16);
    v.diffuse = 0xFFFFFFFF;
    if (l.diffuse >= 0)
        std::memcpy(&v.diffuse, p + l.diffuse, 4);
    if (l.tex0 >= 0)
        std::memcpy(&v.u, p + l.tex0, 8);
    return v;
}

// The pixels a draw may write: the vertices' bounds, a pixel wider each way than any centre they
// can cover after snapping, inside the viewport. False when a position is not finite (the draw
// may then write anywhere, as far as DirectDraw can tell).
bool DrawnBounds(const uint8_t* base, const VertexLayout& l, DWORD count, const D3DVIEWPORT7& vp, RECT& out) {
    double x0 = 0, y0 = 0, x1 = -1, y1 = -1;
    for (DWORD i = 0; i < count; ++i) {
        float xy[2];
        std::memcpy(xy, base + static_cast<size_t>(i) * l.stride, 8);
        if (!std::isfinite(xy[0]) || !std::isfinite(xy[1]))
            return false;
        if (i == 0) {
            x0 = x1 = xy[0];
            y0 = y1 = xy[1];
        }
        x0 = std::min<double>(x0, xy[0]);
        x1 = std::max<double>(x1, xy[0]);
        y0 = std::min<double>(y0, xy[1]);
        y1 = std::max<double>(y1, xy[1]);
    }
    const double vl = vp.dwX, vt = vp.dwY, vr = double(vp.dwX) + vp.dwWidth, vb = double(vp.dwY) + vp.dwHeight;
    out = RECT{LONG(std::clamp(std::floor(x0) - 1, vl, vr)), LONG(std::clamp(std::floor(y0) - 1, vt, vb)),
               LONG(std::clamp(std::ceil(x1) + 1, vl, vr)), LONG(std::clamp(std::ceil(y1) + 1, vt, vb))};
    if (count == 0)
        out = RECT{};
    return true;
}

// The target of one draw, as raster::Underneath asks about it: prepared once, for the rectangle
// the rectangle engine names or else the vertices' bounds (DrawnBounds, worked out only then), unless
// the quad writes a rectangle whole where the surface holds one value.
struct QuadTarget {
    IDirectDrawSurface7* target;
    const uint8_t* base;
    const VertexLayout& layout;
    DWORD count;
    const D3DVIEWPORT7& viewport;
    bool prepared = false;
    bool held = false;
    RECT written{}; // when held: the rectangle the quad writes whole
    bool bounded = false, boundsKnown = false;
    RECT drawn{};

    // Where the draw reads and writes: null when anywhere.
    const RECT* Bounds() {
        if (!boundsKnown)
            bounded = DrawnBounds(base, layout, count, viewport, drawn);
        boundsKnown = true;
        return bounded ? &drawn : nullptr;
    }
    void Ready(const raster::Rect* r) {
        if (prepared)
            return;
        if (r && !boundsKnown) {
            drawn = RECT{r->left, r->top, r->right, r->bottom};
            bounded = boundsKnown = true;
        }
        ddraw::SurfaceDrawing(target, Bounds());
        prepared = true;
    }
    // What the draw touched, for SurfaceDrawn.
    const RECT* Touched() { return held ? &written : Bounds(); }
    static void Ready(void* self, const raster::Rect* r) { static_cast<QuadTarget*>(self)->Ready(r); }
    static bool Known(void* self, const raster::Rect& r, uint32_t& pixel) {
        QuadTarget& t = *static_cast<QuadTarget*>(self);
        const RECT rect{r.left, r.top, r.right, r.bottom};
        if (t.prepared || !ddraw::SurfaceHolds(t.target, rect, pixel))
            return false;
        t.prepared = t.held = true;
        t.written = rect;
        return true;
    }
};

} // namespace

Device::Device(Direct3D* d3d, DeviceKind kind, IDirectDrawSurface7* target, uint32_t width, uint32_t height)
    : d3d_(d3d), kind_(kind), target_(target), targetWidth_(width), targetHeight_(height) {
    d3d_->AddRef();
    target_->AddRef();
    TakeDepthBuffer();
    viewport_ = D3DVIEWPORT7{0, 0, width, height, 0.0f, 1.0f};
    ResetStates();
}

Device::~Device() {
    for (IDirectDrawSurface7*& t : textures_)
        if (t) {
            t->Release();
            t = nullptr;
        }
    if (depth_)
        depth_->Release();
    target_->Release();
    d3d_->Release();
}

void Device::TakeDepthBuffer() {
    IDirectDrawSurface7* depth = ddraw::AttachedDepthBuffer(target_);
    if (depth)
        depth->AddRef();
    if (depth_)
        depth_->Release();
    depth_ = depth;
}

void Device::ResetStates() {
    std::memset(renderStates_, 0, sizeof renderStates_);
    DWORD* r = renderStates_;
    r[D3DRENDERSTATE_TEXTUREPERSPECTIVE] = TRUE;
    r[D3DRENDERSTATE_ZENABLE] = depth_ ? D3DZB_TRUE : D3DZB_FALSE;
    r[D3DRENDERSTATE_FILLMODE] = D3DFILL_SOLID;
    r[D3DRENDERSTATE_SHADEMODE] = D3DSHADE_GOURAUD;
    r[D3DRENDERSTATE_ZWRITEENABLE] = TRUE;
    r[D3DRENDERSTATE_LASTPIXEL] = TRUE;
    r[D3DRENDERSTATE_SRCBLEND] = D3DBLEND_ONE;
    r[D3DRENDERSTATE_DESTBLEND] = D3DBLEND_ZERO;
    r[D3DRENDERSTATE_CULLMODE] = D3DCULL_CCW;
    r[D3DRENDERSTATE_ZFUNC] = D3DCMP_LESSEQUAL;
    r[D3DRENDERSTATE_ALPHAFUNC] = D3DCMP_ALWAYS;
    r[D3DRENDERSTATE_FOGEND] = 0x3F800000; // 1.0f
    r[D3DRENDERSTATE_FOGDENSITY] = 0x3F800000;
    r[D3DRENDERSTATE_STENCILFUNC] = D3DCMP_ALWAYS;
    r[D3DRENDERSTATE_STENCILMASK] = 0xFFFFFFFF;
    r[D3DRENDERSTATE_STENCILWRITEMASK] = 0xFFFFFFFF;
    r[D3DRENDERSTATE_STENCILFAIL] = r[D3DRENDERSTATE_STENCILZFAIL] = r[D3DRENDERSTATE_STENCILPASS] = 1; // KEEP
    r[D3DRENDERSTATE_TEXTUREFACTOR] = 0xFFFFFFFF;
    r[D3DRENDERSTATE_CLIPPING] = TRUE;
    r[D3DRENDERSTATE_LIGHTING] = TRUE;
    r[D3DRENDERSTATE_COLORVERTEX] = TRUE;
    r[D3DRENDERSTATE_LOCALVIEWER] = TRUE;
    r[D3DRENDERSTATE_DIFFUSEMATERIALSOURCE] = 1;  // D3DMCS_COLOR1
    r[D3DRENDERSTATE_SPECULARMATERIALSOURCE] = 2; // D3DMCS_COLOR2
    for (int s = 0; s < kStages; ++s) {
        DWORD* t = stageStates_[s];
        std::memset(t, 0, sizeof stageStates_[s]);
        t[D3DTSS_COLOROP] = s == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        t[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
        t[D3DTSS_COLORARG2] = D3DTA_CURRENT;
        t[D3DTSS_ALPHAOP] = s == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        t[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        t[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        t[D3DTSS_TEXCOORDINDEX] = static_cast<DWORD>(s);
        t[D3DTSS_ADDRESS] = t[D3DTSS_ADDRESSU] = t[D3DTSS_ADDRESSV] = D3DTADDRESS_WRAP;
        t[D3DTSS_MAGFILTER] = D3DTFG_POINT;
        t[D3DTSS_MINFILTER] = D3DTFN_POINT;
        t[D3DTSS_MIPFILTER] = D3DTFP_NONE;
        t[D3DTSS_MAXANISOTROPY] = 1;
    }
    statesDirty_ = true;
}

const raster::States& Device::RasterStates() {
    if (!statesDirty_)
        return raster_;
    const DWORD* r = renderStates_;
    const DWORD* t = stageStates_[0];
    raster::States s;
    s.cullMode = r[D3DRENDERSTATE_CULLMODE];
    s.shadeMode = r[D3DRENDERSTATE_SHADEMODE];
    s.alphaBlend = r[D3DRENDERSTATE_ALPHABLENDENABLE] != 0;
    s.srcBlend = r[D3DRENDERSTATE_SRCBLEND];
    s.destBlend = r[D3DRENDERSTATE_DESTBLEND];
    s.colorKey = r[D3DRENDERSTATE_COLORKEYENABLE] != 0;
    s.dither = r[D3DRENDERSTATE_DITHERENABLE] != 0;
    s.textureFactor = r[D3DRENDERSTATE_TEXTUREFACTOR];
    s.colorOp = t[D3DTSS_COLOROP];
    s.colorArg1 = t[D3DTSS_COLORARG1];
    s.colorArg2 = t[D3DTSS_COLORARG2];
    s.alphaOp = t[D3DTSS_ALPHAOP];
    s.alphaArg1 = t[D3DTSS_ALPHAARG1];
    s.alphaArg2 = t[D3DTSS_ALPHAARG2];
    s.addressU = t[D3DTSS_ADDRESSU];
    s.addressV = t[D3DTSS_ADDRESSV];
    s.borderColor = t[D3DTSS_BORDERCOLOR];
    s.magFilter = t[D3DTSS_MAGFILTER];
    s.minFilter = t[D3DTSS_MINFILTER];
    s.zEnable = r[D3DRENDERSTATE_ZENABLE];
    s.zWrite = r[D3DRENDERSTATE_ZWRITEENABLE] != 0;
    s.zFunc = r[D3DRENDERSTATE_ZFUNC];
    raster_ = s;
    statesDirty_ = false;
    return raster_;
}

// ---- IUnknown ----------------------------------------------------------------------------------

HRESULT Device::QueryInterface(REFIID riid, void** out) {
    if (!out)
        return DDERR_INVALIDPARAMS;
    *out = nullptr;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDirect3DDevice7)) {
        AddRef();
        *out = static_cast<IDirect3DDevice7*>(this);
        return S_OK;
    }
    return E_NOINTERFACE;
}

ULONG Device::AddRef() { return ++refs_; }

ULONG Device::Release() {
    const ULONG left = --refs_;
    machine::Record(machine::entry::kDeviceRelease, left, 0, 0);
    if (left == 0)
        delete this;
    return left;
}

// ---- Description -------------------------------------------------------------------------------

HRESULT Device::GetCaps(LPD3DDEVICEDESC7 desc) {
    if (!desc)
        return DDERR_INVALIDPARAMS;
    DescribeDevice(kind_, *desc);
    return D3D_OK;
}

HRESULT Device::EnumTextureFormats(LPD3DENUMPIXELFORMATSCALLBACK callback, LPVOID context) {
    if (!callback)
        return DDERR_INVALIDPARAMS;
    return machine::Traced(machine::entry::kEnumTextureFormats, [&]() -> HRESULT {
        const std::vector<DDPIXELFORMAT>& profile = machine::Profile().textureFormats;
        const DDPIXELFORMAT* list = profile.data();
        int count = static_cast<int>(profile.size());
        if (profile.empty())
            count = DefaultTextureFormats(&list);
        for (int i = 0; i < count; ++i) {
            DDPIXELFORMAT copy = list[i];
            if (callback(&copy, context) == D3DENUMRET_CANCEL)
                break;
        }
        return D3D_OK;
    });
}

HRESULT Device::GetDirect3D(LPDIRECT3D7* out) {
    if (!out)
        return DDERR_INVALIDPARAMS;
    d3d_->AddRef();
    *out = d3d_;
    return D3D_OK;
}

HRESULT Device::ValidateDevice(LPDWORD passes) {
    if (passes)
        *passes = 1;
    return D3D_OK;
}

// ---- Scenes and targets ------------------------------------------------------------------------

HRESULT Device::BeginScene() {
    return machine::Traced(machine::entry::kBeginScene, [&]() -> HRESULT {
        if (inScene_)
            return D3DERR_SCENE_IN_SCENE;
        // A locked target may still begin a scene; a lost one may not.
        ddraw::PixelStore store;
        HRESULT hr = ddraw::AccessSurface(target_, store, ddraw::Access::Target);
        if (hr == DDERR_SURFACEBUSY)
            hr = D3D_OK;
        inScene_ = hr == D3D_OK;
        return hr;
    });
}

HRESULT Device::EndScene() {
    return machine::Traced(machine::entry::kEndScene, [&]() -> HRESULT {
        const HRESULT hr = inScene_ ? D3D_OK : D3DERR_SCENE_NOT_IN_SCENE;
        inScene_ = false;
        return hr;
    });
}

HRESULT Device::SetRenderTarget(LPDIRECTDRAWSURFACE7 target, DWORD) {
    if (!target)
        return DDERR_INVALIDPARAMS;
    if (!HasCaps(target, DDSCAPS_3DDEVICE))
        return DDERR_INVALIDCAPS;
    ddraw::PixelStore store;
    const HRESULT hr = ddraw::AccessSurface(target, store, ddraw::Access::Target);
    if (hr != DD_OK)
        return hr;
    const raster::Format f = raster::FormatOf(store.view.layout);
    if (!raster::IsTarget(f))
        return DDERR_INVALIDPIXELFORMAT;
    target->AddRef();
    target_->Release();
    target_ = target;
    TakeDepthBuffer();
    targetWidth_ = store.view.width;
    targetHeight_ = store.view.height;
    viewport_ = D3DVIEWPORT7{0, 0, store.view.width, store.view.height, 0.0f, 1.0f};
    drawCtxValid_ = false;
    return D3D_OK;
}

HRESULT Device::GetRenderTarget(LPDIRECTDRAWSURFACE7* out) {
    if (!out)
        return DDERR_INVALIDPARAMS;
    target_->AddRef();
    *out = target_;
    return D3D_OK;
}

HRESULT Device::SetViewport(LPD3DVIEWPORT7 v) {
    if (!v)
        return DDERR_INVALIDPARAMS;
    if (static_cast<uint64_t>(v->dwX) + v->dwWidth > targetWidth_ ||
        static_cast<uint64_t>(v->dwY) + v->dwHeight > targetHeight_)
        return DDERR_INVALIDPARAMS;
    viewport_ = *v;
    drawCtxValid_ = false;
    return D3D_OK;
}

HRESULT Device::GetViewport(LPD3DVIEWPORT7 v) {
    if (!v)
        return DDERR_INVALIDPARAMS;
    *v = viewport_;
    return D3D_OK;
}

HRESULT Device::Clear(DWORD count, LPD3DRECT rects, DWORD flags, D3DCOLOR color, D3DVALUE z, DWORD stencil) {
    HRESULT hr;
    if (!machine::TakeFault(machine::entry::kClear, &hr))
        hr = ClearNow(count, rects, flags, color, z, stencil);
    machine::Record(machine::entry::kClear, flags, count, hr, z);
    return hr;
}

// What the system's Direct3D returns for a clear of a depth or stencil buffer the target has none
// of (it has no DirectX 7 name); the render target is then not cleared either.
constexpr HRESULT kNoDepthStencilToClear = static_cast<HRESULT>(0x8876086C);

// Both buffers are looked at before either is cleared: a clear that fails clears nothing.
HRESULT Device::ClearNow(DWORD count, LPD3DRECT rects, DWORD flags, D3DCOLOR color, D3DVALUE z, DWORD stencil) {
    HRESULT hr = D3D_OK;
    ddraw::PixelStore depth;
    uint32_t bits = 0, value = 0;
    raster::DepthTarget dt;
    if (flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) {
        if (!depth_)
            return kNoDepthStencilToClear;
        if ((hr = ddraw::AccessSurface(depth_, depth)) != DD_OK)
            return hr;
        if ((flags & D3DCLEAR_STENCIL) && !depth.stencilBits)
            return kNoDepthStencilToClear;
        dt = DepthTargetOf(depth);
        if (flags & D3DCLEAR_ZBUFFER) {
            bits |= depth.depthBits;
            value |= raster::DepthValue(dt, z);
        }
        if (flags & D3DCLEAR_STENCIL) {
            // The stencil value's low bits, placed in the stencil's bits.
            int shift = 0;
            while (shift < 31 && !(depth.stencilBits & (1u << shift)))
                ++shift;
            bits |= depth.stencilBits;
            value |= (stencil << shift) & depth.stencilBits;
        }
    }
    ddraw::PixelStore store;
    // The clear is DirectDraw's fill, which reads no pixel.
    if ((flags & D3DCLEAR_TARGET) && (hr = ddraw::AccessSurface(target_, store, ddraw::Access::Target)) != DD_OK)
        return hr;
    const raster::Target t(store.view);
    const uint32_t pixel = (flags & D3DCLEAR_TARGET) ? raster::PackColor(t.format, color) : 0;
    const LONG vl = static_cast<LONG>(viewport_.dwX), vt = static_cast<LONG>(viewport_.dwY);
    const LONG vr = static_cast<LONG>(viewport_.dwX + viewport_.dwWidth),
               vb = static_cast<LONG>(viewport_.dwY + viewport_.dwHeight);
    auto clear = [&](LONG l, LONG tp, LONG r, LONG b) {
        // DirectDraw fills only where the target may not hold the colour already.
        if (flags & D3DCLEAR_TARGET)
            ddraw::FillSurface(target_, store, RECT{l, tp, r, b}, pixel);
        if (bits)
            raster::FillDepth(dt, l, tp, r, b, value, bits);
    };
    // A count without rectangles clears the whole viewport, as Direct3D does.
    if (count == 0 || !rects) {
        clear(vl, vt, vr, vb);
    } else {
        for (DWORD i = 0; i < count; ++i)
            clear(std::max(rects[i].x1, vl), std::max(rects[i].y1, vt), std::min(rects[i].x2, vr),
                  std::min(rects[i].y2, vb));
    }
    return D3D_OK;
}

// ---- States ------------------------------------------------------------------------------------

// States the device does not know are taken, as the system's Direct3D takes them: one inside the
// table (state 0 among them) is kept and read back, one past its end is ignored and reads as 0.
// The texture handle and the texture blend of the older device interfaces (states 1 and 21) are
// refused: a DirectX 7 device sets textures and their blending through its stages.
static bool OlderDevicesOnly(DWORD index) {
    return index == 1 || index == 21;
}

HRESULT Device::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
    const DWORD index = static_cast<DWORD>(state);
    return machine::Traced(machine::entry::kSetRenderState, index, value, [&]() -> HRESULT {
        if (OlderDevicesOnly(index))
            return DDERR_INVALIDPARAMS;
        if (index >= kRenderStates)
            return D3D_OK;
        renderStates_[index] = value;
        statesDirty_ = true;
        return D3D_OK;
    });
}

HRESULT Device::GetRenderState(D3DRENDERSTATETYPE state, LPDWORD value) {
    const DWORD index = static_cast<DWORD>(state);
    if (!value || OlderDevicesOnly(index))
        return DDERR_INVALIDPARAMS;
    *value = index < kRenderStates ? renderStates_[index] : 0;
    return D3D_OK;
}

HRESULT Device::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state, DWORD value) {
    const DWORD index = static_cast<DWORD>(state);
    // A stage past the last is ignored rather than refused, as Direct3D does.
    return machine::Traced(machine::entry::kSetTextureStageState, (stage << 16) | index, value, [&]() -> HRESULT {
        if (stage >= kStages)
            return D3D_OK;
        if (index == 0 || index >= kStageStates)
            return DDERR_INVALIDPARAMS;
        stageStates_[stage][index] = value;
        if (index == D3DTSS_ADDRESS)
            stageStates_[stage][D3DTSS_ADDRESSU] = stageStates_[stage][D3DTSS_ADDRESSV] = value;
        statesDirty_ = true;
        return D3D_OK;
    });
}

HRESULT Device::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state, LPDWORD value) {
    const DWORD index = static_cast<DWORD>(state);
    if (!value || (stage < kStages && (index == 0 || index >= kStageStates)))
        return DDERR_INVALIDPARAMS;
    // A stage past the last reads as 0, as in Direct3D.
    *value = stage < kStages ? stageStates_[stage][index] : 0;
    return D3D_OK;
}

HRESULT Device::SetTexture(DWORD stage, LPDIRECTDRAWSURFACE7 texture) {
    return machine::Traced(machine::entry::kSetTexture, stage, 0, [&]() -> HRESULT {
        if (stage >= kStages)
            return D3D_OK; // a stage past the last is ignored, as Direct3D does
        if (texture && !HasCaps(texture, DDSCAPS_TEXTURE))
            return DDERR_INVALIDCAPS;
        if (texture)
            texture->AddRef();
        if (textures_[stage])
            textures_[stage]->Release();
        textures_[stage] = texture;
        if (stage == 0)
            drawCtxValid_ = false;
        return D3D_OK;
    });
}

HRESULT Device::GetTexture(DWORD stage, LPDIRECTDRAWSURFACE7* out) {
    if (!out || stage >= kStages)
        return DDERR_INVALIDPARAMS;
    *out = textures_[stage];
    if (*out)
        (*out)->AddRef();
    return D3D_OK;
}

// ---- Drawing -----------------------------------------------------------------------------------

// Whether two looks at a surface found the same pixels in the same layout.
static bool SameStore(const ddraw::PixelStore& a, const ddraw::PixelStore& b) {
    return a.view.pixels == b.view.pixels && a.view.pitch == b.view.pitch && a.view.width == b.view.width && a.view.height == b.view.height &&
           a.view.layout == b.view.layout && a.hasSrcColorKey == b.hasSrcColorKey &&
           (!a.hasSrcColorKey || a.srcColorKey.dwColorSpaceLowValue == b.srcColorKey.dwColorSpaceLowValue);
}

HRESULT Device::PrepareDraw() {
    // Nothing any surface reports changed since the last draw (a run of glyphs): its context stands.
    if (storesStand_ && drawCtxValid_ && !statesDirty_ && changesSeen_ == ddraw::SurfaceChanges())
        return D3D_OK;
    storesStand_ = false;
    // The target's pixels are made ready per draw (Draw: SurfaceDrawing), the texture's and depth's
    // whole.
    ddraw::PixelStore store;
    HRESULT hr = ddraw::AccessSurface(target_, store, ddraw::Access::Target);
    if (hr != DD_OK)
        return hr;
    ddraw::PixelStore ts;
    IDirectDrawSurface7* t = textures_[0];
    if (t && (hr = ddraw::AccessSurface(t, ts)) != DD_OK)
        return hr;
    // The depth buffer is looked at only while z is enabled: draws without depth never touch it.
    const bool statesChanged = statesDirty_;
    const raster::States& states = RasterStates();
    ddraw::PixelStore ds;
    if (states.zEnable != D3DZB_FALSE && depth_ && (hr = ddraw::AccessSurface(depth_, ds)) != DD_OK) {
        drawCtxValid_ = false; // the states just taken in are not in the context yet
        return hr;
    }
    // A texture's being one value is part of its context (the target's changes with every draw).
    const bool sameTexture = SameStore(ts, drawTexture_) && ts.uniform == drawTexture_.uniform &&
                             ts.uniformPixel == drawTexture_.uniformPixel;
    const bool stand = store.followed && (!t || (ts.followed && t != target_)) && (!ds.view.pixels || ds.followed);
    if (drawCtxValid_ && !statesChanged && SameStore(store, drawTarget_) && sameTexture && SameStore(ds, drawDepth_)) {
        storesStand_ = stand;
        return D3D_OK;
    }
    drawCtxValid_ = false;
    const raster::Target target(store.view);
    raster::Texture texture;
    const raster::Texture* bound = nullptr;
    if (t) {
        // A format the rasterizer cannot sample leaves the stage untextured.
        texture = raster::Texture(ts.view, ts.hasSrcColorKey, ts.srcColorKey.dwColorSpaceLowValue);
        texture.uniform = ts.uniform;
        texture.uniformTexel = ts.uniformPixel;
        bound = &texture;
    }
    raster::ClipRect clip;
    clip.left = static_cast<int32_t>(viewport_.dwX);
    clip.top = static_cast<int32_t>(viewport_.dwY);
    clip.right = static_cast<int32_t>(viewport_.dwX + viewport_.dwWidth);
    clip.bottom = static_cast<int32_t>(viewport_.dwY + viewport_.dwHeight);
    const raster::DepthTarget depth = DepthTargetOf(ds);
    if (!raster::Prepare(drawCtx_, target, bound, states, clip, ds.view.pixels ? &depth : nullptr))
        return DDERR_INVALIDPIXELFORMAT;
    drawTarget_ = store;
    drawTexture_ = ts;
    drawDepth_ = ds;
    drawCtxValid_ = true;
    storesStand_ = stand;
    return D3D_OK;
}

// Outside BeginScene and EndScene the system's Direct3D draws as well, so the device does too.
HRESULT Device::Draw(D3DPRIMITIVETYPE type, DWORD fvf, const void* vertices, DWORD vertexCount, const WORD* indices,
                     DWORD indexCount) {
    if (!vertices || (indexCount > 0 && !indices))
        return DDERR_INVALIDPARAMS;
    VertexLayout layout;
    if (!ParseFvf(fvf, layout))
        return D3DERR_INVALIDVERTEXFORMAT;
    if (type == D3DPT_POINTLIST || type == D3DPT_LINELIST || type == D3DPT_LINESTRIP)
        return DDERR_UNSUPPORTED;
    if (type != D3DPT_TRIANGLELIST && type != D3DPT_TRIANGLESTRIP && type != D3DPT_TRIANGLEFAN)
        return D3DERR_INVALIDPRIMITIVETYPE;
    const HRESULT hr = PrepareDraw();
    if (hr != DD_OK)
        return hr;
    const raster::DrawContext& ctx = drawCtx_;

    const uint8_t* base = static_cast<const uint8_t*>(vertices);
    const DWORD n = indices ? indexCount : vertexCount;
    // Every pixel the draw reads or writes lies inside the vertices' bounds. A quad asks when it
    // knows whether it writes a rectangle whole (raster::Underneath), and names the rectangle it
    // draws when it is one; other draws prepare now.
    const bool quad = type == D3DPT_TRIANGLESTRIP && n == 4;
    QuadTarget over{target_, base, layout, vertexCount, viewport_};
    if (!quad)
        over.Ready(nullptr);
    // Vertex k of the primitive stream; an index past the vertices yields none.
    auto vertexAt = [&](DWORD k, raster::Vertex& v) {
        const DWORD i = indices ? indices[k] : k;
        if (i >= vertexCount)
            return false;
        v = Fetch(base, layout, i);
        return true;
    };
    auto triangle = [&](DWORD a, DWORD b, DWORD c) {
        raster::Vertex va, vb, vc;
        if (vertexAt(a, va) && vertexAt(b, vb) && vertexAt(c, vc))
            raster::DrawTriangle(ctx, va, vb, vc);
    };
    switch (type) {
    case D3DPT_TRIANGLELIST:
        for (DWORD k = 0; k + 2 < n; k += 3)
            triangle(k, k + 1, k + 2);
        break;
    case D3DPT_TRIANGLESTRIP:
        if (n == 4) { // a quad, as sprites and glyphs come
            raster::Vertex q[4];
            if (vertexAt(0, q[0]) && vertexAt(1, q[1]) && vertexAt(2, q[2]) && vertexAt(3, q[3])) {
                const raster::Underneath under{&over, &QuadTarget::Known, &QuadTarget::Ready};
                raster::DrawStripQuad(ctx, q[0], q[1], q[2], q[3], &under);
                break;
            }
        }
        over.Ready(nullptr);
        // Every second triangle is taken in the other order (its first vertex stays first), so the
        // whole strip keeps one winding.
        for (DWORD k = 0; k + 2 < n; ++k) {
            if (k & 1)
                triangle(k, k + 2, k + 1);
            else
                triangle(k, k + 1, k + 2);
        }
        break;
    default: // D3DPT_TRIANGLEFAN
        for (DWORD k = 1; k + 1 < n; ++k)
            triangle(0, k, k + 1);
        break;
    }
    over.Ready(nullptr); // a quad that drew nothing asked neither
    ddraw::SurfaceDrawn(target_, over.Touched());
    changesSeen_ = ddraw::SurfaceChanges(); // the draw's own changes to the target leave its store as it is
    return D3D_OK;
}

HRESULT Device::DrawPrimitive(D3DPRIMITIVETYPE type, DWORD fvf, LPVOID vertices, DWORD count, DWORD) {
    return machine::Traced(machine::entry::kDrawPrimitive, static_cast<uint32_t>(type), count,
                           [&] { return Draw(type, fvf, vertices, count, nullptr, 0); });
}

HRESULT Device::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, DWORD fvf, LPVOID vertices, DWORD vertexCount,
                                     LPWORD indices, DWORD indexCount, DWORD) {
    return machine::Traced(machine::entry::kDrawIndexedPrimitive, static_cast<uint32_t>(type), indexCount, [&] {
        return indexCount == 0 ? D3D_OK : Draw(type, fvf, vertices, vertexCount, indices, indexCount);
    });
}

} // namespace vx::d3d
