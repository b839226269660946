// The traversal's set-up over the writer's tile grids: the start tile and
// cell of a camera, the walk's order and item lookup, the results of an
// origin outside or on the bounds, a tile without cells and a full item
// array; the cell slots; and the origin tests of the descent.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "Runtime/Occlusion/OcclusionDataLayout.h"
#include "Runtime/Occlusion/OcclusionQuery.h"
#include "Runtime/Occlusion/PortalTraversal.h"
#include "tests/Runtime/Occlusion/OcclusionTestSupport.h"

using namespace occlusiontest;

namespace
{
constexpr float kBig = 3.4028235e38f;

// 2^depth tiles over (-10..10)^3 (x, y, z split by turns), 4 cells each.
std::vector<uint8_t> Grid(uint32_t depth)
{
    OcclusionSceneDescription d;
    for (int32_t i = 0; i < 16; ++i)
        d.objects.push_back(UnitBox(float(i % 8) - 4.0f, i));
    d.tiles.depth = depth;
    d.tiles.cellDepth = 2;
    return WriteOcclusionData(d);
}

OcclusionView Camera(float x, float y, float z)
{
    return CameraAlongZ(x, y, z);
}

struct TraversalRig
{
    TraversalRig(const OcclusionDataHeader* data, OcclusionView view, uint32_t items = 4096, uint32_t slotTotal = 1024)
        : storage(kOcclusionQueryBlockSize + 16), query(CreateOcclusionQuery(storage.data(), data)),
          scope(new OcclusionQueryScope(*query, 0)), state(view, 0.0f, 0, 1, 0)
    {
        memory = OcclusionArenaAlloc(scope->arena, sizeof(PortalTraversal));
        traversal = new (memory) PortalTraversal(*scope, state, -1.0f, nullptr, slotTotal, items);
    }
    ~TraversalRig()
    {
        traversal->Release();
        traversal->~PortalTraversal();
        scope.reset();
    }
    bool Start()
    {
        const float min[3] = {kBig, kBig, kBig}, max[3] = {-kBig, -kBig, -kBig};
        return traversal->Start(false, true, min, max, -1);
    }
    std::vector<uint8_t> storage;
    OcclusionQuery* query;
    std::unique_ptr<OcclusionQueryScope> scope;
    OcclusionViewState state;
    void* memory;
    PortalTraversal* traversal;
};
} // namespace

TEST(PortalTraversal, TheCamerasTileComesFirstWithItsStartCell)
{
    LoadedBlock data(Grid(3));
    ASSERT_NE(data.block, nullptr);
    // Camera in the low-x, low-y, low-z octant tile: node 7 (the first leaf).
    TraversalRig s(data.block, Camera(-6.0f, -7.0f, -5.5f));
    ASSERT_TRUE(s.Start());
    EXPECT_EQ(s.scope->result, kOcclusionResultOk);
    EXPECT_NE(s.traversal->sinkSlot, 0);
    int32_t node = -1;
    const uint32_t item = s.traversal->NextTile(node);
    ASSERT_NE(item, 0u);
    EXPECT_EQ(node, 7) << "the tile holding the camera";
    EXPECT_EQ(s.traversal->FindItem(7), item) << "the item the descent gave it";
    EXPECT_EQ(s.traversal->FindItem(7), item) << "and again from the cache";
    // Its start cell: one slot with the full view, pending in the map.
    const uint16_t slot = s.traversal->items[item] & 0x3FFF;
    ASSERT_NE(slot, 0);
    EXPECT_EQ(s.traversal->slots[slot].mask.words, s.traversal->fullViewWords);
    EXPECT_EQ(s.traversal->slots[slot].next, 0) << "one start cell";
    // A portal into that tile finds the waiting slot of its cell, or takes
    // a new one for another cell.
    uint32_t found = 0;
    int32_t state = -1;
    EXPECT_EQ(s.traversal->FindOrAllocateExternalSlot(found, 7, s.traversal->slots[slot].cell, state), slot);
    EXPECT_EQ(found, item);
    EXPECT_EQ(state, 2);
    const uint16_t other = s.traversal->FindOrAllocateExternalSlot(found, 7, 3, state);
    EXPECT_NE(other, 0);
    EXPECT_NE(other, slot);
    EXPECT_EQ(state, 0);
    // On a cell border the camera starts both cells (closed boxes).
    {
        TraversalRig border(data.block, Camera(-5.0f, -7.0f, -5.5f));
        ASSERT_TRUE(border.Start());
        int32_t borderNode = -1;
        const uint32_t borderItem = border.traversal->NextTile(borderNode);
        const uint16_t head = border.traversal->items[borderItem] & 0x3FFF;
        EXPECT_NE(border.traversal->slots[head].next, 0) << "two start cells";
    }
    // Leaving the tile (its list taken), the walk moves on to none: no
    // other tile waits.
    s.traversal->items[item] = 0;
    EXPECT_EQ(s.traversal->NextTile(node), 0u);
}

