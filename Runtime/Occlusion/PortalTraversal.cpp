/*
 * Runs one visibility query over a tree of tiles, each of which has its own tree of cells. The
 * constructor takes the working memory from the scope's arena, Run calls Start and then Flood, and
 * Release gives the memory back. Start turns the origin into a box, the near quad or the camera
 * point, and FindStartTiles then records the tile tree in items: split nodes point to a pair of
 * child items, and leaves head a list of cell slots. NextTile and FindItem read those items, so
 * they need that walk first. The free functions decode tile records and do the geometry tests
 * behind the search for start cells.
 */
#include "Runtime/Occlusion/PortalTraversal.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/ObjectModel/Interfaces/OcclusionModuleInterface.h"
#include "Runtime/Occlusion/OcclusionDataLayout.h"

using namespace occlusion;

namespace
{
// A plane-tree walk of damaged data stops after this many steps.
constexpr int32_t kMaxPlaneSteps = 65536;

const uint8_t* HeaderOffsetPart(const OcclusionDataHeader* data, uint32_t field)
{
    return HeaderPart(data, field);
}

float Dot3(const float a[3], const float b[3])
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

void Subtract(const float a[3], const float b[3], float out[3])
{
    for (int k = 0; k < 3; ++k)
        out[k] = a[k] - b[k];
}

// The output must not be the same array as an input, since out[0] is written before a[0] and b[0]
// are read for the other components.
void Cross(const float a[3], const float b[3], float out[3])
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

// The signed volume of (b - a, c - a, d - a).
float Volume(const float a[3], const float b[3], const float c[3], const float d[3])
{
    // The result is zero when d lies in the plane of a, b and c, and its sign tells the side. With
    // a at the origin and b, c, d one unit along x, y and z, it is +1; swapping b and c gives -1.
    float ab[3], ac[3], ad[3], n[3];
    Subtract(b, a, ab);
    Subtract(c, a, ac);
    Subtract(d, a, ad);
    Cross(ab, ac, n);
    return Dot3(n, ad);
}

// The bounds are inclusive, so a point exactly on a split plane lies in both children and a tree
// search follows both.
bool PointInBox(const float p[3], const float min[3], const float max[3])
{
    for (int k = 0; k < 3; ++k)
        if (p[k] < min[k] || p[k] > max[k])
            return false;
    return true;
}

// Boxes that only share a face, edge or corner overlap too, which keeps the box origin consistent
// with the inclusive point test.
bool BoxesOverlap(const float aMin[3], const float aMax[3], const float bMin[3], const float bMax[3])
{
    for (int k = 0; k < 3; ++k)
        if (aMax[k] < bMin[k] || bMax[k] < aMin[k])
            return false;
    return true;
}
} // namespace

uint32_t TreeDescription::Code(uint32_t node) const
{
    return TreeCode(codes, node);
}

uint32_t TreeDescription::Rank(uint32_t node) const
{
    return NodeRank(*this, node);
}

uint32_t NodeRank(const TreeDescription& tree, uint32_t node)
{
    return TreeNodeRank(tree.codes, tree.nodeCount, node);
}

// Puts the root on the stack as its only entry. An empty tree leaves depth at -1, the state in
// which a walk has nothing to visit, so callers need no separate test for it.
void TreeWalker::Reset(const TreeDescription& description, const float rootMin[3], const float rootMax[3],
                       uint32_t item)
{
    tree = description;
    depth = -1;
    if (tree.nodeCount == 0)
        return;
    depth = 0;
    TreeWalkerEntry& root = stack[0];
    std::copy(rootMin, rootMin + 3, root.min);
    std::copy(rootMax, rootMax + 3, root.max);
    root.node = 0;
    root.depth = 0;
    root.code = uint8_t(tree.Code(0));
    // One bit for each of the six box faces, at 2 * axis for the low face and 2 * axis + 1 for the
    // high one. A bit stays set while that face still lies on the root's box; Split clears the bit
    // of the face it creates.
    root.faceBits = 0x3F;
    root.childSide = 0;
    root.item = item;
}

// Takes the stored split position when the node has one, else the middle of the entry's box. A
// tree may therefore store splits for its first nodes only, or none at all.
float TreeWalker::SplitOf(const TreeWalkerEntry& entry) const
{
    const uint32_t axis = entry.code < 3 ? entry.code : 0;
    if (tree.splits != nullptr && uint32_t(entry.node) < tree.splitCount)
        return LoadFloat(tree.splits + size_t(entry.node) * 4);
    return 0.5f * (entry.min[axis] + entry.max[axis]);
}

// Replaces the top entry by its two children, the one to visit first on top. The parent's place is
// reused, so each level adds just one entry and references to the old top now see a child. False
// leaves the stack as it was, and the caller must then drop the entry itself or its loop would not
// end.
bool TreeWalker::Split(float split, bool lowFirst, uint32_t lowItem, uint32_t highItem)
{
    if (depth < 0 || depth + 1 >= kMaxDepth)
        return false;
    const TreeWalkerEntry parent = stack[depth];
    const uint32_t axis = parent.code < 3 ? parent.code : 0;
    const uint32_t rank = tree.Rank(uint32_t(parent.node));
    // The split node of rank r has its children at nodes 2r - 1 and 2r, so rank 1 leads to nodes 1
    // and 2. A high child past the node count means the tree data cannot be followed.
    if (2 * rank >= tree.nodeCount)
        return false;
    TreeWalkerEntry low = parent, high = parent;
    low.max[axis] = split;
    low.node = int32_t(2 * rank - 1);
    low.code = uint8_t(tree.Code(2 * rank - 1));
    low.childSide = 1;
    low.depth = uint8_t(parent.depth + 1);
    // The low child loses the parent's high face on the split axis, and the high child loses the
    // low face. For axis 1 and all faces set, the low child goes from 0x3F to 0x37 and the high
    // child to 0x3B.
    low.faceBits = uint8_t(parent.faceBits & ~(1u << (2 * axis + 1)));
    low.item = lowItem;
    high.min[axis] = split;
    high.node = int32_t(2 * rank);
    high.code = uint8_t(tree.Code(2 * rank));
    high.childSide = 2;
    high.depth = uint8_t(parent.depth + 1);
    high.faceBits = uint8_t(parent.faceBits & ~(1u << (2 * axis)));
    high.item = highItem;
    stack[depth] = lowFirst ? high : low;
    stack[depth + 1] = lowFirst ? low : high;
    ++depth;
    return true;
}

