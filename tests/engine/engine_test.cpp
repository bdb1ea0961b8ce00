// The engine on the machine's own DirectDraw and registry (the stand-in on Linux, the real ones on
// Windows): sprite quads, blend presets and default render states read back from the device, the
// settings store's first and later runs and its damaged values, and the frame cycle of a plain
// windowed device.
#include "engine/Engine_DX.h"
#include "dx/DX7_Utils.h"
#include "support/winstuff_light.h"
#include "tests/TestWindows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace {

using vxt::PumpMessages;

// ---- Sprite quads ---------------------------------------------------------------------------------

struct Corner {
    // Corners are listed in the quad's vertex order: top-left, top-right, bottom-left,
    // bottom-right when nothing is rotated.
    float x, y;
};

::testing::AssertionResult CornersAre(const TSpriteVertex* q, const Corner (&expected)[4], float tolerance) {
    // The comparison is strict, so a tolerance of 0 asks for exactly equal coordinates. The first
    // vertex that is off ends the check and is the one reported.
    for (int i = 0; i < 4; ++i)
        if (std::fabs(q[i].X - expected[i].x) > tolerance || std::fabs(q[i].Y - expected[i].y) > tolerance)
            return ::testing::AssertionFailure()
                   << "vertex " << i << " at (" << q[i].X << ", " << q[i].Y << "), expected ("
                   << expected[i].x << ", " << expected[i].y << ")";
    return ::testing::AssertionSuccess();
}

// The position is the top-left corner and the last two arguments are half sizes: x runs from 10 -
// 0.5 = 9.5 to 10 + 2 * 70 - 0.5 = 149.5. Direct3D 7 puts pixel centres on whole coordinates, so
// the half pixel lines texels up with pixels.
TEST(SpriteQuad, UnrotatedCoversTheSizeShiftedHalfAPixel) {
    TSpriteVertex q[4];
    MakeSpriteQuad(q, 10.0f, 20.0f, 0.0f, 70.0f, 70.0f);
    // Exact comparison works here because the sine and cosine of 0 are exact and the expected
    // halves are exact as floats.
    EXPECT_TRUE(CornersAre(q, {{9.5f, 19.5f}, {149.5f, 19.5f}, {9.5f, 159.5f}, {149.5f, 159.5f}}, 0.0f));
    const float uv[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(q[i].U, uv[i][0]) << i;
        EXPECT_EQ(q[i].V, uv[i][1]) << i;
        EXPECT_EQ(q[i].Z, 1.0f);
        EXPECT_EQ(q[i].RHW, 1.0f);
        EXPECT_EQ(q[i].Color, 0xFFFFFFFFu);
    }
}

// The angle is pi / 2 rounded to float, so its cosine is not quite 0 and the corners need a small
// tolerance.
TEST(SpriteQuad, QuarterTurnRotatesTheCornersAboutTheCentre) {
    TSpriteVertex q[4];
    MakeSpriteQuad(q, 10.0f, 20.0f, float(std::numbers::pi / 2), 70.0f, 70.0f);
    // Top-left goes to top-right, top-right to bottom-right, ...: the same four positions.
    EXPECT_TRUE(CornersAre(q, {{149.5f, 19.5f}, {149.5f, 159.5f}, {9.5f, 19.5f}, {9.5f, 159.5f}}, 1e-4f));
    // Unequal halves: the rotated unit square stretched, not a rigidly turned rectangle.
    MakeSpriteQuad(q, 0.0f, 0.0f, float(std::numbers::pi / 2), 20.0f, 10.0f);
    // Traced for the first vertex: the centre is (20, 10), the unit corner (-1, -1) turns to (1,
    // -1), and scaling by 20 and 10 gives (40, 0), or (39.5, -0.5) after the shift. Turning the
    // rectangle rigidly would give (29.5, -10.5) instead.
    EXPECT_TRUE(CornersAre(q, {{39.5f, -0.5f}, {39.5f, 19.5f}, {-0.5f, -0.5f}, {-0.5f, 19.5f}}, 1e-4f));
}

// ---- An engine on a window ------------------------------------------------------------------------

const char* const TestRoot = "Software\\Kestrovane\\VelluxTests\\";

