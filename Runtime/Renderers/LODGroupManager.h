#pragma once

// Level-of-detail selection. A LODGroupManager keeps one compact record per
// registered level-of-detail group (record 0 is reserved: group index 0 in a
// scene node means "no group") and, per camera that culls, the selected level
// mask and fade value of every group. Culling asks every manager for the
// camera's LODSelection (CollectLODGroupManagers, one entry per manager slot,
// entry 0 the global manager) and keeps a node whose level bits meet its
// group's mask; the render nodes get ComputeLODFade of the node's mask.
//
// Selection works on a relative distance d = |group - camera| x view height
// at distance one / lodBias (an orthographic camera: 2 x size / lodBias); a
// group of world size S draws level i while d is below S / height_i. Fade
// parameters: 0 switch; > 0 a CrossFade band of that width before the
// threshold; negative zero a SpeedTree percentage through the level; the
// tags kLODFadeAnimated / kLODFadeAnimatedBothWays an animated cross-fade
// over crossFadeAnimationDuration seconds.
//
// A camera's selection is recomputed at most once per millisecond of the
// manager clock (SetLODGroupManagerClock, the high-resolution clock by
// default); a cache untouched for longer than the animation duration is
// dropped by PurgeStaleCameraData.
//
// Manager slots come from one process-wide HandleTable (slot = index - 1);
// the global manager is created by the start-up registration table with
// label Renderer and takes slot 0.
//
// Threading: main thread. The LODSelection arrays belong to the camera's
// cache; culling and node jobs only read them while the camera culls.

#include <cstdint>

#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Memory/MemoryLabel.h"
#include "Runtime/Core/Utilities/DynamicArray.h"

class Camera;
class LODGroup;
struct CullingCameraProperties;
struct CullingSceneParams;

inline constexpr uint32_t kMaximumLODLevels = 8;
// Fade parameter bit patterns (they compare as not greater than zero).
inline constexpr uint32_t kLODFadeSpeedTree = 0x80000000u;
inline constexpr uint32_t kLODFadeAnimated = 0x80000001u;
inline constexpr uint32_t kLODFadeAnimatedBothWays = 0x80000003u;

struct LODSelection
{
    // Per group index (`groupCount` entries, index 0 no group): the selected
    // level mask and the group's fade value.
    const uint8_t* activeMasks = nullptr;
    const float* fades = nullptr;
    int32_t groupCount = 0;
};

struct LODGroupRecord
{
    Vector3f worldReferencePoint = Vector3f(0.0f, 0.0f, 0.0f);
    float worldSize = 0.0f;
    // At or beyond it the group is culled.
    float cullDistance = 0.0f;
    uint32_t lodCount = 0;
    float thresholds[kMaximumLODLevels] = {};
    // Floats or the tag bit patterns above.
    uint32_t fadeParameters[kMaximumLODLevels] = {};
    LODGroup* owner = nullptr;
    uint32_t forcedMask = 0;
};

struct CameraLODData
{
    explicit CameraLODData(MemoryLabel label) : lodMasks(label), fades(label) {}
    const Camera* camera = nullptr;
    double lastUpdateTime = 0.0;
    dynamic_array<uint8_t> lodMasks;
    dynamic_array<float> fades;
};

// What a group record is built from; LODGroup fills it (UpdateLODGroupParameters).
struct LODGroupDescription
{
    int32_t fadeMode = 0;
    bool animateCrossFading = false;
    // The SpeedTree rule: the last level holds exactly one billboard renderer.
    bool lastLevelIsSingleBillboard = false;
    uint32_t lodCount = 0;
    const float* screenRelativeHeights = nullptr;
    const float* fadeTransitionWidths = nullptr;
};

class LODGroupManager
{
public:
    explicit LODGroupManager(MemoryLabel label);
    ~LODGroupManager();
    LODGroupManager(const LODGroupManager&) = delete;
    LODGroupManager& operator=(const LODGroupManager&) = delete;

    int32_t GetSlot() const { return m_Slot; }

