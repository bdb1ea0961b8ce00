// The stand-in's rasterizer through Direct3D 7 over arbitrary vertex data (NaN, infinities, huge or
// negative coordinates, degenerate triangles, indices past the vertices), any vertex format, render
// and stage states, textures of any supported format and size, viewports and clear rectangles.
// Besides crashes and sanitizer reports: nothing may be written outside the viewport, not even in
// the padding at the end of a row.
#include "dx/DX_ComRef.h"
#include "platform/DirectX7.h"
#include "tests/ddraw/DDrawFormats.h"
#include "tests/fuzz/FuzzInput.h"

#include <vector>

namespace {

// Draws into one of three long-lived render targets and compares the target's bytes before and
// after. TheWorld builds surfaces and devices on the first input and later inputs reuse them, so
// states, texture and viewport are set again before each scene. The target is then painted and
// copied by Snapshot, one to four clears or draws run, and a second Snapshot is compared with the
// first. Takes follow a fixed sequence, so moving one changes what a stored input means.
struct Target {
    TComRef<IDirectDrawSurface7> surface;
    TComRef<IDirect3DDevice7> device;
    DWORD width = 0, height = 0;
};

struct World {
    TComRef<IDirectDraw7> dd;
    TComRef<IDirect3D7> d3d;
    Target targets[3];
};

HRESULT CreateSurface(IDirectDraw7* dd, DWORD w, DWORD h, const DDPIXELFORMAT& f, DWORD caps,
                      TComRef<IDirectDrawSurface7>& out) {
    DDSURFACEDESC2 d = ddt::Desc();
    d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    d.ddsCaps.dwCaps = caps;
    d.dwWidth = w;
    d.dwHeight = h;
    d.ddpfPixelFormat = f;
    return dd->CreateSurface(&d, out.Put(), nullptr);
}

World& TheWorld() {
    // The initialiser runs once, on the first call, and the World is never deleted, so its COM
    // references are not released during static destruction at exit.
    static World* w = [] {
        auto* world = new World;
        if (DirectDrawCreateEx(nullptr, world->dd.PutVoid(), IID_IDirectDraw7, nullptr) != DD_OK ||
            world->dd->SetCooperativeLevel(nullptr, DDSCL_NORMAL) != DD_OK ||
            world->dd->QueryInterface(IID_IDirect3D7, world->d3d.PutVoid()) != DD_OK)
            vxfuzz::Fail("no DirectDraw to draw with");
        // At 16 bits a pixel the widths 33 and 7 give rows of 66 and 14 bytes; neither is a
        // multiple of four, so a pitch rounded up to one leaves padding for the final comparison
        // to watch.
        const struct {
            DWORD w, h;
            DDPIXELFORMAT f;
        } kinds[] = {{40, 30, ddt::Xrgb8888()}, {33, 17, ddt::Rgb565()}, {7, 5, ddt::Xrgb1555()}};
        for (int i = 0; i < 3; ++i) {
            Target& t = world->targets[i];
            t.width = kinds[i].w;
            t.height = kinds[i].h;
            if (CreateSurface(world->dd.Get(), t.width, t.height, kinds[i].f,
                              DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE, t.surface) != DD_OK)
                vxfuzz::Fail("no render target");
            for (const IID* id : {&IID_IDirect3DTnLHalDevice, &IID_IDirect3DHALDevice, &IID_IDirect3DRGBDevice})
                if (world->d3d->CreateDevice(*id, t.surface.Get(), t.device.Put()) == D3D_OK)
                    break;
            if (!t.device)
                vxfuzz::Fail("no device");
        }
        return world;
    }();
    return *w;
}

// The whole memory of a surface, padding included, as Lock shows it.
bool Snapshot(IDirectDrawSurface7* s, std::vector<uint8_t>& out, LONG& pitch) {
    DDSURFACEDESC2 d = ddt::Desc();
    // Byte b of row y ends up at y * pitch + b in the copy. On a failed lock, out and pitch keep
    // their old contents.
    if (s->Lock(nullptr, &d, DDLOCK_WAIT | DDLOCK_READONLY, nullptr) != DD_OK)
        return false;
    pitch = d.lPitch;
    const auto* p = static_cast<const uint8_t*>(d.lpSurface);
    out.assign(p, p + size_t(d.lPitch) * d.dwHeight);
    s->Unlock(nullptr);
    return true;
}

// Bytes per vertex, used to split the input into vertices. A transformed position takes 16, each
// colour 4 and each texture coordinate pair 8: diffuse with one pair is 16 + 4 + 8 = 28. Other
// position types get a flat 28, so the result is at least 16 and can be divided by.
DWORD Stride(DWORD fvf) {
    if ((fvf & D3DFVF_POSITION_MASK) != D3DFVF_XYZRHW)
        return 28;
    return 16 + ((fvf & D3DFVF_DIFFUSE) ? 4 : 0) + ((fvf & D3DFVF_SPECULAR) ? 4 : 0) +
           8 * ((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT);
}

// A state value: mostly one of the meaningful ones (1 .. count), now and then any DWORD.
DWORD StateValue(vxfuzz::Input& in, DWORD count) {
    // Zero can come out as well: with count 3, byte 7 gives 7 % 4 = 3 and byte 8 gives 0. Bytes
    // from 250 up spend four more bytes on a raw DWORD.
    const uint8_t b = in.Byte();
    return b < 250 ? DWORD(b % (count + 1)) : in.Take<DWORD>();
}

// The device outlives the input, so every state the input varies is written here each time;
// otherwise a result would depend on the inputs run before it. Return values are ignored, since
// unusual values are part of the test. Lighting and depth stay off.
void SetStates(vxfuzz::Input& in, IDirect3DDevice7* dev) {
    dev->SetRenderState(D3DRENDERSTATE_CULLMODE, StateValue(in, 3));
    dev->SetRenderState(D3DRENDERSTATE_SHADEMODE, StateValue(in, 3));
    dev->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, in.Flag());
    dev->SetRenderState(D3DRENDERSTATE_SRCBLEND, StateValue(in, 13));
    dev->SetRenderState(D3DRENDERSTATE_DESTBLEND, StateValue(in, 13));
    dev->SetRenderState(D3DRENDERSTATE_COLORKEYENABLE, in.Flag());
    dev->SetRenderState(D3DRENDERSTATE_DITHERENABLE, in.Flag());
    dev->SetRenderState(D3DRENDERSTATE_TEXTUREFACTOR, in.Take<DWORD>());
    dev->SetRenderState(D3DRENDERSTATE_CLIPPING, in.Flag());
    dev->SetRenderState(D3DRENDERSTATE_LIGHTING, FALSE);
    dev->SetRenderState(D3DRENDERSTATE_ZENABLE, D3DZB_FALSE);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, StateValue(in, 24));
    dev->SetTextureStageState(0, D3DTSS_COLORARG1, StateValue(in, 0x3F));
    dev->SetTextureStageState(0, D3DTSS_COLORARG2, StateValue(in, 0x3F));
    dev->SetTextureStageState(0, D3DTSS_ALPHAOP, StateValue(in, 24));
    dev->SetTextureStageState(0, D3DTSS_ALPHAARG1, StateValue(in, 0x3F));
    dev->SetTextureStageState(0, D3DTSS_ALPHAARG2, StateValue(in, 0x3F));
    dev->SetTextureStageState(0, D3DTSS_ADDRESSU, StateValue(in, 4));
    dev->SetTextureStageState(0, D3DTSS_ADDRESSV, StateValue(in, 4));
    dev->SetTextureStageState(0, D3DTSS_BORDERCOLOR, in.Take<DWORD>());
    dev->SetTextureStageState(0, D3DTSS_MAGFILTER, StateValue(in, 5));
    dev->SetTextureStageState(0, D3DTSS_MINFILTER, StateValue(in, 3));
}

