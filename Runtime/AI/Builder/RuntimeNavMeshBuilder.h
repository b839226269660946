#pragma once

// The run-time navmesh builder: updates a NavMeshData from build sources,
// at once or in the background. A build prepares its sources, cuts the
// build bounds into square tiles, hashes what shapes each tile (settings,
// tile position and bounds, every overlapping source's placement and
// geometry), rebuilds only the tiles whose hash the data does not already
// hold, voxelises each of them through Recast in a job of its own, writes
// the result with the tile writer and commits the tiles into the data and
// every loaded instance of it.
//
// A build never reads the target data away from the main thread: the data's
// tile hashes are copied into the build record when the build is set up, and
// the background planning compares against that copy. An asynchronous build
// is planned on the builder's own queue (one "Worker Thread" of the group
// "NavMesh Builder") and its tiles are built on the engine's job system; the
// main thread commits finished builds in IntegrateFinished (the navigation
// pre-update). Cancel, a superseding update and the builder's destruction
// wait for the planning job and then for the tile jobs, so no job outlives
// the data it was meant for. A synchronous update supersedes the pending
// background updates of the same data too, so an older plan never lands on
// the newer tiles.
//
// Recast's allocations go through one allocator under the AI label,
// installed once before the first build.
//
// Threading: the entry points of NavMeshBuilderQueue and the synchronous
// update run on the main thread; BuildTiles runs on the calling thread
// (main or builder thread) and its jobs on workers over a record that only
// they write until its fence is done. Ownership: the queue holds one
// reference on each pending operation; an operation owns its build record.

#include <atomic>
#include <cstdint>

#include "Runtime/AI/Builder/NavMeshBuildSources.h"
#include "Runtime/AI/NavMeshBuildSettings.h"
#include "Runtime/AI/NavMeshData.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Threads/JobFence.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Core/Utilities/Hash128.h"
#include "Runtime/ObjectModel/AsyncOperation.h"

class JobQueue;
struct rcCompactHeightfield;
struct rcPolyMesh;
struct rcPolyMeshDetail;

namespace orvex
{
// The voxel configuration of a build or of one tile, in the order of the
// voxelisation library's own record.
struct NavMeshVoxelConfig
{
    int32_t width = 0;
    int32_t height = 0;
    int32_t tileSize = 0;
    int32_t borderSize = 0;
    float cellSize = 0.0f;
    float cellHeight = 0.0f;
    Vector3f bmin = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f bmax = Vector3f(0.0f, 0.0f, 0.0f);
    float walkableSlopeAngle = 0.0f;
    int32_t walkableHeight = 0;
    int32_t walkableClimb = 0;
    int32_t walkableRadius = 0;
    int32_t maxEdgeLen = 0;
    float maxSimplificationError = 0.0f;
    int32_t minRegionArea = 0;
    int32_t mergeRegionArea = 0;
    int32_t maxVertsPerPoly = 0;
    float detailSampleDist = 0.0f;
    float detailSampleMaxError = 0.0f;
};

// One build: its settings and configuration, the prepared sources, the
// tiles to build and the data tiles to remove. Allocated under the AI label.
struct NavMeshBuildRecord
{
    NavMeshBuildRecord();
    ~NavMeshBuildRecord();
    NavMeshBuildRecord(const NavMeshBuildRecord&) = delete;
    NavMeshBuildRecord& operator=(const NavMeshBuildRecord&) = delete;

