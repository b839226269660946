#pragma once

// Light probe proxy volumes (persistent id 259, registered as
// "LightProbeProxyVolume"): a box around large renderers in which the
// scene's light probes are sampled on a regular grid of at most 32 points
// per axis; the result lives in a 3D texture ("LPPV_SHCoefficients") that
// the per-object pass set-up binds for the renderers that use the volume.
//
// Box: bounding-box mode 0 accumulates, in the volume's local space, the
// local boxes of the renderers in the volume's hierarchy whose light probe
// usage is the proxy volume (2); mode 1 accumulates their world boxes; mode
// 2 is a custom box (size and origin in local space; a size of +inf on every
// axis takes the mode-0 box once). Without any such renderer the box is the
// unit box around the local origin (mode 0) or around the first transform,
// depth first, without children or whose game object is inactive (mode 1).
//
// Resolution: from the probe density (0.01..1 probes per unit, rounded to
// the nearer power of two per axis, ties up) or custom; always 1..32 per
// axis.
//
// Texture: 4 x resolution x wide, resolution y high, resolution z deep, four
// floats a texel. Grid point (ix, iy, iz) owns texel ix of row iy in slice
// iz for the red coefficients, rx + ix for green, 2 rx + ix for blue and
// 3 rx + ix for the baked-light occlusion. A colour texel holds (sh[3],
// sh[1], sh[2], sh[0] - sh[6]) of its channel. Two textures alternate: each
// fill writes the one that is not current and makes it current.
//
// Stored form (after the Behaviour part): "m_BoundingBoxMode",
// "m_ResolutionX", "m_ResolutionY", "m_ResolutionZ",
// "m_ResolutionProbesPerUnit", "m_BoundingBoxSize", "m_BoundingBoxOrigin",
// "m_ResolutionMode", "m_ProbePositionMode", "m_RefreshMode". After loading
// the custom resolution is clamped to 1..32, the density to 0.01..1 and a
// bounding-box mode outside 0..2 becomes 0. Script setters store values as
// given; the effective values are limited where they are used.
//
// A coefficient texture that cannot be created leaves the volume unfilled:
// it keeps its needs-update flag and renders with the default record.
//
// Threading: main thread; the grid fill runs on worker jobs that the main
// thread waits for.

#include <cstdint>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Lighting/ProbeVolumeRecord.h"
#include "Runtime/ObjectModel/Behaviour.h"
#include "Runtime/Serialization/Transfer/TransferForward.h"

class RenderableBase;
class Texture3D;
class Transform;
struct LightProbeSampler;
struct RendererSceneRecord;

enum ProxyVolumeBoundingBoxMode : int32_t
{
    kProxyVolumeBoundsLocal = 0,
    kProxyVolumeBoundsWorld = 1,
    kProxyVolumeBoundsCustom = 2,
};

enum ProxyVolumeRefreshMode : int32_t
{
    kProxyVolumeRefreshAutomatic = 0,
    kProxyVolumeRefreshEveryUpdate = 1,
    kProxyVolumeRefreshOnRequest = 2,
};

inline constexpr uint32_t kMaxProxyVolumeResolution = 32;
inline constexpr uint32_t kProxyVolumePointsPerJob = 64;

// n rounded to the nearer power of two (ties to the larger), at least 1.
uint32_t RoundProxyVolumeResolution(uint32_t n);
// One axis from the density: trunc(size x density + 0.5) rounded, the
// density limited to 0.01..1 (NaN as 0.01) and the size taken as 0 when it
// is not a finite non-negative number; then at most 32.
uint32_t ProxyVolumeResolutionFromDensity(float size, float density);
// The box the grid spans: `bounds`, with corner probes (position mode 0)
// each axis's extent widened by resolution / max(resolution - 1, 1).
AABB ProxyVolumeSamplingBox(const AABB& bounds, const uint32_t resolution[3], int32_t probePositionMode);

// One grid fill: the points of `box` (transformed by `volumeToWorld` when
// `transformPoints`), sampled in jobs of 64 points, x fastest, each point
// hinted with the cell the one before ended in. `pixels` holds 4 x rx x ry
// x rz texels of four floats; `xyzwOrder` false stores each texel as (w, x,
// y, z). Runs inline without a job system.
struct ProxyVolumeGrid
{
    AABB box;
    Matrix4x4f volumeToWorld;
    bool transformPoints = false;
    uint32_t resolution[3] = {1, 1, 1};
};
void FillProxyVolumeGrid(const LightProbeSampler& sampler, const ProxyVolumeGrid& grid, int32_t hint, float* pixels,
                         bool xyzwOrder);

// The current device's renderer is one of 2, 18, 17, 14, 13, 21 or 16, it
// has 3D textures and texture format 6 or 20.
bool IsLightProbeProxyVolumeSupported();

class LightProbeProxyVolume : public Behaviour
{
public:
    DECLARE_OBJECT_SERIALIZE()

    LightProbeProxyVolume(MemoryLabel label, ObjectCreationMode mode);
    ~LightProbeProxyVolume() override;

    ORVEX_DECLARE_CLASS(LightProbeProxyVolume, Behaviour)

    void CleanupBeforeDestroy() override;
    void CheckConsistency() override;
    void Reset() override;
    void RegisterActive() override;
    void UnregisterActive() override;

