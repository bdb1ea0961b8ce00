// The DirectDraw utility layer: result check and error descriptions, the pixel-format and depth
// tables with their DirectDraw descriptors, and the surface wrappers.
#include "dx/DX7_Utils.h"

#include "dx/DX_types.h"
#include "support/my_sysutils.h"

#include <cstring>

// ---- Result check ----------------------------------------------------------------------------

namespace {

// DirectDraw's own result codes are MAKE_HRESULT(1, 0x876, code); a few are the common COM codes.
constexpr HRESULT DDCode(uint32_t code) { return static_cast<HRESULT>(0x88760000u | code); }
// These five values fall outside the 0x8876 range that DDCode builds, so they are spelled out
// whole. The table lists them beside the DDCode entries, so one search covers both kinds.
constexpr HRESULT kFail = static_cast<HRESULT>(0x80004005u);          // E_FAIL
constexpr HRESULT kInvalidArg = static_cast<HRESULT>(0x80070057u);    // E_INVALIDARG
constexpr HRESULT kOutOfMemory = static_cast<HRESULT>(0x8007000Eu);   // E_OUTOFMEMORY
constexpr HRESULT kNotImpl = static_cast<HRESULT>(0x80004001u);       // E_NOTIMPL
constexpr HRESULT kNotInitialized = static_cast<HRESULT>(0x800401F0u); // CO_E_NOTINITIALIZED

// Pairs one exact result code with its description. Text points at a string literal, so it stays
// valid for the life of the program and must not be freed.
struct TErrorText {
    HRESULT Code;
    const char* Text;
};

// The documented description of every DirectX 7 DirectDraw result code.
constexpr TErrorText kErrorTexts[] = {
    {0, "The request completed successfully."},
    {DDCode(5), "The object has already been initialized."},
    {DDCode(10), "A surface cannot be attached to another requested surface."},
    {DDCode(20), "A surface cannot be detached from another requested surface."},
    {DDCode(40), "No support is currently available."},
    {DDCode(55), "An exception was encountered while performing the requested operation."},
    {kFail, "There is an undefined error condition."},
    {DDCode(90), "The height of the provided rectangle is not a multiple of the required alignment."},
    {DDCode(95), "The primary surface creation request does not match the existing primary surface."},
    {DDCode(100), "One or more of the capability bits passed to the callback function are incorrect."},
    {DDCode(110), "DirectDraw does not support the provided clip list."},
    {DDCode(120), "DirectDraw does not support the requested mode."},
    {DDCode(130), "DirectDraw received a pointer that was an invalid DirectDraw object."},
    {kInvalidArg, "One or more of the parameters passed to the method are incorrect."},
    {DDCode(145), "The pixel format was invalid as specified."},
    {DDCode(150), "The provided rectangle was invalid."},
    {DDCode(160), "One or more surfaces are locked, preventing the operation."},
    {DDCode(170), "No 3-D hardware or emulation is present."},
    {DDCode(180), "No alpha-acceleration hardware is present or available, causing the failure of the "
                  "requested operation."},
    {DDCode(181), "There is no stereo hardware present or available."},
    {DDCode(182), "There is no hardware present that supports stereo surfaces."},
    {DDCode(205), "No clip list is available."},
    {DDCode(210), "No color-conversion hardware is present or available."},
    {DDCode(212), "A create function was called without the IDirectDraw7::SetCooperativeLevel method."},
    {DDCode(215), "The surface does not currently have a color key."},
    {DDCode(220), "There is no hardware support for the destination color key."},
    {DDCode(222), "DirectDraw support is not possible with the current display driver."},
    {DDCode(225), "The operation requires the application to have exclusive mode, but the application "
                  "does not have exclusive mode."},
    {DDCode(230), "Flipping visible surfaces is not supported."},
    {DDCode(240), "No GDI is present."},
    {DDCode(250), "No mirroring hardware is present or available."},
    {DDCode(255), "The requested item was not found."},
    {DDCode(260), "No overlay hardware is present or available."},
    {DDCode(270), "The source and destination rectangles are on the same surface and overlap each other."},
    {DDCode(280), "No appropriate raster-operation hardware is present or available."},
    {DDCode(290), "No rotation hardware is present or available."},
    {DDCode(310), "There is no hardware support for stretching."},
    {DDCode(316), "The DirectDrawSurface object is not using a 4-bit color palette, and the requested "
                  "operation requires a 4-bit color palette."},
    {DDCode(317), "The DirectDrawSurface object is not using a 4-bit color index palette, and the "
                  "requested operation requires a 4-bit color index palette."},
    {DDCode(320), "The DirectDrawSurface object is not using an 8-bit color palette, and the requested "
                  "operation requires an 8-bit color palette."},
    {DDCode(330), "The operation cannot be carried out because no texture-mapping hardware is present "
                  "or available."},
    {DDCode(335), "There is no hardware support for vertical blank-synchronized operations."},
    {DDCode(340), "The operation to create a z-buffer in display memory or to perform a blit, using a "
                  "z-buffer cannot be carried out because there is no hardware support for z-buffers."},
    {DDCode(350), "The overlay surfaces cannot be z-layered, based on the z-order because the hardware "
                  "does not support z-ordering of overlays."},
    {DDCode(360), "The hardware needed for the requested operation has already been allocated."},
    {kOutOfMemory, "DirectDraw does not have enough memory to perform the operation."},
    {DDCode(380), "DirectDraw does not have enough display memory to perform the operation."},
    {DDCode(382), "The hardware does not support clipped overlays."},
    {DDCode(384), "An attempt was made to have more than one color key active on an overlay."},
    {DDCode(387), "Access to this palette is refused because the palette is locked by another thread."},
    {DDCode(400), "No source color key is specified for this operation."},
    {DDCode(410), "An attempt was made to attach a surface to another surface to which it is already "
                  "attached."},
    {DDCode(420), "An attempt was made to make a surface a dependency of another surface on which it "
                  "is already dependent."},
    {DDCode(430), "Access to the surface is refused because the surface is locked by another thread."},
    {DDCode(435), "Access to this surface is refused because an attempt was made to lock the primary "
                  "surface without DCI support."},
    {DDCode(440), "Access to the surface is refused because the surface is obscured."},
    {DDCode(450), "Access to the surface is refused because the surface memory is gone. Call the "
                  "IDirectDrawSurface7::Restore method on this surface to restore the memory "
                  "associated with it."},
    {DDCode(460), "The requested surface is not attached."},
    {DDCode(470), "The height requested by DirectDraw is too large."},
    {DDCode(480), "The size requested by DirectDraw is too large. However, the individual height and "
                  "width are valid sizes."},
    {DDCode(490), "The width requested by DirectDraw is too large."},
    {kNotImpl, "The operation is not supported."},
    {DDCode(510), "The pixel format requested is not supported by DirectDraw."},
    {DDCode(520), "The bitmask in the pixel format requested is not supported by DirectDraw."},
    {DDCode(521), "The specified stream contains invalid data."},
    {DDCode(537), "A vertical blank is in progress."},
    {DDCode(540), "The previous blit operation that is transferring information to or from this "
                  "surface is incomplete."},
    {DDCode(542), "The surface requires the DDSCAPS_COMPLEX flag."},
    {DDCode(560), "The provided rectangle was not horizontally aligned on a required boundary."},
    {DDCode(561), "The globally unique identifier (GUID) passed to the DirectDrawCreate function is "
                  "not a valid DirectDraw driver identifier."},
    {DDCode(562), "A DirectDraw object representing this driver has already been created for this "
                  "process."},
    {DDCode(563), "Hardware-only DirectDraw object creation is not possible; the driver does not "
                  "support any hardware."},
    {DDCode(564), "This process has already created a primary surface."},
    {DDCode(565), "Software emulation is not available."},
    {DDCode(566), "The region passed to the IDirectDrawClipper::GetClipList method is too small."},
    {DDCode(567), "An attempt was made to set a clip list for a DirectDrawClipper object that is "
                  "already monitoring a window handle."},
    {DDCode(568), "No DirectDrawClipper object is attached to the surface object."},
    {DDCode(569), "Clipper notification requires a window handle, or no window handle has been "
                  "previously set as the cooperative level window handle."},
    {DDCode(570), "DirectDraw is prevented from restoring state because the DirectDraw "
                  "cooperative-level window handle has been subclassed."},
    {DDCode(571), "The DirectDraw cooperative-level window handle has already been set. It cannot be "
                  "reset while the process has surfaces or palettes created."},
    {DDCode(572), "No palette object is attached to this surface."},
    {DDCode(573), "There is no hardware support for 16- or 256-color palettes."},
    {DDCode(574), "A DirectDrawClipper object is attached to a source surface that has passed into a "
                  "call to the IDirectDrawSurface7::BltFast method."},
    {DDCode(575), "No blitter hardware is present."},
    {DDCode(576), "No DirectDraw raster-operation (ROP) hardware is available."},
    {DDCode(577), "The IDirectDrawSurface7::GetOverlayPosition method was called on a hidden overlay."},
    {DDCode(578), "The IDirectDrawSurface7::GetOverlayPosition method is called on an overlay that the "
                  "IDirectDrawSurface7::UpdateOverlay method has not been called on to establish as a "
                  "destination."},
    {DDCode(579), "The position of the overlay on the destination is no longer legal."},
    {DDCode(580), "An overlay component is called for a nonoverlay surface."},
    {DDCode(581), "An attempt was made to set the cooperative level when it was already set to "
                  "exclusive."},
    {DDCode(582), "An attempt was made to flip a surface that cannot be flipped."},
    {DDCode(583), "Primary and 3-D surfaces, or surfaces that are implicitly created, cannot be "
                  "duplicated."},
    {DDCode(584), "An attempt was made to unlock a surface that was not locked."},
    {DDCode(585), "Windows cannot create any more device contexts (DCs), or a DC was requested for a "
                  "palette-indexed surface when the surface had no palette and the display mode was not "
                  "palette-indexed (in this case DirectDraw cannot select a proper palette into the DC)."},
    {DDCode(586), "No device context (DC) has ever been created for this surface."},
    {DDCode(587), "This surface cannot be restored because it was created in a different mode."},
    {DDCode(588), "The surface cannot be restored because it is an implicitly created surface."},
    {DDCode(589), "The surface being used is not a palette-based surface."},
    {DDCode(590), "The display is currently in an unsupported mode."},
    {DDCode(591), "No mipmap-capable texture mapping hardware is present or available."},
    {DDCode(592), "The surface was of the wrong type."},
    {DDCode(600), "The device does not support optimized surfaces."},
    {DDCode(601), "The surface is an optimized surface, but it has not yet been allocated any memory."},
    {DDCode(602), "An attempt was made to create or set a device window without first setting the "
                  "focus window."},
    {DDCode(603), "An attempt was made to perform an operation on a mipmap sublevel that is not "
                  "allowed for sublevels."},
    {DDCode(620), "A device context (DC) has already been returned for this surface. Only one DC can "
                  "be retrieved for each surface."},
    {DDCode(630), "An attempt was made to allocate nonlocal video memory from a device that does not "
                  "support nonlocal video memory."},
    {DDCode(640), "An attempt to page lock a surface failed. Page lock will not work on a "
                  "display-memory surface or an emulated primary surface."},
    {DDCode(660), "An attempt to page unlock a surface failed. Page unlock will not work on a "
                  "display-memory surface or an emulated primary surface."},
    {DDCode(680), "An attempt was made to page unlock a surface with no outstanding page locks."},
    {DDCode(690), "There is more data available than the specified buffer size can hold."},
    {DDCode(691), "The data has expired and is therefore no longer valid."},
    {DDCode(692), "When returned by the IDirectDraw7::StartModeTest method, this value means that no "
                  "test could be initiated because all the resolutions chosen for testing already "
                  "have refresh rate information in the registry. When returned by "
                  "IDirectDraw7::EvaluateMode, the value means that DirectDraw has completed a "
                  "refresh rate test."},
    {DDCode(693), "When IDirectDraw7::StartModeTest is called with the DDSMT_ISTESTREQUIRED flag, it "
                  "may return this value to denote that some or all of the resolutions can and should "
                  "be tested. IDirectDraw7::EvaluateMode returns this value to indicate that the test "
                  "has switched to a new display mode."},
    {DDCode(694), "Direct3D has not yet been initialized."},
    {DDCode(695), "The video port is not active."},
    {DDCode(696), "Testing cannot proceed because the monitor has no associated EDID data."},
    {DDCode(697), "Testing cannot proceed because the display adapter driver does not enumerate "
                  "refresh rates."},
    {DDCode(699), "Surfaces created by one DirectDraw device cannot be used directly by another "
                  "DirectDraw device."},
    {kNotInitialized, "An attempt was made to call an interface method of a DirectDraw object created "
                      "by CoCreateInstance before the object was initialized."},
};

} // namespace

