// The terrain collider over the real kit: its height-field shape answers rays
// at the terrain's interpolated height (also after in-place edits), holds a
// resting body, follows the heightmap's rebuilds, refuses to be a trigger,
// goes with the asset, and builds the gridded tree colliders from the tree
// prefabs' colliders with their failure paths.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "Kits/PhysX/include/PxHeightField.h"
#include "Kits/PhysX/include/PxScene.h"
#include "Runtime/ObjectModel/BuiltinMessages.h"
#include "Runtime/ObjectModel/Interfaces/ModuleSlots.h"
#include "Runtime/ObjectModel/Interfaces/TerrainPhysicsModuleInterface.h"
#include "Runtime/ObjectModel/MessageData.h"
#include "Runtime/ObjectModel/MessageParameterTypes.h"
#include "Runtime/Physics/MeshCollider.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Physics/PhysicsQuery.h"
#include "Runtime/Physics/PhysicsTestSupport.h"
#include "Runtime/Physics/PhysicsWiring.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/Terrain/Physics/TerrainCollider.h"
#include "Runtime/Terrain/Physics/TerrainPhysicsWiring.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainWiring.h"
#include "Support/LogCapture.h"
#include "tests/Runtime/Serialization/Transfer/StoredObject.h"

using namespace orvexpx;
using namespace physicstest;

namespace
{
const char* const kTransformOnly[] = {"Transform", nullptr};
constexpr uint32_t kAllLayers = 0xFFFFFFFFu;
// An origin away from zero on each axis makes a forgotten offset show up in rays and shapes.
const Vector3f kOrigin(3.0f, -2.0f, 5.0f);

// Twenty (u, v) points: both sides of cells' diagonals, on sample lines and
// on the terrain's edges and corners.
const float kPoints[20][2] = {
    {0.10f, 0.05f}, {0.05f, 0.10f}, {0.31f, 0.30f}, {0.30f, 0.31f}, {0.52f, 0.47f}, {0.47f, 0.52f}, {0.66f, 0.21f},
    {0.21f, 0.66f}, {0.8125f, 0.40f}, {0.40f, 0.8125f}, {0.0f, 0.5f}, {0.5f, 0.0f}, {1.0f, 0.359375f}, {0.37f, 1.0f},
    {0.0f, 0.0f}, {1.0f, 1.0f}, {0.999f, 0.001f}, {0.001f, 0.999f}, {0.25f, 0.75f}, {0.9f, 0.93f},
};

// Counts the entries of one text with their context objects (the previous
// listener still sees every entry).
class ContextCapture
{
public:
    // Old entries are cleared before the listener goes in. The listener is passed without an
    // object, so the entries and the previous listener are static, and one capture must end before
    // the next begins: a nested one would store Listen as its own predecessor and call itself
    // without end.
    ContextCapture() { Entries().clear(), Previous() = SetLogEntryListener(&Listen); }
    ~ContextCapture() { SetLogEntryListener(Previous()); }
    int Count(const std::string& text, int32_t context) const
    {
        int count = 0;
        for (const auto& entry : Entries())
            count += entry.first == text && entry.second == context;
        return count;
    }

private:
    static std::vector<std::pair<std::string, int32_t>>& Entries()
    {
        static std::vector<std::pair<std::string, int32_t>> entries;
        return entries;
    }
    static LogEntryListener& Previous()
    {
        static LogEntryListener previous = nullptr;
        return previous;
    }
    static void Listen(const LogEntry& entry)
    {
        Entries().emplace_back(entry.message, entry.instanceID);
        if (Previous() != nullptr)
            Previous()(entry);
    }
};

class TerrainColliderTest : public PhysicsFixture
{
protected:
    void SetUp() override
    {
        PhysicsFixture::SetUp();
        InstallPhysicsWiring();
        InstallTerrainWiring();
        InstallTerrainPhysicsWiring();
        m_Manager = &MakeManager();
        m_Data = TerrainData::CreateFromScript();
        Adopt(m_Data);
        m_Data->GetHeightmap().SetResolution(33);
        m_Data->GetHeightmap().SetSize(Vector3f(64.0f, 10.0f, 64.0f));
        // The formula stays within 0.1 to 0.5 of the height, which leaves room on both sides for a
        // later edit to go beyond the field's bounds.
        SetHeights([](int32_t x, int32_t y) { return 0.3f + 0.2f * std::sin(0.4f * x) * std::cos(0.3f * y); });
    }
    void TearDown() override
    {
        // A test may have limited the number of actors, so the limit is lifted first, with 0
        // meaning none. The kit itself may be absent by now.
        if (PxPhysics* physics = GetPhysicsSDK())
            physics->setActorLimit(0);
        // The base fixture is taken down while the wiring is still installed. The wiring then goes
        // in the reverse order of SetUp, and the terrain physics module is destroyed once its own
        // wiring is off.
        PhysicsFixture::TearDown();
        UninstallTerrainPhysicsWiring();
        DestroyTerrainPhysicsModule();
        UninstallTerrainWiring();
        UninstallPhysicsWiring();
    }

