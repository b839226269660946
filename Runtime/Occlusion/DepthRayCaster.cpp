/*
 * Casts one ray for each pixel of a 64 x 64 grid from the camera through cells joined by portals,
 * and reports the objects and clusters met and the depth each ray gets to. The constructor takes
 * the object tables and works out the ray geometry; Run finds the camera's cell by descending the
 * tile tree and then the tile's cell tree. For each ray Run resets the stack, the reach and the
 * visited set, and WalkRay pops cells, tests their objects and pushes the cells behind their
 * portals. CellIterator keeps the current tile loaded and shares the visited set with the caster.
 * Release gives the caster's arrays back, so Run must come before it.
 */
#include "Runtime/Occlusion/DepthRayCaster.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/ObjectModel/Interfaces/OcclusionModuleInterface.h"
#include "Runtime/Occlusion/OcclusionDataLayout.h"
#include "Runtime/Occlusion/OcclusionMath.h"
#include "Runtime/Occlusion/OcclusionQueryScope.h"
#include "Runtime/Occlusion/OcclusionViewState.h"
#include "Runtime/Occlusion/OcclusionVisibility.h"
#include "Runtime/Occlusion/PortalFootprint.h"
#include "Runtime/Occlusion/PortalTraversal.h"

using namespace occlusion;

namespace
{
// Stands for no upper limit, on a ray's exit as on an object's distance range.
constexpr float kFloatMax = 3.4028235e38f;

// Looks up a tile by tree node; 0 means no tile, and the callers test for it. The node count sits
// above the low five bits of its header word.
uint32_t TileOfNode(const OcclusionDataHeader* data, int32_t node)
{
    const uint8_t* table = HeaderPart(data, kHeaderTileTable);
    if (table == nullptr || node < 0 || uint32_t(node) >= (HeaderWord(data, kHeaderTileNodeCount) >> 5))
        return 0;
    return LoadWord(table + size_t(node) * 4);
}

int32_t FirstCell(const OcclusionDataHeader* data, int32_t node)
{
    // The validation reads the table only when the node table has nodes.
    const uint8_t* first = HeaderPart(data, kHeaderFirstCells);
    const uint32_t nodes = HeaderWord(data, kHeaderNodeTableCount);
    // A node equal to the count is allowed: the table has one entry more than there are nodes, and
    // the constructor reads the cell total from it.
    if (first == nullptr || nodes == 0 || node < 0 || uint32_t(node) > nodes)
        return 0;
    return int32_t(LoadWord(first + size_t(node) * 4));
}

// Down a tree to the leaf holding the point: the node, or -1. The tree
// walker's descent with only the path's one node kept: a point below a
// split goes to the low child, any other to the high one, and a tree deeper
// than the walker's stack or a child past the node count ends it.
int32_t DescendToLeaf(const TreeDescription& tree, const float rootMin[3], const float rootMax[3], const float p[3])
{
    // Written as a negated test so that a NaN coordinate is rejected too.
    for (int32_t k = 0; k < 3; ++k)
        if (!(rootMin[k] <= p[k] && p[k] <= rootMax[k]))
            return -1;
    if (tree.nodeCount == 0)
        return -1;
    // The box is narrowed on the way down, because a node without a stored split is cut at the
    // middle of its current box.
    float min[3] = {rootMin[0], rootMin[1], rootMin[2]};
    float max[3] = {rootMax[0], rootMax[1], rootMax[2]};
    uint32_t node = 0;
    uint32_t code = tree.Code(0);
    for (int32_t depth = 0; code != kTreeLeafCode; ++depth)
    {
        // Bounds the descent whatever the tree data holds.
        if (depth + 1 >= TreeWalker::kMaxDepth)
            return -1;
        // A code above 2 that is not the leaf code is treated as axis 0, which keeps the index
        // inside the arrays.
        const uint32_t axis = code < 3 ? code : 0;
        const float split = tree.splits != nullptr && node < tree.splitCount
                                ? LoadFloat(tree.splits + size_t(node) * 4)
                                : 0.5f * (min[axis] + max[axis]);
        const uint32_t rank = tree.Rank(node);
        // The children of a split node of rank r are nodes 2r - 1 and 2r, so testing the higher
        // one covers both. Rank 1 gives nodes 1 and 2, rank 2 gives 3 and 4.
        if (2 * rank >= tree.nodeCount)
            return -1;
        if (split > p[axis])
        {
            node = 2 * rank - 1;
            max[axis] = split;
        }
        else
        {
            node = 2 * rank;
            min[axis] = split;
        }
        code = tree.Code(node);
    }
    return int32_t(node);
}

// Multiplies (x, y, z, 1) by a matrix stored row by row and divides by the fourth component.
void Unproject(const float m[16], float x, float y, float z, float out[3])
{
    float r[4];
    for (int32_t i = 0; i < 4; ++i)
        r[i] = m[4 * i] * x + m[4 * i + 1] * y + m[4 * i + 2] * z + m[4 * i + 3];
    for (int32_t k = 0; k < 3; ++k)
        out[k] = r[k] / r[3];
}

// Needs only the matrix rows for z and w, as the depth is their quotient.
float ClipDepth(const float m[16], const float p[3])
{
    const float z = m[8] * p[0] + m[9] * p[1] + m[10] * p[2] + m[11];
    const float w = m[12] * p[0] + m[13] * p[1] + m[14] * p[2] + m[15];
    return z / w;
}
} // namespace

