#pragma once

// The reflection probe component (persistent id 215, "ReflectionProbe"): a
// box in the world whose cube map (baked, a custom texture or, for realtime
// probes, one the engine renders from the probe's position) the renderers
// inside the box reflect. A card probe (type 1) carries a flat image and
// never enters the frame's probe table nor the probe search.
//
// While active and enabled the probe is listed by the ReflectionProbes
// manager (ReflectionProbes.h), which builds the frame's table of probe boxes
// and records from the listed cube probes and answers which probes a
// renderer's bounds reflect.
//
// Stored (version 2): the Behaviour fields, then the fields in the order of
// Transfer; the custom texture comes before the baked one.
//
// Threading: main thread.

#include <cstdint>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/ObjectModel/Behaviour.h"
#include "Runtime/ObjectModel/PPtr.h"
#include "Runtime/Serialization/Transfer/CoreTypeSerializeTraits.h"
#include "Runtime/Serialization/Transfer/TransferForward.h"

class RenderTexture;
class Texture;
class Transform;
struct RealtimeProbeTargets;

enum ReflectionProbeType : int32_t
{
    kReflectionProbeTypeCube = 0,
    kReflectionProbeTypeCard = 1,
};

enum ReflectionProbeMode : int32_t
{
    kReflectionProbeModeBaked = 0,
    kReflectionProbeModeRealtime = 1,
    kReflectionProbeModeCustom = 2,
};

enum ReflectionProbeRefreshMode : int32_t
{
    kReflectionProbeRefreshOnAwake = 0,
    kReflectionProbeRefreshEveryFrame = 1,
    kReflectionProbeRefreshViaScripting = 2,
};

// The cube face sizes a realtime texture is clamped to when it is made, and
// what scripts are told about baked ones.
inline constexpr int32_t kReflectionProbeMinResolution = 16;
inline constexpr int32_t kReflectionProbeMaxResolution = 2048;

class ReflectionProbe : public Behaviour
{
public:
    DECLARE_OBJECT_SERIALIZE()

    ReflectionProbe(MemoryLabel label, ObjectCreationMode mode);
    ~ReflectionProbe() override;

    ORVEX_DECLARE_CLASS(ReflectionProbe, Behaviour)

    void Reset() override;
    // Resolution at least 2, update frequency, importance, shadow distance,
    // intensity and blend distance not negative, near clip at least 0.01 and
    // the far clip above it.
    void CheckConsistency() override;
    // Marks the probe dirty, queues a whole update of a realtime probe that
    // refreshes once, and drops HDR when the device has no HDR render
    // texture format.
    void AwakeAfterLoad(int32_t awakeMode) override;
    void CleanupBeforeDestroy() override;
    void RegisterActive() override { AddToManager(); }
    void UnregisterActive() override { RemoveFromManager(); }

    void AddToManager();
    void RemoveFromManager();
    // Marks the probe dirty; an every-frame realtime probe that is listed
    // gets a whole update queued.
    void RequestUpdate();

    int32_t GetProbeType() const { return m_Type; }
    bool IsCube() const { return m_Type == kReflectionProbeTypeCube; }
    int32_t GetMode() const { return m_Mode; }
    int32_t GetRefreshMode() const { return m_RefreshMode; }
    int32_t GetTimeSlicingMode() const { return m_TimeSlicingMode; }
    int32_t GetResolution() const { return m_Resolution; }
    int16_t GetImportance() const { return m_Importance; }
    const Vector3f& GetBoxSize() const { return m_BoxSize; }
    const Vector3f& GetBoxOffset() const { return m_BoxOffset; }
    float GetNearClip() const { return m_NearClip; }
    float GetFarClip() const { return m_FarClip; }
    float GetShadowDistance() const { return m_ShadowDistance; }
    uint32_t GetClearFlags() const { return m_ClearFlags; }
    const ColorRGBAf& GetBackgroundColor() const { return m_BackGroundColor; }
    uint32_t GetCullingMask() const { return m_CullingMask.m_Bits; }
    float GetIntensityMultiplier() const { return m_IntensityMultiplier; }
    float GetBlendDistance() const { return m_BlendDistance; }
    bool GetHDR() const { return m_HDR; }
    bool GetBoxProjection() const { return m_BoxProjection; }
    bool GetUseOcclusionCulling() const { return m_UseOcclusionCulling; }
    Texture* GetBakedTexture() const;
    Texture* GetCustomBakedTexture() const;

