// The DirectDraw stand-in under the test controls: loss and restoration, the mode list of the
// machine profile, fault injection, the call record, presentation into windows, and object counts.
#include "ddraw/DDrawTestUtil.h"
#include "platform/testing/Testing.h"
#include "tests/TestWindows.h"

#include <algorithm>
#include <tuple>

namespace {

using vxt::PumpMessages;

// Fixture shared by the tests of this file: an active popup window and one DirectDraw object, made
// by Start() and checked for leaks in TearDown(). A test that needs another machine clears dd and
// calls Start() with its own profile, so the object made under the old profile is gone before the
// reset. Test bodies keep surfaces in local references, which are released before TearDown()
// counts what is left.
class Machine : public ::testing::Test {
  protected:
    HWND wnd = nullptr;
    TComRef<IDirectDraw7> dd;

    // Returns void because the ASSERT macros leave a function with a plain return; on failure they
    // end Start() only and not the test that called it. The order matters: the profile is reset
    // first, then the window is opened on that desktop and made active, and its messages are
    // handled before DirectDraw is created.
    void Start(const vxtest::MachineProfile& profile = vxtest::MachineProfile{}) {
        vxtest::Reset(profile);
        wnd = vxt::OpenPopup("VxDDrawTest", "ddraw", 100, 50, 320, 200);
        ASSERT_NE(wnd, nullptr);
        vxtest::SetWindowActive(wnd, true);
        PumpMessages();
        ASSERT_EQ(DirectDrawCreateEx(nullptr, dd.PutVoid(), IID_IDirectDraw7, nullptr), DD_OK);
    }
    void SetUp() override { Start(); }
    // dd is released before the count, since the fixture's own object would otherwise be counted
    // as live.
    void TearDown() override {
        dd.Clear();
        EXPECT_EQ(vxtest::LiveObjects(), 0) << "a DirectDraw object outlived its test";
        vxtest::Reset();
    }

    // The level comes before the mode: at the normal level SetDisplayMode changes the desktop
    // itself, while in exclusive mode it is emulated and the desktop keeps its size.
    void Exclusive(DWORD w, DWORD h, DWORD bpp) {
        ASSERT_EQ(dd->SetCooperativeLevel(wnd, DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE), DD_OK);
        ASSERT_EQ(dd->SetDisplayMode(w, h, bpp, 0, 0), DD_OK);
    }

    // A flipping primary with `backs` back buffers and its first back buffer.
    void Chain(TComRef<IDirectDrawSurface7>& front, TComRef<IDirectDrawSurface7>& back, DWORD backs = 1) {
        // One CreateSurface call makes the front buffer and its back buffers together. The
        // description gives neither size nor format, so both come from the display mode, and
        // Exclusive() has to run first: at the normal level a flipping chain is refused with
        // DDERR_NOEXCLUSIVEMODE.
        DDSURFACEDESC2 d = ddt::Desc();
        d.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
        d.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_3DDEVICE;
        d.dwBackBufferCount = backs;
        ASSERT_EQ(dd->CreateSurface(&d, front.Put(), nullptr), DD_OK);
        // GetAttachedSurface hands out a reference of its own, so front and back are released
        // separately. With more than one back buffer, the later ones are reached from this one by
        // asking for DDSCAPS_FLIP.
        DDSCAPS2 caps{DDSCAPS_BACKBUFFER, 0, 0, 0};
        ASSERT_EQ(front->GetAttachedSurface(&caps, back.Put()), DD_OK);
    }

    // Uses EXPECT because ASSERT cannot be used in a function that returns a value; a failed
    // creation is reported, and the test goes on with whatever reference came back.
    TComRef<IDirectDrawSurface7> Primary() {
        TComRef<IDirectDrawSurface7> p;
        EXPECT_EQ(ddt::CreatePrimary(dd.Get(), p), DD_OK);
        return p;
    }

    // Whether the window is in fullscreen emulation: topmost, covering the whole desktop (leaving it
    // gives the style back; where the window goes then is the program's business).
    bool Fullscreen() {
        // Measured against the current desktop and not the emulated mode: with 640 x 480 set on a
        // 1024 x 768 desktop, the window has to span 1024 x 768.
        RECT r{};
        GetWindowRect(wnd, &r);
        return (GetWindowLongA(wnd, GWL_EXSTYLE) & WS_EX_TOPMOST) && r.left == 0 && r.top == 0 &&
               r.right == GetSystemMetrics(SM_CXSCREEN) && r.bottom == GetSystemMetrics(SM_CYSCREEN);
    }