int32_t LocateTileAtPoint(const OcclusionDataHeader* data, const float point[3])
{
    if (HeaderWord(data, kHeaderTileCodes) == 0)
        return -1;
    TreeDescription tree;
    tree.nodeCount = HeaderWord(data, kHeaderTileNodeCount) >> 5;
    tree.codes = HeaderPart(data, kHeaderTileCodes);
    tree.splits = HeaderPart(data, kHeaderTileSplits);
    // The split table is taken to hold an entry for every node; without that table DescendToLeaf
    // halves the boxes instead.
    tree.splitCount = tree.nodeCount;
    float min[3], max[3];
    for (int32_t k = 0; k < 3; ++k)
    {
        min[k] = HeaderFloat(data, kHeaderBoundsMin + 4 * k);
        max[k] = HeaderFloat(data, kHeaderBoundsMax + 4 * k);
    }
    return DescendToLeaf(tree, min, max, point);
}

int32_t LocateLeafInTile(const OcclusionDataHeader* data, uint32_t tile, const float point[3])
{
    const TreeDescription tree = OcclusionCellTree(data, tile);
    if (tree.nodeCount == 0)
        return -1;
    float min[3], max[3];
    OcclusionTileBox(data, tile, min, max);
    const int32_t node = DescendToLeaf(tree, min, max, point);
    // Turns a node number into a leaf number by taking off the rank: with a rank of 1, nodes 1 and
    // 2 become leaves 0 and 1.
    return node < 0 ? -1 : node - int32_t(NodeRank(tree, uint32_t(node)));
}

void LocatePoint(const OcclusionDataHeader* data, const float point[3], int32_t& node, int32_t& cell)
{
    // Both outputs start at -1, so each early return reports a point in no tile. A valid node with
    // cell -1 means that the leaf was found but no cell in it.
    node = cell = -1;
    const int32_t tileNode = LocateTileAtPoint(data, point);
    const uint32_t tile = TileOfNode(data, tileNode);
    if (tile == 0)
        return;
    const int32_t leaf = LocateLeafInTile(data, tile, point);
    if (leaf < 0)
        return;
    node = tileNode;
    const int32_t found = OcclusionLocateCellInLeaf(data, tile, uint32_t(leaf), point);
    // The low 16 bits hold the tile's cell count; a cell number outside it is turned into -1.
    const int32_t count = int32_t(LoadWord(OcclusionTile(data, tile) + kTileCells) & 0xFFFF);
    cell = found >= 0 && found < count ? found : -1;
}

