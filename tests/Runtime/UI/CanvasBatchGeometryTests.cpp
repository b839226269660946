// The canvas vertex writer: layout, colour packing in the four variants,
// default channels and the range checks.

#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Meshes/VertexData.h"
#include "Runtime/UI/CanvasBatchGeometry.h"

namespace
{
uint32_t Bit(uint32_t channel)
{
    return 1u << channel;
}

// A one-stream mesh of `count` vertices with `mask`'s channels; the colour
// as floats when `floatColor`.
void MakeVertices(VertexData& data, uint32_t count, uint32_t mask, bool floatColor = false)
{
    // The default table is copied because only the colour entry may change here; every other
    // channel keeps its default format.
    ChannelFormat formats[kVertexChannelCount];
    std::memcpy(formats, kDefaultChannelFormats, sizeof(formats));
    if (floatColor)
        formats[kVertexChannelColor] = {kVertexFormatFloat, 4};
    data.Resize(count, mask, 0, kVertexStreamsSingle, formats);
}

// T and N are deduced from the argument, so a braced list of floats writes floats and one of
// uint8_t writes bytes. Nothing converts: the element type and count must match the channel's
// stored format, for example four floats only for a mesh made with floatColor.
template<class T, size_t N>
void SetChannel(VertexData& data, uint32_t channel, uint32_t vertex, const T (&values)[N])
{
    StridedPointer p = data.GetChannelDataPointer(channel, vertex);
    // On failure this leaves only the helper, and the calling test runs on with the channel unset.
    ASSERT_NE(p.address, nullptr);
    std::memcpy(p.address, values, sizeof(values));
}

struct Writer
{
    const char* name;
    CanvasVertexWriter fill;
    // True when the colour is written blue, green, red, alpha.
    bool swapped;
    // True when the mesh's colour bytes go through the sRGB curve before they are multiplied.
    bool linear;
};

// Tests also pick rows by number (0 and 1 are red first, 2 and 3 blue first), so the order of the
// rows must stay.
const Writer kWriters[] = {
    {"RGBAGamma", FillCanvasVerticesRGBAGamma, false, false},
    {"RGBALinear", FillCanvasVerticesRGBALinear, false, true},
    {"BGRAGamma", FillCanvasVerticesBGRAGamma, true, false},
    {"BGRALinear", FillCanvasVerticesBGRALinear, true, true},
};

const ColorRGBAf kWhite(1.0f, 1.0f, 1.0f, 1.0f);

// The colour bytes of a vertex written without extra channels (offset 12).
std::vector<uint8_t> WriteOneColor(const Writer& writer, const VertexData& data, const ColorRGBAf& color)
{
    // 24 bytes are one vertex without extra channels: position 12, colour 4, first texture
    // coordinate 8. The 0xCD fill makes bytes that were not written stand out in a failed
    // comparison.
    std::vector<uint8_t> out(24, 0xCD);
    EXPECT_TRUE(writer.fill(data, 0, Matrix4x4f(), 0, 1, out.data(), color, 0, 24));
    return std::vector<uint8_t>(out.begin() + 12, out.begin() + 16);
}
} // namespace

TEST(CanvasBatchGeometry, StrideAndChannelMaskFollowTheChannelBits)
{
    struct Case
    {
        uint32_t channels;
        uint32_t stride;
        uint32_t mask;
    };
    const uint32_t base = Bit(kVertexChannelPosition) | Bit(kVertexChannelColor) | Bit(kVertexChannelTexCoord0);
    // A normal adds 12 bytes to the base 24, each further texture coordinate 8 and a tangent 16,
    // so all of them give 24 + 12 + 3 * 8 + 16 = 76. The last row sets only bits 5 to 31, which
    // must add neither size nor channels.
    const Case cases[] = {
        {0, 24, base},
        {kCanvasChannelNormal, 36, base | Bit(kVertexChannelNormal)},
        {kCanvasChannelTexCoord1, 32, base | Bit(kVertexChannelTexCoord1)},
        {kCanvasChannelTexCoord1 | kCanvasChannelTexCoord2 | kCanvasChannelTexCoord3, 48,
         base | Bit(kVertexChannelTexCoord1) | Bit(kVertexChannelTexCoord2) | Bit(kVertexChannelTexCoord3)},
        {kCanvasChannelTangent, 40, base | Bit(kVertexChannelTangent)},
        {kCanvasChannelsAll, 76, 0xFF},
        {0xFFFFFFE0u, 24, base},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(ComputeVertexStride(c.channels), c.stride) << c.channels;
        EXPECT_EQ(CanvasVertexChannelMask(c.channels), c.mask) << c.channels;
    }
}