// The root must end in a backslash, since the key name is appended directly. The result is ignored
// because the key is often not there yet. Only the last key of the path goes; its parents stay.
void DeleteEngineKey(const std::string& root) {
    RegDeleteKeyA(HKEY_CURRENT_USER, (root + EngineRegistryKey).c_str());
}

// Gives each test a fresh window but no engine: a test brings one up through StartWindowed, or
// builds its own when it needs other settings before Init.
class EngineWindow : public testing::Test {
  protected:
    // A fatal failure here skips the test body but not TearDown, which is why TearDown checks the
    // window handle before destroying it.
    void SetUp() override {
        wnd = vxt::OpenPopup("VxEngineTest", "engine", 40, 30, 320, 240);
        ASSERT_NE(wnd, nullptr);
        PumpMessages();
    }
    // The engine goes first because it was brought up on this window. The last pump handles the
    // messages that destroying the window leaves behind, so they do not reach the next test.
    void TearDown() override {
        engine.reset();
        if (wnd) DestroyWindow(wnd);
        PumpMessages();
    }
    // An engine with an empty root (probes, stores nothing), brought up windowed on the window.
    void StartWindowed(uint8_t deviceIndex = 3) {
        // On a second call in the same test the new engine is constructed before the assignment
        // destroys the old one, so both exist for a moment.
        engine = std::make_unique<TEngineDX>("");
        ASSERT_TRUE(engine->Ready);
        engine->Settings.Windowed = true;
        // A request, not a promise: Init may settle on another device, so tests that depend on the
        // kind of device read this setting back.
        engine->Settings.DeviceIndex = deviceIndex;
        engine->Settings.Mode = TVidMode{};
        // Copied at this point, so a test that wants a depth buffer must set the member before it
        // calls StartWindowed.
        engine->Settings.UseZBuffer = zbuffer;
        ASSERT_TRUE(engine->Init(wnd));
    }
    // The filler is not a value the tests expect, so a getter that fails without writing also
    // fails the caller's comparison. The output of state names the render state by number in the
    // failure text.
    DWORD RenderState(D3DRENDERSTATETYPE state) {
        DWORD v = 0xDEADBEEF;
        EXPECT_EQ(engine->Device->GetRenderState(state, &v), D3D_OK) << state;
        return v;
    }
    // Reads texture stage 0 only, the same stage the tests change.
    DWORD StageState(D3DTEXTURESTAGESTATETYPE state) {
        DWORD v = 0xDEADBEEF;
        EXPECT_EQ(engine->Device->GetTextureStageState(0, state, &v), D3D_OK) << state;
        return v;
    }

    HWND wnd = nullptr;
    // Null until the test creates one; TearDown resets it either way.
    std::unique_ptr<TEngineDX> engine;
    // The default comes from how the test run was set up; the depth buffer test overrides it.
    bool zbuffer = vxt::ZBufferRun();
};

TEST_F(EngineWindow, InitAppliesTheDefaultStates) {
    StartWindowed();
    ASSERT_TRUE(engine->Use3D);
    EXPECT_TRUE(engine->Initialized);
    // Move the states away, then let a resize put them back.
    engine->Device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_CCW);
    // Culling counter-clockwise, lighting on and wrapped addressing are also Direct3D 7's own
    // defaults, so finding them changed afterwards shows that the engine wrote its states again.
    engine->Device->SetRenderState(D3DRENDERSTATE_LIGHTING, TRUE);
    engine->Device->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
    // The size differs from the window's 320 x 240, so this is a real change of size.
    ASSERT_TRUE(engine->Resize(200, 100));
    EXPECT_EQ(RenderState(D3DRENDERSTATE_CULLMODE), DWORD(D3DCULL_NONE));
    // Clipping was not moved by the test, but Direct3D 7 starts with it on, so FALSE still has to
    // come from the engine. The same holds for ADDRESSV, whose default is wrap.
    EXPECT_EQ(RenderState(D3DRENDERSTATE_CLIPPING), DWORD(FALSE));
    EXPECT_EQ(RenderState(D3DRENDERSTATE_LIGHTING), DWORD(FALSE));
    EXPECT_EQ(RenderState(D3DRENDERSTATE_ZENABLE), DWORD(FALSE));
    EXPECT_EQ(StageState(D3DTSS_ADDRESSU), DWORD(D3DTADDRESS_CLAMP));
    EXPECT_EQ(StageState(D3DTSS_ADDRESSV), DWORD(D3DTADDRESS_CLAMP));
}

