// The text buffer on the stand-in's machines: GDI fonts alive, a software device, a failing atlas
// surface, invalid ids, blitted text in the back buffer, and the atlas of a pinned font against a
// stored image.
#include "platform/testing/Testing.h"
#include "tests/text/TextTestUtil.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

using vxt::Recorder;

const std::string kDejaVuBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// Each test starts with a window and an engine initialised on it; a text buffer exists once
// Buffer() has run. The buffer is built on a raw pointer to the engine, so teardown drops the
// buffer first, then the engine, then the window. The declaration order of the members gives the
// same buffer-before-engine order on automatic destruction.
class TextMachine : public testing::Test {
  protected:
    void SetUp() override { Start(vxtest::MachineProfile{}); }
    // May run a second time within a test: SetUp has already started the default machine, so
    // whatever stands on it is taken down before Reset installs the new profile. A failed ASSERT
    // in here returns from this function only, so a caller that goes on to use the engine has to
    // check HasFatalFailure().
    void Start(const vxtest::MachineProfile& profile) {
        buffer.reset();
        engine.reset();
        if (wnd)
            DestroyWindow(wnd);
        vxtest::Reset(profile);
        vxtest::SetInstantSleep(true);
        wnd = vxt::OpenPopup("VxTextMachine", "text", 0, 0, 320, 240);
        ASSERT_NE(wnd, nullptr);
        vxtest::SetWindowActive(wnd, true);
        vxt::PumpMessages();
        engine = std::make_unique<TEngineDX>("");
        ASSERT_TRUE(engine->Ready);
        engine->Settings.Windowed = true;
        engine->Settings.Mode = TVidMode{};
        ASSERT_TRUE(engine->Init(wnd));
    }
    void TearDown() override {
        buffer.reset();
        engine.reset();
        if (wnd)
            DestroyWindow(wnd);
        vxt::PumpMessages();
        // Counted after the buffer, the engine and the window are gone, so an object leaked by any
        // of them fails the test that leaked it.
        EXPECT_EQ(vxtest::LiveObjects(), 0);
        EXPECT_EQ(vxtest::LiveGdiObjects(), 0);
    }
    // The returned reference dies with the buffer, on the next call of this method as well as on
    // buffer.reset(). The new buffer is constructed before the assignment destroys the old one, so
    // for a moment both are alive.
    TTextBuffer& Buffer(int32_t capacity) {
        buffer = std::make_unique<TTextBuffer>(engine.get(), capacity);
        return *buffer;
    }
    // Needs Buffer() first, since it goes through the pointer unchecked. The result is the font's
    // id, which counts up from 0 and also indexes Fonts. Face, size and colour are fixed, so fonts
    // in a test differ only in alpha mode and in being textured.
    int32_t AddAppFont(bool textured, uint8_t alphaMode = amColorKey) {
        return buffer->AddFont("MS Sans Serif", vxt::AppChars(), 6, 9, 0x80CAFF, alphaMode, textured);
    }

    HWND wnd = nullptr;
    std::unique_ptr<TEngineDX> engine;
    std::unique_ptr<TTextBuffer> buffer;
};

TEST_F(TextMachine, ExactlyOneLiveGdiFontAndNoneAfterTheBuffer) {
    // Taken with the engine already running, so the last check compares against what the machine
    // held before the buffer and not against an assumed zero.
    const int before = vxtest::LiveGdiObjects();
    EXPECT_EQ(vxtest::LiveGdiFonts(), 0);
    TTextBuffer& b = Buffer(4);
    EXPECT_EQ(vxtest::LiveGdiFonts(), 0); // none until the first font
    ASSERT_EQ(AddAppFont(true), 0);
    EXPECT_EQ(vxtest::LiveGdiFonts(), 1);
    ASSERT_EQ(AddAppFont(false, amAlphaChannel), 1);
    ASSERT_EQ(AddAppFont(true, amAlphaChannel), 2); // makes the alpha bitmap
    EXPECT_EQ(vxtest::LiveGdiFonts(), 1);
    // With three fonts to rebuild, the count still has to end at one: a GDI font made on the way
    // must be released again.
    b.RebuildFonts(true);
    EXPECT_EQ(vxtest::LiveGdiFonts(), 1);
    buffer.reset();
    EXPECT_EQ(vxtest::LiveGdiFonts(), 0);
    EXPECT_EQ(vxtest::LiveGdiObjects(), before); // the work and alpha bitmaps went with it
}