TEST(CanvasBatchGeometry, FloatColoursAreClampedAndPackedInTheDeviceOrder)
{
    VertexData data;
    MakeVertices(data, 1, Bit(kVertexChannelPosition) | Bit(kVertexChannelColor), true);
    // 2.0 clamps to 1 and gives 255, -1.0 clamps to 0, and 0.5 gives 127.5, which rounds up to
    // 128. With blue first, the 128 and the 255 change places.
    SetChannel(data, kVertexChannelColor, 0, {2.0f, -1.0f, 0.5f, 1.0f});
    EXPECT_EQ(WriteOneColor(kWriters[0], data, kWhite), (std::vector<uint8_t>{255, 0, 128, 255}));
    EXPECT_EQ(WriteOneColor(kWriters[2], data, kWhite), (std::vector<uint8_t>{128, 0, 255, 255}));
}

TEST(CanvasBatchGeometry, ByteAndFloatRedGiveTheSameVertexInEveryVariant)
{
    VertexData bytes;
    MakeVertices(bytes, 1, Bit(kVertexChannelPosition) | Bit(kVertexChannelColor));
    VertexData floats;
    MakeVertices(floats, 1, Bit(kVertexChannelPosition) | Bit(kVertexChannelColor), true);
    // 0 and 1 are fixed points of the sRGB curve, so the gamma and linear variants can share one
    // set of expected bytes.
    SetChannel(floats, kVertexChannelColor, 0, {1.0f, 0.0f, 0.0f, 1.0f});
    // Red, green and blue differ so that a mix-up shows: red times 0.5 gives 128, while the item's
    // green would give 64 and its blue 255. Alpha is 0.8 * 255 = 204.
    const ColorRGBAf item(0.5f, 0.25f, 1.0f, 0.8f);
    for (const Writer& writer : kWriters)
    {
        // A mesh keeps its byte colours in the device's order.
        const uint8_t red[4] = {uint8_t(writer.swapped ? 0 : 255), 0, uint8_t(writer.swapped ? 255 : 0), 255};
        // The byte mesh is refilled for each writer because its order depends on the device; the
        // float mesh stays red first throughout.
        SetChannel(bytes, kVertexChannelColor, 0, red);
        const std::vector<uint8_t> fromBytes = WriteOneColor(writer, bytes, item);
        EXPECT_EQ(fromBytes, WriteOneColor(writer, floats, item)) << writer.name;
        // Red is multiplied by the item's red (0.5) wherever the device
        // keeps it; alpha by the item's alpha.
        EXPECT_EQ(fromBytes[writer.swapped ? 2 : 0], 128) << writer.name;
        EXPECT_EQ(fromBytes[1], 0) << writer.name;
        EXPECT_EQ(fromBytes[writer.swapped ? 0 : 2], 0) << writer.name;
        EXPECT_EQ(fromBytes[3], 204) << writer.name;
    }
}

