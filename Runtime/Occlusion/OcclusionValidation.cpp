/*
 * Checks an occlusion data block part by part and reports the first part whose offsets, sizes or
 * indices do not fit. Validator bounds a part against the block's total length before reading from
 * it, and later checks lean on earlier ones: the tile tree check supplies the node count and tile
 * table, and the run check builds the sums that the cells' ranges are tested against. Portals only
 * raise the needed extent of the gate list and gate geometry, so those two are tested last.
 * RunSums answers range questions about a run stream without rereading it from its start.
 */
#include "Runtime/Occlusion/OcclusionValidation.h"

#include <algorithm>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Occlusion/OcclusionDataLayout.h"

using namespace occlusion;

namespace
{
// The sums of the run lengths of a run stream, kept every `step` entries,
// so that "the runs from entry e on produce n indices" costs at most `step`
// reads. The step keeps the sums within the block's size: 1 for any stream
// of a real block, more only for streams of entries a few bits wide.
class RunSums
{
public:
    RunSums() : m_Checkpoints(kMemTempAlloc) {}

    // Needs a stream whose extent has already been checked, since Holds reads entries from it
    // again. While no Reset has run the entry count is 0, so Holds refuses every count but 0 and
    // never touches the empty checkpoint array.
    void Reset(const uint8_t* stream, uint64_t entries, uint32_t indexWidth, uint32_t runWidth, uint64_t blockBytes)
    {
        m_Stream = stream;
        m_Entries = entries;
        m_IndexWidth = indexWidth;
        m_RunWidth = runWidth;
        const uint64_t room = blockBytes / 8 + 1;
        // With 800 block bytes the room is 101, so 250 entries get a step of (250 + 100) / 101 = 3
        // and 250 / 3 + 1 = 84 checkpoints.
        m_Step = entries <= room ? 1 : (entries + room - 1) / room;
        m_Checkpoints.resize_uninitialized(size_t(entries / m_Step + 1));
        m_Total = 0;
    }
    // Called for every entry in order.
    void Add(uint64_t entry, uint32_t run)
    {
        // The total is stored before this entry's own run is added, so checkpoint k is the sum of
        // the runs below entry k * step. The array starts uninitialized; a skipped or reordered
        // entry would leave a checkpoint unset or wrong.
        if (m_Step == 1 || entry % m_Step == 0)
            m_Checkpoints[size_t(entry / m_Step)] = m_Total;
        m_Total += run;
    }
    // Whether the entries from `first` to the stream's end hold `count`
    // indices.
    bool Holds(uint64_t first, uint64_t count) const
    {
        if (count == 0)
            return true;
        if (first >= m_Entries)
            return false;
        // Starts from the checkpoint at or before `first` and adds the few runs between. With runs
        // 3, 2, 4 and a step of 2 the checkpoints are 0 and 5; for entry 1 `before` becomes 0 + 3
        // = 3, leaving 9 - 3 = 6 indices, so a count of 6 passes and 7 fails.
        uint64_t before = m_Checkpoints[size_t(first / m_Step)];
        for (uint64_t e = first / m_Step * m_Step; e < first; ++e)
            before += ReadPackedRun(m_Stream, e, m_IndexWidth, m_RunWidth).run;
        return m_Total - before >= count;
    }

private:
    const uint8_t* m_Stream = nullptr;
    uint64_t m_Entries = 0;
    uint64_t m_Step = 1;
    uint32_t m_IndexWidth = 0;
    uint32_t m_RunWidth = 0;
    uint64_t m_Total = 0;
    dynamic_array<uint64_t> m_Checkpoints;
};

// Works for one block and one Run: the sums, gate extents and visited bits build up over the
// checks and are not reset. The block is only read and must outlive the object, as the pointers
// into it are kept.
class Validator
{
public:
    explicit Validator(const OcclusionDataHeader* block)
        : m_Base(BlockBytes(block)), m_Total(HeaderWord(block, kHeaderTotalLength)), m_Block(block),
          m_Visited(kMemTempAlloc), m_PlaneStack(kMemTempAlloc), m_PlaneTouched(kMemTempAlloc),
          m_PathCodes(kMemTempAlloc)
    {
    }

