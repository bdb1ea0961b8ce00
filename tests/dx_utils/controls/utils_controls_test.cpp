// The result check's reports, CreateDDSurface's failure and clear paths, refused locks and queries,
// and the texture-format enumeration, on the stand-in's controls (faults, call record, profiles).
#include "dx/DX7_Utils.h"
#include "dx/DX_types.h"

#include "platform/testing/Testing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// Runs the result check and the surface helpers on a simulated DirectDraw whose faults, call
// record and machine profile are set through vxtest. A test arranges that state, makes the call,
// then reads back message boxes, recorded calls or the live object count. The fixture resets the
// simulation before each test and demands zero live objects afterwards, so a leaked reference
// fails the test that leaked it. The error log is read in binary, which lets its line end be
// compared byte for byte.
std::string ReadWhole(const char* name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class UtilsControls : public ::testing::Test {
  protected:
    TComRef<IDirectDraw7> dd;

    void SetUp() override {
        // The reset comes before the DirectDraw object is made, so the object belongs to the fresh
        // machine and not to the one being thrown away.
        vxtest::Reset();
        std::filesystem::remove("errorlog.txt");
        ASSERT_EQ(DirectDrawCreateEx(nullptr, dd.PutVoid(), IID_IDirectDraw7, nullptr), DD_OK);
        ASSERT_EQ(dd->SetCooperativeLevel(GetDesktopWindow(), DDSCL_NORMAL), DD_OK);
    }
    void TearDown() override {
        // The member outlives TearDown, so its reference has to be dropped here or the object
        // would still count as live on the next line.
        dd.Clear();
        EXPECT_EQ(vxtest::LiveObjects(), 0);
        vxtest::Reset();
        std::filesystem::remove("errorlog.txt");
    }
};

TEST_F(UtilsControls, CheckDXResultReports) {
    struct Case {
        HRESULT result;
        const char* line; // "" when nothing is reported
    } const cases[] = {
        {DD_OK, ""},
        {1, "SetHwnd:: Unrecognized Error"}, // success codes other than 0 count as failures too
        {DDERR_OUTOFMEMORY, "SetHwnd:: DirectDraw does not have enough memory to perform the operation."},
        {DDERR_INVALIDPARAMS, "SetHwnd:: One or more of the parameters passed to the method are incorrect."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Both outputs are emptied for each row; otherwise the single box and the whole log
        // contents checked below could belong to the row before.
        vxtest::ClearMessageBoxes();
        std::filesystem::remove("errorlog.txt");
        // The place is passed with one colon and comes back with two: "SetHwnd:" joined by ": " to
        // the text gives "SetHwnd:: Unrecognized Error" for code 1.
        const bool ok = CheckDXResult("SetHwnd:", c.result);
        EXPECT_EQ(ok, c.result == 0);
        if (c.result == 0) {
            EXPECT_TRUE(vxtest::MessageBoxes().empty());
            EXPECT_FALSE(std::filesystem::exists("errorlog.txt"));
            continue;
        }
        ASSERT_EQ(vxtest::MessageBoxes().size(), 1u);
        EXPECT_EQ(vxtest::MessageBoxes()[0], (vxtest::MessageBoxRecord{c.line, "Error", MB_ICONHAND | MB_OK}));
        EXPECT_EQ(ReadWhole("errorlog.txt"), std::string(c.line) + "\r\n");
    }
}

TEST_F(UtilsControls, CreateFailureIsReportedAndLeavesTheVariableEmpty) {
    TComRef<IDirectDrawSurface7> surface;
    ASSERT_EQ(CreateDDSurface(dd.Get(), 16, 16, surface, 0, 0, 0), DD_OK);
    ASSERT_TRUE(surface);
    // Taken while the first surface is alive, so a count one lower after the failed call proves
    // that its reference went away.
    const int liveWithSurface = vxtest::LiveObjects();

    vxtest::InjectFault("CreateSurface", DDERR_OUTOFVIDEOMEMORY, 1);
    // A failed creation does not keep the old surface as a fallback: the variable ends up empty,
    // and callers must expect that.
    EXPECT_EQ(CreateDDSurface(dd.Get(), 16, 16, surface, soTexture, 7, 0), DDERR_OUTOFVIDEOMEMORY);
    EXPECT_FALSE(surface);
    EXPECT_EQ(vxtest::LiveObjects(), liveWithSurface - 1); // the old surface was released
    ASSERT_EQ(vxtest::MessageBoxes().size(), 1u);
    EXPECT_EQ(vxtest::MessageBoxes()[0].text,
              "CreateSurface:: DirectDraw does not have enough display memory to perform the operation.");
    EXPECT_EQ(vxtest::MessageBoxes()[0].caption, "Error");
}

TEST_F(UtilsControls, ClearOptionFillsTheNewSurface) {
    struct Case {
        TSurfaceOptions options;
        size_t fills;
    } const cases[] = {{0, 0}, {soClear, 1}, {soClear | soTexture, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        TComRef<IDirectDrawSurface7> surface;
        // Recording spans just the creation, and the record is emptied first, so the blits counted
        // are this row's own.
        vxtest::ClearCalls();
        vxtest::RecordCalls(true);
        ASSERT_EQ(CreateDDSurface(dd.Get(), 8, 8, surface, c.options, 4, 0), DD_OK);
        vxtest::RecordCalls(false);
        const auto blits = vxtest::CallsOf("Blt");
        ASSERT_EQ(blits.size(), c.fills);
        for (const auto& b : blits)
            EXPECT_EQ(b.flags, static_cast<uint32_t>(DDBLT_COLORFILL));
    }
}

TEST_F(UtilsControls, ClearedSurfaceHoldsZeroes) {
    TComRef<IDirectDrawSurface7> surface;
    ASSERT_EQ(CreateDDSurface(dd.Get(), 8, 4, surface, 0, 2, 0), DD_OK);
    // A non-zero fill of the first surface means that zeroes read later cannot be leftovers of it,
    // should its memory be used again.
    ASSERT_EQ(FillSurface(surface.Get(), 0x00ABCDEF), DD_OK);
    // The same variable gets a new, cleared surface.
    ASSERT_EQ(CreateDDSurface(dd.Get(), 8, 4, surface, soClear, 2, 0), DD_OK);
    int32_t pitch = 0;
    auto* bits = static_cast<const unsigned char*>(LockSurface(surface.Get(), pitch, lkReadOnly));
    ASSERT_NE(bits, nullptr);
    // Rows are stepped by the pitch, but only 8 * 4 = 32 bytes of each are read: format 2 has four
    // bytes a pixel, and padding after them is not checked.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8 * 4; ++x)
            EXPECT_EQ(bits[y * pitch + x], 0) << x << "," << y;
    UnlockSurface(surface.Get());
}

TEST_F(UtilsControls, LostSurfaceRefusesLocksAndFillsQuietly) {
    TComRef<IDirectDrawSurface7> surface;
    ASSERT_EQ(CreateDDSurface(dd.Get(), 8, 8, surface, 0, 4, 0), DD_OK);
    vxtest::ClearMessageBoxes();
    vxtest::InjectFault("Lock", DDERR_SURFACELOST);
    // An arbitrary mark: a refused lock must leave the caller's pitch as it was.
    int32_t pitch = 1234;
    EXPECT_EQ(LockSurface(surface.Get(), pitch, lkDiscard), nullptr);
    EXPECT_EQ(pitch, 1234);
    vxtest::ClearFaults();
    vxtest::InjectFault("Blt", DDERR_SURFACELOST);
    EXPECT_EQ(FillSurface(surface.Get(), 0), DDERR_SURFACELOST);
    vxtest::ClearFaults();
    EXPECT_TRUE(vxtest::MessageBoxes().empty()); // locks and fills report nothing
}

TEST_F(UtilsControls, FailedQueriesGiveNoSizeAndNoFormat) {
    TComRef<IDirectDrawSurface7> surface;
    ASSERT_EQ(CreateDDSurface(dd.Get(), 8, 6, surface, 0, 4, 0), DD_OK);
    vxtest::InjectFault("GetSurfaceDesc", DDERR_GENERIC);
    int32_t w = 7, h = 9;
    GetSurfaceSize(surface.Get(), w, h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(GetSurfaceFormat(surface.Get()), 0);
    vxtest::ClearFaults();
    GetSurfaceSize(surface.Get(), w, h);
    EXPECT_EQ(w, 8);
    EXPECT_EQ(h, 6);
    EXPECT_EQ(GetSurfaceFormat(surface.Get()), 4);
    EXPECT_TRUE(vxtest::MessageBoxes().empty());
}

TEST_F(UtilsControls, TextureFormatSetStopsAtAnEmptyDescriptor) {
    // The old DirectDraw object has to go before the machine under it is replaced; a new one is
    // created after the reset.
    dd.Clear();
    vxtest::MachineProfile profile;
    DDPIXELFORMAT empty;
    std::memset(&empty, 0, sizeof(empty));
    DDPIXELFORMAT unknown = DDPixelFormats()[4];
    unknown.dwRBitMask = 0x1F; // no row has these masks
    profile.textureFormats = {DDPixelFormats()[4], unknown, DDPixelFormats()[1], DDPixelFormats()[13], empty,
                              DDPixelFormats()[7]};
    vxtest::Reset(profile);
    ASSERT_EQ(DirectDrawCreateEx(nullptr, dd.PutVoid(), IID_IDirectDraw7, nullptr), DD_OK);
    ASSERT_EQ(dd->SetCooperativeLevel(GetDesktopWindow(), DDSCL_NORMAL), DD_OK);

    TComRef<IDirectDrawSurface7> target;
    ASSERT_EQ(CreateDDSurface(dd.Get(), 64, 64, target, so3DDevice, 0, 0), DD_OK);
    TComRef<IDirect3D7> d3d;
    ASSERT_EQ(dd->QueryInterface(IID_IDirect3D7, d3d.PutVoid()), DD_OK);
    TComRef<IDirect3DDevice7> device;
    ASSERT_EQ(d3d->CreateDevice(IID_IDirect3DRGBDevice, target.Get(), device.Put()), DD_OK);

    // Rows 4, 1 and 13 set their bits, giving 0x2012. The unknown format between them is skipped
    // without ending the enumeration, while the empty one ends it, so row 7 is never collected.
    EXPECT_EQ(GetTextureFormatSet(device.Get()), (1u << 4) | (1u << 1) | (1u << 13));
    device.Clear();
    d3d.Clear();
}

} // namespace
