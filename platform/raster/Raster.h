// The software rasterizer behind the Direct3D 7 stand-in: screen-space triangles into 16- and
// 32-bit pixel memory, following Direct3D 7's rules. No COM, no DirectX types: plain records whose
// numeric state values are Direct3D's own (D3DBLEND_*, D3DTOP_*, D3DTA_*, D3DTADDRESS_*, D3DTFG_*,
// D3DTFN_*, D3DCULL_*), so the device passes its states through unchanged.
//
// Rules:
// - Pixel centres lie at integer coordinates. Vertices are snapped to 1/256 pixel; integer edge
//   functions with the top-left fill convention decide coverage, so triangles sharing an edge never
//   both draw a pixel on it and a quad from x 9.5 to 149.5 covers columns 10 to 149.
// - Texel centres lie at (i + 0.5) / size. Point sampling takes texel floor(u * size); bilinear
//   filtering blends the four texels around u * size - 0.5 with 8-bit weights.
// - Texture coordinates and colours are interpolated perspective-correctly when RHW differs between
//   the vertices, and linearly (the fast path) when it does not.
// - Minification or magnification (D3DTSS_MINFILTER / MAGFILTER) is chosen once per triangle from
//   its texel-to-pixel area ratio. Anisotropic and cubic requests filter bilinearly. No mip-mapping.
// - Colour keying drops texels equal to the texture's source key. With bilinear filtering keyed
//   texels carry no weight: the colour is the weighted mean of the unkeyed texels, and the pixel is
//   drawn only when those carry at least half of the filter's weight.
// - Stage 0 only, with Direct3D's defaults (colour: texture x diffuse; alpha: texture). Without a
//   texture the stage passes the diffuse colour and alpha through. Operations beyond D3DTOP_
//   BLENDCURRENTALPHA (16) act as D3DTOP_SELECTARG1.
// - Alpha blending with the factors D3DBLEND_ZERO (1) to D3DBLEND_BOTHINVSRCALPHA (13), saturated.
//   The destination alpha of a target without alpha is 1.
// - 16-bit targets truncate each channel, or with dithering add a 4x4 ordered threshold first.
// - Speed: screen-aligned strip quads (sprites, glyphs) are drawn a row at a time with bilinear
//   filtering split into a horizontal pass over the texture rows in use and one vertical blend per
//   pixel row. Where the processor has AVX2, the rows are kept as planes of 16-bit channels and
//   the blends the demo uses (copy, ONE/ONE, SRCCOLOR/ONE) go sixteen pixels at a time straight
//   into R5G6B5 targets (with their dither) and, for textures without alpha, 32-bit ones; groups
//   of sixteen columns that are black or white in both rows of a vertical blend skip its
//   arithmetic (white saturates, black adds only the dither). Point-sampled rows go four columns
//   a vector (SSE2, WebAssembly) or eight (AVX2), colour key and border included, with the scalar
//   pixels; those that need no blending are written straight into the target, eight 16-bit
//   texels at a time into R5G6B5 targets when each pixel takes the next texel (glyphs at their
//   size). Results are those of the general path, within one step of rounding.
// - Depth (Depth.cpp): with D3DRENDERSTATE_ZENABLE on and a depth buffer beside the target, the
//   screen-space z of the vertices is interpolated linearly across the triangle, held to [0, 1] and
//   scaled to the buffer's depth bits (rounded to the nearest); a pixel is drawn when it passes
//   D3DRENDERSTATE_ZFUNC against the stored value (new FUNC stored) and, for a colour-keyed
//   texture, its texel is not dropped; only such pixels write their depth, and only with
//   D3DRENDERSTATE_ZWRITEENABLE. Bits beside the depth bits (stencil) are never changed by a draw.
//   W-buffering is not offered: D3DZB_USEW tests z. Draws with depth take the general span path;
//   those without never look at it.
// - No fog, no alpha test, no stencil test, no specular colour.
#pragma once

#include "platform/raster/FormatList.h"
#include "platform/raster/View.h"

#include <cstdint>