    // Store when different, then request an update.
    void SetMode(int32_t mode);
    void SetRefreshMode(int32_t mode);
    // Store when different, request an update and refresh the probe's record
    // in the frame's table.
    void SetBakedTexture(Texture* texture);
    void SetCustomBakedTexture(Texture* texture);
    // Store when different; no update is requested.
    void SetResolution(int32_t resolution);
    void SetTimeSlicingMode(int32_t mode);
    // A negative importance is reported and stored as 0.
    void SetImportance(int16_t importance);
    // Plain stores of the values scripts set.
    // The type and box also reach the manager's probe search.
    void SetProbeType(int32_t type);
    void SetBoxSize(const Vector3f& size);
    void SetBoxOffset(const Vector3f& offset);
    void SetNearClip(float value) { m_NearClip = value; }
    void SetFarClip(float value) { m_FarClip = value; }
    void SetShadowDistance(float value) { m_ShadowDistance = value; }
    void SetClearFlags(uint32_t flags) { m_ClearFlags = flags; }
    void SetBackgroundColor(const ColorRGBAf& color) { m_BackGroundColor = color; }
    void SetCullingMask(uint32_t mask) { m_CullingMask.m_Bits = mask; }
    void SetIntensityMultiplier(float value) { m_IntensityMultiplier = value; }
    void SetBlendDistance(float value) { m_BlendDistance = value; }
    void SetHDR(bool hdr) { m_HDR = hdr; }
    void SetBoxProjection(bool value) { m_BoxProjection = value; }
    void SetUseOcclusionCulling(bool value) { m_UseOcclusionCulling = value; }

    // The texture the probe reflects, by mode: baked; realtime (the script's
    // target when it resolves, else the finished realtime texture, else the
    // baked one); custom. An unknown mode is reported and gives none.
    Texture* GetTexture() const;
    // The decode values of GetTexture with the probe's intensity, or the
    // plain ones without a texture.
    Vector4f GetTextureHDRDecodeValues() const;
    // Centre = the transform's position + the box offset, extent = |size| / 2;
    // rotation and scale do not enter.
    AABB GetBounds() const;
    Vector3f GetBoxHalfExtents() const;
    Vector3f GetPosition() const;
    const Transform* GetTransform() const;

    bool IsFinishedRendering(int32_t renderId) const { return m_LastFinishedFrame >= renderId; }
    // Starts a realtime update (ReflectionProbeUpdates.cpp) into `target`
    // (none: the probe's own realtime texture) with the time slicing mode,
    // or keeps the one under way unless forced; the update's id, the frame
    // count it started in. An unlisted probe is reported and queues nothing.
    int32_t RenderProbe(int32_t timeSlicing, RenderTexture* target, bool force);
    // Copies the current work texture into the script's target, else into
    // the probe's realtime texture (made when missing), and marks the update
    // finished in this frame.
    void PublishRealtimeTexture();

    int32_t GetLastFinishedFrame() const { return m_LastFinishedFrame; }
    void SetLastFinishedFrame(int32_t frame) { m_LastFinishedFrame = frame; }

    // Runtime state the manager and the realtime updates keep: an update is
    // queued and not yet published; the id of the last queued update; the
    // probe's index in the frame's table (-1 outside it); a new image is
    // needed; the update's render targets; the probe's own realtime cube, the
    // script's result target, and whether the realtime cube holds a finished
    // image.
    bool updatePending = false;
    int32_t pendingRenderId = -1;
    int32_t recordIndex = -1;
    bool dirty = true;
    RealtimeProbeTargets* currentTargets = nullptr;
    PPtr<RenderTexture> realtimeTexture;
    PPtr<RenderTexture> targetTexture;
    bool realtimeTextureValid = false;

private:
    int32_t m_Type = kReflectionProbeTypeCube;
    int32_t m_Mode = kReflectionProbeModeBaked;
    int32_t m_RefreshMode = kReflectionProbeRefreshOnAwake;
    int32_t m_TimeSlicingMode = 0;
    int32_t m_Resolution = 128;
    int32_t m_UpdateFrequency = 0;
    int16_t m_Importance = 1;
    Vector3f m_BoxSize{10.0f, 10.0f, 10.0f};
    Vector3f m_BoxOffset{0.0f, 0.0f, 0.0f};
    float m_NearClip = 0.3f;
    float m_FarClip = 1000.0f;
    float m_ShadowDistance = 100.0f;
    uint32_t m_ClearFlags = 1;
    ColorRGBAf m_BackGroundColor{49.0f / 255.0f, 77.0f / 255.0f, 121.0f / 255.0f, 0.0f};
    BitField m_CullingMask{0xFFFFFFFFu};
    float m_IntensityMultiplier = 1.0f;
    float m_BlendDistance = 1.0f;
    bool m_HDR = true;
    bool m_BoxProjection = false;
    bool m_RenderDynamicObjects = false;
    bool m_UseOcclusionCulling = true;
    PPtr<Texture> m_CustomBakedTexture;
    PPtr<Texture> m_BakedTexture;
    int32_t m_LastFinishedFrame = -9999;
};

// The HDR decode values of a probe texture with an intensity: the texture's
// usage mode, its linear flag (in linear colour space only) and the active
// colour space; the plain values without a texture.
Vector4f ReflectionProbeTextureDecodeValues(const Texture* texture, float intensity);
