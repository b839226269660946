// Sprite render nodes: the node's own references (an in-flight node keeps
// the mesh and buffers it took), the refusal of meshes without exactly one
// submesh, the baked vertex colour, and which runs of nodes batch.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Runtime/Cameras/DrawMeshNodeBatch.h"
#include "Runtime/Cameras/RenderNode.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Cameras/SpriteRenderNodes.h"
#include "Runtime/Core/Math/ColorConversion.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshVertexFormatManager.h"
#include "Runtime/Meshes/SharedMeshData.h"
#include "Runtime/Meshes/Sprite.h"
#include "Runtime/Renderers/SpriteRenderer.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShadingContext.h"
#include "Runtime/Textures/Texture2D.h"
#include "tests/Runtime/Meshes/MeshTestSupport.h"
#include "tests/Support/LogCapture.h"

namespace
{
// Checks how a sprite becomes a render node and how runs of such nodes are drawn. Colour packing
// and batch planning are tested as plain functions; the rest runs on three fixtures that build on
// each other. SpriteNodeDataTest makes sprites, SpriteNodeDrawTest puts hand-made nodes into a
// queue and draws them on the recording device, and SpriteNodeAdderJobTest sends renderers through
// PrepareRenderNodeQueue and FinishRenderNodeQueue. Nodes hold references to a mesh and its
// buffers until they are cleaned up, so the queue is cleared before the sprites and the device go.
std::vector<int> Bytes(uint32_t color)
{
    return {int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF), int(color >> 24)};
}

// Turns each run into a row {first, count, batched} that gtest can compare and print: {0, 2, 1} is
// one batch of nodes 0 and 1.
std::vector<std::vector<uint32_t>> Runs(const std::vector<SpriteDrawRun>& runs)
{
    std::vector<std::vector<uint32_t>> out;
    for (const SpriteDrawRun& run : runs)
        out.push_back({run.first, run.count, run.batched ? 1u : 0u});
    return out;
}

// A node of position, colour and one two-float texture coordinate.
SpriteBatchNode Node(uint32_t vertices, uint32_t indices = 6, uint8_t uvDimension = 2)
{
    SpriteBatchNode node;
    node.vertexCount = vertices;
    node.indexCount = indices;
    // The two format entries below describe the colour and the texture coordinate; the position is
    // in the mask alone. Another uvDimension therefore gives a node whose layout differs while its
    // mask stays the same.
    node.channelMask = (1u << kVertexChannelPosition) | (1u << kVertexChannelColor) | (1u << kVertexChannelTexCoord0);
    node.formats[0] = kVertexFormatColor;
    node.dimensions[0] = 4;
    node.formats[1] = kVertexFormatFloat;
    node.dimensions[1] = uvDimension;
    return node;
}
} // namespace

TEST(SpriteRenderNodes, TheVertexColourIsBakedInTheDevicesOrder)
{
    const ColorRGBAf orange(1.0f, 0.5f, 0.0f, 1.0f);
    // Channels are scaled by 255 and rounded: 0.5 gives 127.5 + 0.5, cut to 128. The swapped order
    // in the next check exchanges the red and blue bytes and leaves green and alpha in place.
    EXPECT_EQ(Bytes(SpriteNodeColor32(orange, false, false)), (std::vector<int>{255, 128, 0, 255}));
    EXPECT_EQ(Bytes(SpriteNodeColor32(orange, false, true)), (std::vector<int>{0, 128, 255, 255}));
    // 0.5 is about 0.214 in linear space, and 0.214 × 255 + 0.5 is about 55.1, so the byte is 55.
    // The fixed number below guards against the conversion function itself changing.
    const int linearGreen = int(GammaToLinearSpace(0.5f) * 255.0f + 0.5f);
    EXPECT_EQ(linearGreen, 55);
    EXPECT_EQ(Bytes(SpriteNodeColor32(orange, true, false)), (std::vector<int>{255, linearGreen, 0, 255}));
    // Out of range and NaN clamp; alpha never goes through the curve.
    EXPECT_EQ(Bytes(SpriteNodeColor32(ColorRGBAf(2.0f, -1.0f, std::nanf(""), 0.5f), false, false)),
              (std::vector<int>{255, 0, 0, 128}));
    // White stays white on the curve, so a changed alpha byte would be the one visible sign of
    // alpha being converted too.
    EXPECT_EQ(Bytes(SpriteNodeColor32(ColorRGBAf(1.0f, 1.0f, 1.0f, 0.5f), true, false)),
              (std::vector<int>{255, 255, 255, 128}));
}

