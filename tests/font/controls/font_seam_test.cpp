// The stand-in's font seam: sizes read as GDI reads a LOGFONTA, faces found through fontconfig
// (and the DejaVu faces when it finds none), glyph coverage. Tests that look at pixels name the DejaVu Sans file, so fontconfig's choice on a
// machine does not change them.
#include "platform/font/Font.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

// Passing the file by name keeps fontconfig out of it, so metrics and pixels come from this font
// alone.
const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const std::string kDejaVuBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// Lets unique_ptr close a face through the seam's own function; it is not called for a null
// pointer.
struct Closer {
    void operator()(vx::font::Face* f) const { vx::font::CloseFace(f); }
};
using FacePtr = std::unique_ptr<vx::font::Face, Closer>;

// The defaults follow LOGFONTA: width 0 asks for the font's natural width, 400 is normal weight
// and character set 1 is the default one.
vx::font::Request Req(int32_t height, int32_t width = 0, int32_t weight = 400, uint8_t charSet = 1) {
    vx::font::Request r;
    r.faceName = "DejaVu Sans";
    r.height = height;
    r.width = width;
    r.weight = weight;
    r.charSet = charSet;
    return r;
}

FacePtr Open(const vx::font::Request& r, const std::string& file = kDejaVu) {
    FacePtr f(vx::font::OpenFace(r, file));
    EXPECT_NE(f, nullptr) << file;
    return f;
}

struct Canvas {
    int32_t w, h;
    std::vector<uint8_t> px;
    Canvas(int32_t width, int32_t height) : w(width), h(height), px(size_t(width) * size_t(height), 0) {}
    vx::font::CoverageTarget Target() {
        // The view points into px with one byte a pixel and a row length of w, so it is good only
        // while the canvas lives and px is not resized.
        return {vx::raster::View{px.data(), w, uint32_t(w), uint32_t(h), vx::raster::layouts::kAlpha8}};
    }
    uint8_t at(int32_t x, int32_t y) const { return px[size_t(y) * size_t(w) + size_t(x)]; }
    // Total coverage, used to compare how heavy two drawings are without looking at their shapes.
    long Ink() const {
        long s = 0;
        for (uint8_t v : px)
            s += v;
        return s;
    }
};

Canvas Draw(vx::font::Face* f, const std::string& text, int32_t w = 64, int32_t h = 32, int32_t x = 2, int32_t y = 2) {
    Canvas c(w, h);
    vx::font::DrawText(f, c.Target(), x, y, text.data(), int32_t(text.size()));
    return c;
}

TEST(FontSeam, PositiveHeightIsTheCellNegativeTheCharacterHeight) {
    // With h = 16, a request for 16 gives a cell 16 high, ascent and descent together. A request
    // for -16 makes the cell less its internal leading 16, so the cell itself is taller.
    for (int32_t h : {6, 9, 12, 13, 16, 24, 40}) {
        SCOPED_TRACE(h);
        FacePtr cell = Open(Req(h));
        const vx::font::Metrics& m = vx::font::FaceMetrics(cell.get());
        EXPECT_EQ(m.height, h);
        EXPECT_EQ(m.ascent + m.descent, m.height);
        EXPECT_GT(m.ascent, m.descent);
        EXPECT_GT(m.internalLeading, 0); // DejaVu's cell is taller than its em

        FacePtr chr = Open(Req(-h));
        const vx::font::Metrics& n = vx::font::FaceMetrics(chr.get());
        EXPECT_EQ(n.height - n.internalLeading, h);
        EXPECT_GT(n.height, h);
    }
}