// Walks the table from the top and returns the first entry whose code is equal, so a code listed
// twice would show only its first text. The search is linear, which matters little because
// CheckDXResult comes here only after a failure.
const char* DDErrorText(HRESULT result) {
    for (const TErrorText& e : kErrorTexts)
        if (e.Code == result)
            return e.Text;
    // An unknown code still gives a real string, never null, so CheckDXResult can append the
    // answer without testing it.
    return "Unrecognized Error";
}

// Turns a result into a bool and reports any failure on the way. Only 0 counts as success: another
// non-negative code such as S_FALSE (1) takes the failure path too and is reported as
// unrecognized.
bool CheckDXResult(const char* name, HRESULT result) {
    if (result == 0)
        return true;
    // A null name becomes an empty one, because building a std::string from a null pointer is
    // undefined. With the name "Lock" and DDCode(460) the message reads "Lock: The requested
    // surface is not attached."
    std::string text(name ? name : "");
    text += ": ";
    text += DDErrorText(result);
    ReportError(text);
    return false;
}

// Lets callers pass a composed name; the c_str pointer is valid throughout the call because the
// string outlives it.
bool CheckDXResult(const std::string& name, HRESULT result) { return CheckDXResult(name.c_str(), result); }

// Requires the whole mask, not just an overlap: for value 6 and mask 3 the common bits are 2, so
// the answer is false, where a plain non-zero test would say true. A mask of 0 gives true for any
// value.
bool HasAllBits(uint32_t value, uint32_t mask) { return (value & mask) == mask; }

