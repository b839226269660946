/*
 * Holds a reflection probe's settings and textures and keeps the ReflectionProbes manager informed
 * of changes. Activation lists the probe and marks it dirty; which setters ask for a new render
 * depends on the mode and the refresh mode. GetTexture picks the cubemap to sample from the mode,
 * and the decode values follow from that choice. The manager may be absent, so calls to it are
 * guarded by a null check.
 */
#include "Runtime/Lighting/ReflectionProbe.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Math/ColorConversion.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Lighting/ReflectionProbes.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Textures/TextureDecodeValues.h"

ORVEX_IMPLEMENT_CLASS(ReflectionProbe, 215)
IMPLEMENT_OBJECT_SERIALIZE(ReflectionProbe)

ReflectionProbe::ReflectionProbe(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}

ReflectionProbe::~ReflectionProbe()
{
    // Covers a probe that is still listed when it is destroyed. Only the list entry is dropped
    // here; the textures and render targets are handled by RemoveFromManager.
    if (ReflectionProbes* probes = GetReflectionProbes())
        if (probes->IsListed(*this))
            probes->RemoveProbe(GetInstanceID());
}

void ReflectionProbe::Reset()
{
    Super::Reset();
    m_Type = kReflectionProbeTypeCube;
    m_Mode = kReflectionProbeModeBaked;
    m_RefreshMode = kReflectionProbeRefreshOnAwake;
    m_TimeSlicingMode = 0;
    m_Resolution = 128;
    m_UpdateFrequency = 0;
    m_Importance = 1;
    m_BoxSize = Vector3f(10.0f, 10.0f, 10.0f);
    m_BoxOffset = Vector3f(0.0f, 0.0f, 0.0f);
    m_NearClip = 0.3f;
    m_FarClip = 1000.0f;
    m_ShadowDistance = 100.0f;
    m_ClearFlags = 1;
    m_BackGroundColor = ColorRGBAf(49.0f / 255.0f, 77.0f / 255.0f, 121.0f / 255.0f, 0.0f);
    m_CullingMask.m_Bits = 0xFFFFFFFFu;
    m_IntensityMultiplier = 1.0f;
    m_BlendDistance = 1.0f;
    m_HDR = true;
    m_BoxProjection = false;
    m_RenderDynamicObjects = false;
    m_UseOcclusionCulling = true;
    m_CustomBakedTexture = PPtr<Texture>();
    m_BakedTexture = PPtr<Texture>();
    pendingRenderId = -1;
}

void ReflectionProbe::CheckConsistency()
{
    Super::CheckConsistency();
    m_Resolution = std::max(m_Resolution, 2);
    m_UpdateFrequency = std::max(m_UpdateFrequency, 0);
    // The template argument is spelled out because the literal 0 is an int and would not deduce to
    // the same type as the int16_t field.
    m_Importance = std::max<int16_t>(m_Importance, 0);
    // Written as "not at least" so that a NaN from a file takes the limit.
    const auto atLeast = [](float& value, float limit)
    {
        if (!(value >= limit))
            value = limit;
    };
    atLeast(m_NearClip, 0.01f);
    // Near must be final before far is derived from it. An infinite near is cut to the largest
    // float, since nothing could lie above infinity.
    m_NearClip = std::min(m_NearClip, std::numeric_limits<float>::max());
    // Far above near even where 1e-5 is lost in near's precision.
    if (!(m_FarClip > m_NearClip))
        m_FarClip = m_NearClip + 1e-5f;
    // At near 1000 neighbouring floats are about 6e-5 apart, so adding 1e-5 rounds back to 1000;
    // the next representable float is taken instead. At near 0.3 the sum is enough and this step
    // is skipped.
    if (!(m_FarClip > m_NearClip))
        m_FarClip = std::nextafter(m_NearClip, std::numeric_limits<float>::infinity());
    atLeast(m_ShadowDistance, 0.0f);
    atLeast(m_IntensityMultiplier, 0.0f);
    atLeast(m_BlendDistance, 0.0f);
}

template<class TransferFunction>
void ReflectionProbe::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The order of the calls is the stored layout. Align follows the run of bools and the 16-bit
    // importance, so that the texture references start aligned.
    transfer.SetVersion(2);
    transfer.Transfer(m_Type, "m_Type");
    transfer.Transfer(m_Mode, "m_Mode");
    transfer.Transfer(m_RefreshMode, "m_RefreshMode");
    transfer.Transfer(m_TimeSlicingMode, "m_TimeSlicingMode");
    transfer.Transfer(m_Resolution, "m_Resolution");
    transfer.Transfer(m_UpdateFrequency, "m_UpdateFrequency");
    transfer.Transfer(m_BoxSize, "m_BoxSize");
    transfer.Transfer(m_BoxOffset, "m_BoxOffset");
    transfer.Transfer(m_NearClip, "m_NearClip");
    transfer.Transfer(m_FarClip, "m_FarClip");
    transfer.Transfer(m_ShadowDistance, "m_ShadowDistance");
    transfer.Transfer(m_ClearFlags, "m_ClearFlags");
    transfer.Transfer(m_BackGroundColor, "m_BackGroundColor");
    transfer.Transfer(m_CullingMask, "m_CullingMask");
    transfer.Transfer(m_IntensityMultiplier, "m_IntensityMultiplier");
    transfer.Transfer(m_BlendDistance, "m_BlendDistance");
    transfer.Transfer(m_HDR, "m_HDR");
    transfer.Transfer(m_BoxProjection, "m_BoxProjection");
    transfer.Transfer(m_RenderDynamicObjects, "m_RenderDynamicObjects");
    transfer.Transfer(m_UseOcclusionCulling, "m_UseOcclusionCulling");
    transfer.Transfer(m_Importance, "m_Importance");
    transfer.Align();
    transfer.Transfer(m_CustomBakedTexture, "m_CustomBakedTexture");
    transfer.Transfer(m_BakedTexture, "m_BakedTexture");
}

