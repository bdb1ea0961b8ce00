// The Direct3D 7 object of the stand-in: device enumeration and creation on a 3D render target,
// depth-format enumeration, and what each device kind reports about the rasterizer.
//
// Implemented: IDirect3D7 EnumDevices, CreateDevice (RGB, HAL and transform-and-lighting HAL, as the
// machine profile offers them), EnumZBufferFormats (the profile's list, or 16-bit, 24-in-32-bit and
// 32-bit depth), EvictManagedTextures (nothing to evict); QueryInterface for IDirect3D7 and, through the
// owner, IDirectDraw7. Not implemented: CreateVertexBuffer.
#include "platform/d3d/D3DObjects.h"
#include "platform/d3d/Direct3DFactory.h"
#include "platform/ddraw/SurfaceAccess.h"
#include "platform/machine/Hooks.h"
#include "platform/machine/Machine.h"

#include <cstdio>
#include <cstring>
#include <vector>

extern "C" {
const IID IID_IDirect3D7 = {0xF5049E77, 0x4861, 0x11D2, {0xA4, 0x07, 0x00, 0xA0, 0xC9, 0x06, 0x29, 0xA8}};
const IID IID_IDirect3DTnLHalDevice = {0xF5049E78, 0x4861, 0x11D2, {0xA4, 0x07, 0x00, 0xA0, 0xC9, 0x06, 0x29, 0xA8}};
const IID IID_IDirect3DDevice7 = {0xF5049E79, 0x4861, 0x11D2, {0xA4, 0x07, 0x00, 0xA0, 0xC9, 0x06, 0x29, 0xA8}};
// The Ramp, MMX, Ref and Null identifiers are defined but have no row in kDevices, so DeviceKindOf
// returns false for them and CreateDevice answers D3DERR_INVALID_DEVICE.
const IID IID_IDirect3DRampDevice = {0xF2086B20, 0x259F, 0x11CF, {0xA3, 0x1A, 0x00, 0xAA, 0x00, 0xB9, 0x33, 0x56}};
const IID IID_IDirect3DRGBDevice = {0xA4665C60, 0x2673, 0x11CF, {0xA3, 0x1A, 0x00, 0xAA, 0x00, 0xB9, 0x33, 0x56}};
const IID IID_IDirect3DHALDevice = {0x84E63DE0, 0x46AA, 0x11CF, {0x81, 0x6F, 0x00, 0x00, 0xC0, 0x20, 0x15, 0x6E}};
const IID IID_IDirect3DMMXDevice = {0x881949A1, 0xD6F3, 0x11D0, {0x89, 0xAB, 0x00, 0xA0, 0xC9, 0x05, 0x41, 0x29}};
const IID IID_IDirect3DRefDevice = {0x50936643, 0x13E9, 0x11D1, {0x89, 0xAA, 0x00, 0xA0, 0xC9, 0x05, 0x41, 0x29}};
const IID IID_IDirect3DNullDevice = {0x8767DF22, 0xBACC, 0x11D1, {0x89, 0x69, 0x00, 0xA0, 0xC9, 0x06, 0x29, 0xA8}};
}