    OcclusionDataCheck Run();

private:
    uint32_t Word(uint64_t offset) const { return LoadWord(m_Base + offset); }
    uint32_t Header(uint32_t field) const { return HeaderWord(m_Block, field); }
    // `bytes` bytes at `offset`, 4-byte aligned, inside the block.
    bool Inside(uint64_t offset, uint64_t bytes) const
    {
        // The second test comes before the subtraction so that m_Total - offset cannot wrap.
        // Comparing against the remaining bytes also avoids the sum offset + bytes, which could
        // overflow.
        return offset % 4 == 0 && offset <= m_Total && bytes <= m_Total - offset;
    }
    // `count` records of `stride` bytes at a header offset; an absent part
    // (offset 0) passes unless it must be there.
    bool HeaderArray(uint32_t field, uint64_t count, uint64_t stride, bool required) const
    {
        // A part of no records passes whatever its offset holds, so callers need no test of their
        // own for empty parts.
        if (count == 0)
            return true;
        const uint32_t offset = Header(field);
        if (offset == 0)
            return !required;
        return Inside(offset, count * stride);
    }
    // A tile record's offset field: relative to the record (32-bit wrap, so
    // parts may lie before it).
    static uint32_t Relative(uint32_t record, uint32_t offset) { return record + offset; }

    struct TreeShape
    {
        bool ok;
        uint32_t inner;
    };
    // Checks a tree's codes and the count directory stored right after them, and returns the
    // number of inner nodes, from which a caller gets the leaf count as nodes minus inner.
    TreeShape CheckTree(uint32_t codes, uint32_t nodeCount) const;
    OcclusionDataCheck CheckTileTree();
    OcclusionDataCheck CheckPathCodes();
    OcclusionDataCheck CheckRuns();
    OcclusionDataCheck CheckClusters();
    OcclusionDataCheck CheckLightDirection() const;
    OcclusionDataCheck CheckTile(uint32_t tile);
    OcclusionDataCheck CheckPlaneTrees(uint32_t tile, uint32_t root, uint32_t cellCount);
    OcclusionDataCheck CheckPortal(uint64_t at, bool clusterPortal);
    OcclusionDataCheck CheckGates() const;

