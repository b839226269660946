#pragma once

// The navigation runtime, one per process, reached through
// GetNavMeshManager (null until the scene navigation settings class creates
// it, NavMeshSettings.h). It owns the tile set with its query and height
// query (created lazily, all three or none), the crowd and the carving
// system (created with the first navmesh, kept until the manager goes), the
// loaded navigation data instances (each a surface of the tile set, named
// by the surface identifier), the run-time off-mesh links (salted 32-bit
// handles: slot index in the low 16 bits, salt in the high ones, at most
// 65535 slots) and the record of which scene brought which data.
//
// The navmesh is created by the first data instance or run-time link and
// torn down when the last instance and off-mesh link is gone; tearing down
// erases every instance record and puts the avoidance prediction time and
// path-search budget back to 2 and 100. Obstacle components register here;
// each frame's obstacle pass hands every one to the carving system (carving
// on and standing still) or to the crowd. The active NavMeshAgent components
// are listed here too; the registry of link components comes with them.
//
// A tile load that fails part-way removes the tiles it added and the
// surface again, so no tile points into a data asset that nothing will
// remove. A scene shares the instance of an earlier scene's data only while
// that instance is loaded, and unloading a scene removes all its records.
//
// The script queries answer a fixed miss without a navmesh. The manager's
// one query object is not re-entrant: every entry point runs on the main
// thread.
//
// Threading: main thread. Ownership: the manager owns its runtime; the data
// assets own the blobs the instances point into and stay alive while
// instanced (a data's destruction removes its instances first).

#include <cstdint>

#include "Runtime/AI/NavMesh/NavMeshQuery.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Utilities/DynamicArray.h"

class Component;
class NavMeshAgent;
class NavMeshData;
class NavMeshObstacle;
class OffMeshLink;
struct NavMeshTileData;
struct UnusedAssetRootMarker;

namespace orvex
{
class CrowdManager;
class HeightMeshQuery;
class NavMeshBuilderQueue;
class NavMeshCarving;
} // namespace orvex

// The result of position sampling, surface raycasts and nearest-edge
// queries (36 bytes, as scripts see it).
struct NavMeshQueryHit
{
    Vector3f position;
    Vector3f normal;
    float distance;
    int32_t mask;
    int32_t hit;

    // +infinity position and distance, zero normal, mask and hit.
    static NavMeshQueryHit Miss();
};
static_assert(sizeof(NavMeshQueryHit) == 36, "a query hit is 36 bytes");

// A run-time off-mesh link as a script describes it (44 bytes).
struct RuntimeLinkDescription
{
    Vector3f startPosition;
    Vector3f endPosition;
    float costModifier;
    int32_t bidirectional;
    float width;
    int32_t area;
    int32_t agentTypeID;
};
static_assert(sizeof(RuntimeLinkDescription) == 44, "a link description is 44 bytes");

// The native side of a script's path: the polygons of the last calculation
// and its end points on the navmesh.
struct NavMeshPath
{
    enum Status : int32_t
    {
        kComplete = 0,
        kPartial = 1,
        kInvalid = 2,
    };
    NavMeshPath() : polygons(kMemDynamicArray) {}
    uint32_t changeStamp = 0;
    int32_t status = kInvalid;
    dynamic_array<orvex::NavMeshPolyRef> polygons;
    Vector3f sourcePoint = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f targetPoint = Vector3f(0.0f, 0.0f, 0.0f);

    // At most `maxCorners` corners of the path into `corners`; 0 without a
    // navmesh, polygons, room for two corners or on failure.
    int CalculateCorners(Vector3f* corners, int maxCorners) const;
};

class NavMeshManager
{
public:
    static constexpr int kMaxLinkSlots = 65535;
    static constexpr int kQueryNodes = 4096;

    NavMeshManager();
    ~NavMeshManager();
    NavMeshManager(const NavMeshManager&) = delete;
    NavMeshManager& operator=(const NavMeshManager&) = delete;

    // Lifecycle.
    void InitializeNavMesh();
    void CleanupNavMesh();
    void CleanupIfUnused();
    const orvex::NavMesh* GetNavMesh() const { return m_NavMesh; }
    orvex::NavMeshQuery* GetQuery() const { return m_Query; }
    orvex::HeightMeshQuery* GetHeightMeshQuery() const { return m_HeightQuery; }
    orvex::CrowdManager* GetCrowdManager() const { return m_Crowd; }
    orvex::NavMeshCarving* GetCarving() const { return m_Carving; }
    // A failure injected into the next creation step (for tests): 0 none,
    // 1 the navmesh, 2 the query, 3 the height query, 4 the crowd.
    void SetCreationFailureForTest(int step) { m_FailStep = step; }

