// The MeshFilter and MeshRenderer together: the filter's mesh reaching the
// renderer (set, added later, instanced, taken away on destruction), mesh
// instancing for scripts, the renderer following its mesh's messages, the
// static-batch range bounds, world bounds and matrices, the renderer bounds
// of a game object, render nodes, and the level-of-detail group bounds
// derived from mesh renderers.

#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/MeshRenderingData.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/Renderers/LODGroup.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Renderers/RenderingWiring.h"
#include "Runtime/Serialization/Transfer/SerializedFieldRenames.h"
#include "Runtime/Shaders/Material.h"
#include "tests/Runtime/Meshes/MeshTestSupport.h"
#include "tests/Support/LogCapture.h"

namespace
{
// Follows a mesh from the filter into the renderer, then out again as bounds, matrices, render
// nodes and level-of-detail sizes, on real game objects. A test makes its objects with
// NewGameObject, fetches components with Get and usually hands the filter a mesh from Triangle,
// whose box gives the expected numbers. World values are refreshed by UpdateTransformInfo, whose
// argument tells one frame from the next, or on demand by the functions that calculate renderer
// bounds. The fixture keeps the game objects in m_GameObjects and destroys them while the
// rendering wiring is still installed.
class MeshFilterRenderer : public meshtest::MeshFixture
{
protected:
    void SetUp() override
    {
        MeshFixture::SetUp();
        InstallRenderingWiring();
    }
    void TearDown() override
    {
        // The objects go first, while the wiring and the mesh fixture that their components were
        // made under are still up; the remaining steps undo SetUp in reverse. The list holds plain
        // pointers, so a test must not destroy an object it got from NewGameObject.
        for (GameObject* gameObject : m_GameObjects)
            DestroyObjectHighLevel(gameObject, true);
        m_GameObjects.clear();
        UninstallRenderingWiring();
        MeshFixture::TearDown();
    }
    GameObject& NewGameObject(const char* name, std::initializer_list<const char*> classes)
    {
        std::vector<const char*> names(classes);
        // The class list is passed without a count, so a null pointer ends it. An empty list
        // becomes an array with just that null, which gives a game object with no requested
        // components.
        names.push_back(nullptr);
        GameObject* gameObject = CreateGameObject(CoreString(name), names.data());
        m_GameObjects.push_back(gameObject);
        return *gameObject;
    }
    template<class T>
    static T* Get(GameObject& gameObject)
    {
        // The cast is unchecked and relies on the query having matched T's type. A null result
        // stays null, so a test that asks for a component it did not add would crash at its first
        // use.
        return static_cast<T*>(gameObject.QueryComponentByType(T::GetTypeStatic()));
    }
    // A mesh of three vertices at x = 0, 1, 2 with one triangle.
    Mesh* Triangle(const char* name)
    {
        Mesh* mesh = MakeMesh(name);
        // The corners span x 0..2 and y 0..4, so the local box has centre (1, 2, 0) and extents
        // (1, 2, 0). The numbers expected in the bounds tests are worked out from this box;
        // changing a corner changes them all.
        const Vector3f positions[3] = {Vector3f(0, 0, 0), Vector3f(2, 0, 0), Vector3f(0, 4, 0)};
        mesh->SetVertices(positions, 3);
        const int32_t indices[3] = {0, 1, 2};
        mesh->SetIndicesForSubMesh(indices, 3, -1, kPrimitiveTriangles, true);
        return mesh;
    }

