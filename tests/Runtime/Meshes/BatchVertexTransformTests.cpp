#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <vector>

#include "Runtime/Meshes/MeshRenderingData.h"

namespace
{
uint32_t W(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, sizeof(u));
    return u;
}

std::vector<uint32_t> Words(std::initializer_list<float> floats)
{
    std::vector<uint32_t> out;
    for (float f : floats)
        out.push_back(W(f));
    return out;
}

std::vector<uint32_t> Concat(std::initializer_list<std::vector<uint32_t>> parts)
{
    std::vector<uint32_t> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Source vertices of 48 bytes: position, normal, texture coordinate (the
// copied bytes), tangent.
constexpr uint32_t kStride = 48;
constexpr int32_t kNormalAt = 12;
constexpr uint32_t kCopyAt = 24;
constexpr int32_t kTangentAt = 32;

// Two vertices; the second is (2, 0, 0) with normal +x, uv (0.25, 0.5) and
// tangent (0, 1, 0, -1), in a buffer of exactly their bytes.
std::vector<uint8_t> TwoSourceVertices()
{
    const float data[2][12] = {
        {7, 7, 7, 0, 0, 1, 9, 9, 1, 0, 0, 1},
        {2, 0, 0, 1, 0, 0, 0.25f, 0.5f, 0, 1, 0, -1},
    };
    std::vector<uint8_t> bytes(sizeof(data));
    std::memcpy(bytes.data(), data, sizeof(data));
    return bytes;
}

// A quarter turn about z (x goes to y), then a move by (10, 20, 30).
Matrix4x4f TurnAndMove()
{
    Matrix4x4f m;
    m.SetIdentity();
    m.m_Data[0] = 0.0f;
    m.m_Data[1] = 1.0f;
    m.m_Data[4] = -1.0f;
    m.m_Data[5] = 0.0f;
    m.m_Data[12] = 10.0f;
    m.m_Data[13] = 20.0f;
    m.m_Data[14] = 30.0f;
    return m;
}

constexpr uint32_t kColor = 0x11223344u;

// Each of the eight loops writes exactly its packed vertex: the output
// buffers are sized to the expected bytes (AddressSanitizer catches a byte
// more), and the second vertex shows both sources advancing.
TEST(BatchVertexTransform, EachMemberWritesItsPackedVertex)
{
    const std::vector<uint32_t> position = Words({10, 22, 30});
    const std::vector<uint32_t> normal = Words({0, 1, 0});
    const std::vector<uint32_t> copy = Words({0.25f, 0.5f});
    const std::vector<uint32_t> tangent = Words({-1, 0, 0, -1});
    const std::vector<uint32_t> defaultNormal = Words({0, 0, 1});
    const std::vector<uint32_t> defaultTangent = Words({0, 1, 0, 1}); // the first column, w = +1
    const std::vector<uint32_t> zeroUV = Words({0, 0});
    const std::vector<uint32_t> color = {kColor};
    struct Case
    {
        const char* name;
        bool normal;
        bool tangent;
        bool copy;
        uint32_t flags;
        std::vector<uint32_t> second;
    };
    const Case cases[] = {
        {"position only", false, false, false, 0, position},
        {"normal", true, false, false, 0, Concat({position, normal})},
        {"normal, tangent", true, true, false, 0, Concat({position, normal, tangent})},
        {"tangent, copy", false, true, true, 0, Concat({position, copy, tangent})},
        {"normal, copy", true, false, true, 0, Concat({position, normal, copy})},
        {"every default", false, false, true, 15,
         Concat({position, defaultNormal, color, zeroUV, copy, defaultTangent})},
        {"defaults beside own normal and tangent", true, true, true, 15,
         Concat({position, normal, color, zeroUV, copy, tangent})},
        {"default tangent beside own normal", true, false, false, kBatchFillTangent,
         Concat({position, normal, defaultTangent})},
        {"default normal beside own tangent", false, true, false, kBatchFillNormal | kBatchFillColor,
         Concat({position, defaultNormal, color, tangent})},
        {"negative sign", false, false, false, kBatchFillNormal | kBatchFillTangent | kBatchNegativeSign,
         Concat({position, Words({0, 0, -1}), Words({0, 1, 0, -1})})},
    };
    const std::vector<uint8_t> source = TwoSourceVertices();
    for (const Case& c : cases)
    {
        const size_t vertexBytes = c.second.size() * 4;
        std::vector<uint8_t> out(2 * vertexBytes);
        TransformBatchVertices(out.data(), TurnAndMove(), 2, source.data(), c.normal ? kNormalAt : -1,
                               c.tangent ? kTangentAt : -1, kStride, c.copy ? source.data() + kCopyAt : nullptr,
                               kStride, c.copy ? 8 : 0, c.flags, kColor);
        // Compared as floats (-0 equals 0); the colour word reads as a plain number.
        std::vector<float> second(c.second.size());
        std::vector<float> expected(c.second.size());
        std::memcpy(second.data(), out.data() + vertexBytes, vertexBytes);
        std::memcpy(expected.data(), c.second.data(), vertexBytes);
        EXPECT_EQ(second, expected) << c.name;
    }
}

TEST(BatchVertexTransform, NoVerticesWriteNothing)
{
    uint8_t out[4] = {1, 2, 3, 4};
    TransformBatchVertices(out, TurnAndMove(), 0, nullptr, -1, -1, kStride, nullptr, 0, 0, 15, kColor);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>{1, 2, 3, 4}));
}