    // The side has to equal the heightmap's current resolution for the edit to cover all of it;
    // the default fits the 33 chosen in SetUp.
    template<class Formula>
    void SetHeights(Formula formula, int32_t side = 33)
    {
        std::vector<float> heights(size_t(side) * size_t(side));
        for (int32_t y = 0; y < side; ++y)
            for (int32_t x = 0; x < side; ++x)
                heights[size_t(y) * size_t(side) + size_t(x)] = formula(x, y);
        m_Data->GetHeightmap().SetHeights(0, 0, side, side, heights.data(), false);
    }

    // The order matters: the transform is placed before the component exists, and the enabled flag
    // is set before the terrain data arrives, so a disabled collider receives its data without
    // having built a shape.
    TerrainCollider& MakeCollider(bool enabled = true)
    {
        GameObject& gameObject = Root(CreateGameObject(CoreString("Terrain"), kTransformOnly));
        static_cast<Transform*>(gameObject.QueryTransform())->SetPosition(kOrigin);
        auto& collider = *static_cast<TerrainCollider*>(
            AddComponentByType(gameObject, TerrainCollider::GetTypeStatic(), nullptr, nullptr));
        collider.SetEnabled(enabled);
        collider.SetTerrainData(PPtr<TerrainData>(m_Data));
        m_Data->AddUser(&gameObject);
        return collider;
    }

    // The terrain's own height at (u, v) in world units, plus the origin.
    float SampleHeight(float u, float v) const
    {
        return m_Data->GetHeightmap().GetInterpolatedHeight(u, v) + kOrigin.y;
    }

    // Compares the kit's triangles with the terrain's own interpolation, so both must split a cell
    // along the same diagonal. Rays start at 50, well above the highest ground possible at -2 + 10
    // = 8, and their 200 units reach far below it.
    void ExpectRaysHitTheSurface(const char* when)
    {
        for (const auto& p : kPoints)
        {
            const Vector3f from(kOrigin.x + p[0] * 64.0f, 50.0f, kOrigin.z + p[1] * 64.0f);
            RaycastHit hit;
            ASSERT_TRUE(GetPhysicsQuery().Raycast(from, Vector3f(0, -1, 0), 200.0f, &hit, kAllLayers, 0))
                << when << " at " << p[0] << ", " << p[1];
            EXPECT_NEAR(hit.point.y, SampleHeight(p[0], p[1]), 1e-4f) << when << " at " << p[0] << ", " << p[1];
        }
    }

