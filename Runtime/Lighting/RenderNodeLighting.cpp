/*
 * Turns a renderer's lighting data into shading state: keywords and textures for lightmaps, shadow
 * masks and mixed lighting, and a block of two reflection probes with a blend factor.
 * SetupLightmapsForNode decides from the two lightmap indices which of the static and realtime
 * setters run, while SetupMixedLightingForLight sets the light's keywords and then binds the mask.
 * ComputeRenderNodeReflectionProbes answers the case of probes switched off itself and leaves the
 * search to SelectNodeReflectionProbes. Missing lightmap data or probes lead to empty entries or
 * default blocks instead of errors. The remaining functions filter shader passes by quality level
 * and decide whether a node takes light probes.
 */
#include "Runtime/Lighting/RenderNodeLighting.h"

#include <cstring>

#include "Runtime/Cameras/RenderNode.h"
#include "Runtime/Lighting/Internal/LightingBuiltinValues.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/ReflectionProbeWeights.h"
#include "Runtime/Renderers/LightmapData.h"
#include "Runtime/Renderers/QualitySettings.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ShadingContext.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
// Indices from this value up select no lightmap: SetupLightmapsForNode turns the matching keyword
// off for them, and UsesLightProbes requires both indices to be in this range.
constexpr uint16_t kFirstSpecialLightmapIndex = kLightmapIndexReserved;

// The entry of `index`, or the empty entry for an index beyond the list.
LightmapDataEntry EntryAt(const dynamic_array<LightmapDataEntry>* list, uint16_t index)
{
    // The index is unsigned, so one upper bound check is enough. Special indices normally lie
    // beyond the list and so give the empty entry too, which lets SetupShadowMask pass its index
    // on unchecked.
    if (list == nullptr || index >= list->size())
        return LightmapDataEntry();
    return (*list)[index];
}

void SetKeyword(ShadingContext& context, int32_t keyword, bool on)
{
    if (on)
        context.keywords.Enable(keyword);
    else
        context.keywords.Disable(keyword);
}

int32_t OcclusionMaskSelectorIndex()
{
    // The name is looked up on the first call only; later calls reuse the index.
    static const int32_t index = builtinvalues::VectorIndex("orvex_OcclusionMaskSelector");
    return index;
}

TextureID WhiteTextureID()
{
    const Texture2D* white = GetWhiteTexture();
    return white != nullptr ? white->GetTextureID() : 0;
}

int32_t LightmapsMode(const SharedLightmapData* data)
{
    return data != nullptr ? data->lightmapsMode : 0;
}

// The index must be within the context's boxes and records; SelectNodeReflectionProbes passes only
// indices it has checked or counted. The w of the position carries the box projection flag as 1 or
// 0, which GrowProjectionBox reads back.
void FillBlockProbe(const ReflectionProbeContext& context, int32_t index, ReflectionProbeBlockProbe& out)
{
    const AABB& box = context.boxes[uint32_t(index)];
    const ReflectionProbeRecord& record = context.records[uint32_t(index)];
    out.boxCenter = box.m_Center;
    out.boxExtent = box.m_Extent;
    out.texture = record.texture;
    out.hdrDecode = record.hdrDecode;
    const Vector3f position = record.localToWorld.GetPosition();
    out.position = Vector4f(position.x, position.y, position.z, record.boxProjection ? 1.0f : 0.0f);
}

// A box-projected probe's box grows to contain the bounds.
void GrowProjectionBox(ReflectionProbeBlockProbe& probe, const AABB& bounds)
{
    if (probe.position.w == 0.0f)
        return;
    // The box is rebuilt from its lowest and highest corners. On one axis, a probe box from -5 to
    // 5 and bounds from 3 to 9 give -5 to 9, stored as center 2 and extent 7. The probe's position
    // stays where it was.
    const AABB box(probe.boxCenter, probe.boxExtent);
    Vector3f low = box.GetMin(), high = box.GetMax();
    const Vector3f boundsLow = bounds.GetMin(), boundsHigh = bounds.GetMax();
    for (int axis = 0; axis < 3; ++axis)
    {
        low[axis] = std::min(low[axis], boundsLow[axis]);
        high[axis] = std::max(high[axis], boundsHigh[axis]);
    }
    probe.boxCenter = (low + high) * 0.5f;
    probe.boxExtent = (high - low) * 0.5f;
}
} // namespace

