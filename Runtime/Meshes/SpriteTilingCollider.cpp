// The outline a 2D collider takes from a sliced or tiled sprite: the
// sprite's physics outline cut along the border into the nine regions and
// repeated over each slice's tiles the way the mesh is.

#include <algorithm>
#include <cmath>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Meshes/Intersection.h"
#include "Runtime/Meshes/Polygon2D.h"
#include "Runtime/Meshes/SpriteTiling.h"

namespace
{
// Compared against squared distances, so two points within 1e-5 units of each other count as one.
constexpr float kDuplicateDistanceSquared = 1e-10f;
// A finite bound just under the largest float. Clamping to it leaves an ordinary coordinate
// unchanged, which keeps the outer regions open on their outward side.
constexpr float kInfinity = 3.0e38f;

typedef dynamic_array<Vector2f> Path;

// Everything the slice jobs share. The pieces are filled before any job starts and only read
// afterwards, and each TileSlice call writes just its own entry of results, so the calls need no
// lock. The block is created in GenerateSpriteTilingForCollider and freed by
// CompleteColliderOutline, or at once when no outline is made.
struct ColliderJobData
{
    // Per region, one piece per source path (region-relative points).
    dynamic_array<Path> pieces[9];
    // Per slice, its output paths.
    dynamic_array<Path> results[9];
    // A copy, because the jobs can still run after the caller's property has gone.
    SpriteTilingProperty property;
    float mergeDistance = 0.0f;
    int32_t minPoints = 0;
    // Not owned. It is written once all slices are done, so it has to outlive the job.
    Polygon2D* target = nullptr;
    int32_t sliceCount = 0;
    SpriteSlice slices[9];
};

// Regions are numbered 3 * row + column from the low x, low y side: row 1, column 2 is region 5.
struct Regions
{
    float x[4], y[4]; // region bounds per axis: -inf, border lines, +inf
    // The origin of each column and row for region-relative points: the sprite's own edge for the
    // first, a border line for the other two.
    float cornerX[3], cornerY[3];