    NavMeshBuildSettings settings;
    NavMeshVoxelConfig config;
    PreparedSourceList sources;
    // (tile x, tile z) pairs, parallel to `tiles`.
    dynamic_array<int32_t> tileCoords;
    dynamic_array<NavMeshTileData> tiles;
    // The hashes of the data's tiles when the build was set up, in the
    // data's order: what the planning compares against.
    dynamic_array<Hash128> currentHashes;
    // The 44 bytes a script passes with an update, kept unread.
    uint8_t extra[44] = {};
    dynamic_array<int32_t> removedTiles;
    JobFence buildFence;
    std::atomic<bool> cancelled{false};
    // Tiles scheduled and tiles whose blob is written (the progress).
    std::atomic<int32_t> tileTotal{0};
    std::atomic<int32_t> tilesWritten{0};
};

namespace RuntimeNavMeshBuilder
{
// The voxel configuration of a build over [bmin, bmax] with the effective
// settings; every tile shares it but for its own ranges.
NavMeshVoxelConfig BuildConfig(const NavMeshBuildSettings& settings, const Vector3f& bmin, const Vector3f& bmax);
// The configuration of tile (tx, tz), border included; false when the tile
// has no voxel inside the build's range.
bool TileConfig(const NavMeshVoxelConfig& config, int32_t tx, int32_t tz, NavMeshVoxelConfig& out);
// Applies a modifier box to the spans of one tile's compact heightfield.
void MarkModifierBox(const PreparedSource& source, const NavMeshVoxelConfig& config, rcCompactHeightfield& chf);
// Sees a tile's polygon and detail meshes (areas still 63 + area) with the
// tile's configuration before they are written; the outside comparison
// tool hands them to another writer too.
typedef void (*TileMeshVisitor)(void* userData, const rcPolyMesh& mesh, const rcPolyMeshDetail& detail,
                                const NavMeshVoxelConfig& tileConfig);
// Voxelises one tile of the sources and writes its blob into `blob`; false
// when a library step failed. An empty `blob` after true means the tile has
// no walkable surface.
bool BuildTile(int32_t tx, int32_t tz, const dynamic_array<PreparedSource>& sources, const NavMeshVoxelConfig& config,
               int32_t agentTypeID, dynamic_array<uint8_t>& blob, TileMeshVisitor visitor = nullptr,
               void* visitorData = nullptr);
// Copies the data's tile hashes into the record (main thread).
void SnapshotDataTiles(const NavMeshData& data, NavMeshBuildRecord& record);
// Plans the record's tiles against its snapshot and schedules the changed
// ones into record.buildFence without waiting. Runs where the build is
// planned; reads no NavMeshData.
void BuildTiles(NavMeshBuildRecord& record, const NavMeshBuildSettings& effective, const AABB& localBounds);
// Waits for the tile jobs and applies the record to the data and its
// loaded instances (main thread).
void CommitBuild(NavMeshData& data, NavMeshBuildRecord& record, const AABB& localBounds);
// The whole update at once (main thread); `extra` may be null.
bool UpdateNavMeshData(NavMeshData& data, const NavMeshBuildSettings& settings, const NavMeshBuildSource* sources,
                       int32_t count, const AABB& localBounds, const void* extra);
} // namespace RuntimeNavMeshBuilder

// The native side of a script's background update.
class NavMeshBuildOperation : public AsyncOperation
{
public:
    NavMeshBuildOperation(NavMeshData* data, const NavMeshBuildSettings& settings, const AABB& localBounds);
    // Waits for the planning and tile jobs, then frees the build record.
    ~NavMeshBuildOperation() override;

    // Planned and every tile job finished.
    bool IsDone() const override;
    // 1 once done, else the share of the planned tiles already written.
    float GetProgress() const override;
    void Perform() override {}

    NavMeshData* GetData() const { return m_Data.load(std::memory_order_acquire); }
    NavMeshBuildRecord* GetRecord() const { return m_Record; }
    const AABB& GetLocalBounds() const { return m_LocalBounds; }
    bool IsPlanned() const { return m_Done.load(std::memory_order_acquire); }

private:
    friend class NavMeshBuilderQueue;
    // Stops the tile jobs, waits for the planning and tile jobs, forgets the
    // data: the operation then finishes without committing.
    void Stop();
    void WaitForJobs();
    void FreeRecord();
    static void PlanJob(void* userData);

    std::atomic<NavMeshData*> m_Data;
    NavMeshBuildSettings m_Settings;
    NavMeshBuildRecord* m_Record;
    AABB m_LocalBounds;
    std::atomic<bool> m_Done{false};
    JobFence m_PlanFence;
};

// The builder's pending background updates and its planning thread, owned
// by the navigation manager.
class NavMeshBuilderQueue
{
public:
    NavMeshBuilderQueue();
    // Stops the pending operations (waiting for their jobs), shuts the
    // planning thread down and drops the references on them; they commit
    // nothing.
    ~NavMeshBuilderQueue();
    NavMeshBuilderQueue(const NavMeshBuilderQueue&) = delete;
    NavMeshBuilderQueue& operator=(const NavMeshBuilderQueue&) = delete;

    // Prepares the sources at once and plans in the background; the caller
    // holds the one reference it answers with. Supersedes the pending
    // updates of the same data.
    NavMeshBuildOperation* UpdateNavMeshDataAsync(NavMeshData& data, const NavMeshBuildSettings& settings,
                                                  const NavMeshBuildSource* sources, int32_t count,
                                                  const AABB& localBounds, const void* extra);
    // Stops every pending operation on the data; they still complete.
    void Cancel(const NavMeshData* data);
    // Commits what finished, in the order it was started, then runs each
    // finished operation's completion.
    void IntegrateFinished();
    int GetPendingCount() const { return int(m_Pending.size()); }
    // The planning thread's queue, null before the first background update
    // (tests hold the thread with a job of their own).
    JobQueue* GetJobQueue() const { return m_JobQueue; }

private:
    dynamic_array<NavMeshBuildOperation*> m_Pending;
    JobQueue* m_JobQueue = nullptr;
};
} // namespace orvex