    // The run-time builder's background updates (Builder/
    // RuntimeNavMeshBuilder.h), made on first use and destroyed first.
    orvex::NavMeshBuilderQueue& GetNavMeshBuilderQueue();
    orvex::NavMeshBuilderQueue* GetNavMeshBuilderQueueIfCreated() const { return m_BuilderQueue; }

    // The frame's two phases: the pre-update (the managed callback, then,
    // with a navmesh, the carving results, the link components and the
    // crowd, the crowd skipped for a delta time of 0; last, with or without
    // a navmesh, the builder's finished updates are committed) and the
    // obstacle pass (movement states, then each obstacle becomes a carve
    // record or a crowd obstacle), after which
    // the obstacle hook prepares and schedules the carve batch.
    void Update(float deltaTime);
    void UpdateObstacles();

    // Obstacle components: the index is the entry's position (-1 when not
    // registered); registering makes the navmesh when there is none.
    void RegisterObstacle(NavMeshObstacle& obstacle, int32_t& index);
    void UnregisterObstacle(int32_t& index);
    int GetObstacleCount() const { return int(m_Obstacles.size()); }
    // The carve record handle (-1 for none) and crowd obstacle (0 for none)
    // of an entry.
    int32_t GetObstacleCarveHandle(int32_t index) const { return m_Obstacles[uint32_t(index)].carveHandle; }
    uint64_t GetObstacleCrowdHandle(int32_t index) const { return m_Obstacles[uint32_t(index)].crowdHandle; }
    // Applies a carve batch in flight: every change of a data's tile list
    // calls it first, so no job reads a tile list being changed.
    void ApplyCarveResultsBeforeTileChange();
    // The agents (NavMeshManagerAgents.cpp): the list of active agent
    // components (index in/out, -1 when not listed), the frame's crowd step
    // with the write-back of their poses in jobs, and their crowd agents
    // made again after navigation data was added or dropped before the
    // navmesh goes.
    void RegisterAgent(NavMeshAgent& agent, int32_t& index);
    void UnregisterAgent(int32_t& index);
    void UpdateAgents(float deltaTime);
    void RecreateAgentsAndLinks();
    void DetachAgentsAndLinks();
    int GetRegisteredAgentCount() const { return int(m_Agents.size()); }
    NavMeshAgent* GetRegisteredAgent(int index) const { return m_Agents[uint32_t(index)]; }

    // Link components (NavMeshManagerAgents.cpp): the list (index in/out,
    // -1 when not listed; listing makes the navmesh when there is none), the
    // frame's refresh (while playing only the links that need it, else
    // every one), and the navmesh links they register: width 0, cost -1,
    // polygon flags 1 << area, type 0, connected with the agent type's
    // radius and climb; 0 without a navmesh or when it refuses.
    void RegisterOffMeshLink(OffMeshLink& link, int32_t& index);
    void UnregisterOffMeshLink(int32_t& index);
    void UpdateOffMeshLinks();
    int GetRegisteredLinkCount() const { return int(m_LinkComponents.size()); }
    OffMeshLink* GetRegisteredLink(int index) const { return m_LinkComponents[uint32_t(index)]; }
    orvex::NavMeshPolyRef AddOffMeshLink(const Vector3f& start, const Vector3f& end, int32_t owner, bool bidirectional,
                                         uint8_t area, int32_t agentTypeID);
    void RemoveOffMeshLink(orvex::NavMeshPolyRef ref);
    // A negative cost is stored as -1.
    void SetLinkCostOverride(orvex::NavMeshPolyRef ref, float cost);
    // On: flags 1 << area when they are 0; off: flags 0.
    void SetLinkActivated(orvex::NavMeshPolyRef ref, bool activated);
    bool GetOffMeshLinkEndPoints(orvex::NavMeshPolyRef ref, Vector3f& start, Vector3f& end) const;
    bool IsOffMeshLinkOccupied(orvex::NavMeshPolyRef ref) const;
    // The agent type's radius and climb; an unknown type other than -1 logs
    // "NavMeshBuildSettings for agent type ID: %d wasn't found" and gives
    // the defaults.
    void GetAgentTypeRadiusAndClimb(int32_t agentTypeID, float& radius, float& climb) const;
    // The owner of a link, or of the data that holds a polygon.
    int32_t GetReferenceOwner(orvex::NavMeshPolyRef ref) const { return GetOwnerOfReference(ref); }

