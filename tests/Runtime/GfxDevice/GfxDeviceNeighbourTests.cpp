/*
 * Checks how the null and test devices work with the shader and mesh layers. The first test
 * installs both wirings before it creates a device, then follows the dynamic geometry frame, the
 * parallel job count and the release of shader data at shutdown. The batching tests run Begin,
 * DynamicBatchMesh and End on a TestGfxDevice, which records calls by name and keeps the geometry
 * it was given, so merged vertices and indices can be compared exactly. Batching draws nothing
 * until the mesh wiring is installed.
 */
#include "GfxDeviceTestSupport.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/Meshes/DynamicGeometry.h"
#include "Runtime/Meshes/MeshRenderingData.h"
#include "Runtime/Meshes/MeshesWiring.h"
#include "Runtime/Shaders/ShaderDeviceData.h"
#include "Runtime/Shaders/ShadersWiring.h"
#include "Runtime/Shaders/ShadingContext.h"
#include "TestGfxDevice.h"

using namespace gfxtest;

namespace
{
class GfxDeviceNeighbours : public GfxDeviceFixture
{
};

TEST_F(GfxDeviceNeighbours, ShaderAndMeshLayersServeTheNullDevice)
{
    InstallShadersWiring();
    InstallMeshesWiring();
    SetGfxDeviceForcedRenderer(kGfxRendererNull);
    GfxDevice* device = InitializeCapturingConsole();
    ASSERT_NE(device, nullptr);

    DynamicGeometryBuffer* buffer = device->GetDynamicGeometryBuffer();
    ASSERT_NE(dynamic_cast<MemoryDynamicGeometryBuffer*>(buffer), nullptr);
    EXPECT_EQ(device->GetDynamicGeometryBuffer(), buffer);
    // Reading the number also moves it on, so two reads in a row differ by one. The frame + 5 used
    // below lies past both reads and reaches the buffer through the explicit advance.
    const uint32_t frame = GetDynamicGeometryFrame();
    EXPECT_EQ(GetDynamicGeometryFrame(), frame + 1);
    device->AdvanceDynamicGeometryFrame(frame + 5);
    EXPECT_EQ(buffer->GetFrame(), frame + 5);

    EXPECT_EQ(device->GetParallelJobCount(1000), 1);
    // Without a global context even a request for 1000 gets one job; once it exists, just a lower
    // bound is checked.
    ShadingContext::CreateGlobal(true);
    EXPECT_GE(device->GetParallelJobCount(1000), 1);
    ShadingContext::DestroyGlobal();

    // Taken before the shutdown and compared as a difference, so releases counted earlier in the
    // process do not matter.
    const int32_t releases = GetShaderDeviceDataReleaseCount();
    DestroyGfxDevice();
    EXPECT_EQ(GetShaderDeviceDataReleaseCount(), releases + 1);
}

// A strip mesh of `vertices` float positions (x = vertex number).
MeshRenderingData MakeStripMesh(uint32_t vertices)
{
    MeshRenderingData mesh;
    mesh.layout.channels[kVertexChannelPosition].dimension = 3;
    // Three floats of 4 bytes; a batch must be begun with this same stride to accept the mesh.
    mesh.stride = 12;
    mesh.vertexCount = vertices;
    for (uint32_t v = 0; v < vertices; ++v)
    {
        const float position[3] = {static_cast<float>(v), 0.0f, 0.0f};
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(position);
        for (uint32_t b = 0; b < sizeof(position); ++b)
            mesh.vertices.push_back(bytes[b]);
    }
    return mesh;
}

// The device's own dynamic batch, with the mesh layer's vertex transform:
// two strips joined into one chunk, moved by their matrices, then drawn once
// with the statistics of one batch.
TEST_F(GfxDeviceNeighbours, DeviceDynamicBatchJoinsMeshesIntoOneChunkDraw)
{
    // The device exists before the mesh wiring is installed and the same object batches
    // afterwards, so the layer is picked up when a batch runs, not at construction.
    TestGfxDevice device;
    const MeshRenderingData mesh = MakeStripMesh(5);
    const uint16_t strip[] = {0, 1, 2, 3, 4};
    Matrix4x4f moved;
    // Element 12 is the x translation: a vertex at x = 1 ends at 101.
    moved.m_Data[12] = 100.0f;

    // Without the mesh layer the batch stays inactive: nothing drawn.
    device.BeginDynamicBatching(1, 1, 12, mesh.layout, 64, 64, kPrimitiveTriangleStrip);
    device.DynamicBatchMesh(moved, mesh, 0, 5, strip, 5, 0);
    device.EndDynamicBatching(0);
    EXPECT_TRUE(device.Calls("GetChunk").empty());
    EXPECT_TRUE(device.Calls("DrawChunk").empty());

    InstallMeshesWiring();
    device.GetFrameStats().BeginFrameStats(0.0);
    device.BeginDynamicBatching(1, 1, 12, mesh.layout, 64, 64, kPrimitiveTriangleStrip);
    device.DynamicBatchMesh(Matrix4x4f(), mesh, 0, 5, strip, 5, 0);
    // Starts at vertex 1 and takes three, so its indices 1 2 3 are rebased onto the five vertices
    // already in the chunk: 1 - 1 + 5 = 5, giving 5 6 7.
    device.DynamicBatchMesh(moved, mesh, 1, 3, strip + 1, 3, 0);
    // Past the vertex capacity, or outside the mesh's vertices: dropped whole.
    device.DynamicBatchMesh(moved, mesh, 0, 60, strip, 5, 0);
    // 3 + 5 = 8 ends past the mesh's 5 vertices.
    device.DynamicBatchMesh(moved, mesh, 3, 5, strip, 5, 0);
    device.EndDynamicBatching(2);

    ASSERT_EQ(device.Calls("DrawChunk").size(), 1u);
    // The vertices already carry their matrices, so the draw has no translation left; with one,
    // the second mesh would move twice. The type is the argument given to EndDynamicBatching.
    EXPECT_EQ(device.Calls("SetWorldMatrixAndType").at(0), "SetWorldMatrixAndType(tx=0, type=2)");
    const auto& draw = device.Geometry().draws.at(0);
    EXPECT_EQ(draw.vertices, 8u);
    EXPECT_EQ(draw.topology, kPrimitiveTriangleStrip);
    // 5 + its odd repeat, the join (4, 5), then 5 6 7 and the odd repeat.
    const std::vector<uint16_t> expected = {0, 1, 2, 3, 4, 4, 4, 5, 5, 6, 7, 7};
    // The repeats and the join put the second strip at position 8, an even one, so its triangles
    // keep their winding: 6 + 2 + 4 = 12 indices.
    ASSERT_EQ(draw.indices, expected.size());
    EXPECT_EQ(std::vector<uint16_t>(device.Geometry().GetIndices(), device.Geometry().GetIndices() + draw.indices),
              expected);
    float x[2] = {};
    std::memcpy(&x[0], draw.vertexBytes.data() + 4 * 12, 4);
    std::memcpy(&x[1], draw.vertexBytes.data() + 5 * 12, 4);
    EXPECT_EQ(x[0], 4.0f);
    EXPECT_EQ(x[1], 101.0f) << "the second mesh starts at its first vertex, moved";

    // Held by reference, so the AddBatchingStats call further down shows through it.
    const GfxDeviceStats::Counters& counters = device.GetFrameStats().counters;
    EXPECT_EQ(counters.batches, 1);
    EXPECT_EQ(counters.batchedDrawCalls, 2);
    // Counted per strip as indices minus two, 5 - 2 and 3 - 2; the degenerate triangles of the
    // join are left out.
    EXPECT_EQ(counters.batchedTriangles, 3 + 1);
    EXPECT_EQ(counters.batchedVertices, 8);
    device.AddBatchingStats();
    EXPECT_EQ(counters.batches, 2);

    // Vertices of another stride than the batch's are refused.
    device.BeginDynamicBatching(1, 1, 16, mesh.layout, 64, 64, kPrimitiveTriangleStrip);
    device.DynamicBatchMesh(moved, mesh, 0, 5, strip, 5, 0);
    device.EndDynamicBatching(0);
    // The refused mesh does not cancel the batch: its end still records a second draw, with
    // nothing in it.
    EXPECT_EQ(device.Geometry().draws.at(1).vertices, 0u);
    EXPECT_EQ(device.Geometry().draws.at(1).indices, 0u);
}

// Quads are written as two triangles each into a triangle chunk, whose index
// capacity is counted in triangles.
TEST_F(GfxDeviceNeighbours, DeviceDynamicBatchWritesQuadsAsTriangles)
{
    InstallMeshesWiring();
    TestGfxDevice device;
    const MeshRenderingData mesh = MakeStripMesh(8);
    const uint16_t quads[] = {0, 1, 2, 3, 4, 5, 6, 7};
    device.BeginDynamicBatching(1, 1, 12, mesh.layout, 8, 8, kPrimitiveQuads);
    device.DynamicBatchMesh(Matrix4x4f(), mesh, 0, 8, quads, 8, 0);
    device.EndDynamicBatching(0);
    ASSERT_EQ(device.Calls("GetChunk").size(), 1u);
    // The capacity of 8 quad indices is 2 quads or 4 triangles, so 4 * 3 = 12 indices are
    // requested.
    EXPECT_EQ(device.Calls("GetChunk")[0], "GetChunk(stride=12, vertices=8, indices=12, topology=0)");
    // A quad a b c d becomes a b c and a c d, so 4 5 6 7 gives 4 5 6 and 4 6 7.
    const std::vector<uint16_t> expected = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
    ASSERT_EQ(device.Geometry().draws.at(0).indices, expected.size());
    EXPECT_EQ(std::vector<uint16_t>(device.Geometry().GetIndices(), device.Geometry().GetIndices() + 12), expected);
}
} // namespace
