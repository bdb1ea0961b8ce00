// States turned into kinds once per draw: which blend and which stage-0 operation a draw's spans
// take, the colour key's mask, whether the depth stage runs, and the "both" blend factors written
// out.
#include "platform/raster/Internal.h"

#include <algorithm>

namespace vx::raster {
namespace {

using namespace detail;

// Boils the render and stage states down to a few kinds that the drawing code can branch on.
// Prepare rebuilds the context from nothing, cuts the clip, checks target and texture, rewrites
// the paired blend factors and then picks both kinds. The two predicates must recognise colour and
// alpha together; a textured setup they miss becomes Generic. Default states give Copy and, with a
// texture, Modulate.
bool IsDefaultModulate(const States& st) {
    return st.colorOp == kTopModulate &&
           ((st.colorArg1 == kTaTexture && (st.colorArg2 == kTaCurrent || st.colorArg2 == kTaDiffuse)) ||
            (st.colorArg2 == kTaTexture && (st.colorArg1 == kTaCurrent || st.colorArg1 == kTaDiffuse))) &&
           ((st.alphaOp == kTopSelect1 && st.alphaArg1 == kTaTexture) ||
            (st.alphaOp == kTopSelect2 && st.alphaArg2 == kTaTexture));
}

// Just the argument that the select operation picks is compared, since the other has no effect on
// the result.
bool IsTextureOnly(const States& st) {
    return ((st.colorOp == kTopSelect1 && st.colorArg1 == kTaTexture) ||
            (st.colorOp == kTopSelect2 && st.colorArg2 == kTaTexture)) &&
           ((st.alphaOp == kTopSelect1 && st.alphaArg1 == kTaTexture) ||
            (st.alphaOp == kTopSelect2 && st.alphaArg2 == kTaTexture));
}

} // namespace

bool Prepare(DrawContext& ctx, const Target& target, const Texture* texture, const States& states,
             const ClipRect& clip, const DepthTarget* depth) {
    ctx = DrawContext{};
    ctx.target = target;
    ctx.states = states;
    ctx.clip.left = std::max(clip.left, 0);
    ctx.clip.top = std::max(clip.top, 0);
    ctx.clip.right = std::min(clip.right, static_cast<int32_t>(target.view.width));
    ctx.clip.bottom = std::min(clip.bottom, static_cast<int32_t>(target.view.height));
    // The layouts with a write are the render targets.
    if (!target.view.pixels || !OpsOf(target.format).write[0])
        return false;
    // The depth stage needs a buffer that covers every pixel a draw may reach.
    if (states.zEnable != 0 && depth && depth->pixels && depth->bytes >= 2 && depth->bytes <= 4 &&
        depth->depthBits != 0 && depth->width >= static_cast<uint32_t>(std::max(ctx.clip.right, 0)) &&
        depth->height >= static_cast<uint32_t>(std::max(ctx.clip.bottom, 0))) {
        ctx.depthTest = true;
        ctx.depth = *depth;
    }
    ctx.textured = texture && texture->view.pixels && texture->view.width > 0 && texture->view.height > 0 &&
                   texture->format != Format::Unknown;
    if (ctx.textured) {
        ctx.texture = *texture;
        ctx.keyed = states.colorKey && texture->hasColorKey;
        ctx.keyMask = OpsOf(texture->format).keyMask;
        const auto unpack = OpsOf(texture->format).unpack;
        ctx.whiteTexture = texture->uniform && unpack && (unpack(texture->uniformTexel) & 0x00FFFFFFu) == 0x00FFFFFFu;
    }
    // The "both" factors given as the source factor set the destination factor too.
    if (states.srcBlend == kBlendBothSrcAlpha) {
        ctx.states.srcBlend = kBlendSrcAlpha;
        ctx.states.destBlend = kBlendInvSrcAlpha;
    } else if (states.srcBlend == kBlendBothInvSrcAlpha) {
        ctx.states.srcBlend = kBlendInvSrcAlpha;
        ctx.states.destBlend = kBlendSrcAlpha;
    }
    const uint32_t sb = ctx.states.srcBlend, db = ctx.states.destBlend;
    if (!states.alphaBlend || (sb == kBlendOne && db == kBlendZero))
        ctx.blendKind = BlendKind::Copy;
    else if (sb == kBlendOne && db == kBlendOne)
        ctx.blendKind = BlendKind::Add;
    else if (sb == kBlendSrcColor && db == kBlendOne)
        ctx.blendKind = BlendKind::SrcColorOne;
    else if (sb == kBlendSrcAlpha && db == kBlendInvSrcAlpha)
        ctx.blendKind = BlendKind::SrcAlpha;
    else
        ctx.blendKind = BlendKind::Generic;
    if (!ctx.textured)
        ctx.stageKind = StageKind::Diffuse;
    else if (IsTextureOnly(states))
        ctx.stageKind = StageKind::Texel;
    else if (IsDefaultModulate(states))
        ctx.stageKind = StageKind::Modulate;
    else
        ctx.stageKind = StageKind::Generic;
    return true;
}

} // namespace vx::raster
