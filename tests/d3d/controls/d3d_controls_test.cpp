// The Direct3D stand-in under the test controls: machine profiles without some devices, injected
// faults, the live-object count, lost surfaces, 16-bit targets and the states the device passes on.
#include "d3d/D3DTestUtil.h"
#include "platform/testing/Testing.h"

#include <cstring>
#include <functional>
#include <vector>

namespace {

// The order matters: ProfileWithdrawsDevices indexes its `offered` flags by it, and
// CapsTellWhatTheRasterizerDoes expects the hardware transform cap only at index 2.
const IID* const kDeviceIds[] = {&IID_IDirect3DRGBDevice, &IID_IDirect3DHALDevice, &IID_IDirect3DTnLHalDevice};

class Direct3DControls : public d3dt::Direct3DTest {
  protected:
    // The default profile. A test that wants another one does not change this member: it builds
    // its own, resets the machine with it and runs the base SetUp again.
    vxtest::MachineProfile profile;
    void SetUp() override {
        // The machine is reset before the base SetUp, so that the DirectDraw and Direct3D objects
        // made there already see the profile.
        vxtest::Reset(profile);
        d3dt::Direct3DTest::SetUp();
    }
    void TearDown() override {
        // The fixture's references go first, and those local to a test body are gone by now, so
        // any object still counted was leaked by a reference. The final reset keeps what a test
        // did to the machine from reaching the next one.
        device.Clear();
        target.Clear();
        d3d.Clear();
        dd.Clear();
        EXPECT_EQ(vxtest::LiveObjects(), 0);
        vxtest::Reset();
    }
    // A 16 x 16 32-bit target with a 16-bit depth buffer attached (in `memory`), and the software
    // device on it, culling nothing.
    void MakeDepthDevice(DWORD memory, TComRef<IDirectDrawSurface7>& zbuffer) {
        // An ASSERT in here only leaves this helper, not the calling test, so callers wrap the
        // call in ASSERT_NO_FATAL_FAILURE; otherwise they would go on with an empty device.
        ASSERT_EQ(CreateTarget(16, 16, ddt::Xrgb8888(), target), DD_OK);
        DDPIXELFORMAT z16{};
        z16.dwSize = sizeof z16;
        z16.dwFlags = DDPF_ZBUFFER;
        z16.dwZBufferBitDepth = 16;
        // All 16 bits are depth bits, so a clear to 1.0 reads back as 0xFFFF.
        z16.dwZBitMask = 0xFFFF;
        ASSERT_EQ(ddt::CreatePlain(dd.Get(), 16, 16, &z16, zbuffer, DDSCAPS_ZBUFFER | memory), DD_OK);
        // The buffer is attached before the device is created, because the device then starts with
        // z enabled. The tests lean on that default: their first draws test depth without setting
        // ZENABLE.
        ASSERT_EQ(target->AddAttachedSurface(zbuffer.Get()), DD_OK);
        ASSERT_EQ(d3d->CreateDevice(IID_IDirect3DRGBDevice, target.Get(), device.Put()), D3D_OK);
        device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
    }
    // Reads the whole target back and picks one pixel, with rows packed at the surface's width:
    // Pixel(4, 3) on an 8-wide target is element 28. The raw value is returned, so callers on
    // 32-bit targets mask off the top byte. If the read gave too few pixels, at() throws instead
    // of reading past the end.
    uint32_t Pixel(int x, int y) {
        const std::vector<uint32_t> px = ddt::ReadPixels(target.Get());
        DDSURFACEDESC2 d = ddt::Desc();
        target->GetSurfaceDesc(&d);
        return px.at(static_cast<size_t>(y) * d.dwWidth + x);
    }
};

// `context` must be a std::vector<GUID>, as the cast is unchecked. Returning D3DENUMRET_OK asks
// for the next device.
HRESULT CALLBACK CollectDevice(LPSTR, LPSTR, LPD3DDEVICEDESC7 desc, LPVOID context) {
    static_cast<std::vector<GUID>*>(context)->push_back(desc->deviceGUID);
    return D3DENUMRET_OK;
}
// Serves both the depth and the texture format enumerations. It adds to the caller's int, so a
// caller that reuses the counter must zero it first.
HRESULT CALLBACK CountFormat(LPDDPIXELFORMAT, LPVOID context) {
    ++*static_cast<int*>(context);
    return D3DENUMRET_OK;
}
// Cancels at once, so a count of 1 afterwards shows that the enumeration stopped on request.
HRESULT CALLBACK FirstFormatOnly(LPDDPIXELFORMAT, LPVOID context) {
    ++*static_cast<int*>(context);
    return D3DENUMRET_CANCEL;
}

TEST_F(Direct3DControls, ProfileWithdrawsDevices) {
    // Everything offered, each device alone, then none: a device whose answer hung on another
    // one's flag would show up.
    struct Case {
        bool rgb, hal, tnl;
    } cases[] = {{true, true, true}, {true, false, false}, {false, true, false}, {false, false, true}, {false, false, false}};
    for (const Case& c : cases) {
        const bool offered[3] = {c.rgb, c.hal, c.tnl};
        // SetUp has already built objects under the default profile, and each round leaves its own
        // behind. They are released before the machine is reset to the next profile.
        device.Clear();
        target.Clear();
        d3d.Clear();
        dd.Clear();
        vxtest::MachineProfile p;
        p.rgbDevice = c.rgb;
        p.halDevice = c.hal;
        p.tnlHalDevice = c.tnl;
        vxtest::Reset(p);
        // The base version is named on purpose: this fixture's own SetUp would reset the machine
        // to `profile` and lose `p`.
        d3dt::Direct3DTest::SetUp();
        ASSERT_EQ(CreateTarget(16, 16, ddt::Xrgb8888(), target), DD_OK);
        std::vector<GUID> listed;
        ASSERT_EQ(d3d->EnumDevices(&CollectDevice, &listed), D3D_OK);
        for (int i = 0; i < 3; ++i) {
            // `device` may still hold the device of the previous round of this loop. With only RGB
            // offered, i = 0 fills it and i = 1 must leave it empty, which the check of its bool
            // below confirms.
            const HRESULT hr = d3d->CreateDevice(*kDeviceIds[i], target.Get(), device.Put());
            EXPECT_EQ(hr, offered[i] ? D3D_OK : D3DERR_INVALID_DEVICE) << i;
            EXPECT_EQ(static_cast<bool>(device), offered[i]) << i;
            int formats = 0;
            EXPECT_EQ(d3d->EnumZBufferFormats(*kDeviceIds[i], &CountFormat, &formats),
                      offered[i] ? D3D_OK : D3DERR_INVALID_DEVICE);
            // A withdrawn device must not run the callback even once, so the count stays 0 along
            // with the error.
            EXPECT_EQ(formats, offered[i] ? 3 : 0);
            bool inList = false;
            for (const GUID& g : listed)
                inList |= IsEqualGUID(g, *kDeviceIds[i]);
            EXPECT_EQ(inList, offered[i]) << i;
        }
        // The reference device is refused under each of these profiles, including the one that
        // offers the other three.
        EXPECT_EQ(d3d->CreateDevice(IID_IDirect3DRefDevice, target.Get(), device.Put()), D3DERR_INVALID_DEVICE);
    }
}

TEST_F(Direct3DControls, CapsTellWhatTheRasterizerDoes) {
    ASSERT_EQ(CreateTarget(16, 16, ddt::Xrgb8888(), target), DD_OK);
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(d3d->CreateDevice(*kDeviceIds[i], target.Get(), device.Put()), D3D_OK);
        D3DDEVICEDESC7 desc;
        ASSERT_EQ(device->GetCaps(&desc), D3D_OK);
        EXPECT_TRUE(IsEqualGUID(desc.deviceGUID, *kDeviceIds[i]));
        EXPECT_EQ((desc.dwDevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) != 0, i == 2) << i;
        EXPECT_EQ(desc.dwDeviceRenderBitDepth, static_cast<DWORD>(DDBD_16 | DDBD_32));
        const D3DPRIMCAPS& t = desc.dpcTriCaps;
        // The mask keeps the six older filter bits, from NEAREST to LINEARMIPLINEAR; 0x3 is
        // NEAREST and LINEAR alone.
        EXPECT_EQ(t.dwTextureFilterCaps & 0x3F, 0x3u); // point and bilinear, no mip filtering
        EXPECT_EQ(t.dwTextureFilterCaps & (D3DPTFILTERCAPS_MINFANISOTROPIC | D3DPTFILTERCAPS_MAGFANISOTROPIC), 0u);
        // Without the POW2 cap a texture's sides need not be powers of two.
        EXPECT_EQ(t.dwTextureCaps & D3DPTEXTURECAPS_POW2, 0u);
        EXPECT_NE(t.dwRasterCaps & D3DPRASTERCAPS_DITHER, 0u);
        EXPECT_EQ(t.dwSrcBlendCaps & 0x7FF, 0x7FFu);   // ZERO .. SRCALPHASAT
        EXPECT_EQ(t.dwDestBlendCaps & 0x3FF, 0x3FFu);  // ZERO .. INVDESTCOLOR
        EXPECT_GE(desc.dwMaxTextureWidth, 1024u);
        // Depth: every comparison, against 16, 24 and 32-bit buffers.
        EXPECT_NE(t.dwRasterCaps & D3DPRASTERCAPS_ZTEST, 0u);
        // One bit for each of the eight comparisons.
        EXPECT_EQ(t.dwZCmpCaps, 0xFFu); // NEVER .. ALWAYS
        EXPECT_EQ(desc.dwDeviceZBufferBitDepth, static_cast<DWORD>(DDBD_16 | DDBD_24 | DDBD_32));
    }
}

