// The device class on the stand-in's machines: chosen devices, display modes and memory, injected
// failures, lost surfaces, desktop changes and the record of DirectDraw calls.
#include "dx/DX7_Core.h"
#include "dx/DX7_Utils.h"
#include "platform/testing/Testing.h"
#include "support/my_sysutils.h"
#include "tests/TestWindows.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

namespace {

using vxt::PumpMessages;

// Reads in binary mode so that the "\r\n" written by the error log survives on Windows too. A file
// that does not exist gives an empty string, so a missing log shows up as a failed comparison in
// ExpectReported.
std::string ReadFile(const char* name) {
    std::ifstream in(name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The name is matched in full: "Blt" does not count "BltFast", which is why PresentPaths adds the
// two up. Calls are counted from the last RecordCalls(true) or ClearCalls. The cast to int lets
// the tests compare with plain int literals.
int CountCalls(const char* operation) { return int(vxtest::CallsOf(operation).size()); }

// Left, top, right, bottom: a window of 320 x 240. The window is a WS_POPUP without a frame, so
// the client area has the same size, and that is where the windowed mode 320 x 240 in the tests
// comes from.
const RECT WindowPlace{40, 30, 360, 270};

// Each test gets a machine, a window and a core that has not been set up yet; the test changes
// Settings and then calls Init itself. Table tests call Start again for each case, so nothing of
// one case (faults, log file, window, core) reaches the next. Init writes its choices back into
// Settings, so a second Init in the same test starts from those unless the test resets them.
class CoreMachine : public testing::Test {
  protected:
    void SetUp() override { Start(vxtest::MachineProfile{}); }
    void TearDown() override { Stop(); }

    // A fresh machine with this profile, a shown and active window and a new device object whose
    // desktop mode is known, as the engine leaves it before the first set-up.
    void Start(const vxtest::MachineProfile& profile) {
        // The old core and window have to go before the machine under them is reset. On the first
        // call, from SetUp, both are still null and there is nothing to release.
        Stop();
        vxtest::Reset(profile);
        // ExpectReported compares the whole log file with one line, so a line left by an earlier
        // case would make it fail.
        std::remove("errorlog.txt");
        WNDCLASSA wc{};
        wc.lpfnWndProc = vxt::DefaultWndProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "VxCoreMachine";
        // Start runs many times in one process, so the class may be registered already. The result
        // is not looked at; a class that is really missing shows in the window check below.
        RegisterClassA(&wc);
        wnd = CreateWindowExA(0, "VxCoreMachine", "core", WS_POPUP | WS_VISIBLE, WindowPlace.left,
                              WindowPlace.top, WindowPlace.right - WindowPlace.left,
                              WindowPlace.bottom - WindowPlace.top, nullptr, nullptr,
                              GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(wnd, nullptr);
        // Activation comes before the core exists and the messages are pumped at once, so that the
        // set-up starts from a settled foreground window. LostInTheBackgroundUntilActiveAgain
        // shows what an inactive window does to a fullscreen core.
        vxtest::SetWindowActive(wnd, true);
        PumpMessages();
        core = std::make_unique<TDXCore>();
        // The suite can run with or without a depth buffer, as ZBufferRun tells. A test that
        // counts surfaces has to allow for both, as DesktopModeChangeWhileWindowedSetsUpAnew does.
        core->Settings.UseZBuffer = vxt::ZBufferRun();
        // Init takes its fullscreen default from this mode: with Settings.Mode zeroed, the
        // standard profile gives 1024 x 768 x 32.
        GetDesktopMode(core->Caps.DesktopMode);
    }
    // The core goes first because its destructor still works on the window: after fullscreen it
    // puts the window back in its place. Both members are null afterwards, so Stop may run twice,
    // or after a test has already reset the core.
    void Stop() {
        core.reset();
        if (wnd)
            DestroyWindow(wnd);
        wnd = nullptr;
        PumpMessages();
    }
    // Changes the settings and nothing else; Init has to follow. The zeroed mode asks Init to
    // choose. It must be zeroed again before each switch, because Init stores the chosen mode in
    // Settings, and a leftover 320 x 240 x 0 would be taken as a request.
    void Fullscreen() {
        core->Settings.Windowed = false;
        core->Settings.Mode = TVidMode{};
    }
    // The counterpart of Fullscreen. With a zeroed mode a windowed Init takes the client size and
    // leaves the depth at 0, so the standard window gives 320 x 240 x 0.
    void Windowed() {
        core->Settings.Windowed = true;
        core->Settings.Mode = TVidMode{};
    }
    RECT WindowRect() {
        RECT r{};
        GetWindowRect(wnd, &r);
        return r;
    }
    // The one report a failure must leave: the log file's line and an "Error" box with the text.
    void ExpectReported(const std::string& text) {
        // Equality with the whole file means that exactly one line has been written since Start
        // removed the log.
        EXPECT_EQ(ReadFile("errorlog.txt"), text + "\r\n");
        // A fatal check, because back() on an empty list is undefined.
        ASSERT_FALSE(vxtest::MessageBoxes().empty());
        EXPECT_EQ(vxtest::MessageBoxes().back().text, text);
        EXPECT_EQ(vxtest::MessageBoxes().back().caption, "Error");
    }

    HWND wnd = nullptr;
    // May be null inside a test: some tests reset it to watch the destructor at work, and TearDown
    // copes with that.
    std::unique_ptr<TDXCore> core;
};

// RECT is a plain Windows structure without a comparison operator, so the four edges are compared
// one by one.
bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

} // namespace

// ---- Set-up ----------------------------------------------------------------------------------

TEST_F(CoreMachine, FullscreenInitWithDefaultsTakesTheDesktopMode) {
    Fullscreen();
    ASSERT_TRUE(core->Init(wnd));
    EXPECT_TRUE(core->Ready);
    EXPECT_FALSE(core->LastWindowed);
    EXPECT_EQ(core->Settings.Mode, MakeVidMode(1024, 768, 32));
    // Device indices run from 3 (hardware with transform and lighting) over 2 (hardware) and 1
    // (RGB) down to 0 (none). The default starts at the top, and the standard machine offers the
    // top device.
    EXPECT_EQ(core->Settings.DeviceIndex, 3);
    EXPECT_TRUE(core->Use3D);
    EXPECT_TRUE(core->Caps.Has3DCaps);
    EXPECT_TRUE(core->Caps.HardwareDevice);
    int32_t w = 0, h = 0;
    GetSurfaceSize(core->Main.BackBuffer.Get(), w, h);
    EXPECT_EQ(w, 1024);
    EXPECT_EQ(h, 768);
    EXPECT_FALSE(core->Main.Clipper); // never in fullscreen, even when asked for
    EXPECT_TRUE(vxtest::MessageBoxes().empty());
}

TEST_F(CoreMachine, InitWithTheApplicationsSettings) {
    core->Settings.Windowed = true;
    core->Settings.UseClipper = true;
    core->Settings.ClearColor = 0;
    ASSERT_TRUE(core->Init(wnd));
    EXPECT_TRUE(core->Main.Clipper);
    // The depth is 0 because a window has no depth of its own to choose; the desktop's applies.
    EXPECT_EQ(core->Settings.Mode, MakeVidMode(320, 240, 0));
    EXPECT_EQ(core->Settings.DeviceIndex, 3);
    EXPECT_TRUE(core->Use3D);
    // The fullscreen switch of the application: no clipper is attached there.
    Fullscreen();
    // Init on a core that is already set up tears the old set-up down first, so switching modes
    // takes no separate call.
    ASSERT_TRUE(core->Init(wnd));
    EXPECT_EQ(core->Settings.Mode, MakeVidMode(1024, 768, 32));
    EXPECT_TRUE(vxtest::MessageBoxes().empty());
}

// Init tries the start index first and then goes down one at a time while the index is not below
// the minimum. DeviceIndex ends as the device created or, when none was, as the first index not
// tried. With minimum 2, start 3 and only RGB present, 3 and 2 fail and the search stops at 1 with
// Use3D false. An index above 0 is therefore no proof of a device; Use3D is.
TEST_F(CoreMachine, DeviceFallbackOrder) {
    // failing: the first attempts that fail by an injected fault, whatever device they name.
    struct Case {
        bool tnl, hal, rgb;
        int failing;
        uint8_t minIndex, startIndex;
        uint8_t expectedIndex;
        bool use3D;
    };
    // Columns: the three devices the machine has, the number of injected failures, the minimum and
    // start indices, then the expected index and Use3D. In the row with 2 failures the attempts at
    // 3 and 2 fail although the machine has both devices, and 1 is created.
    const Case cases[] = {
        {true, true, true, 0, 0, 3, 3, true},
        {false, true, true, 0, 0, 3, 2, true},
        {false, false, true, 0, 0, 3, 1, true},
        {false, false, false, 0, 0, 3, 0, false},
        {true, true, true, 1, 0, 3, 2, true},
        {true, true, true, 2, 0, 3, 1, true},
        {true, true, true, 3, 0, 3, 0, false},
        {true, true, true, 0, 3, 2, 2, true},   // the first attempt is made whatever the minimum
        {true, false, true, 0, 3, 2, 1, false}, // and none below it, though RGB would work
        {true, true, true, 1, 3, 2, 1, false},
        {false, true, true, 0, 2, 3, 2, true},
        {false, false, true, 0, 2, 3, 1, false},
        {true, true, true, 0, 0, 1, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "tnl " << c.tnl << " hal " << c.hal << " rgb " << c.rgb << " failing "
                                        << c.failing << " min " << int(c.minIndex) << " start "
                                        << int(c.startIndex));
        vxtest::MachineProfile p;
        p.tnlHalDevice = c.tnl;
        p.halDevice = c.hal;
        p.rgbDevice = c.rgb;
        Start(p);
        // Armed after Start, which resets the machine, and before Init, which makes the attempts.
        // Rows without failures arm nothing, since the count given here is the number of attempts
        // to fail.
        if (c.failing > 0)
            vxtest::InjectFault("IDirect3D7::CreateDevice", DDERR_GENERIC, c.failing);
        core->Settings.MinDeviceIndex = c.minIndex;
        core->Settings.DeviceIndex = c.startIndex;
        ASSERT_TRUE(core->Init(wnd)); // without any device the set-up still comes up in 2D
        EXPECT_EQ(core->Settings.DeviceIndex, c.expectedIndex);
        EXPECT_EQ(core->Use3D, c.use3D);
        EXPECT_EQ(static_cast<bool>(core->Device), c.use3D);
        // A minimum of 0 is raised to 1, since index 0 means no device and cannot be tried.
        EXPECT_GE(core->Settings.MinDeviceIndex, 1);
        EXPECT_EQ(core->Caps.Has3DCaps, c.use3D);
        // Indices 2 and 3 are hardware devices. RGB, index 1, gives 3D but does not count as
        // hardware.
        EXPECT_EQ(core->Caps.HardwareDevice, c.use3D && c.expectedIndex > 1);
        EXPECT_TRUE(vxtest::MessageBoxes().empty()); // device failures are not reported
    }
}

TEST_F(CoreMachine, AfterEveryDeviceFailedDirect3DIsNotTriedAgain) {
    // Without a count the fault holds for every attempt until ClearFaults, so 3, 2 and 1 all fail
    // and the index ends at 0.
    vxtest::InjectFault("IDirect3D7::CreateDevice", DDERR_GENERIC);
    ASSERT_TRUE(core->Init(wnd));
    EXPECT_FALSE(core->Use3D);
    EXPECT_EQ(core->Settings.DeviceIndex, 0);
    // One more failing attempt stays armed unless a device creation is tried.
    vxtest::ClearFaults();
    // This fault serves as a probe: an attempt in the next Init would use it up without any other
    // trace.
    vxtest::InjectFault("IDirect3D7::CreateDevice", DDERR_GENERIC, 1);
    ASSERT_TRUE(core->Init(wnd));
    EXPECT_FALSE(core->Use3D);
    EXPECT_FALSE(core->Device);
    // Naming a device again brings Direct3D back; the armed failure takes the first attempt now.
    core->Settings.DeviceIndex = 3;
    ASSERT_TRUE(core->Init(wnd));
    EXPECT_TRUE(core->Use3D);
    // Index 2 shows that the probe was still armed: it failed the attempt at 3. Had the Init
    // before it tried a device, the fault would be spent and the index would be 3 here.
    EXPECT_EQ(core->Settings.DeviceIndex, 2);
}

// The settings start out windowed, so the first Init is a windowed one. The place to return to is
// the one from before the first fullscreen set-up, and a change between two fullscreen modes must
// not replace it with the window's fullscreen rectangle.
TEST_F(CoreMachine, WindowComesBackAfterFullscreen) {
    ASSERT_TRUE(SameRect(WindowRect(), WindowPlace));
    ASSERT_TRUE(core->Init(wnd));
    Fullscreen();
    ASSERT_TRUE(core->Init(wnd));
    // Another fullscreen mode: the window is put back before exclusive mode is taken again.
    core->Settings.Mode = MakeVidMode(800, 600, 16);
    ASSERT_TRUE(core->Init(wnd));
    EXPECT_EQ(core->Settings.Mode, MakeVidMode(800, 600, 16));
    Windowed();
    ASSERT_TRUE(core->Init(wnd));
    EXPECT_TRUE(SameRect(WindowRect(), WindowPlace));
    EXPECT_TRUE(IsWindowVisible(wnd));
    EXPECT_EQ(core->Settings.Mode, MakeVidMode(320, 240, 0));
    EXPECT_TRUE(vxtest::MessageBoxes().empty());
}

// Here no windowed set-up comes first, so the place must be remembered by the fullscreen set-up
// itself, before it touches the window.
TEST_F(CoreMachine, FirstSetUpFullscreenRemembersTheWindow) {
    Fullscreen();
    ASSERT_TRUE(core->Init(wnd));
    Windowed();
    ASSERT_TRUE(core->Init(wnd));
    EXPECT_TRUE(SameRect(WindowRect(), WindowPlace));
}

TEST_F(CoreMachine, DestroyAfterFullscreenRestoresTheWindow) {
    Fullscreen();
    ASSERT_TRUE(core->Init(wnd));
    // Recording starts after Init, so the one SetCooperativeLevel found below belongs to the
    // destructor.
    vxtest::RecordCalls(true);
    core.reset();
    const auto levels = vxtest::CallsOf("SetCooperativeLevel");
    ASSERT_EQ(levels.size(), 1u);
    EXPECT_EQ(levels[0].flags, uint32_t(DDSCL_NORMAL));
    EXPECT_TRUE(SameRect(WindowRect(), WindowPlace));
    EXPECT_TRUE(IsWindowVisible(wnd));
    // Counted while the window still exists: the core alone has to give back all its DirectDraw
    // objects.
    EXPECT_EQ(vxtest::LiveObjects(), 0);
}

// The interfaces are given back in their fixed order: the device, the gamma control, the back
// buffer, the primary at teardown; then the clipper, Direct3D and DirectDraw, each public reference
// before the private one. The stand-in's own references (a device's render target, a surface's
// clipper, an object's owner) are released in between; the order is read as a subsequence.
TEST_F(CoreMachine, InterfacesAreReleasedInTheirOrder) {
    // Clipper and gamma control are off by default. Without them two of the steps below would have
    // nothing to match.
    core->Settings.UseClipper = true;
    core->Settings.UseGamma = true;
    ASSERT_TRUE(core->Init(wnd));
    ASSERT_TRUE(core->Device && core->Main.Gamma && core->Main.Clipper);
    vxtest::RecordCalls(true);
    core.reset();
    // For a Release call the record keeps the references left in flags and, for surfaces, the caps
    // bits in extra. A step with caps 0 matches whatever extra holds.
    struct Step {
        const char* operation;
        uint32_t caps; // surfaces: a caps bit the surface has
        int left;      // the references left after it; -1: any
    } const order[] = {
        {"IDirect3DDevice7::Release", 0, 0},
        {"IDirectDrawGammaControl::Release", 0, -1},
        {"IDirectDrawSurface7::Release", DDSCAPS_OFFSCREENPLAIN, 0}, // the back buffer
        {"IDirectDrawSurface7::Release", DDSCAPS_PRIMARYSURFACE, 0},
        {"IDirectDrawClipper::Release", 0, 0},
        {"IDirect3D7::Release", 0, 1}, // the public reference, then the core's own
        {"IDirect3D7::Release", 0, 0},
        {"IDirectDraw7::Release", 0, 1},
        {"IDirectDraw7::Release", 0, 0},
    };
    const std::vector<vxtest::Call> calls = vxtest::Calls();
    size_t at = 0;
    for (const Step& step : order) {
        // The position moves forward only, so a release that came too early is passed over and its
        // step then finds no match. Calls that fit no step are skipped.
        while (at < calls.size() && !(std::string(calls[at].operation) == step.operation &&
                                      (calls[at].extra & step.caps) == step.caps &&
                                      (step.left < 0 || calls[at].flags == uint32_t(step.left))))
            ++at;
        ASSERT_LT(at, calls.size()) << step.operation << " (caps " << std::hex << step.caps << std::dec
                                    << ", left " << step.left << ") not released after the step before it";
        // Steps past the matched call, so that one call cannot satisfy two steps. The two
        // IDirect3D7 steps need two calls, one leaving 1 reference and a later one leaving 0.
        ++at;
    }
}

// Each case fails one DirectDraw call once, in a window mode that makes the call: the display mode
// and the attached surface belong to fullscreen, the clipper calls to windowed. A failed first
// Init must leave the core not ready and without a remembered window, and must report once.
TEST_F(CoreMachine, EachFailedCallIsReportedWithItsName) {
    struct Case {
        const char* operation;
        bool windowed;
        const char* prefix;
    };
    // The prefix is the name as the report spells it, which can differ from the operation: SetHWnd
    // is reported as "SetHwnd:". The colon is part of it, and the report adds ": " and the error
    // text, so the log reads "CreateClipper:: " and then the text.
    const Case cases[] = {
        {"SetCooperativeLevel", true, "SetCooperativeLevel:"},
        {"SetCooperativeLevel", false, "SetCooperativeLevel:"},
        {"SetDisplayMode", false, "SetDisplayMode:"},
        {"CreateSurface", true, "CreateSurface:"},
        {"CreateSurface", false, "CreateSurface:"},
        {"GetAttachedSurface", false, "GetAttachedSurface:"},
        {"CreateClipper", true, "CreateClipper:"},
        {"SetHWnd", true, "SetHwnd:"},
        {"SetClipper", true, "SetClipper:"},
    };
    const HRESULT failures[] = {DDERR_OUTOFMEMORY, DDERR_INVALIDPARAMS};
    for (const Case& c : cases) {
        for (HRESULT hr : failures) {
            SCOPED_TRACE(testing::Message() << c.operation << (c.windowed ? " windowed " : " fullscreen ") << hr);
            Start(vxtest::MachineProfile{});
            core->Settings.Windowed = c.windowed;
            core->Settings.UseClipper = true;
            vxtest::InjectFault(c.operation, hr, 1);
            EXPECT_FALSE(core->Init(wnd));
            EXPECT_FALSE(core->Ready);
            EXPECT_EQ(core->LastWnd, nullptr);
            ExpectReported(std::string(c.prefix) + ": " + DDErrorText(hr));
            // One box and no more: the failure ends the set-up, and no caller further up reports
            // it a second time.
            EXPECT_EQ(vxtest::MessageBoxes().size(), 1u);
        }
    }
}

// LastWnd and LastWindowed describe the last set-up that succeeded, not the last one tried. The
// failed fullscreen attempt therefore leaves them at this window and windowed.
TEST_F(CoreMachine, FailedSetUpKeepsTheLastGoodOne) {
    ASSERT_TRUE(core->Init(wnd));
    Fullscreen();
    vxtest::InjectFault("SetDisplayMode", DDERR_UNSUPPORTEDMODE, 1);
    EXPECT_FALSE(core->Init(wnd));
    EXPECT_EQ(core->LastWnd, wnd);
    EXPECT_TRUE(core->LastWindowed);
    // The engine's resize is refused while the object is not ready.
    EXPECT_FALSE(core->ResizeWindowed(0, 0));
    Windowed();
    ASSERT_TRUE(core->Init(wnd));
    ASSERT_EQ(vxtest::DirectDrawObjects().size(), 1u);
    // SetDisplayMode needs the exclusive level, so the failed attempt had already taken it. The
    // windowed set-up after it has to bring the DirectDraw object back to the normal level.
    EXPECT_FALSE(vxtest::DirectDrawObjects()[0].exclusive);
}

// The refusal is reported but does not stop Init. The fault is good for one call, so the
// teardown's request is refused and the set-up's own request for the normal level succeeds.
TEST_F(CoreMachine, LeavingFullscreenFailsWhenNormalModeIsRefused) {
    Fullscreen();
    ASSERT_TRUE(core->Init(wnd));
    Windowed();
    // skip 0: the first SetCooperativeLevel of this Init is the one in the teardown.
    vxtest::InjectFault("SetCooperativeLevel", DDERR_EXCLUSIVEMODEALREADYSET, 1);
    EXPECT_TRUE(core->Init(wnd)); // the set-up that follows goes on
    ExpectReported(std::string("SetCooperativeLevel:: ") + DDErrorText(DDERR_EXCLUSIVEMODEALREADYSET));
}

// Leaving fullscreen: when the normal level is refused, nothing is released and the window stays
// where it is; when it is granted, the surfaces and the device go and the window comes back.
TEST_F(CoreMachine, TeardownAfterFullscreenByTheNormalLevelsAnswer) {
    for (bool refused : {true, false}) {
        SCOPED_TRACE(refused ? "refused" : "granted");
        Start(vxtest::MachineProfile{});
        Fullscreen();
        ASSERT_TRUE(core->Init(wnd));
        ASSERT_TRUE(core->Device && core->Main.BackBuffer && core->Main.Primary);
        // The window is moved away from both its fullscreen place and its remembered one, so that
        // a window left alone can be told from one put back. 5 + 100 and 6 + 80 give the right and
        // bottom edges.
        const RECT elsewhere{5, 6, 105, 86};
        SetWindowPos(wnd, HWND_TOP, elsewhere.left, elsewhere.top, 100, 80, 0);
        PumpMessages();
        ASSERT_TRUE(SameRect(WindowRect(), elsewhere));
        // Plain pointers without a reference of their own, kept for comparing addresses. In the
        // granted case the objects are gone after ReleaseDevice, so these must not be used for
        // calls.
        IDirect3DDevice7* device = core->Device.Get();
        IDirectDrawSurface7* back = core->Main.BackBuffer.Get();
        IDirectDrawSurface7* primary = core->Main.Primary.Get();
        if (refused)
            vxtest::InjectFault("SetCooperativeLevel", DDERR_EXCLUSIVEMODEALREADYSET, 1);
        core->ReleaseDevice();
        PumpMessages();
        // When refused, the very same objects must still be held, which is more than some object
        // being there.
        EXPECT_EQ(core->Device.Get(), refused ? device : nullptr);
        EXPECT_EQ(core->Main.BackBuffer.Get(), refused ? back : nullptr);
        EXPECT_EQ(core->Main.Primary.Get(), refused ? primary : nullptr);
        EXPECT_TRUE(SameRect(WindowRect(), refused ? elsewhere : WindowPlace));
    }
}

TEST_F(CoreMachine, WithoutDirect3DTheSetUpGoesOnIn2D) {
    // Direct3D is obtained by asking the DirectDraw object for its interface, so this one fault
    // takes it away as a whole. Having no count, it holds until ClearFaults.
    vxtest::InjectFault("IDirectDraw7::QueryInterface", E_NOINTERFACE);
    ASSERT_TRUE(core->Init(wnd));
    EXPECT_TRUE(core->Ready);
    EXPECT_FALSE(core->Use3D);
    EXPECT_FALSE(core->Main.D3D);
    EXPECT_FALSE(core->Device);
    EXPECT_EQ(core->Settings.DeviceIndex, 0);
    EXPECT_TRUE(core->Main.BackBuffer);
    EXPECT_TRUE(vxtest::MessageBoxes().empty());
    // Direct3D is there again, but the lowered index keeps the next set-up in 2D.
    vxtest::ClearFaults();
    ASSERT_TRUE(core->Init(wnd));
    EXPECT_FALSE(core->Use3D);
    EXPECT_FALSE(core->Main.D3D);
}

// The depth format is chosen for 16 bits, whatever deeper formats the device offers.
TEST_F(CoreMachine, DepthFormatForASixteenBitMode) {
    vxtest::MachineProfile p;
    p.desktopBpp = 16;
    // The entries are picked by their index in the depth format table, and the same index is the
    // bit number in Caps.ZBufferFormats: 1, 2 and 4 give the mask 2 + 4 + 16 = 22.
    p.zbufferFormats = {DDDepthFormats()[1], DDDepthFormats()[2], DDDepthFormats()[4]};
    for (bool useZBuffer : {true, false}) {
        SCOPED_TRACE(useZBuffer);
        Start(p);
        core->Settings.UseZBuffer = useZBuffer;
        ASSERT_TRUE(core->Init(wnd));
        ASSERT_TRUE(core->Use3D);
        // The mask tells what the device offers and is filled whether or not a depth buffer is
        // wanted. ZBufferFormat tells what is in use, with 0 for none.
        EXPECT_EQ(core->Caps.ZBufferFormats, (1u << 1) | (1u << 2) | (1u << 4));
        EXPECT_EQ(core->ZBufferFormat, useZBuffer ? 4 : 0);
    }
}

TEST_F(CoreMachine, WithoutDirectDrawNothingIsTouched) {
    core.reset();
    // DirectDraw is created in the constructor, so the fault is armed after the old core has gone
    // and before the new one is made. The report is there before any Init.
    vxtest::InjectFault("DirectDrawCreateEx", DDERR_NODIRECTDRAWHW, 1);
    core = std::make_unique<TDXCore>();
    ExpectReported(std::string("DirectDrawCreate:: ") + DDErrorText(DDERR_NODIRECTDRAWHW));
    EXPECT_FALSE(core->Ready);
    EXPECT_FALSE(core->Main.DD);
    EXPECT_EQ(core->Settings.DeviceIndex, 0); // the defaults are not copied
    EXPECT_FALSE(core->Settings.Windowed);
    EXPECT_EQ(core->Settings.FpsColor, 0u);
    // Emptied so that the check at the end covers the calls below: on a core without DirectDraw
    // they all return without a further box.
    vxtest::ClearMessageBoxes();

    EXPECT_FALSE(core->Init(wnd));
    core->Settings.Windowed = true;
    EXPECT_FALSE(core->Init(wnd));
    EXPECT_FALSE(core->Ready);
    EXPECT_FALSE(core->ResizeWindowed(0, 0));
    // With nothing to present, Present reports no loss, while RestoreSurfaces, asked outright,
    // says that the surfaces are still lost.
    EXPECT_EQ(core->Present(), prOk);
    EXPECT_EQ(core->RestoreSurfaces(), prLost);
    EXPECT_EQ(core->Clear(D3DCLEAR_TARGET, 0, 0, nullptr), 0);
    core->BlitFast(0, 0, nullptr, 0, nullptr);
    core->SetTexture(nullptr);
    THardwareCapsDX caps;
    caps.DesktopMode = core->Caps.DesktopMode;
    core->QueryCaps(caps, true);
    EXPECT_EQ(caps.NumModes, 0);
    EXPECT_TRUE(caps.Description.empty());
    core.reset();
    EXPECT_TRUE(vxtest::MessageBoxes().empty());
    EXPECT_EQ(vxtest::LiveObjects(), 0);
}

// ---- Capabilities and modes ------------------------------------------------------------------

TEST_F(CoreMachine, ModeListFromTheDriver) {
    struct Case {
        uint32_t desktopW, desktopH, desktopBpp, vidMemTotal;
        vxtest::ModeSpec mode;
        bool listed;
    };
    const Case cases[] = {
        {1024, 768, 32, 32u << 20, {1280, 1024, 32}, true},
        {800, 600, 16, 4u << 20, {1024, 768, 16}, true},
        {800, 600, 16, 4u << 20, {1024, 768, 32}, false},
        {1024, 768, 32, 32u << 20, {640, 480, 8}, false},
        {1024, 768, 32, 32u << 20, {512, 384, 16}, false},
        {1024, 768, 32, 4291821567u, {1280, 1024, 32}, true}, // would wrap without saturation
        {1024, 768, 32, 4291821567u, {1600, 1200, 32}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode.width << "x" << c.mode.height << "x" << c.mode.bpp
                                        << " on " << c.desktopW << "x" << c.desktopH << "x" << c.desktopBpp
                                        << " with " << c.vidMemTotal);
        vxtest::MachineProfile p;
        p.desktopWidth = c.desktopW;
        p.desktopHeight = c.desktopH;
        p.desktopBpp = c.desktopBpp;
        p.workArea = RECT{0, 0, LONG(c.desktopW), LONG(c.desktopH)};
        p.vidMemTotal = c.vidMemTotal;
        p.extraModes = {c.mode};
        Start(p);
        EXPECT_EQ(core->Caps.DesktopMode, MakeVidMode(int32_t(c.desktopW), int32_t(c.desktopH), int32_t(c.desktopBpp)));
        // The same structure is input and output: QueryCaps takes the desktop mode from it, set by
        // Start, and adds the memory, the description and the modes.
        core->QueryCaps(core->Caps, true);
        // The desktop's own share is added to the memory the driver reports. For 800 x 600 x 16
        // with 4 MB that is (480000 + 65536) * 2 + 4194304 = 5285376 bytes, or 5161 KB. In the
        // last two rows 3407872 + 4291821567 = 4295229439 lies above the 32-bit range and is held
        // at 4294967295; wrapped round it would be 262143 bytes, too little for any mode.
        const uint64_t expectedMem = (uint64_t(c.desktopW) * c.desktopH + 65536u) * (c.desktopBpp / 8) + c.vidMemTotal;
        EXPECT_EQ(core->Caps.VidMem, uint32_t(std::min<uint64_t>(expectedMem, 0xFFFFFFFFu)));
        EXPECT_EQ(core->Caps.Description, vxtest::Profile().deviceDescription);
        const int found = FindVidMode(core->Caps, int32_t(c.mode.width), int32_t(c.mode.height),
                                      int32_t(c.mode.bpp), -1);
        EXPECT_EQ(found >= 0, c.listed);
        EXPECT_GT(core->Caps.NumModes, 0);
        for (int i = 0; i < core->Caps.NumModes; ++i) {
            const TVidMode& m = core->Caps.Modes[size_t(i)];
            EXPECT_TRUE(m.Width >= 640 && m.Height >= 480 && m.Bpp > 8) << VidModeToStr(m);
            // MemKB counts in KB and VidMem in bytes, hence the shift by 10.
            EXPECT_LE(m.MemKB, core->Caps.VidMem >> 10) << VidModeToStr(m);
        }
    }
}

TEST_F(CoreMachine, MoreThan64ModesStopAt64) {
    vxtest::MachineProfile p;
    // Without the classic modes the list is filled by the modes added below.
    p.classicModes = false;
    // Widths from 640 to 640 + 8 * 79 = 1272, all different and all acceptable, so the limit of 64
    // is the one reason for a mode to be missing.
    for (uint32_t i = 0; i < 80; ++i)
        p.extraModes.push_back({640 + 8 * i, 480, 16});
    Start(p);
    core->QueryCaps(core->Caps, true);
    EXPECT_EQ(core->Caps.NumModes, 64);
    ASSERT_EQ(core->Caps.Modes.size(), 64u);
    for (const TVidMode& m : core->Caps.Modes)
        EXPECT_NE(m.Width, 0);
    EXPECT_EQ(FindVidMode(core->Caps, 640 + 8 * 79, 480, 16, -1), -1); // reported after the list was full
}

// NumModes is both where QueryCaps starts writing and its result. Modes has 64 slots after a
// reading however many are filled, so a reader has to go by NumModes and not by the size of the
// vector.
TEST_F(CoreMachine, ModesAreAppendedAfterThoseCounted) {
    core->Caps.Modes = {MakeVidMode(1, 1, 16)};
    core->Caps.NumModes = 1;
    core->QueryCaps(core->Caps, true);
    EXPECT_EQ(core->Caps.Modes[0], MakeVidMode(1, 1, 16));
    EXPECT_GT(core->Caps.NumModes, 1);
    EXPECT_EQ(core->Caps.Modes.size(), 64u);
}

// Read3DCaps works from the description kept in the core, so a test can plant values in DeviceDesc
// after Init and read them back as capabilities. Init has to come first, because the depth and
// texture formats are still asked from the live device.
TEST_F(CoreMachine, ThreeDCapsFromTheDeviceDescription) {
    ASSERT_TRUE(core->Init(wnd));
    ASSERT_TRUE(core->Use3D);
    struct Case {
        DWORD filterCaps;
        uint8_t bestFilter;
        bool mipMapping, anisoMin, anisoMag;
    };
    // BestFilter rises with the best filter offered: 1 for linear, 2 for linear between mip
    // levels, 3 for anisotropic, else 0. Either of the two anisotropic bits is enough for 3, while
    // AnisoMin and AnisoMag keep them apart.
    const Case cases[] = {
        {0x3, 1, true, false, false},
        {0x1, 0, false, false, false},
        {D3DPTFILTERCAPS_LINEAR | D3DPTFILTERCAPS_LINEARMIPLINEAR, 2, true, false, false},
        {D3DPTFILTERCAPS_MINFANISOTROPIC, 3, false, true, false},
        {D3DPTFILTERCAPS_MAGFANISOTROPIC | 0x1, 3, false, false, true},
        {0, 0, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "filter caps " << c.filterCaps);
        THardwareCapsDX caps;
        core->DeviceDesc.dpcTriCaps.dwTextureFilterCaps = c.filterCaps;
        core->DeviceDesc.dwDeviceRenderBitDepth = DDBD_16 | DDBD_32;
        core->Read3DCaps(caps);
        EXPECT_TRUE(caps.Has3DCaps);
        EXPECT_EQ(caps.BestFilter, c.bestFilter);
        EXPECT_EQ(caps.MipMapping, c.mipMapping);
        EXPECT_EQ(caps.AnisoMin, c.anisoMin);
        EXPECT_EQ(caps.AnisoMag, c.anisoMag);
        // Bit n stands for a depth of 16 + n bits, so 16 sets bit 0 and 32 sets bit 16.
        EXPECT_EQ(caps.RenderDepths, (1u << 0) | (1u << 16));
        EXPECT_NE(caps.ZBufferFormats, 0);
        EXPECT_EQ(caps.ZBufferFormats & 1, 0); // bit 0 names no format
    }
    // The sets only grow across readings.
    THardwareCapsDX caps;
    caps.RenderDepths = 1u << 8;
    caps.ZBufferFormats = 1u << 5;
    core->DeviceDesc.dwDeviceRenderBitDepth = DDBD_16;
    core->Read3DCaps(caps);
    // Bit 8, for 24 bits, was there before and stays, although the description now names 16 bits
    // alone. A caller who wants just the present device's depths has to start from an empty
    // structure.
    EXPECT_EQ(caps.RenderDepths, (1u << 8) | (1u << 0));
    EXPECT_NE(caps.ZBufferFormats & (1u << 5), 0);
}

TEST_F(CoreMachine, ThreeDCapsBitsByValue) {
    ASSERT_TRUE(core->Init(wnd));
    ASSERT_TRUE(core->Use3D);
    // A reference to the core's own description, so each change below is what the next Read3DCaps
    // sees.
    D3DDEVICEDESC7& d = core->DeviceDesc;
    // All bits start at zero, so a flag that comes out true can be traced to a value set below.
    std::memset(&d, 0, sizeof(d));
    d.dpcTriCaps.dwTextureCaps = 0x2;          // powers of two only
    d.dpcTriCaps.dwRasterCaps = 0x800 | 0x4000; // sort-independent antialiasing, depth bias
    d.dwDevCaps = 0x10000;                      // hardware transform and lighting
    d.dwMaxAnisotropy = 0x1234;
    d.dwMaxTextureWidth = 2048;
    d.dwMaxTextureHeight = 1024;
    d.dpcTriCaps.dwSrcBlendCaps = 0xABC;
    d.dpcTriCaps.dwDestBlendCaps = 0xDEF;
    THardwareCapsDX caps;
    core->Read3DCaps(caps);
    EXPECT_FALSE(caps.NonPow2Textures);
    EXPECT_TRUE(caps.FullSceneAA);
    EXPECT_TRUE(caps.ZBias);
    EXPECT_FALSE(caps.Dither);
    EXPECT_TRUE(caps.HardwareTnL);
    EXPECT_TRUE(caps.HardwareDevice);
    // One byte is kept of the 32-bit value, so 0x1234 comes out as 0x34.
    EXPECT_EQ(caps.MaxAnisotropy, 0x34);
    EXPECT_EQ(caps.MaxTextureWidth, 2048u);
    EXPECT_EQ(caps.MaxTextureHeight, 1024u);
    EXPECT_EQ(caps.SrcBlendCaps, 0xABCu);
    EXPECT_EQ(caps.DestBlendCaps, 0xDEFu);
    EXPECT_FALSE(caps.ColorKeyBlend);
    EXPECT_NE(caps.TextureFormats, 0); // read from the device afresh

    d.dpcTriCaps.dwTextureCaps = 0x2 | 0x100 | 0x1000; // conditional non-power-of-two, key blending
    d.dpcTriCaps.dwRasterCaps = 0x1;                     // dithering
    d.dwDevCaps = 0;
    // The same caps structure is read into again. The plain flags are set anew each time, so
    // antialiasing, depth bias and transform go back to false, unlike the sets of depths and
    // formats, which keep what they had.
    core->Read3DCaps(caps);
    // The power-of-two bit is still set, but together with the conditional bit it counts as
    // support. Above, the bit 0x2 alone meant none.
    EXPECT_TRUE(caps.NonPow2Textures);
    EXPECT_TRUE(caps.ColorKeyBlend);
    EXPECT_TRUE(caps.Dither);
    EXPECT_FALSE(caps.FullSceneAA);
    EXPECT_FALSE(caps.ZBias);
    EXPECT_FALSE(caps.HardwareTnL);

    d.dpcTriCaps.dwTextureCaps = 0; // no power-of-two restriction at all
    core->Read3DCaps(caps);
    EXPECT_TRUE(caps.NonPow2Textures);
}

TEST_F(CoreMachine, FullscreenDepthFollowsTheRenderDepths) {
    ASSERT_TRUE(core->Init(wnd)); // the first 3D set-up reads the render depths
    ASSERT_NE(core->Caps.RenderDepths, 0u);
    // Leaves 16 and 32 bits as the depths the device can render to.
    core->Caps.RenderDepths = (1u << 0) | (1u << 16);
    for (uint16_t bpp : {uint16_t(24), uint16_t(8), uint16_t(0)}) {
        SCOPED_TRACE(bpp);
        core->Settings.Windowed = false;
        core->Settings.Mode = MakeVidMode(800, 600, bpp);
        ASSERT_TRUE(core->Init(wnd));
        // 24, 8 and 0 are not among the render depths, and all three end at 16, not at the 32 that
        // the device offers as well and the desktop uses. The width asked for is kept.
        EXPECT_EQ(core->Settings.Mode.Bpp, 16);
        EXPECT_EQ(core->Settings.Mode.Width, 800);
    }
}

// ---- Presentation ----------------------------------------------------------------------------

TEST_F(CoreMachine, PresentPaths) {
    // Fullscreen flips. A window copies with BltFast when neither a clipper nor vertical sync is
    // wanted; BltFast cannot work with a clipper and takes no effects, so either wish leads to
    // Blt. Vertical sync shows as a flag in each path: a flip without it asks not to wait, a Blt
    // with it asks for no tearing.
    struct Case {
        bool windowed, clipper, vsync;
        const char* operation;
        uint32_t flags, fx;
    };
    const Case cases[] = {
        {false, false, true, "Flip", 0, 0},
        {false, false, false, "Flip", DDFLIP_NOVSYNC | DDFLIP_DONOTWAIT, 0},
        {true, false, false, "BltFast", DDBLTFAST_NOCOLORKEY, 0},
        {true, true, false, "Blt", 0, 0},
        {true, false, true, "Blt", DDBLT_DDFX, DDBLTFX_NOTEARING},
        {true, true, true, "Blt", DDBLT_DDFX, DDBLTFX_NOTEARING},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "windowed " << c.windowed << " clipper " << c.clipper << " vsync " << c.vsync);
        Start(vxtest::MachineProfile{});
        core->Settings.Windowed = c.windowed;
        core->Settings.UseClipper = c.clipper;
        core->Settings.VSync = c.vsync;
        ASSERT_TRUE(core->Init(wnd));
        vxtest::RecordCalls(true);
        EXPECT_EQ(core->Present(), prOk);
        const auto calls = vxtest::CallsOf(c.operation);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].flags, c.flags);
        EXPECT_EQ(calls[0].extra, c.fx);
        EXPECT_EQ(calls[0].result, 0);
        const int presents = CountCalls("Flip") + CountCalls("Blt") + CountCalls("BltFast");
        // The sum over all three operations shows that the expected call was the only one and that
        // no second path ran after it.
        EXPECT_EQ(presents, 1);
    }
}

