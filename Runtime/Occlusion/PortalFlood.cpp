// The portal traversal's flood and the completion of its cells
// (PortalTraversal.h).

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Core/Math/FloatConversion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/ObjectModel/Interfaces/OcclusionModuleInterface.h"
#include "Runtime/Occlusion/OcclusionData.h"
#include "Runtime/Occlusion/OcclusionDataLayout.h"
#include "Runtime/Occlusion/OcclusionViewState.h"
#include "Runtime/Occlusion/OcclusionVisibility.h"
#include "Runtime/Occlusion/PortalTraversal.h"

using namespace occlusion;

namespace
{
// Floods visibility from cell to cell through portals, one tile at a time, and reports what the
// finished cells contain. Flood takes a tile from NextTile, and BeginTile turns the slots waiting
// on it into the pending list. PickNextCell then hands out cells, and FollowPortal merges each
// cell's coverage mask, cut to the portal's footprint, into the neighbour's slot. A processed cell
// is only retired, because a later portal may still widen its mask and queue it again. Once no
// cell is pending, FinishCell tests the objects, reports the clusters and writes the depth from
// the final masks, and only then are masks and slots given back.
constexpr float kFloatMax = 3.4028235e38f;

// The value of a plane at the box corner that maximises it.
float FarthestValue(const OcclusionViewState& view, int32_t plane, const float min[3], const float max[3])
{
    // The sign table picks the corner: a nonzero entry takes max on that axis, a zero entry min. A
    // negative result therefore means that even the best corner is behind the plane, so the whole
    // box is outside.
    const float* p = view.planeTable[plane];
    const uint32_t* sign = view.signTable[plane];
    float d = p[3];
    for (int32_t k = 0; k < 3; ++k)
        d += p[k] * (sign[k] != 0 ? max[k] : min[k]);
    return d;
}

// Clip z and w of a world point.
void ClipZW(const OcclusionViewState& view, const float p[3], float& z, float& w)
{
    // The matrix is stored row by row, so z and w are its third and fourth rows applied to (p, 1).
    const float* m = view.worldToClip;
    z = m[8] * p[0] + m[9] * p[1] + m[10] * p[2] + m[11];
    w = m[12] * p[0] + m[13] * p[1] + m[14] * p[2] + m[15];
}

// The depth of the box corner farthest along (or nearest against) the
// near plane's normal: z / w, 0 at or behind the eye plane.
float CornerDepth(const OcclusionViewState& view, const float min[3], const float max[3], bool farthest)
{
    const float* n = view.planes[kOcclusionNearPlane];
    float corner[3];
    // With farthest set, a positive normal component takes max and any other takes min; without it
    // the choice is reversed. FinishCell asks for the nearest corner of objects and the farthest
    // corner of cells, so both depths err towards visibility.
    for (int32_t k = 0; k < 3; ++k)
        corner[k] = (n[k] > 0.0f) == farthest ? max[k] : min[k];
    float z, w;
    ClipZW(view, corner, z, w);
    return z > 0.0f ? z / w : 0.0f;
}

// Clamping the point to the box gives the closest point of the box, so a point inside it has
// distance 0. No root is taken: callers compare with limits that are squared too.
float SquaredDistanceToBox(const float p[3], const float min[3], const float max[3])
{
    float d2 = 0.0f;
    for (int32_t k = 0; k < 3; ++k)
    {
        const float d = p[k] - std::clamp(p[k], min[k], max[k]);
        d2 += d * d;
    }
    return d2;
}

} // namespace

// Projects the eight box corners and returns their bounds as min x, min y, max x, max y, where the
// screen spans -1 to 1. A false result means the bounds are not finite and must not be used;
// FinishCell then falls back to the cell's whole rectangle.
bool OcclusionScreenBounds(const OcclusionViewState& view, const float min[3], const float max[3], float out[4])
{
    const float* m = view.worldToClip;
    float clip[8][4];
    bool behind = false;
    for (int32_t k = 0; k < 8; ++k)
    {
        // Bits 0, 1 and 2 of k choose max over min on x, y and z, so k = 5 is the corner (max,
        // min, max).
        const float c[3] = {(k & 1) != 0 ? max[0] : min[0], (k & 2) != 0 ? max[1] : min[1],
                            (k & 4) != 0 ? max[2] : min[2]};
        for (int32_t r = 0; r < 4; ++r)
            clip[k][r] = m[4 * r] * c[0] + m[4 * r + 1] * c[1] + m[4 * r + 2] * c[2] + m[4 * r + 3];
        // One corner behind the eye is enough to switch all eight to the clamped form below, since
        // dividing by a negative w would mirror that corner to the wrong side of the screen.
        behind |= clip[k][3] < 0.0f;
    }
    out[0] = out[1] = kFloatMax;
    out[2] = out[3] = -kFloatMax;
    for (const float* c : clip)
        for (int32_t axis = 0; axis < 2; ++axis)
        {
            const float v = c[axis], w = c[3];
            float lo, hi;
            if (behind)
            {
                // Values are clamped to -1..1 by comparing with w before dividing. A corner behind
                // the eye can then widen both ends: v = 0 with w = -1 gives lo = -1 and hi = 1,
                // the whole axis. In front, v = 3 with w = 2 gives 1 for both.
                lo = -w < v ? (v < w ? v * FastReciprocal(w) : 1.0f) : -1.0f;
                hi = v < w ? (-w < v ? v * FastReciprocal(w) : -1.0f) : 1.0f;
            }
            else
                lo = hi = v * FastReciprocal(w);
            out[axis] = std::min(out[axis], lo);
            out[2 + axis] = std::max(out[2 + axis], hi);
        }
    return std::isfinite(out[0]) && std::isfinite(out[1]) && std::isfinite(out[2]) && std::isfinite(out[3]);
}

