#pragma once

// What culling and the render loops see of anything drawable: the flat
// RendererSceneRecord (matrices, bounds, sorting key, lightmap data, flags),
// copied whole into render nodes, and the few virtual questions they ask.
// Renderer components derive from it beside Component; the one-frame
// renderers of immediate drawing derive from it alone.
//
// The record's flags word, from bit 0: renderer type (6 bits), shadow casting
// mode (2), receive shadows (1), a node-builder bit (1), motion vector mode
// (2), visible (1), fixed probe (1), reflection probe usage (2), light probe
// usage (2).
//
// Threading: main thread, except that the renderer update manager's jobs
// write the transform part of their own renderers' records.

#include <cstdint>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/ObjectModel/PPtr.h"

class RenderableBase;
class RenderNodeQueue;
class ShaderPropertySheet;
class Transform;
struct RenderNodeAddRequest;

// The renderer type: bits 0-5 of the flags word, the index of the per-type
// tables (renderer update manager, renderer scene, render callbacks).
enum RendererType : uint32_t
{
    kRendererTypeNone = 0,
    kRendererTypeMesh = 1,
    kRendererTypeSkinnedMesh = 2,
    kRendererTypeSprite = 3,
    kRendererTypeLegacyParticle = 4,
    kRendererTypeTrail = 5,
    kRendererTypeLine = 6,
    kRendererTypeParticleSystem = 7,
    kRendererTypeBillboard = 8,
    kRendererTypeIntermediate = 9,
};

// The light probe usage field of the record's flags word.
enum LightProbeUsage : uint32_t
{
    kLightProbeUsageOff = 0,
    kLightProbeUsageBlendProbes = 1,
    kLightProbeUsageProxyVolume = 2,
};

inline constexpr uint16_t kNoLightmapIndex = 0xFFFF;
// The realtime GI's "lit but without a lightmap of its own" value; shifts of
// lightmap indices never move this or kNoLightmapIndex.
inline constexpr uint16_t kLightmapIndexReserved = 0xFFFE;
inline constexpr uint32_t kDefaultSortingKey = 0x80008000u;
inline constexpr uint32_t kDefaultSortingGroupWord = 0xFFFFF000u;

struct RendererSceneRecord
{
    enum : uint32_t
    {
        kTypeShift = 0,
        kTypeMask = 0x3Fu,
        kCastShadowsShift = 6,
        kReceiveShadowsShift = 8,
        kNodeBuilderBitShift = 9,
        kMotionVectorsShift = 10,
        kVisibleShift = 12,
        kFixedProbeShift = 13,
        kReflectionProbeShift = 14,
        kLightProbeShift = 16,
    };

    Matrix4x4f worldMatrix;
    Matrix4x4f previousWorldMatrix;
    AABB worldBounds = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
    AABB localBounds = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
    uint32_t transformType = 0;
    uint16_t staticBatchFirstSubMesh = 0;
    uint16_t staticBatchSubMeshCount = 0;
    uint32_t sortingKey = kDefaultSortingKey;
    uint32_t sortingGroupWord = kDefaultSortingGroupWord;
    ShaderPropertySheet* propertyBlock = nullptr;
    Vector4f lightmapScaleOffset{1.0f, 1.0f, 0.0f, 0.0f};
    Vector4f realtimeLightmapScaleOffset{1.0f, 1.0f, 0.0f, 0.0f};
    uint16_t lightmapIndex = kNoLightmapIndex;
    uint16_t realtimeLightmapIndex = kNoLightmapIndex;
    int32_t lightProbeTetrahedronCache = -1;
    uint32_t flags = 0;

    uint32_t GetField(uint32_t shift, uint32_t width) const { return (flags >> shift) & ((1u << width) - 1u); }
    // The value is masked to the field's width.
    void SetField(uint32_t shift, uint32_t width, uint32_t value)
    {
        const uint32_t mask = ((1u << width) - 1u) << shift;
        flags = (flags & ~mask) | ((value << shift) & mask);
    }

