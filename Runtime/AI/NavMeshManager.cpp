/*
 * Owns the navigation mesh with its queries, crowd and carving, and keeps them in step with the
 * loaded data, links, obstacles and agents. The mesh is created when something first needs it and
 * torn down by CleanupIfUnused once no instance and no link is left. Each instance pairs a surface
 * handle with tile references that match the data's tile list by index. Adding or updating data
 * follows a fixed order: pending carve results are applied, the tiles change, then
 * RecarveAndNotify carves the surface again and informs listeners. Update and UpdateObstacles are
 * the per-frame entry points; queries answer from the mesh as it stands.
 */
#include "Runtime/AI/NavMeshManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "Runtime/AI/Builder/RuntimeNavMeshBuilder.h"
#include "Runtime/AI/CrowdManager.h"
#include "Runtime/AI/HeightMeshQuery.h"
#include "Runtime/AI/NavMeshAgent.h"
#include "Runtime/AI/NavMeshCarving.h"
#include "Runtime/AI/NavMeshData.h"
#include "Runtime/AI/NavMeshObstacle.h"
#include "Runtime/AI/NavMeshProjectSettings.h"
#include "Runtime/AI/AIScriptingClasses.h"
#include "Runtime/AI/OffMeshLink.h"
#include "Runtime/Core/Log/Assert.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Threads/MainThread.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/PlayerLoop/TimeManager.h"

using namespace orvex;

