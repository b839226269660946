#pragma once

// The reflection probes' manager: the listed (active and enabled) probes, the
// default reflection the render settings push (the texture reflections fall
// back to, with its intensity), the frame's probe table (one box and one
// record per listed cube probe, plus the default block) that each camera's
// render copies, the queues of realtime probe updates, and the probe search
// that tells which probes a renderer's bounds reflect and with what weights.
// One instance, made by the render settings' class start-up and freed by its
// clean-up; null outside.
//
// The table is rebuilt every frame after the off-screen cameras and whenever
// the default reflection changes; between rebuilds the record setters patch
// it in place. A probe removed from the list keeps its entry until the next
// rebuild.
//
// Threading: main thread. Render jobs read only each camera's copy
// (ReflectionProbeContext).

#include <cstdint>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Lighting/RenderNodeLighting.h"
#include "Runtime/ObjectModel/PPtr.h"

class ReflectionProbe;
class Texture;
class Transform;

// One step of a realtime probe update: kind 0 renders the faces of the mask
// (bit k = cube face k, 63 all six), 1 filters mip level 1, 2 filters the
// remaining levels and publishes, 3 the whole update at once.
struct ProbeUpdateStep
{
    ReflectionProbe* probe = nullptr;
    int32_t faceMask = 63;
    int32_t kind = 3;
};

inline constexpr int32_t kProbeStepRenderFaces = 0;
inline constexpr int32_t kProbeStepFilterFirstMip = 1;
inline constexpr int32_t kProbeStepFilterAndPublish = 2;
inline constexpr int32_t kProbeStepWholeUpdate = 3;
inline constexpr int32_t kProbeAllFaces = 63;

// A probe a renderer reflects, with its weight.
struct ReflectionProbeBlendInfo
{
    ReflectionProbe* probe = nullptr;
    float weight = 0.0f;
};

class ReflectionProbes
{
public:
    ReflectionProbes();
    ~ReflectionProbes();

    // Stores the default reflection and rebuilds the frame's probe data.
    void SetDefaultReflection(Texture* texture, float intensity);
    Texture* GetDefaultTexture() const;
    float GetDefaultIntensity() const { return m_DefaultIntensity; }
    // The default texture, or the built-in black cube (`builtin` true) when
    // it does not resolve.
    Texture* GetDefaultReflectionTexture(bool& builtin) const;
    Vector4f GetDefaultTextureHDRDecodeValues() const;

    // Listing. AddProbe appends; RemoveProbe moves the last probe into the
    // hole, takes the probe's queued steps out (the others keep their order)
    // and leaves its table entry until the next rebuild.
    void AddProbe(ReflectionProbe& probe);
    void RemoveProbe(int32_t probeInstanceID);
    const dynamic_array<ReflectionProbe*>& GetProbes() const { return m_Probes; }
    bool IsListed(const ReflectionProbe& probe) const;

    // Queues a step of a listed probe (nothing for others): kind 3 once per
    // probe in the immediate list (marking the probe's update pending), other
    // kinds at the end of the time-sliced queue.
    void ScheduleProbeUpdate(int32_t kind, ReflectionProbe& probe, int32_t faceMask);
    const dynamic_array<ProbeUpdateStep>& GetImmediateUpdates() const { return m_ImmediateUpdates; }
    int32_t GetTimeSlicedStepCount() const { return m_TimeSlicedCount; }
    // The queued time-sliced step `i` (0 the oldest).
    const ProbeUpdateStep& GetTimeSlicedStep(int32_t i) const;

