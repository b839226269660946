#pragma once

// The layout of a baked occlusion data block, in one place: the named byte
// offsets of the header and of the tile, cell, portal, cluster and
// plane-tree records, the record sizes, the 16-bit dequantisation, and the
// one reader of packed bit entries that every later reader uses.
//
// A block is one contiguous image of 32-bit words in this machine's byte
// order once loaded (floats are IEEE float32). Header offsets count from
// the block start; an offset inside a tile record counts from that record;
// an offset of 0 means the part is absent. Counts and indices are unsigned
// unless a field says otherwise. Smaller fields (16-bit halves, 2- and 4-bit
// codes, bit streams) live inside 32-bit words, so that the whole block can
// be byte-swapped word by word.
//
// Threading: pure functions over read-only bytes.

#include <cstdint>
#include <cstring>

// The data block: its first word, the magic and version; every other field
// is read through the offsets below.
struct OcclusionDataHeader
{
    uint32_t magicAndVersion;
};

namespace occlusion
{
inline constexpr uint32_t kMagic = 0xD600;
inline constexpr uint32_t kVersion = 18;
inline constexpr uint32_t kDeadBlock = 0xBAADC0DE;

// Header fields (byte offsets from the block start).
inline constexpr uint32_t kHeaderMagicVersion = 0x00;
inline constexpr uint32_t kHeaderReserved = 0x04;
inline constexpr uint32_t kHeaderTotalLength = 0x08;
inline constexpr uint32_t kHeaderBaseSizeThreshold = 0x0C;
// Bit 0: light-direction data in code form; bit 1: in bit form.
inline constexpr uint32_t kHeaderFlags = 0x10;
inline constexpr uint32_t kHeaderBoundsMin = 0x14;
inline constexpr uint32_t kHeaderBoundsMax = 0x20;
// Node count << 5.
inline constexpr uint32_t kHeaderTileNodeCount = 0x2C;
inline constexpr uint32_t kHeaderTileCodes = 0x30;
inline constexpr uint32_t kHeaderTileSplits = 0x3C;
inline constexpr uint32_t kHeaderStaticObjectCount = 0x40;
inline constexpr uint32_t kHeaderObjectBoxes = 0x44;
inline constexpr uint32_t kHeaderObjectDistances = 0x48;
inline constexpr uint32_t kHeaderNoUserIds = 0x4C;
inline constexpr uint32_t kHeaderObjectUserIds = 0x50;
// Bits 0..4 object index width, 5..9 object run width, 10..14 cluster index
// width, 15..19 cluster run width.
inline constexpr uint32_t kHeaderRunWidths = 0x54;
inline constexpr uint32_t kHeaderObjectRuns = 0x58;
inline constexpr uint32_t kHeaderObjectRunCount = 0x5C;
inline constexpr uint32_t kHeaderClusterRuns = 0x60;
inline constexpr uint32_t kHeaderClusterRunCount = 0x64;
inline constexpr uint32_t kHeaderPortalCount = 0x68;
inline constexpr uint32_t kHeaderPortalUserIds = 0x6C;
inline constexpr uint32_t kHeaderGateGeometry = 0x70;
inline constexpr uint32_t kHeaderGateIndices = 0x78;
inline constexpr uint32_t kHeaderClusterCount = 0x7C;
inline constexpr uint32_t kHeaderClusterRecords = 0x80;
inline constexpr uint32_t kHeaderClusterPortals = 0x84;
inline constexpr uint32_t kHeaderFirstCells = 0x88;
inline constexpr uint32_t kHeaderNodeTableCount = 0x90;
inline constexpr uint32_t kHeaderPathCodeWidth = 0x94;
inline constexpr uint32_t kHeaderPathCodes = 0x98;
inline constexpr uint32_t kHeaderLodDistances = 0x9C;
inline constexpr uint32_t kHeaderTileTable = 0xA0;
inline constexpr uint32_t kHeaderLightRecords = 0x13C;
inline constexpr uint32_t kHeaderLightData = 0x140;
inline constexpr uint32_t kHeaderLightTable = 0x144;
inline constexpr uint32_t kHeaderCodesPerCell = 0x148;
inline constexpr uint32_t kHeaderSize = 0x14C;

inline constexpr uint32_t kFlagLightCodes = 1u << 0;
inline constexpr uint32_t kFlagLightBits = 1u << 1;

// Tile record fields (byte offsets from the record; offsets in it count
// from the record too).
inline constexpr uint32_t kTileBoxMin = 0x00;
inline constexpr uint32_t kTileBoxMax = 0x0C;
// (Cell-tree node count << 5) + leaf entry width.
inline constexpr uint32_t kTileCellTree = 0x18;
inline constexpr uint32_t kTileCellCodes = 0x1C;
inline constexpr uint32_t kTileLeafTable = 0x20;
inline constexpr uint32_t kTileSplitCount = 0x24;
inline constexpr uint32_t kTileSplits = 0x28;
inline constexpr uint32_t kTileMargin = 0x30;
// Low 16 bits: cell count; high 16 bits: not 0 when cells carry clusters.
inline constexpr uint32_t kTileCells = 0x34;
inline constexpr uint32_t kTileCellRecords = 0x38;
inline constexpr uint32_t kTilePortals = 0x3C;
inline constexpr uint32_t kTilePlaneNodes = 0x40;
inline constexpr uint32_t kTilePlanes = 0x48;
inline constexpr uint32_t kTileRecordSize = 0x4C;
// The most cells one tile may hold (the traversal's cell map).
inline constexpr uint32_t kMaxCellsPerTile = 2047;

// Cell record words.
inline constexpr uint32_t kCellFirstPortal = 0;
inline constexpr uint32_t kCellPortalCount = 1;
inline constexpr uint32_t kCellFirstObjectRun = 2;
inline constexpr uint32_t kCellObjectCount = 3;
inline constexpr uint32_t kCellCluster = 4;
inline constexpr uint32_t kCellClusterCount = 5;
inline constexpr uint32_t kCellBox = 6;
inline constexpr uint32_t kCellRecordSize = 36;

// Portal record (tile portals and cluster portals): word 0 bits.
inline constexpr uint32_t kPortalTargetMask = (1u << 26) - 1;
inline constexpr uint32_t kPortalNoRayCast = 1u << 26;
inline constexpr uint32_t kPortalGated = 1u << 27;
inline constexpr uint32_t kPortalOutside = 1u << 28;
inline constexpr uint32_t kPortalHighSide = 1u << 29;
inline constexpr uint32_t kPortalAxisShift = 30;
inline constexpr uint32_t kPortalRecordSize = 16;
// Gated portals: word 2 holds the gate list, word 3 the geometry entry, each
// as (first << 12) | count.
inline constexpr uint32_t kPortalListCountMask = 0xFFF;
inline constexpr uint32_t kPortalListFirstShift = 12;

inline constexpr uint32_t kClusterRecordSize = 20;
inline constexpr uint32_t kPlaneNodeSize = 8;
inline constexpr uint32_t kPlaneIndexMask = (1u << 30) - 1;
inline constexpr uint32_t kPlaneNegativeLeaf = 1u << 30;
inline constexpr uint32_t kPlanePositiveLeaf = 1u << 31;
inline constexpr uint32_t kPlaneNoCell = 0xFFFF;
inline constexpr uint32_t kPlaneSize = 16;

inline constexpr uint32_t kObjectBoxSize = 24;
inline constexpr uint32_t kObjectDistanceSize = 32;
inline constexpr uint32_t kLightRecordSize = 64;
// Byte of the reference point in a light-direction record.
inline constexpr uint32_t kLightReferencePoint = 0x30;
inline constexpr uint32_t kGateTripleSize = 12;

// Light-direction cells: 6 faces of 16 x 16.
inline constexpr uint32_t kLightFaceCells = 256;
inline constexpr uint32_t kLightCellCount = 6 * kLightFaceCells;
// A table value that sets no distance limit.
inline constexpr uint16_t kLightNoLimit = 0x7F7F;

// Tree codes: 2 bits a node, 16 a word; 3 is a leaf.
inline constexpr uint32_t kTreeLeafCode = 3;
// The deepest tile or cell tree.
inline constexpr uint32_t kMaxTreeDepth = 40;

inline uint32_t LoadWord(const void* at)
{
    uint32_t value;
    std::memcpy(&value, at, sizeof(value));
    return value;
}

inline float LoadFloat(const void* at)
{
    float value;
    std::memcpy(&value, at, sizeof(value));
    return value;
}

inline const uint8_t* BlockBytes(const OcclusionDataHeader* block)
{
    return reinterpret_cast<const uint8_t*>(block);
}

inline uint32_t HeaderWord(const OcclusionDataHeader* block, uint32_t offset)
{
    return LoadWord(BlockBytes(block) + offset);
}

inline float HeaderFloat(const OcclusionDataHeader* block, uint32_t offset)
{
    return LoadFloat(BlockBytes(block) + offset);
}

// The part a header offset names, or null when the offset is 0.
inline const uint8_t* HeaderPart(const OcclusionDataHeader* block, uint32_t offsetField)
{
    const uint32_t offset = HeaderWord(block, offsetField);
    return offset != 0 ? BlockBytes(block) + offset : nullptr;
}

// A 16-bit quantised coordinate on an axis running from `minimum` to
// `maximum`.
inline float Dequantize(uint32_t q, float minimum, float maximum)
{
    return minimum + float(q) * (maximum - minimum) / 65535.0f;
}

// The `width` bits (0..31) at bit `bit` of a stream of 32-bit words, least
// significant bit first; a field may straddle two words.
inline uint32_t ReadPackedBits(const uint8_t* words, uint64_t bit, uint32_t width)
{
    if (width == 0)
        return 0;
    const uint64_t word = bit >> 5;
    const uint32_t shift = uint32_t(bit & 31);
    uint64_t value = LoadWord(words + word * 4) >> shift;
    if (shift + width > 32)
        value |= uint64_t(LoadWord(words + (word + 1) * 4)) << (32 - shift);
    return uint32_t(value & ((1ull << width) - 1));
}

// Entry `entry` of a run stream: (index, run length), the index in the low
// `indexWidth` bits of the entry, the run in the `runWidth` bits above it.
// The fields are read separately, so their sum may exceed 31.
struct PackedRun
{
    uint32_t index;
    uint32_t run;
};

inline PackedRun ReadPackedRun(const uint8_t* words, uint64_t entry, uint32_t indexWidth, uint32_t runWidth)
{
    const uint64_t bit = entry * (indexWidth + runWidth);
    return {ReadPackedBits(words, bit, indexWidth), ReadPackedBits(words, bit + indexWidth, runWidth)};
}

// The 32-bit words that hold `bits` bits.
inline uint64_t WordsForBits(uint64_t bits)
{
    return (bits + 31) >> 5;
}
} // namespace occlusion

