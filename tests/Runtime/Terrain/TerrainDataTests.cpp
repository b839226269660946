// The terrain data asset: its users and their notification, the order of its
// load and destruction steps, the scripts' constructor and the late clean-up
// routine.

#include <gtest/gtest.h>

#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Support/LogCapture.h"
#include "tests/Runtime/Terrain/TerrainTestSupport.h"

namespace
{
using namespace terraintest;

// Adds nothing to the shared fixture and only gives these tests a suite name of their own.
class TerrainDataTest : public TerrainFixture
{
};

TEST_F(TerrainDataTest, UsersStaySortedAndUnique)
{
    TerrainData* terrain = MakeTerrain();
    GameObject* a = Make<GameObject>();
    GameObject* b = Make<GameObject>();
    GameObject* c = Make<GameObject>();
    // Adds out of order and with repeats, so both the sorting and the rejection of duplicates are
    // put to work.
    for (GameObject* user : {b, c, a, b, c})
        terrain->AddUser(user);
    std::vector<int32_t> ids = {a->GetInstanceID(), b->GetInstanceID(), c->GetInstanceID()};
    // The expected list is sorted as well, since the test doesn't assume that instance IDs rise in
    // order of creation.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::vector<int32_t>(terrain->GetUsers().begin(), terrain->GetUsers().end()), ids);
    EXPECT_TRUE(terrain->HasUser(b));
    EXPECT_FALSE(terrain->HasUser(nullptr));
    // Null is accepted as an entry of its own and keeps the list sorted, which makes 3 + 1 = 4
    // users.
    terrain->AddUser(nullptr);
    EXPECT_TRUE(terrain->HasUser(nullptr));
    EXPECT_EQ(terrain->GetUsers().size(), 4u);
    EXPECT_TRUE(std::is_sorted(terrain->GetUsers().begin(), terrain->GetUsers().end()));
    terrain->RemoveUser(nullptr);
    terrain->RemoveUser(b);
    // Removing a user that is no longer listed changes nothing: 4 less null and b leaves 2.
    terrain->RemoveUser(b);
    EXPECT_FALSE(terrain->HasUser(b));
    EXPECT_EQ(terrain->GetUsers().size(), 2u);
}

TEST_F(TerrainDataTest, NotificationReachesEveryUserThatStillExists)
{
    TerrainData* terrain = MakeTerrain();
    MakeUser(*terrain);
    GameObject* gone = MakeUser(*terrain);
    // The test destroys this object itself, so the fixture has to let go of it first.
    Forget(gone);
    DestroyAndFreeObject(gone);
    MakeUser(*terrain);
    Events().clear();
    terrain->NotifyUsers(kTerrainDetailsChanged | kTerrainHeightsChanged);
    terrain->NotifyTreeInstanceChanged(3);
    // Details (16) and heights (1) arrive as a single message, 17. The tree call sends 2 whatever
    // the index, here 3. Each appears twice because two of the three users still exist.
    EXPECT_EQ(Events(), (std::vector<std::string>{"message 17", "message 17", "message 2", "message 2"}));
    EXPECT_EQ(terrain->GetUsers().size(), 3u) << "users are never removed implicitly";
}

TEST_F(TerrainDataTest, AfterLoadEndsWithTheHeightFieldAndTheCollidersShapes)
{
    InstallPhysics();
    TerrainData* terrain = MakeTerrain();
    MakeUser(*terrain);
    // A prototype without a prefab, there to cause the one logged message expected below.
    TreePrototype missing;
    terrain->GetTreeDatabase().SetTreePrototypes(&missing, 1);
    RecordingColliderLink collider("collider");
    terrain->GetHeightmap().AddCollider(collider);
    terrain->GetDetailDatabase().SetDetailPrototypesDirty();
    // Clears what the setup recorded, so that the list holds the load step alone.
    Events().clear();
    LogCapture log;
    terrain->AwakeAfterLoad(0);
    // The colliders come last, after the height field has been made, so a rebuild never runs ahead
    // of it.
    EXPECT_EQ(Events(), (std::vector<std::string>{"message 8", "message 8", "height field", "collider rebuild"}));
    EXPECT_EQ(log.Count("A tree couldn't be loaded because the prefab is missing."), 1);
    EXPECT_FALSE(terrain->GetDetailDatabase().IsPrototypesDirty());
    ASSERT_NE(terrain->GetSplatDatabase().GetBaseMap(), nullptr);
    EXPECT_NE(terrain->GetSplatDatabase().GetBaseMap()->GetInstanceID(), 0);
    // The link is a local object while the terrain lives on until the fixture cleans up, so it
    // must be taken off before the scope ends.
    terrain->GetHeightmap().RemoveCollider(collider);
}

// Carries the ID into the message callback below, which captures nothing.
int32_t s_BaseMapID = 0;

TEST_F(TerrainDataTest, DestructionTellsTheUsersFirstAndTakesTheGeneratedTextures)
{
    TerrainData* terrain = MakeTerrain();
    MakeUser(*terrain);
    terrain->AwakeAfterLoad(0);
    s_BaseMapID = terrain->GetSplatDatabase().GetBaseMap()->GetInstanceID();
    const int32_t companion = terrain->GetSplatDatabase().GetMetallicBaseMap()->GetInstanceID();
    // Looks the base map up at the moment the message arrives, which proves the order: users hear
    // of the destruction while the generated textures still exist.
    TerrainListener::OnMessage() = [](int32_t flags)
    {
        if (flags == kTerrainDataWillBeDestroyed)
            Events().push_back(FindObjectInInstanceIDMap(s_BaseMapID) != nullptr ? "base map there" : "base map gone");
    };
    Events().clear();
    Forget(terrain);
    DestroyAndFreeObject(terrain);
    EXPECT_EQ(Events(), (std::vector<std::string>{"message 256", "base map there"}));
    EXPECT_EQ(FindObjectInInstanceIDMap(s_BaseMapID), nullptr);
    EXPECT_EQ(FindObjectInInstanceIDMap(companion), nullptr);
}

TEST_F(TerrainDataTest, TheScriptsConstructorMakesAnAwokenSmallestTerrain)
{
    TerrainData* terrain = TerrainData::CreateFromScript();
    ASSERT_NE(terrain, nullptr);
    // Hands the terrain to the fixture, which otherwise knows nothing of an object made this way.
    m_Objects.push_back(terrain);
    EXPECT_NE(terrain->GetInstanceID(), 0);
    EXPECT_EQ(terrain->GetHeightmap().GetWidth(), 33);
    EXPECT_EQ(terrain->GetHeightmap().GetHeight(), 33);
    EXPECT_EQ(terrain->GetHeightmap().GetLevels(), 1);
    EXPECT_NE(terrain->GetSplatDatabase().GetBaseMap(), nullptr);
}

TEST_F(TerrainDataTest, TheLateCleanUpDestroysEveryTerrainDataWithoutTellingItsUsers)
{
    TerrainData* first = MakeTerrain();
    TerrainData* second = MakeTerrain();
    MakeUser(*first);
    // The clean-up routine destroys both terrains, so the fixture must not do it again.
    Forget(first);
    Forget(second);
    Events().clear();
    GetGlobalCallbacks().engineCleanupLate.Invoke();
    dynamic_array<Object*> left(kMemTempAlloc);
    Object::FindObjectsOfType(TerrainData::GetTypeStatic(), left);
    EXPECT_TRUE(left.empty());
    EXPECT_TRUE(Events().empty());
    // A second run finds no terrain data left and has to cope with that.
    GetGlobalCallbacks().engineCleanupLate.Invoke();
}
} // namespace