TEST_F(Direct3DControls, InjectedFaultsAreReturned) {
    MakeDevice(16, 16, ddt::Xrgb8888());
    TComRef<IDirectDrawSurface7> tex;
    ASSERT_EQ(CreateTexture(4, 4, ddt::Argb8888(), tex), DD_OK);
    d3dt::Vertex q[4];
    d3dt::Quad(q, 0, 0, 8, 8, 0xFFFFFFFF);
    int n = 0;
    struct Case {
        const char* operation;
        std::function<HRESULT()> call;
    } cases[] = {
        {"IDirect3D7::CreateDevice",
         [&] {
             // A local reference, so the second device goes away at the end of each call and the
             // fixture's device is left alone. A failed creation must also leave the reference
             // empty.
             TComRef<IDirect3DDevice7> other;
             const HRESULT hr = d3d->CreateDevice(IID_IDirect3DRGBDevice, target.Get(), other.Put());
             EXPECT_EQ(static_cast<bool>(other), hr == D3D_OK);
             return hr;
         }},
        {"IDirect3D7::EnumZBufferFormats", [&] { return d3d->EnumZBufferFormats(IID_IDirect3DHALDevice, &CountFormat, &n); }},
        {"IDirect3DDevice7::EnumTextureFormats", [&] { return device->EnumTextureFormats(&CountFormat, &n); }},
        {"IDirect3DDevice7::Clear", [&] { return device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0); }},
        {"IDirect3DDevice7::SetTexture", [&] { return device->SetTexture(0, tex.Get()); }},
        {"IDirect3DDevice7::BeginScene",
         [&] {
             const HRESULT hr = device->BeginScene();
             // A scene is closed only if it was opened. The successful second call must not leave
             // one open, since the DrawPrimitive case opens its own.
             if (hr == D3D_OK)
                 device->EndScene();
             return hr;
         }},
        {"IDirect3DDevice7::DrawPrimitive",
         [&] {
             device->BeginScene();
             // The scene is closed whatever the draw returns, so the same lambda can run again
             // after the injected failure.
             const HRESULT hr = device->DrawPrimitive(D3DPT_TRIANGLESTRIP, d3dt::kFvf, q, 4, 0);
             device->EndScene();
             return hr;
         }},
    };
    for (const Case& c : cases) {
        // The fault is armed for one call: the first call gets the error and the second must
        // succeed. Each case therefore has to be repeatable, and the name has to be that of the
        // interface method the lambda calls.
        vxtest::InjectFault(c.operation, DDERR_OUTOFMEMORY, 1);
        EXPECT_EQ(c.call(), DDERR_OUTOFMEMORY) << c.operation;
        EXPECT_EQ(c.call(), D3D_OK) << c.operation << " after the fault";
    }
}

