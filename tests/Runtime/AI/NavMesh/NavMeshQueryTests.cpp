// The search object: node pools and the open list, the cost rule, polygon
// collection by box, nearest polygons, the path search with its partial and
// cut results, corners, raycasts and the nearest wall, over fixture tiles
// whose answers are worked out by hand from the quads' coordinates.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Runtime/AI/NavMesh/NavMeshQuery.h"
#include "tests/Runtime/AI/NavMesh/NavMeshTestSupport.h"

namespace orvex
{
namespace
{
const Vector3f kExtents(0.1f, 1.0f, 0.1f);

// Compares component by component with non-fatal checks, so one call can report all three axes and
// the test goes on. The default tolerance of 1e-5 absorbs float rounding at the coordinates used
// here, which stay below about 12.
void ExpectNear(const Vector3f& a, const Vector3f& b, float tolerance = 1e-5f)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

TEST(NavMeshNodePool, HashSizesAndExhaustion)
{
    // Each pair is a node limit and its expected hash size: a quarter of the limit, rounded up to
    // a power of two, and at least 1. For 500 the quarter is 125, which gives 128; for 3 and 0 the
    // quarter is 0, which gives 1.
    const int cases[][2] = {{4096, 1024}, {500, 128}, {64, 16}, {3, 1}, {0, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(SearchNodeHashSize(c[0]), c[1]) << c[0];
    // With room for two nodes, references 11 and 12 fill the pool. The third distinct reference
    // then gets null, while those already held can still be found.
    SearchNodePool pool(2, 1);
    SearchNode* a = pool.Acquire(11);
    ASSERT_NE(a, nullptr);
    // Acquiring a reference that already has a node returns that same node, so a polygon reached
    // twice in a search keeps one record.
    EXPECT_EQ(pool.Acquire(11), a);
    EXPECT_EQ(pool.Find(12), nullptr) << "Find never creates";
    ASSERT_NE(pool.Acquire(12), nullptr);
    EXPECT_EQ(pool.Acquire(13), nullptr);
    EXPECT_EQ(pool.Find(11), a);
    // Reset forgets the references, so a lookup that succeeded just before now gives null. The
    // pointer held in a must not be used for polygon 11 from here on.
    pool.Reset();
    EXPECT_EQ(pool.Find(11), nullptr);
    // A limit that is too large is cut to 65534 instead of being refused, so callers must read
    // GetMaxNodes to learn the real capacity.
    EXPECT_EQ(SearchNodePool(70000, 4).GetMaxNodes(), 65534);
}

TEST(NavMeshNodePool, HeapKeepsEarlierEqualsNearerTheRoot)
{
    SearchNode nodes[5] = {};
    // Nodes 1, 2 and 4 tie at 5 to expose how ties are broken. Node 4 is held back from the first
    // pushes so that it can enter after some pops.
    const float totals[5] = {0.0f, 5.0f, 5.0f, 9.0f, 5.0f};
    for (int i = 0; i < 5; ++i)
        nodes[i].estimatedTotal = totals[i];
    OpenHeap heap(8);
    for (int i = 0; i < 4; ++i)
        heap.Push(&nodes[i]);
    // Popping the root moves the last node down; the left of two equal
    // children moves up.
    EXPECT_EQ(heap.Pop(), &nodes[0]);
    EXPECT_EQ(heap.Pop(), &nodes[1]);
    // At this point the heap holds node 2 at the root with node 3 below it. Node 4 does not climb
    // past a parent with an equal total, so node 2 still comes out first.
    heap.Push(&nodes[4]);
    EXPECT_EQ(heap.Pop(), &nodes[2]) << "pushed earlier at the same total";
    EXPECT_EQ(heap.Pop(), &nodes[4]);
    EXPECT_EQ(heap.Pop(), &nodes[3]);
    EXPECT_TRUE(heap.Empty());
    // A node whose total fell moves up on Reorder.
    heap.Push(&nodes[1]);
    heap.Push(&nodes[3]);
    // Lowering a total in place breaks the heap order until Reorder runs, so the two steps belong
    // together, with no push or pop in between.
    nodes[3].estimatedTotal = 1.0f;
    heap.Reorder(&nodes[3]);
    EXPECT_EQ(heap.Pop(), &nodes[3]);
}

TEST(NavMeshNodePool, HeapReorderFindsNodesMovedByEarlierPopsAndPushes)
{
    // Pops and pushes move nodes about the heap; a later Reorder must still
    // find each one where it now is, and one already popped stays out.
    SearchNode nodes[12] = {};
    OpenHeap heap(16);
    for (int i = 0; i < 12; ++i)
    {
        // Since 7 and 12 share no factor, the totals are the twelve distinct values 10 to 21 in
        // scrambled order. Without ties the pop order is fixed: nodes 0, 7 and 2 hold 10, 11 and
        // 12 and leave first.
        nodes[i].estimatedTotal = float((i * 7) % 12 + 10);
        heap.Push(&nodes[i]);
    }
    SearchNode* popped[3];
    for (SearchNode*& p : popped)
        p = heap.Pop();
    const struct
    {
        // The new totals all lie below the smallest one still queued, which is 13, so these four
        // nodes must come out before the rest, in the order 3, 11, 5, 8.
        int node;
        float total;
    } lowered[] = {{11, 1.0f}, {5, 2.0f}, {8, 3.0f}, {3, 0.5f}}; // nodes 0, 7 and 2 were popped
    for (const auto& c : lowered)
    {
        nodes[c.node].estimatedTotal = c.total;
        heap.Reorder(&nodes[c.node]);
    }
    // A total of -1 is lower than that of every queued node. If Reorder put this popped node back,
    // it would be the next one out and the order check below would fail.
    popped[0]->estimatedTotal = -1.0f;
    heap.Reorder(popped[0]);
    const int order[] = {3, 11, 5, 8};
    for (int i : order)
        EXPECT_EQ(heap.Pop(), &nodes[i]) << i;
    // The start value lies below every remaining total, so the first comparison passes. Five nodes
    // should be left, 9, 4, 6, 1 and 10, with totals 13, 14, 16, 17 and 20.
    float last = -1.0f;
    int rest = 0;
    while (!heap.Empty())
    {
        const SearchNode* node = heap.Pop();
        EXPECT_NE(node, popped[0]);
        EXPECT_GE(node->estimatedTotal, last);
        last = node->estimatedTotal;
        ++rest;
    }
    EXPECT_EQ(rest, 12 - 3 - 4);
}

// A link's override replaces the area cost when it is zero or more, and a negative one falls back
// to the area cost. Zero is the boundary that matters: treating it as unset would charge this link
// 7 instead of nothing.
TEST(NavMeshQueryFilter, CostOverrideZeroCostsNothing)
{
    NavMeshWithTiles mesh;
    NavMeshTileFixture fixture;
    fixture.area = [](int i, int) { return uint8_t(i == 1 ? 3 : 0); };
    const NavMeshPolyRef base = mesh.Add(fixture);
    NavQueryFilter filter;
    filter.costPerArea[3] = 7.0f;
    OffMeshLinkParams params;
    params.startPoint = Vector3f(0.5f, 0.0f, 0.5f);
    params.endPoint = Vector3f(1.5f, 0.0f, 1.5f);
    params.area = 3;
    params.costOverride = 0.0f;
    const NavMeshPolyRef link = mesh.navMesh.AddOffMeshLink(params, 0.5f, 1.0f);
    EXPECT_EQ(GetPolyCost(link, mesh.navMesh, filter), 0.0f);
    mesh.navMesh.SetOffMeshLinkCostOverride(link, -5.0f);
    EXPECT_EQ(GetPolyCost(link, mesh.navMesh, filter), 7.0f);
    // Ordinary polygons go by their area alone: polygon 1 lies in area 3, which costs 7 here, and
    // polygon 0 in area 0, whose cost is left at the filter's default of 1.
    EXPECT_EQ(GetPolyCost(base | 1, mesh.navMesh, filter), 7.0f);
    EXPECT_EQ(GetPolyCost(base | 0, mesh.navMesh, filter), 1.0f);
}

// Records the size of each batch and the x coordinate of the tile it came from, in call order. The
// two vectors grow together, so entry i of both describes the same call.
class BatchCounter : public PolygonQueryCallback
{
public:
    void Process(const NavMeshTile* tile, const NavMeshPolyRef*, const NavMeshPoly* const*, int count) override
    {
        batches.push_back(count);
        tiles.push_back(tile->header->x);
    }
    std::vector<int> batches;
    std::vector<int> tiles;
};

TEST(NavMeshCollection, BatchesOf32AndFloorDivisionOfTiles)
{
    // Both ways of finding polygons in a tile, through the tree and through plain boxes, run the
    // same queries, and only the small query may differ in its result.
    for (bool bv : {true, false})
    {
        SCOPED_TRACE(bv ? "BV tree" : "plain boxes");
        NavMeshWithTiles mesh;
        NavMeshTileFixture row;
        row.quadsX = 33;
        row.quadsZ = 1;
        row.bvTree = bv;
        mesh.Add(row);
        BatchCounter counter;
        // The box reaches from x -3.5 to 36.5 and so covers all 33 quads, one more than a batch
        // holds. The remainder must arrive as a second batch of 1.
        mesh.navMesh.CollectPolygonsInBox(-1, Vector3f(16.5f, 0.0f, 0.5f), Vector3f(20.0f, 1.0f, 0.25f), counter);
        EXPECT_EQ(counter.batches, (std::vector<int>{32, 1}));
        BatchCounter one;
        mesh.navMesh.CollectPolygonsInBox(-1, Vector3f(5.5f, 0.0f, 0.5f), Vector3f(0.2f, 1.0f, 0.2f), one);
        // The quantized query box is widened to even minima and odd maxima:
        // x 5.3..5.7 becomes 4..7, which the leaves of quads 3 to 7 touch.
        EXPECT_EQ(one.batches, (std::vector<int>{bv ? 5 : 1}));

        NavMeshWithTiles pair;
        NavMeshTileFixture left;
        left.tileX = -1;
        left.bvTree = bv;
        NavMeshTileFixture right = left;
        right.tileX = 0;
        pair.Add(left);
        pair.Add(right);
        BatchCounter straddle;
        // The box spans x -0.25 to 0.25. Rounding the tile coordinate of -0.25 towards zero would
        // give tile 0 and miss the left tile; rounding down gives -1, so both tiles are visited,
        // the lower one first.
        pair.navMesh.CollectPolygonsInBox(-1, Vector3f(0.0f, 0.0f, 0.5f), Vector3f(0.25f, 1.0f, 0.25f), straddle);
        EXPECT_EQ(straddle.tiles, (std::vector<int>{-1, 0}));
        BatchCounter wrongAgent;
        // The -1 used above accepts the tiles of any agent type. Type 5 matches neither tile here,
        // so the callback is not called at all, not even with a count of 0.
        pair.navMesh.CollectPolygonsInBox(5, Vector3f(0.0f, 0.0f, 0.5f), Vector3f(0.25f, 1.0f, 0.25f), wrongAgent);
        EXPECT_TRUE(wrongAgent.tiles.empty());
    }
}

TEST(NavMeshPositions, NearestPolygonAndSurfaceHeights)
{
    NavMeshWithTiles mesh;
    NavMeshTileFixture fixture;
    fixture.detailCentre = true;
    fixture.centreBump = 0.4f;
    // The left column, polygons 0 and 2, has flag 1 and the right column flag 2, so changing the
    // filter's mask moves the answer from one column to the other.
    fixture.flags = [](int i, int) { return i == 0 ? 1u : 2u; };
    const NavMeshPolyRef base = mesh.Add(fixture);
    NavMeshQuery query(&mesh.navMesh, 64);
    NavQueryFilter filter;
    NavMeshPolyRef ref = 0;
    Vector3f point(9, 9, 9);
    ASSERT_EQ(query.FindNearestPolygon(Vector3f(1.5f, 0.5f, 0.5f), Vector3f(1, 1, 1), filter, &ref, &point),
              kNavMeshSuccess);
    EXPECT_EQ(ref, base | 1);
    ExpectNear(point, Vector3f(1.5f, 0.4f, 0.5f)); // the bumped centre
    filter.allowedFlags = 1;
    query.FindNearestPolygon(Vector3f(1.5f, 0.5f, 0.5f), Vector3f(1, 1, 1), filter, &ref, &point);
    EXPECT_EQ(ref, base | 0) << "the filter leaves polygon 0";
    // With polygon 1 filtered out, the closest point is on polygon 0's edge at x = 1. Polygon 2
    // passes the filter too but starts at z = 1, farther off. The height is 0 because only the
    // quad centres are raised.
    ExpectNear(point, Vector3f(1.0f, 0.0f, 0.5f));
    filter.allowedFlags = 4;
    // The point is reset to a value no surface here could give, so the check below proves that a
    // search without a match clears the reference to 0 but leaves the point untouched.
    point = Vector3f(9, 9, 9);
    query.FindNearestPolygon(Vector3f(1.5f, 0.5f, 0.5f), Vector3f(1, 1, 1), filter, &ref, &point);
    EXPECT_EQ(ref, 0u);
    EXPECT_EQ(point, Vector3f(9, 9, 9));

    Vector3f out;
    ASSERT_EQ(query.NearestOutlinePoint(base | 0, Vector3f(-1.0f, 3.0f, 0.25f), out), kNavMeshSuccess);
    // The position is clamped to the edge at x = 0 and keeps its z of 0.25, while the height comes
    // from the edge and not from the input's y of 3.
    ExpectNear(out, Vector3f(0.0f, 0.0f, 0.25f));
    // A quarter of the way to the centre on the triangle towards -x.
    ASSERT_EQ(query.ProjectOntoSurface(out, base | 0, Vector3f(0.25f, 5.0f, 0.5f)), kNavMeshSuccess);
    // The height rises from 0 at the edge x = 0 to 0.4 at the centre x = 0.5. At x = 0.25 that
    // makes 0.2, whatever the input's y was.
    ExpectNear(out, Vector3f(0.25f, 0.2f, 0.5f));
    EXPECT_EQ(query.NearestOutlinePoint(0, Vector3f(), out), kNavMeshFailure | kNavMeshInvalidParam);
}

TEST(NavMeshPositions, PointsOnALinkComeFromTheirShareOfItEvenFromFarAway)
{
    NavMeshWithTiles mesh;
    NavMeshTileFixture row;
    row.quadsX = 4;
    row.quadsZ = 1;
    row.hole = [](int i, int) { return i == 2; };
    mesh.Add(row);
    OffMeshLinkParams params;
    params.startPoint = Vector3f(1.5f, 0, 0.5f);
    params.endPoint = Vector3f(3.5f, 0, 0.5f);
    const NavMeshPolyRef link = mesh.navMesh.AddOffMeshLink(params, 0.5f, 1.0f);
    NavMeshQuery query(&mesh.navMesh, 64);
    struct Case
    {
        // Each case pairs a query point with the x expected on the link, which runs from 1.5 to
        // 3.5. The point at 2.0 is 0.5 from the start and 1.5 from the end, a share of 0.25, so x
        // is 1.5 + 0.25 * 2 = 2.0.
        Vector3f point;
        float x;
    };
    // A point whose distances to the ends overflow a float lies halfway.
    const Case cases[] = {{Vector3f(1.5f, 0, 0.5f), 1.5f}, {Vector3f(2.0f, 0, 0.5f), 2.0f},
                          {Vector3f(1e30f, 0, 3e38f), 2.5f}, {Vector3f(-3e38f, -3e38f, 0.5f), 2.5f}};
    for (const Case& c : cases)
    {
        Vector3f out;
        ASSERT_EQ(query.ProjectOntoSurface(out, link, c.point), kNavMeshSuccess);
        EXPECT_NEAR(out.x, c.x, 1e-3f);
        EXPECT_EQ(out.z, 0.5f);
        // Starts at a height the link cannot have, so a call that reports success without writing
        // the value is caught. Both ends are at y = 0, hence the exact comparison.
        float height = -1.0f;
        ASSERT_EQ(query.SampleSurfaceHeight(link, c.point, height), kNavMeshSuccess);
        EXPECT_EQ(height, 0.0f);
    }
}

TEST(NavMeshPositions, RotatedSurfacesAnswerInWorldCoordinates)
{
    // A quarter turn about y maps local (x, y, z) to (z, y, -x), then the
    // surface moves it by (10, 0, 0).
    NavMesh navMesh;
    NavMeshBuildSettings settings;
    settings.cellSize = 1.0f;
    settings.tileSize = 2;
    // The square root of one half is both the sine and the cosine of 45 degrees, the half angle
    // that a quaternion needs for a quarter turn.
    const float h = std::sqrt(0.5f);
    const int32_t surfaceId = navMesh.AddSurface(1, settings, Vector3f(10, 0, 0), Quaternionf(0, h, 0, h));
    NavMeshTileFixture fixture;
    std::vector<uint32_t> blob = fixture.Build();
    NavMeshPolyRef base = 0;
    // The tile data is kept in 32-bit words, while AddTile takes a byte pointer and a length in
    // bytes, hence the factor of 4.
    ASSERT_EQ(navMesh.AddTile(reinterpret_cast<uint8_t*>(blob.data()), int32_t(blob.size() * 4), 0, surfaceId, &base),
              kNavMeshSuccess);
    const NavMeshTile* tile = navMesh.GetTileByRef(base);
    ASSERT_TRUE(tile->hasPlacement);
    // Local (1.5, 0, 0.5) turns into (0.5, 0, -1.5) and then moves by 10 along x. The next line
    // takes the same point back, so the two conversions must be inverses.
    ExpectNear(NavMeshTile::LocalToWorld(tile, Vector3f(1.5f, 0, 0.5f)), Vector3f(10.5f, 0, -1.5f));
    ExpectNear(NavMeshTile::WorldToLocal(tile, Vector3f(10.5f, 0, -1.5f)), Vector3f(1.5f, 0, 0.5f));
    NavMeshQuery query(&navMesh, 16);
    NavQueryFilter filter;
    NavMeshPolyRef ref = 0;
    Vector3f point;
    query.FindNearestPolygon(Vector3f(10.5f, 0.2f, -1.5f), Vector3f(0.1f, 1, 0.1f), filter, &ref, &point);
    EXPECT_EQ(ref, base | 1);
    ExpectNear(point, Vector3f(10.5f, 0, -1.5f));
    // World (11.5, 0, -1.5) is local (1.5, 0, 1.5), the centre of quad (1, 1), which is polygon 3.
    EXPECT_EQ(navMesh.FindNearestPolygonUnfiltered(0, Vector3f(11.5f, 0.2f, -1.5f), Vector3f(0.1f, 1, 0.1f), &point),
              base | 3);
    ExpectNear(point, Vector3f(11.5f, 0, -1.5f));
    Vector3f up;
    ASSERT_EQ(query.GetUpAxis(base | 0, up), kNavMeshSuccess);
    // The turn is about y itself, so the surface's up axis is unchanged by it.
    ExpectNear(up, Vector3f(0, 1, 0));
    // The raycast's wall normal turns with the surface: local -x becomes +z.
    NavMeshRaycastHit hit;
    NavMeshPolyRef visited[4];
    int count = 0;
    // World -z is local +x here, so the ray runs from local x 1.5 towards 3.5 and meets the tile's
    // border at 2: 0.5 of 2 units, or t = 0.25.
    query.SurfaceRaycast(base | 1, Vector3f(10.5f, 0, -1.5f), Vector3f(10.5f, 0, -3.5f), filter, &hit, visited, &count,
                         4);
    EXPECT_FLOAT_EQ(hit.t, 0.25f);
    ExpectNear(hit.normal, Vector3f(0, 0, 1));
}

// The outcome of one complete search. The path is empty when the search could not be started.
struct PathResult
{
    NavMeshStatus status;
    std::vector<NavMeshPolyRef> path;
};

// Runs the stepwise search in its required order: start, update, finalize, fetch. The status
// returned is that of the start if it fails, otherwise that of fetching the result, which also
// carries the partial, cut and out-of-nodes bits that the tests check.
PathResult FindPath(NavMeshQuery& query, NavMeshPolyRef a, NavMeshPolyRef b, const Vector3f& pa, const Vector3f& pb,
                    int maxPath = 64)
{
    // The search is given the filter by pointer and goes on across several calls. A static filter
    // stays valid for all of them and after this function returns.
    static const NavQueryFilter s_Filter;
    PathResult r;
    r.status = query.InitPathSearch(a, b, pa, pb, &s_Filter);
    if (NavMeshStatusFailed(r.status))
        return r;
    query.UpdatePathSearch(65535, nullptr);
    int length = 0;
    query.FinalizePathSearch(&length);
    // The buffer has at least one entry even for a maxPath of 0, so data() points at real storage,
    // while the query still receives the caller's own limit.
    r.path.resize(size_t(std::max(maxPath, 1)));
    int count = 0;
    r.status = query.GetPathSearchResult(r.path.data(), &count, maxPath);
    r.path.resize(size_t(count));
    return r;
}

TEST(NavMeshPathSearch, CorridorsIslandsCutsAndExhaustion)
{
    NavMeshWithTiles mesh;
    NavMeshTileFixture row;
    row.quadsX = 5;
    row.quadsZ = 1;
    row.hole = [](int i, int) { return i == 3; }; // polygons 0, 1, 2 | 3
    const NavMeshPolyRef base = mesh.Add(row);
    NavMeshQuery query(&mesh.navMesh, 64);
    const Vector3f p0(0.5f, 0, 0.5f), p2(2.5f, 0, 0.5f), p3(4.5f, 0, 0.5f);

    PathResult same = FindPath(query, base | 0, base | 0, p0, p0);
    EXPECT_EQ(same.status, kNavMeshSuccess);
    EXPECT_EQ(same.path, (std::vector<NavMeshPolyRef>{base | 0}));

    PathResult straight = FindPath(query, base | 0, base | 2, p0, p2);
    EXPECT_EQ(straight.status, kNavMeshSuccess);
    EXPECT_EQ(straight.path, (std::vector<NavMeshPolyRef>{base | 0, base | 1, base | 2}));

    PathResult island = FindPath(query, base | 0, base | 3, p0, p3);
    // Polygon 3 cannot be reached across the hole, yet the search counts as a success with the
    // partial bit set. Callers must test that bit before they assume the path reaches the goal.
    EXPECT_EQ(island.status, kNavMeshSuccess | kNavMeshPartialResult);
    EXPECT_EQ(island.path.back(), base | 2) << "ends nearest the goal";

    // The corridor has exactly three polygons. A buffer of 3 holds all of them but still reports
    // that it is too small, so a full buffer does not tell whether anything was left out.
    for (int maxPath : {3, 2})
    {
        PathResult cut = FindPath(query, base | 0, base | 2, p0, p2, maxPath);
        EXPECT_EQ(cut.status, kNavMeshSuccess | kNavMeshBufferTooSmall) << maxPath;
        EXPECT_EQ(int(cut.path.size()), maxPath);
    }

    // Two nodes cover the start and polygon 1, and polygon 2 finds none left. The search then ends
    // with its best path so far instead of failing.
    NavMeshQuery tiny(&mesh.navMesh, 2);
    PathResult starved = FindPath(tiny, base | 0, base | 2, p0, p2);
    EXPECT_TRUE(starved.status & kNavMeshOutOfNodes);
    EXPECT_TRUE(starved.status & kNavMeshPartialResult);

    NavQueryFilter filter;
    EXPECT_EQ(query.InitPathSearch(0, base | 2, p0, p2, &filter), kNavMeshFailure | kNavMeshInvalidParam);
    filter.allowedFlags = 0;
    // A start polygon that the filter rejects is a plain failure. The invalid parameter bit is
    // kept for bad references such as the 0 above.
    EXPECT_EQ(query.InitPathSearch(base | 0, base | 2, p0, p2, &filter), kNavMeshFailure);

    // Removing the tile between updates fails the search.
    NavQueryFilter all;
    ASSERT_EQ(query.InitPathSearch(base | 0, base | 2, p0, p2, &all), kNavMeshInProgress);
    EXPECT_EQ(query.UpdatePathSearch(0, nullptr), kNavMeshInProgress) << "no iterations: nothing expanded";
    // The search in progress still holds references into this tile. The next update has to notice
    // that they no longer resolve and fail instead of expanding them.
    mesh.navMesh.RemoveTile(base, 1, nullptr, nullptr);
    EXPECT_EQ(query.UpdatePathSearch(10, nullptr), kNavMeshFailure);
}

// A node's position is set when its polygon is first reached: the point of the shared edge nearest
// to the start, kept 5 percent away from the edge's ends. On a unit edge z = 5 becomes 0.95 and z
// = -5 becomes 0.05. On the 0.01 quad the edge's first end is expected, z = 0.01, not the start's
// own 0.003.
TEST(NavMeshPathSearch, FirstVisitsSitInsideThePortal)
{
    struct Case
    {
        float quadSize;
        Vector3f startPos;
        Vector3f expected; // the node of polygon 1
    };
    // Polygon 0's +x edge runs from (s, s) to (s, 0).
    const Case cases[] = {
        {1.0f, Vector3f(0.5f, 0, 5.0f), Vector3f(1.0f, 0, 0.95f)},
        {1.0f, Vector3f(0.5f, 0, -5.0f), Vector3f(1.0f, 0, 0.05f)},
        {1.0f, Vector3f(0.5f, 0, 0.3f), Vector3f(1.0f, 0, 0.3f)},
        {0.01f, Vector3f(0.005f, 0, 0.003f), Vector3f(0.01f, 0, 0.01f)},
    };
    for (const Case& c : cases)
    {
        NavMeshWithTiles mesh;
        NavMeshTileFixture row;
        row.quadsX = 2;
        row.quadsZ = 1;
        row.quadSize = c.quadSize;
        const NavMeshPolyRef base = mesh.Add(row);
        NavMeshQuery query(&mesh.navMesh, 16);
        // The returned path does not matter here. The search leaves its nodes in the pool, where
        // the next line looks them up, so no other search may run on this query in between.
        FindPath(query, base | 0, base | 1, c.startPos, Vector3f(1.5f * c.quadSize, 0, 0.5f * c.quadSize));
        const SearchNode* node = query.GetMainNodePool()->Find(base | 1);
        ASSERT_NE(node, nullptr);
        ExpectNear(node->pos, c.expected);
    }
}

// The vectors run in parallel: entry i of each describes the same corner.
struct Corners
{
    NavMeshStatus status;
    std::vector<Vector3f> points;
    std::vector<uint8_t> flags;
    std::vector<NavMeshPolyRef> refs;
};

// Gives the query room for maxCorners entries in each output and then trims all three to the count
// written, so the sizes and back() reflect real corners only.
Corners FindCorners(const NavMeshQuery& query, const Vector3f& a, const Vector3f& b,
                    const std::vector<NavMeshPolyRef>& path, int maxCorners = 16)
{
    Corners c;
    c.points.resize(size_t(maxCorners));
    c.flags.resize(size_t(maxCorners));
    c.refs.resize(size_t(maxCorners));
    int count = 0;
    c.status = query.FindPathCorners(a, b, path.data(), int(path.size()), c.points.data(), c.flags.data(),
                                     c.refs.data(), &count, maxCorners);
    c.points.resize(size_t(count));
    c.flags.resize(size_t(count));
    c.refs.resize(size_t(count));
    return c;
}

TEST(NavMeshCorners, StraightTurningAndFull)
{
    NavMeshWithTiles mesh;
    NavMeshTileFixture ell;
    ell.quadsX = ell.quadsZ = 3;
    // Polygons are numbered row by row with the holes skipped, so (0, 1) becomes polygon 3 and (0,
    // 2) polygon 4.
    ell.hole = [](int i, int k) { return i >= 1 && k >= 1; }; // polygons (0,0) (1,0) (2,0) (0,1) (0,2)
    const NavMeshPolyRef base = mesh.Add(ell);
    NavMeshQuery query(&mesh.navMesh, 64);

    Corners single = FindCorners(query, Vector3f(0.2f, 0, 0.2f), Vector3f(0.8f, 0, 0.7f), {base | 0});
    EXPECT_EQ(single.status, kNavMeshSuccess);
    EXPECT_EQ(single.flags, (std::vector<uint8_t>{kCornerStart, kCornerEnd}));
    Corners same = FindCorners(query, Vector3f(0.2f, 0, 0.2f), Vector3f(0.2f, 0, 0.2f), {base | 0});
    // When start and end coincide, the two corners merge into one that is flagged as the end.
    // Callers cannot count on a first corner with the start flag.
    EXPECT_EQ(same.flags, (std::vector<uint8_t>{kCornerEnd})) << "only the end remains";

    Corners straight =
        FindCorners(query, Vector3f(0.5f, 0, 0.5f), Vector3f(2.5f, 0, 0.5f), {base | 0, base | 1, base | 2});
    EXPECT_EQ(straight.points.size(), 2u);

    const std::vector<NavMeshPolyRef> around = {base | 2, base | 1, base | 0, base | 3, base | 4};
    Corners turn = FindCorners(query, Vector3f(2.5f, 0, 0.5f), Vector3f(0.5f, 0, 2.5f), around);
    ASSERT_EQ(turn.status, kNavMeshSuccess);
    ASSERT_EQ(turn.points.size(), 3u);
    // The direct line from (2.5, 0.5) to (0.5, 2.5) would cross the hole, so the route bends at
    // the hole's inner corner (1, 1). Its flags are 0 because it is neither start, end nor link
    // entry.
    ExpectNear(turn.points[1], Vector3f(1.0f, 0, 1.0f));
    EXPECT_EQ(turn.flags[1], 0);
    EXPECT_EQ(turn.refs[2], base | 4) << "the end carries the last reference";

    Corners full = FindCorners(query, Vector3f(2.5f, 0, 0.5f), Vector3f(0.5f, 0, 2.5f), around, 2);
    EXPECT_EQ(full.status, kNavMeshSuccess | kNavMeshBufferTooSmall);
    ASSERT_EQ(full.flags.size(), 2u);
    // The two slots go to the start and the turn, so the last corner returned lacks the end flag.
    // That shows the caller that the route goes on beyond it.
    EXPECT_EQ(full.flags[1], 0);

    EXPECT_EQ(FindCorners(query, Vector3f(), Vector3f(), {0}).status, kNavMeshFailure | kNavMeshInvalidParam);
}

TEST(NavMeshCorners, ARouteThroughAPointOnAPortalTurnsOnlyWhereTheWayIsBlocked)
{
    // The ell of StraightTurningAndFull, whose way from the lower arm to the
    // upper one turns at (1, 1) only when the two points cannot see each
    // other, and a square of four quads whose corridor from quad 1 round the
    // centre (1, 1) to quad 3 turns there. A point on a portal (the start on
    // the edge it shares with the next polygon, the apex at a corner the
    // next portals pass through) puts no side on the funnel.
    NavMeshWithTiles ellMesh;
    NavMeshTileFixture ell;
    ell.quadsX = ell.quadsZ = 3;
    ell.hole = [](int i, int k) { return i >= 1 && k >= 1; };
    const NavMeshPolyRef e = ellMesh.Add(ell);
    const NavMeshQuery inEll(&ellMesh.navMesh, 64);
    NavMeshWithTiles squareMesh;
    const NavMeshPolyRef s = squareMesh.Add(NavMeshTileFixture());
    const NavMeshQuery inSquare(&squareMesh.navMesh, 64);
    const std::vector<NavMeshPolyRef> around = {e | 2, e | 1, e | 0, e | 3, e | 4};
    const std::vector<NavMeshPolyRef> intoTheArm = {e | 2, e | 1, e | 0, e | 3};
    const std::vector<NavMeshPolyRef> row = {e | 0, e | 1, e | 2};
    const std::vector<NavMeshPolyRef> fromTheCorner = {e | 1, e | 0, e | 3, e | 4};
    const std::vector<NavMeshPolyRef> loop = {s | 1, s | 0, s | 2, s | 3};
    // The query and the path are held by reference, so the meshes, queries and vectors above must
    // outlive the table. The inner list names only the turns; start and end are checked apart.
    struct Case
    {
        const char* name;
        const NavMeshQuery& query;
        Vector3f from, to;
        const std::vector<NavMeshPolyRef>& path;
        std::vector<Vector3f> inner;
    };
    // The nearest float beyond a portal's line: a point snapped onto the
    // portal lands either side of it.
    const auto past = [](float at, float towards) { return std::nextafter(at, towards); };
    // Two cases show when a turn is due. From (2, 0.3) to (0.2, 1.5) the line crosses z = 1 at x =
    // 0.95, just clear of the hole at x = 1, so there is no turn. From (2, 0.5) to (0.5, 2.5) it
    // crosses at x = 1.625, inside the hole, and must turn at (1, 1).
    const Case cases[] = {
        {"start on the first portal, straight on", inEll, {1.0f, 0, 0.5f}, {2.5f, 0, 0.7f}, row, {}},
        {"start a rounding step past the first portal", inEll, {past(1.0f, 2.0f), 0, 0.5f}, {2.5f, 0, 0.7f}, row, {}},
        {"past the first portal, turning", inEll, {past(2.0f, 1.0f), 0, 0.5f}, {0.5f, 0, 2.5f}, around, {{1, 0, 1}}},
        {"start at the first portal's end", inEll, {1.0f, 0, 1.0f}, {2.5f, 0, 0.5f}, row, {}},
        {"start on the first portal, round the corner", inEll, {2.0f, 0, 0.5f}, {0.5f, 0, 2.5f}, around, {{1, 0, 1}}},
        {"start on the first portal, in sight", inEll, {2.0f, 0, 0.3f}, {0.2f, 0, 1.5f}, intoTheArm, {}},
        {"start at the corner", inEll, {1.0f, 0, 1.0f}, {0.5f, 0, 2.5f}, fromTheCorner, {}},
        {"the end in line with the apex", inEll, {2.5f, 0, 0.5f}, {1.0f, 0, 2.5f}, around, {{1, 0, 1}}},
        {"after the turn every portal passes the apex", inSquare, {1.5f, 0, 0.5f}, {1.5f, 0, 1.5f}, loop, {{1, 0, 1}}},
    };
    for (const Case& c : cases)
    {
        const Corners got = FindCorners(c.query, c.from, c.to, c.path);
        EXPECT_EQ(got.status, kNavMeshSuccess) << c.name;
        // A wrong number of corners is reported with the corners drawn out, and the case is then
        // left, because the checks below index into the result and call front() and back() on it.
        if (got.points.size() != c.inner.size() + 2)
        {
            std::string drawn;
            for (const Vector3f& p : got.points)
                drawn += " (" + std::to_string(p.x) + ", " + std::to_string(p.z) + ")";
            ADD_FAILURE() << c.name << ": corners" << drawn;
            continue;
        }
        ExpectNear(got.points.front(), c.from);
        for (size_t i = 0; i < c.inner.size(); ++i)
            ExpectNear(got.points[i + 1], c.inner[i]);
        ExpectNear(got.points.back(), c.to);
        EXPECT_EQ(got.flags.back(), kCornerEnd) << c.name;
    }
}

TEST(NavMeshCorners, EnteringAnOffMeshLinkGetsItsOwnCorner)
{
    NavMeshWithTiles mesh;
    NavMeshTileFixture row;
    row.quadsX = 4;
    row.quadsZ = 1;
    row.hole = [](int i, int) { return i == 2; }; // polygons 0, 1 | 2
    const NavMeshPolyRef base = mesh.Add(row);
    OffMeshLinkParams params;
    params.startPoint = Vector3f(1.5f, 0, 0.5f);
    params.endPoint = Vector3f(3.5f, 0, 0.5f);
    const NavMeshPolyRef link = mesh.navMesh.AddOffMeshLink(params, 0.5f, 1.0f);
    NavMeshQuery query(&mesh.navMesh, 64);
    PathResult path = FindPath(query, base | 0, base | 2, Vector3f(0.5f, 0, 0.5f), Vector3f(3.5f, 0, 0.3f));
    ASSERT_EQ(path.status, kNavMeshSuccess);
    ASSERT_EQ(path.path, (std::vector<NavMeshPolyRef>{base | 0, base | 1, link, base | 2}));
    Corners c = FindCorners(query, Vector3f(0.5f, 0, 0.5f), Vector3f(3.5f, 0, 0.3f), path.path);
    ASSERT_EQ(c.status, kNavMeshSuccess);
    ASSERT_GE(c.points.size(), 3u);
    bool entered = false;
    // The entry corner is searched for by its flag and not at a fixed index, since only a minimum
    // of three corners is required. It has to lie at the link's start and carry the link's own
    // reference, so an agent knows which link to take.
    for (size_t i = 0; i < c.points.size(); ++i)
        if (c.flags[i] == kCornerOffMesh)
        {
            entered = true;
            EXPECT_EQ(c.refs[i], link);
            ExpectNear(c.points[i], params.startPoint);
        }
    EXPECT_TRUE(entered);
    EXPECT_EQ(c.flags.back(), kCornerEnd);
}

TEST(NavMeshPathSearch, LinksWithCostOverrideZeroCostNothing)
{
    for (float override : {0.0f, -1.0f})
    {
        NavMeshWithTiles mesh;
        NavMeshTileFixture row;
        row.quadsX = 4;
        row.quadsZ = 1;
        row.hole = [](int i, int) { return i == 2; };
        const NavMeshPolyRef base = mesh.Add(row);
        OffMeshLinkParams params;
        params.startPoint = Vector3f(1.5f, 0, 0.5f);
        // The goal used below is this same point, so no walk after the link adds to the cost, and
        // the last two nodes can be compared exactly.
        params.endPoint = Vector3f(3.5f, 0, 0.5f);
        params.costOverride = override;
        const NavMeshPolyRef link = mesh.navMesh.AddOffMeshLink(params, 0.5f, 1.0f);
        NavMeshQuery query(&mesh.navMesh, 64);
        FindPath(query, base | 0, base | 2, Vector3f(0.5f, 0, 0.5f), Vector3f(3.5f, 0, 0.5f));
        const SearchNode* onLink = query.GetMainNodePool()->Find(link);
        const SearchNode* after = query.GetMainNodePool()->Find(base | 2);
        ASSERT_NE(onLink, nullptr);
        ASSERT_NE(after, nullptr);
        if (override == 0.0f)
            EXPECT_EQ(after->costSoFar, onLink->costSoFar);
        else
            EXPECT_GT(after->costSoFar, onLink->costSoFar + 1.0f);
    }
}

TEST(NavMeshRaycast, EndsWallsSpansAndFilters)
{
    NavMeshWithTiles mesh;
    // The upper right quad of the right tile is excluded by the filter below.
    const auto [a, b] = mesh.AddHalfCoveredPair([](int i, int k) { return (i == 1 && k == 1) ? 2u : 1u; });
    NavMeshQuery query(&mesh.navMesh, 64);
    NavQueryFilter filter;
    filter.allowedFlags = 1;
    NavMeshRaycastHit hit;
    NavMeshPolyRef visited[8];
    int count = 0;

    ASSERT_EQ(
        query.SurfaceRaycast(a, Vector3f(0.5f, 0, 0.5f), Vector3f(1.5f, 0, 1.0f), filter, &hit, visited, &count, 8),
        kNavMeshSuccess);
    // A ray that ends inside the mesh reports t = 1 and a zero normal, and the stopping polygon is
    // the last one visited. The cost is the ray's length, the root of 1 + 0.25, at 1 per unit.
    EXPECT_EQ(hit.t, 1.0f);
    EXPECT_EQ(hit.normal, Vector3f(0, 0, 0));
    EXPECT_EQ(count, 1);
    EXPECT_EQ(hit.lastPolyRef, a);
    EXPECT_EQ(hit.stopRef, a);
    EXPECT_FLOAT_EQ(hit.travelCost, std::sqrt(1.25f));

    // Across the covered half of the border into the right tile.
    query.SurfaceRaycast(a, Vector3f(1.0f, 0, 1.5f), Vector3f(2.5f, 0, 1.5f), filter, &hit, visited, &count, 8);
    EXPECT_EQ(hit.t, 1.0f);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(DecodeRefTile(visited[1]), DecodeRefTile(b));

    // Across the uncovered half: a wall with nothing behind it.
    query.SurfaceRaycast(a, Vector3f(1.0f, 0, 0.5f), Vector3f(3.0f, 0, 0.5f), filter, &hit, visited, &count, 8);
    // The border is at x = 2, halfway along the ray from 1 to 3. With no polygon beyond it the
    // stop reference is 0, which tells a real wall from a polygon that the filter refuses.
    EXPECT_FLOAT_EQ(hit.t, 0.5f);
    EXPECT_EQ(hit.stopRef, 0u);
    EXPECT_EQ(count, 1);
    ExpectNear(hit.normal, Vector3f(-1, 0, 0));
    EXPECT_FLOAT_EQ(hit.travelCost, hit.t * 2.0f) << "unit costs: t times the length";

    // Into the excluded quad: stops in front of it, naming it.
    query.SurfaceRaycast(a, Vector3f(1.0f, 0, 1.5f), Vector3f(3.5f, 0, 1.5f), filter, &hit, visited, &count, 8);
    // The excluded quad begins at x = 3, and the ray from 1 to 3.5 is 2.5 long, so it stops at 2 /
    // 2.5 = 0.8.
    EXPECT_FLOAT_EQ(hit.t, 0.8f);
    // Clearing the low 16 bits of b leaves the part that names its tile, and the 2 then selects
    // the polygon within it.
    EXPECT_EQ(hit.stopRef, (b & ~NavMeshPolyRef(0xFFFF)) | 2) << "the (1, 1) quad is polygon 2";
    EXPECT_EQ(query.SurfaceRaycast(0, Vector3f(), Vector3f(), filter, &hit, visited, &count, 8),
              kNavMeshFailure | kNavMeshInvalidParam);
    // The visited list cut at one entry.
    EXPECT_EQ(
        query.SurfaceRaycast(a, Vector3f(1.0f, 0, 1.5f), Vector3f(2.5f, 0, 1.5f), filter, &hit, visited, &count, 1),
        kNavMeshSuccess | kNavMeshBufferTooSmall);
}

// The normal points from the wall towards the query point. That direction vanishes when the point
// is on the wall, so the edge has to supply a normal that points into the polygon.
TEST(NavMeshNearestWall, DistanceAndNormalRule)
{
    NavMeshWithTiles mesh;
    NavMeshTileFixture row;
    row.quadsX = 2;
    row.quadsZ = 1;
    const NavMeshPolyRef base = mesh.Add(row); // x 0..2, z 0..1
    NavMeshQuery query(&mesh.navMesh, 64);
    NavQueryFilter filter;
    struct Case
    {
        Vector3f centre;
        float distance;
        Vector3f position;
        Vector3f normal;
    };
    // In the first case the edge that both quads share, at x = 1, is only 0.2 away, but it can be
    // crossed and is no wall. The answer is the outer edge at z = 0, at 0.3.
    const Case cases[] = {
        {Vector3f(1.2f, 0, 0.3f), 0.3f, Vector3f(1.2f, 0, 0.0f), Vector3f(0, 0, 1)},
        {Vector3f(1.9f, 0, 0.5f), 0.1f, Vector3f(2.0f, 0, 0.5f), Vector3f(-1, 0, 0)},
        // On the wall: D is 0, the normal comes from the edge.
        {Vector3f(0.0f, 0, 0.5f), 0.0f, Vector3f(0.0f, 0, 0.5f), Vector3f(1, 0, 0)},
    };
    for (const Case& c : cases)
    {
        float distance = -1;
        Vector3f position, normal;
        // The start polygon has to contain the centre: quad 0 covers x from 0 to 1 and quad 1 from
        // 1 to 2.
        const NavMeshPolyRef start = c.centre.x < 1.0f ? base | 0 : base | 1;
        ASSERT_EQ(query.FindNearestWall(start, c.centre, filter, &distance, &position, &normal, nullptr),
                  kNavMeshSuccess);
        EXPECT_NEAR(distance, c.distance, 1e-5f);
        ExpectNear(position, c.position);
        ExpectNear(normal, c.normal);
    }
}
} // namespace
} // namespace orvex