    // Stored settings. Each setter marks the volume for a refill only when
    // the value changes.
    int32_t GetBoundingBoxMode() const { return m_BoundingBoxMode; }
    int32_t GetResolutionMode() const { return m_ResolutionMode; }
    int32_t GetProbePositionMode() const { return m_ProbePositionMode; }
    int32_t GetRefreshMode() const { return m_RefreshMode; }
    float GetProbeDensity() const { return m_ResolutionProbesPerUnit; }
    uint32_t GetResolutionX() const { return m_ResolutionX; }
    uint32_t GetResolutionY() const { return m_ResolutionY; }
    uint32_t GetResolutionZ() const { return m_ResolutionZ; }
    const Vector3f& GetBoundingBoxSize() const { return m_BoundingBoxSize; }
    const Vector3f& GetBoundingBoxOrigin() const { return m_BoundingBoxOrigin; }
    void SetBoundingBoxMode(int32_t mode) { SetIfChanged(m_BoundingBoxMode, mode); }
    void SetResolutionMode(int32_t mode) { SetIfChanged(m_ResolutionMode, mode); }
    void SetProbePositionMode(int32_t mode) { SetIfChanged(m_ProbePositionMode, mode); }
    void SetRefreshMode(int32_t mode) { SetIfChanged(m_RefreshMode, mode); }
    void SetProbeDensity(float density) { SetIfChanged(m_ResolutionProbesPerUnit, density); }
    void SetResolutionX(uint32_t value) { SetIfChanged(m_ResolutionX, value); }
    void SetResolutionY(uint32_t value) { SetIfChanged(m_ResolutionY, value); }
    void SetResolutionZ(uint32_t value) { SetIfChanged(m_ResolutionZ, value); }
    void SetBoundingBoxSize(const Vector3f& size) { SetIfChanged(m_BoundingBoxSize, size); }
    void SetBoundingBoxOrigin(const Vector3f& origin) { SetIfChanged(m_BoundingBoxOrigin, origin); }
    // Marks the volume for a refill unconditionally.
    void RequestUpdate() { m_NeedsUpdate = true; }

    // Run-time state, as the last update left it.
    const AABB& GetLocalBounds() const { return m_LocalBounds; }
    const AABB& GetWorldBounds() const { return m_WorldBounds; }
    const uint32_t* GetResolution() const { return m_Resolution; }
    int16_t GetVolumeIndex() const { return m_VolumeIndex; }
    void SetVolumeIndex(int16_t index) { m_VolumeIndex = index; }
    bool GetNeedsUpdate() const { return m_NeedsUpdate; }
    void ClearNeedsUpdate() { m_NeedsUpdate = false; }
    int32_t GetCurrentTexture() const { return m_CurrentTexture; }
    // Slot 0 or 1; null when empty or destroyed.
    Texture3D* GetTexture(int32_t slot) const;

    // The update steps, in the manager's order.
    void UpdateBounds();
    void UpdateResolution();
    // False when a slot could not get its texture.
    bool EnsureTextures();
    // Flips to the other texture and fills it from the sampler (hinted by
    // the first renderer that uses the volume); false without both textures.
    bool FillTextures(const LightProbeSampler& sampler);
    ProbeVolumeRecord GetRenderData() const;

    // Maps local positions of the grid to the world (identity in mode 1).
    Matrix4x4f GetVolumeToWorldMatrix() const;

private:
    Transform* GetVolumeTransform() const;
    void InitializeCustomBox();
    void DestroyTextures();
    template<class T>
    void SetIfChanged(T& field, const T& value)
    {
        if (field == value)
            return;
        field = value;
        m_NeedsUpdate = true;
    }

    int32_t m_BoundingBoxMode = kProxyVolumeBoundsLocal;
    int32_t m_ResolutionMode = 0;
    int32_t m_RefreshMode = kProxyVolumeRefreshAutomatic;
    uint32_t m_ResolutionX = 2;
    uint32_t m_ResolutionY = 2;
    uint32_t m_ResolutionZ = 2;
    float m_ResolutionProbesPerUnit = 0.25f;
    Vector3f m_BoundingBoxSize;
    Vector3f m_BoundingBoxOrigin;
    int32_t m_ProbePositionMode = 0;

    AABB m_LocalBounds = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
    AABB m_WorldBounds = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
    uint32_t m_Resolution[3] = {1, 1, 1};
    int16_t m_VolumeIndex = -1;
    bool m_NeedsUpdate = true;
    int32_t m_Textures[2] = {0, 0};
    int32_t m_CurrentTexture = 0;
};

// The process-wide list of active volumes and their render records.
class LightProbeProxyVolumeManager
{
public:
    LightProbeProxyVolumeManager();
    ~LightProbeProxyVolumeManager();
    LightProbeProxyVolumeManager(const LightProbeProxyVolumeManager&) = delete;
    LightProbeProxyVolumeManager& operator=(const LightProbeProxyVolumeManager&) = delete;

    void Add(LightProbeProxyVolume& volume);
    // Index -1; the last volume takes the removed one's place.
    void Remove(LightProbeProxyVolume& volume);
    // Before each camera renders: bounds, resolution, fills of the volumes
    // that need one (while enabled), uploads and one record per volume.
    // Without volumes nothing changes.
    void Update();
    // The volume a renderer samples, -1 for none (not enabled, the usage is
    // not 2, or no volume on the renderer's game object nor on its override
    // game object, which is looked up among live objects only).
    int16_t GetVolumeIndex(const RenderableBase& renderable, const RendererSceneRecord& record) const;

    bool IsEnabled() const { return m_Enabled; }
    const dynamic_array<LightProbeProxyVolume*>& GetVolumes() const { return m_Volumes; }
    const dynamic_array<ProbeVolumeRecord>& GetRecords() const { return m_Records; }

private:
    static void OnLightProbesChanged();

    dynamic_array<LightProbeProxyVolume*> m_Volumes;
    dynamic_array<ProbeVolumeRecord> m_Records;
    bool m_Enabled = false;
};

// Null outside the render settings' class lifetime.
LightProbeProxyVolumeManager* GetLightProbeProxyVolumeManager();
void CreateLightProbeProxyVolumeManager();
void DestroyLightProbeProxyVolumeManager();