    // Filled in creation order by NewGameObject and emptied by TearDown. Meshes are not tracked
    // here.
    std::vector<GameObject*> m_GameObjects;
};

TEST_F(MeshFilterRenderer, TheFilterMeshReachesTheRendererWheneverEitherChanges)
{
    Mesh* mesh = Triangle("Rock");
    // Only the filter is made at first, so that the mesh is already set when the renderer arrives.
    GameObject& gameObject = NewGameObject("Stone", {"MeshFilter"});
    MeshFilter* filter = Get<MeshFilter>(gameObject);
    filter->SetMesh(mesh);

    // A renderer added later takes the mesh at once.
    CoreString error;
    ASSERT_NE(AddComponentByClassName(gameObject, "MeshRenderer", &error), nullptr) << error.c_str();
    MeshRenderer* renderer = Get<MeshRenderer>(gameObject);
    EXPECT_EQ(renderer->GetCachedMesh(), mesh);
    // The extent is half the height: y 0..4 gives 2.
    EXPECT_EQ(renderer->GetLocalBounds().m_Extent.y, 2.0f);

    // A new mesh moves the renderer to its user list: the old mesh's
    // changes no longer reach it.
    Mesh* other = Triangle("Pebble");
    // Both meshes have the same shape, so the bounds alone cannot show the switch; the cached
    // pointer does, and the edits below then tell the two apart.
    filter->SetMesh(other);
    EXPECT_EQ(renderer->GetCachedMesh(), other);
    const Vector3f far[3] = {Vector3f(0, 0, 0), Vector3f(20, 0, 0), Vector3f(0, 40, 0)};
    // The old mesh grows to y 0..40. A renderer still listening to it would report 20 instead of
    // 2.
    mesh->SetVertices(far, 3);
    mesh->RecalculateBounds();
    EXPECT_EQ(renderer->GetLocalBounds().m_Extent.y, 2.0f);
    // The same growth on the current mesh must reach the renderer without any call on the
    // renderer: 40 / 2 = 20.
    other->SetVertices(far, 3);
    other->RecalculateBounds();
    EXPECT_EQ(renderer->GetLocalBounds().m_Extent.y, 20.0f) << "the bounds follow the cached mesh";

    // A dying mesh is forgotten.
    Destroy(other);
    // The cached pointer has to be cleared when the mesh dies, or the bounds query on the next
    // line would read a destroyed object.
    EXPECT_EQ(renderer->GetCachedMesh(), nullptr);
    EXPECT_EQ(renderer->GetLocalBounds().m_Extent.y, 0.0f);

    // Destroying the game object takes the mesh away from the renderer.
    filter->SetMesh(mesh);
    EXPECT_EQ(renderer->GetMeshInstanceID(), mesh->GetInstanceID());
    // Called directly instead of destroying the game object, so that the renderer is still alive
    // to be examined. Both the instance ID and the cached pointer must be cleared.
    filter->PrepareForGameObjectDestruction();
    EXPECT_EQ(renderer->GetMeshInstanceID(), 0);
    EXPECT_EQ(renderer->GetCachedMesh(), nullptr);

    EXPECT_TRUE(GetSerializedFieldRenameTable().IsFormerName("MeshFilter", "m_Mesh", "m_LodMesh"));
}

TEST_F(MeshFilterRenderer, ReadingTheMeshInstancesASharedMeshOnce)
{
    // Capture starts before the first read of the mesh, because the count at the end must include
    // its message.
    LogCapture log;
    Mesh* rock = Triangle("Rock");
    // Two filters share the one mesh, so the test can tell replacing the mesh in one filter from
    // changing it for both.
    GameObject& first = NewGameObject("First", {"MeshFilter", "MeshRenderer"});
    GameObject& second = NewGameObject("Second", {"MeshFilter"});
    MeshFilter* filter = Get<MeshFilter>(first);
    filter->SetMesh(rock);
    Get<MeshFilter>(second)->SetMesh(rock);

    // The first read copies the shared mesh, records this filter as the owner of the copy and puts
    // the copy in the filter's place for the mesh, from where it also reaches the renderer.
    Mesh* instance = filter->GetInstantiatedMesh();
    ASSERT_NE(instance, nullptr);
    EXPECT_NE(instance, rock);
    EXPECT_STREQ(instance->GetName(), "Rock Instance");
    EXPECT_EQ(instance->GetOwner(), filter->GetInstanceID());
    EXPECT_EQ(instance->GetVertexCount(), 3u);
    EXPECT_EQ(Get<MeshRenderer>(first)->GetCachedMesh(), instance);
    EXPECT_EQ(filter->GetInstantiatedMesh(), instance) << "the second read gives the same instance";
    // The other filter still refers to the original, so the copy stayed local to the first one.
    EXPECT_EQ(Get<MeshFilter>(second)->GetSharedMesh().GetInstanceID(), rock->GetInstanceID());
    // The mesh was read twice but copied once, so outside play mode the message appears exactly
    // once; in play mode it does not appear.
    EXPECT_EQ(log.Count("Instantiating mesh due to calling MeshFilter.mesh during edit mode."),
              IsPlayModeActive() ? 0 : 1);

    // A filter without a mesh takes a new empty one named after its game
    // object.
    GameObject& empty = NewGameObject("Empty", {"MeshFilter"});
    // With nothing to copy, the new mesh takes the plain name of the game object, without the "
    // Instance" ending, and is owned by the filter like a copy.
    Mesh* made = Get<MeshFilter>(empty)->GetInstantiatedMesh();
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->GetName(), "Empty");
    EXPECT_EQ(made->GetOwner(), Get<MeshFilter>(empty)->GetInstanceID());
    // The filters made these two meshes, not MakeMesh, so the test destroys them itself.
    Destroy(made);
    Destroy(instance);
}

