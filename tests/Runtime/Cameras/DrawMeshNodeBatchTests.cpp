#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Runtime/Cameras/DrawMeshNodeBatch.h"
#include "Runtime/Cameras/RenderNode.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/TestGfxDevice.h"
#include "Runtime/Meshes/MeshRenderingData.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
using gfxtest::TestGfxDevice;

// A mesh of `vertices` vertices (position, normal, colour as floats when
// asked) and `indices` triangle indices.
std::unique_ptr<MeshRenderingData> MakeMesh(uint32_t vertices, uint32_t indices, uint32_t channels = 3,
                                            int32_t topology = kPrimitiveTriangles)
{
    auto mesh = std::make_unique<MeshRenderingData>();
    uint8_t offset = 0;
    for (uint32_t c = 0; c < channels; ++c)
    {
        mesh->layout.channels[c].offset = offset;
        mesh->layout.channels[c].dimension = 3;
        offset += 12;
    }
    mesh->stride = offset;
    mesh->vertexCount = vertices;
    mesh->vertices.resize_initialized(vertices * mesh->stride);
    for (uint32_t v = 0; v < vertices; ++v)
    {
        const float position[3] = {static_cast<float>(v), 0.0f, 0.0f};
        std::memcpy(mesh->vertices.data() + v * mesh->stride, position, sizeof(position));
    }
    for (uint32_t i = 0; i < indices; ++i)
        mesh->indices.push_back(static_cast<uint16_t>(i % vertices));
    SubMeshRecord sub;
    sub.indexCount = indices;
    sub.topology = topology;
    sub.vertexCount = vertices;
    sub.triangleIndexCount = indices;
    mesh->subMeshes.push_back(sub);
    return mesh;
}

std::vector<int>& AloneDraws()
{
    static std::vector<int> draws;
    return draws;
}

void DrawNodeAlone(const RenderNode*, int32_t index, uint32_t, int32_t)
{
    AloneDraws().push_back(index);
}

struct Scene
{
    std::vector<RenderNode> nodes;
    std::vector<RenderNodeBatchEntry> run;

    void Add(MeshRenderingData* mesh, float x = 0.0f)
    {
        RenderNode node;
        node.sceneRecord.worldMatrix.SetIdentity();
        node.sceneRecord.worldMatrix.m_Data[12] = x;
        node.sceneRecord.SetField(RendererSceneRecord::kTypeShift, 6, kRendererKindMesh);
        node.mesh = mesh;
        node.draw = &DrawNodeAlone;
        run.push_back({static_cast<int32_t>(nodes.size()), 0});
        nodes.push_back(node);
    }
    void Draw(TestGfxDevice& device, uint32_t channels, bool dynamic = true)
    {
        AloneDraws().clear();
        DrawMeshNodeBatch(device, nodes.data(), run.data(), static_cast<int32_t>(run.size()), dynamic, nullptr,
                          channels);
    }
};

class DynamicBatchJobTest : public ::testing::Test
{
protected:
    void SetUp() override { CreateJobSystem("Batch Jobs", "Worker Thread", 3); }
    void TearDown() override { ShutdownJobSystem(); }
};

TEST_F(DynamicBatchJobTest, HundredCubesAreTwoChunkDraws)
{
    TestGfxDevice device;
    auto cube = MakeMesh(24, 36);
    Scene scene;
    for (int i = 0; i < 100; ++i)
        scene.Add(cube.get(), static_cast<float>(i));
    scene.Draw(device, 7);
    EXPECT_TRUE(AloneDraws().empty());
    const auto& draws = device.Geometry().draws;
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].vertices, 88u * 24u);
    EXPECT_EQ(draws[0].indices, 88u * 36u);
    EXPECT_EQ(draws[1].vertices, 12u * 24u);
    EXPECT_EQ(device.Calls("DrawBuffers").size(), 0u);
    EXPECT_EQ(cube->refCount, 1) << "the jobs' references were given back";

    // Each mesh's vertices moved by its node's matrix, its indices rebased.
    float x = 0.0f;
    std::memcpy(&x, draws[0].vertexBytes.data() + size_t(24 * 5 + 3) * cube->stride, 4);
    EXPECT_EQ(x, 5.0f + 3.0f);
    // The buffer holds the last slice: its twelfth mesh starts at vertex 11 * 24.
    EXPECT_EQ(device.Geometry().GetIndices()[36 * 11], 24 * 11);
}