void ClearReflectionProbeBlock(ReflectionProbeBlock& block)
{
    // A zeroed position also has a w of 0, so a cleared probe counts as not box-projected.
    std::memset(static_cast<void*>(&block), 0, sizeof(block));
}

// --- Lightmaps -------------------------------------------------------------

void SetupLightmapsForNode(const SharedLightmapData* data, uint16_t staticIndex, uint16_t realtimeIndex,
                           ShadingContext& context)
{
    // The reserved value counts as lightmapped for the directional keyword.
    if (staticIndex != kNoLightmapIndex || realtimeIndex != kNoLightmapIndex)
    {
        // Each path through this function sets or clears all three lightmap keywords, so nothing
        // is left over from the node before. For example, a reserved static index with realtime
        // index 2 and mode 1 gives the directional keyword on, the static one off and the dynamic
        // one on.
        SetKeyword(context, kKeywordDirLightmapCombined, LightmapsMode(data) == 1);
        if (staticIndex >= kFirstSpecialLightmapIndex)
            context.keywords.Disable(kKeywordLightmapOn);
        else
            SetStaticLightmap(data, staticIndex, context);
    }
    else
    {
        context.keywords.Disable(kKeywordDirLightmapCombined);
        context.keywords.Disable(kKeywordLightmapOn);
    }
    if (realtimeIndex >= kFirstSpecialLightmapIndex)
        context.keywords.Disable(kKeywordDynamicLightmapOn);
    else
        SetRealtimeLightmap(data, context, realtimeIndex);
}

void SetStaticLightmap(const SharedLightmapData* data, uint16_t staticIndex, ShadingContext& context)
{
    // The keyword depends on the caller's decision and not on the entry found: an index beyond the
    // list still enables it and binds the empty entry's textures.
    context.keywords.Enable(kKeywordLightmapOn);
    const LightmapDataEntry entry = EntryAt(data != nullptr ? &data->lightmaps : nullptr, staticIndex);
    static const int32_t kLightmap = builtinvalues::TextureIndex("orvex_Lightmap");
    builtinvalues::SetTexture(kLightmap, entry.color, kTexDim2D);
    static const int32_t kLightmapInd = builtinvalues::TextureIndex("orvex_LightmapInd");
    builtinvalues::SetTexture(kLightmapInd, entry.directional, kTexDim2D);
}

void SetRealtimeLightmap(const SharedLightmapData* data, ShadingContext& context, uint16_t realtimeIndex)
{
    context.keywords.Enable(kKeywordDynamicLightmapOn);
    const LightmapDataEntry entry = EntryAt(data != nullptr ? &data->realtimeLightmaps : nullptr, realtimeIndex);
    static const int32_t kDynamicLightmap = builtinvalues::TextureIndex("orvex_DynamicLightmap");
    builtinvalues::SetTexture(kDynamicLightmap, entry.color, kTexDim2D);
    static const int32_t kDynamicDirectionality = builtinvalues::TextureIndex("orvex_DynamicDirectionality");
    // Missing data reads as mode 0. In that mode the directionality slot keeps its earlier
    // texture, and SetupLightmapsForNode leaves the directional keyword off.
    if (LightmapsMode(data) != 0)
        builtinvalues::SetTexture(kDynamicDirectionality, entry.directional, kTexDim2D);
}

void SetupShadowMask(bool useShadowMask, const SharedLightmapData* data, uint16_t staticIndex, ShadingContext& context)
{
    const LightmapDataEntry entry = EntryAt(data != nullptr ? &data->lightmaps : nullptr, staticIndex);
    // White is the fallback both when the mask is not wanted and when the entry has none. The slot
    // is written on each call, so a mask from an earlier node does not stay bound.
    TextureID texture = WhiteTextureID();
    SetKeyword(context, kKeywordShadowsShadowmask, useShadowMask);
    if (useShadowMask && entry.shadowMask != 0)
        texture = entry.shadowMask;
    static const int32_t kShadowMask = builtinvalues::TextureIndex("orvex_ShadowMask");
    builtinvalues::SetTexture(kShadowMask, texture, kTexDim2D);
}

