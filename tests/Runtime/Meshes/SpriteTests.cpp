/*
 * Exercises Sprite from creation to destruction: choosing and building its mesh, overriding it,
 * physics shapes, bounds, users, device buffers and the stored form. The fixture supplies
 * textures, sprites and a device that records its calls, and installs the tessellator hooks for
 * each test. Serialization is approached from three sides: a round trip through the native writer,
 * hand-spelled bytes in both byte orders, and an older set of fields matched by name. Meshes and
 * buffer records are reference-counted, so a pointer taken with an Acquire call has to be released
 * again.
 */
#include "Runtime/Meshes/Sprite.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <vector>

#include "Runtime/Meshes/MeshVertexFormatManager.h"
#include "Runtime/Meshes/Polygon2D.h"
#include "Runtime/Meshes/SharedMeshData.h"
#include "Runtime/Meshes/TessellatorHooks.h"
#include "Runtime/Serialization/SerializedFile/MemoryCacheReader.h"
#include "Runtime/Serialization/Store/ObjectMemorySerialization.h"
#include "Runtime/Serialization/Transfer/BinaryStreamReader.h"
#include "Runtime/Serialization/Transfer/CoreTypeSerializeTraits.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"
#include "Runtime/Serialization/Transfer/StoredObject.h"
#include "tests/Runtime/Textures/TextureTestSupport.h"
#include "tests/Support/LogCapture.h"
#include "tests/Support/Tess2Hooks.h"

namespace
{

class SpriteTest : public texturetest::TextureFixture
{
protected:
    void SetUp() override
    {
        TextureFixture::SetUp();
        SetTessellatorHooks(&kTess2Hooks);
    }
    void TearDown() override
    {
        SetTessellatorHooks(nullptr);
        TextureFixture::TearDown();
    }
    // A 64 × 64 RGBA32 texture, opaque inside the disc of radius 20 at (32, 32).
    Texture2D* MakeDiscTexture(bool readable = true)
    {
        Texture2D* texture = MakeTexture();
        EXPECT_TRUE(texture->InitTexture(64, 64, kTexFormatRGBA32, 0));
        std::vector<ColorRGBAf> pixels(64 * 64);
        for (int32_t y = 0; y < 64; ++y)
            for (int32_t x = 0; x < 64; ++x)
            {
                // The distance is taken from the pixel centre. On row 32, column 12 gives 19.5² +
                // 0.5² = 380.5 and is opaque, column 11 gives 420.5 and is clear, so the disc
                // spans columns 12 to 51.
                const float dx = x + 0.5f - 32.0f, dy = y + 0.5f - 32.0f;
                pixels[size_t(y) * 64 + x] = ColorRGBAf(1, 1, 1, dx * dx + dy * dy <= 400.0f ? 1.0f : 0.0f);
            }
        texture->SetPixels(0, 0, 64, 64, pixels.data(), pixels.size(), 0, 0);
        if (!readable)
            texture->MarkNoLongerReadable();
        return texture;
    }
    Sprite* MakeSprite() { return MakeTexture<Sprite>(); }
};
} // namespace

TEST_F(SpriteTest, CreationChoosesTheMeshKind)
{
    // outlineMesh tells which mesh is really built, tightBit which kind the settings record. They
    // differ for the narrow and the unreadable sprite, which fall back to a four-vertex rectangle
    // yet stay marked tight. A polygon sprite is traced and marked tight even when the full
    // rectangle type is asked for.
    struct Case
    {
        const char* name;
        Rectf rect;
        int32_t meshType;
        bool isPolygon;
        bool readable;
        bool outlineMesh;
        bool tightBit;
    };
    const Case cases[] = {
        {"narrow tight", Rectf(0, 0, 31, 64), 1, false, true, false, true},
        {"tight", Rectf(0, 0, 64, 64), 1, false, true, true, true},
        {"tight unreadable", Rectf(0, 0, 64, 64), 1, false, false, false, true},
        {"full rect", Rectf(0, 0, 64, 64), 0, false, true, false, false},
        {"polygon of full rect type", Rectf(0, 0, 64, 64), 0, true, true, true, true},
    };
    for (const Case& c : cases)
    {
        Sprite* sprite = MakeSprite();
        LogCapture log;
        sprite->CreateFromTexture(MakeDiscTexture(c.readable), c.rect, Vector2f(0.5f, 0.5f), 64.0f, 1, c.meshType,
                                  Vector4f(), 0.5f, c.isPolygon, nullptr);
        const SpriteRenderData& rd = sprite->GetRenderData();
        const SharedMeshData& mesh = *rd.GetMeshData();
        EXPECT_EQ(rd.IsTightMesh(), c.tightBit) << c.name;
        if (c.outlineMesh)
        {
            EXPECT_GT(mesh.m_VertexData.GetVertexCount(), 4u) << c.name;
            // The texture rectangle is the outline's bounds: the disc, not
            // the whole texture.
            EXPECT_GT(rd.textureRect.x, 8.0f) << c.name;
            // The disc starts at column 12; extruded by one and pushed out along the normals, it
            // still begins right of 8 and stays narrower than 48. The whole texture would give 0
            // and 64.
            EXPECT_LT(rd.textureRect.width, 48.0f) << c.name;
        }
        else
        {
            EXPECT_EQ(mesh.m_VertexData.GetVertexCount(), 4u) << c.name;
            EXPECT_EQ(rd.textureRect.width, c.rect.width) << c.name;
        }
        EXPECT_FLOAT_EQ(rd.textureRectOffset.x, rd.textureRect.x - c.rect.x) << c.name;
        // Even the unreadable texture logs nothing: creation has to take the rectangle before a
        // trace is attempted, since the trace itself reports an error for such a texture.
        EXPECT_EQ(log.Logs().size(), 0u) << c.name;
    }
}