TEST(PortalTraversal, ResultsOfTheSetUp)
{
    LoadedBlock grid(Grid(3));
    {
        TraversalRig outside(grid.block, Camera(0.0f, 0.0f, -11.0f));
        EXPECT_FALSE(outside.Start());
        EXPECT_EQ(outside.scope->result, kOcclusionResultOutsideData);
    }
    {
        TraversalRig onTheBounds(grid.block, Camera(10.0f, 10.0f, -10.0f));
        EXPECT_TRUE(onTheBounds.Start()) << "closed bounds: on them is inside";
    }
    {
        TraversalRig noRoom(grid.block, Camera(-6.0f, -7.0f, -5.5f), 3);
        EXPECT_FALSE(noRoom.Start());
        EXPECT_EQ(noRoom.scope->result, kOcclusionResultOutOfMemory) << "a full item array";
    }
    {
        std::vector<uint8_t> bytes = Grid(3);
        // The camera's tile (node 7) without cells.
        const uint32_t table = WordAt(bytes, occlusion::kHeaderTileTable);
        SetWord(bytes, WordAt(bytes, table + 7 * 4) + occlusion::kTileCells, 0);
        PlacedBlock placed(bytes, 0);
        TraversalRig empty(placed.Block(), Camera(-6.0f, -7.0f, -5.5f));
        EXPECT_FALSE(empty.Start());
        EXPECT_EQ(empty.scope->result, kOcclusionResultNoCells);
    }
    LoadedBlock flat(WriteOcclusionGameData("v18"));
    {
        TraversalRig noTree(flat.block, Camera(0.0f, 0.0f, -5.0f));
        EXPECT_FALSE(noTree.Start());
        EXPECT_EQ(noTree.scope->result, kOcclusionResultOutsideData) << "no tile tree: no start cell";
    }
    // The whole query: Start finds the cell; the flood comes later.
    std::vector<uint8_t> block(kOcclusionQueryBlockSize + 16);
    OcclusionQuery* query = CreateOcclusionQuery(block.data(), grid.block);
    OcclusionVisibility* visibility = CreateOcclusionVisibility(grid.block, nullptr, kMemTempJobAlloc);
    OcclusionView view = Camera(-6.0f, -7.0f, -5.5f);
    EXPECT_EQ(QueryOcclusionVisibility(*query, 0x2, *visibility, view, 0.0f, -1.0f, nullptr, 0, 1, 0),
              kOcclusionResultOk);
    OcclusionView away = Camera(0.0f, 0.0f, -20.0f);
    EXPECT_EQ(QueryOcclusionVisibility(*query, 0x2, *visibility, away, 0.0f, -1.0f, nullptr, 0, 6, 0),
              kOcclusionResultOutsideData);
    DestroyOcclusionVisibility(visibility, true, kMemTempJobAlloc);
}

TEST(PortalTraversal, SlotsFromTheFreeListThenTheRetiredOnes)
{
    LoadedBlock grid(Grid(1));
    TraversalRig s(grid.block, Camera(-6.0f, -7.0f, -5.5f), 4096, 4);
    ASSERT_TRUE(s.Start());
    PortalTraversal& t = *s.traversal;
    // Four slots: the sentinel, the sink, the start cell, one more.
    EXPECT_NE(t.AllocateSlot(9), 0);
    EXPECT_EQ(t.AllocateSlot(10), 0) << "none free, none retired";
    // Retired slots are a stack; taking one back costs a unit of budget.
    t.retiredHead = 0;
    for (uint16_t slot : {uint16_t(2), uint16_t(3)})
    {
        t.slots[slot].next = t.retiredHead;
        t.retiredHead = slot;
    }
    t.cellBudget = 5;
    EXPECT_EQ(t.AllocateSlot(11), 3);
    EXPECT_EQ(t.cellBudget, 4);
    EXPECT_EQ(t.slots[3].cell, 11);
    // A start cell found twice in a tile gets one slot.
    t.ClearCellMap();
    const uint32_t item = 1;
    const uint16_t before = t.items[item];
    t.items[item] = 0;
    t.AddStartCell(item, 1);
    const uint16_t first = t.items[item] & 0x3FFF;
    t.AddStartCell(item, 1);
    EXPECT_EQ(t.items[item] & 0x3FFF, first);
    EXPECT_EQ(t.cellMap[1], first | kCellPending);
    t.items[item] = before;
}