// What the window shows after a windowed present: every client pixel of colour xrgb.
bool ClientShows(HWND wnd, uint32_t xrgb) {
    std::vector<uint32_t> pixels;
    uint32_t w = 0, h = 0;
    if (!vxtest::CaptureClient(wnd, pixels, w, h) || w == 0 || h == 0)
        return false;
    for (uint32_t p : pixels)
        if (p != xrgb)
            return false;
    return true;
}

TEST_F(CoreMachine, WindowedPresentLandsOnTheClientArea) {
    for (bool clipper : {false, true}) {
        SCOPED_TRACE(clipper ? "Blt with clipper" : "BltFast");
        Start(vxtest::MachineProfile{});
        core->Settings.DeviceIndex = 0; // 2D: the clear takes a raw pixel value
        core->Settings.UseClipper = clipper;
        ASSERT_TRUE(core->Init(wnd));
        const uint8_t fmt = core->BackBufferFormat;
        // ColorToPixel turns the colour into the back buffer's own format, since the 2D clear
        // writes the value as it stands.
        ASSERT_EQ(core->Clear(0, ColorToPixel(0x00FF0000, fmt), 0, nullptr), 0);
        ASSERT_EQ(core->Present(), prOk);
        EXPECT_TRUE(ClientShows(wnd, 0x00FF0000));
        // The window moves: the next frame follows it.
        SetWindowPos(wnd, nullptr, 300, 200, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        PumpMessages();
        ASSERT_EQ(core->Clear(0, ColorToPixel(0x0000FF00, fmt), 0, nullptr), 0);
        ASSERT_EQ(core->Present(), prOk);
        EXPECT_TRUE(ClientShows(wnd, 0x0000FF00));
    }
}

// Each Init builds the surfaces anew, so a change of UseGamma takes effect at the next Init and
// not before.
TEST_F(CoreMachine, GammaControlOnlyWhenAskedFor) {
    ASSERT_TRUE(core->Init(wnd));
    EXPECT_FALSE(core->Main.Gamma);
    core->Settings.UseGamma = true;
    ASSERT_TRUE(core->Init(wnd));
    EXPECT_TRUE(core->Main.Gamma);
    core->Settings.UseGamma = false;
    ASSERT_TRUE(core->Init(wnd));
    EXPECT_FALSE(core->Main.Gamma); // released with the surfaces at teardown
}

// A flip refused because the last one is still under way costs that frame and nothing else.
// Reporting it as a loss would send the caller into a needless restore.
TEST_F(CoreMachine, RefusedPresentIsNotALoss) {
    Fullscreen();
    ASSERT_TRUE(core->Init(wnd));
    vxtest::InjectFault("Flip", DDERR_WASSTILLDRAWING, 1);
    EXPECT_EQ(core->Present(), prOk);
    EXPECT_EQ(core->Present(), prOk);
    EXPECT_TRUE(vxtest::MessageBoxes().empty());
}

// A fullscreen core loses its surfaces with the activation. RestoreSurfaces may be called over and
// over meanwhile and changes nothing; the first call after the window is active again succeeds,
// and prRestored tells the caller that the surfaces are back but their contents are not.
TEST_F(CoreMachine, LostInTheBackgroundUntilActiveAgain) {
    Fullscreen();
    ASSERT_TRUE(core->Init(wnd));
    vxtest::SetWindowActive(wnd, false);
    PumpMessages();
    EXPECT_EQ(core->Present(), prLost);
    EXPECT_EQ(core->RestoreSurfaces(), prLost);
    EXPECT_EQ(core->RestoreSurfaces(), prLost);
    vxtest::SetWindowActive(wnd, true);
    PumpMessages();
    EXPECT_EQ(core->RestoreSurfaces(), prRestored);
    EXPECT_EQ(core->Present(), prOk);
}

TEST_F(CoreMachine, DesktopModeChangeWhileWindowedSetsUpAnew) {
    ASSERT_TRUE(core->Init(wnd));
    vxtest::ChangeDesktopMode(800, 600, 16);
    PumpMessages();
    // Recording starts after the mode change has been handled, so the calls counted below all come
    // from Present.
    vxtest::RecordCalls(true);
    // Surfaces made for another desktop format cannot be restored, so Present goes through a whole
    // Init by itself and says so in its result.
    EXPECT_EQ(core->Present(), prReinitialized);
    EXPECT_TRUE(core->Ready);
    // A whole set-up ran: the normal level again, a new primary and back buffer (and depth buffer).
    EXPECT_EQ(CountCalls("SetCooperativeLevel"), 1);
    EXPECT_EQ(CountCalls("CreateSurface"), core->Main.ZBuffer ? 3 : 2);
    EXPECT_EQ(core->Present(), prOk);
}

// A changed desktop mode, met in a window, is the one error answered with a new set-up. Any other
// means that someone else holds the screen or that the window is not in front, and trying again
// later is all there is to do.
TEST_F(CoreMachine, RestoreOutcomeByCooperativeLevelError) {
    struct Case {
        bool windowed;
        HRESULT error;
        uint8_t expected;
    };
    const Case cases[] = {
        {true, DDERR_WRONGMODE, prReinitialized},
        {true, DDERR_EXCLUSIVEMODEALREADYSET, prLost},
        {true, DDERR_NOEXCLUSIVEMODE, prLost},
        {false, DDERR_WRONGMODE, prLost}, // in fullscreen every error means: still lost
        {false, DDERR_NOEXCLUSIVEMODE, prLost},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.windowed ? "windowed " : "fullscreen ") << c.error);
        Start(vxtest::MachineProfile{});
        core->Settings.Windowed = c.windowed;
        ASSERT_TRUE(core->Init(wnd));
        vxtest::InjectFault("TestCooperativeLevel", c.error, 1);
        vxtest::RecordCalls(true);
        EXPECT_EQ(core->RestoreSurfaces(), c.expected);
        // The set-up asks for the cooperative level once and a mere restore does not, so this call
        // tells the two apart.
        EXPECT_EQ(CountCalls("SetCooperativeLevel"), c.expected == prReinitialized ? 1 : 0);
        // A lost core stays ready: the next RestoreSurfaces can bring it back without an Init from
        // outside.
        EXPECT_TRUE(core->Ready);
    }
}