TEST(CanvasBatchGeometry, LinearVariantsTakeTheColourBytesThroughTheCurveButNotAlpha)
{
    VertexData data;
    MakeVertices(data, 1, Bit(kVertexChannelPosition) | Bit(kVertexChannelColor));
    // The value 10 stands in both the first and the last byte: the first must go through the curve
    // and the alpha must come out as 10.
    SetChannel(data, kVertexChannelColor, 0, {uint8_t(10), uint8_t(200), uint8_t(255), uint8_t(10)});
    const auto toByte = [](float v) { return uint8_t(v * 255.0f + 0.5f); };
    // 10 / 255 is about 0.039, on the straight part of the curve, and ends as byte 1. 200 / 255 is
    // about 0.784, on the power part, and ends as 147.
    const uint8_t ten = toByte(10.0f / 255.0f / 12.92f);
    const uint8_t twoHundred = toByte(std::pow((200.0f / 255.0f + 0.055f) / 1.055f, 2.4f));
    EXPECT_EQ(WriteOneColor(kWriters[1], data, kWhite), (std::vector<uint8_t>{ten, twoHundred, 255, 10}));
    // The expected bytes match the red-first case because mesh bytes already lie in device order
    // and are not swapped again.
    EXPECT_EQ(WriteOneColor(kWriters[3], data, kWhite), (std::vector<uint8_t>{ten, twoHundred, 255, 10}));
    EXPECT_EQ(WriteOneColor(kWriters[0], data, kWhite), (std::vector<uint8_t>{10, 200, 255, 10}));

    // Without colours the source is white: the vertex is the item colour.
    VertexData plain;
    MakeVertices(plain, 1, Bit(kVertexChannelPosition));
    EXPECT_EQ(WriteOneColor(kWriters[0], plain, ColorRGBAf(0.2f, 0.4f, 0.6f, 1.0f)),
              (std::vector<uint8_t>{51, 102, 153, 255}));
    // The item colour is given red first, so here it is the part that gets swapped: 0.6 * 255 =
    // 153 comes first.
    EXPECT_EQ(WriteOneColor(kWriters[2], plain, ColorRGBAf(0.2f, 0.4f, 0.6f, 1.0f)),
              (std::vector<uint8_t>{153, 102, 51, 255}));
}

TEST(CanvasBatchGeometry, EveryChannelLandsAtItsOffsetTransformedOrDefaulted)
{
    // Vertices 1 and 2 of a three-vertex mesh with positions and two texture
    // coordinates only, written at canvas positions 5 and 6.
    VertexData data;
    MakeVertices(data, 3, Bit(kVertexChannelPosition) | Bit(kVertexChannelTexCoord0) | Bit(kVertexChannelTexCoord2));
    for (uint32_t v = 0; v < 3; ++v)
    {
        SetChannel(data, kVertexChannelPosition, v, {float(v), 2.0f * v, 1.0f});
        SetChannel(data, kVertexChannelTexCoord0, v, {0.25f * v, 0.5f});
        SetChannel(data, kVertexChannelTexCoord2, v, {7.0f, float(v)});
    }
    // Scale x by 2, rotate 90 degrees about z (x -> y, y -> -x), move by
    // (10, 20, 30): M = T * R * S.
    Matrix4x4f m;
    // Elements are stored by column, so m[column * 4 + row] is one entry and the translation sits
    // in 12 to 14.
    m.SetZero();
    m[1] = 2.0f;  // column 0: x axis scaled, onto +y
    m[4] = -1.0f; // column 1: y axis onto -x
    m[10] = 1.0f; // column 2
    m[12] = 10.0f;
    m[13] = 20.0f;
    m[14] = 30.0f;
    m[15] = 1.0f;

    const uint32_t channels = kCanvasChannelsAll;
    const uint32_t stride = ComputeVertexStride(channels);
    // Room for eight vertices leaves 0 to 4 and 7 as guards around the two that are written.
    std::vector<uint8_t> out(stride * 8, 0xCD);
    ASSERT_TRUE(FillCanvasVerticesRGBAGamma(data, 5, m, 1, 2, out.data(), kWhite, channels, stride));

    for (uint32_t i = 0; i < 2; ++i)
    {
        const uint32_t v = i + 1;
        float f[19];
        // The four colour bytes at offset 24 are skipped, so f[0] to f[5] hold position and
        // normal, and f[6] onwards the texture coordinates and tangent.
        std::memcpy(f, out.data() + (5 + i) * stride, 24);
        std::memcpy(f + 6, out.data() + (5 + i) * stride + 28, stride - 28);
        const uint8_t* colour = out.data() + (5 + i) * stride + 24;
        // position M * (v, 2v, 1)
        EXPECT_FLOAT_EQ(f[0], 10.0f - 2.0f * v);
        // For v = 1 the source (1, 2, 1) becomes (8, 22, 31).
        EXPECT_FLOAT_EQ(f[1], 20.0f + 2.0f * v);
        EXPECT_FLOAT_EQ(f[2], 31.0f);
        // missing normal: M3 * (0, 0, -1)
        EXPECT_FLOAT_EQ(f[3], 0.0f);
        EXPECT_FLOAT_EQ(f[4], 0.0f);
        // A normal takes no translation; with it, z would be 29.
        EXPECT_FLOAT_EQ(f[5], -1.0f);
        EXPECT_EQ(colour[0], 255);
        EXPECT_EQ(colour[3], 255);
        // uv0, uv1 (absent: zero), uv2, uv3 (absent)
        EXPECT_FLOAT_EQ(f[6], 0.25f * v);
        EXPECT_FLOAT_EQ(f[7], 0.5f);
        // An absent channel that was asked for is written as zeros, not left at the fill value.
        EXPECT_FLOAT_EQ(f[8], 0.0f);
        EXPECT_FLOAT_EQ(f[9], 0.0f);
        EXPECT_FLOAT_EQ(f[10], 7.0f);
        EXPECT_FLOAT_EQ(f[11], float(v));
        EXPECT_FLOAT_EQ(f[12], 0.0f);
        EXPECT_FLOAT_EQ(f[13], 0.0f);
        // missing tangent (1, 0, 0, -1): x, y, z rotated, w kept
        EXPECT_FLOAT_EQ(f[14], 0.0f);
        // The length 2 shows that the scale is kept and the tangent is not normalised.
        EXPECT_FLOAT_EQ(f[15], 2.0f);
        EXPECT_FLOAT_EQ(f[16], 0.0f);
        EXPECT_FLOAT_EQ(f[17], -1.0f);
    }
    // Nothing outside the two vertices is touched.
    for (size_t b = 0; b < out.size(); ++b)
    {
        if (b < 5 * stride || b >= 7 * stride)
        {
            ASSERT_EQ(out[b], 0xCD) << b;
        }
    }
}

