// Tile linking: links inside a tile, border links matched by height
// profiles within the climb with the covered part of the edge, surfaces
// that never link, and removal both ways.

#include <gtest/gtest.h>

#include "tests/Runtime/AI/NavMesh/NavMeshTestSupport.h"

namespace orvex
{
namespace
{
std::vector<NavMeshPolyLink> BorderLinks(const std::vector<NavMeshPolyLink>& links)
{
    std::vector<NavMeshPolyLink> out;
    for (const NavMeshPolyLink& l : links)
        if (l.borderSide != kNavMeshInsideTile)
            out.push_back(l);
    return out;
}

TEST(NavMeshLinking, InteriorLinksListEdgesInAscendingOrder)
{
    NavMeshWithTiles mesh;
    NavMeshTileFixture fixture; // 2 x 2: polygon 0 has neighbours on edges 1 (+z) and 2 (+x)
    // A polygon's reference is the tile's base with the polygon index in the low bits. Quads are
    // numbered along x first, so here 1 is the +x neighbour of 0 and 2 the +z one.
    const NavMeshPolyRef base = mesh.Add(fixture);
    const std::vector<NavMeshPolyLink> links = mesh.LinksOf(base | 0);
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[0].edgeIndex, 1);
    EXPECT_EQ(links[0].target, base | 2);
    EXPECT_EQ(links[1].edgeIndex, 2);
    EXPECT_EQ(links[1].target, base | 1);
    EXPECT_EQ(links[0].borderSide, kNavMeshInsideTile);
    // Interior links leave the span at 0..0; a fully covered border edge reads 0..255.
    EXPECT_EQ(links[0].spanMin, 0);
    EXPECT_EQ(links[0].spanMax, 0);
}

TEST(NavMeshLinking, BorderLinksFollowHeightsAndCoverage)
{
    struct Case
    {
        const char* name;
        float neighbourQuad; // the right tile's quad size (its tile width stays 2)
        float neighbourHeight;
        int expectedLinks;
        uint8_t spans[2][2];
    };
    // Spans are fractions of the owner's edge in 255 steps. Half is 127.5 and is stored as 127,
    // for the end of one part and the start of the next, so the two parts meet without a gap.
    const Case cases[] = {
        {"flat", 2.0f, 0.0f, 1, {{0, 255}}},
        {"within the climb", 2.0f, 0.5f, 1, {{0, 255}}},
        {"beyond the climb", 2.0f, 1.0f, 0, {}},
        // The left edge runs from z = 2 down to z = 0: the upper neighbour
        // covers its first half.
        {"half edges", 1.0f, 0.0f, 2, {{0, 127}, {127, 255}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        NavMeshWithTiles mesh;
        NavMeshTileFixture left;
        left.quadsX = left.quadsZ = 1;
        left.quadSize = 2.0f;
        // Copied before the changes below, so it keeps one 2 x 2 quad unless the case says
        // otherwise; tile 1 in x puts it against the left tile's +x edge.
        NavMeshTileFixture right = left;
        right.tileX = 1;
        right.quadSize = c.neighbourQuad;
        // Keeps the tile 2 wide: a quad size of 1 gives 2 x 2 quads, of which two border the left
        // tile.
        right.quadsX = right.quadsZ = int(2.0f / c.neighbourQuad);
        const float h = c.neighbourHeight;
        right.height = [h](int, int) { return h; };
        const NavMeshPolyRef a = mesh.Add(left);
        const NavMeshPolyRef b = mesh.Add(right);
        ASSERT_NE(a, 0u);
        ASSERT_NE(b, 0u);
        std::vector<NavMeshPolyLink> links = BorderLinks(mesh.LinksOf(a | 0));
        ASSERT_EQ(int(links.size()), c.expectedLinks);
        std::sort(links.begin(), links.end(),
                  [](const NavMeshPolyLink& l, const NavMeshPolyLink& r) { return l.spanMin < r.spanMin; });
        for (int k = 0; k < c.expectedLinks; ++k)
        {
            // Side 0 is +x and edge 2 is the polygon's +x edge; the neighbour sees the same border
            // as side 4.
            EXPECT_EQ(links[k].borderSide, 0);
            EXPECT_EQ(links[k].edgeIndex, 2);
            EXPECT_EQ(links[k].spanMin, c.spans[k][0]);
            EXPECT_EQ(links[k].spanMax, c.spans[k][1]);
            EXPECT_EQ(DecodeRefTile(links[k].target), DecodeRefTile(b));
            // And back from the neighbour, on the opposite side.
            const std::vector<NavMeshPolyLink> back = BorderLinks(mesh.LinksOf(links[k].target));
            ASSERT_EQ(back.size(), 1u);
            EXPECT_EQ(back[0].target, a | 0);
            EXPECT_EQ(back[0].borderSide, 4);
            // Full even for a half-size neighbour, since the span is measured on its own edge, all
            // of which touches the left polygon.
            EXPECT_EQ(back[0].spanMin, 0);
            EXPECT_EQ(back[0].spanMax, 255);
        }
    }
}

TEST(NavMeshLinking, DifferentSurfacesNeverLink)
{
    NavMeshWithTiles mesh;
    NavMeshTileFixture left;
    NavMeshTileFixture right;
    right.tileX = 1;
    // The tiles lie side by side as in the border test above; what sets them apart is the surface
    // id, 1 against 2, and that must be enough to prevent links.
    const NavMeshPolyRef a = mesh.Add(left, 1);
    const NavMeshPolyRef b = mesh.Add(right, 2);
    for (int p = 0; p < 4; ++p)
    {
        EXPECT_TRUE(BorderLinks(mesh.LinksOf(a | NavMeshPolyRef(p))).empty());
        EXPECT_TRUE(BorderLinks(mesh.LinksOf(b | NavMeshPolyRef(p))).empty());
    }
}

TEST(NavMeshLinking, RemovingATileLeavesNoLinkIntoIt)
{
    NavMeshWithTiles mesh;
    NavMeshTileFixture centre;
    centre.tileX = centre.tileY = 1;
    std::vector<NavMeshPolyRef> around;
    for (const auto& xy : {std::pair{2, 1}, std::pair{1, 2}, std::pair{0, 1}, std::pair{1, 0}})
    {
        NavMeshTileFixture f;
        f.tileX = xy.first;
        f.tileY = xy.second;
        around.push_back(mesh.Add(f));
    }
    // Added last, so its links to the four neighbours have to be made in both directions at this
    // point.
    const NavMeshPolyRef middle = mesh.Add(centre);
    // A point link from the middle tile to a neighbour.
    OffMeshLinkParams params;
    params.startPoint = Vector3f(3.5f, 0.0f, 3.5f);
    params.endPoint = Vector3f(4.5f, 0.0f, 2.5f);
    const NavMeshPolyRef link = mesh.navMesh.AddOffMeshLink(params, 0.5f, 1.0f);
    // End 0 starts in the middle tile, which spans 2..4 in x and z; the other end lies in tile (2,
    // 1). A reference of 0 would mean not connected.
    ASSERT_NE(mesh.navMesh.GetOffMeshLinkByRef(link)->ends[0].connectedRef, 0u);
    size_t borderLinks = 0;
    for (NavMeshPolyRef t : around)
        for (int p = 0; p < 4; ++p)
            borderLinks += BorderLinks(mesh.LinksOf(t | NavMeshPolyRef(p))).size();
    EXPECT_EQ(borderLinks, 8u) << "two polygons of each neighbour face the middle tile";

    ASSERT_EQ(mesh.navMesh.RemoveTile(middle, 1, nullptr, nullptr), kNavMeshSuccess);
    for (NavMeshPolyRef t : around)
        for (int p = 0; p < 4; ++p)
            for (const NavMeshPolyLink& l : mesh.LinksOf(t | NavMeshPolyRef(p)))
                EXPECT_NE(DecodeRefTile(l.target), DecodeRefTile(middle));
    // The link outlives the tile: its record is still found, with the lost end set to 0 and its
    // own link list free of the removed tile.
    const OffMeshLinkRecord* record = mesh.navMesh.GetOffMeshLinkByRef(link);
    EXPECT_EQ(record->ends[0].connectedRef, 0u);
    for (const NavMeshPolyLink* l = mesh.navMesh.GetLink(record->linkHead); l; l = mesh.navMesh.GetNextLink(l))
        EXPECT_NE(DecodeRefTile(l->target), DecodeRefTile(middle));

    // Adding the tile again reconnects the link.
    NavMeshPolyRef again = mesh.Add(centre);
    ASSERT_NE(again, 0u);
    EXPECT_EQ(DecodeRefTile(mesh.navMesh.GetOffMeshLinkByRef(link)->ends[0].connectedRef), DecodeRefTile(again));
}

TEST(NavMeshOffMeshLinks, OneWayLinksEnterOnlyAtTheirStart)
{
    NavMeshWithTiles mesh;
    const NavMeshPolyRef base = mesh.Add(NavMeshTileFixture());
    OffMeshLinkParams params;
    params.startPoint = Vector3f(0.5f, 0.0f, 0.5f); // polygon 0
    params.endPoint = Vector3f(1.5f, 0.0f, 1.5f);   // polygon 3
    params.bidirectional = 0;
    const NavMeshPolyRef link = mesh.navMesh.AddOffMeshLink(params, 0.5f, 1.0f);
    auto hasLinkTo = [&](NavMeshPolyRef owner, NavMeshPolyRef target)
    {
        for (const NavMeshPolyLink& l : mesh.LinksOf(owner))
            if (l.target == target)
                return true;
        return false;
    };
    // One-way is expressed by what is missing: polygon 3 has no link into the connection, while
    // the connection itself links to the polygons at both ends.
    EXPECT_TRUE(hasLinkTo(base | 0, link));
    EXPECT_FALSE(hasLinkTo(base | 3, link));
    EXPECT_TRUE(hasLinkTo(link, base | 0));
    EXPECT_TRUE(hasLinkTo(link, base | 3));
    Vector3f start, end;
    // The ends are ordered by the polygon entered from, so start and end swap here, even though
    // the link is one-way.
    ASSERT_EQ(mesh.navMesh.GetOffMeshLinkEnds(base | 3, link, start, end), kNavMeshSuccess);
    EXPECT_EQ(start, params.endPoint) << "entered from the end's polygon";

    // Coincident ends face (0, 0, 1).
    params.endPoint = params.startPoint;
    const OffMeshLinkRecord* r = mesh.navMesh.GetOffMeshLinkByRef(mesh.navMesh.AddOffMeshLink(params, 0.5f, 1.0f));
    EXPECT_EQ(r->forward, Vector3f(0.0f, 0.0f, 1.0f));
}

TEST(NavMeshOffMeshLinks, WideLinksClipTheirEndSegmentsAndFollowTheAgent)
{
    NavMeshWithTiles mesh;
    const NavMeshPolyRef base = mesh.Add(NavMeshTileFixture());
    // Across x at z = 0.5 and z = 1.5, width 2: each end crosses two quads.
    // End 0 spans x 0..2, end 1 runs back from x 2 to 0.
    OffMeshLinkParams params;
    params.startPoint = Vector3f(1.0f, 0.0f, 0.5f);
    params.endPoint = Vector3f(1.0f, 0.0f, 1.5f);
    params.width = 2.0f;
    const NavMeshPolyRef link = mesh.navMesh.AddOffMeshLink(params, 0.5f, 1.0f);
    std::vector<NavMeshPolyLink> links = mesh.LinksOf(link);
    ASSERT_EQ(links.size(), 4u);
    int perEnd[2] = {0, 0};
    for (const NavMeshPolyLink& l : links)
    {
        // On an off-mesh link edgeIndex holds the end, 0 or 1, not a polygon edge.
        ++perEnd[l.edgeIndex];
        EXPECT_TRUE((l.spanMin == 0 && l.spanMax == 127) || (l.spanMin == 127 && l.spanMax == 255))
            << int(l.spanMin) << " " << int(l.spanMax);
        EXPECT_EQ(DecodeRefTile(l.target), DecodeRefTile(base));
    }
    EXPECT_EQ(perEnd[0], 2);
    EXPECT_EQ(perEnd[1], 2);

    // Where an agent enters and leaves it.
    Vector3f start, end;
    ASSERT_EQ(
        mesh.navMesh.GetOffMeshLinkTraversePoints(base | 0, link, base | 2, Vector3f(0.5f, 0.0f, 0.3f), start, end),
        kNavMeshSuccess);
    // The agent at x 0.5, z 0.3 is projected onto end 0 at z 0.5, a quarter of the way along its
    // width.
    EXPECT_NEAR(start.x, 0.5f, 1e-5f);
    EXPECT_NEAR(start.z, 0.5f, 1e-5f);
    EXPECT_NEAR(end.x, 0.5f, 1e-5f) << "straight across";
    EXPECT_NEAR(end.z, 1.5f, 1e-5f);
    // Leaving towards the other polygon clamps to its part of the end.
    ASSERT_EQ(
        mesh.navMesh.GetOffMeshLinkTraversePoints(base | 0, link, base | 3, Vector3f(0.5f, 0.0f, 0.3f), start, end),
        kNavMeshSuccess);
    // Polygon 3 holds x 1..2, span 0..127 of end 1, which runs from x 2 to 0. Straight across is x
    // 0.5, a fraction of 0.75, so it is clamped to 127/255, about x 1.004.
    EXPECT_NEAR(end.x, 2.0f - 2.0f * 127.0f / 255.0f, 1e-5f);
    // The exit must be a polygon the link connects to; a reference it has no link for fails
    // without the invalid-parameter flag.
    EXPECT_EQ(mesh.navMesh.GetOffMeshLinkTraversePoints(base | 0, link, base | 0 | 0x8000, Vector3f(), start, end),
              kNavMeshFailure);
    // base | 1 is an ordinary polygon, not an off-mesh link, so the argument itself is rejected.
    EXPECT_EQ(mesh.navMesh.GetOffMeshLinkTraversePoints(base | 0, base | 1, base | 2, Vector3f(), start, end),
              kNavMeshFailure | kNavMeshInvalidParam);
}

} // namespace
} // namespace orvex
