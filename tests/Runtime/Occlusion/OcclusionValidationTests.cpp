// The validation pass over loaded blocks: a block the writer made passes,
// and each damage a file could carry is refused by the check that names it
// (offsets, array extents, counts and indices, the tile tree and its path
// codes, a tile's cells, cell tree and leaves, gates).

#include <gtest/gtest.h>

#include <functional>

#include "Runtime/Occlusion/OcclusionDataLayout.h"
#include "Runtime/Occlusion/OcclusionValidation.h"
#include "tests/Runtime/Occlusion/OcclusionTestSupport.h"

using namespace occlusiontest;
using namespace occlusion;

namespace
{
// Objects with distance records and user ids, three portals, two clusters
// (one with a gated portal into the other), bit-form light data.
std::vector<uint8_t> RichBlock()
{
    OcclusionSceneDescription d;
    d.objects = {UnitBox(-2.0f, 0), UnitBox(2.0f, 1)};
    d.distanceRecords = true;
    d.portalUserIds = {2, 3, 4};
    d.lightForm = OcclusionSceneDescription::kLightBits;
    OcclusionSceneDescription::ClusterPortal open;
    open.target = 1;
    OcclusionSceneDescription::ClusterPortal gated;
    gated.target = 0;
    gated.gated = true;
    // The block has three portals, so gate 2 is the highest index it can name. The damage case
    // that writes 3 here goes one past it.
    gated.gates = {2, -1};
    // Point (0, 0, 0), normal (1, 0, 0) and plane offset 0, then the inner radius 1 and outer
    // radius 2, then the polygon's three corners (0, 1, 1), (0, -1, 1) and (0, 0, -1), which lie
    // on the plane x = 0.
    gated.geometry = {0, 0, 0, 1, 0, 0, 0, 1, 2, 0, 1, 1, 0, -1, 1, 0, 0, -1};
    // The order matters: cluster 0's open portal takes the first portal record and cluster 1's
    // gated one the second. The gate geometry damage finds the gated record by stepping 16 bytes
    // past the first.
    d.clusters = {{{open}}, {{gated}}};
    return WriteOcclusionData(d);
}

// A three-node tile tree (a root split on x, two leaves); node 1 carries a
// tile of one cell behind a one-leaf cell tree; path codes of width 2 and
// the first-cell table (0, 0, 1, 1).
struct TiledBlock
{
    // Everything is appended behind a complete rich block, so the offsets already in its header
    // stay good. The tile record goes in before its own arrays because their offsets are stored
    // relative to it.
    TiledBlock()
    {
        bytes = RichBlock();
        // Two bits per node, lowest first: 0x3C reads 0, 3, 3, a split on x at the root and two
        // leaves. Writing 0x3F instead turns the root into a leaf as well.
        const uint32_t codes = AppendWords(bytes, {0x3Cu});
        // One word per node. The split positions and the LOD distances both point at these three
        // zeros.
        const uint32_t floats = AppendWords(bytes, {0, 0, 0});
        // Node 0: marker at bit 1; node 1 (low child): marker, then 1; node 2:
        // marker, then 0.
        const uint32_t paths = AppendWords(bytes, {2u | (3u << 2) | (1u << 4)});
        // A running sum with one entry more than there are nodes: node n owns the cells from entry
        // n up to entry n + 1. Here node 1 owns cell 0, the other two own none, and the last entry
        // is the total, 1.
        const uint32_t firstCells = AppendWords(bytes, {0, 0, 1, 1});
        tile = AppendWords(bytes, std::vector<uint32_t>(kTileRecordSize / 4, 0u));
        const uint32_t cellCodes = AppendWords(bytes, {0xFFFFFFFFu});
        const uint32_t leaves = AppendWords(bytes, {0u});
        const uint32_t cells = AppendWords(bytes, {0, 0, 0, 0, 0xFFFFFFFFu, 0, 0, 0, 0});
        // Indexed by node, holding the offset of the node's tile, or 0 where it has none.
        table = AppendWords(bytes, {0, tile, 0});
        // The node count sits above the low five bits of this word, so three nodes are stored as
        // 96.
        SetWord(bytes, kHeaderTileNodeCount, 3u << 5);
        SetWord(bytes, kHeaderTileCodes, codes);
        SetWord(bytes, kHeaderTileSplits, floats);
        SetWord(bytes, kHeaderLodDistances, floats);
        SetWord(bytes, kHeaderTileTable, table);
        SetWord(bytes, kHeaderNodeTableCount, 3);
        SetWord(bytes, kHeaderPathCodeWidth, 2);
        SetWord(bytes, kHeaderPathCodes, paths);
        SetWord(bytes, kHeaderFirstCells, firstCells);
        // Low five bits: the width of a leaf table entry, here 2. Above them: the number of cell
        // tree nodes, here 1. In a 2-bit entry the top bit selects a plane tree and the low bit is
        // the index, so 0 is cell 0, 1 is cell 1 and 2 is plane tree 0.
        SetWord(bytes, tile + kTileCellTree, (1u << 5) | 2u);
        // Offsets inside a tile count from the tile record, whereas header offsets count from the
        // start of the block.
        SetWord(bytes, tile + kTileCellCodes, cellCodes - tile);
        SetWord(bytes, tile + kTileLeafTable, leaves - tile);
        SetWord(bytes, tile + kTileCells, 1);
        SetWord(bytes, tile + kTileCellRecords, cells - tile);
        this->cells = cells;
        this->firstCells = firstCells;
        this->paths = paths;
        this->leaves = leaves;
    }
    std::vector<uint8_t> bytes;
    // Byte offsets from the start of the block rather than pointers, so they hold when the vector
    // reallocates and when the whole struct is copied for a damage case.
    uint32_t tile, table, cells, firstCells, paths, leaves;
};

// Validates a 16-byte aligned copy that has not been through the loader, so the verdict comes from
// the validation pass alone and the caller's bytes stay as they were.
OcclusionDataCheck Check(const std::vector<uint8_t>& bytes)
{
    PlacedBlock placed(bytes, 0);
    return ValidateOcclusionData(placed.Block());
}
} // namespace