// ---- Pixel formats -----------------------------------------------------------------------------

// clang-format off
const TPixelFormatInfo PixelFormats[PixelFormatCount] = {
    //  bits bytes comp alpha  R    G    B    A    loss R G B A   shift R G B A
    {0,  0, 0, 0,   0,   0,   0,   0,    0, 0, 0, 0,    0,  0, 0,  0}, // none
    {32, 4, 0, 1,   8,   8,   8,   8,    0, 0, 0, 0,   16,  8, 0, 24}, // A8R8G8B8
    {32, 4, 0, 0,   8,   8,   8,   0,    0, 0, 0, 0,   16,  8, 0,  0}, // X8R8G8B8
    {24, 3, 0, 0,   8,   8,   8,   0,    0, 0, 0, 0,   16,  8, 0,  0}, // R8G8B8
    {16, 2, 0, 0,   5,   6,   5,   0,    3, 2, 3, 0,   11,  5, 0,  0}, // R5G6B5
    {16, 2, 0, 0,   5,   5,   5,   0,    3, 3, 3, 0,   10,  5, 0,  0}, // X1R5G5B5
    {16, 2, 0, 1,   5,   5,   5,   1,    3, 3, 3, 7,   10,  5, 0, 15}, // A1R5G5B5
    {16, 2, 0, 1,   4,   4,   4,   4,    4, 4, 4, 4,    8,  4, 0, 12}, // A4R4G4B4
    {16, 2, 0, 1,   0,   0,   0,   8,    0, 0, 0, 0,    0,  0, 0,  8}, // A8 + grey in the low byte
    {8,  1, 0, 0,   0,   0,   0,   0,    0, 0, 0, 0,    0,  0, 0,  0}, // palette index
    {8,  1, 0, 1,   0,   0,   0,   8,    0, 0, 0, 0,    0,  0, 0,  0}, // alpha only
    {24, 3, 1, 0, 'D', 'X', 'T', '1',    0, 0, 0, 0,    0,  0, 0,  0},
    {24, 3, 1, 0, 'D', 'X', 'T', '2',    0, 0, 0, 0,    0,  0, 0,  0},
    {32, 4, 1, 1, 'D', 'X', 'T', '3',    0, 0, 0, 0,    0,  0, 0,  0},
    {24, 3, 1, 0, 'D', 'X', 'T', '4',    0, 0, 0, 0,    0,  0, 0,  0},
    {32, 4, 1, 1, 'D', 'X', 'T', '5',    0, 0, 0, 0,    0,  0, 0,  0},
};

