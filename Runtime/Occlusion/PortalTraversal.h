#pragma once

// The portal traversal of a camera query, its set-up: the tree walkers over
// the tile tree and the tiles' cell trees, the cell slots with their lists
// and the cell map, the search for the start cells, and Start, which ends
// with the start cells queued on the items of their tiles and the coverage
// block store ready for the flood; then the flood: tile after tile front to
// back, cell to cell through the portals, each cell's coverage the part of
// the screen it is seen through, and every cell of a tile completed (its
// objects tested, its clusters reported, its depth written) when the tile
// runs dry.
//
// Memory: the traversal object and everything it uses (the node bit set,
// the item array, the slot pool, the full-view buffer, the block store)
// come from the query scope's arena; nothing is freed but by giving the
// arena back in reverse order (Release).
//
// Bad input: the block was validated at load; the traversal still checks
// the indices it computes itself (items against the item count, cell-map
// indices against 2,047) and bounds every plane-tree walk.
//
// Threading: the calling job's own query block.

#include <cstdint>

#include "Runtime/Occlusion/CoverageMask.h"
#include "Runtime/Occlusion/OcclusionDepthBuffer.h"
#include "Runtime/Occlusion/OcclusionQueryScope.h"
#include "Runtime/Occlusion/PortalFootprint.h"

struct PortalStateBits;

inline constexpr int32_t kCellMapSize = 2047;
inline constexpr uint16_t kCellPending = 0x8000;
inline constexpr uint16_t kCellDeferred = 0xC000;
inline constexpr uint16_t kCellRetired = 0x4000;
inline constexpr uint16_t kCellStateMask = 0xC000;
inline constexpr uint16_t kItemSplit = 0x8000;
inline constexpr uint16_t kItemPendingMark = 0x4000;

// A tree as the walkers read it.
struct TreeDescription
{
    uint32_t nodeCount = 0;
    const uint8_t* codes = nullptr;
    const uint8_t* splits = nullptr;
    uint32_t splitCount = 0;

    uint32_t Code(uint32_t node) const;
    uint32_t Rank(uint32_t node) const;
};

// The rank of a node through the tree's directory: the inner nodes among
// nodes 0..node.
uint32_t NodeRank(const TreeDescription& tree, uint32_t node);

struct TreeWalkerEntry
{
    float min[3];
    int32_t node;
    float max[3];
    uint8_t depth;
    uint8_t code;
    // Bit 2a: the low face on axis a is still the root's; 2a + 1 the high.
    uint8_t faceBits;
    uint32_t childSide;
    uint32_t item;
};

struct TreeWalker
{
    static constexpr int32_t kMaxDepth = 40;

    void Clear() { depth = -1; }
    // The root entry over the box (nothing when the tree has no nodes).
    void Reset(const TreeDescription& description, const float rootMin[3], const float rootMax[3], uint32_t item);
    // The split position of the top entry: its node's entry in the split
    // table, else the middle of its box on its axis.
    float SplitOf(const TreeWalkerEntry& entry) const;
    // Replaces the top entry by its two children, lowFirst on top.
    bool Split(float split, bool lowFirst, uint32_t lowItem = 0, uint32_t highItem = 0);
    bool Empty() const { return depth < 0; }
    TreeWalkerEntry& Top() { return stack[depth]; }

    TreeDescription tree;
    int32_t depth = -1;
    TreeWalkerEntry stack[kMaxDepth];
};

struct CellSlot
{
    uint16_t next;
    uint16_t prev;
    uint16_t cell;
    CoverageMask mask;
};

// Where a query starts: a box (mode 0), the near rectangle (mode 1) or the
// camera point (mode 2).
struct QueryOrigin
{
    int32_t mode = 2;
    float boxMin[3] = {0, 0, 0};
    float boxMax[3] = {0, 0, 0};
    float quad[4][3] = {};
    float point[3] = {0, 0, 0};
};

class PortalTraversal
{
public:
    // The constructor's steps: the walker's node bit set and items, the slot
    // pool, the view's axis code, the data's object arrays, scales, the size
    // threshold, the query position and the full-view mask; result 2 on the
    // scope when the bit set, items or pool do not fit.
    PortalTraversal(OcclusionQueryScope& scope, const OcclusionViewState& view, float sizeThreshold,
                    const OcclusionQueryOptions* options, uint32_t slotCount, uint32_t itemCount);
    // Gives the arena blocks back, last first.
    void Release();

