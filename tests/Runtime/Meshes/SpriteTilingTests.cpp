#include "Runtime/Meshes/SpriteTiling.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Meshes/SharedMeshData.h"
#include "Runtime/Meshes/Sprite.h"
#include "tests/Runtime/Textures/TextureTestSupport.h"
#include "tests/Support/LogCapture.h"

namespace
{
float U(const SharedMeshData& data, uint32_t i)
{
    float uv[2];
    std::memcpy(uv, data.m_VertexData.GetChannelDataPointer(kVertexChannelTexCoord0, i).address, sizeof(uv));
    return uv[0];
}

float X(const SharedMeshData& data, uint32_t i)
{
    float p[3];
    std::memcpy(p, data.m_VertexData.GetChannelDataPointer(kVertexChannelPosition, i).address, sizeof(p));
    return p[0];
}

SpriteSlice Slice(float source, float destination)
{
    SpriteSlice slice;
    slice.sourceSize = Vector2f(source, source);
    slice.size = Vector2f(destination, 1.0f);
    slice.sourceSize.y = 1.0f;
    return slice;
}

class SpriteTilingTest : public texturetest::TextureFixture
{
protected:
    // A 2 × 2 unit sprite (200 pixels at 100 per unit) of a 200 × 200 texture,
    // pivot in the middle, border 0.5 units.
    Sprite* MakeBorderedSprite()
    {
        Texture2D* texture = MakeTexture();
        EXPECT_TRUE(texture->InitTexture(200, 200, kTexFormatRGBA32, 0));
        Sprite* sprite = MakeTexture<Sprite>();
        sprite->CreateFromTexture(texture, Rectf(0, 0, 200, 200), Vector2f(0.5f, 0.5f), 100.0f, 0, 0,
                                  Vector4f(50, 50, 50, 50), -1.0f, false, nullptr);
        return sprite;
    }
};
} // namespace

TEST(SpriteTiling, NineSlicesShrinkBordersAndMirror)
{
    SpriteSlice slices[9];
    const Vector4f border(0.5f, 0.5f, 0.5f, 0.5f);
    // 4 × 3 from a 2 × 2 sprite: nine slices, the centre 3 × 2.
    ASSERT_EQ(ComputeNineSlices(border, Vector2f(-2, -1.5f), Vector2f(4, 3), Vector2f(2, 2), slices), 9);
    EXPECT_EQ(slices[4].number, 4);
    EXPECT_FLOAT_EQ(slices[4].size.x, 3.0f);
    EXPECT_FLOAT_EQ(slices[4].size.y, 2.0f);
    EXPECT_FLOAT_EQ(slices[4].position.x, -1.5f);
    EXPECT_FLOAT_EQ(slices[8].position.y, 1.0f);
    uint64_t vertices = 0, indices = 0;
    CountTiledSpriteGeometry(0.5f, kSpriteDrawModeSliced, false, slices, 9, vertices, indices);
    EXPECT_EQ(vertices, 36u);
    EXPECT_EQ(indices, 54u);

    // Width 0.6 with borders of 0.5: both shrink to 0.3, the centre column goes.
    ASSERT_EQ(ComputeNineSlices(border, Vector2f(0, 0), Vector2f(0.6f, 3), Vector2f(2, 2), slices), 6);
    EXPECT_FLOAT_EQ(slices[0].size.x, 0.3f);
    EXPECT_EQ(slices[1].number, 2);
    EXPECT_FLOAT_EQ(slices[1].position.x, 0.3f);

    // A negative width mirrors: each slice moves left by its own width.
    ASSERT_EQ(ComputeNineSlices(border, Vector2f(0, 0), Vector2f(-4, 3), Vector2f(2, 2), slices), 9);
    EXPECT_FLOAT_EQ(slices[0].position.x, -0.5f);
    EXPECT_FLOAT_EQ(slices[1].position.x, -3.5f);
    EXPECT_FLOAT_EQ(slices[2].position.x, -4.0f);

    // No size on an axis: no slice.
    EXPECT_EQ(ComputeNineSlices(border, Vector2f(0, 0), Vector2f(0, 3), Vector2f(2, 2), slices), 0);
}