TEST(CanvasBatchGeometry, RangesOutsideTheMeshOrTooSmallAStrideWriteNothing)
{
    VertexData data;
    MakeVertices(data, 4, Bit(kVertexChannelPosition) | Bit(kVertexChannelColor));
    VertexData noPosition;
    MakeVertices(noPosition, 4, Bit(kVertexChannelColor));
    VertexData empty;
    struct Case
    {
        const VertexData* data;
        uint32_t firstVertex;
        uint32_t count;
        uint32_t stride;
    };
    // In order: 3 + 2 passes the 4 vertices; 0xFFFFFFFF + 2 wraps to 1 in 32 bits, so a plain sum
    // would look valid; 20 bytes cannot hold the 24-byte vertex; no positions; no vertices at all.
    const Case cases[] = {
        {&data, 3, 2, 24}, {&data, 0xFFFFFFFFu, 2, 24}, {&data, 0, 4, 20}, {&noPosition, 0, 1, 24}, {&empty, 0, 1, 24},
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> out(24 * 8, 0xCD);
        EXPECT_FALSE(FillCanvasVerticesRGBAGamma(*c.data, 0, Matrix4x4f(), c.firstVertex, c.count, out.data(), kWhite,
                                                 0, c.stride));
        EXPECT_EQ(out, std::vector<uint8_t>(24 * 8, 0xCD));
    }
    std::vector<uint8_t> out(24 * 4);
    // The whole mesh, where first plus count equals the vertex count, is still in range.
    EXPECT_TRUE(FillCanvasVerticesRGBAGamma(data, 0, Matrix4x4f(), 0, 4, out.data(), kWhite, 0, 24));
}

TEST(CanvasBatchGeometry, TheWriterIsPickedFromTheTwoFlags)
{
    // The table holds each pair of flags once, so this covers every choice.
    for (const Writer& writer : kWriters)
        EXPECT_EQ(GetCanvasVertexWriter(writer.swapped, writer.linear), writer.fill) << writer.name;
}
