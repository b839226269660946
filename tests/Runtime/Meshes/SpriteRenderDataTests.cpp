/*
 * Checks how SpriteRenderData builds, shares and traces sprite meshes, together with the two free
 * functions that compute texture coordinates and the pixel rectangle. The fixture installs the
 * tessellator hooks around each of its tests, because tracing an outline needs them; the two plain
 * tests pass in bare numbers and need no fixture. Helpers copy positions, coordinates and indices
 * out of the raw mesh bytes, so that expectations can be worked out by hand from rectangle, pivot
 * and pixels per unit.
 */
#include "Runtime/Meshes/SpriteRenderData.h"

#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Meshes/Polygon2D.h"
#include "Runtime/Meshes/SharedMeshData.h"
#include "Runtime/Meshes/TessellatorHooks.h"
#include "tests/Runtime/Textures/TextureTestSupport.h"
#include "tests/Support/LogCapture.h"
#include "tests/Support/Tess2Hooks.h"

namespace
{
// The channel pointer is a raw byte address, so memcpy takes the three floats without assuming
// alignment. The caller must pass a mesh with float positions and an i below its vertex count.
Vector3f PositionOf(const SharedMeshData& data, uint32_t i)
{
    Vector3f p;
    std::memcpy(&p, data.m_VertexData.GetChannelDataPointer(kVertexChannelPosition, i).address, sizeof(p));
    return p;
}

Vector2f UVOf(const SharedMeshData& data, uint32_t i)
{
    Vector2f uv;
    std::memcpy(&uv, data.m_VertexData.GetChannelDataPointer(kVertexChannelTexCoord0, i).address, sizeof(uv));
    return uv;
}

// The index buffer is held as bytes, so index i starts at byte i * 2: index 5 is bytes 10 and 11.
uint16_t IndexOf(const SharedMeshData& data, uint32_t i)
{
    uint16_t index;
    std::memcpy(&index, data.m_IndexBuffer.data() + i * 2, 2);
    return index;
}

class SpriteRenderDataTest : public texturetest::TextureFixture
{
protected:
    void SetUp() override
    {
        TextureFixture::SetUp();
        SetTessellatorHooks(&kTess2Hooks);
    }
    void TearDown() override
    {
        // The hooks are global and outlive the fixture object; left in place, they would leak into
        // later tests.
        SetTessellatorHooks(nullptr);
        TextureFixture::TearDown();
    }
    // An RGBA32 texture, opaque inside [x0, x1) × [y0, y1).
    Texture2D* MakeBlockTexture(int32_t size, int32_t x0, int32_t y0, int32_t x1, int32_t y1)
    {
        Texture2D* texture = MakeTexture();
        EXPECT_TRUE(texture->InitTexture(size, size, kTexFormatRGBA32, 0));
        std::vector<ColorRGBAf> pixels(size_t(size) * size);
        for (int32_t y = 0; y < size; ++y)
            for (int32_t x = 0; x < size; ++x)
            {
                // Both upper limits are exclusive: x0 = 4 and x1 = 12 give eight opaque columns, 4
                // to 11.
                const float a = x >= x0 && x < x1 && y >= y0 && y < y1 ? 1.0f : 0.0f;
                pixels[size_t(y) * size + x] = ColorRGBAf(1.0f, 1.0f, 1.0f, a);
            }
        texture->SetPixels(0, 0, size, size, pixels.data(), pixels.size(), 0, 0);
        return texture;
    }
};
} // namespace