    // A value exactly on a line belongs to the higher side, so every point has one region.
    int32_t Row(float v) const { return v < y[1] ? 0 : v < y[2] ? 1 : 2; }
    int32_t Column(float v) const { return v < x[1] ? 0 : v < x[2] ? 1 : 2; }
    int32_t Of(const Vector2f& p) const { return 3 * Row(p.y) + Column(p.x); }
    Vector2f Clamp(const Vector2f& p, int32_t region) const
    {
        // A crossing that lies beside the region is moved to the nearest point of its edge. That
        // is how a region gains its corner points when the outline passes around it.
        const int32_t row = region / 3, column = region % 3;
        return Vector2f(std::min(std::max(p.x, x[column]), x[column + 1]), std::min(std::max(p.y, y[row]), y[row + 1]));
    }
    Vector2f Relative(const Vector2f& p, int32_t region) const
    {
        return Vector2f(p.x - cornerX[region % 3], p.y - cornerY[region / 3]);
    }
};

float DistanceSquared(const Vector2f& a, const Vector2f& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

void AppendDistinct(Path& piece, const Vector2f& point)
{
    // Testing the first point as well as the last keeps a closed path from repeating its start.
    // Points in between are not compared.
    if (!piece.empty() && (DistanceSquared(piece.back(), point) <= kDuplicateDistanceSquared ||
                           DistanceSquared(piece.front(), point) <= kDuplicateDistanceSquared))
        return;
    piece.push_back(point);
}

// Cuts every path of the source into the nine regions.
void SplitOutline(const Polygon2D& source, const Regions& regions, ColliderJobData& job)
{
    // Walks each closed path edge by edge. A vertex goes to the region it lies in, and a crossed
    // border line adds a point to the regions on both sides, so every region collects its own part
    // of the outline in path order.
    const size_t pathCount = source.GetPathCount();
    // Piece i of every region belongs to source path i; a path that misses a region leaves an
    // empty piece there.
    for (dynamic_array<Path>& region : job.pieces)
        region.resize_initialized(pathCount);
    for (size_t i = 0; i < pathCount; ++i)
    {
        const Polygon2D::TPath& path = source.GetPath(i);
        for (size_t k = 0; k < path.size(); ++k)
        {
            const Vector2f& a = path[k];
            const Vector2f& b = path[(k + 1) % path.size()];
            const int32_t from = regions.Of(a), to = regions.Of(b);
            AppendDistinct(job.pieces[from][i], regions.Relative(a, from));
            // Regions are axis-aligned rectangles, so an edge with both ends in one region cannot
            // leave it.
            if (to == from)
                continue;
            // Crossings of the border lines between the two regions, each
            // added to the six regions that meet at its line.
            dynamic_array<Vector2f> added[9];
            const auto cross = [&](const Vector2f& c, const Vector2f& d, bool horizontal, int32_t line)
            {
                Vector2f hit;
                if (!IntersectSegmentLine2D(a, b, c, d, hit))
                    return;
                for (int32_t band = line - 1; band <= line; ++band)
                    for (int32_t other = 0; other < 3; ++other)
                    {
                        const int32_t region = horizontal ? 3 * band + other : 3 * other + band;
                        added[region].push_back(regions.Clamp(hit, region));
                    }
            };
            const int32_t rowA = from / 3, rowB = to / 3, columnA = from % 3, columnB = to % 3;
            for (int32_t line = std::min(rowA, rowB) + 1; line <= std::max(rowA, rowB); ++line)
                cross(Vector2f(0.0f, regions.y[line]), Vector2f(1.0f, regions.y[line]), true, line);
            for (int32_t line = std::min(columnA, columnB) + 1; line <= std::max(columnA, columnB); ++line)
                cross(Vector2f(regions.x[line], 0.0f), Vector2f(regions.x[line], 1.0f), false, line);
            for (int32_t region = 0; region < 9; ++region)
            {
                dynamic_array<Vector2f>& points = added[region];
                // Row lines were added before column lines, so the points are put in order along
                // the edge from a. Otherwise the piece could fold back on itself.
                std::sort(points.begin(), points.end(), [&](const Vector2f& p, const Vector2f& q)
                          { return DistanceSquared(a, p) < DistanceSquared(a, q); });
                for (const Vector2f& point : points)
                    AppendDistinct(job.pieces[region][i], regions.Relative(point, region));
            }
        }
    }
    // A single point has no outline. The piece is emptied rather than removed, and TileSlice skips
    // it.
    for (dynamic_array<Path>& region : job.pieces)
        for (Path& piece : region)
            if (piece.size() < 2)
                piece.clear();
}

// One coordinate of a whole tile: inside the source scaled about its middle,
// outside it kept at its own distance beyond the scaled edge.
float MapWhole(float c, float source, float scale)
{
    // The result is measured from the tile's middle. With source 10 and scale 2, c = 3 gives -4, c
    // = 12 gives 12 (2 past the scaled edge at 10) and c = -1 gives -11.
    const float h = source * 0.5f;
    if (c >= 0.0f && c <= source)
        return (c - h) * scale;
    const float beyond = h * scale + (std::fabs(c - h) - h);
    return c <= 0.0f ? -beyond : beyond;
}

void AppendMerged(Path& out, const Vector2f& point, float mergeSquared)
{
    // Compares with all points kept so far, not just the last, and the earliest one stays. A merge
    // distance of 0 drops exact repeats only.
    for (const Vector2f& kept : out)
        if (DistanceSquared(kept, point) <= mergeSquared)
            return;
    out.push_back(point);
}

// A point of a partial tile brought back inside its cut: points of the
// slice beyond the cut go to it, points beyond the source slice move in by
// the destination's shortfall.
float CutCoordinate(float c, float source, float cut)
{
    // With source 10 and cut 4, c = 3 stays 3, c = 7 becomes 4, and c = 12 becomes 6, still 2
    // beyond the edge.
    if (c > source)
        return c - (source - cut);
    return std::min(c, cut);
}

// Runs once per slice, on a worker or inline, and repeats the pieces of the slice's region over
// its tiles.
void TileSlice(void* userData, unsigned sliceIndex)
{
    ColliderJobData& job = *static_cast<ColliderJobData*>(userData);
    const SpriteTilingProperty& property = job.property;
    const SpriteSlice& slice = job.slices[sliceIndex];
    const bool adaptive = property.adaptive != 0;
    const SpriteSliceTileLayout layout =
        GetSliceTileLayout(slice, property.drawMode, adaptive, property.adaptiveThreshold);
    // Pieces are looked up by region number and results by position in the slice array; the two
    // indices are not interchangeable.
    const dynamic_array<Path>& pieces = job.pieces[slice.number];
    dynamic_array<Path>& results = job.results[sliceIndex];
    const float mergeSquared = job.mergeDistance * job.mergeDistance;
    const Vector2f scale(layout.tileSize.x / slice.sourceSize.x, layout.tileSize.y / slice.sourceSize.y);
    for (float iy = 0.0f; iy < layout.counts.y; iy += 1.0f)
        for (float ix = 0.0f; ix < layout.counts.x; ix += 1.0f)
        {
            // The counts may be fractional: 2.5 tiles give ix = 0, 1, 2 with fx = 1, 1, 0.5.
            // Adaptive tiles are always placed whole.
            const float fx = adaptive ? 1.0f : std::min(1.0f, layout.counts.x - ix);
            const float fy = adaptive ? 1.0f : std::min(1.0f, layout.counts.y - iy);
            const Vector2f tile(slice.position.x + ix * layout.tileSize.x, slice.position.y + iy * layout.tileSize.y);
            const bool whole = fx >= 1.0f && fy >= 1.0f;
            // In source units, like the pieces: half a tile of a slice 10 wide is cut at 5.
            const Vector2f cut(fx * slice.sourceSize.x, fy * slice.sourceSize.y);
            for (const Path& piece : pieces)
            {
                if (piece.empty())
                    continue;
                Path out(kMemTempJobAlloc);
                const auto place = [&](const Vector2f& c)
                {
                    if (whole)
                        return Vector2f(tile.x + layout.tileSize.x * 0.5f + MapWhole(c.x, slice.sourceSize.x, scale.x),
                                        tile.y + layout.tileSize.y * 0.5f + MapWhole(c.y, slice.sourceSize.y, scale.y));
                    // Partial tiles are continuous ones: nothing is scaled.
                    return Vector2f(tile.x + CutCoordinate(c.x, slice.sourceSize.x, cut.x),
                                    tile.y + CutCoordinate(c.y, slice.sourceSize.y, cut.y));
                };
                for (size_t k = 0; k < piece.size(); ++k)
                {
                    const Vector2f& a = piece[k];
                    if (!whole && k > 0)
                    {
                        // Where the segment from the previous point crosses
                        // the cut lines, in order along it.
                        const Vector2f& previous = piece[k - 1];
                        dynamic_array<Vector2f> hits(kMemTempJobAlloc);
                        Vector2f hit;
                        if (fx < 1.0f &&
                            IntersectSegmentLine2D(previous, a, Vector2f(cut.x, 0.0f), Vector2f(cut.x, 1.0f), hit))
                            hits.push_back(hit);
                        if (fy < 1.0f &&
                            IntersectSegmentLine2D(previous, a, Vector2f(0.0f, cut.y), Vector2f(1.0f, cut.y), hit))
                            hits.push_back(hit);
                        std::sort(hits.begin(), hits.end(), [&](const Vector2f& p, const Vector2f& q)
                                  { return DistanceSquared(previous, p) < DistanceSquared(previous, q); });
                        // A crossing of one cut line can lie beyond the other, so both coordinates
                        // are limited to the cut before placing.
                        for (const Vector2f& h : hits)
                            AppendMerged(out, place(Vector2f(std::min(h.x, cut.x), std::min(h.y, cut.y))),
                                         mergeSquared);
                    }
                    AppendMerged(out, place(a), mergeSquared);
                }
                // Merging can shrink a path below the required number of points. The second test
                // drops empty paths even when the minimum is 0.
                if (int32_t(out.size()) >= job.minPoints && !out.empty())
                    results.push_back(out);
            }
        }
}

// Runs after the last slice. It replaces the target's paths in slice order, so the result does not
// depend on which job finished first, and then frees the job data.
void CompleteColliderOutline(void* userData)
{
    ColliderJobData* job = static_cast<ColliderJobData*>(userData);
    Polygon2D& target = *job->target;
    target.SetPathCount(0);
    for (int32_t s = 0; s < job->sliceCount; ++s)
        for (const Path& path : job->results[s])
        {
            const size_t index = target.GetPathCount();
            target.SetPathCount(index + 1);
            target.SetPath(int32_t(index), path);
        }
    ORVEX_DELETE(job, kMemTempJobAlloc);
}
} // namespace

// Returns false with an emptied target when the sprite size is not positive or the outline would
// be too large. After true, the target may still be written until the fence completes, while the
// source is no longer needed.
bool GenerateSpriteTilingForCollider(JobFence& fence, const SpriteTilingProperty& property, float mergeDistance,
                                     int32_t minPointsPerPath, const Polygon2D& source, Polygon2D& target)
{
    const float W = property.spriteSize.x, H = property.spriteSize.y;
    const Vector4f& border = property.border;
    ColliderJobData* job = ORVEX_NEW(ColliderJobData, kMemTempJobAlloc);
    job->property = property;
    job->mergeDistance = mergeDistance;
    job->minPoints = minPointsPerPath;
    job->target = &target;
    const Vector2f origin(-property.pivot.x * property.targetSize.x, -property.pivot.y * property.targetSize.y);
    job->sliceCount = ComputeNineSlices(border, origin, property.targetSize, property.spriteSize, job->slices);

    // Tiles times source points bound the outline; a size that would ask for
    // more than the limit gives no outline rather than exhausting memory.
    uint64_t vertexCount = 0, indexCount = 0;
    CountTiledSpriteGeometry(property.adaptiveThreshold, property.drawMode, property.adaptive != 0, job->slices,
                             job->sliceCount, vertexCount, indexCount);
    uint64_t sourcePoints = 0;
    // The extra 8 per path leaves room for points added by cutting.
    for (const Polygon2D::TPath& path : source.GetPaths())
        sourcePoints += path.size() + 8;
    // Four vertices make one tile: 40 vertices and one path of 12 points need 10 * 20 = 200. The
    // division tests for overflow first and saturates, so a wrapped product cannot slip under the
    // limit.
    const uint64_t needed = vertexCount / 4 > UINT64_MAX / std::max<uint64_t>(sourcePoints, 1)
                                ? UINT64_MAX
                                : vertexCount / 4 * sourcePoints;
    // Written as a negated comparison so that a NaN size is refused too.
    if (!(W > 0.0f) || !(H > 0.0f) || needed > kSpriteColliderOutlinePointLimit)
    {
        if (needed > kSpriteColliderOutlinePointLimit)
            ORVEX_ERROR("Cannot generate the tiled sprite outline most likely because the size is too big. Requires "
                        "more than %d points",
                        int32_t(kSpriteColliderOutlinePointLimit));
        target.SetPathCount(0);
        ORVEX_DELETE(job, kMemTempJobAlloc);
        return false;
    }

    Regions regions;
    // Source points are relative to the pivot. With width 10, pivot 0.5, border.x 2 and border.z
    // 3, the sprite starts at -5 and the lines lie at -3 and 2.
    const float x0 = -property.pivot.x * W, y0 = -property.pivot.y * H;
    const float xs[4] = {-kInfinity, x0 + border.x, x0 + W - border.z, kInfinity};
    const float ys[4] = {-kInfinity, y0 + border.y, y0 + H - border.w, kInfinity};
    std::copy(xs, xs + 4, regions.x);
    std::copy(ys, ys + 4, regions.y);
    const float cx[3] = {x0, xs[1], xs[2]}, cy[3] = {y0, ys[1], ys[2]};
    std::copy(cx, cx + 3, regions.cornerX);
    std::copy(cy, cy + 3, regions.cornerY);
    SplitOutline(source, regions, *job);

    // Without a job system or slices the same steps run here, and the target is finished on return
    // with the fence untouched.
    if (IsJobSystemCreated() && job->sliceCount > 0)
        ScheduleJobForEach(fence, &TileSlice, job, job->sliceCount, &CompleteColliderOutline);
    else
    {
        for (int32_t s = 0; s < job->sliceCount; ++s)
            TileSlice(job, unsigned(s));
        CompleteColliderOutline(job);
    }
    return true;
}
