// The carving system over the navigation manager: which tiles a pass
// carves, how its results replace, remove and restore tiles, and the batch
// on two job workers.

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "Runtime/AI/Builder/RuntimeNavMeshBuilder.h"
#include "Runtime/AI/NavMesh/NavMesh.h"
#include "Runtime/AI/NavMeshCarving.h"
#include "Runtime/AI/NavMeshData.h"
#include "Runtime/AI/NavMeshManager.h"
#include "Runtime/AI/NavMeshObstacle.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/PlayerLoop/SettingsTestSupport.h"
#include "Support/EngineFixture.h"
#include "tests/Support/NavMeshTileFixture.h"

using orvex::NavMeshCarving;
using orvex::NavMeshTileFixture;

namespace
{
typedef std::vector<std::pair<int32_t, int32_t>> JobList;

class NavMeshCarvingJobs : public EngineFixture
{
protected:
    void SetUp() override
    {
        CreateJobSystem("Carve Tests", "Worker Thread", 2);
        EngineFixture::SetUp();
        m_Manager = GetNavMeshManager();
        ASSERT_NE(m_Manager, nullptr);
    }
    void TearDown() override
    {
        for (GameObject* gameObject : m_Objects)
            DestroyObjectHighLevel(gameObject, true);
        m_Objects.clear();
        m_Made.DestroyAll();
        EngineFixture::TearDown();
        ShutdownJobSystem();
    }
    // Two tiles of 4 x 4 unit quads side by side along x.
    NavMeshData* Data()
    {
        NavMeshData* data = m_Made.Make();
        orvex::NavMeshBuildSettings settings;
        settings.cellSize = 1.0f;
        settings.tileSize = 4;
        settings.agentClimb = 0.75f;
        settings.agentRadius = 0.1f;
        settings.agentHeight = 2.0f;
        data->SetNavMeshBuildSettings(settings);
        for (int x = 0; x < 2; ++x)
        {
            NavMeshTileFixture fixture;
            fixture.quadsX = fixture.quadsZ = 4;
            fixture.tileX = x;
            const std::vector<uint32_t> words = fixture.Build();
            NavMeshTileData tile;
            tile.m_MeshData.resize_uninitialized(uint32_t(words.size() * 4));
            std::memcpy(tile.m_MeshData.data(), words.data(), words.size() * 4);
            data->GetNavMeshTiles().push_back(tile);
        }
        return data;
    }
    NavMeshObstacle& Obstacle(const Vector3f& position, bool carve = true)
    {
        const char* const classes[] = {"Transform", "NavMeshObstacle", nullptr};
        GameObject* gameObject = CreateGameObject(CoreString("Obstacle"), classes);
        m_Objects.push_back(gameObject);
        NavMeshObstacle& obstacle =
            *static_cast<NavMeshObstacle*>(gameObject->QueryComponentByType(NavMeshObstacle::GetTypeStatic()));
        obstacle.SetExtents(Vector3f(0.5f, 0.5f, 0.5f));
        obstacle.SetCarveOnlyStationary(false);
        obstacle.SetCarving(carve);
        Move(obstacle, position);
        return obstacle;
    }
    static void Move(NavMeshObstacle& obstacle, const Vector3f& position)
    {
        static_cast<Transform*>(obstacle.GetGameObjectPtr()->QueryTransform())->SetPosition(position);
    }
    // One obstacle pass and its batch, applied; the (surface, tile) of
    // each job.
    JobList Frame()
    {
        NavMeshCarving& carving = *m_Manager->GetCarving();
        m_Manager->UpdateObstacles();
        carving.PrepareCarveJobs();
        JobList jobs;
        for (const orvex::CarveTileJob& job : carving.GetJobs())
            jobs.push_back({job.surfaceId, job.tileIndex});
        carving.ScheduleCarveJobs();
        carving.ApplyCarveResults();
        EXPECT_TRUE(carving.GetJobs().empty());
        EXPECT_FALSE(carving.IsBatchInFlight());
        return jobs;
    }
    const orvex::NavMeshTile* TileAt(const Vector3f& point) const
    {
        const orvex::NavMesh* navMesh = m_Manager->GetNavMesh();
        const orvex::NavMeshPolyRef ref =
            navMesh->FindNearestPolygonUnfiltered(0, point, Vector3f(0.05f, 1.0f, 0.05f), nullptr);
        return ref != 0 ? navMesh->GetTileByRef(ref) : nullptr;
    }
    bool IsSourceAt(NavMeshData& data, int tile, const Vector3f& point) const
    {
        const orvex::NavMeshTile* live = TileAt(point);
        return live != nullptr && live->data == data.GetNavMeshTiles()[uint32_t(tile)].m_MeshData.data();
    }