// The row number is the depth-format index that MatchDepthFormat returns, with row 0 kept for
// "none", so moving a row changes the meaning of stored indices. Depth and stencil need not fill
// the total: the 32/24/0 row leaves 8 bits unused, while 32/24/8 and 16/15/1 use them all.
const TDepthFormatInfo DepthFormats[DepthFormatCount] = {
    // total bits, bytes, z bits, stencil bits
    {0, 0, 0, 0},
    {32, 4, 32, 0},
    {32, 4, 24, 0},
    {32, 4, 24, 8},
    {16, 2, 16, 0},
    {16, 2, 15, 1},
};
// clang-format on

uint32_t ColorToPixel(uint32_t color, uint8_t index) {
    // An index past the table yields pixel value 0 instead of reading beyond the last row.
    if (index >= PixelFormatCount)
        return 0;
    const TPixelFormatInfo& f = PixelFormats[index];
    // The input is laid out as 0xAARRGGBB, with eight bits per channel whatever the target format
    // is.
    const uint32_t a = (color >> 24) & 0xFF;
    const uint32_t r = (color >> 16) & 0xFF;
    const uint32_t g = (color >> 8) & 0xFF;
    const uint32_t b = color & 0xFF;
    // Each channel first drops the low bits the format has no room for, then moves to its place.
    // For R5G6B5 and 0x00FF8040, red is 255 >> 3 = 31, moved by 11 to 0xF800; green is 128 >> 2 =
    // 32, moved by 5 to 0x0400; blue is 64 >> 3 = 8; together they make 0xFC08. The division
    // truncates and does not round.
    return ((r >> f.RedLoss) << f.RedShift) | ((g >> f.GreenLoss) << f.GreenShift) |
           ((b >> f.BlueLoss) << f.BlueShift) | ((a >> f.AlphaLoss) << f.AlphaShift);
}

