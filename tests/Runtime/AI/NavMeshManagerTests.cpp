/*
 * Exercises NavMeshManager from loading data to answering queries. The fixture makes NavMeshData
 * out of small generated tiles, adds it to the manager and asks for positions, rays, paths or
 * triangles. The manager creates the navmesh, its queries and the crowd for the first data or link
 * and tears them down with the last, so many tests use GetNavMesh() being null as proof that
 * nothing is left. Handles are the only way to name an instance or link, and zero means failure.
 * Scene records, height meshes, single-tile changes and the registration of the module's classes
 * are covered as well.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/AI/AITestSupport.h"
#include "Runtime/AI/AIWiring.h"
#include "Runtime/AI/CrowdManager.h"
#include "Runtime/AI/HeightMeshQuery.h"
#include "Runtime/AI/NavMeshData.h"
#include "Runtime/AI/NavMeshManager.h"
#include "Runtime/AI/NavMeshProjectSettings.h"
#include "Runtime/AI/NavMeshSettings.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/ObjectModel/ActivationQueue.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/ObjectModel/StaticTypeRegistration.h"
#include "Runtime/ObjectModel/TypeRegistry.h"
#include "Runtime/PlayerLoop/SettingsTestSupport.h"
#include "Support/EngineFixture.h"
#include "Support/LogCapture.h"
#include "tests/Support/NavMeshTileFixture.h"

using orvex::NavMeshTileFixture;
using LoadedBounds = NavMeshManager::LoadedTileBounds;
using orvex::NavQueryFilter;

namespace
{
void AddTile(NavMeshData& data, const NavMeshTileFixture& fixture)
{
    // The fixture builds 32-bit words while a tile stores bytes, hence the factor of four. The
    // tile's hash is not set here, as these tests do not look at it.
    const std::vector<uint32_t> words = fixture.Build();
    NavMeshTileData tile;
    tile.m_MeshData.resize_uninitialized(uint32_t(words.size() * 4));
    std::memcpy(tile.m_MeshData.data(), words.data(), words.size() * 4);
    data.GetNavMeshTiles().push_back(tile);
}

bool IsMiss(const NavMeshQueryHit& hit)
{
    // A miss is written into the hit, not just returned: position and distance become infinite and
    // the rest zero. Only x of the position is looked at. Callers that reuse a hit rely on old
    // values being overwritten.
    return std::isinf(hit.position.x) && hit.position.x > 0 && std::isinf(hit.distance) && hit.mask == 0 &&
           hit.hit == 0 && hit.normal == Vector3f(0.0f, 0.0f, 0.0f);
}

class NavMeshManagerTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        // The engine has to be up before the manager can be fetched. If the assertion fails, gtest
        // skips the test body, so the tests can use m_Manager without a check.
        EngineFixture::SetUp();
        m_Manager = GetNavMeshManager();
        ASSERT_NE(m_Manager, nullptr);
    }
    void TearDown() override
    {
        // Destroying data also removes its instances from the manager, so a test may end with its
        // data still loaded. This has to happen while the engine is running.
        m_Made.DestroyAll();
        EngineFixture::TearDown();
    }
    // Data of one 2 x 2 tile of unit quads at the origin (and more tiles when
    // asked for).
    NavMeshData* Data(std::vector<NavMeshTileFixture> tiles = {NavMeshTileFixture()})
    {
        NavMeshData* data = m_Made.Make();
        orvex::NavMeshBuildSettings settings;
        // A cell size of 1 and a tile size of 2 make tiles two units wide, the same as the
        // fixture's 2 x 2 unit quads. A tile with tileX = 1 therefore covers x from 2 to 4, and
        // tileX = 5 covers 10 to 12. Settings that disagree with the tiles would send lookups to
        // the wrong tile.
        settings.cellSize = 1.0f;
        settings.tileSize = 2;
        settings.agentClimb = 0.75f;
        data->SetNavMeshBuildSettings(settings);
        for (const NavMeshTileFixture& tile : tiles)
            AddTile(*data, tile);
        return data;
    }
    bool Walkable(const Vector3f& point)
    {
        // Means that some walkable surface lies within 0.5 of the point for the default filter,
        // not that the point is exactly on it. Test points are kept further than that from
        // neighbouring tiles.
        NavMeshQueryHit hit;
        return m_Manager->SamplePosition(hit, point, NavQueryFilter(), 0.5f);
    }

    settingstest::ProducedObjects<NavMeshData> m_Made;
    NavMeshManager* m_Manager = nullptr;
};
} // namespace

// The steps are numbered from 1 in the order of the reasons. Whichever one fails, what the earlier
// steps created has to be undone, so neither a navmesh nor a query may remain.
TEST_F(NavMeshManagerTest, EachCreationFailureIsLoggedAndLeavesNoNavMesh)
{
    const char* const reasons[] = {"Out of memory", "Query allocation", "Height query allocation",
                                   "Crowd initialization"};
    for (int step = 1; step <= 4; ++step)
    {
        SCOPED_TRACE(step);
        LogCapture log;
        // The request holds for one creation only: nothing resets it, yet the load after the loop
        // succeeds.
        m_Manager->SetCreationFailureForTest(step);
        EXPECT_EQ(m_Manager->AddNavMeshData(Data()), 0);
        EXPECT_EQ(m_Manager->GetNavMesh(), nullptr);
        EXPECT_EQ(m_Manager->GetQuery(), nullptr);
        EXPECT_EQ(aitest::Logged(log),
                  std::vector<std::string>{std::string("Creating NavMesh failed: '") + reasons[step - 1] + "'"});
    }
    // The next creation works again and sets the crowd's five avoidance sets.
    EXPECT_NE(m_Manager->AddNavMeshData(Data()), 0);
    const orvex::CrowdManager* crowd = m_Manager->GetCrowdManager();
    ASSERT_NE(crowd, nullptr);
    // The rows belong to sets 1 to 4, hence the set - 1 below, and hold divisions, rings and
    // depth. The weights are the same for the four sets.
    const uint8_t expected[4][3] = {{5, 2, 1}, {5, 2, 2}, {7, 2, 3}, {7, 3, 3}};
    for (int set = 1; set <= 4; ++set)
    {
        const orvex::ObstacleAvoidanceParams params = crowd->GetObstacleAvoidanceParams(set);
        EXPECT_EQ(params.adaptiveDivisions, expected[set - 1][0]);
        EXPECT_EQ(params.adaptiveRings, expected[set - 1][1]);
        EXPECT_EQ(params.adaptiveDepth, expected[set - 1][2]);
        EXPECT_EQ(params.velocityBias, 0.7f);
        EXPECT_EQ(params.weightDesiredVelocity, 0.2f);
        EXPECT_EQ(params.weightCurrentVelocity, 0.1f);
        EXPECT_EQ(params.weightTimeOfImpact, 2.0f);
    }
}

// Follows a single path request through the crowd: it is queued, worked off by an update and ends
// up in the agent's corridor.
TEST_F(NavMeshManagerTest, TheCrowdRunsWhileItHasAgents)
{
    ASSERT_NE(m_Manager->AddNavMeshData(Data()), 0);
    orvex::CrowdManager* crowd = m_Manager->GetCrowdManager();
    ASSERT_NE(crowd, nullptr);
    EXPECT_EQ(crowd->GetAgentCount(), 0);
    orvex::CrowdAgentParams params;
    params.radius = 0.1f;
    const orvex::CrowdHandle agent = crowd->AddAgent(Vector3f(0.5f, 0, 0.5f), 0xFFFFFFFFu, -1, params);
    ASSERT_NE(agent, 0u);
    EXPECT_EQ(crowd->GetAgentCount(), 1);
    ASSERT_TRUE(crowd->SetAgentDestination(agent, Vector3f(1.5f, 0, 1.5f)));
    // An update of zero length leaves the request waiting in the queue, and the following one with
    // real time empties it. Swapping the two would lose the state in between.
    m_Manager->Update(0.0f);
    EXPECT_EQ(crowd->GetPathQueueLength(), 1);
    m_Manager->Update(0.1f);
    EXPECT_EQ(crowd->GetPathQueueLength(), 0);
    // Start and target lie in diagonally opposite quads, so a finished path has to have more than
    // one polygon.
    EXPECT_GT(crowd->GetAgent(agent)->corridor.pathCount, 1);
    // The project's area costs reach every agent.
    NavMeshProjectSettings* settings = GetNavMeshProjectSettings();
    // Without a settings object this part is skipped, so the crowd checks above do not depend on
    // it.
    if (settings != nullptr)
    {
        settings->SetAreaCost(4, 3.0f);
        // The new cost is in the agent's own filter at once, with no update in between.
        EXPECT_EQ(crowd->GetAgentFilter(agent)->costPerArea[4], 3.0f);
        // The cost is put back because the settings object was not made by this test.
        settings->SetAreaCost(4, 1.0f);
    }
}

// The same data is placed twice, at the origin and ten units along x. Each placement has a handle
// of its own, so removing one must not touch the other.
TEST_F(NavMeshManagerTest, InstancesOfOneDataAreSeparateAndTheLastRemovalTearsDown)
{
    NavMeshData* data = Data();
    const int32_t first = m_Manager->AddNavMeshData(data);
    const int32_t second =
        m_Manager->AddNavMeshDataTransformed(data, Vector3f(10.0f, 0.0f, 0.0f), Quaternionf(0, 0, 0, 1));
    ASSERT_NE(first, 0);
    ASSERT_NE(second, 0);
    EXPECT_NE(first, second);
    EXPECT_TRUE(Walkable(Vector3f(11.0f, 0.0f, 1.0f)));
    // A negative prediction time is clamped to zero.
    m_Manager->SetAvoidancePredictionTime(-1.0f);
    EXPECT_EQ(m_Manager->GetAvoidancePredictionTime(), 0.0f);
    m_Manager->SetPathfindingIterationsPerFrame(7);

    m_Manager->RemoveNavMeshData(first);
    EXPECT_FALSE(m_Manager->IsValidNavMeshDataHandle(first));
    EXPECT_FALSE(Walkable(Vector3f(1.0f, 0.0f, 1.0f)));
    EXPECT_TRUE(Walkable(Vector3f(11.0f, 0.0f, 1.0f)));
    // The value set earlier is still there, since the second instance kept the navmesh and its
    // crowd alive.
    EXPECT_EQ(m_Manager->GetPathfindingIterationsPerFrame(), 7);

    m_Manager->RemoveNavMeshData(second);
    EXPECT_EQ(m_Manager->GetNavMesh(), nullptr);
    // After the last removal both settings are back at their defaults, 2 and 100. A caller that
    // wants other values has to set them again once a navmesh exists.
    EXPECT_EQ(m_Manager->GetAvoidancePredictionTime(), 2.0f);
    EXPECT_EQ(m_Manager->GetPathfindingIterationsPerFrame(), 100);
    NavMeshQueryHit hit;
    EXPECT_FALSE(m_Manager->SamplePosition(hit, Vector3f(11.0f, 0.0f, 1.0f), NavQueryFilter(), 1.0f));
    EXPECT_TRUE(IsMiss(hit));
}

// Only the second of two tiles is damaged, so the first has already gone in when the failure
// comes. The load must take it out again and return 0 without leaving a surface or an instance.
TEST_F(NavMeshManagerTest, AFailingTileLogsItsCauseAndLeavesNoTileBehind)
{
    struct Case
    {
        const char* name;
        // A plain function pointer is enough, because the lambdas in the table capture nothing.
        void (*spoil)(dynamic_array<uint8_t>&);
        const char* message;
    };
    const Case cases[] = {
        {"wrong magic", [](dynamic_array<uint8_t>& blob) { blob[0] ^= 0xFF; },
         "Loading NavMesh failed - wrong format. Please rebake the NavMesh."},
        {"wrong version", [](dynamic_array<uint8_t>& blob) { blob[4] = 15; },
         "Loading NavMesh failed - wrong format. Please rebake the NavMesh."},
        {"wrong size", [](dynamic_array<uint8_t>& blob) { blob.resize_uninitialized(blob.size() - 4); },
         "Loading NavMesh tile #1 failed. Error code: 80000000"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        NavMeshTileFixture east;
        east.tileX = 1;
        NavMeshData* data = Data({NavMeshTileFixture(), east});
        // Each round spoils data of its own, so the damage of one case does not reach the next.
        c.spoil(data->GetNavMeshTiles()[1].m_MeshData);
        // A link keeps the navmesh alive, so what the failed load left shows.
        RuntimeLinkDescription link = {Vector3f(-5, 0, 0), Vector3f(-6, 0, 0), -1.0f, 1, 0.0f, 0, 0};
        const int32_t keeper = m_Manager->AddLink(link, Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1));
        LogCapture log;
        EXPECT_EQ(m_Manager->AddNavMeshData(data), 0);
        EXPECT_EQ(aitest::Logged(log), std::vector<std::string>{c.message});
        ASSERT_NE(m_Manager->GetNavMesh(), nullptr);
        EXPECT_EQ(m_Manager->GetNavMesh()->GetSurfaceCount(), 0);
        // The slots are checked one by one: a tile is gone only when its slot has no header, even
        // if the surface count is already zero.
        for (int t = 0; t < m_Manager->GetNavMesh()->GetTileCapacity(); ++t)
            EXPECT_EQ(m_Manager->GetNavMesh()->GetTile(t)->header, nullptr);
        EXPECT_EQ(m_Manager->GetInstanceCount(), 0);
        m_Manager->RemoveLink(keeper);
        // The link was the last user, so removing it tears the navmesh down and the next case
        // starts without one.
        EXPECT_EQ(m_Manager->GetNavMesh(), nullptr);
    }
}

// A link handle has its slot in the low 16 bits and a salt above them. The salt changes when a
// slot is reused, so an old handle does not become valid for the new link.
TEST_F(NavMeshManagerTest, RuntimeLinksHaveSaltedHandlesUpToTheSlotLimit)
{
    const Quaternionf identity(0, 0, 0, 1);
    RuntimeLinkDescription link = {Vector3f(0.5f, 0, 0.5f), Vector3f(1.5f, 0, 1.5f), -1.0f, 1, 0.0f, 0, -1};
    RuntimeLinkDescription notWalkable = link;
    // A link with area 1 is refused with 0 and no link is made.
    notWalkable.area = 1;
    EXPECT_EQ(m_Manager->AddLink(notWalkable, Vector3f(0, 0, 0), identity), 0);

    const int32_t first = m_Manager->AddLink(link, Vector3f(0, 0, 0), identity);
    // Slot 0 with salt 1 gives 65536. The salt starts at 1, which keeps the handle of slot 0 apart
    // from 0, the failure value.
    EXPECT_EQ(first, 0 | (1 << 16));
    EXPECT_TRUE(m_Manager->IsValidLinkHandle(first));
    EXPECT_TRUE(m_Manager->SetLinkOwner(first, 77));
    EXPECT_EQ(m_Manager->GetLinkOwner(first), 77);
    // The second link holds the navmesh while the first is removed. Without it the removal would
    // tear everything down, and the reuse of slot 0 would not be tested.
    const int32_t second = m_Manager->AddLink(link, Vector3f(0, 0, 0), identity);
    m_Manager->RemoveLink(first);
    EXPECT_FALSE(m_Manager->IsValidLinkHandle(first));
    const int32_t reused = m_Manager->AddLink(link, Vector3f(0, 0, 0), identity);
    // The freed slot 0 is taken before a new one is opened.
    EXPECT_EQ(reused & 0xFFFF, 0);
    EXPECT_NE(reused, first);
    m_Manager->RemoveLink(second);
    m_Manager->RemoveLink(reused);
    EXPECT_EQ(m_Manager->GetNavMesh(), nullptr);

    // 65536 slots (indices 0-65535); the next link fails.
    LogCapture log;
    std::vector<int32_t> handles;
    for (int i = 0; i < 65536; ++i)
        handles.push_back(m_Manager->AddLink(link, Vector3f(0, 0, 0), identity));
    // The last slot, 65535, can still be used; only the 65537th link is refused.
    EXPECT_NE(handles.back(), 0);
    EXPECT_EQ(m_Manager->AddLink(link, Vector3f(0, 0, 0), identity), 0);
    EXPECT_EQ(aitest::Logged(log),
              std::vector<std::string>{"Failed to allocate NavMeshLink. Exceeding maximum count of 65535"});
    // The limit applies to links alive at one time. Freeing slot 5 makes room again, and the next
    // link gets that very slot.
    m_Manager->RemoveLink(handles[5]);
    EXPECT_EQ(m_Manager->AddLink(link, Vector3f(0, 0, 0), identity) & 0xFFFF, 5);
}

TEST_F(NavMeshManagerTest, UnknownAgentTypesAreLoggedExceptMinusOne)
{
    LogCapture log;
    // Agent type -1 gets the default extents silently. An unknown type such as 9 gets fallback
    // values too, but with an error, so callers can go on in either case.
    EXPECT_EQ(m_Manager->GetQueryExtents(-1), Vector3f(0.5f, 2.0f, 0.5f));
    EXPECT_TRUE(log.Get().empty());
    EXPECT_EQ(m_Manager->GetLinkConnectExtents(9), Vector3f(0.5f, 0.4f, 0.5f));
    EXPECT_EQ(aitest::Logged(log), std::vector<std::string>{"NavMeshBuildSettings for agent type ID: 9 wasn't found"});
}

// No data or link has been added, so there is nothing to search. Each call has to fail in its
// regular form instead of needing a null check from its caller.
TEST_F(NavMeshManagerTest, QueriesWithoutANavMeshAnswerTheMissForm)
{
    NavMeshQueryHit hit;
    NavQueryFilter filter;
    EXPECT_FALSE(m_Manager->SamplePosition(hit, Vector3f(0, 0, 0), filter, 1.0f));
    EXPECT_TRUE(IsMiss(hit));
    EXPECT_FALSE(m_Manager->Raycast(hit, Vector3f(0, 0, 0), Vector3f(1, 0, 0), filter));
    EXPECT_TRUE(IsMiss(hit));
    EXPECT_FALSE(m_Manager->FindClosestEdge(hit, Vector3f(0, 0, 0), filter));
    EXPECT_TRUE(IsMiss(hit));
    NavMeshPath path;
    EXPECT_EQ(m_Manager->CalculatePath(path, Vector3f(0, 0, 0), Vector3f(1, 0, 1), filter), 0);
    EXPECT_EQ(path.status, NavMeshPath::kInvalid);
    Vector3f corners[4];
    // An invalid path yields no corners, even with room for four.
    EXPECT_EQ(path.CalculateCorners(corners, 4), 0);
}

// Runs the queries over a strip from x = 0 to 4 and an island from 10 to 12. The later path checks
// build on each other, since they all reuse the same path object.
TEST_F(NavMeshManagerTest, SamplingRaycastsAndPaths)
{
    // Two tiles side by side along x, and a third one far off (disconnected).
    NavMeshTileFixture east, island;
    east.tileX = 1;
    island.tileX = 5;
    ASSERT_NE(m_Manager->AddNavMeshData(Data({NavMeshTileFixture(), east, island})), 0);
    NavQueryFilter filter;
    NavMeshQueryHit hit;
    EXPECT_TRUE(m_Manager->SamplePosition(hit, Vector3f(1.5f, 0.3f, 0.5f), filter, 0.5f));
    // The point is 0.3 above the surface and is put straight down onto it, so the distance is
    // exactly that height.
    EXPECT_EQ(hit.position, Vector3f(1.5f, 0.0f, 0.5f));
    EXPECT_FLOAT_EQ(hit.distance, 0.3f);
    EXPECT_EQ(hit.mask, 1);
    // The radius is a hard limit: 0.29 is just below the distance of 0.3, so the same point misses
    // and the earlier hit is overwritten.
    EXPECT_FALSE(m_Manager->SamplePosition(hit, Vector3f(1.5f, 0.3f, 0.5f), filter, 0.29f));
    EXPECT_TRUE(IsMiss(hit));

    // A reachable target: false, t = 1, the target itself.
    EXPECT_FALSE(m_Manager->Raycast(hit, Vector3f(0.5f, 0, 0.5f), Vector3f(3.5f, 0, 1.5f), filter));
    EXPECT_EQ(hit.hit, 0);
    EXPECT_EQ(hit.position, Vector3f(3.5f, 0.0f, 1.5f));
    // Out through the far edge: a hit on the wall at x = 4.
    EXPECT_TRUE(m_Manager->Raycast(hit, Vector3f(0.5f, 0, 0.5f), Vector3f(6.0f, 0, 0.5f), filter));
    EXPECT_NEAR(hit.position.x, 4.0f, 1e-5f);
    // The wall's normal points back towards the ray's origin.
    EXPECT_EQ(hit.normal, Vector3f(-1.0f, 0.0f, 0.0f));

    NavMeshPath path;
    const int polygons = m_Manager->CalculatePath(path, Vector3f(0.5f, 0, 0.5f), Vector3f(3.5f, 0, 1.5f), filter);
    // The path includes the start polygon: from quad (0, 0) to quad (3, 1) takes four steps, hence
    // five polygons.
    EXPECT_EQ(polygons, 5); // three steps along x, one along z
    EXPECT_EQ(int(path.polygons.size()), polygons);
    EXPECT_EQ(path.status, NavMeshPath::kComplete);
    // The polygon array grows in blocks of 32, so recalculating short paths does not reallocate
    // each time.
    EXPECT_EQ(path.polygons.capacity() % 32, 0u);
    Vector3f corners[8];
    const int cornerCount = path.CalculateCorners(corners, 8);
    ASSERT_GE(cornerCount, 2);
    EXPECT_EQ(corners[0], Vector3f(0.5f, 0, 0.5f));
    EXPECT_EQ(corners[cornerCount - 1], Vector3f(3.5f, 0, 1.5f));
    // A path has at least its start and end as corners. A buffer for one cannot hold both, and the
    // answer is 0 instead of a truncated list.
    EXPECT_EQ(path.CalculateCorners(corners, 1), 0);

    // A target on the island: partial, ending on the last reachable polygon.
    const int partial = m_Manager->CalculatePath(path, Vector3f(0.5f, 0, 0.5f), Vector3f(10.5f, 0, 0.5f), filter);
    EXPECT_GT(partial, 0);
    EXPECT_EQ(path.status, NavMeshPath::kPartial);
    // The target point of a partial path is moved to the reachable place nearest the goal, here
    // the edge at x = 4.
    EXPECT_NEAR(path.targetPoint.x, 4.0f, 1e-5f);

    // One polygon: its two corners.
    EXPECT_EQ(m_Manager->CalculatePath(path, Vector3f(0.2f, 0, 0.2f), Vector3f(0.8f, 0, 0.7f), filter), 1);
    EXPECT_EQ(path.CalculateCorners(corners, 8), 2);

    // Not a number: nothing, and the path as it was.
    const float nan = std::nanf("");
    EXPECT_EQ(m_Manager->CalculatePath(path, Vector3f(nan, 0, 0), Vector3f(0.8f, 0, 0.7f), filter), 0);
    // Status and polygon count are those of the one-polygon path just before: a position that is
    // not a number is refused before the path is touched.
    EXPECT_EQ(path.status, NavMeshPath::kComplete);
    EXPECT_EQ(path.polygons.size(), 1u);
}

TEST_F(NavMeshManagerTest, TwoQuadsTriangulateWithoutSharedVertices)
{
    NavMeshTileFixture fixture;
    fixture.quadsX = 2;
    fixture.quadsZ = 1;
    // The first quad gets area 0 and the second area 4, so the areas show which triangles came
    // from which quad.
    fixture.area = [](int i, int) { return uint8_t(i == 0 ? 0 : 4); };
    ASSERT_NE(m_Manager->AddNavMeshDataTransformed(Data({fixture}), Vector3f(0, 1, 0), Quaternionf(0, 0, 0, 1)), 0);
    dynamic_array<Vector3f> vertices(kMemTempAlloc);
    dynamic_array<int32_t> indices(kMemTempAlloc), areas(kMemTempAlloc);
    m_Manager->Triangulate(vertices, indices, areas);
    // Four vertices for each quad, although the two share an edge: sharing would give six. Two
    // triangles for each quad make 12 indices, and areas has one entry for each triangle.
    EXPECT_EQ(vertices.size(), 8u);
    EXPECT_EQ(indices.size(), 12u);
    EXPECT_EQ(std::vector<int32_t>(areas.begin(), areas.end()), (std::vector<int32_t>{0, 0, 4, 4}));
    // The fan of the first quad, placed one unit up.
    EXPECT_EQ(std::vector<int32_t>(indices.begin(), indices.begin() + 6), (std::vector<int32_t>{0, 1, 2, 0, 2, 3}));
    // Vertex 2 is the first quad's far corner, (1, 0, 1) in the tile, raised by the instance's
    // position.
    EXPECT_EQ(vertices[2], Vector3f(1.0f, 1.0f, 1.0f));
}

// A scene record ties a scene to an instance. Scenes with the same data share one instance, which
// lasts until the last of their records is removed.
TEST_F(NavMeshManagerTest, ScenesShareInstancesAndMergedRecordsGoTogether)
{
    NavMeshData* data = Data();
    m_Manager->AddSceneNavMeshData(1, data);
    m_Manager->AddSceneNavMeshData(2, data);
    EXPECT_EQ(m_Manager->GetInstanceCount(), 1);
    m_Manager->RemoveSceneNavMeshData(1);
    // Scene 2 still refers to the shared instance, so it stays after scene 1 is gone.
    EXPECT_TRUE(Walkable(Vector3f(1, 0, 1)));
    // Scene 3 was never added, so removing it changes nothing.
    m_Manager->RemoveSceneNavMeshData(3);
    EXPECT_TRUE(Walkable(Vector3f(1, 0, 1)));
    m_Manager->RemoveSceneNavMeshData(2);
    EXPECT_EQ(m_Manager->GetNavMesh(), nullptr);

    // A merge moves scene 4's records to scene 5, whose unload removes both.
    NavMeshData* other = Data();
    m_Manager->AddSceneNavMeshData(4, data);
    m_Manager->AddSceneNavMeshData(5, other);
    m_Manager->MergeSceneNavMeshData(4, 5);
    m_Manager->RemoveSceneNavMeshData(5);
    EXPECT_EQ(m_Manager->GetSceneRecordCount(), 0);
    EXPECT_EQ(m_Manager->GetNavMesh(), nullptr);

    // An instance removed behind the records' back is not shared again.
    m_Manager->AddSceneNavMeshData(6, data);
    // Scene 6 still has a record of an instance that no longer exists. Adding the data again must
    // make a new instance instead of trusting that record, and scene 7 then shares the new one.
    m_Manager->RemoveAllInstancesOf(data);
    m_Manager->AddSceneNavMeshData(6, data);
    m_Manager->AddSceneNavMeshData(7, data);
    EXPECT_EQ(m_Manager->GetInstanceCount(), 1);
    // The count alone could come from a stale entry, so the surface is sampled as well.
    EXPECT_TRUE(Walkable(Vector3f(1, 0, 1)));
}

// The data is in use both directly and through a scene record. Destroying it has to clear both, or
// the manager would keep references to a destroyed object.
TEST_F(NavMeshManagerTest, DestroyingDataRemovesItsInstances)
{
    NavMeshData* data = Data();
    ASSERT_NE(m_Manager->AddNavMeshData(data), 0);
    m_Manager->AddSceneNavMeshData(1, data);
    m_Made.Destroy(data);
    EXPECT_EQ(m_Manager->GetInstanceCount(), 0);
    EXPECT_EQ(m_Manager->GetSceneRecordCount(), 0);
    EXPECT_EQ(m_Manager->GetNavMesh(), nullptr);
}

TEST_F(NavMeshManagerTest, SampledPointsTakeTheHeightMeshHeight)
{
    NavMeshData* data = Data();
    HeightMeshData mesh;
    // One triangle at height 0.25, covering the half of the tile where z is greater than x. The
    // sampled point (0.5, 1.5) lies inside it.
    for (const Vector3f& v : {Vector3f(0, 0.25f, 0), Vector3f(0, 0.25f, 2), Vector3f(2, 0.25f, 2)})
        mesh.m_Vertices.push_back(v);
    for (int i = 0; i < 3; ++i)
        mesh.m_Indices.push_back(i);
    mesh.m_Bounds = AABB(Vector3f(1, 0.25f, 1), Vector3f(1, 0, 1));
    // A single leaf node whose last two values, 0 and 1, are the first triangle and the number of
    // triangles.
    mesh.m_Nodes.push_back(HeightMeshBVNode{Vector3f(0, 0.25f, 0), Vector3f(2, 0.25f, 2), 0, 1});
    data->GetHeightMeshes().push_back(mesh);
    const int32_t handle = m_Manager->AddNavMeshData(data);
    ASSERT_NE(handle, 0);
    NavMeshQueryHit hit;
    // The search runs on the navmesh at y = 0. The height mesh only replaces the height of the
    // point found, so y becomes 0.25.
    ASSERT_TRUE(m_Manager->SamplePosition(hit, Vector3f(0.5f, 0.0f, 1.5f), NavQueryFilter(), 0.5f));
    EXPECT_FLOAT_EQ(hit.position.y, 0.25f);
    m_Manager->RemoveNavMeshData(handle);
    // Either outcome is accepted: the query has gone with the last instance, or it is there
    // without a surface for the handle.
    EXPECT_FALSE(m_Manager->GetHeightMeshQuery() != nullptr &&
                 m_Manager->GetHeightMeshQuery()->HasSurface(handle));
}

// Damage in a height mesh costs only that mesh. The data still loads, each bad mesh is reported
// once under the data's name, and the good one is kept.
TEST_F(NavMeshManagerTest, DamagedHeightMeshesAreDroppedWithOneError)
{
    NavMeshData* data = Data();
    data->SetName("terrain-mesh");
    HeightMeshData good;
    for (int i = 0; i < 3; ++i)
    {
        // The three vertices lie on one line, so the triangle has no area. That is accepted: the
        // check is about indices and nodes, not shape.
        good.m_Vertices.push_back(Vector3f(float(i), 0, 0));
        good.m_Indices.push_back(i);
    }
    good.m_Nodes.push_back(HeightMeshBVNode{Vector3f(0, 0, 0), Vector3f(2, 0, 0), 0, 1});
    struct Case
    {
        const char* name;
        void (*spoil)(HeightMeshData&);
    };
    // The good mesh has three vertices, one triangle and one node. Index 3 is one past the last
    // vertex, four indices are not a multiple of three, n = 2 asks for a second triangle, and i =
    // -2 skips two nodes where there is one.
    const Case cases[] = {
        {"index past the vertices", [](HeightMeshData& m) { m.m_Indices[2] = 3; }},
        {"indices not in threes", [](HeightMeshData& m) { m.m_Indices.push_back(0); }},
        {"leaf past the triangles", [](HeightMeshData& m) { m.m_Nodes[0].n = 2; }},
        {"escape past the nodes", [](HeightMeshData& m) { m.m_Nodes[0].i = -2; }},
    };
    for (const Case& c : cases)
    {
        // Starting from a copy of the good mesh gives each case exactly one defect, so each error
        // can be traced to its own check.
        HeightMeshData bad = good;
        c.spoil(bad);
        data->GetHeightMeshes().push_back(bad);
    }
    // The good mesh is added last, so it is reached only if the loader goes on after the bad ones.
    data->GetHeightMeshes().push_back(good);
    LogCapture log;
    const int32_t handle = m_Manager->AddNavMeshData(data);
    ASSERT_NE(handle, 0);
    EXPECT_EQ(log.Count("Height mesh of NavMeshData 'terrain-mesh' is damaged"), 4);
    EXPECT_EQ(m_Manager->GetHeightMeshQuery()->GetHeightMeshCount(handle), 1);
}

TEST_F(NavMeshManagerTest, TilesOfZeroWidthAreStillSearchedByTheirLookup)
{
    // Tile size and cell size 0: every query box spans all tile coordinates.
    NavMeshData* data = Data();
    orvex::NavMeshBuildSettings zero;
    zero.tileSize = 0;
    zero.cellSize = 0.0f;
    data->SetNavMeshBuildSettings(zero);
    // The quaternion is a turn of 45 degrees about y. In the tile's own space the sampled point is
    // roughly (0, 0, 0.707), right on the tile's edge; the radius of 2 absorbs the rounding.
    ASSERT_NE(m_Manager->AddNavMeshDataTransformed(data, Vector3f(1, 2, 3), Quaternionf(0, 0.38268343f, 0, 0.9238795f)),
              0);
    NavMeshQueryHit hit;
    EXPECT_TRUE(m_Manager->SamplePosition(hit, Vector3f(1.5f, 2.0f, 3.5f), NavQueryFilter(), 2.0f));
}

TEST_F(NavMeshManagerTest, ANegativeTileWidthFindsNoTilesAndNeverOverflowsTheWalk)
{
    // A tile size of -2^31 and a cell size of 0 (which a read refuses, but
    // the settings may be given directly) turn the box's tile range round;
    // -64 cells of 0.5 make tiles of negative width.
    const struct
    {
        int32_t tileSize;
        float cellSize;
    } cases[] = {{INT32_MIN, 0.0f}, {-64, 0.5f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.tileSize);
        NavMeshData* data = Data();
        orvex::NavMeshBuildSettings turned;
        turned.tileSize = c.tileSize;
        turned.cellSize = c.cellSize;
        data->SetNavMeshBuildSettings(turned);
        const int32_t handle = m_Manager->AddNavMeshData(data);
        // Loading succeeds with such settings. Only the lookup, which divides space by the tile
        // width, finds nothing.
        ASSERT_NE(handle, 0);
        NavMeshQueryHit hit;
        // Coordinates of 3e9 are beyond the range of a 32-bit integer, which ends near 2.1e9, and
        // the radius of 1e10 reaches further still. Converting the box to tile numbers must
        // neither overflow nor loop for ages.
        for (const Vector3f& at :
             {Vector3f(0.5f, 0.0f, 0.5f), Vector3f(-3e9f, 0.0f, 3e9f), Vector3f(3e9f, 0.0f, -3e9f)})
            EXPECT_FALSE(m_Manager->SamplePosition(hit, at, NavQueryFilter(), 1e10f));
        m_Manager->RemoveNavMeshData(handle);
    }
}

// The last argument of sceneLoaded decides whose settings count: 1 takes the NavMeshSettings among
// the loaded objects, 0 the one in the manager slot. Each of the two refers to data of its own.
TEST_F(NavMeshManagerTest, ScenesLoadedAdditivelyUseTheirOwnSettingsOthersTheSlots)
{
    settingstest::ProducedObjects<NavMeshSettings> settings;
    NavMeshSettings* own = settings.Make();
    NavMeshSettings* slot = settings.Make();
    NavMeshData* ownData = Data();
    NavMeshData* slotData = Data();
    // The slot's data lies 20 units away, so sampling near x = 1 or x = 21 tells which data was
    // loaded.
    slotData->SetPosition(Vector3f(20.0f, 0.0f, 0.0f));
    own->SetNavMeshData(PPtr<NavMeshData>(ownData));
    slot->SetNavMeshData(PPtr<NavMeshData>(slotData));
    SetManagerInContext(kNavMeshSettingsSlot, slot);
    ActivationQueue loaded(kMemTempAlloc);
    loaded.AddLive(own);

    // The class registered the scene callbacks when the object model started.
    GetGlobalCallbacks().sceneLoaded.Invoke(1, &loaded, 1);
    EXPECT_TRUE(Walkable(Vector3f(1, 0, 1)));
    EXPECT_FALSE(Walkable(Vector3f(21, 0, 1)));
    GetGlobalCallbacks().sceneLoaded.Invoke(2, &loaded, 0);
    EXPECT_TRUE(Walkable(Vector3f(21, 0, 1)));
    // Scene 2 is merged into scene 1, so unloading scene 1 alone has to remove both instances.
    GetGlobalCallbacks().scenesMerged.Invoke(2, 1);
    GetGlobalCallbacks().sceneUnloaded.Invoke(1);
    EXPECT_EQ(m_Manager->GetNavMesh(), nullptr);

    // The slot is cleared before the settings are destroyed, so it does not point to a destroyed
    // object during teardown.
    SetManagerInContext(kNavMeshSettingsSlot, nullptr);
    settings.DestroyAll();
}

// Changes single tiles of a loaded instance under one handle, first by taking out and swapping
// tile 1, then by following a rebuilt tile list.
TEST_F(NavMeshManagerTest, InstanceTilesAreReplacedRestoredAndFollowTheirBlobs)
{
    NavMeshTileFixture east, north;
    east.tileX = 1;
    north.tileY = 1;
    NavMeshData* data = Data({NavMeshTileFixture(), east});
    const int32_t handle = m_Manager->AddNavMeshData(data);
    ASSERT_NE(handle, 0);
    dynamic_array<LoadedBounds> bounds(kMemTempAlloc);
    m_Manager->GetLoadedTileBounds(bounds);
    ASSERT_EQ(bounds.size(), 2u);
    EXPECT_EQ(bounds[1].tileIndex, 1);
    // Tile 1 has tileX = 1 and starts at one tile width, x = 2.
    EXPECT_EQ(bounds[1].min.x, 2.0f);

    // Out, then an owned copy in its place, then the data's own blob back.
    m_Manager->RemoveInstanceTile(handle, 1);
    EXPECT_FALSE(Walkable(Vector3f(3, 0, 1)));
    const dynamic_array<uint8_t>& own = m_Manager->GetInstanceTileData(handle, 1)->m_MeshData;
    // The manager takes over this block, and the test does not free it. It therefore has to come
    // from the engine's allocator, not from new or a vector.
    uint8_t* copy = static_cast<uint8_t*>(ORVEX_MALLOC(kMemAI, own.size()));
    std::memcpy(copy, own.data(), own.size());
    m_Manager->ReplaceInstanceTile(handle, 1, copy, int32_t(own.size()));
    EXPECT_TRUE(Walkable(Vector3f(3, 0, 1)));
    m_Manager->RestoreInstanceTile(handle, 1);
    EXPECT_TRUE(Walkable(Vector3f(3, 0, 1)));

    // A build that drops tile 0 and adds the north tile: the instance loses
    // the first tile's reference before the data's list changes, then
    // follows the list.
    dynamic_array<int32_t> removed(kMemTempAlloc), added(kMemTempAlloc);
    removed.push_back(0);
    m_Manager->RemoveInstanceTiles(handle, removed);
    dynamic_array<NavMeshTileData> fresh(kMemTempAlloc);
    // AddTile can only append to data, so the north tile is put there, copied into fresh and taken
    // off again. The list is as before when UpdateTiles runs.
    AddTile(*data, north);
    fresh.push_back(data->GetNavMeshTiles().back());
    data->GetNavMeshTiles().pop_back();
    // The list goes from origin and east to east and north. East moves from index 1 to 0, and
    // added holds 1, the place of the north tile, which the instance then has to load.
    data->UpdateTiles(removed, fresh, added);
    m_Manager->UpdateInstanceTiles(handle, data->GetNavMeshBuildSettings(), added);
    EXPECT_FALSE(Walkable(Vector3f(1, 0, 1)));
    EXPECT_TRUE(Walkable(Vector3f(3, 0, 1)));
    // The north tile covers z from 2 to 4, so this point is walkable only once the new tile has
    // been loaded.
    EXPECT_TRUE(Walkable(Vector3f(1, 0, 3)));
    m_Manager->GetLoadedTileBounds(bounds);
    EXPECT_EQ(bounds.size(), 2u);
    dynamic_array<int32_t> handles(kMemTempAlloc);
    m_Manager->GetInstanceHandlesOf(data, handles);
    EXPECT_EQ(std::vector<int32_t>(handles.begin(), handles.end()), std::vector<int32_t>{handle});
}

// The library's six classes: one block of the static class list in their
// fixed order, each under its name and base.
TEST_F(NavMeshManagerTest, TheSixClassesRegisterAsOneBlockInTheirOrder)
{
    struct Expected
    {
        int32_t id;
        const char* name;
        const char* base;
    };
    // The order is part of the check and does not follow the numbers: 238 comes before 195, and
    // 196 before 191. An entry in the wrong place fails by its index.
    const Expected expected[kAIModuleClassCount] = {
        {126, "NavMeshProjectSettings", "GlobalGameManager"},
        {238, "NavMeshData", "NamedObject"},
        {195, "NavMeshAgent", "Behaviour"},
        {196, "NavMeshSettings", "LevelGameManager"},
        {191, "OffMeshLink", "Behaviour"},
        {208, "NavMeshObstacle", "Behaviour"},
    };
    const AIModuleClass* classes = GetAIModuleClasses();
    // The block's function has to be in the static list, since it is the one way by which the six
    // classes get registered.
    EXPECT_TRUE(StaticTypeRegistration::Contains(RegisterAIModuleClasses));
    for (int32_t i = 0; i < kAIModuleClassCount; ++i)
    {
        EXPECT_EQ(classes[i].persistentTypeID, expected[i].id) << i;
        // Only the block registers the class: an entry of its own would put
        // it wherever its file's static construction falls.
        EXPECT_FALSE(StaticTypeRegistration::Contains(classes[i].registerClass)) << expected[i].name;
        const RuntimeTypeRecord* type = FindTypeByPersistentTypeID(expected[i].id);
        // The lookup by number shows that registration really ran. The type and its base are
        // asserted before use because the name checks read through both pointers.
        ASSERT_NE(type, nullptr) << expected[i].name;
        EXPECT_STREQ(type->className, expected[i].name);
        ASSERT_NE(type->base, nullptr) << expected[i].name;
        EXPECT_STREQ(type->base->className, expected[i].base) << expected[i].name;
    }
}