TEST_F(EngineWindow, FilterTableAndDitherRuleOnAHardwareDevice) {
    StartWindowed();
    if (engine->Settings.DeviceIndex < 2) GTEST_SKIP() << "no hardware Direct3D device here";
    struct Case {
        uint8_t filter;
        DWORD min, mag;
    } const cases[] = {
        {1, D3DTFN_LINEAR, D3DTFG_LINEAR},
        {2, D3DTFN_LINEAR, D3DTFG_LINEAR},
        {0, D3DTFN_LINEAR, D3DTFG_LINEAR}, // 0 leaves what the last one set
        {3, D3DTFN_ANISOTROPIC, D3DTFG_ANISOTROPIC},
    };
    // The order of the cases matters: they share one device, and the case with filter 0 expects
    // linear only because the case before it set linear.
    for (const Case& c : cases) {
        // The capability is overwritten so that the mapping from filter number to states is tested
        // whatever the real device reported.
        engine->Caps.BestFilter = c.filter;
        engine->ApplyRenderStates();
        EXPECT_EQ(StageState(D3DTSS_MINFILTER), c.min) << int(c.filter);
        EXPECT_EQ(StageState(D3DTSS_MAGFILTER), c.mag) << int(c.filter);
    }
    // Dithering only where the device dithers and the target has fewer than three bytes a pixel.
    struct DitherCase {
        bool dither;
        uint8_t bytes;
        DWORD expected;
    } const dithers[] = {{true, 4, FALSE}, {false, 2, FALSE}, {true, 2, TRUE}};
    // Both conditions are tried separately: 4 bytes fails the size rule even with dithering
    // available, 2 bytes fails without the capability, and only 2 bytes with the capability turns
    // dithering on.
    for (const DitherCase& c : dithers) {
        // Dithering is switched off before each case, so TRUE can only come from ApplyRenderStates
        // and the result of one case cannot leak into the next.
        engine->Device->SetRenderState(D3DRENDERSTATE_DITHERENABLE, FALSE);
        engine->Caps.Dither = c.dither;
        // Takes the first uncompressed format of the wanted pixel size, starting after entry 0.
        // Only the engine's record of the format changes, not the real back buffer, which is
        // enough for the rule under test.
        for (uint8_t f = 1; f < PixelFormatCount; ++f)
            if (PixelFormats[f].BytesPerPixel == c.bytes && !PixelFormats[f].Compressed) {
                engine->BackBufferFormat = f;
                break;
            }
        engine->ApplyRenderStates();
        EXPECT_EQ(RenderState(D3DRENDERSTATE_DITHERENABLE), c.expected) << c.dither << " " << int(c.bytes);
    }
}

TEST_F(EngineWindow, FiltersAndDitherOnlyOnAHardwareDevice) {
    // Index 1 stands for the side that must be left alone, 2 and 3 for the side that gets filters
    // and dithering.
    for (uint8_t device : {uint8_t(1), uint8_t(2), uint8_t(3)}) {
        SCOPED_TRACE(int(device));
        StartWindowed(device);
        // When Init fell back to another index, the expectations below would be worked out for the
        // wrong device.
        if (engine->Settings.DeviceIndex != device) continue; // this machine has no such device
        // Point filtering and no dithering are the opposite of what the capabilities below ask
        // for. If they survive ApplyRenderStates, it wrote nothing; if they change, it applied its
        // rule.
        engine->Device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_POINT);
        engine->Device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_POINT);
        engine->Device->SetRenderState(D3DRENDERSTATE_DITHERENABLE, FALSE);
        engine->Caps.BestFilter = 1;
        engine->Caps.Dither = true;
        engine->BackBufferFormat = 4; // R5G6B5: dithered where the device is a hardware one
        engine->ApplyRenderStates();
        const bool hardware = device > 1;
        EXPECT_EQ(StageState(D3DTSS_MINFILTER), DWORD(hardware ? D3DTFN_LINEAR : D3DTFN_POINT));
        EXPECT_EQ(StageState(D3DTSS_MAGFILTER), DWORD(hardware ? D3DTFG_LINEAR : D3DTFG_POINT));
        EXPECT_EQ(RenderState(D3DRENDERSTATE_DITHERENABLE), DWORD(hardware ? TRUE : FALSE));
    }
}

