// Pixel and depth formats: the built DirectDraw descriptors, channel placement, matching, the
// texture-format enumeration callback, lock flags, descriptor preparation and the error texts.
#include "dx/DX7_Utils.h"
#include "dx/DX_types.h"
#include "tests/ddraw/DDrawFormats.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Checks the format tables and the helpers built on them against values written out by hand,
// without creating a device or surface. Descriptors start from Blank, which zeroes every byte and
// sets the size, because they are later compared as raw memory. The expected lists are ordered
// like the library's tables: the position in the list is the format index, and index 0 doubles as
// the matchers' answer for "no match". Changing or moving a table row therefore means changing the
// same position here.
DDPIXELFORMAT Blank() {
    DDPIXELFORMAT pf;
    std::memset(&pf, 0, sizeof(pf));
    pf.dwSize = sizeof(pf);
    return pf;
}

using ddt::Rgb;

DDPIXELFORMAT FourCC(const char code[4]) {
    DDPIXELFORMAT pf = Blank();
    pf.dwFlags = DDPF_FOURCC;
    // The first character goes to the lowest byte, so "DXT1" becomes 0x31545844. Going through
    // unsigned char keeps a character of 0x80 or more from sign-extending into the bytes above it,
    // and DWORD keeps the shift by 24 out of the sign bit of an int.
    pf.dwFourCC = static_cast<DWORD>(static_cast<unsigned char>(code[0])) |
                  (static_cast<DWORD>(static_cast<unsigned char>(code[1])) << 8) |
                  (static_cast<DWORD>(static_cast<unsigned char>(code[2])) << 16) |
                  (static_cast<DWORD>(static_cast<unsigned char>(code[3])) << 24);
    return pf;
}

// These fields share storage with the colour ones in DDPIXELFORMAT: the depth with the RGB bit
// count, the stencil depth with the red mask, the Z mask with the green one and the stencil mask
// with the blue one. Only the flags tell the two kinds apart.
DDPIXELFORMAT Depth(DWORD flags, DWORD depth, DWORD stencilDepth, DWORD zMask, DWORD stencilMask) {
    DDPIXELFORMAT pf = Blank();
    pf.dwFlags = flags;
    pf.dwZBufferBitDepth = depth;
    pf.dwStencilBitDepth = stencilDepth;
    pf.dwZBitMask = zMask;
    pf.dwStencilBitMask = stencilMask;
    return pf;
}

// A byte comparison is exact here, since the structure is eight DWORDs without padding, and it
// covers the unions whichever member was written.
bool SameBytes(const DDPIXELFORMAT& a, const DDPIXELFORMAT& b) { return std::memcmp(&a, &b, sizeof(a)) == 0; }

// The descriptors as the format tables define them, written out by hand.
std::vector<DDPIXELFORMAT> ExpectedPixelFormats() {
    DDPIXELFORMAT alpha8 = Blank();
    alpha8.dwFlags = DDPF_ALPHA;
    alpha8.dwAlphaBitDepth = 8;
    DDPIXELFORMAT palette = Blank();
    // The flag alone describes this row; its bit count stays 0, which is why MatchPixelFormat
    // refuses a palette descriptor that states 8 bits.
    palette.dwFlags = DDPF_PALETTEINDEXED8;
    return {
        Blank(), // row 0 is never used
        Rgb(0x41, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000),
        Rgb(0x40, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0),
        Rgb(0x40, 24, 0x00FF0000, 0x0000FF00, 0x000000FF, 0),
        Rgb(0x40, 16, 0xF800, 0x07E0, 0x001F, 0),
        Rgb(0x40, 16, 0x7C00, 0x03E0, 0x001F, 0),
        Rgb(0x41, 16, 0x7C00, 0x03E0, 0x001F, 0x8000),
        Rgb(0x41, 16, 0x0F00, 0x00F0, 0x000F, 0xF000),
        Rgb(0x41, 16, 0x00FF, 0x00FF, 0x00FF, 0xFF00),
        palette,
        alpha8,
        FourCC("DXT1"),
        FourCC("DXT2"),
        FourCC("DXT3"),
        FourCC("DXT4"),
        FourCC("DXT5"),
    };
}

