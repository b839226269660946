// The stages of one tile carve: regions of the source surface under an
// obstacle, the cutting of polygons by a region's footprint, the sampled
// detail of changed polygons, the carved blob, and the driver over them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/AI/Carving/CarveMesh.h"
#include "Runtime/AI/Carving/CarveRegions.h"
#include "Runtime/AI/Carving/CarveTileJob.h"
#include "Runtime/AI/Carving/CarvedTileWriter.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Utilities/InitCleanupTable.h"
#include "Runtime/Meshes/Intersection.h"
#include "tests/Runtime/AI/Carving/CarveTestSupport.h"
#include "tests/Support/LogCapture.h"

namespace orvex
{
namespace
{
// Boxes are extended downwards by the agent height, so a box whose underside is at 2.5 reaches
// down to 2.5 - 2 = 0.5.
const float kAgentHeight = 2.0f;
const float kAgentRadius = 0.1f;

// The regions one obstacle makes in a tile, searched as the job does.
std::vector<std::vector<int32_t>> RegionsOf(const CarveTestTile& tile, const CarveObstacleData& obstacle,
                                            bool* answer = nullptr, std::vector<size_t>* planeCounts = nullptr)
{
    // Detail, planes and search box must all be taken relative to this same centre. A polygon
    // would otherwise be tested against a volume shifted by the tile's centre.
    const Vector3f centre = tile.Centre();
    CarveSourceDetail detail;
    BuildCarveSourceDetail(detail, tile.view, centre);
    dynamic_array<CarvePlane> planes(kMemTempAlloc);
    BuildBoxCarvePlanes(obstacle, centre, planes, kAgentHeight, kAgentRadius);
    MinMaxAABB search(obstacle.bounds.m_Min - centre, obstacle.bounds.m_Max - centre);
    // The search box is looser than the volume: 0.1415 to each side and 2.83 downwards, with
    // nothing added on top. Polygons can therefore be found by the search and still lie outside
    // the planes.
    search.m_Min -= Vector3f(kAgentRadius * 1.415f, kAgentHeight * 1.415f, kAgentRadius * 1.415f);
    search.m_Max += Vector3f(kAgentRadius * 1.415f, 0.0f, kAgentRadius * 1.415f);
    dynamic_array<CarveRegion> regions(kMemTempAlloc);
    const bool found = BuildCarveRegions(regions, planes, search, detail, tile.view);
    if (answer != nullptr)
        *answer = found;
    std::vector<std::vector<int32_t>> out;
    for (const CarveRegion& r : regions)
    {
        // Sorting the polygons makes the comparison independent of the order in which the search
        // reached them. The order of the regions themselves is kept and does count.
        out.emplace_back(r.polys.begin(), r.polys.end());
        std::sort(out.back().begin(), out.back().end());
        if (planeCounts != nullptr)
            planeCounts->push_back(r.planes.size());
    }
    return out;
}

TEST(CarveRegions, GroupsTheSurfaceUnderAVolume)
{
    // Three by two quads without quad (1, 0): the two lower quads (0 and 1)
    // meet only through the upper row (2, 3, 4).
    NavMeshTileFixture u;
    u.quadsX = 3;
    u.hole = [](int i, int k) { return i == 1 && k == 0; };
    const CarveTestTile uTile(u);
    NavMeshTileFixture flat;
    flat.quadsX = flat.quadsZ = 4;
    const CarveTestTile flatTile(flat);
    struct Case
    {
        const char* name;
        const CarveTestTile& tile;
        CarveObstacleData obstacle;
        bool answer;
        std::vector<std::vector<int32_t>> regions;
    };
    // Quads are one unit wide and numbered row by row. The box at (2, 2) spans 1.5 to 2.5, which
    // touches columns and rows 1 and 2, hence 5, 6, 9 and 10. In the third case even the search
    // box ends at z = 0.4 + 0.1415, short of the upper row at z = 1, so quads 0 and 1 have no
    // touched neighbour to join them and form two regions.
    const Case cases[] = {
        {"far from every polygon", flatTile, CarveTestObstacle(1, Vector3f(20, 0, 20), Vector3f(0.5f, 0.5f, 0.5f)),
         false, {}},
        {"one group of neighbours", flatTile, CarveTestObstacle(1, Vector3f(2, 0, 2), Vector3f(0.5f, 0.5f, 0.5f)),
         true, {{5, 6, 9, 10}}},
        {"joined only through untouched polygons", uTile,
         CarveTestObstacle(1, Vector3f(1.5f, 0, 0.3f), Vector3f(1.3f, 0.5f, 0.1f)), true, {{0}, {1}}},
        // The surface lies under the volume's bottom (2.5 - 2) but inside
        // the search box (2.5 - 2.83): the region stays, emptied.
        {"surface under the bottom cap", flatTile,
         CarveTestObstacle(1, Vector3f(2, 3, 2), Vector3f(0.5f, 0.5f, 0.5f)), true, {{}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Starts as the opposite of the expected answer, so the check below passes only if the
        // helper has written it.
        bool answer = !c.answer;
        std::vector<size_t> planeCounts;
        EXPECT_EQ(RegionsOf(c.tile, c.obstacle, &answer, &planeCounts), c.regions);
        EXPECT_EQ(answer, c.answer);
        // A region without polygons must have dropped its planes too, and one with polygons must
        // have kept them.
        for (size_t i = 0; i < c.regions.size(); ++i)
            EXPECT_EQ(planeCounts[i] == 0, c.regions[i].empty());
    }
}

// A volume of zero thickness still meets the search box, so the answer is true and a region comes
// back, but it must hold neither polygons nor planes. The answer thus tells that the search found
// surface, not that there is anything to cut.
TEST(CarveRegions, AVolumeTouchingTheSurfaceAlongALineLeavesNoFootprint)
{
    NavMeshTileFixture fixture;
    fixture.quadsX = fixture.quadsZ = 1;
    const CarveTestTile tile(fixture);
    CarveSourceDetail detail;
    BuildCarveSourceDetail(detail, tile.view, Vector3f(0, 0, 0));
    // x <= 0.5 and x >= 0.5.
    dynamic_array<CarvePlane> planes(kMemTempAlloc);
    // Inside means normal · point + distance is at most zero. At x = 0.5 both planes give exactly
    // 0, and any other x is outside one of them.
    planes.push_back(CarvePlane{Vector3f(1, 0, 0), -0.5f});
    planes.push_back(CarvePlane{Vector3f(-1, 0, 0), 0.5f});
    dynamic_array<CarveRegion> regions(kMemTempAlloc);
    EXPECT_TRUE(BuildCarveRegions(regions, planes, MinMaxAABB(Vector3f(-1, -1, -1), Vector3f(2, 1, 2)), detail,
                                  tile.view));
    ASSERT_EQ(regions.size(), 1u);
    EXPECT_TRUE(regions[0].polys.empty());
    EXPECT_TRUE(regions[0].planes.empty());
}

// Unsigned area of an outline in x and z.
float Area(const Vector3f* p, int n)
{
    // Shoelace sum, which is twice the signed area. The unit square (0,0), (0,1), (1,1), (1,0)
    // adds up to -2 and gives 1, and the absolute value makes the winding irrelevant.
    float sum = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        const Vector3f& a = p[i];
        const Vector3f& b = p[(i + 1) % n];
        sum += a.x * b.z - b.x * a.z;
    }
    return std::fabs(sum) * 0.5f;
}

// Tells whether the point lies strictly inside some polygon of the mesh, seen from above. A point
// exactly on an edge gives a zero cross product and counts as uncovered, so probes for a hole
// belong well inside it and not on its rim.
bool Covers(const CarveMesh& mesh, const Vector3f& point)
{
    for (uint32_t i = 0; i < mesh.polys.size(); ++i)
    {
        Vector3f p[kCarveMaxPolyVerts];
        const int n = mesh.GetPolygonPositions(int(i), p);
        bool inside = true;
        for (int k = 0; k < n; ++k)
            inside = inside && Cross2D(p[k], p[(k + 1) % n], point) > 0.0f;
        if (inside)
            return true;
    }
    return false;
}

// Makes a region by hand, without the region search, so a case can choose its polygon list and its
// footprint independently. The outline starts along +z from (x0, z0), the same turn as the other
// outlines handed to BuildEdgePlanes in these tests.
CarveRegion SquareRegion(std::initializer_list<int32_t> polys, float x0, float z0, float x1, float z1)
{
    CarveRegion region;
    for (int32_t p : polys)
        region.polys.push_back(p);
    const Vector3f outline[4] = {Vector3f(x0, 0, z0), Vector3f(x0, 0, z1), Vector3f(x1, 0, z1), Vector3f(x1, 0, z0)};
    BuildEdgePlanes(region.planes, outline, 4);
    return region;
}

TEST(CarveCutting, CutsHolesIntoConvexPieces)
{
    struct Case
    {
        const char* name;
        int quadsX;
        float quadSize;
        std::vector<CarveRegion> regions;
        bool cut;
        float area;
        std::vector<Vector3f> holes;
    };
    // The expected areas are the surface minus the overlap. Two unit quads under a footprint
    // ending at x = 1.2 lose the first quad whole and keep 0.8 of the second. The corner footprint
    // overlaps only 0..1 in x and z, so 16 - 1 = 15. In the last case both regions name polygon 0,
    // although the first cut has already replaced it by pieces: the list means source polygons,
    // and the second cut has to reach the pieces made from them.
    const Case cases[] = {
        {"footprint missing the polygon", 1, 4.0f, {SquareRegion({0}, 5, 5, 6, 6)}, false, 16.0f, {}},
        {"footprint holding the whole polygon", 2, 1.0f, {SquareRegion({0, 1}, -0.5f, -0.5f, 1.2f, 1.5f)}, true,
         0.8f, {Vector3f(0.5f, 0, 0.5f)}},
        {"footprint strictly inside", 1, 4.0f, {SquareRegion({0}, 1.5f, 1.5f, 2.5f, 2.5f)}, true, 15.0f,
         {Vector3f(2, 0, 2)}},
        {"footprint over one corner", 1, 4.0f, {SquareRegion({0}, -1, -1, 1, 1)}, true, 15.0f,
         {Vector3f(0.5f, 0, 0.5f)}},
        {"a second region cuts the first one's pieces", 1, 4.0f,
         {SquareRegion({0}, 0.5f, 0.5f, 1.5f, 1.5f), SquareRegion({0}, 2.5f, 2.5f, 3.5f, 3.5f)}, true, 14.0f,
         {Vector3f(1, 0, 1), Vector3f(3, 0, 3)}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        NavMeshTileFixture fixture;
        fixture.quadsX = c.quadsX;
        fixture.quadsZ = 1;
        fixture.quadSize = c.quadSize;
        const CarveTestTile tile(fixture);
        CarveMesh mesh(0.01f);
        // With a zero centre the mesh keeps the tile's own coordinates, so footprints and hole
        // points can be written down directly.
        mesh.InitFromTile(tile.view, Vector3f(0, 0, 0));
        dynamic_array<CarveRegion> regions(kMemTempAlloc);
        for (const CarveRegion& r : c.regions)
            regions.push_back(r);
        EXPECT_EQ(CutCarveRegions(mesh, regions), c.cut);
        float area = 0.0f;
        for (uint32_t i = 0; i < mesh.polys.size(); ++i)
        {
            Vector3f p[kCarveMaxPolyVerts];
            const int n = mesh.GetPolygonPositions(int(i), p);
            area += Area(p, n);
            EXPECT_LE(n, 6);
            EXPECT_TRUE(IsConvexWithMargin(p, n)) << "piece " << i;
            // Each polygon of a case is listed in its regions, so after a cut only changed pieces
            // may be left. A footprint that misses must leave the flag at zero.
            EXPECT_EQ(mesh.polys[i].changed != 0, c.cut);
        }
        // The sum catches faults that the convexity check cannot: overlapping pieces would raise
        // it and gaps between them would lower it.
        EXPECT_NEAR(area, c.area, 1e-3f);
        for (const Vector3f& hole : c.holes)
            EXPECT_FALSE(Covers(mesh, hole));
    }
}

TEST(CarveCutting, SurvivorsTakeTheCutSlotsFromTheFront)
{
    NavMeshTileFixture fixture;
    fixture.quadsX = 5;
    fixture.quadsZ = 1;
    const CarveTestTile tile(fixture);
    CarveMesh mesh(0.01f);
    mesh.InitFromTile(tile.view, Vector3f(0, 0, 0));
    dynamic_array<CarveRegion> regions(kMemTempAlloc);
    // The footprint covers x 1.5 to 3.5 and leaves one strip each of quads 1 and 3. Quad 2 lies
    // wholly beneath it but is not listed, so it has to survive untouched.
    regions.push_back(SquareRegion({1, 3}, 1.5f, -1, 3.5f, 2));
    ASSERT_TRUE(CutCarveRegions(mesh, regions));
    const std::vector<int32_t> sources(mesh.sourcePolys.begin(), mesh.sourcePolys.end());
    // Quads 0, 2 and 4 survive. Polygon 0 moves from the front into slot 1, then from there, now
    // the front, into slot 3. That leaves 2, 0, 4, and the new pieces of 1 and 3 follow behind.
    EXPECT_EQ(sources, (std::vector<int32_t>{2, 0, 4, 1, 3}));
}

TEST(CarvedDetail, EdgeMasksAndSampledTriangles)
{
    const Vector3f square[4] = {Vector3f(0, 0, 0), Vector3f(0, 0, 1), Vector3f(1, 0, 1), Vector3f(1, 0, 0)};
    struct MaskCase
    {
        Vector3f point;
        uint8_t mask;
    };
    // Bit k stands for the edge from corner k to the next one. Corner 0 lies on edge 0 and on the
    // closing edge 3, so its mask is 1 + 8 = 0x9, and its height of 5 plays no part. A point 0.009
    // outside an edge still counts as on it, one 0.02 outside does not.
    const MaskCase masks[] = {
        {Vector3f(0, 5, 0), 0x9},        {Vector3f(0.005f, 0, 0.5f), 0x1}, {Vector3f(0.5f, 0, 0.5f), 0},
        {Vector3f(1, 0, 0.5f), 0x4},     {Vector3f(0.5f, 0, 1.009f), 0x2}, {Vector3f(-0.02f, 0, 0.5f), 0},
    };
    for (const MaskCase& m : masks)
        EXPECT_EQ(DetailVertexEdgeMask(square, 4, m.point), m.mask) << m.point.x << " " << m.point.z;

    NavMeshTileFixture fixture;
    fixture.quadsX = fixture.quadsZ = 1;
    const CarveTestTile tile(fixture);
    CarveSourceDetail detail;
    BuildCarveSourceDetail(detail, tile.view, Vector3f(0, 0, 0));
    struct ClipCase
    {
        const char* name;
        std::vector<Vector3f> polygon;
        size_t tris;
    };
    // The quad's two source triangles meet along the diagonal from (0,0) to (1,1). That diagonal
    // halves the first polygon, so each source triangle contributes one piece. The last polygon is
    // only 0.001 wide against a weld distance of 0.01, so its corners collapse and no triangle
    // remains.
    const ClipCase clips[] = {
        {"the lower half, over both source triangles", {Vector3f(0, 0, 0), Vector3f(0, 0, 1), Vector3f(1, 0, 0)},
         2},
        {"touching at one corner", {Vector3f(1, 0, 1), Vector3f(1, 0, 2), Vector3f(2, 0, 1)}, 0},
        {"narrower than the weld", {Vector3f(0.5f, 0, 0.5f), Vector3f(0.5f, 0, 0.501f), Vector3f(0.501f, 0, 0.5f)},
         0},
    };
    for (const ClipCase& c : clips)
    {
        SCOPED_TRACE(c.name);
        dynamic_array<CarvePlane> planes(kMemTempAlloc);
        BuildEdgePlanes(planes, c.polygon.data(), int(c.polygon.size()));
        CarveDetailRecord record;
        ClipSourceTrianglesToPolygon clipper(record, planes, 0.01f);
        // The query box is larger than the quad and the polygons, so both source triangles reach
        // the clipper and the clipping alone decides the count.
        QuerySourceTriangles(detail.polys[0], detail, Vector3f(-1, -1, -1), Vector3f(3, 1, 3), clipper);
        EXPECT_EQ(record.tris.size() / 3, c.tris);
        // Indices refer to the record's own vertices, so they must stay below its vertex count.
        for (uint16_t index : record.tris)
            EXPECT_LT(index, record.verts.size());
    }
}

// The polygon's vertex count decides between the fan and the sampled
// detail; untouched polygons keep their source detail.
TEST(CarvedDetail, ChangedPolygonsAreSampledOnlyWhenTheirCountDiffers)
{
    NavMeshTileFixture fixture;
    fixture.quadsX = 2;
    fixture.quadsZ = 1;
    fixture.detailCentre = true;
    fixture.centreBump = 0.25f;
    const CarveTestTile bumped(fixture);
    // The first tile was already built from the fixture, so changing the fixture now affects only
    // the second one.
    fixture.detailCentre = false;
    const CarveTestTile flat(fixture);
    struct Case
    {
        const char* name;
        const CarveTestTile& tile;
        int cornerCount;
        bool sampled;
    };
    // The flat quad has four vertices in all, so a changed polygon with four corners matches it
    // and is fanned, while three corners do not. The bump adds a fifth vertex to the source, so
    // there even four corners differ and the detail must be sampled to keep the height.
    const Case cases[] = {
        {"flat, same count", flat, 4, false},
        {"flat, other count", flat, 3, true},
        {"with a detail vertex, four corners", bumped, 4, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Vector3f centre = c.tile.Centre();
        CarveMesh mesh(0.01f);
        mesh.InitFromTile(c.tile.view, centre);
        // Quad 1 is replaced by a changed polygon over its corners.
        CarvePoly changed = mesh.polys[1];
        changed.vertCount = uint8_t(c.cornerCount);
        changed.changed = 1;
        mesh.polys[1] = changed;
        CarveSourceDetail detail;
        BuildCarveSourceDetail(detail, c.tile.view, centre);
        CarveDetailTable records(kMemTempAlloc);
        // One slot per polygon, all starting as null. A slot that stays null means the polygon has
        // no sampled record, either because it is unchanged or because a fan is enough.
        records.resize_with_value(mesh.polys.size(), nullptr);
        BuildCarvedDetailMeshes(records, mesh, detail, centre, 0.01f);
        EXPECT_EQ(records[0], nullptr);
        ASSERT_EQ(records[1] != nullptr, c.sampled);
        if (c.sampled)
        {
            EXPECT_GT(records[1]->tris.size(), 0u);
            // The mesh was set up relative to the tile's centre at x = 1, but the records must be
            // back in tile coordinates, where quad 1 spans x 1 to 2.
            for (const Vector3f& v : records[1]->verts)
            {
                EXPECT_GE(v.x, 1.0f - 1e-4f);
                EXPECT_LE(v.x, 2.0f + 1e-4f);
            }
        }
        const CarvedDetailCounts counts = CountCarvedDetail(mesh, c.tile.view, records);
        const NavMeshPolyDetail& source0 = c.tile.view.detailMeshes[0];
        // The untouched quad counts with its source triangles. The changed one counts with its
        // sampled triangles, three indices each, or with a fan of corners minus two, so 4 corners
        // give 2.
        const int64_t expectedTris = source0.detailTriCount +
                                     (c.sampled ? int64_t(records[1]->tris.size() / 3) : c.cornerCount - 2);
        EXPECT_EQ(counts.tris, expectedTris);
        for (CarveDetailRecord* r : records)
            DestroyCarveDetailRecord(r, kMemTempAlloc);
        mesh.Release();
    }
}

const NavMeshDataHeader& HeaderOf(const uint8_t* blob)
{
    return *reinterpret_cast<const NavMeshDataHeader*>(blob);
}

// Owns the blob of one carve and frees it under the AI memory label. Whoever hands the blob on
// must set data to null, or it would be freed a second time here.
struct Carved
{
    CarveTileStatus status;
    uint8_t* data = nullptr;
    int32_t size = 0;

    ~Carved()
    {
        if (data != nullptr)
            ORVEX_FREE(kMemAI, data);
    }
};

void Carve(Carved& out, const CarveTestTile& tile, std::vector<CarveObstacleData> obstacles,
           const Vector3f& position = Vector3f(0, 0, 0), const Quaternionf& rotation = Quaternionf::Identity())
{
    // The driver is given its obstacles in this order. Sorting the by-value copy here makes {a, b}
    // and {b, a} the same input and leaves the caller's list alone.
    std::stable_sort(obstacles.begin(), obstacles.end(), CarveObstacleBefore);
    out.status = CarveNavMeshTile(out.data, out.size, tile.Bytes(), tile.Size(), obstacles.data(),
                                  int(obstacles.size()), kAgentHeight, kAgentRadius, 1.0f / 64.0f, position,
                                  rotation);
}

TEST(CarveTilePipeline, StatusesOfTheDriver)
{
    NavMeshTileFixture fixture;
    fixture.quadsX = fixture.quadsZ = 4;
    const CarveTestTile tile(fixture);
    CarveTestTile wrongMagic(fixture);
    // The magic is changed after the view was parsed. Carve passes on the bytes and not the view,
    // so the driver meets the wrong value itself.
    reinterpret_cast<NavMeshDataHeader*>(wrongMagic.words.data())->magic = 0x12345678;
    const CarveObstacleData middle = CarveTestObstacle(1, Vector3f(2, 0, 2), Vector3f(0.5f, 0.5f, 0.5f));
    CarveObstacleData otherShape = middle;
    otherShape.shape = 2;
    struct Case
    {
        const char* name;
        const CarveTestTile& tile;
        std::vector<CarveObstacleData> obstacles;
        CarveTileStatus status;
        bool data;
    };
    // Restore means that nothing was carved and the source tile stands. Carved without data means
    // that no surface is left, as with the box spanning -3 to 7 over a tile of 0 to 4. The box
    // above the surface is the one whose region comes back emptied in the region test, and the
    // driver must treat that as nothing to carve.
    const Case cases[] = {
        {"no obstacles", tile, {}, kCarveTileRestore, false},
        {"wrong magic", wrongMagic, {middle}, kCarveTileFailed, false},
        {"neither capsule nor box", tile, {otherShape}, kCarveTileRestore, false},
        {"above the surface", tile, {CarveTestObstacle(1, Vector3f(2, 3, 2), Vector3f(0.5f, 0.5f, 0.5f))},
         kCarveTileRestore, false},
        {"covering the tile", tile, {CarveTestObstacle(1, Vector3f(2, 0, 2), Vector3f(5, 1, 5))}, kCarveTileCarved,
         false},
        {"in the middle", tile, {middle}, kCarveTileCarved, true},
        {"a capsule in the middle", tile, {CarveTestObstacle(0, Vector3f(2, 0, 2), Vector3f(0.5f, 1, 0.5f))},
         kCarveTileCarved, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Carved carved;
        Carve(carved, c.tile, c.obstacles);
        EXPECT_EQ(carved.status, c.status);
        EXPECT_EQ(carved.data != nullptr, c.data);
        EXPECT_EQ(carved.size > 0, c.data);
    }
    // No obstacles: the blob is not even looked at.
    uint8_t* data = reinterpret_cast<uint8_t*>(1);
    // Both outputs start with junk values, so the checks below show that the call resets them even
    // when it has no work to do.
    int32_t size = 7;
    EXPECT_EQ(CarveNavMeshTile(data, size, nullptr, 0, nullptr, 0, 2, 0.5f, 0.01f, Vector3f(0, 0, 0),
                               Quaternionf::Identity()),
              kCarveTileRestore);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(size, 0);
}

TEST(CarveTilePipeline, TheCarvedBlobLoadsWithAHoleAndKeepsTheSourceIdentity)
{
    NavMeshTileFixture fixture;
    fixture.quadsX = fixture.quadsZ = 4;
    fixture.tileX = 1;
    fixture.detailCentre = true;
    fixture.area = [](int i, int) { return uint8_t(i == 0 ? 3 : 0); };
    fixture.flags = [](int, int) { return 0xF0u; };
    const CarveTestTile tile(fixture);
    // In the middle, and over the +x side of the tile (x 4 .. 8).
    Carved carved;
    // The second box is centred on the tile's border and spans x 7.5 to 8.5, so only its inner
    // half can cut anything.
    Carve(carved, tile,
          {CarveTestObstacle(1, Vector3f(6, 0, 2), Vector3f(0.5f, 0.5f, 0.5f)),
           CarveTestObstacle(1, Vector3f(8, 0, 1), Vector3f(0.5f, 0.5f, 0.5f))});
    ASSERT_EQ(carved.status, kCarveTileCarved);
    ASSERT_NE(carved.data, nullptr);
    const NavMeshDataHeader& h = HeaderOf(carved.data);
    const NavMeshDataHeader& source = *tile.view.header;
    EXPECT_EQ(int64_t(carved.size), NavMeshDataSize(h));
    // The 44 bytes per polygon include its detail mesh entry, which needs no term of its own
    // because the two counts are equal. Search tree nodes add nothing, as the carved blob has
    // none.
    EXPECT_EQ(carved.size, 72 + 12 * h.vertCount + 44 * h.polyCount + 12 * h.detailVertCount + 8 * h.detailTriCount);
    EXPECT_EQ(h.bvNodeCount, 0);
    EXPECT_EQ(h.detailMeshCount, h.polyCount);
    // The 24 bytes run across bmin and bmax, three floats each. The carved tile keeps the source
    // bounds even where the surface at the border is gone.
    EXPECT_EQ(std::memcmp(h.bmin, source.bmin, 24), 0);
    EXPECT_EQ(h.x, source.x);
    EXPECT_EQ(h.bvQuantFactor, source.bvQuantFactor);

    NavMeshTile view;
    ASSERT_TRUE(InitTileViewFromData(view, carved.data, carved.size));
    int borderMarks = 0;
    int untouched = 0;
    for (int32_t i = 0; i < h.polyCount; ++i)
    {
        const NavMeshPoly& p = view.polys[i];
        // The fixture set 0xF0 on each quad, so this holds only if the writer derives the flags
        // from the area: 1 for area 0 and 8 for area 3.
        EXPECT_EQ(p.flags, 1u << p.area);
        for (int e = 0; e < p.vertexCount; ++e)
            borderMarks += (p.neis[e] & kNavMeshExternalLink) != 0;
        // Source quads keep their detail triangles byte for byte.
        const NavMeshPolyDetail& d = view.detailMeshes[i];
        // One detail vertex with four triangles is the pattern of the fixture's centred quads.
        // Triangle indices are local to their polygon, so any such quad can be compared with the
        // first one of the source. The first box touches four quads and the second two, which
        // leaves 16 - 6 = 10.
        if (d.vertexCount == 1 && d.detailTriCount == 4)
        {
            ++untouched;
            EXPECT_EQ(std::memcmp(&view.detailTris[d.firstDetailTri], &tile.view.detailTris[0], 4 * 8), 0);
        }
    }
    EXPECT_GE(untouched, 10);
    // The border of a 4 x 4 tile has 16 quad edges; cutting at x = 8 splits
    // some of them.
    EXPECT_GE(borderMarks, 16);

    NavMesh navMesh;
    SurfaceRecord* surface = navMesh.GetOrCreateSurface(1);
    // A cell size of 1 and a tile size of 4 make tiles four units wide, which places tile x = 1 at
    // 4 to 8 as in the fixture.
    surface->settings.cellSize = 1.0f;
    surface->settings.tileSize = 4;
    NavMeshPolyRef ref = 0;
    ASSERT_TRUE(NavMeshStatusSucceeded(navMesh.AddTile(carved.data, carved.size, kNavMeshTileOwnsData, 1, &ref)));
    // The nav mesh owns the blob from here on, so the local owner has to let go. If adding fails,
    // the assertion returns before this line and the blob is still freed by its owner.
    carved.data = nullptr;
    // Narrow enough that a probe inside a hole cannot reach the surface around it. A zero
    // reference then means that no polygon was found.
    const Vector3f narrow(0.05f, 1.0f, 0.05f);
    EXPECT_EQ(navMesh.FindNearestPolygonUnfiltered(0, Vector3f(6, 0, 2), narrow, nullptr), 0u);
    EXPECT_EQ(navMesh.FindNearestPolygonUnfiltered(0, Vector3f(7.9f, 0, 1), narrow, nullptr), 0u);
    EXPECT_NE(navMesh.FindNearestPolygonUnfiltered(0, Vector3f(4.5f, 0, 0.5f), narrow, nullptr), 0u);
    EXPECT_NE(navMesh.FindNearestPolygonUnfiltered(0, Vector3f(7.5f, 0, 3.5f), narrow, nullptr), 0u);
}

TEST(CarveTilePipeline, OrderAndPlacementDoNotChangeTheFootprint)
{
    NavMeshTileFixture fixture;
    fixture.quadsX = fixture.quadsZ = 4;
    const CarveTestTile tile(fixture);
    const CarveObstacleData a = CarveTestObstacle(1, Vector3f(1, 0, 1), Vector3f(0.4f, 0.5f, 0.4f));
    const CarveObstacleData b = CarveTestObstacle(0, Vector3f(2.5f, 0, 2.5f), Vector3f(0.6f, 1, 0.6f));
    Carved forward, backward;
    Carve(forward, tile, {a, b});
    Carve(backward, tile, {b, a});
    ASSERT_EQ(forward.size, backward.size);
    // Even the bytes must agree, so vertex order and polygon order may not depend on the order in
    // which the obstacles were given.
    EXPECT_EQ(std::memcmp(forward.data, backward.data, size_t(forward.size)), 0);

    // The same obstacles on a moved and turned surface.
    const Vector3f position(10, 1, -5);
    const Quaternionf rotation = EulerToQuaternion(Vector3f(0, 0.5f, 0));
    Matrix4x4f toWorld;
    toWorld.SetTR(position, rotation);
    // Only the obstacles are moved and turned. The tile stays in its own space, and the driver
    // gets the placement so that it can bring the obstacles back into that space.
    std::vector<CarveObstacleData> placed;
    for (const CarveObstacleData& local : {a, b})
        placed.push_back(CarveTestObstacle(local.shape, toWorld.MultiplyPoint3(local.centre), local.extents,
                                           rotation));
    Carved moved;
    Carve(moved, tile, placed, position, rotation);
    ASSERT_EQ(moved.status, kCarveTileCarved);
    const NavMeshDataHeader& h = HeaderOf(forward.data);
    const NavMeshDataHeader& m = HeaderOf(moved.data);
    ASSERT_EQ(m.vertCount, h.vertCount);
    ASSERT_EQ(m.polyCount, h.polyCount);
    const Vector3f* hv = reinterpret_cast<const Vector3f*>(forward.data + 72);
    const Vector3f* mv = reinterpret_cast<const Vector3f*>(moved.data + 72);
    // Taking the obstacles out and back costs some float precision, so positions are compared with
    // a tolerance instead of by bytes. Matching them index by index also requires both carves to
    // emit their vertices in the same order.
    for (int32_t i = 0; i < h.vertCount; ++i)
        EXPECT_LT(Magnitude(hv[i] - mv[i]), 1e-3f) << i;
}

TEST(CarveTilePipeline, AMeshPastTheSixteenBitLimitsFailsWithOneWarning)
{
    NavMeshTileFixture fixture;
    // 182 x 181 gives 32942 polygons, already above 0x7FFE = 32766. The small obstacle lies within
    // a single quad, so it is the size of the whole mesh that makes the carve fail, not the cut.
    fixture.quadsX = 182;
    fixture.quadsZ = 181;
    fixture.maxPolys = 0x7FFE;
    fixture.bvTree = false;
    const CarveTestTile tile(fixture);
    ASSERT_NE(tile.view.header, nullptr);
    // The set of messages already logged once is created by the init callbacks, so it must exist
    // before it can be cleared.
    if (!HasLogMessageOnceSet())
        RunInitCallbacks();
    // Emptied so that an earlier occurrence of the same warning cannot suppress the one counted
    // here.
    ClearLogMessageOnceSet();
    LogCapture logs;
    for (int pass = 0; pass < 2; ++pass)
    {
        Carved carved;
        Carve(carved, tile, {CarveTestObstacle(1, Vector3f(5.5f, 0, 5.5f), Vector3f(0.2f, 0.5f, 0.2f))});
        EXPECT_EQ(carved.status, kCarveTileFailed);
        EXPECT_EQ(carved.data, nullptr);
    }
    // Both passes fail, but the second warning is held back as a repeat, hence one and not two.
    EXPECT_EQ(logs.Count("exceeds the tile format's limits"), 1);
    ClearLogMessageOnceSet();
}
} // namespace
} // namespace orvex
