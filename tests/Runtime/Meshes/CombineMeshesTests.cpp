// Combining meshes: positions and winding under transforms, the output
// channels and their fill values, lightmap scale-offsets, normal matrix
// rules, skin, the per-instance refusals and the vertex limit, and the
// static-batching steps.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Meshes/CombineMeshes.h"
#include "tests/Runtime/Meshes/MeshTestSupport.h"
#include "tests/Support/LogCapture.h"

namespace
{
// Helpers for the tests below: a quad whose corners and indices are known, instances to place it,
// and readers that copy results into std::vector so they can be compared directly.
class Combine : public meshtest::MeshFixture
{
protected:
    // A unit quad in the xy plane: two triangles over four corners.
    Mesh* Quad(const char* name = "Quad")
    {
        Mesh* mesh = MakeMesh(name);
        const Vector3f corners[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 0), Vector3f(0, 1, 0)};
        mesh->SetVertices(corners, 4);
        const int32_t indices[6] = {0, 1, 2, 0, 2, 3};
        mesh->SetIndicesForSubMesh(indices, 6, -1, kPrimitiveTriangles, true);
        return mesh;
    }
    // The default transform is the identity; fields not set here, such as the submesh index and
    // vertex offset, keep their defaults until a test changes them.
    static CombineInstance Instance(Mesh* mesh, const Matrix4x4f& transform = Matrix4x4f())
    {
        CombineInstance instance;
        instance.mesh = mesh;
        instance.transform = transform;
        return instance;
    }
    // Only the diagonal is written; the rest stays as the identity that a default matrix holds.
    static Matrix4x4f Scale(float x, float y, float z)
    {
        Matrix4x4f m;
        m.Get(0, 0) = x;
        m.Get(1, 1) = y;
        m.Get(2, 2) = z;
        return m;
    }
    static std::vector<int32_t> Indices(const Mesh& mesh, int32_t submesh)
    {
        dynamic_array<int32_t> out(kMemTempAlloc);
        mesh.GetIndices(out, submesh);
        return std::vector<int32_t>(out.begin(), out.end());
    }
    // The values are written through a raw pointer, so T must have exactly the layout that format
    // and dimension describe, for example Vector3f for three floats.
    template<class T>
    static std::vector<T> Channel(const Mesh& mesh, uint32_t channel, int32_t format, int32_t dimension)
    {
        std::vector<T> values(mesh.GetVertexCount());
        mesh.GetArrayFromChannel(int32_t(channel), format, dimension, values.data());
        return values;
    }
};

TEST_F(Combine, MirroredInstancesReverseTheirIndices)
{
    Mesh* quad = Quad();
    Matrix4x4f mirrored = Scale(-1, 1, 1);
    // Element (0, 3) is the x translation. Together with the scale of -1, x becomes 5 - x, which
    // puts the quad's 0 .. 1 at 5 .. 4.
    mirrored.Get(0, 3) = 5.0f;
    const CombineInstance instances[2] = {Instance(quad), Instance(quad, mirrored)};
    Mesh* target = MakeMesh("Combined");
    ASSERT_TRUE(CombineMeshes(instances, 2, *target, true, true));
    EXPECT_EQ(target->GetVertexCount(), 8u);
    EXPECT_EQ(target->GetSubMeshCount(), 1u);
    // The second quad's indices move up by the 4 vertices before it, giving 4 5 6 4 6 7. Its
    // transform mirrors, so this list is written back to front as 7 6 4 6 5 4, which turns both
    // triangles round and keeps them facing as before.
    EXPECT_EQ(Indices(*target, 0), std::vector<int32_t>({0, 1, 2, 0, 2, 3, 7, 6, 4, 6, 5, 4}));
    EXPECT_STREQ(target->GetName(), "Combined");
    // x spans 0 .. 5 (the mirrored quad lies at 4 .. 5).
    EXPECT_FLOAT_EQ(target->GetBounds().m_Center.x, 2.5f);
    EXPECT_FLOAT_EQ(target->GetBounds().m_Extent.x, 2.5f);

    // Without merging each instance is one submesh.
    ASSERT_TRUE(CombineMeshes(instances, 2, *target, false, false));
    EXPECT_EQ(target->GetSubMeshCount(), 2u);
    EXPECT_EQ(Indices(*target, 1), std::vector<int32_t>({7, 6, 4, 6, 5, 4}))
        << "the winding follows the transform even when it is not applied";
    // The last argument is false, so both quads stay at 0 .. 1 and the extent, half the width, is
    // 0.5.
    EXPECT_FLOAT_EQ(target->GetBounds().m_Extent.x, 0.5f);
}

