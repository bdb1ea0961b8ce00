// The bitmap class and the bridge on the stand-in's test controls: nothing leaks GDI objects,
// a screenshot whose write fails (or whose disk is full) keeps the old file, a screenshot never
// writes through a link or into a FIFO planted beside it, a lost surface is not viewed; and the GDI
// stand-in's own rules for selecting and deleting objects.
#include "bitmap/DDrawFDIB.h"
#include "bitmap/FastDIB.h"
#include "platform/testing/Testing.h"
#include "tests/bitmap/BitmapTestUtil.h"
#include "tests/ddraw/DDrawTestUtil.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// A disk that is full after `bytes` of a file, for this process: a write beyond fails with an
// error (the signal such a write raises is ignored).
void LimitFileSize(rlim_t bytes) {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
}

class BitmapControls : public ::testing::Test {
  protected:
    int gdiBefore = 0;
    void SetUp() override {
        vxtest::Reset();
        gdiBefore = vxtest::LiveGdiObjects();
    }
    void TearDown() override {
        vxtest::ClearFaults();
        EXPECT_EQ(vxtest::LiveGdiObjects(), gdiBefore);
    }
};

TEST_F(BitmapControls, EveryOperationGivesBackItsGdiObjects) {
    {
        TFastDIB b;
        ASSERT_TRUE(b.SetSize(16, 16, 8));
        EXPECT_EQ(vxtest::LiveGdiObjects(), gdiBefore + 2); // its device context and section
        ASSERT_TRUE(b.SetSize(32, 8, 24));
        ASSERT_TRUE(b.SetSize(32, 8, 24));
        EXPECT_EQ(vxtest::LiveGdiObjects(), gdiBefore + 2);
        TFastDIB copy8, copy16;
        ASSERT_TRUE(b.CopyTo(copy8, true, 8, true));
        ASSERT_TRUE(b.CopyTo(copy16, true, 16));
        ASSERT_TRUE(copy8.MakeCopy(copy16, true, 32));
        EXPECT_EQ(vxtest::LiveGdiObjects(), gdiBefore + 6);
        EXPECT_FALSE(b.SetSize(0, 8, 24)); // the section goes, the device context stays
        EXPECT_EQ(vxtest::LiveGdiObjects(), gdiBefore + 5);
        copy16.Free();
        EXPECT_EQ(vxtest::LiveGdiObjects(), gdiBefore + 3);
    }
    EXPECT_EQ(vxtest::LiveGdiObjects(), gdiBefore);
    // Views and plain copies hold no GDI objects at all.
    uint32_t pixels[4] = {};
    TFastDIB view, copy;
    view.Wrap(pixels, 8, 2, 2, 32, 8, 8, 8);
    ASSERT_TRUE(copy.MakeCopy(view, true, 24));
    EXPECT_EQ(vxtest::LiveGdiObjects(), gdiBefore);
}

TEST_F(BitmapControls, WindowDeviceContextsCountUntilReleased) {
    HDC dc = GetDC(nullptr);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(vxtest::LiveGdiObjects(), gdiBefore + 1);
    EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 32);
    EXPECT_FALSE(DeleteDC(dc)); // a window's context goes back with ReleaseDC only
    // The stand-in copies between memory contexts only, and says so.
    TFastDIB b;
    ASSERT_TRUE(b.SetSize(4, 4, 32));
    EXPECT_FALSE(BitBlt(dc, 0, 0, 4, 4, b.DC, 0, 0, SRCCOPY));
    EXPECT_FALSE(BitBlt(b.DC, 0, 0, 4, 4, dc, 0, 0, SRCCOPY));
    b.Free();
    EXPECT_EQ(ReleaseDC(nullptr, dc), 1);
    EXPECT_EQ(ReleaseDC(nullptr, dc), 0);
}