// The two base blocks have to pass undamaged; otherwise a refusal in the damage tests could come
// from the base instead of the damage.
TEST(OcclusionValidation, WriterBlocksPass)
{
    EXPECT_EQ(Check(RichBlock()), OcclusionDataCheck::kValid);
    EXPECT_EQ(Check(TiledBlock().bytes), OcclusionDataCheck::kValid);
    for (uint32_t depth : {1u, 4u, 9u})
    {
        // A tile grid: 2^depth tiles of 4 cells, the objects shared out.
        OcclusionSceneDescription grid;
        for (int32_t i = 0; i < 37; ++i)
            grid.objects.push_back(UnitBox(float(i % 5), i));
        grid.tiles.depth = depth;
        grid.tiles.cellDepth = 2;
        const std::vector<uint8_t> bytes = WriteOcclusionData(grid);
        EXPECT_EQ(Check(bytes), OcclusionDataCheck::kValid) << depth << ": " << GetOcclusionDataCheckName(Check(bytes));
        PlacedBlock placed(bytes, 0);
        // A full binary tree with 2^depth leaves has 2^(depth + 1) - 1 nodes: 3, 31 and 1023 for
        // the depths used here.
        EXPECT_EQ(HeaderWord(placed.Block(), kHeaderTileNodeCount) >> 5, (2u << depth) - 1);
    }
    {
        // A rank directory that miscounts: 63 nodes, the 8-bit counts of the
        // groups of 16 after the code words.
        OcclusionSceneDescription grid;
        grid.objects.push_back(UnitBox(0.0f, 0));
        grid.tiles.depth = 5;
        std::vector<uint8_t> bytes = WriteOcclusionData(grid);
        // 63 nodes of 2 bits take 126 bits, which round up to four words, so the directory starts
        // 16 bytes after the codes.
        const uint32_t directory = WordAt(bytes, kHeaderTileCodes) + 16;
        // Raises the count in the word's lowest byte by one while the codes themselves stay
        // intact, so the tree can only be refused by comparing the directory with them.
        SetWord(bytes, directory, WordAt(bytes, directory) + 1);
        EXPECT_EQ(Check(bytes), OcclusionDataCheck::kTileTreeShape);
    }
    for (const char* variant : {"v18", "v18-swapped"})
    {
        // These go through the runtime's loader instead of Check, and a non-null block means it
        // accepted them.
        LoadedBlock loaded(WriteOcclusionGameData(variant));
        EXPECT_NE(loaded.block, nullptr) << variant;
    }
}