TEST_F(TextMachine, SoftwareDeviceGetsOpaqueOffscreenAtlases) {
    vxtest::MachineProfile software;
    software.halDevice = false;
    software.tnlHalDevice = false;
    Start(software);
    // Guards the checks below: on another device the refused Textured flag would prove nothing.
    ASSERT_EQ(engine->Settings.DeviceIndex, 1);
    TTextBuffer& b = Buffer(1);
    ASSERT_EQ(AddAppFont(true, amAlphaChannel), 0);
    const TFontLayout& f = b.Fonts[0];
    EXPECT_FALSE(f.Options.Textured); // asked for, but the device is not a hardware one
    EXPECT_EQ(f.Options.AlphaMode, amAlphaChannel);
    ASSERT_TRUE(f.Surface);
    EXPECT_EQ(GetSurfaceFormat(f.Surface.Get()), 4);
    EXPECT_TRUE(vxt::SurfaceCaps(f.Surface.Get()) & DDSCAPS_OFFSCREENPLAIN);
    EXPECT_FALSE(vxt::SurfaceCaps(f.Surface.Get()) & DDSCAPS_TEXTURE);
    DDCOLORKEY key{};
    EXPECT_NE(f.Surface->GetColorKey(DDCKEY_SRCBLT, &key), DD_OK); // opaque: no key either
    // The same request on the default machine makes this bitmap; here the font lost its textured
    // flag, so alpha mode alone must not create it.
    EXPECT_EQ(b.AlphaBitmap, nullptr);
    int32_t w = 0, h = 0;
    vxt::SurfaceSize(f.Surface.Get(), w, h);
    EXPECT_EQ(w, f.AtlasWidth); // no power of two off-screen
}

TEST_F(TextMachine, AFailingAtlasSurfaceMeasuresButDrawsNothingUntilARebuild) {
    TTextBuffer& b = Buffer(2);
    Recorder rec;
    rec.Attach(*engine);
    vxtest::ClearMessageBoxes();
    // The fault covers a single call. That is why it is injected again before the second font, and
    // why the later rebuild gets its surfaces.
    vxtest::InjectFault("CreateSurface", DDERR_OUTOFVIDEOMEMORY, 1);
    ASSERT_EQ(AddAppFont(true), 0);
    EXPECT_EQ(b.Count, 1); // still counted
    const TFontLayout& f = b.Fonts[0];
    EXPECT_FALSE(f.Surface);
    ASSERT_EQ(vxtest::MessageBoxes().size(), 1u);
    EXPECT_EQ(vxtest::MessageBoxes()[0].caption, "Error");
    // rfind with position 0 can match only at the start, so this tests a prefix and leaves the
    // rest of the message open.
    EXPECT_EQ(vxtest::MessageBoxes()[0].text.rfind("CreateSurface:", 0), 0u);
    SIZE m{};
    b.MeasureText(0, "60", 1.0f, m);
    // Glyph sizes and the character map are filled in even though the surface failed, so at scale
    // 1 the width is still the sum of the two advances.
    EXPECT_EQ(m.cx, f.GlyphSizes[f.CharMap.GlyphOf('6')].cx + f.GlyphSizes[f.CharMap.GlyphOf('0')].cx);
    EXPECT_GT(m.cy, 0);
    vxtest::RecordCalls(true);
    b.DrawText(0, "60", 10.0f, 10.0f, 1.0f, 1);
    EXPECT_TRUE(rec.binds.empty());
    EXPECT_TRUE(rec.quads.empty());
    EXPECT_TRUE(vxtest::CallsOf("BltFast").empty());
    // The blit path of a font without its surface touches nothing either.
    vxtest::InjectFault("CreateSurface", DDERR_OUTOFMEMORY, 1);
    ASSERT_EQ(AddAppFont(false), 1);
    ASSERT_FALSE(b.Fonts[1].Surface);
    b.DrawText(1, "60", 10.0f, 10.0f, 1.0f, 1);
    EXPECT_TRUE(vxtest::CallsOf("BltFast").empty());
    EXPECT_TRUE(rec.binds.empty());
    // A rebuild that gets its surfaces brings both back.
    b.RebuildFonts(false);
    ASSERT_TRUE(b.Fonts[0].Surface);
    ASSERT_TRUE(b.Fonts[1].Surface);
    b.DrawText(0, "60", 10.0f, 10.0f, 1.0f, 1);
    EXPECT_EQ(rec.binds.size(), 1u);
    // One bind serves the whole string, with one quad for each of its two characters.
    EXPECT_EQ(rec.quads.size(), 2u);
    b.DrawText(1, "60", 10.0f, 10.0f, 1.0f, 1);
    // One blit per character. Recording has been on since before the first draw, so this total
    // also shows that the textured draws made no blits.
    EXPECT_EQ(vxtest::CallsOf("BltFast").size(), 2u);
    // One box for each of the two failed surfaces; the rebuild added none.
    EXPECT_EQ(vxtest::MessageBoxes().size(), 2u);
}