DepthRayCaster::DepthRayCaster(OcclusionQueryScope& owner, const float position[3],
                               const OcclusionQueryOptions* options, const OcclusionViewState& state)
    : scope(owner), view(state), data(owner.query.data)
{
    std::copy(position, position + 3, camera);
    const uint32_t objectCount = HeaderWord(data, kHeaderStaticObjectCount);
    objectBounds = TakeOcclusionArrayView(scope.arena, scope.query.viewCounter, HeaderPart(data, kHeaderObjectBoxes),
                                          int32_t(kObjectBoxSize), objectCount);
    // Each array is taken only if the one before it was, so a failure leaves the later ones
    // untaken; Run checks all three before it casts.
    if (objectBounds != nullptr)
        objectDistances =
            TakeOcclusionArrayView(scope.arena, scope.query.viewCounter, HeaderPart(data, kHeaderObjectDistances),
                                   int32_t(kObjectDistanceSize), objectCount);
    const uint32_t nodes = HeaderWord(data, kHeaderNodeTableCount);
    totalCells = HeaderPart(data, kHeaderFirstCells) != nullptr ? uint32_t(FirstCell(data, int32_t(nodes))) : 0;
    if (objectDistances != nullptr)
        visited = AllocateOcclusionBitSet(scope.arena, totalCells);
    // A missing, zero, negative or NaN scale becomes 1. The square is kept because object
    // distances are compared squared.
    const float scale = options != nullptr && options->scale > 0.0f ? options->scale : 1.0f;
    scaleSquared = scale * scale;
    minimumCoverage = options != nullptr ? options->minimumCoverage : 0.0f;
    // The inversion works in place, so it gets a copy and the view's own matrix stays usable for
    // projecting.
    std::copy(view.worldToClip, view.worldToClip + 16, clipToWorld);
    InvertMatrix4x4InPlace(clipToWorld);
    const float* m = view.worldToClip;
    if (!view.hasFarPlane)
    {
        // The farthest depth of the data's corners in front of the eye.
        farDepth = 0.0f;
        for (int32_t c = 0; c < 8; ++c)
        {
            float p[3];
            // The three bits of c choose the corner: c = 5 takes the maximum in x and z and the
            // minimum in y.
            for (int32_t k = 0; k < 3; ++k)
                p[k] = HeaderFloat(data, ((c >> k & 1) != 0 ? kHeaderBoundsMax : kHeaderBoundsMin) + 4 * uint32_t(k));
            const float z = m[8] * p[0] + m[9] * p[1] + m[10] * p[2] + m[11];
            if (z >= 0.0f)
                farDepth = std::max(farDepth, ClipDepth(m, p));
        }
        // No corner in front of the eye, or none deeper than 0, leaves nothing to aim at, so a
        // fixed depth takes over.
        if (!(farDepth > 0.0f))
            farDepth = 0.99f;
    }
    float p0[3], p1[3], p2[3];
    Unproject(clipToWorld, 0.0f, 0.0f, farDepth, p0);
    Unproject(clipToWorld, 1.0f, 1.0f, farDepth, p1);
    Unproject(clipToWorld, -1.0f, 1.0f, farDepth, p2);
    for (int32_t k = 0; k < 3; ++k)
    {
        // The clip square is 2 wide and has 64 pixels a side, so half a pixel is 1/64. Dividing
        // the centre-to-corner vectors by 64 thus gives a pixel's own centre-to-corner vectors at
        // the far depth.
        diagonal1[k] = (p1[k] - p0[k]) / 64.0f;
        diagonal2[k] = (p2[k] - p0[k]) / 64.0f;
        // The larger of both diagonals on each axis bounds the pixel's half extent there;
        // RayBoxFootprint scales it with the distance along the ray.
        footprint[k] = std::max(std::fabs(diagonal1[k]), std::fabs(diagonal2[k]));
    }
}

void DepthRayCaster::Release()
{
    // The arrays are given back in the reverse of the order in which they were taken.
    if (visited != nullptr)
        OcclusionArenaRelease(scope.arena, visited);
    visited = nullptr;
    if (objectDistances != nullptr)
        ReleaseOcclusionArrayView(objectDistances);
    if (objectBounds != nullptr)
        ReleaseOcclusionArrayView(objectBounds);
    // Cleared so that a second Release does nothing.
    objectBounds = objectDistances = nullptr;
}

