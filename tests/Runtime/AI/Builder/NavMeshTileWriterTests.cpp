/*
 * Writes navigation tiles from small polygon meshes, checks the bytes at their expected offsets,
 * and loads one tile into a NavMesh to search a path across it. The tests read the blob as a
 * 72-byte header, 12 bytes per vertex, 32 per polygon and 12 per polygon detail record, then the
 * extra detail vertices and the detail triangles, with the 16-byte tree nodes at the very end. A
 * change to one record's size therefore moves the offsets of what follows it. QuadMesh supplies
 * the square grids and must outlive the parameters taken from it, which only point into its
 * arrays.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/AI/Builder/NavMeshTileWriter.h"
#include "Runtime/AI/NavMesh/NavMeshQuery.h"
#include "tests/Support/NavMeshTileFixture.h"

using namespace orvex;

namespace
{
// A polygon mesh of n x n unit quads in voxel coordinates (cell size 1, cell
// height 0.5, heights 0), corners in the fixture generator's order; border
// edges carry Recast's side codes (0 -x, 1 +z, 2 +x, 3 -z).
struct QuadMesh
{
    int n;
    // Three values per vertex, and twelve per polygon: six vertex slots followed by six neighbour
    // slots.
    std::vector<uint16_t> verts, polys;
    std::vector<uint32_t> flags;
    std::vector<uint8_t> areas;

    explicit QuadMesh(int size) : n(size)
    {
        for (int k = 0; k <= n; ++k)
            for (int i = 0; i <= n; ++i)
                verts.insert(verts.end(), {uint16_t(i), 0, uint16_t(k)});
        // Vertices run along x first, n + 1 to a row: with n = 2, vertex (1, 2) is 2 * 3 + 1 = 7.
        auto vertex = [this](int i, int k) { return uint16_t(k * (n + 1) + i); };
        // Outside the grid the answer is the top bit with the side code, inside it the plain
        // polygon index. With n = 3 the quad at (0, 1) is 3.
        auto neighbour = [this](int i, int k, uint16_t side) -> uint16_t
        { return i < 0 || i >= n || k < 0 || k >= n ? uint16_t(0x8000 | side) : uint16_t(k * n + i); };
        for (int k = 0; k < n; ++k)
            for (int i = 0; i < n; ++i)
            {
                // A quad fills four of the six slots. 0xFFFF marks a vertex slot as unused, and
                // the last two neighbour slots stay 0.
                const uint16_t slots[12] = {vertex(i, k),
                                            vertex(i, k + 1),
                                            vertex(i + 1, k + 1),
                                            vertex(i + 1, k),
                                            0xFFFF,
                                            0xFFFF,
                                            neighbour(i - 1, k, 0),
                                            neighbour(i, k + 1, 1),
                                            neighbour(i + 1, k, 2),
                                            neighbour(i, k - 1, 3),
                                            0,
                                            0};
                polys.insert(polys.end(), slots, slots + 12);
                flags.push_back(1);
                // The area is the column, so a polygon's area shows which quad it came from.
                areas.push_back(uint8_t(i));
            }
    }
    TileWriterParams Params() const
    {
        TileWriterParams p;
        p.verts = verts.data();
        p.vertCount = int32_t(verts.size() / 3);
        p.polys = polys.data();
        p.polyFlags = flags.data();
        p.polyAreas = areas.data();
        p.polyCount = n * n;
        // The second tile along x.
        p.tileX = 1;
        // Starts the bounds at x = n to match tile index 1, so world x runs from n to 2n while the
        // voxel coordinates still start at 0.
        p.bmin[0] = float(n);
        p.bmax[0] = 2.0f * float(n);
        p.bmax[1] = 1.0f;
        p.bmax[2] = float(n);
        p.cellSize = 1.0f;
        p.cellHeight = 0.5f;
        return p;
    }
};

const NavMeshDataHeader& HeaderOf(const dynamic_array<uint8_t>& blob)
{
    // Views the header inside the blob without copying, so the reference holds only until the blob
    // is written again or destroyed.
    return *reinterpret_cast<const NavMeshDataHeader*>(blob.data());
}
} // namespace

TEST(NavMeshTileWriter, RefusesMeshesTheTileSetCannotHold)
{
    QuadMesh mesh(2);
    dynamic_array<uint8_t> blob(kMemTempAlloc);
    struct Case
    {
        const char* name;
        // A plain function pointer is enough because the lambdas below capture nothing.
        void (*change)(TileWriterParams&);
    };
    const Case cases[] = {
        {"no polygons", [](TileWriterParams& p) { p.polyCount = 0; }},
        {"no vertices", [](TileWriterParams& p) { p.vertCount = 0; }},
        {"65535 vertices", [](TileWriterParams& p) { p.vertCount = 65535; }},
        {"seven slots", [](TileWriterParams& p) { p.nvp = 7; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Fresh parameters for each case, so that one change alone explains the refusal.
        TileWriterParams params = mesh.Params();
        c.change(params);
        EXPECT_FALSE(WriteNavMeshTile(params, blob));
    }
    WriteEmptyNavMeshTile(blob, 3, -2, 7);
    // An empty tile is the header and nothing else.
    ASSERT_EQ(blob.size(), 72u);
    EXPECT_EQ(HeaderOf(blob).magic, kNavMeshMagic);
    EXPECT_EQ(HeaderOf(blob).version, kNavMeshVersion);
    EXPECT_EQ(HeaderOf(blob).y, -2);
    EXPECT_EQ(HeaderOf(blob).agentTypeId, 7);
    EXPECT_EQ(HeaderOf(blob).polyCount, 0);
}

TEST(NavMeshTileWriter, WritesTheLayoutTheTileSetLoadsAndAPathCrossesIt)
{
    QuadMesh mesh(3);
    dynamic_array<uint8_t> blob(kMemTempAlloc);
    ASSERT_TRUE(WriteNavMeshTile(mesh.Params(), blob));
    const NavMeshDataHeader& h = HeaderOf(blob);
    EXPECT_EQ(h.polyCount, 9);
    EXPECT_EQ(h.vertCount, 16);
    EXPECT_EQ(h.detailVertCount, 0);
    // Each of the nine quads is split into two triangles, and no detail vertices are needed beyond
    // the corners.
    EXPECT_EQ(h.detailTriCount, 18);
    EXPECT_EQ(h.bvNodeCount, 18);
    EXPECT_EQ(h.bvQuantFactor, 1.0f);
    EXPECT_EQ(int64_t(blob.size()), NavMeshDataSize(h));

    // Side codes of the border, internal neighbours one up.
    const NavMeshPoly* polys = reinterpret_cast<const NavMeshPoly*>(blob.data() + 72 + 16 * 12);
    // Border codes are turned into the tile set's own: side 0 becomes 0x8004, 1 becomes 0x8002, 2
    // becomes 0x8000 and 3 becomes 0x8006.
    EXPECT_EQ(polys[0].neis[0], 0x8004);
    EXPECT_EQ(polys[0].neis[1], 4); // the quad above: index 3
    EXPECT_EQ(polys[0].neis[2], 2); // the quad beside: index 1, written 2
    EXPECT_EQ(polys[0].neis[3], 0x8006);
    // The last quad lies in the far corner, so its +z and +x edges are border edges.
    EXPECT_EQ(polys[8].neis[1], 0x8002);
    EXPECT_EQ(polys[8].neis[2], 0x8000);
    EXPECT_EQ(polys[4].vertexCount, 4);
    EXPECT_EQ(polys[2].area, 2);
    // The fan of the first quad: flags 4 + 1, then 4 + 0x10.
    const NavMeshDetailTri* tris =
        reinterpret_cast<const NavMeshDetailTri*>(blob.data() + 72 + 16 * 12 + 9 * 32 + 9 * 12);
    EXPECT_EQ(tris[0].flags, 5);
    EXPECT_EQ(tris[1].flags, 0x14);
    // The second triangle of the fan is (0, 2, 3), so its middle corner is 2.
    EXPECT_EQ(tris[1].v[1], 2);

    NavMesh navMesh;
    // The surface has to agree with the tile: three cells of size 1 make it 3 wide, which puts
    // tile 1 at x 3 to 6.
    navMesh.GetOrCreateSurface(1)->settings.cellSize = 1.0f;
    navMesh.GetOrCreateSurface(1)->settings.tileSize = 3;
    NavMeshPolyRef base = 0;
    ASSERT_TRUE(NavMeshStatusSucceeded(navMesh.AddTile(blob.data(), int32_t(blob.size()), 0, 1, &base)));
    NavMeshQuery query(&navMesh, 256);
    NavQueryFilter filter;
    NavMeshPolyRef from = 0, to = 0;
    Vector3f a, b;
    // The start lies in the first quad and the goal in the last, diagonally across the tile.
    query.FindNearestPolygon(Vector3f(3.5f, 0, 0.5f), Vector3f(0.5f, 1, 0.5f), filter, &from, &a);
    query.FindNearestPolygon(Vector3f(5.5f, 0, 2.5f), Vector3f(0.5f, 1, 0.5f), filter, &to, &b);
    ASSERT_NE(from, 0u);
    ASSERT_NE(to, 0u);
    const NavMeshStatus started = query.InitPathSearch(from, to, a, b, &filter);
    ASSERT_FALSE(NavMeshStatusFailed(started));
    query.UpdatePathSearch(1000, nullptr);
    int length = 0;
    query.FinalizePathSearch(&length);
    // Quads connect through shared edges only, so two steps along x and two along z pass through
    // five polygons.
    EXPECT_EQ(length, 5);
    navMesh.RemoveTile(base, 1, nullptr, nullptr);
}

TEST(NavMeshTileWriter, OnePolygonHasOneLeafAndAZeroNode)
{
    QuadMesh mesh(1);
    dynamic_array<uint8_t> blob(kMemTempAlloc);
    ASSERT_TRUE(WriteNavMeshTile(mesh.Params(), blob));
    EXPECT_EQ(HeaderOf(blob).bvNodeCount, 2);
    // Two nodes of 16 bytes close the blob, so they are found by counting back from its end.
    const NavMeshBVNode* nodes = reinterpret_cast<const NavMeshBVNode*>(blob.data() + blob.size() - 32);
    EXPECT_EQ(nodes[0].i, 0);
    EXPECT_EQ(nodes[0].bmax[0], 1);
    EXPECT_EQ(nodes[0].bmax[2], 1);
    const uint8_t zero[16] = {};
    EXPECT_EQ(std::memcmp(&nodes[1], zero, 16), 0);
}

TEST(NavMeshTileWriter, NeighbourSideFifteenIsNoNeighbourAndDetailVerticesFollowTheirPolygon)
{
    // One triangle: a side-15 border edge, an internal neighbour 0, and a
    // detail mesh whose range repeats the three corners and adds a centre.
    const uint16_t verts[] = {0, 0, 0, 0, 0, 2, 2, 0, 0};
    // Three corners and three unused slots, then the neighbours: a border edge with side 15, the
    // internal polygon 0, and a border edge with side 1.
    const uint16_t polys[] = {0, 1, 2, 0xFFFF, 0xFFFF, 0xFFFF, 0x800F, 0, 0x8001, 0, 0, 0};
    const uint32_t flags[] = {1};
    const uint8_t areas[] = {0};
    // First vertex 0, four vertices, first triangle 0, three triangles.
    const uint32_t detailMeshes[] = {0, 4, 0, 3};
    const float detailVerts[] = {0, 0, 0, 0, 0, 2, 2, 0, 0, 0.6f, 0.4f, 0.6f};
    const uint16_t detailTris[] = {0, 1, 3, 0, 1, 2, 3, 0, 2, 0, 3, 0};
    TileWriterParams p;
    p.verts = verts;
    p.vertCount = 3;
    p.polys = polys;
    p.polyFlags = flags;
    p.polyAreas = areas;
    p.polyCount = 1;
    p.detailMeshes = detailMeshes;
    p.detailVerts = detailVerts;
    p.detailVertsCount = 4;
    p.detailTris = detailTris;
    p.detailTriCount = 3;
    p.bmax[0] = p.bmax[2] = 2.0f;
    p.bmax[1] = 1.0f;
    p.cellSize = 1.0f;
    p.cellHeight = 0.5f;
    dynamic_array<uint8_t> blob(kMemTempAlloc);
    ASSERT_TRUE(WriteNavMeshTile(p, blob));
    const NavMeshDataHeader& h = HeaderOf(blob);
    // The three vertices that repeat the polygon's corners are not stored, which leaves 4 - 3 = 1.
    EXPECT_EQ(h.detailVertCount, 1);
    EXPECT_EQ(h.detailTriCount, 3);
    const NavMeshPoly* poly = reinterpret_cast<const NavMeshPoly*>(blob.data() + 72 + 3 * 12);
    EXPECT_EQ(poly->neis[0], 0);
    // Internal neighbours are stored one up, so polygon 0 becomes 1 and stays distinct from the 0
    // that means no neighbour.
    EXPECT_EQ(poly->neis[1], 1);
    EXPECT_EQ(poly->neis[2], 0x8002);
    // With a single polygon, its detail record follows directly, and the one extra vertex comes
    // right after that.
    const NavMeshPolyDetail* detail = reinterpret_cast<const NavMeshPolyDetail*>(poly + 1);
    EXPECT_EQ(detail->vertexCount, 1);
    EXPECT_EQ(detail->detailTriCount, 3);
    const Vector3f* centre = reinterpret_cast<const Vector3f*>(detail + 1);
    EXPECT_EQ(*centre, Vector3f(0.6f, 0.4f, 0.6f));
    // The BV leaf's height reaches the detail vertex: floor(0) / 1 .. ceil(0.4) / 1.
    const NavMeshBVNode* node = reinterpret_cast<const NavMeshBVNode*>(blob.data() + blob.size() - 32);
    EXPECT_EQ(node->bmin[1], 0);
    EXPECT_EQ(node->bmax[1], 1);
}
