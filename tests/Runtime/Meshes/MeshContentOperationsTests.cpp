// The mesh content operations scripts reach: vertex limits and resizing,
// channel set and get with their conversions, indices per submesh with
// their refusals, triangles of every topology, submesh counts, bone
// weights, clearing and the recalculations.

#include <gtest/gtest.h>

#include <vector>

#include "tests/Runtime/Meshes/MeshTestSupport.h"
#include "tests/Support/LogCapture.h"

namespace
{
using meshtest::Heard;
using meshtest::MeshFixture;

// Adds short helpers on top of the shared fixture. The getters copy into std::vector so that whole
// index lists can be compared in one expectation.
class MeshContent : public MeshFixture
{
protected:
    // x equals the vertex number, which makes bounds easy to predict: n vertices span 0 to n - 1
    // on x. y cycles through 0, 1 and 2.
    static std::vector<Vector3f> Positions(uint32_t count)
    {
        std::vector<Vector3f> positions;
        for (uint32_t v = 0; v < count; ++v)
            positions.push_back(Vector3f(float(v), float(v % 3), 0.0f));
        return positions;
    }
    // Returns corners after conversion to a plain triangle list, whereas Indices below returns the
    // stored indices whatever the topology.
    static std::vector<int32_t> Triangles(const Mesh& mesh, int32_t submesh)
    {
        dynamic_array<int32_t> out(kMemTempAlloc);
        mesh.GetTrianglesForSubMesh(out, submesh);
        return std::vector<int32_t>(out.begin(), out.end());
    }
    static std::vector<int32_t> Indices(const Mesh& mesh, int32_t submesh)
    {
        dynamic_array<int32_t> out(kMemTempAlloc);
        mesh.GetIndices(out, submesh);
        return std::vector<int32_t>(out.begin(), out.end());
    }
    // A mesh of `vertices` positions and one triangle submesh.
    Mesh* Build(uint32_t vertices, const std::vector<int32_t>& indices)
    {
        // Vertices go in before indices because indices are checked against the vertex count.
        // Submesh -1 addresses the whole mesh and leaves a single submesh. EXPECT is used since
        // gtest's ASSERT macros cannot be used in a function that returns a value.
        Mesh* mesh = MakeMesh();
        const std::vector<Vector3f> positions = Positions(vertices);
        EXPECT_TRUE(mesh->SetVertices(positions.data(), vertices));
        EXPECT_TRUE(
            mesh->SetIndicesForSubMesh(indices.data(), uint32_t(indices.size()), -1, kPrimitiveTriangles, true));
        return mesh;
    }
};

TEST_F(MeshContent, VertexCountsUpTo65535PassAndLargerOnesChangeNothing)
{
    LogCapture log;
    Mesh* mesh = MakeMesh();
    const std::vector<Vector3f> positions = Positions(65536);
    // 65535 is the largest count accepted, and it passes without a message.
    EXPECT_TRUE(mesh->SetVertices(positions.data(), 65535));
    EXPECT_EQ(mesh->GetVertexCount(), 65535u);
    EXPECT_EQ(log.Count("Mesh.vertices"), 0);
    // One vertex more is refused before anything changes, so the old vertices and their count
    // remain.
    EXPECT_FALSE(mesh->SetVertices(positions.data(), 65536));
    EXPECT_EQ(log.Count("Mesh.vertices is too large. A mesh may not have more than 65000 vertices."), 1);
    EXPECT_EQ(mesh->GetVertexCount(), 65535u);
    // x runs from 0 to 65534 and the extent is half of that. No RecalculateBounds call is needed
    // after SetVertices.
    EXPECT_EQ(mesh->GetBounds().m_Extent.x, 65534.0f / 2) << "bounds follow a changed vertex count";
}

TEST_F(MeshContent, ShrinkingBelowAnIndexInUseIsRefused)
{
    LogCapture log;
    // The triangle uses index 3, so the mesh needs at least four vertices. Three would leave that
    // index pointing past the end.
    Mesh* mesh = Build(4, {0, 1, 3});
    const std::vector<Vector3f> positions = Positions(4);
    EXPECT_FALSE(mesh->SetVertices(positions.data(), 3));
    EXPECT_EQ(log.Count("Mesh.vertices is too small. The supplied vertex array has less vertices than are referenced "
                        "by the triangles array."),
              1);
    EXPECT_EQ(mesh->GetVertexCount(), 4u);
    // Supplying the same count again is allowed while indices are in use.
    EXPECT_TRUE(mesh->SetVertices(positions.data(), 4));

    Mesh* loose = MakeMesh();
    loose->SetVertices(positions.data(), 4);
    // Removing the submeshes removes the indices too, so no reference is left to block the smaller
    // count.
    loose->SetSubMeshCount(0, false);
    EXPECT_TRUE(loose->SetVertices(positions.data(), 2)) << "a mesh without indices shrinks";
    EXPECT_EQ(loose->GetVertexCount(), 2u);
}

TEST_F(MeshContent, GrownVerticesTakeWhiteColoursAndZeroNormals)
{
    Mesh* mesh = MakeMesh();
    const std::vector<Vector3f> positions = Positions(4);
    // Starts with two vertices so that normals and colours exist before the mesh grows to four.
    mesh->SetVertices(positions.data(), 2);
    const Vector3f normals[2] = {Vector3f(0, 1, 0), Vector3f(0, 1, 0)};
    const ColorRGBA32 colors[2] = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    ASSERT_TRUE(mesh->SetNormals(normals, 2));
    ASSERT_TRUE(mesh->SetColors32(colors, 2));
    // Growing has to fill the other channels for the new vertices 2 and 3 while keeping the data
    // of 0 and 1.
    ASSERT_TRUE(mesh->SetVertices(positions.data(), 4));

    ColorRGBA32 readColors[4];
    mesh->GetArrayFromChannel(kVertexChannelColor, kVertexFormatColor, 4, readColors);
    // An old vertex keeps its colour: green of the second entry is still 6.
    EXPECT_EQ(readColors[1].g, 6);
    for (int v : {2, 3})
        EXPECT_TRUE(readColors[v].r == 255 && readColors[v].g == 255 && readColors[v].b == 255 &&
                    readColors[v].a == 255);
    Vector3f readNormals[4];
    mesh->GetArrayFromChannel(kVertexChannelNormal, kVertexFormatFloat, 3, readNormals);
    EXPECT_EQ(readNormals[0].y, 1.0f);
    EXPECT_EQ(readNormals[3].x, 0.0f);
    EXPECT_EQ(readNormals[3].y, 0.0f);

    // Float colours grow white too.
    Mesh* floats = MakeMesh();
    floats->SetVertices(positions.data(), 1);
    // The half alpha tells the old vertex apart from the new one, whose alpha must be 1.
    const ColorRGBAf red(1.0f, 0.0f, 0.0f, 0.5f);
    floats->SetColors(&red, 1);
    floats->SetVertices(positions.data(), 2);
    ColorRGBAf readFloats[2];
    floats->GetArrayFromChannel(kVertexChannelColor, kVertexFormatFloat, 4, readFloats);
    EXPECT_EQ(readFloats[0].a, 0.5f);
    EXPECT_EQ(readFloats[1].r, 1.0f);
    EXPECT_EQ(readFloats[1].a, 1.0f);
}

TEST_F(MeshContent, ChannelArraysMustMatchTheVertexCount)
{
    LogCapture log;
    Mesh* mesh = Build(3, {0, 1, 2});
    const Vector3f normals[2] = {};
    const float uvs[4] = {};
    const Vector4f tangents[2] = {};
    // Two entries against three vertices. Other channels must match the vertex count; SetVertices
    // is the call that changes it.
    EXPECT_FALSE(mesh->SetNormals(normals, 2));
    // The arguments after the data are the dimension and then the count. Set 1 is reported as uv2,
    // because the names in messages count from one.
    EXPECT_FALSE(mesh->SetUV(1, uvs, 2, 2));
    EXPECT_FALSE(mesh->SetTangents(tangents, 2));
    for (const char* name : {"normals", "uv2", "tangents"})
        EXPECT_EQ(log.Count(std::string("Mesh.") + name +
                            " is out of bounds. The supplied array needs to be the same size as the Mesh.vertices "
                            "array."),
                  1)
            << name;
    // A refused call must not add its channel either, so positions are still the sole channel.
    EXPECT_EQ(mesh->GetVertexData().GetChannelMask(), 1u << kVertexChannelPosition);
    // Out-of-range sets and dimensions are ignored without a message.
    EXPECT_FALSE(mesh->SetUV(4, uvs, 2, 3));
    EXPECT_FALSE(mesh->SetUV(0, uvs, 5, 3));
    EXPECT_EQ(log.Logs().size(), 3u);
}

TEST_F(MeshContent, ColoursConvertBetweenFloatsAndBytes)
{
    // Repeating index 1 gives the three indices a triangle needs while using just two vertices.
    Mesh* mesh = Build(2, {0, 1, 1});
    const ColorRGBAf colors[2] = {ColorRGBAf(1.5f, 0.5f, 0.0f, 1.0f), ColorRGBAf(0.2f, 0.4f, 0.6f, 0.8f)};
    mesh->SetArrayForChannel(kVertexChannelColor, kVertexFormatFloat, 4, colors, 2);
    // The channel keeps the format it was set with; conversion to bytes happens when it is read in
    // another format.
    EXPECT_EQ(mesh->GetVertexData().GetChannel(kVertexChannelColor).format, kVertexFormatFloat);
    ColorRGBA32 bytes[2];
    mesh->GetArrayFromChannel(kVertexChannelColor, kVertexFormatColor, 4, bytes);
    EXPECT_EQ(bytes[0].r, 255) << "clamped";
    // 0.5 x 255 is 127.5, which rounds to 128; cutting off the fraction would give 127. In the
    // same way 0.6 x 255 gives 153.
    EXPECT_EQ(bytes[0].g, 128) << "rounded";
    EXPECT_EQ(bytes[1].b, 153);

    // A device that wants BGRA stores the bytes swapped; reads undo it.
    GetGraphicsCaps().usesSwappedVertexColors = true;
    const ColorRGBA32 set[2] = {{10, 20, 30, 40}, {50, 60, 70, 80}};
    mesh->SetArrayForChannel(kVertexChannelColor, kVertexFormatColor, 4, set, 2);
    EXPECT_NE(mesh->GetFlags() & kMeshColorsSwizzled, 0u);
    // The first stored byte is blue, 30, instead of red, 10. Code that reads the raw channel has
    // to look at the swizzle flag.
    EXPECT_EQ(mesh->GetVertexData().GetChannelDataPointer(kVertexChannelColor, 0).address[0], 30);
    mesh->GetArrayFromChannel(kVertexChannelColor, kVertexFormatColor, 4, bytes);
    EXPECT_EQ(bytes[0].r, 10);
    ColorRGBAf floats[2];
    // Reading as floats must undo the swap as well: red of the second colour is 50 out of 255.
    mesh->GetArrayFromChannel(kVertexChannelColor, kVertexFormatFloat, 4, floats);
    EXPECT_FLOAT_EQ(floats[1].r, 50.0f / 255.0f);
    // A null array with count 0 removes the channel and counts as success. The swizzle flag goes
    // with it; left behind, it would describe bytes that no longer exist.
    EXPECT_TRUE(mesh->SetColors32(nullptr, 0));
    EXPECT_FALSE(mesh->HasChannelForScripts(kVertexChannelColor));
    EXPECT_EQ(mesh->GetFlags() & kMeshColorsSwizzled, 0u);
}

TEST_F(MeshContent, PositionsReadWithTheFourthComponentOne)
{
    Mesh* mesh = Build(2, {0, 1, 1});
    // Two vertices of four floats. Positions have three components, so places 3 and 7 must be
    // filled with 1 even though the buffer starts at zero.
    float wide[8] = {};
    mesh->GetArrayFromChannel(kVertexChannelPosition, kVertexFormatFloat, 4, wide);
    EXPECT_EQ(wide[3], 1.0f);
    EXPECT_EQ(wide[4], 1.0f) << "second vertex x";
    EXPECT_EQ(wide[7], 1.0f);
    // The -1 values show whether anything was written, since a position could well be 0.
    float none[2] = {-1.0f, -1.0f};
    mesh->GetArrayFromChannel(kVertexChannelPosition, kVertexFormatFloat, 1, none);
    EXPECT_EQ(none[0], -1.0f) << "dimension 1 reads nothing";
}

// One refused call with the text it must log. The text may be a part of the message, as the
// whole-mesh case shows with just its two counts.
struct RefusedIndices
{
    const char* name;
    std::vector<int32_t> indices;
    int32_t submesh;
    int32_t topology;
    const char* message;
};

TEST_F(MeshContent, RefusedIndicesLeaveTheMeshAsItWas)
{
    const RefusedIndices cases[] = {
        {"negative index",
         {0, 1, -1},
         0,
         kPrimitiveTriangles,
         "Failed setting triangles. Some indices are referencing out of bounds vertices. IndexCount: 3, VertexCount: "
         "4"},
        {"index past the vertices",
         {0, 1, 4},
         1,
         kPrimitiveTriangles,
         "Failed setting triangles. Some indices are referencing out of bounds vertices. IndexCount: 3, VertexCount: "
         "4"},
        {"not whole triangles",
         {0, 1},
         0,
         kPrimitiveTriangles,
         "Failed setting triangles. The number of supplied triangle indices must be a multiple of 3."},
        {"submesh out of range",
         {0, 1, 2},
         3,
         kPrimitiveTriangles,
         "Failed setting triangles. Submesh index is out of bounds."},
        {"whole mesh with a bad index", {0, 1, 9}, -1, kPrimitiveTriangles, "IndexCount: 3, VertexCount: 4"},
    };
    for (const RefusedIndices& c : cases)
    {
        // A fresh log and mesh per case, so that one refusal cannot affect the message count or
        // the contents seen by the next.
        LogCapture log;
        Mesh* mesh = Build(4, {0, 1, 2});
        // Three submeshes make 1 a valid target and 3 the first number out of range.
        mesh->SetSubMeshCount(3, true);
        // The raw bytes are compared, so a refused call that had already moved or overwritten part
        // of the buffer would show up.
        const std::vector<uint8_t> before(mesh->GetSharedMeshData().m_IndexBuffer.begin(),
                                          mesh->GetSharedMeshData().m_IndexBuffer.end());
        EXPECT_FALSE(
            mesh->SetIndicesForSubMesh(c.indices.data(), uint32_t(c.indices.size()), c.submesh, c.topology, true))
            << c.name;
        EXPECT_EQ(log.Count(c.message), 1) << c.name;
        // This matters most for the whole-mesh case: a successful call with submesh -1 would have
        // cut the count to one.
        EXPECT_EQ(mesh->GetSubMeshCount(), 3u) << c.name;
        EXPECT_EQ(std::vector<uint8_t>(mesh->GetSharedMeshData().m_IndexBuffer.begin(),
                                       mesh->GetSharedMeshData().m_IndexBuffer.end()),
                  before)
            << c.name;
    }
    LogCapture log;
    Mesh* mesh = Build(4, {0, 1, 2});
    // A count of 3 with no data behind it. This goes through a different entry, SetIndices, which
    // logs its own wording.
    EXPECT_FALSE(mesh->SetIndices(nullptr, 3, 0, kPrimitiveTriangles, 0));
    EXPECT_EQ(log.Count("failed setting triangles. triangles is NULL"), 1);
}

TEST_F(MeshContent, SubmeshIndexRangesMoveTogether)
{
    Mesh* mesh = Build(6, {0, 1, 2});
    mesh->SetSubMeshCount(3, true);
    const int32_t second[] = {3, 4, 5};
    const int32_t third[] = {5, 4, 3, 2, 1, 0};
    ASSERT_TRUE(mesh->SetIndicesForSubMesh(second, 3, 1, kPrimitiveTriangles, true));
    ASSERT_TRUE(mesh->SetIndicesForSubMesh(third, 6, 2, kPrimitiveTriangles, true));
    const int32_t first[] = {0, 1, 2, 2, 1, 0, 1, 2, 0};
    // Submesh 0 grows from three to nine indices after the others are filled, so their bytes have
    // to move up without changing.
    ASSERT_TRUE(mesh->SetIndicesForSubMesh(first, 9, 0, kPrimitiveTriangles, true));
    EXPECT_EQ(Indices(*mesh, 1), std::vector<int32_t>({3, 4, 5}));
    EXPECT_EQ(Indices(*mesh, 2), std::vector<int32_t>({5, 4, 3, 2, 1, 0}));
    // Indices take two bytes here: nine of them end at byte 18, three more end at 24, and the last
    // six bring the buffer to 36.
    EXPECT_EQ(mesh->GetSubMesh(1).firstByte, 18u);
    EXPECT_EQ(mesh->GetSubMesh(2).firstByte, 24u);
    // The range follows from the lowest and highest index used, 3 and 5. Vertices 3 to 5 have x
    // from 3 to 5, which puts the centre of the local box at 4.
    EXPECT_EQ(mesh->GetSubMesh(1).firstVertex, 3u);
    EXPECT_EQ(mesh->GetSubMesh(1).vertexCount, 3u);
    EXPECT_EQ(mesh->GetSubMesh(1).localAABB.m_Center.x, 4.0f);
    EXPECT_EQ(mesh->GetSharedMeshData().m_IndexBuffer.size(), 36u);

    // The whole-mesh entry leaves exactly one submesh.
    ASSERT_TRUE(mesh->SetIndicesForSubMesh(second, 3, -1, kPrimitiveTriangles, true));
    EXPECT_EQ(mesh->GetSubMeshCount(), 1u);
    EXPECT_EQ(Indices(*mesh, 0), std::vector<int32_t>({3, 4, 5}));
    EXPECT_EQ(mesh->GetSharedMeshData().m_IndexBuffer.size(), 6u);
    // Cutting the count cuts the bytes; growing appends empty submeshes.
    mesh->SetSubMeshCount(2, false);
    // The new submesh starts where the buffer ends, so filling it later appends after submesh 0.
    EXPECT_EQ(mesh->GetSubMesh(1).firstByte, 6u);
    EXPECT_EQ(mesh->GetSubMesh(1).indexCount, 0u);
}

TEST_F(MeshContent, TrianglesOfEveryTopology)
{
    LogCapture log;
    Mesh* mesh = Build(6, {0, 1, 2});
    // Submesh 0 keeps its triangle; 1 becomes quads, 2 lines and 3 a strip.
    mesh->SetSubMeshCount(4, false);
    const int32_t quad[] = {0, 1, 2, 3};
    const int32_t lines[] = {0, 1, 2, 3, 4};
    const int32_t strip[] = {0, 1, 2, 3};
    ASSERT_TRUE(mesh->SetIndicesForSubMesh(quad, 4, 1, kPrimitiveQuads, true));
    ASSERT_TRUE(mesh->SetIndicesForSubMesh(lines, 5, 2, kPrimitiveLines, true)) << "lines need no multiple of 3";
    ASSERT_TRUE(mesh->SetIndicesForSubMesh(strip, 4, 3, kPrimitiveTriangleStrip, true));
    // A quad a, b, c, d splits into a, b, c and a, c, d, keeping its direction.
    EXPECT_EQ(Triangles(*mesh, 1), std::vector<int32_t>({0, 1, 2, 0, 2, 3}));
    // The second strip triangle has its first two corners swapped, 2, 1, 3, so that it faces the
    // same way as the first.
    EXPECT_EQ(Triangles(*mesh, 3), std::vector<int32_t>({0, 1, 2, 2, 1, 3}));
    // Lines have no triangles to give: the result is empty and one message is logged.
    EXPECT_TRUE(Triangles(*mesh, 2).empty());
    EXPECT_EQ(log.Count("Failed getting triangles. Submesh topology is lines or points."), 1);
    EXPECT_EQ(Indices(*mesh, 2), std::vector<int32_t>({0, 1, 2, 3, 4})) << "raw indices of any topology";

    dynamic_array<int32_t> all(kMemTempAlloc);
    mesh->GetTriangles(all);
    // Three from the triangle, six from the quad and six from the strip.
    EXPECT_EQ(all.size(), 15u) << "the line submesh contributes nothing";
    EXPECT_EQ(log.Count("Submesh topology is lines or points."), 2);

    // Submesh 4 is one past the last, and -1, which means the whole mesh when setting, is out of
    // range when reading.
    Triangles(*mesh, 4);
    Indices(*mesh, -1);
    EXPECT_EQ(log.Count("Failed getting triangles. Submesh index is out of bounds."), 1);
    EXPECT_EQ(log.Count("Failed getting indices. Submesh index is out of bounds."), 1);

    // Triangle number t needs 3 (t + 1) indices.
    uint32_t corners[3] = {};
    // Triangles are numbered across submeshes, skipping the lines: 0 is the plain triangle, 1 and
    // 2 the quad, 3 and 4 the strip. Number 4 is therefore 2, 1, 3.
    EXPECT_TRUE(mesh->GetTriangle(4, corners));
    EXPECT_EQ(corners[2], 3u);
    EXPECT_FALSE(mesh->GetTriangle(5, corners));
}

TEST_F(MeshContent, BoundsIncludeBlendShapeTargets)
{
    Mesh* mesh = MakeMesh();
    const Vector3f origin(0.0f, 0.0f, 0.0f);
    mesh->SetVertices(&origin, 1);
    BlendShapeVertex delta;
    // Relative to the single vertex at the origin, this puts the shape's target at y = 2. The
    // bounds then span 0 to 2, giving both centre and extent 1.
    delta.vertex = Vector3f(0.0f, 2.0f, 0.0f);
    mesh->GetWriteBlendShapeData().vertices.push_back(delta);
    // Drops whatever was recorded during set-up, so that the check at the end sees exactly one
    // notice, from the recalculation.
    Heard().clear();
    MakeUser(*mesh, "a");
    mesh->RecalculateBounds();
    EXPECT_EQ(mesh->GetBounds().m_Extent.y, 1.0f);
    EXPECT_EQ(mesh->GetBounds().m_Center.y, 1.0f);
    EXPECT_EQ(Heard(), std::vector<std::string>({"bounds a"}));
}

TEST_F(MeshContent, RecalculatedNormalsAndTangents)
{
    Mesh* mesh = MakeMesh();
    const Vector3f positions[3] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)};
    mesh->SetVertices(positions, 3);
    const int32_t triangle[] = {0, 1, 2};
    mesh->SetIndicesForSubMesh(triangle, 3, -1, kPrimitiveTriangles, true);
    mesh->RecalculateNormals();
    Vector3f normals[3];
    mesh->GetArrayFromChannel(kVertexChannelNormal, kVertexFormatFloat, 3, normals);
    // The edges along x and y, taken in index order, give a normal along +z. The reversed order
    // would give -z.
    EXPECT_FLOAT_EQ(normals[1].z, 1.0f);

    // Without texture coordinates every tangent is (1, 0, 0, 1).
    mesh->RecalculateTangents();
    Vector4f tangents[3];
    mesh->GetArrayFromChannel(kVertexChannelTangent, kVertexFormatFloat, 4, tangents);
    for (const Vector4f& t : tangents)
        EXPECT_TRUE(t.x == 1.0f && t.y == 0.0f && t.z == 0.0f && t.w == 1.0f);
    // u follows x and v follows y, so the tangent, which points along growing u, must be +x.
    const float uvs[6] = {0, 0, 1, 0, 0, 1};
    mesh->SetUV(0, uvs, 2, 3);
    mesh->RecalculateTangents();
    mesh->GetArrayFromChannel(kVertexChannelTangent, kVertexFormatFloat, 4, tangents);
    EXPECT_NEAR(tangents[0].x, 1.0f, 1e-5);
    // Just the size of w is checked here; the test does not fix its sign.
    EXPECT_NEAR(std::abs(tangents[0].w), 1.0f, 1e-5);
}