TEST_F(TextMachine, AnInvalidIdFailsTheCheck) {
    TTextBuffer& b = Buffer(2);
    ASSERT_EQ(AddAppFont(true), 0);
    SIZE m{};
    // One font in a buffer of capacity 2: -1 lies below the range, 1 is within the capacity but
    // has no font yet, and 2 is past the capacity. The limit is therefore the number of fonts
    // added, not the room for them.
    for (int32_t id : {-1, 1, 2}) {
        SCOPED_TRACE(id);
        // The call runs in a child process that exits there, so the loop goes on and m stays
        // untouched here. Measuring reports the same "DrawText:" text as drawing.
        EXPECT_EXIT(b.MeasureText(id, "1", 1.0f, m), testing::ExitedWithCode(CheckFailedExitCode),
                    "Assertion failed: DrawText: FontID out of range");
        EXPECT_EXIT(b.DrawText(id, "1", 0.0f, 0.0f, 1.0f, 1), testing::ExitedWithCode(CheckFailedExitCode),
                    "Assertion failed: DrawText: FontID out of range");
    }
    b.MeasureText(0, "1", 1.0f, m); // the valid one passes
    EXPECT_GT(m.cx, 0);
}

// ---- The blit path in a 16-bit back buffer -------------------------------------------------------

class TextBlit : public TextMachine {
  protected:
    void SetUp() override {
        vxtest::MachineProfile p;
        p.desktopBpp = 16;
        Start(p);
        // Without this a failed Start would carry on into BackFormat() with an engine that may be
        // null.
        if (HasFatalFailure())
            return;
        ASSERT_EQ(BackFormat(), 4);
        Buffer(1);
        ASSERT_EQ(AddAppFont(false), 0);
        ASSERT_FALSE(buffer->Fonts[0].Options.Textured);
    }
    uint8_t BackFormat() { return GetSurfaceFormat(engine->Main.BackBuffer.Get()); }
    // Full blue in the 16-bit format. It differs from black (0), so the black background of a
    // blitted cell counts as ink in Ink().
    static constexpr uint16_t kBlue = 0x001F;
    // Fills the back buffer blue, draws, and returns its pixels.
    std::vector<uint16_t> Draw(const std::string& text, float x, float y, float scale, uint8_t blend) {
        // Refilled for each draw, so ink left by an earlier call cannot widen the next bounding
        // box.
        FillSurface(engine->Main.BackBuffer.Get(), kBlue);
        buffer->DrawText(0, text, x, y, scale, blend);
        return vxt::Pixels16(engine->Main.BackBuffer.Get(), w, h);
    }
    // Bounding box of the pixels that are not blue.
    RECT Ink(const std::vector<uint16_t>& px) const {
        // Starts inside out, so a picture without ink comes back with right and bottom at -1,
        // which the tests use as "nothing drawn". Otherwise right and bottom are exclusive. The
        // size comes from w and h, so Draw() must have run before.
        RECT r{w, h, -1, -1};
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                if (px[size_t(y) * size_t(w) + size_t(x)] != kBlue) {
                    r.left = std::min<LONG>(r.left, x);
                    r.top = std::min<LONG>(r.top, y);
                    r.right = std::max<LONG>(r.right, x + 1);
                    r.bottom = std::max<LONG>(r.bottom, y + 1);
                }
        return r;
    }
    // The cast keeps codes from 128 up from turning negative where char is signed.
    const TGlyphSize& G(char c) const {
        const TFontLayout& f = buffer->Fonts[0];
        return f.GlyphSizes[f.CharMap.GlyphOf(uint8_t(c))];
    }
    // Size of the back buffer, written by Draw() through Pixels16 and read by Ink().
    int32_t w = 0, h = 0;
};