namespace vx::raster {

// Pixel layouts of render targets and textures, by the rasterizer's names. Render targets: A8R8G8B8,
// X8R8G8B8, R5G6B5, X1R5G5B5 (A1R5G5B5 renders like X1R5G5B5 with its alpha bit written).
// Textures: all six. In the order of VX_RASTER_FORMATS (FormatList.h); Count is none.
#define VX_RASTER_FORMAT_NAME(name) name,
enum class Format : uint8_t { Unknown, VX_RASTER_FORMATS(VX_RASTER_FORMAT_NAME) Count };
#undef VX_RASTER_FORMAT_NAME

int BytesPerPixel(Format f);
// Whether the rasterizer draws into a layout, and whether it samples one (Unknown: neither).
bool IsTarget(Format f);
bool IsTexture(Format f);
// The layout of a pixel format given as bit count and masks (DirectDraw's description), or Unknown.
Format FormatFromMasks(uint32_t bitCount, uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha);
// The rasterizer's name for a layout of the pixel library (Unknown for any other), and back (an
// empty layout for Unknown).
Format FormatOf(const Layout& layout);
Layout LayoutOf(Format f);
// A colour 0xAARRGGBB as a pixel of the format (channels truncated), and a pixel back as a colour
// (channels widened by bit replication; alpha 0xFF for formats without alpha).
uint32_t PackColor(Format f, uint32_t argb);
uint32_t UnpackColor(Format f, uint32_t pixel);

// What the rasterizer draws into and samples from: a view of the pixel library, and the view's
// layout by the rasterizer's name (which picks its table of operations). The constructors derive
// the name from the layout, so the two always agree.
struct Target {
    View view;
    Format format = Format::Unknown;

    Target() = default;
    explicit Target(const View& v) : view(v), format(FormatOf(v.layout)) {}
};

// A depth buffer the size of the target (or larger): 2, 3 or 4 bytes a pixel, the depth kept in the
// bits of `depthBits` (contiguous: 0xFFFF, 0xFFFFFF, 0xFFFFFFFF, or such a run higher up), any
// other bits (a stencil) left to their owner.
struct DepthTarget {
    uint8_t* pixels = nullptr;
    int32_t pitch = 0;
    uint32_t width = 0, height = 0;
    uint8_t bytes = 0;
    uint32_t depthBits = 0;
};

struct Texture {
    View view; // read only
    Format format = Format::Unknown;
    bool hasColorKey = false;
    uint32_t colorKey = 0; // a raw texel value
    // Whether the caller knows every texel to be the raw `uniformTexel` (the pixels are not looked
    // at for it).
    bool uniform = false;
    uint32_t uniformTexel = 0;

