// GDI text of the stand-in: fonts in the live-object count, the character set choosing the code
// page, and the nearest palette entry in 8-bit sections, on a pinned font file.
#include "platform/testing/Testing.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

LOGFONTA Logical(LONG height, BYTE charSet = DEFAULT_CHARSET) {
    LOGFONTA lf;
    std::memset(&lf, 0, sizeof(lf));
    lf.lfHeight = height;
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = charSet;
    std::strcpy(lf.lfFaceName, "MS Sans Serif");
    return lf;
}

class GdiTextMachine : public testing::Test {
  protected:
    void SetUp() override {
        vxtest::Reset();
        vxtest::PinFontFile(kDejaVu);
    }
    void TearDown() override {
        EXPECT_EQ(vxtest::LiveGdiObjects(), 0);
        vxtest::Reset();
    }
    // An 8-bit top-down section with the given colour table, its pixels 0, text white transparent.
    std::vector<uint8_t> Draw8(const std::vector<RGBQUAD>& colors, const LOGFONTA& lf, const char* text, int32_t w,
                               int32_t h) {
        struct {
            BITMAPINFOHEADER header;
            RGBQUAD colors[256];
        } info{};
        info.header = {sizeof(BITMAPINFOHEADER), w, -h, 1, 8, BI_RGB, 0, 0, 0, 0, 0};
        for (size_t i = 0; i < colors.size(); ++i)
            info.colors[i] = colors[i];
        HDC dc = CreateCompatibleDC(nullptr);
        void* bits = nullptr;
        HBITMAP bm = CreateDIBSection(dc, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
        HGDIOBJ oldBm = SelectObject(dc, bm);
        HFONT font = CreateFontIndirectA(&lf);
        HGDIOBJ oldFont = SelectObject(dc, font);
        SetTextColor(dc, RGB(255, 255, 255));
        SetBkMode(dc, TRANSPARENT);
        TextOutA(dc, 2, 2, text, int(std::strlen(text)));
        const int32_t stride = (w + 3) & ~3;
        std::vector<uint8_t> out;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                out.push_back(static_cast<uint8_t*>(bits)[y * stride + x]);
        SelectObject(dc, oldFont);
        DeleteObject(font);
        SelectObject(dc, oldBm);
        DeleteObject(bm);
        DeleteDC(dc);
        return out;
    }
    static std::vector<RGBQUAD> Greys() {
        std::vector<RGBQUAD> g;
        for (int i = 0; i < 256; ++i)
            g.push_back(RGBQUAD{BYTE(i), BYTE(i), BYTE(i), 0});
        return g;
    }
};

TEST_F(GdiTextMachine, FontsAreLiveObjectsUntilDeleted) {
    const LOGFONTA lf = Logical(12);
    HFONT a = CreateFontIndirectA(&lf);
    HFONT b = CreateFontIndirectA(&lf);
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(vxtest::LiveGdiFonts(), 2);
    EXPECT_EQ(vxtest::LiveGdiObjects(), 2);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ stock = SelectObject(dc, a);
    ASSERT_NE(stock, nullptr);
    EXPECT_TRUE(DeleteObject(stock)); // the stock font: nothing happens
    EXPECT_FALSE(DeleteObject(a));    // selected: refused
    EXPECT_EQ(SelectObject(dc, b), a);
    EXPECT_TRUE(DeleteObject(a));
    EXPECT_FALSE(DeleteObject(a)); // gone
    EXPECT_EQ(vxtest::LiveGdiFonts(), 1);
    DeleteDC(dc); // what was selected stays alive, no longer selected
    EXPECT_TRUE(DeleteObject(b));
    EXPECT_EQ(vxtest::LiveGdiFonts(), 0);
    EXPECT_EQ(CreateFontIndirectA(nullptr), nullptr);
    // Text calls on handles that are no device contexts fail.
    SIZE s{};
    EXPECT_FALSE(GetTextExtentPoint32A(nullptr, "a", 1, &s));
    EXPECT_FALSE(TextOutA(reinterpret_cast<HDC>(b), 0, 0, "a", 1));
    EXPECT_EQ(SetBkMode(nullptr, OPAQUE), 0);
    EXPECT_EQ(SetTextColor(nullptr, 0), CLR_INVALID);
}

TEST_F(GdiTextMachine, CharacterSetReadsTheBytesInItsCodePage) {
    // In DejaVu Sans the Cyrillic A (0xC0 in code page 1251) looks like the Latin A; in code page
    // 1252 the same byte is A with a grave accent.
    const std::vector<uint8_t> latinA = Draw8(Greys(), Logical(20), "A", 24, 26);
    EXPECT_EQ(Draw8(Greys(), Logical(20, RUSSIAN_CHARSET), "\xC0", 24, 26), latinA);
    EXPECT_NE(Draw8(Greys(), Logical(20, DEFAULT_CHARSET), "\xC0", 24, 26), latinA);
}

TEST_F(GdiTextMachine, EightBitTextIsTwoLevelInTheNearestEntry) {
    // GDI does not smooth text drawn into palette bitmaps: on the grey ramp every pixel is the
    // background (0) or the text colour (255), nothing between.
    const std::vector<uint8_t> grey = Draw8(Greys(), Logical(16), "0W8", 48, 22);
    int drawn = 0;
    for (size_t i = 0; i < grey.size(); ++i) {
        ASSERT_TRUE(grey[i] == 0 || grey[i] == 255) << i << " is " << int(grey[i]);
        drawn += grey[i] == 255;
    }
    EXPECT_GT(drawn, 10);
    // Without white in the table the white text takes the nearest entry (the light grey), in the
    // same pixels.
    const std::vector<RGBQUAD> sparse = {{0, 0, 0, 0}, {60, 60, 60, 0}, {190, 190, 190, 0}, {0, 0, 255, 0}};
    const std::vector<uint8_t> px = Draw8(sparse, Logical(16), "0W8", 48, 22);
    ASSERT_EQ(px.size(), grey.size());
    for (size_t i = 0; i < px.size(); ++i)
        ASSERT_EQ(px[i], grey[i] == 255 ? 2 : 0) << i;
}

TEST(GdiTextExit, FontsStillAliveAtExitEndQuietly) {
    // The device context comes first, so the object table outlives the font library at exit.
    EXPECT_EXIT(
        {
            HDC dc = CreateCompatibleDC(nullptr);
            const LOGFONTA lf = Logical(12);
            SelectObject(dc, CreateFontIndirectA(&lf));
            CreateFontIndirectA(&lf);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