    uint32_t GetRendererType() const { return GetField(kTypeShift, 6); }
    uint32_t GetShadowCastingMode() const { return GetField(kCastShadowsShift, 2); }
    bool GetReceiveShadows() const { return GetField(kReceiveShadowsShift, 1) != 0; }
    uint32_t GetMotionVectorMode() const { return GetField(kMotionVectorsShift, 2); }
    bool IsVisible() const { return GetField(kVisibleShift, 1) != 0; }
    uint32_t GetReflectionProbeUsage() const { return GetField(kReflectionProbeShift, 2); }
    uint32_t GetLightProbeUsage() const { return GetField(kLightProbeShift, 2); }
    void SetShadowCastingMode(uint32_t mode) { SetField(kCastShadowsShift, 2, mode); }
    void SetReceiveShadows(bool on) { SetField(kReceiveShadowsShift, 1, on ? 1u : 0u); }
    void SetMotionVectorMode(uint32_t mode) { SetField(kMotionVectorsShift, 2, mode); }
    void SetVisible(bool on) { SetField(kVisibleShift, 1, on ? 1u : 0u); }
    void SetReflectionProbeUsage(uint32_t usage) { SetField(kReflectionProbeShift, 2, usage); }
    void SetLightProbeUsage(uint32_t usage) { SetField(kLightProbeShift, 2, usage); }
};

// "Lightmap index must be less than 65535" for anything but -1 and
// 0..0xFFFF; -1 and the refused values store kNoLightmapIndex.
void SetLightmapIndexChecked(uint16_t& index, int32_t value);

// A drawable's entry in a culled list (the renderer scene's nodes, the
// one-frame lists), beside a parallel array of world boxes.
struct SceneNode
{
    enum : uint32_t
    {
        kLODGroupMask = 0x0FFFFFFFu,
        kHandlesVisibilityMessages = 1u << 28,
        kRemovalPending = 1u << 29,
        kShadowModeShift = 30,
    };

    // The drawable; null for a placeholder or a cleared static slot.
    RenderableBase* renderable = nullptr;
    int32_t layer = 0;
    int32_t staticIndex = -1;
    uint8_t lodMask = 0;
    uint8_t lodArrayIndex = 0;
    uint32_t flags = 0;
};

class RenderableBase
{
public:
    // The record's defaults: shadows cast and received, motion vectors 1,
    // no probes.
    explicit RenderableBase(uint32_t rendererType);
    virtual ~RenderableBase();
    RenderableBase(const RenderableBase&) = delete;
    RenderableBase& operator=(const RenderableBase&) = delete;

    virtual void RendererBecameVisible() { m_Record.SetVisible(true); }
    virtual void RendererBecameInvisible() { m_Record.SetVisible(false); }
    virtual int32_t GetLayer() const = 0;
    virtual int32_t GetMaterialCount() const = 0;
    virtual PPtr<Object> GetMaterial(int32_t index) const = 0;
    virtual int32_t GetSubsetIndex(int32_t materialIndex) const { return materialIndex; }
    virtual int32_t GetStaticBatchMeshKey() const { return 0; }
    // The transform that stands for this drawable in probe sampling (its
    // cube probe, or its position in place of the bounds' centre), when one
    // is set and loaded.
    virtual const Transform* GetProbeAnchor() const { return nullptr; }
    // The node of this drawable at the request's index of the queue (main
    // thread), or -1 for none; what the default node adder of the render
    // node queue asks.
    virtual int32_t AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeAddRequest& request)
    {
        (void)queue, (void)request;
        return -1;
    }

    const RendererSceneRecord& GetRecord() const { return m_Record; }
    RendererSceneRecord& GetRecord() { return m_Record; }
    uint32_t GetRendererType() const { return m_Record.GetRendererType(); }

    // which: 0 baked, 1 realtime.
    void SetLightmapScaleOffset(int32_t which, const Vector4f& scaleOffset);
    void SetLightmapIndex(int32_t value, int32_t which);
    // kNoLightmapIndex answers -1.
    int32_t GetLightmapIndex(int32_t which) const;
    // Takes a reference on `sheet` (null clears) and releases the old block.
    void SetPropertyBlock(ShaderPropertySheet* sheet);
    ShaderPropertySheet* GetPropertyBlock() const { return m_Record.propertyBlock; }

    // The frame the previous world matrix was last captured in; -1 makes the
    // next transform update copy the new matrix into it (no first-frame
    // motion).
    int32_t GetPreviousMatrixFrame() const { return m_PreviousMatrixFrame; }
    void SetPreviousMatrixFrame(int32_t frame) { m_PreviousMatrixFrame = frame; }

    // The world matrix and transform type, then the world box of the local
    // box under it; the previous matrix is captured once per `frame`.
    void SetTransformInfo(const Matrix4x4f& world, uint32_t transformType, int32_t frame);

protected:
    int32_t m_PreviousMatrixFrame = -1;
    RendererSceneRecord m_Record;
};