TEST(FontSeam, WidthIsTheAverageCharacterWidth) {
    FacePtr natural = Open(Req(20));
    const int32_t own = vx::font::FaceMetrics(natural.get()).avgCharWidth;
    EXPECT_GT(own, 5);
    EXPECT_LT(own, 20);
    const std::string text = "Windowed 1024";
    const int32_t ownWidth = vx::font::TextWidth(natural.get(), text.data(), int32_t(text.size()));
    // Half and double the natural width squeeze and stretch the face while the height is held at
    // 20.
    for (int32_t w : {own / 2, own * 2}) {
        SCOPED_TRACE(w);
        FacePtr f = Open(Req(20, w));
        EXPECT_EQ(vx::font::FaceMetrics(f.get()).avgCharWidth, w);
        EXPECT_EQ(vx::font::FaceMetrics(f.get()).height, 20); // the height stays
        const int32_t width = vx::font::TextWidth(f.get(), text.data(), int32_t(text.size()));
        // The text should scale with the average width: if own were 10 and the text 120 wide, w =
        // 20 would expect 240, give or take 50. The margin allows for advances being rounded to
        // whole pixels glyph by glyph.
        const double expected = double(ownWidth) * w / own;
        EXPECT_NEAR(width, expected, expected * 0.2 + 2);
    }
}

TEST(FontSeam, AdvancesSumToTheTextWidth) {
    FacePtr f = Open(Req(16));
    const std::string text = "VSync on, 60 fps/1.0-";
    // The sum matches only because the width has no kerning between pairs. The cast to uint8_t
    // matters for bytes above 0x7F, which would be negative where char is signed.
    int32_t sum = 0;
    for (char c : text)
        sum += vx::font::Advance(f.get(), uint8_t(c));
    EXPECT_EQ(vx::font::TextWidth(f.get(), text.data(), int32_t(text.size())), sum);
    EXPECT_GT(vx::font::Advance(f.get(), 'W'), vx::font::Advance(f.get(), 'i'));
    EXPECT_GT(vx::font::Advance(f.get(), ' '), 0);
}

TEST(FontSeam, GlyphsAreCoverageWithinTheCellAtThePen) {
    FacePtr f = Open(Req(16));
    const vx::font::Metrics& m = vx::font::FaceMetrics(f.get());
    Canvas c = Draw(f.get(), "H", 32, 32, 5, 7);
    // The limits start outside the 32-pixel canvas, so the first inked pixel sets all four. On a
    // blank canvas the four position checks would pass; the count of full pixels is what catches
    // that.
    int32_t minX = 99, maxX = -1, minY = 99, maxY = -1, full = 0, partial = 0;
    for (int32_t y = 0; y < c.h; ++y)
        for (int32_t x = 0; x < c.w; ++x)
            if (uint8_t v = c.at(x, y)) {
                minX = std::min(minX, x), maxX = std::max(maxX, x);
                minY = std::min(minY, y), maxY = std::max(maxY, y);
                (v == 255 ? full : partial)++;
            }
    EXPECT_GE(minX, 5);
    // The pen is at (5, 7), so the ink must lie between column 5 and the advance, and between the
    // top of the cell and the baseline.
    EXPECT_LT(maxX, 5 + vx::font::Advance(f.get(), 'H'));
    EXPECT_GE(minY, 7);
    EXPECT_LT(maxY, 7 + m.ascent); // H stands on the baseline
    EXPECT_GT(full, 10);           // hinted stems are solid
    (void)partial;
    // A space draws nothing; the same glyph drawn twice at one place is unchanged (the larger wins).
    EXPECT_EQ(Draw(f.get(), "  ").Ink(), 0);
    Canvas twice(32, 32);
    vx::font::DrawText(f.get(), twice.Target(), 5, 7, "H", 1);
    vx::font::DrawText(f.get(), twice.Target(), 5, 7, "H", 1);
    // Partly covered edge pixels decide this: if coverage were added, a value of 100 would become
    // 200 on the second pass.
    EXPECT_EQ(twice.px, c.px);
}

TEST(FontSeam, DrawingIsCutAtTheTargetsEdges) {
    FacePtr f = Open(Req(24));
    const Canvas whole = Draw(f.get(), "Wg", 64, 40, 10, 10);
    // The first pen position cuts the text at the left and top; the others put it wholly outside
    // the 20 by 12 canvas, where nothing may be written.
    for (auto [x, y] : {std::pair{-12, -10}, {50, 30}, {-100, 0}, {0, 100}}) {
        SCOPED_TRACE(testing::Message() << x << "," << y);
        Canvas part = Draw(f.get(), "Wg", 20, 12, x, y);
        // Every pixel drawn is the pixel of the whole drawing at the same place.
        for (int32_t py = 0; py < part.h; ++py)
            for (int32_t px = 0; px < part.w; ++px) {
                // Takes off this drawing's pen and adds the whole drawing's pen of 10. For x =
                // -12, column 0 corresponds to column 0 + 12 + 10 = 22. Places outside the whole
                // drawing are expected blank.
                const int32_t wx = px - x + 10, wy = py - y + 10;
                const uint8_t expect = wx >= 0 && wx < whole.w && wy >= 0 && wy < whole.h ? whole.at(wx, wy) : 0;
                ASSERT_EQ(part.at(px, py), expect) << px << "," << py;
            }
    }
}