// The flips negate the matrix's diagonal element, not the position's
// coordinate: the move along x is kept, y and z are untouched.
TEST(BatchVertexTransform, FlipsNegateOnlyTheirDiagonalElement)
{
    Matrix4x4f move;
    move.SetIdentity();
    move.m_Data[12] = 5.0f;
    const float source[3] = {2.0f, 3.0f, 4.0f};
    struct Case
    {
        uint32_t flags;
        std::vector<float> expected;
    };
    const Case cases[] = {
        {kBatchFlipX, {-2 + 5, 3, 4}},
        {kBatchFlipY, {2 + 5, -3, 4}},
        {kBatchFlipX | kBatchFlipY, {-2 + 5, -3, 4}},
    };
    for (const Case& c : cases)
    {
        std::vector<float> out(3);
        TransformBatchVertices(reinterpret_cast<uint8_t*>(out.data()), move, 1,
                               reinterpret_cast<const uint8_t*>(source), -1, -1, 12, nullptr, 0, 0, c.flags, 0);
        EXPECT_EQ(out, c.expected) << c.flags;
    }
}

// Under a non-uniform scale, normals stay perpendicular to the surface only
// when they turn by the inverse transpose; tangents follow the surface.
TEST(BatchVertexTransform, InverseTransposeKeepsNormalsPerpendicularUnderNonUniformScale)
{
    Matrix4x4f stretch;
    stretch.SetIdentity();
    stretch.m_Data[0] = 4.0f;
    const float s = 0.70710678f;
    const float vertex[10] = {0, 0, 0, s, s, 0, s, -s, 0, 1}; // position, normal, tangent
    for (uint32_t flags : {0u, uint32_t(kBatchInverseTransposeNormals)})
    {
        std::vector<float> out(10);
        TransformBatchVertices(reinterpret_cast<uint8_t*>(out.data()), stretch, 1,
                               reinterpret_cast<const uint8_t*>(vertex), 12, 24, 40, nullptr, 0, 0, flags, 0);
        const float dot = out[3] * out[6] + out[4] * out[7] + out[5] * out[8];
        if (flags != 0)
            EXPECT_NEAR(dot, 0.0f, 1e-6f);
        else
            EXPECT_GT(dot, 1.0f) << "the 3x3 part tilts the normal";
        EXPECT_EQ(out[9], 1.0f) << "w is kept";
    }
}

// --- The mesh form -----------------------------------------------------------

struct MeshChannel
{
    uint32_t channel;
    uint8_t offset;
    uint8_t format;
    uint8_t dimension;
};

MeshRenderingData MakeMesh(std::initializer_list<MeshChannel> channels, uint32_t stride, uint32_t vertices)
{
    MeshRenderingData mesh;
    for (const MeshChannel& c : channels)
        mesh.layout.channels[c.channel] = {0, c.offset, c.format, c.dimension};
    mesh.stride = stride;
    mesh.vertexCount = vertices;
    mesh.vertices.resize_initialized(stride * vertices);
    return mesh;
}

// A mesh laid out in channel order comes out in its own layout; channels it
// lacks are filled in the packed order (normal, colour, texture coordinate 0
// before the copied channels, tangent last), and a channel it has is never
// filled.
TEST(BatchVertexLayoutTest, LayoutOfOwnAndFilledChannels)
{
    const MeshRenderingData full = MakeMesh({{kVertexChannelPosition, 0, kVertexFormatFloat, 3},
                                             {kVertexChannelNormal, 12, kVertexFormatFloat, 3},
                                             {kVertexChannelColor, 24, kVertexFormatColor, 4},
                                             {kVertexChannelTexCoord0, 28, kVertexFormatFloat, 2},
                                             {kVertexChannelTangent, 36, kVertexFormatFloat, 4}},
                                            52, 1);
    const BatchVertexLayout same = GetBatchVertexLayout(full, kBatchFillMask);
    EXPECT_EQ(same.stride, 52u);
    EXPECT_TRUE(same.layout == full.layout);
    EXPECT_EQ(same.fillFlags, 0u);
    EXPECT_EQ(same.copyOffset, 24u);
    EXPECT_EQ(same.copySize, 12u);

    const MeshRenderingData lean = MakeMesh(
        {{kVertexChannelPosition, 0, kVertexFormatFloat, 3}, {kVertexChannelTexCoord1, 12, kVertexFormatFloat, 2}}, 20,
        1);
    const BatchVertexLayout filled = GetBatchVertexLayout(lean, kBatchFillMask);
    EXPECT_EQ(filled.fillFlags, uint32_t(kBatchFillMask));
    EXPECT_EQ(filled.stride, 12u + 12u + 4u + 8u + 8u + 16u);
    const ChannelInfo* c = filled.layout.channels;
    EXPECT_EQ(c[kVertexChannelNormal].offset, 12);
    EXPECT_EQ(c[kVertexChannelColor].offset, 24);
    EXPECT_EQ(c[kVertexChannelTexCoord0].offset, 28);
    EXPECT_EQ(c[kVertexChannelTexCoord1].offset, 36);
    EXPECT_EQ(c[kVertexChannelTangent].offset, 44);
}