TEST_F(Direct3DControls, EveryObjectCountsAsLiveUntilReleased) {
    const int base = vxtest::LiveObjects(); // DirectDraw and Direct3D
    MakeDevice(16, 16, ddt::Xrgb8888());
    TComRef<IDirectDrawSurface7> tex;
    ASSERT_EQ(CreateTexture(4, 4, ddt::Argb8888(), tex), DD_OK);
    ASSERT_EQ(device->SetTexture(0, tex.Get()), D3D_OK);
    TComRef<IDirect3D7> again;
    ASSERT_EQ(device->GetDirect3D(again.Put()), D3D_OK);
    // `again` is one more reference to the Direct3D object that already counts in `base`, not a
    // new object, so it adds nothing.
    EXPECT_EQ(vxtest::LiveObjects(), base + 3); // target, device, texture
    // Released out of order: the device keeps what it uses alive until it goes.
    tex.Clear();
    target.Clear();
    d3d.Clear();
    dd.Clear();
    again.Clear();
    // Only the device is still referenced from here, yet nothing has gone: it holds the target,
    // the texture, Direct3D and, through them, DirectDraw. Releasing it brings the count straight
    // to 0, which also shows that no cycle keeps them alive.
    EXPECT_EQ(vxtest::LiveObjects(), base + 3);
    device.Clear();
    EXPECT_EQ(vxtest::LiveObjects(), 0);
}

