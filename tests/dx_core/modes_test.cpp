// Mode records, the mode list and the pure set-up decisions of the device class: record arithmetic,
// the search of the list, the enumeration filter, the fullscreen fix-up and the depth-format choice.
#include "dx/DX7_Core.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Fills the record field by field with no arithmetic, so an expected memory figure is written out
// by hand instead of coming from MakeVidMode, the function under test.
TVidMode Mode(uint16_t w, uint16_t h, uint16_t bpp, uint16_t memKB) {
    TVidMode m;
    m.Width = w;
    m.Height = h;
    m.Bpp = bpp;
    m.MemKB = memKB;
    return m;
}

// Zeroes the whole descriptor first, so fields not set here read as 0. A depth of 8 also gets the
// palette flag, as DirectDraw describes a palettized mode; other depths are plain RGB.
DDSURFACEDESC2 ModeDesc(DWORD w, DWORD h, DWORD bits) {
    DDSURFACEDESC2 d;
    std::memset(&d, 0, sizeof(d));
    d.dwSize = sizeof(d);
    d.dwFlags = DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    d.dwWidth = w;
    d.dwHeight = h;
    d.ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
    d.ddpfPixelFormat.dwFlags = bits == 8 ? DDPF_PALETTEINDEXED8 | DDPF_RGB : DDPF_RGB;
    d.ddpfPixelFormat.dwRGBBitCount = bits;
    return d;
}

// Keeps NumModes equal to the array's length. The two are separate fields, and other tests set
// them apart on purpose: room for 64 entries with few counted, or a count beyond the array.
THardwareCapsDX ListOf(std::initializer_list<TVidMode> modes) {
    THardwareCapsDX caps;
    caps.Modes.assign(modes);
    caps.NumModes = int32_t(caps.Modes.size());
    return caps;
}

} // namespace

// The memory figure covers two buffers of whole bytes per pixel: 640 * 480 * 2 bytes * 2 buffers =
// 1228800 bytes, or 1200 KB. In the largest case the byte count wraps to 4293918728, which is
// 4193280 KB, and the 16-bit field keeps 64512 of that.
TEST(VidModeRecord, MakeVidModeComputesFrontAndBackBufferKB) {
    struct Case {
        int32_t w, h, bpp;
        TVidMode expected;
    };
    const Case cases[] = {
        {640, 480, 16, Mode(640, 480, 16, 1200)},
        {1280, 1024, 32, Mode(1280, 1024, 32, 10240)},
        {1024, 768, 24, Mode(1024, 768, 24, 4608)},
        {800, 600, 7, Mode(800, 600, 7, 0)},      // below 8 bits: no whole byte per pixel
        {256, 256, 0, Mode(256, 256, 0, 0)},
        {1023, 767, 15, Mode(1023, 767, 15, 1532)}, // 15 bits take one byte; the KB are truncated
        {70000, 1, 32, Mode(4464, 1, 32, 546)},    // fields keep the low 16 bits, the sum does not
        {65535, 65535, 32, Mode(65535, 65535, 32, 64512)}, // the byte count wraps at 32 bits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << "x" << c.bpp);
        EXPECT_EQ(MakeVidMode(c.w, c.h, c.bpp), c.expected);
        // Starts from non-zero fields, so the overload that fills a caller's record must overwrite
        // all four, including a memory figure of 0.
        TVidMode out = Mode(1, 2, 3, 4);
        MakeVidMode(c.w, c.h, c.bpp, out);
        EXPECT_EQ(out, c.expected);
    }
}

TEST(VidModeRecord, VidModeToStrJoinsWithStars) {
    EXPECT_EQ(VidModeToStr(MakeVidMode(1024, 768, 32)), "1024 * 768 * 32");
    EXPECT_EQ(VidModeToStr(MakeVidMode(640, 480, 16)), "640 * 480 * 16");
    // The memory figure, 7 here, does not appear in the text, and zero fields are still printed.
    EXPECT_EQ(VidModeToStr(Mode(65535, 0, 0, 7)), "65535 * 0 * 0");
    // The old content must be replaced, not appended to.
    std::string text = "old";
    VidModeToStr(MakeVidMode(800, 600, 16), text);
    EXPECT_EQ(text, "800 * 600 * 16");
}