    settingstest::ProducedObjects<NavMeshData> m_Made;
    std::vector<GameObject*> m_Objects;
    NavMeshManager* m_Manager = nullptr;
};

TEST_F(NavMeshCarvingJobs, CarvesRecarvesRemovesAndRestoresTiles)
{
    NavMeshData& data = *Data();
    const int32_t handle = m_Manager->AddNavMeshData(&data);
    ASSERT_NE(handle, 0);
    const Vector3f inFirst(2, 0, 2), inSecond(6, 0, 2);
    NavMeshObstacle& obstacle = Obstacle(inFirst);
    EXPECT_EQ(Frame(), (JobList{{handle, 0}}));
    EXPECT_EQ(TileAt(inFirst), nullptr);
    EXPECT_TRUE(IsSourceAt(data, 1, inSecond));
    // Unchanged: no work.
    EXPECT_EQ(Frame(), JobList{});

    // Moved: the tiles of both bounds; the first gets its source back.
    Move(obstacle, inSecond);
    EXPECT_EQ(Frame(), (JobList{{handle, 0}, {handle, 1}}));
    EXPECT_TRUE(IsSourceAt(data, 0, inFirst));
    EXPECT_EQ(TileAt(inSecond), nullptr);

    // Covering the second tile: it goes, and the first loses a strip.
    obstacle.SetExtents(Vector3f(2.2f, 0.5f, 2.2f));
    EXPECT_EQ(Frame(), (JobList{{handle, 0}, {handle, 1}}));
    for (const Vector3f& p : {Vector3f(4.5f, 0, 0.5f), Vector3f(7.5f, 0, 3.5f), inSecond})
        EXPECT_EQ(TileAt(p), nullptr);
    EXPECT_NE(TileAt(Vector3f(3.0f, 0, 2)), nullptr);
    EXPECT_FALSE(IsSourceAt(data, 0, Vector3f(3.0f, 0, 2)));

    // Carving off: both tiles come back from the data, the removed one too.
    obstacle.SetCarving(false);
    EXPECT_EQ(Frame(), (JobList{{handle, 0}, {handle, 1}}));
    EXPECT_TRUE(IsSourceAt(data, 0, inFirst));
    EXPECT_TRUE(IsSourceAt(data, 1, inSecond));
}

TEST_F(NavMeshCarvingJobs, WhichTilesAPassTakes)
{
    NavMeshData& data = *Data();
    const int32_t handle = m_Manager->AddNavMeshData(&data);
    ASSERT_NE(handle, 0);
    {
        // No records and no dirty bounds: the dirty surface waits.
        NavMeshCarving carving(*m_Manager);
        carving.AddDirtySurface(handle);
        carving.AddDirtySurface(handle);
        carving.PrepareCarveJobs();
        EXPECT_EQ(carving.GetDirtySurfaces().size(), 1u);
        // With nothing to do, scheduling and applying only clear.
        carving.ScheduleCarveJobs();
        EXPECT_FALSE(carving.IsBatchInFlight());
        carving.ApplyCarveResults();

        // A far obstacle: the added surface gets no job.
        NavMeshObstacle& far = Obstacle(Vector3f(20, 0, 20), false);
        far.UpdateMovementState(0.0f);
        int32_t farHandle = NavMeshCarving::kNoHandle;
        carving.AddObstacle(far, farHandle);
        carving.PrepareCarveJobs();
        EXPECT_TRUE(carving.GetJobs().empty());
        EXPECT_TRUE(carving.GetDirtySurfaces().empty());
    }
    {
        // Boxes that touch count; the bounds of a removed obstacle ask for a
        // tile even with no obstacle left over it.
        NavMeshCarving carving(*m_Manager);
        NavMeshObstacle& near = Obstacle(Vector3f(1.5f, 0, 0.5f), false);
        near.UpdateMovementState(0.0f);
        int32_t nearHandle = NavMeshCarving::kNoHandle;
        carving.AddObstacle(near, nearHandle);
        carving.PrepareCarveJobs();
        dynamic_array<MinMaxAABB> newBounds(kMemTempAlloc);
        newBounds.push_back(carving.GetRecords()[0].bounds);
        struct Case
        {
            const char* name;
            MinMaxAABB box;
            bool answer;
            size_t obstacles;
        };
        const Case cases[] = {
            {"touching face", MinMaxAABB(Vector3f(0, -1, 0), Vector3f(1, 1, 1)), true, 1},
            {"apart", MinMaxAABB(Vector3f(0, -1, 0), Vector3f(0.99f, 1, 1)), false, 0},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            orvex::CarveTileJob job;
            EXPECT_EQ(carving.CollectTileObstacles(job, c.box, newBounds), c.answer);
            EXPECT_EQ(job.obstacles.size(), c.obstacles);
        }
        carving.RemoveObstacle(nearHandle);
        EXPECT_EQ(nearHandle, NavMeshCarving::kNoHandle);
        orvex::CarveTileJob job;
        EXPECT_TRUE(carving.CollectTileObstacles(job, cases[0].box, dynamic_array<MinMaxAABB>(kMemTempAlloc)));
        EXPECT_TRUE(job.obstacles.empty());
        // The freed record is reused first.
        int32_t again = NavMeshCarving::kNoHandle;
        carving.AddObstacle(near, again);
        EXPECT_EQ(again, 0);
        carving.RemoveObstacle(again);
    }
    {
        // A batch dropped unapplied frees its carved blobs.
        NavMeshCarving carving(*m_Manager);
        NavMeshObstacle& middle = Obstacle(Vector3f(2, 0, 2), false);
        middle.UpdateMovementState(0.0f);
        int32_t middleHandle = NavMeshCarving::kNoHandle;
        carving.AddObstacle(middle, middleHandle);
        carving.AddDirtySurface(handle);
        carving.PrepareCarveJobs();
        EXPECT_EQ(carving.GetJobs().size(), 1u);
        carving.ScheduleCarveJobs();
        EXPECT_TRUE(carving.IsBatchInFlight());
    }
    // None of these carving systems applied anything.
    EXPECT_TRUE(IsSourceAt(data, 0, Vector3f(2, 0, 2)));
}

// Adding data carves it at once against the obstacles standing over it.
TEST_F(NavMeshCarvingJobs, AddedDataIsCarvedAtOnce)
{
    NavMeshObstacle& obstacle = Obstacle(Vector3f(6, 0, 2));
    m_Manager->UpdateObstacles();
    EXPECT_NE(m_Manager->GetObstacleCarveHandle(obstacle.GetManagerIndex()), NavMeshCarving::kNoHandle);
    NavMeshData& data = *Data();
    ASSERT_NE(m_Manager->AddNavMeshData(&data), 0);
    EXPECT_EQ(TileAt(Vector3f(6, 0, 2)), nullptr);
    EXPECT_TRUE(IsSourceAt(data, 0, Vector3f(2, 0, 2)));
    // The batch of a frame is still in flight when the data goes.
    Move(obstacle, Vector3f(2, 0, 2));
    m_Manager->UpdateObstacles();
    m_Manager->GetCarving()->PrepareCarveJobs();
    m_Manager->GetCarving()->ScheduleCarveJobs();
    m_Made.DestroyAll();
    EXPECT_EQ(m_Manager->GetInstanceCount(), 0);
    EXPECT_FALSE(m_Manager->GetCarving()->IsBatchInFlight());
}
// A build commit rewrites the data's tile list: a carve batch still reading
// it is applied first (a race under the thread sanitizer otherwise).
TEST_F(NavMeshCarvingJobs, ABuildCommitWaitsForTheCarveBatch)
{
    NavMeshData& data = *m_Made.Make();
    orvex::NavMeshBuildSource plane;
    plane.transform.SetTRS(Vector3f(0, 0, 0), Quaternionf::Identity(), Vector3f(1, 1, 1));
    plane.size = Vector3f(10.0f, 0.2f, 10.0f);
    plane.shape = orvex::kNavMeshBuildSourceBox;
    const AABB bounds(Vector3f(0, 0, 0), Vector3f(20, 5, 20));
    const orvex::NavMeshBuildSettings settings;
    ASSERT_TRUE(orvex::RuntimeNavMeshBuilder::UpdateNavMeshData(data, settings, &plane, 1, bounds, nullptr));
    ASSERT_NE(m_Manager->AddNavMeshData(&data), 0);
    NavMeshObstacle& obstacle = Obstacle(Vector3f(0, 0.1f, 0));
    obstacle.SetExtents(Vector3f(1, 0.5f, 1));
    NavMeshCarving& carving = *m_Manager->GetCarving();
    m_Manager->UpdateObstacles();
    carving.PrepareCarveJobs();
    ASSERT_FALSE(carving.GetJobs().empty());
    carving.ScheduleCarveJobs();
    plane.size = Vector3f(12.0f, 0.2f, 12.0f);
    ASSERT_TRUE(orvex::RuntimeNavMeshBuilder::UpdateNavMeshData(data, settings, &plane, 1, bounds, nullptr));
    EXPECT_FALSE(carving.IsBatchInFlight());
    // The rebuilt surface is carved again around the obstacle.
    EXPECT_EQ(TileAt(Vector3f(0, 0.1f, 0)), nullptr);
    EXPECT_NE(TileAt(Vector3f(4, 0.1f, 4)), nullptr);
}
} // namespace