    Texture() = default;
    explicit Texture(const View& v, bool keyed = false, uint32_t key = 0)
        : view(v), format(FormatOf(v.layout)), hasColorKey(keyed), colorKey(key) {}
};

// One screen-space vertex, laid out like the flexible vertex format XYZRHW | DIFFUSE | TEX1.
struct Vertex {
    float x, y, z, rhw;
    uint32_t diffuse; // 0xAARRGGBB
    float u, v;
};
static_assert(sizeof(Vertex) == 28);

// The render and stage-0 states the rasterizer reads, with Direct3D 7's defaults.
struct States {
    uint32_t cullMode = 3; // D3DCULL_CCW
    uint32_t shadeMode = 2; // D3DSHADE_GOURAUD; 1 = flat (colour of the first vertex)
    bool alphaBlend = false;
    uint32_t srcBlend = 2;  // D3DBLEND_ONE
    uint32_t destBlend = 1; // D3DBLEND_ZERO
    bool colorKey = false;
    bool dither = false;
    uint32_t textureFactor = 0xFFFFFFFF;
    uint32_t colorOp = 4;   // D3DTOP_MODULATE
    uint32_t colorArg1 = 2; // D3DTA_TEXTURE
    uint32_t colorArg2 = 1; // D3DTA_CURRENT
    uint32_t alphaOp = 2;   // D3DTOP_SELECTARG1
    uint32_t alphaArg1 = 2; // D3DTA_TEXTURE
    uint32_t alphaArg2 = 1; // D3DTA_CURRENT
    uint32_t addressU = 1;  // D3DTADDRESS_WRAP
    uint32_t addressV = 1;
    uint32_t borderColor = 0;
    uint32_t magFilter = 1; // D3DTFG_POINT
    uint32_t minFilter = 1; // D3DTFN_POINT
    uint32_t zEnable = 0;   // D3DZB_FALSE; D3DZB_TRUE 1 and D3DZB_USEW 2 both test z
    bool zWrite = true;
    uint32_t zFunc = 4;     // D3DCMP_LESSEQUAL
};

// Pixels outside [left, right) x [top, bottom) are never touched; it is cut to the target.
struct ClipRect {
    int32_t left = 0, top = 0, right = 0x7FFFFFFF, bottom = 0x7FFFFFFF;
};

// How a draw blends and what its stage 0 does, as Prepare classifies the states: the blends and
// operations the fast paths know, else the general one.
enum class BlendKind : uint8_t { Copy, Add, SrcColorOne, SrcAlpha, Generic };
enum class StageKind : uint8_t { Texel, Modulate, Diffuse, Generic };

// Everything one draw call needs, derived once from the target, texture and states.
struct DrawContext {
    Target target;
    Texture texture;
    bool textured = false;
    States states;
    ClipRect clip;
    // Derived (filled by Prepare).
    BlendKind blendKind = BlendKind::Copy;
    StageKind stageKind = StageKind::Texel;
    bool keyed = false;
    uint32_t keyMask = 0;
    // Every texel is white (Texture::uniform).
    bool whiteTexture = false;
    // The depth stage: on when z is enabled and a usable depth buffer was given.
    bool depthTest = false;
    DepthTarget depth;
};

// Fills `ctx`. A null texture, or one of unknown format, leaves the stage untextured. Returns false
// when the target cannot be drawn into (unknown format, no pixels).
// `depth` null (or one smaller than the clipped target, or of another size of pixel) leaves the
// depth stage off.
bool Prepare(DrawContext& ctx, const Target& target, const Texture* texture, const States& states,
             const ClipRect& clip = ClipRect{}, const DepthTarget* depth = nullptr);

// Draws one triangle. Triangles with a vertex that is not finite or lies beyond 2^20 pixels, and
// degenerate ones, draw nothing.
void DrawTriangle(const DrawContext& ctx, const Vertex& a, const Vertex& b, const Vertex& c);

// What the caller knows of the target under a quad, asked before the draw reads or writes it.
// Where the rectangle engine writes every pixel of a rectangle without reading any, it asks
// known(self, r, pixel) with those pixels' rectangle: true, with the raw pixel every one of them
// holds, when that is so whatever their memory holds (the memory is then neither read nor needed,
// and afterwards holds the pixels). Otherwise ready(self, r) comes first, and the draw reads and
// writes the memory as it is, inside r when it is given (the rectangle engine's rectangle; null:
// anywhere the quad reaches).
struct Underneath {
    void* self = nullptr;
    bool (*known)(void* self, const Rect& r, uint32_t& pixel) = nullptr;
    void (*ready)(void* self, const Rect* r) = nullptr;
};

// Draws the two triangles of a four-vertex triangle strip, (a, b, c) and (b, d, c), with the result
// of two DrawTriangle calls; screen-aligned rectangles with one attribute plane take a faster path.
// With `under`, its known or ready is asked once before anything is drawn (neither when nothing is).
void DrawStripQuad(const DrawContext& ctx, const Vertex& a, const Vertex& b, const Vertex& c, const Vertex& d,
                   const Underneath* under = nullptr);

// Fills [left, right) x [top, bottom), cut to the target, with a raw pixel value.
void FillRect(const Target& target, int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t pixel);

// A depth in [0, 1] (held to it; NaN as 0) as the value a depth buffer stores, in its depth bits.
uint32_t DepthValue(const DepthTarget& depth, float z);
// Sets the bits `bits` of every pixel of [left, right) x [top, bottom), cut to the buffer, to
// those of `value`; the other bits stay (a depth clear keeps the stencil, and the other way round).
void FillDepth(const DepthTarget& depth, int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t value,
               uint32_t bits);

// The processor level the rasterizer's kernels run at, chosen in one place: the best the processor
// and the build have (AVX2 over SSE2 over plain C++), capped by the environment variable
// VX_RASTER_LEVEL ("scalar", "sse2" or "avx2", read when the program starts) and by
// ForceKernelLevel, so tests run every path the processor has. Every level draws the same pixels
// as the scalar paths it stands for (the rectangle engine's vector paths within one step of
// rounding, as the tests say). Not for use while another thread draws.
enum class KernelLevel : uint8_t { Scalar, Sse2, Avx2 };

// The best level this processor and build offer.
KernelLevel BestKernelLevel();
// The level the kernels run at now.
KernelLevel ActiveKernelLevel();
// Runs the kernels at `level`, or at the best one there is when that is lower; returns the level now
// active.
KernelLevel ForceKernelLevel(KernelLevel level);
// The level named by VX_RASTER_LEVEL (or the best, when it is unset or names none), as at start.
KernelLevel DefaultKernelLevel();

} // namespace vx::raster