// Present meets the lost surfaces, tries to restore them and, when that fails, runs Init. If Init
// fails as well the result is prLost, as in an ordinary loss, but Ready is false, and that is
// where the two differ.
TEST_F(CoreMachine, FailedRestoreFallsBackToInit) {
    ASSERT_TRUE(core->Init(wnd));
    vxtest::LoseSurfaces();
    vxtest::InjectFault("RestoreAllSurfaces", DDERR_GENERIC, 1);
    EXPECT_EQ(core->Present(), prReinitialized);
    // A set-up that fails too leaves the device lost.
    vxtest::LoseSurfaces();
    vxtest::InjectFault("RestoreAllSurfaces", DDERR_GENERIC, 1);
    // Both faults are good for one call: the first stops the restore, the second the back-up
    // set-up that follows it.
    vxtest::InjectFault("CreateSurface", DDERR_OUTOFMEMORY, 1);
    EXPECT_EQ(core->Present(), prLost);
    EXPECT_FALSE(core->Ready);
}

TEST_F(CoreMachine, LostSurfacesRestoredInPlace) {
    ASSERT_TRUE(core->Init(wnd));
    IDirectDrawSurface7* before = core->Main.BackBuffer.Get();
    vxtest::LoseSurfaces();
    EXPECT_EQ(core->Present(), prRestored);
    // After prRestored the surface objects are the same and pointers to them stay valid. After
    // prReinitialized they have been replaced.
    EXPECT_EQ(core->Main.BackBuffer.Get(), before);
}

