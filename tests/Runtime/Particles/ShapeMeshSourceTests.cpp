/*
 * Checks how a mesh serves as a particle shape, from its index data to the placed particles. The
 * fixture builds small meshes with known areas, the shape module turns them into a triangle table
 * sorted by area, and the samplers draw triangles and corner weights from such a table. Emission
 * is run through a helper that acquires the mesh data, places the particles and releases the data,
 * in that order. Random results are compared with their expected shares within five standard
 * deviations, using fixed seeds so that a run can be repeated. The last test changes and destroys
 * a mesh while a shape still has it cached.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemModules.h"
#include "Support/LogCapture.h"
#include "tests/Runtime/Meshes/MeshTestSupport.h"
#include "tests/Runtime/Particles/DetachedParticleSystem.h"

namespace
{
// One entry per submesh for the fixture's builder. The indices are 32-bit here whatever width the
// mesh stores them in.
struct Submesh
{
    std::vector<int32_t> indices;
    int32_t topology;
};

class ShapeMeshSource : public meshtest::MeshFixture
{
protected:
    // A mesh of the given positions with one submesh per entry.
    Mesh* Build(const std::vector<Vector3f>& positions, const std::vector<Submesh>& submeshes)
    {
        Mesh* mesh = MakeMesh("ShapeProbe");
        EXPECT_TRUE(mesh->SetVertices(positions.data(), uint32_t(positions.size())));
        // The submeshes must exist before the loop can address them by number.
        mesh->SetSubMeshCount(uint32_t(submeshes.size()), false);
        for (uint32_t s = 0; s < submeshes.size(); ++s)
            EXPECT_TRUE(mesh->SetIndicesForSubMesh(submeshes[s].indices.data(), uint32_t(submeshes[s].indices.size()),
                                                   int32_t(s), submeshes[s].topology, true));
        return mesh;
    }
    // Flattens each triangle to its three indices followed by its submesh, so that a whole table
    // can be compared in one expectation.
    static std::vector<std::vector<int>> Table(const ShapeModule& shape)
    {
        std::vector<std::vector<int>> out;
        for (const ShapeTriangle& t : shape.triangles)
            out.push_back({t.index[0], t.index[1], t.index[2], t.submesh});
        return out;
    }
};

// Two triangles of areas 3 and 1 side by side: (0, 1, 2) and (1, 3, 2).
const std::vector<Vector3f> kTwoAreas = {Vector3f(0, 0, 0), Vector3f(3, 0, 0), Vector3f(0, 2, 0),
                                         Vector3f(3, 2.0f / 3.0f, 0)};
} // namespace

TEST_F(ShapeMeshSource, TheTableHoldsListAndStripTrianglesLargestFirstWithTheirTotalArea)
{
    ShapeModule shape;
    // Areas 3 and 1, the smaller one first in the index data.
    Mesh* list = Build(kTwoAreas, {{{1, 3, 2}, kPrimitiveTriangles}, {{0, 1, 2}, kPrimitiveTriangles}});
    ASSERT_TRUE(shape.BuildTriangleTable(list, "Sys"));
    // The triangle of submesh 1 comes first because its area is 3 against 1. Each row keeps its
    // own submesh number, so sorting does not lose the link to the submesh colours.
    EXPECT_EQ(Table(shape), (std::vector<std::vector<int>>{{0, 1, 2, 1}, {1, 3, 2, 0}}));
    EXPECT_FLOAT_EQ(shape.triangles[0].area, 3.0f);
    EXPECT_FLOAT_EQ(shape.triangles[1].area, 1.0f);
    EXPECT_FLOAT_EQ(shape.totalArea, 4.0f);
    EXPECT_EQ(shape.submeshColors.size(), 2u);
    EXPECT_EQ(shape.submeshColors[0], 0xFFFFFFFFu);

    // The strip 0, 1, 2, 3 gives (0, 1, 2) and (2, 1, 3); a repeated index
    // drops the windows that hold it.
    const std::vector<Vector3f> square = {Vector3f(0, 0, 0), Vector3f(2, 0, 0), Vector3f(0, 1, 0), Vector3f(2, 3, 0)};
    Mesh* strip = Build(square, {{{0, 1, 2, 3}, kPrimitiveTriangleStrip}});
    ASSERT_TRUE(shape.BuildTriangleTable(strip, "Sys"));
    std::vector<std::vector<int>> got = Table(shape);
    // The second triangle has area 3 and the first area 1, so the table order differs from the
    // strip order. Sorting makes this check about the triangles and their winding alone.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::vector<int>>{{0, 1, 2, 0}, {2, 1, 3, 0}}));
    Mesh* repeated = Build(square, {{{0, 1, 1, 2, 3}, kPrimitiveTriangleStrip}});
    ASSERT_TRUE(shape.BuildTriangleTable(repeated, "Sys"));
    // Windows (0, 1, 1) and (1, 1, 2) repeat an index and are dropped. The remaining window (1, 2,
    // 3) is at an even position, so its winding is not flipped.
    EXPECT_EQ(Table(shape), (std::vector<std::vector<int>>{{1, 2, 3, 0}}));

    // Without a mesh the table is empty.
    EXPECT_FALSE(shape.BuildTriangleTable(nullptr, "Sys"));
    // The same module held a triangle from the previous build, so a failed build has to clear the
    // old table and area as well.
    EXPECT_TRUE(shape.triangles.empty());
    EXPECT_EQ(shape.totalArea, 0.0f);
}

TEST_F(ShapeMeshSource, ALineSubmeshOrABadIndexMakesTheMeshUnusableWithOneWarning)
{
    Mesh* mixed = Build(kTwoAreas, {{{0, 1, 2}, kPrimitiveTriangles}, {{0, 1, 1, 3}, kPrimitiveLines}});
    ShapeModule shape;
    {
        LogCapture log;
        EXPECT_FALSE(shape.BuildTriangleTable(mixed, "Sparks"));
        // The second attempt fails like the first but must not log again, otherwise a shape that
        // retries would fill the log.
        EXPECT_FALSE(shape.BuildTriangleTable(mixed, "Sparks"));
        EXPECT_EQ(log.Count("The mesh 'ShapeProbe' cannot be a particle shape of 'Sparks'"), 1);
        // Submesh 0 is valid on its own, yet nothing of it may remain: a mesh is taken whole or
        // not at all.
        EXPECT_TRUE(shape.triangles.empty());
        EXPECT_TRUE(shape.submeshColors.empty());
    }
    // Only the triangle submesh: usable.
    shape.m_UseMeshMaterialIndex = true;
    // Limited to submesh 0, the build no longer meets the line submesh. The earlier failure does
    // not stick to the module, and there is one colour entry for the one submesh used.
    shape.m_MeshMaterialIndex = 0;
    EXPECT_TRUE(shape.BuildTriangleTable(mixed, "Sparks"));
    EXPECT_EQ(shape.triangles.size(), 1u);
    EXPECT_EQ(shape.submeshColors.size(), 1u);

    // Mesh data whose index reaches past the vertices (as a file can hold).
    Mesh* bad = Build(kTwoAreas, {{{0, 1, 2, 1, 3, 2}, kPrimitiveTriangles}});
    // The index is changed in the stored buffer, after the mesh accepted valid ones. The cast
    // relies on 16-bit storage. Entry 4 belongs to the second triangle, and 40 is far past the
    // four vertices.
    uint16_t* indices = reinterpret_cast<uint16_t*>(bad->GetSharedMeshData().m_IndexBuffer.data());
    indices[4] = 40;
    ShapeModule other;
    LogCapture log;
    EXPECT_FALSE(other.BuildTriangleTable(bad, "Sparks"));
    EXPECT_EQ(log.Count("an index reaches past the vertices"), 1);
    EXPECT_TRUE(other.triangles.empty());
    EXPECT_EQ(other.totalArea, 0.0f);
}

TEST(ShapeMeshSamplers, TheAreaPickFollowsTheAreasAndTheWeightsStayOnTheTriangle)
{
    // Just the areas are filled in, as the pick is expected to depend on nothing else. The total
    // is passed separately and is 3 + 1 = 4.
    ShapeTriangle table[2];
    table[0].area = 3.0f;
    table[1].area = 1.0f;
    Rand4 rand;
    rand.Seed(3u);
    const uint32_t groups = 5000;
    uint32_t large = 0;
    for (uint32_t g = 0; g < groups; ++g)
    {
        int32_t picked[4];
        PickTriangleByArea(rand, table, 2, 4.0f, picked);
        for (int k = 0; k < 4; ++k)
        {
            ASSERT_GE(picked[k], 0);
            ASSERT_LT(picked[k], 2);
            large += picked[k] == 0;
        }
    }
    const double n = 4.0 * groups;
    // The large triangle should get 3/4 of the 20000 picks. Five standard deviations are about
    // 0.015, so the share has to lie between roughly 0.735 and 0.765.
    EXPECT_NEAR(double(large) / n, 0.75, 5.0 * std::sqrt(0.75 * 0.25 / n));

    // A total above the table's running sum (rounding) leaves lanes at the
    // top without a triangle: they take the last one.
    int32_t picked[4];
    // The areas still sum to 4, so nearly every draw out of 1000 lies beyond the table. Triangle 0
    // would need a draw in the lowest 3 of 1000, which makes this check depend on the seed and on
    // the number of draws before it.
    PickTriangleByArea(rand, table, 2, 1000.0f, picked);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(picked[k], 1);

    for (int draw = 0; draw < 500; ++draw)
    {
        Lanes4 inside[3];
        Lanes4 edge[3];
        SampleBarycentric(rand, inside);
        SampleTrianglePerimeter(rand, edge);
        for (int k = 0; k < 4; ++k)
        {
            EXPECT_NEAR(inside[0][k] + inside[1][k] + inside[2][k], 1.0f, 1e-6f);
            EXPECT_NEAR(edge[0][k] + edge[1][k] + edge[2][k], 1.0f, 1e-6f);
            int zeros = 0;
            for (int c = 0; c < 3; ++c)
            {
                // Weights inside the triangle may fall below zero by a rounding error, whereas
                // those on the perimeter may not.
                EXPECT_GE(inside[c][k], -1e-6f);
                EXPECT_GE(edge[c][k], 0.0f);
                // Compared with exact zero on purpose: a point on an edge must have no share at
                // all of the opposite corner. At a corner two weights are zero.
                zeros += edge[c][k] == 0.0f;
            }
            // On an edge at least one corner has no weight.
            EXPECT_GE(zeros, 1);
        }
    }
}

namespace
{
// n particles at the origin with unit velocity along +z and white colour,
// placed by the mesh shape of `shape` for one update.
void EmitFromMesh(ShapeModule& shape, Object& owner, ParticleArrays& particles, uint32_t n)
{
    // The count is set before the arrays are filled. Every particle is reset, so a second run on
    // the same arrays does not start from the places of the first.
    particles.SetCount(n);
    for (uint32_t i = 0; i < n; ++i)
    {
        particles.position.x[i] = particles.position.y[i] = particles.position.z[i] = 0.0f;
        particles.velocity.x[i] = particles.velocity.y[i] = 0.0f;
        particles.velocity.z[i] = 1.0f;
        particles.startColor[i] = 0xFFFFFFFFu;
    }
    // Emission needs the mesh data held, so it stands between the acquire and the release. The
    // release ends that hold but keeps the cached mesh and its triangle table, which a later test
    // reads after this call.
    shape.AcquireMeshData(owner, "Sys");
    shape.Emit(ParticleSystemState(), particles, EmissionState(), Matrix4x4f(), 0, false, n);
    shape.ReleaseMeshData();
}
} // namespace

TEST_F(ShapeMeshSource, MeshShapesPlaceByAreaOrVertexAlongTheScaledOffsetNormalWithVertexColours)
{
    Mesh* mesh = Build(kTwoAreas, {{{0, 1, 2, 1, 3, 2}, kPrimitiveTriangles}});
    const std::vector<Vector3f> normals(4, Vector3f(0.0f, 0.0f, 2.0f));
    ASSERT_TRUE(mesh->SetNormals(normals.data(), 4));
    // Packed with red in the lowest byte this is 0xFFFF4080, the value compared below: 128 is 0x80
    // and 64 is 0x40.
    const std::vector<ColorRGBA32> grey(4, ColorRGBA32(128, 64, 255, 255));
    ASSERT_TRUE(mesh->SetColors32(grey.data(), 4));
    meshtest::MeshUser* owner = MakeUser(*mesh, "owner");
    ShapeModule shape;
    shape.type = kShapeMeshAsset;
    shape.m_Mesh = mesh->GetInstanceID();
    shape.placementMode = kPlaceTriangle;
    shape.m_MeshScale = 2.0f;
    shape.m_MeshNormalOffset = 1.0f;
    shape.rand.Seed(5u);
    const uint32_t n = 8000;
    ParticleArrays* particles = ParticleArrays::Create();
    EmitFromMesh(shape, *owner, *particles, n);
    uint32_t onLarge = 0;
    for (uint32_t i = 0; i < n; ++i)
    {
        // The unnormalised normal (length 2) after the scale of 2.
        const float x = particles->position.x[i] / 2.0f, y = particles->position.y[i] / 2.0f;
        ASSERT_NEAR(particles->position.z[i], 2.0f, 1e-5f);
        // The normal has length 2, but the speed stays 1: the normal gives the direction and does
        // not scale the velocity.
        ASSERT_NEAR(particles->velocity.z[i], 1.0f, 1e-5f);
        ASSERT_GE(x, -1e-5f);
        ASSERT_GE(y, -1e-5f);
        ASSERT_LE(x, 3.0f + 1e-5f);
        // The line x/3 + y/2 = 1 runs through (3, 0) and (0, 2), the edge shared by both
        // triangles. Points on the origin's side of it lie on the large one.
        onLarge += x / 3.0f + y / 2.0f <= 1.0f;
        // The vertex colour interpolated with byte weights (each weight cut
        // down, each corner's product rounded: a unit per corner) times white.
        for (uint32_t ch = 0; ch < 4; ++ch)
        {
            const int got = int((particles->startColor[i] >> (8 * ch)) & 0xFFu);
            const int want = int((0xFFFF4080u >> (8 * ch)) & 0xFFu);
            ASSERT_NEAR(got, want, 3) << i;
        }
    }
    EXPECT_NEAR(double(onLarge) / n, 0.75, 5.0 * std::sqrt(0.75 * 0.25 / n));

    // Vertex placement: each triangle half the time, each of its corners a
    // sixth; vertices 1 and 2 are shared by both triangles.
    shape.placementMode = kPlaceVertex;
    // Scale 1 and offset 0 leave the vertex positions unchanged, so the counting below can compare
    // floats exactly.
    shape.m_MeshScale = 1.0f;
    shape.m_MeshNormalOffset = 0.0f;
    EmitFromMesh(shape, *owner, *particles, n);
    uint32_t at[4] = {};
    for (uint32_t i = 0; i < n; ++i)
        for (uint32_t v = 0; v < 4; ++v)
            at[v] += particles->position.x[i] == kTwoAreas[v].x && particles->position.y[i] == kTwoAreas[v].y;
    // The vertices are all different, so a particle matches one at most. A sum of n therefore
    // means that every particle sits exactly on a vertex.
    EXPECT_EQ(at[0] + at[1] + at[2] + at[3], n);
    // The factor of five is already included. Vertex 0 has the chance 1/2 x 1/3 = 1/6; a pick by
    // area would give it 3/4 x 1/3 = 1/4, well outside this tolerance of about 0.02.
    const double sigma = 5.0 * std::sqrt((1.0 / 6.0) * (5.0 / 6.0) / n);
    EXPECT_NEAR(double(at[0]) / n, 1.0 / 6.0, sigma);
    EXPECT_NEAR(double(at[3]) / n, 1.0 / 6.0, sigma);
    EXPECT_NEAR(double(at[1]) / n, 1.0 / 3.0, 5.0 * std::sqrt((1.0 / 3.0) * (2.0 / 3.0) / n));
    particles->Release();
}

TEST_F(ShapeMeshSource, NewVerticesRebuildTheTableAtOnceAndADestroyedMeshLeavesNoSource)
{
    Mesh* mesh = Build(kTwoAreas, {{{0, 1, 2, 1, 3, 2}, kPrimitiveTriangles}});
    DetachedParticleSystem system;
    // The shape is a module of the same system that is passed as owner when the mesh data is
    // acquired.
    ShapeModule& shape = system.GetModules().shape;
    shape.type = kShapeMeshAsset;
    shape.m_Mesh = mesh->GetInstanceID();
    ParticleArrays* particles = ParticleArrays::Create();
    EmitFromMesh(shape, system, *particles, 4);
    ASSERT_EQ(shape.meshSource.cachedMesh, mesh);
    EXPECT_FLOAT_EQ(shape.totalArea, 4.0f);

    std::vector<Vector3f> doubled = kTwoAreas;
    for (Vector3f& p : doubled)
        p = p * 2.0f;
    ASSERT_TRUE(mesh->SetVertices(doubled.data(), 4));
    // Doubled edges make areas four times as large: 3 and 1 become 12 and 4, 16 in total. There is
    // no emission in between, so setting the vertices must itself bring the table up to date.
    EXPECT_FLOAT_EQ(shape.totalArea, 16.0f);
    EXPECT_FLOAT_EQ(shape.triangles[0].area, 12.0f);

    // The shape holds a plain pointer to the mesh, which must be cleared during the destruction or
    // it would dangle. From here on the mesh may not be used.
    Destroy(mesh);
    EXPECT_EQ(shape.meshSource.cachedMesh, nullptr);
    EXPECT_TRUE(shape.triangles.empty());
    // No source: the particles keep the emitter's place.
    shape.m_Mesh = 0;
    EmitFromMesh(shape, system, *particles, 4);
    EXPECT_EQ(particles->position.x[0], 0.0f);
    EXPECT_EQ(particles->velocity.z[0], 1.0f);
    particles->Release();
}