TEST_F(TextBlit, PenRoundsHalvesToEven) {
    const RECT at10 = Ink(Draw("1", 10.0f, 20.0f, 1.0f, 1));
    ASSERT_GE(at10.right, 0);
    struct Case {
        float x, y;
        // Offsets are relative to the glyph drawn at (10, 20). For example 10.5 goes to 10 (dx 0)
        // and 11.5 to 12 (dx 2), while rounding halves up would give 11 and 12. Likewise 8.5 goes
        // to 8 (dx -2), and 20.51 is past the half and goes to 21 (dy 1).
        int32_t dx, dy;
    } const cases[] = {
        {10.5f, 20.0f, 0, 0}, {11.5f, 20.0f, 2, 0}, {11.49f, 20.0f, 1, 0}, {9.5f, 20.5f, 0, 0}, {8.5f, 19.5f, -2, 0},
        {10.0f, 21.5f, 0, 2}, {10.0f, 20.51f, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        const RECT r = Ink(Draw("1", c.x, c.y, 1.0f, 1));
        EXPECT_EQ(r.left, at10.left + c.dx);
        EXPECT_EQ(r.top, at10.top + c.dy);
        EXPECT_EQ(r.right - r.left, at10.right - at10.left);
    }
}

TEST_F(TextBlit, BlendPicksTheBlitMode) {
    const TFontLayout& f = buffer->Fonts[0];
    const RECT& cell = f.GlyphRects[f.CharMap.GlyphOf('1')];
    // 1: colour key, the black background stays out; the ink lies inside the cell.
    std::vector<uint16_t> keyed = Draw("1", 10.0f, 20.0f, 1.0f, 1);
    const RECT ink = Ink(keyed);
    EXPECT_GE(ink.left, 10);
    EXPECT_LE(ink.right, 10 + (cell.right - cell.left));
    int black = 0;
    for (uint16_t p : keyed)
        black += p == 0;
    EXPECT_EQ(black, 0);
    // 0: the whole cell, black background included.
    const RECT whole = Ink(Draw("1", 10.0f, 20.0f, 1.0f, 0));
    // With the background copied too, the ink box is the cell itself, so its left and top edges
    // show that the pen position is the cell's upper left corner.
    EXPECT_EQ(whole.left, 10);
    EXPECT_EQ(whole.top, 20);
    EXPECT_EQ(whole.right, 10 + (cell.right - cell.left));
    EXPECT_EQ(whole.bottom, 20 + f.MaxHeight);
    // 2 and above: nothing.
    for (uint8_t blend : {2, 7, 255}) {
        const std::vector<uint16_t> px = Draw("1", 10.0f, 20.0f, 1.0f, blend);
        EXPECT_EQ(Ink(px).right, -1) << int(blend);
    }
}

TEST_F(TextBlit, ScaleMovesGlyphsApartButKeepsTheirSize) {
    const RECT one = Ink(Draw("1", 10.0f, 20.0f, 1.0f, 0));
    const RECT pair1 = Ink(Draw("1 1", 10.0f, 20.0f, 1.0f, 0));
    // Blend 0 makes the last cell visible to its full width, so the right edge is the last pen
    // position plus one cell. Scale multiplies the two advances before it, and the cell width is
    // added once, unscaled.
    const RECT pair2 = Ink(Draw("1 1", 10.0f, 20.0f, 2.0f, 0));
    const int32_t cellW = one.right - one.left;
    EXPECT_EQ(pair1.right, 10 + G('1').cx + G(' ').cx + cellW);
    EXPECT_EQ(pair2.right, 10 + 2 * (G('1').cx + G(' ').cx) + cellW);
    EXPECT_EQ(pair2.bottom - pair2.top, one.bottom - one.top); // not taller
}

// ---- The atlas of a pinned font against a stored image ------------------------------------------

// One character per pixel, the grey level of its green channel in sixteen steps ('.' = 0, then
// '1'..'9', 'a'..'f'); rows top to bottom.
std::string AsText(const std::vector<uint16_t>& px, int32_t w, int32_t h) {
    std::string s;
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            // Green sits in bits 5 to 10 and runs from 0 to 63; dropping two bits leaves 0 to 15.
            // White 0xFFFF gives 63, then 15, written 'f'; a green of 3 gives 0 and is written as
            // '.'.
            const int g = (px[size_t(y) * size_t(w) + size_t(x)] >> 5 & 63) >> 2;
            s += g == 0 ? '.' : "0123456789abcdef"[g];
        }
        s += '\n';
    }
    return s;
}