TEST_F(SpriteTest, OffsetPaddingAndUVRectangles)
{
    Sprite* sprite = MakeSprite();
    sprite->CreateFromTexture(MakeDiscTexture(), Rectf(16, 8, 32, 32), Vector2f(0.25f, 0.75f), 100.0f, 0, 0,
                              Vector4f(2, 3, 4, 5), -1.0f, false, nullptr);
    // The offset is the pivot's distance from the rectangle's centre in pixels: (0.25 − 0.5) * 32
    // = −8 and (0.75 − 0.5) * 32 = 8.
    EXPECT_FLOAT_EQ(sprite->GetOffset().x, -8.0f);
    EXPECT_FLOAT_EQ(sprite->GetOffset().y, 8.0f);
    const Vector4f padding = sprite->GetPadding();
    EXPECT_FLOAT_EQ(padding.x + padding.y + padding.z + padding.w, 0.0f);
    const Vector4f outer = sprite->GetOuterUV();
    EXPECT_FLOAT_EQ(outer.x, 16.0f / 64);
    EXPECT_FLOAT_EQ(outer.y, 8.0f / 64);
    EXPECT_FLOAT_EQ(outer.z, 48.0f / 64);
    EXPECT_FLOAT_EQ(outer.w, 40.0f / 64);
    const Vector4f inner = sprite->GetInnerUV();
    // The border (2, 3, 4, 5) is taken off left, bottom, right and top: 16 + 2 = 18, 8 + 3 = 11,
    // 48 − 4 = 44, 40 − 5 = 35.
    EXPECT_FLOAT_EQ(inner.x, 18.0f / 64);
    EXPECT_FLOAT_EQ(inner.y, 11.0f / 64);
    EXPECT_FLOAT_EQ(inner.z, 44.0f / 64);
    EXPECT_FLOAT_EQ(inner.w, 35.0f / 64);

    Sprite* bare = MakeSprite();
    // Without a texture there is no size to divide by, so the full unit square comes back.
    const Vector4f unit = bare->GetOuterUV();
    EXPECT_EQ(unit.x + unit.y, 0.0f);
    EXPECT_EQ(unit.z * unit.w, 1.0f);
    EXPECT_EQ(bare->GetInnerUV().z, 1.0f);
}

TEST_F(SpriteTest, GeometryOverrideChecksInOrderAndLeavesTheMeshOnFailure)
{
    Sprite* sprite = MakeSprite();
    sprite->CreateFromTexture(MakeDiscTexture(), Rectf(0, 0, 64, 32), Vector2f(0.5f, 0.5f), 32.0f, 0, 1, Vector4f(),
                              -1.0f, false, nullptr);
    const uint32_t traced = sprite->GetRenderData().GetMeshData()->m_VertexData.GetVertexCount();
    const std::vector<Vector2f> triangle = {{0, 0}, {64, 32}, {64, 0}};
    struct Case
    {
        std::vector<Vector2f> vertices;
        std::vector<uint16_t> indices;
        const char* error;
    };
    // Each row satisfies the checks of the rows above it: vertex count, index count, index range,
    // then position. Index 3 with three vertices is the first one past the end. The size in the
    // position message is the rectangle's, not the offending point. NaN compares false with any
    // bound, so it is caught only by a check that asks whether the point is inside.
    const Case cases[] = {
        {std::vector<Vector2f>(65536), {}, "may not have more than 65535 vertices"},
        {triangle, {0, 1}, "must be a multiple of 3"},
        {triangle, {0, 1, 3}, "IndexCount: 3, VertexCount: 3."},
        {{{0, 0}, {64.5f, 32}, {64, 0}}, {0, 1, 2}, "outside of the Sprite rectangle: (64.000000, 32.000000)"},
        {{{0, 0}, {std::nanf(""), 1}, {64, 0}}, {0, 1, 2}, "outside of the Sprite rectangle"},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        EXPECT_FALSE(sprite->OverrideGeometry(c.vertices.data(), uint32_t(c.vertices.size()), c.indices.data(),
                                              uint32_t(c.indices.size())));
        EXPECT_EQ(log.Count(c.error), 1) << c.error;
        EXPECT_EQ(sprite->GetRenderData().GetMeshData()->m_VertexData.GetVertexCount(), traced);
    }

    // The limit itself passes; a vertex on the top-right corner is inside.
    const std::vector<Vector2f> most(65535);
    // Coinciding points and an empty index list are accepted: zero is a multiple of 3 and leaves
    // no index to be out of range.
    EXPECT_TRUE(sprite->OverrideGeometry(most.data(), uint32_t(most.size()), nullptr, 0));
    const uint16_t indices[3] = {0, 1, 2};
    // An atlas offset with one component other than −1 is used.
    sprite->GetRenderData().atlasRectOffset = Vector2f(-1, 5);
    EXPECT_TRUE(sprite->OverrideGeometry(triangle.data(), 3, indices, 3));
    const SpriteRenderData& rd = sprite->GetRenderData();
    EXPECT_EQ(rd.GetMeshData()->m_VertexData.GetVertexCount(), 3u);
    EXPECT_EQ(rd.GetMeshData()->m_IndexBuffer.size(), 6u);
    // The rectangle's centre (32, 16) is moved by the atlas offset (−1, 5) to (31, 21). Only both
    // components at −1 stand for no offset, so a lone −1 is an ordinary coordinate.
    EXPECT_FLOAT_EQ(rd.uvTransform.y, 32.0f - 1.0f);
    EXPECT_FLOAT_EQ(rd.uvTransform.w, 16.0f + 5.0f);
}

