// Mesh data operations and skin: the stream layout of new data, the device
// re-format and colour order, submesh bounds, transformed copies, the skin
// forms, bone index validation and bone bounds.

#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Core/Math/Half.h"
#include "tests/Runtime/Meshes/MeshTestSupport.h"
#include "tests/Support/LogCapture.h"

namespace
{
using meshtest::MeshFixture;

// The expected values below rely on the positions Fill writes: vertex v sits at x = v, y = 0.5 and
// z = -v, so vertex 1 is (1, 0.5, -1).
class MeshOperations : public MeshFixture
{
protected:
    // The pointer is typed float whatever the channel's format is, so half and colour callers cast
    // it to uint16_t or uint8_t. Fetch it again after AddChannel or a re-format, which can change
    // the vertex layout.
    static float* At(Mesh& mesh, uint32_t channel, uint32_t vertex)
    {
        return reinterpret_cast<float*>(
            mesh.GetSharedMeshData().m_VertexData.GetChannelDataPointer(int32_t(channel), vertex).address);
    }
    // Starts from the mesh's present formats and replaces a single entry, so the channels already
    // there keep theirs. The stream layout is asked for at the time of the call, so a skin has to
    // be set before a channel is added for it to affect the stream chosen.
    static void AddChannel(Mesh& mesh, uint32_t channel, ChannelFormat format)
    {
        ChannelFormat formats[kVertexChannelCount];
        mesh.GetVertexData().GetChannelFormats(formats);
        formats[channel] = format;
        VertexData& vertices = mesh.GetSharedMeshData().m_VertexData;
        vertices.Resize(vertices.GetVertexCount(), 1u << channel, 0, mesh.GetStreamsLayoutForNewData(), formats);
    }
};

TEST_F(MeshOperations, SkinnedMeshesPutColourAndUVsInTheSecondStream)
{
    Mesh* mesh = MakeMesh();
    Fill(*mesh, 3, {0, 1, 2});
    EXPECT_EQ(mesh->GetStreamsLayoutForNewData().channelMasks[0], 0xFFu);
    EXPECT_EQ(mesh->GetStreamsLayoutForNewData().channelMasks[1], 0u);
    // One skin entry per vertex is enough to change the layout; the colour channel is added after
    // this so that it lands in stream 1.
    mesh->GetSharedMeshData().m_Skin.resize_initialized(3);
    EXPECT_EQ(mesh->GetStreamsLayoutForNewData().channelMasks[1], uint32_t(kVertexSkinnedStream1Channels));
    AddChannel(*mesh, kVertexChannelColor, kDefaultChannelFormats[kVertexChannelColor]);
    EXPECT_EQ(mesh->GetVertexData().GetChannel(kVertexChannelColor).stream, 1);
}

TEST_F(MeshOperations, ChannelsTheDeviceCannotReadBecomeFloats)
{
    GetGraphicsCaps().hasHalfVertexComponents = false;
    Mesh* mesh = MakeMesh();
    Fill(*mesh, 2, {0, 1, 1});
    // Four halves per normal go in, while three floats are expected out: the fourth component is
    // dropped in the conversion.
    AddChannel(*mesh, kVertexChannelNormal, ChannelFormat{kVertexFormatFloat16, 4});
    AddChannel(*mesh, kVertexChannelTexCoord0, ChannelFormat{kVertexFormatFloat16, 2});
    uint16_t* normal = reinterpret_cast<uint16_t*>(At(*mesh, kVertexChannelNormal, 1));
    const float values[4] = {0.0f, 0.6f, 0.8f, 1.0f};
    for (int i = 0; i < 4; ++i)
        normal[i] = FloatValueToHalf(values[i]);
    reinterpret_cast<uint16_t*>(At(*mesh, kVertexChannelTexCoord0, 1))[1] = FloatValueToHalf(0.25f);

    mesh->FormatVerticesForDevice();
    const ChannelInfo& n = mesh->GetVertexData().GetChannel(kVertexChannelNormal);
    EXPECT_EQ(n.format, kVertexFormatFloat);
    EXPECT_EQ(n.dimension, 3);
    const ChannelInfo& uv = mesh->GetVertexData().GetChannel(kVertexChannelTexCoord0);
    EXPECT_EQ(uv.format, kVertexFormatFloat);
    EXPECT_EQ(uv.dimension, 2);
    // 0.6 and 0.8 have no exact half value; halves between 0.5 and 1 are 1/2048 apart, so the
    // error stays under 1e-3. The UV value 0.25 is exact in a half and can be compared for
    // equality.
    EXPECT_NEAR(At(*mesh, kVertexChannelNormal, 1)[1], 0.6f, 1e-3);
    EXPECT_NEAR(At(*mesh, kVertexChannelNormal, 1)[2], 0.8f, 1e-3);
    EXPECT_EQ(At(*mesh, kVertexChannelTexCoord0, 1)[1], 0.25f);
    EXPECT_EQ(At(*mesh, kVertexChannelPosition, 1)[0], 1.0f) << "other channels keep their values";

    // A device that reads halves keeps them.
    GetGraphicsCaps().hasHalfVertexComponents = true;
    Mesh* kept = MakeMesh();
    Fill(*kept, 2, {0, 1, 1});
    AddChannel(*kept, kVertexChannelNormal, ChannelFormat{kVertexFormatFloat16, 4});
    kept->FormatVerticesForDevice();
    EXPECT_EQ(kept->GetVertexData().GetChannel(kVertexChannelNormal).format, kVertexFormatFloat16);
}

TEST_F(MeshOperations, SwizzledColoursReadBackAndAreStoredInTheOrderSet)
{
    GetGraphicsCaps().usesSwappedVertexColors = true;
    Mesh* mesh = MakeMesh();
    Fill(*mesh, 2, {0, 1, 1});
    AddChannel(*mesh, kVertexChannelColor, kDefaultChannelFormats[kVertexChannelColor]);
    // All the bytes differ, so a red and blue swap shows up: vertex 0 has red 10 in byte 0 before
    // the swap and blue 30 there after it.
    const uint8_t set[2][4] = {{10, 20, 30, 40}, {50, 60, 70, 80}};
    for (uint32_t v = 0; v < 2; ++v)
        std::memcpy(At(*mesh, kVertexChannelColor, v), set[v], 4);

    // Swaps the bytes in place and records it in the flag, which later readers need to tell which
    // order the bytes are in.
    mesh->AwakeAfterLoad(0);
    EXPECT_NE(mesh->GetFlags() & kMeshColorsSwizzled, 0u);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(At(*mesh, kVertexChannelColor, 0))[0], 30) << "device order";
    ColorRGBA32 colors[2];
    // Reading undoes the swap for the caller: vertex 1 still gives red 50 and blue 70 although its
    // blue byte now comes first.
    mesh->ReadColors32(colors);
    EXPECT_EQ(colors[1].r, 50);
    EXPECT_EQ(colors[1].b, 70);