// A width, height or depth of -1 matches anything, while a start of -1 begins at the last entry.
// The result is an index, or -1 when nothing matches. Searching 800 wide from start 1 skips entry
// 2, although it matches, and returns 1.
TEST(VidModeList, FindVidModeSearchesBackwardsFromStart) {
    const THardwareCapsDX caps = ListOf({MakeVidMode(640, 480, 16), MakeVidMode(800, 600, 16),
                                         MakeVidMode(800, 600, 32), MakeVidMode(1024, 768, 16)});
    struct Case {
        int32_t w, h, bpp, start, expected;
    };
    const Case cases[] = {
        {800, -1, -1, -1, 2},   // the last 800-wide entry
        {800, -1, -1, 1, 1},    // not above the start
        {800, -1, -1, 0, -1},
        {1152, -1, -1, -1, -1},
        {-1, -1, 16, -1, 3},
        {800, 600, 16, -1, 1},
        {-1, -1, -1, -1, 3},
        {-1, -1, -1, 2, 2},
        {640, 480, 16, 0, 0},
        {1024, 768, 32, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "," << c.h << "," << c.bpp << " from " << c.start);
        EXPECT_EQ(FindVidMode(caps, c.w, c.h, c.bpp, c.start), c.expected);
    }
}

TEST(VidModeList, FindVidModeStartsAtTheLastCountedEntry) {
    // The list has room for 64 entries after an enumeration; only the first NumModes hold modes.
    THardwareCapsDX caps =
        ListOf({MakeVidMode(640, 480, 16), MakeVidMode(800, 600, 16), MakeVidMode(800, 600, 32)});
    caps.Modes.resize(64);
    struct Case {
        int32_t w, h, bpp, expected;
    } const cases[] = {
        {-1, -1, -1, 2}, // any mode: the last counted one, not an empty entry past it
        {0, 0, 0, -1},   // the empty entries are never searched
        {800, -1, -1, 2},
        {640, 480, 16, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindVidMode(caps, c.w, c.h, c.bpp, -1), c.expected) << c.w << "," << c.h << "," << c.bpp;
}

TEST(VidModeList, FindVidModeOnEmptyOrOvercountedList) {
    // Even a search that accepts any mode finds nothing in an empty list.
    EXPECT_EQ(FindVidMode(THardwareCapsDX{}, -1, -1, -1, -1), -1);
    // Zero records (a short stored list) match no width.
    THardwareCapsDX zeros;
    zeros.Modes.resize(3);
    zeros.NumModes = 3;
    EXPECT_EQ(FindVidMode(zeros, 640, -1, -1, -1), -1);
    // A count larger than the array (a damaged stored count) never reads past the array.
    THardwareCapsDX over = ListOf({MakeVidMode(640, 480, 16), MakeVidMode(800, 600, 16)});
    // With two entries and a count of 40, the search has to begin at index 1. The second check
    // starts at 30, which is below the count but still past the array, so limiting the start by
    // NumModes alone would not be enough.
    over.NumModes = 40;
    EXPECT_EQ(FindVidMode(over, 800, -1, -1, -1), 1);
    EXPECT_EQ(FindVidMode(over, 640, -1, -1, 30), 0);
}

// A mode that is merely unsuitable returns DDENUMRET_OK, so later modes are still offered; a zero
// width or height cancels, even when the depth is zero too. Memory is compared in whole KB: one
// byte less than 1200 KB shifts down to 1199, and the 1200 KB mode is refused.
TEST(VidModeList, EnumModesCallbackFiltersAndStops) {
    struct Case {
        DWORD w, h, bits;
        uint32_t vidMem;
        bool listed;
        HRESULT ret;
    };
    const uint32_t plenty = 64u << 20;
    const Case cases[] = {
        {640, 480, 16, plenty, true, DDENUMRET_OK},
        {640, 480, 16, 1200u << 10, true, DDENUMRET_OK},          // MemKB equal to VidMem >> 10
        {640, 480, 16, (1200u << 10) - 1, false, DDENUMRET_OK},   // one byte short
        {640, 480, 8, plenty, false, DDENUMRET_OK},               // palettized
        {512, 384, 16, plenty, false, DDENUMRET_OK},
        {639, 480, 16, plenty, false, DDENUMRET_OK},
        {640, 479, 32, plenty, false, DDENUMRET_OK},
        {1280, 1024, 32, 36096u << 10, true, DDENUMRET_OK},
        {0, 480, 16, plenty, false, DDENUMRET_CANCEL},            // no size ends the enumeration
        {640, 0, 16, plenty, false, DDENUMRET_CANCEL},
        {0, 0, 0, plenty, false, DDENUMRET_CANCEL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << "x" << c.bits << " in " << c.vidMem);
        THardwareCapsDX caps;
        caps.Modes.resize(64);
        caps.NumModes = 5; // entries are appended after those already counted
        caps.VidMem = c.vidMem;
        DDSURFACEDESC2 d = ModeDesc(c.w, c.h, c.bits);
        EXPECT_EQ(EnumModesCallback(&d, &caps), c.ret);
        EXPECT_EQ(caps.NumModes, c.listed ? 6 : 5);
        // A refused mode must leave the slot after the counted entries untouched, so it is
        // compared with a default record.
        const TVidMode stored = c.listed ? MakeVidMode(int32_t(c.w), int32_t(c.h), int32_t(c.bits)) : TVidMode{};
        EXPECT_EQ(caps.Modes[5], stored);
    }
}

TEST(VidModeList, EnumModesCallbackStopsWhenListIsFull) {
    THardwareCapsDX caps;
    caps.Modes.resize(64);
    // The largest estimate keeps the memory filter out of the way, so only the list's capacity can
    // end the loop.
    caps.VidMem = 0xFFFFFFFFu;
    int okCount = 0;
    for (DWORD i = 0; i < 70; ++i) {
        DDSURFACEDESC2 d = ModeDesc(640 + i, 480, 16);
        if (EnumModesCallback(&d, &caps) == DDENUMRET_OK)
            ++okCount;
        else
            break;
    }
    // The call that fills the last slot still returns DDENUMRET_OK; the cancel comes with the 65th
    // mode. The widths rise by one per call, so entry 63 shows that the order was kept.
    EXPECT_EQ(okCount, 64);
    EXPECT_EQ(caps.NumModes, 64);
    ASSERT_EQ(caps.Modes.size(), 64u);
    EXPECT_EQ(caps.Modes[63].Width, 640 + 63);
    // A full list also refuses a later call without writing.
    DDSURFACEDESC2 d = ModeDesc(800, 600, 32);
    EXPECT_EQ(EnumModesCallback(&d, &caps), DDENUMRET_CANCEL);
    EXPECT_EQ(caps.NumModes, 64);
}

TEST(DeviceCaps, EnumZBufferCallbackStopsAtAnEmptyDescriptor) {
    DDPIXELFORMAT depth16;
    std::memset(&depth16, 0, sizeof(depth16));
    depth16.dwSize = sizeof(depth16);
    depth16.dwFlags = DDPF_ZBUFFER;
    depth16.dwZBufferBitDepth = 16;
    depth16.dwZBitMask = 0xFFFF;
    DDPIXELFORMAT empty;
    std::memset(&empty, 0, sizeof(empty));
    empty.dwSize = sizeof(empty);
    DDPIXELFORMAT unknown = depth16;
    unknown.dwZBitMask = 0x7FFF; // no row of the depth table
    struct Case {
        const char* what;
        DDPIXELFORMAT format;
        HRESULT ret;
        uint8_t formats;
    } const cases[] = {
        {"16-bit depth", depth16, D3DENUMRET_OK, uint8_t(1u << 4)},
        {"flags 0 end the enumeration", empty, D3DENUMRET_CANCEL, 0},
        {"not in the table: skipped, the enumeration goes on", unknown, D3DENUMRET_OK, 0},
    };
    for (const Case& c : cases) {
        THardwareCapsDX caps;
        DDPIXELFORMAT f = c.format;
        EXPECT_EQ(EnumZBufferCallback(&f, &caps), c.ret) << c.what;
        EXPECT_EQ(caps.ZBufferFormats, c.formats) << c.what;
    }
}

TEST(DeviceSetup, FixFullscreenModeTakesDesktopAndRenderDepths) {
    THardwareCapsDX caps;
    caps.DesktopMode = MakeVidMode(1024, 768, 32);
    // Bit n stands for a depth of 16 + n, so bits 0 and 16 mean 16 and 32. The 32-bit mask
    // therefore ends at 47, which is bit 31.
    const uint32_t depths16and32 = (1u << 0) | (1u << 16);
    struct Case {
        TVidMode in;
        uint32_t depths;
        bool use3D;
        TVidMode expected;
    };
    // Only a 3D set-up with a non-zero depth mask changes the depth, and an unlisted depth becomes
    // 16. The memory figure is not recomputed: 800 x 600 x 24 becomes 16 bits deep but keeps 2812
    // KB, where MakeVidMode would give 1875 for 16 bits.
    const Case cases[] = {
        {TVidMode{}, 0, false, MakeVidMode(1024, 768, 32)},
        {Mode(800, 0, 16, 9), 0, false, MakeVidMode(1024, 768, 32)}, // the whole record is replaced
        {Mode(0, 600, 16, 9), depths16and32, true, MakeVidMode(1024, 768, 32)},
        {MakeVidMode(800, 600, 24), depths16and32, true, Mode(800, 600, 16, 2812)},
        {MakeVidMode(800, 600, 24), depths16and32, false, MakeVidMode(800, 600, 24)},
        {MakeVidMode(800, 600, 24), 0, true, MakeVidMode(800, 600, 24)}, // depths not read yet
        {MakeVidMode(800, 600, 32), depths16and32, true, MakeVidMode(800, 600, 32)},
        {MakeVidMode(800, 600, 8), depths16and32, true, Mode(800, 600, 16, 937)},
        {MakeVidMode(800, 600, 0), depths16and32, true, Mode(800, 600, 16, 0)},
        {MakeVidMode(800, 600, 48), 0xFFFFFFFFu, true, Mode(800, 600, 16, 5625)}, // above 47
        {MakeVidMode(800, 600, 47), 0x80000000u, true, MakeVidMode(800, 600, 47)},
        {MakeVidMode(800, 600, 15), 0xFFFFFFFFu, true, Mode(800, 600, 16, 937)},  // below 16
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << VidModeToStr(c.in) << " depths " << c.depths << " 3D " << c.use3D);
        caps.RenderDepths = c.depths;
        // The fix-up edits the record in place, so it works on a copy and the table stays
        // constant.
        TVidMode m = c.in;
        FixFullscreenMode(m, caps, c.use3D);
        EXPECT_EQ(m, c.expected);
    }
}

