// Sprite render nodes: the node's own references (an in-flight node keeps
// the mesh and buffers it took), the refusal of meshes without exactly one
// submesh, the baked vertex colour, and which runs of nodes batch.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/Cameras/SpriteRenderNodes.h"
#include "Runtime/Core/Math/ColorConversion.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshVertexFormatManager.h"
#include "Runtime/Meshes/SharedMeshData.h"
#include "Runtime/Meshes/Sprite.h"
#include "Runtime/Textures/Texture2D.h"
#include "tests/Runtime/Meshes/MeshTestSupport.h"
#include "tests/Support/LogCapture.h"

namespace
{
std::vector<int> Bytes(uint32_t color)
{
    return {int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF), int(color >> 24)};
}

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
    EXPECT_EQ(Bytes(SpriteNodeColor32(orange, false, false)), (std::vector<int>{255, 128, 0, 255}));
    EXPECT_EQ(Bytes(SpriteNodeColor32(orange, false, true)), (std::vector<int>{0, 128, 255, 255}));
    const int linearGreen = int(GammaToLinearSpace(0.5f) * 255.0f + 0.5f);
    EXPECT_EQ(linearGreen, 55);
    EXPECT_EQ(Bytes(SpriteNodeColor32(orange, true, false)), (std::vector<int>{255, linearGreen, 0, 255}));
    // Out of range and NaN clamp; alpha never goes through the curve.
    EXPECT_EQ(Bytes(SpriteNodeColor32(ColorRGBAf(2.0f, -1.0f, std::nanf(""), 0.5f), false, false)),
              (std::vector<int>{255, 0, 0, 128}));
    EXPECT_EQ(Bytes(SpriteNodeColor32(ColorRGBAf(1.0f, 1.0f, 1.0f, 0.5f), true, false)),
              (std::vector<int>{255, 255, 255, 128}));
}

TEST(SpriteRenderNodes, RunsBatchWithinTheVertexIndexAndLayoutLimits)
{
    // Position, colour and texture coordinates 0 and 2: the gap (1) counts.
    EXPECT_EQ(SpriteBatchChannelCount((1u << 0) | (1u << 2) | (1u << 5)), 5u);
    const uint32_t four = (1u << kVertexChannelPosition) | (1u << kVertexChannelNormal) | (1u << kVertexChannelColor) |
                          (1u << kVertexChannelTexCoord0);
    ASSERT_EQ(SpriteBatchChannelCount(four), 4u);
    struct Case
    {
        const char* what;
        std::vector<SpriteBatchNode> nodes;
        bool allow;
        std::vector<std::vector<uint32_t>> runs;
    };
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
        Sprite* sprite =
            static_cast<Sprite*>(Object::Produce(&Sprite::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        sprite->CreateFromTexture(nullptr, Rectf(0, 0, 16, 16), Vector2f(0.5f, 0.5f), 16.0f, 0, 1, Vector4f(), -1.0f,
                                  false, nullptr);
        m_Sprites.push_back(sprite);
        return sprite;
    }
    void TearDown() override
    {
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
    sprite->PrepareRenderingData();
    SpriteRenderData& rd = sprite->GetRenderData();
    SpriteRenderNodeData node;
    ASSERT_TRUE(PrepareSpriteRenderNodeData(rd, ColorRGBAf(1, 0, 0, 1), true, false, node));
    EXPECT_EQ(node.mesh, rd.GetMeshData());
    EXPECT_EQ(node.buffers, rd.GetGpuBuffers());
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
    EXPECT_EQ(draw.vertexBuffers[0].stride, 20u);
    ASSERT_TRUE(SetupSpriteDrawBuffers(node, positionAndUV | (1u << kVertexChannelNormal), draw));
    EXPECT_EQ(draw.vertexBufferCount, 2u);
    SpriteRenderNodeData unbuilt;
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
    device.log.clear();
    CleanupSpriteRenderNodeData(node);
    EXPECT_EQ(node.mesh, nullptr);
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