uint32_t CellPortalRange::Init(const OcclusionDataHeader* data, uint32_t tile, const uint8_t* cellRecord)
{
    const uint32_t offset = LoadWord(OcclusionTile(data, tile) + kTilePortals);
    const uint32_t firstPortal = LoadWord(cellRecord + kCellFirstPortal * 4);
    count = LoadWord(cellRecord + kCellPortalCount * 4);
    first = OcclusionTilePart(data, tile, kTilePortals) + size_t(firstPortal) * kPortalRecordSize;
    // A zero offset means the tile has no portal table, so the pointer computed above is dropped
    // and the count of 0 keeps callers from reading through it.
    if (offset == 0)
    {
        first = nullptr;
        count = 0;
    }
    return count;
}

CellIterator::CellIterator(OcclusionQueryScope& owner, const float at[3], OcclusionBitSet& visitedCells,
                           uint32_t cells)
    : scope(owner), data(owner.query.data), visited(visitedCells), totalCells(cells)
{
    std::copy(at, at + 3, point);
    // One entry more than there are nodes, to match the closing entry that FirstCell reads.
    firstCells = TakeOcclusionArrayView(scope.arena, scope.query.viewCounter, HeaderPart(data, kHeaderFirstCells), 4,
                                        HeaderWord(data, kHeaderNodeTableCount) + 1);
}

CellIterator::~CellIterator()
{
    if (cellRecords != nullptr)
        ReleaseOcclusionArrayView(cellRecords);
    if (firstCells != nullptr)
        ReleaseOcclusionArrayView(firstCells);
}

// Adds the tile's first cell number to a local one; -1 tells the caller that the node has no
// entry.
int32_t CellIterator::GlobalCell(int32_t tileNode, int32_t localCell) const
{
    // The validation reads the table only when the node table has nodes.
    const uint8_t* first =
        HeaderWord(data, kHeaderNodeTableCount) != 0 && tileNode >= 0 ? firstCells->At(uint32_t(tileNode)) : nullptr;
    return first != nullptr ? int32_t(LoadWord(first)) + localCell : -1;
}

bool CellIterator::LoadTile(int32_t tileNode)
{
    // Set before anything can fail, so that further stack entries of the same node do not load it
    // again.
    node = tileNode;
    cell = nullptr;
    // The former tile's view goes back before the next is taken, so an iterator holds at most one.
    if (cellRecords != nullptr)
        ReleaseOcclusionArrayView(cellRecords);
    cellRecords = nullptr;
    tile = TileOfNode(data, tileNode);
    if (tile == 0)
        return false;
    tileRecord = OcclusionTile(data, tile);
    const uint32_t cells = LoadWord(tileRecord + kTileCells);
    // One word holds two counts: the cells in the low 16 bits, and a high part that is nonzero
    // when the tile has clusters.
    tileHasClusters = (cells >> 16) != 0;
    cellRecords = TakeOcclusionArrayView(
        scope.arena, scope.query.viewCounter,
        LoadWord(tileRecord + kTileCellRecords) != 0 ? OcclusionTilePart(data, tile, kTileCellRecords) : nullptr,
        int32_t(kCellRecordSize), cells & 0xFFFF);
    OcclusionTileBox(data, tile, tileMin, tileMax);
    margin = LoadFloat(tileRecord + kTileMargin);
    for (int32_t k = 0; k < 3; ++k)
    {
        // Puts the camera on the 16-bit grid of the portal planes: in a tile from 0 to 10 a
        // coordinate of 5 becomes 32767. A camera outside the tile gets a value below 0 or above
        // 65535, so comparing it with a plane still works.
        const double g = 65535.0 / (double(tileMax[k]) - tileMin[k]) * (double(point[k]) - tileMin[k]);
        // A tile of no extent can give infinity or NaN; NaN becomes 0 and the clamp keeps the
        // conversion to an integer defined.
        pointGrid[k] = g == g ? int32_t(std::clamp(g, -2147483648.0, 2147483647.0)) : 0;
    }
    return cellRecords != nullptr;
}

