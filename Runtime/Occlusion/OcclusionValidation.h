#pragma once

// The one pass over a loaded block that makes every later index safe. The
// queries use the block in place and index straight from its values (some
// of them to write: object bits, cluster bits, visited cells, the cell
// map), so before a block is accepted every offset and the extent of the
// array behind it must lie inside the block, every count and index must
// name something that exists, and every tree must be well formed (children
// after their parents, so that no walk loops). The pass decodes nothing and
// changes nothing. It answers the first check that failed; the loader logs
// only its one deprecated-data message.
//
// Threading: any thread; reads the block only.

#include <cstdint>

struct OcclusionDataHeader;

enum class OcclusionDataCheck : int32_t
{
    kValid = 0,
    // The total length below the header.
    kHeaderSize,
    // An offset not a multiple of 4, or an array beyond the block's end.
    kTileTreeExtent,
    // Tile-tree codes that are no full binary tree within 40 levels, or a
    // rank directory that does not count them.
    kTileTreeShape,
    kTileTableExtent,
    // A tile table entry neither 0 nor a tile record inside the block.
    kTileRecord,
    kNodeTableExtent,
    // First-cell table entries that decrease or end elsewhere than the total.
    kFirstCells,
    // A path code that leaves the tree or reaches another node.
    kPathCodes,
    kObjectBoxes,
    kObjectDistances,
    kObjectUserIds,
    kPortalUserIds,
    kRunStream,
    // A run naming objects or clusters beyond their counts.
    kRunEntry,
    kClusterRecords,
    kClusterPortals,
    kLightDirection,
    // Per tile.
    kCellTree,
    kLeafTable,
    kPlaneTree,
    // More than 2,047 cells, or cell records beyond the block.
    kCellCount,
    kCellRange,
    kTilePortal,
    kGateList,
    kGateGeometry,
};

OcclusionDataCheck ValidateOcclusionData(const OcclusionDataHeader* block);
// The check's name, for tests and tools.
const char* GetOcclusionDataCheckName(OcclusionDataCheck check);