// Layouts the transform cannot move are refused, and the mesh form then
// writes nothing.
TEST(BatchVertexLayoutTest, LayoutsTheTransformCannotMoveAreRefused)
{
    struct Case
    {
        const char* name;
        MeshChannel changed;
    };
    const Case cases[] = {
        {"half position", {kVertexChannelPosition, 0, kVertexFormatFloat16, 3}},
        {"position not first", {kVertexChannelPosition, 4, kVertexFormatFloat, 3}},
        {"three-float tangent", {kVertexChannelTangent, 24, kVertexFormatFloat, 3}},
        {"four-float normal", {kVertexChannelNormal, 12, kVertexFormatFloat, 4}},
        {"channel past the vertex", {kVertexChannelTexCoord0, 36, kVertexFormatFloat, 2}},
        {"copy of 2 bytes", {kVertexChannelTexCoord0, 24, kVertexFormatColor, 2}},
    };
    for (const Case& c : cases)
    {
        MeshRenderingData mesh = MakeMesh(
            {{kVertexChannelPosition, 0, kVertexFormatFloat, 3}, {kVertexChannelNormal, 12, kVertexFormatFloat, 3}}, 40,
            2);
        mesh.layout.channels[c.changed.channel] = {0, c.changed.offset, c.changed.format, c.changed.dimension};
        EXPECT_EQ(GetBatchVertexLayout(mesh, 0).stride, 0u) << c.name;
        uint8_t out[4] = {};
        EXPECT_FALSE(TransformBatchVertices(Matrix4x4f(), mesh, 0, 1, out, 0)) << c.name;
    }
    MeshRenderingData secondStream = MakeMesh({{kVertexChannelPosition, 0, kVertexFormatFloat, 3}}, 12, 1);
    secondStream.layout.channels[kVertexChannelColor] = {1, 0, kVertexFormatColor, 4};
    EXPECT_EQ(GetBatchVertexLayout(secondStream, 0).stride, 0u);
}

// A fill that would start past the one-byte offsets is given up, the last in
// the packed order first.
TEST(BatchVertexLayoutTest, FillsThatWouldPassByte255AreLeftOut)
{
    const MeshRenderingData wide = MakeMesh({{kVertexChannelPosition, 0, kVertexFormatFloat, 3},
                                             {kVertexChannelTexCoord0, 12, kVertexFormatFloat, 2},
                                             {kVertexChannelTexCoord3, 236, kVertexFormatFloat, 4}},
                                            252, 1);
    const BatchVertexLayout layout = GetBatchVertexLayout(wide, kBatchFillNormal | kBatchFillTangent);
    EXPECT_EQ(layout.fillFlags, uint32_t(kBatchFillNormal));
    EXPECT_EQ(layout.stride, 12u + 12u + 240u);
    EXPECT_EQ(layout.layout.channels[kVertexChannelTexCoord3].offset, 248);
    EXPECT_EQ(layout.layout.channels[kVertexChannelTangent].dimension, 0);
}

// The mesh form refuses a range outside the mesh's vertices or vertex bytes
// shorter than its vertex count says, and writes nothing.
TEST(BatchVertexLayoutTest, MeshFormRefusesRangesOutsideTheVertices)
{
    MeshRenderingData mesh = MakeMesh({{kVertexChannelPosition, 0, kVertexFormatFloat, 3}}, 12, 4);
    std::vector<float> out(3 * 4, -1.0f);
    uint8_t* bytes = reinterpret_cast<uint8_t*>(out.data());
    EXPECT_FALSE(TransformBatchVertices(Matrix4x4f(), mesh, 3, 2, bytes, 0));
    EXPECT_FALSE(TransformBatchVertices(Matrix4x4f(), mesh, 0xFFFFFFFFu, 2, bytes, 0));
    mesh.vertices.resize_initialized(12 * 3);
    EXPECT_FALSE(TransformBatchVertices(Matrix4x4f(), mesh, 0, 1, bytes, 0));
    EXPECT_EQ(out, std::vector<float>(12, -1.0f));
    mesh.vertexCount = 3;
    EXPECT_TRUE(TransformBatchVertices(Matrix4x4f(), mesh, 1, 2, bytes, 0));
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[6], -1.0f);
}
} // namespace