namespace
{
void MaskPixels(const CoverageMask& mask, int32_t pixels[4])
{
    // A mask's rectangle counts storage blocks of 8 x 4 pixels. bx0 = 2 and by0 = 3 start at pixel
    // column 16 and row 12; the end values are exclusive.
    pixels[0] = mask.bx0 * 8;
    pixels[1] = mask.by0 * 4;
    pixels[2] = mask.bx1 * 8;
    pixels[3] = mask.by1 * 4;
}
} // namespace

// Collects the planes that the box is not wholly in front of: out[0] is the count and the plane
// numbers follow. They keep the order of view.planeOrder, which matters to FollowPortal, since it
// looks for the near plane only in the first entry. False means that no plane needs testing for
// anything inside the box.
bool ActivePlanes(const OcclusionViewState& view, const float boxMin[3], const float boxMax[3], int32_t out[23])
{
    out[0] = 0;
    for (int32_t i = 0; i < view.planeCount && i < kOcclusionMaxViewPlanes; ++i)
    {
        const int32_t p = view.planeOrder[i];
        const float* plane = view.planeTable[p];
        const uint32_t* sign = view.signTable[p];
        float d = plane[3];
        // Here the corner is the one that minimises the plane value, the opposite choice to
        // FarthestValue. If even that corner is above 0, the plane can't cut the box and is left
        // out.
        for (int32_t k = 0; k < 3; ++k)
            d += plane[k] * (sign[k] != 0 ? boxMin[k] : boxMax[k]);
        if (d <= 0.0f)
            out[1 + out[0]++] = p;
    }
    return out[0] > 0;
}

// Shrinks the box to bounds of its part inside the given planes. It keeps the corners inside all
// planes and adds the points where box edges cross from inside to outside, then takes the bounds
// of these points. FinishCell uses it to keep a large cell that sticks out of the view from
// getting too far a depth.
void ClipBoxToPlanes(const OcclusionViewState& view, const int32_t planes[23], float min[3], float max[3])
{
    // The box is left unchanged when the view has a margin or lacks a far plane.
    if (view.hasMargin || !view.hasFarPlane)
        return;
    float lo[3], hi[3];
    for (int32_t k = 0; k < 3; ++k)
    {
        // Cutting to the frustum's own bounds first shortens the edges, so the corner values below
        // are taken on the smaller box.
        lo[k] = std::max(min[k], view.frustumMin[k]);
        hi[k] = std::min(max[k], view.frustumMax[k]);
    }
    float corners[8][3], values[8][kOcclusionMaxViewPlanes];
    const int32_t count = std::min(planes[0], int32_t(kOcclusionMaxViewPlanes));
    for (int32_t k = 0; k < 8; ++k)
    {
        for (int32_t a = 0; a < 3; ++a)
            corners[k][a] = (k >> a & 1) != 0 ? hi[a] : lo[a];
        for (int32_t i = 0; i < count; ++i)
        {
            const float* p = view.planeTable[planes[1 + i]];
            values[k][i] = p[0] * corners[k][0] + p[1] * corners[k][1] + p[2] * corners[k][2] + p[3];
        }
    }
    // The bounds start inverted, so if no point is added, min stays above max and the check at the
    // end can tell.
    float outMin[3] = {kFloatMax, kFloatMax, kFloatMax}, outMax[3] = {-kFloatMax, -kFloatMax, -kFloatMax};
    const auto add = [&](const float p[3]) {
        for (int32_t a = 0; a < 3; ++a)
        {
            outMin[a] = std::min(outMin[a], p[a]);
            outMax[a] = std::max(outMax[a], p[a]);
        }
    };
    for (int32_t k = 0; k < 8; ++k)
    {
        // A corner exactly on a plane has value 0 and still counts as inside.
        bool negative = false;
        for (int32_t i = 0; i < count; ++i)
            negative |= values[k][i] < 0.0f;
        if (!negative)
        {
            add(corners[k]);
            continue;
        }
        for (int32_t bit : {1, 2, 4})
        {
            // Flipping one bit of k gives the neighbour along one axis, so the three bits cover
            // the three edges that meet at this corner.
            const int32_t j = k ^ bit;
            // t is the fraction of the way from neighbour j to the outside corner k at which the
            // first plane is crossed. With values 3 at j and -1 at k it is 3 / (3 + 1) = 0.75. If
            // t stays 1, no plane separates the two ends and the edge adds no point.
            float t = 1.0f;
            for (int32_t i = 0; i < count; ++i)
                if (values[k][i] <= 0.0f && 0.0f < values[j][i])
                    t = std::min(t, values[j][i] * FastReciprocal(values[j][i] - values[k][i]));
            if (t < 1.0f)
            {
                float point[3];
                for (int32_t a = 0; a < 3; ++a)
                    point[a] = corners[j][a] + (corners[k][a] - corners[j][a]) * t;
                add(point);
            }
        }
    }
    // Nothing kept: the box stays as it was (more visibility, never less).
    if (outMin[0] > outMax[0] || outMin[1] > outMax[1] || outMin[2] > outMax[2])
        return;
    std::copy(outMin, outMin + 3, min);
    std::copy(outMax, outMax + 3, max);
}