TEST_F(Direct3DControls, LostTargetOrTextureFailsWithSurfaceLost) {
    MakeDevice(16, 16, ddt::Xrgb8888());
    TComRef<IDirectDrawSurface7> tex;
    ASSERT_EQ(CreateTexture(4, 4, ddt::Argb8888(), tex), DD_OK);
    ASSERT_EQ(device->SetTexture(0, tex.Get()), D3D_OK);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    // A draw that succeeded before does not let the next one skip looking at the surfaces.
    ASSERT_EQ(DrawQuad(0, 0, 8, 8, 0xFFFFFFFF), D3D_OK);
    DDSURFACEDESC2 d = ddt::Desc();
    ASSERT_EQ(tex->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
    // The draw reads the texture, so a lock on it refuses the draw just as a lock on the target
    // would.
    EXPECT_EQ(DrawQuad(0, 0, 8, 8, 0xFFFFFFFF), DDERR_SURFACEBUSY);
    ASSERT_EQ(tex->Unlock(nullptr), DD_OK);
    EXPECT_EQ(DrawQuad(0, 0, 8, 8, 0xFFFFFFFF), D3D_OK);
    vxtest::LoseSurfaces();
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), DDERR_SURFACELOST);
    EXPECT_EQ(DrawQuad(0, 0, 8, 8, 0xFFFFFFFF), DDERR_SURFACELOST);
    // EndScene works even with the target lost. The scene has to be closed here, so that the
    // refusal of the next BeginScene can only come from the lost target and not from a scene still
    // open.
    EXPECT_EQ(device->EndScene(), D3D_OK);
    EXPECT_EQ(device->BeginScene(), DDERR_SURFACELOST);
    ASSERT_EQ(target->Restore(), DD_OK);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    // Clear touches only the target, so restoring that is enough for it, while the draw below
    // still needs the texture.
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3D_OK);
    EXPECT_EQ(DrawQuad(0, 0, 8, 8, 0xFFFFFFFF), DDERR_SURFACELOST); // the texture is still lost
    ASSERT_EQ(tex->Restore(), DD_OK);
    EXPECT_EQ(DrawQuad(0, 0, 8, 8, 0xFFFFFFFF), D3D_OK);
    EXPECT_EQ(device->EndScene(), D3D_OK);
}

// A depth buffer is looked at by a draw only while z is enabled: locked or lost, it refuses the
// draws that test depth and the clears of it, and nothing is cleared then; draws with z off go on.
TEST_F(Direct3DControls, DepthBufferIsLookedAtOnlyWhileZIsOn) {
    TComRef<IDirectDrawSurface7> zbuffer;
    ASSERT_NO_FATAL_FAILURE(MakeDepthDevice(DDSCAPS_VIDEOMEMORY, zbuffer)); // display memory, which a loss reaches
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF123456, 1.0f, 0), D3D_OK);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    DDSURFACEDESC2 d = ddt::Desc();
    ASSERT_EQ(zbuffer->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
    EXPECT_EQ(DrawQuad(0, 0, 8, 8, 0xFFFFFFFF), DDERR_SURFACEBUSY);
    // Colour 0 and depth 0.0 differ from what the first clear left, so a partial clear would show
    // in either buffer. Pixel (12, 12) lies outside the 8 x 8 quads and so keeps the first clear's
    // values: 0x123456 and depth 0xFFFF.
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 0.0f, 0), DDERR_SURFACEBUSY);
    device->SetRenderState(D3DRENDERSTATE_ZENABLE, D3DZB_FALSE);
    EXPECT_EQ(DrawQuad(0, 0, 8, 8, 0xFFFFFFFF), D3D_OK);
    ASSERT_EQ(zbuffer->Unlock(nullptr), DD_OK);
    std::vector<uint32_t> px = ddt::ReadPixels(target.Get());
    ASSERT_EQ(px.size(), 256u);
    EXPECT_EQ(px[4 * 16 + 4] & 0xFFFFFF, 0xFFFFFFu); // drawn with z off
    EXPECT_EQ(px[12 * 16 + 12] & 0xFFFFFF, 0x123456u); // the refused clear cleared nothing
    const std::vector<uint32_t> z = ddt::ReadPixels(zbuffer.Get());
    ASSERT_EQ(z.size(), 256u);
    EXPECT_EQ(z[12 * 16 + 12], 0xFFFFu);

    vxtest::LoseSurfaces();
    // Only the target is restored, which leaves the depth buffer as the one lost surface. The
    // errors that follow can then come from nothing else.
    ASSERT_EQ(target->Restore(), DD_OK);
    EXPECT_EQ(DrawQuad(0, 0, 8, 8, 0xFFFFFFFF), D3D_OK); // z off: the lost depth buffer is not looked at
    device->SetRenderState(D3DRENDERSTATE_ZENABLE, D3DZB_TRUE);
    EXPECT_EQ(DrawQuad(0, 0, 8, 8, 0xFFFFFFFF), DDERR_SURFACELOST);
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), DDERR_SURFACELOST);
    ASSERT_EQ(zbuffer->Restore(), DD_OK);
    EXPECT_EQ(DrawQuad(0, 0, 8, 8, 0xFFFFFFFF), D3D_OK);
    EXPECT_EQ(device->EndScene(), D3D_OK);
}