// Takes the arena blocks in a fixed order and derives the settings that stay constant for the
// query. A failed block makes the following ones null as well, so testing slots at the end of the
// chain covers the node bits and the items too.
PortalTraversal::PortalTraversal(OcclusionQueryScope& owner, const OcclusionViewState& viewState, float threshold,
                                 const OcclusionQueryOptions* options, uint32_t slotTotal, uint32_t itemTotal)
    : scope(owner), view(viewState), data(owner.query.data)
{
    std::memset(cellMap, 0, sizeof(cellMap));
    // The tile tree and its walker's memory.
    tileTree.nodeCount = HeaderWord(data, kHeaderTileNodeCount) >> 5;
    tileTree.codes = HeaderOffsetPart(data, kHeaderTileCodes);
    tileTree.splits = HeaderOffsetPart(data, kHeaderTileSplits);
    tileTree.splitCount = tileTree.nodeCount;
    walker.Clear();
    // One bit for each tile node, cleared in whole 32-bit words: 33 nodes need two words.
    nodeBits = AllocateOcclusionBitSet(scope.arena, tileTree.nodeCount);
    if (nodeBits != nullptr)
        std::memset(nodeBits->Words(), 0, size_t((uint64_t(tileTree.nodeCount) + 31) / 32) * 4);
    items =
        nodeBits != nullptr ? static_cast<uint16_t*>(OcclusionArenaAlloc(scope.arena, size_t(itemTotal) * 2)) : nullptr;
    itemCapacity = itemTotal;
    // Item 0 stands for no item: FindItem and NextTile return it for nothing found, and
    // AddStartCell refuses it.
    if (items != nullptr)
        items[0] = 0;
    // The slot pool behind a 16-byte header holding its size.
    uint32_t* pool =
        items != nullptr
            ? static_cast<uint32_t*>(OcclusionArenaAlloc(scope.arena, 16 + size_t(slotTotal) * sizeof(CellSlot)))
            : nullptr;
    if (pool != nullptr)
    {
        std::memset(pool, 0, 16);
        pool[0] = slotTotal;
        // The header is four 32-bit words, so the slots begin at pool + 4. Release steps back by
        // the same four words to find the block, and the two must change together.
        slots = reinterpret_cast<CellSlot*>(pool + 4);
        slotCount = slotTotal;
        for (uint32_t s = 0; s < slotCount; ++s)
            slots[s] = CellSlot{0, 0, 0, CoverageMask{}};
    }
    if (slots == nullptr)
        scope.result = kOcclusionResultOutOfMemory;

    // The view axis the near plane's normal follows most.
    const float* normal = view.planes[kOcclusionNearPlane];
    int32_t axis = 0;
    for (int32_t k = 1; k < 3; ++k)
        if (std::fabs(normal[k]) > std::fabs(normal[axis]))
            axis = k;
    // The code is 2 * axis, plus 1 for a normal that is not negative there. A normal of (0.1,
    // -0.9, 0.3) has axis 1 and code 2; with +0.9 the code would be 3. Equal components keep the
    // lower axis.
    dominantAxisCode = 2 * axis + (normal[axis] >= 0.0f ? 1 : 0);
    for (int32_t k = 0; k < 3; ++k)
        normalSigns[k] = normal[k] >= 0.0f;

    objectBoxes = HeaderOffsetPart(data, kHeaderObjectBoxes);
    objectDistances = HeaderOffsetPart(data, kHeaderObjectDistances);
    // A scale that is zero, negative or not a number counts as 1, so the division below never has
    // a zero divisor.
    scale = options != nullptr && options->scale > 0.0f ? options->scale : 1.0f;
    for (float& squared : squaredScales)
        squared = scale * scale;
    // A scale below 1 raises the data's base threshold, and one above 1 leaves it alone: a base of
    // 2 becomes 4 at scale 0.5 and stays 2 at scale 3. The caller's threshold applies when it is
    // larger.
    sizeThreshold = std::max(threshold, HeaderFloat(data, kHeaderBaseSizeThreshold) / std::min(scale, 1.0f));
    const bool ownPosition = options != nullptr && options->positionValid;
    for (int32_t k = 0; k < 3; ++k)
        queryPosition[k] = ownPosition ? options->position[k] : view.cameraPosition[k];
    // A query position away from the camera makes the threshold negative when the data has object
    // distances. This turns off the distance cut in FindStartTiles, which needs a threshold above
    // 0.
    if (objectDistances != nullptr &&
        (queryPosition[0] != view.cameraPosition[0] || queryPosition[1] != view.cameraPosition[1] ||
         queryPosition[2] != view.cameraPosition[2]))
        sizeThreshold = -1.0f;
    minimumCoverage = options != nullptr ? options->minimumCoverage : 0.0f;
    BuildFaceSilhouetteTable(view, faceSilhouettes);

    // The full view: the job rectangle in 8 x 4-pixel blocks, all ones.
    fullView.bx0 = uint8_t(view.jobRect[0] / 8);
    fullView.by0 = uint8_t(view.jobRect[1] / 4);
    // The far edges round up and the near edges down, so a partly covered block belongs to the
    // view. A right edge at pixel 130 gives (130 + 7) / 8 = 17, one past block 16, which holds
    // pixels 128 to 135.
    fullView.bx1 = uint8_t((view.jobRect[2] + 7) / 8);
    fullView.by1 = uint8_t((view.jobRect[3] + 3) / 4);
    if (slots != nullptr)
        fullViewWords = static_cast<uint32_t*>(OcclusionArenaAlloc(scope.arena, 128 * 4));
    if (fullViewWords != nullptr)
    {
        // One word holds the 32 pixels of a block. The count is rounded up to a multiple of four,
        // so 5 x 3 blocks fill 16 words, and it is capped at the 128 words allocated.
        const int32_t words = (fullView.Width() * fullView.Height() + 3) / 4 * 4;
        std::fill(fullViewWords, fullViewWords + std::min(words, 128), 0xFFFFFFFFu);
    }
    fullView.words = fullViewWords;
}

// Masks that point into the store or the full view are dead after this call. The members are set
// to null, so a second call releases nothing.
void PortalTraversal::Release()
{
    // The last block taken first: store, full view, pool, items, node bits.
    for (void* block : {static_cast<void*>(store), static_cast<void*>(fullViewWords),
                        slots != nullptr ? static_cast<void*>(reinterpret_cast<uint32_t*>(slots) - 4) : nullptr,
                        static_cast<void*>(items), static_cast<void*>(nodeBits)})
        if (block != nullptr)
            OcclusionArenaRelease(scope.arena, block);
    store = nullptr;
    fullViewWords = nullptr;
    slots = nullptr;
    items = nullptr;
    nodeBits = nullptr;
}