// ---- Resize ----------------------------------------------------------------------------------

TEST_F(CoreMachine, ResizeInFullscreenChangesNothing) {
    Fullscreen();
    ASSERT_TRUE(core->Init(wnd));
    IDirectDrawSurface7* before = core->Main.BackBuffer.Get();
    EXPECT_FALSE(core->ResizeWindowed(0, 0));
    EXPECT_EQ(core->Main.BackBuffer.Get(), before);
    EXPECT_EQ(core->Settings.Mode, MakeVidMode(1024, 768, 32));
}

// A Direct3D 7 device is tied to the surface it was created on, so a new back buffer needs a new
// device. The device keeps its index: the resize does not lower it.
TEST_F(CoreMachine, ResizeRecreatesTheDeviceOnTheNewBackBuffer) {
    ASSERT_TRUE(core->Init(wnd));
    ASSERT_TRUE(core->Use3D);
    SetWindowPos(wnd, nullptr, 0, 0, 500, 400, SWP_NOMOVE | SWP_NOZORDER);
    PumpMessages();
    // With 0, 0 the size comes from the client area, here 500 x 400 after the move above.
    ASSERT_TRUE(core->ResizeWindowed(0, 0));
    EXPECT_EQ(core->Settings.Mode, MakeVidMode(500, 400, 0));
    ASSERT_TRUE(core->Device);
    EXPECT_EQ(core->Settings.DeviceIndex, 3);
    IDirectDrawSurface7* target = nullptr;
    ASSERT_EQ(core->Device->GetRenderTarget(&target), 0);
    EXPECT_EQ(target, core->Main.BackBuffer.Get());
    // GetRenderTarget adds a reference for the caller; kept, it would hold the back buffer alive
    // beyond the core.
    target->Release();
}