TEST_F(EngineWindow, BlendPresetsSetTheirStates) {
    StartWindowed();
    ASSERT_TRUE(engine->Use3D);
    // One row per preset: the two blend factors and whether colour keying is on. Preset 4, for
    // example, adds source * destination twice, which doubles the product, while preset 2 simply
    // adds the two colours.
    struct Case {
        uint8_t preset;
        DWORD src, dest, colorKey;
    } const cases[] = {
        {1, D3DBLEND_ONE, D3DBLEND_ZERO, TRUE},        {2, D3DBLEND_ONE, D3DBLEND_ONE, FALSE},
        {3, D3DBLEND_DESTCOLOR, D3DBLEND_ZERO, FALSE}, {4, D3DBLEND_DESTCOLOR, D3DBLEND_SRCCOLOR, FALSE},
        {5, D3DBLEND_DESTCOLOR, D3DBLEND_ONE, FALSE},  {6, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, FALSE},
        {7, D3DBLEND_SRCCOLOR, D3DBLEND_ONE, FALSE},   {8, D3DBLEND_SRCALPHA, D3DBLEND_ONE, FALSE},
    };
    // Preset 1 runs first and turns colour keying on, so the FALSE expected for preset 2 shows
    // that it is switched off again and not just left at its default.
    for (const Case& c : cases) {
        // Blending is turned off before each preset, so the TRUE read back must come from SetBlend
        // itself.
        engine->Device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, FALSE);
        engine->SetBlend(c.preset);
        EXPECT_EQ(RenderState(D3DRENDERSTATE_ALPHABLENDENABLE), DWORD(TRUE)) << int(c.preset);
        EXPECT_EQ(RenderState(D3DRENDERSTATE_SRCBLEND), c.src) << int(c.preset);
        EXPECT_EQ(RenderState(D3DRENDERSTATE_DESTBLEND), c.dest) << int(c.preset);
        EXPECT_EQ(RenderState(D3DRENDERSTATE_COLORKEYENABLE), c.colorKey) << int(c.preset);
    }
    // Preset 0 turns blending off and leaves colour keying as preset 1 left it.
    engine->SetBlend(1);
    // The loop ended on preset 8, whose source factor is SRCALPHA. Preset 1 has just changed that
    // to ONE, so the checks below can tell states left by preset 1 from older ones.
    engine->SetBlend(0);
    EXPECT_EQ(RenderState(D3DRENDERSTATE_ALPHABLENDENABLE), DWORD(FALSE));
    EXPECT_EQ(RenderState(D3DRENDERSTATE_COLORKEYENABLE), DWORD(TRUE));
    EXPECT_EQ(RenderState(D3DRENDERSTATE_SRCBLEND), DWORD(D3DBLEND_ONE));
}

// A quad drawing hook that keeps what it was given.
struct QuadCatcher {
    // A copy and not a pointer, so the test can examine the vertices after DrawSprite has
    // returned.
    TSpriteVertex quad[4]{};
    int calls = 0;
    // Must match the signature of the quad hook. The success code matters too, because the test
    // expects DrawSprite to report D3D_OK while this hook stands in for the device call.
    HRESULT Draw(TSpriteVertex* v) {
        std::memcpy(quad, v, sizeof(quad));
        ++calls;
        return D3D_OK;
    }
};

