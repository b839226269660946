#pragma once

// Culling groups: a script hands the engine an array of bounding spheres
// (centre and radius, 16 bytes each, in world space) and learns per cull of
// one target camera which spheres are visible and in which distance band
// each lies from a reference point.
//
// Each sphere has two state bytes, the current one and the one last
// reported: bit 7 visible at the last cull, bits 0-6 the distance band (the
// number of bounding distances d with d^2 < |centre - reference|^2 - r^2).
// Every camera cull recomputes the current bytes of every enabled group in
// jobs (at most 16, of at least 256 spheres); the target camera's cull then
// reports the changed spheres to the script object's "SendEvents", first
// those visible now, then the rest.
//
// The sphere array belongs to the script; a strong handle keeps it alive
// (and, under the non-moving collector, in place) while the group uses it.
//
// Threading: setters, queries and event reports on the main thread; the cull
// jobs write only the current bytes of their own sphere ranges, and the main
// thread waits for them before it reports. A finalizer on another thread
// only queues the group for destruction on the main thread.

#include <cstdint>

#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/Threads/JobFence.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/ObjectModel/ManagedObjectHandle.h"

class Camera;
class Transform;
struct CullingSceneParams;
struct OcclusionVisibility;

inline constexpr int32_t kMaxCullingGroupDistances = 127;
inline constexpr uint8_t kCullingGroupVisibleBit = 0x80;
inline constexpr uint8_t kCullingGroupDistanceMask = 0x7F;

// One changed sphere as the script receives it.
struct CullingGroupEvent
{
    int32_t index;
    uint8_t previousState;
    uint8_t currentState;
    uint8_t unused[2];
};
static_assert(sizeof(CullingGroupEvent) == 8, "scripts read the event as 8 bytes");

class CullingGroup
{
public:
    // Empty, no target camera, enabled (registered with the manager).
    CullingGroup();
    ~CullingGroup();
    CullingGroup(const CullingGroup&) = delete;
    CullingGroup& operator=(const CullingGroup&) = delete;

    void SetScriptObject(ScriptingObjectPtr scriptObject);
    ScriptingObjectPtr GetScriptObject() const { return m_ScriptObject.Resolve(); }

    void SetEnabled(bool enabled);
    bool GetEnabled() const { return m_ManagerIndex != -1; }
    int32_t GetManagerIndex() const { return m_ManagerIndex; }
    void SetManagerIndex(int32_t index) { m_ManagerIndex = index; }

    void SetTargetCamera(Camera* camera);
    // Null when the camera is missing.
    Camera* GetTargetCamera() const;
    int32_t GetTargetCameraID() const { return m_TargetCamera; }

    // `array` is the script's array object, `spheres` its first element and
    // `length` its length (null and 0 for no array); the count becomes the
    // length.
    void SetBoundingSpheres(ScriptingObjectPtr array, Vector4f* spheres, int32_t length);
    // A count outside [0, array length] is refused with a warning.
    void SetBoundingSphereCount(int32_t count);
    int32_t GetBoundingSphereCount() const { return m_SphereCount; }
    // Moves the last sphere and its states into the place of `index`.
    void EraseSwapBack(int32_t index);
    // Ascending values, at most 127 (a null list counts as none).
    void SetBoundingDistances(const float* distances, int32_t count);
    void SetDistanceReferencePoint(const Vector3f& point);
    void SetDistanceReferenceTransform(Transform* transform);
    // The transform's world position when one is set, else the point.
    Vector3f GetDistanceReferencePoint() const;

    bool IsVisible(int32_t index) const { return (m_CurrentStates[uint32_t(index)] & kCullingGroupVisibleBit) != 0; }
    int32_t GetDistance(int32_t index) const { return m_CurrentStates[uint32_t(index)] & kCullingGroupDistanceMask; }
    // Options bit 0: any visibility, bit 1: any band. Writes the matching
    // indices into `result` (when given, at most `resultLength` spheres from
    // `firstIndex` are scanned); answers the number of matches.
    int32_t QueryIndices(bool visible, int32_t distanceIndex, int32_t options, int32_t* result, int32_t firstIndex,
                         int32_t resultLength) const;

    // The changed spheres (visible now only, or all) in ascending order; the
    // current bytes become the reported ones.
    void CollectStateChanges(bool visibleOnly, dynamic_array<CullingGroupEvent>& events);
    // CollectStateChanges, then the script object's "SendEvents" (also with
    // no event).
    void SendStateChanges(bool visibleOnly);

    const Vector4f* GetSpheres() const { return m_Spheres; }
    uint8_t* GetCurrentStates() { return m_CurrentStates.data(); }
    const dynamic_array<uint8_t>& GetReportedStates() const { return m_ReportedStates; }
    const dynamic_array<float>& GetSquaredDistances() const { return m_SquaredDistances; }
    bool IsLastDistanceInfinite() const { return m_LastDistanceInfinite; }

private:
    ManagedObjectHandle m_ScriptObject;
    int32_t m_ManagerIndex = -1;
    int32_t m_TargetCamera = 0;
    Vector4f* m_Spheres = nullptr;
    int32_t m_SphereArrayLength = 0;
    int32_t m_SphereCount = 0;
    dynamic_array<uint8_t> m_CurrentStates;
    dynamic_array<uint8_t> m_ReportedStates;
    Vector3f m_ReferencePoint{0.0f, 0.0f, 0.0f};
    int32_t m_ReferenceTransform = 0;
    dynamic_array<float> m_SquaredDistances;
    bool m_LastDistanceInfinite = false;
    ManagedObjectHandle m_SphereArrayHandle;
};

class CullingGroupManager
{
public:
    CullingGroupManager();
    ~CullingGroupManager();

    // Appends the group and stores its index.
    void AddCulling(CullingGroup& group);
    // Swaps the last group into the hole (it takes over the index).
    void RemoveCulling(CullingGroup& group);
    int32_t GetGroupCount() const { return int32_t(m_Groups.size()); }

    // Recomputes every group's current bytes in jobs after `dependency`
    // (the occlusion jobs of `occlusionVisibility`, the camera's main
    // visibility object, null for none: while the camera's occlusion results
    // are valid its depth record decides the visible bit), waits, then
    // reports the target camera's changes. Destroys the queued groups first.
    void CullAndSendEvents(const CullingSceneParams& params, const Camera& camera,
                           OcclusionVisibility* occlusionVisibility, const JobFence& dependency);
    // The cull part alone.
    void CullGroups(const CullingSceneParams& params, int32_t cameraID, OcclusionVisibility* occlusionVisibility,
                    const JobFence& dependency);

    // From any thread: the group is destroyed on the main thread before the
    // next cull.
    void QueueDestroy(CullingGroup* group);
    void DestroyQueued();

private:
    dynamic_array<CullingGroup*> m_Groups;
    dynamic_array<CullingGroup*> m_DestroyQueue;
};

// Made by its start-up entry (or by the first use); null after shutdown.
CullingGroupManager& GetCullingGroupManager();
CullingGroupManager* GetCullingGroupManagerPtr();
