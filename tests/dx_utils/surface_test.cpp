// The surface wrappers against a real DirectDraw object in the normal cooperative level.
#include "dx/DX7_Utils.h"
#include "dx/DX_types.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Creates surfaces through the wrappers and checks them by asking DirectDraw itself for size,
// caps, format, pixels and reference counts. Each test gets its own DirectDraw object from the
// fixture and holds its surfaces in local TComRef variables, which release them before the
// fixture's object goes. Most surfaces are put in system memory with a stated format, so the pixel
// layout does not depend on the display mode.
class Surfaces : public ::testing::Test {
  protected:
    TComRef<IDirectDraw7> dd;

    void SetUp() override {
        ASSERT_EQ(DirectDrawCreateEx(nullptr, dd.PutVoid(), IID_IDirectDraw7, nullptr), DD_OK);
        ASSERT_EQ(dd->SetCooperativeLevel(GetDesktopWindow(), DDSCL_NORMAL), DD_OK);
    }

    static DDSURFACEDESC2 Describe(IDirectDrawSurface7* surface) {
        DDSURFACEDESC2 desc;
        // GetSurfaceDesc goes by the size stored in the record and refuses one it does not know,
        // so the record must be prepared first.
        InitDXRecord(desc);
        EXPECT_EQ(surface->GetSurfaceDesc(&desc), DD_OK);
        return desc;
    }
};