    // A prefab of one box collider (size, centre) under an inactive root.
    GameObject& BoxPrefab(const Vector3f& size, const Vector3f& center, uint32_t layer = 0)
    {
        GameObject& prefab = Root(CreateGameObject(CoreString("Tree"), kTransformOnly));
        // The prefab is switched off before it gets its box, so its own collider stays out of the
        // scene and a ray can only meet the shapes built for the trees.
        prefab.SetActive(false);
        prefab.SetLayer(layer);
        auto& box =
            *static_cast<BoxCollider*>(AddComponentByType(prefab, BoxCollider::GetTypeStatic(), nullptr, nullptr));
        box.SetSize(size);
        box.SetCenter(center);
        return prefab;
    }

    // The trees are replaced, not added to, and the update follows once the last is in. Each test
    // plants before its collider receives the terrain data, because that is when an enabled
    // collider builds its tree actors.
    void PlantTrees(const std::vector<TreePrototype>& prototypes, const std::vector<TreeInstance>& trees)
    {
        TreeDatabase& database = m_Data->GetTreeDatabase();
        database.SetTreePrototypes(prototypes.data(), int32_t(prototypes.size()));
        database.GetInstances().clear();
        for (const TreeInstance& tree : trees)
            database.GetInstances().push_back(tree);
        database.UpdateTreeInstances();
    }

    // Positions are fractions of the terrain's size, so (0.25, 0.5) on 64 units lies at 16 and 32.
    static TreeInstance Tree(float x, float z, int32_t index = 0)
    {
        TreeInstance tree;
        tree.position = Vector3f(x, 0.0f, z);
        tree.index = index;
        return tree;
    }

    // A cell without trees keeps a null entry, so the array's size is the number of grid cells and
    // this is the number of actors in them.
    static size_t LiveActors(const TerrainCollider& collider)
    {
        size_t count = 0;
        for (PxRigidStatic* actor : collider.GetTreeActors())
            count += actor != nullptr ? 1 : 0;
        return count;
    }