// Rows 1 and 2 differ only in the Z mask, and row 3 differs from row 2 by the stencil in the top
// byte. In row 5 the 16 bits split into 15 of depth and 1 of stencil.
std::vector<DDPIXELFORMAT> ExpectedDepthFormats() {
    return {
        Blank(),
        Depth(0x400, 32, 0, 0xFFFFFFFF, 0),
        Depth(0x400, 32, 0, 0x00FFFFFF, 0),
        Depth(0x4400, 32, 8, 0x00FFFFFF, 0xFF000000),
        Depth(0x400, 16, 0, 0x0000FFFF, 0),
        Depth(0x4400, 16, 1, 0x00007FFF, 0x00008000),
    };
}

TEST(PixelFormats, DescriptorsMatchTheTable) {
    // Ties the bare numbers in the expected lists to the SDK's flag names.
    EXPECT_EQ(DDPF_RGB | DDPF_ALPHAPIXELS, 0x41u);
    EXPECT_EQ(DDPF_ZBUFFER | DDPF_STENCILBUFFER, 0x4400u);
    const auto expected = ExpectedPixelFormats();
    const auto& built = DDPixelFormats();
    // Starts at 1, as row 0 is a placeholder whose contents are not promised.
    for (int i = 1; i < PixelFormatCount; ++i) {
        EXPECT_TRUE(SameBytes(built[i], expected[i])) << "row " << i;
        EXPECT_EQ(built[i].dwSize, 32u) << "row " << i;
    }
    const auto expectedDepth = ExpectedDepthFormats();
    const auto& depth = DDDepthFormats();
    for (int i = 1; i < DepthFormatCount; ++i)
        EXPECT_TRUE(SameBytes(depth[i], expectedDepth[i])) << "depth row " << i;
}

// For rows with alpha, the loss is 8 minus the alpha bits and the shift is where the channel
// starts: row 6 has 1 bit, so loss 7 and shift 15. The compressed rows keep the digit of their
// code as a character in AlphaBits, so '1' reads as 49 and must not be taken for a bit count.
TEST(PixelFormats, TableColumnsOtherModulesRead) {
    struct Case {
        int index;
        uint8_t bits, bytes, alphaBits, alphaLoss, alphaShift;
    } const cases[] = {
        {1, 32, 4, 8, 0, 24}, {4, 16, 2, 0, 0, 0},  {6, 16, 2, 1, 7, 15},
        {7, 16, 2, 4, 4, 12}, {8, 16, 2, 8, 0, 8},  {10, 8, 1, 8, 0, 0},
        {11, 24, 3, '1', 0, 0}, {15, 32, 4, '5', 0, 0},
    };
    for (const Case& c : cases) {
        const TPixelFormatInfo& f = PixelFormats[c.index];
        EXPECT_EQ(f.BitsPerPixel, c.bits) << c.index;
        EXPECT_EQ(f.BytesPerPixel, c.bytes) << c.index;
        EXPECT_EQ(f.AlphaBits, c.alphaBits) << c.index;
        EXPECT_EQ(f.AlphaLoss, c.alphaLoss) << c.index;
        EXPECT_EQ(f.AlphaShift, c.alphaShift) << c.index;
    }
}

// Each channel is shifted right by its loss, cutting and not rounding, then left to its place. For
// 0x00804020 in row 4: red 0x80 >> 3 = 0x10 goes to 0x8000, green 0x40 >> 2 = 0x10 to 0x0200, blue
// 0x20 >> 3 = 4 stays, together 0x8204. An index beyond the table gives 0.
TEST(ColorToPixel, Table) {
    struct Case {
        uint32_t color;
        uint8_t index;
        uint32_t pixel;
    } const cases[] = {
        {0x00804020, 4, 0x8204},
        {0xFF804020, 7, 0xF842},
        {0xFF804020, 6, 0xC104},
        {0x00804020, 5, 0x4104},
        {0x12345678, 1, 0x12345678},
        // A channel without bits still lands at its (zero) loss and shift: row 2's alpha byte is
        // OR-ed into blue. The placement is only ever asked for one channel a row carries.
        {0x12345678, 2, 0x0034567A},
        {0x00FF0000, 2, 0x00FF0000},
        {0xFF000000, 8, 0xFF00},
        {0x00010204, 8, 0x07},       // red, green and blue OR-ed in the low byte
        {0xFFFFFFFF, 200, 0},        // beyond the table
    };
    for (const Case& c : cases)
        EXPECT_EQ(ColorToPixel(c.color, c.index), c.pixel) << std::hex << c.color << " row " << std::dec
                                                            << int(c.index);
}