bool CellIterator::EnterCell(const DepthRayCaster::StackEntry& entry)
{
    cell = nullptr;
    // The visited test is repeated here although WalkRay tests before pushing, since two portals
    // can push the same cell before it is popped.
    if (tile == 0 || cellRecords == nullptr || entry.global < 0 || uint32_t(entry.global) >= totalCells ||
        visited.Test(uint32_t(entry.global)))
        return false;
    // Marked before the record is fetched, so that a cell without a record is not tried again on
    // this ray.
    visited.Set(uint32_t(entry.global));
    cell = entry.cell >= 0 ? cellRecords->At(uint32_t(entry.cell)) : nullptr;
    if (cell == nullptr)
        return false;
    portals.Init(data, tile, cell);
    ++cellsEntered;
    return true;
}

int32_t DepthRayCaster::LocateCamera(int32_t& node, int32_t& cell, int32_t& global)
{
    LocatePoint(data, camera, node, cell);
    if (node < 0 || cell < 0)
        return kOcclusionResultOutsideData;
    // The node is valid here, so its tile is not 0; a tile without cell records cannot be walked.
    if (LoadWord(OcclusionTile(data, TileOfNode(data, node)) + kTileCellRecords) == 0)
        return kOcclusionResultInvalidArgument;
    global = FirstCell(data, node) + cell;
    // Without the cells' global numbers no ray can be followed: the
    // camera counts as in no cell (frustum culling, more visibility).
    if (global < 0 || uint32_t(global) >= totalCells)
        return kOcclusionResultOutsideData;
    // The depths are cleared only once the camera's cell is known; the returns above leave the
    // buffer as it was.
    if (writer != nullptr && writer->outputDepth != nullptr)
        std::fill(writer->outputDepth->depthData, writer->outputDepth->depthData + kOcclusionDepthPixels, 0.0f);
    return kOcclusionResultOk;
}

int32_t DepthRayCaster::Run(VisibilityWriter& output)
{
    if (view.orthographic)
        return kOcclusionResultNoCells;
    // Must be set before LocateCamera, which clears the depths through it.
    writer = &output;
    if (const int32_t result = LocateCamera(cameraCell.node, cameraCell.cell, cameraCell.global); result != 0)
        return result;
    // Checked after the camera is located, so a camera outside the data is reported as such even
    // when an array is lacking.
    if (objectBounds == nullptr || objectDistances == nullptr || visited == nullptr)
        return kOcclusionResultOutOfMemory;
    const float* m = view.worldToClip;
    OcclusionStatisticsSink* sink = scope.HasSinkFlag(kOcclusionQueryDrawDepth) ? scope.query.statisticsSink : nullptr;
    for (int32_t i = 0; i < 64; ++i)
        for (int32_t j = 0; j < 64; ++j)
        {
            float target[3];
            // Aims at the pixel's centre: column 0 lies at -0.984375 and column 63 at 0.984375 in
            // clip space.
            Unproject(clipToWorld, (float(j) + 0.5f) / 64.0f * 2.0f - 1.0f, (float(i) + 0.5f) / 64.0f * 2.0f - 1.0f,
                      farDepth, target);
            float lengthSquared = 0.0f;
            for (int32_t k = 0; k < 3; ++k)
            {
                direction[k] = target[k] - camera[k];
                inverseDirection[k] = 1.0f / direction[k];
                lengthSquared += direction[k] * direction[k];
            }
            // Positions on the ray are fractions of the way to the target, 0 at the camera and 1
            // at the far depth. Dividing a dot product with the direction by the squared length
            // gives such a fraction.
            inverseSquaredLength = 1.0f / lengthSquared;
            reach = 0.0f;
            stack[0] = cameraCell;
            stackCount = 1;
            // Cleared for each ray, as another ray may pass through the same cells.
            std::memset(visited->Words(), 0, size_t((totalCells + 31) / 32) * 4);
            WalkRay();
            float q[3];
            for (int32_t k = 0; k < 3; ++k)
                q[k] = camera[k] + direction[k] * reach;
            if (writer->outputDepth != nullptr)
            {
                // A reach of 1 or more means nothing stopped the ray, so it gets the far end
                // without projecting.
                float depth = reach >= 1.0f ? 1.0f : ClipDepth(m, q);
                // Not finite: the far end, more visibility.
                if (!std::isfinite(depth))
                    depth = 1.0f;
                else
                    depth = std::clamp(depth, 0.0f, 1.0f);
                // Depths are stored in blocks of 4 x 4 pixels, 16 blocks a row: row 5, column 6
                // goes to 256 + 16 + 4 + 2 = 278.
                writer->outputDepth->depthData[(i >> 2) * 256 + (j >> 2) * 16 + (i & 3) * 4 + (j & 3)] = depth;
            }
            if (sink != nullptr)
            {
                const Vector3f from(camera[0], camera[1], camera[2]), to(q[0], q[1], q[2]);
                sink->DrawLine(from, to, Vector4f(1.0f, 1.0f, 1.0f, 1.0f));
                // The pixel's centre-to-corner vectors shrunk to the distance reached; the four
                // green lines join those corners into the outline of the pixel's footprint.
                const Vector3f a(reach * diagonal1[0], reach * diagonal1[1], reach * diagonal1[2]);
                const Vector3f b(reach * diagonal2[0], reach * diagonal2[1], reach * diagonal2[2]);
                const Vector4f green(0.5f, 1.0f, 0.5f, 1.0f);
                sink->DrawLine(to + a, to + b, green);
                sink->DrawLine(to - a, to - b, green);
                sink->DrawLine(to + a, to - b, green);
                sink->DrawLine(to - a, to + b, green);
            }
        }
    return kOcclusionResultOk;
}

