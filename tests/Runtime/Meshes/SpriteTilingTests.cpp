/*
 * Checks how a sprite is stretched or tiled beyond its own size, going from pure arithmetic to
 * finished geometry. The first tests compute slices, tile layouts and geometry totals without a
 * sprite; the mesh test then builds a bordered sprite and reads vertices back; the collider tests
 * apply the same draw modes to polygon outlines. Mesh and collider generation both take a job
 * fence, and the output of a successful call is read only after that fence has been waited on.
 */
#include "Runtime/Meshes/SpriteTiling.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Meshes/Polygon2D.h"
#include "Runtime/Meshes/SharedMeshData.h"
#include "Runtime/Meshes/Sprite.h"
#include "tests/Runtime/Textures/TextureTestSupport.h"
#include "tests/Support/LogCapture.h"

namespace
{
// Copies the two floats out with memcpy, so the vertex data needs no particular alignment. The
// index must be below the vertex count, and the channel must hold at least two floats.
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

// Both heights are 1, so the y axis gives exactly one tile and the totals depend on the widths
// alone.
SpriteSlice Slice(float source, float destination)
{
    SpriteSlice slice;
    slice.sourceSize = Vector2f(source, source);
    slice.size = Vector2f(destination, 1.0f);
    // Replaces the height set from source above; without this a source of 1e-30 would make the y
    // axis explode as well.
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
    // The array is reused by every call below, so each check reads only indices under the count
    // just returned.
    SpriteSlice slices[9];
    const Vector4f border(0.5f, 0.5f, 0.5f, 0.5f);
    // 4 × 3 from a 2 × 2 sprite: nine slices, the centre 3 × 2.
    ASSERT_EQ(ComputeNineSlices(border, Vector2f(-2, -1.5f), Vector2f(4, 3), Vector2f(2, 2), slices), 9);
    // Slices run row by row from the bottom left, which puts the centre at index 4. Its size is 4
    // - 0.5 - 0.5 = 3 by 3 - 0.5 - 0.5 = 2, and it starts at x = -2 + 0.5 = -1.5. The top row
    // starts at y = -1.5 + 0.5 + 2 = 1.
    EXPECT_EQ(slices[4].number, 4);
    EXPECT_FLOAT_EQ(slices[4].size.x, 3.0f);
    EXPECT_FLOAT_EQ(slices[4].size.y, 2.0f);
    EXPECT_FLOAT_EQ(slices[4].position.x, -1.5f);
    EXPECT_FLOAT_EQ(slices[8].position.y, 1.0f);
    uint64_t vertices = 0, indices = 0;
    // In sliced mode each slice is one quad: 9 × 4 vertices and 9 × 6 indices.
    CountTiledSpriteGeometry(0.5f, kSpriteDrawModeSliced, false, slices, 9, vertices, indices);
    EXPECT_EQ(vertices, 36u);
    EXPECT_EQ(indices, 54u);

    // Width 0.6 with borders of 0.5: both shrink to 0.3, the centre column goes.
    ASSERT_EQ(ComputeNineSlices(border, Vector2f(0, 0), Vector2f(0.6f, 3), Vector2f(2, 2), slices), 6);
    EXPECT_FLOAT_EQ(slices[0].size.x, 0.3f);
    // The array is compacted but number keeps the place in the 3 × 3 grid: with the centre column
    // gone, index 1 holds the right column's slice, number 2. Code that needs the grid place must
    // use number, not the index.
    EXPECT_EQ(slices[1].number, 2);
    EXPECT_FLOAT_EQ(slices[1].position.x, 0.3f);

    // A negative width mirrors: each slice moves left by its own width.
    ASSERT_EQ(ComputeNineSlices(border, Vector2f(0, 0), Vector2f(-4, 3), Vector2f(2, 2), slices), 9);
    // Unmirrored, the row starts at 0, 0.5 and 3.5 with widths 0.5, 3 and 0.5. Negating each start
    // and subtracting the width gives -0.5, -3.5 and -4, so a position still marks the slice's
    // lower x edge.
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
    // A width of 2.4 leaves a rest of 0.4, under the threshold of 0.5, so two tiles stretch to
    // 1.2. A width of 2.6 leaves 0.6, so a third tile is added and all shrink to 2.6 / 3. At 0.2
    // the count would be zero and is held at one.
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
        // A fractional count rounds up here, because a cut tile still needs a whole quad: 2.5
        // tiles make 3 quads and 12 vertices.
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
    // Floats just above 0.5 lie about 6e-8 apart, so 5e-7 survives the addition as a real
    // difference and the comparison has something to tolerate.
    b.adaptiveThreshold = 0.5f + 5e-7f;
    EXPECT_TRUE(a == b);
    b.adaptiveThreshold = 0.5f + 1e-5f;
    EXPECT_FALSE(a == b);
    b = a;
    // The border gets no such tolerance: setting one component to 1e-7 must already make the two
    // differ.
    b.border.w = 1e-7f;
    EXPECT_TRUE(a != b);
}

TEST_F(SpriteTilingTest, TiledMeshCutsTheLastTileAndTooBigFallsBackToOneQuad)
{
    Sprite* sprite = MakeBorderedSprite();
    // Tiled continuous 3.5 wide: the centre slice (source 1) gets 2.5 tiles.
    SharedMeshData* mesh = SharedMeshData::Create(kMemSprites);
    // The generator gives up one reference per call, whether it succeeds or refuses. This extra
    // one keeps the mesh alive for the checks, and the count is back at 1 afterwards.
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
    // Each quad has four vertices, so the fourth quad of the row starts at vertex 12. Its second
    // vertex lies to the right of its first, and their distance is the tile's width.
    EXPECT_FLOAT_EQ(X(*mesh, cut + 1) - X(*mesh, cut), 0.5f);
    const float centreU = 0.5f; // the centre slice covers u 0.25 to 0.75
    EXPECT_FLOAT_EQ(U(*mesh, cut), 0.25f);
    EXPECT_FLOAT_EQ(U(*mesh, cut + 1), 0.25f + centreU * 0.5f);
    EXPECT_EQ(mesh->GetRefCount(), 1);

    // 200 × 200 tiles of the centre: the single quad and the message.
    LogCapture log;
    // Taking the borders off 201 leaves 200 tiles per axis, which is 40000 quads or 160000
    // vertices for the centre alone.
    mesh->AddRef();
    EXPECT_FALSE(
        GenerateNineSliceSpriteMesh(fence, mesh, Vector2f(201, 201), kSpriteDrawModeTiled, false, 0.5f, *sprite));
    EXPECT_EQ(log.Count("Cannot generate 9 slice most likely because the size is too big. Requires"), 1);
    // Read without waiting on the fence again: on refusal the quad must be complete when the call
    // returns, and it must replace the 60 vertices of the first run.
    EXPECT_EQ(mesh->m_VertexData.GetVertexCount(), 4u);
    ASSERT_EQ(mesh->m_SubMeshes.size(), 1u);
    EXPECT_EQ(mesh->m_SubMeshes[0].indexCount, 6u);
    EXPECT_EQ(mesh->m_SubMeshes[0].vertexCount, 4u);
    // The quad spans the whole requested size around the middle pivot, so its left edge is at -201
    // / 2.
    EXPECT_FLOAT_EQ(X(*mesh, 0), -100.5f);
    EXPECT_EQ(mesh->GetRefCount(), 1);
    mesh->Release();
}

namespace
{
// The bounds start inverted, so the first point sets all four; a polygon without points leaves
// them inverted.
struct OutlineBox
{
    float minX = 1e30f, minY = 1e30f, maxX = -1e30f, maxY = -1e30f;
    size_t points = 0;
};

OutlineBox BoxOf(const Polygon2D& polygon)
{
    OutlineBox box;
    for (const Polygon2D::TPath& path : polygon.GetPaths())
        for (const Vector2f& p : path)
        {
            box.minX = std::min(box.minX, p.x);
            box.minY = std::min(box.minY, p.y);
            box.maxX = std::max(box.maxX, p.x);
            box.maxY = std::max(box.maxY, p.y);
            ++box.points;
        }
    return box;
}

// With the pivot in the middle, a result should span plus and minus half the target size around
// the origin.
SpriteTilingProperty Tiling(int32_t drawMode, const Vector2f& spriteSize, const Vector4f& border,
                            const Vector2f& target, bool adaptive = false)
{
    SpriteTilingProperty p;
    p.border = border;
    p.pivot = Vector2f(0.5f, 0.5f);
    p.spriteSize = spriteSize;
    p.targetSize = target;
    p.drawMode = drawMode;
    p.adaptive = adaptive ? 1 : 0;
    p.adaptiveThreshold = 0.5f;
    return p;
}

// The sprite's own rectangle as its outline.
Polygon2D Square(float half)
{
    Polygon2D square;
    const Vector2f points[] = {{-half, -half}, {half, -half}, {half, half}, {-half, half}};
    square.SetPathCount(1);
    square.SetPath(0, points, 4);
    return square;
}

// Waits on the fence before returning, so the caller can read the target at once and may pass a
// temporary property. The result is checked with EXPECT, so a mismatch does not skip the wait.
void Generate(const SpriteTilingProperty& property, float merge, int32_t minPoints, const Polygon2D& source,
              Polygon2D& target, bool expected = true)
{
    JobFence fence;
    EXPECT_EQ(GenerateSpriteTilingForCollider(fence, property, merge, minPoints, source, target), expected);
    SyncFence(fence);
}
} // namespace

TEST(SpriteTilingCollider, SlicedOutlinesStretchTheCentreAndKeepTheCorners)
{
    // This square is 2 units wide, larger than the 1 × 1 sprite of the tiled rows. Their boxes
    // still end at ±0.5 in y, because the outline is clipped to the sprite's rectangle before it
    // is repeated.
    const Polygon2D square = Square(1.0f);
    const Vector4f border(0.5f, 0.5f, 0.5f, 0.5f);
    struct Case
    {
        const char* what;
        SpriteTilingProperty property;
        OutlineBox box;
        // A lower bound, not an exact count: 8 of the 9 slices when sliced, one path per tile when
        // tiled.
        size_t minPaths;
    };
    const Case cases[] = {
        {"the sprite's own size", Tiling(kSpriteDrawModeSliced, {2, 2}, border, {2, 2}), {-1, -1, 1, 1}, 8},
        {"stretched to 4 × 3", Tiling(kSpriteDrawModeSliced, {2, 2}, border, {4, 3}), {-2, -1.5f, 2, 1.5f}, 8},
        // Continuous tiles of a borderless 1 × 1 sprite over 2.5: the last
        // one cut in half.
        {"tiled continuous", Tiling(kSpriteDrawModeTiled, {1, 1}, Vector4f(), {2.5f, 1}), {-1.25f, -0.5f, 1.25f, 0.5f},
         3},
        // Adaptive: two stretched tiles of 1.25.
        {"tiled adaptive", Tiling(kSpriteDrawModeTiled, {1, 1}, Vector4f(), {2.5f, 1}, true),
         {-1.25f, -0.5f, 1.25f, 0.5f}, 2},
    };
    for (const Case& c : cases)
    {
        Polygon2D target;
        Generate(c.property, 0.0f, 2, square, target);
        const OutlineBox box = BoxOf(target);
        EXPECT_NEAR(box.minX, c.box.minX, 1e-5f) << c.what;
        EXPECT_NEAR(box.minY, c.box.minY, 1e-5f) << c.what;
        EXPECT_NEAR(box.maxX, c.box.maxX, 1e-5f) << c.what;
        EXPECT_NEAR(box.maxY, c.box.maxY, 1e-5f) << c.what;
        EXPECT_GE(target.GetPathCount(), c.minPaths) << c.what;
        for (const Polygon2D::TPath& path : target.GetPaths())
            EXPECT_GE(path.size(), 2u) << c.what;
    }
}

TEST(SpriteTilingCollider, MergingMinimumPointsAndTheSizeLimit)
{
    const Polygon2D square = Square(0.5f);
    const SpriteTilingProperty tiled = Tiling(kSpriteDrawModeTiled, {1, 1}, Vector4f(), {3, 1});
    Polygon2D loose, merged, strict;
    Generate(tiled, 0.0f, 2, square, loose);
    EXPECT_EQ(loose.GetPathCount(), 3u) << "one path per tile";
    // Points closer than the merge distance to a kept one are dropped.
    Generate(tiled, 1.2f, 1, square, merged);
    // A tile's neighbouring corners are 1 apart and its opposite corners about 1.41. At a merge
    // distance of 1.2 a kept corner removes its neighbours but not the one across, so paths get
    // short; hence the minimum of one point in that call.
    EXPECT_LT(BoxOf(merged).points, BoxOf(loose).points);
    for (const Polygon2D::TPath& path : merged.GetPaths())
        for (size_t i = 0; i < path.size(); ++i)
            for (size_t j = i + 1; j < path.size(); ++j)
            {
                const float dx = path[i].x - path[j].x, dy = path[i].y - path[j].y;
                EXPECT_GT(dx * dx + dy * dy, 1.2f * 1.2f);
            }
    // No path reaches 100 points, so all are dropped, yet the call still reports success: an empty
    // outline is not a failure.
    Generate(tiled, 0.0f, 100, square, strict);
    EXPECT_EQ(strict.GetPathCount(), 0u);

    // 400 × 400 tiles: refused at once with the target emptied.
    Polygon2D huge = Square(0.5f);
    LogCapture log;
    // The target starts with one path, so finding none afterwards shows that the refusal cleared
    // it.
    Generate(Tiling(kSpriteDrawModeTiled, {1, 1}, Vector4f(), {400, 400}), 0.0f, 2, square, huge, false);
    EXPECT_EQ(log.Count("Cannot generate the tiled sprite outline most likely because the size is too big."), 1);
    EXPECT_EQ(huge.GetPathCount(), 0u);
}