// Run with Direct3D and without, since Clear and the blits take different ways in the two cases.
// The old back buffer is gone once the resize has failed, while the device and the mode of the
// last good set-up remain.
TEST_F(CoreMachine, AfterAFailedResizeNothingTouchesTheMissingBackBuffer) {
    for (uint8_t device : {uint8_t(3), uint8_t(0)}) {
        SCOPED_TRACE(int(device));
        Start(vxtest::MachineProfile{});
        core->Settings.DeviceIndex = device;
        core->Settings.UseClipper = true;
        ASSERT_TRUE(core->Init(wnd));
        IDirect3DDevice7* deviceBefore = core->Device.Get();
        vxtest::InjectFault("CreateSurface", DDERR_OUTOFMEMORY, 1);
        EXPECT_FALSE(core->ResizeWindowed(0, 0));
        ExpectReported(std::string("CreateSurface:: ") + DDErrorText(DDERR_OUTOFMEMORY));
        EXPECT_FALSE(core->Main.BackBuffer);
        EXPECT_EQ(core->Settings.Mode, MakeVidMode(320, 240, 0));
        // With device index 0 both sides are null, so the line holds for the 2D run too.
        EXPECT_EQ(core->Device.Get(), deviceBefore);

        TComRef<IDirectDrawSurface7> src;
        // The injected failure was spent by the resize, so this surface is created. It gives
        // BlitFast a real source and leaves the missing back buffer as the one reason to do
        // nothing.
        ASSERT_EQ(CreateDDSurface(core->Main.DD.Get(), 8, 8, src), 0);
        vxtest::RecordCalls(true);
        EXPECT_EQ(core->Present(), prOk);
        EXPECT_EQ(core->Clear(D3DCLEAR_TARGET, 0, 0, nullptr), 0);
        core->BlitFast(0, 0, src.Get(), 0, nullptr);
        core->BlitFast(0, 0, src.Get(), 1, nullptr);
        // Success values alone would not show that nothing was drawn; the empty record does.
        EXPECT_TRUE(vxtest::Calls().empty());

        // The next resize brings the back buffer back.
        ASSERT_TRUE(core->ResizeWindowed(0, 0));
        EXPECT_TRUE(core->Main.BackBuffer);
        vxtest::ClearCalls();
        EXPECT_EQ(core->Present(), prOk);
        // A windowed core with a clipper presents by Blt, whatever the vertical sync setting.
        EXPECT_EQ(CountCalls("Blt"), 1);
    }
}