TEST_F(SpriteTest, PhysicsShapes)
{
    // A polygon sprite made of two separate quads: one path with both loops.
    Sprite* polygon = MakeSprite();
    polygon->CreateFromTexture(MakeDiscTexture(), Rectf(0, 0, 64, 64), Vector2f(0.5f, 0.5f), 64.0f, 0, 1, Vector4f(),
                               -1.0f, true, nullptr);
    const Vector2f quads[8] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {40, 40}, {50, 40}, {50, 50}, {40, 50}};
    // Each quad is two triangles sharing a diagonal, 0 to 2 and 4 to 6. These inner edges belong
    // to two triangles and must drop out, which leaves four outline points for each quad.
    const uint16_t indices[12] = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
    ASSERT_TRUE(polygon->OverrideGeometry(quads, 8, indices, 12));
    Polygon2D shape;
    shape.GenerateFromSprite(*polygon, 0.5f, 0, true, Vector2f(0, 0));
    ASSERT_EQ(shape.GetPathCount(), 1u);
    const Polygon2D::TPath& path = shape.GetPath(0);
    // Measured from the centre at 32, the first quad lies at x −32 to −22 and the second at 8 to
    // 18, so the sign of x tells which quad a point came from.
    ASSERT_EQ(path.size(), 8u);
    // Each loop is chained end to start: the first four points are one quad.
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(path[i].x < 0.0f, path[0].x < 0.0f) << i;

    // A traced sprite: world units about the pivot, then the offset.
    Sprite* traced = MakeSprite();
    traced->CreateFromTexture(MakeDiscTexture(), Rectf(0, 0, 64, 64), Vector2f(0.5f, 0.5f), 32.0f, 1, 1, Vector4f(),
                              0.5f, false, nullptr);
    // The same object is used again; a count of one shows that the earlier path is replaced, not
    // added to.
    shape.GenerateFromSprite(*traced, 0.5f, 0, true, Vector2f(10, 0));
    ASSERT_EQ(shape.GetPathCount(), 1u);
    float minX = 1e9f, maxX = -1e9f;
    for (const Vector2f& p : shape.GetPath(0))
    {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
    }
    // The disc spans about ±21 pixels: ±0.66 units around 10.
    EXPECT_NEAR(minX, 10.0f - 0.69f, 0.08f);
    // 0.69 units are about 22 pixels at 32 per unit. The tolerance of 0.08 admits 19.5 to 24.6
    // pixels, which leaves room for the extrusion and for how closely the trace follows the disc.
    EXPECT_NEAR(maxX, 10.0f + 0.69f, 0.08f);
}

TEST_F(SpriteTest, MarkingAllSpritesDirtyFlagsEveryRenderData)
{
    Sprite* a = MakeSprite();
    Sprite* b = MakeSprite();
    a->CreateFromTexture(MakeDiscTexture(), Rectf(0, 0, 16, 16), Vector2f(0.5f, 0.5f), 16.0f, 0, 0, Vector4f(), -1.0f,
                         false, nullptr);
    // Preparing clears uvDirty for one sprite, and the other has its flags cleared by hand; flags
    // still set from before would let the loop pass even if MarkAllSpritesDirty did nothing. The
    // second sprite was never given a texture and must be reached all the same.
    a->PrepareRenderingData();
    ASSERT_FALSE(a->GetRenderData().uvDirty);
    b->GetRenderData().uvDirty = false;
    b->GetRenderData().buffersDirty = false;
    MarkAllSpritesDirty();
    for (Sprite* sprite : {a, b})
    {
        EXPECT_TRUE(sprite->GetRenderData().uvDirty);
        EXPECT_TRUE(sprite->GetRenderData().buffersDirty);
    }
}

namespace
{
std::vector<uint8_t> WriteSprite(Sprite& sprite)
{
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    WriteObjectToMemory(buffer, sprite, 0);
    return std::vector<uint8_t>(buffer.begin(), buffer.end());
}

void ReadSprite(Sprite& sprite, const std::vector<uint8_t>& bytes)
{
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    for (uint8_t byte : bytes)
        buffer.push_back(byte);
    ReadObjectFromMemory(sprite, buffer, 0);
}

std::vector<float> Fields(const Rectf& rect)
{
    return {rect.x, rect.y, rect.width, rect.height};
}

// Copies the value out, so the offset need not be aligned for T. The caller makes sure that offset
// + sizeof(T) stays inside the vector.
template<class T>
T At(const std::vector<uint8_t>& bytes, size_t offset)
{
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}
} // namespace