namespace vx::d3d {

// A null owner is turned away here because the Direct3D constructor calls AddRef on it without a
// check of its own.
IDirect3D7* CreateDirect3D(IDirectDraw7* owner) {
    if (!owner)
        return nullptr;
    return new Direct3D(owner);
}

namespace {

DDPIXELFORMAT Rgb(DWORD flags, DWORD bits, DWORD r, DWORD g, DWORD b, DWORD a) {
    DDPIXELFORMAT f;
    std::memset(&f, 0, sizeof f);
    f.dwSize = sizeof f;
    f.dwFlags = flags;
    f.dwRGBBitCount = bits;
    f.dwRBitMask = r;
    f.dwGBitMask = g;
    f.dwBBitMask = b;
    f.dwRGBAlphaBitMask = a;
    return f;
}

// DDPIXELFORMAT overlays its depth fields on the RGB ones in unions, and clearing the struct first
// leaves the stencil depth and stencil mask at zero. Depth(32, 0x00FFFFFF) therefore describes
// 32-bit pixels whose low 24 bits hold depth, with no stencil in the rest.
DDPIXELFORMAT Depth(DWORD bits, DWORD zmask) {
    DDPIXELFORMAT f;
    std::memset(&f, 0, sizeof f);
    f.dwSize = sizeof f;
    f.dwFlags = DDPF_ZBUFFER;
    f.dwZBufferBitDepth = bits;
    f.dwZBitMask = zmask;
    return f;
}

// The layouts the rasterizer samples, in its order, as DirectDraw describes them.
struct TextureFormats {
    // One slot per Format value. The constructor starts at 1 and appends at most once per value,
    // so it fills at most Count - 1 slots; entries from count onwards are never written and must
    // not be read.
    DDPIXELFORMAT list[static_cast<size_t>(raster::Format::Count)];
    int count = 0;
    TextureFormats() {
        // The order of the enum decides the order of the list, so reordering raster::Format also
        // reorders what DefaultTextureFormats hands out.
        for (unsigned i = 1; i < static_cast<unsigned>(raster::Format::Count); ++i) {
            const raster::Format f = static_cast<raster::Format>(i);
            if (!raster::IsTexture(f))
                continue;
            const raster::Layout l = raster::LayoutOf(f);
            // A layout with a zero alpha mask is described as plain RGB, without the alpha flag.
            // Layouts give their size in bytes and DirectDraw wants bits: 2 bytes become 16, 4
            // become 32.
            list[count++] = Rgb(l.a ? DDPF_RGB | DDPF_ALPHAPIXELS : DDPF_RGB, uint32_t(l.bytes) * 8, l.r, l.g, l.b, l.a);
        }
    }
};
const TextureFormats kTextureFormats;

// As a software device of the time: 16-bit depth, 24-bit depth in 32 bits, 32-bit depth.
const DDPIXELFORMAT kDepthFormats[] = {Depth(16, 0xFFFF), Depth(32, 0x00FFFFFF), Depth(32, 0xFFFFFFFF)};

struct Named {
    const IID* id;
    DeviceKind kind;
    const char* description;
    const char* name;
};
// EnumDevices reports devices in this order, and DeviceKindOf and DescribeDevice search the same
// rows. Keep one row per kind: with two, DescribeDevice would report the GUID of the later one.
const Named kDevices[] = {
    {&IID_IDirect3DRGBDevice, DeviceKind::Rgb, "Vellux software rasterizer", "RGB Emulation"},
    {&IID_IDirect3DHALDevice, DeviceKind::Hal, "Vellux software rasterizer", "Direct3D HAL"},
    {&IID_IDirect3DTnLHalDevice, DeviceKind::TnlHal, "Vellux software rasterizer", "Direct3D T&L HAL"},
};

// The profile is asked on each call and nothing is cached here, so enumeration and creation both
// follow the profile as it stands at that moment. A kind outside the switch counts as not offered.
bool Offered(DeviceKind kind) {
    const machine::MachineProfile& p = machine::Profile();
    switch (kind) {
    case DeviceKind::Rgb:
        return p.rgbDevice;
    case DeviceKind::Hal:
        return p.halDevice;
    case DeviceKind::TnlHal:
        return p.tnlHalDevice;
    }
    return false;
}

} // namespace

// True only when the identifier is in kDevices and the profile offers that device. For a known
// device that is not offered, kind is still written although the result is false; for an unknown
// identifier it is left untouched. Callers may use kind only after true.
bool DeviceKindOf(REFCLSID id, DeviceKind& kind) {
    for (const Named& d : kDevices)
        if (IsEqualGUID(id, *d.id)) {
            kind = d.kind;
            return Offered(d.kind);
        }
    return false;
}

// The pointer leads into a constant that lives as long as the program, so the caller neither frees
// it nor copies it to keep it. The return value is the number of valid entries.
int DefaultTextureFormats(const DDPIXELFORMAT** formats) {
    *formats = kTextureFormats.list;
    return kTextureFormats.count;
}

// The struct is cleared first, so a capability not set below reads as absent. The kinds differ
// only in dwDevCaps and deviceGUID; the triangle capabilities, limits and texture operations are
// the same for all of them.
void DescribeDevice(DeviceKind kind, D3DDEVICEDESC7& d) {
    std::memset(&d, 0, sizeof d);
    d.dwDevCaps = D3DDEVCAPS_FLOATTLVERTEX | D3DDEVCAPS_EXECUTESYSTEMMEMORY | D3DDEVCAPS_TLVERTEXSYSTEMMEMORY |
                  D3DDEVCAPS_TEXTURESYSTEMMEMORY | D3DDEVCAPS_DRAWPRIMTLVERTEX | D3DDEVCAPS_CANRENDERAFTERFLIP |
                  D3DDEVCAPS_DRAWPRIMITIVES2 | D3DDEVCAPS_DRAWPRIMITIVES2EX;
    // The flags build up by kind: Rgb gets the base set, Hal adds video-memory textures and
    // hardware rasterization, and TnlHal passes both tests and so gets those plus hardware
    // transform and lighting.
    if (kind != DeviceKind::Rgb)
        d.dwDevCaps |= D3DDEVCAPS_TEXTUREVIDEOMEMORY | D3DDEVCAPS_HWRASTERIZATION;
    if (kind == DeviceKind::TnlHal)
        d.dwDevCaps |= D3DDEVCAPS_HWTRANSFORMANDLIGHT;

    // t is a reference into d, so the assignments below fill the triangle capabilities in place.
    D3DPRIMCAPS& t = d.dpcTriCaps;
    t.dwSize = sizeof(D3DPRIMCAPS);
    t.dwMiscCaps = D3DPMISCCAPS_CULLNONE | D3DPMISCCAPS_CULLCW | D3DPMISCCAPS_CULLCCW;
    t.dwRasterCaps = D3DPRASTERCAPS_DITHER | D3DPRASTERCAPS_SUBPIXEL | D3DPRASTERCAPS_ZTEST;
    t.dwZCmpCaps = D3DPCMPCAPS_NEVER | D3DPCMPCAPS_LESS | D3DPCMPCAPS_EQUAL | D3DPCMPCAPS_LESSEQUAL |
                   D3DPCMPCAPS_GREATER | D3DPCMPCAPS_NOTEQUAL | D3DPCMPCAPS_GREATEREQUAL | D3DPCMPCAPS_ALWAYS;
    t.dwSrcBlendCaps = D3DPBLENDCAPS_ZERO | D3DPBLENDCAPS_ONE | D3DPBLENDCAPS_SRCCOLOR | D3DPBLENDCAPS_INVSRCCOLOR |
                       D3DPBLENDCAPS_SRCALPHA | D3DPBLENDCAPS_INVSRCALPHA | D3DPBLENDCAPS_DESTALPHA |
                       D3DPBLENDCAPS_INVDESTALPHA | D3DPBLENDCAPS_DESTCOLOR | D3DPBLENDCAPS_INVDESTCOLOR |
                       D3DPBLENDCAPS_SRCALPHASAT | D3DPBLENDCAPS_BOTHSRCALPHA | D3DPBLENDCAPS_BOTHINVSRCALPHA;
    t.dwDestBlendCaps = D3DPBLENDCAPS_ZERO | D3DPBLENDCAPS_ONE | D3DPBLENDCAPS_SRCCOLOR |
                        D3DPBLENDCAPS_INVSRCCOLOR | D3DPBLENDCAPS_SRCALPHA | D3DPBLENDCAPS_INVSRCALPHA |
                        D3DPBLENDCAPS_DESTALPHA | D3DPBLENDCAPS_INVDESTALPHA | D3DPBLENDCAPS_DESTCOLOR |
                        D3DPBLENDCAPS_INVDESTCOLOR;
    t.dwShadeCaps = D3DPSHADECAPS_COLORFLATRGB | D3DPSHADECAPS_COLORGOURAUDRGB | D3DPSHADECAPS_ALPHAFLATBLEND |
                    D3DPSHADECAPS_ALPHAGOURAUDBLEND;
    // Any texture size; colour keys drop texels (they are not blended).
    t.dwTextureCaps = D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_ALPHA | D3DPTEXTURECAPS_TRANSPARENCY |
                      D3DPTEXTURECAPS_BORDER;
    // Point and linear filtering are offered for minifying and magnifying; no mipmap filter flag
    // is set.
    t.dwTextureFilterCaps = D3DPTFILTERCAPS_NEAREST | D3DPTFILTERCAPS_LINEAR | D3DPTFILTERCAPS_MINFPOINT |
                            D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MAGFPOINT | D3DPTFILTERCAPS_MAGFLINEAR;
    t.dwTextureAddressCaps = D3DPTADDRESSCAPS_WRAP | D3DPTADDRESSCAPS_MIRROR | D3DPTADDRESSCAPS_CLAMP |
                             D3DPTADDRESSCAPS_BORDER | D3DPTADDRESSCAPS_INDEPENDENTUV;
    // Lines and points are not drawn.
    d.dpcLineCaps.dwSize = sizeof(D3DPRIMCAPS);

    // These are DDBD_ flags joined into a mask, not bit counts. CreateDeviceNow does not consult
    // them: it tests the target's actual layout.
    d.dwDeviceRenderBitDepth = DDBD_16 | DDBD_32;
    d.dwDeviceZBufferBitDepth = DDBD_16 | DDBD_24 | DDBD_32;
    d.dwMinTextureWidth = d.dwMinTextureHeight = 1;
    d.dwMaxTextureWidth = d.dwMaxTextureHeight = 4096;
    d.dwMaxTextureRepeat = 8192;
    // Follows from the size limits above: the most extreme texture is 4096 by 1, a ratio of 4096.
    // Change the limits together.
    d.dwMaxTextureAspectRatio = 4096;
    d.dwMaxAnisotropy = 1;
    // Vertices within 2^20 pixels are drawn without clipping.
    d.dvGuardBandLeft = d.dvGuardBandTop = -1048576.0f;
    d.dvGuardBandRight = d.dvGuardBandBottom = 1048576.0f;
    d.dwFVFCaps = 1; // one set of texture coordinates
    d.dwTextureOpCaps = D3DTEXOPCAPS_DISABLE | D3DTEXOPCAPS_SELECTARG1 | D3DTEXOPCAPS_SELECTARG2 |
                        D3DTEXOPCAPS_MODULATE | D3DTEXOPCAPS_MODULATE2X | D3DTEXOPCAPS_MODULATE4X |
                        D3DTEXOPCAPS_ADD | D3DTEXOPCAPS_ADDSIGNED | D3DTEXOPCAPS_ADDSIGNED2X |
                        D3DTEXOPCAPS_SUBTRACT | D3DTEXOPCAPS_ADDSMOOTH | D3DTEXOPCAPS_BLENDDIFFUSEALPHA |
                        D3DTEXOPCAPS_BLENDTEXTUREALPHA | D3DTEXOPCAPS_BLENDFACTORALPHA |
                        D3DTEXOPCAPS_BLENDTEXTUREALPHAPM | D3DTEXOPCAPS_BLENDCURRENTALPHA;
    d.wMaxTextureBlendStages = 1;
    d.wMaxSimultaneousTextures = 1;
    d.dvMaxVertexW = 1e10f;
    // The GUID comes from the table, so the one a program reads here is one that DeviceKindOf
    // recognises when it is passed back to CreateDevice.
    for (const Named& n : kDevices)
        if (n.kind == kind)
            d.deviceGUID = *n.id;
}

// ---- Direct3D ----------------------------------------------------------------------------------

Direct3D::Direct3D(IDirectDraw7* owner) : owner_(owner) {
    // This reference, given back in the destructor, keeps the DirectDraw object alive for as long
    // as this object exists, which is what lets QueryInterface forward to owner_ at any time.
    owner_->AddRef();
}

Direct3D::~Direct3D() {
    owner_->Release();
}

HRESULT Direct3D::QueryInterface(REFIID riid, void** out) {
    if (!out)
        return DDERR_INVALIDPARAMS;
    *out = nullptr;
    // Both identifiers yield the same pointer, as COM's identity rule asks of IUnknown. The
    // reference is added before the pointer is handed out, and the caller must release it.
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDirect3D7)) {
        AddRef();
        *out = static_cast<IDirect3D7*>(this);
        return S_OK;
    }
    // The owner answers this one, so the caller's new reference counts on the DirectDraw object
    // and refs_ here stays as it was.
    if (IsEqualIID(riid, IID_IDirectDraw7))
        return owner_->QueryInterface(riid, out);
    return E_NOINTERFACE;
}