TEST_F(MeshContent, BoneWeightsClearAndBindPoses)
{
    LogCapture log;
    Mesh* mesh = Build(3, {0, 1, 2});
    BoneWeights4 weights[3];
    // An index that stands out, so the stored skin can be recognised below.
    weights[2].boneIndex[0] = 5;
    EXPECT_FALSE(mesh->SetBoneWeights(weights, 2));
    EXPECT_EQ(log.Count("Mesh.boneWeights is out of bounds. The supplied array needs to be the same size as the "
                        "Mesh.vertices array."),
              1);
    // The refused call leaves no partial skin behind.
    EXPECT_TRUE(mesh->GetSharedMeshData().m_Skin.empty());
    EXPECT_TRUE(mesh->SetBoneWeights(weights, 3));
    EXPECT_EQ(mesh->GetSharedMeshData().m_Skin[2].boneIndex[0], 5);
    const std::vector<Vector3f> positions = Positions(5);
    mesh->SetVertices(positions.data(), 5);
    EXPECT_EQ(mesh->GetSharedMeshData().m_Skin.size(), 5u) << "the skin follows the vertex count";
    // Vertices added by growing have weight 0 and so belong to no bone until weights are set
    // again.
    EXPECT_EQ(mesh->GetSharedMeshData().m_Skin[4].weight[0], 0.0f);
    Matrix4x4f poses[2];
    poses[1].SetIdentity();
    mesh->SetBindposes(poses, 2);
    EXPECT_EQ(mesh->GetSharedMeshData().m_BindPose.size(), 2u);

    // Taken before clearing, for comparison with the layout that is kept.
    const uint32_t channels = mesh->GetVertexData().GetChannelMask();
    // With true, the vertices, submeshes and skin go, while the channel layout and the bind poses
    // stay.
    mesh->Clear(true);
    EXPECT_EQ(mesh->GetVertexCount(), 0u);
    EXPECT_EQ(mesh->GetSubMeshCount(), 0u);
    EXPECT_EQ(mesh->GetVertexData().GetChannelMask(), channels) << "the layout is kept";
    EXPECT_TRUE(mesh->GetSharedMeshData().m_Skin.empty());
    EXPECT_EQ(mesh->GetSharedMeshData().m_BindPose.size(), 2u) << "bind poses stay";
    mesh->SetVertices(positions.data(), 3);
    // With false the layout goes as well, leaving no channels at all.
    mesh->Clear(false);
    EXPECT_EQ(mesh->GetVertexData().GetChannelMask(), 0u);
}
} // namespace