// States set before a draw that the busy depth buffer refuses are those of the next draw.
TEST_F(Direct3DControls, StatesSetBeforeADrawRefusedForTheDepthBufferTakeEffectOnTheNext) {
    TComRef<IDirectDrawSurface7> zbuffer;
    ASSERT_NO_FATAL_FAILURE(MakeDepthDevice(DDSCAPS_SYSTEMMEMORY, zbuffer));
    // With ALWAYS the depth test drops no pixel, so what the target shows depends on the blend
    // states alone.
    device->SetRenderState(D3DRENDERSTATE_ZFUNC, D3DCMP_ALWAYS);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3D_OK);
    // This draw goes through with blending off, so the device has already drawn once with the
    // older states. Its red pixel at (2, 2) shows that a draw with those states does reach the
    // target.
    ASSERT_EQ(DrawQuad(0.5f, 0.5f, 4.5f, 4.5f, 0xFFFF0000), D3D_OK);
    // From here a draw leaves the target as it is.
    device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
    // Source times zero plus destination times one is the destination, unchanged.
    device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_ZERO);
    device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_ONE);
    DDSURFACEDESC2 d = ddt::Desc();
    ASSERT_EQ(zbuffer->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
    EXPECT_EQ(DrawQuad(8.5f, 8.5f, 12.5f, 12.5f, 0xFF00FF00), DDERR_SURFACEBUSY);
    ASSERT_EQ(zbuffer->Unlock(nullptr), DD_OK);
    // No state is set between the refused draw and this one. If the refusal had used up the
    // pending change, this quad would be opaque and pixel (10, 10) green instead of 0.
    ASSERT_EQ(DrawQuad(8.5f, 8.5f, 12.5f, 12.5f, 0xFF00FF00), D3D_OK);
    const std::vector<uint32_t> px = ddt::ReadPixels(target.Get());
    ASSERT_EQ(px.size(), 256u);
    EXPECT_EQ(px[2 * 16 + 2] & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(px[10 * 16 + 10] & 0xFFFFFF, 0u) << "drawn with the states of before the refused draw";
}

// A texture in the caller's memory, filled white and then written by the caller without a lock,
// draws what the memory holds.
TEST_F(Direct3DControls, ATextureOfTheCallersMemoryDrawsWhatItHoldsNow) {
    MakeDevice(16, 16, ddt::Xrgb8888());
    // Declared before `tex`, so it is destroyed after it: the surface points into this memory and
    // does not own it.
    std::vector<uint32_t> memory(4 * 4, 0);
    DDSURFACEDESC2 d = ddt::Desc();
    d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT | DDSD_LPSURFACE | DDSD_PITCH;
    d.ddsCaps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY;
    d.dwWidth = d.dwHeight = 4;
    // The pitch is in bytes: 4 texels of 4 bytes make 16, with no padding between rows.
    d.lPitch = 4 * 4;
    d.lpSurface = memory.data();
    d.ddpfPixelFormat = ddt::Xrgb8888();
    TComRef<IDirectDrawSurface7> tex;
    ASSERT_EQ(dd->CreateSurface(&d, tex.Put(), nullptr), DD_OK);
    ASSERT_EQ(ddt::FillRaw(tex.Get(), nullptr, 0x00FFFFFF), DD_OK);
    ASSERT_EQ(device->SetTexture(0, tex.Get()), D3D_OK);
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_LINEAR);
    device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_LINEAR);
    device->SetTextureStageState(0, D3DTSS_ADDRESS, D3DTADDRESS_CLAMP);
    // The texture holds a single colour at each draw, so filtering cannot alter the result: pixel
    // (3, 3) must be exactly white now, and (10, 10) exactly red after the write below.
    ASSERT_EQ(DrawQuad(1.5f, 1.5f, 5.5f, 5.5f, 0xFFFFFFFF), D3D_OK);
    for (uint32_t& m : memory)
        m = 0x00FF0000; // red, straight into the memory
    // There is no lock, fill or SetTexture since the write, so nothing has told the device of the
    // change. A converted copy of the texels kept from the first draw would give white here.
    ASSERT_EQ(DrawQuad(8.5f, 8.5f, 12.5f, 12.5f, 0xFFFFFFFF), D3D_OK);
    const std::vector<uint32_t> px = ddt::ReadPixels(target.Get());
    ASSERT_EQ(px.size(), 256u);
    EXPECT_EQ(px[3 * 16 + 3] & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(px[10 * 16 + 10] & 0xFFFFFF, 0xFF0000u);
    // The device counts its own reference to the texture and outlives this body. It lets go here,
    // before the memory under the surface is freed.
    ASSERT_EQ(device->SetTexture(0, nullptr), D3D_OK);
}