TEST_F(TextMachine, PinnedFontAtlasMatchesTheStoredImage) {
    // Has to come before AddFont, which draws the atlas.
    vxtest::PinFontFile(kDejaVuBold);
    TTextBuffer& b = Buffer(1);
    ASSERT_EQ(b.AddFont("MS Sans Serif", StringToCharSet(",-./0123456789"), 6, 9, 0xFFFFFF, amOpaque, false), 0);
    ASSERT_TRUE(b.Fonts[0].Surface);
    int32_t w = 0, h = 0;
    const std::vector<uint16_t> px = vxt::Pixels16(b.Fonts[0].Surface.Get(), w, h);
    ASSERT_EQ(px.size(), size_t(w) * size_t(h));
    ASSERT_GT(px.size(), 0u);
    const std::string image = AsText(px, w, h);
    const std::string stored = std::string(VX_TEXT_DATA_DIR) + "/digits_dejavu_bold_6x9.txt";
    // With the variable set, the run rewrites the reference and reports itself as skipped, since
    // nothing was compared.
    if (std::getenv("VX_UPDATE_IMAGES")) {
        std::ofstream(stored) << image;
        GTEST_SKIP() << "stored " << stored;
    }
    std::ifstream in(stored);
    ASSERT_TRUE(in) << stored;
    std::stringstream want;
    want << in.rdbuf();
    const std::string expected = want.str();
    // Equal lengths make the shared index below valid for both strings.
    ASSERT_EQ(image.size(), expected.size()) << image;
    // Ink and background must agree exactly; edge greys may move by up to three of sixteen steps.
    auto level = [](char c) { return c == '.' ? 0 : c <= '9' ? c - '0' : c - 'a' + 10; };
    int moved = 0;
    for (size_t i = 0; i < image.size(); ++i) {
        // Line ends must fall at the same index, so an atlas of equal length but another row width
        // fails here.
        if (image[i] == '\n' || expected[i] == '\n') {
            ASSERT_EQ(image[i], expected[i]) << image;
            continue;
        }
        const int a = level(image[i]), e = level(expected[i]);
        // Zero against non-zero fails even when the levels are only one step apart, as with 0 and
        // 1; the tolerance below is for pixels inked in both.
        ASSERT_EQ(a == 0, e == 0) << "pixel " << i << "\n" << image;
        EXPECT_LE(std::abs(a - e), 3) << "pixel " << i << "\n" << image;
        moved += a != e;
    }
    // Small shifts are tolerated one by one, but at most a tenth of the characters, line ends
    // included, may differ at all.
    EXPECT_LE(moved, int(image.size() / 10)) << image;
}

} // namespace
