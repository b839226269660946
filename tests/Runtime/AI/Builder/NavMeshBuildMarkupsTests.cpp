/*
 * Checks which scene objects become navigation build sources and how markups give them an area or
 * leave them out. One fixture builds bare transform hierarchies and puts questions straight to the
 * markup lookup. The other gives its objects a shared mesh and runs CollectSources, first over
 * mesh renderers and then over a fake physics table that treats the same renderers as colliders.
 * Both fixtures record only parentless objects and destroy them before the base fixture is torn
 * down. The fake table has to sit in the module slot during a physics collection and must leave it
 * before the test returns.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

#include "Runtime/AI/Builder/NavMeshBuildMarkups.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/GameObjectUtility.h"
#include "Runtime/ObjectModel/Interfaces/ModuleSlots.h"
#include "Runtime/ObjectModel/Interfaces/PhysicsQueryModuleInterface.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/Physics/ColliderDescription.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Renderers/RenderingWiring.h"
#include "Support/EngineFixture.h"
#include "Support/PhysicsQueryStub.h"
#include "tests/Runtime/Meshes/MeshTestSupport.h"

using namespace orvex;

namespace
{
class NavMeshMarkupTest : public EngineFixture
{
protected:
    void TearDown() override
    {
        // Only parentless objects are in the list, so children are left to the destruction of
        // their root and none is destroyed twice.
        for (GameObject* gameObject : m_Roots)
            DestroyObjectHighLevel(gameObject, true);
        m_Roots.clear();
        // The base comes last, so the objects are destroyed while what it set up still stands.
        EngineFixture::TearDown();
    }
    Transform& NewTransform(const char* name, Transform* parent)
    {
        // The component names end with a null pointer in place of a count.
        const char* names[] = {"Transform", nullptr};
        GameObject& gameObject = *CreateGameObject(CoreString(name), names);
        if (parent == nullptr)
            m_Roots.push_back(&gameObject);
        Transform& transform = *GetTransformFromObject(gameObject);
        if (parent != nullptr)
            transform.SetParent(parent, 0);
        return transform;
    }
    std::vector<GameObject*> m_Roots;
};
} // namespace

TEST_F(NavMeshMarkupTest, TheNearestMarkupOnTheParentChainWins)
{
    // root -> level -> room -> crate, and root -> other.
    Transform& root = NewTransform("root", nullptr);
    Transform& level = NewTransform("level", &root);
    Transform& room = NewTransform("room", &level);
    Transform& crate = NewTransform("crate", &room);
    Transform& other = NewTransform("other", &root);

    // The default area passed to the lookup below is 2, so the answers 7, 4 and 2 tell the room
    // markup, the level markup and no markup apart.
    NavMeshBuildMarkup markups[3];
    markups[0].overrideArea = 1;
    markups[0].area = 4;
    markups[0].root = level.GetInstanceID();
    markups[1].overrideArea = 1;
    markups[1].area = 7;
    markups[1].root = room.GetInstanceID();
    markups[2].ignoreFromBuild = 1;
    markups[2].root = other.GetInstanceID();

    // Asked deepest first, then shallower, so recorded answers are reused.
    NavMeshMarkupLookup lookup(markups, 3, 2);
    // The crate has no markup of its own. The walk up meets room (7) before level (4) and stops
    // there.
    EXPECT_EQ(lookup.GetArea(crate), 7);
    EXPECT_EQ(lookup.GetArea(room), 7);
    EXPECT_EQ(lookup.GetArea(level), 4);
    // Nothing on the root's chain overrides the area, so the default given as the third
    // constructor argument comes back.
    EXPECT_EQ(lookup.GetArea(root), 2);
    // Asked once more after the shallower transforms, to show that their recorded answers have not
    // replaced the crate's own.
    EXPECT_EQ(lookup.GetArea(crate), 7);
    EXPECT_FALSE(lookup.IsIgnored(crate));
    EXPECT_FALSE(lookup.IsIgnored(root));

    // An ignored parent leaves out its whole subtree, not its siblings.
    Transform& under = NewTransform("under", &other);
    // Both new transforms are created after the lookup, so their answer has to come from walking
    // their parents when asked: deeper, under, then other.
    Transform& deeper = NewTransform("deeper", &under);
    EXPECT_TRUE(lookup.IsIgnored(deeper));
    EXPECT_TRUE(lookup.IsIgnored(other));
    // The level is a sibling of the ignored transform, and the markup on its own chain only sets
    // an area.
    EXPECT_FALSE(lookup.IsIgnored(level));

    // A markup that neither ignores nor overrides changes nothing.
    NavMeshBuildMarkup plain;
    // An area is given but overrideArea is left alone, so the 9 must not reach the answer and the
    // default 0 stands.
    plain.area = 9;
    plain.root = crate.GetInstanceID();
    NavMeshMarkupLookup plainLookup(&plain, 1, 0);
    EXPECT_EQ(plainLookup.GetArea(crate), 0);
    EXPECT_FALSE(plainLookup.IsIgnored(crate));
}

namespace
{
// Fixture for whole collections. Its renderers share one mesh, so sources are told apart by their
// component and not by their source object.
class NavMeshCollectTest : public meshtest::MeshFixture
{
protected:
    void SetUp() override
    {
        MeshFixture::SetUp();
        InstallRenderingWiring();
        m_Mesh = MakeMesh("Floor");
        // Three corners and no indices are enough here, because the tests compare only the mesh's
        // instance ID and never its triangles.
        const Vector3f positions[3] = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
        m_Mesh->SetVertices(positions, 3);
    }
    void TearDown() override
    {
        // The renderers go before the rendering wiring is removed, the reverse of the order in
        // which they were set up.
        for (GameObject* gameObject : m_Roots)
            DestroyObjectHighLevel(gameObject, true);
        m_Roots.clear();
        UninstallRenderingWiring();
        MeshFixture::TearDown();
    }
    // A mesh renderer of the floor mesh at `x`, under `parent`.
    MeshRenderer& NewRenderer(const char* name, Transform* parent, float x, uint32_t layer = 0)
    {
        const char* names[] = {"Transform", "MeshFilter", "MeshRenderer", nullptr};
        GameObject& gameObject = *CreateGameObject(CoreString(name), names);
        if (parent == nullptr)
            m_Roots.push_back(&gameObject);
        gameObject.SetLayer(layer);
        Transform& transform = *GetTransformFromObject(gameObject);
        if (parent != nullptr)
            transform.SetParent(parent, 0);
        // Set after the parent, so `x` is read in the parent's space: a child at 2 with a
        // grandchild at 2 puts the grandchild at world x 4.
        transform.SetLocalPosition(Vector3f(x, 0, 0));
        // The result is used without a null check because the name list above includes the
        // component.
        static_cast<MeshFilter*>(gameObject.QueryComponentByType(MeshFilter::GetTypeStatic()))->SetMesh(m_Mesh);
        return *static_cast<MeshRenderer*>(gameObject.QueryComponentByType(MeshRenderer::GetTypeStatic()));
    }
    static Transform& TransformOf(Component& component)
    {
        return *GetTransformFromObject(*component.GetGameObjectPtr());
    }
    Mesh* m_Mesh = nullptr;
    std::vector<GameObject*> m_Roots;
};

// Returns the component IDs in ascending order, so that comparisons do not depend on the order in
// which the collection visits the scene.
std::vector<int32_t> Components(const dynamic_array<NavMeshBuildSource>& sources)
{
    std::vector<int32_t> ids;
    for (const NavMeshBuildSource& source : sources)
        ids.push_back(source.component);
    std::sort(ids.begin(), ids.end());
    return ids;
}
} // namespace

TEST_F(NavMeshCollectTest, MeshRenderersAreFilteredByMarkupsLayersRootAndBounds)
{
    MeshRenderer& parent = NewRenderer("parent", nullptr, 0.0f);
    MeshRenderer& child = NewRenderer("child", &TransformOf(parent), 2.0f);
    MeshRenderer& grandchild = NewRenderer("grandchild", &TransformOf(child), 2.0f);
    MeshRenderer& far = NewRenderer("far", nullptr, 50.0f);
    // This one differs from the default renderers by its layer 3, which the first mask clears.
    MeshRenderer& hidden = NewRenderer("hidden", nullptr, 0.0f, 3);
    MeshRenderer& disabled = NewRenderer("disabled", nullptr, 0.0f);
    disabled.SetEnabled(false);
    const AABB everywhere(Vector3f(0, 0, 0), Vector3f(1000, 1000, 1000));

    dynamic_array<NavMeshBuildSource> sources(kMemAI);
    NavMeshBuildMarkup area;
    area.overrideArea = 1;
    area.area = 5;
    area.root = TransformOf(child).GetInstanceID();
    // The mask has every bit set except bit 3, the bounds take in everything, and 2 is the area
    // for sources without a markup.
    ASSERT_TRUE(RuntimeNavMeshBuilder::CollectSources(~(1 << 3), everywhere, nullptr, false, 0, 2, &area, 1, sources));
    // The hidden renderer is missing because of its layer, the disabled one because of its state.
    // The far one at x 50 is still within the bounds.
    std::vector<int32_t> expected = {parent.GetInstanceID(), child.GetInstanceID(), grandchild.GetInstanceID(),
                                     far.GetInstanceID()};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Components(sources), expected);
    for (const NavMeshBuildSource& source : sources)
    {
        EXPECT_EQ(source.sourceObject, m_Mesh->GetInstanceID());
        EXPECT_EQ(source.shape, kNavMeshBuildSourceMesh);
        EXPECT_EQ(source.size, Vector3f(0, 0, 0));
        // The markup sits on the child alone. The grandchild inherits it through the parent chain,
        // while parent and far keep the default.
        const bool marked = source.component == child.GetInstanceID() || source.component == grandchild.GetInstanceID();
        EXPECT_EQ(source.area, marked ? 5 : 2);
        if (source.component == grandchild.GetInstanceID())
        {
            EXPECT_EQ(source.transform.GetPosition(), Vector3f(4, 0, 0));
        }
    }

    // Ignoring the parent leaves out its subtree; the bounds leave out `far`.
    NavMeshBuildMarkup ignore;
    ignore.ignoreFromBuild = 1;
    ignore.root = TransformOf(parent).GetInstanceID();
    ASSERT_TRUE(RuntimeNavMeshBuilder::CollectSources(-1, AABB(Vector3f(0, 0, 0), Vector3f(10, 10, 10)), nullptr, true,
                                                      0, 0, &ignore, 1, sources));
    // The mask -1 lets layer 3 back in, so hidden is the only one left: parent, child and
    // grandchild are ignored, far lies at 50 outside the extent of 10, and disabled stays out. The
    // array still held the first call's four sources, so the match also shows that a call replaces
    // its content.
    EXPECT_EQ(Components(sources), std::vector<int32_t>{hidden.GetInstanceID()});

    // Under a root only its own hierarchy counts.
    ASSERT_TRUE(
        RuntimeNavMeshBuilder::CollectSources(-1, everywhere, &TransformOf(child), false, 0, 0, nullptr, 0, sources));
    // The root itself counts as part of its hierarchy, so the child is expected along with the
    // grandchild.
    expected = {child.GetInstanceID(), grandchild.GetInstanceID()};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Components(sources), expected);
}

TEST_F(NavMeshCollectTest, PhysicsCollidersWithoutThePhysicsModuleAnswerFalse)
{
    NewRenderer("floor", nullptr, 0.0f);
    dynamic_array<NavMeshBuildSource> sources(kMemAI);
    // A leftover entry, there to show that a refused collection still empties the array.
    sources.push_back(NavMeshBuildSource());
    // A precondition of the test: a table left in the slot by another test would make the call
    // below take a different way.
    ASSERT_EQ(GetPhysicsQueryModuleInterface(), nullptr);
    EXPECT_FALSE(RuntimeNavMeshBuilder::CollectSources(-1, AABB(), nullptr, false, 1, 0, nullptr, 0, sources));
    EXPECT_TRUE(sources.empty());
}

namespace
{
// A physics table whose "colliders" are the components it was given, each
// with the description it was given; only the collection's three entries
// answer.
class FakePhysicsQueries : public PhysicsQueryStub
{
public:
    // Components without an entry here make DescribeColliderPrimitive answer false.
    std::map<Component*, ColliderPrimitiveDesc> described;
    std::vector<Component*> overlapping;
    // Remembers the object a gather was asked for, so the test can compare it with the root it
    // passed.
    GameObject* gatheredFrom = nullptr;
    Vector3f overlapExtents = Vector3f(0, 0, 0);

    // Reports the listed components in order and ignores centre, rotation and layer mask. Any
    // layer filtering seen in the result is therefore the collector's own work.
    void BoxOverlapCallback(const Vector3f&, const Vector3f& halfExtents, const Quaternionf&, uint32_t, int32_t,
                            BoxOverlapReceiver& receiver) override
    {
        overlapExtents = halfExtents;
        for (Component* c : overlapping)
            receiver.OnCollider(*c);
    }
    bool DescribeColliderPrimitive(Component& collider, ColliderPrimitiveDesc& desc) override
    {
        const auto found = described.find(&collider);
        if (found == described.end())
            return false;
        desc = found->second;
        return true;
    }
    // Returns the first listed component whatever object is asked for, so `overlapping` must not
    // be empty.
    void GatherColliders(GameObject& gameObject, bool, bool, dynamic_array<Component*>& colliders) override
    {
        gatheredFrom = &gameObject;
        colliders.clear();
        colliders.push_back(overlapping.front());
    }
};

// Builds a description with a fixed turn of 45 degrees about y (sin and cos of 22.5 degrees), so
// that rotation is present in each transform under test.
ColliderPrimitiveDesc Described(int32_t kind, const Vector3f& position, const Vector3f& size, Mesh* mesh = nullptr)
{
    ColliderPrimitiveDesc desc;
    desc.kind = kind;
    desc.position = position;
    desc.rotation = Quaternionf(0.0f, 0.38268343f, 0.0f, 0.92387953f);
    desc.size = size;
    desc.mesh = mesh;
    return desc;
}
} // namespace

TEST_F(NavMeshCollectTest, PhysicsCollidersBecomeSourcesByTheirDescribedKind)
{
    // Renderers stand in for colliders: the fake table describes them.
    MeshRenderer& meshCollider = NewRenderer("mesh", nullptr, 0.0f);
    // Placed under the mesh collider so that it inherits the area markup put there.
    MeshRenderer& sphere = NewRenderer("sphere", &TransformOf(meshCollider), 1.0f);
    MeshRenderer& capsule = NewRenderer("capsule", nullptr, 2.0f);
    MeshRenderer& box = NewRenderer("box", nullptr, 3.0f);
    MeshRenderer& hidden = NewRenderer("hidden", nullptr, 4.0f, 5);
    MeshRenderer& undescribed = NewRenderer("undescribed", nullptr, 5.0f);
    FakePhysicsQueries physics;
    physics.described[&meshCollider] = Described(kColliderPrimitiveMesh, Vector3f(0, 1, 0), Vector3f(2, 2, 2), m_Mesh);
    physics.described[&sphere] = Described(kColliderPrimitiveSphere, Vector3f(1, 1, 0), Vector3f(3, 3, 3));
    physics.described[&capsule] = Described(kColliderPrimitiveCapsule, Vector3f(2, 1, 0), Vector3f(1, 4, 1));
    physics.described[&box] = Described(kColliderPrimitiveBox, Vector3f(3, 1, 0), Vector3f(1, 2, 3));
    // The hidden collider does have a description, which leaves its layer as the only reason to
    // drop it.
    physics.described[&hidden] = Described(kColliderPrimitiveBox, Vector3f(4, 1, 0), Vector3f(1, 1, 1));
    physics.overlapping = {&meshCollider, &sphere, &capsule, &box, &hidden, &undescribed};
    SetPhysicsQueryModuleInterface(&physics);

    NavMeshBuildMarkup area;
    area.overrideArea = 1;
    area.area = 7;
    area.root = TransformOf(meshCollider).GetInstanceID();
    dynamic_array<NavMeshBuildSource> sources(kMemAI);
    EXPECT_TRUE(RuntimeNavMeshBuilder::CollectSources(~(1 << 5), AABB(), nullptr, false, 1, 3, &area, 1, sources));
    // The bounds passed in are a default AABB, yet the overlap query must reach 1e10 along each
    // axis.
    EXPECT_EQ(physics.overlapExtents, Vector3f(1e10f, 1e10f, 1e10f));
    // Six components overlap; hidden falls to the mask and undescribed to its missing description.
    ASSERT_EQ(sources.size(), 4u);
    const int32_t shapes[4] = {kNavMeshBuildSourceMesh, kNavMeshBuildSourceSphere, kNavMeshBuildSourceCapsule,
                               kNavMeshBuildSourceBox};
    // Sources are compared by index, so the order in which the overlap reported them has to be
    // kept.
    MeshRenderer* components[4] = {&meshCollider, &sphere, &capsule, &box};
    for (int i = 0; i < 4; ++i)
    {
        const NavMeshBuildSource& source = sources[i];
        const ColliderPrimitiveDesc& desc = physics.described[components[i]];
        EXPECT_EQ(source.shape, shapes[i]) << i;
        EXPECT_EQ(source.component, components[i]->GetInstanceID()) << i;
        // Index 0 carries the markup and index 1 is its child, so both get 7. The other two get
        // the default 3.
        EXPECT_EQ(source.area, i < 2 ? 7 : 3) << i;
        EXPECT_EQ(source.transform.GetPosition(), desc.position) << i;
        // A mesh takes the size as its scale, a primitive as its size.
        const float axisLength = Magnitude(source.transform.GetAxisX());
        // Rotation keeps an axis's length, so this length is the scale alone: 2 for the mesh, 1
        // for a primitive.
        EXPECT_NEAR(axisLength, i == 0 ? 2.0f : 1.0f, 1e-5f) << i;
        EXPECT_EQ(source.size, i == 0 ? Vector3f(0, 0, 0) : desc.size) << i;
        EXPECT_EQ(source.sourceObject, i == 0 ? m_Mesh->GetInstanceID() : 0) << i;
    }

    // Under a root the module gathers the hierarchy's colliders.
    EXPECT_TRUE(RuntimeNavMeshBuilder::CollectSources(-1, AABB(), &TransformOf(box), false, 1, 0, nullptr, 0, sources));
    EXPECT_EQ(physics.gatheredFrom, box.GetGameObjectPtr());
    // The fake hands back the mesh collider, which has a description and passes the mask -1, hence
    // one source.
    EXPECT_EQ(sources.size(), 1u);
    // The table is a local of this test, so the slot must not keep pointing at it.
    SetPhysicsQueryModuleInterface(nullptr);
}