void ReflectionProbe::AwakeAfterLoad(int32_t awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    dirty = true;
    // This is where a realtime probe that refreshes on awake gets its render; RequestUpdate
    // schedules only those that refresh every frame.
    if (m_Mode == kReflectionProbeModeRealtime && m_RefreshMode == kReflectionProbeRefreshOnAwake)
        if (ReflectionProbes* probes = GetReflectionProbes())
            probes->ScheduleProbeUpdate(kProbeStepWholeUpdate, *this, kProbeAllFaces);
    if (m_Mode == kReflectionProbeModeRealtime && m_HDR)
    {
        const GraphicsCaps& caps = GetGraphicsCaps();
        const int32_t format = caps.defaultHDRRenderTextureFormat;
        // The range is tested before the format indexes the support table, so a negative or
        // unknown format counts as unsupported.
        if (format < 0 || format >= kRenderTextureFormatCount || !caps.supportsRenderTextureFormat[format])
        {
            ORVEX_WARNING("HDR Render Texture not supported, disabling HDR on reflection probe.");
            m_HDR = false;
        }
    }
}

void ReflectionProbe::CleanupBeforeDestroy()
{
    Super::CleanupBeforeDestroy();
    // Does more than the destructor's removal: it also destroys the realtime texture and gives
    // back targets that are in use.
    RemoveFromManager();
}

void ReflectionProbe::AddToManager()
{
    ReflectionProbes* probes = GetReflectionProbes();
    if (probes == nullptr)
        return;
    // Adding may be repeated, so a listed probe is not added again, but it is still marked dirty
    // and scheduled where its modes ask for it.
    if (!probes->IsListed(*this))
        probes->AddProbe(*this);
    RequestUpdate();
}

void ReflectionProbe::RemoveFromManager()
{
    if (ReflectionProbes* probes = GetReflectionProbes())
        if (probes->IsListed(*this))
            probes->RemoveProbe(GetInstanceID());
    // With the index at -1, StoreTexture no longer tries to refresh a manager record for this
    // probe.
    recordIndex = -1;
    // The realtime texture belongs to the probe and is destroyed with its registration;
    // targetTexture is left untouched.
    if (RenderTexture* texture = realtimeTexture.Resolve())
        DestroyAndFreeObject(texture);
    realtimeTexture = PPtr<RenderTexture>();
    // An update cut short hands its targets back to the pool.
    if (currentTargets != nullptr)
        currentTargets->free = true;
    // Once the targets are marked free another update may take them, so the probe must not keep
    // pointing at them.
    currentTargets = nullptr;
    // From here GetTexture falls back to the baked texture in realtime mode, unless a target
    // texture is set.
    realtimeTextureValid = false;
}

void ReflectionProbe::RequestUpdate()
{
    // Set in any mode, before the early return: baked, custom and on-awake probes become dirty
    // without being scheduled.
    dirty = true;
    if (m_Mode != kReflectionProbeModeRealtime || m_RefreshMode != kReflectionProbeRefreshEveryFrame)
        return;
    if (ReflectionProbes* probes = GetReflectionProbes())
        probes->ScheduleProbeUpdate(kProbeStepWholeUpdate, *this, kProbeAllFaces);
}

void ReflectionProbe::SetMode(int32_t mode)
{
    // An unchanged mode does not dirty the probe. Changing to realtime while the refresh mode is
    // on-awake only marks it dirty; the render is scheduled in AwakeAfterLoad.
    if (m_Mode == mode)
        return;
    m_Mode = mode;
    RequestUpdate();
}

void ReflectionProbe::SetRefreshMode(int32_t mode)
{
    if (m_RefreshMode == mode)
        return;
    m_RefreshMode = mode;
    RequestUpdate();
}

namespace
{
void StoreTexture(ReflectionProbe& probe, PPtr<Texture>& slot, Texture* texture)
{
    // Compares instance ids, with 0 for null, so the stored texture need not be resolved. Setting
    // the same texture again causes no update.
    if (slot.GetInstanceID() == (texture != nullptr ? texture->GetInstanceID() : 0))
        return;
    slot = PPtr<Texture>(texture);
    probe.RequestUpdate();
    // The slot is written first so that the refreshed record sees the new texture. The index is
    // checked against the present record list, and an unlisted probe at -1 is passed over.
    if (ReflectionProbes* probes = GetReflectionProbes())
        if (probe.recordIndex >= 0 && uint32_t(probe.recordIndex) < probes->GetProbeRecords().size())
            probes->UpdateProbeRecord(probe, probe.recordIndex);
}
} // namespace