TEST_F(BitmapControls, ABitmapIsSelectedIntoOneContextAndNotDeletedWhileSelected) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = 4;
    info.bmiHeader.biHeight = 4;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP b = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(b, nullptr);
    HDC first = CreateCompatibleDC(nullptr), second = CreateCompatibleDC(first);
    HGDIOBJ stock = SelectObject(first, b);
    ASSERT_NE(stock, nullptr);
    EXPECT_EQ(SelectObject(second, b), nullptr);
    EXPECT_FALSE(DeleteObject(b));
    EXPECT_EQ(SelectObject(first, stock), b);
    EXPECT_NE(SelectObject(second, b), nullptr);
    EXPECT_TRUE(DeleteDC(second)); // the section stays alive, no longer selected
    EXPECT_TRUE(DeleteObject(b));
    EXPECT_FALSE(DeleteObject(b));
    EXPECT_TRUE(DeleteObject(stock)); // stock objects are never deleted
    EXPECT_TRUE(DeleteDC(first));
    EXPECT_FALSE(DeleteDC(first));
}

// Colours at equal distance from several entries take the lowest index.
TEST_F(BitmapControls, NearestPaletteEntryTiesTakeTheLowestIndex) {
    TFastDIB index, rgb;
    ASSERT_TRUE(index.SetSize(2, 1, 8));
    for (int i = 0; i < 256; ++i)
        index.SetColor(i, PaletteEntry(0, 0, 0));
    index.SetColor(7, PaletteEntry(100, 0, 0));
    index.SetColor(9, PaletteEntry(100, 0, 0));
    index.SetColor(5, PaletteEntry(0, 0, 100));
    index.UpdateColors();
    ASSERT_TRUE(rgb.SetSize(2, 1, 24));
    rgb.Row(0)[2] = 100;                 // (100, 0, 0): entries 7 and 9
    rgb.Row(0)[3] = 50, rgb.Row(0)[5] = 50; // (50, 0, 50): entries 5 and 7 at the same distance as 0
    ASSERT_TRUE(BitBlt(index.DC, 0, 0, 2, 1, rgb.DC, 0, 0, SRCCOPY));
    EXPECT_EQ(index.Row(0)[0], 7);
    EXPECT_EQ(index.Row(0)[1], 0);
}

// The write of the pixels fails after both headers went out: the old file stays whole and the
// temporary file is removed.
TEST_F(BitmapControls, AScreenshotWhoseWriteFailsKeepsTheOldFile) {
    TComRef<IDirectDraw7> dd = bmt::NormalDirectDraw();
    ASSERT_TRUE(dd);
    TComRef<IDirectDrawSurface7> s = bmt::PlainSurface(dd.Get(), 64, 48, 4);
    ASSERT_TRUE(s);
    const std::vector<uint8_t> old(777, 0x42);
    bmt::WriteFileBytes("screenshot.bmp", old);
    for (int skip : {0, 1, 2}) {
        SCOPED_TRACE(skip);
        vxtest::InjectFault("WriteFile", ERROR_DISK_FULL, 1, skip);
        SaveSurfaceBitmap(s.Get(), "screenshot.bmp", 0, 0, 0, true);
        EXPECT_EQ(bmt::ReadFileBytes("screenshot.bmp"), old);
        EXPECT_TRUE(bmt::TemporariesOf("screenshot.bmp").empty());
        EXPECT_TRUE(bmt::Unlocked(s.Get()));
        vxtest::ClearFaults();
    }
    SaveSurfaceBitmap(s.Get(), "screenshot.bmp", 0, 0, 0, true);
    EXPECT_EQ(bmt::ReadFileBytes("screenshot.bmp").size(), 54u + 48u * 192u);
    bmt::RemoveFile("screenshot.bmp");
}