bool DepthRayCaster::RayBoxFootprint(const float min[3], const float max[3], float& entry, float& exit) const
{
    // Finds how far along the ray the box's farthest corner lies, since the footprint is widest
    // there. That width serves the whole box, which errs towards a hit; a box behind the camera
    // gives 0.
    float s = 0.0f;
    for (int32_t k = 0; k < 3; ++k)
        s += ((direction[k] >= 0.0f ? max[k] : min[k]) - camera[k]) * direction[k];
    s = std::max(s * inverseSquaredLength, 0.0f);
    // The incoming entry is a lower limit, so callers that pass 0 ignore what lies behind the
    // camera. For a direction of (10, 0, 0) from the origin, a box from 2 to 4 in x and no
    // footprint in x, enter is 0.2 and leave 0.4.
    float enter = entry, leave = kFloatMax;
    for (int32_t k = 0; k < 3; ++k)
    {
        const float a = (min[k] - footprint[k] * s - camera[k]) * inverseDirection[k];
        const float b = (max[k] + footprint[k] * s - camera[k]) * inverseDirection[k];
        enter = std::max(enter, std::min(a, b));
        leave = std::min(leave, std::max(a, b));
    }
    // Both outputs are written on a miss too; WalkRay uses the exit of a cell's box without asking
    // for the result.
    entry = enter;
    exit = leave;
    return exit >= entry;
}

