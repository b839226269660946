// Mesh upload: the buffers the dirty flags rebuild, the triangle lists of
// quads and strips with the ranges drawn from them, lost buffers, the draw
// buffer list, and the reference handed to the device.

#include <gtest/gtest.h>

#include "Runtime/Meshes/MeshRenderingData.h"
#include "tests/Runtime/Meshes/MeshTestSupport.h"

namespace
{
using meshtest::MeshFixture;

class MeshUpload : public MeshFixture
{
};

TEST_F(MeshUpload, StripsAndQuadsGetTriangleListsAfterTheIndices)
{
    struct Case
    {
        int32_t topology;
        std::vector<uint16_t> indices;
        std::vector<uint16_t> list;
    };
    const Case cases[] = {
        {kPrimitiveTriangleStrip, {0, 1, 2, 3}, {0, 1, 2, 2, 1, 3}},
        {kPrimitiveTriangleStrip, {0, 0, 1, 2}, {1, 0, 2}},
        {kPrimitiveQuads, {0, 1, 2, 3, 4, 5, 6, 7}, {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}},
    };
    for (const Case& c : cases)
    {
        Mesh* mesh = MakeMesh();
        Fill(*mesh, 8, c.indices, c.topology);
        mesh->UploadMeshData();
        std::vector<uint16_t> expected = c.indices;
        expected.insert(expected.end(), c.list.begin(), c.list.end());
        EXPECT_EQ(BufferIndices(mesh->GetMeshBuffers().indexBuffer), expected);
        const SubMesh& submesh = mesh->GetSubMesh(0);
        EXPECT_EQ(submesh.triangleListFirstByte, c.indices.size() * 2);
        EXPECT_EQ(submesh.triangleListIndexCount, c.list.size());
        EXPECT_EQ(mesh->GetSharedMeshData().GetIndexCount(), c.indices.size()) << "the mesh keeps its own indices";

        // Quads draw from the list without tessellation, strips with it.
        const bool listWithout = c.topology == kPrimitiveQuads;
        for (const bool tessellation : {false, true})
        {
            const MeshDrawRange range = mesh->GetSubMeshRange(0, tessellation);
            const bool fromList = tessellation != listWithout;
            EXPECT_EQ(range.topology, fromList ? int32_t(kPrimitiveTriangles) : c.topology);
            EXPECT_EQ(range.firstByte, fromList ? c.indices.size() * 2 : 0u);
            EXPECT_EQ(range.indexCount, fromList ? c.list.size() : c.indices.size());
        }
    }
}

TEST_F(MeshUpload, BuffersAreNamedSizedAndTheSharedDataGoesToTheDevice)
{
    Mesh* mesh = MakeMesh("Crate");
    Fill(*mesh, 4, {0, 1, 2, 2, 1, 3});
    device.log.clear();
    mesh->UploadMeshData();
    EXPECT_EQ(Calls("CreateBuffer"),
              (std::vector<std::string>{"CreateBuffer(size=48, target=1)", "CreateBuffer(size=12, target=2)"}));
    EXPECT_EQ(Calls("SetBufferName"),
              (std::vector<std::string>{"SetBufferName(size=48, Crate)", "SetBufferName(size=12, Crate)"}));
    EXPECT_EQ(mesh->GetFlags() & (kMeshVertexDataDirty | kMeshIndexDataDirty), 0u);
    EXPECT_EQ(mesh->GetSharedMeshData().GetRefCount(), 1) << "the device dropped the upload's reference";
    EXPECT_EQ(mesh->GetMeshBuffers().vertexBuffers[0].stride, 12u);
    EXPECT_NE(mesh->GetMeshBuffers().format, nullptr);

    // Only the indices changed: the vertex buffer stays.
    device.log.clear();
    SetIndices(*mesh, {0, 1, 2}, kPrimitiveTriangles);
    mesh->MarkDataDirty(false, true);
    mesh->UploadMeshData();
    EXPECT_EQ(Calls("CreateBuffer"), (std::vector<std::string>{"CreateBuffer(size=6, target=2)"}));
    EXPECT_EQ(Calls("DeleteBuffer"), (std::vector<std::string>{"DeleteBuffer(size=12)"}));
}

TEST_F(MeshUpload, DynamicMeshesRefillBuffersOfTheSameSize)
{
    Mesh* mesh = MakeMesh();
    Fill(*mesh, 4, {0, 1, 2});
    mesh->MarkDynamic();
    mesh->UploadMeshData();
    device.log.clear();
    mesh->MarkDataDirty(true, true);
    mesh->UploadMeshData();
    EXPECT_TRUE(Calls("CreateBuffer").empty());
    EXPECT_EQ(Calls("UpdateBuffer").size(), 2u);

    // A lost buffer is found and made again.
    static_cast<gfxtest::TestGfxBuffer*>(mesh->GetMeshBuffers().vertexBuffers[0].buffer)->lost = true;
    mesh->CheckBuffersLost();
    EXPECT_EQ(mesh->GetFlags() & (kMeshVertexDataDirty | kMeshIndexDataDirty), kMeshVertexDataDirty);
    device.log.clear();
    mesh->UploadMeshData();
    EXPECT_EQ(Calls("CreateBuffer"), (std::vector<std::string>{"CreateBuffer(size=48, target=1)"}));
}

TEST_F(MeshUpload, StaticMeshesNeverReportLostBuffers)
{
    Mesh* mesh = MakeMesh();
    Fill(*mesh, 4, {0, 1, 2});
    mesh->UploadMeshData();
    static_cast<gfxtest::TestGfxBuffer*>(mesh->GetMeshBuffers().vertexBuffers[0].buffer)->lost = true;
    static_cast<gfxtest::TestGfxBuffer*>(mesh->GetMeshBuffers().indexBuffer)->lost = true;
    mesh->CheckBuffersLost();
    EXPECT_EQ(mesh->GetFlags() & (kMeshVertexDataDirty | kMeshIndexDataDirty), 0u);
}

TEST_F(MeshUpload, DrawListsComeFromTheBuffersAndAnEmptyMeshHasNone)
{
    Mesh* empty = MakeMesh();
    MeshDrawBuffers list;
    list.vertexBufferCount = 3;
    EXPECT_FALSE(empty->GetVertexBuffers(list, 1, nullptr, false));
    EXPECT_EQ(list.vertexBufferCount, 0u);
    EXPECT_EQ(list.indexBuffer, nullptr);

    Mesh* mesh = MakeMesh();
    Fill(*mesh, 4, {0, 1, 2});
    EXPECT_TRUE(mesh->GetVertexBuffers(list, 1, nullptr, false)) << "a readable mesh uploads first";
    EXPECT_EQ(list.indexBuffer, mesh->GetMeshBuffers().indexBuffer);
    EXPECT_EQ(list.vertexBufferCount, 1u);
    EXPECT_EQ(list.vertexBuffers[0].stride, 12u);

    // A shader that reads normals and a colour the mesh lacks gets the
    // device's default streams after the mesh's: one for the normal, one for
    // the colour.
    const uint32_t needed = (1u << kVertexChannelPosition) | (1u << kVertexChannelNormal) | (1u << kVertexChannelColor);
    ASSERT_TRUE(mesh->GetVertexBuffers(list, needed, nullptr, false));
    EXPECT_EQ(list.vertexBufferCount, 3u);
    EXPECT_EQ(list.vertexBuffers[0].buffer, mesh->GetMeshBuffers().vertexBuffers[0].buffer);
    EXPECT_NE(list.vertexBuffers[1].buffer, nullptr);
    EXPECT_NE(list.vertexBuffers[2].buffer, list.vertexBuffers[1].buffer);
    ASSERT_TRUE(mesh->GetVertexBuffers(list, needed, nullptr, true));
    EXPECT_EQ(list.vertexBufferCount, 1u) << "without a declaration: the mesh's own streams";
    EXPECT_EQ(list.indexBuffer, nullptr);
}

TEST_F(MeshUpload, ASharedBufferRecordKeepsItsHandlesForItsHolders)
{
    Mesh* mesh = MakeMesh();
    Fill(*mesh, 4, {0, 1, 2});
    mesh->UploadMeshData();
    MeshBuffers* snapshot = mesh->AcquireMeshBuffers();
    GfxBuffer* vertices = snapshot->vertexBuffers[0].buffer;

    SetIndices(*mesh, {0, 1, 2, 1, 2, 3}, kPrimitiveTriangles);
    mesh->MarkDataDirty(false, true);
    mesh->UploadMeshData();
    EXPECT_NE(&mesh->GetMeshBuffers(), snapshot);
    EXPECT_EQ(mesh->GetMeshBuffers().vertexBuffers[0].buffer, vertices) << "the copy shares the handles";

    device.log.clear();
    device.ReleaseRefCountedObject(snapshot);
    EXPECT_TRUE(Calls("DeleteBuffer").empty()) << "the mesh's copy still draws with them";

    device.log.clear();
    Destroy(mesh);
    EXPECT_EQ(Calls("DeleteBuffer").size(), 2u);
}
TEST_F(MeshUpload, ASnapshotKeepsTheFrameItSawAndDrawsItsStreams)
{
    Mesh* mesh = MakeMesh();
    Fill(*mesh, 4, {0, 1, 2, 3}, kPrimitiveQuads);
    mesh->UploadMeshData();
    GfxBufferHolder* skinned = ORVEX_NEW(GfxBufferHolder, kMemVertexData);
    skinned->memoryLabel = kMemVertexData;
    GfxBufferHolder* colors = ORVEX_NEW(GfxBufferHolder, kMemVertexData);
    colors->memoryLabel = kMemVertexData;
    gfxtest::TestGfxBuffer skinnedBuffer, colorBuffer;
    skinned->buffer = &skinnedBuffer;
    colors->buffer = &colorBuffer;
    SharedMeshData* seen = &mesh->GetSharedMeshData();
    {
        MeshRenderingData snapshot(*mesh, nullptr, 77, skinned, colors);
        // The holders are the snapshot's now.
        device.ReleaseRefCountedObject(skinned);
        device.ReleaseRefCountedObject(colors);
        EXPECT_EQ(snapshot.instanceID, 77);
        EXPECT_EQ(seen->GetRefCount(), 2);

        Fill(*mesh, 6, {0, 1, 2, 3, 4, 5}, kPrimitiveQuads);
        mesh->MarkDataDirty(true, true);
        mesh->UploadMeshData();
        EXPECT_NE(&mesh->GetSharedMeshData(), seen);
        EXPECT_EQ(snapshot.sharedData, seen);
        EXPECT_EQ(snapshot.sharedData->m_VertexData.GetVertexCount(), 4u) << "the frame keeps its vertices";

        MeshDrawBuffers list;
        MeshDrawRange range;
        ASSERT_TRUE(snapshot.GetSubMeshDrawParams(1, 9, list, range, false));
        EXPECT_EQ(list.vertexBufferCount, 1u);
        EXPECT_EQ(list.vertexBuffers[0].buffer, &skinnedBuffer) << "the first holder replaces stream 0";
        EXPECT_EQ(list.vertexBuffers[0].stride, 12u);
        EXPECT_EQ(range.topology, int32_t(kPrimitiveTriangles)) << "submesh 9 clamps to 0, quads as triangles";
        EXPECT_EQ(range.firstByte, 8u);
        EXPECT_EQ(range.indexCount, 6u);
        ASSERT_TRUE(snapshot.GetVertexBuffers(1, list, false, true));
        EXPECT_EQ(list.vertexBufferCount, 2u);
        EXPECT_EQ(list.vertexBuffers[1].buffer, &colorBuffer);
        EXPECT_EQ(list.vertexBuffers[1].stride, 12u);
    }
    EXPECT_EQ(mesh->GetSharedMeshData().GetRefCount(), 1);
}
} // namespace