TEST_F(MeshFilterRenderer, StaticBatchRangesTakeTheUnionOfTheirSubmeshes)
{
    Mesh* mesh = MakeMesh("Batch");
    // Three separate triangles: one at the origin, one moved 5 along x and one moved 9 along z.
    // Leaving one out of a union therefore shows up on a different axis.
    const Vector3f positions[9] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0),
                                   Vector3f(5, 0, 0), Vector3f(6, 0, 0), Vector3f(5, 1, 0),
                                   Vector3f(0, 0, 9), Vector3f(1, 0, 9), Vector3f(0, 1, 9)};
    mesh->SetVertices(positions, 9);
    // Four submeshes for three triangles: index 0 gets no triangle, so a range that starts at 1
    // differs from one that wrongly starts at 0.
    mesh->SetSubMeshCount(4, false);
    for (int32_t s = 0; s < 3; ++s)
    {
        // Triangle s uses its own three vertices and goes into submesh s + 1; for s = 1 that is
        // vertices 3, 4, 5 in submesh 2.
        const int32_t indices[3] = {3 * s, 3 * s + 1, 3 * s + 2};
        mesh->SetIndicesForSubMesh(indices, 3, s + 1, kPrimitiveTriangles, true);
    }
    GameObject& gameObject = NewGameObject("Batched", {"MeshFilter", "MeshRenderer"});
    MeshRenderer* renderer = Get<MeshRenderer>(gameObject);
    // The range is set before the mesh arrives and must still be used when it does. Submeshes 2
    // and 3 span x 5..6 at z 0 and x 0..1 at z 9, so the union is x 0..6 and z 0..9.
    renderer->SetStaticBatchInfo(2, 2);
    Get<MeshFilter>(gameObject)->SetMesh(mesh);
    EXPECT_EQ(renderer->GetLocalBounds().GetMin().x, 0.0f);
    EXPECT_EQ(renderer->GetLocalBounds().GetMax().x, 6.0f);
    EXPECT_EQ(renderer->GetLocalBounds().GetMax().z, 9.0f);
    // The arguments are the first submesh and the count: 1, 2 and 3 here, which adds the triangle
    // at the origin.
    const AABB three = StaticBatchRangeBounds(*mesh, 1, 3);
    EXPECT_EQ(three.GetMin().z, 0.0f);
    EXPECT_EQ(three.GetMax().x, 6.0f);
    // A single submesh, the triangle at x 5..6, so the minimum is 5 and not 0.
    const AABB one = StaticBatchRangeBounds(*mesh, 2, 1);
    EXPECT_EQ(one.GetMin().x, 5.0f);
}

TEST_F(MeshFilterRenderer, WorldBoundsAndMatricesFollowTheTransform)
{
    Mesh* mesh = Triangle("Rock");
    GameObject& gameObject = NewGameObject("Moved", {"MeshFilter", "MeshRenderer"});
    Get<MeshFilter>(gameObject)->SetMesh(mesh);
    MeshRenderer* renderer = Get<MeshRenderer>(gameObject);
    Transform* transform = static_cast<Transform*>(gameObject.QueryTransform());
    // The mesh spans x 0..2; scaled by 2 and moved by 10 it spans 10..14, hence centre 12 and
    // extent 2.
    transform->SetPosition(Vector3f(10, 0, 0));
    transform->SetLocalScale(Vector3f(2, 1, 1));
    renderer->UpdateTransformInfo(1);
    EXPECT_FLOAT_EQ(renderer->GetWorldBounds().m_Center.x, 12.0f);
    EXPECT_FLOAT_EQ(renderer->GetWorldBounds().m_Extent.x, 2.0f);
    // Element (0, 3) is the x translation. On the first update the previous matrix equals the
    // current one, so the object does not appear to have jumped from the origin.
    EXPECT_FLOAT_EQ(renderer->GetPreviousWorldMatrix().Get(0, 3), 10.0f) << "the first update has no previous";

    transform->SetPosition(Vector3f(20, 0, 0));
    // A new frame number moves the current matrix, at 10, into the previous one before the new
    // position, 20, is taken.
    renderer->UpdateTransformInfo(2);
    EXPECT_FLOAT_EQ(renderer->GetPreviousWorldMatrix().Get(0, 3), 10.0f);
    EXPECT_FLOAT_EQ(renderer->GetWorldMatrix().Get(0, 3), 20.0f);
    transform->SetPosition(Vector3f(30, 0, 0));
    // The same frame number again: the previous matrix must stay at 10. If it became 20, a second
    // update within a frame would lose the motion since the last frame.
    renderer->UpdateTransformInfo(2);
    EXPECT_FLOAT_EQ(renderer->GetPreviousWorldMatrix().Get(0, 3), 10.0f) << "one move per frame";
}