    // Answers the new group index (1 or more).
    uint32_t AddLODGroup(LODGroup* owner, const Vector3f& worldReferencePoint, float worldSize);
    // The last record moves into `index` and its owner is told
    // (LODGroup::SetLODGroupIndex); an index out of range does nothing.
    void RemoveLODGroup(uint32_t index);
    // Rewrites the record from the group (its levels, fade mode, animation).
    void UpdateLODGroupParameters(uint32_t index, LODGroup* owner, const Vector3f& worldReferencePoint,
                                  float worldSize);
    // The same from a plain description (more than 8 levels are cut); the
    // owner, when given, is the context of the animated-cross-fade warning.
    void UpdateLODGroupParameters(uint32_t index, LODGroup* owner, const LODGroupDescription& description,
                                  const Vector3f& worldReferencePoint, float worldSize);
    void UpdateLODGroupPosition(uint32_t index, const Vector3f& worldReferencePoint);
    void SetForcedMask(uint32_t index, uint32_t mask);
    void Reserve(uint32_t count);
    void Clear();

    uint32_t GetRecordCount() const { return uint32_t(m_Groups.size()); }
    const LODGroupRecord& GetRecord(uint32_t index) const { return m_Groups[index]; }

    LODSelection GetCameraLODData(const CullingCameraProperties& params, const Camera* camera, float deltaTime);
    LODSelection GetCameraLODData(const CullingSceneParams& params, Camera& camera, float deltaTime);
    void PurgeStaleCameraData();
    void RemoveCameraData(const Camera* camera);
    uint32_t GetCameraDataCount() const { return uint32_t(m_Cameras.size()); }

    float GetLODBias() const { return m_LODBias; }
    void SetLODBias(float bias) { m_LODBias = bias; }
    int32_t GetMaximumLODLevel() const { return m_MaximumLODLevel; }
    void SetMaximumLODLevel(int32_t level) { m_MaximumLODLevel = level; }
    float GetCrossFadeAnimationDuration() const { return m_CrossFadeAnimationDuration; }
    void SetCrossFadeAnimationDuration(float seconds) { m_CrossFadeAnimationDuration = seconds; }

    // The selection of every group into the arrays (one entry per record).
    void CalculateLODs(const CullingCameraProperties& params, float deltaTime, uint8_t* masks, float* fades) const;
    // One group: `mask` and `fade` hold this camera's previous values.
    static void SelectLOD(const LODGroupRecord& record, float d, uint32_t start, uint32_t bit, float step,
                          uint8_t& mask, float& fade);

private:
    MemoryLabel m_Label;
    int32_t m_Slot;
    dynamic_array<LODGroupRecord> m_Groups;
    float m_LODBias = 1.0f;
    int32_t m_MaximumLODLevel = 0;
    float m_CrossFadeAnimationDuration = 0.5f;
    dynamic_array<CameraLODData*> m_Cameras;
};

// The global manager (null before start-up and after shutdown).
LODGroupManager* GetLODGroupManager();
// Creates or destroys the global manager (the start-up entry; tests).
void CreateGlobalLODGroupManager();
void DestroyGlobalLODGroupManager();

// The seconds of the clock the 1 ms reuse and the cache ages are measured on;
// null restores the high-resolution clock.
typedef double (*LODGroupManagerClock)();
void SetLODGroupManagerClock(LODGroupManagerClock clock);

// Puts the managers of other modules (terrain) for `camera` into their slots.
typedef void (*LODGroupManagerCollector)(Camera& camera, dynamic_array<LODGroupManager*>& out);
// Null: no other managers.
void SetLODGroupManagerCollector(LODGroupManagerCollector collector);
// One entry per slot of the slot table (null for a slot without a live
// manager), the global manager in entry 0; others only without `builtinOnly`.
void CollectLODGroupManagers(Camera& camera, dynamic_array<LODGroupManager*>& out, bool builtinOnly);

// The fade of a renderer with level mask `rendererMask` in a group whose
// selected mask and fade are `groupMask` and `groupFade`.
float ComputeLODFade(uint8_t rendererMask, uint8_t groupMask, float groupFade);