// Reports a cell's clusters from one of two encodings. With a count of 0 the first word is itself
// the cluster number; otherwise it is the first entry in the shared run table, and the count is
// the number of clusters to unpack, not the number of runs.
void ReportCellClusters(const OcclusionDataHeader* data, VisibilityWriter& writer, const uint8_t* record,
                        bool tileHasClusters)
{
    if (writer.clusters == nullptr || !tileHasClusters)
        return;
    const uint32_t first = LoadWord(record + kCellCluster * 4);
    const uint32_t count = LoadWord(record + kCellClusterCount * 4);
    const uint8_t* clusterRuns = HeaderPart(data, kHeaderClusterRuns);
    if (count == 0)
    {
        // The cell's one cluster, or none (-1).
        if (first != 0xFFFFFFFFu)
            writer.AddCluster(first);
        return;
    }
    if (clusterRuns == nullptr)
        return;
    // One header word holds the bit widths of both run tables: bits 0 to 9 serve the object runs
    // that FinishCell reads, bits 10 to 19 the cluster runs.
    const uint32_t widths = HeaderWord(data, kHeaderRunWidths);
    const uint32_t runEntries = HeaderWord(data, kHeaderClusterRunCount);
    uint64_t left = count;
    for (uint32_t entry = first; left > 0 && entry < runEntries; ++entry)
    {
        // Each entry gives a start index and a length, and the last run may be cut short. A count
        // of 5 over the runs (10, length 3) and (20, length 4) yields 10, 11, 12, 20 and 21.
        const PackedRun run = ReadPackedRun(clusterRuns, entry, (widths >> 10) & 31, (widths >> 15) & 31);
        const uint64_t taken = std::min<uint64_t>(run.run, left);
        left -= taken;
        // The sum is made in 64 bits, so an index near the top of the 32-bit range is dropped
        // instead of wrapping to a low cluster number. 0xFFFFFFFF is dropped as well, being the
        // value for no cluster.
        for (uint64_t i = 0; i < taken; ++i)
            if (uint64_t(run.index) + i < 0xFFFFFFFFu)
                writer.AddCluster(uint32_t(run.index + i));
    }
}

// Runs the whole query. Item 0 from NextTile ends it. Within a tile, cells move between pending
// and retired until no pending cell is left, and only then are results written.
void PortalTraversal::Flood()
{
    int32_t node = -1;
    for (uint32_t item = NextTile(node); item != 0; item = NextTile(node))
    {
        BeginTile(item, node);
        for (;;)
        {
            // A negative budget ends the query at once with the out-of-memory result: cells still
            // on the retired list are not finished and FinishDepth does not run.
            if (cellBudget < 0)
            {
                scope.result = kOcclusionResultOutOfMemory;
                return;
            }
            const uint16_t c = PickNextCell();
            if (c == 0)
                break;
            // A cell number past the tile's count has no record to read, so its portals are
            // skipped, but the slot is still retired and later freed.
            const uint16_t cell = slots[c].cell;
            if (cell < tileCellCount && tilePortals != nullptr)
            {
                const uint8_t* record = cellRecords + size_t(cell) * kCellRecordSize;
                const uint32_t first = LoadWord(record + kCellFirstPortal * 4);
                const uint32_t count = LoadWord(record + kCellPortalCount * 4);
                for (uint32_t p = 0; p < count; ++p)
                    FollowPortal(c, tilePortals + size_t(first + p) * kPortalRecordSize);
            }
            // The retired list is singly linked through next, the same field the pending list
            // uses, so a slot can be on only one of them at a time. FollowPortal has to take a
            // slot out of this list before it queues the cell again.
            slots[c].next = retiredHead;
            retiredHead = c;
            if (cell < kCellMapSize)
                cellMap[cell] = uint16_t(c | kCellRetired);
            scope.Count(kCounterCellsProcessed);
        }
        // The tile's end: every processed cell completed and freed.
        while (retiredHead != 0)
        {
            // The order matters: next is read before the slot joins the free list, and FinishCell
            // needs the mask that ReleaseSlotMask gives back.
            const uint16_t s = retiredHead;
            retiredHead = slots[s].next;
            FinishCell(s);
            ReleaseSlotMask(s);
            slots[s].next = freeHead;
            freeHead = s;
            // The entry is written without state bits, which FollowPortal reads as a new cell.
            // This must happen before the next tile starts, as cell numbers are local to a tile
            // and the map is shared by all of them.
            if (slots[s].cell < kCellMapSize)
                cellMap[slots[s].cell] = s;
        }
        store->limit = CoverageBlockStore::kBlockCount;
    }
    FinishDepth();
    // The sink slot collects the coverage of outside portals. FollowPortal never queues it, so it
    // isn't on the retired list and has to be freed here.
    if (sinkSlot != 0)
    {
        ReleaseSlotMask(sinkSlot);
        slots[sinkSlot].next = freeHead;
        freeHead = sinkSlot;
    }
}