    Mesh* read = MakeMesh();
    Read(*read, Write(*mesh));
    EXPECT_EQ(reinterpret_cast<uint8_t*>(At(*read, kVertexChannelColor, 0))[0], 10) << "stored as RGBA";
    EXPECT_EQ(reinterpret_cast<uint8_t*>(At(*mesh, kVertexChannelColor, 0))[0], 30) << "and swapped back after";
    EXPECT_NE(mesh->GetFlags() & kMeshColorsSwizzled, 0u);
}

TEST_F(MeshOperations, SubmeshBoundsCoverTheIndexedVerticesOrAreZero)
{
    Mesh* mesh = MakeMesh();
    Fill(*mesh, 5, {1, 3, 2});
    // Only vertices 1 to 3 are indexed, giving x from 1 to 3: centre 2, extent 1. Covering all
    // five vertices would give the same centre but extent 2, so the extent is what proves the
    // index buffer is used.
    mesh->RecalculateSubMeshBounds(0, false);
    const AABB& box = mesh->GetSubMesh(0).localAABB;
    EXPECT_EQ(box.m_Center.x, 2.0f);
    EXPECT_EQ(box.m_Extent.x, 1.0f);
    EXPECT_EQ(box.m_Center.z, -2.0f);

    // With no indices there is nothing to grow a box from, and the result must be a zero box, not
    // infinite limits. The user is attached after this change, so the one event expected comes
    // from the recalculation, whose second argument is now true.
    SetIndices(*mesh, {}, kPrimitiveTriangles);
    MakeUser(*mesh, "a");
    mesh->RecalculateSubMeshBounds(0, true);
    EXPECT_EQ(mesh->GetSubMesh(0).localAABB.m_Extent.x, 0.0f);
    EXPECT_FALSE(std::isinf(mesh->GetSubMesh(0).localAABB.m_Center.x));
    EXPECT_EQ(meshtest::Heard(), (std::vector<std::string>{"bounds a"}));
}