Texture* ReflectionProbe::GetBakedTexture() const
{
    return m_BakedTexture.Resolve();
}

Texture* ReflectionProbe::GetCustomBakedTexture() const
{
    return m_CustomBakedTexture.Resolve();
}

void ReflectionProbe::SetBakedTexture(Texture* texture)
{
    StoreTexture(*this, m_BakedTexture, texture);
}

void ReflectionProbe::SetCustomBakedTexture(Texture* texture)
{
    StoreTexture(*this, m_CustomBakedTexture, texture);
}

namespace
{
void NotifyShapeChanged(ReflectionProbe& probe)
{
    if (ReflectionProbes* probes = GetReflectionProbes())
        probes->ProbeShapeChanged(probe);
}
} // namespace

void ReflectionProbe::SetProbeType(int32_t type)
{
    // Unlike SetMode, the shape setters notify the manager even when the value is unchanged, and
    // they do not mark the probe dirty themselves.
    m_Type = type;
    NotifyShapeChanged(*this);
}

void ReflectionProbe::SetBoxSize(const Vector3f& size)
{
    m_BoxSize = size;
    NotifyShapeChanged(*this);
}

void ReflectionProbe::SetBoxOffset(const Vector3f& offset)
{
    m_BoxOffset = offset;
    NotifyShapeChanged(*this);
}

void ReflectionProbe::SetResolution(int32_t resolution)
{
    // Only stored: neither the dirty flag nor the manager is touched.
    m_Resolution = resolution;
}

void ReflectionProbe::SetTimeSlicingMode(int32_t mode)
{
    m_TimeSlicingMode = mode;
}

void ReflectionProbe::SetImportance(int16_t importance)
{
    // A negative value is logged and replaced, not rejected: -3 stores 0.
    if (importance < 0)
    {
        ORVEX_REPORT(kLogModeLog, GetInstanceID(),
                     "Reflection Probe importance should be positive. The new value will be 0.");
        importance = 0;
    }
    m_Importance = importance;
}

Texture* ReflectionProbe::GetTexture() const
{
    switch (m_Mode)
    {
    case kReflectionProbeModeBaked:
        return m_BakedTexture.Resolve();
    case kReflectionProbeModeRealtime:
        // Realtime order of choice: the assigned target texture, then the probe's own render, then
        // the baked texture. The valid flag is tested before the own texture, so one that exists
        // but is not yet marked valid is not shown.
        if (RenderTexture* target = targetTexture.Resolve())
            return target;
        if (realtimeTextureValid)
            if (RenderTexture* texture = realtimeTexture.Resolve())
                return texture;
        return m_BakedTexture.Resolve();
    case kReflectionProbeModeCustom:
        return m_CustomBakedTexture.Resolve();
    default:
        ORVEX_ERROR("Unknown probe mode: %d", m_Mode);
        return nullptr;
    }
}

Vector4f ReflectionProbeTextureDecodeValues(const Texture* texture, float intensity)
{
    // Without a texture the intensity plays no part in the result.
    if (texture == nullptr)
        return GetTextureDecodeValues(0, false);
    const int colorSpace = GetActiveColorSpace();
    // Both conditions are needed: in a linear project, a texture whose own colour space is 0 is
    // still decoded as not linear.
    const bool linear = colorSpace == kLinearColorSpace && texture->GetEffectiveColorSpace() != 0;
    return GetTextureHDRDecodeValues(texture->GetLightmapFormat(), linear, colorSpace, intensity);
}

Vector4f ReflectionProbe::GetTextureHDRDecodeValues() const
{
    return ReflectionProbeTextureDecodeValues(GetTexture(), m_IntensityMultiplier);
}

const Transform* ReflectionProbe::GetTransform() const
{
    GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr ? static_cast<const Transform*>(gameObject->QueryTransform()) : nullptr;
}

Vector3f ReflectionProbe::GetPosition() const
{
    const Transform* transform = GetTransform();
    // A probe without a transform is placed at the world origin.
    return transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
}

Vector3f ReflectionProbe::GetBoxHalfExtents() const
{
    // A negative size describes the same box as its positive counterpart: (-10, 4, 6) gives half
    // extents (5, 2, 3).
    return Vector3f(std::fabs(m_BoxSize.x), std::fabs(m_BoxSize.y), std::fabs(m_BoxSize.z)) * 0.5f;
}

AABB ReflectionProbe::GetBounds() const
{
    // The offset is added along the world axes, so the transform's rotation and scale do not
    // affect the box. A probe at (1, 0, 0) with offset (0, 2, 0) and size 10 is centred at (1, 2,
    // 0) and reaches 5 each way.
    return AABB(GetPosition() + m_BoxOffset, GetBoxHalfExtents());
}