TEST_F(Surfaces, CreateAsked) {
    // A primary surface is the screen, so its rows expect these sizes and not the 5 by 7 that was
    // asked for.
    const int32_t screenW = GetSystemMetrics(SM_CXSCREEN);
    const int32_t screenH = GetSystemMetrics(SM_CYSCREEN);
    struct Case {
        const char* name;
        TSurfaceOptions options;
        uint8_t format;
        uint8_t backBuffers;
        int32_t w, h;          // asked
        int32_t expectW, expectH;
        DWORD capsPresent, capsAbsent;
        uint8_t expectFormat;  // 0: not checked (the display's own)
    } const cases[] = {
        {"plain, display format", 0, 0, 0, 40, 24, 40, 24, DDSCAPS_OFFSCREENPLAIN, DDSCAPS_TEXTURE, 0},
        {"plain 32-bit", soSystemMemory, 2, 0, 33, 17, 33, 17, DDSCAPS_SYSTEMMEMORY, 0, 2},
        {"plain 565", soSystemMemory, 4, 0, 16, 16, 16, 16, DDSCAPS_OFFSCREENPLAIN, 0, 4},
        {"primary ignores the size", soPrimary, 0, 0, 5, 7, screenW, screenH, DDSCAPS_PRIMARYSURFACE, 0, 0},
        {"chain without back buffers: single primary", soPrimary | soFlipChain, 0, 0, 5, 7, screenW, screenH,
         DDSCAPS_PRIMARYSURFACE, DDSCAPS_FLIP | DDSCAPS_COMPLEX, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TComRef<IDirectDrawSurface7> surface;
        ASSERT_EQ(CreateDDSurface(dd.Get(), c.w, c.h, surface, c.options, c.format, c.backBuffers), DD_OK);
        ASSERT_TRUE(surface);
        // Values no surface can have, so a size that was never written fails the comparison.
        int32_t w = -1, h = -1;
        GetSurfaceSize(surface.Get(), w, h);
        EXPECT_EQ(w, c.expectW);
        EXPECT_EQ(h, c.expectH);
        const DDSURFACEDESC2 desc = Describe(surface.Get());
        EXPECT_EQ(desc.ddsCaps.dwCaps & c.capsPresent, c.capsPresent);
        EXPECT_EQ(desc.ddsCaps.dwCaps & c.capsAbsent, 0u);
        if (c.expectFormat != 0) {
            EXPECT_EQ(GetSurfaceFormat(surface.Get()), c.expectFormat);
        }
        // Holds for the display's own format too: if no row matches it, both sides are 0.
        EXPECT_EQ(GetSurfaceFormat(surface.Get()), MatchPixelFormat(desc.ddpfPixelFormat));
    }
}

TEST_F(Surfaces, CreateReleasesWhatTheVariableHeld) {
    TComRef<IDirectDrawSurface7> surface;
    ASSERT_EQ(CreateDDSurface(dd.Get(), 8, 8, surface, soSystemMemory, 2, 0), DD_OK);
    TComRef<IDirectDrawSurface7> kept = surface; // a second reference to the first surface
    ASSERT_EQ(CreateDDSurface(dd.Get(), 8, 8, surface, soSystemMemory, 2, 0), DD_OK);
    // The first surface is still alive through `kept`, so its address cannot have been given to
    // the new one and the comparison means something.
    EXPECT_NE(surface.Get(), kept.Get());
    // Only `kept` still counts the first surface.
    kept->AddRef();
    // Release returns the count that remains: one for `kept`, plus the AddRef, minus this call, is
    // 1. A reference still held through `surface` would make it 2.
    EXPECT_EQ(kept->Release(), 1u);
}

TEST_F(Surfaces, FillLockAndUnlock) {
    TComRef<IDirectDrawSurface7> surface;
    ASSERT_EQ(CreateDDSurface(dd.Get(), 8, 6, surface, soSystemMemory, 4, 0), DD_OK);
    ASSERT_EQ(GetSurfaceFormat(surface.Get()), 4);
    EXPECT_EQ(FillSurface(surface.Get(), 0x1234), DD_OK);
    // Right and bottom are exclusive: columns 2 to 4 of rows 1 and 2, six pixels in all, matching
    // the test for `inside` below.
    RECT part{2, 1, 5, 3};
    EXPECT_EQ(FillSurface(surface.Get(), 0xF800, &part), DD_OK);

    int32_t pitch = -7;
    auto* bits = static_cast<unsigned char*>(LockSurface(surface.Get(), pitch, lkReadOnly));
    ASSERT_NE(bits, nullptr);
    // Eight pixels of two bytes are the minimum; the driver may pad rows, so addresses below use
    // the pitch and not the width.
    EXPECT_GE(pitch, 16);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) {
            uint16_t pixel;
            std::memcpy(&pixel, bits + y * pitch + x * 2, 2);
            const bool inside = x >= 2 && x < 5 && y >= 1 && y < 3;
            EXPECT_EQ(pixel, inside ? 0xF800 : 0x1234) << x << "," << y;
        }

    // Locked already: refused at once, the pitch variable keeps its value.
    int32_t untouched = -7;
    EXPECT_EQ(LockSurface(surface.Get(), untouched, lkDefault), nullptr);
    EXPECT_EQ(untouched, -7);
    EXPECT_EQ(UnlockSurface(surface.Get()), DD_OK);

    // Unlocked again: a rectangle lock works and gives the same pitch.
    RECT row{0, 5, 8, 6};
    int32_t rowPitch = 0;
    void* rowBits = LockSurface(surface.Get(), rowPitch, lkWriteOnly, &row);
    ASSERT_NE(rowBits, nullptr);
    // Locking one row still reports the distance between rows of the whole surface, while the
    // pointer is to the rectangle's first pixel.
    EXPECT_EQ(rowPitch, pitch);
    // DirectDraw wants the same rectangle for the unlock as for the lock.
    EXPECT_EQ(UnlockSurface(surface.Get(), &row), DD_OK);
}

// The key is a raw pixel value in the surface's format, here full green in 565. Low and high ends
// are set alike, so exactly one colour is transparent.
TEST_F(Surfaces, ColorKey) {
    TComRef<IDirectDrawSurface7> surface;
    ASSERT_EQ(CreateDDSurface(dd.Get(), 4, 4, surface, soSystemMemory, 4, 0), DD_OK);
    SetSurfaceColorKey(surface.Get(), 0x07E0);
    DDCOLORKEY key{0, 0};
    ASSERT_EQ(surface->GetColorKey(DDCKEY_SRCBLT, &key), DD_OK);
    EXPECT_EQ(key.dwColorSpaceLowValue, 0x07E0u);
    EXPECT_EQ(key.dwColorSpaceHighValue, 0x07E0u);
}

} // namespace