// Attaches the writer's depth buffers, then floods only if Start succeeds. The scope's result is
// returned in both cases, and after a failed Start it holds the reason.
int32_t PortalTraversal::Run(VisibilityWriter& output, bool staticCullingAllowed, bool useNearQuad,
                             const float originMin[3], const float originMax[3], int32_t object)
{
    writer = &output;
    if (output.outputDepth != nullptr)
    {
        depthTarget.buffer = output.outputDepth->depthData;
        // Clears the whole buffer, because depthData is an array member; with a pointer in its
        // place sizeof would give the pointer's size.
        std::memset(depthTarget.buffer, 0, sizeof(output.outputDepth->depthData));
        depthTarget.farthest = 0.0f;
    }
    inputDepth = output.inputDepth;
    inputFarthest = output.inputFarthest;
    if (Start(useNearQuad, staticCullingAllowed, originMin, originMax, object))
        Flood();
    return scope.result;
}

// Prepares slots, origin, tile items and the block store for Flood. False comes with the reason in
// scope.result. The slot lists must be ready before FindStartTiles, which already takes a slot for
// each start cell.
bool PortalTraversal::Start(bool useNearQuad, bool staticCullingAllowed, const float originMin[3],
                            const float originMax[3], int32_t object)
{
    if (slots == nullptr || items == nullptr)
    {
        scope.result = kOcclusionResultOutOfMemory;
        return false;
    }
    // The pool: slot 0 the pending ring's sentinel, the rest free in order.
    retiredHead = 0;
    pendingCount = 0;
    slots[0].next = slots[0].prev = 0;
    // Slot 0 is never handed out, so index 0 can end the free and retired lists. A pool of one
    // slot has an empty free list.
    freeHead = slotCount > 1 ? 1 : 0;
    for (uint32_t s = 1; s < slotCount; ++s)
        slots[s].next = uint16_t(s + 1 < slotCount ? s + 1 : 0);
    // The sink takes its slot before any cell does. The retired list was emptied above, so with no
    // free slot this gives 0 instead of stealing one, and FinishDepth checks for that.
    sinkSlot = AllocateSlot(0);
    staticCulling = staticCullingAllowed && !view.hasMargin;
    startObject = object;
    if (view.orthographic)
        useNearQuad = true;
    if (useNearQuad)
    {
        const float* n = view.planes[kOcclusionNearPlane];
        // The near plane need not be normalised, so the distance is divided by the normal's
        // length. With normal (0, 0, 2), constant -1 and the camera at the origin, it is -(-1) / 2
        // = 0.5 along the normal.
        const double length = std::sqrt(double(n[0]) * n[0] + double(n[1]) * n[1] + double(n[2]) * n[2]);
        nearDistance = -(double(n[0]) * view.cameraPosition[0] + double(n[1]) * view.cameraPosition[1] +
                         double(n[2]) * view.cameraPosition[2] + double(n[3])) /
                       length;
    }

    // The origin: the caller's box when not empty, else the near quad or
    // the camera point; it must lie in the data bounds.
    const bool box = originMin[0] <= originMax[0] && originMin[1] <= originMax[1] && originMin[2] <= originMax[2];
    // A box whose minimum equals its maximum is a single point and still counts as a box. One
    // inverted axis is enough to make it empty and to fall back to the quad or the camera.
    origin.mode = box ? 0 : (useNearQuad ? 1 : 2);
    std::copy(originMin, originMin + 3, origin.boxMin);
    std::copy(originMax, originMax + 3, origin.boxMax);
    std::copy(view.cameraPosition, view.cameraPosition + 3, origin.point);
    NearQuad(view, origin.quad);
    float boundsMin[3], boundsMax[3];
    DataBounds(boundsMin, boundsMax);
    // Testing the corners is enough: the bounds are convex, so a box or quad with its corners
    // inside lies inside as a whole.
    bool inside = true;
    if (origin.mode == 0)
        inside = PointInBox(origin.boxMin, boundsMin, boundsMax) && PointInBox(origin.boxMax, boundsMin, boundsMax);
    else if (origin.mode == 1)
        for (const float* corner : origin.quad)
            inside = inside && PointInBox(corner, boundsMin, boundsMax);
    else
        inside = PointInBox(origin.point, boundsMin, boundsMax);
    if (!inside)
    {
        scope.result = kOcclusionResultOutsideData;
        return false;
    }

    perspective = !view.orthographic;
    for (int32_t k = 0; k < 3; ++k)
    {
        // NextTile orders the children by the camera's position in perspective views. Orthographic
        // views use the signs of the near plane's normal instead, and their position is left at
        // zero.
        viewPosition[k] = perspective ? view.cameraPosition[k] : 0.0f;
        directionSigns[k] = normalSigns[k] ? 1 : 0;
    }
    // False means the items ran out. A free list with nothing left also counts as out of memory,
    // even when the last slot was taken successfully, since AddStartCell drops a cell silently
    // when it gets none. An empty walker means no start cell was found; a result already set, such
    // as the one for missing cells, is kept.
    const bool ok = FindStartTiles();
    if (!ok || freeHead == 0)
        scope.result = kOcclusionResultOutOfMemory;
    else if (walker.Empty() && scope.result == kOcclusionResultOk)
        scope.result = kOcclusionResultOutsideData;
    if (scope.result != kOcclusionResultOk)
        return false;
    store = static_cast<CoverageBlockStore*>(OcclusionArenaAlloc(scope.arena, sizeof(CoverageBlockStore)));
    if (store == nullptr)
    {
        scope.result = kOcclusionResultOutOfMemory;
        return false;
    }
    store->Reset(fullViewWords);
    // The map covers one tile's cells at a time and still holds those of the last start tile. The
    // start slots are not lost by this, as they hang from the items.
    ClearCellMap();
    return true;
}

// Tests a node's or cell's box against the origin in the form Start chose: box, quad or point.
// Contact with the border counts.
bool PortalTraversal::OriginTouches(const float min[3], const float max[3]) const
{
    switch (origin.mode)
    {
    case 0:
        return BoxesOverlap(min, max, origin.boxMin, origin.boxMax);
    case 1:
        return BoxOverlapsQuad(min, max, origin.quad);
    case 2:
        return PointInBox(origin.point, min, max);
    default:
        return true;
    }
}

// A tile is named by its byte offset into the data blocks, and offset 0 means no tile. The
// functions that read a record do not test for null, so their callers must pass a real tile.
const uint8_t* OcclusionTile(const OcclusionDataHeader* data, uint32_t tile)
{
    return tile != 0 ? BlockBytes(data) + tile : nullptr;
}

const uint8_t* PortalTraversal::Tile(uint32_t tile) const
{
    return OcclusionTile(data, tile);
}

// The sum wraps in 32 bits before it is added to the pointer. A tile at 0x1000 whose field holds
// 0xFFFFFF00 gets its part at 0xF00, which is 0x100 bytes before the record.
const uint8_t* OcclusionTilePart(const OcclusionDataHeader* data, uint32_t tile, uint32_t field)
{
    // A tile's offsets count from the record, in 32 bits: a part may lie
    // before it (the validation reads them the same way).
    return BlockBytes(data) + uint32_t(tile + LoadWord(BlockBytes(data) + tile + field));
}