// ---- Drawing calls ---------------------------------------------------------------------------

TEST_F(CoreMachine, SetTextureReachesTheDeviceOnlyWith3D) {
    ASSERT_TRUE(core->Init(wnd));
    vxtest::RecordCalls(true);
    core->SetTexture(core->Main.BackBuffer.Get());
    core->SetTexture(core->Main.BackBuffer.Get()); // no caching: every call reaches the device
    core->SetTexture(nullptr);
    EXPECT_EQ(CountCalls("SetTexture"), 3);

    // Index 0 turns Direct3D off at the next Init. SetTexture then has no device to reach and
    // returns in silence.
    core->Settings.DeviceIndex = 0;
    ASSERT_TRUE(core->Init(wnd));
    vxtest::ClearCalls();
    core->SetTexture(nullptr);
    EXPECT_TRUE(vxtest::Calls().empty());
    EXPECT_TRUE(vxtest::MessageBoxes().empty());
}

TEST_F(CoreMachine, ClearIn3DGoesToTheDevice) {
    ASSERT_TRUE(core->Init(wnd));
    vxtest::RecordCalls(true);
    EXPECT_EQ(core->Clear(D3DCLEAR_TARGET, 0x00102030, 0, nullptr), 0);
    const auto clears = vxtest::CallsOf("Clear");
    ASSERT_EQ(clears.size(), 1u);
    EXPECT_EQ(clears[0].flags, DWORD(D3DCLEAR_TARGET));
    // For a recorded Clear, extra is the number of rectangles and value the depth.
    EXPECT_EQ(clears[0].extra, 0u); // no rectangles: the whole target
    EXPECT_EQ(clears[0].value, 1.0f); // a depth buffer, where there is one, is cleared to the far plane
    EXPECT_EQ(CountCalls("Blt"), 0);
}