TEST_F(Direct3DControls, SixteenBitTargetsClearAndDrawInTheirFormat) {
    struct Case {
        DDPIXELFORMAT format;
        // Raw values are the top bits of each channel. In 565, 0x804020 gives 16, 16 and 4: 0x8000
        // + 0x0200 + 0x0004 = 0x8204. In 1555 green has five bits, so the same colour gives 16, 8
        // and 4: 0x4000 + 0x0100 + 0x0004 = 0x4104.
        uint32_t clearRaw, drawnRaw;
    } cases[] = {
        {ddt::Rgb565(), 0x8204, 0xFC08},   // clear 0x804020; then 0xFF8040 drawn over it as a copy
        {ddt::Xrgb1555(), 0x4104, 0x7E08},
    };
    for (const Case& c : cases) {
        device.Clear();
        MakeDevice(8, 8, c.format);
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF804020, 1.0f, 0), D3D_OK);
        EXPECT_EQ(Pixel(0, 0), c.clearRaw);
        ASSERT_EQ(device->BeginScene(), D3D_OK);
        // Pixel centres lie at whole coordinates, so -0.5 to 3.5 covers columns 0 to 3 exactly.
        // Column 3 is drawn and column 4 keeps the clear colour, which the two checks below tell
        // apart.
        ASSERT_EQ(DrawQuad(-0.5f, -0.5f, 3.5f, 7.5f, 0xFFFF8040), D3D_OK);
        ASSERT_EQ(device->EndScene(), D3D_OK);
        EXPECT_EQ(Pixel(3, 3), c.drawnRaw);
        EXPECT_EQ(Pixel(4, 3), c.clearRaw);
    }
}

TEST_F(Direct3DControls, StatesReachTheRasterizer) {
    // u runs 0..2 across 8 pixels over a [red, blue] texture.
    TComRef<IDirectDrawSurface7> tex;
    struct Case {
        const char* what;
        std::function<void(IDirect3DDevice7*)> set;
        uint32_t pixel4; // colour of pixel 4 of row 0, or the clear colour when nothing was drawn
    } cases[] = {
        // Pixel 4 samples u = 1.125: texel 0 (red) wrapped, texel 1 (blue) clamped or mirrored;
        // modulated by the diffuse 0x80FFFF.
        {"defaults: wrap, modulate, cull counter-clockwise", [](IDirect3DDevice7*) {}, 0x800000},
        {"clamp", [](IDirect3DDevice7* d) { d->SetTextureStageState(0, D3DTSS_ADDRESS, D3DTADDRESS_CLAMP); }, 0x0000FF},
        {"mirror", [](IDirect3DDevice7* d) { d->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_MIRROR); }, 0x0000FF},
        {"clockwise culled", [](IDirect3DDevice7* d) { d->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_CW); }, 0x123456},
        {"diffuse only",
         [](IDirect3DDevice7* d) { d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2); }, 0x80FFFF},
        {"additive",
         [](IDirect3DDevice7* d) {
             d->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
             d->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE);
             d->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_ONE);
         },
         0x923456},
    };
    for (const Case& c : cases) {
        // Each case gets a new device, so the states set by the previous one need no undoing and
        // the defaults case really sees defaults.
        device.Clear();
        ASSERT_EQ(CreateTarget(8, 1, ddt::Xrgb8888(), target), DD_OK);
        ASSERT_EQ(d3d->CreateDevice(IID_IDirect3DHALDevice, target.Get(), device.Put()), D3D_OK);
        ASSERT_EQ(CreateTexture(2, 1, ddt::Xrgb8888(), tex), DD_OK);
        ASSERT_TRUE(ddt::WritePixels(tex.Get(), {0xFF0000, 0x0000FF}));
        device->SetTexture(0, tex.Get());
        device->SetRenderState(D3DRENDERSTATE_LIGHTING, FALSE);
        c.set(device.Get());
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x123456, 1.0f, 0), D3D_OK);
        d3dt::Vertex q[4];
        d3dt::Quad(q, -0.5f, -0.5f, 7.5f, 0.5f, 0xFF80FFFF);
        // Doubling u makes it run 0 to 2. The quad spans -0.5 to 7.5, so pixel 4 samples (4 + 0.5)
        // / 8 * 2 = 1.125, away from a texel edge.
        for (d3dt::Vertex& v : q)
            v.u *= 2;
        ASSERT_EQ(device->BeginScene(), D3D_OK);
        ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, d3dt::kFvf, q, 4, 0), D3D_OK);
        ASSERT_EQ(device->EndScene(), D3D_OK);
        // In the additive case the textured colour 0x800000 is added to the clear colour 0x123456,
        // giving 0x923456. In the culled case the quad is never drawn and 0x123456 stays.
        EXPECT_EQ(Pixel(4, 0) & 0xFFFFFF, c.pixel4) << c.what;
        device->SetTexture(0, nullptr);
    }
}

