/*
 * Checks how mesh data are packed into a CompressedMesh and rebuilt from it. One test takes a
 * small mesh through Compress and Decompress and compares it with the source; the others fill the
 * packed vectors by hand, so that single decoding rules and damaged records can be tried on their
 * own. MeshParts owns the vertices, indices and skin, and hands out a MeshCompressionData that
 * only points at them, so it must stay alive while that is in use. A refused record has to leave
 * those parts as they were, whereas skin data that merely do not fit are logged and decoded as far
 * as they go.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Meshes/CompressedMesh.h"
#include "Support/LogCapture.h"

namespace
{
// One bit per channel, at the position of the channel's number, so that the masks can be joined
// with | and compared with GetChannelMask().
constexpr uint32_t kPosition = 1u << kVertexChannelPosition;
constexpr uint32_t kNormal = 1u << kVertexChannelNormal;
constexpr uint32_t kColor = 1u << kVertexChannelColor;
constexpr uint32_t kUV0 = 1u << kVertexChannelTexCoord0;
constexpr uint32_t kUV1 = 1u << kVertexChannelTexCoord1;
constexpr uint32_t kTangent = 1u << kVertexChannelTangent;

// A mesh's compressed parts, owned.
struct MeshParts
{
    VertexData vertices;
    dynamic_array<uint8_t> indices{kMemTempAlloc};
    dynamic_array<BoneWeights4> skin{kMemTempAlloc};

    // The result points into this object, so the parts must outlive it, and Decompress writes
    // straight into them.
    MeshCompressionData Data(const VertexStreamsLayout& streams = kVertexStreamsSingle)
    {
        MeshCompressionData data;
        data.vertexData = &vertices;
        data.indexBuffer = &indices;
        data.skin = &skin;
        data.streams = streams;
        return data;
    }
};

// Suits only channels stored as floats; colours held as four bytes are read through
// GetChannelDataPointer directly.
float* At(const VertexData& data, uint32_t channel, uint32_t vertex)
{
    return reinterpret_cast<float*>(data.GetChannelDataPointer(int32_t(channel), vertex).address);
}

void PackFloats(PackedFloatVector& vector, const std::vector<float>& values, int32_t bits = 16)
{
    vector.PackFloats(values.data(), uint32_t(values.size()), 0, 1, bits, false);
}

void PackInts(PackedIntVector& vector, const std::vector<uint32_t>& values)
{
    vector.PackInts(values.data(), uint32_t(values.size()));
}

// A mesh of 3 vertices with every kind of channel, indices and skin.
void FillMesh(MeshParts& mesh)
{
    // The default formats are copied first so that just the second texture coordinate set differs,
    // with three components in place of its default.
    ChannelFormat formats[kVertexChannelCount];
    std::memcpy(formats, kDefaultChannelFormats, sizeof(formats));
    formats[kVertexChannelTexCoord1] = {kVertexFormatFloat, 3};
    mesh.vertices.Resize(3, kPosition | kNormal | kColor | kUV0 | kUV1 | kTangent, 0, kVertexStreamsSingle, formats);
    // Unit vectors whose z is positive, negative and zero. Only x and y are packed as numbers, so
    // a wrongly restored sign of z would show in the second one.
    const float normals[3][3] = {{0, 0, 1}, {0.6f, 0, -0.8f}, {0, -1, 0}};
    const float tangents[3][4] = {{1, 0, 0, 1}, {0, 0.8f, 0.6f, -1}, {0, 0, -1, 1}};
    for (uint32_t v = 0; v < 3; ++v)
    {
        float* p = At(mesh.vertices, kVertexChannelPosition, v);
        // x runs -1, 1, 3, y runs 10, 11, 12 and z runs 0, -3, -6, so the three axes cover
        // different ranges.
        p[0] = float(v) * 2.0f - 1.0f;
        p[1] = 10.0f + float(v);
        p[2] = -3.0f * float(v);
        std::memcpy(At(mesh.vertices, kVertexChannelNormal, v), normals[v], sizeof(normals[v]));
        std::memcpy(At(mesh.vertices, kVertexChannelTangent, v), tangents[v], sizeof(tangents[v]));
        float* uv0 = At(mesh.vertices, kVertexChannelTexCoord0, v);
        uv0[0] = 0.25f * float(v);
        uv0[1] = 1.0f - 0.25f * float(v);
        float* uv1 = At(mesh.vertices, kVertexChannelTexCoord1, v);
        uv1[0] = 4.0f * float(v);
        uv1[1] = -float(v);
        uv1[2] = 0.5f;
        uint8_t* color = mesh.vertices.GetChannelDataPointer(kVertexChannelColor, v).address;
        color[0] = uint8_t(100 * v);
        color[1] = 255;
        color[2] = uint8_t(17 + v);
        color[3] = 128;
    }
    // The index buffer holds raw bytes, so it is sized in bytes: six 16-bit indices take 12.
    const uint16_t indices[] = {0, 1, 2, 2, 1, 0};
    mesh.indices.resize_uninitialized(sizeof(indices));
    std::memcpy(mesh.indices.data(), indices, sizeof(indices));
    mesh.skin.resize_initialized(3);
    // One, two and four bones per vertex, with weights that add up to 1, to cover the different
    // lengths of a packed skin entry.
    mesh.skin[0] = {{1.0f, 0, 0, 0}, {4, 0, 0, 0}};
    mesh.skin[1] = {{0.5f, 0.5f, 0, 0}, {1, 2, 0, 0}};
    mesh.skin[2] = {{0.25f, 0.25f, 0.25f, 0.25f}, {3, 1, 2, 0}};
}

TEST(CompressedMesh, DecodesACompressedMeshWithinOneQuantisationStep)
{
    MeshParts source;
    FillMesh(source);
    CompressedMesh compressed;
    compressed.Compress(source.Data(), {20, 8, 8, 8});
    // Each set takes four bits, the first set the lowest: 4 marks the set as present and the low
    // two bits hold its dimension less one. Two components give 4 + 1 = 5 and three give 4 + 2 =
    // 6, hence 0x65.
    EXPECT_EQ(compressed.m_UVInfo, 0x0065u);
    // Three vertices with 2 + 3 coordinates make 15 items. A normal needs one sign, for z; a
    // tangent needs two, for z and w.
    EXPECT_EQ(compressed.m_UV.m_NumItems, 15u);
    EXPECT_EQ(compressed.m_NormalSigns.m_NumItems, 3u);
    EXPECT_EQ(compressed.m_TangentSigns.m_NumItems, 6u);
    // 31, then 15 + 16, then 7 + 7 + 7 with the fourth bone.
    std::vector<uint32_t> weights(compressed.m_Weights.m_NumItems);
    // Weights are whole parts of 31, and a vertex ends once its parts reach 31. Halves become 15
    // and 16, with the part lost in rounding going to the second. Quarters become 7, 7 and 7; the
    // fourth is not stored, since it is 31 - 21 = 10.
    ASSERT_TRUE(compressed.m_Weights.UnpackInts(weights.data(), uint32_t(weights.size()), "m_Weights"));
    EXPECT_EQ(weights, (std::vector<uint32_t>{31, 15, 16, 7, 7, 7}));
    // A bone index is stored for each bone in use, including the fourth whose weight is implied: 1
    // + 2 + 4 = 7.
    EXPECT_EQ(compressed.m_BoneIndices.m_NumItems, 7u);

    MeshParts decoded;
    // The target asks for another stream layout than the source, so the data are also rearranged:
    // colour and texture coordinates move to stream 1.
    MeshCompressionData target = decoded.Data(kVertexStreamsSkinned);
    ASSERT_TRUE(compressed.Decompress(target));
    const VertexData& out = decoded.vertices;
    ASSERT_EQ(out.GetVertexCount(), 3u);
    EXPECT_EQ(out.GetChannelMask(), source.vertices.GetChannelMask());
    EXPECT_EQ(out.GetStream(1).channelMask, kColor | kUV0 | kUV1);
    EXPECT_EQ(out.GetChannel(kVertexChannelTexCoord1).dimension, 3);
    EXPECT_EQ(out.GetChannel(kVertexChannelColor).format, kVertexFormatColor);
    const struct
    {
        // Tolerances follow the packing: positions use 20 bits, hence 2^20 - 1 = 1048575 steps.
        // Normals and tangents get a wider margin because z is computed from the rounded x and y,
        // which enlarges their error.
        uint32_t channel;
        uint32_t dimension;
        float tolerance;
    } channels[] = {
        {kVertexChannelPosition, 3, 12.0f / 1048575.0f}, {kVertexChannelNormal, 3, 0.02f},
        {kVertexChannelTangent, 4, 0.02f},               {kVertexChannelTexCoord0, 2, 1.0f / 255.0f},
        {kVertexChannelTexCoord1, 3, 10.0f / 2047.0f},
    };
    for (const auto& c : channels)
        for (uint32_t v = 0; v < 3; ++v)
            for (uint32_t i = 0; i < c.dimension; ++i)
            {
                SCOPED_TRACE(testing::Message() << "channel " << c.channel << " vertex " << v << " component " << i);
                EXPECT_NEAR(At(out, c.channel, v)[i], At(source.vertices, c.channel, v)[i], c.tolerance);
            }
    for (uint32_t v = 0; v < 3; ++v)
        for (uint32_t i = 0; i < 4; ++i)
            EXPECT_NEAR(out.GetChannelDataPointer(kVertexChannelColor, v).address[i],
                        source.vertices.GetChannelDataPointer(kVertexChannelColor, v).address[i], 1);
    ASSERT_EQ(decoded.indices.size(), source.indices.size());
    // Indices are integers and must come back exactly, unlike the channels above.
    EXPECT_EQ(std::memcmp(decoded.indices.data(), source.indices.data(), source.indices.size()), 0);

    ASSERT_EQ(decoded.skin.size(), 3u);
    EXPECT_EQ(decoded.skin[0].weight[0], 1.0f);
    EXPECT_EQ(decoded.skin[0].boneIndex[0], 4);
    EXPECT_EQ(decoded.skin[0].weight[1], 0.0f);
    // The weights come back as parts of 31, so a half reads 15/31 or 16/31 and not 0.5.
    EXPECT_FLOAT_EQ(decoded.skin[1].weight[0], 15.0f / 31.0f);
    EXPECT_FLOAT_EQ(decoded.skin[1].weight[1], 16.0f / 31.0f);
    EXPECT_EQ(decoded.skin[1].boneIndex[1], 2);
    EXPECT_FLOAT_EQ(decoded.skin[2].weight[3], 10.0f / 31.0f);
    EXPECT_EQ(decoded.skin[2].boneIndex[2], 2);
    EXPECT_EQ(decoded.skin[2].boneIndex[3], 0);
}

TEST(CompressedMesh, RefusedRecordsLeaveTheMeshAsItWas)
{
    CompressedMesh valid;
    // The base record is two vertices of three floats at 16 bits, 12 bytes in all. Each case
    // spoils one thing in a copy of it, for example by cutting the bytes to 11.
    PackFloats(valid.m_Vertices, {0, 0, 0, 1, 1, 1});
    const struct
    {
        const char* name;
        void (*damage)(CompressedMesh&);
    } cases[] = {
        {"7 vertex items", [](CompressedMesh& m) { PackFloats(m.m_Vertices, {0, 1, 2, 3, 4, 5, 6}); }},
        {"normals without their signs", [](CompressedMesh& m) { PackFloats(m.m_Normals, {0, 0, 0, 0}); }},
        {"tangents of another count",
         [](CompressedMesh& m) {
             // Two floats and two signs describe one tangent, but the positions describe two
             // vertices.
             PackFloats(m.m_Tangents, {0, 0});
             PackInts(m.m_TangentSigns, {1, 1});
         }},
        {"colours of another count", [](CompressedMesh& m) { PackFloats(m.m_FloatColors, {0, 0, 0}); }},
        {"texture coordinates beyond m_UV",
         [](CompressedMesh& m) {
             // 0x7 announces one set of four components, which needs 8 items for two vertices;
             // only 4 are packed.
             m.m_UVInfo = 0x7;
             PackFloats(m.m_UV, {0, 0, 0, 0});
         }},
        {"vertex bytes cut short", [](CompressedMesh& m) { m.m_Vertices.m_Data.resize_uninitialized(11); }},
        {"indices of 40 bits", [](CompressedMesh& m) { m.m_Triangles.m_BitSize = 40; }},
        {"a vertex count no 16-bit index reaches",
         [](CompressedMesh& m) {
             // At 0 bits per item the vector needs no bytes, so its size raises no objection and
             // the count of 70000 vertices itself has to be refused.
             m.m_Vertices.m_NumItems = 3 * 70000;
             m.m_Vertices.m_BitSize = 0;
         }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        MeshParts mesh;
        // The target starts with 3 vertices while the record holds 2, so even a partly applied
        // record would show in the counts or bytes compared below.
        FillMesh(mesh);
        const std::vector<uint8_t> vertexBytes(mesh.vertices.GetDataPtr(),
                                               mesh.vertices.GetDataPtr() + mesh.vertices.GetDataSize());
        CompressedMesh damaged = valid;
        c.damage(damaged);
        LogCapture log;
        MeshCompressionData target = mesh.Data();
        EXPECT_FALSE(damaged.Decompress(target));
        EXPECT_EQ(log.Count("Corrupt compressed mesh"), 1);
        ASSERT_EQ(mesh.vertices.GetVertexCount(), 3u);
        EXPECT_EQ(std::memcmp(mesh.vertices.GetDataPtr(), vertexBytes.data(), vertexBytes.size()), 0);
        // Twelve bytes are the six 16-bit indices from FillMesh.
        EXPECT_EQ(mesh.indices.size(), 12u);
        EXPECT_EQ(mesh.skin.size(), 3u);
    }
}

TEST(CompressedMesh, TextureCoordinateSetsFollowTheLayoutWord)
{
    const struct
    {
        // A word of 0 describes no sets, so the layout is taken from the number of items per
        // vertex: 4 become two sets of 2, and 2 become a single set. A word such as 0x47 is
        // followed as it stands: 7 gives four components and 4 gives one.
        uint32_t uvInfo;
        uint32_t itemsPerVertex;
        uint32_t dimension0;
        uint32_t dimension1;
    } cases[] = {{0x0047, 5, 4, 1}, {0, 4, 2, 2}, {0, 2, 2, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.uvInfo << " " << c.itemsPerVertex);
        CompressedMesh compressed;
        PackFloats(compressed.m_Vertices, {0, 0, 0, 1, 1, 1});
        std::vector<float> uv;
        // Each value equals its own position in the list, so a decoded number tells where it was
        // read from.
        for (uint32_t i = 0; i < 2 * c.itemsPerVertex; ++i)
            uv.push_back(float(i));
        PackFloats(compressed.m_UV, uv, 20);
        compressed.m_UVInfo = c.uvInfo;
        MeshParts mesh;
        MeshCompressionData target = mesh.Data();
        ASSERT_TRUE(compressed.Decompress(target));
        EXPECT_EQ(mesh.vertices.GetChannel(kVertexChannelTexCoord0).dimension, c.dimension0);
        EXPECT_EQ(mesh.vertices.GetChannel(kVertexChannelTexCoord1).dimension, c.dimension1);
        // Set 0 first, every vertex, then set 1.
        EXPECT_NEAR(At(mesh.vertices, kVertexChannelTexCoord0, 1)[0], float(c.dimension0), 1e-4f);
        if (c.dimension1 != 0)
        {
            // The second set starts after both vertices of the first. For dimensions 4 and 1,
            // vertex 1 reads item 4 in the first set and item 2 * 4 + 1 = 9 in the second.
            EXPECT_NEAR(At(mesh.vertices, kVertexChannelTexCoord1, 1)[0], float(2 * c.dimension0 + c.dimension1),
                        1e-4f);
        }
    }
}

TEST(CompressedMesh, NormalsTakeTheirSignAndColoursOutsideTheUnitRangeStayFloats)
{
    CompressedMesh compressed;
    PackFloats(compressed.m_Vertices, {0, 0, 0, 1, 1, 1});
    // Two floats per normal. z follows from x and y as the root of 1 - x * x - y * y, and its sign
    // from the separate list, where 0 means negative.
    PackFloats(compressed.m_Normals, {0.6f, 0.8f, 3.0f, 4.0f}, 24);
    PackInts(compressed.m_NormalSigns, {0, 1});
    PackFloats(compressed.m_FloatColors, {-0.5f, 0.0f, 1.0f, 1.0f, 0.25f, 0.5f, 0.75f, 1.0f}, 16);
    MeshParts mesh;
    MeshCompressionData target = mesh.Data();
    ASSERT_TRUE(compressed.Decompress(target));

    const float* first = At(mesh.vertices, kVertexChannelNormal, 0);
    EXPECT_NEAR(first[0], 0.6f, 1e-5f);
    EXPECT_NEAR(first[1], 0.8f, 1e-5f);
    // Here z is the root of a value near zero, which enlarges a small packing error; its tolerance
    // is therefore wider than that of x and y. The sign bit is checked because a negative zero
    // compares equal to zero.
    EXPECT_NEAR(first[2], 0.0f, 1e-3f);
    EXPECT_TRUE(std::signbit(first[2]));
    // Outside the unit circle: renormalised in the xy-plane.
    const float* second = At(mesh.vertices, kVertexChannelNormal, 1);
    EXPECT_NEAR(second[0], 0.6f, 1e-5f);
    EXPECT_NEAR(second[1], 0.8f, 1e-5f);
    EXPECT_EQ(second[2], 0.0f);

    // One component below 0 is enough to keep the whole channel as floats, because bytes could not
    // hold it.
    EXPECT_EQ(mesh.vertices.GetChannel(kVertexChannelColor).format, kVertexFormatFloat);
    EXPECT_EQ(mesh.vertices.GetChannel(kVertexChannelColor).dimension, 4);
    EXPECT_EQ(At(mesh.vertices, kVertexChannelColor, 0)[0], -0.5f);
    EXPECT_NEAR(At(mesh.vertices, kVertexChannelColor, 1)[2], 0.75f, 1e-4f);
}

TEST(CompressedMesh, SkinWeightsFillFourSlotsAndDataBeyondTheVerticesAreNotRead)
{
    CompressedMesh compressed;
    PackFloats(compressed.m_Vertices, {0, 0, 0, 1, 1, 1});
    // Vertex 0 is complete with 31 and takes bone 9. Vertex 1 has 10 + 10 + 5 = 25, so its fourth
    // weight is the remaining 6, and it takes the four bones 1 to 4.
    PackInts(compressed.m_Weights, {31, 10, 10, 5});
    PackInts(compressed.m_BoneIndices, {9, 1, 2, 3, 4});
    MeshParts mesh;
    MeshCompressionData target = mesh.Data();
    {
        // Its own scope ends this capture before the loop below opens another.
        LogCapture log;
        ASSERT_TRUE(compressed.Decompress(target));
        EXPECT_TRUE(log.Get().empty());
    }
    ASSERT_EQ(mesh.skin.size(), 2u);
    EXPECT_EQ(mesh.skin[0].weight[0], 1.0f);
    EXPECT_EQ(mesh.skin[0].boneIndex[0], 9);
    EXPECT_EQ(mesh.skin[0].weight[3], 0.0f);
    EXPECT_FLOAT_EQ(mesh.skin[1].weight[2], 5.0f / 31.0f);
    EXPECT_FLOAT_EQ(mesh.skin[1].weight[3], 6.0f / 31.0f);
    EXPECT_EQ(mesh.skin[1].boneIndex[3], 4);

    // More weights than two vertices take, then too few bone indices.
    for (const std::vector<uint32_t>& bones : {std::vector<uint32_t>{1, 2, 3}, std::vector<uint32_t>{1}})
    {
        // Three complete weights are one more than two vertices need. With three bones, both
        // vertices are filled and the rest is left unread; with a single bone, vertex 1 has none
        // left and keeps weight 0. Either way one message is logged and the call succeeds.
        PackInts(compressed.m_Weights, {31, 31, 31});
        PackInts(compressed.m_BoneIndices, bones);
        LogCapture log;
        ASSERT_TRUE(compressed.Decompress(target));
        EXPECT_EQ(log.Count("Compressed mesh skin data do not match its 2 vertices"), 1);
        ASSERT_EQ(mesh.skin.size(), 2u);
        EXPECT_EQ(mesh.skin[1].weight[0], bones.size() > 1 ? 1.0f : 0.0f);
    }

    // No weights: the skin stays.
    PackInts(compressed.m_Weights, {});
    ASSERT_TRUE(compressed.Decompress(target));
    EXPECT_EQ(mesh.skin.size(), 2u);
    // The skin of the last loop pass is still there, with vertex 0 on bone 1.
    EXPECT_EQ(mesh.skin[0].boneIndex[0], 1);
}
} // namespace