TEST_F(SpriteRenderDataTest, RectangleMeshAndCopyOnWrite)
{
    SpriteRenderData rd;
    rd.GenerateRectMesh(Rectf(0, 0, 10, 20), Vector2f(0, 0), 10.0f);
    const SharedMeshData& data = *rd.GetMeshData();
    ASSERT_EQ(data.m_VertexData.GetVertexCount(), 4u);
    EXPECT_EQ(data.m_VertexData.GetChannelMask(), (1u << kVertexChannelPosition) | (1u << kVertexChannelTexCoord0));
    // Half the size over the pixels per unit: 10 / 2 / 10 = 0.5 and 20 / 2 / 10 = 1, in the order
    // top-left, top-right, bottom-left, bottom-right.
    const Vector3f expected[4] = {{-0.5f, 1, 0}, {0.5f, 1, 0}, {-0.5f, -1, 0}, {0.5f, -1, 0}};
    for (uint32_t i = 0; i < 4; ++i)
    {
        EXPECT_FLOAT_EQ(PositionOf(data, i).x, expected[i].x) << i;
        EXPECT_FLOAT_EQ(PositionOf(data, i).y, expected[i].y) << i;
    }
    // Two clockwise triangles sharing the diagonal from vertex 1 to vertex 2.
    const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    ASSERT_EQ(data.m_IndexBuffer.size(), 12u);
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_EQ(IndexOf(data, i), indices[i]);
    ASSERT_EQ(data.m_SubMeshes.size(), 1u);
    EXPECT_EQ(data.m_SubMeshes[0].indexCount, 6u);
    EXPECT_EQ(data.m_SubMeshes[0].vertexCount, 4u);
    EXPECT_FLOAT_EQ(rd.uvTransform.y, 5.0f);
    EXPECT_FLOAT_EQ(rd.uvTransform.w, 10.0f);

    // A reader's reference survives a write: the writer copies first.
    SharedMeshData* reader = rd.AcquireMeshData();
    const Vector2f points[3] = {{0, 0}, {10, 0}, {0, 20}};
    rd.SetVertices(points, 3, Vector2f(0.5f, 0.5f), Vector2f(10, 20), 10.0f);
    EXPECT_NE(rd.GetMeshData(), reader);
    EXPECT_EQ(reader->m_VertexData.GetVertexCount(), 4u);
    EXPECT_EQ(rd.GetMeshData()->m_VertexData.GetVertexCount(), 3u);
    EXPECT_EQ(rd.GetMeshData()->m_SubMeshes[0].vertexCount, 3u);
    // Point (10, 0) about the middle of a 10 × 20 sprite: x = (10 − 5) / 10 = 0.5 and y = (0 − 10)
    // / 10 = −1.
    EXPECT_FLOAT_EQ(PositionOf(*rd.GetMeshData(), 1).x, 0.5f);
    EXPECT_FLOAT_EQ(PositionOf(*rd.GetMeshData(), 1).y, -1.0f);
    // The writer gave up its reference when it moved to its own copy, so the reader is the last
    // owner.
    EXPECT_EQ(reader->GetRefCount(), 1);
    reader->Release();

    // A copy shares the mesh until it writes.
    SpriteRenderData copy = rd;
    EXPECT_EQ(copy.GetMeshData(), rd.GetMeshData());
    const uint16_t triangle[3] = {0, 2, 1};
    copy.SetIndices(triangle, 3);
    EXPECT_NE(copy.GetMeshData(), rd.GetMeshData());
    EXPECT_EQ(copy.GetMeshData()->m_SubMeshes[0].indexCount, 3u);
    // SetVertices left the rectangle's six indices in place, and writing three into the copy must
    // not reach them.
    EXPECT_EQ(rd.GetMeshData()->m_SubMeshes[0].indexCount, 6u);
}

TEST(SpriteUVs, PackingRotations)
{
    // A 4 × 4 rectangle at (8, 8) of a 16 × 16 texture, pivot in the middle,
    // 1 pixel per unit: corners (−2, −2) and (2, 2).
    const Vector4f uvT(1, 10, 1, 10);
    const Rectf rect(8, 8, 4, 4);
    const float positions[2][3] = {{-2, -2, 0}, {2, 2, 0}};
    struct Case
    {
        uint32_t rotation;
        float lowerLeft[2];
        float upperRight[2];
    };
    // u = (x * 1 + 10) / 16, so x = −2 samples 8 / 16 = 0.5 and x = 2 samples 12 / 16 = 0.75.
    // Rotation 1 mirrors u and rotation 2 mirrors v. For rotation 5 the buffer keeps its −9
    // filling: an unknown rotation writes nothing.
    const Case cases[] = {
        {0, {0.5f, 0.5f}, {0.75f, 0.75f}},
        {1, {0.75f, 0.5f}, {0.5f, 0.75f}},
        {2, {0.5f, 0.75f}, {0.75f, 0.5f}},
        // Both mirrored: the lower-left corner samples the upper-right.
        {3, {0.75f, 0.75f}, {0.5f, 0.5f}},
        {4, {0.5f, 0.5f}, {0.75f, 0.75f}},
        {5, {-9, -9}, {-9, -9}},
    };
    for (const Case& c : cases)
    {
        float uvs[2][2] = {{-9, -9}, {-9, -9}};
        // The third argument is the end of the output: 16 bytes at a stride of 8 make two
        // vertices. Positions are read 12 bytes apart.
        CalculateSpriteUVs(reinterpret_cast<uint8_t*>(uvs), 8, reinterpret_cast<uint8_t*>(uvs) + 16,
                           reinterpret_cast<const uint8_t*>(positions), 12, 16, 16, Vector2f(0.5f, 0.5f), rect, uvT,
                           rect, Vector2f(0, 0), c.rotation);
        EXPECT_FLOAT_EQ(uvs[0][0], c.lowerLeft[0]) << c.rotation;
        EXPECT_FLOAT_EQ(uvs[0][1], c.lowerLeft[1]) << c.rotation;
        EXPECT_FLOAT_EQ(uvs[1][0], c.upperRight[0]) << c.rotation;
        EXPECT_FLOAT_EQ(uvs[1][1], c.upperRight[1]) << c.rotation;
    }
    // Rotation 4 reads x for v and y for u.
    const float skew[1][3] = {{-2, 2, 0}};
    float uv[2];
    CalculateSpriteUVs(reinterpret_cast<uint8_t*>(uv), 8, reinterpret_cast<uint8_t*>(uv) + 8,
                       reinterpret_cast<const uint8_t*>(skew), 12, 16, 16, Vector2f(0.5f, 0.5f), rect, uvT, rect,
                       Vector2f(0, 0), 4);
    // The corners used above lie on the diagonal x = y, where swapping the axes changes nothing.
    // (−2, 2) tells them apart: u = (2 + 10) / 16 and v = (−2 + 10) / 16.
    EXPECT_FLOAT_EQ(uv[0], 0.75f);
    EXPECT_FLOAT_EQ(uv[1], 0.5f);
}