// Names planted beside the screenshot in a folder of the test's own, at the fixed temporary name
// an earlier writer used: a link to a file of the user's, a dangling link, a FIFO. The screenshot
// is written all the same, and nothing behind the names is touched or created; no open blocks.
TEST_F(BitmapControls, AScreenshotNeverWritesThroughWhatIsPlantedBesideIt) {
    char tmpl[] = "planted-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = std::filesystem::absolute(tmpl).string();
    const std::string shot = dir + "/screenshot.bmp", planted = shot + ".tmp";
    const std::string victim = dir + "/victim", nowhere = dir + "/nowhere";
    TComRef<IDirectDraw7> dd = bmt::NormalDirectDraw();
    ASSERT_TRUE(dd);
    TComRef<IDirectDrawSurface7> s = bmt::PlainSurface(dd.Get(), 8, 4, 2);
    ASSERT_TRUE(s);
    const std::vector<uint8_t> precious(123, 0x42);
    struct Case {
        const char* what;
        int (*plant)(const std::string& at, const std::string& victim, const std::string& nowhere);
    } const cases[] = {
        {"a link to the user's file", [](const std::string& at, const std::string& v, const std::string&) {
             return symlink(v.c_str(), at.c_str());
         }},
        {"a dangling link", [](const std::string& at, const std::string&, const std::string& n) {
             return symlink(n.c_str(), at.c_str());
         }},
        {"a FIFO", [](const std::string& at, const std::string&, const std::string&) {
             return mkfifo(at.c_str(), 0600);
         }},
    };
    alarm(20); // a blocked open ends the test instead of hanging it
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bmt::WriteFileBytes(victim, precious);
        std::filesystem::remove(shot);
        ASSERT_EQ(c.plant(planted, victim, nowhere), 0);
        SaveSurfaceBitmap(s.Get(), shot.c_str(), 0, 0, 0, true);
        EXPECT_EQ(bmt::ReadFileBytes(shot).size(), 54u + 4u * 24u);
        EXPECT_EQ(bmt::ReadFileBytes(victim), precious);
        EXPECT_FALSE(std::filesystem::exists(nowhere));
        struct stat st {};
        EXPECT_EQ(lstat(planted.c_str(), &st), 0) << "the planted name stays as it was";
        EXPECT_TRUE(bmt::TemporariesOf(shot).empty());
        EXPECT_TRUE(bmt::Unlocked(s.Get()));
        std::filesystem::remove(planted);
    }
    alarm(0);
    std::filesystem::remove_all(dir);
}

// A disk that fills up while the pixels are written (a file-size limit in a child process, on a
// folder of the test's own): the old screenshot stays whole and no temporary file is left.
TEST_F(BitmapControls, AScreenshotOnAFullDiskKeepsTheOldFile) {
    char tmpl[] = "full-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = std::filesystem::absolute(tmpl).string();
    const std::string shot = dir + "/screenshot.bmp";
    const std::vector<uint8_t> old(777, 0x42);
    bmt::WriteFileBytes(shot, old);
    TComRef<IDirectDraw7> dd = bmt::NormalDirectDraw();
    ASSERT_TRUE(dd);
    TComRef<IDirectDrawSurface7> s = bmt::PlainSurface(dd.Get(), 64, 48, 4);
    ASSERT_TRUE(s);
    EXPECT_EXIT(
        {
            LimitFileSize(100); // room for the headers, not for the rows
            SaveSurfaceBitmap(s.Get(), shot.c_str(), 0, 0, 0, true);
            const bool kept = bmt::ReadFileBytes(shot) == old && bmt::TemporariesOf(shot).empty() &&
                              bmt::Unlocked(s.Get());
            std::_Exit(kept ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    std::filesystem::remove_all(dir);
}

TEST_F(BitmapControls, ALostSurfaceIsNotViewed) {
    TComRef<IDirectDraw7> dd = bmt::NormalDirectDraw();
    ASSERT_TRUE(dd);
    TComRef<IDirectDrawSurface7> s = bmt::PlainSurface(dd.Get(), 8, 8, 2);
    ASSERT_TRUE(s);
    TFastDIB bitmap;
    ASSERT_TRUE(bitmap.SetSize(8, 8, 8));
    vxtest::LoseSurfaces();
    bmt::RemoveFile("lost.bmp");
    SaveSurfaceBitmap(s.Get(), "lost.bmp", 0, 0, 0, true);
    EXPECT_FALSE(bmt::FileExists("lost.bmp"));
    EXPECT_FALSE(UploadBitmap(bitmap, s.Get(), 0));
    EXPECT_FALSE(UploadBitmapAlpha(bitmap, nullptr, s.Get(), 0));
    ASSERT_EQ(s->Restore(), DD_OK);
    EXPECT_TRUE(bmt::Unlocked(s.Get()));
    EXPECT_TRUE(UploadBitmap(bitmap, s.Get(), 0));
}

} // namespace