const uint8_t* PortalTraversal::TilePart(uint32_t tile, uint32_t field) const
{
    return OcclusionTilePart(data, tile, field);
}

void OcclusionTileBox(const OcclusionDataHeader* data, uint32_t tile, float min[3], float max[3])
{
    const uint8_t* record = OcclusionTile(data, tile);
    for (int32_t k = 0; k < 3; ++k)
    {
        min[k] = LoadFloat(record + kTileBoxMin + 4 * k);
        max[k] = LoadFloat(record + kTileBoxMax + 4 * k);
    }
}

void PortalTraversal::TileBox(uint32_t tile, float min[3], float max[3]) const
{
    OcclusionTileBox(data, tile, min, max);
}

void PortalTraversal::DataBounds(float min[3], float max[3]) const
{
    for (int32_t k = 0; k < 3; ++k)
    {
        min[k] = HeaderFloat(data, kHeaderBoundsMin + 4 * k);
        max[k] = HeaderFloat(data, kHeaderBoundsMax + 4 * k);
    }
}

// Widens the node's box by the tile's margin and the view's, then tests one corner of it against
// each of six planes. If that corner is behind a plane, the box is taken to be wholly behind. This
// holds only while the sign table matches the planes. Node boxes without a tile are culled.
bool PortalTraversal::FrustumCulls(const TreeWalkerEntry& entry, uint32_t tile) const
{
    if (tile == 0)
        return true;
    const float tileMargin = LoadFloat(Tile(tile) + kTileMargin);
    float min[4], max[4];
    for (int32_t k = 0; k < 3; ++k)
    {
        min[k] = entry.min[k] - (tileMargin + view.marginVector[k]);
        max[k] = entry.max[k] + (tileMargin + view.marginVector[k]);
    }
    // The fourth lane is 1 in both corners, so the loop over four components adds the plane's
    // constant whichever way its sign entry points.
    min[3] = max[3] = 1.0f;
    // The camera plane, then the far and the four side planes.
    for (int32_t p = 0; p < 6; ++p)
    {
        const float* plane = p == 0 ? view.cameraPlane : view.planeTable[p];
        const uint32_t* sign = view.signTable[p == 0 ? 0 : p];
        float d = 0.0f;
        for (int32_t k = 0; k < 4; ++k)
            d += plane[k] * (sign[k] != 0 ? max[k] : min[k]);
        if (d < 0.0f)
            return true;
    }
    return false;
}

// Drops the top entry and counts it as done in its parent. A parent whose second child is done is
// finished too, which counts in the next parent up. When the last leaf under a low child goes,
// that child's count drops from 1 to 0 and the root's from 2 to 1, where the loop stops.
void PortalTraversal::PopEntry()
{
    --walker.depth;
    while (pathCount > 0)
    {
        if (--path[pathCount - 1].remaining != 0)
            break;
        --pathCount;
    }
}

// Walks the tile tree from the root, building the items and setting bits for the leaves and
// cut-off nodes that may be seen. Nodes touching the origin are followed down to their leaves
// regardless of frustum and distance, so culling cannot lose a start cell. False means that the
// items did not suffice.
bool PortalTraversal::FindStartTiles()
{
    itemCount = 1;
    walker.Clear();
    float boundsMin[3], boundsMax[3];
    DataBounds(boundsMin, boundsMax);
    walker.Reset(tileTree, boundsMin, boundsMax, 1);
    items[1] = 0;
    itemCount = 2;
    pathCount = 0;
    // FindItem keeps its cached result in the same path array that this walk uses as its stack, so
    // the cache must be dropped here.
    cachedKey = -1;
    const int32_t savedCounter = scope.query.viewCounter.next++;
    const uint8_t* tileTable = HeaderOffsetPart(data, kHeaderTileTable);
    const uint8_t* lod = HeaderOffsetPart(data, kHeaderLodDistances);
    bool full = false;
    bool anyStartCell = false;
    while (!walker.Empty() && itemCount < itemCapacity)
    {
        TreeWalkerEntry& e = walker.Top();
        const uint32_t node = uint32_t(e.node);
        const uint32_t tile = tileTable != nullptr ? LoadWord(tileTable + size_t(node) * 4) : 0;
        bool contains = OriginTouches(e.min, e.max);
        bool descend = false;
        if (e.code == kTreeLeafCode)
        {
            if (contains)
            {
                if (FindStartCells(node, e.item))
                {
                    anyStartCell = true;
                    for (int32_t i = pathCount - 1; i >= 0; --i)
                    {
                        uint16_t& value = items[path[i].item];
                        if ((value & 0x7FFF) != 0)
                            break;
                        value |= kItemPendingMark;
                    }
                }
                else
                    contains = false;
            }
            // A leaf the origin touches but where no start cell was found is treated like the
            // others: it gets its bit only if the frustum does not cull it.
            if (contains || !FrustumCulls(e, tile))
                nodeBits->Set(node);
            PopEntry();
            continue;
        }
        if (tile == 0 || contains)
            descend = true;
        else if (FrustumCulls(e, tile))
        {
            PopEntry();
            continue;
        }
        else if (sizeThreshold > 0.0f && lod != nullptr)
        {
            // The squared distance from the camera to the nearest point of the box; an axis on
            // which the camera is within the box adds nothing. Gaps of 3 and 4 on two axes give a
            // distance of 5.
            double distanceSquared = 0.0;
            for (int32_t k = 0; k < 3; ++k)
            {
                const double p = view.cameraPosition[k];
                const double d = p < e.min[k] ? e.min[k] - p : (p > e.max[k] ? p - e.max[k] : 0.0);
                distanceSquared += d * d;
            }
            // Past the node's stored distance times the threshold, the whole subtree is
            // represented by this node's bit. A stored distance of 10 and a threshold of 2 cut off
            // beyond 20.
            if (std::sqrt(distanceSquared) > double(LoadFloat(lod + size_t(node) * 4)) * sizeThreshold)
            {
                nodeBits->Set(node);
                PopEntry();
                continue;
            }
            descend = true;
        }
        else
            descend = true;
        if (descend)
        {
            if (itemCapacity - itemCount < 2)
            {
                full = true;
                break;
            }
            // The children take two neighbouring items, low first, so the parent can name both
            // with one index.
            const uint32_t first = itemCount;
            items[first] = items[first + 1] = 0;
            itemCount += 2;
            items[e.item] = uint16_t(kItemSplit | first);
            // Must be copied before Split, which overwrites the stack entry that e refers to.
            const uint32_t parentItem = e.item;
            if (!walker.Split(walker.SplitOf(e), true, first, first + 1))
            {
                PopEntry();
                continue;
            }
            if (pathCount < TreeWalker::kMaxDepth + 1)
                path[pathCount++] = {uint16_t(parentItem), 2};
        }
    }
    if (!walker.Empty() && itemCount >= itemCapacity)
        full = true;
    // Ready for NextTile when some tile holds a start cell. (The root's item
    // of a split tree is never 0, so the start cells found are counted.)
    walker.Clear();
    if (anyStartCell && (items[1] & 0x7FFF) != 0)
        walker.Reset(tileTree, boundsMin, boundsMax, 1);
    // Undoes the increment made before the loop, so the counter leaves the walk unchanged. A
    // return added in between would skip this.
    scope.query.viewCounter.next = savedCounter;
    // Using exactly the last item is also reported as failure, because the walk cannot tell it
    // from having run out.
    return !full && itemCount < itemCapacity;
}