TEST(PortalTraversal, OriginTests)
{
    const float min[3] = {0, 0, 0}, max[3] = {1, 1, 1};
    const struct
    {
        const char* name;
        float quad[4][3];
        bool overlaps;
    } quads[] = {
        {"a corner inside", {{0.5f, 0.5f, 0.5f}, {3, 0, 0}, {3, 3, 0}, {0, 3, 0}}, true},
        {"all beyond one face", {{2, 0, 0}, {3, 0, 0}, {3, 1, 0}, {2, 1, 0}}, false},
        {"an edge through the box", {{-1, 0.5f, 0.5f}, {2, 0.5f, 0.5f}, {2, 5, 5}, {-1, 5, 5}}, true},
        {"the box through the quad", {{-5, -5, 0.5f}, {5, -5, 0.5f}, {5, 5, 0.5f}, {-5, 5, 0.5f}}, true},
        {"beside the box", {{2, -5, 0.5f}, {5, -5, 0.5f}, {5, 5, 0.5f}, {2, 5, 0.5f}}, false},
    };
    for (const auto& q : quads)
        EXPECT_EQ(BoxOverlapsQuad(min, max, q.quad), q.overlaps) << q.name;
    const float a[3] = {-1, 0.5f, 0.5f}, b[3] = {2, 0.5f, 0.5f}, c[3] = {-1, 2, 2}, d[3] = {2, 2, 3};
    EXPECT_TRUE(SegmentOverlapsBox(min, max, a, b));
    EXPECT_FALSE(SegmentOverlapsBox(min, max, c, d));

    OcclusionView view = Camera(1.0f, 2.0f, 3.0f);
    const OcclusionViewState state(view, 0.0f, 0, 1, 0);
    float quad[4][3];
    NearQuad(state, quad);
    for (const auto& corner : quad)
        EXPECT_NEAR(corner[2], 3.5f, 1e-4f) << "on the near plane";
    EXPECT_NEAR(quad[0][0], 1.5f, 1e-4f);
    EXPECT_NEAR(quad[2][0], 0.5f, 1e-4f);
}

namespace
{
class BoxSink : public OcclusionStatisticsSink
{
public:
    void DrawLine(const Vector3f&, const Vector3f&, const Vector4f&) override {}
    void DrawBox(const Vector3f&, const Vector3f&, const Vector4f& colour) override
    {
        colour.w == 1.0f ? ++tiles : ++leaves;
    }
    void DrawQuad(const Vector3f[4], const Vector4f&) override {}
    void ReportCounter(const char*, int32_t) override {}
    int tiles = 0;
    int leaves = 0;
};
} // namespace

TEST(PortalTraversal, StartCellsDrawnAndTheDepthFinished)
{
    LoadedBlock grid(Grid(3));
    {
        TraversalRig rig(grid.block, Camera(-6.0f, -7.0f, -5.5f));
        BoxSink sink;
        rig.query->SetStatisticsSink(&sink);
        rig.scope->flags = kOcclusionQueryDrawStartCells;
        ASSERT_TRUE(rig.Start());
        EXPECT_EQ(sink.tiles, 1) << "the start cell's tile";
        EXPECT_EQ(sink.leaves, 1) << "and its one leaf";
    }
    // The outside at depth 1, the input's occlusion merged over the job's
    // blocks only while the outside has a mask.
    OcclusionVisibility* visibility = CreateOcclusionVisibility(grid.block, nullptr, kMemTempJobAlloc);
    std::vector<float> input(kOcclusionDepthFloats, 0.25f);
    for (bool outside : {false, true})
    {
        TraversalRig rig(grid.block, Camera(-6.0f, -7.0f, -5.5f));
        VisibilityWriter writer(*rig.scope, *visibility, rig.state, true);
        writer.inputDepth = input.data();
        writer.inputFarthest = 0.5f;
        const float min[3] = {kBig, kBig, kBig}, max[3] = {-kBig, -kBig, -kBig};
        rig.traversal->Run(writer, true, false, min, max, -1);
        ASSERT_NE(rig.traversal->sinkSlot, 0);
        // The end of the depth alone: the flood's cells cleared away.
        std::fill(rig.traversal->depthTarget.buffer, rig.traversal->depthTarget.buffer + kOcclusionDepthFloats, 0.0f);
        rig.traversal->depthTarget.farthest = 0.0f;
        if (outside)
            rig.traversal->slots[rig.traversal->sinkSlot].mask = rig.traversal->fullView;
        rig.traversal->FinishDepth();
        const float* depths = visibility->depthRecord->depthData;
        EXPECT_EQ(depths[DepthIndex(10, 20)], outside ? 0.25f : 0.0f);
        EXPECT_EQ(visibility->depthRecord->farthest, outside ? 1.0f : 0.0f);
        writer.Finish();
    }
    DestroyOcclusionVisibility(visibility, true, kMemTempJobAlloc);
}