    // The per-frame table: one entry per listed cube probe in list order, and
    // the default block.
    void UpdateFrameProbeData();
    void UpdateProbeRecord(ReflectionProbe& probe, int32_t index);
    // A listed probe's box or type changed: a cube probe's box in the table
    // follows at once; a probe that joined or left the cube probes leaves
    // the table out of date until the next rebuild.
    void ProbeShapeChanged(ReflectionProbe& probe);
    // Rewrites the texture id and decode values of a cube probe's record.
    void UpdateProbeRecordTexture(ReflectionProbe& probe, Texture* texture);
    const dynamic_array<AABB>& GetProbeBoxes() const { return m_ProbeBoxes; }
    const dynamic_array<ReflectionProbeRecord>& GetProbeRecords() const { return m_ProbeRecords; }
    const ReflectionProbeBlock& GetDefaultBlock() const { return m_DefaultBlock; }
    // Copies the boxes, records and default block into a camera's context.
    void CopyReflectionProbeContext(ReflectionProbeContext& destination) const;

    // The probes the bounds reflect with their weights: nothing for usage 0
    // (out untouched); the anchor's cube probe alone with 1.0; else the
    // overlapping probes in candidate order, the first two weighted. The
    // boxes come from the frame's table (box changes patch it at once; a
    // probe's transform enters at the next rebuild) while no probe joined or
    // left the list since it was built, else from the probes themselves.
    void FindClosestProbes(const AABB& bounds, const Transform* anchor, int32_t usage,
                           dynamic_array<ReflectionProbeBlendInfo>& out) const;

    // The active-scene-changed handler: frees realtime targets marked free
    // (none are kept yet).
    static void OnActiveSceneChanged(int32_t previousScene, int32_t nextScene);

private:
    void RemoveQueuedSteps(const ReflectionProbe& probe);

    PPtr<Texture> m_DefaultTexture;
    float m_DefaultIntensity = 1.0f;
    dynamic_array<ReflectionProbe*> m_Probes{kMemDynamicArray};
    dynamic_array<ProbeUpdateStep> m_ImmediateUpdates{kMemDynamicArray};
    // A ring queue: m_TimeSlicedCount steps from m_TimeSlicedHead, growing
    // when full.
    dynamic_array<ProbeUpdateStep> m_TimeSliced{kMemDynamicArray};
    int32_t m_TimeSlicedHead = 0;
    int32_t m_TimeSlicedCount = 0;
    dynamic_array<AABB> m_ProbeBoxes{kMemRenderer};
    dynamic_array<ReflectionProbeRecord> m_ProbeRecords{kMemRenderer};
    // The probe of each table entry, and whether the table still lists
    // exactly the listed cube probes (no probe joined or left since the last
    // rebuild).
    dynamic_array<ReflectionProbe*> m_TableProbes{kMemRenderer};
    bool m_TableCurrent = true;
    // The table's boxes as corner coordinates, one array per axis and side
    // (low x, y, z, high x, y, z), for the search's first, branch-free pass.
    dynamic_array<float> m_TableCorners[6] = {dynamic_array<float>(kMemRenderer), dynamic_array<float>(kMemRenderer),
                                              dynamic_array<float>(kMemRenderer), dynamic_array<float>(kMemRenderer),
                                              dynamic_array<float>(kMemRenderer), dynamic_array<float>(kMemRenderer)};
    void StoreTableCorners(uint32_t index);
    ReflectionProbeBlock m_DefaultBlock;
};

// The count of cube probe renders in progress (0 when none): raised around
// each cube probe render; the skybox leaves out the sun's colour while it is
// not 0.
int32_t GetCubeProbeRenderCount();
void BeginCubeProbeRender();
void EndCubeProbeRender();

ReflectionProbes* GetReflectionProbes();
void CreateReflectionProbes();
void DestroyReflectionProbes();

// Where a renderer samples probes from its anchor: without an anchor its own
// bounds and no probe; an anchor whose game object has a cube probe in the
// frame's table names that probe (its record index and importance out, the
// bounds unchanged); any other anchor moves the bounds' centre to the
// anchor's position. Index and importance are -1 when no probe is named.
ReflectionProbe* ResolveProbeAnchor(const Transform* anchor, const AABB& bounds, AABB& samplingBounds,
                                    int16_t& recordIndex, int16_t& importance);