// Returns the item of the next leaf with a cell list, and its node in nodeOut, or 0 when the walk
// is over. The leaf stays on top of the walker, so the next call gives the same tile again until
// its item has been emptied.
uint32_t PortalTraversal::NextTile(int32_t& nodeOut)
{
    while (!walker.Empty())
    {
        TreeWalkerEntry& e = walker.Top();
        const uint16_t value = e.item < itemCount ? items[e.item] : 0;
        if ((value & 0x7FFF) == 0)
        {
            // Nothing is listed here, so the node's bit is cleared and the entry dropped for good.
            nodeBits->Clear(uint32_t(e.node));
            --walker.depth;
            continue;
        }
        if ((value & kItemSplit) == 0)
        {
            nodeOut = e.node;
            return e.item;
        }
        const uint32_t n = value & 0x3FFF;
        if (n + 1 >= itemCount)
        {
            --walker.depth;
            continue;
        }
        const uint32_t axis = e.code < 3 ? e.code : 0;
        const float split = walker.SplitOf(e);
        // When only one child has an entry, that child goes first. Otherwise a perspective view
        // starts on the camera's side: a split at 10 with the camera at 4 takes the low child
        // first. Items are read only when an entry reaches the top, so the child left below can
        // still gain cells before its turn.
        bool lowFirst;
        if ((items[n + 1] & 0x7FFF) == 0)
            lowFirst = true;
        else if ((items[n] & 0x7FFF) == 0)
            lowFirst = false;
        else
            lowFirst = perspective ? split > viewPosition[axis] : directionSigns[axis] != 0;
        if (!walker.Split(split, lowFirst, n, n + 1))
            --walker.depth;
    }
    return 0;
}

// Finds a node's item by following its packed path from the root's item 1. Leading zeros are
// padding, the first 1 marks the start, and each later bit chooses a child: 1 the low, 0 the high.
// Bits 0, 0, 1, 1, 0 therefore mean low, then high. The last result is cached, so repeated lookups
// of one node cost nothing.
uint32_t PortalTraversal::FindItem(uint32_t node)
{
    if (int64_t(node) == cachedKey)
        return path[pathCount].item;
    pathCount = 0;
    cachedKey = node;
    const uint8_t* codes = HeaderOffsetPart(data, kHeaderPathCodes);
    const uint32_t width = HeaderWord(data, kHeaderPathCodeWidth);
    uint32_t item = 1;
    if (codes != nullptr && width != 0 && node < HeaderWord(data, kHeaderNodeTableCount))
    {
        const uint64_t start = uint64_t(node) * width;
        uint32_t bit = 0;
        while (bit < width && ReadPackedBits(codes, start + bit, 1) == 0)
            ++bit;
        for (++bit; bit < width && item < itemCount; ++bit)
        {
            if ((items[item] & 0x7FFF) == 0 && pathCount < TreeWalker::kMaxDepth)
                path[pathCount++] = {uint16_t(item), 0};
            // The children's items are n and n + 1, so bit 1 selects n and bit 0 selects n + 1.
            item = (items[item] & 0x3FFF) + 1 - ReadPackedBits(codes, start + bit, 1);
        }
    }
    path[pathCount].item = uint16_t(item < itemCount ? item : 0);
    return path[pathCount].item;
}

// Takes a free slot, else steals a retired one; 0 means neither exists. The new cell number is
// stored last because stealing still needs the old one. Linking the slot into a list is left to
// the caller.
uint16_t PortalTraversal::AllocateSlot(uint16_t cell)
{
    uint16_t s = freeHead;
    if (s != 0)
        freeHead = slots[s].next;
    else if ((s = StealRetiredSlot()) == 0)
        return 0;
    slots[s].cell = cell;
    return s;
}

// FinishCell must run before the mask is released, since it uses the coverage gathered so far. The
// slot returns with an empty mask and its old cell number.
uint16_t PortalTraversal::StealRetiredSlot()
{
    const uint16_t s = retiredHead;
    if (s == 0)
        return 0;
    retiredHead = slots[s].next;
    --cellBudget;
    // The cell is completed now, with the mask it has so far.
    FinishCell(s);
    ReleaseSlotMask(s);
    if (slots[s].cell < kCellMapSize)
        cellMap[slots[s].cell] = s;
    return s;
}

// Looks for the cell in the list of the target tile's item, giving state 2 when it is there. State
// 0 comes with a new slot that is not in the list yet, or with 0 when none could be had. The step
// count ends the search even if the links form a loop.
uint16_t PortalTraversal::FindOrAllocateExternalSlot(uint32_t& itemOut, uint32_t targetKey, uint16_t cell,
                                                     int32_t& stateOut)
{
    const uint32_t item = FindItem(targetKey);
    itemOut = item;
    uint16_t s = item != 0 ? uint16_t(items[item] & 0x3FFF) : 0;
    for (uint32_t steps = 0; s != 0 && s < slotCount && steps < slotCount; ++steps, s = slots[s].next)
        if (slots[s].cell == cell)
        {
            stateOut = 2;
            return s;
        }
    stateOut = 0;
    return AllocateSlot(cell);
}

// Puts a start cell with the full view at the head of the item's list. A cell can fill several
// leaves of the cell tree, so one whose map entry is already above 0x3FFF is skipped and gets no
// second slot.
void PortalTraversal::AddStartCell(uint32_t item, uint16_t cell)
{
    if (cell >= kCellMapSize || cellMap[cell] > 0x3FFF || item == 0 || item >= itemCount)
        return;
    const uint16_t s = AllocateSlot(cell);
    if (s == 0)
        return;
    slots[s].mask = fullView;
    slots[s].next = uint16_t(items[item] & 0x3FFF);
    // Only the low 14 bits hold the list head, and the flag bits above them are kept. Adding slot
    // 5 and then slot 6 to an empty list leaves 6 in the item, with 6 linked to 5 and 5 to 0.
    items[item] = uint16_t((items[item] & ~0x3FFF) | s);
    cellMap[cell] = uint16_t(s | kCellPending);
}