TEST(PortalTraversal, StartCellsByObject)
{
    // 16 objects over 32 cells: object k is listed by cell 2k + 1; the first
    // tile's cell 1 spans x -10..-5, y -5..0.
    LoadedBlock grid(Grid(3));
    const struct
    {
        int32_t object;
        bool starts;
    } cases[] = {{0, true}, {1, false}};
    for (const auto& c : cases)
    {
        TraversalRig rig(grid.block, Camera(-7.0f, -3.0f, -5.5f));
        const float min[3] = {kBig, kBig, kBig}, max[3] = {-kBig, -kBig, -kBig};
        EXPECT_EQ(rig.traversal->Start(false, true, min, max, c.object), c.starts) << c.object;
        if (!c.starts)
        {
            EXPECT_EQ(rig.scope->result, kOcclusionResultOutsideData);
            continue;
        }
        int32_t node = -1;
        const uint32_t item = rig.traversal->NextTile(node);
        EXPECT_EQ(node, 7);
        const uint16_t slot = rig.traversal->items[item] & 0x3FFF;
        ASSERT_NE(slot, 0);
        EXPECT_EQ(rig.traversal->slots[slot].cell, 1);
    }
}

TEST(PortalTraversal, ATilesPartsMayLieBeforeItsRecord)
{
    // The first tile's cell tree takes its one split from a float before the
    // tile record (its offset wraps round in 32 bits, as the validation
    // reads it): x = -8 sends the camera at x -6.5 to the high half.
    std::vector<uint8_t> bytes = Grid(3);
    const uint32_t table = WordAt(bytes, occlusion::kHeaderTileTable);
    const uint32_t tile = WordAt(bytes, table + 7 * 4);
    const uint32_t lod = WordAt(bytes, occlusion::kHeaderLodDistances);
    const float split = -8.0f;
    std::memcpy(bytes.data() + lod, &split, 4);
    SetWord(bytes, tile + occlusion::kTileSplitCount, 1);
    SetWord(bytes, tile + occlusion::kTileSplits, lod - tile);
    LoadedBlock data(bytes);
    ASSERT_NE(data.block, nullptr) << "the validation takes it";
    TraversalRig rig(data.block, Camera(-6.5f, -7.0f, -5.5f));
    ASSERT_TRUE(rig.Start());
    int32_t node = -1;
    const uint32_t item = rig.traversal->NextTile(node);
    ASSERT_EQ(node, 7);
    const uint16_t slot = rig.traversal->items[item] & 0x3FFF;
    ASSERT_NE(slot, 0);
    EXPECT_EQ(rig.traversal->slots[slot].cell, 2) << "high x, low y";
}

TEST(PortalTraversal, LeavesOfEveryWidthAndPlaneTrees)
{
    const struct
    {
        const char* name;
        uint32_t leafWidth;
        bool planeSplit;
        float z;
        uint16_t cell;
    } cases[] = {
        {"31-bit leaves straddling words", 31, false, -5.5f, 0}, {"below the plane", 0, true, -6.0f, 0},
        {"on the plane: the positive side", 0, true, -5.0f, 1},  {"above the plane", 0, true, -4.0f, 1},
        {"a plane behind 31-bit leaves", 31, true, -4.0f, 1},
    };
    for (const auto& c : cases)
    {
        OcclusionSceneDescription d;
        d.objects.push_back(UnitBox(0.0f, 0));
        d.tiles.depth = 3;
        d.tiles.cellDepth = 2;
        d.tiles.leafWidth = c.leafWidth;
        d.tiles.planeSplit = c.planeSplit;
        LoadedBlock data(WriteOcclusionData(d));
        ASSERT_NE(data.block, nullptr) << c.name;
        // The second leaf of the first tile (low x, high y) at x -7, y -3.
        TraversalRig rig(data.block, Camera(-7.0f, -3.0f, c.z));
        ASSERT_TRUE(rig.Start()) << c.name;
        int32_t node = -1;
        const uint32_t item = rig.traversal->NextTile(node);
        ASSERT_EQ(node, 7) << c.name;
        const uint16_t slot = rig.traversal->items[item] & 0x3FFF;
        ASSERT_NE(slot, 0) << c.name;
        EXPECT_EQ(rig.traversal->slots[slot].cell, (c.planeSplit ? 2 : 1) + c.cell) << c.name;
        EXPECT_EQ(rig.traversal->slots[slot].next, 0) << c.name << ": one start cell";
    }
}

