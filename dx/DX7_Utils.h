// The DirectDraw utility layer: the result check every DirectX failure goes through, the table of
// pixel formats the system names by a small index (with the DirectDraw descriptors built from it
// and the matching back to indices), the depth-buffer formats, and thin surface wrappers with
// fixed DirectDraw flags.
#pragma once

#include "dx/DX_ComRef.h"
#include "platform/DirectX7.h"

#include <array>
#include <cstdint>
#include <string>

// ---- Result check ----------------------------------------------------------------------------

// The documented description of a DirectDraw result code; "Unrecognized Error" for any other code.
const char* DDErrorText(HRESULT result);

// True when result is exactly 0. Otherwise reports name + ": " + DDErrorText(result) (error log and
// message box) and returns false. Names carry their own colon, e.g. "CreateSurface:".
bool CheckDXResult(const char* name, HRESULT result);
bool CheckDXResult(const std::string& name, HRESULT result);

// True when every bit of mask is set in value.
bool HasAllBits(uint32_t value, uint32_t mask);

// ---- Pixel formats -----------------------------------------------------------------------------

struct TPixelFormatInfo {
    uint8_t BitsPerPixel; // nominal for compressed rows
    uint8_t BytesPerPixel;
    uint8_t Compressed; // 1: named by a four-character code held in the four *Bits bytes
    uint8_t HasAlpha;   // informational
    uint8_t RedBits, GreenBits, BlueBits, AlphaBits;
    uint8_t RedLoss, GreenLoss, BlueLoss, AlphaLoss;     // low bits dropped from an 8-bit channel
    uint8_t RedShift, GreenShift, BlueShift, AlphaShift; // position of the channel's lowest bit
};
static_assert(sizeof(TPixelFormatInfo) == 16);

inline constexpr int PixelFormatCount = 16; // indices 0 (none) to 15
inline constexpr int DepthFormatCount = 6;  // indices 0 (none) to 5

// Pixel-format index 0 means "no format / not in the table"; 1 to 15 name rows of PixelFormats.
extern const TPixelFormatInfo PixelFormats[PixelFormatCount];

struct TDepthFormatInfo {
    uint8_t TotalBits;
    uint8_t TotalBytes;
    uint8_t ZBits;
    uint8_t StencilBits;
};
static_assert(sizeof(TDepthFormatInfo) == 4);

// Row 0 is empty; rows 1 to 5 are the depth-buffer formats.
extern const TDepthFormatInfo DepthFormats[DepthFormatCount];

// The DirectDraw descriptors built from the tables, once, before the program's own code runs.
// Row 0 of each is all zero and never matched.
const std::array<DDPIXELFORMAT, PixelFormatCount>& DDPixelFormats();
const std::array<DDPIXELFORMAT, DepthFormatCount>& DDDepthFormats();

// Pixel value of colour 0xAARRGGBB in the format of row index (each 8-bit channel shifted down by
// its loss and up to its position, OR-ed together). Indices beyond the table give 0.
uint32_t ColorToPixel(uint32_t color, uint8_t index);

// The first row whose descriptor equals desc in all 32 bytes; 0 when none does.
uint8_t MatchPixelFormat(const DDPIXELFORMAT& desc);
uint8_t MatchDepthFormat(const DDPIXELFORMAT& desc);

// Bit i (1..15) set for every texture format the device enumerates that matches row i.
uint16_t GetTextureFormatSet(IDirect3DDevice7* device);
// The enumeration callback of GetTextureFormatSet; context points to the uint16_t set. A descriptor
// with flags 0 ends the enumeration.
HRESULT CALLBACK TextureFormatCallback(LPDDPIXELFORMAT format, LPVOID context);

// ---- Surfaces ----------------------------------------------------------------------------------

// Options of CreateDDSurface (16-bit set). Bits 0x0200, 0x0400, 0x4000, 0x8000 have no effect.
using TSurfaceOptions = uint16_t;
inline constexpr TSurfaceOptions soPrimary = 0x0001;
inline constexpr TSurfaceOptions soFlipChain = 0x0002;
inline constexpr TSurfaceOptions soZBuffer = 0x0004;
inline constexpr TSurfaceOptions soOverlay = 0x0008;
inline constexpr TSurfaceOptions soClear = 0x0010;
inline constexpr TSurfaceOptions so3DDevice = 0x0020;
inline constexpr TSurfaceOptions soSystemMemory = 0x0040;
inline constexpr TSurfaceOptions soVideoMemory = 0x0080;
inline constexpr TSurfaceOptions soTexture = 0x0100;
inline constexpr TSurfaceOptions soManaged = 0x0800;
inline constexpr TSurfaceOptions soStaticHint = 0x1000;
inline constexpr TSurfaceOptions soDynamicHint = 0x2000;

// Which DirectDraw lock flags LockSurface uses. DDLOCK_NOSYSLOCK is always added, DDLOCK_WAIT never.
enum TLockKind : uint8_t {
    lkDefault = 0,
    lkReadOnly = 1,
    lkWriteOnly = 2,
    lkDiscard = 3,
    lkNoOverwrite = 4,
};

// The DirectDraw flags of a lock kind (kinds beyond the table lock with the default flags).
uint32_t LockFlags(TLockKind kind);

// Colour fill of rect (null: the whole surface) with a raw pixel value; DirectDraw's result.
HRESULT FillSurface(IDirectDrawSurface7* surface, uint32_t color, const RECT* rect = nullptr);

// Source colour key with low and high value both color; the result is dropped.
void SetSurfaceColorKey(IDirectDrawSurface7* surface, uint32_t color);

// Width and height of the surface; (0, 0) when the query fails.
void GetSurfaceSize(IDirectDrawSurface7* surface, int32_t& width, int32_t& height);

// Pixel-format index of the surface; 0 when the query fails or no row matches.
uint8_t GetSurfaceFormat(IDirectDrawSurface7* surface);

// Locks rect (null: the whole surface) without waiting. Returns the memory and sets pitch to the
// byte distance between rows; on any failure returns null and leaves pitch as it was.
void* LockSurface(IDirectDrawSurface7* surface, int32_t& pitch, TLockKind kind = lkDefault,
                  const RECT* rect = nullptr);
HRESULT UnlockSurface(IDirectDrawSurface7* surface, const RECT* rect = nullptr);

// The surface description CreateDDSurface hands to DirectDraw.
void BuildSurfaceDesc(DDSURFACEDESC2& desc, int32_t width, int32_t height, TSurfaceOptions options,
                      uint8_t format, uint8_t backBufferCount);

// Creates a surface into `surface` (whatever it held is released first). Width and height count
// only without soPrimary; format 0 leaves the pixel format to DirectDraw; backBufferCount counts
// only with soPrimary + soFlipChain. A failure is reported as "CreateSurface:" and leaves the
// variable empty; with soClear a new surface is filled with 0. Returns CreateSurface's result.
HRESULT CreateDDSurface(IDirectDraw7* dd, int32_t width, int32_t height,
                        TComRef<IDirectDrawSurface7>& surface, TSurfaceOptions options = 0,
                        uint8_t format = 0, uint8_t backBufferCount = 0);