TEST_F(SpriteTest, TheStoredFormReadsBackInFieldOrder)
{
    Sprite* sprite = MakeSprite();
    sprite->SetName("Disc");
    sprite->CreateFromTexture(MakeDiscTexture(), Rectf(4, 8, 56, 48), Vector2f(0.25f, 0.75f), 32.0f, 3, 1,
                              Vector4f(1, 2, 3, 4), -1.0f, true, nullptr);
    // The packing rotation starts at bit 2 of the settings, so 3u << 2 must read back as
    // GetPackingRotation() == 3.
    sprite->GetRenderData().settingsRaw = SpriteRenderData::kSettingTightMesh | (3u << 2);
    const std::vector<uint8_t> written = WriteSprite(*sprite);

    // The head read field by field: the name (length, 4 bytes), then the
    // rectangle, offset, border, scale, pivot, extrude and the flag.
    ASSERT_GT(written.size(), 68u);
    EXPECT_EQ(At<uint32_t>(written, 0), 4u);
    // These thirteen floats start at byte 8, after the length and "Disc", and end at 8 + 13 * 4 =
    // 60. The extrude follows there, then the one-byte flag at 64, padded to 68.
    const float head[] = {4, 8, 56, 48, sprite->GetOffset().x, sprite->GetOffset().y, 1, 2, 3, 4, 32, 0.25f, 0.75f};
    for (size_t i = 0; i < std::size(head); ++i)
        EXPECT_FLOAT_EQ(At<float>(written, 8 + 4 * i), head[i]) << i;
    EXPECT_EQ(At<uint32_t>(written, 60), 3u);
    EXPECT_EQ(written[64], 1u);

    Sprite* copy = MakeSprite();
    ReadSprite(*copy, written);
    EXPECT_STREQ(copy->GetName(), "Disc");
    EXPECT_EQ(Fields(copy->GetRect()), Fields(sprite->GetRect()));
    EXPECT_EQ(copy->GetBorder(), Vector4f(1, 2, 3, 4));
    EXPECT_EQ(copy->GetPivot(), Vector2f(0.25f, 0.75f));
    EXPECT_EQ(copy->GetExtrude(), 3u);
    EXPECT_TRUE(copy->IsPolygon());
    const SpriteRenderData& rd = copy->GetRenderData();
    EXPECT_EQ(rd.texture, sprite->GetRenderData().texture);
    EXPECT_EQ(rd.GetPackingRotation(), 3u);
    EXPECT_EQ(rd.uvTransform, sprite->GetRenderData().uvTransform);
    // A read replaces the mesh and the UV transform, so both flags must be set, or stale
    // coordinates and device buffers would stay in use.
    EXPECT_TRUE(rd.uvDirty && rd.buffersDirty);
    const SharedMeshData& original = *sprite->GetRenderData().GetMeshData();
    const SharedMeshData& read = *rd.GetMeshData();
    EXPECT_GT(read.m_VertexData.GetVertexCount(), 4u);
    EXPECT_EQ(read.m_VertexData.GetVertexCount(), original.m_VertexData.GetVertexCount());
    EXPECT_EQ(std::vector<uint8_t>(read.m_IndexBuffer.begin(), read.m_IndexBuffer.end()),
              std::vector<uint8_t>(original.m_IndexBuffer.begin(), original.m_IndexBuffer.end()));
    ASSERT_EQ(read.m_SubMeshes.size(), 1u);
    EXPECT_EQ(read.m_SubMeshes[0].indexCount, original.m_SubMeshes[0].indexCount);
    // Writing the copy again also covers the fields that have no comparison of their own above.
    EXPECT_EQ(WriteSprite(*copy), written);

    // Reading never writes through a shared mesh.
    SharedMeshData* held = copy->GetRenderData().AcquireMeshData();
    ReadSprite(*copy, WriteSprite(*MakeSprite()));
    EXPECT_EQ(held->m_VertexData.GetVertexCount(), original.m_VertexData.GetVertexCount());
    EXPECT_EQ(copy->GetRenderData().GetMeshData()->m_VertexData.GetVertexCount(), 0u);
    held->Release();
}

