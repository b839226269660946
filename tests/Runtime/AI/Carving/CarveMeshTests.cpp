// The carve mesh of one tile job: the carved tile's writer rules, the vertex
// welders, the copy of a source tile, the source detail view with its
// trees and triangle query, and the clean-up stages.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "Runtime/AI/Carving/CarveGeometry.h"
#include "Runtime/AI/Carving/CarveMesh.h"
#include "Runtime/AI/Carving/CarveSourceDetail.h"
#include "Runtime/AI/Carving/CarvedTileWriter.h"
#include "Runtime/AI/NavMesh/NavMesh.h"
#include "tests/Support/NavMeshTileFixture.h"

namespace orvex
{
namespace
{
// A hand-made tile view over arrays the test keeps.
struct HandTile
{
    // The view points at this header and at the vectors below, so the HandTile has to outlive it,
    // and the vectors must not grow while it is in use.
    NavMeshDataHeader header = {};
    std::vector<Vector3f> verts;
    std::vector<NavMeshPoly> polys;
    std::vector<NavMeshPolyDetail> details;
    std::vector<Vector3f> detailVerts;
    std::vector<NavMeshDetailTri> tris;

    NavMeshTile View()
    {
        // One count serves both arrays, so each polygon needs its own entry in details. The counts
        // are taken at the moment of the call: fill the arrays first, then ask for the view.
        header.polyCount = header.detailMeshCount = int32_t(polys.size());
        header.vertCount = int32_t(verts.size());
        header.detailVertCount = int32_t(detailVerts.size());
        header.detailTriCount = int32_t(tris.size());
        NavMeshTile tile = {};
        tile.header = &header;
        tile.verts = verts.data();
        tile.polys = polys.data();
        tile.detailMeshes = details.data();
        tile.detailVerts = detailVerts.data();
        tile.detailTris = tris.data();
        return tile;
    }
};

// The count starts at 0 and doubles as the write position. There is no check against the size of
// the vertex array, so the list has to fit. Neighbours stay 0, which means open.
NavMeshPoly MakePoly(std::initializer_list<uint16_t> verts)
{
    NavMeshPoly p = {};
    for (uint16_t v : verts)
        p.verts[p.vertexCount++] = v;
    return p;
}

TEST(CarvedTileWriter, BorderMarksFollowTheSideAndItsDirection)
{
    struct Case
    {
        const char* name;
        Vector3f a, b;
        uint16_t before;
        uint16_t expected;
    };
    // Bounds (0, 0, 0) .. (4, 1, 4).
    const Case cases[] = {
        {"+x running -z", {4, 0, 3}, {4, 0, 1}, 0, 0x8000},
        {"+x running +z stays open", {4, 0, 1}, {4, 0, 3}, 0, 0},
        {"+z running +x", {1, 0, 4}, {3, 0, 4}, 0, 0x8002},
        {"-x running +z", {0, 0, 1}, {0, 0, 3}, 0, 0x8004},
        {"-z running -x", {3, 0, 0}, {1, 0, 0}, 0, 0x8006},
        {"within 0.01 of the side", {4.005f, 0, 3}, {3.995f, 0, 1}, 0, 0x8000},
        {"0.02 off the side", {4.02f, 0, 3}, {4.0f, 0, 1}, 0, 0},
        {"inner edge", {1, 0, 1}, {2, 0, 2}, 0, 0},
        {"a neighbour is kept", {4, 0, 3}, {4, 0, 1}, 7, 7},
        {"a mark is kept", {4, 0, 3}, {4, 0, 1}, 0x8004, 0x8004},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        NavMeshDataHeader header = {};
        header.polyCount = 1;
        header.bmin[0] = header.bmin[1] = header.bmin[2] = 0.0f;
        header.bmax[0] = 4.0f;
        header.bmax[1] = 1.0f;
        header.bmax[2] = 4.0f;
        // Edge 0 runs from a to b. The third vertex is in the middle of the tile, which keeps the
        // other two edges away from the sides.
        const Vector3f verts[3] = {c.a, c.b, Vector3f(2, 0, 2)};
        NavMeshPoly poly = MakePoly({0, 1, 2});
        // A value other than 0 is already a link or a mark, and the marking pass leaves it as it
        // is.
        poly.neis[0] = c.before;
        MarkTileBorderEdges(header, &poly, verts);
        EXPECT_EQ(poly.neis[0], c.expected);
    }
}

TEST(CarvedTileWriter, FanDetailFlagsTheOutline)
{
    struct Case
    {
        int n;
        std::vector<uint16_t> flags;
    };
    // Each triangle edge has two bits, edge k at bit 2k, and 1 there means outline. In the fan
    // triangle (0, i + 1, i + 2) the middle edge is outline, the first one just for i = 0 and the
    // last one just for the final triangle. A lone triangle has all three: 1 + 4 + 16 = 0x15.
    const Case cases[] = {{3, {0x15}}, {4, {5, 0x14}}, {6, {5, 4, 4, 0x14}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.n);
        // The record starts with a vertex offset of 7 and a count of 3, so the zeros expected
        // below prove that both are overwritten. A fan needs no detail vertices of its own.
        NavMeshPolyDetail detail = {7, 0, 3, 0};
        NavMeshDetailTri tris[16] = {};
        // Writing starts at the base of 10, and the return value is the base for the next polygon:
        // 14 after a hexagon's four triangles.
        EXPECT_EQ(BuildFanDetailMesh(detail, tris, c.n, 10), 10 + c.n - 2) << "the running index";
        EXPECT_EQ(detail.firstDetailVert, 0u);
        EXPECT_EQ(detail.vertexCount, 0);
        EXPECT_EQ(detail.firstDetailTri, 10u);
        EXPECT_EQ(detail.detailTriCount, c.n - 2);
        for (int i = 0; i < c.n - 2; ++i)
        {
            const NavMeshDetailTri& t = tris[10 + i];
            EXPECT_EQ(t.v[0], 0);
            EXPECT_EQ(t.v[1], i + 1);
            EXPECT_EQ(t.v[2], i + 2);
            EXPECT_EQ(t.flags, c.flags[size_t(i)]) << i;
        }
        EXPECT_EQ(tris[9].flags, 0) << "nothing written before the base";
    }
}

TEST(CarveWelder, CellsBucketsAndTheEpsilonRule)
{
    const float e = 0.25f;
    dynamic_array<Vector3f> verts(kMemTempAlloc);
    CarveVertexWelder welder;
    // The welder adds into this array, so verts has to live as long as the welder is used.
    welder.Init(&verts, e);
    // q = c / (10 e): -2.0 lies in cell -2, -2.5 in -3 (the shift by
    // 0.99999994 must not round -2.99999994 to -3).
    EXPECT_EQ(welder.Cell(-2.0f * 10.0f * e), -2);
    EXPECT_EQ(welder.Cell(-2.5f * 10.0f * e), -3);
    EXPECT_EQ(welder.Cell(2.5f * 10.0f * e), 2);
    // Plain truncation would give 0 here and make the cell around the origin twice as wide as the
    // others.
    EXPECT_EQ(welder.Cell(-0.1f), -1);
    // The sum is 3362, and the mask keeps 3362 - 2048 = 1314. The mask also folds negative cells
    // into the range: for x = -1 it gives 2048 - 835 = 1213. Both bucket counts are powers of two,
    // as such a mask requires.
    EXPECT_EQ(CarveVertexWelder::Bucket(1, 2, 3), uint32_t(835 + 130 + 2397) & 2047);
    EXPECT_EQ(CarveVertexWelder::Bucket(-1, 0, 0), uint32_t(-835) & 2047);
    EXPECT_EQ(DetailVertexWelder::Bucket(1, 2, 3), uint32_t(3 + 2 + 93) & 63);

    const int first = welder.AddVertex(Vector3f(1, 1, 1));
    EXPECT_EQ(welder.GetBucketHead(int(CarveVertexWelder::Bucket(0, 0, 0))), first) << "cells of 2.5";
    // The point is 0.125 away, half an epsilon, so it gets the existing index and the array does
    // not grow.
    EXPECT_EQ(welder.FindOrAddVertex(Vector3f(1 + 0.5f * e, 1, 1)), first);
    const int apart = welder.FindOrAddVertex(Vector3f(1 + e, 1, 1));
    EXPECT_NE(apart, first) << "exactly epsilon apart is a new vertex";
    // A point between the two takes the strictly closer one.
    EXPECT_EQ(welder.FindOrAddVertex(Vector3f(1 + 0.6f * e, 1, 1)), apart);
    EXPECT_EQ(verts.size(), 2u);
    // Across a cell border: 2.49 and 2.51 lie in cells 0 and 1.
    const int left = welder.AddVertex(Vector3f(2.49f, 0, 0));
    // The two points are 0.02 apart but in different cells, so the search has to look beyond the
    // cell of the point itself.
    EXPECT_EQ(welder.FindOrAddVertex(Vector3f(2.51f, 0, 0)), left);
    // AddVertex never merges.
    EXPECT_NE(welder.AddVertex(Vector3f(1, 1, 1)), first);

    // The detail welder has the same rule over 64 buckets, and hashes what
    // the array already holds.
    dynamic_array<Vector3f> points(kMemTempAlloc);
    // The point goes in before Init, which has to hash it: otherwise the first lookup below would
    // add a vertex instead of returning 0.
    points.push_back(Vector3f(-3, 0, 7));
    DetailVertexWelder detail;
    detail.Init(&points, e);
    EXPECT_EQ(detail.FindOrAddVertex(Vector3f(-3, 0.1f, 7)), 0);
    // 0.3 in y is more than the epsilon of 0.25, so height counts in the distance and two points
    // above each other stay apart.
    EXPECT_EQ(detail.FindOrAddVertex(Vector3f(-3, 0.3f, 7)), 1);
}

TEST(CarveMesh, InitFromTileCopiesTheTileAndReplaceKeepsToTheCount)
{
    NavMeshTileFixture fixture;
    fixture.tileX = 1;
    std::vector<uint32_t> blob = fixture.Build();
    NavMeshTile view;
    ASSERT_TRUE(InitTileViewFromData(view, reinterpret_cast<uint8_t*>(blob.data()), int32_t(blob.size() * 4)));
    view.verts[4] = view.verts[0]; // a duplicate position stays its own vertex
    const Vector3f centre(3, 0, 1);
    CarveMesh mesh(1.0f / 64.0f);
    // Copying must not weld. Polygons are taken over with the tile's own vertex indices, and a
    // merged duplicate would shift each index behind it.
    mesh.InitFromTile(view, centre);
    ASSERT_EQ(mesh.verts.size(), size_t(view.header->vertCount));
    ASSERT_EQ(mesh.polys.size(), 4u);
    for (int i = 0; i < view.header->vertCount; ++i)
        EXPECT_EQ(mesh.verts[size_t(i)], view.verts[i] - centre) << i;
    for (int p = 0; p < 4; ++p)
    {
        EXPECT_EQ(mesh.sourcePolys[size_t(p)], p);
        EXPECT_EQ(mesh.polys[size_t(p)].changed, 0);
        for (int k = 0; k < 4; ++k)
        {
            EXPECT_EQ(mesh.polys[size_t(p)].verts[k], view.polys[p].verts[k]);
            EXPECT_EQ(mesh.polys[size_t(p)].neis[k], 0) << "neighbours come with the rebuild";
        }
    }
    // Room for the largest polygon, since the call writes as many positions as the polygon has and
    // returns that number.
    Vector3f positions[6];
    ASSERT_EQ(mesh.GetPolygonPositions(3, positions), 4);
    EXPECT_EQ(positions[2], view.verts[view.polys[3].verts[2]] - centre);

    // Entries past the count are not indices.
    const uint16_t tri[3] = {0, 1, 2};
    ASSERT_TRUE(mesh.AddPolygon(tri, 3, 0));
    // Slot 4 of a triangle is past its count of 3. It gets the searched value by hand to show that
    // the replacement stops at the count: slot 1 changes to 8 and slot 4 stays.
    mesh.polys.back().verts[4] = 1;
    mesh.ReplaceVertexIndex(1, 8);
    EXPECT_EQ(mesh.polys.back().verts[1], 8);
    EXPECT_EQ(mesh.polys.back().verts[4], 1);
    const uint16_t seven[7] = {};
    // A polygon of seven vertices is refused by the return value, so callers have to check it.
    EXPECT_FALSE(mesh.AddPolygon(seven, 7, 0));
    mesh.Release();
    EXPECT_EQ(mesh.polys.size(), 0u);

    // The record is created and destroyed with the same memory label, and it has to start on a
    // 16-byte boundary. Both lists hold an element when it is destroyed.
    CarveDetailRecord* record = CreateCarveDetailRecord(3, kMemTempAlloc);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(record) % 16, 0u);
    record->verts.push_back(Vector3f(1, 2, 3));
    record->tris.push_back(0);
    DestroyCarveDetailRecord(record, kMemTempAlloc);
}

// A hexagon of radius 2 round the origin whose detail is a fan over a
// centre vertex plus `extra` repeats of its first triangle, beside a quad
// without detail vertices.
HandTile HexagonTile(int extra)
{
    HandTile t;
    for (int k = 0; k < 6; ++k)
    {
        // Clockwise again through the negative angle, with y rising by 0.1 per vertex so that the
        // outline is not flat.
        const float a = -float(k) * 3.14159265f / 3.0f;
        t.verts.push_back(Vector3f(2.0f * std::cos(a), float(k) * 0.1f, 2.0f * std::sin(a)));
    }
    t.verts.push_back(Vector3f(3, 0, -1));
    t.verts.push_back(Vector3f(4, 0, -1));
    t.polys.push_back(MakePoly({0, 1, 2, 3, 4, 5}));
    t.polys.push_back(MakePoly({0, 6, 7, 1}));
    t.detailVerts.push_back(Vector3f(0, 1, 0));
    // Index 6 is the first one after the polygon's own six vertices and means its first detail
    // vertex, the centre. k % 6 goes on round the fan, so 34 extra triangles make 40 in all. The
    // flags differ for each triangle and need more than eight bits, which would expose a copy that
    // narrows them.
    for (int k = 0; k < 6 + extra; ++k)
        t.tris.push_back(NavMeshDetailTri{{6, uint16_t(k % 6), uint16_t((k + 1) % 6)}, uint16_t(k + 0x100)});
    t.details.push_back(NavMeshPolyDetail{0, 0, 1, uint16_t(6 + extra)});
    t.tris.push_back(NavMeshDetailTri{{0, 1, 2}, 0x15});
    t.tris.push_back(NavMeshDetailTri{{0, 2, 3}, 0x14});
    // The quad's triangles start after all of the hexagon's, and its zero vertex count makes the
    // offset of 1 refer to nothing.
    t.details.push_back(NavMeshPolyDetail{1, uint32_t(6 + extra), 0, 2});
    return t;
}

struct RecordingCallback : CarveTriangleCallback
{
    std::vector<int32_t> tris;
    std::vector<int> batches;
    // The triangles arrive in batches, so the callback has to append rather than replace. The
    // numbers count over the whole tile and already include the polygon's firstTri.
    void ProcessTriangles(const CarveSourceDetail&, const CarveSourcePoly&, const int32_t* t, int count) override
    {
        tris.insert(tris.end(), t, t + count);
        batches.push_back(count);
    }
};

TEST(CarveSourceDetail, BlocksTreesAndTheTriangleQuery)
{
    struct Case
    {
        int extra;
        int nodes;
    };
    // Six triangles get no tree. Seven give 2 * 7 - 1 = 13 nodes and forty give 79, a binary tree
    // with one triangle per leaf.
    for (const Case& c : {Case{0, 0}, Case{1, 13}, Case{34, 79}})
    {
        SCOPED_TRACE(c.extra);
        HandTile t = HexagonTile(c.extra);
        const NavMeshTile view = t.View();
        const Vector3f centre(1, 0, 0);
        CarveSourceDetail detail;
        BuildCarveSourceDetail(detail, view, centre);
        ASSERT_EQ(detail.polys.size(), 2u);
        const CarveSourcePoly& hex = detail.polys[0];
        const CarveSourcePoly& quad = detail.polys[1];
        EXPECT_EQ(hex.firstVert, 0);
        EXPECT_EQ(hex.vertCount, 7);
        EXPECT_EQ(detail.verts[6], Vector3f(-1, 1, 0)) << "detail vertices follow, tile-centred";
        // The hexagon's block holds its six vertices and the centre, 7 in all. The quad shares two
        // corners with the hexagon but gets its own copies of them, so entry 8 is the quad's
        // second corner, tile vertex 6.
        EXPECT_EQ(quad.firstVert, 7);
        EXPECT_EQ(quad.vertCount, 4) << "a block of its own vertices only";
        EXPECT_EQ(detail.verts[8], t.verts[6] - centre);
        EXPECT_EQ(quad.firstTri, 6 + c.extra);
        EXPECT_EQ(quad.nodeCount, 0);
        // Four ints per triangle: three vertex indices, then the flags.
        ASSERT_EQ(detail.tris.size(), t.tris.size() * 4);
        for (size_t i = 0; i < t.tris.size(); ++i)
        {
            EXPECT_EQ(detail.tris[i * 4 + 2], t.tris[i].v[2]);
            EXPECT_EQ(detail.tris[i * 4 + 3], t.tris[i].flags) << "flags are copied verbatim";
        }
        EXPECT_EQ(hex.nodeCount, c.nodes);
        EXPECT_EQ(int(detail.nodes.size()), c.nodes);
        if (c.nodes > 0)
        {
            // The count is stored negative: -12 for 13 nodes and -78 for 79. A walk that misses
            // the root's box can thus skip the whole tree in one step.
            EXPECT_EQ(detail.nodes[0].index, -(c.nodes - 1)) << "the root counts its descendants";
        }

        // The query hands over exactly the triangles whose boxes overlap in
        // x and z, in batches of at most 32.
        for (int box = 0; box < 25; ++box)
        {
            // The 25 boxes start on a grid from -3 to 1 in x and z and are flat at y = 0.
            // Triangles that rise to y = 1 are still expected, because height plays no part in the
            // query.
            const Vector3f lo(-3.0f + float(box % 5) * 1.0f, 0.0f, -3.0f + float(box / 5) * 1.0f);
            const Vector3f hi = lo + Vector3f(0.4f, 0.0f, 0.7f);
            RecordingCallback got;
            QuerySourceTriangles(hex, detail, lo, hi, got);
            // A multiset ignores the order of the tree walk but still notices a triangle that is
            // handed over twice or left out.
            std::multiset<int32_t> expected;
            for (int tri = 0; tri < hex.triCount; ++tri)
            {
                Vector3f v[3];
                detail.GetTriangle(hex, hex.firstTri + tri, v);
                const float x0 = std::min({v[0].x, v[1].x, v[2].x}), x1 = std::max({v[0].x, v[1].x, v[2].x});
                const float z0 = std::min({v[0].z, v[1].z, v[2].z}), z1 = std::max({v[0].z, v[1].z, v[2].z});
                // Without a tree there are no boxes to test and the query passes on each triangle
                // of the polygon. A callback therefore cannot take it for granted that a triangle
                // overlaps the box.
                if (hex.nodeCount == 0 || (lo.x <= x1 && x0 <= hi.x && lo.z <= z1 && z0 <= hi.z))
                    expected.insert(hex.firstTri + tri);
            }
            EXPECT_EQ(std::multiset<int32_t>(got.tris.begin(), got.tris.end()), expected) << box;
            for (int n : got.batches)
                EXPECT_LE(n, 32);
        }
        RecordingCallback all;
        QuerySourceTriangles(hex, detail, Vector3f(-9, 0, -9), Vector3f(9, 0, 9), all);
        EXPECT_EQ(int(all.tris.size()), hex.triCount);
        if (hex.triCount == 40)
        {
            // Forty triangles fill one batch of 32, and the 8 left over have to be flushed after
            // the walk.
            EXPECT_EQ(all.batches, (std::vector<int>{32, 8}));
        }

        MinMaxAABB bounds;
        GetSourcePolygonBounds(detail, 1, bounds);
        // Less the centre, the quad's corners have x = 1, 2, 3 and 0. The last one comes from 2
        // cos 60 - 1, which need not be exactly 0 in floats, so this check has a tolerance.
        EXPECT_NEAR(bounds.m_Min.x, 0.0f, 1e-6f);
        EXPECT_EQ(bounds.m_Max.x, 3.0f);
        EXPECT_EQ(bounds.m_Max.y, 0.1f);
        EXPECT_EQ(bounds.m_Max.z, 0.0f);
        EXPECT_EQ(bounds.m_Min.z, t.verts[1].z);
    }
}

TEST(CarveCleanup, HeightsComeBackOnlyForChangedPolygons)
{
    // Heights rise by 0.5 per quad along x; detail centres bump 0.25 up.
    NavMeshTileFixture fixture;
    fixture.quadsX = 3;
    fixture.quadsZ = 1;
    fixture.height = [](int i, int) { return float(i) * 0.5f; };
    fixture.detailCentre = true;
    fixture.centreBump = 0.25f;
    std::vector<uint32_t> blob = fixture.Build();
    NavMeshTile view;
    ASSERT_TRUE(InitTileViewFromData(view, reinterpret_cast<uint8_t*>(blob.data()), int32_t(blob.size() * 4)));
    CarveSourceDetail detail;
    BuildCarveSourceDetail(detail, view, Vector3f(0, 0, 0));
    CarveMesh mesh(1.0f / 64.0f);
    mesh.InitFromTile(view, Vector3f(0, 0, 0));
    // The height 9 does not occur in the source, so each vertex that still has it afterwards was
    // not touched.
    for (Vector3f& v : mesh.verts)
        v.y = 9.0f;
    // Quad 0 changed, with an extra vertex at its detail centre and one past
    // its edge (nearest edge height).
    mesh.polys[0].changed = 1;
    const uint16_t inside = uint16_t(mesh.welder.AddVertex(Vector3f(0.5f, 9.0f, 0.5f)));
    const uint16_t outside = uint16_t(mesh.welder.AddVertex(Vector3f(0.5f, 9.0f, -0.05f)));
    // The triangle names source polygon 0 and is marked as changed below. Its two new vertices
    // belong to no other polygon, so their heights have to come from it.
    const uint16_t extra[3] = {mesh.polys[0].verts[0], inside, outside};
    mesh.AddPolygon(extra, 3, 0);
    mesh.polys.back().changed = 1;
    mesh.RestoreVertexHeights(detail);
    // Quad 0 spans grid x 0..1: its corners at x = 1 are shared with quad 1.
    for (int k = 0; k < 4; ++k)
    {
        const Vector3f& v = mesh.verts[mesh.polys[0].verts[k]];
        // The ground rises by 0.5 per unit of x, so the corners come out at 0 and 0.5. The two at
        // x = 1 are restored although quad 1, which shares them, is unchanged.
        EXPECT_FLOAT_EQ(v.y, v.x * 0.5f) << k;
    }
    // The slope gives 0.25 at x = 0.5 and the bump adds 0.25. Heights taken from the outline alone
    // would miss the bump.
    EXPECT_FLOAT_EQ(mesh.verts[inside].y, 0.25f + 0.25f) << "the detail centre";
    EXPECT_NEAR(mesh.verts[outside].y, 0.25f, 1e-6f) << "the nearest edge at x 0.5";
    // Vertices of quads 1 and 2 that quad 0 does not use keep their height.
    for (int p = 1; p < 3; ++p)
        for (int k = 0; k < 4; ++k)
        {
            const Vector3f& v = mesh.verts[mesh.polys[size_t(p)].verts[k]];
            // Vertices at x = 1 also belong to quad 0 and were restored with it, so they are left
            // out here.
            if (v.x > 1.0f)
            {
                EXPECT_EQ(v.y, 9.0f) << p << " " << k;
            }
        }
}

TEST(CarveCleanup, ThinPolygons)
{
    const float e = 0.01f;
    struct Case
    {
        const char* name;
        std::vector<Vector3f> points;
        bool thin;
    };
    // The measure is signed, so a full-size square in the other winding counts as thin. The sliver
    // turns the right way, but its corner cross product is just about 1e-5. Length does not help
    // either: the points of the first case are 70 units apart and enclose nothing.
    const Case cases[] = {
        {"collinear and long", {{0, 0, 0}, {50, 0, 50}, {100, 0, 100}}, true},
        {"unit square", {{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}}, false},
        {"the other winding", {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}}, true},
        {"a sliver", {{0, 0, 0}, {5, 0, 5.000001f}, {10, 0, 10}}, true},
        {"two vertices", {{0, 0, 0}, {1, 0, 1}}, true},
        {"narrow but above the margin", {{0, 0, 0}, {0, 0, 1}, {0.01f, 0, 0}}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<uint16_t> indices;
        for (size_t i = 0; i < c.points.size(); ++i)
            indices.push_back(uint16_t(i));
        EXPECT_EQ(IsThinPolygon(c.points.data(), indices.data(), int(indices.size()), e), c.thin);
    }

    // A collinear triangle goes however long its edges; then a quad whose
    // edge 1 -> 2 is 0.5 e long: vertex 1 becomes vertex 2 in every polygon
    // and the quad goes, the last polygon taking its slot.
    CarveMesh mesh(e);
    // Vertices 1 and 2 are 0.005 apart, within epsilon, and have to stay two for the collapse
    // below. That is why they go in through AddVertex, which does not weld.
    for (const Vector3f& p : {Vector3f(0, 0, 0), Vector3f(0, 0, 1), Vector3f(0.005f, 0, 1), Vector3f(1, 0, 0),
                              Vector3f(-1, 0, 1), Vector3f(-1, 0, 0), Vector3f(50, 0, 50), Vector3f(100, 0, 100)})
        mesh.welder.AddVertex(p);
    const uint16_t quad[4] = {0, 1, 2, 3};
    const uint16_t left[4] = {5, 4, 1, 0};
    const uint16_t line[3] = {0, 6, 7};
    mesh.AddPolygon(quad, 4, 7);
    mesh.AddPolygon(left, 4, 8);
    mesh.AddPolygon(line, 3, 9);
    mesh.RemoveThinPolygons();
    ASSERT_EQ(mesh.polys.size(), 2u);
    EXPECT_EQ(mesh.sourcePolys[0], 7);
    EXPECT_EQ(mesh.sourcePolys[1], 8);
    // The collapse also rewrites the neighbour: its vertex 1 becomes 2, so 5, 4, 1, 0 turns into
    // 5, 4, 2, 0. If the quad were just deleted, a gap of 0.005 would remain where it had been.
    // Its longer edges are not collapsed.
    mesh.CollapseShortEdgesAndRemovePolygon(0);
    ASSERT_EQ(mesh.polys.size(), 1u);
    EXPECT_EQ(mesh.sourcePolys[0], 8);
    const uint16_t expected[4] = {5, 4, 2, 0};
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(mesh.polys[0].verts[k], expected[k]) << k;
}

TEST(CarveCleanup, RepeatsCompactionAndNeighbours)
{
    CarveMesh mesh(0.01f);
    for (int i = 0; i < 10; ++i)
        mesh.welder.AddVertex(Vector3f(float(i), 0, float(i % 3)));
    const uint16_t repeat[4] = {4, 4, 7, 9};
    // The repeat runs across the end of the list, last against first. Without it two vertices are
    // left, too few for a polygon, so this one is deleted, while the polygon before it just
    // shrinks to a triangle.
    const uint16_t wrap[3] = {4, 7, 4};
    mesh.AddPolygon(repeat, 4, 0);
    mesh.AddPolygon(wrap, 3, 1);
    const uint16_t other[3] = {9, 7, 2};
    mesh.AddPolygon(other, 3, 2);
    mesh.RemoveRepeatedVertices();
    ASSERT_EQ(mesh.polys.size(), 2u);
    EXPECT_EQ(mesh.polys[0].vertCount, 3);
    EXPECT_EQ(mesh.polys[0].verts[0], 4);
    EXPECT_EQ(mesh.polys[0].verts[1], 7);
    EXPECT_EQ(mesh.polys[0].verts[2], 9);
    EXPECT_EQ(mesh.sourcePolys[1], 2) << "the last polygon took the deleted one's slot";

    // The polygons (4, 7, 9) and (9, 7, 2) use four vertices. In order of first use 4, 7, 9 and 2
    // become 0, 1, 2 and 3, which turns the second polygon into (2, 1, 3).
    mesh.CompactVertices();
    ASSERT_EQ(mesh.verts.size(), 4u) << "unused vertices are dropped";
    EXPECT_EQ(mesh.verts[0], Vector3f(4, 0, 1));
    EXPECT_EQ(mesh.verts[3], Vector3f(2, 0, 2));
    EXPECT_EQ(mesh.polys[1].verts[0], 2) << "first use decides the order";

    // (0, 1, 2) and (2, 1, 3) share 1-2.
    ASSERT_TRUE(mesh.RebuildNeighbours());
    // Neighbours are stored as polygon index plus 1, so that 0 can mean open. Entry k belongs to
    // the edge from vertex k to the next one: edge 1 of polygon 0 holds 2, and edge 0 of polygon 1
    // holds 1.
    const uint16_t pair[2][3] = {{0, 2, 0}, {1, 0, 0}};
    for (int p = 0; p < 2; ++p)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(mesh.polys[size_t(p)].neis[k], pair[p][k]) << p << " " << k;

    // Three polygons over one edge: one pair is linked, the first stays open.
    CarveMesh three(0.01f);
    for (int i = 0; i < 5; ++i)
        three.welder.AddVertex(Vector3f(float(i), 0, 0));
    // Edge 1-2 is used by all three: a and e run from 1 to 2, and c runs from 2 to 1.
    const uint16_t a[3] = {0, 1, 2}, c[3] = {2, 1, 3}, e[3] = {1, 2, 4};
    three.AddPolygon(a, 3, 0);
    three.AddPolygon(c, 3, 1);
    three.AddPolygon(e, 3, 2);
    ASSERT_TRUE(three.RebuildNeighbours());
    EXPECT_EQ(three.polys[1].neis[0], 3);
    EXPECT_EQ(three.polys[2].neis[0], 2);
    // Links have to be mutual, so the total is 2 for one pair. A third link would let a walk enter
    // a polygon that does not lead back.
    int links = 0;
    for (const CarvePoly& p : three.polys)
        for (int k = 0; k < p.vertCount; ++k)
            links += p.neis[k] != 0 ? 1 : 0;
    EXPECT_EQ(links, 2);
}

TEST(CarveCleanup, EdgeListRefusesSixteenBitOverflow)
{
    CarveMesh mesh(0.01f);
    // No polygon is needed: the vertex count alone decides. 0xFFFF vertices are refused and 0xFFFE
    // accepted, and RebuildNeighbours passes the refusal on to its caller.
    mesh.verts.resize_initialized(0xFFFF);
    dynamic_array<CarveEdge> edges(kMemTempAlloc);
    EXPECT_FALSE(mesh.BuildEdgeList(edges));
    EXPECT_FALSE(mesh.RebuildNeighbours());
    mesh.verts.resize_initialized(0xFFFE);
    EXPECT_TRUE(mesh.BuildEdgeList(edges));
}
} // namespace
} // namespace orvex