namespace occlusion
{
// Tile and cell trees: 2-bit codes in level order, 16 a word from the lowest
// bits, then a rank directory of three levels: cumulative inner-node counts
// per 65,536 nodes (32 bits), counts per 256-node block relative to its
// 65,536-block (16 bits, two a word; none for a 65,536-block's first) and
// counts per 16-node group relative to its 256-block (8 bits, four a word;
// none for a 256-block's first). Inner node i's children are 2 rank(i) - 1
// (low half) and 2 rank(i) (high half), rank(i) counting the inner nodes
// among nodes 0..i.
inline uint32_t TreeCode(const uint8_t* codes, uint32_t node)
{
    return (LoadWord(codes + (node >> 4) * 4) >> ((node & 15) * 2)) & 3;
}

inline uint64_t TreeCodeWords(uint64_t nodeCount)
{
    return (nodeCount * 2 + 31) / 32;
}

struct TreeDirectorySize
{
    uint64_t level1Words;
    uint64_t level2Entries;
    uint64_t level2Words;
    uint64_t level3Entries;
    uint64_t level3Words;
    uint64_t Words() const { return level1Words + level2Words + level3Words; }
};

inline TreeDirectorySize GetTreeDirectorySize(uint64_t nodeCount)
{
    TreeDirectorySize size;
    size.level1Words = nodeCount / 65536;
    size.level2Entries = nodeCount / 256 - nodeCount / 65536;
    size.level2Words = (size.level2Entries + 1) / 2;
    size.level3Entries = nodeCount / 16 - nodeCount / 256;
    size.level3Words = (size.level3Entries + 3) / 4;
    return size;
}

// Set bits of a word (no instruction of a newer processor assumed).
inline uint32_t CountBits(uint32_t v)
{
    v = v - ((v >> 1) & 0x55555555u);
    v = (v & 0x33333333u) + ((v >> 2) & 0x33333333u);
    return (((v + (v >> 4)) & 0x0F0F0F0Fu) * 0x01010101u) >> 24;
}

// The leaf codes (3) of a code word: one bit at the low bit of each.
inline uint32_t LeafBits(uint32_t word)
{
    return word & (word >> 1) & 0x55555555u;
}

// The inner nodes among nodes [first, end) of a code stream.
inline uint64_t CountInnerNodes(const uint8_t* codes, uint64_t first, uint64_t end)
{
    uint64_t inner = 0;
    while (first < end)
    {
        const uint64_t word = first >> 4;
        const uint32_t from = uint32_t(first & 15);
        const uint32_t to = end - (word << 4) < 16 ? uint32_t(end - (word << 4)) : 16;
        uint32_t mask = to == 16 ? 0xFFFFFFFFu : (1u << (2 * to)) - 1;
        mask &= ~((1u << (2 * from)) - 1);
        inner += (to - from) - CountBits(LeafBits(LoadWord(codes + word * 4)) & mask);
        first = (word + 1) << 4;
    }
    return inner;
}

// rank(node) through the directory and the node's own code word.
inline uint32_t TreeNodeRank(const uint8_t* codes, uint32_t nodeCount, uint32_t node)
{
    const uint32_t n = node + 1;
    const TreeDirectorySize size = GetTreeDirectorySize(nodeCount);
    const uint8_t* level1 = codes + TreeCodeWords(nodeCount) * 4;
    const uint8_t* level2 = level1 + size.level1Words * 4;
    const uint8_t* level3 = level2 + size.level2Words * 4;
    uint32_t rank = 0;
    if (n >= 65536)
        rank += LoadWord(level1 + (n / 65536 - 1) * 4);
    if (n % 65536 >= 256)
    {
        const uint32_t e = n / 256 - n / 65536 - 1;
        rank += (LoadWord(level2 + (e / 2) * 4) >> (16 * (e & 1))) & 0xFFFF;
    }
    if (n % 256 >= 16)
    {
        const uint32_t e = n / 16 - n / 256 - 1;
        rank += (LoadWord(level3 + (e / 4) * 4) >> (8 * (e & 3))) & 0xFF;
    }
    const uint32_t below = n % 16;
    if (below != 0)
    {
        const uint32_t word = LoadWord(codes + (n / 16) * 4) & ((1u << (2 * below)) - 1);
        rank += below - CountBits(LeafBits(word));
    }
    return rank;
}
} // namespace occlusion