TEST(SpriteRenderNodes, RunsBatchWithinTheVertexIndexAndLayoutLimits)
{
    // Position, colour and texture coordinates 0 and 2: the gap (1) counts.
    EXPECT_EQ(SpriteBatchChannelCount((1u << 0) | (1u << 2) | (1u << 5)), 5u);
    // With four channels the bound on vertices × channels lies between 225 × 4 = 900, which may
    // start a batch, and 226 × 4 = 904, which may not.
    const uint32_t four = (1u << kVertexChannelPosition) | (1u << kVertexChannelNormal) | (1u << kVertexChannelColor) |
                          (1u << kVertexChannelTexCoord0);
    ASSERT_EQ(SpriteBatchChannelCount(four), 4u);
    struct Case
    {
        const char* what;
        std::vector<SpriteBatchNode> nodes;
        // False forbids batching for the whole run, so every node becomes a run of one with the
        // batched value 0.
        bool allow;
        // A row with count 1 and batched 1 is a node that could start a batch but was not joined
        // by the next one.
        std::vector<std::vector<uint32_t>> runs;
    };
    // The 300-vertex and vertices × channels limits apply to the node that starts a batch, which
    // is why 400 vertices may join but 301 may not start. The totals bind everyone: 200 + 65400 =
    // 65600 vertices are more than 16-bit indices reach, and 31998 + 3 = 32001 indices are one
    // over 32000. The case of 32000 indices is 64000 bytes at two bytes each.
    const Case cases[] = {
        {"301 vertices draw alone", {Node(301), Node(4)}, true, {{0, 1, 0}, {1, 1, 1}}},
        {"225 × 4 channels may batch", {Node(225), Node(4)}, true, {{0, 2, 1}}},
        {"226 × 4 channels may not", {Node(226), Node(4)}, true, {{0, 1, 0}, {1, 1, 1}}},
        {"200 then 65400 do not join", {Node(200), Node(65400)}, true, {{0, 1, 1}, {1, 1, 0}}},
        {"a 400-vertex sprite joins a smaller one's batch", {Node(200), Node(400)}, true, {{0, 2, 1}}},
        {"no indices never start", {Node(4, 0), Node(4)}, true, {{0, 1, 0}, {1, 1, 1}}},
        {"32000 indices at most", {Node(4, 31998), Node(4, 3)}, true, {{0, 1, 1}, {1, 1, 1}}},
        {"64000 index bytes never start", {Node(4, 32000)}, true, {{0, 1, 0}}},
        {"another texture coordinate layout", {Node(4), Node(4, 6, 3)}, true, {{0, 1, 1}, {1, 1, 1}}},
        {"a run that does not batch", {Node(4), Node(4)}, false, {{0, 1, 0}, {1, 1, 0}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Runs(PlanSpriteDraws(c.nodes.data(), uint32_t(c.nodes.size()), four, c.allow)), c.runs) << c.what;
}

namespace
{
class SpriteNodeDataTest : public meshtest::MeshFixture
{
protected:
    Sprite* MakeSprite()
    {
        Sprite* sprite = static_cast<Sprite*>(
            Object::Produce(&Sprite::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        // No texture is needed for the geometry: a 16 × 16 rectangle at 16 pixels per unit with
        // its pivot in the middle gives a quad one unit wide around the origin.
        sprite->CreateFromTexture(nullptr, Rectf(0, 0, 16, 16), Vector2f(0.5f, 0.5f), 16.0f, 0, 1, Vector4f(), -1.0f,
                                  false, nullptr);
        m_Sprites.push_back(sprite);
        return sprite;
    }
    void TearDown() override
    {
        // The sprites go before the base teardown, as their render data holds buffers of the
        // fixture's device.
        for (Sprite* sprite : m_Sprites)
            DestroyAndFreeObject(sprite);
        MeshFixture::TearDown();
    }
    std::vector<Sprite*> m_Sprites;
};
} // namespace

TEST_F(SpriteNodeDataTest, ANodeKeepsDrawingWhatItTookAndRefusesIncompleteMeshes)
{
    Sprite* sprite = MakeSprite();
    // This builds the mesh and its GPU buffers, which the node then takes from the render data.
    sprite->PrepareRenderingData();
    SpriteRenderData& rd = sprite->GetRenderData();
    SpriteRenderNodeData node;
    ASSERT_TRUE(PrepareSpriteRenderNodeData(rd, ColorRGBAf(1, 0, 0, 1), true, false, node));
    EXPECT_EQ(node.mesh, rd.GetMeshData());
    EXPECT_EQ(node.buffers, rd.GetGpuBuffers());
    // One reference belongs to the sprite's render data and one to the node.
    EXPECT_EQ(node.mesh->GetRefCount(), 2);
    EXPECT_EQ(node.flipX, 1);
    EXPECT_EQ(node.uvTransform, rd.uvTransform);

    // A direct draw: the index buffer and the one stream; a normal the mesh
    // lacks comes from a shared default stream.
    MeshDrawBuffers draw;
    const uint32_t positionAndUV = (1u << kVertexChannelPosition) | (1u << kVertexChannelTexCoord0);
    ASSERT_TRUE(SetupSpriteDrawBuffers(node, positionAndUV, draw));
    EXPECT_EQ(draw.indexBuffer, rd.GetGpuBuffers()->indexBuffer);
    ASSERT_EQ(draw.vertexBufferCount, 1u);
    // Three position floats and two texture coordinate floats make 12 + 8 = 20 bytes; the sprite's
    // colour is not part of the mesh.
    EXPECT_EQ(draw.vertexBuffers[0].stride, 20u);
    ASSERT_TRUE(SetupSpriteDrawBuffers(node, positionAndUV | (1u << kVertexChannelNormal), draw));
    EXPECT_EQ(draw.vertexBufferCount, 2u);
    SpriteRenderNodeData unbuilt;
    // A node without a mesh is refused, and the output is reset: the count goes from the 2 of the
    // draw before to 0, so no stale stream can be drawn.
    EXPECT_FALSE(SetupSpriteDrawBuffers(unbuilt, positionAndUV, draw));
    EXPECT_EQ(draw.vertexBufferCount, 0u);

    // The sprite changes: its mesh and buffers are rebuilt aside, the node
    // still holds four vertices and the old buffers.
    GfxBuffer* oldIndices = node.buffers->indexBuffer;
    const Vector2f triangle[] = {{0, 0}, {16, 0}, {0, 16}};
    const uint16_t indices[] = {0, 1, 2};
    ASSERT_TRUE(sprite->OverrideGeometry(triangle, 3, indices, 3));
    sprite->PrepareRenderingData();
    EXPECT_EQ(rd.GetMeshData()->m_VertexData.GetVertexCount(), 3u);
    EXPECT_EQ(node.mesh->m_VertexData.GetVertexCount(), 4u);
    EXPECT_NE(node.buffers, rd.GetGpuBuffers());
    EXPECT_EQ(node.buffers->indexBuffer, oldIndices);
    // The log is emptied so that the deletions counted below are those of the cleanup alone.
    device.log.clear();
    CleanupSpriteRenderNodeData(node);
    EXPECT_EQ(node.mesh, nullptr);
    // The sprite let go of these buffers when it was rebuilt, so the node's release is the last
    // one and deletes both the index and the vertex buffer.
    EXPECT_EQ(Calls("DeleteBuffer").size(), 2u) << "the last holder deletes the old buffers";

    // Other than one submesh: refused, nothing held.
    SharedMeshData* mesh = rd.AcquireUniqueMeshData();
    mesh->m_SubMeshes.clear();
    const int32_t before = mesh->GetRefCount();
    LogCapture log;
    SpriteRenderNodeData refused;
    EXPECT_FALSE(PrepareSpriteRenderNodeData(rd, ColorRGBAf(1, 1, 1, 1), false, false, refused));
    EXPECT_EQ(log.Count("Incomplete mesh data in Sprite. Please reimport or recreate the Sprite."), 1);
    EXPECT_EQ(mesh->GetRefCount(), before);
    EXPECT_EQ(refused.mesh, nullptr);
    EXPECT_EQ(refused.buffers, nullptr);
    mesh->Release();
}

namespace
{
// The channels the shader is said to read in most draws below. Colour is not among them, yet the
// drawn vertices carry it, which makes them 24 bytes instead of the mesh's 20.
constexpr uint32_t kPositionAndUV = (1u << kVertexChannelPosition) | (1u << kVertexChannelTexCoord0);

// Draws of sprite nodes on the recording device: nodes are made by hand
// from prepared sprites (16 × 16 pixels at 16 per unit: corners at ±0.5).
class SpriteNodeDrawTest : public SpriteNodeDataTest
{
protected:
    void SetUp() override
    {
        SpriteNodeDataTest::SetUp();
        ShadingContext::CreateGlobal(false);
        // The property name map is global and may already exist. The fixture makes it only when it
        // is missing and destroys it only if it made it, so a map of someone else's survives.
        m_OwnNames = !HasShaderPropertyNameMap();
        if (m_OwnNames)
            FastPropertyName::StaticInitialize();
    }
    void TearDown() override
    {
        // Clearing the queue runs the nodes' cleanup, which may delete buffers and so has to
        // happen while the device is still there.
        m_Queue.Clear();
        ShadingContext::DestroyGlobal();
        if (m_OwnNames)
            FastPropertyName::StaticDestroy();
        SpriteNodeDataTest::TearDown();
    }
    // A sprite of `vertices` vertices (a strip of triangles) when not 4.
    Sprite* MakeSpriteOf(uint32_t vertices)
    {
        Sprite* sprite = MakeSprite();
        if (vertices != 4)
        {
            std::vector<Vector2f> points;
            std::vector<uint16_t> indices;
            // The points form a grid, 20 to a row and 0.8 pixels apart, so 301 vertices reach at
            // most x = 15.2 and y = 12 and stay inside the 16 × 16 rectangle.
            for (uint32_t i = 0; i < vertices; ++i)
                points.push_back(Vector2f(float(i % 20) * 0.8f, float(i / 20) * 0.8f));
            // Every vertex but the last two starts a triangle, so 300 vertices give 298 triangles
            // or 894 indices, far below the index limit. The batch tests thus depend on the vertex
            // count alone.
            for (uint32_t i = 0; i + 2 < vertices; ++i)
                indices.insert(indices.end(), {uint16_t(i), uint16_t(i + 1), uint16_t(i + 2)});
            EXPECT_TRUE(sprite->OverrideGeometry(points.data(), vertices, indices.data(), uint32_t(indices.size())));
        }
        sprite->PrepareRenderingData();
        return sprite;
    }
    // A node drawing `sprite`, moved by `x`.
    int32_t AddNode(Sprite* sprite, const ColorRGBAf& color, bool flipX = false, bool flipY = false, float x = 0.0f)
    {
        SpriteRenderNodeData data;
        EXPECT_TRUE(PrepareSpriteRenderNodeData(sprite->GetRenderData(), color, flipX, flipY, data));
        RenderNode node;
        node.sceneRecord.worldMatrix.SetIdentity();
        // Element 12 is the x translation of the matrix, which is stored column by column.
        node.sceneRecord.worldMatrix.m_Data[12] = x;
        // The copy in the queue's memory takes over the references that `data` got. They are given
        // back once, by the cleanup function when the queue is cleared, so `data` itself must not
        // be cleaned up here.
        node.nodeData = new (m_Queue.AllocateNodeData(sizeof(SpriteRenderNodeData))) SpriteRenderNodeData(data);
        node.draw = &DrawSpriteRenderNode;
        node.cleanup = &CleanupSpriteRenderNode;
        return m_Queue.AddNode(node);
    }
    void DrawRun(uint32_t channels, CustomRenderNodeBatcher custom = nullptr)
    {
        // All nodes in the queue become one run, in the order they were added. Log and draws are
        // emptied first, so a test sees just what this run did.
        std::vector<RenderNodeBatchEntry> run;
        for (int32_t i = 0; i < m_Queue.GetNodeCount(); ++i)
            run.push_back({i, 0});
        device.log.clear();
        device.Geometry().draws.clear();
        DrawSpriteRenderNodesBatched(m_Queue.GetNodes(), run.data(), int32_t(run.size()), custom, channels);
    }
    std::vector<uint32_t> DrawnVertexCounts()
    {
        std::vector<uint32_t> counts;
        for (const auto& draw : device.Geometry().draws)
            counts.push_back(draw.vertices);
        return counts;
    }
    static Vector3f PositionAt(const std::vector<uint8_t>& bytes, uint32_t stride, uint32_t vertex)
    {
        // The position is the first channel of a drawn vertex, so the stride alone finds it.
        Vector3f p;
        std::memcpy(&p, bytes.data() + size_t(vertex) * stride, sizeof(p));
        return p;
    }
    static std::vector<int> ColorAt(const std::vector<uint8_t>& bytes, uint32_t stride, uint32_t offset,
                                    uint32_t vertex)
    {
        // The bytes are returned as they lie in memory, so a swapped colour shows up with its red
        // and blue exchanged.
        const uint8_t* c = bytes.data() + size_t(vertex) * stride + offset;
        return {c[0], c[1], c[2], c[3]};
    }
    Vector4f GlobalVector(const char* name)
    {
        int32_t count = 0;
        const void* value =
            ShadingContext::GetGlobal()->values.FindValue(GetPropertyNameId(name), kShaderPropertyVector, count);
        // The odd default tells a property that was never set from one set to a neutral value such
        // as (1, 1, 1, 1).
        Vector4f out(-9, -9, -9, -9);
        if (value != nullptr)
            std::memcpy(&out, value, sizeof(out));
        return out;
    }

    RenderNodeQueue m_Queue;
    bool m_OwnNames = false;
};
} // namespace

TEST_F(SpriteNodeDrawTest, ASingleNodeReachesTheDeviceWithItsColourAndFlipsBaked)
{
    Sprite* sprite = MakeSpriteOf(4);
    const Vector3f topLeft(-0.5f, 0.5f, 0.0f);
    struct Case
    {
        bool flipX, flipY, swapped;
        Vector3f first;
        std::vector<int> color;
    };
    // Vertex 0 is the top left corner, so a flip in x shows as a changed sign of its x and a flip
    // in y as that of its y. The third case also swaps the colour, which turns {255, 128, 0} into
    // {0, 128, 255}.
    const Case cases[] = {
        {false, false, false, topLeft, {255, 128, 0, 255}},
        {true, false, false, Vector3f(0.5f, 0.5f, 0.0f), {255, 128, 0, 255}},
        {false, true, true, Vector3f(-0.5f, -0.5f, 0.0f), {0, 128, 255, 255}},
        {true, true, false, Vector3f(0.5f, -0.5f, 0.0f), {255, 128, 0, 255}},
    };
    for (const Case& c : cases)
    {
        m_Queue.Clear();
        // The flag is set before the node is made and drawn. It is global, so it is put back after
        // the loop to keep later tests from seeing it.
        GetGraphicsCaps().usesSwappedVertexColors = c.swapped;
        const int32_t index = AddNode(sprite, ColorRGBAf(1.0f, 0.5f, 0.0f, 1.0f), c.flipX, c.flipY);
        device.Geometry().draws.clear();
        DrawSpriteRenderNode(m_Queue.GetNodes(), index, kPositionAndUV, 0);
        ASSERT_EQ(device.Geometry().draws.size(), 1u);
        const auto& draw = device.Geometry().draws[0];
        EXPECT_EQ(draw.vertices, 4u);
        EXPECT_EQ(draw.indices, 6u);
        EXPECT_EQ(draw.topology, kPrimitiveTriangles);
        // Position (12 bytes), colour (4), texture coordinate 0 (8).
        ASSERT_EQ(draw.vertexBytes.size(), 4u * 24u);
        EXPECT_EQ(PositionAt(draw.vertexBytes, 24, 0), c.first) << c.flipX << c.flipY;
        for (uint32_t v = 0; v < 4; ++v)
            EXPECT_EQ(ColorAt(draw.vertexBytes, 24, 12, v), c.color);
    }
    GetGraphicsCaps().usesSwappedVertexColors = false;

    // A normal the shader asks for and the mesh lacks is filled as (0, 0, -1).
    device.Geometry().draws.clear();
    // The queue was cleared at the start of every case, so node 0 is the one left by the last
    // case.
    DrawSpriteRenderNode(m_Queue.GetNodes(), 0, kPositionAndUV | (1u << kVertexChannelNormal), 0);
    ASSERT_EQ(device.Geometry().draws.size(), 1u);
    // The normal adds 12 bytes to the 24 of each vertex.
    ASSERT_EQ(device.Geometry().draws[0].vertexBytes.size(), 4u * 36u);
    float normal[3];
    // This looks at the second vertex: 36 bytes to reach it and 12 to pass its position. A fill
    // that stopped after the first vertex would fail here.
    std::memcpy(normal, device.Geometry().draws[0].vertexBytes.data() + 36 + 12, sizeof(normal));
    EXPECT_EQ(Vector3f(normal[0], normal[1], normal[2]), Vector3f(0.0f, 0.0f, -1.0f));

    // The sprite's mesh changes: the node still draws the four vertices it
    // took.
    const Vector2f triangle[] = {{0, 0}, {16, 0}, {0, 16}};
    const uint16_t indices[] = {0, 1, 2};
    ASSERT_TRUE(sprite->OverrideGeometry(triangle, 3, indices, 3));
    // The sprite now has three vertices and three indices, so the 4 and 6 expected below can only
    // come from the mesh the node holds.
    sprite->PrepareRenderingData();
    device.Geometry().draws.clear();
    DrawSpriteRenderNode(m_Queue.GetNodes(), 0, kPositionAndUV, 0);
    ASSERT_EQ(device.Geometry().draws.size(), 1u);
    EXPECT_EQ(device.Geometry().draws[0].vertices, 4u);
    EXPECT_EQ(device.Geometry().draws[0].indices, 6u);

    // No chunk granted: nothing drawn.
    device.Geometry().draws.clear();
    device.Geometry().failChunks = true;
    DrawSpriteRenderNode(m_Queue.GetNodes(), 0, kPositionAndUV, 0);
    // The switch is turned off again right after the draw, so it affects nothing else on this
    // device.
    device.Geometry().failChunks = false;
    EXPECT_TRUE(device.Geometry().draws.empty());
}

TEST_F(SpriteNodeDrawTest, ABatchIsOneChunkInWorldSpaceWithEachNodesColourAndFlips)
{
    Sprite* sprite = MakeSpriteOf(4);
    // The nodes differ in colour, flip and place, so a vertex that got another node's values is
    // noticed.
    AddNode(sprite, ColorRGBAf(1, 0, 0, 1), false, false, 10.0f);
    AddNode(sprite, ColorRGBAf(0, 1, 0, 1), true, false, 20.0f);
    AddNode(sprite, ColorRGBAf(0, 0, 1, 0.5f), false, true, 30.0f);
    DrawRun(kPositionAndUV);
    ASSERT_EQ(DrawnVertexCounts(), (std::vector<uint32_t>{12}));
    const auto& draw = device.Geometry().draws[0];
    EXPECT_EQ(draw.indices, 18u);
    // The left edge at -0.5 is moved by 10, giving 9.5.
    EXPECT_EQ(PositionAt(draw.vertexBytes, 24, 0), Vector3f(9.5f, 0.5f, 0.0f));
    EXPECT_EQ(PositionAt(draw.vertexBytes, 24, 4), Vector3f(20.5f, 0.5f, 0.0f)) << "flipped in x, then moved";
    EXPECT_EQ(PositionAt(draw.vertexBytes, 24, 8), Vector3f(29.5f, -0.5f, 0.0f)) << "flipped in y, then moved";
    EXPECT_EQ(ColorAt(draw.vertexBytes, 24, 12, 0), (std::vector<int>{255, 0, 0, 255}));
    // Vertices 4 to 7 belong to the second node and 8 to 11 to the third, so vertex 11 also shows
    // that the colour reaches a node's last vertex.
    EXPECT_EQ(ColorAt(draw.vertexBytes, 24, 12, 5), (std::vector<int>{0, 255, 0, 255}));
    EXPECT_EQ(ColorAt(draw.vertexBytes, 24, 12, 11), (std::vector<int>{0, 0, 255, 128}));
    // Six indices belong to the first quad, so entry 6 is the second quad's first one: its own 0
    // raised by the four vertices before it.
    EXPECT_EQ(device.Geometry().GetIndices()[6], 4) << "the second mesh's indices follow its vertices";
    // The chunk is drawn untransformed; the shader's colour and flip are
    // neutral because the vertices carry them.
    EXPECT_EQ(Calls("SetWorldMatrixAndType").size(), 1u);
    EXPECT_EQ(GlobalVector("_RendererColor"), Vector4f(1, 1, 1, 1));
    EXPECT_EQ(GlobalVector("_Flip"), Vector4f(1, 1, 0, 0));
}

namespace
{
// What the run's own batcher was handed.
struct BatcherCall
{
    // The pointer is kept to check that the batcher gets the queue's own array, not a copy.
    const RenderNode* nodes = nullptr;
    std::vector<int32_t> nodeIndices;
    uint32_t channels = 0;
};
// A batcher is a plain function pointer without room for user data, so the calls are collected in
// a global. The test empties it before the run.
std::vector<BatcherCall> s_BatcherCalls;

void RecordingBatcher(const RenderNode* nodes, const RenderNodeBatchEntry* run, int32_t count, uint32_t channels)
{
    BatcherCall& call = s_BatcherCalls.emplace_back();
    call.nodes = nodes;
    // The entries are copied because `run` belongs to the caller, and DrawRun's vector is gone
    // when the test looks at the record.
    for (int32_t i = 0; i < count; ++i)
        call.nodeIndices.push_back(run[i].nodeIndex);
    call.channels = channels;
}
} // namespace

TEST_F(SpriteNodeDrawTest, ARunsOwnBatcherDrawsItInPlaceOfTheSpriteBatching)
{
    Sprite* sprite = MakeSpriteOf(4);
    AddNode(sprite, ColorRGBAf(1, 0, 0, 1), false, false, 10.0f);
    AddNode(sprite, ColorRGBAf(0, 1, 0, 1), true, false, 20.0f);
    s_BatcherCalls.clear();
    DrawRun(kPositionAndUV, &RecordingBatcher);
    ASSERT_EQ(s_BatcherCalls.size(), 1u);
    EXPECT_EQ(s_BatcherCalls[0].nodes, m_Queue.GetNodes());
    EXPECT_EQ(s_BatcherCalls[0].nodeIndices, (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(s_BatcherCalls[0].channels, kPositionAndUV);
    // Nothing of the sprite path: no chunk, no matrix, no neutral colour or
    // flip for the shader.
    EXPECT_TRUE(device.Geometry().draws.empty());
    EXPECT_EQ(device.log, std::vector<std::string>{});
    // The shading context is new for this test, so -9 means that nobody set the value during the
    // run.
    EXPECT_EQ(GlobalVector("_RendererColor"), Vector4f(-9, -9, -9, -9));
    EXPECT_EQ(GlobalVector("_Flip"), Vector4f(-9, -9, -9, -9));

    // Without one the same run is one sprite batch.
    DrawRun(kPositionAndUV);
    // Still one call, the one from the run before: the sprite batching did not go through the
    // recorded batcher.
    EXPECT_EQ(s_BatcherCalls.size(), 1u);
    EXPECT_EQ(DrawnVertexCounts(), (std::vector<uint32_t>{8}));
}

TEST_F(SpriteNodeDrawTest, BatchLimitsSendLargeSpritesAlone)
{
    // Asking for normal and colour as well brings the count to four channels, so the limit on
    // vertices × channels is reached before the one of 300 vertices.
    const uint32_t four = kPositionAndUV | (1u << kVertexChannelNormal) | (1u << kVertexChannelColor);
    struct Case
    {
        const char* what;
        uint32_t firstVertices;
        uint32_t channels;
        std::vector<uint32_t> draws;
    };
    // The small sprite adds four vertices: 300 + 4 = 304 and 225 + 4 = 229 in one draw. One vertex
    // more in the first sprite splits the run into two draws.
    const Case cases[] = {
        {"300 vertices start a batch", 300, kPositionAndUV, {304}},
        {"301 vertices draw alone", 301, kPositionAndUV, {301, 4}},
        {"225 × 4 channels batch", 225, four, {229}},
        {"226 × 4 channels draw alone", 226, four, {226, 4}},
    };
    Sprite* small = MakeSpriteOf(4);
    for (const Case& c : cases)
    {
        m_Queue.Clear();
        // The large sprite goes first because the limits tested here apply to the node that starts
        // a batch.
        AddNode(MakeSpriteOf(c.firstVertices), ColorRGBAf(1, 1, 1, 1));
        AddNode(small, ColorRGBAf(1, 1, 1, 1));
        DrawRun(c.channels);
        EXPECT_EQ(DrawnVertexCounts(), c.draws) << c.what;
        // A node drawn alone has its own world matrix set first.
        EXPECT_EQ(Calls("SetWorldMatrixAndType").size(), c.draws.size() == 2 ? 2u : 1u) << c.what;
    }
    // A run that may not batch draws every node alone.
    m_Queue.Clear();
    AddNode(small, ColorRGBAf(1, 1, 1, 1));
    AddNode(small, ColorRGBAf(1, 1, 1, 1));
    // The flag on the first node is enough to keep both from batching.
    m_Queue.GetNodes()[0].nodeFlags |= kRenderNodeNoDynamicBatching;
    DrawRun(kPositionAndUV);
    EXPECT_EQ(DrawnVertexCounts(), (std::vector<uint32_t>{4, 4}));
    // An empty batch, or one past what 16-bit indices address, draws nothing.
    EXPECT_FALSE(DrawSpriteBatch(m_Queue.GetNodes(), nullptr, 0, 0, 0, kPositionAndUV, kPositionAndUV));
    const RenderNodeBatchEntry both[] = {{0, 0}, {1, 0}};
    device.Geometry().draws.clear();
    // The vertex and index totals come from the caller: the two nodes really hold 8 vertices, so
    // it is the number passed in that is refused.
    EXPECT_FALSE(DrawSpriteBatch(m_Queue.GetNodes(), both, 2, 65536, 12, kPositionAndUV, kPositionAndUV));
    EXPECT_TRUE(device.Geometry().draws.empty());
}

namespace
{
class SpriteNodeAdderJobTest : public SpriteNodeDrawTest
{
protected:
    // Makes a sprite renderer that is on no game object. The two switches, a null sprite and no
    // material slot, give the renderers that the collector is expected to skip or hand back.
    SpriteRenderer* MakeRenderer(Sprite* sprite, bool material = true)
    {
        SpriteRenderer* renderer = static_cast<SpriteRenderer*>(
            Object::Produce(&SpriteRenderer::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        renderer->Reset();
        m_Renderers.push_back(renderer);
        if (sprite != nullptr)
            renderer->SetSprite(sprite);
        // The slot holds the renderer's own id, which names no Material. It still counts as one
        // slot, and the default material steps in when it is resolved.
        if (material)
            renderer->GetSettings().materials.push_back(PPtr<Material>::FromInstanceID(renderer->GetInstanceID()));
        return renderer;
    }
    // A full-rectangle sprite on a 16 × 16 texture (a sprite without one has
    // no UVs, so it never counts as ready), prepared or not.
    Sprite* MakeTexturedSprite(bool prepare)
    {
        Texture2D* texture = static_cast<Texture2D*>(
            Object::Produce(&Texture2D::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        m_Textures.push_back(texture);
        EXPECT_TRUE(texture->InitTexture(16, 16, kTexFormatRGBA32, 0));
        Sprite* sprite = static_cast<Sprite*>(
            Object::Produce(&Sprite::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        sprite->CreateFromTexture(texture, Rectf(0, 0, 16, 16), Vector2f(0.5f, 0.5f), 16.0f, 0, 0, Vector4f(), -1.0f,
                                  false, nullptr);
        m_Sprites.push_back(sprite);
        // An unprepared sprite has no render data ready yet, which makes a job leave its renderer
        // to the main thread.
        if (prepare)
            sprite->PrepareRenderingData();
        return sprite;
    }
    void TearDown() override
    {
        // The order matters: the nodes let go of their meshes first, then the renderers go, then
        // the textures, and the base teardown destroys the sprites last.
        m_Queue.Clear();
        for (SpriteRenderer* renderer : m_Renderers)
            DestroyAndFreeObject(renderer);
        for (Texture2D* texture : m_Textures)
            DestroyAndFreeObject(texture);
        // The default material filled the slots that hold no material.
        DestroyAndFreeObject(GetDefaultMaterial());
        // The table of renderer types outlives the fixture, so the type registered by a test is
        // taken out again.
        UnregisterRendererType(kSpriteRendererType);
        SpriteNodeDrawTest::TearDown();
    }
    std::vector<SpriteRenderer*> m_Renderers;
    std::vector<Texture2D*> m_Textures;
};
} // namespace

namespace
{
// The visible renderers as one dynamic node set, every one visible.
struct SpriteVisibleSet
{
    explicit SpriteVisibleSet(const std::vector<std::pair<SpriteRenderer*, uint32_t>>& renderers)
    {
        for (const auto& [renderer, flags] : renderers)
        {
            SceneNode node;
            node.renderable = renderer;
            node.flags = flags;
            nodes.push_back(node);
            bounds.push_back(AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)));
            // The size before the push is the node's own position, so the list becomes 0, 1, 2 and
            // so on, and every node is visible.
            indices.push_back(int32_t(indices.size()));
        }
        // The pointers are taken after the loop because a growing vector may move its storage.
        // They point into this object's own vectors, so the set must outlive its use and must not
        // be copied.
        params.nodeSets[kCullingDynamicNodes] = {nodes.data(), bounds.data(), int32_t(nodes.size())};
        output.visible[kCullingDynamicNodes] = {indices.data(), int32_t(indices.size()), int32_t(indices.size())};
    }
    std::vector<SceneNode> nodes;
    std::vector<AABB> bounds;
    std::vector<int32_t> indices;
    CullingSceneParams params;
    CullingOutput output;
};
} // namespace

TEST_F(SpriteNodeAdderJobTest, TheCollectorTakesItsRunOnAJobAndTheAdderFinishesOnTheMainThread)
{
    CreateJobSystem("Sprite Node Jobs", "Worker Thread", 2);
    RegisterSpriteRendererNodeType();
    ASSERT_TRUE(IsRendererTypeRegistered(kSpriteRendererType));
    Sprite* ready = MakeTexturedSprite(true);
    Sprite* unprepared = MakeTexturedSprite(false);
    SpriteRenderer* drawn = MakeRenderer(ready);
    drawn->SetColor(ColorRGBAf(0, 1, 0, 1));
    drawn->SetFlipY(true);
    SpriteRenderer* unpreparedRenderer = MakeRenderer(unprepared);
    // The place in this list is the position that the deferred items report below.
    const SpriteVisibleSet visible({
        {drawn, 0},
        {MakeRenderer(nullptr), 0},                        // no sprite: skipped
        {MakeRenderer(ready), SceneNode::kRemovalPending}, // being removed: skipped
        {MakeRenderer(ready, false), 0},                   // no material: handed back, then dropped
        {unpreparedRenderer, 0},                           // not ready on a job: handed back
    });
    ASSERT_EQ(drawn->GetRendererTypeIndex(), kSpriteRendererType);

    RenderNodePrepareContext* context =
        PrepareRenderNodeQueue(m_Queue, visible.params, visible.output, RenderNodeLODFadeData(), 0, nullptr);
    ASSERT_NE(context, nullptr);
    // Five renderers fit into one block, so a single job holds all the results.
    ASSERT_EQ(context->blockCount, 1);
    // The job writes the deferred items and the node, so nothing of them may be read before this
    // fence.
    SyncFence(context->fence);
    const dynamic_array<RenderNodeDeferredItem>& deferred = context->jobs[0].deferredItems;
    // Skipped renderers are not handed back: positions 1 and 2 are missing here. Positions 3 and 4
    // were left for the main thread to decide.
    ASSERT_EQ(deferred.size(), 2u);
    EXPECT_EQ(deferred[0].position, 3);
    EXPECT_EQ(deferred[1].position, 4);
    EXPECT_EQ(deferred[1].group, int32_t(kCullingDynamicNodes));
    EXPECT_EQ(m_Queue.GetVisibleNodeCount(), 1) << "the job made the ready sprite's node";
    const RenderNode& node = m_Queue.GetNodes()[0];
    EXPECT_EQ(node.drawKind, kSpriteNodeDrawKind);
    EXPECT_EQ(node.GetRendererKind(), uint32_t(kSpriteRendererType));
    EXPECT_EQ(node.draw, &DrawSpriteRenderNode);
    EXPECT_EQ(node.batchDraw, &DrawSpriteRenderNodesBatched);
    EXPECT_EQ(node.materialCount, 1);
    const auto* data = static_cast<const SpriteRenderNodeData*>(node.nodeData);
    ASSERT_NE(data, nullptr);
    // Colour and flip were copied from the renderer into the node, so drawing does not need to ask
    // the renderer for them.
    EXPECT_EQ(data->color, ColorRGBAf(0, 1, 0, 1));
    EXPECT_EQ(data->flipY, 1);
    EXPECT_EQ(data->mesh, ready->GetRenderData().GetMeshData());

    // The main thread prepares: the unprepared sprite is drawn too.
    EXPECT_TRUE(FinishRenderNodeQueue(context));
    // One node from the job and one for the sprite prepared just now; the renderer without a
    // material adds none.
    EXPECT_EQ(m_Queue.GetNodeCount(), 2);
    EXPECT_TRUE(unpreparedRenderer->IsRenderingDataReady());
    // The count is read while the node still holds its reference, so clearing the queue must lower
    // it by exactly one.
    const int32_t held = ready->GetRenderData().GetMeshData()->GetRefCount();
    m_Queue.Clear();
    EXPECT_EQ(ready->GetRenderData().GetMeshData()->GetRefCount(), held - 1) << "the frame's end drops the node's";
    // From here on the adder is called directly on this thread, so no workers are needed.
    ShutdownJobSystem();

    // A renderer of another type ends the sprite adder's walk; a mesh
    // without exactly one submesh is refused with the message.
    SpriteRenderer* other = MakeRenderer(ready);
    other->SetRendererType(1);
    // Release gives back just the reference taken here. The render data keeps the mesh, now
    // without a submesh.
    SharedMeshData* mesh = unprepared->GetRenderData().AcquireUniqueMeshData();
    mesh->m_SubMeshes.clear();
    mesh->Release();
    const SpriteVisibleSet mixed({{unpreparedRenderer, 0}, {other, 0}, {drawn, 0}});
    LogCapture log;
    RenderNodePrepareJob job;
    job.queue = &m_Queue;
    // With this set, the adder deals with renderers itself instead of handing them back.
    job.mainThread = true;
    job.visible = &mixed.output.visible[kCullingDynamicNodes];
    job.source = mixed.params.nodeSets[kCullingDynamicNodes];
    job.end = 3;
    AddSpriteRenderNodes(job);
    // The refused sprite at 0 counts as dealt with, and the walk stops at the renderer of type 1.
    // The drawable renderer behind it is not reached, which is why the queue stays empty.
    EXPECT_EQ(job.position, 1);
    EXPECT_EQ(job.nextNode, 0);
    EXPECT_EQ(m_Queue.GetNodeCount(), 0);
    EXPECT_EQ(log.Count("Incomplete mesh data in Sprite. Please reimport or recreate the Sprite."), 1);
}

TEST_F(SpriteNodeAdderJobTest, TwoMaterialsDrawNothingAndWarnEachTimeOthersDrawWithoutProbes)
{
    Sprite* ready = MakeTexturedSprite(true);
    SpriteRenderer* two = MakeRenderer(ready);
    // The same material twice is enough: it is the number of slots that makes the renderer
    // invalid.
    two->GetSettings().materials.push_back(two->GetSettings().materials[0]);
    SpriteRenderer* drawn = MakeRenderer(ready);
    // Both probe usages are switched on, so the zeros and the -1 indices expected in the node show
    // that sprites drop them.
    drawn->GetRecord().SetLightProbeUsage(1);
    drawn->GetRecord().SetReflectionProbeUsage(1);
    const SpriteVisibleSet visible({{two, 0}, {drawn, 0}});
    CreateJobSystem("Sprite Node Jobs", "Worker Thread", 2);
    RegisterSpriteRendererNodeType();
    LogCapture log;
    // Two frames show that the warning is not limited to the first time.
    for (int frame = 0; frame < 2; ++frame)
    {
        // The job hands the two-material renderer to the main thread, which
        // warns.
        RenderNodePrepareContext* context =
            PrepareRenderNodeQueue(m_Queue, visible.params, visible.output, RenderNodeLODFadeData(), 0, nullptr);
        ASSERT_NE(context, nullptr);
        EXPECT_TRUE(FinishRenderNodeQueue(context));
        ASSERT_EQ(m_Queue.GetNodeCount(), 1) << "only the one-material renderer";
        const RenderNode& node = m_Queue.GetNodes()[0];
        EXPECT_EQ(node.renderable, drawn);
        EXPECT_EQ(node.drawKind, kRenderNodeKindCustom);
        EXPECT_EQ(node.sceneRecord.GetLightProbeUsage(), 0u);
        EXPECT_EQ(node.sceneRecord.GetReflectionProbeUsage(), 0u);
        EXPECT_EQ(node.proxyVolumeIndex, -1);
        EXPECT_EQ(node.reflectionProbeIndex[1], -1);
        // The nodes are dropped at the end of a frame, so the count of one in the second round is
        // not added to the first.
        m_Queue.Clear();
    }
    ShutdownJobSystem();
    // One warning for each of the two frames. The job itself gives none, or the count would be
    // higher.
    EXPECT_EQ(log.Count("SpriteRenderer has more than 1 material attached to its SpriteRenderer. Use Debug Inspector "
                        "to reset the SpriteRenderer's material list."),
              2);
}
