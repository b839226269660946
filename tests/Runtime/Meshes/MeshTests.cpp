// Mesh: the data model (submeshes, primitive counts, copy on write), the
// messages to users and listeners, the handle, the lifecycle with its release
// of CPU data, and the collision meshes through a fake physics module.

#include <gtest/gtest.h>

#include "tests/Runtime/Meshes/MeshTestSupport.h"
#include "tests/Support/LogCapture.h"

namespace
{
using meshtest::Heard;
using meshtest::MeshFixture;
using meshtest::MeshUser;
using meshtest::RecordingListener;

class MeshModel : public MeshFixture
{
};

TEST_F(MeshModel, NewMeshHasOneEmptySubmeshAndPrimitivesFollowTheTopology)
{
    Mesh* mesh = MakeMesh();
    EXPECT_EQ(mesh->GetSubMeshCount(), 1u);
    EXPECT_EQ(mesh->GetSubMesh(0).indexCount, 0u);
    EXPECT_EQ(mesh->GetPrimitiveCount(), 0u);
    EXPECT_EQ(mesh->GetSubMeshIndexData(0), nullptr);
    EXPECT_EQ(mesh->GetFlags(), kMeshVertexDataDirty | kMeshIndexDataDirty);
    EXPECT_TRUE(mesh->IsReadable());
    EXPECT_EQ(mesh->GetCachedMaxBoneIndex(), -1);

    struct Case
    {
        int32_t topology;
        uint32_t indices;
        uint32_t primitives;
    };
    const Case cases[] = {{kPrimitiveTriangles, 7, 2}, {kPrimitiveTriangleStrip, 5, 3}, {kPrimitiveTriangleStrip, 1, 0},
                          {kPrimitiveQuads, 6, 2},     {kPrimitiveQuads, 8, 4},         {kPrimitiveLines, 5, 2},
                          {kPrimitiveLineStrip, 4, 3}, {kPrimitivePoints, 3, 3},        {9, 12, 0}};
    for (const Case& c : cases)
    {
        Fill(*mesh, 4, std::vector<uint16_t>(c.indices, 0), c.topology);
        EXPECT_EQ(mesh->GetPrimitiveCount(), c.primitives) << c.topology << " " << c.indices;
        EXPECT_TRUE(mesh->HasTopology(c.topology));
    }
}

TEST_F(MeshModel, AHolderOfTheSharedDataKeepsTheOldVertices)
{
    Mesh* mesh = MakeMesh();
    Fill(*mesh, 3, {0, 1, 2});
    SharedMeshData* held = mesh->AcquireSharedMeshData();
    EXPECT_EQ(held->GetRefCount(), 2);

    Fill(*mesh, 5, {0, 1, 2, 2, 3, 4});
    EXPECT_NE(&mesh->GetSharedMeshData(), held);
    EXPECT_EQ(held->GetRefCount(), 1);
    EXPECT_EQ(held->m_VertexData.GetVertexCount(), 3u);
    EXPECT_EQ(held->GetIndexCount(), 3u);
    const float* position =
        reinterpret_cast<const float*>(held->m_VertexData.GetChannelDataPointer(kVertexChannelPosition, 2).address);
    EXPECT_EQ(position[0], 2.0f);
    EXPECT_EQ(mesh->GetVertexCount(), 5u);
    held->Release();

    // A private record is written in place.
    SharedMeshData* before = &mesh->GetSharedMeshData();
    mesh->UnshareMeshData();
    EXPECT_EQ(&mesh->GetSharedMeshData(), before);
}

TEST_F(MeshModel, ChangesNotifyUsersAndListenersOnce)
{
    Mesh* mesh = MakeMesh();
    MakeUser(*mesh, "a");
    MakeUser(*mesh, "b");
    RecordingListener listener;
    mesh->AddListener(listener);
    EXPECT_EQ(mesh->GetUserCount(), 2u);

    mesh->UploadMeshData();
    mesh->MarkDynamic();
    mesh->MarkDynamic();
    EXPECT_EQ(Heard(), (std::vector<std::string>{"modify a", "modify b"}));
    EXPECT_EQ(mesh->GetFlags() & (kMeshDynamicBuffers | kMeshIndexDataDirty | kMeshVertexDataDirty),
              kMeshDynamicBuffers | kMeshIndexDataDirty)
        << "no channels: the vertices stay clean";

    Heard().clear();
    mesh->SetBounds(AABB(Vector3f(1, 2, 3), Vector3f(1, 1, 1)));
    EXPECT_EQ(Heard(), (std::vector<std::string>{"bounds a", "bounds b"}));
    EXPECT_EQ(listener.events, (std::vector<std::string>{"bounds"}));
    EXPECT_EQ(mesh->GetBounds().m_Center.y, 2.0f);

    Heard().clear();
    mesh->MarkDataDirty(false, false);
    EXPECT_EQ(Heard(), (std::vector<std::string>{"modify a", "modify b"}));
    EXPECT_EQ(mesh->GetFlags() & (kMeshIndexDataDirty | kMeshVertexDataDirty), kMeshIndexDataDirty);
    mesh->MarkDataDirty(true, false);
    EXPECT_NE(mesh->GetFlags() & kMeshVertexDataDirty, 0u);
}

TEST_F(MeshModel, DestroyTellsEveryUserOnceBeforeTheDataGoAndUnlinksEverything)
{
    Mesh* mesh = MakeMesh();
    Fill(*mesh, 4, {0, 1, 2});
    MeshUser* a = MakeUser(*mesh, "a");
    MeshUser* b = MakeUser(*mesh, "b");
    RecordingListener listener;
    mesh->AddListener(listener);
    mesh->AwakeAfterLoad(0);
    const uint32_t handle = mesh->GetHandle();
    EXPECT_TRUE(IsValidMeshHandle(handle));
    SharedMeshData* held = mesh->AcquireSharedMeshData();

    Destroy(mesh);
    EXPECT_EQ(Heard(), (std::vector<std::string>{"delete a", "delete b"}));
    EXPECT_EQ(a->verticesAtDelete, 4);
    EXPECT_EQ(b->verticesAtDelete, 4);
    EXPECT_FALSE(a->node.IsLinked());
    EXPECT_FALSE(listener.IsLinked());
    EXPECT_EQ(listener.events, (std::vector<std::string>{"destroyed"}));
    EXPECT_FALSE(IsValidMeshHandle(handle));
    EXPECT_EQ(held->GetRefCount(), 1) << "the mesh dropped its reference";
    held->Release();
}

TEST_F(MeshModel, UsersThatGoFirstLeaveTheList)
{
    Mesh* mesh = MakeMesh();
    MeshUser* a = MakeUser(*mesh, "a");
    MakeUser(*mesh, "b");
    Destroy(a);
    EXPECT_EQ(mesh->GetUserCount(), 1u);
    mesh->MarkDataDirty(true, true);
    EXPECT_EQ(Heard(), (std::vector<std::string>{"modify b"}));
}

TEST_F(MeshModel, HandlesAreUniqueAndAStaleOneIsRecognised)
{
    Mesh* first = MakeMesh();
    Mesh* second = MakeMesh();
    EXPECT_EQ(first->GetHandle(), 0u);
    first->AwakeAfterLoad(0);
    second->AwakeAfterLoad(0);
    const uint32_t handle = first->GetHandle();
    EXPECT_NE(handle, 0u);
    EXPECT_NE(handle, second->GetHandle());
    first->AwakeAfterLoad(0);
    EXPECT_EQ(first->GetHandle(), handle) << "a second awake keeps the handle";
    Destroy(first);
    Mesh* third = MakeMesh();
    third->AwakeAfterLoad(0);
    EXPECT_FALSE(IsValidMeshHandle(handle));
    EXPECT_TRUE(IsValidMeshHandle(third->GetHandle()));
    EXPECT_EQ(third->GetHandle() & 0xFFFFFFu, handle & 0xFFFFFFu) << "the slot is reused";
    EXPECT_NE(third->GetHandle(), handle) << "with another generation";
}

TEST_F(MeshModel, AwakeReleasesTheCPUCopyOfMeshesThatAreNotReadable)
{
    struct Case
    {
        bool readable, keepVertices, keepIndices, skinned;
        bool vertexBytesKept, indicesKept;
    };
    const Case cases[] = {
        {true, false, false, false, true, true},  {false, false, false, false, false, false},
        {false, true, false, false, true, false}, {false, false, true, false, false, true},
        {false, false, false, true, true, true},
    };
    for (const Case& c : cases)
    {
        Mesh* mesh = MakeMesh();
        Fill(*mesh, 3, {0, 1, 2});
        mesh->SetIsReadable(c.readable);
        mesh->SetKeepVertices(c.keepVertices);
        mesh->SetKeepIndices(c.keepIndices);
        if (c.skinned)
            mesh->GetSharedMeshData().m_Skin.resize_initialized(3);
        device.log.clear();
        mesh->AwakeAfterLoad(0);
        EXPECT_EQ(Calls("CreateBuffer").size(), 2u) << "uploaded before the release";
        EXPECT_EQ(mesh->GetVertexData().GetDataPtr() != nullptr, c.vertexBytesKept) << c.readable << c.skinned;
        EXPECT_EQ(mesh->GetVertexCount(), 3u) << "the layout and count stay";
        EXPECT_EQ(mesh->GetSharedMeshData().m_IndexBuffer.empty(), !c.indicesKept);
        EXPECT_EQ(mesh->GetFlags() & (kMeshVertexDataDirty | kMeshIndexDataDirty), 0u);
        Destroy(mesh);
    }
}

TEST_F(MeshModel, CollisionMeshesAreBuiltOnUseAndReleasedOnce)
{
    meshtest::FakePhysics physics;
    Mesh* mesh = MakeMesh();
    EXPECT_EQ(mesh->GetTriangleCollisionMesh(), nullptr) << "no module";
    mesh->SetMeshUsageFlags(kMeshUsageBakeConvexCollision | kMeshUsageBakeTriangleCollision);
    mesh->AwakeAfterLoadOnLoadingThread();
    EXPECT_EQ(mesh->GetCollisionData().triangleMesh, nullptr) << "no module: nothing is made";
    SetPhysicsModuleInterface(&physics);

    // "m_MeshUsageFlags": 6 both (triangles first), 2 the convex mesh alone, 0 none.
    const struct
    {
        int32_t usage;
        std::vector<std::string> calls;
    } usages[] = {
        {6, {"create triangles", "create convex"}},
        {2, {"create convex"}},
        {0, {}},
        {1 | 8, {}},
    };
    for (const auto& u : usages)
    {
        Mesh* fresh = MakeMesh();
        physics.calls.clear();
        fresh->SetMeshUsageFlags(u.usage);
        fresh->AwakeAfterLoadOnLoadingThread();
        EXPECT_EQ(physics.calls, u.calls) << u.usage;
        Destroy(fresh);
    }

    physics.calls.clear();
    mesh->AwakeAfterLoadOnLoadingThread();
    EXPECT_EQ(physics.calls, (std::vector<std::string>{"create triangles", "create convex"}));
    void* triangles = mesh->GetTriangleCollisionMesh();
    EXPECT_NE(triangles, nullptr);
    EXPECT_EQ(mesh->GetConvexCollisionMesh(), mesh->GetConvexCollisionMesh());
    EXPECT_EQ(physics.calls.size(), 2u) << "built once";

    // A change with shared meshes marks them stale; they are not rebuilt.
    EXPECT_FALSE(mesh->GetCollisionData().needsRebuild);
    mesh->MarkDataDirty(true, false);
    EXPECT_TRUE(mesh->GetCollisionData().needsRebuild);
    physics.calls.clear();
    EXPECT_EQ(mesh->GetTriangleCollisionMesh(), triangles);
    EXPECT_TRUE(physics.calls.empty());
    EXPECT_TRUE(mesh->GetCollisionData().needsRebuild) << "nothing clears the flag";

    // Release: triangles, then convex; a second release finds nothing; the
    // flag stays.
    mesh->ReleaseCollisionMeshes();
    mesh->ReleaseCollisionMeshes();
    EXPECT_EQ(physics.calls, (std::vector<std::string>{"release triangles", "release convex"}));
    EXPECT_EQ(mesh->GetCollisionData().triangleMesh, nullptr);
    EXPECT_EQ(mesh->GetCollisionData().convexMesh, nullptr);
    EXPECT_TRUE(mesh->GetCollisionData().needsRebuild);

    // A failed cooking leaves none and the next request cooks again.
    physics.refuseCooking = true;
    physics.calls.clear();
    EXPECT_EQ(mesh->GetConvexCollisionMesh(), nullptr);
    physics.refuseCooking = false;
    EXPECT_NE(mesh->GetConvexCollisionMesh(), nullptr);
    EXPECT_EQ(physics.calls, (std::vector<std::string>{"create convex", "create convex"}));

    physics.calls.clear();
    Destroy(mesh);
    EXPECT_EQ(physics.calls, (std::vector<std::string>{"release convex"}))
        << "the clean-up releases, the destructor finds nothing more";
}

TEST_F(MeshModel, OnlyAMeshWithSharedCollisionMeshesBecomesStale)
{
    meshtest::FakePhysics physics;
    SetPhysicsModuleInterface(&physics);
    const struct
    {
        const char* change;
        void (*apply)(Mesh&);
    } changes[] = {
        {"vertices", [](Mesh& m) { m.MarkDataDirty(true, false); }},
        {"indices", [](Mesh& m) { m.MarkDataDirty(false, true); }},
        {"dynamic", [](Mesh& m) { m.MarkDynamic(); }},
    };
    for (const auto& c : changes)
    {
        Mesh* without = MakeMesh();
        c.apply(*without);
        EXPECT_FALSE(without->GetCollisionData().needsRebuild) << c.change << " without shared meshes";
        Destroy(without);

        Mesh* with = MakeMesh();
        ASSERT_NE(with->GetConvexCollisionMesh(), nullptr);
        c.apply(*with);
        EXPECT_TRUE(with->GetCollisionData().needsRebuild) << c.change << " with a shared mesh";
        Destroy(with);
    }
}
} // namespace