TEST(SpriteTiling, TileLayoutsAndCounts)
{
    struct Case
    {
        const char* name;
        float source, destination;
        bool adaptive;
        float threshold;
        float tileSize, count;
        uint64_t vertices;
    };
    const Case cases[] = {
        {"continuous cuts the last tile", 1, 2.5f, false, 0.5f, 1, 2.5f, 12},
        {"adaptive keeps a small rest in", 1, 2.4f, true, 0.5f, 1.2f, 2, 8},
        {"adaptive adds a tile for a big rest", 1, 2.6f, true, 0.5f, 2.6f / 3, 3, 12},
        {"adaptive never below one", 1, 0.2f, true, 0.5f, 0.2f, 1, 4},
    };
    for (const Case& c : cases)
    {
        const SpriteSlice slice = Slice(c.source, c.destination);
        const SpriteSliceTileLayout layout = GetSliceTileLayout(slice, kSpriteDrawModeTiled, c.adaptive, c.threshold);
        EXPECT_FLOAT_EQ(layout.tileSize.x, c.tileSize) << c.name;
        EXPECT_FLOAT_EQ(layout.counts.x, c.count) << c.name;
        uint64_t vertices = 0, indices = 0;
        CountTiledSpriteGeometry(c.threshold, kSpriteDrawModeTiled, c.adaptive, &slice, 1, vertices, indices);
        EXPECT_EQ(vertices, c.vertices) << c.name;
        EXPECT_EQ(indices, c.vertices / 4 * 6) << c.name;
    }
    // A size far beyond any count saturates instead of overflowing.
    const SpriteSlice huge = Slice(1e-30f, 1e30f);
    uint64_t vertices = 0, indices = 0;
    CountTiledSpriteGeometry(0.5f, kSpriteDrawModeTiled, false, &huge, 1, vertices, indices);
    EXPECT_EQ(vertices, uint64_t(UINT32_MAX));
}

TEST(SpriteTiling, PropertyEqualityToleratesOnlyTheThreshold)
{
    SpriteTilingProperty a;
    a.targetSize = Vector2f(3, 4);
    a.adaptiveThreshold = 0.5f;
    SpriteTilingProperty b = a;
    b.adaptiveThreshold = 0.5f + 5e-7f;
    EXPECT_TRUE(a == b);
    b.adaptiveThreshold = 0.5f + 1e-5f;
    EXPECT_FALSE(a == b);
    b = a;
    b.border.w = 1e-7f;
    EXPECT_TRUE(a != b);
}

TEST_F(SpriteTilingTest, TiledMeshCutsTheLastTileAndTooBigFallsBackToOneQuad)
{
    Sprite* sprite = MakeBorderedSprite();
    // Tiled continuous 3.5 wide: the centre slice (source 1) gets 2.5 tiles.
    SharedMeshData* mesh = SharedMeshData::Create(kMemSprites);
    mesh->AddRef();
    JobFence fence;
    ASSERT_TRUE(
        GenerateNineSliceSpriteMesh(fence, mesh, Vector2f(3.5f, 2), kSpriteDrawModeTiled, false, 0.5f, *sprite));
    SyncFence(fence);
    // Columns 1, 3 (2.5 rounded up), 1; rows 1, 1, 1.
    EXPECT_EQ(mesh->m_VertexData.GetVertexCount(), 4u * 5 * 3);
    ASSERT_EQ(mesh->m_SubMeshes.size(), 1u);
    EXPECT_EQ(mesh->m_SubMeshes[0].indexCount, 6u * 5 * 3);
    // The bottom row's slices: left corner, three centre tiles, right corner.
    // The third centre tile is 0.5 wide with half the centre's u range.
    const uint32_t cut = 3 * 4;
    EXPECT_FLOAT_EQ(X(*mesh, cut + 1) - X(*mesh, cut), 0.5f);
    const float centreU = 0.5f; // the centre slice covers u 0.25 to 0.75
    EXPECT_FLOAT_EQ(U(*mesh, cut), 0.25f);
    EXPECT_FLOAT_EQ(U(*mesh, cut + 1), 0.25f + centreU * 0.5f);
    EXPECT_EQ(mesh->GetRefCount(), 1);

    // 200 × 200 tiles of the centre: the single quad and the message.
    LogCapture log;
    mesh->AddRef();
    EXPECT_FALSE(
        GenerateNineSliceSpriteMesh(fence, mesh, Vector2f(201, 201), kSpriteDrawModeTiled, false, 0.5f, *sprite));
    EXPECT_EQ(log.Count("Cannot generate 9 slice most likely because the size is too big. Requires"), 1);
    EXPECT_EQ(mesh->m_VertexData.GetVertexCount(), 4u);
    ASSERT_EQ(mesh->m_SubMeshes.size(), 1u);
    EXPECT_EQ(mesh->m_SubMeshes[0].indexCount, 6u);
    EXPECT_EQ(mesh->m_SubMeshes[0].vertexCount, 4u);
    EXPECT_FLOAT_EQ(X(*mesh, 0), -100.5f);
    EXPECT_EQ(mesh->GetRefCount(), 1);
    mesh->Release();
}