void SetupMixedLightingKeywords(bool shadowMaskModeIs1, const LightRenderData& light, ShadingContext& context)
{
    const int32_t channel = light.m_BakingOutput.occlusionMaskChannel;
    // The selector picks one channel of the mask: channel 2 gives (0, 0, 1, 0). A channel outside
    // 0 to 3 leaves the selector unwritten at this point.
    if (channel >= 0 && channel < 4)
    {
        Vector4f selector(0.0f, 0.0f, 0.0f, 0.0f);
        selector[channel] = 1.0f;
        builtinvalues::SetVector(OcclusionMaskSelectorIndex(), selector);
    }
    if ((light.GetLightmappingMask() & kLightmappingShadowMask) != 0)
    {
        // For a light with a shadow mask the selector written above stands, and the mixing keyword
        // follows the shadow mask mode.
        context.keywords.Enable(kKeywordShadowsShadowmask);
        SetKeyword(context, kKeywordLightmapShadowMixing, shadowMaskModeIs1);
        return;
    }
    // Without a shadow mask the first channel replaces whatever was selected above, and the mixing
    // keyword now tells whether the light is baked in some form.
    builtinvalues::SetVector(OcclusionMaskSelectorIndex(), Vector4f(1.0f, 0.0f, 0.0f, 0.0f));
    context.keywords.Disable(kKeywordShadowsShadowmask);
    SetKeyword(context, kKeywordLightmapShadowMixing, light.GetBakeMode() != kLightBakeRealtime);
}

void SetupMixedLightingForLight(bool shadowMaskModeIs1, const LightRenderData& light, const SharedLightmapData* data,
                                uint16_t staticIndex, ShadingContext& context)
{
    SetupMixedLightingKeywords(shadowMaskModeIs1, light, context);
    // Uses the same mask test as SetupMixedLightingKeywords, so both calls agree on the shadow
    // mask keyword and the second only adds the texture.
    SetupShadowMask((light.GetLightmappingMask() & kLightmappingShadowMask) != 0, data, staticIndex, context);
}

void SetLightmapDecodeValues(const Vector4f& decode, const Vector4f& realtimeDecode, ShadingContext& context)
{
    context.values.SetVector(FastPropertyName("orvex_Lightmap_HDR").index, decode);
    context.values.SetVector(FastPropertyName("orvex_DynamicLightmap_HDR").index, realtimeDecode);
}

// --- Reflection probes -----------------------------------------------------

int32_t ComputeRenderNodeReflectionProbes(const ReflectionProbeContext& context, const RenderNode& node,
                                          const ReflectionProbeBlock& defaultBlock, ReflectionProbeBlock& out)
{
    const int32_t usage = int32_t(node.sceneRecord.GetReflectionProbeUsage());
    if (usage == kReflectionProbesOff)
    {
        // With probes off the caller's default block is used, while SelectNodeReflectionProbes
        // falls back to the one in the context.
        out = defaultBlock;
        return 0;
    }
    return SelectNodeReflectionProbes(context, node.reflectionSamplingBounds, node.reflectionProbeAnchorIndex,
                                      node.reflectionProbeImportance, usage, out);
}

