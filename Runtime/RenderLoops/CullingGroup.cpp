/*
 * Gives each bounding sphere of the registered groups a state byte, made of a visible bit and a
 * distance band, and tells scripts which bytes changed. CullAndSendEvents drives this: it deletes
 * queued groups, lets CullGroups split the spheres over jobs and wait for them, then has the
 * groups aimed at the camera compare current with reported states. The jobs write straight into
 * the groups' state arrays, so no group may be resized while they run. The manager holds bare
 * pointers to enabled groups, and the mutex guards the destroy queue but not that list.
 */
#include "Runtime/RenderLoops/CullingGroup.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/CullingParameters.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Utilities/InitCleanupTable.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/ObjectModel/Interfaces/OcclusionModuleInterface.h"
#include "Runtime/ObjectModel/Transform/Transform.h"

namespace
{
constexpr int32_t kMinimumSpheresPerJob = 256;
// Also sizes pieceStarts, so the job count worked out in CullGroups must stay within it.
constexpr int32_t kMaxCullingGroupJobs = 16;

CullingGroupManager* s_Manager = nullptr;

// A function-local static is built on first use, so the mutex exists whenever a group is queued,
// whatever the order of static initialisation.
Mutex& DestroyQueueMutex()
{
    static Mutex s_Mutex;
    return s_Mutex;
}

void CreateManager(void*)
{
    if (s_Manager == nullptr)
        s_Manager = ORVEX_NEW(CullingGroupManager, kMemCulling);
}

// Queued groups go first, while s_Manager is still set: their destructors call SetEnabled(false),
// which reaches the manager through that pointer to leave its list.
void DestroyManager(void*)
{
    if (s_Manager == nullptr)
        return;
    s_Manager->DestroyQueued();
    ORVEX_DELETE(s_Manager, kMemCulling);
    s_Manager = nullptr;
}

const StaticRegistration s_CullingGroupManager("CullingGroupManager", CreateManager, DestroyManager);

// Bits of GroupCullRecord::kind. With neither bit set the job just clears the visible bit.
enum : uint8_t
{
    kCullVisibility = 1,
    kCullDistances = 2,
};

// What one cull reads and writes of one group.
struct GroupCullRecord
{
    const Vector4f* spheres;
    uint8_t* states;
    const float* squaredDistances;
    int32_t distanceCount;
    Vector3f referencePoint;
    uint8_t kind;
    bool invisibleBeyondLast;
};

// A run of consecutive spheres of one group. Pieces never overlap, so jobs can write the state
// bytes without a lock.
struct SpherePiece
{
    int32_t group;
    int32_t first;
    int32_t count;
};

struct CullingGroupJobData
{
    const CullingSceneParams* params;
    // The camera's depth record and its culling output (whose valid byte the
    // occlusion jobs may clear before these jobs run), with the module.
    const OcclusionDepthRecord* depthRecord;
    const CullingOutput* output;
    OcclusionModuleInterface* occlusion;
    dynamic_array<GroupCullRecord> groups{kMemTempJobAlloc};
    dynamic_array<SpherePiece> pieces{kMemTempJobAlloc};
    // Job j handles pieces [pieceStarts[j], pieceStarts[j + 1]).
    int32_t pieceStarts[kMaxCullingGroupJobs + 1] = {};
};

// Counts the thresholds strictly below the value. With squared distances 100 and 400, a value of
// 100 gives band 0, 250 gives 1 and 401 gives 2; a result equal to the count means beyond the last
// distance.
uint8_t Band(float value, const float* squaredDistances, int32_t count)
{
    uint8_t band = 0;
    for (int32_t d = 0; d < count; ++d)
        band += squaredDistances[d] < value ? 1 : 0;
    return band;
}

// Overwrites the whole state byte, visible bit included, so it has to run before
// ComputeVisibility.
void ComputeBands(const GroupCullRecord& group, int32_t first, int32_t count)
{
    const Vector3f& p = group.referencePoint;
    const Vector4f* spheres = group.spheres + first;
    uint8_t* states = group.states + first;
    int32_t i = 0;
    // Four at a time; the remainder goes through a local copy of four.
    for (; i + 4 <= count; i += 4)
    {
        float values[4];
        for (int32_t k = 0; k < 4; ++k)
        {
            const Vector4f& s = spheres[i + k];
            const float dx = s.x - p.x, dy = s.y - p.y, dz = s.z - p.z;
            // Squared distance to the centre minus squared radius, which avoids a square root. A
            // centre 5 away with radius 3 gives 25 - 9 = 16, still band 0 for a first distance of
            // 4. The value is negative when the reference point lies inside the sphere, which also
            // gives band 0.
            values[k] = dx * dx + dy * dy + dz * dz - s.w * s.w;
        }
        for (int32_t k = 0; k < 4; ++k)
            states[i + k] = Band(values[k], group.squaredDistances, group.distanceCount);
    }
    if (i < count)
    {
        Vector4f rest[4];
        const int32_t left = count - i;
        // Unused slots repeat a sphere that exists, so nothing is read past the end of the range.
        // With a count of 6, i is 4 and left is 2: slots 2 and 3 copy sphere 4, and two states are
        // written.
        for (int32_t k = 0; k < 4; ++k)
            rest[k] = k < left ? spheres[i + k] : spheres[i];
        for (int32_t k = 0; k < left; ++k)
        {
            const float dx = rest[k].x - p.x, dy = rest[k].y - p.y, dz = rest[k].z - p.z;
            states[i + k] = Band(dx * dx + dy * dy + dz * dz - rest[k].w * rest[k].w, group.squaredDistances,
                                 group.distanceCount);
        }
    }
}

// Changes the visible bit and leaves the band in place in the plane test below. That test is the
// fallback when there is no occlusion module, no culling output or no active occlusion.
void ComputeVisibility(const CullingGroupJobData& data, const GroupCullRecord& group, int32_t first, int32_t count)
{
    if (data.occlusion != nullptr && data.output != nullptr && data.output->occlusionActive)
    {
        // Takes the arrays from their start plus a begin and end index, unlike the plane test,
        // which offsets its pointers by first.
        data.occlusion->FlagSpheresWithDepthRecord(group.spheres, data.depthRecord, first, first + count, group.states,
                                                   kCullingGroupVisibleBit, true);
        return;
    }
    const Vector4f* spheres = group.spheres + first;
    uint8_t* states = group.states + first;
    const CullingSceneParams& params = *data.params;
    for (int32_t i = 0; i < count; ++i)
    {
        const Vector3f centre(spheres[i].x, spheres[i].y, spheres[i].z);
        bool visible = true;
        // A sphere is dropped once it lies wholly behind one plane. With radius 2, a signed
        // distance of -2 still passes and -2.1 fails. With no planes every sphere is visible.
        for (int32_t p = 0; p < params.cullingPlaneCount && visible; ++p)
            visible = params.cullingPlanes[p].GetDistanceToPoint(centre) >= -spheres[i].w;
        if (visible)
            states[i] |= kCullingGroupVisibleBit;
        else
            states[i] &= uint8_t(~kCullingGroupVisibleBit);
    }
}

void CullingGroupJob(void* userData, unsigned job)
{
    const CullingGroupJobData& data = *static_cast<const CullingGroupJobData*>(userData);
    for (int32_t p = data.pieceStarts[job]; p < data.pieceStarts[job + 1]; ++p)
    {
        const SpherePiece& piece = data.pieces[uint32_t(p)];
        const GroupCullRecord& group = data.groups[uint32_t(piece.group)];
        uint8_t* states = group.states + piece.first;
        if ((group.kind & kCullDistances) != 0)
            ComputeBands(group, piece.first, piece.count);
        if ((group.kind & kCullVisibility) != 0)
            ComputeVisibility(data, group, piece.first, piece.count);
        else if ((group.kind & kCullDistances) == 0)
            for (int32_t i = 0; i < piece.count; ++i)
                states[i] &= uint8_t(~kCullingGroupVisibleBit);
        // Must follow both steps above, since it reads the new band and overrides the visibility
        // result. A band equal to distanceCount is the one past the last threshold.
        if (group.invisibleBeyondLast)
            for (int32_t i = 0; i < piece.count; ++i)
                if ((states[i] & kCullingGroupDistanceMask) >= group.distanceCount)
                    states[i] &= uint8_t(~kCullingGroupVisibleBit);
    }
}

// Runs as the completion callback of the scheduled jobs, and directly when CullGroups finds no
// spheres to schedule.
void FreeCullingGroupJobData(void* userData)
{
    ORVEX_DELETE(static_cast<CullingGroupJobData*>(userData), kMemTempJobAlloc);
}
} // namespace

