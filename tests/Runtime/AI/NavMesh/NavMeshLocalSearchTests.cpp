// The agents' local searches: sliding to a target or along a wall, the
// neighbourhood that leaves out a floor stacked over an accepted polygon,
// and the wall and portal segments of a polygon.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/AI/NavMesh/NavMeshQuery.h"
#include "tests/Runtime/AI/NavMesh/NavMeshTestSupport.h"

namespace orvex
{
namespace
{
TEST(NavMeshSlide, TargetsInsideAndBehindWalls)
{
    NavMeshWithTiles mesh;
    NavMeshTileFixture row;
    row.quadsX = 2;
    row.quadsZ = 1;
    const NavMeshPolyRef base = mesh.Add(row);
    NavMeshQuery query(&mesh.navMesh, 0);
    NavQueryFilter filter;
    Vector3f out;
    NavMeshPolyRef visited[4];
    int count = 0;
    ASSERT_EQ(query.SlideAlongSurface(base | 0, Vector3f(0.2f, 0, 0.5f), Vector3f(0.7f, 0, 0.6f), filter, &out, visited,
                                      &count, 4),
              kNavMeshSuccess);
    EXPECT_EQ(out, Vector3f(0.7f, 0, 0.6f));
    ASSERT_EQ(count, 1);
    EXPECT_EQ(visited[0], base | 0);

    query.SlideAlongSurface(base | 0, Vector3f(0.5f, 0, 0.5f), Vector3f(1.5f, 0, -1.0f), filter, &out, visited, &count,
                            4);
    EXPECT_NEAR(out.x, 1.5f, 1e-5f) << "the nearest point on the walls met";
    EXPECT_NEAR(out.z, 0.0f, 1e-5f);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(visited[1], base | 1);

    EXPECT_EQ(query.SlideAlongSurface(base | 0, Vector3f(0.5f, 0, 0.5f), Vector3f(1.5f, 0, 0.5f), filter, &out, visited,
                                      &count, 1),
              kNavMeshSuccess | kNavMeshBufferTooSmall);
    filter.allowedFlags = 0;
    EXPECT_EQ(query.SlideAlongSurface(base | 0, Vector3f(), Vector3f(), filter, &out, visited, &count, 4),
              kNavMeshFailure);
    EXPECT_EQ(query.SlideAlongSurface(0, Vector3f(), Vector3f(), filter, &out, visited, &count, 4),
              kNavMeshFailure | kNavMeshInvalidParam);
}

TEST(NavMeshLocalPolygons, StackedFloorIsLeftOut)
{
    // A row A B C _ D; D is linked to C and laid over A three units up.
    NavMeshTileFixture row;
    row.quadsX = 5;
    row.quadsZ = 1;
    row.hole = [](int i, int) { return i == 3; };
    row.height = [](int i, int) { return i >= 4 ? 3.0f : 0.0f; };
    std::vector<uint32_t> words = row.Build();
    uint8_t* bytes = reinterpret_cast<uint8_t*>(words.data());
    NavMeshDataHeader header;
    std::memcpy(&header, bytes, sizeof(header));
    Vector3f* verts = reinterpret_cast<Vector3f*>(bytes + 72);
    NavMeshPoly* polys = reinterpret_cast<NavMeshPoly*>(verts + header.vertCount);
    for (int v = 0; v < header.vertCount; ++v)
        if (verts[v].x >= 4.0f)
            verts[v].x = verts[v].x == 4.0f ? 0.2f : 0.8f;
    polys[2].neis[2] = 4; // C's +x edge to D
    polys[3].neis[0] = 3; // D's -x edge to C
    NavMesh navMesh;
    navMesh.GetOrCreateSurface(1)->settings.tileSize = 5;
    NavMeshPolyRef base = 0;
    ASSERT_EQ(navMesh.AddTile(bytes, int32_t(words.size() * 4), 0, 1, &base), kNavMeshSuccess);
    NavMeshQuery query(&navMesh, 0);
    NavQueryFilter filter;
    NavMeshPolyRef refs[8], parents[8];
    int count = 0;
    ASSERT_EQ(query.CollectLocalPolygons(base | 0, Vector3f(0.5f, 0, 0.5f), 5.0f, filter, refs, parents, &count, 8),
              kNavMeshSuccess);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(refs[2], base | 2);
    EXPECT_EQ(parents[2], base | 1);
    // A small radius stops at the first portal beyond it.
    query.CollectLocalPolygons(base | 0, Vector3f(0.5f, 0, 0.5f), 0.4f, filter, refs, parents, &count, 8);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(query.CollectLocalPolygons(base | 0, Vector3f(0.5f, 0, 0.5f), 5.0f, filter, refs, parents, &count, 2),
              kNavMeshSuccess | kNavMeshBufferTooSmall);
}

TEST(NavMeshBoundary, WallsPortalsAndPartlyCoveredBorders)
{
    NavMeshWithTiles mesh;
    const auto [a, b] = mesh.AddHalfCoveredPair();
    ASSERT_NE(b, 0u);
    NavMeshQuery query(&mesh.navMesh, 0);
    NavQueryFilter filter;
    Vector3f segments[16];
    NavMeshPolyRef refs[8];
    int count = 0;
    ASSERT_EQ(query.GetPolygonBoundarySegments(a, filter, segments, refs, &count, 8), kNavMeshSuccess);
    // Walls on -x, +z and -z; on +x (from z = 2 down to 0) the portal over
    // the first 127/255 and a wall for the rest.
    ASSERT_EQ(count, 5);
    int walls = 0, portals = 0;
    for (int s = 0; s < count; ++s)
    {
        if (refs[s] == 0)
            ++walls;
        else
        {
            ++portals;
            EXPECT_NEAR(segments[s * 2].z, 2.0f, 1e-5f);
            EXPECT_NEAR(segments[s * 2 + 1].z, 2.0f - 2.0f * 127.0f / 255.0f, 1e-5f);
        }
        if (s == 4) // edges go (3, 0), (0, 1), (1, 2), (2, 3): the +x edge comes last
        {
            EXPECT_NEAR(segments[s * 2].z, 2.0f - 2.0f * 127.0f / 255.0f, 1e-5f);
            EXPECT_NEAR(segments[s * 2 + 1].z, 0.0f, 1e-5f);
        }
    }
    EXPECT_EQ(walls, 4);
    EXPECT_EQ(portals, 1);
    ASSERT_EQ(query.GetPolygonBoundarySegments(a, filter, segments, nullptr, &count, 8), kNavMeshSuccess);
    EXPECT_EQ(count, 4) << "without references only the walls";
    EXPECT_EQ(query.GetPolygonBoundarySegments(a, filter, segments, refs, &count, 2),
              kNavMeshSuccess | kNavMeshBufferTooSmall);
    EXPECT_EQ(query.GetPolygonBoundarySegments(0, filter, segments, refs, &count, 8),
              kNavMeshFailure | kNavMeshInvalidParam);
}
TEST(NavMeshLocalPolygons, TheSmallPoolBoundsTheWork)
{
    NavMeshWithTiles mesh;
    NavMeshTileFixture grid;
    grid.quadsX = grid.quadsZ = 16;
    const NavMeshPolyRef base = mesh.Add(grid);
    NavMeshQuery query(&mesh.navMesh, 0);
    NavQueryFilter filter;
    std::vector<NavMeshPolyRef> refs(300);
    int count = 0;
    ASSERT_EQ(query.CollectLocalPolygons(base | 0, Vector3f(0.5f, 0, 0.5f), 100.0f, filter, refs.data(), nullptr,
                                         &count, 300),
              kNavMeshSuccess);
    // 48 polygons are expanded (the queue); their neighbours are results
    // too, within the 64 nodes of the pool.
    EXPECT_GT(count, 48);
    EXPECT_LE(count, 64);
    Vector3f out;
    std::vector<NavMeshPolyRef> visited(300);
    query.SlideAlongSurface(base | 0, Vector3f(0.5f, 0, 0.5f), Vector3f(15.5f, 0, 15.5f), filter, &out, visited.data(),
                            &count, 300);
    EXPECT_LE(count, 64);
    EXPECT_NE(out, Vector3f(15.5f, 0, 15.5f)) << "the far corner is beyond the bounded search";
}

} // namespace
} // namespace orvex