void DepthRayCaster::WalkRay()
{
    // Lives for one ray; its destructor gives the tile's views back on every way out.
    CellIterator cells(scope, camera, *visited, totalCells);
    if (!cells.Ready())
    {
        // Nothing can be followed: the ray counts as not stopped.
        reach = 1.0f;
        stackCount = 0;
        return;
    }
    const uint32_t objectCount = objectBounds->count;
    const uint32_t widths = HeaderWord(data, kHeaderRunWidths);
    const uint8_t* runs = HeaderPart(data, kHeaderObjectRuns);
    const uint32_t runEntries = HeaderWord(data, kHeaderObjectRunCount);
    const bool withDistances = objectDistances->count != 0;
    // The step limit ends the walk even if the stack has not run empty.
    for (int32_t steps = 0; stackCount > 0 && steps < 1 << 20; ++steps)
    {
        const StackEntry e = stack[--stackCount];
        // Only a changed node loads a tile. A node without a tile also makes LoadTile fail, but
        // then tile is 0 and EnterCell turns the entry away, so just that entry is dropped and not
        // the whole ray.
        if (e.node != cells.node && !cells.LoadTile(e.node) && cells.tile != 0)
        {
            // No room for the tile's view: the ray counts as not stopped.
            reach = 1.0f;
            stackCount = 0;
            break;
        }
        if (!cells.EnterCell(e))
            continue;
        const uint8_t* cell = cells.cell;

        if (writer->clusters != nullptr)
            ReportCellClusters(data, *writer, cell, cells.tileHasClusters);

        // The cell's objects that this ray reaches.
        if (writer->objectBits != nullptr && runs != nullptr)
        {
            uint64_t left = LoadWord(cell + kCellObjectCount * 4);
            for (uint32_t entry = LoadWord(cell + kCellFirstObjectRun * 4); left > 0 && entry < runEntries; ++entry)
            {
                const PackedRun run = ReadPackedRun(runs, entry, widths & 31, (widths >> 5) & 31);
                const uint64_t taken = std::min<uint64_t>(run.run, left);
                // The last run is cut to the objects still due: with 5 objects and runs of 3 and
                // 4, the second run gives 2.
                left -= taken;
                for (uint64_t i = 0; i < taken; ++i)
                {
                    // Summed in 64 bits so that a large index cannot wrap back into the valid
                    // range.
                    const uint64_t o = uint64_t(run.index) + i;
                    // An object already in the result is skipped before its boxes are read, which
                    // spares later rays the tests below.
                    if (o >= objectCount || writer->objectBits->Test(uint32_t(o)))
                        continue;
                    const uint8_t* box = objectBounds->At(uint32_t(o));
                    const uint8_t* range = withDistances ? objectDistances->At(uint32_t(o)) : nullptr;
                    float min[4], max[4], rangeMin[3], rangeMax[3], nearest = 0.0f, farthest = kFloatMax;
                    for (int32_t k = 0; k < 3; ++k)
                    {
                        min[k] = LoadFloat(box + 4 * k);
                        max[k] = LoadFloat(box + 12 + 4 * k);
                        // Without a distance record the object's own box is measured against, and
                        // the range from 0 upwards without limit applies.
                        rangeMin[k] = range != nullptr ? LoadFloat(range + 4 * k) : min[k];
                        rangeMax[k] = range != nullptr ? LoadFloat(range + 16 + 4 * k) : max[k];
                    }
                    min[3] = max[3] = 1.0f;
                    if (range != nullptr)
                    {
                        // The record holds two corners of three floats, each followed by one
                        // limit: nearest at byte 12 and farthest at byte 28.
                        nearest = LoadFloat(range + 12);
                        farthest = LoadFloat(range + 28);
                    }
                    // The ray's own test first: most rays of a cell miss
                    // most of its objects, and the screen coverage (eight
                    // projected corners) is the same for every ray.
                    float enter = 0.0f, leave;
                    if (!RayBoxFootprint(min, max, enter, leave))
                        continue;
                    float bounds[4];
                    // Stays 1 when no screen bounds can be had, so the object is then treated as
                    // filling the screen.
                    float coverage = 1.0f;
                    if (OcclusionScreenBounds(view, min, max, bounds))
                        coverage = (std::clamp(bounds[2], -1.0f, 1.0f) - std::clamp(bounds[0], -1.0f, 1.0f)) *
                                   (std::clamp(bounds[3], -1.0f, 1.0f) - std::clamp(bounds[1], -1.0f, 1.0f)) * 0.25f;
                    if (coverage < minimumCoverage)
                        continue;
                    float d2 = 0.0f;
                    for (int32_t k = 0; k < 3; ++k)
                    {
                        // The distance runs to the nearest point of the range box and is 0 with
                        // the camera inside it.
                        const float v = std::clamp(camera[k], rangeMin[k], rangeMax[k]) - camera[k];
                        d2 += v * v;
                    }
                    // The near limit is included and the far one is not, so ranges that meet at a
                    // limit do not both accept the same distance.
                    if (range != nullptr && !(nearest <= d2 * scaleSquared && d2 * scaleSquared < farthest))
                        continue;
                    if (!view.BoxInside(min, max))
                        continue;
                    writer->AddObject(uint32_t(o), d2, coverage);
                }
            }
        }

        // How far the ray gets in the cell.
        float cellMin[3], cellMax[3];
        OcclusionCellBox(data, cells.tile, uint32_t(e.cell), cellMin, cellMax);
        float enter = 0.0f, leave;
        RayBoxFootprint(cellMin, cellMax, enter, leave);
        // The reach only grows, so a nearer cell popped after a farther one does not pull it back.
        reach = std::max(reach, leave);

        // Its portals, away from the camera, that the ray meets.
        for (uint32_t p = 0; p < cells.portals.count; ++p)
        {
            const uint8_t* portal = cells.portals.first + size_t(p) * kPortalRecordSize;
            const uint32_t w0 = LoadWord(portal);
            if ((w0 & kPortalNoRayCast) != 0)
                continue;
            const bool gated = (w0 & kPortalGated) != 0;
            // A gated portal skips the side and box tests and depends on the state of its gate
            // further down.
            if (!gated)
            {
                const uint32_t axis = std::min<uint32_t>(w0 >> kPortalAxisShift, 2);
                const int32_t plane = int32_t(LoadWord(portal + 4) & 0xFFFF);
                const bool highSide = (w0 & kPortalHighSide) != 0;
                // Drops portals on the side facing the camera: with the camera at 40000 and the
                // plane at 30000, one marked as high side is skipped and the other kept. A camera
                // exactly on the plane keeps both.
                if (cells.pointGrid[axis] != plane && highSide == (plane < cells.pointGrid[axis]))
                    continue;
                float min[3], max[3];
                const float t = float(plane) / 65535.0f;
                // The portal is flat, so both bounds on its axis are the plane, blended from the
                // tile's box by its 16-bit position.
                min[axis] = max[axis] = (1.0f - t) * cells.tileMin[axis] + t * cells.tileMax[axis];
                for (uint32_t w = 0; w < 2; ++w)
                {
                    // The two remaining axes follow in cyclic order, for axis 1 first 2 and then
                    // 0. Each word holds the low bound in its upper half and the high bound in its
                    // lower half.
                    const uint32_t word = LoadWord(portal + 8 + 4 * w), k = (axis + 1 + w) % 3;
                    const float t0 = float(word >> 16) / 65535.0f, t1 = float(word & 0xFFFF) / 65535.0f;
                    // The tile's margin widens the portal within its plane only.
                    min[k] = (1.0f - t0) * cells.tileMin[k] + t0 * cells.tileMax[k] - cells.margin;
                    max[k] = (1.0f - t1) * cells.tileMin[k] + t1 * cells.tileMax[k] + cells.margin;
                }
                float portalEnter = 0.0f, portalLeave;
                if (!RayBoxFootprint(min, max, portalEnter, portalLeave))
                    continue;
            }
            if ((w0 & kPortalOutside) != 0)
            {
                // Only some outside portals let the ray through to the far end; the others leave
                // the reach as it is. Neither kind has a target cell to push.
                if ((w0 >> 29) < 6)
                    reach = 1.0f;
                continue;
            }
            // Tested after the outside case, so the gate state matters only for portals that lead
            // to a cell.
            if (gated && !OcclusionGateOpen(data, scope.query.portalStates, portal))
                continue;
            const int32_t node = int32_t(w0 & kPortalTargetMask);
            // The second word is shared: its low half is the plane read above, its high half the
            // cell's number within the target tile.
            const int32_t targetCell = int32_t(LoadWord(portal + 4) >> 16);
            const int32_t global = cells.GlobalCell(node, targetCell);
            // A target out of the cells' range: the ray counts as not stopped.
            if (global < 0 || uint32_t(global) >= totalCells)
                reach = 1.0f;
            else if (!visited->Test(uint32_t(global)) && stackCount < kStackSize)
                stack[stackCount++] = {node, targetCell, global};
        }
    }
    // The iterator's count dies with it at the end of the ray, so it is added to the caster's
    // total here.
    cellsEntered += cells.cellsEntered;
}

// Makes the lookup callable from other files, since TileOfNode itself is visible only in this one;
// 0 again means no tile.
uint32_t OcclusionTileOfNode(const OcclusionDataHeader* data, int32_t node)
{
    return TileOfNode(data, node);
}