TEST_F(SpriteTest, AStoredMeshThatDoesNotFitIsEmptiedWithAnError)
{
    struct Case
    {
        uint32_t firstByte, indexCount, firstVertex, vertexCount;
        int32_t topology;
        uint16_t lastIndex;
        const char* fault;
    };
    // The mesh starts sound, with four vertices and six 16-bit indices in 12 bytes. Seven indices
    // need 14. Two from byte 1 would end at 5, inside the buffer, and are refused for their odd
    // start. 0xFFFFFFFF + 2 wraps to 1 in 32 bits and would seem to fit, so the vertex range must
    // be checked without that overflow.
    const Case cases[] = {
        {0, 6, 0, 4, kPrimitiveTriangles, 4, "an index past the vertices"},
        {0, 7, 0, 4, kPrimitiveTriangles, 3, "a submesh past the index data"},
        {1, 2, 0, 4, kPrimitiveTriangles, 3, "a submesh past the index data"},
        {0xFFFFFFF0u, 0x10000000u, 0, 4, kPrimitiveTriangles, 3, "a submesh past the index data"},
        {0, 6, 0xFFFFFFFFu, 2, kPrimitiveTriangles, 3, "a submesh past the vertices"},
        {0, 6, 0, 4, 9, 3, "a submesh of an unknown topology"},
    };
    for (const Case& c : cases)
    {
        Sprite* sprite = MakeSprite();
        sprite->SetName("Broken");
        sprite->CreateFromTexture(MakeDiscTexture(), Rectf(0, 0, 16, 16), Vector2f(0.5f, 0.5f), 16.0f, 0, 0, Vector4f(),
                                  -1.0f, false, nullptr);
        SharedMeshData* mesh = sprite->GetRenderData().AcquireUniqueMeshData();
        ASSERT_EQ(mesh->m_VertexData.GetVertexCount(), 4u);
        const uint16_t last = c.lastIndex;
        // Byte 10 is the sixth and last index. The value 3 keeps it valid; 4 is the first past the
        // vertices.
        std::memcpy(mesh->m_IndexBuffer.data() + 10, &last, 2);
        SubMesh& submesh = mesh->m_SubMeshes[0];
        submesh.firstByte = c.firstByte;
        submesh.indexCount = c.indexCount;
        submesh.firstVertex = c.firstVertex;
        submesh.vertexCount = c.vertexCount;
        submesh.topology = c.topology;
        mesh->Release();
        const std::vector<uint8_t> written = WriteSprite(*sprite);

        Sprite* read = MakeSprite();
        LogCapture log;
        ReadSprite(*read, written);
        EXPECT_EQ(log.Count("corrupt sprite 'Broken'"), 1) << c.fault;
        EXPECT_EQ(log.Count(c.fault), 1) << c.fault;
        const SharedMeshData* kept = read->GetRenderData().GetMeshData();
        // The mesh is emptied, not removed, so GetMeshData() can still be dereferenced after a bad
        // read.
        ASSERT_NE(kept, nullptr);
        EXPECT_EQ(kept->m_VertexData.GetVertexCount(), 0u);
        EXPECT_TRUE(kept->m_SubMeshes.empty() && kept->m_IndexBuffer.empty());
        EXPECT_EQ(Fields(read->GetRect()), Fields(Rectf(0, 0, 16, 16))) << "the other fields stay";
    }

    // A cut file is reported, and what was read is sound.
    Sprite* sprite = MakeSprite();
    sprite->CreateFromTexture(MakeDiscTexture(), Rectf(0, 0, 16, 16), Vector2f(0.5f, 0.5f), 16.0f, 0, 0, Vector4f(),
                              -1.0f, false, nullptr);
    std::vector<uint8_t> cut = WriteSprite(*sprite);
    // Half of the bytes ends the stream among the fields. Whatever was read by then still has to
    // pass FindMeshFault, where null means no fault.
    cut.resize(cut.size() / 2);
    Sprite* read = MakeSprite();
    LogCapture log;
    ReadSprite(*read, cut);
    EXPECT_EQ(log.Count("Error while reading serialized data."), 1);
    EXPECT_EQ(read->GetRenderData().FindMeshFault(), nullptr);
}

TEST_F(SpriteTest, BoundsFollowThePivotTheExtraOffsetAndTheFlips)
{
    struct Case
    {
        Vector2f pivot;
        Vector2f extra;
        bool flipX, flipY;
        float ppu;
        Vector3f min, max;
    };
    // The size is the rectangle over the scale, 100 / 100 by 50 / 100, and the depth is fixed at
    // ±0.1. A pivot at x = 0 makes the box run from 0 to 1, and a flip turns that into −1 to 0.
    // With 50 pixels per unit the box is 2 × 1. In the last row, −0.5 to 0.5 moves to 1.5 to 2.5
    // and only then mirrors to −2.5 to −1.5.
    const Case cases[] = {
        {{0.5f, 0.5f}, {0, 0}, false, false, 100, {-0.5f, -0.25f, -0.1f}, {0.5f, 0.25f, 0.1f}},
        {{0.0f, 0.5f}, {0, 0}, false, false, 100, {0, -0.25f, -0.1f}, {1, 0.25f, 0.1f}},
        {{0.0f, 0.5f}, {0, 0}, true, false, 100, {-1, -0.25f, -0.1f}, {0, 0.25f, 0.1f}},
        {{0.5f, 0.0f}, {0, 0}, false, true, 100, {-0.5f, -0.5f, -0.1f}, {0.5f, 0, 0.1f}},
        {{0.5f, 0.5f}, {2, -1}, false, false, 50, {1, -1.5f, -0.1f}, {3, -0.5f, 0.1f}},
        // The extra offset moves the box before it is mirrored.
        {{0.5f, 0.5f}, {2, 0}, true, false, 100, {-2.5f, -0.25f, -0.1f}, {-1.5f, 0.25f, 0.1f}},
    };
    for (const Case& c : cases)
    {
        Sprite* sprite = MakeSprite();
        sprite->CreateFromTexture(nullptr, Rectf(10, 20, 100, 50), c.pivot, c.ppu, 0, 0, Vector4f(), -1.0f, false,
                                  nullptr);
        const AABB box = sprite->GetBounds(c.extra, c.flipX, c.flipY);
        for (int axis = 0; axis < 3; ++axis)
        {
            EXPECT_FLOAT_EQ(box.GetMin()[axis], c.min[axis]) << axis << " pivot " << c.pivot.x << "," << c.pivot.y;
            EXPECT_FLOAT_EQ(box.GetMax()[axis], c.max[axis]) << axis << " pivot " << c.pivot.x << "," << c.pivot.y;
        }
    }

    // A stored scale of 0 (or NaN) gives a flat box at the extra offset, no
    // infinities.
    Sprite* flat = MakeSprite();
    flat->SetRect(Rectf(0, 0, 100, 50));
    // None of these is a positive scale, so none may reach the division. Both flips are on, yet
    // the centre stays at (1, 2): the flat box is not mirrored. m_Extent is half the size, hence
    // 0.1.
    for (const float ppu : {0.0f, -3.0f, std::nanf("")})
    {
        flat->SetPixelsToUnits(ppu);
        const AABB box = flat->GetBounds(Vector2f(1, 2), true, true);
        EXPECT_EQ(box.m_Center, Vector3f(1, 2, 0)) << ppu;
        EXPECT_EQ(box.m_Extent, Vector3f(0, 0, 0.1f)) << ppu;
    }
}