    // Navigation data instances.
    int32_t AddNavMeshData(NavMeshData* data);
    int32_t AddNavMeshDataTransformed(NavMeshData* data, const Vector3f& position, const Quaternionf& rotation);
    int32_t LoadTiles(NavMeshData* data, const Vector3f& position, const Quaternionf& rotation);
    void RemoveNavMeshData(int32_t handle);
    void RemoveAllInstancesOf(const NavMeshData* data);
    bool IsValidNavMeshDataHandle(int32_t handle) const;
    bool SetNavMeshDataOwner(int32_t handle, int32_t owner);
    int32_t GetNavMeshDataOwner(int32_t handle) const;
    int32_t GetOwnerOfReference(orvex::NavMeshPolyRef ref) const;
    int GetInstanceCount() const { return int(m_Instances.size()); }
    void MarkInstancedDataReachable(const UnusedAssetRootMarker& marker) const;

    // Tile replacement, for the run-time builder and the carving: tiles of
    // an instance are addressed by the index of their record in the data
    // (an instance keeps one reference per record, 0 where none is loaded).
    // Unknown handles and indices do nothing (null, false).
    void GetInstanceHandlesOf(const NavMeshData* data, dynamic_array<int32_t>& handles) const;
    const NavMeshTileData* GetInstanceTileData(int32_t handle, int32_t index) const;
    const orvex::NavMeshBuildSettings* GetInstanceBuildSettings(int32_t handle) const;
    void RemoveInstanceTile(int32_t handle, int32_t index);
    void RemoveInstanceTiles(int32_t handle, const dynamic_array<int32_t>& indices);
    // Puts the data's own blob back at the index.
    void RestoreInstanceTile(int32_t handle, int32_t index);
    // Loads a blob (allocated under the AI label) that the tile set then
    // owns; a refused blob is freed at once. The caller removed the
    // previous tile.
    void ReplaceInstanceTile(int32_t handle, int32_t index, uint8_t* blob, int32_t size);
    // After the data's tile list changed: references follow their blobs to
    // their new indices, the others go; the changed indices load the data's
    // blobs; the surface takes the new settings.
    void UpdateInstanceTiles(int32_t handle, const orvex::NavMeshBuildSettings& settings,
                             const dynamic_array<int32_t>& changed);
    struct LoadedTileBounds
    {
        Vector3f min;
        Vector3f max;
        int32_t handle;
        int32_t tileIndex;
    };
    // One entry per valid, non-empty tile of every instance's data, loaded
    // or carved away, bounds as the data's blob header stores them.
    void GetLoadedTileBounds(dynamic_array<LoadedTileBounds>& out) const;

    // Run-time links.
    int32_t AddLink(const RuntimeLinkDescription& link, const Vector3f& position, const Quaternionf& rotation);
    void RemoveLink(int32_t handle);
    bool IsValidLinkHandle(int32_t handle) const;
    int32_t GetLinkOwner(int32_t handle) const;
    bool SetLinkOwner(int32_t handle, int32_t owner);
    // (radius, climb, radius) of the agent type, else the defaults.
    Vector3f GetLinkConnectExtents(int32_t agentTypeID) const;

    // Scene records.
    void AddSceneNavMeshData(int32_t scene, NavMeshData* data);
    void RemoveSceneNavMeshData(int32_t scene);
    void MergeSceneNavMeshData(int32_t source, int32_t destination);
    int GetSceneRecordCount() const { return int(m_SceneRecords.size()); }

    // Queries.
    Vector3f GetQueryExtents(int32_t agentTypeID) const;
    bool SamplePosition(NavMeshQueryHit& hit, const Vector3f& source, const orvex::NavQueryFilter& filter,
                        float maxDistance);
    bool Raycast(NavMeshQueryHit& hit, const Vector3f& source, const Vector3f& target,
                 const orvex::NavQueryFilter& filter);
    bool FindClosestEdge(NavMeshQueryHit& hit, const Vector3f& source, const orvex::NavQueryFilter& filter);
    int CalculatePath(NavMeshPath& path, const Vector3f& source, const Vector3f& target,
                      const orvex::NavQueryFilter& filter);
    void Triangulate(dynamic_array<Vector3f>& vertices, dynamic_array<int32_t>& indices,
                     dynamic_array<int32_t>& areas) const;