// Channels the shader reads and the meshes lack are filled with defaults:
// normal (0, 0, 1) turned by the node, opaque white, (0, 0) and a tangent
// along the node's first matrix column with w = +1; the mesh's own tangent
// turns with the node while its w stays.
TEST_F(DynamicBatchJobTest, ChannelsTheMeshesLackAreFilledWithDefaults)
{
    TestGfxDevice device;
    auto mesh = MakeMesh(4, 6, 1);
    Scene scene;
    scene.Add(mesh.get(), 10.0f);
    scene.Add(mesh.get(), 20.0f);
    const uint32_t wanted = (1u << kVertexChannelPosition) | (1u << kVertexChannelNormal) |
                            (1u << kVertexChannelColor) | (1u << kVertexChannelTexCoord0) |
                            (1u << kVertexChannelTangent);
    scene.Draw(device, wanted);
    const auto& draws = device.Geometry().draws;
    ASSERT_EQ(draws.size(), 1u);
    const BatchVertexLayout target = GetBatchVertexLayout(*mesh, GetBatchFillFlags(wanted, mesh->GetChannelMask()));
    EXPECT_EQ(target.stride, 12u + 12u + 4u + 8u + 16u);
    EXPECT_EQ(target.layout.GetChannelMask(), wanted);
    ASSERT_EQ(draws[0].vertexBytes.size(), size_t(8) * target.stride);
    const uint8_t* sixth = draws[0].vertexBytes.data() + size_t(5) * target.stride;
    float position[3], normal[3], uv[2], tangent[4];
    std::memcpy(position, sixth, sizeof(position));
    std::memcpy(normal, sixth + target.layout.channels[kVertexChannelNormal].offset, sizeof(normal));
    std::memcpy(uv, sixth + target.layout.channels[kVertexChannelTexCoord0].offset, sizeof(uv));
    std::memcpy(tangent, sixth + target.layout.channels[kVertexChannelTangent].offset, sizeof(tangent));
    EXPECT_EQ(position[0], 20.0f + 1.0f);
    EXPECT_EQ(std::vector<float>(normal, normal + 3), (std::vector<float>{0.0f, 0.0f, 1.0f}));
    EXPECT_EQ(std::vector<float>(uv, uv + 2), (std::vector<float>{0.0f, 0.0f}));
    EXPECT_EQ(std::vector<float>(tangent, tangent + 4), (std::vector<float>{1.0f, 0.0f, 0.0f, 1.0f}));
    const uint8_t* color = sixth + target.layout.channels[kVertexChannelColor].offset;
    EXPECT_EQ(std::vector<uint8_t>(color, color + 4), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}));

    MeshRenderingData withTangent;
    withTangent.layout.channels[kVertexChannelTangent] = {0, 12, kVertexFormatFloat, 4};
    withTangent.layout.channels[kVertexChannelPosition].dimension = 3;
    withTangent.stride = 28;
    withTangent.vertexCount = 1;
    withTangent.vertices.resize_initialized(28);
    const float own[7] = {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, -1.0f};
    std::memcpy(withTangent.vertices.data(), own, sizeof(own));
    Matrix4x4f quarterTurn; // about z: x goes to y
    quarterTurn.SetIdentity();
    quarterTurn.m_Data[0] = 0.0f;
    quarterTurn.m_Data[1] = 1.0f;
    quarterTurn.m_Data[4] = -1.0f;
    quarterTurn.m_Data[5] = 0.0f;
    float out[7];
    ASSERT_TRUE(TransformBatchVertices(quarterTurn, withTangent, 0, 1, reinterpret_cast<uint8_t*>(out), 0));
    EXPECT_EQ(std::vector<float>(out + 3, out + 7), (std::vector<float>{0.0f, 1.0f, 0.0f, -1.0f}));
    ASSERT_TRUE(TransformBatchVertices(quarterTurn, *mesh, 0, 1, reinterpret_cast<uint8_t*>(out), kBatchFillTangent));
    EXPECT_EQ(std::vector<float>(out + 3, out + 7), (std::vector<float>{0.0f, 1.0f, 0.0f, 1.0f}))
        << "the default tangent turns with the node";
}