namespace
{
struct RecordingSpriteUser : SpriteUser
{
    RecordingSpriteUser() : node(*this) {}
    void OnSpriteDestroyed(Sprite& sprite) override
    {
        heard.push_back(&sprite);
        linkedWhenHeard = node.IsLinked();
    }
    SpriteUserNode node;
    std::vector<Sprite*> heard;
    // Starts as true, so that false after the callback proves the node was unlinked before its
    // user was told.
    bool linkedWhenHeard = true;
};
} // namespace

TEST_F(SpriteTest, ADestroyedSpriteUnlinksAndTellsEachUser)
{
    Sprite* sprite = MakeSprite();
    Sprite* other = MakeSprite();
    RecordingSpriteUser a, b, moved;
    sprite->AddUser(a.node);
    sprite->AddUser(b.node);
    sprite->AddUser(moved.node);
    // Adding a node that is already linked moves it: the first sprite loses it and must not call
    // its user later.
    other->AddUser(moved.node);
    EXPECT_EQ(sprite->GetUserCount(), 2u) << "a node is in one list at a time";
    EXPECT_EQ(other->GetUserCount(), 1u);
    {
        // The block ends this user's life while it is still linked; without unlinking, the sprite
        // would keep a pointer to a dead node.
        RecordingSpriteUser shortLived;
        sprite->AddUser(shortLived.node);
        EXPECT_EQ(sprite->GetUserCount(), 3u);
    }
    EXPECT_EQ(sprite->GetUserCount(), 2u) << "a destroyed node unlinks itself";

    sprite->CleanupBeforeDestroy();
    for (RecordingSpriteUser* user : {&a, &b})
    {
        EXPECT_EQ(user->heard, std::vector<Sprite*>{sprite});
        EXPECT_FALSE(user->linkedWhenHeard);
        EXPECT_EQ(user->node.GetSprite(), nullptr);
    }
    EXPECT_EQ(sprite->GetUserCount(), 0u);
    EXPECT_TRUE(moved.heard.empty());
    EXPECT_EQ(moved.node.GetSprite(), other);
}

TEST_F(SpriteTest, DeviceBuffersAreBuiltOnceNamedAndOutliveTheirRebuildInANode)
{
    Sprite* sprite = MakeSprite();
    sprite->CreateFromTexture(MakeDiscTexture(), Rectf(0, 0, 16, 16), Vector2f(0.5f, 0.5f), 16.0f, 0, 0, Vector4f(),
                              -1.0f, false, nullptr);
    SpriteRenderData& rd = sprite->GetRenderData();
    EXPECT_FALSE(sprite->IsRenderingDataReady());
    device.log.clear();
    sprite->PrepareRenderingData();
    EXPECT_TRUE(sprite->IsRenderingDataReady());
    // Four vertices of position and one texture coordinate, six indices.
    EXPECT_EQ(Calls("CreateBuffer"),
              (std::vector<std::string>{"CreateBuffer(size=80, target=1)", "CreateBuffer(size=12, target=2)"}));
    EXPECT_EQ(Calls("SetBufferName"), (std::vector<std::string>{"SetBufferName(size=80, Sprite-Mesh-VB)",
                                                                "SetBufferName(size=12, Sprite-Mesh-IB)"}));
    // A vertex is 12 bytes of position and 8 of coordinates, 20 in all; four of them make the 80
    // bytes above, and six 2-byte indices the 12.
    EXPECT_EQ(rd.GetGpuBuffers()->vertexBuffers[0].stride, 20u);
    EXPECT_NE(rd.GetGpuBuffers()->format, nullptr);
    device.log.clear();
    sprite->PrepareRenderingData();
    EXPECT_TRUE(Calls("CreateBuffer").empty()) << "clean data builds nothing";

    // A node holds the record; the mesh changes and the buffers rebuild into
    // a new record, the node's buffers are deleted only when it lets go.
    MeshBuffers* held = rd.AcquireGpuBuffers();
    GfxBuffer* heldIndices = held->indexBuffer;
    const Vector2f triangle[] = {{0, 0}, {16, 0}, {0, 16}};
    const uint16_t indices[] = {0, 1, 2};
    ASSERT_TRUE(sprite->OverrideGeometry(triangle, 3, indices, 3));
    EXPECT_FALSE(sprite->IsRenderingDataReady());
    device.log.clear();
    sprite->PrepareRenderingData();
    EXPECT_NE(rd.GetGpuBuffers(), held);
    EXPECT_TRUE(Calls("DeleteBuffer").empty());
    EXPECT_EQ(held->indexBuffer, heldIndices);
    EXPECT_EQ(Calls("CreateBuffer"),
              (std::vector<std::string>{"CreateBuffer(size=60, target=1)", "CreateBuffer(size=6, target=2)"}));
    // The test holds the last reference to the old record, since the sprite has moved on to a new
    // one. The index buffer is deleted first, then the vertex buffer.
    ReleaseSpriteMeshBuffers(held);
    EXPECT_EQ(Calls("DeleteBuffer"),
              (std::vector<std::string>{"DeleteBuffer(size=12)", "DeleteBuffer(size=80)"}));

    // One index byte makes no index buffer; invalidating drops the buffers
    // and marks both flags.
    SharedMeshData* mesh = rd.AcquireUniqueMeshData();
    mesh->m_IndexBuffer.resize_initialized(1);
    mesh->Release();
    // Set by hand after the direct edit, because the preparation builds nothing for clean data.
    rd.buffersDirty = true;
    device.log.clear();
    sprite->PrepareRenderingData();
    EXPECT_EQ(Calls("CreateBuffer"), (std::vector<std::string>{"CreateBuffer(size=60, target=1)"}));
    EXPECT_EQ(rd.GetGpuBuffers()->indexBuffer, nullptr);
    rd.InvalidateGpuBuffers();
    EXPECT_TRUE(rd.uvDirty && rd.buffersDirty);
    EXPECT_EQ(rd.GetGpuBuffers()->vertexBuffers[0].buffer, nullptr);
    EXPECT_FALSE(sprite->IsRenderingDataReady());
}