    PhysicsManager* m_Manager = nullptr;
    TerrainData* m_Data = nullptr;
};

TEST_F(TerrainColliderTest, RaysHitTheInterpolatedHeightBeforeAndAfterInPlaceEdits)
{
    TerrainCollider& collider = MakeCollider();
    ASSERT_NE(collider.GetShape(), nullptr);
    EXPECT_TRUE(collider.IsLinkedToHeightmap());
    ExpectRaysHitTheSurface("as made");

    // A new thickness makes the field anew from the samples (0.1 .. 0.5).
    m_Data->GetHeightmap().SetThickness(2.0f);
    PxShape* shape = collider.GetShape();
    PxHeightFieldGeometry geometry;
    ASSERT_TRUE(shape->getHeightFieldGeometry(geometry));
    const PxHeightField* field = geometry.heightField;
    EXPECT_FLOAT_EQ(geometry.heightScale, 10.0f / 32766.0f);
    EXPECT_FLOAT_EQ(geometry.rowScale, 2.0f);
    EXPECT_FLOAT_EQ(geometry.columnScale, 2.0f);
    const PxI16 low = field->getMinHeight(), high = field->getMaxHeight();

    // A 33 x 33 edit inside that range changes the samples of the same field
    // in place and keeps its bounds (no shrink); heights beyond it grow them.
    SetHeights([](int32_t x, int32_t y) { return 0.3f + 0.1f * std::cos(0.5f * x + 0.2f * y); });
    EXPECT_EQ(collider.GetShape(), shape);
    ASSERT_TRUE(shape->getHeightFieldGeometry(geometry));
    EXPECT_EQ(geometry.heightField, field);
    EXPECT_EQ(field->getMinHeight(), low);
    EXPECT_EQ(field->getMaxHeight(), high);
    ExpectRaysHitTheSurface("after an edit within the range");
    // A checkerboard is hard on the diagonal: where the first corner of a cell is low, both ends
    // of the diagonal are at 0 and the other two corners at 1, so a split the other way would put
    // the cell's centre 10 units too high.
    SetHeights([](int32_t x, int32_t y) { return (x + y) % 2 == 0 ? 0.0f : 1.0f; });
    ASSERT_TRUE(shape->getHeightFieldGeometry(geometry));
    EXPECT_EQ(geometry.heightField, field);
    EXPECT_LT(field->getMinHeight(), low);
    EXPECT_GT(field->getMaxHeight(), high);
    ExpectRaysHitTheSurface("beyond the first edit's range");
}

TEST_F(TerrainColliderTest, TheKitKeepsTheNegatedThicknessAndTheEdgeThreshold)
{
    m_Data->GetHeightmap().SetThickness(2.5f);
    TerrainCollider& collider = MakeCollider();
    PxHeightFieldGeometry geometry;
    ASSERT_TRUE(collider.GetShape()->getHeightFieldGeometry(geometry));
    EXPECT_FLOAT_EQ(geometry.heightField->getThickness(), -2.5f);
    EXPECT_FLOAT_EQ(geometry.heightField->getConvexEdgeThreshold(), 4.0f);
}

TEST_F(TerrainColliderTest, ASphereComesToRestOneRadiusAboveAFlatTerrain)
{
    SetHeights([](int32_t, int32_t) { return 0.5f; });
    TerrainCollider& terrain = MakeCollider();
    const char* const components[] = {"Transform", "Rigidbody", "SphereCollider", nullptr};
    GameObject& ball = Root(CreateGameObject(CoreString("Ball"), components));
    auto& transform = *static_cast<Transform*>(ball.QueryTransform());
    transform.SetPosition(Vector3f(kOrigin.x + 20.0f, 8.0f, kOrigin.z + 30.0f));
    const float ground = kOrigin.y + 5.0f;
    // The ground lies at -2 + 0.5 * 10 = 3 and the sphere's centre starts at 8. 150 steps of 0.02
    // are 3 seconds, ample for a fall of 4.5 units and for coming to rest.
    for (int32_t i = 0; i < 150; ++i)
        m_Manager->Simulate(0.02f);
    // The kit may hold a resting body off the surface by up to the contact offset, so that is part
    // of the tolerance.
    EXPECT_NEAR(transform.GetPosition().y, ground + 0.5f, terrain.GetShape()->getContactOffset() + 0.01f);
}

TEST_F(TerrainColliderTest, HeightmapChangesRebuildTheShapeAndAnEqualThicknessDoesNot)
{
    TerrainCollider& collider = MakeCollider();
    Heightmap& heightmap = m_Data->GetHeightmap();
    PxHeightFieldGeometry geometry;

    heightmap.SetResolution(65);
    ASSERT_NE(collider.GetShape(), nullptr);
    ASSERT_TRUE(collider.GetShape()->getHeightFieldGeometry(geometry));
    EXPECT_EQ(geometry.heightField->getNbRows(), 65u);

    // With 64 cells per side the sizes 128 and 32 give a row scale of 2 and a column scale of 0.5.
    // The unequal sizes show that x goes to the rows and z to the columns.
    heightmap.SetSize(Vector3f(128.0f, 20.0f, 32.0f));
    ASSERT_TRUE(collider.GetShape()->getHeightFieldGeometry(geometry));
    EXPECT_FLOAT_EQ(geometry.rowScale, 2.0f);
    EXPECT_FLOAT_EQ(geometry.columnScale, 0.5f);
    EXPECT_FLOAT_EQ(geometry.heightScale, 20.0f / 32766.0f);
    Vector3f inverse;
    ASSERT_TRUE(collider.GetInverseTerrainSize(inverse));
    EXPECT_FLOAT_EQ(inverse.x, 1.0f / 128.0f);
    EXPECT_FLOAT_EQ(inverse.z, 1.0f / 32.0f);

    heightmap.SetThickness(3.0f);
    ASSERT_TRUE(collider.GetShape()->getHeightFieldGeometry(geometry));
    EXPECT_FLOAT_EQ(geometry.heightField->getThickness(), -3.0f);
    // Shape and field are remembered by address, because a rebuild with an equal thickness would
    // not show in the values alone.
    PxShape* shape = collider.GetShape();
    const PxHeightField* field = geometry.heightField;
    heightmap.SetThickness(3.0f);
    EXPECT_EQ(collider.GetShape(), shape);
    ASSERT_TRUE(collider.GetShape()->getHeightFieldGeometry(geometry));
    EXPECT_EQ(geometry.heightField, field);
}

TEST_F(TerrainColliderTest, ADisabledColliderHasNothingAndEditsReachNothing)
{
    GameObject& prefab = BoxPrefab(Vector3f(1, 1, 1), Vector3f(0, 0, 0));
    PlantTrees({TreePrototype{PPtr<GameObject>(&prefab), 1.0f}}, {Tree(0.5f, 0.5f)});
    TerrainCollider& collider = MakeCollider(false);
    EXPECT_EQ(collider.GetShape(), nullptr);
    EXPECT_TRUE(collider.GetTreeActors().empty());
    EXPECT_FALSE(collider.IsLinkedToHeightmap());
    SetHeights([](int32_t, int32_t) { return 0.7f; });
    EXPECT_EQ(collider.GetShape(), nullptr);
    RaycastHit hit;
    // The ray goes down at (10, 10), inside the 64 by 64 ground, so a miss means that no shape
    // exists and not that the ray went past it.
    EXPECT_FALSE(GetPhysicsQuery().Raycast(Vector3f(kOrigin.x + 10, 50, kOrigin.z + 10), Vector3f(0, -1, 0), 200.0f,
                                           &hit, kAllLayers, 0));
    collider.SetEnabled(true);
    EXPECT_NE(collider.GetShape(), nullptr);
    EXPECT_EQ(LiveActors(collider), 1u);
}

TEST_F(TerrainColliderTest, OnlyTheAssetsDestructionNoticeReleasesTheShape)
{
    GameObject& prefab = BoxPrefab(Vector3f(1, 1, 1), Vector3f(0, 0, 0));
    PlantTrees({TreePrototype{PPtr<GameObject>(&prefab), 1.0f}}, {Tree(0.5f, 0.5f)});
    TerrainCollider& collider = MakeCollider();
    // One collider goes through all three cases, so the releasing flag comes last; after it
    // nothing would be left for the others to keep.
    const struct
    {
        int32_t flags;
        bool releases;
    } cases[] = {{1, false}, {8, false}, {256, true}};
    for (const auto& c : cases)
    {
        MessageData data;
        data.type = &MessageParameterTypes::Int;
        data.data = c.flags;
        // The notice is sent by hand to the game object while the asset is still alive, so it is
        // the flag alone that makes the collider let go.
        collider.GetGameObjectPtr()->SendMessageAny(kOnTerrainChanged, data);
        EXPECT_EQ(collider.GetShape() == nullptr, c.releases) << c.flags;
        EXPECT_EQ(collider.GetTreeActors().empty(), c.releases) << c.flags;
        EXPECT_EQ(collider.IsLinkedToHeightmap(), !c.releases) << c.flags;
    }
}

TEST_F(TerrainColliderTest, TheTriggerSetterOnlyWarns)
{
    TerrainCollider& collider = MakeCollider();
    LogCapture log;
    collider.SetIsTrigger(true);
    EXPECT_EQ(log.Count("TerrainColliders can no longer act as triggers"), 1);
    EXPECT_FALSE(collider.GetIsTrigger());
    EXPECT_EQ(collider.GetShape()->getFlags() & PxShapeFlag::eTRIGGER_SHAPE, 0);
    EXPECT_NE(collider.GetShape()->getFlags() & PxShapeFlag::eSIMULATION_SHAPE, 0);
}

TEST_F(TerrainColliderTest, TreesFillAGridOfStaticActors)
{
    GameObject& prefab = BoxPrefab(Vector3f(1, 1, 1), Vector3f(0, 0, 0));
    // 64 trees still share one cell, and the 65th turns the grid into 2 by 2.
    const struct
    {
        int32_t count;
        size_t cells;
    } cases[] = {{64, 1}, {65, 4}};
    for (const auto& c : cases)
    {
        std::vector<TreeInstance> trees;
        // The trees form an 8 by 8 lattice, nudged by 0.01 off the cell borders, which puts 16 in
        // each quarter; tree 64 wraps round onto tree 0. All four cells of the second case are
        // thus filled.
        for (int32_t i = 0; i < c.count; ++i)
            trees.push_back(Tree(float(i % 8) / 8.0f + 0.01f, float(i / 8 % 8) / 8.0f + 0.01f));
        PlantTrees({TreePrototype{PPtr<GameObject>(&prefab), 1.0f}}, trees);
        TerrainCollider& collider = MakeCollider();
        EXPECT_EQ(collider.GetTreeActors().size(), c.cells) << c.count;
        EXPECT_EQ(LiveActors(collider), c.cells) << c.count;
        // The object goes before the next round plants its trees. Its entry, the last one added,
        // is taken off the roots so that the fixture does not destroy it a second time.
        DestroyObjectHighLevel(collider.GetGameObjectPtr(), true);
        m_Roots.pop_back();
    }
}

TEST_F(TerrainColliderTest, TreesOnTheFarEdgesLandInTheLastCell)
{
    GameObject& prefab = BoxPrefab(Vector3f(1, 1, 1), Vector3f(0, 0, 0));
    std::vector<TreeInstance> trees(65, Tree(0.1f, 0.1f));
    trees[64] = Tree(1.0f, 1.0f);
    trees[63] = Tree(1.0f, 0.1f);
    PlantTrees({TreePrototype{PPtr<GameObject>(&prefab), 1.0f}}, trees);
    TerrainCollider& collider = MakeCollider();
    // In the 2 by 2 grid the index is row * 2 + column, and a coordinate of 1 gives 2. So (1, 0.1)
    // comes to 0 * 2 + 2 = 2, and (1, 1) to 2 * 2 + 2 = 6, clamped to 3.
    ASSERT_EQ(collider.GetTreeActors().size(), 4u);
    const auto& actors = collider.GetTreeActors();
    // (1, 0.1) counts one cell past the row's end (the linear index alone
    // is clamped); (1, 1) is clamped into the last cell.
    EXPECT_NE(actors[0], nullptr);
    EXPECT_EQ(actors[1], nullptr);
    ASSERT_NE(actors[2], nullptr);
    EXPECT_EQ(actors[2]->getNbShapes(), 1u);
    ASSERT_NE(actors[3], nullptr);
    EXPECT_EQ(actors[3]->getNbShapes(), 1u);
}

TEST_F(TerrainColliderTest, ATreeBoxTakesTheTreesScaleOffsetLayerAndTheTerrainShapesData)
{
    GameObject& box = BoxPrefab(Vector3f(1, 4, 1), Vector3f(0, 2, 0), 9);
    // The mesh collider shows that an unsupported prototype is reported and skipped without
    // costing the other tree its shape.
    const char* const meshOnly[] = {"Transform", "MeshCollider", nullptr};
    GameObject& rock = Root(CreateGameObject(CoreString("Rock"), meshOnly));
    TreeInstance tree = Tree(0.25f, 0.5f, 0);
    tree.position.y = 0.1f;
    tree.widthScale = 2.0f;
    tree.heightScale = 0.5f;
    LogCapture log;
    PlantTrees({TreePrototype{PPtr<GameObject>(&box), 1.0f}, TreePrototype{PPtr<GameObject>(&rock), 1.0f}},
               {tree, Tree(0.75f, 0.75f, 1)});
    TerrainCollider& collider = MakeCollider();
    EXPECT_EQ(log.Count("TerrainCollider: MeshCollider is not supported on terrain at the moment."), 1);
    ASSERT_EQ(collider.GetTreeActors().size(), 1u);
    PxRigidStatic* actor = collider.GetTreeActors()[0];
    ASSERT_NE(actor, nullptr);
    ASSERT_EQ(actor->getNbShapes(), 1u);
    PxShape* shape = nullptr;
    actor->getShapes(&shape, 1);
    PxBoxGeometry geometry;
    ASSERT_TRUE(shape->getBoxGeometry(geometry));
    // The width scale acts on x and z, the height scale on y: 1 * 2 / 2 = 1 and 4 * 0.5 / 2 = 1.
    EXPECT_FLOAT_EQ(geometry.halfExtents.x, 1.0f);
    EXPECT_FLOAT_EQ(geometry.halfExtents.y, 1.0f);
    EXPECT_FLOAT_EQ(geometry.halfExtents.z, 1.0f);
    const PxVec3 at = shape->getLocalPose().p;
    // The local pose is the tree's place plus the scaled box centre: 0.25 * 64 = 16, 0.5 * 64 =
    // 32, and for y 0.1 * 10 + 2 * 0.5 = 2.
    EXPECT_FLOAT_EQ(at.x, 16.0f);
    EXPECT_FLOAT_EQ(at.y, 1.0f + 1.0f);
    EXPECT_FLOAT_EQ(at.z, 32.0f);
    EXPECT_EQ(actor->getGlobalPose().p, PxVec3(kOrigin.x, kOrigin.y, kOrigin.z));

    PxShape* terrain = collider.GetShape();
    // The shared user data lets a hit on a tree report the terrain collider, which the ray at the
    // end checks.
    EXPECT_EQ(shape->userData, terrain->userData);
    EXPECT_EQ(shape->getFlags(), terrain->getFlags());
    EXPECT_FLOAT_EQ(shape->getContactOffset(), terrain->getContactOffset());
    const PxFilterData simulation = shape->getSimulationFilterData(), query = shape->getQueryFilterData();
    // The low byte of word0 carries the layer, here the prefab's 9; the remaining bits come from
    // the terrain's own shape.
    EXPECT_EQ(simulation.word0 & 0xFF, 9u);
    EXPECT_EQ(query.word0 & 0xFF, 9u);
    EXPECT_EQ(simulation.word0 & ~0xFFu, terrain->getSimulationFilterData().word0 & ~0xFFu);
    EXPECT_EQ(simulation.word1, terrain->getSimulationFilterData().word1);

    // A horizontal ray meets the box's face one half extent before the tree.
    RaycastHit hit;
    const Vector3f centre(kOrigin.x + 16.0f, kOrigin.y + 2.0f, kOrigin.z + 32.0f);
    ASSERT_TRUE(GetPhysicsQuery().Raycast(centre - Vector3f(5, 0, 0), Vector3f(1, 0, 0), 10.0f, &hit, kAllLayers, 0));
    EXPECT_NEAR(hit.point.x, centre.x - 1.0f, 1e-4f);
    EXPECT_EQ(hit.collider, &collider);
}

TEST_F(TerrainColliderTest, RefusedTreeActorsOrShapesDropEveryTreeAndKeepTheTerrain)
{
    GameObject& prefab = BoxPrefab(Vector3f(1, 1, 1), Vector3f(0, 0, 0));
    // 66 trees make a 2 by 2 grid, and they fill only its first and last cell, so one tree actor
    // can succeed before the other fails.
    std::vector<TreeInstance> trees = {Tree(0.1f, 0.1f), Tree(0.9f, 0.9f)};
    for (int32_t i = 0; i < 64; ++i)
        trees.push_back(Tree(0.1f, 0.1f));
    {
        // Room for the terrain's own actor and one tree cell.
        PlantTrees({TreePrototype{PPtr<GameObject>(&prefab), 1.0f}}, trees);
        ContextCapture log;
        GameObject& gameObject = Root(CreateGameObject(CoreString("Terrain"), kTransformOnly));
        // The component is added without terrain data, since the limit has to be set in between:
        // it counts the actors present and allows two more, so the second tree cell is refused.
        auto& collider = *static_cast<TerrainCollider*>(
            AddComponentByType(gameObject, TerrainCollider::GetTypeStatic(), nullptr, nullptr));
        PxScene* scene = GetPhysicsScene();
        GetPhysicsSDK()->setActorLimit(scene->getNbActors(PxActorTypeSelectionFlag::eRIGID_STATIC |
                                                          PxActorTypeSelectionFlag::eRIGID_DYNAMIC) +
                                       2);
        collider.SetTerrainData(PPtr<TerrainData>(m_Data));
        GetPhysicsSDK()->setActorLimit(0);
        EXPECT_EQ(log.Count(TerrainCollider::kTreeActorFailure, collider.GetInstanceID()), 1);
        EXPECT_NE(collider.GetShape(), nullptr);
        // The first cell's actor had been allowed and is dropped as well, so the failure leaves no
        // partial set of trees.
        EXPECT_TRUE(collider.GetTreeActors().empty());
    }
    {
        // A NaN width makes the box's half extents invalid, so the kit refuses the shape. Tree 1
        // alone has it, yet the valid trees in the first cell go too.
        trees[1].widthScale = std::numeric_limits<float>::quiet_NaN();
        PlantTrees({TreePrototype{PPtr<GameObject>(&prefab), 1.0f}}, trees);
        ContextCapture log;
        TerrainCollider& collider = MakeCollider();
        EXPECT_EQ(log.Count(TerrainCollider::kTreeShapeFailure, 0), 1);
        EXPECT_NE(collider.GetShape(), nullptr);
        EXPECT_TRUE(collider.GetTreeActors().empty());
    }
}

// An older file's collider: the tree flag under its former name.
struct OlderTerrainCollider
{
    // The trigger flag is on so that its loss can be seen after loading, and the tree flag is the
    // opposite of the collider's default, so a value that was not read would be noticed.
    bool m_IsTrigger = true;
    bool m_Enabled = true;
    bool m_CreateTreeColliders = false;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_IsTrigger, "m_IsTrigger");
        transfer.Transfer(m_Enabled, "m_Enabled");
        transfer.Align();
        transfer.Transfer(m_CreateTreeColliders, "m_CreateTreeColliders");
    }
};

