// Filling a dynamic-geometry chunk from mesh channels: the packed layout of
// the mesh's and the filled channels, flips before the transform, normals
// and tangents turned by the 3x3 part, the colour written, indices rebased.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"

namespace
{
std::vector<float> FloatsAt(const std::vector<uint8_t>& bytes, uint32_t offset, uint32_t count)
{
    std::vector<float> out(count);
    std::memcpy(out.data(), bytes.data() + offset, count * sizeof(float));
    return out;
}
} // namespace

TEST(DynamicGeometryFill, MeshAndFilledChannelsArePackedFlippedAndTransformed)
{
    // One source vertex: position, normal, texture coordinate 0 (32 bytes).
    const float source[8] = {1, 2, 3, 1, 0, 0, 0.25f, 0.75f};
    DynamicGeometrySource sources[kVertexChannelCount];
    const auto* base = reinterpret_cast<const uint8_t*>(source);
    sources[kVertexChannelPosition] = {base, 32, kVertexFormatFloat, 3};
    sources[kVertexChannelNormal] = {base + 12, 32, kVertexFormatFloat, 3};
    sources[kVertexChannelTexCoord0] = {base + 24, 32, kVertexFormatFloat, 2};
    const uint32_t meshChannels =
        (1u << kVertexChannelPosition) | (1u << kVertexChannelNormal) | (1u << kVertexChannelTexCoord0);
    const uint32_t flags = kGeometryFillColor | kGeometryFillTangent | kGeometryFillNegativeSign | kGeometryFillFlipX;

    VertexChannelsInfo layout;
    const uint32_t stride = CalculateDynamicGeometryLayout(sources, meshChannels, flags, layout);
    // Position 12, normal 12, colour 4, texture coordinate 8, tangent 16.
    ASSERT_EQ(stride, 52u);
    EXPECT_EQ(layout.channels[kVertexChannelColor].offset, 24);
    EXPECT_EQ(layout.channels[kVertexChannelTexCoord0].offset, 28);
    EXPECT_EQ(layout.channels[kVertexChannelTangent].offset, 36);

    // A quarter turn about z (x to y), then 5 along x.
    Matrix4x4f matrix;
    const float columns[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 5, 0, 0, 1};
    std::memcpy(matrix.m_Data, columns, sizeof(columns));
    std::vector<uint8_t> out(stride);
    FillDynamicGeometryVertices(out.data(), layout, stride, sources, 1, meshChannels, flags, 0xAABBCCDDu, &matrix);
    EXPECT_EQ(FloatsAt(out, 0, 3), (std::vector<float>{3, -1, 3})) << "x mirrored before the turn";
    EXPECT_EQ(FloatsAt(out, 12, 3), (std::vector<float>{0, 1, 0}));
    uint32_t color = 0;
    std::memcpy(&color, out.data() + 24, 4);
    EXPECT_EQ(color, 0xAABBCCDDu);
    EXPECT_EQ(FloatsAt(out, 28, 2), (std::vector<float>{0.25f, 0.75f}));
    EXPECT_EQ(FloatsAt(out, 36, 4), (std::vector<float>{0, 1, 0, -1})) << "the filled tangent, sign -1";

    // Without a matrix the mesh's values stay; a filled normal is (0, 0, 1)
    // without the negative sign.
    const uint32_t plain = (1u << kVertexChannelPosition) | (1u << kVertexChannelTexCoord0);
    ASSERT_EQ(CalculateDynamicGeometryLayout(sources, plain, kGeometryFillNormal | kGeometryFillFlipY, layout), 32u);
    out.assign(32, 0);
    FillDynamicGeometryVertices(out.data(), layout, 32, sources, 1, plain, kGeometryFillNormal | kGeometryFillFlipY, 0,
                                nullptr);
    EXPECT_EQ(FloatsAt(out, 0, 3), (std::vector<float>{1, -2, 3}));
    EXPECT_EQ(FloatsAt(out, 12, 3), (std::vector<float>{0, 0, 1}));

    // A channel so wide that the next offset passes a byte: no layout.
    DynamicGeometrySource wide[kVertexChannelCount];
    wide[kVertexChannelPosition] = {base, 0, kVertexFormatFloat, 100};
    EXPECT_EQ(CalculateDynamicGeometryLayout(wide, 1u, kGeometryFillColor, layout), 0u);

    const uint16_t indices[] = {0, 1, 2, 2, 1, 3};
    uint16_t rebased[6] = {};
    EXPECT_EQ(CopyDynamicGeometryIndices(indices, 6, 4, rebased), rebased + 6);
    EXPECT_EQ(std::vector<uint16_t>(rebased, rebased + 6), (std::vector<uint16_t>{4, 5, 6, 6, 5, 7}));
}