// Loads the tile's tables and the values derived from them, then queues the cells waiting on the
// tile. All the other portal and cell methods read these members, so it must run before the first
// PickNextCell of a tile.
void PortalTraversal::BeginTile(uint32_t item, int32_t node)
{
    scope.Count(kCounterTilesVisited);
    const uint8_t* tileTable = HeaderPart(data, kHeaderTileTable);
    tileRecord = tileTable != nullptr ? LoadWord(tileTable + size_t(node) * 4) : 0;
    tileNode = node;
    const uint8_t* record = BlockBytes(data) + tileRecord;
    // The low 16 bits hold the cell count and the high 16 bits the count that FinishCell checks
    // before reporting clusters. The cap keeps cell numbers below the count within the cell map.
    tileCellCount = std::min<uint32_t>(LoadWord(record + kTileCells) & 0xFFFF, kCellMapSize);
    cellRecords = TilePart(tileRecord, kTileCellRecords);
    tilePortals = LoadWord(record + kTilePortals) != 0 ? TilePart(tileRecord, kTilePortals) : nullptr;
    tileStaticCulling = staticCulling && (HeaderWord(data, kHeaderFlags) & kFlagLightCodes) != 0;

    float boxMin[3], boxMax[3];
    TileBox(tileRecord, boxMin, boxMax);
    const float margin = LoadFloat(record + kTileMargin);
    float wideMin[3], wideMax[3];
    for (int32_t k = 0; k < 3; ++k)
    {
        tileMin[k] = boxMin[k];
        // Portal coordinates are 16-bit fractions of the tile box, so 65535 steps span its extent.
        // An extent of 655.35 gives steps of 0.01.
        quantScale[k] = (boxMax[k] - boxMin[k]) * (1.0f / 65535.0f);
        tileMargin[k] = margin + view.marginVector[k];
        // One Newton step sharpens the estimated reciprocal. It is skipped for a tile that is flat
        // on this axis, since an infinite estimate times the zero scale would give NaN.
        const float r0 = FastReciprocal(quantScale[k]);
        const float r = quantScale[k] == 0.0f ? r0 : 2.0f * r0 - quantScale[k] * r0 * r0;
        // Camera and margin are expressed in the portals' steps, so PortalFaces can compare
        // integers. The margin gets one extra step to make up for truncation: with steps of 0.01,
        // a camera 12.345 above the tile's min becomes 1234, and a margin of 0.105 becomes 11.
        camQ[k] = TruncateToInt((view.cameraPosition[k] - tileMin[k]) * r);
        marQ[k] = TruncateToInt(r * tileMargin[k] + 1.0f);
        wideMin[k] = boxMin[k] - tileMargin[k];
        wideMax[k] = boxMax[k] + tileMargin[k];
    }
    // Planes that leave the widened tile box wholly in front can't cut anything in the tile, so
    // this list is worked out once and reused for its portals, objects and cells.
    ActivePlanes(view, wideMin, wideMax, activePlanes);

    // The cells waiting on the tile become pending, in list order.
    pendingCount = 0;
    // The low 14 bits of an item are the first slot of its waiting list, linked through next; 0
    // ends it.
    uint16_t s = item < itemCount ? uint16_t(items[item] & 0x3FFF) : 0;
    for (uint32_t steps = 0; s != 0 && s < slotCount && steps < slotCount; ++steps)
    {
        // next is saved first because the slot is relinked into the pending list. Slot 0 is that
        // list's sentinel: its next is the head and its prev the tail, so appending to an empty
        // list needs no special case. The step count bounds the walk by the number of slots.
        const uint16_t next = slots[s].next;
        const uint16_t tail = slots[0].prev;
        slots[s].prev = tail;
        slots[s].next = 0;
        slots[tail].next = s;
        slots[0].prev = s;
        if (slots[s].cell < kCellMapSize)
            cellMap[slots[s].cell] = uint16_t(s | kCellPending);
        ++pendingCount;
        s = next;
    }
    // This drops the waiting list and the pending mark, and keeps only the split bit. Cells that
    // reach this tile later start a new list.
    if (item < itemCount)
        items[item] = uint16_t(items[item] & kItemSplit);
    cellBudget = 2 * int32_t(tileCellCount);
}

// Tells whether sight can pass an ungated portal in its direction. In perspective, a high-side
// portal is passed from below its plane and a low-side one from above it, with the margin allowed
// past the plane. For a plane at 1000 and a margin of 5, a high-side portal passes with the camera
// at 1004 but not at 1010. Without perspective only the view direction's sign on the axis counts.
bool PortalTraversal::PortalFaces(const uint8_t* portal) const
{
    const uint32_t w0 = LoadWord(portal);
    const uint32_t axis = std::min<uint32_t>(w0 >> kPortalAxisShift, 2);
    const bool highSide = (w0 & kPortalHighSide) != 0;
    if (!perspective)
        return highSide == (directionSigns[axis] != 0);
    const int32_t t = camQ[axis] - int32_t(LoadWord(portal + 4) & 0xFFFF);
    return highSide ? t <= marQ[axis] : -t <= marQ[axis];
}

// Takes the next cell off the pending list, preferring one that no other pending cell can still
// add coverage to, which saves revisits. Starting at the head, it moves on to a blocking cell as
// long as it finds one. Returns 0 when nothing is pending.
uint16_t PortalTraversal::PickNextCell()
{
    const auto unlink = [this](uint16_t s) {
        slots[slots[s].prev].next = slots[s].next;
        slots[slots[s].next].prev = slots[s].prev;
    };
    uint16_t c = slots[0].next;
    if (c == 0)
        return 0;
    unlink(c);
    --pendingCount;
    // The loop is bounded by the number of cells still queued. Swapping a cell for its blocker
    // puts one back and takes one out, so pendingCount needs no change.
    for (int32_t n = pendingCount; n != 0; --n)
    {
        uint16_t blocker = 0;
        const uint16_t cell = slots[c].cell;
        if (cell < tileCellCount && tilePortals != nullptr)
        {
            const uint8_t* record = cellRecords + size_t(cell) * kCellRecordSize;
            const uint32_t first = LoadWord(record + kCellFirstPortal * 4);
            const uint32_t count = LoadWord(record + kCellPortalCount * 4);
            for (uint32_t p = 0; p < count && blocker == 0; ++p)
            {
                const uint8_t* portal = tilePortals + size_t(first + p) * kPortalRecordSize;
                const uint32_t w0 = LoadWord(portal);
                // The scan ends at the first portal that leaves the tile, so only the internal
                // portals listed before it are looked at.
                if ((w0 & kPortalOutside) != 0 || int32_t(w0 & kPortalTargetMask) != tileNode)
                    break;
                const uint32_t target = LoadWord(portal + 4) >> 16;
                // If this portal doesn't face the view, sight runs the other way, from the target
                // into c, so a pending target should go first. A gated portal has no direction
                // test and counts as well.
                if (target < kCellMapSize && ((w0 & kPortalGated) != 0 || !PortalFaces(portal)) &&
                    (cellMap[target] & kCellStateMask) == kCellPending)
                    blocker = uint16_t(cellMap[target] & 0x3FFF);
            }
        }
        if (blocker == 0 || blocker >= slotCount)
            break;
        // c waits at the head; the cell in front of it goes first.
        slots[c].prev = 0;
        slots[c].next = slots[0].next;
        slots[slots[0].next].prev = c;
        slots[0].next = c;
        if (cell < kCellMapSize)
            cellMap[cell] = uint16_t(c | kCellDeferred);
        c = blocker;
        unlink(c);
        scope.Count(kCounterCellSortFailures);
    }
    // Deferred cells were each put at the head, so they stand together there and the first cell
    // with another state ends the walk. They must be pending again, or a later pick could not see
    // them as blockers.
    for (uint16_t s = slots[0].next; s != 0; s = slots[s].next)
    {
        const uint16_t cell = slots[s].cell;
        if (cell >= kCellMapSize || (cellMap[cell] & kCellStateMask) != kCellDeferred)
            break;
        cellMap[cell] = uint16_t(s | kCellPending);
    }
    return c;
}