ULONG Direct3D::AddRef() { return ++refs_; }

ULONG Direct3D::Release() {
    // The count is kept in a local because refs_ no longer exists after delete this, yet the value
    // is still to be returned. The release is recorded before the object goes.
    const ULONG left = --refs_;
    machine::Record(machine::entry::kDirect3DRelease, left, 0, 0);
    if (left == 0)
        delete this;
    return left;
}

// Devices the profile does not offer are skipped silently. If it offers none, the callback is
// never called and the result is still D3D_OK.
HRESULT Direct3D::EnumDevices(LPD3DENUMDEVICESCALLBACK7 callback, LPVOID context) {
    if (!callback)
        return DDERR_INVALIDPARAMS;
    for (const Named& n : kDevices) {
        if (!Offered(n.kind))
            continue;
        D3DDEVICEDESC7 desc;
        DescribeDevice(n.kind, desc);
        // The callback takes writable strings, so it gets local copies and cannot alter the table.
        // They last only for the duration of the call; snprintf cuts a text longer than 63
        // characters and always terminates it.
        char description[64], name[64];
        std::snprintf(description, sizeof description, "%s", n.description);
        std::snprintf(name, sizeof name, "%s", n.name);
        // Cancelling ends the enumeration early but is not an error: the caller still gets D3D_OK.
        if (callback(description, name, &desc, context) == D3DENUMRET_CANCEL)
            break;
    }
    return D3D_OK;
}