// --- CullingGroup -----------------------------------------------------------

CullingGroup::CullingGroup()
    : m_CurrentStates(kMemDynamicArray), m_ReportedStates(kMemDynamicArray), m_SquaredDistances(kMemDynamicArray)
{
    SetEnabled(true);
}

// Leaving the manager's list keeps it from holding a pointer to a deleted group.
CullingGroup::~CullingGroup()
{
    SetEnabled(false);
    m_ScriptObject.Release();
    m_SphereArrayHandle.Release();
}

void CullingGroup::SetScriptObject(ScriptingObjectPtr scriptObject)
{
    m_ScriptObject.AcquireStrong(scriptObject);
}

// Enabling creates the manager if needed, but disabling never does: a group that outlives the
// manager just resets its index.
void CullingGroup::SetEnabled(bool enabled)
{
    if (enabled == GetEnabled())
        return;
    if (enabled)
        GetCullingGroupManager().AddCulling(*this);
    else if (CullingGroupManager* manager = GetCullingGroupManagerPtr())
        manager->RemoveCulling(*this);
    else
        m_ManagerIndex = -1;
}

// Keeps an instance ID rather than a pointer, so the camera is looked up again at each use. 0
// stands for no camera and never matches in CullGroups.
void CullingGroup::SetTargetCamera(Camera* camera)
{
    m_TargetCamera = camera != nullptr ? camera->GetInstanceID() : 0;
}