TEST_F(MeshOperations, ATransformedCopyKeepsUnitNormalsAndTangents)
{
    Mesh* source = MakeMesh();
    Fill(*source, 2, {0, 1, 1});
    AddChannel(*source, kVertexChannelNormal, kDefaultChannelFormats[kVertexChannelNormal]);
    AddChannel(*source, kVertexChannelTangent, kDefaultChannelFormats[kVertexChannelTangent]);
    AddChannel(*source, kVertexChannelTexCoord0, kDefaultChannelFormats[kVertexChannelTexCoord0]);
    // The normal has length 1 (0.36 + 0.64), and the tangent's w of -1 is a handedness sign that
    // has to pass through the matrix untouched.
    const float normal[3] = {0.0f, 0.6f, 0.8f}, tangent[4] = {1.0f, 0.0f, 0.0f, -1.0f};
    std::memcpy(At(*source, kVertexChannelNormal, 1), normal, 12);
    std::memcpy(At(*source, kVertexChannelTangent, 1), tangent, 16);
    At(*source, kVertexChannelTexCoord0, 1)[0] = 0.5f;

    // Scale by 2, then move x by 10: vertex 1 goes from x = 1 to 2 + 10 = 12 and from y = 0.5 to
    // 1. The scale alone would make the normal 2 long, so the copy has to normalise it again.
    Matrix4x4f scale;
    scale.SetIdentity();
    scale.Get(0, 0) = scale.Get(1, 1) = scale.Get(2, 2) = 2.0f;
    scale.Get(0, 3) = 10.0f;
    Mesh* copy = MakeMesh();
    MakeUser(*copy, "a");
    copy->CopyTransformed(*source, scale);
    EXPECT_EQ(At(*copy, kVertexChannelPosition, 1)[0], 12.0f);
    EXPECT_EQ(At(*copy, kVertexChannelPosition, 1)[1], 1.0f);
    EXPECT_NEAR(At(*copy, kVertexChannelNormal, 1)[1], 0.6f, 1e-6);
    EXPECT_NEAR(At(*copy, kVertexChannelNormal, 1)[2], 0.8f, 1e-6);
    EXPECT_NEAR(At(*copy, kVertexChannelTangent, 1)[0], 1.0f, 1e-6);
    EXPECT_EQ(At(*copy, kVertexChannelTangent, 1)[3], -1.0f);
    // Vertex 0's normal was never written; dividing it by its zero length would give NaN.
    EXPECT_EQ(At(*copy, kVertexChannelNormal, 0)[0], 0.0f) << "a zero normal stays zero";
    EXPECT_EQ(At(*copy, kVertexChannelTexCoord0, 1)[0], 0.5f);
    EXPECT_EQ(copy->GetSharedMeshData().GetIndexCount(), 3u);
    EXPECT_EQ(meshtest::Heard(), (std::vector<std::string>{"modify a"}));
}

TEST_F(MeshOperations, BoneIndicesAreValidatedAgainstTheBoneCount)
{
    Mesh* mesh = MakeMesh();
    Fill(*mesh, 2, {0, 1, 1});
    SharedMeshData& data = mesh->GetSharedMeshData();
    data.m_Skin.resize_initialized(2);
    // The highest index is now 5, so 4 bones are too few and 6 are enough. No weight is set for
    // this influence, yet its index still counts.
    data.m_Skin[1].boneIndex[2] = 5;
    data.m_BindPose.resize_initialized(4);
    EXPECT_FALSE(mesh->ValidateBoneIndices(4));
    EXPECT_TRUE(mesh->ValidateBoneIndices(6));
    {
        LogCapture logs;
        // Four bind poses cannot serve index 5, so the result is empty and one message is logged.
        EXPECT_TRUE(mesh->GetBoneBounds().empty());
        EXPECT_EQ(logs.Count("Bone influences index is not within the number of bones."), 1);
    }
    data.m_BindPose.resize_initialized(6);
    // This succeeds with no ClearDerivedData in between, so the earlier empty result must not be
    // kept as the answer.
    EXPECT_EQ(mesh->GetBoneBounds().size(), 6u);

    data.m_Skin[0].boneIndex[0] = -1;
    // The highest bone index is cached, so a direct edit of m_Skin is followed by a clear. A
    // negative index then fails for any bone count, and the cache holds -2.
    mesh->ClearDerivedData();
    EXPECT_FALSE(mesh->ValidateBoneIndices(100));
    EXPECT_EQ(mesh->GetCachedMaxBoneIndex(), -2);

    Mesh* unskinned = MakeMesh();
    // A mesh without a skin is treated as if it used bone 0: no bones fails, one bone passes.
    EXPECT_FALSE(unskinned->ValidateBoneIndices(0));
    EXPECT_TRUE(unskinned->ValidateBoneIndices(1));
}