    const uint8_t* m_Base;
    uint64_t m_Total;
    const OcclusionDataHeader* m_Block;
    uint32_t m_NodeCount = 0;
    uint32_t m_TileTable = 0;
    uint32_t m_ObjectCount = 0;
    uint32_t m_ClusterCount = 0;
    uint32_t m_PortalCount = 0;
    uint64_t m_ObjectRunCount = 0;
    uint64_t m_ClusterRunCount = 0;
    RunSums m_ObjectRuns;
    RunSums m_ClusterRuns;
    uint64_t m_GateEntries = 0;
    uint64_t m_GateTriples = 0;
    // One bit per word of the block: the tile records already checked.
    dynamic_array<uint32_t> m_Visited;
    // Plane-tree nodes of the tile being checked: seen bits and the walk.
    uint32_t m_PlaneSeen[65536 / 32] = {};
    dynamic_array<uint32_t> m_PlaneStack;
    dynamic_array<uint32_t> m_PlaneTouched;
    // The path code each node of the node table must have.
    dynamic_array<uint64_t> m_PathCodes;
};

Validator::TreeShape Validator::CheckTree(uint32_t codes, uint32_t nodeCount) const
{
    const TreeDirectorySize size = GetTreeDirectorySize(nodeCount);
    const uint64_t codeWords = TreeCodeWords(nodeCount);
    if (!Inside(codes, (codeWords + size.Words()) * 4))
        return {false, 0};
    const uint8_t* stream = m_Base + codes;
    // Level by level: each level's inner nodes have their children, in
    // order, as the next level; within 40 levels the levels use up every node.
    uint64_t first = 0, width = 1, inner = 0;
    for (uint32_t depth = 0; width != 0; ++depth)
    {
        // Tested before the level's codes are counted, so CountInnerNodes never runs past the node
        // count. For 5 nodes with an inner root, one inner node on the second level and two leaves
        // below it, the widths are 1, 2, 2, 0 and `first` ends at 5.
        if (depth >= kMaxTreeDepth || first + width > nodeCount)
            return {false, 0};
        const uint64_t levelInner = CountInnerNodes(stream, first, first + width);
        first += width;
        width = 2 * levelInner;
        inner += levelInner;
    }
    if (first != nodeCount)
        return {false, 0};
    // The directory must count what the codes hold: at every boundary of 16
    // nodes the counts before it.
    const uint8_t* level1 = stream + codeWords * 4;
    const uint8_t* level2 = level1 + size.level1Words * 4;
    const uint8_t* level3 = level2 + size.level2Words * 4;
    uint64_t before = 0, atBlock = 0, atGroup = 0;
    for (uint64_t group = 1; group <= nodeCount / 16; ++group)
    {
        // One word holds the codes of 16 nodes, so the inner nodes are 16 less the leaves. Only
        // full groups are visited; a last partial group has no boundary after it and so no
        // directory entry.
        before += 16 - CountBits(LeafBits(LoadWord(stream + (group - 1) * 4)));
        const uint64_t n = group * 16;
        uint64_t stored, expected;
        // Each boundary is stored once, at the coarsest level it falls on: 32-bit counts from the
        // tree's start every 65536 nodes, 16-bit counts from the last such boundary every 256, and
        // 8-bit counts from the last 256 boundary every 16.
        if (n % 65536 == 0)
        {
            stored = LoadWord(level1 + (n / 65536 - 1) * 4);
            expected = before;
            atBlock = atGroup = before;
        }
        else if (n % 256 == 0)
        {
            const uint64_t entry = n / 256 - n / 65536 - 1;
            stored = (LoadWord(level2 + (entry / 2) * 4) >> (16 * (entry & 1))) & 0xFFFF;
            expected = before - atBlock;
            atGroup = before;
        }
        else
        {
            // Boundaries that belong to a coarser level are skipped in the numbering. For n = 272
            // the entry is 17 - 1 - 1 = 15, the one after entry 14 for n = 240, because 256 itself
            // sits in level 2.
            const uint64_t entry = n / 16 - n / 256 - 1;
            stored = (LoadWord(level3 + (entry / 4) * 4) >> (8 * (entry & 3))) & 0xFF;
            expected = before - atGroup;
        }
        if (stored != expected)
            return {false, 0};
    }
    return {true, uint32_t(inner)};
}

// Must pass before the other checks that use nodes: it sets the node count and the table offset,
// and it makes sure that every non-zero tile offset has a whole record inside the block, so that
// portals can look into other tiles' records.
OcclusionDataCheck Validator::CheckTileTree()
{
    m_NodeCount = Header(kHeaderTileNodeCount) >> 5;
    if (m_NodeCount == 0)
        return OcclusionDataCheck::kValid;
    if (!HeaderArray(kHeaderTileSplits, m_NodeCount, 4, true) ||
        !HeaderArray(kHeaderLodDistances, m_NodeCount, 4, true))
        return OcclusionDataCheck::kTileTreeExtent;
    // Offset 0 is refused here because CheckTree tests only extent and alignment and would read
    // the header as codes.
    if (Header(kHeaderTileCodes) == 0 || !CheckTree(Header(kHeaderTileCodes), m_NodeCount).ok)
        return OcclusionDataCheck::kTileTreeShape;
    if (!HeaderArray(kHeaderTileTable, m_NodeCount, 4, true))
        return OcclusionDataCheck::kTileTableExtent;
    m_TileTable = Header(kHeaderTileTable);
    for (uint32_t node = 0; node < m_NodeCount; ++node)
    {
        const uint32_t tile = Word(m_TileTable + uint64_t(node) * 4);
        if (tile != 0 && !Inside(tile, kTileRecordSize))
            return OcclusionDataCheck::kTileRecord;
    }
    return OcclusionDataCheck::kValid;
}

OcclusionDataCheck Validator::CheckPathCodes()
{
    const uint32_t nodes = Header(kHeaderNodeTableCount);
    if (nodes == 0)
        return OcclusionDataCheck::kValid;
    // The node table may cover just the first nodes of the tree. Its first-cell array has one
    // entry more than that, the end of the last node's cells.
    if (nodes > m_NodeCount || !HeaderArray(kHeaderFirstCells, uint64_t(nodes) + 1, 4, true))
        return OcclusionDataCheck::kNodeTableExtent;
    const uint32_t width = Header(kHeaderPathCodeWidth);
    if (width == 0 || width > 64 || !HeaderArray(kHeaderPathCodes, WordsForBits(uint64_t(nodes) * width), 4, true))
        return OcclusionDataCheck::kNodeTableExtent;

    // The first-cell table climbs by each node's tile's cells to the total.
    const uint32_t firstCells = Header(kHeaderFirstCells);
    // Entries may not fall from node to node, and the last must equal the first plus the cell
    // counts of the nodes' tiles. A node without a tile adds 0: starting at 0 with 3 cells, no
    // tile and 2 cells, the last entry must be 5.
    uint64_t cells = Word(firstCells);
    for (uint32_t node = 0; node < nodes; ++node)
    {
        const uint32_t here = Word(firstCells + uint64_t(node) * 4);
        const uint32_t next = Word(firstCells + uint64_t(node + 1) * 4);
        if (next < here)
            return OcclusionDataCheck::kFirstCells;
        const uint32_t tile = Word(m_TileTable + uint64_t(node) * 4);
        cells += tile != 0 ? Word(uint64_t(tile) + kTileCells) & 0xFFFF : 0;
    }
    if (Word(firstCells + uint64_t(nodes) * 4) != cells)
        return OcclusionDataCheck::kFirstCells;

    // Each node's code leads from the root to that node: past the first set
    // bit, 1 takes the low child and 0 the high one. In level order the
    // codes follow from the parents': a child's is its parent's moved down
    // one bit, its own step on top.
    const uint8_t* codes = m_Base + Header(kHeaderTileCodes);
    const uint8_t* paths = m_Base + Header(kHeaderPathCodes);
    auto code = [&](uint32_t node)
    {
        const uint64_t at = uint64_t(node) * width;
        const uint32_t low = width < 32 ? width : 31;
        uint64_t value = ReadPackedBits(paths, at, low);
        if (width > low)
            value |= uint64_t(ReadPackedBits(paths, at + low, width - low)) << low;
        return value;
    };
    m_PathCodes.resize_uninitialized(nodes);
    // The root's code is the marker bit alone, at the top. With a width of 4 it is 1000 in binary,
    // its low child's is 1100 and its high child's 0100.
    m_PathCodes[0] = uint64_t(1) << (width - 1);
    uint64_t rank = 0;
    for (uint32_t node = 0; node < nodes; ++node)
    {
        // The expected code is already there although the array was not initialized: every node
        // but the root is the child of an earlier inner node, and the loop has passed that node.
        // This relies on the tree shape having been checked.
        if (code(node) != m_PathCodes[node])
            return OcclusionDataCheck::kPathCodes;
        if (TreeCode(codes, node) == kTreeLeafCode)
            continue;
        // Counts the inner nodes up to and including this one, which places its children at 2 *
        // rank - 1 and 2 * rank. If the root is inner and node 1 a leaf, an inner node 2 has rank
        // 2 and children 3 and 4.
        ++rank;
        // The low child's code keeps its marker only while the path fits.
        if ((m_PathCodes[node] & 1) != 0 && 2 * rank - 1 < nodes)
            return OcclusionDataCheck::kPathCodes;
        for (uint64_t child : {2 * rank - 1, 2 * rank})
            if (child < nodes)
                m_PathCodes[size_t(child)] =
                    (m_PathCodes[node] >> 1) | (uint64_t(child == 2 * rank - 1 ? 1 : 0) << (width - 1));
    }
    return OcclusionDataCheck::kValid;
}

OcclusionDataCheck Validator::CheckRuns()
{
    // Four widths of 5 bits each share this word: index and run width for the objects, then the
    // same pair for the clusters.
    const uint32_t widths = Header(kHeaderRunWidths);
    const struct
    {
        uint32_t streamField, countField;
        uint32_t indexWidth, runWidth;
        uint64_t limit;
        RunSums* sums;
        uint64_t* count;
    } streams[] = {
        {kHeaderObjectRuns, kHeaderObjectRunCount, widths & 31, (widths >> 5) & 31, m_ObjectCount, &m_ObjectRuns,
         &m_ObjectRunCount},
        {kHeaderClusterRuns, kHeaderClusterRunCount, (widths >> 10) & 31, (widths >> 15) & 31, m_ClusterCount,
         &m_ClusterRuns, &m_ClusterRunCount},
    };
    for (const auto& s : streams)
    {
        const uint64_t entries = Header(s.countField);
        const uint32_t entryBits = s.indexWidth + s.runWidth;
        *s.count = entries;
        if (entries == 0)
            continue;
        // Entries of no bits would be entries of nothing.
        if (entryBits == 0 || !HeaderArray(s.streamField, WordsForBits(entries * entryBits), 4, true))
            return OcclusionDataCheck::kRunStream;
        const uint8_t* stream = m_Base + Header(s.streamField);
        s.sums->Reset(stream, entries, s.indexWidth, s.runWidth, m_Total);
        for (uint64_t e = 0; e < entries; ++e)
        {
            const PackedRun run = ReadPackedRun(stream, e, s.indexWidth, s.runWidth);
            // The sum is taken in 64 bits so that it cannot wrap. With a limit of 10, index 8 with
            // a run of 2 passes, as it ends at index 9, and a run of 3 fails.
            if (uint64_t(run.index) + run.run > s.limit)
                return OcclusionDataCheck::kRunEntry;
            s.sums->Add(e, run.run);
        }
    }
    return OcclusionDataCheck::kValid;
}

// Checks one portal record that the caller has already bounded. The target of a portal marked as
// leading outside is not looked at, while its gates are examined like those of the others.
OcclusionDataCheck Validator::CheckPortal(uint64_t at, bool clusterPortal)
{
    const uint32_t w0 = Word(at);
    const uint32_t target = w0 & kPortalTargetMask;
    if ((w0 & kPortalOutside) == 0)
    {
        if (clusterPortal && target >= m_ClusterCount)
            return OcclusionDataCheck::kClusterPortals;
        if (!clusterPortal)
        {
            // A tile portal leads into a cell of a tile of the tree.
            if (target >= m_NodeCount)
                return OcclusionDataCheck::kTilePortal;
            // The portal names a tree node, not a tile offset, so the tile is found through the
            // table. The upper half of the second word is the cell, which must lie below that
            // tile's cell count.
            const uint32_t tile = Word(m_TileTable + uint64_t(target) * 4);
            if (tile == 0 || (Word(at + 4) >> 16) >= (Word(uint64_t(tile) + kTileCells) & 0xFFFF))
                return OcclusionDataCheck::kTilePortal;
        }
    }
    if ((w0 & kPortalGated) != 0)
    {
        const uint32_t gates = Word(at + 8);
        const uint32_t geometry = Word(at + 12);
        // Only the end of the list is kept, first plus count, as its largest value over all
        // portals. A list starting at 40 with 3 gates raises the extent to 43; CheckGates then
        // tests that many entries once.
        m_GateEntries = std::max<uint64_t>(m_GateEntries,
                                           uint64_t(gates >> kPortalListFirstShift) + (gates & kPortalListCountMask));
        const uint32_t triples = geometry & kPortalListCountMask;
        // A cluster portal needs at least three triples, whereas a tile portal must have exactly
        // two.
        if (clusterPortal ? triples < 3 : triples != 2)
            return OcclusionDataCheck::kGateGeometry;
        m_GateTriples = std::max<uint64_t>(m_GateTriples, uint64_t(geometry >> kPortalListFirstShift) + triples);
    }
    return OcclusionDataCheck::kValid;
}

OcclusionDataCheck Validator::CheckClusters()
{
    if (m_ClusterCount == 0)
        return OcclusionDataCheck::kValid;
    if (!HeaderArray(kHeaderClusterRecords, m_ClusterCount, kClusterRecordSize, true))
        return OcclusionDataCheck::kClusterRecords;
    const uint32_t records = Header(kHeaderClusterRecords);
    uint64_t portals = 0;
    for (uint32_t c = 0; c < m_ClusterCount; ++c)
    {
        const uint64_t at = records + uint64_t(c) * kClusterRecordSize;
        const uint32_t count = Word(at + 4);
        // The portal array's length is derived from the records, as the largest end of a cluster's
        // range. A cluster without portals is skipped, so its first index may hold any value.
        if (count != 0)
            portals = std::max<uint64_t>(portals, uint64_t(Word(at)) + count);
    }
    if (!HeaderArray(kHeaderClusterPortals, portals, kPortalRecordSize, true))
        return OcclusionDataCheck::kClusterPortals;
    // Runs over the whole array up to that end, so a record lying between two clusters' ranges
    // must pass too.
    for (uint64_t p = 0; p < portals; ++p)
        if (OcclusionDataCheck check = CheckPortal(Header(kHeaderClusterPortals) + p * kPortalRecordSize, true);
            check != OcclusionDataCheck::kValid)
            return check;
    return OcclusionDataCheck::kValid;
}

OcclusionDataCheck Validator::CheckLightDirection() const
{
    const uint32_t flags = Header(kHeaderFlags);
    if (m_ObjectCount == 0)
        return OcclusionDataCheck::kValid;
    // The bit form is tested first, and when its flag is set the code form is not examined. It
    // takes one bit per light cell and object. With neither flag there is nothing to check.
    if ((flags & kFlagLightBits) != 0)
        return HeaderArray(kHeaderLightData, WordsForBits(uint64_t(kLightCellCount) * m_ObjectCount), 4, true)
                   ? OcclusionDataCheck::kValid
                   : OcclusionDataCheck::kLightDirection;
    if ((flags & kFlagLightCodes) == 0)
        return OcclusionDataCheck::kValid;
    if (!HeaderArray(kHeaderLightRecords, m_ObjectCount, kLightRecordSize, true) || Header(kHeaderLightData) == 0 ||
        Header(kHeaderLightTable) == 0)
        return OcclusionDataCheck::kLightDirection;
    const uint64_t codesPerCell = Header(kHeaderCodesPerCell);
    const uint32_t codes = Header(kHeaderLightData);
    const uint32_t table = Header(kHeaderLightTable);
    if (table % 2 != 0 || codes % 4 != 0)
        return OcclusionDataCheck::kLightDirection;
    for (uint32_t object = 0; object < m_ObjectCount; ++object)
        for (uint32_t face = 0; face < 6; ++face)
        {
            // Each object has one pair of words per face: the index of its first code and the
            // start of its values in the table.
            const uint64_t pair = Header(kHeaderLightRecords) + uint64_t(object) * kLightRecordSize + face * 8;
            // The last cell's code, and the last value a code may select.
            const uint64_t lastCode = (kLightFaceCells - 1) * codesPerCell + Word(pair);
            // A 4-bit code selects one of 16 two-byte values, so a face needs 16 values from its
            // start even if its codes use fewer. A start of 100 needs (100 + 16) * 2 = 232 bytes
            // of the table.
            const uint64_t tableEnd = (uint64_t(Word(pair + 4)) + 16) * 2;
            if (!Inside(codes, WordsForBits((lastCode + 1) * 4) * 4) || table > m_Total || tableEnd > m_Total - table)
                return OcclusionDataCheck::kLightDirection;
        }
    return OcclusionDataCheck::kValid;
}

// Walks one plane tree of a tile with an explicit stack. The seen bits are shared by all the trees
// of the tile, so a subtree reached from several roots is walked only once; CheckTile clears them
// afterwards.
OcclusionDataCheck Validator::CheckPlaneTrees(uint32_t tile, uint32_t root, uint32_t cellCount)
{
    const uint32_t nodes = Relative(tile, Word(uint64_t(tile) + kTilePlaneNodes));
    const uint32_t planes = Relative(tile, Word(uint64_t(tile) + kTilePlanes));
    m_PlaneStack.clear();
    // The root gets no seen bit: it comes from a leaf entry and can be larger than the 16-bit
    // child indices that the bit array is sized for.
    m_PlaneStack.push_back(root);
    while (!m_PlaneStack.empty())
    {
        const uint32_t index = m_PlaneStack.back();
        m_PlaneStack.pop_back();
        const uint64_t at = uint64_t(nodes) + uint64_t(index) * kPlaneNodeSize;
        if (!Inside(at, kPlaneNodeSize))
            return OcclusionDataCheck::kPlaneTree;
        const uint32_t w0 = Word(at), w1 = Word(at + 4);
        if (!Inside(uint64_t(planes) + uint64_t(w0 & kPlaneIndexMask) * kPlaneSize, kPlaneSize))
            return OcclusionDataCheck::kPlaneTree;
        // The upper half of the word belongs to the positive side and the lower half to the
        // negative side, in the same order as the leaf flags below. A leaf's half holds a cell
        // index or the no-cell value, an inner one's holds a node index.
        const uint32_t children[2] = {w1 >> 16, w1 & 0xFFFF};
        const bool leaf[2] = {(w0 & kPlanePositiveLeaf) != 0, (w0 & kPlaneNegativeLeaf) != 0};
        for (int32_t side = 0; side < 2; ++side)
        {
            const uint32_t child = children[side];
            if (leaf[side])
            {
                if (child != kPlaneNoCell && child >= cellCount)
                    return OcclusionDataCheck::kPlaneTree;
                continue;
            }
            // Inner children come after their parent: no walk loops.
            if (child <= index)
                return OcclusionDataCheck::kPlaneTree;
            uint32_t& seen = m_PlaneSeen[child >> 5];
            if ((seen & (1u << (child & 31))) == 0)
            {
                seen |= 1u << (child & 31);
                m_PlaneStack.push_back(child);
                m_PlaneTouched.push_back(child);
            }
        }
    }
    return OcclusionDataCheck::kValid;
}

// Checks everything a tile record points to. It needs the run sums from CheckRuns and raises the
// gate extents through CheckPortal, so it belongs between CheckRuns and CheckGates.
OcclusionDataCheck Validator::CheckTile(uint32_t tile)
{
    const uint32_t cellWord = Word(uint64_t(tile) + kTileCells);
    const uint32_t cellCount = cellWord & 0xFFFF;
    const uint32_t cells = Relative(tile, Word(uint64_t(tile) + kTileCellRecords));
    // The cell count comes first because the leaves, the plane trees and the portals of other
    // tiles are all compared with it.
    if (cellCount > kMaxCellsPerTile || (cellCount != 0 && !Inside(cells, uint64_t(cellCount) * kCellRecordSize)))
        return OcclusionDataCheck::kCellCount;

    // The cell tree and its leaves.
    const uint32_t tree = Word(uint64_t(tile) + kTileCellTree);
    const uint32_t treeNodes = tree >> 5;
    const uint32_t leafWidth = tree & 31;
    const uint32_t splitCount = Word(uint64_t(tile) + kTileSplitCount);
    if (splitCount != 0 && !Inside(Relative(tile, Word(uint64_t(tile) + kTileSplits)), uint64_t(splitCount) * 4))
        return OcclusionDataCheck::kCellTree;
    if (treeNodes != 0)
    {
        const TreeShape shape = CheckTree(Relative(tile, Word(uint64_t(tile) + kTileCellCodes)), treeNodes);
        if (!shape.ok || leafWidth == 0)
            return OcclusionDataCheck::kCellTree;
        const uint64_t leaves = treeNodes - shape.inner;
        const uint32_t table = Relative(tile, Word(uint64_t(tile) + kTileLeafTable));
        if (!Inside(table, WordsForBits(leaves * leafWidth) * 4))
            return OcclusionDataCheck::kLeafTable;
        // The top bit tells a plane tree from a cell, and all ones means no cell. With a width of
        // 4, entries 0 to 7 are cells, 8 to 14 are plane trees with roots 0 to 6, and 15 is none.
        // `none` has the top bit set as well, so it must be tested first.
        const uint32_t top = 1u << (leafWidth - 1);
        const uint32_t none = (1u << leafWidth) - 1;
        for (uint64_t leaf = 0; leaf < leaves; ++leaf)
        {
            const uint32_t entry = ReadPackedBits(m_Base + table, leaf * leafWidth, leafWidth);
            if (entry == none)
                continue;
            if ((entry & top) == 0)
            {
                if (entry >= cellCount)
                    return OcclusionDataCheck::kLeafTable;
                continue;
            }
            if (OcclusionDataCheck check = CheckPlaneTrees(tile, entry & (top - 1), cellCount);
                check != OcclusionDataCheck::kValid)
                return check;
        }
        // Every bit set has its child in this list, so clearing whole words through it empties the
        // array at the cost of the nodes seen rather than of all 65536. Skipping it would make the
        // next tile pass over nodes it never checked.
        for (uint32_t child : m_PlaneTouched)
            m_PlaneSeen[child >> 5] = 0;
        m_PlaneTouched.clear();
    }

    // The cells' portal, object and cluster ranges.
    uint64_t portals = 0;
    for (uint32_t c = 0; c < cellCount; ++c)
    {
        const uint64_t at = cells + uint64_t(c) * kCellRecordSize;
        const uint32_t portalCount = Word(at + kCellPortalCount * 4);
        if (portalCount != 0)
            portals = std::max<uint64_t>(portals, uint64_t(Word(at + kCellFirstPortal * 4)) + portalCount);
        if (!m_ObjectRuns.Holds(Word(at + kCellFirstObjectRun * 4), Word(at + kCellObjectCount * 4)) &&
            Word(at + kCellObjectCount * 4) != 0)
            return OcclusionDataCheck::kCellRange;
        const uint32_t cluster = Word(at + kCellCluster * 4);
        const uint32_t clusterCount = Word(at + kCellClusterCount * 4);
        // The cluster word has two meanings. With a count of 0 it is a single cluster index, or
        // all ones for none; otherwise it is the first entry in the cluster run stream, from which
        // that many indices must be available.
        if (clusterCount == 0 ? cluster != 0xFFFFFFFFu && cluster >= m_ClusterCount
                              : !m_ClusterRuns.Holds(cluster, clusterCount))
            return OcclusionDataCheck::kCellRange;
    }
    // The record offset is tested only when some cell has portals, so a tile without any may hold
    // any value there.
    const uint32_t portalRecords = Relative(tile, Word(uint64_t(tile) + kTilePortals));
    if (portals != 0 && !Inside(portalRecords, portals * kPortalRecordSize))
        return OcclusionDataCheck::kTilePortal;
    for (uint64_t p = 0; p < portals; ++p)
        if (OcclusionDataCheck check = CheckPortal(portalRecords + p * kPortalRecordSize, false);
            check != OcclusionDataCheck::kValid)
            return check;
    return OcclusionDataCheck::kValid;
}

// Must run after every portal has been visited, since the two extents are the largest ends that
// the portals asked for. If no portal is gated both are 0 and the arrays may be absent.
OcclusionDataCheck Validator::CheckGates() const
{
    if (m_GateEntries != 0)
    {
        if (!HeaderArray(kHeaderGateIndices, m_GateEntries, 4, true))
            return OcclusionDataCheck::kGateList;
        // Each gate names a portal-state bit (below 0: always open).
        for (uint64_t g = 0; g < m_GateEntries; ++g)
        {
            const int32_t gate = int32_t(Word(Header(kHeaderGateIndices) + g * 4));
            if (gate >= 0 && uint32_t(gate) >= m_PortalCount)
                return OcclusionDataCheck::kGateList;
        }
    }
    if (!HeaderArray(kHeaderGateGeometry, m_GateTriples, kGateTripleSize, true))
        return OcclusionDataCheck::kGateGeometry;
    return OcclusionDataCheck::kValid;
}

OcclusionDataCheck Validator::Run()
{
    // Comes before the other header fields are read, as they lie within this size.
    if (m_Total < kHeaderSize)
        return OcclusionDataCheck::kHeaderSize;
    m_ObjectCount = Header(kHeaderStaticObjectCount);
    m_ClusterCount = Header(kHeaderClusterCount);
    m_PortalCount = Header(kHeaderPortalCount);
    if (OcclusionDataCheck check = CheckTileTree(); check != OcclusionDataCheck::kValid)
        return check;
    if (!HeaderArray(kHeaderObjectBoxes, m_ObjectCount, kObjectBoxSize, true))
        return OcclusionDataCheck::kObjectBoxes;
    if (!HeaderArray(kHeaderObjectDistances, m_ObjectCount, kObjectDistanceSize, false))
        return OcclusionDataCheck::kObjectDistances;
    // The user ids are required only while the header does not declare them absent; the distances
    // above may be missing altogether.
    if (Header(kHeaderNoUserIds) == 0 && !HeaderArray(kHeaderObjectUserIds, m_ObjectCount, 4, true))
        return OcclusionDataCheck::kObjectUserIds;
    if (!HeaderArray(kHeaderPortalUserIds, m_PortalCount, 4, true))
        return OcclusionDataCheck::kPortalUserIds;
    if (OcclusionDataCheck check = CheckRuns(); check != OcclusionDataCheck::kValid)
        return check;
    if (OcclusionDataCheck check = CheckClusters(); check != OcclusionDataCheck::kValid)
        return check;
    if (OcclusionDataCheck check = CheckLightDirection(); check != OcclusionDataCheck::kValid)
        return check;
    // Each tile record once, however many nodes share it.
    m_Visited.resize_initialized(size_t(m_Total / 4 / 32 + 1), 0u);
    for (uint32_t node = 0; node < m_NodeCount; ++node)
    {
        const uint32_t tile = Word(m_TileTable + uint64_t(node) * 4);
        uint32_t& seen = m_Visited[tile / 4 / 32];
        const uint32_t bit = 1u << ((tile / 4) & 31);
        if (tile == 0 || (seen & bit) != 0)
            continue;
        seen |= bit;
        if (OcclusionDataCheck check = CheckTile(tile); check != OcclusionDataCheck::kValid)
            return check;
    }
    if (OcclusionDataCheck check = CheckPathCodes(); check != OcclusionDataCheck::kValid)
        return check;
    return CheckGates();
}
} // namespace