    // What the window shows, row after row, so that the pixel at x, y is px[y * w + x]. The size
    // is returned through w and h, and callers check it before they index.
    std::vector<uint32_t> Client(uint32_t& w, uint32_t& h) {
        std::vector<uint32_t> px;
        EXPECT_TRUE(vxtest::CaptureClient(wnd, px, w, h));
        return px;
    }
};

// Every call that must report a lost surface, on a chain and an off-screen surface.
void ExpectAllLost(IDirectDrawSurface7* front, IDirectDrawSurface7* back, IDirectDrawSurface7* plain) {
    // EXPECT throughout, so that one call with a wrong answer does not hide the others. FillRaw
    // ends in a Blt and thus covers the colour fill; the Lock is expected to fail, so there is no
    // Unlock to match it.
    EXPECT_EQ(front->IsLost(), DDERR_SURFACELOST);
    EXPECT_EQ(back->IsLost(), DDERR_SURFACELOST);
    EXPECT_EQ(plain->IsLost(), DDERR_SURFACELOST);
    EXPECT_EQ(front->Flip(nullptr, DDFLIP_NOVSYNC | DDFLIP_DONOTWAIT), DDERR_SURFACELOST);
    EXPECT_EQ(back->Blt(nullptr, plain, nullptr, 0, nullptr), DDERR_SURFACELOST);
    EXPECT_EQ(back->BltFast(0, 0, plain, nullptr, DDBLTFAST_NOCOLORKEY), DDERR_SURFACELOST);
    EXPECT_EQ(ddt::FillRaw(back, nullptr, 0), DDERR_SURFACELOST);
    DDSURFACEDESC2 d = ddt::Desc();
    EXPECT_EQ(plain->Lock(nullptr, &d, 0, nullptr), DDERR_SURFACELOST);
}

TEST_F(Machine, ExclusiveModeLosesEverySurfaceWhenTheWindowIsDeactivated) {
    // Both rounds below use the same surfaces, so each round has to leave them restored and filled
    // for the next.
    Exclusive(640, 480, 16);
    TComRef<IDirectDrawSurface7> front, back, plain;
    Chain(front, back);
    ASSERT_EQ(ddt::CreatePlain(dd.Get(), 64, 64, nullptr, plain, DDSCAPS_OFFSCREENPLAIN), DD_OK);
    ASSERT_EQ(ddt::FillRaw(plain.Get(), nullptr, 0x1234), DD_OK);
    EXPECT_EQ(dd->TestCooperativeLevel(), DD_OK);

    // Lambdas without captures convert to plain function pointers, which lets the table hold them;
    // each is given the window it has to take out of the foreground.
    const struct {
        const char* name;
        void (*leave)(HWND);
    } ways[] = {
        {"another program takes the focus", [](HWND w) { vxtest::SetWindowActive(w, false); }},
        {"minimised", [](HWND w) { vxtest::Minimize(w); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        way.leave(wnd);
        PumpMessages();
        ExpectAllLost(front.Get(), back.Get(), plain.Get());
        // The same state gives two different answers: the object's own calls report that exclusive
        // mode is gone, while Restore on a single surface reports DDERR_WRONGMODE.
        EXPECT_EQ(dd->TestCooperativeLevel(), DDERR_NOEXCLUSIVEMODE);
        EXPECT_EQ(dd->RestoreAllSurfaces(), DDERR_NOEXCLUSIVEMODE);
        EXPECT_EQ(plain->Restore(), DDERR_WRONGMODE);

        // Both calls are made for either way of leaving: the minimised window has to be brought
        // back before it can be active, and the one that only lost the focus just needs the second
        // call.
        vxtest::Restore(wnd);
        vxtest::SetWindowActive(wnd, true);
        PumpMessages();
        // Getting the focus back makes the level usable again but does not touch the surfaces:
        // they stay lost until RestoreAllSurfaces() is called.
        EXPECT_EQ(dd->TestCooperativeLevel(), DD_OK);
        EXPECT_EQ(plain->IsLost(), DDERR_SURFACELOST) << "restoring is the program's business";
        EXPECT_EQ(dd->RestoreAllSurfaces(), DD_OK);
        EXPECT_EQ(front->IsLost(), DD_OK);
        EXPECT_EQ(back->IsLost(), DD_OK);
        EXPECT_EQ(plain->IsLost(), DD_OK);
        // Contents are gone: restored surfaces start out zero.
        const std::vector<uint32_t> px = ddt::ReadPixels(plain.Get());
        EXPECT_TRUE(std::all_of(px.begin(), px.end(), [](uint32_t v) { return v == 0; }));
        EXPECT_EQ(front->Flip(nullptr, DDFLIP_NOVSYNC | DDFLIP_DONOTWAIT), DD_OK);
        // Filled again for the next round. Otherwise the surface would already be zero when it is
        // lost, and the check for zero contents would prove nothing.
        ASSERT_EQ(ddt::FillRaw(plain.Get(), nullptr, 0x1234), DD_OK);
    }
}

TEST_F(Machine, ADesktopModeChangeWhileWindowedNeedsANewSetUp) {
    // The surfaces below are made for the default desktop of 1024 x 768 in 32 bits, so the change
    // to 800 x 600 in 16 bits alters both size and depth.
    ASSERT_EQ(dd->SetCooperativeLevel(wnd, DDSCL_NORMAL), DD_OK);
    TComRef<IDirectDrawSurface7> primary = Primary();
    TComRef<IDirectDrawSurface7> plain;
    ASSERT_EQ(ddt::CreatePlain(dd.Get(), 32, 32, nullptr, plain, DDSCAPS_OFFSCREENPLAIN), DD_OK);

    vxtest::ChangeDesktopMode(800, 600, 16);
    PumpMessages();
    EXPECT_EQ(primary->IsLost(), DDERR_SURFACELOST);
    EXPECT_EQ(plain->IsLost(), DDERR_SURFACELOST);
    EXPECT_EQ(primary->Blt(nullptr, plain.Get(), nullptr, 0, nullptr), DDERR_SURFACELOST);
    // Unlike a lost focus, which gives DDERR_NOEXCLUSIVEMODE, a changed desktop gives
    // DDERR_WRONGMODE, and waiting does not cure it: the cooperative level has to be set again.
    EXPECT_EQ(dd->TestCooperativeLevel(), DDERR_WRONGMODE);
    EXPECT_EQ(dd->RestoreAllSurfaces(), DDERR_WRONGMODE);
    EXPECT_EQ(plain->Restore(), DDERR_WRONGMODE);

    // Set up anew: the object works again, the old surfaces stay unrestorable.
    ASSERT_EQ(dd->SetCooperativeLevel(wnd, DDSCL_NORMAL), DD_OK);
    EXPECT_EQ(dd->TestCooperativeLevel(), DD_OK);
    EXPECT_EQ(plain->Restore(), DDERR_WRONGMODE);
    // Released before the new one is made. An assignment alone would call Primary() while the old
    // primary still exists, and a DirectDraw object takes only one at a time.
    primary.Clear();
    primary = Primary();
    TComRef<IDirectDrawSurface7> fresh;
    ASSERT_EQ(ddt::CreatePlain(dd.Get(), 32, 32, nullptr, fresh, DDSCAPS_OFFSCREENPLAIN), DD_OK);
    DDSURFACEDESC2 d = ddt::Desc();
    ASSERT_EQ(fresh->GetSurfaceDesc(&d), DD_OK);
    // CreatePlain was given no pixel format, so the surface takes that of the desktop, now 16
    // bits. A red mask of 0xF800 is the top five bits of the word, which makes it R5G6B5.
    EXPECT_EQ(d.ddpfPixelFormat.dwRGBBitCount, 16u);
    EXPECT_EQ(d.ddpfPixelFormat.dwRBitMask, 0xF800u);
    ASSERT_EQ(primary->GetSurfaceDesc(&d), DD_OK);
    EXPECT_EQ(std::make_tuple(d.dwWidth, d.dwHeight), std::make_tuple(800u, 600u));
    RECT r{0, 0, 32, 32};
    EXPECT_EQ(primary->Blt(&r, fresh.Get(), nullptr, 0, nullptr), DD_OK);
}

TEST_F(Machine, ADisplayModeSwitchLosesSurfacesAndOnlyThoseOfTheSameModeComeBack) {
    // A surface is tied to the mode it was made in. The steps go from 640 x 480 x 16 to the same
    // mode, to 800 x 600 x 32 and back again, and Restore works only once the first mode is set
    // again.
    Exclusive(640, 480, 16);
    TComRef<IDirectDrawSurface7> plain;
    ASSERT_EQ(ddt::CreatePlain(dd.Get(), 32, 32, nullptr, plain, DDSCAPS_OFFSCREENPLAIN), DD_OK);
    ASSERT_EQ(dd->SetDisplayMode(640, 480, 16, 0, 0), DD_OK);
    EXPECT_EQ(plain->IsLost(), DD_OK) << "the same mode again changes nothing";
    ASSERT_EQ(dd->SetDisplayMode(800, 600, 32, 0, 0), DD_OK);
    EXPECT_EQ(plain->IsLost(), DDERR_SURFACELOST);
    EXPECT_EQ(plain->Restore(), DDERR_WRONGMODE);
    ASSERT_EQ(dd->SetDisplayMode(640, 480, 16, 0, 0), DD_OK);
    EXPECT_EQ(plain->Restore(), DD_OK);

    // Back to the desktop (1024 x 768 x 32): the 640 x 480 x 16 surface cannot come back there.
    ASSERT_EQ(dd->SetCooperativeLevel(wnd, DDSCL_NORMAL), DD_OK);
    // The surface was restored just before, so this is a new loss, caused by leaving exclusive
    // mode.
    EXPECT_EQ(plain->IsLost(), DDERR_SURFACELOST);
    EXPECT_EQ(plain->Restore(), DDERR_WRONGMODE);
    EXPECT_FALSE(Fullscreen());
}

TEST_F(Machine, LoseSurfacesControlLosesAllAndRestoreBringsThemBack) {
    ASSERT_EQ(dd->SetCooperativeLevel(wnd, DDSCL_NORMAL), DD_OK);
    TComRef<IDirectDrawSurface7> primary = Primary();
    TComRef<IDirectDrawSurface7> plain;
    ASSERT_EQ(ddt::CreatePlain(dd.Get(), 8, 8, nullptr, plain), DD_OK);
    vxtest::LoseSurfaces();
    EXPECT_EQ(primary->IsLost(), DDERR_SURFACELOST);
    EXPECT_EQ(plain->IsLost(), DDERR_SURFACELOST);
    // Neither the mode nor the level has changed, so the object reports no trouble and the
    // surfaces can be restored at once, without a new set-up.
    EXPECT_EQ(dd->TestCooperativeLevel(), DD_OK);
    EXPECT_EQ(plain->Restore(), DD_OK);
    EXPECT_EQ(plain->IsLost(), DD_OK);
    // Restore brings back only the surface it is called on; the primary stays lost until
    // RestoreAllSurfaces().
    EXPECT_EQ(primary->IsLost(), DDERR_SURFACELOST);
    EXPECT_EQ(dd->RestoreAllSurfaces(), DD_OK);
    EXPECT_EQ(primary->IsLost(), DD_OK);
}

struct ModeList {
    int calls = 0;
    std::vector<std::tuple<DWORD, DWORD, DWORD>> modes;
};

// Enumeration callback: ctx is the ModeList passed to EnumDisplayModes. It copies the three
// numbers out of the description, and DDENUMRET_OK asks for the next mode, where DDENUMRET_CANCEL
// would end the list early.
HRESULT WINAPI Collect(LPDDSURFACEDESC2 d, LPVOID ctx) {
    static_cast<ModeList*>(ctx)->modes.emplace_back(d->dwWidth, d->dwHeight,
                                                    d->ddpfPixelFormat.dwRGBBitCount);
    return DDENUMRET_OK;
}

TEST_F(Machine, TheModeListFollowsTheMachineProfile) {
    using M = std::tuple<DWORD, DWORD, DWORD>;
    // One machine per row, each with an 800 x 600 desktop. The expected list is compared element
    // by element, so its order counts too: by width, then height, then depth. The extras are given
    // out of order and still have to come out sorted, and a removed mode disappears even if it is
    // the desktop's own size, as 800 x 600 x 16 does.
    struct Case {
        const char* name;
        bool classic;
        std::vector<vxtest::ModeSpec> extra, removed;
        std::vector<M> expected;
    } const cases[] = {
        {"host modes and the classic ones, bigger than the screen too",
         true,
         {},
         {},
         {{640, 480, 16},
          {640, 480, 32},
          {800, 600, 16},
          {800, 600, 32},
          {1024, 768, 16},
          {1024, 768, 32},
          {1280, 1024, 16},
          {1280, 1024, 32}}},
        {"host modes only", false, {}, {}, {{800, 600, 16}, {800, 600, 32}}},
        {"with 8-bit and small extras",
         true,
         {{640, 480, 8}, {320, 240, 16}, {512, 384, 32}},
         {},
         {{320, 240, 16},
          {512, 384, 32},
          {640, 480, 8},
          {640, 480, 16},
          {640, 480, 32},
          {800, 600, 16},
          {800, 600, 32},
          {1024, 768, 16},
          {1024, 768, 32},
          {1280, 1024, 16},
          {1280, 1024, 32}}},
        {"removed modes are never reported",
         true,
         {},
         {{640, 480, 32}, {800, 600, 16}, {1280, 1024, 16}},
         {{640, 480, 16}, {800, 600, 32}, {1024, 768, 16}, {1024, 768, 32}, {1280, 1024, 32}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Start() resets the machine, so the object of the previous row, or of SetUp(), has to be
        // released first.
        dd.Clear();
        vxtest::MachineProfile p;
        p.desktopWidth = 800;
        p.desktopHeight = 600;
        p.workArea = RECT{0, 0, 800, 600};
        p.classicModes = c.classic;
        p.extraModes = c.extra;
        p.removedModes = c.removed;
        Start(p);
        ModeList list;
        ASSERT_EQ(dd->EnumDisplayModes(0, nullptr, &list, Collect), DD_OK);
        EXPECT_EQ(list.modes, c.expected);

        // Only listed 16- and 32-bit modes can be set.
        ASSERT_EQ(dd->SetCooperativeLevel(wnd, DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE), DD_OK);
        // Two kinds of refusal are told apart: an 8-bit mode is listed but cannot be set and gives
        // DDERR_UNSUPPORTEDMODE, while a mode missing from the list gives DDERR_INVALIDMODE.
        for (const auto& [w, h, bpp] : c.expected)
            EXPECT_EQ(dd->SetDisplayMode(w, h, bpp, 0, 0), bpp == 8 ? DDERR_UNSUPPORTEDMODE : DD_OK)
                << w << "x" << h << "x" << bpp;
        for (const vxtest::ModeSpec& m : c.removed)
            EXPECT_EQ(dd->SetDisplayMode(m.width, m.height, m.bpp, 0, 0), DDERR_INVALIDMODE);
        EXPECT_EQ(dd->SetDisplayMode(1152, 864, 16, 0, 0), DDERR_INVALIDMODE) << "not listed";
        // Leaves exclusive mode before the next row clears the object and opens a window on a new
        // machine.
        ASSERT_EQ(dd->SetCooperativeLevel(wnd, DDSCL_NORMAL), DD_OK);
    }
}

TEST_F(Machine, SetDisplayModeChangesTheDesktopAtTheNormalLevelAndEmulatesInExclusiveMode) {
    ASSERT_EQ(dd->SetCooperativeLevel(wnd, DDSCL_NORMAL), DD_OK);
    TComRef<IDirectDrawSurface7> plain;
    ASSERT_EQ(ddt::CreatePlain(dd.Get(), 8, 8, nullptr, plain, DDSCAPS_OFFSCREENPLAIN), DD_OK);
    // At the normal level this is a real change of the desktop: the system metrics follow, and
    // surfaces made in the old mode are lost. RestoreDisplayMode() then brings back 1024 x 768.
    EXPECT_EQ(dd->SetDisplayMode(800, 600, 16, 0, 0), DD_OK);
    PumpMessages();
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 800);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 600);
    EXPECT_EQ(plain->IsLost(), DDERR_SURFACELOST);
    EXPECT_EQ(dd->RestoreDisplayMode(), DD_OK);
    PumpMessages();
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 768);
    {
        // While another object holds exclusive mode the desktop is not this object's to change.
        TComRef<IDirectDraw7> other;
        // The second object lives only in this block. It has to be gone before the state check
        // further down, which expects exactly one DirectDraw object.
        ASSERT_EQ(DirectDrawCreateEx(nullptr, other.PutVoid(), IID_IDirectDraw7, nullptr), DD_OK);
        ASSERT_EQ(other->SetCooperativeLevel(wnd, DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE), DD_OK);
        EXPECT_EQ(dd->SetDisplayMode(640, 480, 16, 0, 0), DDERR_NOEXCLUSIVEMODE);
        // Gives exclusive mode up again, so that dd can take it below.
        ASSERT_EQ(other->SetCooperativeLevel(wnd, DDSCL_NORMAL), DD_OK);
    }
    // Recording starts after the calls above, so the record holds one SetCooperativeLevel and one
    // SetDisplayMode and the sizes can be compared with 1.
    vxtest::RecordCalls(true);
    ASSERT_EQ(dd->SetCooperativeLevel(wnd, DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE), DD_OK);
    EXPECT_EQ(dd->SetDisplayMode(640, 480, 16, 0, 0), DD_OK);
    const std::vector<vxtest::Call> levels = vxtest::CallsOf("SetCooperativeLevel");
    ASSERT_EQ(levels.size(), 1u);
    EXPECT_EQ(levels[0].flags, DWORD(DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE));
    const std::vector<vxtest::Call> modes = vxtest::CallsOf("SetDisplayMode");
    ASSERT_EQ(modes.size(), 1u);
    // The record packs a mode into one number, width in the upper 16 bits and height in the lower:
    // 640 x 480 gives 0x028001E0. The depth is kept separately in extra.
    EXPECT_EQ(modes[0].flags, (640u << 16) | 480u);
    EXPECT_EQ(modes[0].extra, 16u);
    EXPECT_EQ(modes[0].result, DD_OK);
    const std::vector<vxtest::DirectDrawState> state = vxtest::DirectDrawObjects();
    ASSERT_EQ(state.size(), 1u);
    EXPECT_TRUE(state[0].exclusive);
    EXPECT_EQ(std::make_tuple(state[0].width, state[0].height, state[0].bpp),
              std::make_tuple(640u, 480u, 16u));
    EXPECT_TRUE(Fullscreen());
    // The desktop itself keeps its mode.
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
}

// A fault is armed for one entry point by its interface's name; the short name earlier tests used
// stands for every entry point of that method. The record names a call the same way.
TEST_F(Machine, FaultsAndRecordsNameTheEntryPointByItsInterface) {
    ASSERT_EQ(dd->SetCooperativeLevel(wnd, DDSCL_NORMAL), DD_OK);
    TComRef<IDirectDrawSurface7> plain;
    ASSERT_EQ(ddt::CreatePlain(dd.Get(), 4, 4, nullptr, plain), DD_OK);
    // Each row arms one name and says which of the two objects has to fail. QueryInterface suits
    // this because both interfaces have a method of that name.
    const struct {
        const char* armed;
        bool directDrawFails, surfaceFails;
    } cases[] = {
        {"IDirectDraw7::QueryInterface", true, false},
        {"IDirectDrawSurface7::QueryInterface", false, true},
        {"QueryInterface", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.armed);
        // Armed without a count: with the short name, the calls on both objects have to fail, so
        // the fault must outlast the first of them. ClearFaults() at the end of the round keeps it
        // from reaching the next row.
        vxtest::InjectFault(c.armed, E_OUTOFMEMORY);
        TComRef<IDirectDraw7> self;
        EXPECT_EQ(dd->QueryInterface(IID_IDirectDraw7, self.PutVoid()), c.directDrawFails ? E_OUTOFMEMORY : S_OK);
        // A failed call must leave the output empty; a stale pointer here would be released by the
        // reference as if it were its own.
        EXPECT_EQ(bool(self), !c.directDrawFails);
        TComRef<IDirectDrawSurface7> same;
        EXPECT_EQ(plain->QueryInterface(IID_IDirectDrawSurface7, same.PutVoid()),
                  c.surfaceFails ? E_OUTOFMEMORY : S_OK);
        EXPECT_EQ(bool(same), !c.surfaceFails);
        vxtest::ClearFaults();
    }

    vxtest::RecordCalls(true);
    // FillRaw is a colour fill through IDirectDrawSurface7::Blt, so each call adds one Blt to the
    // record.
    ASSERT_EQ(ddt::FillRaw(plain.Get(), nullptr, 0x1234), DD_OK);
    // With a count of 1 the fault hits just the next Blt. The failed call is recorded as well,
    // with the injected code as its result, which is why two records are expected below.
    vxtest::InjectFault("IDirectDrawSurface7::Blt", DDERR_SURFACEBUSY, 1);
    EXPECT_EQ(ddt::FillRaw(plain.Get(), nullptr, 0x1234), DDERR_SURFACEBUSY);
    for (const char* name : {"IDirectDrawSurface7::Blt", "Blt"}) {
        SCOPED_TRACE(name);
        const std::vector<vxtest::Call> blts = vxtest::CallsOf(name);
        ASSERT_EQ(blts.size(), 2u);
        EXPECT_STREQ(blts[0].operation, "IDirectDrawSurface7::Blt");
        EXPECT_EQ(blts[0].flags, DWORD(DDBLT_COLORFILL | DDBLT_WAIT));
        EXPECT_EQ(blts[0].result, DD_OK);
        EXPECT_EQ(blts[1].result, DDERR_SURFACEBUSY);
    }
    // Names are matched whole: the two Blt records must not turn up under BltFast, although its
    // name begins the same way.
    EXPECT_TRUE(vxtest::CallsOf("IDirectDrawSurface7::BltFast").empty());
}

TEST_F(Machine, InjectedFaultsFailTheOperationOnceAndHandOutNothing) {
    ASSERT_EQ(dd->SetCooperativeLevel(wnd, DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE), DD_OK);
    // Each row names an operation, the code to inject and a function that calls it. What the call
    // created is returned through made, holding one reference that the loop releases; a null there
    // means nothing was handed out.
    const struct {
        const char* operation;
        HRESULT fault;
        HRESULT (*call)(IDirectDraw7* dd, IUnknown** made);
    } cases[] = {
        {"DirectDrawCreateEx", DDERR_NODIRECTDRAWHW,
         [](IDirectDraw7*, IUnknown** made) {
             void* out = nullptr;
             const HRESULT hr = DirectDrawCreateEx(nullptr, &out, IID_IDirectDraw7, nullptr);
             *made = static_cast<IDirectDraw7*>(out);
             return hr;
         }},
        {"CreateSurface", DDERR_OUTOFVIDEOMEMORY,
         [](IDirectDraw7* dd, IUnknown** made) {
             // The local reference gives up its hold when the function returns, so an extra one is
             // taken for the caller. Without the AddRef, made would point to a surface that may
             // already be destroyed.
             TComRef<IDirectDrawSurface7> s;
             const DDPIXELFORMAT f = ddt::Rgb565();
             const HRESULT hr = ddt::CreatePlain(dd, 4, 4, &f, s);
             *made = s.Get();
             if (s.Get())
                 s->AddRef();
             return hr;
         }},
        {"SetDisplayMode", DDERR_UNSUPPORTEDMODE,
         [](IDirectDraw7* dd, IUnknown** made) {
             *made = nullptr;
             // Creates no object, so made stays null even on success; that is why the loop tests
             // it before the release.
             return dd->SetDisplayMode(640, 480, 16, 0, 0);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.operation);
        vxtest::InjectFault(c.operation, c.fault, 1);
        IUnknown* made = nullptr;
        // The same call is made twice: the first uses up the single fault and must return exactly
        // the injected code, the second must go through as if nothing had been armed.
        EXPECT_EQ(c.call(dd.Get(), &made), c.fault);
        EXPECT_EQ(made, nullptr);
        EXPECT_EQ(c.call(dd.Get(), &made), DD_OK) << "the fault was for one call";
        if (made)
            made->Release();
    }
}

TEST_F(Machine, WindowedPresentationLandsInTheClientAreaAtItsScreenPosition) {
    ASSERT_EQ(dd->SetCooperativeLevel(wnd, DDSCL_NORMAL), DD_OK);
    TComRef<IDirectDrawSurface7> primary = Primary();
    TComRef<IDirectDrawClipper> clipper;
    ASSERT_EQ(dd->CreateClipper(0, clipper.Put(), nullptr), DD_OK);
    ASSERT_EQ(clipper->SetHWnd(0, wnd), DD_OK);
    TComRef<IDirectDrawSurface7> back;
    ASSERT_EQ(ddt::CreatePlain(dd.Get(), 320, 200, nullptr, back, DDSCAPS_OFFSCREENPLAIN), DD_OK);
    // Left half red, right half blue.
    RECT left{0, 0, 160, 200}, right{160, 0, 320, 200};
    // The right edge of a RECT is excluded: the first fill covers columns 0 to 159 and the second
    // 160 to 319. The checks below read columns 159 and 160, where a shift by one pixel would
    // show.
    ASSERT_EQ(ddt::FillRaw(back.Get(), &left, 0x00FF0000), DD_OK);
    ASSERT_EQ(ddt::FillRaw(back.Get(), &right, 0x000000FF), DD_OK);

    // The primary is the whole desktop, so the target rectangle is in screen coordinates and the
    // client origin is looked up for each present, while the source stays in the back buffer's
    // own. With vsync the blit carries DDBLTFX_NOTEARING in its effects, otherwise it passes
    // neither flag nor effects.
    auto present = [&](IDirectDrawSurface7* target, bool vsync) {
        POINT origin{0, 0};
        ClientToScreen(wnd, &origin);
        RECT src{0, 0, 320, 200};
        RECT dst{origin.x, origin.y, origin.x + 320, origin.y + 200};
        DDBLTFX fx;
        std::memset(&fx, 0, sizeof(fx));
        fx.dwSize = sizeof(fx);
        fx.dwDDFX = DDBLTFX_NOTEARING;
        return target->Blt(&dst, back.Get(), &src, vsync ? DDBLT_DDFX : 0, vsync ? &fx : nullptr);
    };
    auto expectShown = [&] {
        uint32_t w = 0, h = 0;
        const std::vector<uint32_t> px = Client(w, h);
        ASSERT_EQ(std::make_tuple(w, h), std::make_tuple(320u, 200u));
        EXPECT_EQ(px[10 * w + 5], 0x00FF0000u);
        EXPECT_EQ(px[100 * w + 159], 0x00FF0000u);
        EXPECT_EQ(px[100 * w + 160], 0x000000FFu);
        EXPECT_EQ(px[199 * w + 319], 0x000000FFu);
    };

    // Without a clipper (BltFast at the client origin, as the windowed present does it).
    POINT origin{0, 0};
    ClientToScreen(wnd, &origin);
    // BltFast takes only the upper left corner and copies the whole source, with no rectangle to
    // cut it by. Here the window lies completely on the desktop, so nothing needs clipping.
    ASSERT_EQ(primary->BltFast(DWORD(origin.x), DWORD(origin.y), back.Get(), nullptr, DDBLTFAST_NOCOLORKEY),
              DD_OK);
    expectShown();

    // The window moves: the next present follows it, and with the clipper the part that lies off
    // the desktop is cut away instead of failing.
    SetWindowPos(wnd, nullptr, 800, 600, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    PumpMessages();
    ASSERT_EQ(primary->SetClipper(clipper.Get()), DD_OK);
    vxtest::RecordCalls(true);
    ASSERT_EQ(present(primary.Get(), true), DD_OK);
    const std::vector<vxtest::Call> blts = vxtest::CallsOf("Blt");
    ASSERT_EQ(blts.size(), 1u);
    EXPECT_EQ(blts[0].flags, DWORD(DDBLT_DDFX));
    EXPECT_EQ(blts[0].extra, DWORD(DDBLTFX_NOTEARING));
    EXPECT_EQ(blts[0].result, DD_OK);
    uint32_t w = 0, h = 0;
    const std::vector<uint32_t> px = Client(w, h);
    ASSERT_EQ(std::make_tuple(w, h), std::make_tuple(320u, 200u));
    // At 800, 600 only 224 x 168 of the client area is on the 1024 x 768 desktop. The points 5, 5
    // and 200, 150 are inside that part and show the image; 300, 190 is beyond both edges and
    // stays black.
    EXPECT_EQ(px[5 * w + 5], 0x00FF0000u);
    EXPECT_EQ(px[150 * w + 200], 0x000000FFu);
    EXPECT_EQ(px[190 * w + 300], 0u) << "below the desktop's edge nothing is drawn";

    // The clipper keeps a blit to the primary inside the client area: the desktop around it is untouched.
    SetWindowPos(wnd, nullptr, 100, 50, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    PumpMessages();
    // No rectangle is given, so the fill is meant for the whole desktop, and the clipper alone
    // confines it to the window.
    ASSERT_EQ(ddt::FillRaw(primary.Get(), nullptr, 0x00123456), DD_OK);
    ASSERT_EQ(primary->SetClipper(nullptr), DD_OK);
    const std::vector<uint32_t> desktop = ddt::ReadPixels(primary.Get());
    ASSERT_EQ(desktop.size(), size_t(1024 * 768));
    // The client area covers columns 100 to 419 and rows 50 to 249. The points 100, 50 and 419,
    // 249 are its first and last pixels; the other three lie one row or one column outside.
    EXPECT_EQ(desktop[size_t(50 * 1024 + 100)], 0x00123456u);
    EXPECT_EQ(desktop[size_t(49 * 1024 + 100)], 0u);
    EXPECT_EQ(desktop[size_t(50 * 1024 + 99)], 0u);
    EXPECT_EQ(desktop[size_t(249 * 1024 + 419)], 0x00123456u);
    EXPECT_EQ(desktop[size_t(250 * 1024 + 419)], 0u);
}

// A present over all of the desktop of a surface that is one value but for a few pixels: the
// desktop image holds them when read, and while a lock of the image is held (here by another
// DirectDraw object's primary) they are in its memory at once, and what the holder writes there
// stays.
TEST_F(Machine, APresentOverTheWholeDesktopIsInTheMemoryALockOfItHolds) {
    ASSERT_EQ(dd->SetCooperativeLevel(wnd, DDSCL_NORMAL), DD_OK);
    // Two DirectDraw objects, each with its own primary, and both primaries are the same desktop.
    // One object presents, the other reads and locks, so whatever crosses over has to go through
    // the shared image.
    TComRef<IDirectDrawSurface7> primary = Primary();
    TComRef<IDirectDraw7> other;
    ASSERT_EQ(DirectDrawCreateEx(nullptr, other.PutVoid(), IID_IDirectDraw7, nullptr), DD_OK);
    ASSERT_EQ(other->SetCooperativeLevel(wnd, DDSCL_NORMAL), DD_OK);
    TComRef<IDirectDrawSurface7> otherPrimary, back;
    ASSERT_EQ(ddt::CreatePrimary(other.Get(), otherPrimary), DD_OK);
    ASSERT_EQ(ddt::CreatePlain(other.Get(), 1024, 768, nullptr, back, DDSCAPS_OFFSCREENPLAIN), DD_OK);
    // The back buffer: one value, and another in a small rectangle.
    auto frame = [&](DWORD value) {
        // Columns 10 to 13 and rows 20 to 21. The dot keeps the back buffer from being a single
        // value, so the present has to carry these pixels as well.
        RECT dot{10, 20, 14, 22};
        ASSERT_EQ(ddt::FillRaw(back.Get(), nullptr, value), DD_OK);
        ASSERT_EQ(ddt::FillRaw(back.Get(), &dot, 0x00FFFFFF), DD_OK);
        ASSERT_EQ(otherPrimary->BltFast(0, 0, back.Get(), nullptr, DDBLTFAST_WAIT), DD_OK);
    };
    // Checks the first and last pixels, the one just left of the dot and the one just right of
    // where the lock writes, then the last pixel of the dot at 13, 21. written is the index of one
    // pixel that may differ; the first call passes the background value there, as nothing has been
    // written yet.
    auto expectDesktop = [&](DWORD value, size_t written, uint32_t writtenValue) {
        const std::vector<uint32_t> desktop = ddt::ReadPixels(primary.Get());
        ASSERT_EQ(desktop.size(), size_t(1024 * 768));
        for (const size_t i : {size_t(0), size_t(20 * 1024 + 9), size_t(300 * 1024 + 501), size_t(1024 * 768 - 1)})
            EXPECT_EQ(desktop[i], value) << "at " << i;
        EXPECT_EQ(desktop[size_t(21 * 1024 + 13)], 0x00FFFFFFu);
        EXPECT_EQ(desktop[written], writtenValue);
    };

    frame(0x00102030);
    expectDesktop(0x00102030, 0, 0x00102030);

    DDSURFACEDESC2 d = ddt::Desc();
    ASSERT_EQ(primary->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
    // lPitch counts bytes, so the row offset is added to a byte pointer before the cast to pixels.
    auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(d.lpSurface) + 300 * d.lPitch);
    // Presented by the other object while this lock is still held. The next line reads the locked
    // memory directly, before any Unlock, so the new frame must be there already and not arrive
    // later.
    frame(0x00204080);
    EXPECT_EQ(row[500], 0x00204080u);
    // Written after the present: if the frame were applied again at Unlock or at the next read,
    // this pixel would be lost.
    row[500] = 0x00ABCDEF;
    ASSERT_EQ(primary->Unlock(nullptr), DD_OK);
    expectDesktop(0x00204080, 300 * 1024 + 500, 0x00ABCDEF);
}

TEST_F(Machine, FlipShowsTheNewFrontBufferScaledWithBlackBars) {
    vxtest::MachineProfile p;
    p.desktopWidth = 1280;
    p.desktopHeight = 720;
    p.workArea = RECT{0, 0, 1280, 720};
    dd.Clear();
    Start(p);
    Exclusive(640, 480, 32);
    TComRef<IDirectDrawSurface7> front, back;
    Chain(front, back);
    DDSURFACEDESC2 d = ddt::Desc();
    ASSERT_EQ(back->GetSurfaceDesc(&d), DD_OK);
    EXPECT_EQ(std::make_tuple(d.dwWidth, d.dwHeight, d.ddpfPixelFormat.dwRGBBitCount),
              std::make_tuple(640u, 480u, 32u));

    vxtest::RecordCalls(true);
    const struct {
        DWORD fill;     // X8R8G8B8
        uint32_t shown; // as the window shows it (0xRRGGBB)
        DWORD flags;
    } frames[] = {{0x00FF0000, 0x00FF0000, 0}, {0x0000FF00, 0x0000FF00, DDFLIP_NOVSYNC | DDFLIP_DONOTWAIT}};
    for (const auto& f : frames) {
        ASSERT_EQ(ddt::FillRaw(back.Get(), nullptr, f.fill), DD_OK);
        ASSERT_EQ(front->Flip(nullptr, f.flags), DD_OK);
        uint32_t w = 0, h = 0;
        const std::vector<uint32_t> px = Client(w, h);
        ASSERT_EQ(std::make_tuple(w, h), std::make_tuple(1280u, 720u));
        // 640 x 480 scaled to 960 x 720, centred: bars of 160 pixels left and right.
        for (uint32_t x : {640u, 170u, 1110u})
            EXPECT_EQ(px[360 * w + x] & 0xFFFFFF, f.shown) << x;
        // The image covers columns 160 to 1119. The samples stand ten columns to each side of its
        // edges: 170 and 1110 inside, 150 and 1130 outside.
        for (uint32_t x : {0u, 150u, 1130u, 1279u})
            EXPECT_EQ(px[360 * w + x] & 0xFFFFFF, 0u) << x;
    }
    // The previous front buffer is the back buffer now.
    const std::vector<uint32_t> old = ddt::ReadPixels(back.Get());
    ASSERT_FALSE(old.empty());
    // The first flip put red in front; green was then drawn into the back buffer and the second
    // flip exchanged the two, so red is what lies behind.
    EXPECT_EQ(old[0], 0x00FF0000u);
    const std::vector<vxtest::Call> flips = vxtest::CallsOf("Flip");
    ASSERT_EQ(flips.size(), 2u);
    EXPECT_EQ(flips[0].flags, 0u);
    EXPECT_EQ(flips[1].flags, DWORD(DDFLIP_NOVSYNC | DDFLIP_DONOTWAIT));
}

// A machine's display memory holds what a fullscreen program makes in its largest listed mode:
// a flip chain of three back buffers, a 32-bit depth buffer and textures, all in video memory.
TEST_F(Machine, TheLargestListedModeFitsInDisplayMemory) {
    const struct {
        uint32_t width, height;
        std::vector<vxtest::ModeSpec> extra;
        vxtest::ModeSpec largest;
    } cases[] = {
        {1024, 768, {}, {1280, 1024, 32}},
        {3840, 2160, {}, {3840, 2160, 32}},
        {1920, 1080, {{7680, 4320, 32}}, {7680, 4320, 32}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.largest.width << " x " << c.largest.height << " on " << c.width
                                        << " x " << c.height);
        vxtest::MachineProfile p;
        p.desktopWidth = c.width;
        p.desktopHeight = c.height;
        p.workArea = RECT{0, 0, LONG(c.width), LONG(c.height)};
        p.extraModes = c.extra;
        dd.Clear();
        Start(p);
        DDCAPS caps{};
        caps.dwSize = sizeof(caps);
        ASSERT_EQ(dd->GetCaps(&caps, nullptr), DD_OK);
        const uint64_t buffer = uint64_t(c.largest.width) * c.largest.height * 4;
        // Five buffers of this size: the front, three back buffers and the depth buffer. For 1280
        // x 1024 that is 5,242,880 bytes each and 26,214,400 together.
        EXPECT_GE(uint64_t(caps.dwVidMemTotal), buffer * 5);
        // No surface has been made on this machine yet, so nothing may be taken from the total.
        EXPECT_EQ(caps.dwVidMemFree, caps.dwVidMemTotal);
        Exclusive(c.largest.width, c.largest.height, c.largest.bpp);
        TComRef<IDirectDrawSurface7> front, back, depth, texture;
        Chain(front, back, 3);
        // The depth buffer needs a pixel format of its own; without one CreatePlain would take the
        // display's colour format.
        DDPIXELFORMAT z{};
        z.dwSize = sizeof(z);
        z.dwFlags = DDPF_ZBUFFER;
        z.dwZBufferBitDepth = 32;
        z.dwZBitMask = 0xFFFFFFFF;
        ASSERT_EQ(ddt::CreatePlain(dd.Get(), c.largest.width, c.largest.height, &z, depth,
                                   DDSCAPS_ZBUFFER | DDSCAPS_VIDEOMEMORY),
                  DD_OK);
        for (int i = 0; i < 8; ++i)
            ASSERT_EQ(ddt::CreatePlain(dd.Get(), 1024, 1024, nullptr, texture, DDSCAPS_TEXTURE | DDSCAPS_VIDEOMEMORY),
                      DD_OK)
                << "texture " << i;
        DWORD total = 0, free = 0;
        ASSERT_EQ(dd->GetAvailableVidMem(nullptr, &total, &free), DD_OK);
        EXPECT_EQ(total, caps.dwVidMemTotal);
        // Catches a free amount larger than the total: the 64-bit difference would then wrap round
        // to a huge number and fail this check.
        EXPECT_LE(uint64_t(total) - free, uint64_t(total));
        // The lower bound counts the chain and the depth buffer; the textures come on top and are
        // not part of it.
        EXPECT_GE(uint64_t(total) - free, buffer * 5);
    }
}

// A listed mode bigger than the screen is shown scaled down to fit, its aspect kept.
TEST_F(Machine, AModeBiggerThanTheScreenIsShownScaledDown) {
    vxtest::MachineProfile p;
    p.desktopWidth = 800;
    p.desktopHeight = 600;
    p.workArea = RECT{0, 0, 800, 600};
    dd.Clear();
    Start(p);
    Exclusive(1280, 1024, 16);
    EXPECT_TRUE(Fullscreen());
    TComRef<IDirectDrawSurface7> front, back;
    Chain(front, back);
    ASSERT_EQ(ddt::FillRaw(back.Get(), nullptr, 0x07E0), DD_OK);
    // Scaled by 600 / 1024, the eight pixels shrink to about 4.7, so the mark covers roughly
    // columns 25 to 29 of the top rows. Of the points sampled below only 26, 0 falls into it and
    // has to be red; this also shows that the image is not mirrored or turned.
    RECT corner{0, 0, 8, 8};
    ASSERT_EQ(ddt::FillRaw(back.Get(), &corner, 0xF800), DD_OK);
    ASSERT_EQ(front->Flip(nullptr, DDFLIP_NOVSYNC), DD_OK);
    uint32_t w = 0, h = 0;
    const std::vector<uint32_t> px = Client(w, h);
    ASSERT_EQ(std::make_tuple(w, h), std::make_tuple(800u, 600u));
    // 1280 x 1024 scaled to 750 x 600, centred: bars of 25 pixels left and right.
    for (uint32_t y : {0u, 300u, 599u}) {
        // Columns 24 and 775 are the last of the left bar and the first of the right one; the
        // image takes 25 to 774.
        for (uint32_t x : {0u, 24u, 775u, 799u})
            EXPECT_EQ(px[y * w + x] & 0xFFFFFF, 0u) << x << ", " << y;
        for (uint32_t x : {26u, 400u, 774u})
            EXPECT_EQ(px[y * w + x] & 0xFFFFFF, y == 0 && x == 26u ? 0xFF0000u : 0x00FF00u) << x << ", " << y;
    }
}

// The window shows the front buffer of the last flip: not what is drawn into the back buffer (the
// memory it showed before) afterwards, and still after the chain is gone.
TEST_F(Machine, TheWindowKeepsShowingTheLastFlipWhateverHappensToItsSurfaces) {
    Exclusive(640, 480, 16);
    TComRef<IDirectDrawSurface7> front, back;
    Chain(front, back);
    const struct {
        DWORD fill;     // R5G6B5
        uint32_t shown; // 0xRRGGBB
    } frames[] = {{0xF800, 0xFF0000}, {0x001F, 0x0000FF}};
    for (const auto& f : frames) {
        ASSERT_EQ(ddt::FillRaw(back.Get(), nullptr, f.fill), DD_OK);
        ASSERT_EQ(front->Flip(nullptr, DDFLIP_NOVSYNC), DD_OK);
    }
    ASSERT_EQ(ddt::FillRaw(back.Get(), nullptr, 0xF81F), DD_OK); // the next frame, not flipped
    // Reads the middle of the window as 0xRRGGBB. An empty capture gives 0xDEAD, which equals none
    // of the expected colours, so it fails the comparison and is not used as an index.
    auto centre = [&] {
        uint32_t w = 0, h = 0;
        const std::vector<uint32_t> px = Client(w, h);
        return px.empty() ? 0xDEADu : px[(h / 2) * w + w / 2] & 0xFFFFFF;
    };
    // Still blue: the magenta fill went into the memory the window showed one flip earlier, and
    // must not be seen before it is flipped.
    EXPECT_EQ(centre(), frames[1].shown);
    ASSERT_EQ(front->Flip(nullptr, DDFLIP_NOVSYNC), DD_OK);
    back.Clear();
    front.Clear(); // the window still shows the magenta frame the chain's memory held
    EXPECT_EQ(centre(), 0xFF00FFu);
}

TEST_F(Machine, FlipRotatesAChainAndAcceptsOnlyItsOwnSurfacesAsTarget) {
    Exclusive(640, 480, 32);
    TComRef<IDirectDrawSurface7> front, back;
    Chain(front, back, 2);
    TComRef<IDirectDrawSurface7> third;
    // Seen from the first back buffer, the next surface of the chain is the second one. The check
    // below makes sure the search did not go round to the front.
    DDSCAPS2 flip{DDSCAPS_FLIP, 0, 0, 0};
    ASSERT_EQ(back->GetAttachedSurface(&flip, third.Put()), DD_OK);
    ASSERT_NE(third.Get(), front.Get());
    ASSERT_EQ(ddt::FillRaw(front.Get(), nullptr, 1), DD_OK);
    ASSERT_EQ(ddt::FillRaw(back.Get(), nullptr, 2), DD_OK);
    ASSERT_EQ(ddt::FillRaw(third.Get(), nullptr, 3), DD_OK);
    // Each buffer passes its contents one place forward and the front's go to the end, so 1, 2, 3
    // becomes 2, 3, 1. The three references keep their places in the chain; only the memory behind
    // them moves.
    ASSERT_EQ(front->Flip(nullptr, DDFLIP_NOVSYNC), DD_OK);
    EXPECT_EQ(ddt::ReadPixels(front.Get())[0], 2u);
    EXPECT_EQ(ddt::ReadPixels(back.Get())[0], 3u);
    EXPECT_EQ(ddt::ReadPixels(third.Get())[0], 1u);
    // With a target named, the front changes places with that surface alone: from 2, 3, 1 the
    // front gets the 1 of the third buffer, which receives the 2.
    ASSERT_EQ(front->Flip(third.Get(), DDFLIP_NOVSYNC), DD_OK);
    EXPECT_EQ(ddt::ReadPixels(front.Get())[0], 1u);
    EXPECT_EQ(ddt::ReadPixels(third.Get())[0], 2u);

    TComRef<IDirectDrawSurface7> plain;
    ASSERT_EQ(ddt::CreatePlain(dd.Get(), 8, 8, nullptr, plain), DD_OK);
    // Neither direction is allowed: a surface outside the chain cannot be the target, and it
    // cannot start a flip itself.
    EXPECT_EQ(front->Flip(plain.Get(), 0), DDERR_NOTFLIPPABLE);
    EXPECT_EQ(plain->Flip(nullptr, 0), DDERR_NOTFLIPPABLE);
    DDSURFACEDESC2 d = ddt::Desc();
    // One locked back buffer is enough to refuse the flip, as its memory would change hands while
    // the holder has a pointer to it. The lock is given back before the surfaces are released.
    ASSERT_EQ(back->Lock(nullptr, &d, 0, nullptr), DD_OK);
    EXPECT_EQ(front->Flip(nullptr, DDFLIP_NOVSYNC), DDERR_SURFACEBUSY);
    EXPECT_EQ(back->Unlock(nullptr), DD_OK);
}

TEST_F(Machine, AFlippingChainNeedsExclusiveMode) {
    ASSERT_EQ(dd->SetCooperativeLevel(wnd, DDSCL_NORMAL), DD_OK);
    // Described by hand, because Chain() asserts that the creation succeeds and here it has to
    // fail.
    DDSURFACEDESC2 d = ddt::Desc();
    d.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
    d.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
    d.dwBackBufferCount = 1;
    TComRef<IDirectDrawSurface7> s;
    EXPECT_EQ(dd->CreateSurface(&d, s.Put(), nullptr), DDERR_NOEXCLUSIVEMODE);
    EXPECT_FALSE(s);
}

TEST_F(Machine, NothingOutlivesAFullSetUpAndTeardown) {
    // Runs the same set-up twice with the two orders of release; in each the live count must
    // return to zero.
    for (bool releaseDirectDrawFirst : {false, true}) {
        SCOPED_TRACE(releaseDirectDrawFirst ? "DirectDraw released first" : "DirectDraw released last");
        ASSERT_EQ(DirectDrawCreateEx(nullptr, dd.PutVoid(), IID_IDirectDraw7, nullptr), DD_OK);
        Exclusive(800, 600, 32);
        TComRef<IDirectDrawSurface7> front, back, plain, depth;
        Chain(front, back);
        TComRef<IDirectDrawGammaControl> gamma;
        // The gamma control is another interface of the front buffer with its own reference, so
        // the surface is still held after front.Clear() until gamma is released as well.
        ASSERT_EQ(front->QueryInterface(IID_IDirectDrawGammaControl, gamma.PutVoid()), S_OK);
        TComRef<IDirectDrawClipper> clipper;
        ASSERT_EQ(dd->CreateClipper(0, clipper.Put(), nullptr), DD_OK);
        ASSERT_EQ(clipper->SetHWnd(0, wnd), DD_OK);
        ASSERT_EQ(ddt::CreatePlain(dd.Get(), 64, 64, nullptr, plain), DD_OK);
        ASSERT_EQ(plain->SetClipper(clipper.Get()), DD_OK);
        DDPIXELFORMAT z{};
        z.dwSize = sizeof(z);
        z.dwFlags = DDPF_ZBUFFER;
        z.dwZBufferBitDepth = 16;
        z.dwZBitMask = 0xFFFF;
        ASSERT_EQ(ddt::CreatePlain(dd.Get(), 800, 600, &z, depth, DDSCAPS_ZBUFFER), DD_OK);
        ASSERT_EQ(back->AddAttachedSurface(depth.Get()), DD_OK);
        EXPECT_GT(vxtest::LiveObjects(), 0);

        // The DirectDraw object goes while its surfaces are in use. GetDDInterface must still find
        // it and adds a reference for the caller, which is released at once so that it does not
        // keep the object alive.
        if (releaseDirectDrawFirst) {
            dd.Clear();
            // The surfaces keep it alive.
            void* owner = nullptr;
            ASSERT_EQ(plain->GetDDInterface(&owner), DD_OK);
            static_cast<IUnknown*>(owner)->Release();
        }
        // The clipper and the depth buffer are let go while plain and back still use them. Those
        // surfaces hold references of their own, so both objects really end only with them.
        clipper.Clear();
        depth.Clear();
        front.Clear();
        gamma.Clear();
        EXPECT_EQ(back->IsLost(), DD_OK) << "a chain lives while any of its surfaces is held";
        back.Clear();
        plain.Clear();
        // Only this order returns to the normal level explicitly. When DirectDraw was released
        // first, nobody is left to do so, and the window must leave fullscreen through the last
        // surface's release.
        if (!releaseDirectDrawFirst) {
            ASSERT_EQ(dd->SetCooperativeLevel(wnd, DDSCL_NORMAL), DD_OK);
            dd.Clear();
        }
        EXPECT_EQ(vxtest::LiveObjects(), 0);
        EXPECT_FALSE(Fullscreen()) << "the last release gives the window back";
    }
}

} // namespace