TEST(DeviceSetup, ChooseZBufferFormatNeverFallsUpward) {
    // Packs format indices into a byte with bit i set for index i: {1, 2, 4} gives 2 + 4 + 16 =
    // 22.
    const auto set = [](std::initializer_list<int> indices) {
        uint8_t s = 0;
        for (int i : indices)
            s = uint8_t(s | (1u << i));
        return s;
    };
    struct Case {
        uint8_t available;
        int32_t bits;
        bool stencil;
        uint8_t expected;
    };
    // A missing format may be replaced by a shallower one, never a deeper one: with only index 4
    // available, requests for 32 and 24 bits both get 4, but 16 bits with only 1 and 2 gets 0,
    // meaning no format. Asking for stencil accepts no plain format in its place.
    const Case cases[] = {
        {set({1, 2, 4}), 16, false, 4}, {set({1, 2}), 16, false, 0}, {set({3}), 16, true, 3},
        {set({2}), 32, false, 2},       {set({1, 2, 4}), 32, false, 1}, {set({4}), 32, false, 4},
        {set({4}), 24, false, 4},       {set({1}), 24, false, 0},    {set({5}), 16, false, 0},
        {set({1, 2, 3, 4, 5}), 8, false, 0}, {set({1, 2, 4}), 16, true, 0}, {0, 32, false, 0},
        {set({3}), 24, false, 0}, // the stencil format is chosen only when stencil is asked for
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "set " << int(c.available) << " bits " << c.bits
                                        << " stencil " << c.stencil);
        EXPECT_EQ(ChooseZBufferFormat(c.available, c.bits, c.stencil), c.expected);
    }
}

TEST(DeviceSetup, DeviceClassesByIndex) {
    // Tests the pointer before comparing, so a null result fails the check instead of being read.
    // The GUIDs are compared by content, not by address.
    const auto same = [](const GUID* a, const GUID& b) { return a && std::memcmp(a, &b, sizeof(GUID)) == 0; };
    // Index 0 is the 2D set-up and has no device class; an index past the last class gives null as
    // well.
    EXPECT_EQ(DeviceClassOf(0), nullptr);
    EXPECT_TRUE(same(DeviceClassOf(1), IID_IDirect3DRGBDevice));
    EXPECT_TRUE(same(DeviceClassOf(2), IID_IDirect3DHALDevice));
    EXPECT_TRUE(same(DeviceClassOf(3), IID_IDirect3DTnLHalDevice));
    EXPECT_EQ(DeviceClassOf(4), nullptr);
}