TEST(PortalTraversal, CoarseTilesBeyondTheirDistance)
{
    // Every inner node carries a tile. The camera's in the first leaf; node
    // 2 (the high-x half) lies 6 away.
    const struct
    {
        const char* name;
        float lodDistance;
        float sizeThreshold;
        bool ownPosition;
        bool coarse;
    } cases[] = {
        {"beyond its distance: the coarse tile stands in", 5.0f, 1.0f, false, true},
        {"exactly at it: descended", 6.0f, 1.0f, false, false},
        {"no LOD scale: descended", 5.0f, -1.0f, false, false},
        {"distances measured elsewhere: coarse tiles off", 5.0f, 1.0f, true, false},
    };
    for (const auto& c : cases)
    {
        OcclusionSceneDescription d;
        d.objects.push_back(UnitBox(0.0f, 0));
        d.tiles.depth = 3;
        d.tiles.cellDepth = 2;
        d.tiles.coarseTiles = true;
        d.tiles.lodDistance = c.lodDistance;
        d.distanceRecords = c.ownPosition;
        LoadedBlock data(WriteOcclusionData(d));
        ASSERT_NE(data.block, nullptr) << c.name;
        std::vector<uint8_t> storage(kOcclusionQueryBlockSize + 16);
        OcclusionQuery* query = CreateOcclusionQuery(storage.data(), data.block);
        OcclusionQueryScope scope(*query, 0);
        OcclusionView view = Camera(-6.0f, -7.0f, -5.5f);
        const OcclusionViewState state(view, 0.0f, 0, 1, 0);
        const OcclusionQueryOptions options{{-5.0f, -7.0f, -5.5f}, 1.0f, true, 0.0f};
        PortalTraversal* traversal = new (OcclusionArenaAlloc(scope.arena, sizeof(PortalTraversal)))
            PortalTraversal(scope, state, c.sizeThreshold, c.ownPosition ? &options : nullptr, 1024, 4096);
        const float min[3] = {kBig, kBig, kBig}, max[3] = {-kBig, -kBig, -kBig};
        ASSERT_TRUE(traversal->Start(false, true, min, max, -1)) << c.name;
        EXPECT_EQ(traversal->nodeBits->Test(2), c.coarse) << c.name;
        // Leaf 12 (x 0..10, y -10..0, z 0..10) is in view once node 2 is
        // descended.
        EXPECT_EQ(traversal->nodeBits->Test(12), !c.coarse) << c.name << ": a leaf below it";
        traversal->Release();
        traversal->~PortalTraversal();
    }
}

TEST(PortalTraversal, TheNearQuadStartsEveryLeafItOverlaps)
{
    // The near rectangle (z -5, x -5.6..-4.6) crosses the first tile's cell
    // split at x -5: a start cell on either side, each once.
    LoadedBlock grid(Grid(3));
    TraversalRig rig(grid.block, Camera(-5.1f, -7.0f, -5.5f));
    const float min[3] = {kBig, kBig, kBig}, max[3] = {-kBig, -kBig, -kBig};
    ASSERT_TRUE(rig.traversal->Start(true, true, min, max, -1));
    EXPECT_EQ(rig.traversal->origin.mode, 1);
    int32_t node = -1;
    const uint32_t item = rig.traversal->NextTile(node);
    ASSERT_EQ(node, 7);
    std::vector<uint16_t> cells;
    for (uint16_t slot = rig.traversal->items[item] & 0x3FFF; slot != 0; slot = rig.traversal->slots[slot].next)
        cells.push_back(rig.traversal->slots[slot].cell);
    std::sort(cells.begin(), cells.end());
    EXPECT_EQ(cells, (std::vector<uint16_t>{0, 2}));
    EXPECT_GT(rig.traversal->nearDistance, 0.49);
    EXPECT_LT(rig.traversal->nearDistance, 0.51);
}