namespace {

// Derives the DirectDraw descriptor from one table row. The order of the tests matters, since each
// relies on the earlier ones having returned. Only the fields that belong to the chosen kind are
// written; MatchPixelFormat compares whole records, so writing one more field here changes which
// formats are recognised.
DDPIXELFORMAT BuildPixelFormat(uint8_t index) {
    DDPIXELFORMAT pf;
    InitDXRecord(pf);
    const TPixelFormatInfo& f = PixelFormats[index];
    // This test has to come first: in compressed rows the four channel-width fields hold the
    // characters of the code, and the tests below would take them for bit counts.
    if (f.Compressed == 1) {
        pf.dwFlags = DDPF_FOURCC;
        // The first character goes into the lowest byte, the usual FOURCC order. 'D', 'X', 'T',
        // '1' (0x44, 0x58, 0x54, 0x31) become 0x31545844.
        pf.dwFourCC = static_cast<DWORD>(f.RedBits) | (static_cast<DWORD>(f.GreenBits) << 8) |
                      (static_cast<DWORD>(f.BlueBits) << 16) | (static_cast<DWORD>(f.AlphaBits) << 24);
        return pf;
    }
    // One byte per pixel with alpha bits means alpha and nothing else. The format with alpha plus
    // grey has two bytes, so it passes on to the RGB branch.
    if (f.BytesPerPixel == 1 && f.AlphaBits != 0) {
        pf.dwFlags = DDPF_ALPHA;
        pf.dwAlphaBitDepth = 8;
        return pf;
    }
    // With compressed and alpha-only rows already gone, a row with no channel widths at all is the
    // palette format. Row 0 would land here as well, which is one reason the table builder starts
    // at 1.
    if (f.RedBits == 0 && f.GreenBits == 0 && f.BlueBits == 0 && f.AlphaBits == 0) {
        pf.dwFlags = DDPF_PALETTEINDEXED8;
    } else {
        pf.dwFlags = DDPF_RGB;
        pf.dwRGBBitCount = f.BitsPerPixel;
        // The masks come from running a fully lit single channel through ColorToPixel, so they
        // cannot drift from the shifts and losses used to convert colours. For R5G6B5 the three
        // calls give 0xF800, 0x07E0 and 0x001F. The top byte of the input is zero, so alpha adds
        // nothing to a colour mask.
        pf.dwRBitMask = ColorToPixel(0x00FF0000u, index);
        pf.dwGBitMask = ColorToPixel(0x0000FF00u, index);
        pf.dwBBitMask = ColorToPixel(0x000000FFu, index);
    }
    // A8R8G8B8 and X8R8G8B8 have the same bit count and colour masks; this flag and the alpha mask
    // are what tell them apart when matching. For A1R5G5B5 the mask is (255 >> 7) << 15 = 0x8000.
    if (f.AlphaBits != 0) {
        pf.dwFlags |= DDPF_ALPHAPIXELS;
        pf.dwRGBAlphaBitMask = ColorToPixel(0xFF000000u, index);
    }
    return pf;
}

// Gives a mask of the lowest count bits: 15 gives 0x7FFF and 0 gives 0. The case of 32 is split
// off because shifting a 32-bit value by its full width is undefined in C++.
uint32_t LowBits(uint32_t count) { return count >= 32 ? 0xFFFFFFFFu : (1u << count) - 1u; }

// Builds the descriptor of one depth row, with depth in the low bits and stencil directly above.
// As with the colour formats, the result is compared whole in MatchDepthFormat.
DDPIXELFORMAT BuildDepthFormat(uint8_t index) {
    DDPIXELFORMAT pf;
    InitDXRecord(pf);
    const TDepthFormatInfo& f = DepthFormats[index];
    pf.dwFlags = DDPF_ZBUFFER;
    // The bit depth is that of the whole pixel, stencil and unused bits included, so the rows with
    // 24 depth bits report 32 here and show the 24 only in the depth mask.
    pf.dwZBufferBitDepth = f.TotalBits;
    pf.dwStencilBitDepth = f.StencilBits;
    pf.dwZBitMask = LowBits(f.ZBits);
    // The test on StencilBits is needed because the subtraction below would also yield 0xFF000000
    // for the 32/24/0 row, whose upper eight bits are unused and not stencil.
    if (f.StencilBits > 0) {
        pf.dwFlags |= DDPF_STENCILBUFFER;
        // The stencil takes what the depth leaves of the pixel: for 32/24/8 that is 0xFFFFFFFF
        // without 0x00FFFFFF, so 0xFF000000; for 16/15/1 it is 0xFFFF without 0x7FFF, so 0x8000.
        pf.dwStencilBitMask = LowBits(f.TotalBits) & ~LowBits(f.ZBits);
    }
    return pf;
}

} // namespace