TEST_F(MeshOperations, SkinFormsAndTheirDeviceBuffers)
{
    Mesh* mesh = MakeMesh();
    Fill(*mesh, 2, {0, 1, 1});
    EXPECT_EQ(mesh->GetSkin(4), nullptr);
    SharedMeshData& data = mesh->GetSharedMeshData();
    data.m_Skin.resize_initialized(2);
    data.m_Skin[0] = {{0.5f, 0.3f, 0.2f, 0.0f}, {3, 1, 2, 0}};
    // The two-bone form keeps the first two influences and rescales them to sum to 1: 0.5 / 0.8 =
    // 0.625 and 0.3 / 0.8 = 0.375. The one-bone form is just the index, here 3, and there is no
    // three-bone form.
    const BoneWeights2* two = static_cast<const BoneWeights2*>(mesh->GetSkin(2));
    ASSERT_NE(two, nullptr);
    EXPECT_FLOAT_EQ(two[0].weight[0], 0.625f);
    EXPECT_FLOAT_EQ(two[0].weight[1], 0.375f);
    EXPECT_EQ(two[0].boneIndex[1], 1);
    EXPECT_EQ(static_cast<const int32_t*>(mesh->GetSkin(1))[0], 3);
    EXPECT_EQ(mesh->GetSkin(3), nullptr);

    EXPECT_EQ(mesh->GetSkinDeviceBuffer(4), nullptr) << "no device buffers yet";
    mesh->UploadMeshData();
    // Drops the calls made by the upload, so the log below holds skin buffers only.
    device.log.clear();
    GfxBuffer* four = mesh->GetSkinDeviceBuffer(4);
    ASSERT_NE(four, nullptr);
    // The second request returns the same buffer, so three requests make two buffers: 2 vertices
    // of four floats and four ints are 64 bytes, and 2 single indices are 8.
    EXPECT_EQ(mesh->GetSkinDeviceBuffer(4), four);
    EXPECT_EQ(mesh->GetSkinDeviceBuffer(1)->desc.size, 8);
    EXPECT_EQ(Calls("CreateBuffer"),
              (std::vector<std::string>{"CreateBuffer(size=64, target=1)", "CreateBuffer(size=8, target=1)"}));
    device.log.clear();
    // Deletes both skin buffers, so the pointer in four must not be used after this.
    mesh->ClearDerivedData();
    EXPECT_EQ(Calls("DeleteBuffer").size(), 2u);
}

TEST_F(MeshOperations, BoneBoundsFollowWeightsAndBlendShapeDeltas)
{
    Mesh* mesh = MakeMesh();
    Fill(*mesh, 3, {0, 1, 2});
    SharedMeshData& data = mesh->GetSharedMeshData();
    data.m_BindPose.resize_initialized(3);
    data.m_BindPose[1].Get(1, 3) = 5.0f; // bone 1's space is moved up by 5
    data.m_Skin.resize_initialized(3);
    data.m_Skin[0] = {{1.0f, 0.0f, 0.0f, 0.0f}, {0, 0, 0, 0}};
    data.m_Skin[1] = {{0.5f, 0.5f, 0.0f, 0.0f}, {0, 1, 0, 0}};
    data.m_Skin[2] = {{0.0f, 0.0f, 0.0f, 0.0f}, {1, 0, 0, 0}}; // no weight: no box

    const dynamic_array<MinMaxAABB>& boxes = mesh->GetBoneBounds();
    ASSERT_EQ(boxes.size(), 3u);
    // Bone 0 has vertices 0 and 1, bone 1 only vertex 1, at y = 0.5 + 5 = 5.5 in its own space. If
    // vertex 2's zero weights counted, both boxes would reach x = 2.
    EXPECT_EQ(boxes[0].m_Min.x, 0.0f);
    EXPECT_EQ(boxes[0].m_Max.x, 1.0f);
    EXPECT_EQ(boxes[1].m_Min.x, 1.0f);
    EXPECT_EQ(boxes[1].m_Max.x, 1.0f);
    EXPECT_EQ(boxes[1].m_Min.y, 5.5f);
    EXPECT_FALSE(boxes[2].IsValid()) << "a bone no vertex uses keeps an empty box";

    const Vector3f deltas[3] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 0, 0)};
    ASSERT_EQ(mesh->GetWriteBlendShapeData().AddFrame("wide", 100, deltas, nullptr, nullptr, 3), nullptr);
    // The boxes are cached, so the new frame is only seen once the data is marked dirty.
    mesh->MarkDataDirty(true, false);
    const dynamic_array<MinMaxAABB>& shaped = mesh->GetBoneBounds();
    // Vertex 1 moves from x = 1 to 2 and the box holds both ends, so the minimum stays 1. Its
    // weight of 0.5 does not halve the delta, and bone 0 widens too because it shares the vertex.
    EXPECT_EQ(shaped[1].m_Max.x, 2.0f) << "widened by the delta";
    EXPECT_EQ(shaped[1].m_Min.x, 1.0f);
    EXPECT_EQ(shaped[0].m_Max.x, 2.0f);
}
} // namespace