TEST_F(MeshFilterRenderer, RendererBoundsFollowTheTransform)
{
    // Starts out non-zero, so that the zero extent below proves that a failed query clears the box
    // instead of leaving it alone.
    AABB box(Vector3f(9, 9, 9), Vector3f(9, 9, 9));
    GameObject& bare = NewGameObject("Bare", {});
    EXPECT_FALSE(CalculateRendererWorldBounds(bare, box)) << "no renderer";
    EXPECT_EQ(box.m_Extent.x, 0.0f);
    EXPECT_FALSE(CalculateRendererLocalBounds(bare, box));
    GameObject& empty = NewGameObject("Empty", {"MeshRenderer"});
    Get<MeshRenderer>(empty)->UpdateTransformInfo(1);
    EXPECT_FALSE(CalculateRendererLocalBounds(empty, box)) << "no mesh: zero local extents";
    EXPECT_FALSE(CalculateRendererWorldBounds(empty, box));

    GameObject& gameObject = NewGameObject("Bounded", {"MeshFilter", "MeshRenderer"});
    Get<MeshFilter>(gameObject)->SetMesh(Triangle("Rock")); // box centre (1, 2, 0), extents (1, 2, 0)
    MeshRenderer* renderer = Get<MeshRenderer>(gameObject);
    Transform* transform = static_cast<Transform*>(gameObject.QueryTransform());
    transform->SetPosition(Vector3f(10, 0, 0));
    transform->SetLocalScale(Vector3f(2, 1, 1));
    // No update ran: asking brings the renderer up to date.
    ASSERT_TRUE(CalculateRendererWorldBounds(gameObject, box));
    EXPECT_FLOAT_EQ(box.m_Center.x, 12.0f);
    EXPECT_FLOAT_EQ(box.m_Extent.x, 2.0f);
    EXPECT_FLOAT_EQ(box.m_Extent.y, 2.0f);
    // The local box undoes the transform: centre (12 - 10) / 2 = 1 and extent 2 / 2 = 1, the
    // mesh's own values.
    ASSERT_TRUE(CalculateRendererLocalBounds(gameObject, box));
    EXPECT_NEAR(box.m_Center.x, 1.0f, 1e-5f) << "the drawn matrix is the transform's own";
    EXPECT_NEAR(box.m_Extent.x, 1.0f, 1e-5f);

    // Moved and scaled since: both boxes follow at the next question.
    transform->SetPosition(Vector3f(15, 0, 0));
    // Now x 0..2 times 3 plus 15 gives 15..21, so centre 18 and extent 3, while the local box
    // stays as it was.
    transform->SetLocalScale(Vector3f(3, 1, 1));
    ASSERT_TRUE(CalculateRendererWorldBounds(gameObject, box));
    EXPECT_FLOAT_EQ(box.m_Center.x, 18.0f);
    EXPECT_FLOAT_EQ(box.m_Extent.x, 3.0f);
    ASSERT_TRUE(CalculateRendererLocalBounds(gameObject, box));
    EXPECT_NEAR(box.m_Center.x, 1.0f, 1e-5f);
    EXPECT_NEAR(box.m_Extent.x, 1.0f, 1e-5f);
    EXPECT_NEAR(box.m_Center.y, 2.0f, 1e-5f);
    renderer->UpdateTransformInfo(5);
    EXPECT_FLOAT_EQ(renderer->GetWorldAABB().m_Center.x, 18.0f);
}