TEST_F(TerrainColliderTest, AnOlderFilesTreeFlagLoadsUnderItsNewNameAndNoTriggerSurvives)
{
    OlderTerrainCollider older;
    StoredObject stored(older, "TerrainCollider");
    ASSERT_TRUE(stored.written);
    auto& collider = Make<TerrainCollider>();
    // This guards the check below: with a default of false, a flag that was not read at all would
    // pass too.
    ASSERT_TRUE(collider.GetEnableTreeColliders());
    stored.Read([&](TypeTreeMatchingReader& reader) { collider.TransferMatchingRead(reader); });
    EXPECT_FALSE(collider.GetEnableTreeColliders());
    EXPECT_FALSE(collider.GetIsTrigger());
}

TEST_F(TerrainColliderTest, TheModuleSlotAddsACollider)
{
    TerrainPhysicsModuleInterface* module = GetTerrainPhysicsModuleInterface();
    ASSERT_NE(module, nullptr);
    GameObject& gameObject = Root(CreateGameObject(CoreString("Made"), kTransformOnly));
    // The collider is made through the interface alone, and its shape must exist on return with no
    // further setter called.
    module->CreateTerrainCollider(gameObject, m_Data);
    auto* collider =
        static_cast<TerrainCollider*>(gameObject.QueryComponentByType(TerrainCollider::GetTypeStatic()));
    ASSERT_NE(collider, nullptr);
    EXPECT_EQ(collider->GetTerrainData(), m_Data);
    EXPECT_NE(collider->GetShape(), nullptr);
}
} // namespace