TEST_F(Direct3DControls, StateStorageAndDefaults) {
    MakeDevice(8, 8, ddt::Xrgb8888());
    // The defaults are read from a second device made directly on the same target, so no state
    // that MakeDevice may set on `device` passes for a default. The target has no depth buffer,
    // hence ZENABLE is expected off.
    TComRef<IDirect3DDevice7> fresh;
    ASSERT_EQ(d3d->CreateDevice(IID_IDirect3DRGBDevice, target.Get(), fresh.Put()), D3D_OK);
    struct Case {
        D3DRENDERSTATETYPE state;
        DWORD value;
    } defaults[] = {{D3DRENDERSTATE_CULLMODE, D3DCULL_CCW}, {D3DRENDERSTATE_LIGHTING, TRUE},
                    {D3DRENDERSTATE_CLIPPING, TRUE},      {D3DRENDERSTATE_ZENABLE, D3DZB_FALSE},
                    {D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE}, {D3DRENDERSTATE_DESTBLEND, D3DBLEND_ZERO},
                    {D3DRENDERSTATE_ALPHABLENDENABLE, FALSE}, {D3DRENDERSTATE_COLORKEYENABLE, FALSE}};
    for (const Case& c : defaults) {
        // A value that no case expects, so a call that returned D3D_OK without writing would fail
        // the comparison, even where the default is 0.
        DWORD v = 0xDEAD;
        ASSERT_EQ(fresh->GetRenderState(c.state, &v), D3D_OK);
        EXPECT_EQ(v, c.value) << c.state;
    }
    DWORD v = 0;
    ASSERT_EQ(fresh->SetRenderState(D3DRENDERSTATE_FOGCOLOR, 0xABCDEF), D3D_OK);
    ASSERT_EQ(fresh->GetRenderState(D3DRENDERSTATE_FOGCOLOR, &v), D3D_OK);
    EXPECT_EQ(v, 0xABCDEFu);
    ASSERT_EQ(fresh->SetTextureStageState(0, D3DTSS_ADDRESS, D3DTADDRESS_CLAMP), D3D_OK);
    // ADDRESS stands for both directions: setting it must show up when V alone is read.
    ASSERT_EQ(fresh->GetTextureStageState(0, D3DTSS_ADDRESSV, &v), D3D_OK);
    EXPECT_EQ(v, static_cast<DWORD>(D3DTADDRESS_CLAMP));
    ASSERT_EQ(fresh->GetTextureStageState(1, D3DTSS_COLOROP, &v), D3D_OK);
    EXPECT_EQ(v, static_cast<DWORD>(D3DTOP_DISABLE));
    // A stage past the last is ignored, as the real Direct3D does (tests/d3d/bad_arguments_test.cpp).
    EXPECT_EQ(fresh->SetTextureStageState(8, D3DTSS_COLOROP, D3DTOP_DISABLE), D3D_OK);
    // So is a render state past the table; here it reads as 0 (the real one reads whatever lies past
    // its own table).
    EXPECT_EQ(fresh->SetRenderState(static_cast<D3DRENDERSTATETYPE>(300), 1), D3D_OK);
    // Made nonzero again, so the 0 read below must have been written by the call.
    v = 0xDEAD;
    EXPECT_EQ(fresh->GetRenderState(static_cast<D3DRENDERSTATETYPE>(300), &v), D3D_OK);
    EXPECT_EQ(v, 0u);

    // Textures need texture caps; GetTexture hands out a counted reference.
    TComRef<IDirectDrawSurface7> plain, tex, got;
    const DDPIXELFORMAT argb = ddt::Argb8888();
    ASSERT_EQ(ddt::CreatePlain(dd.Get(), 4, 4, &argb, plain), DD_OK);
    EXPECT_EQ(fresh->SetTexture(0, plain.Get()), DDERR_INVALIDCAPS);
    ASSERT_EQ(CreateTexture(4, 4, argb, tex), DD_OK);
    ASSERT_EQ(fresh->SetTexture(0, tex.Get()), D3D_OK);
    ASSERT_EQ(fresh->GetTexture(0, got.Put()), D3D_OK);
    EXPECT_EQ(got.Get(), tex.Get());
    // Both references of the test are dropped, leaving the device's own as the only one.
    // GetTexture can then succeed only if SetTexture took a reference.
    tex.Clear();
    got.Clear();
    ASSERT_EQ(fresh->GetTexture(0, got.Put()), D3D_OK);
    EXPECT_TRUE(got); // still held by the device

    // The profile's texture formats replace the device's own; a cancel stops the enumeration.
    int count = 0;
    ASSERT_EQ(fresh->EnumTextureFormats(&CountFormat, &count), D3D_OK);
    // Six formats under the default profile; ProfileTextureFormatsAreReported brings this down to
    // one.
    EXPECT_EQ(count, 6);
    count = 0;
    ASSERT_EQ(fresh->EnumTextureFormats(&FirstFormatOnly, &count), D3D_OK);
    EXPECT_EQ(count, 1);
}