// Start cells share the words of the full view, which come from the arena and not from the store,
// so they must never be freed here. The slot ends with an empty mask either way.
void PortalTraversal::ReleaseSlotMask(uint16_t slot)
{
    CoverageMask& mask = slots[slot].mask;
    if (mask.words != nullptr && mask.words != fullViewWords && store != nullptr)
        store->Free(mask.words, CoverageMask::BlocksFor(mask.Width(), mask.Height()));
    mask = CoverageMask{};
}

void PortalTraversal::ClearCellMap()
{
    std::memset(cellMap, 0, sizeof(cellMap));
}

// One word packs both the node count, in its upper 27 bits, and the width of a leaf entry, in its
// lower 5. Without stored splits the pointer is null, and the walker halves the boxes instead.
TreeDescription OcclusionCellTree(const OcclusionDataHeader* data, uint32_t tile)
{
    const uint8_t* record = OcclusionTile(data, tile);
    TreeDescription tree;
    tree.nodeCount = LoadWord(record + kTileCellTree) >> 5;
    tree.codes = OcclusionTilePart(data, tile, kTileCellCodes);
    tree.splitCount = LoadWord(record + kTileSplitCount);
    tree.splits = tree.splitCount != 0 ? OcclusionTilePart(data, tile, kTileSplits) : nullptr;
    return tree;
}

TreeDescription PortalTraversal::CellTree(uint32_t tile) const
{
    return OcclusionCellTree(data, tile);
}

// Finds the tile's start cells by object when one is given, else by the origin. A tile without
// cells, records or a cell tree sets the scope's result, which makes Start fail. The cell map is
// cleared first because cell numbers repeat from tile to tile.
bool PortalTraversal::FindStartCells(uint32_t node, uint32_t item)
{
    const uint8_t* tileTable = HeaderOffsetPart(data, kHeaderTileTable);
    const uint32_t tile = tileTable != nullptr ? LoadWord(tileTable + size_t(node) * 4) : 0;
    const uint8_t* record = Tile(tile);
    if (record == nullptr || (LoadWord(record + kTileCells) & 0xFFFF) == 0 ||
        LoadWord(record + kTileCellRecords) == 0 || (LoadWord(record + kTileCellTree) >> 5) == 0)
    {
        scope.result = kOcclusionResultNoCells;
        return false;
    }
    ClearCellMap();
    return startObject != -1 ? FindStartCellsByObject(item, tile) : FindStartCellsByOrigin(item, tile);
}

bool PortalTraversal::FindStartCellsByOrigin(uint32_t item, uint32_t tile)
{
    float boxMin[3], boxMax[3];
    TileBox(tile, boxMin, boxMax);
    TreeWalker cells;
    cells.Reset(CellTree(tile), boxMin, boxMax, 0);
    bool found = false;
    while (!cells.Empty())
    {
        TreeWalkerEntry& e = cells.Top();
        if (!OriginTouches(e.min, e.max))
        {
            --cells.depth;
            continue;
        }
        if (e.code == kTreeLeafCode)
        {
            const uint32_t node = uint32_t(e.node);
            // The node number less its rank counts the leaves before it. In a tree of a root and
            // two leaves both leaves have rank 1, so nodes 1 and 2 become leaves 0 and 1.
            const int32_t cell = LocateCellInLeaf(tile, node - cells.tree.Rank(node), view.cameraPosition);
            if (cell >= 0)
            {
                AddStartCell(item, uint16_t(cell));
                if (scope.HasSinkFlag(kOcclusionQueryDrawStartCells))
                    DrawStartCell(tile, uint32_t(cell));
                found = true;
            }
            --cells.depth;
            continue;
        }
        if (!cells.Split(cells.SplitOf(e), true))
            --cells.depth;
    }
    return found;
}

// Decodes one leaf: -1 for no cell, a cell number, or a plane node's index with bit 31 set. At
// width 4 the value 15 means none, 5 is cell 5, and 10 (binary 1010) is plane node 2. A width of 0
// or a missing table gives -1.
int32_t OcclusionReadLeafEntry(const OcclusionDataHeader* data, uint32_t tile, uint32_t leaf)
{
    const uint8_t* record = OcclusionTile(data, tile);
    const uint32_t table = LoadWord(record + kTileLeafTable);
    const uint32_t width = LoadWord(record + kTileCellTree) & 31;
    if (table == 0 || width == 0)
        return -1;
    const uint32_t value = ReadPackedBits(OcclusionTilePart(data, tile, kTileLeafTable), uint64_t(leaf) * width, width);
    const uint32_t none = (1u << width) - 1;
    if (value == none)
        return -1;
    if ((value & (1u << (width - 1))) == 0)
        return int32_t(value);
    return int32_t(0x80000000u | (value & (none / 2)));
}

int32_t PortalTraversal::ReadLeafEntry(uint32_t tile, uint32_t leaf) const
{
    return OcclusionReadLeafEntry(data, tile, leaf);
}

// Returns the leaf's cell at once when it has just one. Otherwise it descends the plane nodes by
// the point's side of each plane until a side is marked as a leaf, which names a cell or none. Too
// many steps also give -1.
int32_t OcclusionLocateCellInLeaf(const OcclusionDataHeader* data, uint32_t tile, uint32_t leaf, const float point[3])
{
    const int32_t entry = OcclusionReadLeafEntry(data, tile, leaf);
    if (entry >= 0 || entry == -1)
        return entry;
    const uint8_t* nodes = OcclusionTilePart(data, tile, kTilePlaneNodes);
    const uint8_t* planes = OcclusionTilePart(data, tile, kTilePlanes);
    uint32_t node = uint32_t(entry) & 0x7FFFFFFF;
    for (int32_t step = 0; step < kMaxPlaneSteps; ++step)
    {
        const uint32_t w0 = LoadWord(nodes + size_t(node) * kPlaneNodeSize);
        const uint32_t w1 = LoadWord(nodes + size_t(node) * kPlaneNodeSize + 4);
        const uint8_t* plane = planes + size_t(w0 & kPlaneIndexMask) * kPlaneSize;
        const double s = double(LoadFloat(plane)) * point[0] + double(LoadFloat(plane + 4)) * point[1] +
                         double(LoadFloat(plane + 8)) * point[2] + double(LoadFloat(plane + 12));
        // A point on the plane goes to the positive side. The sum is formed in double but its sign
        // is taken after rounding to float, so a negative value too small for a float counts as on
        // the plane.
        const bool negative = float(s) < 0.0f;
        const uint32_t child = negative ? (w1 & 0xFFFF) : (w1 >> 16);
        if ((w0 & (negative ? kPlaneNegativeLeaf : kPlanePositiveLeaf)) != 0)
            return child == kPlaneNoCell ? -1 : int32_t(child);
        node = child;
    }
    return -1;
}

int32_t PortalTraversal::LocateCellInLeaf(uint32_t tile, uint32_t leaf, const float point[3]) const
{
    return OcclusionLocateCellInLeaf(data, tile, leaf, point);
}