TEST_F(MeshFilterRenderer, RenderNodesNeedAMeshAndUploadIt)
{
    // There is no filter here; the mesh is later given to the renderer directly by its instance
    // ID.
    GameObject& gameObject = NewGameObject("Drawn", {"MeshRenderer"});
    MeshRenderer* renderer = Get<MeshRenderer>(gameObject);
    {
        // The queue has its own scope because its destruction is what releases the nodes; the same
        // holds for the second queue below.
        RenderNodeQueue queue;
        EXPECT_EQ(renderer->AddAsRenderNode(queue, RenderNodeAddRequest()), -1);
        EXPECT_EQ(queue.GetNodeCount(), 0);
    }
    EXPECT_EQ(renderer->GetLocalBounds().m_Extent.x, 0.0f);

    Mesh* mesh = Triangle("Rock");
    renderer->SetMesh(mesh->GetInstanceID());
    // A precondition: unless the vertex data is dirty now, finding it clean after the node is
    // added would prove nothing.
    ASSERT_NE(mesh->GetFlags() & kMeshVertexDataDirty, 0u);
    {
        RenderNodeQueue queue;
        // Success returns 0, where the renderer without a mesh returned -1.
        EXPECT_EQ(renderer->AddAsRenderNode(queue, RenderNodeAddRequest()), 0);
        EXPECT_EQ(mesh->GetFlags() & (kMeshVertexDataDirty | kMeshIndexDataDirty), 0u) << "uploaded first";
        ASSERT_EQ(queue.GetNodeCount(), 1);
        const RenderNode& node = queue.GetNodes()[0];
        EXPECT_EQ(node.GetRendererKind(), uint32_t(kRendererKindMesh));
        ASSERT_NE(node.mesh, nullptr);
        EXPECT_NE(node.draw, nullptr);
        // One reference belongs to the mesh and one to the node, so the data outlives changes to
        // the mesh while the node is queued.
        EXPECT_EQ(mesh->GetSharedMeshData().GetRefCount(), 2) << "the node holds the mesh data";
    }
    EXPECT_EQ(mesh->GetSharedMeshData().GetRefCount(), 1) << "the queue's clean-up dropped the snapshot";
    // The node set-up made the default material.
    DestroyAndFreeObject(GetDefaultMaterial());
}
} // namespace

TEST_F(MeshFilterRenderer, LODGroupBoundsComeFromTheRenderersInTheGroupsSpace)
{
    GameObject& drawn = NewGameObject("Drawn", {"MeshFilter", "MeshRenderer"});
    Get<MeshFilter>(drawn)->SetMesh(Triangle("Rock")); // box centre (1, 2, 0), extents (1, 2, 0)
    Transform* transform = static_cast<Transform*>(drawn.QueryTransform());
    transform->SetPosition(Vector3f(10, 0, 0));
    transform->SetLocalScale(Vector3f(2, 1, 1));
    MeshRenderer* renderer = Get<MeshRenderer>(drawn);
    // Brings the renderer's world box up to x 10..14 and y 0..4 before the group is built on it.
    renderer->UpdateTransformInfo(1);

    GameObject& groupObject = NewGameObject("Group", {"Transform", "LODGroup"});
    static_cast<Transform*>(groupObject.QueryTransform())->SetPosition(Vector3f(2, 0, 0));
    LODGroup* group = Get<LODGroup>(groupObject);
    dynamic_array<LOD> lods(kMemTempAlloc);
    lods.push_back(LOD(0.5f, 0.0f));
    LODRenderer entry;
    entry.renderer = PPtr<Renderer>(renderer);
    lods[0].renderers.push_back(entry);
    group->SetLODsNative(lods);

    // World x 10..14, y 0..4; the group stands at x 2.
    group->RecalculateBounds();
    // The reference point is the centre of the world box seen from the group: 12 - 2 = 10 on x,
    // and 2 on y, where the group has no offset.
    EXPECT_NEAR(group->GetLocalReferencePoint().x, 10.0f, 1e-4f);
    EXPECT_NEAR(group->GetLocalReferencePoint().y, 2.0f, 1e-4f);
    // The size is a single length, not a vector; the box is 4 long on both x and y.
    EXPECT_NEAR(group->GetSize(), 4.0f, 1e-4f);

    MinMaxAABB box;
    ASSERT_TRUE(CalculateLODGroupPrototypeBounds(*group, box));
    // World x 10..14 less the group's 2 gives 8..12; y is unchanged.
    EXPECT_NEAR(box.m_Min.x, 8.0f, 1e-4f);
    EXPECT_NEAR(box.m_Max.x, 12.0f, 1e-4f);
    EXPECT_NEAR(box.m_Max.y, 4.0f, 1e-4f);
    // A renderer without a mesh adds nothing.
    Get<MeshFilter>(drawn)->SetMesh(nullptr);
    // The group's sole renderer now has no mesh, so there is no box to give and the call reports
    // false.
    EXPECT_FALSE(CalculateLODGroupPrototypeBounds(*group, box));
}