// A portal is open only if every gate in its list is open. Word 2 packs the list's first entry and
// its count. An empty list, missing states or a missing gate table count as open, and negative
// gate numbers are skipped.
bool OcclusionGateOpen(const OcclusionDataHeader* data, const PortalStateBits* states, const uint8_t* portal)
{
    const uint32_t list = LoadWord(portal + 8);
    const uint8_t* gates = HeaderPart(data, kHeaderGateIndices);
    if (states == nullptr || gates == nullptr)
        return true;
    const uint32_t first = list >> kPortalListFirstShift, count = list & kPortalListCountMask;
    for (uint32_t g = 0; g < count; ++g)
    {
        const int32_t gate = int32_t(LoadWord(gates + size_t(first + g) * 4));
        if (gate >= 0 && !GetPortalStateBit(states, uint32_t(gate)))
            return false;
    }
    return true;
}

bool PortalTraversal::GateOpen(const uint8_t* portal) const
{
    return OcclusionGateOpen(data, scope.query.portalStates, portal);
}

// Gives a portal's world box, widened by the tile's margin. It reads tileMin, quantScale and
// tileMargin, so it is valid only for portals of the tile that BeginTile loaded last.
void PortalTraversal::PortalBox(const uint8_t* portal, float min[3], float max[3]) const
{
    const uint32_t w0 = LoadWord(portal);
    if ((w0 & kPortalGated) != 0)
    {
        // Gated portals keep their bounds as floats: the triple at the first entry is the minimum
        // and the next one the maximum.
        const uint8_t* triples = HeaderPart(data, kHeaderGateGeometry);
        const uint32_t first = LoadWord(portal + 12) >> kPortalListFirstShift;
        for (int32_t k = 0; k < 3; ++k)
        {
            min[k] = triples != nullptr ? LoadFloat(triples + size_t(first) * kGateTripleSize + 4 * k) : 0.0f;
            max[k] = triples != nullptr ? LoadFloat(triples + size_t(first + 1) * kGateTripleSize + 4 * k) : 0.0f;
            min[k] -= tileMargin[k];
            max[k] += tileMargin[k];
        }
        return;
    }
    const uint32_t axis = std::min<uint32_t>(w0 >> kPortalAxisShift, 2);
    uint32_t qMin[3], qMax[3];
    // An ungated portal is a flat rectangle on one axis, so both ends share one coordinate there
    // and only the margin gives it thickness.
    qMin[axis] = qMax[axis] = LoadWord(portal + 4) & 0xFFFF;
    for (uint32_t i = 0; i < 2; ++i)
    {
        // The two words describe the other axes in cyclic order, with the minimum in the high half
        // and the maximum in the low half. For axis 1 the first word is for axis 2 and the second
        // for axis 0.
        const uint32_t word = LoadWord(portal + 8 + 4 * i), k = (axis + 1 + i) % 3;
        qMin[k] = word >> 16;
        qMax[k] = word & 0xFFFF;
    }
    for (int32_t k = 0; k < 3; ++k)
    {
        min[k] = float(qMin[k]) * quantScale[k] + tileMin[k] - tileMargin[k];
        max[k] = float(qMax[k]) * quantScale[k] + tileMin[k] + tileMargin[k];
    }
}

void PortalTraversal::DrawPortal(const uint8_t* portal, bool external) const
{
    OcclusionStatisticsSink* sink = scope.query.statisticsSink;
    if (sink == nullptr)
        return;
    float min[3], max[3];
    PortalBox(portal, min, max);
    // Portals that leave the tile are drawn greenish and internal ones bluish; a gated portal gets
    // full red on top.
    Vector4f colour = external ? Vector4f(0.6f, 0.8f, 0.6f, 0.5f) : Vector4f(0.6f, 0.6f, 0.8f, 0.5f);
    if ((LoadWord(portal) & kPortalGated) != 0)
        colour.x = 1.0f;
    sink->DrawBox(Vector3f(min[0], min[1], min[2]), Vector3f(max[0], max[1], max[2]), colour);
}