HRESULT Direct3D::CreateDevice(REFCLSID rclsid, LPDIRECTDRAWSURFACE7 target, LPDIRECT3DDEVICE7* out) {
    if (!out)
        return DDERR_INVALIDPARAMS;
    *out = nullptr;
    // *out is already null at this point, so each failure inside CreateDeviceNow leaves the caller
    // with a null pointer.
    return machine::Traced(machine::entry::kCreateDevice, [&] { return CreateDeviceNow(rclsid, target, out); });
}

// The order of the checks decides which error a caller sees: null target, then device identifier,
// then surface capabilities, then pixel access, then pixel format. *out is written only after all
// of them pass.
HRESULT Direct3D::CreateDeviceNow(REFCLSID rclsid, LPDIRECTDRAWSURFACE7 target, LPDIRECT3DDEVICE7* out) {
    if (!target)
        return DDERR_INVALIDPARAMS;
    DeviceKind kind;
    if (!DeviceKindOf(rclsid, kind))
        return D3DERR_INVALID_DEVICE;
    DDSCAPS2 caps;
    std::memset(&caps, 0, sizeof caps);
    if (target->GetCaps(&caps) != DD_OK)
        return DDERR_INVALIDOBJECT;
    // The surface must have been made with the 3D device capability; a matching pixel format alone
    // is not enough.
    if (!(caps.dwCaps & DDSCAPS_3DDEVICE))
        return DDERR_INVALIDCAPS;
    ddraw::PixelStore store;
    const HRESULT hr = ddraw::AccessSurface(target, store, ddraw::Access::Target);
    if (hr != DD_OK)
        return hr;
    // The format is worked out from the layout of the pixels just accessed. The same view supplies
    // the width and height given to the new Device.
    const raster::Format format = raster::FormatOf(store.view.layout);
    if (!raster::IsTarget(format))
        return DDERR_INVALIDPIXELFORMAT;
    *out = new Device(this, kind, target, store.view.width, store.view.height);
    return D3D_OK;
}