// Validation answers with a single check, so each damage has to leave whatever is tested before
// its target consistent, or another name would come back.
TEST(OcclusionValidation, EachDamageIsNamed)
{
    const std::vector<uint8_t> rich = RichBlock();
    // The writer decides where the arrays land, so their offsets are read from the undamaged
    // block. The lambdas capture them by value.
    const uint32_t boxes = WordAt(rich, kHeaderObjectBoxes);
    const uint32_t clusterPortals = WordAt(rich, kHeaderClusterPortals);
    const uint32_t gates = WordAt(rich, kHeaderGateIndices);
    typedef std::function<void(std::vector<uint8_t>&)> Damage;
    const uint32_t total = uint32_t(rich.size());
    const struct
    {
        const char* name;
        Damage damage;
        OcclusionDataCheck check;
    } cases[] = {
        {"objects beyond the boxes", [](auto& b) { SetWord(b, kHeaderStaticObjectCount, 0x10000000); },
         OcclusionDataCheck::kObjectBoxes},
        {"boxes past the end", [=](auto& b) { SetWord(b, kHeaderObjectBoxes, total - 16); },
         OcclusionDataCheck::kObjectBoxes},
        {"boxes off the word grid", [=](auto& b) { SetWord(b, kHeaderObjectBoxes, boxes + 2); },
         OcclusionDataCheck::kObjectBoxes},
        {"distance records past the end", [=](auto& b) { SetWord(b, kHeaderObjectDistances, total - 32); },
         OcclusionDataCheck::kObjectDistances},
        {"user ids missing", [](auto& b) { SetWord(b, kHeaderObjectUserIds, 0); }, OcclusionDataCheck::kObjectUserIds},
        {"portals beyond their user ids", [](auto& b) { SetWord(b, kHeaderPortalCount, 0x1000000); },
         OcclusionDataCheck::kPortalUserIds},
        {"runs of no bits", [](auto& b) { SetWord(b, kHeaderObjectRunCount, 1); }, OcclusionDataCheck::kRunStream},
        {"a run beyond the objects",
         [=](auto& b)
         {
             // Two 5-bit width fields, both 4: an entry is a 4-bit start index followed by a 4-bit
             // run length.
             SetWord(b, kHeaderRunWidths, 4 | (4 << 5));
             // The run stream is laid over the object boxes, which saves appending an array. The
             // entry written below replaces a box's first word, and the expected result is still
             // the run check.
             SetWord(b, kHeaderObjectRuns, boxes);
             SetWord(b, kHeaderObjectRunCount, 1);
             // The run starts at the last of the two objects and is two long, so it reaches object
             // 2, which does not exist.
             SetWord(b, boxes, 0x21); // index 1, run 2
         },
         OcclusionDataCheck::kRunEntry},
        {"clusters beyond their records", [](auto& b) { SetWord(b, kHeaderClusterCount, 0x1000000); },
         OcclusionDataCheck::kClusterRecords},
        {"a cluster's portals past the end",
         [](auto& b) { SetWord(b, WordAt(b, kHeaderClusterRecords) + 4, 0x100000); },
         OcclusionDataCheck::kClusterPortals},
        {"a cluster portal into no cluster", [=](auto& b) { SetWord(b, clusterPortals, 2); },
         OcclusionDataCheck::kClusterPortals},
        {"a gated cluster portal of two triples",
         [=](auto& b) { SetWord(b, clusterPortals + 16 + 12, (WordAt(b, clusterPortals + 16 + 12) & ~0xFFFu) | 2); },
         OcclusionDataCheck::kGateGeometry},
        {"a gate naming no portal", [=](auto& b) { SetWord(b, gates, 3); }, OcclusionDataCheck::kGateList},
        {"gates past the end", [=](auto& b) { SetWord(b, kHeaderGateIndices, total - 4); },
         OcclusionDataCheck::kGateList},
        {"light bits past the end", [=](auto& b) { SetWord(b, kHeaderLightData, total - 4); },
         OcclusionDataCheck::kLightDirection},
        {"a tile tree without its arrays", [](auto& b) { SetWord(b, kHeaderTileNodeCount, 1u << 5); },
         OcclusionDataCheck::kTileTreeExtent},
        {"a node table beyond the tree", [](auto& b) { SetWord(b, kHeaderNodeTableCount, 1); },
         OcclusionDataCheck::kNodeTableExtent},
    };
    for (const auto& c : cases)
    {
        // A fresh copy per case keeps one damage from leaking into the next.
        std::vector<uint8_t> bytes = rich;
        c.damage(bytes);
        EXPECT_EQ(Check(bytes), c.check) << c.name << ": " << GetOcclusionDataCheckName(Check(bytes));
    }
}

