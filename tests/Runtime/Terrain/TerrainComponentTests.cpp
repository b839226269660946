// The Terrain component (its asset users, change flags, height sampling,
// lightmap words, stored form) and the terrain module's interface object
// (active list, height sampling at an origin, lightmap shifts, patch
// exports, the terrain game object).

#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Meshes/Mesh.h"
#include "Runtime/ObjectModel/Interfaces/ModuleSlots.h"
#include "Runtime/ObjectModel/Interfaces/TerrainPhysicsModuleInterface.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Terrain/Terrain.h"
#include "Runtime/Terrain/TerrainModule.h"
#include "Support/LogCapture.h"
#include "fuzz/ObjectFuzzSupport.h"
#include "tests/Runtime/Terrain/TerrainTestSupport.h"

namespace
{
using namespace terraintest;

// Stands in for the physics module: it stores each request and builds no collider, so a test can
// check who was asked for what. The pairs are plain pointers and own nothing.
class RecordingTerrainPhysics : public TerrainPhysicsModuleInterface
{
public:
    void CreateTerrainCollider(GameObject& gameObject, Object* terrainData) override
    {
        asked.push_back({&gameObject, terrainData});
    }
    std::vector<std::pair<GameObject*, Object*>> asked;
};

// Installs a module of its own for each test. GoogleTest builds a new fixture object per test, so
// the active list starts empty, and no terrain of an earlier test can show up as the active one.
class TerrainComponentTest : public TerrainShaderFixture
{
protected:
    void SetUp() override
    {
        TerrainShaderFixture::SetUp();
        AddStandardShaders();
        SetTerrainModuleInterface(&module);
    }
    // The order matters. The game objects go while the module is still installed, because a
    // registered terrain sits in its active list. The physics slot is cleared because a test may
    // have pointed it at a local object that no longer exists by now.
    void TearDown() override
    {
        for (GameObject* gameObject : m_GameObjects)
            DestroyObjectHighLevel(gameObject, true);
        m_GameObjects.clear();
        SetTerrainModuleInterface(nullptr);
        SetTerrainPhysicsModuleInterface(nullptr);
        TerrainShaderFixture::TearDown();
    }
    // An active game object with a Transform and a Terrain at `position`.
    Terrain* MakeTerrainObject(TerrainData* data, const Vector3f& position = Vector3f(0, 0, 0), bool active = true)
    {
        // The list of class names ends with the null pointer.
        const char* classes[] = {"Transform", "Terrain", nullptr};
        GameObject* gameObject = CreateGameObject(CoreString("Terrain"), classes);
        m_GameObjects.push_back(gameObject);
        static_cast<Transform*>(gameObject->QueryTransform())->SetPosition(position);
        Terrain* terrain = GetTerrainComponent(*gameObject);
        // Deactivating comes before the data is set, so an inactive terrain receives its data
        // while unregistered. The first test depends on this to see that no user is added.
        if (!active)
            gameObject->Deactivate(0);
        terrain->SetTerrainData(PPtr<TerrainData>(data));
        return terrain;
    }
    // Plants a marker set. Whether the list is empty afterwards shows if the terrain dropped its
    // renderer sets, without rendering anything.
    static void AddFakeSet(Terrain& terrain)
    {
        TerrainRendererSet set;
        set.cameraID = 1;
        terrain.GetRendererSets().push_back(set);
    }