// Each quad has channels the other lacks: "Plain" brings uv, "Rich" colours and normals. A channel
// that one instance has appears in the target for all 8 vertices, with 0 .. 3 from "Plain" and 4
// .. 7 from "Rich".
TEST_F(Combine, MissingChannelsGetTheirFillValues)
{
    Mesh* plain = Quad("Plain");
    Mesh* rich = Quad("Rich");
    const ColorRGBA32 colors[4] = {{1, 2, 3, 4}, {1, 2, 3, 4}, {1, 2, 3, 4}, {1, 2, 3, 4}};
    const Vector3f normals[4] = {Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 0, 1)};
    rich->SetColors32(colors, 4);
    rich->SetNormals(normals, 4);
    const float uvs[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    plain->SetUV(0, uvs, 2, 4);
    CombineInstance instances[2] = {Instance(plain), Instance(rich)};
    instances[0].lightmapScaleOffset = Vector4f(0.5f, 0.5f, 0.5f, 0.0f);
    Mesh* target = MakeMesh("Combined");
    ASSERT_TRUE(CombineMeshes(instances, 2, *target, true, true));

    const auto outColors = Channel<ColorRGBA32>(*target, kVertexChannelColor, kVertexFormatColor, 4);
    EXPECT_EQ(outColors[0].r, 255) << "no colours read white";
    EXPECT_EQ(outColors[0].a, 255);
    EXPECT_EQ(outColors[5].b, 3);
    const auto outNormals = Channel<Vector3f>(*target, kVertexChannelNormal, kVertexFormatFloat, 3);
    EXPECT_EQ(outNormals[1].y, 1.0f) << "no normals read (0, 1, 0)";
    EXPECT_EQ(outNormals[6].z, 1.0f);
    // The lightmap scale-offset makes uv2 from uv; the quad without uv gets zeros.
    const auto uv2 = Channel<Vector2f>(*target, kVertexChannelTexCoord1, kVertexFormatFloat, 2);
    // The first two numbers scale and the last two offset. Corner 2 has uv (1, 1), which becomes
    // (1 * 0.5 + 0.5, 1 * 0.5 + 0) = (1, 0.5); corner 0 has uv (0, 0) and lands on x = 0.5.
    EXPECT_FLOAT_EQ(uv2[2].x, 1.0f);
    EXPECT_FLOAT_EQ(uv2[2].y, 0.5f);
    EXPECT_FLOAT_EQ(uv2[0].x, 0.5f);
    EXPECT_FLOAT_EQ(uv2[5].x, 0.0f);
}

struct NormalCase
{
    const char* name;
    Vector3f scale;
    // Several cases use a normal of length 2, so that a result of length 1 reveals a
    // renormalisation.
    Vector3f normal;
    Vector3f expected;
};

TEST_F(Combine, NormalsTurnByTheScaleKind)
{
    // The inverse transpose of scale (1, 2, 1) is (1, 0.5, 1). It takes the normal (1, 1, 0) to
    // (1, 0.5, 0), and dividing by that vector's length, sqrt(5) / 2, gives (2s, s, 0).
    // Multiplying by the scale itself would tilt the normal the other way, to (s, 2s, 0).
    const float s = 1.0f / std::sqrt(5.0f);
    const NormalCase cases[] = {
        {"no scale keeps the normal as given", Vector3f(1, 1, 1), Vector3f(0, 2, 0), Vector3f(0, 2, 0)},
        {"uniform scale is divided out, not renormalised", Vector3f(2, 2, 2), Vector3f(0, 2, 0), Vector3f(0, 2, 0)},
        {"non-uniform scale renormalises", Vector3f(1, 2, 1), Vector3f(0, 2, 0), Vector3f(0, 1, 0)},
        {"non-uniform scale tilts by the inverse transpose", Vector3f(1, 2, 1), Vector3f(1, 1, 0),
         Vector3f(2 * s, s, 0)},
    };
    for (const NormalCase& c : cases)
    {
        Mesh* quad = Quad();
        const Vector3f normals[4] = {c.normal, c.normal, c.normal, c.normal};
        quad->SetNormals(normals, 4);
        const CombineInstance instance = Instance(quad, Scale(c.scale.x, c.scale.y, c.scale.z));
        Mesh* target = MakeMesh("Combined");
        ASSERT_TRUE(CombineMeshes(&instance, 1, *target, true, true)) << c.name;
        // The four corners share one normal, so reading the first is enough.
        const Vector3f got = Channel<Vector3f>(*target, kVertexChannelNormal, kVertexFormatFloat, 3)[0];
        EXPECT_NEAR(got.x, c.expected.x, 1e-5) << c.name;
        EXPECT_NEAR(got.y, c.expected.y, 1e-5) << c.name;
        EXPECT_NEAR(got.z, c.expected.z, 1e-5) << c.name;
    }
}