namespace
{
// A stored form spelled item by item: 4-byte words, 2-byte halves, single
// bytes and alignment to 4, laid out in either byte order.
struct SpelledSprite
{
    // Each item is a size in bytes and a value. Size 0 stands for alignment, which depends on the
    // bytes already laid out and so is resolved only in Bytes().
    std::vector<std::pair<int, uint32_t>> items;
    void Word(uint32_t value) { items.push_back({4, value}); }
    void Float(float value)
    {
        uint32_t bits;
        std::memcpy(&bits, &value, 4);
        Word(bits);
    }
    void Half(uint16_t value) { items.push_back({2, value}); }
    void Byte(uint8_t value) { items.push_back({1, value}); }
    void Align() { items.push_back({0, 0}); }
    std::vector<uint8_t> Bytes(bool bigEndian) const
    {
        std::vector<uint8_t> out;
        for (const auto& [size, value] : items)
        {
            // Fills with zero bytes up to the next multiple of 4: a 4-byte length and one letter,
            // 5 bytes, become 8. At a multiple of 4 nothing is added, so aligning twice does no
            // harm.
            if (size == 0)
                while (out.size() % 4 != 0)
                    out.push_back(0);
            // Little-endian starts with the lowest byte: the half 3 becomes 03 00, and in
            // big-endian 00 03. Single bytes come out the same in both orders.
            for (int i = 0; i < size; ++i)
                out.push_back(uint8_t(value >> (bigEndian ? 8 * (size - 1 - i) : 8 * i)));
        }
        return out;
    }
};

// The sprite "Q": a 20 × 10 rectangle at (2, 4), 10 pixels per unit, pivot
// (0.25, 0.5), border (1, 2, 3, 4), extrude 3, its four-vertex rectangle
// mesh (position and one texture coordinate) and packing settings 0x45.
SpelledSprite SpellSprite()
{
    SpelledSprite s;
    s.Word(1);
    s.Byte('Q');
    s.Align();
    // Rectangle, offset, border, scale and pivot. The offset follows from the pivot: (0.25 − 0.5)
    // * 20 = −5 and (0.5 − 0.5) * 10 = 0.
    for (float v : {2.0f, 4.0f, 20.0f, 10.0f, -5.0f, 0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 10.0f, 0.25f, 0.5f})
        s.Float(v);
    s.Word(3);
    s.Byte(0);
    s.Align();
    for (int pptr = 0; pptr < 2; ++pptr) // texture, alpha texture: file id, 64-bit path id
        for (int word = 0; word < 3; ++word)
            s.Word(0);
    s.Word(1); // one submesh: bytes 0.., 6 indices, triangles, vertices 0..3, zero box
    for (uint32_t word : {0u, 6u, 0u, 0u, 4u})
        s.Word(word);
    for (int i = 0; i < 6; ++i)
        s.Float(0.0f);
    // The length counts bytes, not indices: 6 * 2.
    s.Word(12);
    for (uint16_t index : {0, 1, 2, 2, 1, 3})
        s.Half(index);
    s.Align();
    s.Word((1u << kVertexChannelPosition) | (1u << kVertexChannelTexCoord0));
    s.Word(4);
    s.Word(kVertexChannelCount);
    for (uint32_t c = 0; c < kVertexChannelCount; ++c)
    {
        // Four bytes for each channel, used or not: a zero, the byte offset, the format and the
        // number of components. Position is three floats at offset 0, so the coordinates start at
        // 3 * 4 = 12; unused channels have offset and components at zero.
        const bool position = c == kVertexChannelPosition, uv = c == kVertexChannelTexCoord0;
        s.Byte(0);
        s.Byte(uv ? 12 : 0);
        s.Byte(position || uv ? kVertexFormatFloat : 0);
        s.Byte(position ? 3 : uv ? 2 : 0);
    }
    s.Word(80);
    // x runs from (0 − 5) / 10 = −0.5 to (20 − 5) / 10 = 1.5, and y is ±5 / 10.
    const float corners[4][2] = {{-0.5f, 0.5f}, {1.5f, 0.5f}, {-0.5f, -0.5f}, {1.5f, -0.5f}};
    for (const auto& corner : corners)
        for (float v : {corner[0], corner[1], 0.0f, 0.25f * corner[0], 0.75f})
            s.Float(v);
    s.Align();
    s.Align();
    for (float v : {2.0f, 4.0f, 20.0f, 10.0f, 0.0f, 0.0f, -1.0f, -1.0f})
        s.Float(v);
    s.Word(0x45);
    for (float v : {10.0f, 12.0f, 10.0f, 9.0f})
        s.Float(v);
    s.Align();
    return s;
}
} // namespace