namespace
{
NavMeshManager* s_Manager = nullptr;

// Up to this many corners, CalculateCorners works in stack arrays; longer requests use temporary
// memory.
constexpr int kCornerBuffer = 64;
// The free-list word of a slot that holds a link.
constexpr int32_t kSlotInUse = -2;

bool IsFinite(const Vector3f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

Vector3f Rotate(const Quaternionf& q, const Vector3f& v)
{
    // v + 2 w (u x v) + 2 u x (u x v), u the vector part.
    const Vector3f u(q.x, q.y, q.z);
    // Valid for unit quaternions only. A quarter turn about y, q = (0, 0.7071, 0, 0.7071), applied
    // to (1, 0, 0) gives t = (0, 0, -1.4142); t * w adds (0, 0, -1) and the last cross product
    // (-1, 0, 0), which leaves (0, 0, -1).
    const Vector3f t = Cross(u, v) * 2.0f;
    return v + t * q.w + Cross(u, t);
}

void* OwnerPointer(int32_t owner)
{
    // The mesh stores an owner as an untyped pointer. Here it carries an instance id, negative
    // ones included, and must never be dereferenced; OwnerOf reverses the cast.
    return reinterpret_cast<void*>(intptr_t(owner));
}

int32_t OwnerOf(void* pointer)
{
    return int32_t(intptr_t(pointer));
}

// The settings of an agent type; null (with an error unless it is -1) when
// no record has it.
const NavMeshBuildSettings* AgentTypeSettings(int32_t agentTypeID)
{
    const NavMeshProjectSettings* project = GetNavMeshProjectSettings();
    const NavMeshBuildSettings* settings = project != nullptr ? project->GetSettingsByID(agentTypeID) : nullptr;
    // Agent type -1 has no record by design of the callers' fallback, so it passes without an
    // error. Callers answer a null with the default extents.
    if (settings == nullptr && agentTypeID != -1)
        ORVEX_ERROR("NavMeshBuildSettings for agent type ID: %d wasn't found", agentTypeID);
    return settings;
}

void AssertMainThread()
{
    ORVEX_ASSERT(IsMainThread());
}
} // namespace

NavMeshQueryHit NavMeshQueryHit::Miss()
{
    const float inf = std::numeric_limits<float>::infinity();
    // With an infinite distance, a caller that compares distances without looking at the hit flag
    // never prefers a miss.
    return NavMeshQueryHit{Vector3f(inf, inf, inf), Vector3f(0.0f, 0.0f, 0.0f), inf, 0, 0};
}

NavMeshManager::NavMeshManager()
    : m_Instances(kMemAI), m_SceneRecords(kMemAI), m_Obstacles(kMemAI), m_Agents(kMemAI), m_LinkComponents(kMemAI)
{
}

NavMeshManager::~NavMeshManager()
{
    // The builder queue goes first, so no background build can commit into instances that are
    // being removed. CleanupNavMesh still uses the crowd and the carving, which is why those two
    // are deleted after it.
    if (m_BuilderQueue != nullptr)
        ORVEX_DELETE(m_BuilderQueue, kMemAI);
    CleanupNavMesh();
    if (m_Crowd != nullptr)
        ORVEX_DELETE(m_Crowd, kMemAI);
    if (m_Carving != nullptr)
        ORVEX_DELETE(m_Carving, kMemAI);
    if (m_LinkSlots != nullptr)
        ORVEX_FREE(kMemAI, m_LinkSlots);
}

// Lifecycle.

bool NavMeshManager::InitializeCrowd()
{
    // The crowd is made once and survives CleanupNavMesh; on later calls only its tuning values
    // and its queries are set again.
    if (m_Crowd == nullptr)
    {
        m_Crowd = m_FailStep == 4 ? nullptr : ORVEX_NEW(CrowdManager, kMemAI);
        if (m_Crowd == nullptr || !m_Crowd->Init(4))
        {
            if (m_Crowd != nullptr)
                ORVEX_DELETE(m_Crowd, kMemAI);
            m_Crowd = nullptr;
            return false;
        }
        // Sets 1 to 4 copy set 0 and differ from it only in how finely they sample; set 3, for
        // example, gets 7 divisions, 2 rings and depth 3.
        const ObstacleAvoidanceParams base = m_Crowd->GetObstacleAvoidanceParams(0);
        const uint8_t variants[4][3] = {{5, 2, 1}, {5, 2, 2}, {7, 2, 3}, {7, 3, 3}};
        for (int set = 1; set <= 4; ++set)
        {
            ObstacleAvoidanceParams params = base;
            params.adaptiveDivisions = variants[set - 1][0];
            params.adaptiveRings = variants[set - 1][1];
            params.adaptiveDepth = variants[set - 1][2];
            m_Crowd->SetObstacleAvoidanceParams(set, params);
        }
    }
    m_Crowd->SetAvoidancePredictionTime(m_AvoidancePredictionTime);
    m_Crowd->SetPathfindingIterationsPerFrame(m_PathfindingIterationsPerFrame);
    // This binds the crowd to the new mesh and height query; CleanupNavMesh unbinds it again with
    // null pointers.
    return m_Crowd->InitQueries(m_NavMesh, m_HeightQuery, kQueryNodes);
}

void NavMeshManager::InitializeNavMesh()
{
    AssertMainThread();
    // Starting from nothing makes a repeated call legal: an existing mesh and its instances are
    // dropped first.
    CleanupNavMesh();
    // The failure step is taken once and cleared, so a forced failure affects a single
    // initialization.
    const int fail = m_FailStep;
    m_FailStep = 0;
    const char* reason = nullptr;
    m_NavMesh = fail == 1 ? nullptr : ORVEX_NEW(NavMesh, kMemAI);
    if (m_NavMesh == nullptr)
        reason = "Out of memory";
    if (reason == nullptr)
    {
        m_Query = fail == 2 ? nullptr : ORVEX_NEW(NavMeshQuery, kMemAI, m_NavMesh, kQueryNodes);
        // The query object can exist while its node memory does not, so the pool is tested as
        // well.
        if (m_Query == nullptr || m_Query->GetMainNodePool() == nullptr || !m_Query->GetMainNodePool()->IsValid())
            reason = "Query allocation";
    }
    if (reason == nullptr)
    {
        m_HeightQuery = fail == 3 ? nullptr : ORVEX_NEW(HeightMeshQuery, kMemAI);
        if (m_HeightQuery == nullptr)
            reason = "Height query allocation";
    }
    if (reason == nullptr)
    {
        // InitializeCrowd reads the member rather than a parameter, so step 4 is put back just for
        // that call.
        m_FailStep = fail == 4 ? 4 : 0;
        if (!InitializeCrowd())
            reason = "Crowd initialization";
        m_FailStep = 0;
    }
    if (reason != nullptr)
    {
        ORVEX_ERROR("Creating NavMesh failed: '%s'", reason);
        // A failed step leaves m_NavMesh null again instead of a half-built set; callers test that
        // pointer to learn whether creation worked.
        CleanupNavMesh();
        return;
    }
    // Made once, and only after the other steps succeeded. It keeps its obstacle records when the
    // mesh is cleaned up and created again.
    if (m_Carving == nullptr)
        m_Carving = ORVEX_NEW_ALIGNED(NavMeshCarving, kMemAI, 16, *this);
}

void NavMeshManager::CleanupNavMesh()
{
    // No carve job may still read the instances going away.
    if (m_Carving != nullptr)
        m_Carving->DiscardCarveResults();
    // Listeners are told while the mesh still exists. The crowd then lets go of its queries, and
    // only after that are the objects it pointed to deleted.
    NotifyNavMeshRemoved();
    if (m_Crowd != nullptr)
        m_Crowd->InitQueries(nullptr, nullptr, 0);
    if (m_Query != nullptr)
        ORVEX_DELETE(m_Query, kMemAI);
    if (m_HeightQuery != nullptr)
        ORVEX_DELETE(m_HeightQuery, kMemAI);
    if (m_NavMesh != nullptr)
        ORVEX_DELETE(m_NavMesh, kMemAI);
    m_Query = nullptr;
    m_HeightQuery = nullptr;
    m_NavMesh = nullptr;
    m_Instances.clear();
    // Both tuning values return to their defaults with the mesh. InitializeNavMesh passes through
    // here too, so a new mesh starts with 100 iterations and 2 seconds.
    m_PathfindingIterationsPerFrame = 100;
    m_AvoidancePredictionTime = 2.0f;
}

void NavMeshManager::CleanupIfUnused()
{
    // Links count as well as instances: a link added at run time keeps the mesh alive without any
    // data loaded.
    if (m_Instances.empty() && (m_NavMesh == nullptr || m_NavMesh->GetFirstOffMeshLink() == nullptr))
        CleanupNavMesh();
}

void NavMeshManager::Update(float deltaTime)
{
    AssertMainThread();
    // Script callbacks run first, so the changes they make to data and links are part of this
    // frame's update.
    CallManagedNavMeshPreUpdate();
    if (m_Query != nullptr)
    {
        if (m_Carving != nullptr)
            m_Carving->ApplyCarveResults();
        // An agent crossing the link of a link component keeps pointing at
        // it when the component registers it again under a new reference.
        struct Crossing
        {
            NavMeshAgent* agent;
            int32_t owner;
        };
        dynamic_array<Crossing> crossing(kMemTempAlloc);
        // Owners are looked up before the links are updated, because a reference that gets
        // replaced there could no longer be resolved afterwards.
        for (NavMeshAgent* agent : m_Agents)
            if (agent->IsOnOffMeshLink())
                crossing.push_back(Crossing{agent, GetReferenceOwner(agent->GetCurrentLinkReference())});
        UpdateOffMeshLinks();
        for (const Crossing& entry : crossing)
        {
            Object* owner = entry.owner != 0 ? InstanceIDToObject(entry.owner) : nullptr;
            // The owner may have been destroyed since, or the link may belong to an object that is
            // not a link component; the agent then keeps its reference.
            if (owner == nullptr || !owner->IsDerivedFrom(OffMeshLink::GetTypeStatic()))
                continue;
            const uint64_t reference = static_cast<OffMeshLink*>(owner)->GetLinkReference();
            // A component without a registered link reports 0, which must not overwrite the
            // agent's reference.
            if (reference != 0)
                entry.agent->SetCurrentLinkReference(reference);
        }
        UpdateAgents(deltaTime);
    }
    // Finished builds are taken in after the agents have moved, and also when there is no mesh
    // yet.
    if (m_BuilderQueue != nullptr)
        m_BuilderQueue->IntegrateFinished();
}

orvex::NavMeshBuilderQueue& NavMeshManager::GetNavMeshBuilderQueue()
{
    if (m_BuilderQueue == nullptr)
        m_BuilderQueue = ORVEX_NEW(orvex::NavMeshBuilderQueue, kMemAI);
    return *m_BuilderQueue;
}

void NavMeshManager::UpdateObstacles()
{
    AssertMainThread();
    const TimeManager* time = GetTimeManagerPtr();
    const float deltaTime = time != nullptr ? float(time->GetDeltaTime()) : 0.0f;
    for (ObstacleEntry& entry : m_Obstacles)
    {
        NavMeshObstacle& obstacle = *entry.obstacle;
        obstacle.UpdateMovementState(deltaTime);
        // An obstacle is either cut into the mesh or avoided by the crowd. One that carves is
        // carved only while at rest; as soon as it moves, it goes back to the crowd.
        const bool carved = obstacle.GetCarving() && !obstacle.IsMoving();
        if (m_Carving != nullptr)
        {
            // A handle tells which side the obstacle is on now, so the carving system is called
            // only when that changes, not every frame.
            if (carved && entry.carveHandle == NavMeshCarving::kNoHandle)
                m_Carving->AddObstacle(obstacle, entry.carveHandle);
            else if (!carved && entry.carveHandle != NavMeshCarving::kNoHandle)
                m_Carving->RemoveObstacle(entry.carveHandle);
        }
        if (m_Crowd == nullptr)
            continue;
        if (carved)
        {
            // Agents already walk around the hole in the mesh, so the crowd's copy is removed; the
            // zero handle makes it join again once it moves.
            if (entry.crowdHandle != 0)
                m_Crowd->RemoveObstacle(entry.crowdHandle);
            entry.crowdHandle = 0;
            continue;
        }
        if (entry.crowdHandle == 0)
            entry.crowdHandle = m_Crowd->AddObstacle();
        Vector3f centre;
        Vector3f axes[3];
        obstacle.GetWorldCenterAndAxes(centre, axes);
        const Vector3f extents = obstacle.GetWorldExtents();
        m_Crowd->SetObstacleTransform(entry.crowdHandle, centre, obstacle.GetVelocity());
        if (obstacle.GetShape() == NavMeshObstacle::kShapeCapsule)
            m_Crowd->SetObstacleCapsule(entry.crowdHandle, extents, axes[0], axes[1], axes[2]);
        else
            m_Crowd->SetObstacleBox(entry.crowdHandle, extents, axes[0], axes[1], axes[2]);
    }
}

void NavMeshManager::RegisterObstacle(NavMeshObstacle& obstacle, int32_t& index)
{
    AssertMainThread();
    if (m_NavMesh == nullptr)
        InitializeNavMesh();
    index = int32_t(m_Obstacles.size());
    // The obstacle joins neither carving nor crowd yet; the next UpdateObstacles decides which one
    // it belongs to.
    m_Obstacles.push_back(ObstacleEntry{&obstacle, NavMeshCarving::kNoHandle, 0});
    WarnIfAgentAndObstacleActive(obstacle);
}

void NavMeshManager::UnregisterObstacle(int32_t& index)
{
    AssertMainThread();
    if (index < 0 || uint32_t(index) >= m_Obstacles.size())
    {
        index = -1;
        return;
    }
    ObstacleEntry& entry = m_Obstacles[uint32_t(index)];
    // Both handles are released before the entry is overwritten below, or they could no longer be
    // reached.
    if (m_Carving != nullptr && entry.carveHandle != NavMeshCarving::kNoHandle)
        m_Carving->RemoveObstacle(entry.carveHandle);
    if (m_Crowd != nullptr && entry.crowdHandle != 0)
        m_Crowd->RemoveObstacle(entry.crowdHandle);
    // The last entry fills the gap, so removal does not shift the others. Removing index 1 of 4
    // moves entry 3 to slot 1, and its obstacle is told its new index.
    const uint32_t last = m_Obstacles.size() - 1;
    if (uint32_t(index) != last)
    {
        entry = m_Obstacles[last];
        entry.obstacle->ManagerIndex() = index;
    }
    m_Obstacles.pop_back();
    // Reset last, because the moved obstacle has just been given this index.
    index = -1;
}

void NavMeshManager::ApplyCarveResultsBeforeTileChange()
{
    if (m_Carving == nullptr)
        return;
    // Jobs name their tile by surface and index. Applied after the tile list had changed, a result
    // could land on a different tile, so any batch is finished first.
    m_Carving->ApplyCarveResults();
    ORVEX_ASSERT(!m_Carving->IsBatchInFlight());
}

// Instances.

NavMeshManager::LoadedNavMeshData* NavMeshManager::FindInstance(int32_t handle)
{
    LoadedNavMeshData* end = m_Instances.end();
    // Relies on m_Instances being sorted by handle, which LoadTiles keeps by inserting at the
    // right place. The returned pointer holds only until an instance is added or erased.
    LoadedNavMeshData* at = std::lower_bound(m_Instances.begin(), end, handle,
                                             [](const LoadedNavMeshData& e, int32_t h) { return e.handle < h; });
    return at != end && at->handle == handle ? at : nullptr;
}

const NavMeshManager::LoadedNavMeshData* NavMeshManager::FindInstance(int32_t handle) const
{
    return const_cast<NavMeshManager*>(this)->FindInstance(handle);
}

int32_t NavMeshManager::AddNavMeshData(NavMeshData* data)
{
    if (data == nullptr)
        return 0;
    return AddNavMeshDataTransformed(data, data->GetPosition(), data->GetRotation());
}

int32_t NavMeshManager::AddNavMeshDataTransformed(NavMeshData* data, const Vector3f& position,
                                                  const Quaternionf& rotation)
{
    AssertMainThread();
    if (data == nullptr)
        return 0;
    if (m_NavMesh == nullptr)
        InitializeNavMesh();
    // Creation can fail, so the pointer is tested a second time.
    if (m_NavMesh == nullptr)
        return 0;
    ApplyCarveResultsBeforeTileChange();
    const int32_t handle = LoadTiles(data, position, rotation);
    if (handle == 0)
    {
        // If the mesh was created just for this data, a failed load would leave it standing empty.
        CleanupIfUnused();
        return 0;
    }
    RecarveAndNotify(handle);
    return handle;
}

int32_t NavMeshManager::LoadTiles(NavMeshData* data, const Vector3f& position, const Quaternionf& rotation)
{
    if (m_NavMesh == nullptr || data == nullptr)
        return 0;
    const NavMeshBuildSettings& settings = data->GetNavMeshBuildSettings();
    // The data loaded last sets the fallback sizes that queries and links use when their agent
    // type has no settings.
    m_DefaultQueryExtents = Vector3f(settings.agentRadius, settings.agentHeight, settings.agentRadius);
    m_DefaultLinkExtents = Vector3f(settings.agentRadius, settings.agentClimb, settings.agentRadius);
    dynamic_array<NavMeshTileData>& tiles = data->GetNavMeshTiles();
    const int32_t handle = m_NavMesh->AddSurface(int(tiles.size()), settings, position, rotation);
    LoadedNavMeshData record{handle,
                             data,
                             dynamic_array<NavMeshPolyRef>(kMemDynamicArray),
                             dynamic_array<NavMeshPolyRef>(kMemDynamicArray),
                             0,
                             dynamic_array<uint8_t>(kMemDynamicArray)};
    for (uint32_t i = 0; i < tiles.size(); ++i)
    {
        dynamic_array<uint8_t>& blob = tiles[i].m_MeshData;
        if (blob.empty())
            continue;
        NavMeshPolyRef ref = 0;
        // Without the owning flag the mesh only points into the asset's blob. The asset's tile
        // list therefore has to outlive the tile, or be followed by UpdateInstanceTiles.
        const NavMeshStatus status = m_NavMesh->AddTile(blob.data(), int32_t(blob.size()), 0, handle, &ref);
        if (NavMeshStatusFailed(status))
        {
            if (status & (kNavMeshWrongMagic | kNavMeshWrongVersion))
                ORVEX_ERROR("Loading NavMesh failed - wrong format. Please rebake the NavMesh.");
            else if (status & kNavMeshOutOfMemory)
                ORVEX_ERROR("Loading NavMesh failed - out of memory.");
            else
                ORVEX_ERROR("Loading NavMesh tile #%d failed. Error code: %x", int(i), status);
            // Nothing may keep pointing into the data's blobs: the tiles
            // added so far and the surface go again.
            for (NavMeshPolyRef added : record.tileRefs)
                if (added != 0)
                    m_NavMesh->RemoveTile(added, handle, nullptr, nullptr);
            m_NavMesh->RemoveSurface(handle);
            return 0;
        }
        // Entry i must match tile i of the data. Growing to i + 1 fills the places of skipped
        // empty blobs with 0, which means not loaded.
        record.tileRefs.resize_initialized(i + 1);
        record.tileRefs[i] = ref;
    }
    record.tileRefs.resize_initialized(tiles.size());
    // Every non-empty blob was added, so each passed the tile checks.
    record.tileValid.resize_initialized(tiles.size());
    for (uint32_t i = 0; i < tiles.size(); ++i)
        record.tileValid[i] = tiles[i].m_MeshData.empty() ? 0 : 1;
    // Height data and links are registered only after every tile went in, so the failure path
    // above has just tiles and the surface to undo.
    m_HeightQuery->AddSurface(handle, settings.cellSize, settings.agentClimb, data->GetHeightMeshes().data(),
                              data->GetHeightMeshes().size(), data->GetHeightmaps().data(),
                              data->GetHeightmaps().size(), data->GetName());
    for (const AutoOffMeshLinkData& link : data->GetOffMeshLinks())
    {
        OffMeshLinkParams params;
        params.startPoint = link.m_Start;
        params.endPoint = link.m_End;
        params.width = 0.0f;
        params.costOverride = -1.0f;
        params.bidirectional = link.m_LinkDirection;
        // One bit per area: area 3 gives 8. The mask keeps the shift below 32, so area 35 gives 8
        // as well.
        params.flags = 1u << (link.m_Area & 31);
        params.area = link.m_Area;
        params.linkType = link.m_LinkType;
        params.agentTypeID = data->GetAgentTypeID();
        // Data space: the surface's placement applies.
        params.startPoint = position + Rotate(rotation, link.m_Start);
        params.endPoint = position + Rotate(rotation, link.m_End);
        params.up = Rotate(rotation, Vector3f(0.0f, 1.0f, 0.0f));
        const NavMeshPolyRef ref = m_NavMesh->AddOffMeshLink(params, settings.agentRadius, settings.agentClimb);
        // A link the mesh did not take has reference 0 and is left out, so later loops over
        // linkRefs need no test.
        if (ref != 0)
            record.linkRefs.push_back(ref);
    }
    // Inserting at the lower bound keeps the list sorted for FindInstance; a record with the same
    // handle is replaced.
    LoadedNavMeshData* at = std::lower_bound(m_Instances.begin(), m_Instances.end(), handle,
                                             [](const LoadedNavMeshData& e, int32_t h) { return e.handle < h; });
    if (at != m_Instances.end() && at->handle == handle)
        *at = std::move(record);
    else
        m_Instances.insert(at, std::move(record));
    return handle;
}

void NavMeshManager::RemoveNavMeshData(int32_t handle)
{
    AssertMainThread();
    // Applied before the lookup, so tileRefs names the tiles that are really in the mesh, carved
    // replacements included.
    ApplyCarveResultsBeforeTileChange();
    LoadedNavMeshData* instance = FindInstance(handle);
    if (instance == nullptr || m_NavMesh == nullptr)
        return;
    m_HeightQuery->RemoveSurface(handle);
    for (NavMeshPolyRef ref : instance->tileRefs)
        if (ref != 0)
            m_NavMesh->RemoveTile(ref, handle, nullptr, nullptr);
    for (NavMeshPolyRef ref : instance->linkRefs)
        m_NavMesh->RemoveOffMeshLink(ref);
    // The pointer is not used past this point: erasing shifts the entries behind it.
    m_Instances.erase(instance);
    m_NavMesh->RemoveSurface(handle);
    CleanupIfUnused();
}

void NavMeshManager::RemoveAllInstancesOf(const NavMeshData* data)
{
    // Background updates of the data stop first: none may commit into it.
    if (m_BuilderQueue != nullptr)
        m_BuilderQueue->Cancel(data);
    // Handles are collected first because each removal erases from the list this loop walks.
    dynamic_array<int32_t> handles(kMemTempAlloc);
    for (const LoadedNavMeshData& instance : m_Instances)
        if (instance.data == data)
            handles.push_back(instance.handle);
    for (int32_t handle : handles)
        RemoveNavMeshData(handle);
    // Scene records of other data are packed to the front in their old order, then the tail is cut
    // off.
    uint32_t kept = 0;
    for (uint32_t i = 0; i < m_SceneRecords.size(); ++i)
        if (m_SceneRecords[i].data != data)
            m_SceneRecords[kept++] = m_SceneRecords[i];
    m_SceneRecords.resize_uninitialized(kept);
}

bool NavMeshManager::IsValidNavMeshDataHandle(int32_t handle) const
{
    return FindInstance(handle) != nullptr;
}

bool NavMeshManager::SetNavMeshDataOwner(int32_t handle, int32_t owner)
{
    LoadedNavMeshData* instance = FindInstance(handle);
    if (instance == nullptr)
        return false;
    // The owner is kept on the instance for its polygons and on each of its links in the mesh, the
    // two places GetOwnerOfReference asks.
    instance->owner = owner;
    for (NavMeshPolyRef ref : instance->linkRefs)
        m_NavMesh->SetOffMeshLinkOwner(ref, OwnerPointer(owner));
    return true;
}

int32_t NavMeshManager::GetNavMeshDataOwner(int32_t handle) const
{
    const LoadedNavMeshData* instance = FindInstance(handle);
    return instance != nullptr ? instance->owner : 0;
}

int32_t NavMeshManager::GetOwnerOfReference(NavMeshPolyRef ref) const
{
    if (m_NavMesh == nullptr)
        return 0;
    if (IsOffMeshRef(ref))
    {
        void* owner = nullptr;
        m_NavMesh->GetOffMeshLinkOwner(ref, &owner);
        return OwnerOf(owner);
    }
    // A polygon leads to its tile, and the tile's surface id is the instance handle. A tile slot
    // without a header is unused and has no owner.
    const NavMeshTile* tile = m_NavMesh->GetTileByRef(ref);
    return tile != nullptr && tile->header != nullptr ? GetNavMeshDataOwner(tile->surfaceId) : 0;
}

void NavMeshManager::MarkInstancedDataReachable(const UnusedAssetRootMarker& marker) const
{
    // Instances hold plain pointers, so their data is reported here to keep an unused-asset pass
    // from treating it as unreferenced.
    for (const LoadedNavMeshData& instance : m_Instances)
        if (instance.data != nullptr)
            marker.MarkReachable(instance.data->GetInstanceID());
}

// Tile replacement.

void NavMeshManager::RecarveAndNotify(int32_t handle)
{
    // Runs a whole carving pass within this call: apply what is pending, bring the obstacles up to
    // date, mark the surface, carve and wait. Listeners are notified afterwards, so they meet the
    // surface with its holes already cut.
    if (m_Carving != nullptr)
    {
        m_Carving->ApplyCarveResults();
        UpdateObstacles();
        m_Carving->AddDirtySurface(handle);
        m_Carving->PrepareCarveJobs();
        m_Carving->ScheduleCarveJobs();
        m_Carving->ApplyCarveResults();
    }
    NotifyNavMeshAdded();
}

void NavMeshManager::GetInstanceHandlesOf(const NavMeshData* data, dynamic_array<int32_t>& handles) const
{
    handles.clear();
    for (const LoadedNavMeshData& instance : m_Instances)
        if (instance.data == data)
            handles.push_back(instance.handle);
}

const NavMeshTileData* NavMeshManager::GetInstanceTileData(int32_t handle, int32_t index) const
{
    const LoadedNavMeshData* instance = FindInstance(handle);
    // The index is checked against the data's tile list, not against the loaded references, so a
    // tile that is not in the mesh can be read too.
    if (instance == nullptr || index < 0 || uint32_t(index) >= instance->data->GetNavMeshTiles().size())
        return nullptr;
    return &instance->data->GetNavMeshTiles()[uint32_t(index)];
}

const NavMeshBuildSettings* NavMeshManager::GetInstanceBuildSettings(int32_t handle) const
{
    const LoadedNavMeshData* instance = FindInstance(handle);
    return instance != nullptr ? &instance->data->GetNavMeshBuildSettings() : nullptr;
}

NavMeshPolyRef& NavMeshManager::TileRefAt(LoadedNavMeshData& instance, uint32_t index)
{
    // A data tile list can be longer than the references; missing entries are added as 0.
    if (index >= instance.tileRefs.size())
        instance.tileRefs.resize_initialized(index + 1);
    return instance.tileRefs[index];
}

NavMeshPolyRef NavMeshManager::LoadDataTile(LoadedNavMeshData& instance, uint32_t index)
{
    dynamic_array<uint8_t>& blob = instance.data->GetNavMeshTiles()[index].m_MeshData;
    NavMeshPolyRef ref = 0;
    // An empty blob and a refused one both give 0, so the caller stores a plain "not loaded" and
    // nothing is logged.
    if (!blob.empty() &&
        NavMeshStatusFailed(m_NavMesh->AddTile(blob.data(), int32_t(blob.size()), 0, instance.handle, &ref)))
        ref = 0;
    return ref;
}

void NavMeshManager::RemoveInstanceTile(int32_t handle, int32_t index)
{
    LoadedNavMeshData* instance = FindInstance(handle);
    if (instance == nullptr || index < 0 || uint32_t(index) >= instance->tileRefs.size())
        return;
    NavMeshPolyRef& ref = instance->tileRefs[uint32_t(index)];
    if (ref != 0)
        m_NavMesh->RemoveTile(ref, handle, nullptr, nullptr);
    // The entry is zeroed but stays in place, so the indices of the other tiles keep matching the
    // data.
    ref = 0;
}

void NavMeshManager::RemoveInstanceTiles(int32_t handle, const dynamic_array<int32_t>& indices)
{
    for (int32_t index : indices)
        RemoveInstanceTile(handle, index);
}

void NavMeshManager::RestoreInstanceTile(int32_t handle, int32_t index)
{
    LoadedNavMeshData* instance = FindInstance(handle);
    if (instance == nullptr || index < 0 || uint32_t(index) >= instance->data->GetNavMeshTiles().size())
        return;
    const uint8_t* blob = instance->data->GetNavMeshTiles()[uint32_t(index)].m_MeshData.data();
    NavMeshPolyRef& ref = TileRefAt(*instance, uint32_t(index));
    const NavMeshTile* loaded = ref != 0 ? m_NavMesh->GetTileByRef(ref) : nullptr;
    // A tile whose memory is the asset's own blob is the uncarved source already, so neither a
    // reload nor a notification is needed. A carved tile has a blob of its own and is exchanged
    // below.
    if (loaded != nullptr && loaded->data == blob)
        return;
    if (ref != 0)
        m_NavMesh->RemoveTile(ref, handle, nullptr, nullptr);
    ref = LoadDataTile(*instance, uint32_t(index));
    if (ref != 0)
        NotifyNavMeshAdded();
}

void NavMeshManager::ReplaceInstanceTile(int32_t handle, int32_t index, uint8_t* blob, int32_t size)
{
    LoadedNavMeshData* instance = FindInstance(handle);
    NavMeshPolyRef ref = 0;
    // This method takes the blob in every case. On success the mesh owns it through the flag; with
    // an unknown handle, a negative index or a refused tile it is freed here, so the caller must
    // not touch it again.
    if (instance == nullptr || index < 0 ||
        NavMeshStatusFailed(m_NavMesh->AddTile(blob, size, kNavMeshTileOwnsData, handle, &ref)))
    {
        ORVEX_FREE(kMemAI, blob);
        ref = 0;
    }
    if (instance == nullptr || index < 0)
        return;
    // The entry is overwritten without removing a tile it may name. The caller removes the old
    // tile first, as ApplyCarveResults does.
    TileRefAt(*instance, uint32_t(index)) = ref;
    if (ref != 0)
        NotifyNavMeshAdded();
}

void NavMeshManager::UpdateInstanceTiles(int32_t handle, const NavMeshBuildSettings& settings,
                                         const dynamic_array<int32_t>& changed)
{
    LoadedNavMeshData* instance = FindInstance(handle);
    if (instance == nullptr)
        return;
    ApplyCarveResultsBeforeTileChange();
    // Validity marks match the tile list by index, so they are rebuilt for the list as it is now.
    ValidateDataTiles(*instance);
    // References follow their blobs; those whose blob went are removed.
    dynamic_array<NavMeshPolyRef> old(instance->tileRefs);
    const dynamic_array<NavMeshTileData>& tiles = instance->data->GetNavMeshTiles();
    instance->tileRefs.clear();
    instance->tileRefs.resize_initialized(tiles.size());
    // A tile that only changed position is recognised by its blob address and keeps its place in
    // the mesh. If A, B, C became A, C, X, the references of A and C move to entries 0 and 1, B's
    // stays in the old list and is removed below, and X at index 2 is loaded if it is listed as
    // changed. Zeroing a matched reference marks it as taken.
    for (uint32_t i = 0; i < tiles.size(); ++i)
        for (NavMeshPolyRef& ref : old)
        {
            const NavMeshTile* tile = ref != 0 ? m_NavMesh->GetTileByRef(ref) : nullptr;
            if (tile != nullptr && !tiles[i].m_MeshData.empty() && tile->data == tiles[i].m_MeshData.data())
            {
                instance->tileRefs[i] = ref;
                ref = 0;
                break;
            }
        }
    for (NavMeshPolyRef ref : old)
        if (ref != 0)
            m_NavMesh->RemoveTile(ref, handle, nullptr, nullptr);
    for (int32_t index : changed)
    {
        if (index < 0 || uint32_t(index) >= tiles.size())
            continue;
        NavMeshPolyRef& ref = instance->tileRefs[uint32_t(index)];
        const NavMeshTile* tile = ref != 0 ? m_NavMesh->GetTileByRef(ref) : nullptr;
        if (tile != nullptr && tile->data != tiles[uint32_t(index)].m_MeshData.data())
        {
            m_NavMesh->RemoveTile(ref, handle, nullptr, nullptr);
            ref = 0;
        }
        // A tile that kept its reference is not loaded a second time, even when it is listed as
        // changed.
        if (ref == 0)
            ref = LoadDataTile(*instance, uint32_t(index));
    }
    // The settings are stored before carving, which reads the agent's radius and height from the
    // surface to size the tile boxes.
    m_NavMesh->SetSurfaceSettings(handle, settings);
    RecarveAndNotify(handle);
}

void NavMeshManager::ValidateDataTiles(LoadedNavMeshData& instance) const
{
    const dynamic_array<NavMeshTileData>& tiles = instance.data->GetNavMeshTiles();
    instance.tileValid.resize_initialized(tiles.size());
    for (uint32_t i = 0; i < tiles.size(); ++i)
    {
        NavMeshTile view;
        const dynamic_array<uint8_t>& blob = tiles[i].m_MeshData;
        // Setting up a throwaway view runs the format checks without adding the tile to the mesh.
        instance.tileValid[i] = !blob.empty() && InitTileViewFromData(view, blob.data(), int32_t(blob.size())) ? 1 : 0;
    }
}

void NavMeshManager::GetLoadedTileBounds(dynamic_array<LoadedTileBounds>& out) const
{
    out.clear();
    if (m_NavMesh == nullptr)
        return;
    for (const LoadedNavMeshData& instance : m_Instances)
    {
        const dynamic_array<NavMeshTileData>& tiles = instance.data->GetNavMeshTiles();
        for (uint32_t i = 0; i < tiles.size() && i < instance.tileValid.size(); ++i)
        {
            // Only a blob that passed the checks may be read through a header pointer. Bounds come
            // from the source blob, not from the mesh, so a tile that carving took out entirely is
            // still listed and can come back.
            if (instance.tileValid[i] == 0)
                continue;
            const NavMeshDataHeader& h = *reinterpret_cast<const NavMeshDataHeader*>(tiles[i].m_MeshData.data());
            out.push_back(LoadedTileBounds{Vector3f(h.bmin[0], h.bmin[1], h.bmin[2]),
                                           Vector3f(h.bmax[0], h.bmax[1], h.bmax[2]), instance.handle, int32_t(i)});
        }
    }
}

// Run-time links.

Vector3f NavMeshManager::GetLinkConnectExtents(int32_t agentTypeID) const
{
    // The height here is the agent's climb, while GetQueryExtents uses its full height: a link end
    // connects only to ground within one step.
    const NavMeshBuildSettings* settings = AgentTypeSettings(agentTypeID);
    return settings != nullptr ? Vector3f(settings->agentRadius, settings->agentClimb, settings->agentRadius)
                               : m_DefaultLinkExtents;
}

bool NavMeshManager::GrowLinkSlots()
{
    const int32_t old = m_LinkSlotCapacity;
    // Capacity goes 0, 4, 8 and so on. The members change only after the allocation succeeded, so
    // a failed one leaves the old slots in use.
    const int32_t capacity = old == 0 ? 4 : old * 2;
    RuntimeLinkSlot* slots = static_cast<RuntimeLinkSlot*>(
        ORVEX_REALLOC_NULL(kMemAI, m_LinkSlots, sizeof(RuntimeLinkSlot) * size_t(capacity)));
    if (slots == nullptr)
        return false;
    // New slots form a chain. Growing from 4 to 8 links 4 to 5, 5 to 6 and 6 to 7, and 7 ends it
    // with -1. The head can simply be replaced, as growth happens only when the free list is
    // empty.
    for (int32_t i = old; i < capacity; ++i)
        slots[i] = RuntimeLinkSlot{1, i + 1 < capacity ? i + 1 : -1, 0};
    m_LinkSlots = slots;
    m_LinkSlotCapacity = capacity;
    m_LinkSlotFreeHead = old;
    return true;
}

int32_t NavMeshManager::AddLink(const RuntimeLinkDescription& link, const Vector3f& position,
                                const Quaternionf& rotation)
{
    AssertMainThread();
    if (m_NavMesh == nullptr)
        InitializeNavMesh();
    // A link of area 1 is refused with handle 0, before a slot is taken.
    if (link.area == 1)
        return 0;
    if (m_LinkSlotFreeHead < 0 && !GrowLinkSlots())
    {
        ORVEX_ERROR("Failed to allocate NavMeshLink. Exceeding maximum count of %d", kMaxLinkSlots);
        return 0;
    }
    const int32_t index = m_LinkSlotFreeHead;
    // The index shares the handle with the salt, so it is bounded before the slot leaves the free
    // list.
    if (index > kMaxLinkSlots)
    {
        ORVEX_ERROR("Failed to allocate NavMeshLink. Exceeding maximum count of %d", kMaxLinkSlots);
        return 0;
    }
    RuntimeLinkSlot& slot = m_LinkSlots[index];
    m_LinkSlotFreeHead = slot.nextFree;
    // The mark differs from -1, the end of the free list, so a used slot and the last free one
    // cannot be confused.
    slot.nextFree = kSlotInUse;
    slot.linkRef = 0;
    // Without a mesh the caller still gets a handle, whose link reference is 0.
    if (m_NavMesh != nullptr)
    {
        OffMeshLinkParams params;
        params.startPoint = position + Rotate(rotation, link.startPosition);
        params.endPoint = position + Rotate(rotation, link.endPosition);
        params.up = Rotate(rotation, Vector3f(0.0f, 1.0f, 0.0f));
        params.width = link.width;
        params.costOverride = link.costModifier;
        params.bidirectional = link.bidirectional != 0 ? 1 : 0;
        params.flags = 1u << (uint32_t(link.area) & 31);
        params.area = uint8_t(link.area);
        params.linkType = 0;
        params.agentTypeID = link.agentTypeID;
        const Vector3f extents = GetLinkConnectExtents(link.agentTypeID);
        slot.linkRef = m_NavMesh->AddOffMeshLink(params, extents.x, extents.y);
    }
    // Index 3 with salt 1 gives 0x00010003, or 65539. Salts start at 1, so no handle is 0. A salt
    // above 0x7FFF makes the handle negative, which is why handles are tested against 0 and not
    // for being positive.
    return int32_t(uint32_t(index) | (slot.salt << 16));
}

bool NavMeshManager::IsValidLinkHandle(int32_t handle) const
{
    const uint32_t index = uint32_t(handle) & 0xFFFF;
    // The salt exposes handles of earlier users of the slot, and the in-use mark those of a slot
    // that is free now.
    return handle != 0 && int32_t(index) < m_LinkSlotCapacity && (uint32_t(handle) >> 16) == m_LinkSlots[index].salt &&
           m_LinkSlots[index].nextFree == kSlotInUse;
}

void NavMeshManager::RemoveLink(int32_t handle)
{
    AssertMainThread();
    if (!IsValidLinkHandle(handle) || m_NavMesh == nullptr)
        return;
    const uint32_t index = uint32_t(handle) & 0xFFFF;
    RuntimeLinkSlot& slot = m_LinkSlots[index];
    if (slot.linkRef != 0)
        m_NavMesh->RemoveOffMeshLink(slot.linkRef);
    // 16 bits of salt, never 0.
    slot.salt = (slot.salt + 1) & 0xFFFF;
    if (slot.salt == 0)
        slot.salt = 1;
    slot.linkRef = 0;
    // The slot goes to the head of the free list and is handed out next. With its raised salt, the
    // old handle 65539 no longer fits: slot 3 now answers to 0x00020003.
    slot.nextFree = m_LinkSlotFreeHead;
    m_LinkSlotFreeHead = int32_t(index);
    CleanupIfUnused();
}

int32_t NavMeshManager::GetLinkOwner(int32_t handle) const
{
    if (!IsValidLinkHandle(handle) || m_NavMesh == nullptr)
        return 0;
    void* owner = nullptr;
    m_NavMesh->GetOffMeshLinkOwner(m_LinkSlots[uint32_t(handle) & 0xFFFF].linkRef, &owner);
    return OwnerOf(owner);
}

bool NavMeshManager::SetLinkOwner(int32_t handle, int32_t owner)
{
    if (!IsValidLinkHandle(handle) || m_NavMesh == nullptr)
        return false;
    m_NavMesh->SetOffMeshLinkOwner(m_LinkSlots[uint32_t(handle) & 0xFFFF].linkRef, OwnerPointer(owner));
    return true;
}

// Scene records.

void NavMeshManager::AddSceneNavMeshData(int32_t scene, NavMeshData* data)
{
    if (data == nullptr)
        return;
    // Scenes that bring the same data share one instance, so its tiles are loaded once; each scene
    // still gets its own record.
    for (const SceneNavMeshRecord& record : m_SceneRecords)
        if (record.data == data && record.handle != 0 && IsValidNavMeshDataHandle(record.handle))
        {
            m_SceneRecords.push_back(SceneNavMeshRecord{data, scene, record.handle});
            return;
        }
    const int32_t handle = AddNavMeshDataTransformed(data, data->GetPosition(), data->GetRotation());
    // The record is kept even when loading failed and the handle is 0. The search above ignores
    // such records, so another scene with the same data tries again.
    m_SceneRecords.push_back(SceneNavMeshRecord{data, scene, handle});
}

void NavMeshManager::RemoveSceneNavMeshData(int32_t scene)
{
    // Every record of the scene: after a merge a scene holds several.
    dynamic_array<int32_t> handles(kMemTempAlloc);
    for (uint32_t i = 0; i < m_SceneRecords.size();)
    {
        if (m_SceneRecords[i].scene != scene)
        {
            ++i;
            continue;
        }
        handles.push_back(m_SceneRecords[i].handle);
        // The last record fills the gap, so i stays where it is and the moved record is examined
        // next.
        m_SceneRecords[i] = m_SceneRecords.back();
        m_SceneRecords.pop_back();
    }
    for (int32_t handle : handles)
    {
        bool shared = false;
        // The records of this scene are already gone, so a match means another scene still uses
        // the instance. A handle that was collected twice does no harm, as its second removal
        // finds no instance.
        for (const SceneNavMeshRecord& record : m_SceneRecords)
            shared = shared || record.handle == handle;
        if (!shared)
            RemoveNavMeshData(handle);
    }
}

void NavMeshManager::MergeSceneNavMeshData(int32_t source, int32_t destination)
{
    for (SceneNavMeshRecord& record : m_SceneRecords)
        if (record.scene == source)
            record.scene = destination;
}

// Queries.

Vector3f NavMeshManager::GetQueryExtents(int32_t agentTypeID) const
{
    const NavMeshBuildSettings* settings = AgentTypeSettings(agentTypeID);
    // Callers without known settings get the sizes of the data loaded last.
    return settings != nullptr ? Vector3f(settings->agentRadius, settings->agentHeight, settings->agentRadius)
                               : m_DefaultQueryExtents;
}

bool NavMeshManager::SamplePosition(NavMeshQueryHit& hit, const Vector3f& source, const NavQueryFilter& filter,
                                    float maxDistance)
{
    AssertMainThread();
    hit = NavMeshQueryHit::Miss();
    if (m_Query == nullptr)
        return false;
    NavMeshPolyRef ref = 0;
    Vector3f nearest;
    m_Query->FindNearestPolygon(source, Vector3f(maxDistance, maxDistance, maxDistance), filter, &ref, &nearest);
    if (ref == 0)
        return false;
    // The search covers a box, which reaches farther at its corners than maxDistance. With a limit
    // of 1, a point offset by 0.9 in x and z is inside the box but about 1.27 away, and is turned
    // down here. The negated comparison also rejects NaN.
    const float distance = Magnitude(nearest - source);
    if (!(distance <= maxDistance))
        return false;
    // The exact height is applied after measuring, so the distance refers to the polygon surface
    // and not to the corrected point.
    m_HeightQuery->GetHeight(nearest);
    hit = NavMeshQueryHit{nearest, Vector3f(0.0f, 0.0f, 0.0f), distance, int32_t(m_NavMesh->GetRefFlags(ref)), 1};
    return true;
}

bool NavMeshManager::NearestForQuery(const Vector3f& source, const NavQueryFilter& filter, NavMeshPolyRef& ref,
                                     Vector3f& nearest) const
{
    AssertMainThread();
    if (m_Query == nullptr)
        return false;
    // The search box has the size of the agent, so a source farther from the mesh than that finds
    // nothing, and the queries built on this return a miss.
    m_Query->FindNearestPolygon(source, GetQueryExtents(filter.agentTypeID), filter, &ref, &nearest);
    return ref != 0;
}

bool NavMeshManager::Raycast(NavMeshQueryHit& hit, const Vector3f& source, const Vector3f& target,
                             const NavQueryFilter& filter)
{
    hit = NavMeshQueryHit::Miss();
    NavMeshPolyRef ref = 0;
    Vector3f nearest;
    if (!NearestForQuery(source, filter, ref, nearest))
        return false;
    NavMeshRaycastHit cast = {};
    if (NavMeshStatusFailed(m_Query->SurfaceRaycast(ref, nearest, target, filter, &cast, nullptr, nullptr, 0)))
        return false;
    const float t = cast.t;
    // The ray starts at the nearest mesh point, not at the source; t = 0.25 lies a quarter of the
    // way from there to the target. The point is then laid on the last polygon reached, and the
    // distance is taken from the original source.
    Vector3f position = target * t + nearest * (1.0f - t);
    Vector3f projected = position;
    m_Query->ProjectOntoSurface(projected, cast.lastPolyRef, position);
    m_HeightQuery->GetHeight(projected);
    hit.position = projected;
    hit.normal = cast.normal;
    hit.distance = Magnitude(projected - source);
    hit.mask = cast.stopRef != 0 ? int32_t(m_NavMesh->GetRefFlags(cast.stopRef)) : 0;
    // A ray that gets all the way returns false, yet the result holds its end point; only a t
    // below 1 counts as a hit.
    hit.hit = t < 1.0f ? 1 : 0;
    return t < 1.0f;
}

bool NavMeshManager::FindClosestEdge(NavMeshQueryHit& hit, const Vector3f& source, const NavQueryFilter& filter)
{
    hit = NavMeshQueryHit::Miss();
    NavMeshPolyRef ref = 0;
    Vector3f nearest;
    if (!NearestForQuery(source, filter, ref, nearest))
        return false;
    // Results go into a local first, so a failed search leaves the caller with a clean miss
    // instead of partly written values.
    NavMeshQueryHit found = NavMeshQueryHit::Miss();
    uint32_t flags = 0;
    if (NavMeshStatusFailed(
            m_Query->FindNearestWall(ref, nearest, filter, &found.distance, &found.position, &found.normal, &flags)))
        return false;
    found.mask = int32_t(flags);
    found.hit = 1;
    hit = found;
    return true;
}

int NavMeshManager::CalculatePath(NavMeshPath& path, const Vector3f& source, const Vector3f& target,
                                  const NavQueryFilter& filter)
{
    AssertMainThread();
    // This return and the one for a missing polygon leave the path object untouched; later
    // failures mark it invalid instead.
    if (m_Query == nullptr || !IsFinite(source) || !IsFinite(target))
        return 0;
    const Vector3f extents = GetQueryExtents(filter.agentTypeID);
    NavMeshPolyRef targetRef = 0, sourceRef = 0;
    Vector3f targetPoint, sourcePoint;
    m_Query->FindNearestPolygon(target, extents, filter, &targetRef, &targetPoint);
    m_Query->FindNearestPolygon(source, extents, filter, &sourceRef, &sourcePoint);
    if (targetRef == 0 || sourceRef == 0)
        return 0;
    int count = 0;
    NavMeshStatus status = m_Query->InitPathSearch(sourceRef, targetRef, sourcePoint, targetPoint, &filter);
    if (!NavMeshStatusFailed(status))
    {
        int iterations = 0;
        // The whole search runs in this call, up to 65535 iterations. One that has not succeeded
        // by then yields no polygons and the path becomes invalid.
        status = m_Query->UpdatePathSearch(65535, &iterations);
        if (NavMeshStatusSucceeded(status))
        {
            int length = 0;
            status = m_Query->FinalizePathSearch(&length);
            // Rounded up to a multiple of 32, so 33 polygons reserve 64.
            const uint32_t reserved = (uint32_t(length) + 31u) & ~31u;
            path.polygons.reserve(reserved);
            if (NavMeshStatusSucceeded(status))
            {
                path.polygons.resize_uninitialized(path.polygons.capacity());
                status = m_Query->GetPathSearchResult(path.polygons.data(), &count, int(path.polygons.capacity()));
                if (NavMeshStatusFailed(status))
                    count = 0;
            }
        }
    }
    // Remembers the state of the mesh the polygons belong to, so that later changes can be
    // noticed.
    path.changeStamp = m_NavMesh->GetChangeCounter();
    path.polygons.resize_uninitialized(uint32_t(count));
    path.sourcePoint = sourcePoint;
    path.targetPoint = targetPoint;
    if (NavMeshStatusFailed(status) || count == 0)
    {
        path.status = NavMeshPath::kInvalid;
        return 0;
    }
    if (status & kNavMeshPartialResult)
    {
        Vector3f closest;
        // The last polygon of a partial path does not reach the target, so the path's end moves to
        // the point of that polygon nearest to it.
        if (NavMeshStatusFailed(m_Query->NearestSurfacePoint(path.polygons[uint32_t(count - 1)], target, closest)))
        {
            path.status = NavMeshPath::kInvalid;
            return 0;
        }
        path.targetPoint = closest;
        path.status = NavMeshPath::kPartial;
        return count;
    }
    path.status = NavMeshPath::kComplete;
    return count;
}

int NavMeshPath::CalculateCorners(Vector3f* corners, int maxCorners) const
{
    NavMeshManager* manager = GetNavMeshManager();
    // A corner list needs room for at least a start and an end, so a smaller buffer gets nothing.
    if (manager == nullptr || manager->GetQuery() == nullptr || corners == nullptr || maxCorners < 2 ||
        polygons.empty())
        return 0;
    uint8_t flagsOnStack[kCornerBuffer];
    NavMeshPolyRef refsOnStack[kCornerBuffer];
    dynamic_array<uint8_t> flags(kMemTempAlloc);
    dynamic_array<NavMeshPolyRef> refs(kMemTempAlloc);
    uint8_t* cornerFlags = flagsOnStack;
    NavMeshPolyRef* cornerRefs = refsOnStack;
    // The flags and references are needed for the call only and are dropped afterwards, so small
    // requests avoid an allocation.
    if (maxCorners > kCornerBuffer)
    {
        flags.resize_uninitialized(uint32_t(maxCorners));
        refs.resize_uninitialized(uint32_t(maxCorners));
        cornerFlags = flags.data();
        cornerRefs = refs.data();
    }
    int count = 0;
    const NavMeshStatus status =
        manager->GetQuery()->FindPathCorners(sourcePoint, targetPoint, polygons.data(), int(polygons.size()), corners,
                                             cornerFlags, cornerRefs, &count, maxCorners);
    return NavMeshStatusFailed(status) ? 0 : count;
}

void NavMeshManager::Triangulate(dynamic_array<Vector3f>& vertices, dynamic_array<int32_t>& indices,
                                 dynamic_array<int32_t>& areas) const
{
    vertices.clear();
    indices.clear();
    areas.clear();
    if (m_NavMesh == nullptr)
        return;
    for (int t = 0; t < m_NavMesh->GetTileCapacity(); ++t)
    {
        const NavMeshTile* tile = m_NavMesh->GetTile(t);
        if (tile->header == nullptr)
            continue;
        const NavMeshPolyRef base = m_NavMesh->GetTileRef(tile);
        for (int p = 0; p < tile->header->polyCount; ++p)
        {
            const NavMeshPoly& poly = tile->polys[p];
            const int n = std::min<int>(poly.vertexCount, kNavMeshVertsPerPoly);
            // Fewer than three corners enclose no area and give no triangle.
            if (n <= 2)
                continue;
            // Per polygon: polygons never share output vertices.
            int32_t output[kNavMeshVertsPerPoly];
            for (int v = 0; v < n; ++v)
            {
                output[v] = -1;
                // A vertex that occurs twice in the same polygon reuses the output made for its
                // first occurrence.
                for (int earlier = 0; earlier < v && output[v] < 0; ++earlier)
                    if (poly.verts[earlier] == poly.verts[v])
                        output[v] = output[earlier];
                if (output[v] >= 0)
                    continue;
                const Vector3f world = NavMeshTile::LocalToWorld(tile, tile->verts[poly.verts[v]]);
                Vector3f placed = world;
                // The polygon number is combined with the tile's base reference, so the corner is
                // placed on the surface of its own polygon.
                m_Query->ProjectOntoSurface(placed, base | NavMeshPolyRef(p), world);
                output[v] = int32_t(vertices.size());
                vertices.push_back(placed);
            }
            // A fan around the first corner: five corners give the triangles 0-1-2, 0-2-3 and
            // 0-3-4. One area is added per triangle, so areas has a third of the length of
            // indices.
            for (int k = 2; k < n; ++k)
            {
                indices.push_back(output[0]);
                indices.push_back(output[k - 1]);
                indices.push_back(output[k]);
                areas.push_back(poly.area);
            }
        }
    }
}

void NavMeshManager::SetAvoidancePredictionTime(float seconds)
{
    // Written as a test for greater than zero, so NaN becomes 0 just as negative values do.
    m_AvoidancePredictionTime = seconds > 0.0f ? seconds : 0.0f;
    if (m_Crowd != nullptr)
        m_Crowd->SetAvoidancePredictionTime(m_AvoidancePredictionTime);
}

void NavMeshManager::SetPathfindingIterationsPerFrame(int32_t iterations)
{
    // Zero and negative budgets both become 0.
    m_PathfindingIterationsPerFrame = iterations > 0 ? iterations : 0;
    if (m_Crowd != nullptr)
        m_Crowd->SetPathfindingIterationsPerFrame(m_PathfindingIterationsPerFrame);
}

NavMeshManager* GetNavMeshManager()
{
    return s_Manager;
}

NavMeshManager* CreateNavMeshManager()
{
    // Repeated calls return the same manager, so the process has one at most.
    if (s_Manager == nullptr)
        s_Manager = ORVEX_NEW(NavMeshManager, kMemAI);
    return s_Manager;
}

void DestroyNavMeshManager()
{
    if (s_Manager != nullptr)
        ORVEX_DELETE(s_Manager, kMemAI);
    // Cleared so that GetNavMeshManager answers null from now on, which callers such as
    // NavMeshData test for, and so that a new manager can be created.
    s_Manager = nullptr;
}