// Without Direct3D, Clear fills each rectangle with a Blt of its own. A lost surface ends the loop
// at once and is handed to the caller, so the second run stops after 1 of the 3 fills.
TEST_F(CoreMachine, LostFillEndsThe2DClear) {
    core->Settings.DeviceIndex = 0;
    ASSERT_TRUE(core->Init(wnd));
    D3DRECT rects[3] = {{0, 0, 4, 4}, {10, 10, 14, 14}, {20, 20, 24, 24}};
    vxtest::RecordCalls(true);
    EXPECT_EQ(core->Clear(0, 5, 3, rects), 0);
    EXPECT_EQ(CountCalls("Blt"), 3);
    vxtest::LoseSurfaces();
    vxtest::ClearCalls();
    EXPECT_EQ(core->Clear(0, 5, 3, rects), DDERR_SURFACELOST);
    EXPECT_EQ(CountCalls("Blt"), 1);
    // Other fill failures are ignored.
    ASSERT_EQ(core->RestoreSurfaces(), prRestored);
    vxtest::InjectFault("Blt", DDERR_INVALIDRECT, 1);
    // The first fill fails with an invalid rectangle, and Clear goes on and still returns 0.
    EXPECT_EQ(core->Clear(0, 5, 3, rects), 0);
}

// The checks end the program with a message, so they are run through EXPECT_EXIT, which executes
// the statement in a child process. Exits and boxes there leave this process and its records
// untouched, and the test can carry on with the same core.
TEST_F(CoreMachine, DrawPrimitiveUPPreconditions) {
    TSpriteVertex quad[4]{};
    WORD indices[12]{};
    // The core is passed in and the vertex type and counts are fixed, so that the cases below
    // differ in the pointers and the index count alone.
    const auto draw = [&](TDXCore& c, void* v, WORD* i, int32_t indexCount) {
        return c.DrawPrimitiveUP(v, i, D3DPT_TRIANGLESTRIP, SpriteVertexFVF, 28, 4, 2, indexCount);
    };
    // The headless host echoes each box to standard error, where the death test can read it.
    EXPECT_EXIT(draw(*core, quad, nullptr, 0), testing::ExitedWithCode(CheckFailedExitCode),
                "Assertion failed: DrawPrimitiveUP: Device not created");
    ASSERT_TRUE(core->Init(wnd));
    ASSERT_TRUE(core->Device);
    // Direct3D 7 accepts drawing calls between BeginScene and EndScene only.
    ASSERT_EQ(core->Device->BeginScene(), 0);
    vxtest::RecordCalls(true);
    EXPECT_EQ(draw(*core, quad, nullptr, 0), 0); // no indices needed without an index count
    EXPECT_EQ(draw(*core, quad, indices, 12), 0);
    // The index count chooses the call: 0 gives DrawPrimitive, 12 gives DrawIndexedPrimitive. That
    // is also why a null index pointer is accepted with 0 and refused with 12.
    ASSERT_EQ(vxtest::CallsOf("DrawPrimitive").size(), 1u);
    EXPECT_EQ(vxtest::CallsOf("DrawPrimitive")[0].flags, uint32_t(D3DPT_TRIANGLESTRIP));
    ASSERT_EQ(vxtest::CallsOf("DrawIndexedPrimitive").size(), 1u);
    EXPECT_EQ(vxtest::CallsOf("DrawIndexedPrimitive")[0].extra, 12u);
    EXPECT_EXIT(draw(*core, nullptr, nullptr, 0), testing::ExitedWithCode(CheckFailedExitCode),
                "Assertion failed: DrawPrimitiveUP: Invalid vertex pointer");
    EXPECT_EXIT(draw(*core, quad, nullptr, 12), testing::ExitedWithCode(CheckFailedExitCode),
                "Assertion failed: DrawPrimitiveUP: Invalid index pointer");
    // The boxes of the failed checks were shown in the child processes, so this process has none.
    EXPECT_TRUE(vxtest::MessageBoxes().empty());
}
