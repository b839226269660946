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
#include "Runtime/Core/Utilities/Hash128.h"
#include "Runtime/Core/Utilities/HookMembers.h"
#include "Runtime/Lighting/RenderNodeLighting.h"
#include "Runtime/ObjectModel/PPtr.h"

class Camera;
class ReflectionProbe;
struct ReflectionProbeCandidate;
class RenderTexture;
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

// The two cube (or, for card probes, flat) render textures a realtime update
// renders and filters in: the work texture receives the faces and the mip
// chain, the scratch texture is the filter's ping-pong partner. Pooled by the
// manager under a key of what the textures are made from (the default
// render-texture format, the probe type, the resolution, HDR, the colour
// space and sRGB), free between updates and reused by any probe with the
// same key.
struct RealtimeProbeTargets
{
    Hash128 key;
    bool free = false;
    PPtr<RenderTexture> workTexture;
    PPtr<RenderTexture> scratchTexture;
    bool ownsTextures = false;
};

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

    // Realtime updates (ReflectionProbeUpdates.cpp), run once per frame
    // after the off-screen cameras: RenderEveryFrameProbes queues an update
    // of every listed realtime probe that refreshes every frame (one already
    // under way is kept); UpdateTimeSlicedProbes, while the quality level
    // allows realtime probes, runs the immediate updates (a probe that
    // refreshes once waits for the realtime GI to be ready) and then one
    // time-sliced step for all probes together.
    void RenderEveryFrameProbes();
    void UpdateTimeSlicedProbes();
    // Kind 0 renders the masked faces, 1 filters mip 1, 2 filters the rest
    // and publishes, 3 runs the whole update once per reflection bounce.
    void ExecuteProbeUpdateStep(const ProbeUpdateStep& step);
    // Publishes the work texture, refreshes the probe's record and hands the
    // targets back to the pool.
    void FinishProbeUpdate(ReflectionProbe& probe);
    // Renders the masked faces of a cube probe (a card probe's image) into
    // its work texture. With one reflection bounce the other probes show as
    // black meanwhile and the table is rebuilt afterwards.
    void RenderProbeFaces(ReflectionProbe& probe, int32_t faceMask);
    // The free pool entry with the probe's key (marked in use), else a new
    // one with two new textures; stored as the probe's current targets.
    RealtimeProbeTargets* AcquireRealtimeTargets(ReflectionProbe& probe);
    // A render texture for a realtime probe: the HDR or plain default format,
    // cube or 2D by type, the probe's resolution (the script target's width
    // when it has one) clamped to 16..2048 with a warning, created at once.
    RenderTexture* CreateRealtimeProbeTexture(ReflectionProbe& probe, bool mips);
    // The hidden, disabled camera the probes render with, made on first use
    // (null when no game object can be made).
    Camera* GetProbeCamera();
    int32_t GetRealtimeProbesSetting() const { return m_RealtimeProbesSetting; }
    const dynamic_array<RealtimeProbeTargets*>& GetTargetPool() const { return m_TargetPool; }
    // Removes the pool entries marked free (the others keep their order),
    // destroying their own textures when asked.
    void ReleaseFreeRealtimeTargets(bool destroyTextures);

    // The active-scene-changed handler: frees the free realtime targets and
    // destroys their textures.
    static void OnActiveSceneChanged(int32_t previousScene, int32_t nextScene);

private:
    void RemoveQueuedSteps(const ReflectionProbe& probe);
    // The candidates' order and the first two weights, into `out`.
    void FinishProbeSearch(const AABB& sampling, int32_t usage, ReflectionProbeCandidate* candidates, uint32_t found,
                           dynamic_array<ReflectionProbeBlendInfo>& out) const;
    void PopTimeSlicedStep();
    void FilterProbeMips(ReflectionProbe& probe, bool final);
    void ReturnTargets(ReflectionProbe& probe);
    Hash128 ComputeTargetsKey(const ReflectionProbe& probe) const;

    PPtr<Camera> m_ProbeCamera;
    int32_t m_RealtimeProbesSetting = -1;
    dynamic_array<RealtimeProbeTargets*> m_TargetPool{kMemDynamicArray};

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
    // The same corners ordered by the low x corner, with the table index of
    // each and the widest x extent, so that the search tests only the boxes
    // whose low x corner lies where their x range can meet the bounds.
    // Usable while every corner is finite; rebuilt with the table and after
    // a box changed.
    dynamic_array<uint32_t> m_SortedIndex{kMemRenderer};
    dynamic_array<float> m_SortedCorners[6] = {dynamic_array<float>(kMemRenderer), dynamic_array<float>(kMemRenderer),
                                               dynamic_array<float>(kMemRenderer), dynamic_array<float>(kMemRenderer),
                                               dynamic_array<float>(kMemRenderer), dynamic_array<float>(kMemRenderer)};
    float m_SortedMaxWidthX = 0.0f;
    bool m_SortedUsable = false;
    bool m_RebuildingTable = false;
    void BuildSortedCorners();
    ReflectionProbeBlock m_DefaultBlock;
};

// The count of cube probe renders in progress (0 when none): raised around
// each cube probe render; the skybox leaves out the sun's colour while it is
// not 0.
int32_t GetCubeProbeRenderCount();
void BeginCubeProbeRender();
void EndCubeProbeRender();

// Whether the realtime global illumination reports all its systems ready; a
// realtime probe that refreshes once waits for it. The realtime GI module's
// wiring fills it; with none (no realtime GI in this build) it answers ready.
struct ReflectionProbeUpdateHooks
{
    bool (*isRealtimeGIReady)() = nullptr;
};
// Null restores the default.
void SetReflectionProbeUpdateHooks(const ReflectionProbeUpdateHooks* hooks);
const ReflectionProbeUpdateHooks& GetReflectionProbeUpdateHooks();
ORVEX_HOOK_PROVIDERS(ReflectionProbeUpdateHooks, "the realtime GI module (orvex_gi)")
ORVEX_HOOK_MEMBERS(ReflectionProbeUpdateHooks, isRealtimeGIReady)

// Whether realtime probe textures get filtered mip chains: on OpenGL ES 2.0
// when the device renders into mip levels and filters them in the format,
// elsewhere above shader level 20.
bool IsRealtimeProbeMipSupported();
// The probe camera's renders: the masked faces of a cube probe from its
// position, or a card probe's orthographic image in front of it, with the
// probe's capture settings and shadow distance. The camera's result (false
// without a camera).
bool RenderCubeProbeFaces(ReflectionProbe& probe, RenderTexture* texture, int32_t faceMask, bool occlusionCulling);
bool RenderCardProbe(ReflectionProbe& probe, RenderTexture* texture, bool occlusionCulling);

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