// Returns the descriptors under the same indices as PixelFormats. The table is a local static, so
// it is built once by whichever call comes first, even one made from another file's static
// initialiser, and the returned reference stays good until the program ends.
const std::array<DDPIXELFORMAT, PixelFormatCount>& DDPixelFormats() {
    static const std::array<DDPIXELFORMAT, PixelFormatCount> table = [] {
        std::array<DDPIXELFORMAT, PixelFormatCount> t;
        // Entry 0 is skipped by the loop, so without this it would hold indeterminate bytes.
        // Zeroed, it serves as the descriptor of "none".
        std::memset(t.data(), 0, sizeof(t));
        for (uint8_t i = 1; i < PixelFormatCount; ++i)
            t[i] = BuildPixelFormat(i);
        return t;
    }();
    return table;
}

// The depth counterpart of DDPixelFormats, indexed like DepthFormats and built once in the same
// way.
const std::array<DDPIXELFORMAT, DepthFormatCount>& DDDepthFormats() {
    static const std::array<DDPIXELFORMAT, DepthFormatCount> table = [] {
        std::array<DDPIXELFORMAT, DepthFormatCount> t;
        std::memset(t.data(), 0, sizeof(t));
        for (uint8_t i = 1; i < DepthFormatCount; ++i)
            t[i] = BuildDepthFormat(i);
        return t;
    }();
    return table;
}

namespace {
// Build both descriptor tables while the program starts, not on first use in a frame.
[[maybe_unused]] const bool kTablesBuilt = (DDPixelFormats(), DDDepthFormats(), true);
} // namespace

// Finds the index of a descriptor by comparing all its bytes, dwSize and the fields its kind does
// not use included. A format that differs in a single field is therefore unknown and gives 0, the
// index reserved for "none"; that is why the search begins at 1.
uint8_t MatchPixelFormat(const DDPIXELFORMAT& desc) {
    const auto& table = DDPixelFormats();
    for (uint8_t i = 1; i < PixelFormatCount; ++i)
        if (std::memcmp(&desc, &table[i], sizeof(DDPIXELFORMAT)) == 0)
            return i;
    return 0;
}

// Works like MatchPixelFormat on the depth table. The two rows with 24 depth bits share size and
// depth mask and are separated by their stencil flag, stencil depth and stencil mask.
uint8_t MatchDepthFormat(const DDPIXELFORMAT& desc) {
    const auto& table = DDDepthFormats();
    for (uint8_t i = 1; i < DepthFormatCount; ++i)
        if (std::memcmp(&desc, &table[i], sizeof(DDPIXELFORMAT)) == 0)
            return i;
    return 0;
}

// Called by Direct3D once per texture format the device offers. The context must point at a
// uint16_t, which gathers one bit per recognised format.
HRESULT CALLBACK TextureFormatCallback(LPDDPIXELFORMAT format, LPVOID context) {
    if (format->dwFlags == 0)
        return D3DENUMRET_CANCEL;
    // A format the table does not know is passed over and the enumeration goes on. A known one
    // sets the bit of its index: R5G6B5 at index 4 sets 0x0010. The table has indices up to 15,
    // which just fill the 16 bits, so a further row would need a wider set here and in
    // GetTextureFormatSet.
    const uint8_t index = MatchPixelFormat(*format);
    if (index != 0)
        *static_cast<uint16_t*>(context) |= static_cast<uint16_t>(1u << index);
    return D3DENUMRET_OK;
}

// Returns the texture formats of a device as a bit set, bit n standing for row n of PixelFormats;
// A8R8G8B8 and R5G6B5 together give 0x0012. Bit 0 is never set. The device must not be null.
uint16_t GetTextureFormatSet(IDirect3DDevice7* device) {
    uint16_t set = 0;
    // The callback runs inside this call and not later, so passing the address of a local is
    // sound. The result is not examined: if the enumeration fails, the set holds whatever was
    // gathered until then, possibly nothing.
    device->EnumTextureFormats(TextureFormatCallback, &set);
    return set;
}

// ---- Surfaces ----------------------------------------------------------------------------------