TEST(FontSeam, CharacterSetPicksTheCodePage) {
    // In DejaVu Sans the Cyrillic A (0xC0 in code page 1251) is drawn as the Latin A; in code page
    // 1252 the same byte is A with a grave accent.
    FacePtr cyr = Open(Req(20, 0, 400, 204));
    FacePtr latin = Open(Req(20, 0, 400, 1));
    const std::string a = "A", c0 = "\xC0";
    EXPECT_EQ(Draw(cyr.get(), c0).px, Draw(cyr.get(), a).px);
    EXPECT_NE(Draw(latin.get(), c0).px, Draw(latin.get(), a).px);
    // The accent comes on top of the letter, so there must be more ink, not just different pixels.
    EXPECT_GT(Draw(latin.get(), c0).Ink(), Draw(latin.get(), a).Ink());
}

TEST(FontSeam, BoldAndItalicAreSynthesisedWhenTheFileHasNeither) {
    FacePtr regular = Open(Req(20));
    FacePtr bold = Open(Req(20, 0, 700));
    FacePtr realBold = Open(Req(20, 0, 700), kDejaVuBold);
    vx::font::Request it = Req(20);
    it.italic = true;
    FacePtr italic = Open(it);
    const std::string s = "Hill";
    // At least a tenth more ink, in whole numbers, so that a chance difference of a few pixels
    // does not pass for bold.
    EXPECT_GT(Draw(bold.get(), s).Ink(), Draw(regular.get(), s).Ink() * 11 / 10);
    EXPECT_GT(Draw(realBold.get(), s).Ink(), Draw(regular.get(), s).Ink() * 11 / 10);
    EXPECT_NE(Draw(italic.get(), s).px, Draw(regular.get(), s).px);
    // Slanting changes the shapes but not the advances, so text keeps its width.
    EXPECT_EQ(vx::font::TextWidth(italic.get(), s.data(), 4), vx::font::TextWidth(regular.get(), s.data(), 4));
    // A bold file is not emboldened again: it draws as the regular request of the same file.
    FacePtr boldFileRegular = Open(Req(20), kDejaVuBold);
    // Emboldening a file that is already bold would thicken the strokes and make these pixels
    // differ.
    EXPECT_EQ(Draw(realBold.get(), s).px, Draw(boldFileRegular.get(), s).px);
}

TEST(FontSeam, UnderlineFillsARowUnderEveryAdvance) {
    vx::font::Request r = Req(16);
    r.underline = true;
    FacePtr under = Open(r);
    FacePtr plain = Open(Req(16));
    // The space matters: no glyph covers it, so a row solid across it can only be the underline.
    const std::string s = "a b";
    const int32_t width = vx::font::TextWidth(under.get(), s.data(), 3);
    Canvas u = Draw(under.get(), s, 64, 32, 0, 0), p = Draw(plain.get(), s, 64, 32, 0, 0);
    int32_t rows = 0;
    // The pen is at (0, 0), so the rows from the ascent up to the cell height of 16 are those
    // below the baseline.
    for (int32_t y = vx::font::FaceMetrics(under.get()).ascent; y < 16; ++y) {
        bool solid = true;
        for (int32_t x = 0; x < width; ++x)
            solid = solid && u.at(x, y) == 255;
        if (solid) {
            ++rows;
            EXPECT_EQ(u.at(width, y), 0); // ends with the last advance
        }
    }
    EXPECT_GE(rows, 1);
    EXPECT_GT(u.Ink(), p.Ink());
}