    // Start, then the flood; the scope's result.
    int32_t Run(VisibilityWriter& writer, bool staticCullingAllowed, bool useNearQuad, const float originMin[3],
                const float originMax[3], int32_t startObject);
    bool Start(bool useNearQuad, bool staticCullingAllowed, const float originMin[3], const float originMax[3],
               int32_t startObject);

    // The tile-tree walk.
    bool FindStartTiles();
    uint32_t NextTile(int32_t& nodeOut);
    uint32_t FindItem(uint32_t node);

    // Slots.
    uint16_t AllocateSlot(uint16_t cell);
    uint16_t StealRetiredSlot();
    uint16_t FindOrAllocateExternalSlot(uint32_t& itemOut, uint32_t targetKey, uint16_t cell, int32_t& stateOut);
    void AddStartCell(uint32_t item, uint16_t cell);
    void ReleaseSlotMask(uint16_t slot);
    void ClearCellMap();

    // Start cells.
    bool FindStartCells(uint32_t node, uint32_t item);
    bool FindStartCellsByOrigin(uint32_t item, uint32_t tile);
    bool FindStartCellsByObject(uint32_t item, uint32_t tile);
    // The cell of leaf `leaf` of a tile's cell tree holding the point, or -1.
    int32_t LocateCellInLeaf(uint32_t tile, uint32_t leaf, const float point[3]) const;
    // -1, a cell, or 0x80000000 | the root of a plane tree.
    int32_t ReadLeafEntry(uint32_t tile, uint32_t leaf) const;
    void CellBox(uint32_t tile, uint32_t cell, float min[3], float max[3]) const;
    // Whether plane tree `node` of a tile holds the cell as a leaf (debug).
    bool PlaneTreeContains(uint32_t tile, uint32_t node, uint32_t cell, int32_t depth = 0) const;
    // The cell-tree leaves of the cell in grey and the tile box in yellow,
    // through the statistics sink.
    void DrawStartCell(uint32_t tile, uint32_t cell) const;
    // The end of the depth target: the outside (the sink slot's mask) at
    // depth 1, then the input buffer's occlusion over the job rectangle,
    // and the record's farthest depth.
    void FinishDepth();

    bool OriginTouches(const float min[3], const float max[3]) const;

    // The flood: every tile in view, front to back; result 2 when a tile's
    // cell budget runs out.
    void Flood();
    // Makes a tile current: its quantisation, active planes and budget,
    // and the cells waiting on its item pending.
    void BeginTile(uint32_t item, int32_t node);
    // The next pending cell, picked so that a cell whose internal portals
    // lead to pending cells in front of it waits; 0 when none is pending.
    uint16_t PickNextCell();
    // Whether every portal-state bit a gated portal names is set.
    bool GateOpen(const uint8_t* portal) const;
    void DrawPortal(const uint8_t* portal, bool external) const;
    // Coverage from the cell of `slot` through one of its portals.
    void FollowPortal(uint16_t slot, const uint8_t* portal);
    // The cell's objects tested and reported, its clusters reported and its
    // far depth written over its mask.
    void FinishCell(uint16_t slot);
    // The portal's world box, widened by the tile's margin.
    void PortalBox(const uint8_t* portal, float min[3], float max[3]) const;
    // Whether an ungated portal faces the camera (or the camera lies within
    // the margin past its plane).
    bool PortalFaces(const uint8_t* portal) const;

    // The current tile.
    uint32_t tileRecord = 0;
    int32_t tileNode = -1;
    const uint8_t* cellRecords = nullptr;
    const uint8_t* tilePortals = nullptr;
    uint32_t tileCellCount = 0;
    float tileMin[3] = {0, 0, 0};
    float quantScale[3] = {0, 0, 0};
    float tileMargin[3] = {0, 0, 0};
    int32_t camQ[3] = {0, 0, 0};
    int32_t marQ[3] = {0, 0, 0};
    int32_t activePlanes[1 + 22] = {0};
    bool tileStaticCulling = false;

    OcclusionQueryScope& scope;
    const OcclusionViewState& view;
    const OcclusionDataHeader* data;
    float sizeThreshold;
    float scale;
    float squaredScales[4];
    float queryPosition[3];
    float minimumCoverage;
    const uint8_t* objectBoxes;
    const uint8_t* objectDistances;
    int32_t dominantAxisCode;
    bool normalSigns[3];
    FaceSilhouetteTable faceSilhouettes;
    bool staticCulling = false;
    double nearDistance = 0.0;
    QueryOrigin origin;
    int32_t startObject = -1;