uint32_t LockFlags(TLockKind kind) {
    // Each kind carries DDLOCK_NOSYSLOCK, which keeps DirectDraw from holding the system-wide lock
    // while the surface is locked. The switch has no default label, so a compiler can warn when a
    // new lock kind is not handled.
    switch (kind) {
    case lkReadOnly:
        return DDLOCK_NOSYSLOCK | DDLOCK_READONLY;
    case lkWriteOnly:
        return DDLOCK_NOSYSLOCK | DDLOCK_WRITEONLY;
    // Discarding gives up the old contents, so the caller has to write all the data it wants to
    // keep using and must not read what was there.
    case lkDiscard:
        return DDLOCK_NOSYSLOCK | DDLOCK_DISCARDCONTENTS;
    case lkNoOverwrite:
        return DDLOCK_NOSYSLOCK | DDLOCK_NOOVERWRITE;
    case lkDefault:
        break;
    }
    return DDLOCK_NOSYSLOCK;
}

// Fills a rectangle, or the whole surface when rect is null. The colour is a raw pixel value in
// the surface's own format and is not converted here: red on an R5G6B5 surface is 0xF800, not
// 0x00FF0000. Failures are returned without being reported, so the caller decides whether they
// matter.
HRESULT FillSurface(IDirectDrawSurface7* surface, uint32_t color, const RECT* rect) {
    DDBLTFX fx;
    InitDXRecord(fx);
    fx.dwFillColor = color;
    // A colour fill reads no source, hence the two null arguments. The cast is there only because
    // Blt takes a non-const rectangle.
    return surface->Blt(const_cast<RECT*>(rect), nullptr, nullptr, DDBLT_COLORFILL, &fx);
}

// Low and high bounds are equal, so exactly one pixel value is transparent. It must be given in
// the surface's format; magenta on R5G6B5 is 0xF81F. The key takes effect only in blits that ask
// for source keying.
void SetSurfaceColorKey(IDirectDrawSurface7* surface, uint32_t color) {
    DDCOLORKEY key;
    key.dwColorSpaceLowValue = color;
    key.dwColorSpaceHighValue = color;
    surface->SetColorKey(DDCKEY_SRCBLT, &key);
}

void GetSurfaceSize(IDirectDrawSurface7* surface, int32_t& width, int32_t& height) {
    DDSURFACEDESC2 desc;
    // The record has to be initialised before the call, since DirectDraw checks its size field and
    // refuses a record where that is wrong. The same holds for the other descriptors in these
    // wrappers.
    InitDXRecord(desc);
    // On failure both outputs become 0 rather than keeping the caller's old values, so a zero size
    // can be tested for as "unknown".
    if (surface->GetSurfaceDesc(&desc) != 0) {
        width = 0;
        height = 0;
        return;
    }
    width = static_cast<int32_t>(desc.dwWidth);
    height = static_cast<int32_t>(desc.dwHeight);
}

// Gives the PixelFormats index of a surface. The answer 0 covers two cases that the caller cannot
// tell apart: the description could not be read, or its format is not in the table.
uint8_t GetSurfaceFormat(IDirectDrawSurface7* surface) {
    DDSURFACEDESC2 desc;
    InitDXRecord(desc);
    if (surface->GetSurfaceDesc(&desc) != 0)
        return 0;
    return MatchPixelFormat(desc.ddpfPixelFormat);
}

// Returns the address of the locked pixels, or null when the lock fails; pitch is then left
// untouched, so test the pointer before using it. With a rectangle the address is that of its
// top-left pixel. A successful lock must be ended with UnlockSurface.
void* LockSurface(IDirectDrawSurface7* surface, int32_t& pitch, TLockKind kind, const RECT* rect) {
    DDSURFACEDESC2 desc;
    InitDXRecord(desc);
    if (surface->Lock(const_cast<RECT*>(rect), &desc, LockFlags(kind), nullptr) != 0)
        return nullptr;
    // The pitch is in bytes and may exceed the visible row. A 100-pixel row of 16-bit pixels takes
    // 200 bytes but may have a pitch of 256, so pixel (x, y) lies at y * pitch + x * 2, not at y *
    // 200 + x * 2.
    pitch = static_cast<int32_t>(desc.lPitch);
    return desc.lpSurface;
}

// Pass the same rectangle that was given to LockSurface, or null if the whole surface was locked.
HRESULT UnlockSurface(IDirectDrawSurface7* surface, const RECT* rect) {
    return surface->Unlock(const_cast<RECT*>(rect));
}

