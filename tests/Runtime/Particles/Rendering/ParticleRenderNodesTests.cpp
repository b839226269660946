// The particle renderer's render nodes and their draws on the recording
// device, and its transform update.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Runtime/Cameras/DrawMeshNodeBatch.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Meshes/MeshVertexFormatManager.h"
#include "Runtime/Particles/Rendering/ParticleRenderNodes.h"
#include "Runtime/Particles/Rendering/ParticleRendererTransforms.h"
#include "Runtime/Shaders/Material.h"
#include "tests/Runtime/Particles/Rendering/ParticleRendererTestSupport.h"

namespace
{
using particletest::ParticleRendererFixture;

// Hands hand-made render nodes to the billboard and mesh draw functions and checks the ranges that
// the recording device collects, then checks how a renderer fills its own nodes and how its
// transform update sets bounds and matrices. For the draw tests AddNode pairs a node with a
// payload, the test adjusts that payload, and a batch entry names the node and the subset to draw.
// The payloads start out naming the one chunk made in SetUp, so nodes share geometry unless a test
// changes the fence. The later tests use real particle systems and leave the hand-made nodes
// alone.
class ParticleRenderNodesTest : public ParticleRendererFixture
{
protected:
    // A released chunk of this frame for the payloads to name.
    DynamicGeometryChunk MakeChunk()
    {
        DynamicGeometryBuffer& buffer = *device.GetDynamicGeometryBuffer();
        DynamicGeometryChunk chunk;
        // The size matters little: the tests put far larger counts in their payloads, since the
        // draws are recorded and compared as numbers.
        EXPECT_TRUE(buffer.GetChunk(36, 16, 12, kPrimitiveTriangles, chunk));
        buffer.ReleaseChunk(chunk, 16, 12);
        return chunk;
    }
    RenderNode& AddNode(uint32_t mode, int32_t particles, int32_t trailVertices = 0)
    {
        // Each payload is allocated on its own, so the nodeData pointers stay valid when the
        // vector grows. The nodes themselves lie in a plain vector, so a returned reference holds
        // only until the next AddNode.
        m_Payloads.push_back(std::make_unique<ParticleRenderNodeData>());
        ParticleRenderNodeData& payload = *m_Payloads.back();
        payload.renderMode = mode;
        payload.renderData.particleCount = particles;
        payload.renderData.vertexStride = 36;
        payload.renderData.geometryFence = m_Chunk;
        payload.renderData.trailFence = m_Chunk;
        payload.renderData.trailVertexCount = trailVertices;
        payload.renderData.trailVertexByteOffset = 48;
        m_Nodes.emplace_back();
        m_Nodes.back().nodeData = &payload;
        return m_Nodes.back();
    }
    const std::vector<gfxtest::TestDynamicGeometryBuffer::Draw>& Draws() { return device.Geometry().draws; }

    void SetUp() override
    {
        ParticleRendererFixture::SetUp();
        // The chunk comes from the device's geometry buffer, so the base fixture has to be set up
        // first.
        m_Chunk = MakeChunk();
    }