    void SetAvoidancePredictionTime(float seconds);
    float GetAvoidancePredictionTime() const { return m_AvoidancePredictionTime; }
    void SetPathfindingIterationsPerFrame(int32_t iterations);
    int32_t GetPathfindingIterationsPerFrame() const { return m_PathfindingIterationsPerFrame; }

private:
    // Warns when the game object of a component being registered now has
    // both its agent and its obstacle listed.
    static void WarnIfAgentAndObstacleActive(const Component& registering);

    struct LoadedNavMeshData
    {
        int32_t handle;
        NavMeshData* data;
        dynamic_array<orvex::NavMeshPolyRef> tileRefs;
        dynamic_array<orvex::NavMeshPolyRef> linkRefs;
        int32_t owner;
        // Per data tile: 1 when its blob passed the tile checks.
        dynamic_array<uint8_t> tileValid;
    };
    struct ObstacleEntry
    {
        NavMeshObstacle* obstacle;
        int32_t carveHandle;
        uint64_t crowdHandle;
    };
    struct RuntimeLinkSlot
    {
        uint32_t salt;
        int32_t nextFree;
        orvex::NavMeshPolyRef linkRef;
    };
    struct SceneNavMeshRecord
    {
        NavMeshData* data;
        int32_t scene;
        int32_t handle;
    };

    bool InitializeCrowd();
    // The nearest polygon to the source within the filter's agent type's
    // query extents; false without a query or a polygon.
    bool NearestForQuery(const Vector3f& source, const orvex::NavQueryFilter& filter, orvex::NavMeshPolyRef& ref,
                         Vector3f& nearest) const;
    LoadedNavMeshData* FindInstance(int32_t handle);
    const LoadedNavMeshData* FindInstance(int32_t handle) const;
    bool GrowLinkSlots();
    // The carving pass over a surface whose tiles changed, then the agents
    // and link components are told.
    void RecarveAndNotify(int32_t handle);
    // Marks each tile of the instance's data valid when its blob passes the
    // tile checks.
    void ValidateDataTiles(LoadedNavMeshData& instance) const;
    // The tile at the index of an instance, 0 when none.
    orvex::NavMeshPolyRef& TileRefAt(LoadedNavMeshData& instance, uint32_t index);
    // Adds the data's blob at the index without ownership; the reference or 0.
    orvex::NavMeshPolyRef LoadDataTile(LoadedNavMeshData& instance, uint32_t index);
    void NotifyNavMeshAdded() { RecreateAgentsAndLinks(); }
    void NotifyNavMeshRemoved() { DetachAgentsAndLinks(); }

    float m_AvoidancePredictionTime = 2.0f;
    int32_t m_PathfindingIterationsPerFrame = 100;
    Vector3f m_DefaultQueryExtents = Vector3f(0.5f, 2.0f, 0.5f);
    Vector3f m_DefaultLinkExtents = Vector3f(0.5f, 0.4f, 0.5f);
    int32_t m_LinkSlotFreeHead = -1;
    int32_t m_LinkSlotCapacity = 0;
    RuntimeLinkSlot* m_LinkSlots = nullptr;
    orvex::CrowdManager* m_Crowd = nullptr;
    orvex::NavMeshCarving* m_Carving = nullptr;
    orvex::NavMeshBuilderQueue* m_BuilderQueue = nullptr;
    orvex::NavMesh* m_NavMesh = nullptr;
    orvex::NavMeshQuery* m_Query = nullptr;
    orvex::HeightMeshQuery* m_HeightQuery = nullptr;
    dynamic_array<LoadedNavMeshData> m_Instances;
    dynamic_array<SceneNavMeshRecord> m_SceneRecords;
    dynamic_array<ObstacleEntry> m_Obstacles;
    dynamic_array<NavMeshAgent*> m_Agents;
    dynamic_array<OffMeshLink*> m_LinkComponents;
    int m_FailStep = 0;
};

// The manager, or null before the scene navigation settings class made it.
NavMeshManager* GetNavMeshManager();
// Makes (once) and destroys the manager: the navigation settings class's
// initialisation and clean-up.
NavMeshManager* CreateNavMeshManager();
void DestroyNavMeshManager();