TEST_F(Combine, BoneIndicesShiftByTheBindPosesBefore)
{
    Mesh* first = Quad("First");
    Mesh* second = Quad("Second");
    BoneWeights4 weights[4];
    for (BoneWeights4& w : weights)
    {
        w.weight[0] = 1.0f;
        w.boneIndex[0] = 1;
    }
    first->SetBoneWeights(weights, 4);
    second->SetBoneWeights(weights, 4);
    Matrix4x4f poses[3];
    // The marked pose is the last of the second mesh's three, so it can be recognised after the
    // two lists are joined.
    poses[2].Get(0, 3) = 7.0f;
    first->SetBindposes(poses, 2);
    second->SetBindposes(poses, 3);
    const CombineInstance instances[2] = {Instance(first), Instance(second)};
    Mesh* target = MakeMesh("Combined");
    ASSERT_TRUE(CombineMeshes(instances, 2, *target, true, true));
    const SharedMeshData& data = target->GetSharedMeshData();
    ASSERT_EQ(data.m_Skin.size(), 8u);
    EXPECT_EQ(data.m_Skin[3].boneIndex[0], 1);
    // Vertex 4 is the first of the second mesh. Its bone 1 moves up by the first mesh's 2 bind
    // poses to 3, and the marked pose moves from 2 to 4 in the same way.
    EXPECT_EQ(data.m_Skin[4].boneIndex[0], 3);
    ASSERT_EQ(data.m_BindPose.size(), 5u);
    EXPECT_EQ(data.m_BindPose[4].Get(0, 3), 7.0f);
    // Neither mesh was given bone name hashes here, yet the combined list has one entry for each
    // of the 2 + 3 bind poses.
    EXPECT_EQ(target->GetBoneNameHashes().size(), 5u);
}

TEST_F(Combine, RefusalsLeaveTheTargetUnchanged)
{
    LogCapture log;
    Mesh* quad = Quad();
    Mesh* target = Quad("Target");

    // The target is itself an input here, so writing it would overwrite vertices still to be read.
    const CombineInstance withTarget[2] = {Instance(quad), Instance(target)};
    EXPECT_FALSE(CombineMeshes(withTarget, 2, *target, true, true));
    EXPECT_EQ(log.Count("Cannot combine into a mesh that is also in the CombineInstances input: Target"), 1);
    EXPECT_EQ(target->GetVertexCount(), 4u);

    // More than 65535 combined vertices would wrap the 16-bit indices.
    Mesh* big = MakeMesh("Big");
    // 40000 vertices fit 16-bit indices on their own; the limit is exceeded only by the sum of the
    // two instances.
    std::vector<Vector3f> positions(40000, Vector3f(0, 0, 0));
    big->SetVertices(positions.data(), 40000);
    const CombineInstance tooMany[2] = {Instance(big), Instance(big)};
    EXPECT_FALSE(CombineMeshes(tooMany, 2, *target, true, true));
    EXPECT_EQ(log.Count("the result would have 80000 vertices, more than 65535"), 1);
    EXPECT_EQ(target->GetVertexCount(), 4u);

    target->SetIsReadable(false);
    // A count of 1 passes the quad alone, so the refusal can come only from the target not being
    // readable.
    EXPECT_FALSE(CombineMeshes(withTarget, 1, *target, true, true));
    EXPECT_EQ(log.Count("Cannot combine into mesh that does not allow access: Target"), 1);
    target->SetIsReadable(true);

    // Per-instance problems are warnings that skip the instance.
    CombineInstance mixed[3] = {Instance(quad), Instance(nullptr), Instance(quad)};
    // The quad has a single submesh, so index 4 does not exist. Instances 1 and 2 are both
    // skipped, the call still succeeds, and instance 0 supplies the 4 vertices.
    mixed[2].subMeshIndex = 4;
    EXPECT_TRUE(CombineMeshes(mixed, 3, *target, true, true));
    EXPECT_EQ(log.Count("Combine mesh instance 1 is null."), 1);
    EXPECT_EQ(log.Count("Submesh index 4 is invalid for mesh Quad."), 1);
    EXPECT_EQ(target->GetVertexCount(), 4u);
}

TEST_F(Combine, StaticBatchingStepsUseVertexOffsets)
{
    Mesh* quad = Quad();
    CombineInstance instances[3] = {Instance(quad), Instance(nullptr), Instance(quad)};
    Mesh* combined = StaticBatching::CombineVertices(instances, 3, "Batch");
    ASSERT_NE(combined, nullptr);
    EXPECT_EQ(combined->GetVertexCount(), 8u) << "instances without a mesh contribute nothing";
    EXPECT_STREQ(combined->GetName(), "Batch");
    // The caller fills in the offset between the two steps: instance 0 contributed 4 vertices and
    // the null one none, so instance 2 starts at 4. CombineIndices relies on it to place the
    // submesh.
    instances[2].vertexOffset = 4;
    StaticBatching::CombineIndices(instances, 3, *combined);
    // The null instance keeps its slot, so submesh numbers still match instance numbers.
    ASSERT_EQ(combined->GetSubMeshCount(), 3u);
    EXPECT_EQ(combined->GetSubMesh(1).indexCount, 0u) << "the missing mesh's submesh is empty";
    EXPECT_EQ(combined->GetSubMesh(2).firstVertex, 4u);
    EXPECT_FALSE(combined->IsReadable());
    EXPECT_TRUE(combined->GetKeepIndices());
    // Two submeshes of 6 indices at 2 bytes each make 24 bytes.
    EXPECT_EQ(combined->GetSharedMeshData().m_IndexBuffer.size(), 24u) << "the indices are kept";
    // StaticBatching created this mesh rather than the fixture's MakeMesh, so the test destroys it
    // itself.
    DestroyAndFreeObject(combined);
}
} // namespace