HRESULT Direct3D::EnumZBufferFormats(REFCLSID device, LPD3DENUMPIXELFORMATSCALLBACK callback, LPVOID context) {
    if (!callback)
        return DDERR_INVALIDPARAMS;
    return machine::Traced(machine::entry::kEnumZBufferFormats,
                           [&] { return EnumZBufferFormatsNow(device, callback, context); });
}

// The device identifier only decides whether the call is accepted; each offered device gets the
// same list.
HRESULT Direct3D::EnumZBufferFormatsNow(REFCLSID device, LPD3DENUMPIXELFORMATSCALLBACK callback, LPVOID context) {
    DeviceKind kind;
    if (!DeviceKindOf(device, kind))
        return D3DERR_INVALID_DEVICE;
    // Held by reference, and list points into it, so the profile's vector must not change while
    // the callbacks run.
    const std::vector<DDPIXELFORMAT>& profile = machine::Profile().zbufferFormats;
    const DDPIXELFORMAT* list = profile.empty() ? kDepthFormats : profile.data();
    // A profile list replaces the built-in one and is not added to it: an empty profile gives the
    // 3 entries of kDepthFormats, a profile with one format gives just that one.
    const size_t count = profile.empty() ? sizeof kDepthFormats / sizeof kDepthFormats[0] : profile.size();
    for (size_t i = 0; i < count; ++i) {
        // The callback receives a writable pointer, so it is given a copy; changes it makes reach
        // neither the profile nor kDepthFormats.
        DDPIXELFORMAT copy = list[i];
        if (callback(&copy, context) == D3DENUMRET_CANCEL)
            break;
    }
    return D3D_OK;
}

HRESULT Direct3D::EvictManagedTextures() { return D3D_OK; }

} // namespace vx::d3d