TEST(SpritePixelRect, RoundsOutwardAndAcceptsOnePixelPastTheTexture)
{
    struct Case
    {
        Rectf rect;
        bool outside;
        int32_t x0, y0, x1, y1;
    };
    // Lower edges round down and upper edges round up: 0.5 to 10.5 becomes 0 to 11. The one pixel
    // of allowance is on the far side; at the left edge, −0.5 rounds down to −1 and is already
    // outside.
    const Case cases[] = {
        {Rectf(0.5f, 1.5f, 10, 10), false, 0, 1, 11, 12},
        {Rectf(55.5f, 0, 9, 64), false, 55, 0, 64, 64}, // right edge rounds to 65 = W + 1: clamped
        {Rectf(55.5f, 0, 10, 64), true, 0, 0, 0, 0},    // rounds to 66
        {Rectf(-0.5f, 0, 4, 4), true, 0, 0, 0, 0},
        {Rectf(0, 0, 1e30f, 4), true, 0, 0, 0, 0}, // never an overflowing integer
        {Rectf(std::nanf(""), 0, 4, 4), true, 0, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        const SpritePixelRect r = CalculateSpritePixelRect(64, 64, c.rect);
        EXPECT_EQ(r.outside, c.outside) << c.rect.x << " " << c.rect.width;
        if (!c.outside)
        {
            EXPECT_EQ(r.x0, c.x0);
            EXPECT_EQ(r.y0, c.y0);
            EXPECT_EQ(r.x1, c.x1);
            EXPECT_EQ(r.y1, c.y1);
        }
    }
}

TEST_F(SpriteRenderDataTest, TightMeshOfAnOpaqueBlockCoversItsOutlineWoundClockwise)
{
    // A 16 × 16 texture, opaque 8 × 4 block at (4, 6); the sprite covers the
    // whole texture at 16 pixels per unit.
    SpriteRenderData rd;
    rd.texture = MakeBlockTexture(16, 4, 6, 12, 10);
    Rectf bounds(-1, -1, -1, -1);
    Polygon2D outline;
    outline.Clear();
    rd.GenerateTightMesh(Rectf(0, 0, 16, 16), Vector2f(0, 0), 16.0f, 0.0f, 1, bounds, false, &outline);
    const SharedMeshData& data = *rd.GetMeshData();
    ASSERT_EQ(data.m_SubMeshes.size(), 1u);
    const uint32_t indexCount = data.m_SubMeshes[0].indexCount;
    ASSERT_GE(indexCount, 6u);
    ASSERT_EQ(indexCount, data.m_IndexBuffer.size() / 2);
    EXPECT_EQ(data.m_SubMeshes[0].vertexCount, data.m_VertexData.GetVertexCount());
    // Extruded by one pixel to (3, 5)-(13, 11), then pushed out by at most one
    // more along the normals.
    EXPECT_TRUE(bounds.x >= 2.0f && bounds.x <= 3.0f) << bounds.x;
    EXPECT_TRUE(bounds.y >= 4.0f && bounds.y <= 5.0f) << bounds.y;
    EXPECT_TRUE(bounds.GetXMax() >= 13.0f && bounds.GetXMax() <= 14.0f) << bounds.GetXMax();
    EXPECT_TRUE(bounds.y + bounds.height >= 11.0f && bounds.y + bounds.height <= 12.0f);
    double area = 0.0;
    for (uint32_t t = 0; t < indexCount; t += 3)
    {
        const Vector3f a = PositionOf(data, IndexOf(data, t));
        const Vector3f b = PositionOf(data, IndexOf(data, t + 1));
        const Vector3f c = PositionOf(data, IndexOf(data, t + 2));
        // Twice the signed area; with y pointing up, a negative value means clockwise.
        const double twice = (double(b.x) - a.x) * (double(c.y) - a.y) - (double(b.y) - a.y) * (double(c.x) - a.x);
        // The index list is the tessellation's reversed: clockwise.
        EXPECT_LT(twice, 0.0) << t / 3;
        area += -0.5 * twice;
    }
    // The outline comes back about the pivot, in pixels; the mesh covers it.
    ASSERT_EQ(outline.GetPathCount(), 1u);
    const Polygon2D::TPath& path = outline.GetPath(0);
    double outlineArea = 0.0;
    for (uint32_t i = 0; i < path.size(); ++i)
    {
        const Vector2f& p = path[i];
        const Vector2f& q = path[(i + 1) % path.size()];
        outlineArea += 0.5 * (double(p.x) * q.y - double(q.x) * p.y);
        // The pushed-out range of 2 to 14 by 4 to 12, less the centre (8, 8), gives ±6 by ±4.
        EXPECT_GE(p.x, -6.0f);
        EXPECT_LE(p.x, 6.0f);
        EXPECT_GE(p.y, -4.0f);
        EXPECT_LE(p.y, 4.0f);
    }
    // The mesh is in units and the outline in pixels; at 16 pixels per unit, a square unit holds
    // 16 * 16 = 256 square pixels. Equal areas leave no room for a missing or doubled triangle.
    EXPECT_NEAR(area, outlineArea / 256.0, 1e-6);
    EXPECT_GT(outlineArea, 8.0 * 4.0);

    // Texture coordinates follow from the UV transform.
    rd.UpdateUVs(true, Vector2f(0.5f, 0.5f), Rectf(0, 0, 16, 16));
    EXPECT_FALSE(rd.uvDirty);
    for (uint32_t i = 0; i < data.m_VertexData.GetVertexCount(); ++i)
    {
        // x = 0.25 gives (0.25 * 16 + 8) / 16 = 0.75: scaled to pixels, moved to the texture's
        // corner, then divided by its width.
        EXPECT_NEAR(UVOf(data, i).x, (PositionOf(data, i).x * 16 + 8) / 16, 1e-6f);
        EXPECT_NEAR(UVOf(data, i).y, (PositionOf(data, i).y * 16 + 8) / 16, 1e-6f);
    }
}

TEST_F(SpriteRenderDataTest, UnreadableTextureOrOutsideRectangleLeaveTheMesh)
{
    SpriteRenderData rd;
    rd.GenerateRectMesh(Rectf(0, 0, 16, 16), Vector2f(0, 0), 16.0f);
    Texture2D* texture = MakeBlockTexture(16, 0, 0, 16, 16);
    texture->MarkNoLongerReadable();
    rd.texture = texture;
    Rectf bounds(7, 7, 7, 7);
    LogCapture log;
    rd.GenerateTightMesh(Rectf(0, 0, 16, 16), Vector2f(0, 0), 16.0f, 0.0f, 1, bounds, false, nullptr);
    EXPECT_EQ(log.Count("Sprite outline generation failed - could not read texture pixel data. Did you forget to "
                        "make the texture readable?"),
              1);
    // 18 pixels is past the 16 + 1 still accepted. The texture is still unreadable, yet no second
    // message appears, so the rectangle must be turned down before the pixels are asked for.
    rd.GenerateTightMesh(Rectf(0, 0, 18, 16), Vector2f(0, 0), 16.0f, 0.0f, 1, bounds, false, nullptr);
    EXPECT_EQ(log.Logs().size(), 1u);
    EXPECT_EQ(rd.GetMeshData()->m_VertexData.GetVertexCount(), 4u);
    EXPECT_EQ(rd.GetMeshData()->m_SubMeshes[0].indexCount, 6u);
    EXPECT_FLOAT_EQ(bounds.x, 7.0f);
}
