/*
 * Turns obstacle changes into one carve job per affected tile and swaps each outcome into the
 * manager's tiles. A pass runs PrepareCarveJobs, which compares versions and fills m_Jobs with
 * copied shapes, then ScheduleCarveJobs, then ApplyCarveResults or DiscardCarveResults. m_Jobs and
 * m_Results run in parallel, entry i of one belonging to entry i of the other. Neither may be
 * resized while m_Fence is pending, because the workers hold raw pointers into both.
 */
#include "Runtime/AI/NavMeshCarving.h"

#include <algorithm>

#include "Runtime/AI/NavMesh/NavMesh.h"
#include "Runtime/AI/NavMeshManager.h"
#include "Runtime/AI/NavMeshObstacle.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Meshes/Intersection.h"

namespace orvex
{
namespace
{
const float kTileRadiusInflation = 1.415f;

// The one batch the job function reads.
CarveJobBatch s_Batch;
} // namespace

NavMeshCarving::NavMeshCarving(NavMeshManager& manager)
    : m_Manager(manager), m_DirtySurfaces(kMemAI), m_Jobs(kMemAI), m_Records(kMemAI), m_FreeRecords(kMemAI),
      m_DirtyBounds(kMemAI), m_Results(kMemAI)
{
}

NavMeshCarving::~NavMeshCarving()
{
    // The wait inside comes before the members go: a worker still running would write into
    // m_Results after its memory was released.
    DiscardCarveResults();
}

void NavMeshCarving::AddObstacle(NavMeshObstacle& obstacle, int32_t& handle)
{
    int32_t index;
    if (!m_FreeRecords.empty())
    {
        index = m_FreeRecords.back();
        m_FreeRecords.pop_back();
    }
    else
    {
        index = int32_t(m_Records.size());
        CarveObstacleRecord fresh = {};
        fresh.bounds = MinMaxAABB();
        m_Records.push_back(fresh);
    }
    CarveObstacleRecord& record = m_Records[uint32_t(index)];
    record.obstacle = &obstacle;
    // Differs from the obstacle's own version, so the next PrepareCarveJobs treats the record as
    // changed and fetches its shape.
    record.versionSeen = 0xFFFFFFFFu;
    record.data = CarveObstacleData();
    record.data.bounds = MinMaxAABB();
    handle = index;
}

void NavMeshCarving::RemoveObstacle(int32_t& handle)
{
    if (handle < 0 || uint32_t(handle) >= m_Records.size() || m_Records[uint32_t(handle)].obstacle == nullptr)
    {
        handle = kNoHandle;
        return;
    }
    CarveObstacleRecord& record = m_Records[uint32_t(handle)];
    record.obstacle = nullptr;
    // The record's last bounds outlive the obstacle, so the tiles it covered are found and worked
    // out again without it.
    m_DirtyBounds.push_back(record.bounds);
    m_FreeRecords.push_back(handle);
    handle = kNoHandle;
}

void NavMeshCarving::AddDirtySurface(int32_t surfaceId)
{
    // The list stays sorted and free of duplicates, since PrepareCarveJobs looks surfaces up with
    // a binary search.
    int32_t* at = std::lower_bound(m_DirtySurfaces.begin(), m_DirtySurfaces.end(), surfaceId);
    if (at == m_DirtySurfaces.end() || *at != surfaceId)
        m_DirtySurfaces.insert(at, surfaceId);
}

void NavMeshCarving::CollectOverlapping(CarveTileJob& job, const MinMaxAABB& worldBox) const
{
    for (const CarveObstacleRecord& record : m_Records)
        if (record.obstacle != nullptr && TestMinMaxAABBOverlap(record.bounds, worldBox))
            job.obstacles.push_back(record.data);
}

bool NavMeshCarving::CollectTileObstacles(CarveTileJob& job, const MinMaxAABB& worldBox,
                                          const dynamic_array<MinMaxAABB>& newBounds) const
{
    // A former box alone is enough for a job, even one with no obstacles, because the tile may
    // still show the old cut. When an obstacle moves from tile A to tile B, A overlaps its former
    // box and gets an empty job, while B overlaps the new box and gets a job holding the obstacle.
    bool touchedByOld = false;
    for (const MinMaxAABB& box : m_DirtyBounds)
        if (TestMinMaxAABBOverlap(box, worldBox))
        {
            touchedByOld = true;
            break;
        }
    if (!touchedByOld)
    {
        bool touchedByNew = false;
        for (const MinMaxAABB& box : newBounds)
            touchedByNew = touchedByNew || TestMinMaxAABBOverlap(box, worldBox);
        if (!touchedByNew)
            return !job.obstacles.empty();
    }
    CollectOverlapping(job, worldBox);
    return touchedByOld || !job.obstacles.empty();
}

void NavMeshCarving::PrepareCarveJobs()
{
    // The jobs of a batch still in flight must not move; jobs never
    // scheduled hold no verdict and are dropped.
    if (!m_Fence.IsEmpty())
        ApplyCarveResults();
    else if (!m_Jobs.empty())
        ClearBatch(true);
    if (m_Records.empty() && m_DirtyBounds.empty())
        return;
    dynamic_array<MinMaxAABB> newBounds(kMemTempAlloc);
    for (CarveObstacleRecord& record : m_Records)
    {
        if (record.obstacle == nullptr || record.obstacle->GetVersion() == record.versionSeen)
            continue;
        record.versionSeen = record.obstacle->GetVersion();
        // The former bounds are stored before they are overwritten below; otherwise the place the
        // obstacle left would not be worked out again.
        m_DirtyBounds.push_back(record.bounds);
        record.obstacle->FillCarveData(record.data);
        record.bounds = record.data.bounds;
        newBounds.push_back(record.bounds);
    }
    if (newBounds.empty() && m_DirtyBounds.empty() && m_DirtySurfaces.empty())
        return;

    dynamic_array<NavMeshManager::LoadedTileBounds> tiles(kMemTempAlloc);
    m_Manager.GetLoadedTileBounds(tiles);
    const NavMesh* navMesh = m_Manager.GetNavMesh();
    int32_t previous = 0;
    Vector3f position(0.0f, 0.0f, 0.0f);
    Quaternionf rotation = Quaternionf::Identity();
    Matrix4x4f toWorld;
    toWorld.SetIdentity();
    bool dirtySurface = false;
    for (const NavMeshManager::LoadedTileBounds& tile : tiles)
    {
        const NavMeshBuildSettings* settings =
            navMesh != nullptr ? navMesh->GetSurfaceBuildSettings(tile.handle) : nullptr;
        if (settings == nullptr)
            continue;
        // An obstacle just outside a tile still limits where an agent can stand inside it, so the
        // box grows sideways: a radius of 0.5 adds 0.7075 on each side. The top rises by the agent
        // height, as an obstacle hanging that low over the ground is in the way too.
        const float r = settings->agentRadius * kTileRadiusInflation;
        MinMaxAABB local(tile.min, tile.max);
        local.m_Min.x -= r;
        local.m_Min.z -= r;
        local.m_Max.x += r;
        local.m_Max.z += r;
        local.m_Max.y += settings->agentHeight;
        // Tiles arrive grouped by surface, so the transform and the dirty lookup are worked out
        // once per run of equal handles.
        if (tile.handle != previous)
        {
            previous = tile.handle;
            position = Vector3f(0.0f, 0.0f, 0.0f);
            rotation = Quaternionf::Identity();
            navMesh->GetSurfaceTransform(tile.handle, position, rotation);
            toWorld.SetTR(position, rotation);
            dirtySurface = std::binary_search(m_DirtySurfaces.begin(), m_DirtySurfaces.end(), tile.handle);
        }
        const MinMaxAABB world = TransformMinMaxAABB(local, toWorld);
        CarveTileJob job;
        job.surfaceId = tile.handle;
        job.tileIndex = tile.tileIndex;
        job.surfacePosition = position;
        job.surfaceRotation = rotation;
        bool keep;
        if (dirtySurface)
        {
            CollectOverlapping(job, world);
            keep = !job.obstacles.empty();
        }
        else
            keep = CollectTileObstacles(job, world, newBounds);
        if (keep)
            m_Jobs.push_back(job);
    }
    // Each job has its result slot before scheduling; resizing later would move the array away
    // from the workers.
    m_Results.resize_with_value(m_Jobs.size(), CarveTileResult{nullptr, 0, 0});
    m_DirtySurfaces.clear();
    m_DirtyBounds.clear();
}

void NavMeshCarving::ScheduleCarveJobs()
{
    if (m_Jobs.empty())
        return;
    // The batch record is static because the workers read it after this call has returned.
    s_Batch = CarveJobBatch{&m_Manager, int32_t(m_Jobs.size()), m_Jobs.data(), m_Results.data()};
    ScheduleJobForEach(m_Fence, CarveTileJobFunc, &s_Batch, int(m_Jobs.size()), nullptr, 1);
}

void NavMeshCarving::ApplyCarveResults()
{
    if (!m_Fence.IsEmpty())
        SyncFence(m_Fence);
    for (uint32_t i = 0; i < m_Jobs.size() && i < m_Results.size(); ++i)
    {
        const CarveTileJob& job = m_Jobs[i];
        CarveTileResult& result = m_Results[i];
        if (result.status == kCarveTileRestore)
            m_Manager.RestoreInstanceTile(job.surfaceId, job.tileIndex);
        else
        {
            // The loaded tile goes before its successor is added. ReplaceInstanceTile takes over
            // the blob whether or not it can be added, so only a blob that is not handed to it is
            // freed here.
            m_Manager.RemoveInstanceTile(job.surfaceId, job.tileIndex);
            if (result.status == kCarveTileCarved && result.data != nullptr && result.size > 0)
                m_Manager.ReplaceInstanceTile(job.surfaceId, job.tileIndex, result.data, result.size);
            else if (result.data != nullptr)
                ORVEX_FREE(kMemAI, result.data);
        }
        result.data = nullptr;
    }
    ClearBatch(false);
}

void NavMeshCarving::DiscardCarveResults()
{
    if (!m_Fence.IsEmpty())
        SyncFence(m_Fence);
    // Blobs are freed only after the wait, when no worker can still store one.
    ClearBatch(true);
}

void NavMeshCarving::ClearBatch(bool freeBlobs)
{
    if (freeBlobs)
        for (CarveTileResult& result : m_Results)
            if (result.data != nullptr)
                ORVEX_FREE(kMemAI, result.data);
    m_Results.clear_dealloc();
    m_Jobs.clear();
}
} // namespace orvex
