// The Direct3D 7 state values the rasterizer reads, by name: the records of Raster.h carry
// Direct3D's own numbers (D3DCULL_*, D3DSHADE_*, D3DTADDRESS_*, D3DTOP_*, D3DTA_*, D3DBLEND_*, D3DCMP_*), and
// d3d/Device.cpp checks at compile time that these are they.
#pragma once

#include <cstdint>

namespace vx::raster::d3dv {

inline constexpr uint32_t kCullNone = 1, kCullCW = 2, kCullCCW = 3;
inline constexpr uint32_t kShadeFlat = 1, kShadeGouraud = 2;
inline constexpr uint32_t kAddrWrap = 1, kAddrMirror = 2, kAddrClamp = 3, kAddrBorder = 4;
inline constexpr uint32_t kFilterPoint = 1, kFilterLinear = 2;
// Texture operations.
inline constexpr uint32_t kTopDisable = 1, kTopSelect1 = 2, kTopSelect2 = 3, kTopModulate = 4,
                          kTopModulate2x = 5, kTopModulate4x = 6, kTopAdd = 7, kTopAddSigned = 8,
                          kTopAddSigned2x = 9, kTopSubtract = 10, kTopAddSmooth = 11,
                          kTopBlendDiffuseAlpha = 12, kTopBlendTextureAlpha = 13, kTopBlendFactorAlpha = 14,
                          kTopBlendTextureAlphaPm = 15, kTopBlendCurrentAlpha = 16;
// Texture arguments and their modifier bits.
inline constexpr uint32_t kTaDiffuse = 0, kTaCurrent = 1, kTaTexture = 2, kTaTFactor = 3;
inline constexpr uint32_t kTaSelectMask = 0x0F, kTaComplement = 0x10, kTaAlphaReplicate = 0x20;
// Depth comparisons (D3DCMP_*): a pixel passes when its new value FUNC the stored one.
inline constexpr uint32_t kCmpNever = 1, kCmpLess = 2, kCmpEqual = 3, kCmpLessEqual = 4, kCmpGreater = 5,
                          kCmpNotEqual = 6, kCmpGreaterEqual = 7, kCmpAlways = 8;
// Blend factors.
inline constexpr uint32_t kBlendZero = 1, kBlendOne = 2, kBlendSrcColor = 3, kBlendInvSrcColor = 4,
                          kBlendSrcAlpha = 5, kBlendInvSrcAlpha = 6, kBlendDestAlpha = 7, kBlendInvDestAlpha = 8,
                          kBlendDestColor = 9, kBlendInvDestColor = 10, kBlendSrcAlphaSat = 11,
                          kBlendBothSrcAlpha = 12, kBlendBothInvSrcAlpha = 13;

} // namespace vx::raster::d3dv
