#pragma once

// The carving system the navigation manager keeps: it tracks the obstacles
// that carve (one record per obstacle, the record's index being its
// handle), notices which were added, removed or changed since the last pass
// (by their carve version), works out which loaded tiles those touch
// (their former and new bounds, and every tile of a newly added surface),
// carves each such tile in a job on the job system (Carving/CarveTileJob.h)
// and swaps the results into the navigation mesh: the carved blob, the
// source tile back, or nothing.
//
// Frame order: the obstacle pass (order 62) prepares and schedules one
// batch, the next frame's navigation pre-update (order 56) applies it.
// Every change of an instance's tiles applies a batch in flight first.
//
// Threading: the carve fence, the jobs, the results and the batch record
// are main-thread state; workers reach them only through the batch record
// (one per process), each job reading its own job and writing its own
// result. Records, the free list, the dirty bounds and the dirty surfaces
// are main-thread only: obstacle shapes are copied into the jobs.
// Ownership: the manager owns it; carved blobs of an unapplied batch are
// freed (AI label) when the batch is dropped.

#include <cstdint>

#include "Runtime/AI/Carving/CarveTileJob.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Threads/JobFence.h"
#include "Runtime/Core/Utilities/DynamicArray.h"

class NavMeshManager;
class NavMeshObstacle;

namespace orvex
{
struct CarveObstacleRecord
{
    CarveObstacleData data;
    MinMaxAABB bounds;
    // Null for a free record.
    NavMeshObstacle* obstacle;
    // 0xFFFFFFFF until the first refresh.
    uint32_t versionSeen;
};

class NavMeshCarving
{
public:
    static constexpr int32_t kNoHandle = -1;

    explicit NavMeshCarving(NavMeshManager& manager);
    ~NavMeshCarving();
    NavMeshCarving(const NavMeshCarving&) = delete;
    NavMeshCarving& operator=(const NavMeshCarving&) = delete;

    void AddObstacle(NavMeshObstacle& obstacle, int32_t& handle);
    void RemoveObstacle(int32_t& handle);
    // All tiles of the surface are carved against every obstacle at the
    // next preparation.
    void AddDirtySurface(int32_t surfaceId);
    void PrepareCarveJobs();
    void ScheduleCarveJobs();
    // Waits for the batch and applies it; always leaves no batch.
    void ApplyCarveResults();
    // Waits for the batch and drops it, freeing its carved blobs.
    void DiscardCarveResults();
    // For a tile of a surface that is not dirty: whether it is to be
    // carved (touched by former bounds, or by new bounds with obstacles
    // over it), the overlapping obstacles copied into the job.
    bool CollectTileObstacles(CarveTileJob& job, const MinMaxAABB& worldBox,
                              const dynamic_array<MinMaxAABB>& newBounds) const;

    bool IsBatchInFlight() const { return !m_Fence.IsEmpty(); }
    const dynamic_array<CarveTileJob>& GetJobs() const { return m_Jobs; }
    const dynamic_array<CarveTileResult>& GetResults() const { return m_Results; }
    const dynamic_array<int32_t>& GetDirtySurfaces() const { return m_DirtySurfaces; }
    const dynamic_array<MinMaxAABB>& GetDirtyBounds() const { return m_DirtyBounds; }
    const dynamic_array<CarveObstacleRecord>& GetRecords() const { return m_Records; }

private:
    void CollectOverlapping(CarveTileJob& job, const MinMaxAABB& worldBox) const;
    void ClearBatch(bool freeBlobs);

    NavMeshManager& m_Manager;
    JobFence m_Fence;
    dynamic_array<int32_t> m_DirtySurfaces;
    dynamic_array<CarveTileJob> m_Jobs;
    dynamic_array<CarveObstacleRecord> m_Records;
    dynamic_array<int32_t> m_FreeRecords;
    dynamic_array<MinMaxAABB> m_DirtyBounds;
    dynamic_array<CarveTileResult> m_Results;
};
} // namespace orvex