Camera* CullingGroup::GetTargetCamera() const
{
    return dynamic_cast<Camera*>(InstanceIDToObject(m_TargetCamera));
}

// The strong handle holds the script array while m_Spheres is in use, and is replaced only when
// the pointer changes. Every call resets the sphere count to the full length, so a smaller count
// has to be set afterwards.
void CullingGroup::SetBoundingSpheres(ScriptingObjectPtr array, Vector4f* spheres, int32_t length)
{
    if (spheres != m_Spheres)
    {
        m_SphereArrayHandle.Release();
        if (array != nullptr)
            m_SphereArrayHandle.AcquireStrong(array);
        m_Spheres = spheres;
    }
    m_SphereArrayLength = spheres != nullptr ? std::max(length, 0) : 0;
    SetBoundingSphereCount(m_SphereArrayLength);
}

// Keeps both state arrays exactly as long as the sphere count, which the jobs and queries index
// by. A count outside 0 to the array length is refused and the old one stays.
void CullingGroup::SetBoundingSphereCount(int32_t count)
{
    if (count < 0 || count > m_SphereArrayLength)
    {
        ORVEX_WARNING("Bounding sphere count must be less or equal to the bounding sphere array.");
        return;
    }
    m_CurrentStates.resize_initialized(uint32_t(count));
    m_ReportedStates.resize_initialized(uint32_t(count));
    m_SphereCount = count;
}

// Moves the last sphere into the gap, in the caller's own array too, so that sphere changes index.
// With 5 spheres, erasing 1 puts sphere 4 at index 1 and leaves 4. Its reported state moves along,
// so the move alone raises no event.
void CullingGroup::EraseSwapBack(int32_t index)
{
    if (index < 0 || index >= m_SphereCount)
    {
        ORVEX_ERROR("CullingGroup index is out of bounds");
        return;
    }
    const int32_t last = --m_SphereCount;
    m_CurrentStates[uint32_t(index)] = m_CurrentStates[uint32_t(last)];
    m_ReportedStates[uint32_t(index)] = m_ReportedStates[uint32_t(last)];
    m_Spheres[index] = m_Spheres[last];
    m_CurrentStates.resize_uninitialized(uint32_t(last));
    m_ReportedStates.resize_uninitialized(uint32_t(last));
}

