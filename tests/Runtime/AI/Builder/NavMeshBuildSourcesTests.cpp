/*
 * Checks the steps between a source record and the triangles a navigation build works on. Records
 * are prepared with their mesh data, moved into the space of the data being built and given
 * bounds, then turned into vertices, indices and one area byte per triangle; modifier boxes are
 * only asked whether they contain a point. Most tests hand a PreparedSource from the helpers
 * straight to one step, while the last two start from real meshes. In the area bytes 0 marks a
 * face that is too steep, and a walkable face carries 63 plus its area.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "Runtime/AI/Builder/NavMeshBuildSources.h"
#include "tests/Runtime/AI/AITestSupport.h"
#include "tests/Runtime/Meshes/MeshTestSupport.h"

using namespace orvex;

namespace
{
// Makes a prepared source without going through PrepareSources. No mesh data is attached, and the
// shape is cut to one byte, so only values below 256 arrive unchanged.
PreparedSource Primitive(int32_t shape, const Vector3f& size, const Matrix4x4f& transform = Matrix4x4f(),
                         uint8_t area = 0)
{
    PreparedSource source;
    source.shape = uint8_t(shape);
    source.size = size;
    source.transform = transform;
    source.area = area;
    return source;
}

// Gives a matrix without rotation; a negative scale component mirrors the shape.
Matrix4x4f Scaled(const Vector3f& scale, const Vector3f& position = Vector3f(0.0f, 0.0f, 0.0f))
{
    Matrix4x4f m;
    m.SetTRS(position, Quaternionf::Identity(), scale);
    return m;
}

// The walkable triangles' count and their summed upward (twice) area.
std::pair<int, float> WalkableSurface(const SourceTriangles& tris)
{
    std::pair<int, float> surface(0, 0.0f);
    for (size_t t = 0; t < tris.areas.size(); ++t)
    {
        // Skips faces marked as too steep, so sides and undersides do not count.
        if (tris.areas[t] == 0)
            continue;
        const Vector3f a = tris.vertices[tris.indices[3 * t]], b = tris.vertices[tris.indices[3 * t + 1]],
                       c = tris.vertices[tris.indices[3 * t + 2]];
        surface.first += 1;
        // The y of the cross product is twice the triangle's area as seen from above, and negative
        // when the corners run the other way round.
        surface.second += Cross(b - a, c - a).y;
    }
    return surface;
}
} // namespace

TEST(NavMeshBuildSources, RecordsHaveTheScriptLayout)
{
    // A matrix of sixteen floats fills the first 64 bytes and the three floats of the size reach
    // 76. Moving or adding a member in front of one of these fields shifts its offset.
    EXPECT_EQ(offsetof(NavMeshBuildSource, size), 64u);
    EXPECT_EQ(offsetof(NavMeshBuildSource, shape), 76u);
    EXPECT_EQ(offsetof(NavMeshBuildSource, component), 88u);
    EXPECT_EQ(offsetof(NavMeshBuildMarkup, root), 12u);
}

TEST(NavMeshBuildSources, TheBoxHasItsCornerOrderAndTwelveTriangles)
{
    SourceTriangles tris;
    // The negative x size counts by its absolute value: half extents 1, 2 and 3, moved by 10 along
    // x, span 9 to 11.
    ASSERT_TRUE(RuntimeNavMeshBuilder::GetSourceTriangles(
        Primitive(kNavMeshBuildSourceBox, Vector3f(-2.0f, 4.0f, 6.0f), Scaled(Vector3f(1, 1, 1), Vector3f(10, 0, 0))),
        45.0f, tris));
    // The bits of a corner's index pick the low side: bit 0 for x, bit 1 for y, bit 2 for z.
    // Corner 5 has bits 0 and 2 set, which gives (9, 2, -3).
    const float expected[8][3] = {{11, 2, 3},  {9, 2, 3},  {11, -2, 3},  {9, -2, 3},
                                  {11, 2, -3}, {9, 2, -3}, {11, -2, -3}, {9, -2, -3}};
    ASSERT_EQ(tris.vertices.size(), 8u);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(tris.vertices[i], Vector3f(expected[i][0], expected[i][1], expected[i][2])) << i;
    const std::vector<int32_t> indices(tris.indices.begin(), tris.indices.end());
    EXPECT_EQ(indices, (std::vector<int32_t>{0, 1, 2, 3, 2, 1, 4, 0, 6, 6, 0, 2, 5, 1, 4, 4, 1, 0,
                                             7, 3, 1, 7, 1, 5, 5, 4, 7, 7, 4, 6, 7, 2, 3, 7, 6, 2}));
    // Only the two top triangles face up: (5,1,4) and (4,1,0).
    const std::vector<uint8_t> areas(tris.areas.begin(), tris.areas.end());
    // These are entries 4 and 5 of the index list. Later tests rely on this order and read
    // areas[4] as a top face and areas[0] as a side.
    EXPECT_EQ(areas, (std::vector<uint8_t>{0, 0, 0, 0, 63, 63, 0, 0, 0, 0, 0, 0}));
}

TEST(NavMeshBuildSources, SphereAndCapsuleRingsFollowTheirSizes)
{
    struct Case
    {
        int32_t shape;
        Vector3f size;
        // The widest ring's radius and the highest and lowest y expected among the vertices.
        float radius, top, bottom;
    };
    // A capsule of (1, 4, 3): radius 1.5, half height 2, caps offset 0.5.
    const Case cases[] = {
        {kNavMeshBuildSourceCapsule, Vector3f(1, 4, 3), 1.5f, 2.0f, -2.0f},
        {kNavMeshBuildSourceCapsule, Vector3f(4, 1, 2), 2.0f, 2.0f, -2.0f},
        // Nine steps of pi / 9 put no ring on the equator.
        {kNavMeshBuildSourceSphere, Vector3f(1, -6, 2), 3.0f * std::sin(4.0f * 3.14159265f / 9.0f), 3.0f, -3.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.shape);
        SourceTriangles tris;
        ASSERT_TRUE(RuntimeNavMeshBuilder::GetSourceTriangles(Primitive(c.shape, c.size), 45.0f, tris));
        // Ten rings of 20 vertices each, the first and last of them closing the shape at its ends.
        ASSERT_EQ(tris.vertices.size(), 200u);
        // Nine bands join the ten rings, with 20 quads per band and two triangles, so six indices,
        // per quad.
        EXPECT_EQ(tris.indices.size(), 9u * 20u * 6u);
        float top = -1e9f, bottom = 1e9f, widest = 0.0f;
        for (const Vector3f& v : tris.vertices)
        {
            top = std::fmax(top, v.y);
            bottom = std::fmin(bottom, v.y);
            widest = std::fmax(widest, std::sqrt(v.x * v.x + v.z * v.z));
        }
        EXPECT_NEAR(top, c.top, 1e-5f);
        // In the second case the height 1 is less than the width 4, so the half height is raised
        // to the radius and the ends lie at 2 and -2 instead of 0.5 and -0.5.
        EXPECT_NEAR(bottom, c.bottom, 1e-5f);
        // For the sphere the largest absolute size, 6, gives radius 3. Its widest rings lie at 80
        // and 100 degrees from the pole, so about 2.954 is expected, not 3.
        EXPECT_NEAR(widest, c.radius, 1e-5f);
        // Vertex 1 of every ring sits at azimuth 0 (on +x).
        EXPECT_NEAR(tris.vertices[20 * 4 + 1].z, 0.0f, 1e-6f);
        // Rules out the opposite side of the ring, where z is zero as well.
        EXPECT_GT(tris.vertices[20 * 4 + 1].x, 0.0f);
    }
    // The capsule's cylinder band joins rings 4 and 5 at +-offset.
    SourceTriangles tris;
    RuntimeNavMeshBuilder::GetSourceTriangles(Primitive(kNavMeshBuildSourceCapsule, Vector3f(1, 4, 3)), 45.0f, tris);
    // The offset is the half height less the radius, 2 - 1.5 = 0.5.
    EXPECT_NEAR(tris.vertices[20 * 4].y, 0.5f, 1e-6f);
    EXPECT_NEAR(tris.vertices[20 * 5].y, -0.5f, 1e-6f);
}

TEST(NavMeshBuildSources, AMirroredSourceGivesTheSameWalkableSurface)
{
    SourceTriangles plain, mirrored;
    RuntimeNavMeshBuilder::GetSourceTriangles(
        Primitive(kNavMeshBuildSourceBox, Vector3f(2, 1, 3), Scaled(Vector3f(1, 1, 1))), 45.0f, plain);
    // A scale of -1 along x reverses the direction in which a triangle's corners run, which is
    // what decides whether its normal points up or down.
    RuntimeNavMeshBuilder::GetSourceTriangles(
        Primitive(kNavMeshBuildSourceBox, Vector3f(2, 1, 3), Scaled(Vector3f(-1, 1, 1))), 45.0f, mirrored);
    // The top face, 2 x 3, as two upward triangles (twice the area: 12).
    EXPECT_EQ(WalkableSurface(plain), std::make_pair(2, 12.0f));
    EXPECT_EQ(WalkableSurface(mirrored), std::make_pair(2, 12.0f));
}

TEST(NavMeshBuildSources, AreasMarkSlopesAndTheNotWalkableArea)
{
    struct Case
    {
        uint8_t area;
        float slope;
        uint8_t top;
        uint8_t side;
    };
    // A walkable top becomes 63 + area, so area 4 gives 67. Area 1 is the exception: it yields 255
    // on the top and on the sides alike, whatever their slope.
    const Case cases[] = {{0, 45.0f, 63, 0}, {4, 45.0f, 67, 0}, {1, 45.0f, 255, 255}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(int(c.area));
        SourceTriangles tris;
        RuntimeNavMeshBuilder::GetSourceTriangles(
            Primitive(kNavMeshBuildSourceBox, Vector3f(1, 1, 1), Matrix4x4f(), c.area), c.slope, tris);
        EXPECT_EQ(tris.areas[4], c.top);
        EXPECT_EQ(tris.areas[0], c.side);
    }
    // A slope limit below a tilted face's angle leaves it unwalkable.
    Matrix4x4f tilted;
    // The quaternion holds half the angle: 0.25 radians here make a turn of 0.5.
    tilted.SetTR(Vector3f(0, 0, 0), Quaternionf(0.0f, 0.0f, std::sin(0.25f), std::cos(0.25f))); // 28.6 degrees
    SourceTriangles tris;
    RuntimeNavMeshBuilder::GetSourceTriangles(Primitive(kNavMeshBuildSourceBox, Vector3f(1, 1, 1), tilted), 20.0f,
                                              tris);
    EXPECT_EQ(tris.areas[4], 0);
    RuntimeNavMeshBuilder::GetSourceTriangles(Primitive(kNavMeshBuildSourceBox, Vector3f(1, 1, 1), tilted), 30.0f,
                                              tris);
    // The same face is walkable again once the limit, 30, lies above its 28.6 degrees.
    EXPECT_EQ(tris.areas[4], 63);
}

TEST(NavMeshBuildSources, ModifierBoxesAndUnknownShapesGiveNoTriangles)
{
    SourceTriangles tris;
    EXPECT_FALSE(RuntimeNavMeshBuilder::GetSourceTriangles(Primitive(kNavMeshBuildSourceModifierBox, Vector3f(1, 1, 1)),
                                                           45, tris));
    EXPECT_FALSE(RuntimeNavMeshBuilder::GetSourceTriangles(Primitive(9, Vector3f(1, 1, 1)), 45.0f, tris));
    // The shape is a mesh, but the helper attaches no mesh data to take triangles from.
    EXPECT_FALSE(RuntimeNavMeshBuilder::GetSourceTriangles(Primitive(kNavMeshBuildSourceMesh, Vector3f()), 45, tris));
}

TEST(NavMeshBuildSources, ModifierBoxContainmentFollowsTheOrientedBox)
{
    Matrix4x4f m;
    // A quarter turn about y, scaled 2 along the local x axis, at (5, 0, 0).
    m.SetTRS(Vector3f(5, 0, 0), Quaternionf(0.0f, std::sqrt(0.5f), 0.0f, std::sqrt(0.5f)), Vector3f(2, 1, 1));
    // A size of 2 means a half extent of 1 in local space, before the matrix scales it.
    const PreparedSource box = Primitive(kNavMeshBuildSourceModifierBox, Vector3f(2, 2, 2), m);
    // Local x (half 1, scale 2) now runs along world -z: 2 either side.
    EXPECT_TRUE(RuntimeNavMeshBuilder::ModifierBoxContains(box, Vector3f(5, 0, 1.9f)));
    EXPECT_FALSE(RuntimeNavMeshBuilder::ModifierBoxContains(box, Vector3f(5, 0, 2.1f)));
    // World x is now the unscaled local z, so the box reaches from 4 to 6 there, and from -1 to 1
    // in y.
    EXPECT_TRUE(RuntimeNavMeshBuilder::ModifierBoxContains(box, Vector3f(5.9f, 0.9f, 0)));
    EXPECT_FALSE(RuntimeNavMeshBuilder::ModifierBoxContains(box, Vector3f(6.1f, 0, 0)));
    EXPECT_FALSE(RuntimeNavMeshBuilder::ModifierBoxContains(box, Vector3f(5, 1.1f, 0)));
}

TEST(NavMeshBuildSources, DataSpaceBoundsHoldEveryTransformedCorner)
{
    dynamic_array<PreparedSource> sources(kMemAI);
    Matrix4x4f turned;
    // Turn, uneven scale and mirroring together, so that the bounds cannot be had from two
    // opposite corners alone.
    turned.SetTRS(Vector3f(3, 1, -2), Quaternionf(0.0f, std::sin(0.3f), 0.0f, std::cos(0.3f)), Vector3f(1, 2, -1));
    sources.push_back(Primitive(kNavMeshBuildSourceBox, Vector3f(2, 1, 4), turned));
    sources.push_back(Primitive(kNavMeshBuildSourceCapsule, Vector3f(1, 4, 3), turned));
    sources.push_back(Primitive(7, Vector3f(1, 1, 1)));
    const Vector3f dataPosition(1, 0, 1);
    LogCapture log;
    // Works on the array in place. The local `turned` keeps the original placement, from which the
    // expected bounds are computed below.
    RuntimeNavMeshBuilder::TransformSourcesToDataSpace(Quaternionf::Identity(), dataPosition, sources);
    EXPECT_EQ(aitest::Logged(log), std::vector<std::string>{"RuntimeNavMeshBuilder. Unknown source type: 7"});
    // An unknown shape is logged and keeps its place in the array, with empty bounds at the
    // origin.
    EXPECT_EQ(sources[2].boundsMin, Vector3f(0, 0, 0));
    EXPECT_EQ(sources[2].boundsMax, Vector3f(0, 0, 0));
    for (int s = 0; s < 2; ++s)
    {
        // The box of the eight corners of the local box, placed and moved by
        // minus the data position.
        Vector3f lo(1e9f, 1e9f, 1e9f), hi(-1e9f, -1e9f, -1e9f);
        // The capsule is bounded by its plain size too: (1, 4, 3) gives half extents 0.5, 2 and
        // 1.5.
        const Vector3f h =
            Vector3f(std::fabs(sources[s].size.x), std::fabs(sources[s].size.y), std::fabs(sources[s].size.z)) * 0.5f;
        for (int c = 0; c < 8; ++c)
        {
            // The three low bits of `c` choose the sign on each axis, which runs through the eight
            // corners.
            const Vector3f p =
                turned.MultiplyPoint3(Vector3f(c & 1 ? -h.x : h.x, c & 2 ? -h.y : h.y, c & 4 ? -h.z : h.z)) -
                dataPosition;
            lo = Vector3f(std::fmin(lo.x, p.x), std::fmin(lo.y, p.y), std::fmin(lo.z, p.z));
            hi = Vector3f(std::fmax(hi.x, p.x), std::fmax(hi.y, p.y), std::fmax(hi.z, p.z));
        }
        for (int axis = 0; axis < 3; ++axis)
        {
            EXPECT_NEAR((&sources[s].boundsMin.x)[axis], (&lo.x)[axis], 1e-5f) << s << axis;
            EXPECT_NEAR((&sources[s].boundsMax.x)[axis], (&hi.x)[axis], 1e-5f) << s << axis;
        }
    }
}

// An empty fixture of its own, since googletest does not allow TEST and TEST_F to share one suite
// name.
class NavMeshPrepareSources : public meshtest::MeshFixture
{
};

TEST_F(NavMeshPrepareSources, MissingAndUnreadableMeshesAreReportedAndTheRestPrepared)
{
    Mesh* quad = MakeMesh("Quad");
    const Vector3f positions[4] = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}};
    ASSERT_TRUE(quad->SetVertices(positions, 4));
    // The corners run so that both normals point up: the edges (0, 0, 1) and (1, 0, 0) of the
    // first triangle have a cross product along +y.
    const int32_t indices[6] = {0, 2, 1, 1, 2, 3};
    ASSERT_TRUE(quad->SetIndicesForSubMesh(indices, 6, -1, kPrimitiveTriangles, true));
    Mesh* locked = MakeMesh("Locked");
    locked->SetIsReadable(false);

    NavMeshBuildSource sources[6];
    // The shape is left at its default, which is handled as a mesh, so object 0 is reported as a
    // missing one.
    sources[0].sourceObject = 0;
    sources[1].sourceObject = locked->GetInstanceID();
    sources[2].sourceObject = quad->GetInstanceID();
    sources[2].area = 3;
    sources[3].shape = kNavMeshBuildSourceTerrain;
    sources[4].shape = kNavMeshBuildSourceSphere;
    sources[4].size = Vector3f(1, 1, 1);
    // 258 would wrap onto the box in the record's byte.
    sources[5].shape = 258;

    PreparedSourceList prepared;
    LogCapture log;
    RuntimeNavMeshBuilder::PrepareSources(prepared, sources, 6, Vector3f(0, 0, 0), Quaternionf::Identity(),
                                          AABB(Vector3f(0, 0, 0), Vector3f(10, 10, 10)));
    // Three messages for four dropped records: the terrain at index 3 is left out without a word.
    EXPECT_EQ(aitest::Logged(log),
              (std::vector<std::string>{"RuntimeNavMeshBuilder. Source Mesh missing at index: 0",
                                        "RuntimeNavMeshBuilder. Source Mesh does not allow read access: Locked",
                                        "RuntimeNavMeshBuilder. Unknown source type: 258"}));
    ASSERT_EQ(prepared.sources.size(), 2u);
    EXPECT_EQ(prepared.sources[0].meshData, &quad->GetSharedMeshData());
    // One reference belongs to the mesh and one to the prepared list, which keeps the data alive
    // until Clear.
    EXPECT_EQ(quad->GetSharedMeshData().GetRefCount(), 2);
    EXPECT_EQ(prepared.sources[1].shape, kNavMeshBuildSourceSphere);

    SourceTriangles tris;
    ASSERT_TRUE(RuntimeNavMeshBuilder::GetSourceTriangles(prepared.sources[0], 45.0f, tris));
    EXPECT_EQ(tris.indices.size(), 6u);
    // Area 3 on a level face: 63 + 3.
    EXPECT_EQ(tris.areas[0], 66);
    prepared.Clear();
    EXPECT_EQ(quad->GetSharedMeshData().GetRefCount(), 1);
}

TEST_F(NavMeshPrepareSources, BadVerticesAndIndicesDropOnlyTheirTriangles)
{
    Mesh* mesh = MakeMesh("Bad");
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Vector3f positions[5] = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {nan, 0, 1}, {1, 0, 1}};
    ASSERT_TRUE(mesh->SetVertices(positions, 5));
    // Only the middle triangle uses vertex 3, the one with the NaN; its neighbours share its other
    // corners and must survive.
    const int32_t indices[9] = {0, 2, 1, 1, 2, 3, 1, 2, 4};
    ASSERT_TRUE(mesh->SetIndicesForSubMesh(indices, 9, -1, kPrimitiveTriangles, true));
    PreparedSource source;
    source.meshData = &mesh->GetSharedMeshData();
    // Indices past the vertex count, as a forged submesh range would give.
    mesh->GetSharedMeshData().m_SubMeshes[0].indexCount = 1000;
    SourceTriangles tris;
    ASSERT_TRUE(RuntimeNavMeshBuilder::GetSourceTriangles(source, 45.0f, tris));
    const std::vector<int32_t> kept(tris.indices.begin(), tris.indices.end());
    // The submesh claims 1000 indices where nine were stored, and still nothing beyond the two
    // good triangles comes out.
    EXPECT_EQ(kept, (std::vector<int32_t>{0, 2, 1, 1, 2, 4}));
}