TEST(FontSeam, FontconfigStandsInForUnknownFaces) {
    vx::font::Request r = Req(9, 6, 600);
    r.faceName = "MS Sans Serif";
    FacePtr f(vx::font::OpenFace(r));
    ASSERT_NE(f, nullptr);
    EXPECT_FALSE(vx::font::FaceFile(f.get()).empty());
    vx::font::Request sans = r;
    sans.faceName = "sans-serif";
    FacePtr s(vx::font::OpenFace(sans));
    ASSERT_NE(s, nullptr);
    // The unknown name must end at the same file as the generic family asked for with the same
    // size and weight.
    EXPECT_EQ(vx::font::FaceFile(f.get()), vx::font::FaceFile(s.get()));
    EXPECT_EQ(vx::font::FaceMetrics(f.get()).height, 9);

    // Named families and styles come from their own files.
    vx::font::Request named = Req(12, 0, 700);
    FacePtr bold(vx::font::OpenFace(named));
    ASSERT_NE(bold, nullptr);
    EXPECT_EQ(vx::font::FaceFile(bold.get()), kDejaVuBold);
    named.faceName = "Definitely No Such Face 1234";
    named.charSet = 204;
    FacePtr cyr(vx::font::OpenFace(named));
    ASSERT_NE(cyr, nullptr);
    // Even with an unknown family, the face found has to give the Cyrillic letter at 0xC0 a width.
    EXPECT_GT(vx::font::Advance(cyr.get(), 0xC0), 0);
}

// A fontconfig that finds no font at all: the text is drawn all the same, in the DejaVu face of the
// request's weight, and stderr says so once. Each case in a fresh process, since fontconfig reads
// its configuration once.
TEST(FontSeam, WithoutAnyFontTheDejaVuFacesStandIn) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    {
        std::ofstream("no-fonts.conf") << "<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n";
    }
    char cwd[4096] = {};
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    // fontconfig reads a relative name from its own folder: the file is named in full.
    for (const std::string& config : {std::string(), std::string(cwd) + "/no-fonts.conf"}) {
        SCOPED_TRACE(testing::Message() << "FONTCONFIG_FILE \"" << config << "\"");
        setenv("FONTCONFIG_FILE", config.c_str(), 1);
        EXPECT_EXIT(
            {
                std::FILE* said = std::freopen("fonts-said.txt", "w", stderr);
                vx::font::Request r = Req(9, 6);
                r.faceName = "MS Sans Serif";
                FacePtr regular(vx::font::OpenFace(r));
                r.weight = 700;
                r.faceName = "Arial";
                FacePtr bold(vx::font::OpenFace(r));
                const bool faces = regular && bold && vx::font::FaceFile(regular.get()) == kDejaVu &&
                                   vx::font::FaceFile(bold.get()) == kDejaVuBold;
                const bool ink = faces && Draw(regular.get(), "VSync on").Ink() > 0;
                std::fflush(said);
                std::ifstream in("fonts-said.txt");
                const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
                size_t told = 0;
                for (size_t at = text.find("finds no font"); at != std::string::npos;
                     at = text.find("finds no font", at + 1))
                    ++told;
                std::_Exit(faces && ink && told == 1 ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "");
    }
    unsetenv("FONTCONFIG_FILE");
    std::remove("no-fonts.conf");
    std::remove("fonts-said.txt");
}

TEST(FontSeam, APinnedFileReplacesEveryResolution) {
    vx::font::PinFile(kDejaVuBold);
    vx::font::Request r = Req(12);
    r.faceName = "MS Sans Serif";
    FacePtr pinned(vx::font::OpenFace(r));
    // The pin is shared by the whole process. It is lifted before the first ASSERT, since a
    // failure there would leave the test early and the pin in force for later ones.
    vx::font::PinFile("");
    FacePtr free(vx::font::OpenFace(r));
    ASSERT_NE(pinned, nullptr);
    ASSERT_NE(free, nullptr);
    EXPECT_EQ(vx::font::FaceFile(pinned.get()), kDejaVuBold);
    EXPECT_NE(vx::font::FaceFile(free.get()), kDejaVuBold);
    // A file named outright is not replaced by another when it cannot be opened; the result is
    // null.
    EXPECT_EQ(vx::font::OpenFace(r, "/no/such/font.ttf"), nullptr);
}

} // namespace