TEST(OcclusionValidation, TileTreeAndTileDamageIsNamed)
{
    const TiledBlock base;
    typedef std::function<void(TiledBlock&)> Damage;
    const struct
    {
        const char* name;
        Damage damage;
        OcclusionDataCheck check;
    } cases[] = {
        {"a root leaf with children counted",
         [](TiledBlock& t) { SetWord(t.bytes, WordAt(t.bytes, kHeaderTileCodes), 0x3Fu); },
         OcclusionDataCheck::kTileTreeShape},
        {"more nodes than the codes hold", [](TiledBlock& t) { SetWord(t.bytes, kHeaderTileNodeCount, 5u << 5); },
         OcclusionDataCheck::kTileTreeShape},
        {"a tile past the end", [](TiledBlock& t) { SetWord(t.bytes, t.table + 8, uint32_t(t.bytes.size()) - 8); },
         OcclusionDataCheck::kTileRecord},
        {"first cells that fall", [](TiledBlock& t) { SetWord(t.bytes, t.firstCells + 4, 5); },
         OcclusionDataCheck::kFirstCells},
        {"first cells ending off the total", [](TiledBlock& t) { SetWord(t.bytes, t.firstCells + 12, 2); },
         OcclusionDataCheck::kFirstCells},
        {"a path code to another node", [](TiledBlock& t) { SetWord(t.bytes, t.paths, 2u | (1u << 2) | (1u << 4)); },
         OcclusionDataCheck::kPathCodes},
        {"a path code without its marker", [](TiledBlock& t) { SetWord(t.bytes, t.paths, 0u | (3u << 2) | (1u << 4)); },
         OcclusionDataCheck::kPathCodes},
        {"2,048 cells", [](TiledBlock& t) { SetWord(t.bytes, t.tile + kTileCells, 2048); },
         OcclusionDataCheck::kCellCount},
        {"a leaf naming no cell", [](TiledBlock& t) { SetWord(t.bytes, t.leaves, 1u); },
         OcclusionDataCheck::kLeafTable},
        {"a leaf entry of no bits", [](TiledBlock& t) { SetWord(t.bytes, t.tile + kTileCellTree, 1u << 5); },
         OcclusionDataCheck::kCellTree},
        {"a plane tree past the end",
         [](TiledBlock& t)
         {
             SetWord(t.bytes, t.leaves, 2u); // top bit: plane tree 0
             // The offset is relative to the tile, so this one resolves to exactly the end of the
             // block, where not even one plane node fits.
             SetWord(t.bytes, t.tile + kTilePlaneNodes, uint32_t(t.bytes.size()) - t.tile);
         },
         OcclusionDataCheck::kPlaneTree},
        {"a plane node pointing back at itself",
         [](TiledBlock& t)
         {
             SetWord(t.bytes, t.leaves, 2u);
             // A link of 0 names node 0, which is this node, so a walk along it would not end.
             // Appending also updates the stored total length, which keeps the node within the
             // block and leaves the link as the only fault.
             const uint32_t node = AppendWords(t.bytes, {0u, 0u, 0u, 0u});
             SetWord(t.bytes, t.tile + kTilePlaneNodes, node - t.tile);
         },
         OcclusionDataCheck::kPlaneTree},
        {"a cell's objects without runs", [](TiledBlock& t) { SetWord(t.bytes, t.cells + kCellObjectCount * 4, 1); },
         OcclusionDataCheck::kCellRange},
        {"a cell's cluster beyond the clusters", [](TiledBlock& t) { SetWord(t.bytes, t.cells + kCellCluster * 4, 2); },
         OcclusionDataCheck::kCellRange},
        {"a cell's portals past the end",
         [](TiledBlock& t) { SetWord(t.bytes, t.cells + kCellPortalCount * 4, 0x1000000); },
         OcclusionDataCheck::kTilePortal},
    };
    for (const auto& c : cases)
    {
        TiledBlock tiled = base;
        c.damage(tiled);
        EXPECT_EQ(Check(tiled.bytes), c.check) << c.name << ": " << GetOcclusionDataCheckName(Check(tiled.bytes));
    }
}