// All checks come before the first write, so a refused call keeps the old distances. Equal
// neighbours are accepted, and null or a negative count clears the list.
void CullingGroup::SetBoundingDistances(const float* distances, int32_t count)
{
    if (distances == nullptr || count < 0)
        count = 0;
    if (count > kMaxCullingGroupDistances)
    {
        ORVEX_ERROR("CullingGroup only supports a maximum of %i bounding distances.", kMaxCullingGroupDistances);
        return;
    }
    for (int32_t i = 0; i + 1 < count; ++i)
        if (distances[i] > distances[i + 1])
        {
            ORVEX_ERROR("CullingGroup bounding distances must be sorted in ascending order.");
            return;
        }
    m_SquaredDistances.resize_uninitialized(uint32_t(count));
    for (int32_t i = 0; i < count; ++i)
        m_SquaredDistances[uint32_t(i)] = distances[i] * distances[i];
    // No value exceeds an infinite threshold, so the band past the end cannot occur and CullGroups
    // leaves invisibleBeyondLast off.
    m_LastDistanceInfinite = count > 0 && distances[count - 1] >= std::numeric_limits<float>::infinity();
}

void CullingGroup::SetDistanceReferencePoint(const Vector3f& point)
{
    m_ReferencePoint = point;
    m_ReferenceTransform = 0;
}

void CullingGroup::SetDistanceReferenceTransform(Transform* transform)
{
    m_ReferenceTransform = transform != nullptr ? transform->GetInstanceID() : 0;
}

// A transform that no longer resolves falls back to the last point set explicitly.
Vector3f CullingGroup::GetDistanceReferencePoint() const
{
    if (m_ReferenceTransform != 0)
        if (Transform* transform = dynamic_cast<Transform*>(InstanceIDToObject(m_ReferenceTransform)))
            return transform->GetPosition();
    return m_ReferencePoint;
}

// Bit 1 of options ignores visibility and bit 2 ignores the band. Without a result array it only
// counts matches up to the last sphere; with one it looks at no more than resultLength spheres
// from firstIndex, so it cannot write past the array. The 64-bit sum keeps a large firstIndex from
// overflowing.
int32_t CullingGroup::QueryIndices(bool visible, int32_t distanceIndex, int32_t options, int32_t* result,
                                   int32_t firstIndex, int32_t resultLength) const
{
    int32_t end = m_SphereCount;
    if (result != nullptr)
        end = int32_t(std::min<int64_t>(int64_t(firstIndex) + std::max(resultLength, 0), end));
    int32_t found = 0;
    for (int32_t i = std::max(firstIndex, 0); i < end; ++i)
    {
        const uint8_t state = m_CurrentStates[uint32_t(i)];
        const bool visibleMatches = (options & 1) != 0 || ((state & kCullingGroupVisibleBit) != 0) == visible;
        const bool bandMatches = (options & 2) != 0 || (state & kCullingGroupDistanceMask) == distanceIndex;
        if (!visibleMatches || !bandMatches)
            continue;
        if (result != nullptr)
            result[found] = i;
        ++found;
    }
    return found;
}

void CullingGroup::CollectStateChanges(bool visibleOnly, dynamic_array<CullingGroupEvent>& events)
{
    events.clear();
    for (int32_t i = 0; i < m_SphereCount; ++i)
    {
        const uint8_t current = m_CurrentStates[uint32_t(i)];
        uint8_t& reported = m_ReportedStates[uint32_t(i)];
        // A changed sphere skipped for being invisible is not marked as reported, so a later call
        // with visibleOnly false still picks it up.
        if (current == reported || (visibleOnly && (current & kCullingGroupVisibleBit) == 0))
            continue;
        events.push_back(CullingGroupEvent{i, reported, current, {0, 0}});
        reported = current;
    }
}