// Carries a processed cell's coverage through one portal. It drops portals that are closed or face
// away, finds the footprint on screen, gets the target's slot, merges the mask and queues the
// target if it gained anything. Each early return after a new slot was taken has to put that slot
// back on the free list.
void PortalTraversal::FollowPortal(uint16_t source, const uint8_t* portal)
{
    const uint32_t w0 = LoadWord(portal);
    const bool gated = (w0 & kPortalGated) != 0, outside = (w0 & kPortalOutside) != 0;
    // A gated portal is decided by its gates alone, an ungated one by its direction alone.
    if (gated ? !GateOpen(portal) : !PortalFaces(portal))
        return;
    const uint32_t targetNode = w0 & kPortalTargetMask;
    const bool internal = !outside && int32_t(targetNode) == tileNode;
    // Outside portals only feed the output depth, so without one they are skipped.
    if (outside && (writer == nullptr || writer->outputDepth == nullptr || (w0 >> 29) >= 6))
        return;
    // Another tile is entered only if its bit is set in nodeBits; the range check comes first
    // because it guards the bit test.
    if (!internal && !outside && (targetNode >= tileTree.nodeCount || !nodeBits->Test(targetNode)))
        return;

    // The footprint: the face the portal is seen by and its rectangle.
    const CoverageMask& sourceMask = slots[source].mask;
    int32_t sourcePixels[4];
    MaskPixels(sourceMask, sourcePixels);
    int32_t face;
    if (!perspective)
        face = ChooseOrthographicPortalFace(gated, w0, dominantAxisCode);
    else if (gated)
    {
        float min[3], max[3];
        PortalBox(portal, min, max);
        face = ChooseGatedPortalFace(min, max, view.cameraPosition);
    }
    else
    {
        const uint32_t axis = std::min<uint32_t>(w0 >> kPortalAxisShift, 2);
        float rectMin[3], rectMax[3], camera[3], margin[3];
        // The rectangle stays in quantised steps here, so the camera and the margin are passed in
        // the same steps from camQ and marQ.
        rectMin[axis] = rectMax[axis] = float(LoadWord(portal + 4) & 0xFFFF);
        for (uint32_t i = 0; i < 2; ++i)
        {
            const uint32_t word = LoadWord(portal + 8 + 4 * i), k = (axis + 1 + i) % 3;
            rectMin[k] = float(word >> 16);
            rectMax[k] = float(word & 0xFFFF);
        }
        for (int32_t k = 0; k < 3; ++k)
        {
            camera[k] = float(camQ[k]);
            margin[k] = float(marQ[k]);
        }
        face = ChooseUngatedPortalFace(axis, rectMin, rectMax, camera, margin);
    }
    // A negative face means that no silhouette can be used, so the source mask is passed on whole.
    // That may show too much but loses nothing.
    bool plainMerge = face < 0;
    int32_t rect[4];
    PortalQuad quad{};
    std::copy(sourcePixels, sourcePixels + 4, rect);
    if (!plainMerge)
    {
        float min[3], max[3];
        PortalBox(portal, min, max);
        // The near plane is looked for in the first entry only, which relies on the order in which
        // ActivePlanes lists the planes.
        const bool nearCrossing = activePlanes[0] > 0 && activePlanes[1] == kOcclusionNearPlane;
        // Corners that do not project finitely pass the source mask on.
        if (!ProjectPortalBox(view, min, max, face, nearCrossing, sourcePixels, rect, quad))
            plainMerge = true;
        else if (rect[0] >= rect[2] || rect[1] >= rect[3])
            return;
    }

    // The target's slot and state (0 new, 1 retired, 2 pending).
    int32_t state = 2;
    uint16_t target = 0;
    uint32_t targetItem = 0;
    const uint16_t cell = uint16_t(LoadWord(portal + 4) >> 16);
    if (outside)
        target = sinkSlot;
    else if (internal)
    {
        if (cell >= kCellMapSize || cell >= tileCellCount)
            return;
        const uint16_t entry = cellMap[cell];
        state = (entry & kCellStateMask) == 0 ? 0 : (entry & kCellStateMask) == kCellRetired ? 1 : 2;
        target = state == 0 ? AllocateSlot(cell) : uint16_t(entry & 0x3FFF);
    }
    else
    {
        target = FindOrAllocateExternalSlot(targetItem, targetNode, cell, state);
        // Without an item to wait on, the target can't be queued. A slot made just now goes back
        // to the free list, while an existing one stays where it is.
        if (target != 0 && targetItem == 0)
        {
            if (state == 0)
            {
                slots[target].next = freeHead;
                freeHead = target;
            }
            return;
        }
    }
    if (target == 0 || target >= slotCount)
        return;

    CoverageMask& targetMask = slots[target].mask;
    // The pixel rectangle is rounded outwards to whole 8 x 4 blocks: (5, 3, 17, 9) becomes (0, 0,
    // 3, 3).
    const int32_t blocks[4] = {rect[0] / 8, rect[1] / 4, (rect[2] + 7) / 8, (rect[3] + 3) / 4};
    // A mask without storage of its own counts as fully visible.
    if (targetMask.Grow(*store, blocks, internal))
    {
        scope.Count(kCounterPortalsProcessed);
        if (!internal)
            scope.Count(kCounterExternalPortalsProcessed);
        const bool changed =
            plainMerge ? targetMask.Merge(sourceMask)
                       : RasterizePortal(targetMask, rect, quad, faceSilhouettes.records[face], sourceMask);
        // An unchanged mask means the target learned nothing new, so it isn't queued. This is what
        // lets the flood end when portals form a loop. A slot made for this portal is released
        // again with its mask.
        if (!changed)
        {
            if (state == 0)
            {
                ReleaseSlotMask(target);
                slots[target].next = freeHead;
                freeHead = target;
            }
            return;
        }
        if (scope.HasSinkFlag(kOcclusionQueryDrawPortals))
            DrawPortal(portal, !internal);
    }
    // A cell that is already waiting will use the wider mask when its turn comes.
    if (state == 2)
        return;
    // A retired cell gained coverage and has to pass it on. It must leave the retired list first,
    // because queueing overwrites its next link and would cut off the slots behind it.
    if (state == 1)
    {
        scope.Count(kCounterCellRevisits);
        if (retiredHead == target)
            retiredHead = slots[target].next;
        else
            for (uint16_t s = retiredHead, steps = 0; s != 0 && steps < slotCount; s = slots[s].next, ++steps)
                if (slots[s].next == target)
                {
                    slots[s].next = slots[target].next;
                    break;
                }
    }
    if (!internal)
    {
        // The old head has to be read before the item is overwritten. The item keeps its two top
        // bits and takes the target as the new head, so waiting cells are listed newest first.
        slots[target].next = uint16_t(items[targetItem] & 0x3FFF);
        items[targetItem] = uint16_t((items[targetItem] & ~0x3FFF) | target);
        // The items on the current path are marked too, so that the tree above records that a cell
        // is waiting again.
        for (int32_t i = 0; i < pathCount; ++i)
            if (path[i].item < itemCount)
                items[path[i].item] |= kItemPendingMark;
        return;
    }
    cellMap[cell] = uint16_t(target | kCellPending);
    ++pendingCount;
    const uint16_t tail = slots[0].prev;
    slots[target].prev = tail;
    slots[target].next = 0;
    slots[tail].next = target;
    slots[0].prev = target;
}