// While the frame statistics record, each drawn chunk counts as one batch of
// its meshes, triangles and vertices.
TEST_F(DynamicBatchJobTest, DynamicBatchesCountInTheFrameStatistics)
{
    TestGfxDevice device;
    auto cube = MakeMesh(24, 36);
    Scene scene;
    for (int i = 0; i < 100; ++i)
        scene.Add(cube.get());
    scene.Draw(device, 7);
    EXPECT_EQ(device.GetFrameStats().counters.batches, 0) << "not recording";

    device.GetFrameStats().BeginFrameStats(0.0);
    scene.Draw(device, 7);
    const GfxDeviceStats::Counters& counters = device.GetFrameStats().counters;
    EXPECT_EQ(counters.batches, 2);
    EXPECT_EQ(counters.batchedDrawCalls, 100);
    EXPECT_EQ(counters.batchedTriangles, 100 * 12);
    EXPECT_EQ(counters.batchedVertices, 100 * 24);
}

TEST_F(DynamicBatchJobTest, BatchableMeshLimits)
{
    struct Case
    {
        uint32_t vertices;
        uint32_t channels;
        uint32_t shaderChannels;
        bool batched;
    };
    const Case cases[] = {
        {300, 3, 7, true},   // 900 attributes
        {300, 4, 15, false}, // 1200
        {301, 1, 1, false},  // never
        {100, 3, 7, true},
    };
    for (const Case& c : cases)
    {
        TestGfxDevice device;
        auto mesh = MakeMesh(c.vertices, 30, c.channels);
        Scene scene;
        scene.Add(mesh.get());
        scene.Add(mesh.get());
        scene.Draw(device, c.shaderChannels);
        EXPECT_EQ(device.Geometry().draws.size(), c.batched ? 1u : 0u) << c.vertices << " x " << c.channels;
        EXPECT_EQ(AloneDraws().size(), c.batched ? 0u : 2u);
    }

    // One batchable node alone, and batching not allowed for the run.
    TestGfxDevice device;
    auto mesh = MakeMesh(24, 36);
    Scene one;
    one.Add(mesh.get());
    one.Draw(device, 7);
    EXPECT_EQ(AloneDraws().size(), 1u);
    Scene two;
    two.Add(mesh.get());
    two.Add(mesh.get());
    two.Draw(device, 7, false);
    EXPECT_EQ(AloneDraws().size(), 2u);
    EXPECT_TRUE(device.Geometry().draws.empty());
}

// Layouts the vertex transform cannot move are drawn node by node: a half
// float position, texture coordinates that end off a 4-byte boundary, or a
// tangent without its w.
TEST_F(DynamicBatchJobTest, UnsuitableVertexLayoutsAreNotBatched)
{
    struct Case
    {
        uint32_t channel;
        uint8_t format;
        uint8_t dimension;
        bool batched;
    };
    const Case cases[] = {
        {kVertexChannelPosition, kVertexFormatFloat16, 3, false},
        {kVertexChannelTexCoord0, kVertexFormatFloat16, 3, false},
        {kVertexChannelTexCoord0, kVertexFormatFloat16, 2, true},
        {kVertexChannelTexCoord0, kVertexFormatColor, 4, true},
        {kVertexChannelTangent, kVertexFormatFloat, 3, false},
    };
    for (const Case& c : cases)
    {
        TestGfxDevice device;
        auto mesh = MakeMesh(24, 36);
        mesh->layout.channels[c.channel].format = c.format;
        mesh->layout.channels[c.channel].dimension = c.dimension;
        Scene scene;
        scene.Add(mesh.get());
        scene.Add(mesh.get());
        scene.Draw(device, 7);
        EXPECT_EQ(device.Geometry().draws.size(), c.batched ? 1u : 0u) << c.channel << " " << int(c.format);
        EXPECT_EQ(AloneDraws().size(), c.batched ? 0u : 2u);
    }
}

