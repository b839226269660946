/*
 * Plans, runs and commits incremental navmesh builds. BuildTiles moves the prepared sources into
 * the data's space, lists the tiles their bounds cover, hashes them in parallel, drops those whose
 * hash the snapshot holds and schedules the rest; CommitBuild waits for these jobs and swaps the
 * tiles in the data and its instances. The synchronous path runs these steps in one call, while
 * NavMeshBuilderQueue plans on its own thread and commits from IntegrateFinished. All stages share
 * one NavMeshBuildRecord: its snapshot must be taken before planning, and its tile arrays must not
 * be resized while the build fence is open.
 */
#include "Runtime/AI/Builder/RuntimeNavMeshBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/AI/Builder/NavMeshTileWriter.h"
#include "Runtime/AI/NavMeshData.h"
#include "Runtime/AI/NavMeshManager.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Core/Utilities/SpookyHash.h"
#include "Runtime/Meshes/SharedMeshData.h"

namespace orvex
{
namespace
{
// A build whose bounds would hold more tiles, or voxel coordinates past
// this, is refused: script bounds and source sizes are unchecked input.
constexpr int64_t kMaxTiles = 65536;
// With tiles at least one voxel wide, 2^30 keeps tile numbers inside int32_t and the tile count
// product within 2^62, so the int64_t check in MakeTileList can't overflow.
constexpr double kMaxVoxelCoordinate = double(1 << 30);

bool IsFinite(const Vector3f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Closed boxes: one ending at x = 4 overlaps one starting at x = 4. A NaN in either box makes a
// comparison false, so such a source counts as not overlapping.
bool Overlaps(const Vector3f& aMin, const Vector3f& aMax, const Vector3f& bMin, const Vector3f& bMax)
{
    return aMin.x <= bMax.x && aMax.x >= bMin.x && aMin.y <= bMax.y && aMax.y >= bMin.y && aMin.z <= bMax.z &&
           aMax.z >= bMin.z;
}

// Runs `count` indexed jobs into `fence` on the job system, or at once on
// this thread when there is none.
void RunForEach(JobFence& fence, JobForEachFunction function, void* userData, int count)
{
    // The inline path has finished all the work on return and leaves the fence untouched. On the
    // scheduled path `userData` must stay alive until the fence is done.
    if (!IsJobSystemCreated())
    {
        for (int i = 0; i < count; ++i)
            function(userData, unsigned(i));
        return;
    }
    ScheduleJobForEach(fence, function, userData, count, nullptr);
}

// h1 and h2 go in as the seed and come out as the result, so each call continues the previous one
// and the order of the calls is part of the hash.
void Chain(const void* data, size_t size, uint64_t& h1, uint64_t& h2)
{
    SpookyHash128(data, size, &h1, &h2);
}

// Computes the hash that decides whether a tile is rebuilt. Anything BuildTile depends on has to
// be chained here, or a change to it would leave the old tile in place. Each job writes just its
// own `tiles[index]`, so the jobs need no lock.
void HashTileJob(void* userData, unsigned index)
{
    NavMeshBuildRecord& record = *static_cast<NavMeshBuildRecord*>(userData);
    NavMeshTileData& tile = record.tiles[index];
    tile.m_Hash = Hash128();
    if (record.cancelled.load(std::memory_order_acquire))
        return;
    const int32_t tx = record.tileCoords[2 * index], tz = record.tileCoords[2 * index + 1];
    NavMeshVoxelConfig c;
    // A tile without a voxel range keeps the default hash set above, as does one that no source
    // overlaps.
    if (!RuntimeNavMeshBuilder::TileConfig(record.config, tx, tz, c))
        return;
    uint64_t h1 = 0, h2 = 0;
    uint8_t settings[52];
    record.settings.WriteCanonicalBytes(settings);
    Chain(settings, sizeof(settings), h1, h2);
    Chain(&tx, 4, h1, h2);
    Chain(&tz, 4, h1, h2);
    Chain(&c.bmin, 12, h1, h2);
    Chain(&c.bmax, 12, h1, h2);
    bool overlapped = false;
    dynamic_array<Vector3f> positions(kMemAI);
    for (const PreparedSource& source : record.sources.sources)
    {
        // Skipping distant sources is what makes the build incremental: moving an object changes
        // the hashes of the tiles it left and entered, not those elsewhere.
        if (!Overlaps(source.boundsMin, source.boundsMax, c.bmin, c.bmax))
            continue;
        overlapped = true;
        Chain(source.transform.m_Data, 64, h1, h2);
        Chain(&source.area, 1, h1, h2);
        Chain(&source.shape, 1, h1, h2);
        // Primitive shapes are described fully by their size; a mesh is hashed by content, so
        // editing its vertices in place is noticed too.
        if (source.shape != kNavMeshBuildSourceMesh)
            Chain(&source.size, 12, h1, h2);
        else if (source.meshData != nullptr)
        {
            if (RuntimeNavMeshBuilder::ReadMeshPositions(*source.meshData, positions))
                Chain(positions.data(), positions.size() * sizeof(Vector3f), h1, h2);
            // Indices are hashed besides the positions because the same vertices can be joined
            // into different triangles.
            const dynamic_array<uint8_t>& indices = source.meshData->m_IndexBuffer;
            Chain(indices.data(), indices.size(), h1, h2);
        }
    }
    if (overlapped)
        tile.m_Hash = Hash128(h1, h2);
}

// Builds one changed tile into its own slot of the record. Runs on a worker, so it reads the
// shared sources and configuration without changing them.
void BuildTileJob(void* userData, unsigned index)
{
    NavMeshBuildRecord& record = *static_cast<NavMeshBuildRecord*>(userData);
    // A cancelled job leaves its tile without a blob and does not count as written; Stop has the
    // operation finish without a commit.
    if (record.cancelled.load(std::memory_order_acquire))
        return;
    NavMeshTileData& tile = record.tiles[index];
    const int32_t tx = record.tileCoords[2 * index], tz = record.tileCoords[2 * index + 1];
    dynamic_array<uint8_t> blob(kMemAI);
    const bool built = RuntimeNavMeshBuilder::BuildTile(tx, tz, record.sources.sources, record.config,
                                                        record.settings.agentTypeID, blob);
    // A failed build and a tile without walkable surface both end as an empty tile blob, so each
    // tile that was not cancelled reaches the commit with data.
    if (built && !blob.empty())
        tile.m_MeshData = blob;
    else
        WriteEmptyNavMeshTile(tile.m_MeshData, tx, tz, record.settings.agentTypeID);
    record.tilesWritten.fetch_add(1, std::memory_order_release);
}

// Drops the sources outside [lo, hi] (the last taking each one's place) and
// answers the union of the rest's bounds clipped to [lo, hi]; false when
// none is left.
bool KeepSourcesInside(PreparedSourceList& list, const Vector3f& lo, const Vector3f& hi, Vector3f& bmin, Vector3f& bmax)
{
    dynamic_array<PreparedSource>& sources = list.sources;
    // Starting from an inverted infinite box lets the first kept source set both corners.
    bmin = Vector3f(INFINITY, INFINITY, INFINITY);
    bmax = Vector3f(-INFINITY, -INFINITY, -INFINITY);
    for (size_t i = 0; i < sources.size();)
    {
        PreparedSource& source = sources[i];
        if (!Overlaps(source.boundsMin, source.boundsMax, lo, hi))
        {
            // The list's hold on the mesh is given up before the entry is overwritten, since the
            // pointer is lost afterwards.
            if (source.meshData != nullptr)
                source.meshData->Release();
            // `i` stays put, because the source moved into this place has not been tested yet. For
            // the last entry this is a self-assignment followed by the pop.
            source = sources.back();
            sources.pop_back();
            continue;
        }
        bmin = Vector3f(std::min(bmin.x, source.boundsMin.x), std::min(bmin.y, source.boundsMin.y),
                        std::min(bmin.z, source.boundsMin.z));
        bmax = Vector3f(std::max(bmax.x, source.boundsMax.x), std::max(bmax.y, source.boundsMax.y),
                        std::max(bmax.z, source.boundsMax.z));
        ++i;
    }
    // Clipping keeps a huge source, such as a ground plane, from stretching the tile range past
    // the requested bounds.
    bmin = Vector3f(std::max(bmin.x, lo.x), std::max(bmin.y, lo.y), std::max(bmin.z, lo.z));
    bmax = Vector3f(std::min(bmax.x, hi.x), std::min(bmax.y, hi.y), std::min(bmax.z, hi.z));
    return !sources.empty() && bmin.x <= bmax.x && bmin.y <= bmax.y && bmin.z <= bmax.z;
}

// Fills tileCoords row by row, x fastest, and gives each pair a default tile. It answers false
// before adding anything, so a refused range leaves both arrays as they were.
bool MakeTileList(NavMeshBuildRecord& record)
{
    const NavMeshVoxelConfig& c = record.config;
    const double cells[4] = {c.bmin.x / c.cellSize, c.bmax.x / c.cellSize, c.bmin.z / c.cellSize,
                             c.bmax.z / c.cellSize};
    // The negated comparison also refuses NaN and infinity, for example from a zero cell size. It
    // must come before the casts to int64_t below, which are undefined for values out of range.
    for (double v : cells)
        if (!(std::fabs(v) < kMaxVoxelCoordinate))
            return false;
    const double tileWorld = double(c.tileSize) * double(c.cellSize);
    // Floor, not truncation, keeps tiles left of the origin apart: with 64 voxels of 0.25 a tile
    // is 16 wide, and x from -5 to 20 gives tiles -1 to 1, three columns.
    const int64_t x0 = int64_t(std::floor(c.bmin.x / tileWorld)), x1 = int64_t(std::floor(c.bmax.x / tileWorld));
    const int64_t z0 = int64_t(std::floor(c.bmin.z / tileWorld)), z1 = int64_t(std::floor(c.bmax.z / tileWorld));
    if ((x1 - x0 + 1) * (z1 - z0 + 1) > kMaxTiles)
        return false;
    for (int64_t tz = z0; tz <= z1; ++tz)
        for (int64_t tx = x0; tx <= x1; ++tx)
        {
            record.tileCoords.push_back(int32_t(tx));
            record.tileCoords.push_back(int32_t(tz));
        }
    record.tiles.resize_initialized(record.tileCoords.size() / 2);
    return true;
}

// Keeps only the tiles whose hash the data lacks and lists the data tiles
// no new tile matches.
void DiffAgainstCurrentTiles(NavMeshBuildRecord& record)
{
    // Sorted copies serve the binary searches. record.currentHashes itself must keep the data's
    // order, because removedTiles holds positions in it.
    dynamic_array<Hash128> current(kMemTempAlloc), built(kMemTempAlloc);
    for (const Hash128& hash : record.currentHashes)
        current.push_back(hash);
    std::sort(current.begin(), current.end());
    for (const NavMeshTileData& tile : record.tiles)
        built.push_back(tile.m_Hash);
    std::sort(built.begin(), built.end());
    for (size_t j = 0; j < record.currentHashes.size(); ++j)
    {
        const Hash128& hash = record.currentHashes[j];
        // With data hashes A, D and new hashes A, B, C, position 1 (D) is listed for removal, and
        // B and C stay to be built.
        if (hash.IsValid() && !std::binary_search(built.begin(), built.end(), hash))
            record.removedTiles.push_back(int32_t(j));
    }
    // Compacts tiles and tileCoords together in place. `kept` never passes `i`, so no entry is
    // overwritten before it has been looked at.
    size_t kept = 0;
    for (size_t i = 0; i < record.tiles.size(); ++i)
    {
        if (std::binary_search(current.begin(), current.end(), record.tiles[i].m_Hash))
            continue;
        if (kept != i)
        {
            record.tiles[kept] = std::move(record.tiles[i]);
            record.tileCoords[2 * kept] = record.tileCoords[2 * i];
            record.tileCoords[2 * kept + 1] = record.tileCoords[2 * i + 1];
        }
        ++kept;
    }
    record.tiles.resize_initialized(kept);
    record.tileCoords.resize_uninitialized(kept * 2);
}
} // namespace

NavMeshBuildRecord::NavMeshBuildRecord()
    : tileCoords(kMemAI), tiles(kMemAI), currentHashes(kMemAI), removedTiles(kMemAI)
{
}

NavMeshBuildRecord::~NavMeshBuildRecord()
{
    // The tile jobs hold a raw pointer to this record, so its members must not go away before they
    // finish.
    SyncFence(buildFence);
}

namespace RuntimeNavMeshBuilder
{
void SnapshotDataTiles(const NavMeshData& data, NavMeshBuildRecord& record)
{
    // The positions stored here are later used as tile indices by CommitBuild, so the data's tile
    // list must not change between this call and the commit.
    record.currentHashes.clear();
    for (const NavMeshTileData& tile : data.GetNavMeshTiles())
        record.currentHashes.push_back(tile.m_Hash);
}

void BuildTiles(NavMeshBuildRecord& record, const NavMeshBuildSettings& effective, const AABB& localBounds)
{
    // Has to run first: the culling, tile bounds and hashes below all compare source bounds with
    // boxes in the data's local space. Run it once per record, as it rewrites the sources.
    TransformSourcesToDataSpace(record.sources.dataRotation, record.sources.dataPosition, record.sources.sources);
    record.tiles.clear();
    record.tileCoords.clear();
    record.removedTiles.clear();
    record.settings = effective;
    const Vector3f lo = localBounds.GetMin(), hi = localBounds.GetMax();
    Vector3f bmin, bmax;
    // With no source left inside the bounds the result is an empty navmesh: each snapshot tile is
    // listed for removal and nothing is scheduled.
    if (!IsFinite(lo) || !IsFinite(hi) || !KeepSourcesInside(record.sources, lo, hi, bmin, bmax))
    {
        for (size_t j = 0; j < record.currentHashes.size(); ++j)
            record.removedTiles.push_back(int32_t(j));
        return;
    }
    record.config = BuildConfig(effective, bmin, bmax);
    // A non-finite agent size in script settings would leave the voxel
    // column without a finite top.
    const NavMeshVoxelConfig& c = record.config;
    // removedTiles is still empty at this point, so after a refusal CommitBuild returns early and
    // the data keeps its present tiles.
    if (!IsFinite(c.bmax) || !std::isfinite(c.cellHeight) || !(c.cellHeight > 0.0f) || !MakeTileList(record))
    {
        ORVEX_ERROR("RuntimeNavMeshBuilder. Build bounds too large for the voxel size: nothing is built");
        record.tileCoords.clear();
        record.tiles.clear();
        return;
    }
    JobFence hashes;
    RunForEach(hashes, HashTileJob, &record, int(record.tiles.size()));
    // The diff needs all the hashes, so this wait is unavoidable; the tile jobs scheduled further
    // down are not waited for.
    SyncFence(hashes);
    DiffAgainstCurrentTiles(record);
    // When all tiles match, removedTiles may still hold entries, and the commit applies them
    // without any tile job.
    if (record.tiles.empty() || record.cancelled.load(std::memory_order_acquire))
    {
        record.tiles.clear_dealloc();
        record.tileCoords.clear_dealloc();
        return;
    }
    // Published before the jobs start, so GetProgress has its divisor by the time tilesWritten
    // begins to grow.
    record.tileTotal.store(int32_t(record.tiles.size()), std::memory_order_release);
    RunForEach(record.buildFence, BuildTileJob, &record, int(record.tiles.size()));
}

void CommitBuild(NavMeshData& data, NavMeshBuildRecord& record, const AABB& localBounds)
{
    SyncFence(record.buildFence);
    // With nothing to add or remove the data is left alone, including its stored bounds and
    // settings.
    if (record.removedTiles.empty() && record.tiles.empty())
        return;
    dynamic_array<int32_t> handles(kMemTempAlloc);
    NavMeshManager* manager = GetNavMeshManager();
    if (manager != nullptr)
    {
        // Carve jobs read the data's tile list: none may run while it changes.
        manager->ApplyCarveResultsBeforeTileChange();
        manager->GetInstanceHandlesOf(&data, handles);
    }
    // removedTiles refers to the tile list as it was before UpdateTiles, so the instances drop
    // their tiles first. Without a manager `handles` is empty, and neither loop touches the null
    // pointer.
    for (int32_t handle : handles)
        manager->RemoveInstanceTiles(handle, record.removedTiles);
    dynamic_array<int32_t> added(kMemTempAlloc);
    // `added` receives the tiles put in by the update, which the loop below passes to each loaded
    // instance.
    data.UpdateTiles(record.removedTiles, record.tiles, added);
    data.SetSourceBounds(localBounds);
    data.SetNavMeshBuildSettings(record.settings);
    for (int32_t handle : handles)
        manager->UpdateInstanceTiles(handle, record.settings, added);
}

bool UpdateNavMeshData(NavMeshData& data, const NavMeshBuildSettings& settings, const NavMeshBuildSource* sources,
                       int32_t count, const AABB& localBounds, const void* extra)
{
    NavMeshBuildSettings effective;
    NavMeshBuildSettings::ValidationReport(effective, nullptr, settings, localBounds);
    // Pending background builds were planned against the present tiles. They have to be stopped
    // before the snapshot, or their removal indices would be applied to a changed list.
    if (NavMeshManager* manager = GetNavMeshManager())
        if (NavMeshBuilderQueue* queue = manager->GetNavMeshBuilderQueueIfCreated())
            queue->Cancel(&data);
    NavMeshBuildRecord* record = ORVEX_NEW(NavMeshBuildRecord, kMemAI);
    if (extra != nullptr)
        std::memcpy(record->extra, extra, sizeof(record->extra));
    PrepareSources(record->sources, sources, count, data.GetPosition(), data.GetRotation(), localBounds);
    SnapshotDataTiles(data, *record);
    BuildTiles(*record, effective, localBounds);
    CommitBuild(data, *record, localBounds);
    ORVEX_DELETE(record, kMemAI);
    return true;
}
} // namespace RuntimeNavMeshBuilder

// Operations.

NavMeshBuildOperation::NavMeshBuildOperation(NavMeshData* data, const NavMeshBuildSettings& settings,
                                             const AABB& localBounds)
    : AsyncOperation(kMemAI), m_Data(data), m_Settings(settings), m_Record(ORVEX_NEW(NavMeshBuildRecord, kMemAI)),
      m_LocalBounds(localBounds)
{
}

NavMeshBuildOperation::~NavMeshBuildOperation()
{
    WaitForJobs();
    FreeRecord();
}

bool NavMeshBuildOperation::IsDone() const
{
    // The planning thread writes buildFence, so it may be read only after m_Done is seen as true;
    // the acquire here pairs with the release at the end of PlanJob. A freed record means the
    // operation was already integrated.
    if (!m_Done.load(std::memory_order_acquire))
        return false;
    return m_Record == nullptr || IsFenceDone(m_Record->buildFence);
}

float NavMeshBuildOperation::GetProgress() const
{
    if (IsDone())
        return 1.0f;
    if (m_Record == nullptr)
        return 0.0f;
    const int32_t total = m_Record->tileTotal.load(std::memory_order_acquire);
    if (total <= 0)
        return 0.0f;
    // With 12 tiles scheduled and 3 written this gives 0.25.
    return float(m_Record->tilesWritten.load(std::memory_order_acquire)) / float(total);
}

void NavMeshBuildOperation::WaitForJobs()
{
    // The order matters: PlanJob is what fills buildFence, so that fence is final only once the
    // planning job has ended.
    SyncFence(m_PlanFence);
    if (m_Record != nullptr)
        SyncFence(m_Record->buildFence);
}

void NavMeshBuildOperation::Stop()
{
    // Raised before waiting, so jobs that have not begun return at once and the wait covers just
    // those already running.
    if (m_Record != nullptr)
        m_Record->cancelled.store(true, std::memory_order_release);
    WaitForJobs();
    // Clearing the pointer is what makes IntegrateFinished skip the commit while still completing
    // the operation.
    m_Data.store(nullptr, std::memory_order_release);
}

// Callers wait for the jobs first. The pointer is reset so that a second call does nothing and
// IsDone keeps answering true.
void NavMeshBuildOperation::FreeRecord()
{
    if (m_Record != nullptr)
        ORVEX_DELETE(m_Record, kMemAI);
    m_Record = nullptr;
}

void NavMeshBuildOperation::PlanJob(void* userData)
{
    NavMeshBuildOperation& operation = *static_cast<NavMeshBuildOperation*>(userData);
    NavMeshBuildRecord& record = *operation.m_Record;
    if (operation.GetData() != nullptr && !record.cancelled.load(std::memory_order_acquire))
    {
        NavMeshBuildSettings effective;
        NavMeshBuildSettings::ValidationReport(effective, nullptr, operation.m_Settings, operation.m_LocalBounds);
        RuntimeNavMeshBuilder::BuildTiles(record, effective, operation.m_LocalBounds);
    }
    else
    {
        // A stopped plan schedules no tile jobs and drops its sources early, yet still reaches the
        // store below, so the operation can complete.
        record.tiles.clear_dealloc();
        record.sources.Clear();
    }
    // Must stay the last step, since the main thread may look at the record's fence as soon as it
    // sees this.
    operation.m_Done.store(true, std::memory_order_release);
}

NavMeshBuilderQueue::NavMeshBuilderQueue() : m_Pending(kMemAI) {}

NavMeshBuilderQueue::~NavMeshBuilderQueue()
{
    // Every pending operation is stopped and its fences waited for while the
    // planning queue still exists: a fence left behind would name a group of
    // the freed queue when a script releases the operation later.
    for (NavMeshBuildOperation* operation : m_Pending)
        operation->Stop();
    if (m_JobQueue != nullptr)
    {
        m_JobQueue->Shutdown(JobQueue::kQuitWhenIdle);
        ORVEX_DELETE(m_JobQueue, kMemAI);
        m_JobQueue = nullptr;
    }
    for (NavMeshBuildOperation* operation : m_Pending)
        operation->Release();
    m_Pending.clear_dealloc();
}

NavMeshBuildOperation* NavMeshBuilderQueue::UpdateNavMeshDataAsync(NavMeshData& data,
                                                                   const NavMeshBuildSettings& settings,
                                                                   const NavMeshBuildSource* sources, int32_t count,
                                                                   const AABB& localBounds, const void* extra)
{
    NavMeshBuildOperation* operation = ORVEX_NEW(NavMeshBuildOperation, kMemAI, &data, settings, localBounds);
    NavMeshBuildRecord& record = *operation->m_Record;
    if (extra != nullptr)
        std::memcpy(record.extra, extra, sizeof(record.extra));
    // Sources, pose and tile hashes are captured on the calling thread, so the planning job works
    // from the record and does not read the data's contents.
    RuntimeNavMeshBuilder::PrepareSources(record.sources, sources, count, data.GetPosition(), data.GetRotation(),
                                          localBounds);
    RuntimeNavMeshBuilder::SnapshotDataTiles(data, record);
    if (m_JobQueue == nullptr)
    {
        m_JobQueue = ORVEX_NEW(JobQueue, kMemAI, 1, 0x10000, -1, 3, "NavMesh Builder", "Worker Thread");
        m_JobQueue->SetThreadPriority(1);
    }
    // Comes before the push below, because the new operation has the same data and would otherwise
    // be stopped too.
    Cancel(&data);
    // This reference belongs to the queue and is released after integration or in the destructor;
    // the caller keeps the other one.
    operation->Retain();
    m_Pending.push_back(operation);
    operation->m_PlanFence = m_JobQueue->ScheduleSingleJob(NavMeshBuildOperation::PlanJob, operation);
    return operation;
}

void NavMeshBuilderQueue::Cancel(const NavMeshData* data)
{
    // Stopped operations have a null data pointer, so a null argument would match them in the
    // loop.
    if (data == nullptr)
        return;
    for (NavMeshBuildOperation* operation : m_Pending)
        if (operation->GetData() == data)
            operation->Stop();
}

void NavMeshBuilderQueue::IntegrateFinished()
{
    dynamic_array<NavMeshBuildOperation*> finished(kMemTempAlloc);
    size_t kept = 0;
    // Unfinished operations slide to the front in their original order, so commits among the
    // finished ones follow the order of starting.
    for (NavMeshBuildOperation* operation : m_Pending)
    {
        if (operation->IsDone())
            finished.push_back(operation);
        else
            m_Pending[kept++] = operation;
    }
    // The list is settled before any completion runs: a resumed coroutine may start another
    // update, which appends to m_Pending, while the loop below walks a separate array.
    m_Pending.resize_uninitialized(kept);
    for (NavMeshBuildOperation* operation : finished)
    {
        // IsDone can turn true while PlanJob is still returning, so the plan fence is waited for
        // before the record is freed.
        operation->WaitForJobs();
        if (NavMeshData* data = operation->GetData())
            RuntimeNavMeshBuilder::CommitBuild(*data, *operation->m_Record, operation->m_LocalBounds);
        operation->FreeRecord();
        operation->SetState(kAsyncOperationDone);
        operation->ResumeWaitingCoroutine();
        // Comes last, as it may drop the final reference and destroy the operation.
        operation->Release();
    }
}
} // namespace orvex
