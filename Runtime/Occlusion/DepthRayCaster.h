#pragma once

// The ray-cast depth pass of a camera query: one ray from the camera through
// the centre of every pixel of the 64 x 64 grid, walked through the cells
// and portals of the data; the depth of the farthest point a ray reaches
// goes into the output depth record, and the static objects a ray reaches
// (that pass the size, distance and view tests) and the clusters of the
// cells it enters are reported through the writer. Also the point location
// of the data: the tile and the cell that hold a point.
//
// Memory: the caster, its two object views (boxes and distance records)
// and its visited-cells bit set come from the query scope's arena, and each
// ray's walk takes the views of the first-cell table and of the current
// tile's cell records after them; every view takes the query's next view
// number and gives it back when released (the walk's when its stack runs
// empty, the caster's in Release). Each ray's walk uses a fixed stack of
// 256 cells, and a full stack drops further portals.
//
// Threading: the calling job's own query block.

#include <cstdint>

class OcclusionQueryScope;
class VisibilityWriter;
struct OcclusionArrayView;
struct OcclusionBitSet;
struct OcclusionDataHeader;
struct OcclusionQueryOptions;
struct OcclusionViewState;

class DepthRayCaster
{
public:
    static constexpr int32_t kStackSize = 256;

    DepthRayCaster(OcclusionQueryScope& scope, const float camera[3], const OcclusionQueryOptions* options,
                   const OcclusionViewState& view);
    // 0, or 3 (the camera's tile has no cells), 5 (the camera in no cell)
    // or 7 (an orthographic view).
    int32_t Run(VisibilityWriter& writer);
    int32_t LocateCamera(int32_t& node, int32_t& cell, int32_t& global);
    void WalkRay();
    void Release();
    // The ray against a box widened by the pixel's footprint where the box
    // lies: true when it meets it, with the entry and exit parameters.
    bool RayBoxFootprint(const float min[3], const float max[3], float& entry, float& exit) const;

    struct StackEntry
    {
        int32_t node;
        int32_t cell;
        int32_t global;
    };

    OcclusionQueryScope& scope;
    const OcclusionViewState& view;
    const OcclusionDataHeader* data;
    VisibilityWriter* writer = nullptr;
    float camera[3];
    float clipToWorld[16];
    // Null when the arena could not hold them (Run then answers 2).
    OcclusionArrayView* objectBounds = nullptr;
    OcclusionArrayView* objectDistances = nullptr;
    OcclusionBitSet* visited = nullptr;
    uint32_t totalCells = 0;
    // Cells entered by the rays so far.
    uint32_t cellsEntered = 0;
    float diagonal1[3];
    float diagonal2[3];
    float footprint[3];
    float direction[3] = {0, 0, 0};
    float inverseDirection[3] = {0, 0, 0};
    float inverseSquaredLength = 0.0f;
    float reach = 0.0f;
    float farDepth = 1.0f;
    float scaleSquared = 1.0f;
    float minimumCoverage = 0.0f;
    StackEntry stack[kStackSize];
    int32_t stackCount = 0;
    StackEntry cameraCell{-1, -1, -1};
};

// The portal records of a cell: `count` records from `first`.
struct CellPortalRange
{
    // From the tile's portal offset and the cell's first portal and count;
    // none when the tile has no portal records. Returns the count.
    uint32_t Init(const OcclusionDataHeader* data, uint32_t tile, const uint8_t* cellRecord);
    const uint8_t* first = nullptr;
    uint32_t count = 0;
};

// The walk of one ray through the cells: the tile it is in, with its box,
// margin and the camera in the tile's 16-bit grid, and the cell it entered.
class CellIterator
{
public:
    // Takes the view of the first-cell table from the scope's arena.
    CellIterator(OcclusionQueryScope& scope, const float point[3], OcclusionBitSet& visited, uint32_t totalCells);
    // Gives the views back.
    ~CellIterator();
    CellIterator(const CellIterator&) = delete;
    CellIterator& operator=(const CellIterator&) = delete;

    // False when the arena could not hold the views.
    bool Ready() const { return firstCells != nullptr; }
    // The global number of a node's cell, or -1 outside the table.
    int32_t GlobalCell(int32_t node, int32_t cell) const;
    // Makes the node's tile the current one (its cell records taken as a
    // view in place of the last tile's): false when the node has no tile
    // (tile 0) or the arena had no room for the view.
    bool LoadTile(int32_t node);
    // Marks the entry's cell visited and reads its record and portals:
    // false when it was visited before or is not a cell of the tile.
    bool EnterCell(const DepthRayCaster::StackEntry& entry);

    OcclusionQueryScope& scope;
    const OcclusionDataHeader* data;
    float point[3];
    OcclusionArrayView* firstCells = nullptr;
    OcclusionArrayView* cellRecords = nullptr;
    OcclusionBitSet& visited;
    uint32_t totalCells;
    int32_t node = -1;
    uint32_t tile = 0;
    const uint8_t* tileRecord = nullptr;
    bool tileHasClusters = false;
    float tileMin[3] = {0, 0, 0};
    float tileMax[3] = {0, 0, 0};
    float margin = 0.0f;
    int32_t pointGrid[3] = {0, 0, 0};
    const uint8_t* cell = nullptr;
    CellPortalRange portals;
    uint32_t cellsEntered = 0;
};

// The tile-tree node of the tile holding a point, or -1; the cell-tree leaf
// of a tile (its record's offset) holding it, or -1; both, the cell -1 when
// only the tile was found.
int32_t LocateTileAtPoint(const OcclusionDataHeader* data, const float point[3]);
int32_t LocateLeafInTile(const OcclusionDataHeader* data, uint32_t tile, const float point[3]);
void LocatePoint(const OcclusionDataHeader* data, const float point[3], int32_t& node, int32_t& cell);
// The tile record (its offset) of a tile-tree node through the tile table;
// 0 for a node outside the table.
uint32_t OcclusionTileOfNode(const OcclusionDataHeader* data, int32_t node);