// A mesh snapshot keeps its vertices in a device buffer only (the built-in
// meshes, every mesh the renderers draw): renderers sharing one material are
// each drawn alone, never skipped and never fed to the CPU batching, whatever
// its readable flag says. Without a buffer or vertices there is nothing to draw.
TEST_F(DynamicBatchJobTest, MeshesOnTheDeviceOnlyAreDrawnOneByOne)
{
    TestGfxDevice device;
    GfxBufferDesc desc;
    desc.size = 24 * 36;
    GfxBuffer* buffer = device.CreateBuffer(desc, nullptr, 0);
    ASSERT_NE(buffer, nullptr);
    for (bool readable : {false, true})
    {
        auto mesh = MakeMesh(24, 36);
        mesh->vertices.clear();
        mesh->cpuReadable = readable;
        mesh->vertexBuffer = buffer;
        Scene scene;
        for (int i = 0; i < 3; ++i)
            scene.Add(mesh.get(), float(i));
        scene.Draw(device, 7);
        EXPECT_EQ(AloneDraws(), (std::vector<int>{0, 1, 2})) << readable;
        EXPECT_TRUE(device.Geometry().draws.empty()) << readable;

        mesh->vertexBuffer = nullptr;
        scene.Draw(device, 7);
        EXPECT_TRUE(AloneDraws().empty()) << readable;
    }
    device.DeleteBuffer(buffer);
}

// A node with values of its own (a property block, a one-frame renderer's
// sheet) is drawn alone, so that its values reach its draw; the nodes around
// it batch as before.
TEST_F(DynamicBatchJobTest, NodesWithTheirOwnValuesDrawAlone)
{
    TestGfxDevice device;
    auto cube = MakeMesh(24, 36);
    ShaderPropertySheet values;
    Scene scene;
    for (int i = 0; i < 5; ++i)
        scene.Add(cube.get(), float(i));
    scene.nodes[2].sceneRecord.propertyBlock = &values;
    scene.Draw(device, 7);
    EXPECT_EQ(AloneDraws(), (std::vector<int>{2})) << "0 and 1, 3 and 4 batch";
    EXPECT_EQ(device.Geometry().draws.size(), 2u);
    scene.nodes[2].sceneRecord.propertyBlock = nullptr;
}

TEST_F(DynamicBatchJobTest, GroupEndsBeforeTheIndexTotalPasses32000)
{
    TestGfxDevice device;
    auto mesh = MakeMesh(200, 9000, 1);
    Scene scene;
    for (int i = 0; i < 4; ++i)
        scene.Add(mesh.get());
    scene.Draw(device, 1);
    // 3 x 9000 fit; the fourth would pass 32000 and is left alone.
    ASSERT_EQ(device.Geometry().draws.size(), 1u);
    EXPECT_EQ(device.Geometry().draws[0].indices, 27000u);
    EXPECT_EQ(AloneDraws(), (std::vector<int>{3}));
}

TEST(StaticBatchTest, TouchingTriangleRangesMergeAndStripsNever)
{
    for (int32_t topology : {kPrimitiveTriangles, kPrimitiveTriangleStrip, kPrimitiveLines})
    {
        TestGfxDevice device;
        auto combined = MakeMesh(60, 90, 3, topology);
        combined->subMeshes.clear();
        for (uint32_t s = 0; s < 3; ++s)
        {
            SubMeshRecord sub;
            sub.firstByte = s * 60; // 30 indices each, back to back
            sub.indexCount = 30;
            sub.topology = topology;
            sub.firstVertex = s * 20;
            sub.vertexCount = 20;
            combined->subMeshes.push_back(sub);
        }
        Scene scene;
        for (int32_t s = 0; s < 3; ++s)
        {
            scene.Add(combined.get());
            scene.nodes.back().isStaticBatch = true;
            scene.nodes.back().staticBatchKey = 7;
            scene.run.back().subMesh = s;
        }
        scene.Draw(device, 7);
        const int ranges = topology == kPrimitiveTriangles ? 1 : 3;
        ASSERT_EQ(device.Calls("DrawBuffers").size(), 1u) << topology;
        EXPECT_EQ(device.Calls("DrawBuffers")[0],
                  "DrawBuffers(indices=0, streams=0, ranges=" + std::to_string(ranges) + ", channels=0x7)")
            << topology;
        EXPECT_TRUE(AloneDraws().empty());
    }
}
} // namespace