// Writes out a cell's results once its mask is final: visible objects, clusters and the depth of
// its coverage. It needs the tile state from BeginTile, so it must run before the next tile is
// loaded.
void PortalTraversal::FinishCell(uint16_t slot)
{
    if (writer == nullptr || slot == 0 || slot >= slotCount)
        return;
    const uint16_t cell = slots[slot].cell;
    if (cell >= tileCellCount || cellRecords == nullptr)
        return;
    const CoverageMask& mask = slots[slot].mask;
    if (mask.words == nullptr)
        return;
    const uint8_t* record = cellRecords + size_t(cell) * kCellRecordSize;
    int32_t maskPixels[4];
    MaskPixels(mask, maskPixels);
    const uint32_t objectCount = HeaderWord(data, kHeaderStaticObjectCount);
    const uint32_t widths = HeaderWord(data, kHeaderRunWidths);

    // Objects, each tested once in the query: a rejection is as final as
    // an acceptance, but one outside the cell's coverage rectangle is left
    // for another cell.
    const uint8_t* runs = HeaderPart(data, kHeaderObjectRuns);
    if (writer->objectBits != nullptr && runs != nullptr && objectBoxes != nullptr)
    {
        const uint32_t runEntries = HeaderWord(data, kHeaderObjectRunCount);
        uint32_t entry = LoadWord(record + kCellFirstObjectRun * 4);
        uint64_t left = LoadWord(record + kCellObjectCount * 4);
        const uint8_t* lightRecords = HeaderPart(data, kHeaderLightRecords);
        const float* n = view.planes[kOcclusionNearPlane];
        for (; left > 0 && entry < runEntries; ++entry)
        {
            const PackedRun run = ReadPackedRun(runs, entry, widths & 31, (widths >> 5) & 31);
            const uint64_t taken = std::min<uint64_t>(run.run, left);
            left -= taken;
            for (uint64_t i = 0; i < taken; ++i)
            {
                // The 64-bit sum lets a run that goes past the object count be caught by the range
                // check instead of wrapping round to a low object number.
                const uint64_t index = uint64_t(run.index) + i;
                if (index >= objectCount || writer->objectBits->Test(uint32_t(index)))
                    continue;
                const uint32_t o = uint32_t(index);
                scope.Count(kCounterObjectsTested);
                const uint8_t* box = objectBoxes + size_t(o) * kObjectBoxSize;
                float boxMin[3], boxMax[3], wideMin[3], wideMax[3];
                for (int32_t k = 0; k < 3; ++k)
                {
                    boxMin[k] = LoadFloat(box + 4 * k);
                    boxMax[k] = LoadFloat(box + 12 + 4 * k);
                    wideMin[k] = boxMin[k] - view.marginVector[k];
                    wideMax[k] = boxMax[k] + view.marginVector[k];
                }
                float d2;
                if (objectDistances != nullptr)
                {
                    // Each record holds a box and a range of squared distances, near limit
                    // included and far limit excluded. The object is dropped if any scale puts it
                    // out of range: with limits 100 and 400, a squared distance of 225 passes at
                    // scale 1 but not at scale 2, where it is 450.
                    const uint8_t* range = objectDistances + size_t(o) * kObjectDistanceSize;
                    const float rangeMin[3] = {LoadFloat(range), LoadFloat(range + 4), LoadFloat(range + 8)};
                    const float rangeMax[3] = {LoadFloat(range + 16), LoadFloat(range + 20), LoadFloat(range + 24)};
                    const float nearLimit = LoadFloat(range + 12), farLimit = LoadFloat(range + 28);
                    d2 = SquaredDistanceToBox(queryPosition, rangeMin, rangeMax);
                    bool outOfRange = false;
                    for (float f : squaredScales)
                        outOfRange |= d2 * f >= farLimit || d2 * f < nearLimit;
                    if (outOfRange)
                    {
                        writer->objectBits->Set(o);
                        scope.Count(kCounterObjectsOutsideRange);
                        continue;
                    }
                }
                else
                    d2 = SquaredDistanceToBox(queryPosition, boxMin, boxMax);
                // When no plane cuts the tile, the objects skip the frustum test. Otherwise the
                // cheap comparison with the frustum's bounds comes first, and the planes are tried
                // only if it finds nothing.
                if (activePlanes[0] > 0)
                {
                    bool outsideFrustum = false;
                    for (int32_t k = 0; k < 3; ++k)
                        outsideFrustum |= wideMin[k] > view.frustumMax[k] || wideMax[k] < view.frustumMin[k];
                    for (int32_t i = 0; i < activePlanes[0] && !outsideFrustum; ++i)
                        outsideFrustum = FarthestValue(view, activePlanes[1 + i], wideMin, wideMax) < 0.0f;
                    if (outsideFrustum)
                    {
                        writer->objectBits->Set(o);
                        scope.Count(kCounterObjectsOutsideFrustum);
                        continue;
                    }
                }
                if (tileStaticCulling && lightRecords != nullptr)
                {
                    const uint8_t* reference = lightRecords + size_t(o) * kLightRecordSize + kLightReferencePoint;
                    const float r[3] = {LoadFloat(reference), LoadFloat(reference + 4), LoadFloat(reference + 8)};
                    float d[3];
                    // The direction runs from the object's reference point to the camera. Without
                    // perspective it is the same for all objects: the reverse of the near plane's
                    // normal.
                    for (int32_t k = 0; k < 3; ++k)
                        d[k] = perspective ? view.cameraPosition[k] - r[k] : -n[k];
                    const LightDirectionCell direction = GetLightDirectionCell(d[0], d[1], d[2]);
                    // The limit is stored as the upper 16 bits of a float, so shifting it up
                    // restores the value with the lower mantissa bits zero: 0x3F80 becomes 1.0. A
                    // stored infinity, 0x7F80, never culls at a finite distance.
                    const uint32_t bits = uint32_t(GetLightDirectionLimit(data, o, direction)) << 16;
                    float threshold;
                    std::memcpy(&threshold, &bits, 4);
                    // Halving the face number gives the axis, and the distance is measured along
                    // that axis only, not as a straight line.
                    const int32_t m = direction.face >> 1;
                    float distance;
                    if (perspective)
                    {
                        distance = std::fabs(d[m]);
                        threshold = float(double(threshold) + nearDistance);
                    }
                    else
                        distance = std::fabs((n[0] * r[0] + n[1] * r[1] + n[2] * r[2] + n[3]) * n[m]);
                    if (threshold <= distance)
                    {
                        writer->objectBits->Set(o);
                        scope.Count(kCounterObjectsStaticallyCulled);
                        continue;
                    }
                }
                // The screen rectangle; bounds that are not finite take the
                // cell's whole rectangle and never count as too small.
                float bounds[4];
                int32_t pixels[4];
                float area = 1.0f;
                if (OcclusionScreenBounds(view, wideMin, wideMax, bounds))
                {
                    // The screen square from -1 to 1 has area 4, so the division yields a fraction
                    // of the screen: bounds of -0.5 to 0.5 on both axes give 0.25.
                    area = (std::clamp(bounds[3], -1.0f, 1.0f) - std::clamp(bounds[1], -1.0f, 1.0f)) *
                           (std::clamp(bounds[2], -1.0f, 1.0f) - std::clamp(bounds[0], -1.0f, 1.0f)) / 4.0f;
                    // The area doesn't depend on the cell, so this rejection can be final for the
                    // query.
                    if (area < minimumCoverage)
                    {
                        writer->objectBits->Set(o);
                        scope.Count(kCounterObjectsTooSmall);
                        continue;
                    }
                    // Maps -1..1 to the 64 pixels and cuts to the cell's rectangle. Adding just
                    // under 33 rounds the exclusive end up without claiming a pixel for an exact
                    // edge: 0.5 gives 48 and 0.51 gives 49, while a start of -0.5 gives 16.
                    pixels[0] = std::max(TruncateToInt(bounds[0] * 32.0f + 32.0f), maskPixels[0]);
                    pixels[1] = std::max(TruncateToInt(bounds[1] * 32.0f + 32.0f), maskPixels[1]);
                    pixels[2] = std::min(TruncateToInt(bounds[2] * 32.0f + 32.999996f), maskPixels[2]);
                    pixels[3] = std::min(TruncateToInt(bounds[3] * 32.0f + 32.999996f), maskPixels[3]);
                }
                else
                    std::copy(maskPixels, maskPixels + 4, pixels);
                if (pixels[0] >= pixels[2] || pixels[1] >= pixels[3])
                    continue;
                // With an input depth the object must also pass a depth test, for which its
                // nearest corner is used, so a box partly in front of the stored depth isn't
                // judged by its far side.
                const bool visible = inputDepth == nullptr
                                         ? mask.TestRect(pixels)
                                         : DepthRectVisible(mask, pixels, inputDepth,
                                                            CornerDepth(view, wideMin, wideMax, false));
                // The object is hidden only as seen through this cell. Its bit stays clear, so
                // another cell that lists it can still show it.
                if (!visible)
                    continue;
                scope.Count(kCounterObjectsVisible);
                writer->AddObject(o, d2, area);
                if (scope.HasSinkFlag(kOcclusionQueryDrawObjects))
                    scope.query.statisticsSink->DrawBox(Vector3f(boxMin[0], boxMin[1], boxMin[2]),
                                                        Vector3f(boxMax[0], boxMax[1], boxMax[2]),
                                                        Vector4f(0.1f, 0.0f, 1.2f, 1.0f));
            }
        }
    }

    if (writer->clusters != nullptr)
        ReportCellClusters(data, *writer, record,
                           (LoadWord(BlockBytes(data) + tileRecord + kTileCells) >> 16) != 0);

    // Depth: the cell's far corner, within the planes that cut it.
    if (writer->outputDepth != nullptr && depthTarget.buffer != nullptr)
    {
        float min[3], max[3];
        CellBox(tileRecord, cell, min, max);
        for (int32_t k = 0; k < 3; ++k)
        {
            min[k] -= tileMargin[k];
            max[k] += tileMargin[k];
        }
        int32_t cellPlanes[1 + kOcclusionMaxViewPlanes];
        // The cell's planes are worked out afresh, as a plane that cuts the tile may miss this
        // cell. If the tile has none, the cell can't have any either.
        if (activePlanes[0] > 0 && ActivePlanes(view, min, max, cellPlanes))
            ClipBoxToPlanes(view, cellPlanes, min, max);
        float depth = CornerDepth(view, min, max, true);
        // Not finite: the far end, more visibility.
        depth = depth >= 0.0f ? std::min(depth, 1.0f) : (depth < 0.0f ? 0.0f : 1.0f);
        depthTarget.WriteCoverageDepth(mask, depth);
    }
}