void CullingGroup::SendStateChanges(bool visibleOnly)
{
    dynamic_array<CullingGroupEvent> events(kMemTempAlloc);
    // Collecting comes before the script is resolved, so changes count as reported even when there
    // is no script object to receive them.
    CollectStateChanges(visibleOnly, events);
    ScriptingObjectPtr script = m_ScriptObject.Resolve();
    if (script == nullptr)
        return;
    ManagedMethodCall call = ManagedMethodCall::ForMethodName(static_cast<MonoObject*>(script), "SendEvents");
    if (!call.GetMethod())
        return;
    call.AddIntPtr(events.data());
    call.AddInt(int32_t(events.size()));
    // The event memory is valid only during this call. It is also the last use of the group here,
    // because a handler may destroy it.
    call.Invoke(nullptr);
}

// --- CullingGroupManager ----------------------------------------------------

CullingGroupManager::CullingGroupManager() : m_Groups(kMemDynamicArray), m_DestroyQueue(kMemDynamicArray) {}

CullingGroupManager::~CullingGroupManager()
{
    for (CullingGroup* group : m_Groups)
        group->SetManagerIndex(-1);
}

void CullingGroupManager::AddCulling(CullingGroup& group)
{
    group.SetManagerIndex(int32_t(m_Groups.size()));
    m_Groups.push_back(&group);
}

// Constant-time removal by moving the last group into the slot. The identity check ignores an
// index that does not belong to this group. The -1 is written last because the group may itself be
// the last one, whose index was just set.
void CullingGroupManager::RemoveCulling(CullingGroup& group)
{
    const int32_t index = group.GetManagerIndex();
    if (index < 0 || index >= int32_t(m_Groups.size()) || m_Groups[uint32_t(index)] != &group)
        return;
    CullingGroup* last = m_Groups.back();
    m_Groups[uint32_t(index)] = last;
    last->SetManagerIndex(index);
    m_Groups.pop_back();
    group.SetManagerIndex(-1);
}

// Only records the pointer; the group stays in the list until DestroyQueued runs. Queue a group
// once, as each entry is deleted.
void CullingGroupManager::QueueDestroy(CullingGroup* group)
{
    Mutex::AutoLock lock(DestroyQueueMutex());
    m_DestroyQueue.push_back(group);
}

void CullingGroupManager::DestroyQueued()
{
    dynamic_array<CullingGroup*> queued(kMemTempAlloc);
    {
        // The lock covers just the copy and clear, so destructors run without it and further
        // groups can be queued meanwhile.
        Mutex::AutoLock lock(DestroyQueueMutex());
        queued = m_DestroyQueue;
        m_DestroyQueue.clear();
    }
    for (CullingGroup* group : queued)
        ORVEX_DELETE(group, kMemCulling);
}