// A cell's box is stored as six 16-bit fractions of the tile's box, the three minima first, with
// the upper half of each word before the lower. On a tile edge from 0 to 10, 0 gives 0, 65535
// gives 10 up to rounding, and 32768 just over 5.
void OcclusionCellBox(const OcclusionDataHeader* data, uint32_t tile, uint32_t cell, float min[3], float max[3])
{
    const uint8_t* record = OcclusionTile(data, tile);
    const uint8_t* words = OcclusionTilePart(data, tile, kTileCellRecords) + size_t(cell) * kCellRecordSize;
    const uint32_t q[6] = {LoadWord(words + 24) >> 16,    LoadWord(words + 24) & 0xFFFF, LoadWord(words + 28) >> 16,
                           LoadWord(words + 28) & 0xFFFF, LoadWord(words + 32) >> 16,    LoadWord(words + 32) & 0xFFFF};
    const float step = 1.0f / 65535.0f;
    for (int32_t k = 0; k < 3; ++k)
    {
        const float lo = LoadFloat(record + kTileBoxMin + 4 * k), hi = LoadFloat(record + kTileBoxMax + 4 * k);
        const float t0 = float(q[k]) * step, t1 = float(q[3 + k]) * step;
        min[k] = (1.0f - t0) * lo + t0 * hi;
        max[k] = (1.0f - t1) * lo + t1 * hi;
    }
}

void PortalTraversal::CellBox(uint32_t tile, uint32_t cell, float min[3], float max[3]) const
{
    OcclusionCellBox(data, tile, cell, min, max);
}

// A cell is a start cell when its box touches the origin and its object list holds the start
// object. It counts as found even if no slot was left for it, which Start then reports as out of
// memory.
bool PortalTraversal::FindStartCellsByObject(uint32_t item, uint32_t tile)
{
    const uint8_t* record = Tile(tile);
    const uint32_t cellCount = std::min<uint32_t>(LoadWord(record + kTileCells) & 0xFFFF, kCellMapSize);
    const uint8_t* runs = HeaderOffsetPart(data, kHeaderObjectRuns);
    const uint32_t widths = HeaderWord(data, kHeaderRunWidths);
    const uint32_t indexWidth = widths & 31, runWidth = (widths >> 5) & 31;
    const uint32_t entries = HeaderWord(data, kHeaderObjectRunCount);
    bool found = false;
    for (uint32_t cell = 0; cell < cellCount; ++cell)
    {
        float min[3], max[3];
        CellBox(tile, cell, min, max);
        if (!OriginTouches(min, max))
            continue;
        const uint8_t* words = TilePart(tile, kTileCellRecords) + size_t(cell) * kCellRecordSize;
        uint32_t entry = LoadWord(words + kCellFirstObjectRun * 4);
        uint64_t left = LoadWord(words + kCellObjectCount * 4);
        bool listed = false;
        // The list is a number of objects spread over runs of consecutive indices, and the last
        // run is cut to what remains. Five objects over the runs (10, length 3) and (40, length 4)
        // are 10 to 12 and 40 to 41.
        for (; left > 0 && runs != nullptr && entry < entries && !listed; ++entry)
        {
            const PackedRun run = ReadPackedRun(runs, entry, indexWidth, runWidth);
            const uint64_t taken = std::min<uint64_t>(run.run, left);
            listed = uint64_t(startObject) >= run.index && uint64_t(startObject) < run.index + taken;
            left -= taken;
        }
        if (!listed)
            continue;
        if (cellMap[cell] <= 0x3FFF)
        {
            const uint16_t s = AllocateSlot(uint16_t(cell));
            if (s != 0)
            {
                slots[s].mask = fullView;
                slots[s].next = uint16_t(items[item] & 0x3FFF);
                items[item] = uint16_t((items[item] & ~0x3FFF) | s);
                cellMap[cell] = uint16_t(s | kCellPending);
            }
        }
        if (scope.HasSinkFlag(kOcclusionQueryDrawStartCells))
            DrawStartCell(tile, cell);
        found = true;
    }
    return found;
}

// Searches both sides of every plane node below this one, as no point is given to choose a side.
// The depth limit ends the recursion when the node links form a loop.
bool PortalTraversal::PlaneTreeContains(uint32_t tile, uint32_t node, uint32_t cell, int32_t depth) const
{
    if (depth > 64)
        return false;
    const uint8_t* nodes = TilePart(tile, kTilePlaneNodes);
    const uint32_t w0 = LoadWord(nodes + size_t(node) * kPlaneNodeSize);
    const uint32_t w1 = LoadWord(nodes + size_t(node) * kPlaneNodeSize + 4);
    const uint32_t children[2] = {w1 >> 16, w1 & 0xFFFF};
    const uint32_t leaves[2] = {w0 & kPlanePositiveLeaf, w0 & kPlaneNegativeLeaf};
    for (int32_t side = 0; side < 2; ++side)
    {
        if (leaves[side] != 0 ? children[side] == cell : PlaneTreeContains(tile, children[side], cell, depth + 1))
            return true;
    }
    return false;
}

// Walks the whole cell tree again without testing the origin, because the cell may fill leaves
// away from it. A leaf holds the cell either directly or somewhere in its plane nodes. The tile's
// own box is drawn last, in another colour.
void PortalTraversal::DrawStartCell(uint32_t tile, uint32_t cell) const
{
    OcclusionStatisticsSink* sink = scope.query.statisticsSink;
    if (sink == nullptr)
        return;
    float boxMin[3], boxMax[3];
    TileBox(tile, boxMin, boxMax);
    TreeWalker leaves;
    leaves.Reset(CellTree(tile), boxMin, boxMax, 0);
    while (!leaves.Empty())
    {
        TreeWalkerEntry& e = leaves.Top();
        if (e.code != kTreeLeafCode)
        {
            if (!leaves.Split(leaves.SplitOf(e), true))
                --leaves.depth;
            continue;
        }
        const uint32_t node = uint32_t(e.node);
        const int32_t entry = ReadLeafEntry(tile, node - leaves.tree.Rank(node));
        const bool holds = entry >= 0 ? uint32_t(entry) == cell
                                      : entry != -1 && PlaneTreeContains(tile, uint32_t(entry) & 0x7FFFFFFF, cell);
        if (holds)
            sink->DrawBox(Vector3f(e.min[0], e.min[1], e.min[2]), Vector3f(e.max[0], e.max[1], e.max[2]),
                          Vector4f(0.5f, 0.5f, 0.5f, 0.5f));
        --leaves.depth;
    }
    sink->DrawBox(Vector3f(boxMin[0], boxMin[1], boxMin[2]), Vector3f(boxMax[0], boxMax[1], boxMax[2]),
                  Vector4f(1.0f, 1.0f, 0.0f, 1.0f));
}