// The memory behind the pointer must cover the total length stated in the header, because every
// bound is derived from that length. A null block is reported as a header size failure. The first
// failure ends the run, so later parts may still be bad.
OcclusionDataCheck ValidateOcclusionData(const OcclusionDataHeader* block)
{
    if (block == nullptr)
        return OcclusionDataCheck::kHeaderSize;
    return Validator(block).Run();
}

// Returns string literals, which the caller must not free. A new enumerator needs its own case
// here; without one it falls through to "unknown".
const char* GetOcclusionDataCheckName(OcclusionDataCheck check)
{
    switch (check)
    {
    case OcclusionDataCheck::kValid:
        return "valid";
    case OcclusionDataCheck::kHeaderSize:
        return "header size";
    case OcclusionDataCheck::kTileTreeExtent:
        return "tile tree extent";
    case OcclusionDataCheck::kTileTreeShape:
        return "tile tree shape";
    case OcclusionDataCheck::kTileTableExtent:
        return "tile table extent";
    case OcclusionDataCheck::kTileRecord:
        return "tile record";
    case OcclusionDataCheck::kNodeTableExtent:
        return "node table extent";
    case OcclusionDataCheck::kFirstCells:
        return "first cells";
    case OcclusionDataCheck::kPathCodes:
        return "path codes";
    case OcclusionDataCheck::kObjectBoxes:
        return "object boxes";
    case OcclusionDataCheck::kObjectDistances:
        return "object distances";
    case OcclusionDataCheck::kObjectUserIds:
        return "object user ids";
    case OcclusionDataCheck::kPortalUserIds:
        return "portal user ids";
    case OcclusionDataCheck::kRunStream:
        return "run stream";
    case OcclusionDataCheck::kRunEntry:
        return "run entry";
    case OcclusionDataCheck::kClusterRecords:
        return "cluster records";
    case OcclusionDataCheck::kClusterPortals:
        return "cluster portals";
    case OcclusionDataCheck::kLightDirection:
        return "light direction";
    case OcclusionDataCheck::kCellTree:
        return "cell tree";
    case OcclusionDataCheck::kLeafTable:
        return "leaf table";
    case OcclusionDataCheck::kPlaneTree:
        return "plane tree";
    case OcclusionDataCheck::kCellCount:
        return "cell count";
    case OcclusionDataCheck::kCellRange:
        return "cell range";
    case OcclusionDataCheck::kTilePortal:
        return "tile portal";
    case OcclusionDataCheck::kGateList:
        return "gate list";
    case OcclusionDataCheck::kGateGeometry:
        return "gate geometry";
    }
    return "unknown";
}