TEST_F(EngineWindow, DrawSpriteHandsItsQuadToTheHook) {
    StartWindowed();
    // Hooks compare by function and object, so this shows that Init bound the engine's own
    // DrawQuad before the test replaces it.
    EXPECT_EQ(engine->OnDrawQuad, TDrawQuadHook::Bind<&TEngineDX::DrawQuad>(engine.get()));
    QuadCatcher catcher;
    engine->OnDrawQuad = TDrawQuadHook::Bind<&QuadCatcher::Draw>(&catcher);
    // Full size here, not half sizes: 140 gives halves of 70 and therefore the same corners as the
    // unrotated quad test.
    const int32_t size[2] = {140, 140};
    // Left, top, right and bottom in texture coordinates. The left and right values become U, the
    // top and bottom values V, as the table below spells out.
    const float part[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    EXPECT_EQ(engine->DrawSprite(size, part, 10.0f, 20.0f, 0.0f), D3D_OK);
    EXPECT_TRUE(
        CornersAre(catcher.quad, {{9.5f, 19.5f}, {149.5f, 19.5f}, {9.5f, 159.5f}, {149.5f, 159.5f}}, 0.0f));
    const float uv[4][2] = {{0.25f, 0.5f}, {0.75f, 0.5f}, {0.25f, 1.0f}, {0.75f, 1.0f}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(catcher.quad[i].U, uv[i][0]) << i;
        EXPECT_EQ(catcher.quad[i].V, uv[i][1]) << i;
    }
    // Without a part the whole texture again: the template is copied anew.
    EXPECT_EQ(engine->DrawSprite(size, nullptr, 10.0f, 20.0f, 0.0f), D3D_OK);
    // The call before left 0.75 in this U, so 1 shows that nothing of the earlier part carried
    // over.
    EXPECT_EQ(catcher.quad[1].U, 1.0f);
    EXPECT_EQ(catcher.quad[2].V, 1.0f);
    // Each DrawSprite call reaches the hook exactly once.
    EXPECT_EQ(catcher.calls, 2);
}

TEST_F(EngineWindow, DrawingWithoutADeviceFailsQuietly) {
    // Index 0 asks for no Direct3D device, leaving the engine to work through DirectDraw alone.
    StartWindowed(0);
    EXPECT_FALSE(engine->Use3D);
    const int32_t size[2] = {16, 16};
    // Reaching DrawPrimitiveUP's check would end the process here.
    EXPECT_NE(engine->DrawSprite(size, nullptr, 0.0f, 0.0f, 0.0f), D3D_OK);
    // These two calls are tested only by returning: neither may touch the device that is not
    // there.
    engine->SetBlend(7);
    engine->BindTexture(nullptr, 1);
    // A 2D frame still runs: clear, present, outcome 0.
    EXPECT_TRUE(engine->BeginFrame(true, true));
    EXPECT_EQ(engine->EndFrame(false), prOk);
}

TEST_F(EngineWindow, FrameCycleOfAWorkingDevice) {
    StartWindowed();
    EXPECT_TRUE(engine->BeginFrame(true, false));
    EXPECT_EQ(engine->EndFrame(false), prOk);
    // The outcome returned by EndFrame is also kept in the engine.
    EXPECT_EQ(engine->FrameState, prOk);
    // A skipped scene presents without ending the scene: it is still open and must be ended here.
    EXPECT_TRUE(engine->BeginFrame(true, false));
    EXPECT_EQ(engine->EndFrame(true), prOk);
    EXPECT_EQ(engine->FrameTime, 0.0f);
    // Direct3D 7 reports an error when EndScene is called with no scene open, so success here
    // proves that the skipped frame left it open.
    EXPECT_EQ(engine->Device->EndScene(), D3D_OK);
}

// With a depth buffer a frame may clear it too; the resized back buffer gets one of its own.
TEST_F(EngineWindow, FramesClearTheDepthBufferWhenThereIsOne) {
    // Has to come before StartWindowed, which copies it into the settings that Init uses.
    zbuffer = true;
    StartWindowed();
    if (!engine->Use3D) GTEST_SKIP() << "no Direct3D device here";
    ASSERT_TRUE(engine->Main.ZBuffer) << "no depth format offered?";
    // The first round checks the buffer made by Init for the 320 pixel wide window, the second the
    // one made after the resize to 200 x 100.
    for (int32_t width : {320, 200}) {
        if (width != 320) {
            ASSERT_TRUE(engine->Resize(width, 100));
        }
        // The width is read from the depth surface itself, so a buffer kept from before the resize
        // would show up as 320 in the second round.
        int32_t w = 0, h = 0;
        GetSurfaceSize(engine->Main.ZBuffer.Get(), w, h);
        EXPECT_EQ(w, width);
        EXPECT_TRUE(engine->BeginFrame(true, true)) << width;
        EXPECT_EQ(engine->EndFrame(false), prOk) << width;
        // Depth tests stay off in the engine's states: the sprites lie at depth 1.
        EXPECT_EQ(RenderState(D3DRENDERSTATE_ZENABLE), DWORD(FALSE)) << width;
    }
}

TEST_F(EngineWindow, FrameRateInTheTitleOnlyWhenWindowed) {
    // StartWindowed is not used because the rate display has to be chosen before Init, which
    // decides whether the rate hook is bound.
    engine = std::make_unique<TEngineDX>("");
    engine->Settings.Windowed = true;
    engine->Settings.FpsDisplay = 1;
    ASSERT_TRUE(engine->Init(wnd));
    EXPECT_EQ(engine->OnShowRate, TShowRateHook::Bind<&TEngineDX::ShowRateInTitle>(engine.get()));
    // The rate is set by hand and the hook called directly, so the test needs neither frames nor
    // time.
    engine->FrameRate = 57;
    engine->OnShowRate();
    char title[32] = {};
    GetWindowTextA(wnd, title, sizeof(title));
    EXPECT_STREQ(title, "57");
    EXPECT_EQ(engine->ShownRate, 57);
    // The title is written only when the rate shown changes.
    SetWindowTextA(wnd, "kept");
    // The rate is still 57, equal to ShownRate, so the hook must leave the marker text alone.
    // Moving to 58 below makes it write again.
    engine->OnShowRate();
    GetWindowTextA(wnd, title, sizeof(title));
    EXPECT_STREQ(title, "kept");
    engine->FrameRate = 58;
    engine->OnShowRate();
    GetWindowTextA(wnd, title, sizeof(title));
    EXPECT_STREQ(title, "58");
    engine->Settings.FpsDisplay = 0;
    // A second Init on the same engine must also clear a hook that an earlier one bound.
    ASSERT_TRUE(engine->Init(wnd));
    EXPECT_FALSE(engine->OnShowRate);
}

// ---- Settings store -------------------------------------------------------------------------------

class EngineRegistry : public testing::Test {
  protected:
    // The key is deleted before the test as well as after it, since a run that was broken off may
    // have left one behind.
    void SetUp() override { DeleteEngineKey(TestRoot); }
    void TearDown() override { DeleteEngineKey(TestRoot); }

    // Opens the key if it already exists, so several Set calls add their values to the same key.
    // The caller closes the handle.
    HKEY CreateKey() {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, (std::string(TestRoot) + EngineRegistryKey).c_str(), 0,
                                  nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        return key;
    }
    // Type and length are passed through unchecked, which lets a test store a value whose length
    // does not fit its type.
    void SetRaw(const char* name, DWORD type, const void* data, size_t size) {
        HKEY key = CreateKey();
        EXPECT_EQ(RegSetValueExA(key, name, 0, type, static_cast<const BYTE*>(data), DWORD(size)),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }
    void SetCount(int32_t count) { SetRaw("ModeCount", REG_DWORD, &count, 4); }
    // The length includes the terminating zero, as REG_SZ data should. An empty name is therefore
    // still stored, as a single zero byte.
    void SetName(const std::string& name) { SetRaw("DevName", REG_SZ, name.c_str(), name.size() + 1); }
    void SetModes(const std::vector<TVidMode>& modes) {
        const TVidMode none{};
        // An empty vector may have a null data pointer, so a dummy record supplies a valid one.
        // With a length of 0 nothing is read from it, and the value exists but is empty.
        SetRaw("VidModes", REG_BINARY, modes.empty() ? &none : modes.data(), modes.size() * sizeof(TVidMode));
    }
    // What the store holds now; false when the key or a value is missing.
    bool Stored(std::string& name, int32_t& count, std::vector<TVidMode>& modes) {
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, (std::string(TestRoot) + EngineRegistryKey).c_str(), 0, KEY_READ,
                          &key) != ERROR_SUCCESS)
            return false;
        name = RegReadString(key, "DevName");
        // Passed in as the room available. A stored count longer than 4 bytes makes the query fail
        // instead of overrunning the integer.
        DWORD size = 4;
        bool ok = RegQueryValueExA(key, "ModeCount", nullptr, nullptr, reinterpret_cast<BYTE*>(&count),
                                   &size) == ERROR_SUCCESS;
        size = 0;
        // Without a buffer the query returns only the length, which sizes the vector for the
        // second query.
        ok = ok && RegQueryValueExA(key, "VidModes", nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS;
        modes.assign(size / sizeof(TVidMode), TVidMode{});
        ok = ok && RegQueryValueExA(key, "VidModes", nullptr, nullptr, reinterpret_cast<BYTE*>(modes.data()),
                                    &size) == ERROR_SUCCESS;
        RegCloseKey(key);
        return ok;
    }
};

TEST_F(EngineRegistry, FirstRunProbesAndStoresSecondRunReads) {
    std::string name;
    int32_t count = -1;
    std::vector<TVidMode> modes;
    std::vector<TVidMode> probed;
    {
        // Lives in its own block so that it is destroyed before the second engine is constructed.
        TEngineDX first(TestRoot);
        // The probe brought the device up on the desktop window, with a 256 x 256 back buffer.
        EXPECT_EQ(first.LastWnd, GetDesktopWindow());
        int32_t w = 0, h = 0;
        ASSERT_TRUE(first.Main.BackBuffer);
        GetSurfaceSize(first.Main.BackBuffer.Get(), w, h);
        EXPECT_EQ(w, 256);
        EXPECT_EQ(h, 256);
        EXPECT_FALSE(first.Caps.Description.empty());
        // The first engine still exists at this point, so the values must have been stored by its
        // constructor and not on destruction.
        ASSERT_TRUE(Stored(name, count, modes));
        EXPECT_EQ(name, first.Caps.Description);
        EXPECT_EQ(count, first.Caps.NumModes);
        // The mode array has more room than is used; only its first NumModes entries count.
        probed.assign(first.Caps.Modes.begin(), first.Caps.Modes.begin() + first.Caps.NumModes);
        EXPECT_EQ(modes, probed);
        EXPECT_EQ(first.Settings.Mode, TVidMode{});
    }
    TEngineDX second(TestRoot);
    // LastWnd is set when a device is brought up on a window, so null shows that the constructor
    // got by with the stored values.
    EXPECT_EQ(second.LastWnd, nullptr); // no probe
    EXPECT_EQ(second.Caps.Description, name);
    ASSERT_EQ(second.Caps.NumModes, count);
    EXPECT_EQ(std::vector<TVidMode>(second.Caps.Modes.begin(), second.Caps.Modes.begin() + count), probed);
    EXPECT_GT(second.Caps.VidMem, 0u); // the derived values are there without a probe
}

TEST_F(EngineRegistry, StoredValuesOfEveryShape) {
    const TVidMode a = MakeVidMode(640, 480, 16), b = MakeVidMode(800, 600, 32),
                   c = MakeVidMode(1024, 768, 32);
    struct Case {
        const char* what;
        std::string name;
        std::vector<uint8_t> count; // raw bytes of "ModeCount"; empty: not written
        std::vector<TVidMode> modes;
        // Whether the stored values must be rejected, making the constructor probe and store
        // afresh.
        bool probes;
        std::vector<TVidMode> loaded; // when it does not probe
    };
    // Copies the integer's bytes as they lie in memory. On the little-endian machines Windows runs
    // on, 2 becomes {2, 0, 0, 0}, the same layout as the counts written out by hand in the table.
    auto le = [](int32_t v) {
        std::vector<uint8_t> bytes(4);
        std::memcpy(bytes.data(), &v, 4);
        return bytes;
    };
    // The count decides the length: two of three stored records are used, and one record with a
    // count of 3 is filled up with zero records. A count outside 0 to 64 is rejected. Zero records
    // are thus accepted where the data ran out but not where they were actually stored.
    const Case cases[] = {
        {"as stored", "Display", le(2), {a, b}, false, {a, b}},
        {"longer list than the count", "Display", le(2), {a, b, c}, false, {a, b}},
        {"shorter list than the count", "Display", le(3), {a}, false, {a, {}, {}}},
        {"no list at all", "Display", le(2), {}, false, {{}, {}}},
        {"empty list", "Display", le(0), {}, false, {}},
        {"negative count", "Display", le(-1), {a}, true, {}},
        {"count above the list's room", "Display", le(65), {a}, true, {}},
        {"count near the 32-bit limit", "Display", le(0x7FFFFFFF), {a}, true, {}},
        {"count of more than four bytes", "Display", {2, 0, 0, 0, 0, 0, 0, 0}, {a, b}, true, {}},
        {"count of fewer than four bytes", "Display", {2, 0}, {a, b}, true, {}},
        {"count of one byte", "Display", {0xFF}, {a, b}, true, {}},
        {"no count", "Display", {}, {a}, true, {}},
        {"empty name", "", le(1), {a}, true, {}},
        {"name longer than the read buffer", std::string(300, 'x'), le(1), {a}, true, {}},
        // Records no display mode can have are damage too; a sound record the device may lack is not.
        {"a 24-bit record", "Display", le(2), {a, MakeVidMode(1024, 768, 24)}, false, {a, MakeVidMode(1024, 768, 24)}},
        {"a width of 0", "Display", le(2), {a, MakeVidMode(0, 600, 32)}, true, {}},
        {"a height of 0", "Display", le(1), {MakeVidMode(800, 0, 32)}, true, {}},
        {"smaller than 640 x 480", "Display", le(1), {MakeVidMode(512, 384, 16)}, true, {}},
        {"0 bits per pixel", "Display", le(1), {MakeVidMode(800, 600, 0)}, true, {}},
        {"8 bits per pixel", "Display", le(1), {MakeVidMode(800, 600, 8)}, true, {}},
        {"64 bits per pixel", "Display", le(1), {MakeVidMode(800, 600, 64)}, true, {}},
        {"a memory count not its size's", "Display", le(1), {TVidMode{800, 600, 32, 1}}, true, {}},
        {"too large for the memory count", "Display", le(1), {MakeVidMode(65535, 65535, 32)}, true, {}},
        {"a zero record within the list", "Display", le(2), {a, {}}, true, {}},
        {"a record cut short", "Display", le(2), {a, b}, true, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Each case starts without a key, so values stored by the previous case's probe cannot
        // stand in for one that this case leaves out.
        DeleteEngineKey(TestRoot);
        SetName(k.name);
        if (!k.count.empty()) SetRaw("ModeCount", REG_DWORD, k.count.data(), k.count.size());
        // Two cases are recognised by their text because the table cannot express them. Renaming
        // them there means changing the names here as well. The conversion to string compares
        // contents, not pointers.
        if (k.what == std::string("a record cut short")) {
            SetRaw("VidModes", REG_BINARY, k.modes.data(), 12); // the second record's size only
        } else if (k.what != std::string("no list at all")) {
            // The "empty list" case also comes through here and stores a value of length 0, unlike
            // "no list at all", where the value is missing.
            SetModes(k.modes);
        }
        TEngineDX engine(TestRoot);
        if (!k.probes) {
            EXPECT_EQ(engine.LastWnd, nullptr);
            EXPECT_EQ(engine.Caps.Description, k.name);
            // Fatal on a mismatch, because the count bounds the range copied just below.
            ASSERT_EQ(engine.Caps.NumModes, int32_t(k.loaded.size()));
            EXPECT_EQ(std::vector<TVidMode>(engine.Caps.Modes.begin(),
                                            engine.Caps.Modes.begin() + engine.Caps.NumModes),
                      k.loaded);
            continue;
        }
        // Damaged: the probe ran and all three values were written anew.
        EXPECT_EQ(engine.LastWnd, GetDesktopWindow());
        std::string name;
        // An impossible count, so a value that was never read cannot pass for a stored one.
        int32_t count = -1;
        std::vector<TVidMode> modes;
        // Read back from the registry and not from the engine, so the damaged values are known to
        // have been replaced there too.
        ASSERT_TRUE(Stored(name, count, modes));
        EXPECT_EQ(name, engine.Caps.Description);
        EXPECT_EQ(count, engine.Caps.NumModes);
        EXPECT_GE(count, 0);
        EXPECT_LE(count, 64);
        // The rewritten list holds exactly as many records as the count says, with no remains of a
        // longer damaged one.
        EXPECT_EQ(modes.size(), size_t(count));
    }
}

} // namespace