    TerrainModule module;
    std::vector<GameObject*> m_GameObjects;
};

TEST_F(TerrainComponentTest, OnlyARegisteredTerrainIsAUserAndTheSameDataAgainChangesNothing)
{
    TerrainData* data = MakeTerrain();
    TerrainData* other = MakeTerrain();
    Terrain* terrain = MakeTerrainObject(data, Vector3f(0, 0, 0), false);
    EXPECT_TRUE(data->GetUsers().empty()) << "an unregistered terrain is no user";
    EXPECT_FALSE(terrain->IsRegistered());
    EXPECT_EQ(module.GetActiveTerrain(), nullptr);
    EXPECT_TRUE(module.GetActiveTerrains().empty());
    // Activation alone registers the terrain. The data set earlier gains its user now, and the
    // material set exists from here on.
    terrain->GetGameObjectPtr()->Activate();
    ASSERT_TRUE(terrain->IsRegistered());
    EXPECT_TRUE(data->HasUser(terrain->GetGameObjectPtr()));
    EXPECT_EQ(module.GetActiveTerrain(), terrain);
    ASSERT_NE(terrain->GetMaterialSet(), nullptr);
    AddFakeSet(*terrain);
    terrain->SetTerrainData(PPtr<TerrainData>(data));
    EXPECT_EQ(terrain->GetRendererSets().size(), 1u) << "the same data flushes nothing";
    EXPECT_EQ(data->GetUsers().size(), 1u);
    // Different data drops the renderer sets and moves the user entry: the old data loses the game
    // object and the new data gains it.
    terrain->SetTerrainData(PPtr<TerrainData>(other));
    EXPECT_TRUE(terrain->GetRendererSets().empty());
    EXPECT_FALSE(data->HasUser(terrain->GetGameObjectPtr()));
    EXPECT_TRUE(other->HasUser(terrain->GetGameObjectPtr()));
    // Deactivation undoes the registration: the user entry, the material set and the place in the
    // active list all go.
    terrain->GetGameObjectPtr()->Deactivate(0);
    EXPECT_FALSE(other->HasUser(terrain->GetGameObjectPtr()));
    EXPECT_EQ(terrain->GetMaterialSet(), nullptr);
    EXPECT_TRUE(module.GetActiveTerrains().empty());
}

// Flags either wait, added up, in the pending word or drop the renderer sets at once. Heights (1)
// and tree instances (2) wait as 3. A rebuild drops the sets and leaves 0 pending, even when the
// heights flag comes with it.
TEST_F(TerrainComponentTest, ChangeFlagsDropOrWaitForTheNextRender)
{
    TerrainData* data = MakeTerrain();
    Terrain* terrain = MakeTerrainObject(data);
    struct Case
    {
        int32_t flags;
        bool dropped;
        int32_t pending;
    };
    for (const Case& c : {Case{kTerrainHeightsChanged | kTerrainTreeInstancesChanged, false, 3},
                          Case{kTerrainRebuildAll | kTerrainHeightsChanged, true, 0},
                          Case{kTerrainDetailsChanged, false, 16}})
    {
        // Taking the flags empties the word. Without this, the 3 left by the first case would
        // still be pending in the second, which expects 0.
        terrain->TakePendingChangeFlags();
        AddFakeSet(*terrain);
        // The flags travel through the data's user list to the game object and from there to its
        // Terrain, so this also relies on the terrain being registered.
        data->NotifyUsers(c.flags);
        EXPECT_EQ(terrain->GetRendererSets().empty(), c.dropped) << c.flags;
        EXPECT_EQ(terrain->GetPendingChangeFlags(), c.pending) << c.flags;
        // Removes the marker in the cases that kept it, so that each pass starts with one set.
        terrain->GetRendererSets().clear();
    }
}

TEST_F(TerrainComponentTest, HeightsAreSampledRelativeToTheTerrainAndAtAnOriginThroughTheModule)
{
    TerrainData* data = MakeTerrain(33, Vector3f(32, 10, 32));
    const float corner = 0.75f;
    // 33 samples over 32 units lie one unit apart, so sample (32, 32) is the far corner. With the
    // terrain at (100, 7, 50) it is found at world x 132, z 82.
    data->GetHeightmap().SetHeights(32, 32, 1, 1, &corner, false);
    Terrain* terrain = MakeTerrainObject(data, Vector3f(100, 7, 50));
    // Reads the height back instead of working it out from 0.75, as the heightmap keeps integer
    // samples and may round.
    const float last = data->GetHeightmap().GetHeight(32, 32);
    EXPECT_FLOAT_EQ(terrain->SampleHeight(Vector3f(132, 0, 82)), last) << "position.y is not added";
    // A terrain without data answers 0 and logs one message.
    Terrain* empty = MakeTerrainObject(nullptr);
    LogCapture log;
    EXPECT_EQ(empty->SampleHeight(Vector3f(0, 0, 0)), 0.0f);
    EXPECT_EQ(log.Count("Terrain has no valid TerrainData!"), 1);

    const Vector3f origin(100, 7, 50);
    struct Case
    {
        Vector3f position;
        bool inside;
    };
    // The ground covers x 100 to 132 and z 50 to 82, with both edges counted as inside. The
    // positions' y of 0 is below the origin's 7 and doesn't matter. Points 0.01 past an edge fail,
    // and so does a NaN coordinate.
    for (const Case& c : {Case{{100, 0, 50}, true}, Case{{132, 0, 82}, true}, Case{{132.01f, 0, 60}, false},
                          Case{{110, 0, 49.99f}, false}, Case{{NAN, 0, 60}, false}})
    {
        float height = -1.0f;
        EXPECT_EQ(module.SampleHeight(data, origin, c.position, height), c.inside) << c.position.x;
    }
    float height = 0.0f;
    ASSERT_TRUE(module.SampleHeight(data, origin, Vector3f(132, 0, 82), height));
    // Unlike the component, the module adds the origin's y, here 7.
    EXPECT_FLOAT_EQ(height, last + 7.0f);
    EXPECT_FALSE(module.SampleHeight(terrain, origin, Vector3f(110, 0, 60), height)) << "not terrain data";
}

TEST_F(TerrainComponentTest, LightmapIndicesShiftByTheRenderersRuleAndResetSkipsPersistentTerrains)
{
    TerrainData* data = MakeTerrain();
    Terrain* terrain = MakeTerrainObject(data);
    EXPECT_EQ(terrain->GetLightmapIndex(), -1);
    struct Case
    {
        int32_t stored;
        int32_t from;
        int32_t by;
        int32_t shifted;
    };
    // An index below `from` stays (4 with 5), and one at `from` moves (5 + 3 = 8). 0xFFFE is left
    // alone and 0xFFFF reads as -1. A shift must not produce a reserved value or a negative one:
    // 0xFFFB + 3 would be 0xFFFE and 2 - 3 would be -1, so both end as -1.
    for (const Case& c : {Case{0xFFFE, 0, 3, 0xFFFE}, Case{0xFFFF, 0, 3, -1}, Case{4, 5, 3, 4}, Case{5, 5, 3, 8},
                          Case{0xFFFB, 0, 3, -1}, Case{2, 0, -3, -1}})
    {
        terrain->SetLightmapIndex(c.stored, 0);
        terrain->SetLightmapIndex(c.stored, 1);
        // The first pair shifts the index stored under 0, the second pair the one stored under 1.
        // Equal pairs let one expected value serve both.
        module.ShiftLightmapIndices(c.from, c.by, c.from, c.by);
        EXPECT_EQ(terrain->GetLightmapIndex(), c.shifted) << c.stored;
        EXPECT_EQ(terrain->GetLightmapIndexDynamic(), c.shifted) << c.stored;
    }
    LightmapObjectEntry entries[2];
    entries[0].words[1] = uint32_t(terrain->GetInstanceID());
    // This entry names the terrain data, which is no Terrain, so the call has to get past an ID of
    // the wrong type.
    entries[1].words[1] = uint32_t(data->GetInstanceID());
    terrain->SetLightmapIndex(1, 0);
    terrain->SetLightmapIndex(2, 1);
    // The two offsets go to separate indices: 1 + 10 = 11 and 2 + 20 = 22.
    module.ApplyLightmapOffsets(entries, 2, 10, 20);
    EXPECT_EQ(terrain->GetLightmapIndex(), 11);
    EXPECT_EQ(terrain->GetLightmapIndexDynamic(), 22);

    Terrain* persistent = MakeTerrainObject(data);
    persistent->SetIsPersistent(true);
    persistent->SetLightmapIndex(3, 0);
    // Any value other than (1, 1, 0, 0) will do here, so that the reset becomes visible.
    terrain->SetLightmapScaleOffset(Vector4f(2, 2, 1, 1), 0);
    module.ResetLightmaps();
    EXPECT_EQ(terrain->GetLightmapIndex(), -1);
    EXPECT_EQ(terrain->GetLightmapScaleOffset(), Vector4f(1, 1, 0, 0));
    EXPECT_EQ(persistent->GetLightmapIndex(), 3);
    // Takes the flag back so that TearDown destroys an ordinary object.
    persistent->SetIsPersistent(false);
}

TEST_F(TerrainComponentTest, AVersionTwoFileGetsItsMaterialTypeFromTheTemplate)
{
    TerrainData* data = MakeTerrain();
    Material* templ = Material::CreateMaterial(Lookup("Diffuse"), 0);
    for (const bool withTemplate : {true, false})
    {
        // Standalone components: no game object goes into the bytes.
        Terrain* source = Make<Terrain>();
        source->SetTerrainData(PPtr<TerrainData>(data));
        source->SetMaterialType(kTerrainMaterialBuiltinStandard);
        source->SetMaterialTemplate(withTemplate ? PPtr<Material>(templ) : PPtr<Material>());
        // 0xFFFF is written on purpose: it has to come back as -1 after loading.
        source->SetLightmapIndex(0xFFFF, 0);
        const std::vector<uint8_t> bytes = fuzzobjects::Write(*source);
        TypeTree tree(kMemTypeTree);
        GenerateTypeTreeForObject(*source, tree, 0);
        // Only the root's version is lowered. The tree still describes the bytes exactly, so any
        // difference in the result comes from the version and not from a changed layout.
        tree.GetNode(tree.Root().GetNodeIndex()).m_Version = 2;
        Terrain* read = Make<Terrain>();
        ASSERT_TRUE(fuzzobjects::ReadMatching(*read, tree, bytes));
        // The stored type, the built-in standard one, is overruled for version 2: a template makes
        // it custom, and no template makes it legacy diffuse.
        EXPECT_EQ(read->GetMaterialType(), withTemplate ? kTerrainMaterialCustom : kTerrainMaterialBuiltinLegacyDiffuse);
        EXPECT_EQ(read->GetTerrainDataPPtr().GetInstanceID(), data->GetInstanceID());
        EXPECT_EQ(read->GetLightmapIndex(), -1);
        // The same bytes read without the version 2 tree keep the stored type, which shows that
        // the conversion hangs on the version alone.
        Terrain* current = Make<Terrain>();
        ASSERT_TRUE(fuzzobjects::Read(*current, bytes, false));
        EXPECT_EQ(current->GetMaterialType(), kTerrainMaterialBuiltinStandard);
    }
}

TEST_F(TerrainComponentTest, PatchExportsNameEveryFinestPatchAndKeepPositionsLocal)
{
    // 65 samples make 4 x 4 patches of 16 cells a side. That gives 16 meshes of 17 x 17 = 289
    // vertices, each 16 units wide.
    TerrainData* data = MakeTerrain(65, Vector3f(64, 10, 64));
    data->SetName("Hills");
    dynamic_array<Mesh*> meshes(kMemTempAlloc);
    EXPECT_FALSE(module.ExportPatchMeshes(nullptr, Vector3f(0, 0, 0), meshes));
    ASSERT_TRUE(module.ExportPatchMeshes(data, Vector3f(5, 0, 5), meshes));
    ASSERT_EQ(meshes.size(), 16u);
    EXPECT_STREQ(meshes[0]->GetName(), "Hills[0][0]");
    // The first index runs fastest: mesh 1 is [1][0], not [0][1].
    EXPECT_STREQ(meshes[1]->GetName(), "Hills[1][0]");
    EXPECT_STREQ(meshes[15]->GetName(), "Hills[3][3]");
    EXPECT_EQ(meshes[0]->GetHideFlags(), 61u);
    EXPECT_EQ(meshes[0]->GetVertexCount(), 289u);
    // The caller owns the exported meshes and has to destroy them.
    for (Mesh* mesh : meshes)
        DestroyObjectHighLevel(mesh, true);

    dynamic_array<TerrainPatchGeometry*> patches(kMemTempAlloc);
    // Less the origin of 100, the box is centred at x 20, z 4. Patch (1, 0) covers x 16 to 32 and
    // z 0 to 16, so no other patch is touched.
    const AABB box(Vector3f(100 + 20, 0, 100 + 4), Vector3f(1, 100, 1)); // inside patch (1, 0)
    ASSERT_TRUE(module.GetPatchMeshesInBounds(data, Vector3f(100, 0, 100), patches, box));
    ASSERT_EQ(patches.size(), 1u);
    EXPECT_EQ(patches[0]->vertexCount, 289);
    EXPECT_EQ(patches[0]->topology, 1);
    EXPECT_FLOAT_EQ(patches[0]->positions[0].x, 16.0f) << "relative to the terrain";
    // The bounds include the origin although the positions don't: 100 + 16 + half of 16 = 124.
    EXPECT_FLOAT_EQ(patches[0]->bounds.m_Center.x, 124.0f);
    // These are plain structures, not objects, so they are deleted under the terrain memory label.
    for (TerrainPatchGeometry* patch : patches)
        ORVEX_DELETE(patch, kMemTerrain);
}

TEST_F(TerrainComponentTest, TheTerrainGameObjectGetsAColliderOnlyThroughTheTerrainPhysicsSlot)
{
    TerrainData* data = MakeTerrain();
    // With the physics slot empty the game object is still made, complete with its Terrain and
    // data.
    GameObject* plain = module.CreateTerrainGameObject(data);
    ASSERT_NE(plain, nullptr);
    m_GameObjects.push_back(plain);
    ASSERT_NE(GetTerrainComponent(*plain), nullptr);
    EXPECT_EQ(GetTerrainComponent(*plain)->GetTerrainData(), data);
    RecordingTerrainPhysics physics;
    SetTerrainPhysicsModuleInterface(&physics);
    GameObject* withCollider = module.CreateTerrainGameObject(data);
    m_GameObjects.push_back(withCollider);
    // One request, from the second object: the first was made before the slot was filled.
    ASSERT_EQ(physics.asked.size(), 1u);
    EXPECT_EQ(physics.asked[0].first, withCollider);
    EXPECT_EQ(physics.asked[0].second, data);
}
} // namespace