    // The tile-tree walker.
    TreeDescription tileTree;
    TreeWalker walker;
    OcclusionBitSet* nodeBits = nullptr;
    uint16_t* items = nullptr;
    uint32_t itemCount = 0;
    uint32_t itemCapacity = 0;
    struct PathEntry
    {
        uint16_t item;
        uint16_t remaining;
    };
    PathEntry path[TreeWalker::kMaxDepth + 1];
    int32_t pathCount = 0;
    int64_t cachedKey = -1;
    float viewPosition[3];
    uint8_t directionSigns[3];
    bool perspective = true;

    // Slots and the cell map.
    CellSlot* slots = nullptr;
    uint32_t slotCount = 0;
    uint16_t freeHead = 0;
    uint16_t retiredHead = 0;
    int32_t pendingCount = 0;
    uint16_t sinkSlot = 0;
    int32_t cellBudget = 0;
    uint16_t cellMap[kCellMapSize];

    // Coverage: the full view of the job rectangle and the block store.
    CoverageMask fullView{};
    uint32_t* fullViewWords = nullptr;
    CoverageBlockStore* store = nullptr;
    DepthTarget depthTarget{nullptr, 0.0f};
    const float* inputDepth = nullptr;
    float inputFarthest = 0.0f;
    VisibilityWriter* writer = nullptr;

private:
    bool FrustumCulls(const TreeWalkerEntry& entry, uint32_t tile) const;
    void PopEntry();
    const uint8_t* Tile(uint32_t tile) const;
    // The part a tile record's offset field names.
    const uint8_t* TilePart(uint32_t tile, uint32_t field) const;
    void TileBox(uint32_t tile, float min[3], float max[3]) const;
    void DataBounds(float min[3], float max[3]) const;
    TreeDescription CellTree(uint32_t tile) const;
};

// The parts of a tile record (at its offset `tile` in the block) as the
// traversal and the ray-cast pass read them: the record, a part its offset
// field names, its box, its cell tree, a leaf's entry, the cell of a leaf at
// a point (or -1) and a cell's box.
const uint8_t* OcclusionTile(const OcclusionDataHeader* data, uint32_t tile);
const uint8_t* OcclusionTilePart(const OcclusionDataHeader* data, uint32_t tile, uint32_t field);
void OcclusionTileBox(const OcclusionDataHeader* data, uint32_t tile, float min[3], float max[3]);
TreeDescription OcclusionCellTree(const OcclusionDataHeader* data, uint32_t tile);
int32_t OcclusionReadLeafEntry(const OcclusionDataHeader* data, uint32_t tile, uint32_t leaf);
int32_t OcclusionLocateCellInLeaf(const OcclusionDataHeader* data, uint32_t tile, uint32_t leaf,
                                  const float point[3]);
void OcclusionCellBox(const OcclusionDataHeader* data, uint32_t tile, uint32_t cell, float min[3], float max[3]);
// Whether every portal-state bit a gated portal names is set (open without
// portal-state bits).
bool OcclusionGateOpen(const OcclusionDataHeader* data, const PortalStateBits* states, const uint8_t* portal);
// The normalised screen bounds of a box (minx, miny, maxx, maxy), a corner
// behind the eye pushing a bound to the screen edge it may reach; false
// when a bound is not finite.
bool OcclusionScreenBounds(const OcclusionViewState& view, const float min[3], const float max[3], float out[4]);
// The clusters a cell reports: its single cluster, or those of its
// cluster runs; none in a tile whose cells carry no clusters.
void ReportCellClusters(const OcclusionDataHeader* data, VisibilityWriter& writer, const uint8_t* cellRecord,
                        bool tileHasClusters);

// The planes of the view state's table that a box is not wholly on the
// positive side of: out[0] the count, then the plane indices in order.
bool ActivePlanes(const OcclusionViewState& view, const float boxMin[3], const float boxMax[3], int32_t out[23]);
// The box of the parts of a box the listed planes keep (out[0] the count,
// then plane indices), within the frustum's box; unchanged with a margin or
// without a far plane.
void ClipBoxToPlanes(const OcclusionViewState& view, const int32_t planes[23], float min[3], float max[3]);

// Origin tests of the descent.
bool BoxOverlapsQuad(const float min[3], const float max[3], const float quad[4][3]);
bool SegmentOverlapsBox(const float min[3], const float max[3], const float a[3], const float b[3]);
bool SegmentCrossesQuad(const float a[3], const float b[3], const float quad[4][3]);

// The near rectangle's corners (right-top, right-bottom, left-bottom,
// left-top) and the frustum corner of an index (bit 2 far, bit 1 left, bit 0
// bottom).
void NearQuad(const OcclusionViewState& view, float quad[4][3]);
void FrustumCorner(const OcclusionViewState& view, int32_t index, float out[3]);