    DynamicGeometryChunk m_Chunk;
    std::vector<RenderNode> m_Nodes;
    std::vector<std::unique_ptr<ParticleRenderNodeData>> m_Payloads;
};

TEST_F(ParticleRenderNodesTest, BillboardsDrawInRangesOf16384QuadsOverTheSharedIndices)
{
    AddNode(kParticleRenderModeBillboard, 40000).nodeData;
    // The byte offset turns into a first vertex by the stride: 288 / 36 = 8.
    m_Payloads[0]->renderData.vertexByteOffset = 36 * 8;
    m_Payloads[0]->renderData.indexByteOffset = 24;
    const RenderNodeBatchEntry pair{0, 0};
    DrawBillboardParticles(m_Nodes.data(), &pair, 1, nullptr, 0x0F, nullptr);
    ASSERT_EQ(Draws().size(), 1u);
    const std::vector<DrawBufferRange>& ranges = Draws()[0].ranges;
    ASSERT_EQ(ranges.size(), 3u);
    // 16384 quads have 65536 vertices, the most that 16-bit indices can reach. 40000 particles
    // therefore split into two full ranges and 40000 - 2 * 16384 = 7232 quads.
    const uint32_t quads[3] = {16384, 16384, 7232};
    uint32_t first = 8;
    for (int k = 0; k < 3; ++k)
    {
        EXPECT_EQ(ranges[k].vertexCount, 4 * quads[k]) << k;
        EXPECT_EQ(ranges[k].indexCount, 6 * quads[k]) << k;
        // The ranges all start at the same index byte because they reuse the same quad indices;
        // only the base vertex moves on, from 8 to 65544 and then 131080.
        EXPECT_EQ(ranges[k].firstIndexByte, 24u) << k;
        EXPECT_EQ(ranges[k].baseVertex, first) << k;
        first += 4 * quads[k];
    }
}

TEST_F(ParticleRenderNodesTest, NodesOfTwoChunksInOneBatchDrawFromTheirOwnChunks)
{
    AddNode(kParticleRenderModeBillboard, 4);
    AddNode(kParticleRenderModeBillboard, 4);
    AddNode(kParticleRenderModeBillboard, 4);
    // The second node's geometry is another chunk's: each run of one chunk's
    // nodes goes in a call of its own.
    m_Payloads[1]->renderData.geometryFence.id = 7;
    const RenderNodeBatchEntry pairs[3] = {{0, 0}, {1, 0}, {2, 0}};
    DrawBillboardParticles(m_Nodes.data(), pairs, 3, nullptr, 0x0F, nullptr);
    // Nodes 0 and 2 share a chunk but are not merged across node 1, which keeps the batch order:
    // three draws, not two.
    ASSERT_EQ(Draws().size(), 3u);
    for (const auto& draw : Draws())
        EXPECT_EQ(draw.ranges.size(), 1u);
}

TEST_F(ParticleRenderNodesTest, SubsetOneDrawsTrailsAndOtherSubsetsParticles)
{
    AddNode(kParticleRenderModeBillboard, 4, 10);
    AddNode(kParticleRenderModeNone, 4, 6);
    struct Case
    {
        RenderNodeBatchEntry pair;
        int topology;
        uint32_t vertices;
    };
    // Each pair is the node index and the subset. Four particles give 4 * 4 = 16 vertices, while a
    // trail draw takes the payload's trail vertex count as it is.
    const Case cases[] = {
        {{0, 1}, kPrimitiveTriangleStrip, 10}, // trails only
        {{0, 0}, kPrimitiveTriangles, 16},     // particles only
        {{1, 1}, kPrimitiveTriangleStrip, 6},  // mode 5 still draws its trails
    };
    for (const Case& c : cases)
    {
        // The recorded draws pile up over the calls, so they are cleared for the counts to cover
        // this case alone.
        device.Geometry().draws.clear();
        DrawBillboardParticles(m_Nodes.data(), &c.pair, 1, nullptr, 0x0F, nullptr);
        ASSERT_EQ(Draws().size(), 1u) << c.pair.nodeIndex << c.pair.subMesh;
        ASSERT_EQ(Draws()[0].ranges.size(), 1u);
        EXPECT_EQ(Draws()[0].ranges[0].vertexCount, c.vertices);
        if (c.topology == kPrimitiveTriangleStrip)
        {
            EXPECT_EQ(Draws()[0].ranges[0].firstVertex, 2u); // byte 48 of 24-byte vertices
        }
    }
    // Mode 5 draws no particles.
    device.Geometry().draws.clear();
    const RenderNodeBatchEntry none{1, 0};
    DrawBillboardParticles(m_Nodes.data(), &none, 1, nullptr, 0x0F, nullptr);
    EXPECT_TRUE(Draws().empty());
}

TEST_F(ParticleRenderNodesTest, MeshParticlesDrawOncePerChunkWithTheirMatrix)
{
    RenderNode& node = AddNode(kParticleRenderModeMesh, 5);
    (void)node;
    ParticleRenderData& data = m_Payloads[0]->renderData;
    data.vertexByteOffset = 36 * 4;
    data.indexByteOffset = 10;
    data.meshMatrix.SetTranslate(Vector3f(7.0f, 0.0f, 0.0f));
    data.flipWinding = true;
    MeshChunkTable& table = data.chunkTable;
    table.meshCount = 1;
    table.chunkCount = 3;
    // The table holds running ends, not sizes: a chunk starts where the one before it ends. Chunk
    // 1 covers vertices 60000 to 120000 and indices 600 to 1200.
    const int32_t vertexEnds[3] = {60000, 120000, 150000};
    const int32_t indexEnds[3] = {600, 1200, 1500};
    for (int c = 0; c < 3; ++c)
        table.vertexEnd[c] = vertexEnds[c], table.indexEnd[c] = indexEnds[c];
    data.vertexFormat = GetMeshVertexFormatManager().GetVertexFormat(VertexChannelsInfo());
    const RenderNodeBatchEntry pair{0, 0};
    DrawMeshParticles(m_Nodes.data(), &pair, 1, nullptr, 0x0F, nullptr);
    ASSERT_EQ(Draws().size(), 3u);
    // The payload's own offset comes on top of the chunk's start: 36 * 4 bytes at stride 36 are 4
    // vertices.
    EXPECT_EQ(Draws()[1].ranges[0].baseVertex, 4u + 60000u);
    EXPECT_EQ(Draws()[1].ranges[0].vertexCount, 60000u);
    // Index ends count indices while the range wants bytes, so 600 two-byte indices become 1200
    // bytes after the payload's 10.
    EXPECT_EQ(Draws()[1].ranges[0].firstIndexByte, 10u + 1200u);
    // The last chunk has 1500 - 1200 = 300 indices.
    EXPECT_EQ(Draws()[2].ranges[0].indexCount, 300u);
    // The matrix belongs to the node, so it is set once and not again for each of the three
    // chunks.
    EXPECT_EQ(Calls("SetWorldMatrixAndType(tx=7, type=4)").size(), 1u);
}

TEST_F(ParticleRenderNodesTest, NodesCarryTheSortingFudgeOnlyFromTheRenderer)
{
    ParticleSystem& system = MakeSystem("Noded");
    ParticleSystemRenderer& renderer = RendererOf(system);
    renderer.GetData().m_SortingFudge = 3.5f;
    RenderNodeQueue queue;
    // With no material slots there is nothing to draw, and the renderer answers -1 instead of a
    // node index.
    renderer.SetMaterialCount(0);
    RenderNodeAddRequest request;
    request.renderable = &renderer;
    request.nodeIndex = -1;
    EXPECT_EQ(renderer.AddAsRenderNode(queue, request), -1);
    renderer.SetMaterialCount(2);
    const int32_t index = renderer.AddAsRenderNode(queue, request);
    ASSERT_GE(index, 0);
    const RenderNode& node = queue.GetNodes()[index];
    EXPECT_EQ(node.sortingFudge, 3.5f);
    EXPECT_EQ(node.drawKind, kRenderNodeKindCustom);
    EXPECT_EQ(node.batchDraw, &DrawBillboardParticles);

    // The batch preparation of type 7 leaves the bias at 0.
    ASSERT_TRUE(IsRendererTypeRegistered(kRendererTypeParticleSystem));
    SceneNode sceneNode;
    // The smallest input for the batch path: one scene node, one bounding box and a visible list
    // whose single index 0 points at them.
    sceneNode.renderable = &renderer;
    const AABB box;
    int32_t visibleIndex = 0;
    CullingVisibleList visible;
    visible.indices = &visibleIndex;
    visible.count = 1;
    RenderNodePrepareJob job;
    job.queue = &queue;
    job.mainThread = true;
    job.buffer = queue.GetPagedBuffer();
    // The job appends behind the node added directly above, so its node lands at index 1 and the
    // count becomes 2.
    job.nextNode = queue.GetNodeCount();
    job.visible = &visible;
    job.source.nodes = &sceneNode;
    job.source.bounds = &box;
    job.source.count = 1;
    job.end = 1;
    GetRendererTypeCallbacks(kRendererTypeParticleSystem).addNodes(job);
    ASSERT_EQ(queue.GetNodeCount(), 2);
    // The same renderer still has a fudge of 3.5, so the 0 comes from the path taken and not from
    // the settings.
    EXPECT_EQ(queue.GetNodes()[1].sortingFudge, 0.0f);
    EXPECT_NE(queue.GetNodes()[1].nodeData, nullptr);
    queue.Clear();
    // The empty slots took the default material.
    if (Material* material = GetDefaultMaterial())
        DestroyAndFreeObject(material);
}

TEST_F(ParticleRenderNodesTest, TheTransformUpdateTakesTheParticleBounds)
{
    ParticleSystem& system = MakeSystem("Bounded");
    ParticleSystemRenderer& renderer = RendererOf(system);
    Transform& transform = *static_cast<Transform*>(system.GetGameObjectPtr()->QueryTransform());
    transform.SetPosition(Vector3f(1.0f, 2.0f, 3.0f));
    // The centre lies 4 along x from the transform's position, and the three extents differ, so a
    // mixed-up axis would show in the local bounds.
    const AABB particles(Vector3f(5.0f, 2.0f, 3.0f), Vector3f(1.0f, 2.0f, 3.0f));

    // A zero scale with the hierarchy mode: the identity, local = world.
    // (A transform change moves the bounds with it: they are set after.)
    system.main.scalingMode = 0;
    // One zero axis is enough to make the matrix impossible to invert, so world bounds could not
    // be brought into local space through it.
    transform.SetLocalScale(Vector3f(0.0f, 1.0f, 1.0f));
    renderer.SetWorldBounds(particles);
    UpdateParticleRendererTransform(renderer, &system, 7);
    EXPECT_EQ(renderer.GetRecord().localBounds.m_Center, particles.m_Center);
    EXPECT_EQ(renderer.GetRecord().localBounds.m_Extent, particles.m_Extent);
    EXPECT_EQ(renderer.GetRecord().worldBounds.m_Center, particles.m_Center);

    // Scale 2 without the hierarchy mode: the extent is not scaled.
    system.main.scalingMode = 1;
    transform.SetLocalScale(Vector3f(2.0f, 2.0f, 2.0f));
    renderer.SetWorldBounds(particles);
    UpdateParticleRendererTransform(renderer, &system, 8);
    // Only the position is taken off: (5, 2, 3) - (1, 2, 3) = (4, 0, 0), not halved by the scale
    // of 2.
    EXPECT_EQ(renderer.GetRecord().localBounds.m_Center, Vector3f(4.0f, 0.0f, 0.0f));
    EXPECT_EQ(renderer.GetRecord().localBounds.m_Extent, particles.m_Extent);
    // With the hierarchy mode it is.
    system.main.scalingMode = 0;
    // The transform has not changed since the bounds were set, so they need no second setting. The
    // scale now counts: the centre is 4 / 2 = 2 and the extent (1, 2, 3) / 2.
    UpdateParticleRendererTransform(renderer, &system, 9);
    EXPECT_EQ(renderer.GetRecord().localBounds.m_Center, Vector3f(2.0f, 0.0f, 0.0f));
    EXPECT_EQ(renderer.GetRecord().localBounds.m_Extent, Vector3f(0.5f, 1.0f, 1.5f));

    // Without a system the bounds collapse onto the position.
    UpdateParticleRendererTransform(renderer, nullptr, 10);
    EXPECT_EQ(renderer.GetRecord().worldBounds.m_Center, Vector3f(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(renderer.GetRecord().worldBounds.m_Extent, Vector3f(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(renderer.GetRecord().localBounds.m_Extent, Vector3f(0.0f, 0.0f, 0.0f));
}

TEST_F(ParticleRenderNodesTest, AFirstUpdateTakesTheNewMatrixAsThePreviousOne)
{
    ParticleSystem& system = MakeSystem("Moving");
    ParticleSystemRenderer& renderer = RendererOf(system);
    Transform& transform = *static_cast<Transform*>(system.GetGameObjectPtr()->QueryTransform());
    // Frame -1 marks a renderer without a previous matrix. The matrix at (9, 9, 9) is a leftover
    // that must not become the previous one, or the first frame would show a jump.
    renderer.SetPreviousMatrixFrame(-1);
    renderer.GetRecord().worldMatrix.SetTranslate(Vector3f(9.0f, 9.0f, 9.0f));
    transform.SetPosition(Vector3f(1.0f, 0.0f, 0.0f));
    UpdateParticleRendererTransform(renderer, &system, 4);
    EXPECT_EQ(renderer.GetRecord().previousWorldMatrix.GetPosition(), Vector3f(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(renderer.GetPreviousMatrixFrame(), 4);
    transform.SetPosition(Vector3f(2.0f, 0.0f, 0.0f));
    UpdateParticleRendererTransform(renderer, &system, 5);
    // In a new frame the old world matrix moves to the previous one before the new position is
    // taken.
    EXPECT_EQ(renderer.GetRecord().previousWorldMatrix.GetPosition(), Vector3f(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(renderer.GetRecord().worldMatrix.GetPosition(), Vector3f(2.0f, 0.0f, 0.0f));
    // The same frame again keeps the previous matrix.
    transform.SetPosition(Vector3f(3.0f, 0.0f, 0.0f));
    UpdateParticleRendererTransform(renderer, &system, 5);
    // A second update in frame 5 must not shift again: the previous matrix would become (2, 0, 0),
    // a position of this same frame, and the motion since frame 4 would be lost.
    EXPECT_EQ(renderer.GetRecord().previousWorldMatrix.GetPosition(), Vector3f(1.0f, 0.0f, 0.0f));
}
} // namespace