TEST_F(Direct3DControls, ProfileTextureFormatsAreReported) {
    device.Clear();
    target.Clear();
    d3d.Clear();
    dd.Clear();
    vxtest::MachineProfile p;
    p.textureFormats = {ddt::Rgb565()};
    vxtest::Reset(p);
    // As in ProfileWithdrawsDevices, the base SetUp is called by name so that the profile just set
    // stays in force.
    d3dt::Direct3DTest::SetUp();
    MakeDevice(8, 8, ddt::Xrgb8888());
    int count = 0;
    ASSERT_EQ(device->EnumTextureFormats(&CountFormat, &count), D3D_OK);
    EXPECT_EQ(count, 1);
}

TEST_F(Direct3DControls, DrawCallsCheckTheirArguments) {
    MakeDevice(8, 8, ddt::Xrgb8888());
    d3dt::Vertex q[4];
    d3dt::Quad(q, -0.5f, -0.5f, 7.5f, 7.5f, 0xFFFFFFFF);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    // XYZ positions would need transforming; draws here take vertices already in screen space.
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1, q, 4, 0),
              D3DERR_INVALIDVERTEXFORMAT);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_LINELIST, d3dt::kFvf, q, 4, 0), DDERR_UNSUPPORTED);
    EXPECT_EQ(device->DrawPrimitive(static_cast<D3DPRIMITIVETYPE>(9), d3dt::kFvf, q, 4, 0),
              D3DERR_INVALIDPRIMITIVETYPE);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, d3dt::kFvf, nullptr, 3, 0), DDERR_INVALIDPARAMS);
    // Gives the pixel checks at the end a black start. The clear below asks for depth too and is
    // refused, as this target has no depth buffer.
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3D_OK);
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0),
              d3dt::kNoDepthStencilToClear);

    // Indexed: the first triangle names a vertex that does not exist and is skipped, the second
    // (bottom-right half) is drawn.
    WORD indices[6] = {0, 1, 9, 1, 2, 3};
    // Index 9 is past the 4 vertices given, so triangle 0, 1, 9 is dropped without failing the
    // call. Triangle 1, 2, 3 winds counter-clockwise on screen, so it shows only while that
    // winding is not culled.
    ASSERT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, d3dt::kFvf, q, 4, indices, 6, 0), D3D_OK);
    // A fan over the same corners in order top-left, top-right, bottom-right, bottom-left.
    d3dt::Vertex fan[4] = {q[0], q[1], q[3], q[2]};
    for (d3dt::Vertex& f : fan)
        f.color = 0xFF0000FF;
    // The viewport limits the blue fan to columns 0 to 3. The right half thus keeps the result of
    // the indexed draw, and one read-back can check both draws.
    D3DVIEWPORT7 vp{0, 0, 4, 8, 0.0f, 1.0f};
    ASSERT_EQ(device->SetViewport(&vp), D3D_OK);
    ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLEFAN, d3dt::kFvf, fan, 4, 0), D3D_OK);
    ASSERT_EQ(device->EndScene(), D3D_OK);
    EXPECT_EQ(Pixel(0, 0) & 0xFFFFFF, 0x0000FFu); // fan, inside the viewport
    EXPECT_EQ(Pixel(1, 7) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(Pixel(6, 0) & 0xFFFFFF, 0u);        // first indexed triangle skipped, outside the viewport
    EXPECT_EQ(Pixel(7, 7) & 0xFFFFFF, 0xFFFFFFu); // second indexed triangle
    // Columns 4 to 8 would be needed, but the target ends at column 7: 4 + 5 = 9 is more than its
    // width of 8.
    vp = {4, 0, 5, 8, 0.0f, 1.0f};
    EXPECT_EQ(device->SetViewport(&vp), DDERR_INVALIDPARAMS);
}

} // namespace
