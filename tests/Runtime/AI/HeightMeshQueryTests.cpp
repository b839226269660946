/*
 * Pins down how the height query picks a ground height from height meshes and terrain, and how its
 * polygon clipper cuts. The surface tests register data under an id, then pass a point to
 * GetHeight, which returns whether a height was found and writes it into the point's y. Terrain
 * heights come through a process-wide module slot, filled here by a double that replays a set
 * answer and records each request. Tests that want terrain must fill that slot themselves, and the
 * fixture empties it afterwards.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <vector>

#include "Runtime/AI/HeightMeshQuery.h"
#include "Runtime/AI/NavMeshData.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/ObjectModel/Interfaces/ModuleSlots.h"
// The terrain interface names scene node arrays: their element comes first.
#include "Runtime/Renderers/RenderableBase.h"

#include "Runtime/ObjectModel/Interfaces/TerrainModuleInterface.h"
#include "Support/TerrainModuleStub.h"

using orvex::HeightMeshQuery;

namespace
{
// A flat square of two triangles at height y over [x0, x1] x [z0, z1], in
// one leaf (or, with `nodeMiss`, a leaf whose box lies elsewhere).
HeightMeshData Square(float x0, float z0, float x1, float z1, float y, bool nodeMiss = false)
{
    HeightMeshData mesh;
    const Vector3f corners[4] = {Vector3f(x0, y, z0), Vector3f(x0, y, z1), Vector3f(x1, y, z1), Vector3f(x1, y, z0)};
    for (const Vector3f& c : corners)
        mesh.m_Vertices.push_back(c);
    for (int index : {0, 1, 2, 0, 2, 3})
        mesh.m_Indices.push_back(index);
    const Vector3f lo(x0, y, z0), hi(x1, y, z1);
    mesh.m_Bounds = AABB((lo + hi) * 0.5f, (hi - lo) * 0.5f);
    const Vector3f shift = nodeMiss ? Vector3f(100.0f, 0.0f, 0.0f) : Vector3f(0.0f, 0.0f, 0.0f);
    // Only the leaf box moves with nodeMiss, by 100 in x; m_Bounds stays over the triangles. A
    // query that then fails must have been turned away by the leaf, not by the mesh bounds.
    mesh.m_Nodes.push_back(HeightMeshBVNode{lo + shift, hi + shift, 0, 2});
    return mesh;
}

// Answers a fixed height for every terrain and records what it was asked.
class TerrainDouble : public TerrainModuleStub
{
public:
    bool SampleHeight(const Object* data, const Vector3f& origin, const Vector3f& position,
                      float& outHeight) const override
    {
        asked.push_back({data, origin, position});
        // Written even when the call returns false, so a caller has to go by the return value and
        // not by the height.
        outHeight = answer;
        return answers;
    }
    struct Asked
    {
        const Object* data;
        Vector3f origin;
        Vector3f position;
    };
    mutable std::vector<Asked> asked;
    float answer = 0.0f;
    bool answers = true;
};

class HeightMeshQueryTest : public ::testing::Test
{
protected:
    // The slot holds a pointer to m_Terrain, which dies with the fixture after each test; without
    // the reset the next test would find a dangling module.
    void TearDown() override { SetTerrainModuleInterface(nullptr); }
    void Add(int32_t id, float cellSize, float climb)
    {
        m_Query.AddSurface(id, cellSize, climb, m_Meshes.data(), m_Meshes.size(), m_Heightmaps.data(),
                           m_Heightmaps.size(), "data");
    }
    dynamic_array<HeightMeshData> m_Meshes;
    dynamic_array<HeightmapData> m_Heightmaps;
    HeightMeshQuery m_Query;
    TerrainDouble m_Terrain;
};
} // namespace

TEST(HeightMeshQueryClip, HalfSpacesKeepTheSideTheirNormalFaces)
{
    // y equals x on this tilted square, so the highest y left tells which side survived and
    // whether y is interpolated at the cut.
    const Vector3f square[4] = {Vector3f(0, 0, 0), Vector3f(0, 0, 1), Vector3f(1, 1, 1), Vector3f(1, 1, 0)};
    struct Case
    {
        const char* name;
        Vector3f n;
        float d;
        int count;
        float maxY;
    };
    // A point is kept when Dot(n, p) + d >= 0. With n (-1, 0, 0) and d 0.5 that is x <= 0.5, so y
    // stops at 0.5. The corner cut keeps x + z <= 1.5: it drops the corner at x 1, z 1 and adds
    // points at (0.5, 1) and (1, 0.5) in x and z, hence 4 - 1 + 2 = 5.
    const Case cases[] = {
        {"all inside", Vector3f(1, 0, 0), 1.0f, 4, 1.0f},
        {"all outside", Vector3f(1, 0, 0), -2.0f, 0, 0.0f},
        {"cut at x 0.5 keeps the high side", Vector3f(1, 0, 0), -0.5f, 4, 1.0f},
        {"cut at x 0.5 keeps the low side", Vector3f(-1, 0, 0), 0.5f, 4, 0.5f},
        {"a corner cut gives five", Vector3f(-1, 0, -1), 1.5f, 5, 1.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Vector3f out[8];
        const int n = orvex::ClipPolygonToHalfSpace(c.n, c.d, square, 4, out);
        ASSERT_EQ(n, c.count);
        float maxY = 0.0f;
        for (int i = 0; i < n; ++i)
        {
            EXPECT_GE(Dot(c.n, out[i]) + c.d, -1e-6f);
            maxY = std::max(maxY, out[i].y);
        }
        EXPECT_FLOAT_EQ(maxY, c.maxY);
    }
}

TEST_F(HeightMeshQueryTest, WithoutSurfacesEveryQueryFailsAndLeavesThePoint)
{
    Add(1, 0.5f, 1.0f);
    EXPECT_FALSE(m_Query.HasSurface(1));
    // The module is in place, so the empty record below comes from having no surface to ask for,
    // not from a missing module.
    SetTerrainModuleInterface(&m_Terrain);
    Vector3f point(1.0f, 2.0f, 3.0f);
    EXPECT_FALSE(m_Query.GetHeight(point));
    EXPECT_EQ(point, Vector3f(1.0f, 2.0f, 3.0f));
    EXPECT_TRUE(m_Terrain.asked.empty());
}

TEST_F(HeightMeshQueryTest, HeightMeshesAnswerTheHighestSurfaceBelowTheClimb)
{
    struct Case
    {
        const char* name;
        std::vector<HeightMeshData> meshes;
        float cellSize;
        Vector3f point;
        bool found;
        float height;
    };
    // A height counts when it is under the point's y plus the climb of 1. Where nothing is found
    // the last column repeats the point's own y, as a failed query must leave it alone.
    const Case cases[] = {
        {"over a square", {Square(0, 0, 2, 2, 0.3f)}, 0.1f, Vector3f(1, 0.5f, 1), true, 0.3f},
        // The square's edge lies 0.15 from the point, the reach is 0.1.
        {"just outside the reach", {Square(0, 0, 2, 2, 0.3f)}, 0.1f, Vector3f(2.15f, 0.5f, 1), false, 0.5f},
        {"inside the reach", {Square(0, 0, 2, 2, 0.3f)}, 0.1f, Vector3f(2.05f, 0.5f, 1), true, 0.3f},
        // Climb 1: the limit is 1.5.
        {"above the climb ignored, the highest below wins",
         {Square(0, 0, 2, 2, 1.6f), Square(0, 0, 2, 2, 0.2f), Square(0, 0, 2, 2, 1.2f), Square(0, 0, 2, 2, -3.0f)},
         0.1f,
         Vector3f(1, 0.5f, 1),
         true,
         1.2f},
        {"exactly at the climb ignored", {Square(0, 0, 2, 2, 1.5f)}, 0.1f, Vector3f(1, 0.5f, 1), false, 0.5f},
        // A cell size of 0 reaches 0.001: an edge 0.0005 away still counts.
        {"cell size 0 reaches 0.001", {Square(0, 0, 2, 2, 0.3f)}, 0.0f, Vector3f(2.0005f, 0.5f, 1), true, 0.3f},
        {"cell size 0 not past 0.001", {Square(0, 0, 2, 2, 0.3f)}, 0.0f, Vector3f(2.002f, 0.5f, 1), false, 0.5f},
        {"a leaf box that misses the point prunes its triangles",
         {Square(0, 0, 2, 2, 0.3f, true)},
         0.1f,
         Vector3f(1, 0.5f, 1),
         false,
         0.5f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        HeightMeshQuery query;
        dynamic_array<HeightMeshData> meshes;
        for (const HeightMeshData& mesh : c.meshes)
            meshes.push_back(mesh);
        query.AddSurface(3, c.cellSize, 1.0f, meshes.data(), meshes.size(), nullptr, 0, "data");
        Vector3f point = c.point;
        EXPECT_EQ(query.GetHeight(point), c.found);
        EXPECT_FLOAT_EQ(point.y, c.height);
        EXPECT_EQ(point.x, c.point.x);
    }
}

TEST_F(HeightMeshQueryTest, SurfacesAreReplacedAndRemovedById)
{
    m_Meshes.push_back(Square(0, 0, 2, 2, 0.3f));
    Add(2, 0.1f, 1.0f);
    dynamic_array<HeightMeshData> higher;
    higher.push_back(Square(0, 0, 2, 2, 0.4f));
    m_Query.AddSurface(2, 0.1f, 1.0f, higher.data(), higher.size(), nullptr, 0, "data");
    Vector3f point(1, 0.5f, 1);
    EXPECT_TRUE(m_Query.GetHeight(point));
    EXPECT_FLOAT_EQ(point.y, 0.4f);
    m_Query.RemoveSurface(2);
    // The query before wrote 0.4 here; the reset lets the last check show that a failure leaves y
    // alone.
    point.y = 0.5f;
    EXPECT_FALSE(m_Query.GetHeight(point));
    EXPECT_EQ(point.y, 0.5f);
}

TEST_F(HeightMeshQueryTest, TerrainCountsOnlyBelowThePointAndWinsTies)
{
    HeightmapData heightmap;
    heightmap.position = Vector3f(5.0f, 1.0f, 7.0f);
    m_Heightmaps.push_back(heightmap);
    Add(1, 0.1f, 0.5f);
    ASSERT_TRUE(m_Query.HasSurface(1));
    Vector3f point(1.0f, 2.0f, 1.0f);
    // No terrain module: the heightmap gives nothing.
    EXPECT_FALSE(m_Query.GetHeight(point));
    SetTerrainModuleInterface(&m_Terrain);

    struct Case
    {
        const char* name;
        float terrain;
        float mesh; // NaN: no mesh
        bool found;
        float height;
    };
    const float none = std::numeric_limits<float>::quiet_NaN();
    // Terrain must lie strictly below the point at y 2, while a mesh may lie above it by less than
    // the climb of 0.5. The smaller distance to the point wins: 0.1 up to the mesh at 2.1 beats
    // 0.5 down to the terrain at 1.5.
    const Case cases[] = {
        {"below the point", 1.5f, none, true, 1.5f},
        {"at the point refused", 2.0f, none, false, 2.0f},
        {"above the point refused", 2.2f, none, false, 2.0f},
        // Mesh 0.2 above (under the climb), terrain 0.2 below: a tie.
        {"a tie goes to the terrain", 1.8f, 2.2f, true, 1.8f},
        {"the nearer mesh wins", 1.5f, 2.1f, true, 2.1f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        HeightMeshQuery query;
        dynamic_array<HeightMeshData> meshes;
        // NaN is the one value unequal to itself, so this skips the mesh in the cases marked none.
        if (c.mesh == c.mesh)
            meshes.push_back(Square(0, 0, 2, 2, c.mesh));
        query.AddSurface(1, 0.1f, 0.5f, meshes.data(), meshes.size(), m_Heightmaps.data(), m_Heightmaps.size(), "data");
        m_Terrain.answer = c.terrain;
        m_Terrain.asked.clear();
        Vector3f p = point;
        EXPECT_EQ(query.GetHeight(p), c.found);
        EXPECT_FLOAT_EQ(p.y, c.height);
        ASSERT_EQ(m_Terrain.asked.size(), 1u);
        // The terrain is asked at the raised point, for the record's origin;
        // a terrain data id that is not live is passed as null.
        EXPECT_EQ(m_Terrain.asked[0].position, Vector3f(1.0f, 2.5f, 1.0f));
        EXPECT_EQ(m_Terrain.asked[0].origin, heightmap.position);
        EXPECT_EQ(m_Terrain.asked[0].data, nullptr);
    }
    // The double still offers 1.5 from the last case, a height accepted earlier, so the failure
    // comes from the return value alone.
    m_Terrain.answers = false;
    Vector3f p = point;
    EXPECT_FALSE(m_Query.GetHeight(p));
    EXPECT_EQ(p, point);
}