// Turns the coverage gathered in the sink's slot into the output depth and publishes the farthest
// value. Without an output it does nothing, and without a sink mask only the farthest value is
// written.
void PortalTraversal::FinishDepth()
{
    if (writer == nullptr || writer->outputDepth == nullptr || depthTarget.buffer == nullptr)
        return;
    const CellSlot* sink = sinkSlot != 0 ? &slots[sinkSlot] : nullptr;
    if (sink != nullptr && sink->mask.words != nullptr)
    {
        depthTarget.WriteCoverageDepth(sink->mask, 1.0f);
        if (inputDepth != nullptr)
        {
            // The input can only add occlusion, over the job's own blocks.
            depthTarget.farthest = std::max(depthTarget.farthest, inputFarthest);
            for (int32_t by = view.jobRect[1] / 4; by < (view.jobRect[3] + 3) / 4; ++by)
                for (int32_t bx = view.jobRect[0] / 8; bx < (view.jobRect[2] + 7) / 8; ++bx)
                    for (int32_t i = 0; i < 32; ++i)
                    {
                        // A row of blocks takes 256 values, that is 8 blocks of 32. Block (2, 1)
                        // with i = 3 is at 256 + 64 + 3 = 323.
                        const int32_t at = by * 256 + bx * 32 + i;
                        depthTarget.buffer[at] = std::min(depthTarget.buffer[at], inputDepth[at]);
                    }
        }
    }
    writer->outputDepth->farthest = depthTarget.farthest;
}

// A separating axis test with centres and half sizes: the three box axes first, then the cross
// products of each with the segment. Contact counts as overlap. A segment of zero length makes the
// last three tests compare 0 with 0, so the box axes alone decide.
bool SegmentOverlapsBox(const float min[3], const float max[3], const float a[3], const float b[3])
{
    float c[3], e[3], m[3], h[3], d[3];
    for (int k = 0; k < 3; ++k)
    {
        c[k] = 0.5f * (min[k] + max[k]);
        e[k] = 0.5f * (max[k] - min[k]);
        m[k] = 0.5f * (a[k] + b[k]);
        h[k] = 0.5f * (b[k] - a[k]);
        d[k] = m[k] - c[k];
        // With the box from 0 to 2 and the segment from 3 to 5 on one axis, the centres are 3
        // apart and the half sizes add up to 2, so they are separate.
        if (std::fabs(d[k]) > std::fabs(h[k]) + e[k])
            return false;
    }
    const float ax = std::fabs(h[0]), ay = std::fabs(h[1]), az = std::fabs(h[2]);
    if (std::fabs(d[2] * h[1] - d[1] * h[2]) > ay * e[2] + az * e[1])
        return false;
    if (std::fabs(h[2] * d[0] - d[2] * h[0]) > e[2] * ax + az * e[0])
        return false;
    if (std::fabs(d[1] * h[0] - h[1] * d[0]) > e[1] * ax + ay * e[0])
        return false;
    return true;
}

// First requires that the ends are not strictly on the same side of the quad's plane, then that
// the line through them passes all four edges on the same side. Zero volumes count as contact. The
// quad must be convex with its corners in order around the edge.
bool SegmentCrossesQuad(const float a[3], const float b[3], const float quad[4][3])
{
    const float va = Volume(quad[0], quad[1], quad[2], a);
    const float vb = Volume(quad[0], quad[1], quad[2], b);
    if ((va > 0.0f && vb > 0.0f) || (va < 0.0f && vb < 0.0f))
        return false;
    bool positive = false, negative = false;
    for (int i = 0; i < 4; ++i)
    {
        const float v = Volume(a, b, quad[i], quad[(i + 1) % 4]);
        positive |= v > 0.0f;
        negative |= v < 0.0f;
    }
    return !(positive && negative);
}

// Goes from cheap tests to costly ones: a corner inside the box, all corners beyond one face, an
// edge through the box, and finally the box piercing the quad's interior.
bool BoxOverlapsQuad(const float min[3], const float max[3], const float quad[4][3])
{
    uint32_t codes[4];
    for (int i = 0; i < 4; ++i)
    {
        const float* q = quad[i];
        // One bit for each face the corner is beyond. A corner above the maximum x and below the
        // minimum y has 1 + 16 = 17; a bit shared by all four corners proves the quad is outside.
        codes[i] = (q[0] > max[0] ? 1u : 0u) | (q[1] > max[1] ? 2u : 0u) | (q[2] > max[2] ? 4u : 0u) |
                   (q[0] < min[0] ? 8u : 0u) | (q[1] < min[1] ? 16u : 0u) | (q[2] < min[2] ? 32u : 0u);
        if (codes[i] == 0)
            return true;
    }
    if ((codes[0] & codes[1] & codes[2] & codes[3]) != 0)
        return false;
    for (int i = 0; i < 4; ++i)
        if (SegmentOverlapsBox(min, max, quad[i], quad[(i + 1) % 4]))
            return true;
    float e1[3], e2[3], n[3];
    Subtract(quad[1], quad[0], e1);
    Subtract(quad[2], quad[0], e2);
    Cross(e1, e2, n);
    float from[3], to[3];
    // Picks the box diagonal that runs most nearly along the quad's normal. If the quad's plane
    // cuts the box, it cuts this diagonal, and as no edge enters the box, the cut is wholly inside
    // or wholly outside the quad, so one segment decides.
    for (int k = 0; k < 3; ++k)
    {
        from[k] = n[k] >= 0.0f ? min[k] : max[k];
        to[k] = n[k] >= 0.0f ? max[k] : min[k];
    }
    return SegmentCrossesQuad(from, to, quad);
}

// The index's bits choose the planes: 4 for far instead of near, 2 for left instead of right, 1
// for bottom instead of top. Index 5 is the far, right, bottom corner.
void FrustumCorner(const OcclusionViewState& view, int32_t index, float out[3])
{
    const float* depth = view.planes[(index & 4) == 0 ? kOcclusionNearPlane : kOcclusionFarPlane];
    const float* side = view.planes[(index & 2) == 0 ? kOcclusionRightPlane : kOcclusionLeftPlane];
    const float* vertical = view.planes[(index & 1) == 0 ? kOcclusionTopPlane : kOcclusionBottomPlane];
    IntersectThreePlanes(depth, side, vertical, out);
}

// Each corner differs from the one before in a single plane, so the four go round the rectangle.
// The overlap tests treat neighbours as edges; in plain order 0, 1, 2, 3 two of those edges would
// be diagonals.
void NearQuad(const OcclusionViewState& view, float quad[4][3])
{
    // (first, first), (first, second), (second, second), (second, first).
    const int32_t corners[4] = {0, 1, 3, 2};
    for (int32_t i = 0; i < 4; ++i)
        FrustumCorner(view, corners[i], quad[i]);
}