// A descriptor matches when all its fields agree with a row, the size included; one stray flag,
// code or bit count is enough for the answer 0.
TEST(MatchPixelFormat, ExactMatchesOnly) {
    DDPIXELFORMAT zero;
    std::memset(&zero, 0, sizeof(zero));
    DDPIXELFORMAT rgb565 = Rgb(DDPF_RGB, 16, 0xF800, 0x07E0, 0x001F, 0);
    DDPIXELFORMAT rgb555 = Rgb(DDPF_RGB, 16, 0x7C00, 0x03E0, 0x001F, 0);
    DDPIXELFORMAT argb1555 = Rgb(DDPF_RGB | DDPF_ALPHAPIXELS, 16, 0x7C00, 0x03E0, 0x001F, 0x8000);
    DDPIXELFORMAT extraFlag = rgb565;
    extraFlag.dwFlags |= DDPF_ALPHAPIXELS;
    DDPIXELFORMAT codeInRgb = rgb565;
    codeInRgb.dwFourCC = 1;
    DDPIXELFORMAT paletteWithCount = Blank();
    paletteWithCount.dwFlags = DDPF_PALETTEINDEXED8;
    paletteWithCount.dwRGBBitCount = 8;
    DDPIXELFORMAT wrongSize = rgb565;
    wrongSize.dwSize = 0;

    struct Case {
        const char* name;
        DDPIXELFORMAT desc;
        uint8_t index;
    } const cases[] = {
        {"all zero", zero, 0},         {"565", rgb565, 4},           {"555", rgb555, 5},
        {"1555", argb1555, 6},         {"extra flag", extraFlag, 0}, {"code in RGB", codeInRgb, 0},
        {"palette with bit count", paletteWithCount, 0},             {"size 0", wrongSize, 0},
        {"DXT3", FourCC("DXT3"), 13},  {"unknown code", FourCC("YUY2"), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchPixelFormat(c.desc), c.index) << c.name;

    // Feeding every row back also shows that no row is hidden behind an equal one earlier in the
    // table.
    const auto expected = ExpectedPixelFormats();
    for (int i = 1; i < PixelFormatCount; ++i)
        EXPECT_EQ(MatchPixelFormat(expected[i]), i);
}

TEST(MatchDepthFormat, ExactMatchesOnly) {
    const auto expected = ExpectedDepthFormats();
    for (int i = 1; i < DepthFormatCount; ++i)
        EXPECT_EQ(MatchDepthFormat(expected[i]), i);
    struct Case {
        const char* name;
        DDPIXELFORMAT desc;
    } const cases[] = {
        {"24-bit depth in 24 bits", Depth(0x400, 24, 0, 0x00FFFFFF, 0)},
        {"stencil without its flag", Depth(0x400, 32, 8, 0x00FFFFFF, 0xFF000000)},
        {"16-bit with an RGB flag", Depth(0x440, 16, 0, 0x0000FFFF, 0)},
        {"a colour format", Rgb(DDPF_RGB, 16, 0xF800, 0x07E0, 0x001F, 0)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchDepthFormat(c.desc), 0) << c.name;
}

TEST(TextureFormatCallback, CollectsUntilAnEmptyDescriptor) {
    const auto formats = ExpectedPixelFormats();
    DDPIXELFORMAT empty;
    std::memset(&empty, 0, sizeof(empty));
    std::vector<DDPIXELFORMAT> reported = {formats[4], FourCC("YUY2"), formats[1], formats[13],
                                           empty,      formats[7]};
    uint16_t set = 0;
    size_t delivered = 0;
    // The enumeration's contract: it goes on while the callback answers D3DENUMRET_OK.
    for (DDPIXELFORMAT& pf : reported) {
        // Counted before the call, so the descriptor that stops the loop is included: four
        // formats, the unknown one among them, plus the empty one make 5.
        ++delivered;
        if (TextureFormatCallback(&pf, &set) != D3DENUMRET_OK)
            break;
    }
    EXPECT_EQ(delivered, 5u);
    EXPECT_EQ(set, (1u << 4) | (1u << 1) | (1u << 13));
}

// The test is that value & mask equals the mask, so an empty mask is satisfied by anything. The
// 0x10000 rows guard the full 32-bit width: cut to 16 bits that mask would be 0, and 0x8000 would
// wrongly pass.
TEST(HasAllBits, Table) {
    struct Case {
        uint32_t value, mask;
        bool all;
    } const cases[] = {{0xFF, 0x0F, true}, {0x0F, 0xFF, false}, {0, 0, true},
                       {0x10000, 0x10000, true}, {0x8000, 0x10000, false}, {0xFFFFFFFF, 0x80000001, true}};
    for (const Case& c : cases)
        EXPECT_EQ(HasAllBits(c.value, c.mask), c.all) << std::hex << c.value << " " << c.mask;
}

TEST(InitDXRecord, ZeroesTheGivenBytesAndStoresTheSize) {
    unsigned char rec[128];
    std::memset(rec, 0xAB, sizeof(rec));
    // The buffer is four bytes longer than the size given, so a write past the end shows up as a
    // changed 0xAB.
    InitDXRecord(rec, 124);
    uint32_t stored = 0;
    std::memcpy(&stored, rec, 4);
    EXPECT_EQ(stored, 124u);
    for (int i = 4; i < 124; ++i)
        ASSERT_EQ(rec[i], 0) << i;
    for (int i = 124; i < 128; ++i)
        EXPECT_EQ(rec[i], 0xAB) << i; // beyond the size: untouched

    DDSURFACEDESC2 desc;
    // The typed form takes the size from the type. The memory is filled with junk first, so the
    // zero fields below can only come from the call.
    std::memset(&desc, 0xCD, sizeof(desc));
    InitDXRecord(desc);
    EXPECT_EQ(desc.dwSize, sizeof(DDSURFACEDESC2)); // 124 bytes in the 32-bit build
    EXPECT_EQ(desc.dwFlags, 0u);
    EXPECT_EQ(desc.ddsCaps.dwCaps, 0u);
    DDBLTFX fx;
    InitDXRecord(fx);
    EXPECT_EQ(fx.dwSize, sizeof(DDBLTFX)); // 100 bytes in the 32-bit build
}

// The kinds add their own bit to a common 0x800, and a value outside the enumeration falls back to
// that alone. None carries DDLOCK_WAIT (0x1), so a lock on a busy surface is refused and does not
// wait.
TEST(LockFlags, Table) {
    struct Case {
        TLockKind kind;
        uint32_t flags;
    } const cases[] = {{lkDefault, 0x800},  {lkReadOnly, 0x810},    {lkWriteOnly, 0x820},
                       {lkDiscard, 0x2800}, {lkNoOverwrite, 0x1800}, {static_cast<TLockKind>(9), 0x800}};
    for (const Case& c : cases)
        EXPECT_EQ(LockFlags(c.kind), c.flags) << int(c.kind);
}

// The kinds exclude each other in a fixed order, overlay before z-buffer before texture, while 3D
// and memory placement are added on top. A flip chain needs the primary option and at least one
// back buffer: its caps 0x218 are primary 0x200, flip 0x10 and complex 0x8, and its flags 0x21 are
// caps plus back-buffer count. soClear leaves no trace in the description, since the fill comes
// after creation.
TEST(BuildSurfaceDesc, OptionsToDescription) {
    struct Case {
        const char* name;
        TSurfaceOptions options;
        uint8_t format;
        uint8_t backBuffers;
        DWORD flags, caps, caps2, backBufferCount, width, height;
    } const cases[] = {
        {"plain", 0, 0, 0, 0x7, 0x40, 0, 0, 64, 32},
        {"texture", soTexture, 7, 0, 0x1007, 0x1000, 0, 0, 64, 32},
        {"z-buffer beats texture", soZBuffer | soTexture, 0, 0, 0x7, 0x20000, 0, 0, 64, 32},
        {"overlay beats z-buffer", soOverlay | soZBuffer, 0, 0, 0x7, 0x4080, 0, 0, 64, 32},
        {"primary ignores the size", soPrimary, 0, 0, 0x1, 0x200, 0, 0, 0, 0},
        {"chain without back buffers: single primary", soPrimary | soFlipChain, 0, 0, 0x1, 0x200, 0, 0, 0, 0},
        {"flip chain", soPrimary | soFlipChain | soClear, 0, 1, 0x21, 0x218, 0, 1, 0, 0},
        {"flip chain for 3D", soPrimary | soFlipChain | soClear | so3DDevice, 0, 2, 0x21, 0x2218, 0, 2, 0, 0},
        {"chain asked without primary", soFlipChain, 0, 1, 0x7, 0x40, 0, 0, 64, 32},
        {"windowed back buffer", soClear | so3DDevice, 4, 0, 0x1007, 0x2040, 0, 0, 64, 32},
        {"memory placement", soSystemMemory | soVideoMemory, 0, 0, 0x7, 0x4840, 0, 0, 64, 32},
        {"second caps word", soTexture | soManaged | soStaticHint | soDynamicHint, 0, 0, 0x7, 0x1000, 0x1C, 0,
         64, 32},
        {"bits without effect", 0x0200 | 0x0400 | 0x4000 | 0x8000, 0, 0, 0x7, 0x40, 0, 0, 64, 32},
        {"format beyond the table", 0, 99, 0, 0x7, 0x40, 0, 0, 64, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DDSURFACEDESC2 desc;
        // Junk in the whole record makes a field that was not zeroed visible, such as the width
        // and height that a primary surface leaves out.
        std::memset(&desc, 0x5A, sizeof(desc));
        BuildSurfaceDesc(desc, 64, 32, c.options, c.format, c.backBuffers);
        EXPECT_EQ(desc.dwSize, sizeof(DDSURFACEDESC2));
        EXPECT_EQ(desc.dwFlags, c.flags);
        EXPECT_EQ(desc.ddsCaps.dwCaps, c.caps);
        EXPECT_EQ(desc.ddsCaps.dwCaps2, c.caps2);
        EXPECT_EQ(desc.dwBackBufferCount, c.backBufferCount);
        EXPECT_EQ(desc.dwWidth, c.width);
        EXPECT_EQ(desc.dwHeight, c.height);
        // Format 0 and an index beyond the table both mean the display's own format: the
        // descriptor stays empty and DDSD_PIXELFORMAT (0x1000) is not set.
        if (c.format != 0 && c.format < PixelFormatCount) {
            EXPECT_TRUE(SameBytes(desc.ddpfPixelFormat, DDPixelFormats()[c.format]));
        } else {
            EXPECT_EQ(desc.ddpfPixelFormat.dwSize, 0u); // no pixel format in the description
        }
    }
    EXPECT_EQ(DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH, 0x7u);
    EXPECT_EQ(DDSD_PIXELFORMAT, 0x1000u);
    EXPECT_EQ(DDSD_BACKBUFFERCOUNT, 0x20u);
}

// Codes without a text share one fallback, whether positive, -1 or, like 0x88760001, inside
// DirectDraw's own range of errors.
TEST(DDErrorText, DocumentedDescriptions) {
    struct Case {
        HRESULT code;
        const char* text;
    } const cases[] = {
        {DD_OK, "The request completed successfully."},
        {DDERR_OUTOFMEMORY, "DirectDraw does not have enough memory to perform the operation."},
        {DDERR_OUTOFVIDEOMEMORY, "DirectDraw does not have enough display memory to perform the operation."},
        {DDERR_INVALIDPARAMS, "One or more of the parameters passed to the method are incorrect."},
        {DDERR_SURFACEBUSY, "Access to the surface is refused because the surface is locked by another thread."},
        {DDERR_WRONGMODE, "This surface cannot be restored because it was created in a different mode."},
        {DDERR_INVALIDRECT, "The provided rectangle was invalid."},
        {DDERR_UNSUPPORTED, "The operation is not supported."},
        {DDERR_GENERIC, "There is an undefined error condition."},
        {1, "Unrecognized Error"},
        {static_cast<HRESULT>(0x88760001u), "Unrecognized Error"},
        {-1, "Unrecognized Error"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(DDErrorText(c.code), c.text) << std::hex << c.code;
    // Just the success path, once with a literal and once with a std::string; a failure would open
    // a message box and write the error log.
    EXPECT_TRUE(CheckDXResult("SetHwnd:", 0));
    EXPECT_TRUE(CheckDXResult(std::string("SetHwnd:"), DD_OK));
}

} // namespace