int32_t SelectNodeReflectionProbes(const ReflectionProbeContext& context, const AABB& bounds, int32_t explicitIndex,
                                   int32_t importance, int32_t usage, ReflectionProbeBlock& out)
{
    const int32_t probeCount = context.GetProbeCount();
    if (probeCount == 0)
    {
        out = context.defaultBlock;
        return 0;
    }
    dynamic_array<ReflectionProbeCandidate> candidates(kMemTempJobAlloc);
    // A valid anchor index replaces the overlap search. It becomes the only candidate, with full
    // weight and the node's importance instead of the record's, and the simple usage then fixes
    // the blend at 1. An index of -1, or one past the last probe, goes on to the search.
    if (explicitIndex >= 0 && explicitIndex < probeCount)
    {
        ReflectionProbeCandidate anchor;
        anchor.index = explicitIndex;
        anchor.weight = 1.0f;
        anchor.importance = importance;
        anchor.boxCenter = context.boxes[uint32_t(explicitIndex)].m_Center;
        candidates.push_back(anchor);
        usage = kReflectionProbesSimple;
    }
    else
    {
        for (int32_t j = 0; j < probeCount; ++j)
        {
            const AABB& box = context.boxes[uint32_t(j)];
            const float weight = ComputeProbeOverlapWeight(box, bounds);
            // A probe with no overlap weight is not a candidate, so a node outside the reach of
            // the probes ends up with the default block.
            if (weight > 0.0f)
            {
                ReflectionProbeCandidate candidate;
                candidate.index = j;
                candidate.weight = weight;
                candidate.importance = context.records[uint32_t(j)].importance;
                candidate.boxCenter = box.m_Center;
                candidates.push_back(candidate);
            }
        }
        // Only the first two candidates are used below, so this order decides which probes the
        // node gets. It has to be set before either is read.
        SortProbeCandidates(candidates.data(), int32_t(candidates.size()), bounds.m_Center);
    }
    if (candidates.empty())
    {
        out = context.defaultBlock;
        return 0;
    }
    ClearReflectionProbeBlock(out);
    const ReflectionProbeCandidate& first = candidates[0];
    FillBlockProbe(context, first.index, out.probes[0]);
    const bool two = candidates.size() >= 2;
    if (two)
        FillBlockProbe(context, candidates[1].index, out.probes[1]);
    else
        out.probes[1] = context.defaultBlock.probes[1];
    // A blend of 1 goes with the first probe alone. The second slot is filled even so, from the
    // next candidate or the default block, and holds no stale data.
    if (usage == kReflectionProbesSimple)
        out.blend = 1.0f;
    else
    {
        // Stands in for the second probe's box when there is only one candidate, together with
        // importance -1 and weight 0. It is a named local because box1 may refer to it until the
        // blend has been computed.
        const AABB noBox(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
        const AABB& box1 = two ? context.boxes[uint32_t(candidates[1].index)] : noBox;
        out.blend = ComputeProbeBlendWeight(bounds, two ? candidates[1].importance : -1, box1,
                                            context.boxes[uint32_t(first.index)], first.weight, first.importance,
                                            two ? candidates[1].weight : 0.0f, usage);
    }
    // Only the copies in the output block grow. The context's boxes, which other nodes select
    // from, keep their size, and the blend above was computed from those.
    GrowProjectionBox(out.probes[0], bounds);
    GrowProjectionBox(out.probes[1], bounds);
    return 0;
}

// --- Pass filter -----------------------------------------------------------

bool IsPassAllowedByQuality(int32_t passIndex, Material& material)
{
    Shader* shader = material.GetShader();
    // The filter passes whatever it cannot judge: no shader, no subshader or a pass index out of
    // range all count as allowed. Only a pass that carries the soft vegetation flag can be
    // refused.
    if (shader == nullptr || shader->GetRuntimeShader() == nullptr)
        return true;
    const RuntimeShader& runtime = *shader->GetRuntimeShader();
    if (runtime.GetSubShaderCount() == 0)
        return true;
    const SubShader& subShader = runtime.GetActiveSubShader();
    if (passIndex < 0 || passIndex >= subShader.GetPassCount())
        return true;
    if ((subShader.GetPass(passIndex)->passFlags & kPassFlagSoftVegetation) == 0)
        return true;
    const QualitySettings* quality = GetQualitySettings();
    // Without quality settings a soft vegetation pass is refused, as if the current level had the
    // option off.
    return quality != nullptr && quality->GetCurrent().softVegetation;
}

void SetSingleProbeIndex(int32_t probeIndex, LightProbeInterpolation& out)
{
    // The reset clears the results of an earlier interpolation. The tetrahedron field then holds
    // the index of a single probe instead of a tetrahedron.
    out = LightProbeInterpolation();
    out.tetrahedronIndex = probeIndex;
}

bool RenderNode::UsesLightProbes(bool allowBlendProbes, bool allowSingleProbe) const
{
    // The node must ask for a kind of probe and the caller must allow that same kind. Even then a
    // real lightmap of either sort rules probes out: a node that wants blended probes but has
    // lightmap index 0 gets false.
    const bool blend = sceneRecord.GetLightProbeUsage() != kLightProbeUsageOff && allowBlendProbes;
    const bool single = sceneRecord.GetField(RendererSceneRecord::kFixedProbeShift, 1) != 0 && allowSingleProbe;
    return (blend || single) && sceneRecord.lightmapIndex >= kFirstSpecialLightmapIndex &&
           sceneRecord.realtimeLightmapIndex >= kFirstSpecialLightmapIndex;
}