// A texture of any supported format and a small size, its pixels from the input.
void MakeTexture(vxfuzz::Input& in, IDirectDraw7* dd, TComRef<IDirectDrawSurface7>& tex) {
    const DDPIXELFORMAT formats[] = {ddt::Argb8888(), ddt::Xrgb8888(), ddt::Rgb565(),        ddt::Xrgb1555(),
                                     ddt::Argb1555(), ddt::Argb4444(), ddt::AlphaLuminance88(), ddt::Rgb888(),
                                     ddt::Palette8(), ddt::Alpha8()};
    const DDPIXELFORMAT& f = formats[in.Pick(sizeof formats / sizeof formats[0])];
    static const DWORD sizes[] = {1, 2, 3, 4, 5, 8, 16, 64, 256};
    const DWORD w = sizes[in.Pick(9)], h = sizes[in.Pick(9)];
    if (CreateSurface(dd, w, h, f, DDSCAPS_TEXTURE, tex) != DD_OK)
        return;
    DDSURFACEDESC2 d = ddt::Desc();
    if (tex->Lock(nullptr, &d, DDLOCK_WAIT | DDLOCK_WRITEONLY, nullptr) == DD_OK) {
        auto* p = static_cast<uint8_t*>(d.lpSurface);
        // Two bytes make the whole texture, so even a 256 by 256 one does not use up the input.
        // The i >> 5 term adds one every 32 bytes, which keeps the pattern changing when step is
        // 0; seed 10 and step 3 at i = 40 give 10 + 120 + 1 = 131.
        const uint8_t seed = in.Byte(), step = in.Byte();
        for (size_t i = 0; i < size_t(d.lPitch) * d.dwHeight; ++i)
            p[i] = uint8_t(seed + step * i + (i >> 5));
        tex->Unlock(nullptr);
    }
    if (in.Flag()) {
        DDCOLORKEY key{in.Take<DWORD>(), 0};
        key.dwColorSpaceHighValue = key.dwColorSpaceLowValue;
        tex->SetColorKey(DDCKEY_SRCBLT, &key);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    World& world = TheWorld();
    vxfuzz::Input in(data, size);
    Target& t = world.targets[in.Pick(3)];
    IDirect3DDevice7* dev = t.device.Get();

    TComRef<IDirectDrawSurface7> tex;
    if (in.Flag())
        MakeTexture(in, world.dd.Get(), tex);
    dev->SetTexture(0, tex.Get());
    SetStates(in, dev);

    D3DVIEWPORT7 vp{};
    // The origin comes first because the size's range depends on it: on a target 40 wide, dwX = 35
    // leaves Pick(6), a width of 0 to 5. The viewport thus stays inside the target and Pick never
    // gets zero. An empty viewport is possible, and then no byte may change.
    vp.dwX = in.Pick(uint32_t(t.width));
    vp.dwY = in.Pick(uint32_t(t.height));
    vp.dwWidth = in.Pick(uint32_t(t.width - vp.dwX + 1));
    vp.dwHeight = in.Pick(uint32_t(t.height - vp.dwY + 1));
    vp.dvMinZ = 0.0f;
    vp.dvMaxZ = 1.0f;
    if (dev->SetViewport(&vp) != D3D_OK)
        vxfuzz::Fail("a viewport inside the target is refused");

    // Paint the whole target (padding too) with a pattern, then remember it.
    std::vector<uint8_t> before, after;
    LONG pitch = 0;
    {
        DDSURFACEDESC2 d = ddt::Desc();
        if (t.surface->Lock(nullptr, &d, DDLOCK_WAIT, nullptr) != DD_OK)
            vxfuzz::Fail("the target cannot be locked");
        auto* p = static_cast<uint8_t*>(d.lpSurface);
        for (size_t i = 0; i < size_t(d.lPitch) * d.dwHeight; ++i)
            p[i] = uint8_t(0xA5 ^ i);
        t.surface->Unlock(nullptr);
    }
    if (!Snapshot(t.surface.Get(), before, pitch))
        vxfuzz::Fail("the target cannot be read");

    static const DWORD kFvfs[] = {D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1, D3DFVF_XYZRHW | D3DFVF_DIFFUSE,
                                  D3DFVF_XYZRHW | D3DFVF_TEX1, D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR |
                                  D3DFVF_TEX1, D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX2, D3DFVF_XYZRHW};
    dev->BeginScene();
    for (int op = 0, ops = 1 + int(in.Pick(4)); op < ops && in.Left() > 0; ++op) {
        const uint32_t kind = in.Pick(8);
        if (kind == 0) {
            D3DRECT rects[4];
            // With no rectangles Clear covers the whole viewport, so clears fall under the same
            // final check as draws. The takes inside the braces below run left to right, unlike
            // takes in function arguments.
            const DWORD count = in.Pick(5);
            for (DWORD i = 0; i < count; ++i)
                rects[i] = D3DRECT{in.Take<LONG>(), in.Take<LONG>(), in.Take<LONG>(), in.Take<LONG>()};
            dev->Clear(count, count ? rects : nullptr, D3DCLEAR_TARGET, in.Take<DWORD>(), 1.0f, 0);
            continue;
        }
        const uint8_t f = in.Byte();
        const DWORD fvf = f < 240 ? kFvfs[f % 6] : in.Take<DWORD>();
        const D3DPRIMITIVETYPE type = D3DPRIMITIVETYPE(1 + in.Pick(7)); // lists, strips, fans; 7 is none
        const DWORD stride = Stride(fvf);
        const bool indexed = kind == 1;
        WORD indices[64];
        DWORD indexCount = 0;
        if (indexed) {
            // At most 64, the size of the array. Index values reach 39 while the usual vertex
            // count is 3 to 6, so many can point past the vertices.
            indexCount = in.Pick(65);
            for (DWORD i = 0; i < indexCount; ++i)
                indices[i] = WORD(in.Pick(40));
        }
        // The vertices are the input's own bytes, so a read past them is seen.
        const DWORD wanted = in.Pick(3) == 0 ? in.Pick(64) : 3 + in.Pick(4);
        // Limited to the whole vertices still in the input: 100 bytes left at stride 28 allow 3,
        // and Skip then passes 84 bytes. Rest must be read before Skip, which moves it on.
        const DWORD count = std::min<DWORD>(wanted, DWORD(in.Left() / stride));
        void* vertices = const_cast<uint8_t*>(in.Rest());
        in.Skip(size_t(count) * stride);
        if (count == 0)
            continue;
        if (indexed)
            dev->DrawIndexedPrimitive(type, fvf, vertices, count, indices, indexCount, 0);
        else
            dev->DrawPrimitive(type, fvf, vertices, count, 0);
    }
    dev->EndScene();
    // Lets go of this input's texture, which would otherwise stay bound to the shared device after
    // tex goes out of scope.
    dev->SetTexture(0, nullptr);

    if (!Snapshot(t.surface.Get(), after, pitch))
        vxfuzz::Fail("the target cannot be read");
    DDSURFACEDESC2 d = ddt::Desc();
    t.surface->GetSurfaceDesc(&d);
    const size_t bytes = d.ddpfPixelFormat.dwRGBBitCount / 8;
    for (size_t y = 0; y < t.height; ++y)
        for (size_t b = 0; b < size_t(pitch); ++b) {
            const size_t i = y * size_t(pitch) + b;
            // The viewport is in pixels and b counts bytes: at 2 bytes a pixel, dwX = 3 and
            // dwWidth = 5 make bytes 6 to 15 the inside. Padding lies beyond the target's width,
            // so it is never inside.
            const bool inside = y >= vp.dwY && y < vp.dwY + vp.dwHeight && b >= vp.dwX * bytes &&
                                b < (vp.dwX + vp.dwWidth) * bytes;
            if (!inside && before[i] != after[i]) {
                std::fprintf(stderr, "row %zu byte %zu changed; viewport %u,%u %ux%u\n", y, b, vp.dwX, vp.dwY,
                             vp.dwWidth, vp.dwHeight);
                vxfuzz::Fail("a write outside the viewport");
            }
        }
    return 0;
}
