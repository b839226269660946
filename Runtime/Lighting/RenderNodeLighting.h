#pragma once

// A render node's share of the baked and probe lighting, as stateless
// operations the render loops and their jobs call before drawing a node:
// which lightmaps it samples and with which keywords, the shadow mask and
// the mixed-lighting keywords of the light that lights the pass, the
// lightmap decode values, and the two reflection probes (with blend value
// and box projection) it reflects. Also the quality filter of shader passes
// that script-driven pass selection goes through. (The dimension-checked
// texture setter every texture assignment goes through lives with the
// property sheets: SetTexturePropertyWithDimensionCheck.)
//
// Lightmap indices: 0xFFFF no lightmap; 0xFFFE counts as lightmapped for the
// directional keyword but binds no texture; other values index the lightmap
// lists, and an index beyond a list (data from files) binds the empty entry:
// no textures.
//
// Textures go to the current device's built-in texture slots, keywords to
// the given context's set; "orvex_OcclusionMaskSelector" straight into the
// device's built-in vectors; decode values to the context's global values.
//
// Threading: called on whichever thread runs the render job that owns the
// context; reads shared per-frame data only.

#include <algorithm>
#include <cstdint>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class Material;
class ShadingContext;
struct LightRenderData;
struct RenderNode;
struct LightProbeInterpolation;
struct SharedLightmapData;

// Reflection probe usage of a node (bits 14-15 of its flags word).
enum ReflectionProbeUsage : int32_t
{
    kReflectionProbesOff = 0,
    kReflectionProbesBlend = 1,
    kReflectionProbesBlendAndSkybox = 2,
    kReflectionProbesSimple = 3,
};

// One probe's part of a node's reflection data. Texture ids stay 32-bit.
struct ReflectionProbeBlockProbe
{
    Vector3f boxCenter;
    Vector3f boxExtent;
    TextureID texture;
    Vector4f hdrDecode;
    // xyz the probe position, w 1.0 with box projection on, else 0.0.
    Vector4f position;
};

// The per-node reflection data the trackers push. Compared bytewise: every
// producer zero-fills a block before filling it (ClearReflectionProbeBlock).
struct ReflectionProbeBlock
{
    ReflectionProbeBlockProbe probes[2];
    float blend;
};
static_assert(sizeof(ReflectionProbeBlock) == 2 * 60 + 4, "ReflectionProbeBlock has no padding");

void ClearReflectionProbeBlock(ReflectionProbeBlock& block);

// One active probe of the frame's probe table.
struct ReflectionProbeRecord
{
    TextureID texture = 0;
    Vector4f hdrDecode{1.0f, 1.0f, 0.0f, 0.0f};
    Vector3f boxOffset{0.0f, 0.0f, 0.0f};
    float blendDistance = 0.0f;
    Matrix4x4f localToWorld;
    int32_t importance = 1;
    int32_t textureInstanceID = 0;
    bool boxProjection = false;
    int32_t probeInstanceID = 0;
};

// What the per-node selection reads: the active probes' boxes and records
// (the same count) and the block used where no probe reaches.
struct ReflectionProbeContext
{
    dynamic_array<AABB> boxes{kMemTempJobAlloc};
    dynamic_array<ReflectionProbeRecord> records{kMemTempJobAlloc};
    ReflectionProbeBlock defaultBlock;

    ReflectionProbeContext() { ClearReflectionProbeBlock(defaultBlock); }
    int32_t GetProbeCount() const { return int32_t(std::min(boxes.size(), records.size())); }
};

// Lightmaps: "DIRLIGHTMAP_COMBINED" (lightmaps mode 1, when either index is
// not 0xFFFF), "LIGHTMAP_ON" with
// "orvex_Lightmap" and "orvex_LightmapInd", "DYNAMICLIGHTMAP_ON" with
// "orvex_DynamicLightmap" and (mode not 0) "orvex_DynamicDirectionality".
// Null data has no lightmaps and mode 0.
void SetupLightmapsForNode(const SharedLightmapData* data, uint16_t staticIndex, uint16_t realtimeIndex,
                           ShadingContext& context);
void SetStaticLightmap(const SharedLightmapData* data, uint16_t staticIndex, ShadingContext& context);
void SetRealtimeLightmap(const SharedLightmapData* data, ShadingContext& context, uint16_t realtimeIndex);

// "SHADOWS_SHADOWMASK" and "orvex_ShadowMask": the static entry's shadow
// mask (white when it has none) when `useShadowMask`, else off and white.
void SetupShadowMask(bool useShadowMask, const SharedLightmapData* data, uint16_t staticIndex, ShadingContext& context);
// The occlusion-mask selector, "SHADOWS_SHADOWMASK" and
// "LIGHTMAP_SHADOW_MIXING" of a light.
void SetupMixedLightingKeywords(bool shadowMaskModeIs1, const LightRenderData& light, ShadingContext& context);
void SetupMixedLightingForLight(bool shadowMaskModeIs1, const LightRenderData& light, const SharedLightmapData* data,
                                uint16_t staticIndex, ShadingContext& context);
// "orvex_Lightmap_HDR" and "orvex_DynamicLightmap_HDR".
void SetLightmapDecodeValues(const Vector4f& decode, const Vector4f& realtimeDecode, ShadingContext& context);

// The record of a node lit by one fixed probe: zero weights and the probe's
// index in place of the cell's.
void SetSingleProbeIndex(int32_t probeIndex, LightProbeInterpolation& out);

// The node's two reflection probes: the default block when its usage is 0,
// else SelectNodeReflectionProbes with its sampling bounds, anchor probe and
// importance. Returns 0.
int32_t ComputeRenderNodeReflectionProbes(const ReflectionProbeContext& context, const RenderNode& node,
                                          const ReflectionProbeBlock& defaultBlock, ReflectionProbeBlock& out);
// `explicitIndex` (not -1): the anchor's probe, alone and with blend 1.0. An
// index outside the table counts as no anchor. Returns 0.
int32_t SelectNodeReflectionProbes(const ReflectionProbeContext& context, const AABB& bounds, int32_t explicitIndex,
                                   int32_t importance, int32_t usage, ReflectionProbeBlock& out);

// False for a pass of the material's active sub-shader that requires soft
// vegetation while the current quality level has it off; true otherwise.
bool IsPassAllowedByQuality(int32_t passIndex, Material& material);