// Translates the option bits into a DirectDraw descriptor without creating anything. First the
// kind of surface is settled, then format, memory placement and hints are added on top. For
// soTexture with soManaged and format 4, the result has a size and a pixel format,
// DDSCAPS_TEXTURE, and DDSCAPS2_TEXTUREMANAGE in the second word.
void BuildSurfaceDesc(DDSURFACEDESC2& desc, int32_t width, int32_t height, TSurfaceOptions options,
                      uint8_t format, uint8_t backBufferCount) {
    InitDXRecord(desc);
    desc.dwFlags = DDSD_CAPS;
    DWORD caps = 0;
    // A primary surface takes its size from the display mode, so width and height are ignored in
    // this branch and their flags stay unset.
    if (options & soPrimary) {
        caps = DDSCAPS_PRIMARYSURFACE;
        // A flip chain needs both the option and at least one back buffer; with a count of 0 an
        // ordinary primary surface is described. DirectDraw expects the count together with the
        // flip and complex capabilities, so the three are set as a unit.
        if ((options & soFlipChain) && backBufferCount > 0) {
            desc.dwFlags |= DDSD_BACKBUFFERCOUNT;
            desc.dwBackBufferCount = backBufferCount;
            caps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
        }
    } else {
        desc.dwFlags |= DDSD_HEIGHT | DDSD_WIDTH;
        caps = (options & soTexture) ? DDSCAPS_TEXTURE : DDSCAPS_OFFSCREENPLAIN;
        // These assignments replace the kind instead of adding to it, so the later test wins:
        // overlay beats depth buffer, and depth buffer beats texture or plain surface.
        if (options & soZBuffer)
            caps = DDSCAPS_ZBUFFER;
        if (options & soOverlay)
            caps = DDSCAPS_OVERLAY | DDSCAPS_VIDEOMEMORY;
        desc.dwWidth = static_cast<DWORD>(width);
        desc.dwHeight = static_cast<DWORD>(height);
    }
    // Format 0 and any index beyond the table leave the pixel format out of the request, and
    // DirectDraw then picks it, for a plain surface that of the display mode.
    if (format != 0 && format < PixelFormatCount) {
        desc.dwFlags |= DDSD_PIXELFORMAT;
        desc.ddpfPixelFormat = DDPixelFormats()[format];
    }
    // From here on bits are added to the kind chosen above, for primary surfaces too, so these
    // tests must follow the assignments that would overwrite them.
    if (options & so3DDevice)
        caps |= DDSCAPS_3DDEVICE;
    // System and video memory are not checked against each other; with both options set both bits
    // go into the request, so the caller should choose at most one.
    if (options & soSystemMemory)
        caps |= DDSCAPS_SYSTEMMEMORY;
    if (options & soVideoMemory)
        caps |= DDSCAPS_VIDEOMEMORY;
    DWORD caps2 = 0;
    if (options & soManaged)
        caps2 |= DDSCAPS2_TEXTUREMANAGE;
    if (options & soStaticHint)
        caps2 |= DDSCAPS2_HINTSTATIC;
    if (options & soDynamicHint)
        caps2 |= DDSCAPS2_HINTDYNAMIC;
    desc.ddsCaps.dwCaps = caps;
    desc.ddsCaps.dwCaps2 = caps2;
}

// Creates a surface and hands it to the caller's variable. Failure is reported here and the code
// returned, so callers need not report it again; the variable is then empty and does not keep its
// former surface.
HRESULT CreateDDSurface(IDirectDraw7* dd, int32_t width, int32_t height,
                        TComRef<IDirectDrawSurface7>& surface, TSurfaceOptions options, uint8_t format,
                        uint8_t backBufferCount) {
    DDSURFACEDESC2 desc;
    BuildSurfaceDesc(desc, width, height, options, format, backBufferCount);
    // Letting go of the former surface before creating the new one means that, if this was its
    // last reference, its memory is available for the replacement.
    surface.Clear();
    // Created into a local first: whatever DirectDraw leaves in the out-parameter on failure never
    // reaches the caller's variable.
    IDirectDrawSurface7* created = nullptr;
    const HRESULT hr = dd->CreateSurface(&desc, &created, nullptr);
    if (hr != 0) {
        CheckDXResult("CreateSurface:", hr);
        return hr;
    }
    // CreateSurface returns a reference that belongs to the caller; from here on the caller's
    // variable owns it, so created must not be released separately.
    surface.Attach(created);
    // The memory of a new surface has undefined contents, so callers that draw only part of it ask
    // for soClear. Pixel value 0 needs no conversion for the format. The result of the fill is not
    // looked at: creation still counts as successful if clearing fails.
    if (options & soClear)
        FillSurface(surface.Get(), 0, nullptr);
    return hr;
}
