// Records shared across the Direct3D core, the engine and the application: the video-mode record
// (also the registry layout of the stored mode list), the device capabilities, the screen-space
// sprite vertex, the present outcome, and the routine that prepares DirectX descriptors.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

// One video mode. The same 8 bytes, little-endian and without padding, are the records of the
// stored mode list, so the layout must not change.
struct TVidMode {
    uint16_t Width = 0;
    uint16_t Height = 0;
    uint16_t Bpp = 0;
    uint16_t MemKB = 0; // front + back buffer of this mode, in KB

    bool operator==(const TVidMode&) const = default;
};
static_assert(sizeof(TVidMode) == 8, "TVidMode is an 8-byte storage record");
static_assert(std::is_trivially_copyable_v<TVidMode>, "TVidMode is copied as raw bytes");

// What the display driver and the Direct3D device offer. Filled in stages by the core (DirectDraw
// part, 3D part) and by the engine's settings store (description and mode list).
struct THardwareCapsDX {
    uint32_t VidMem = 0;           // estimate of the display memory in bytes
    TVidMode DesktopMode;          // the desktop's mode when the engine started
    int32_t NumModes = 0;          // valid entries at the start of Modes
    bool Has3DCaps = false;        // set by every 3D reading
    bool HardwareDevice = false;   // HAL or TnL HAL device
    bool HardwareTnL = false;      // D3DDEVCAPS_HWTRANSFORMANDLIGHT
    uint32_t RenderDepths = 0;     // bit (d - 16) for render depth d (16, 24, 32)
    uint32_t MaxTextureWidth = 0;
    uint32_t MaxTextureHeight = 0;
    bool NonPow2Textures = false;
    uint8_t BestFilter = 0;        // 0 point, 1 bilinear, 2 trilinear, 3 anisotropic
    bool AnisoMin = false;
    bool AnisoMag = false;
    bool MipMapping = false;
    uint8_t MaxAnisotropy = 0;     // low byte of dwMaxAnisotropy
    bool FullSceneAA = false;
    bool Dither = false;
    bool ZBias = false;
    bool StretchBlt = false;
    bool ColorKeyBlend = false;
    uint32_t SrcBlendCaps = 0;
    uint32_t DestBlendCaps = 0;
    uint16_t TextureFormats = 0;   // bit i: pixel-format index i is a texture format
    uint8_t ZBufferFormats = 0;    // bit i: depth-format index i is offered
    std::string Description;       // the display driver's description
    std::vector<TVidMode> Modes;   // fullscreen modes; entries from NumModes on hold none
};

// One screen-space vertex: position with reciprocal homogeneous w, diffuse colour 0xAARRGGBB and
// one texture coordinate pair. Quads are four of them in triangle-strip order.
struct TSpriteVertex {
    float X = 0.0f;
    float Y = 0.0f;
    float Z = 0.0f;
    float RHW = 0.0f;
    uint32_t Color = 0;
    float U = 0.0f;
    float V = 0.0f;
};
static_assert(sizeof(TSpriteVertex) == 28, "TSpriteVertex is handed to Direct3D as 28 bytes");
static_assert(std::is_trivially_copyable_v<TSpriteVertex>);

// D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1
inline constexpr uint32_t SpriteVertexFVF = 0x144;

// Outcome of presenting a frame (and of the engine's frame end).
enum TPresentResult : uint8_t {
    prOk = 0,            // handed to DirectDraw, or failed for a reason other than a lost surface
    prRestored = 1,      // surfaces were lost and restored: their contents must be filled again
    prReinitialized = 2, // the device was set up anew: every resource is new
    prLost = 3,          // still lost: try restoring again later
};
static_assert(sizeof(TPresentResult) == 1);

// Zero-fills size bytes of rec and stores size in its first 32-bit field, as every DirectX
// descriptor wants before it is handed over. size must be at least 4 and at most the record's size.
void InitDXRecord(void* rec, uint32_t size);

// The usual form: the whole record.
template <class T> void InitDXRecord(T& rec) {
    static_assert(std::is_trivially_copyable_v<T> && sizeof(T) >= 4, "a DirectX descriptor");
    InitDXRecord(&rec, static_cast<uint32_t>(sizeof(T)));
}