void CullingGroupManager::CullGroups(const CullingSceneParams& params, int32_t cameraID,
                                     OcclusionVisibility* occlusionVisibility, const JobFence& dependency)
{
    if (m_Groups.empty())
        return;
    CullingGroupJobData* data = ORVEX_NEW(CullingGroupJobData, kMemTempJobAlloc);
    data->params = &params;
    data->occlusion = occlusionVisibility != nullptr ? GetOcclusionModuleInterface() : nullptr;
    data->depthRecord =
        data->occlusion != nullptr ? data->occlusion->GetVisibilityDepthRecord(occlusionVisibility) : nullptr;
    data->output = params.visibility;
    int64_t total = 0;
    for (CullingGroup* group : m_Groups)
    {
        GroupCullRecord record;
        record.spheres = group->GetSpheres();
        record.states = group->GetCurrentStates();
        record.squaredDistances = group->GetSquaredDistances().data();
        record.distanceCount = int32_t(group->GetSquaredDistances().size());
        record.kind = record.distanceCount > 0 ? (kCullVisibility | kCullDistances) : kCullVisibility;
        // Groups aimed at another camera still get their bands, but lose the visible bit in the
        // job.
        if (group->GetTargetCameraID() != cameraID || cameraID == 0)
            record.kind &= uint8_t(~kCullVisibility);
        record.referencePoint = Vector3f(0.0f, 0.0f, 0.0f);
        record.invisibleBeyondLast = false;
        if ((record.kind & kCullDistances) != 0)
        {
            record.referencePoint = group->GetDistanceReferencePoint();
            record.invisibleBeyondLast = !group->IsLastDistanceInfinite();
        }
        // A group without spheres gets a record too, which keeps record indices equal to indices
        // in m_Groups, as the pieces require.
        data->groups.push_back(record);
        total += group->GetBoundingSphereCount();
    }
    if (total == 0)
    {
        FreeCullingGroupJobData(data);
        return;
    }

    const int32_t workers = GetJobQueueThreadCount();
    int32_t jobs = 1;
    // With 4 workers and 800 spheres this takes the least of 10, 4 and 16, so 4 jobs of 200.
    // Without workers it stays at one job.
    if (workers > 0)
        jobs = int32_t(std::min<int64_t>({int64_t(2 * workers + 2), (total + kMinimumSpheresPerJob - 1) /
                                                                        kMinimumSpheresPerJob,
                                          int64_t(kMaxCullingGroupJobs)}));
    const int64_t perJob = (total + jobs - 1) / jobs;
    int32_t job = 0;
    int64_t inJob = 0;
    data->pieceStarts[0] = 0;
    for (int32_t g = 0; g < int32_t(m_Groups.size()); ++g)
    {
        int32_t first = 0;
        int32_t left = m_Groups[uint32_t(g)]->GetBoundingSphereCount();
        while (left > 0)
        {
            // A new job opens only when a sphere is left for it, so none is empty. Groups of 300
            // and 500 spheres at 200 per job give pieces of 200, 100, 100, 200 and 200, with
            // starts 0, 1, 3, 4 and end 5.
            if (inJob == perJob)
            {
                data->pieceStarts[++job] = int32_t(data->pieces.size());
                inJob = 0;
            }
            const int32_t take = int32_t(std::min<int64_t>(left, perJob - inJob));
            data->pieces.push_back(SpherePiece{g, first, take});
            first += take;
            left -= take;
            inJob += take;
        }
    }
    jobs = job + 1;
    for (int32_t j = jobs; j <= kMaxCullingGroupJobs; ++j)
        data->pieceStarts[j] = int32_t(data->pieces.size());

    JobFence fence;
    ScheduleJobForEachDepends(fence, &CullingGroupJob, data, jobs, dependency, &FreeCullingGroupJobData);
    // The wait is required: the jobs hold a pointer to params and raw pointers into the groups'
    // arrays.
    SyncFence(fence);
}

void CullingGroupManager::CullAndSendEvents(const CullingSceneParams& params, const Camera& camera,
                                            OcclusionVisibility* occlusionVisibility, const JobFence& dependency)
{
    DestroyQueued();
    if (m_Groups.empty())
        return;
    const int32_t cameraID = camera.GetInstanceID();
    CullGroups(params, cameraID, occlusionVisibility, dependency);
    // A handler may disable or destroy groups: walk a copy by identity.
    dynamic_array<CullingGroup*> targets(kMemTempAlloc);
    for (CullingGroup* group : m_Groups)
        if (group->GetTargetCameraID() == cameraID)
            targets.push_back(group);
    // Changes to visible spheres go out first, the remaining ones second. Searching the list
    // before each send compares pointers only, so a group destroyed by a handler is not
    // dereferenced.
    for (CullingGroup* group : targets)
        for (bool visibleOnly : {true, false})
            if (std::find(m_Groups.begin(), m_Groups.end(), group) != m_Groups.end())
                group->SendStateChanges(visibleOnly);
}

CullingGroupManager& GetCullingGroupManager()
{
    CreateManager(nullptr);
    return *s_Manager;
}

// Null before the manager is created and after it is destroyed, so callers must check.
CullingGroupManager* GetCullingGroupManagerPtr()
{
    return s_Manager;
}