TEST_F(SpriteTest, ABigEndianStoredSpriteReadsToTheNativeForm)
{
    const SpelledSprite spelled = SpellSprite();
    Sprite* native = MakeSprite();
    ReadSprite(*native, spelled.Bytes(false));
    // Checked first, so that a mistake in the spelling shows here and not as a failure of the
    // swapped read.
    ASSERT_EQ(WriteSprite(*native), spelled.Bytes(false)) << "the spelling is the native form";

    const std::vector<uint8_t> big = spelled.Bytes(true);
    dynamic_array<uint8_t> array(kMemTempAlloc);
    for (uint8_t byte : big)
        array.push_back(byte);
    Sprite* swapped = MakeSprite();
    MemoryCacheReader backend(array);
    BinaryStreamReaderSwapped reader(kTransferSwapBytes, nullptr, kMemTempAlloc);
    reader.GetCachedReader().InitRead(backend, 0, array.size());
    LogCapture log;
    swapped->TransferReadSwapped(reader);
    reader.GetCachedReader().End();
    EXPECT_TRUE(log.Get().empty()) << log.Get().front();
    EXPECT_EQ(WriteSprite(*swapped), spelled.Bytes(false));
    EXPECT_STREQ(swapped->GetName(), "Q");
    EXPECT_EQ(Fields(swapped->GetRect()), (std::vector<float>{2, 4, 20, 10}));
    EXPECT_EQ(swapped->GetBorder(), Vector4f(1, 2, 3, 4));
    EXPECT_EQ(swapped->GetExtrude(), 3u);
    EXPECT_EQ(swapped->GetRenderData().settingsRaw, 0x45u);
    const SharedMeshData& mesh = *swapped->GetRenderData().GetMeshData();
    ASSERT_EQ(mesh.m_VertexData.GetVertexCount(), 4u);
    uint16_t last;
    // Byte 10 is the sixth index. Had its two bytes stayed unswapped, a little-endian machine
    // would read 0x0300 = 768 and not 3.
    std::memcpy(&last, mesh.m_IndexBuffer.data() + 10, 2);
    EXPECT_EQ(last, 3u) << "indices swap as 16-bit units";
    float corner[2];
    std::memcpy(corner, mesh.m_VertexData.GetChannelDataPointer(kVertexChannelPosition, 1).address, 8);
    EXPECT_EQ(corner[0], 1.5f);
    EXPECT_EQ(corner[1], 0.5f);
    EXPECT_EQ(swapped->GetRenderData().FindMeshFault(), nullptr);
}

namespace
{
// An older sprite without border, extrude, polygon flag and mesh, whose
// render data keep only the rectangle and the settings.
struct OlderSpriteRenderData
{
    Rectf textureRect = Rectf(1, 2, 3, 4);
    uint32_t settingsRaw = 1;
    // The type name is that of the real class, so the stored tree describes this part as a
    // SpriteRenderData.
    static const char* GetTypeString() { return "SpriteRenderData"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(textureRect, "textureRect");
        transfer.Transfer(settingsRaw, "settingsRaw");
    }
};

struct OlderSprite
{
    CoreString name = CoreString("Old");
    Rectf rect = Rectf(0, 0, 16, 8);
    float pixelsToUnits = 8.0f;
    Vector2f pivot = Vector2f(0.5f, 0.5f);
    OlderSpriteRenderData rd;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The names tie these fields to those of the current Sprite; position alone would not do,
        // as fields in between are absent.
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(rect, "m_Rect");
        transfer.Transfer(pixelsToUnits, "m_PixelsToUnits");
        transfer.Transfer(pivot, "m_Pivot");
        transfer.Transfer(rd, "m_RD");
    }
};
} // namespace

TEST_F(SpriteTest, AConvertingReadKeepsWhatTheStoredTreeLacks)
{
    OlderSprite old;
    StoredObject stored(old, "Sprite");
    Sprite* sprite = MakeSprite();
    sprite->CreateFromTexture(nullptr, Rectf(0, 0, 4, 4), Vector2f(0, 0), 4.0f, 5, 0, Vector4f(9, 9, 9, 9), -1.0f,
                              false, nullptr);
    const uint32_t vertices = sprite->GetRenderData().GetMeshData()->m_VertexData.GetVertexCount();
    LogCapture log;
    stored.Read([&](TypeTreeMatchingReader& reader) { sprite->TransferMatchingRead(reader); });
    EXPECT_TRUE(log.Get().empty()) << log.Get().front();
    EXPECT_STREQ(sprite->GetName(), "Old");
    EXPECT_EQ(Fields(sprite->GetRect()), (std::vector<float>{0, 0, 16, 8}));
    EXPECT_EQ(sprite->GetPixelsToUnits(), 8.0f);
    const SpriteRenderData& rd = sprite->GetRenderData();
    EXPECT_EQ(Fields(rd.textureRect), (std::vector<float>{1, 2, 3, 4}));
    EXPECT_EQ(rd.settingsRaw, 1u);
    // Fields the stored tree lacks keep their values.
    EXPECT_EQ(sprite->GetBorder(), Vector4f(9, 9, 9, 9));
    EXPECT_EQ(sprite->GetExtrude(), 5u);
    // The mesh belongs to the render data, which the stored tree does have in part; missing fields
    // keep their values inside such a nested part too.
    EXPECT_EQ(rd.GetMeshData()->m_VertexData.GetVertexCount(), vertices);
    EXPECT_EQ(rd.atlasRectOffset, Vector2f(-1, -1));
    EXPECT_TRUE(rd.uvDirty && rd.buffersDirty);
}
