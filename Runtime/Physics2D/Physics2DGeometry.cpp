/*
 * Turns float outlines into convex solver polygons and carries paths to and from the clipper's
 * integer units. DecomposePolygonToShapes is the full route: TransformPathPoints filters each
 * outline, the clipper resolves overlaps and holes, the tessellator hook yields triangles,
 * MergeTriangles joins them, and IsAcceptablePolygon decides which pieces become b2PolygonShape
 * objects. The integer conversions and UnionIntPaths use the same transform and clipper but stop
 * at paths. Working data lives in locals and in the caller's lists, so the steps are tied together
 * only by the order of calls inside each function.
 */
#include "Runtime/Physics2D/Physics2DGeometry.h"

#include <cmath>
#include <vector>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Meshes/TessellatorHooks.h"
#include "Runtime/Physics2D/Solver/Clipper/PolygonClipper.h"
#include "Runtime/Physics2D/Solver/Clipper/PolygonPruning.h"
#include "Runtime/Physics2D/Solver/Shapes.h"

using namespace orvex;

namespace
{
// The float nearest to 1e12, the square of the 1e6 limit, so lengths can be compared without a
// square root. A coordinate of 1e6 scales to 1e13 in ToInt, well within int64_t.
constexpr float kMaxSquaredLength = 999999995904.0f;
constexpr int32_t kMaxPieceVertices = 8;

float Cross(const Vector2f& o, const Vector2f& a, const Vector2f& b)
{
    // Twice the signed area of the triangle o, a, b: positive when the path turns left at a. For
    // (0,0), (1,0), (0,1) it gives 1; with a and b swapped it gives -1.
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// Whether the counter-clockwise ring of indices is convex (collinear
// corners allowed).
bool IsConvex(const std::vector<int32_t>& ring, const float* xy)
{
    // Tests the turn at each corner, with the indices wrapping so that the corners at the end of
    // the ring are covered too. The comparison is exact, without a tolerance: the slightest right
    // turn refuses the ring.
    const size_t n = ring.size();
    for (size_t i = 0; i < n; ++i)
    {
        const Vector2f a(xy[2 * ring[i]], xy[2 * ring[i] + 1]);
        const Vector2f b(xy[2 * ring[(i + 1) % n]], xy[2 * ring[(i + 1) % n] + 1]);
        const Vector2f c(xy[2 * ring[(i + 2) % n]], xy[2 * ring[(i + 2) % n] + 1]);
        if (Cross(a, b, c) < 0.0f)
            return false;
    }
    return true;
}

// The two rings joined across their shared edge, or empty when they share
// none. Rings are counter-clockwise, so the shared edge runs opposite ways.
std::vector<int32_t> JoinAcrossEdge(const std::vector<int32_t>& a, const std::vector<int32_t>& b)
{
    // With a = {0,1,2} and b = {2,1,3}, the edge 1 to 2 of a matches 2 to 1 of b at i = 1, j = 0,
    // and the result is {0,1,3,2}. The joined ring has a.size() + b.size() - 2 vertices, since
    // both ends of the shared edge appear once.
    for (size_t i = 0; i < a.size(); ++i)
    {
        const int32_t from = a[i];
        const int32_t to = a[(i + 1) % a.size()];
        for (size_t j = 0; j < b.size(); ++j)
        {
            if (b[j] != to || b[(j + 1) % b.size()] != from)
                continue;
            // a up to `from`, then b's vertices after `from` up to `to`
            // (exclusive), then the rest of a from `to`.
            std::vector<int32_t> joined(a.begin(), a.begin() + std::ptrdiff_t(i) + 1);
            // Starts at 2 because b[j] is `to` and b[j + 1] is `from`, and both come from a.
            for (size_t k = 2; k < b.size(); ++k)
                joined.push_back(b[(j + k) % b.size()]);
            joined.insert(joined.end(), a.begin() + std::ptrdiff_t(i) + 1, a.end());
            return joined;
        }
    }
    return {};
}

// Triangles merged greedily into convex pieces of at most 8 vertices: each
// piece in turn takes in the neighbour across any of its edges while the
// result stays convex and small enough. Each vertex lists its outgoing
// edges with their piece; a neighbour owns the same edge the other way.
std::vector<std::vector<int32_t>> MergeTriangles(const int32_t* elements, int32_t triangleCount, int32_t vertexCount,
                                                 const float* xy)
{
    struct Edge
    {
        int32_t to;
        int32_t piece;
    };
    std::vector<std::vector<int32_t>> pieces;
    std::vector<bool> alive;
    // Indexed by the vertex an edge leaves. A negative count is taken as 0, since it would
    // otherwise convert to an enormous size.
    std::vector<std::vector<Edge>> outgoing(size_t(vertexCount > 0 ? vertexCount : 0));
    // Enters or removes the edges of a piece by reading its current ring, so a removal has to run
    // before that ring is replaced.
    auto link = [&](int32_t piece, bool add)
    {
        const std::vector<int32_t>& ring = pieces[size_t(piece)];
        for (size_t k = 0; k < ring.size(); ++k)
        {
            std::vector<Edge>& edges = outgoing[size_t(ring[k])];
            const int32_t to = ring[(k + 1) % ring.size()];
            if (add)
                edges.push_back({to, piece});
            else
            {
                for (size_t e = 0; e < edges.size(); ++e)
                {
                    if (edges[e].to == to && edges[e].piece == piece)
                    {
                        // The last entry fills the gap, so the order of a vertex's edges is not
                        // kept.
                        edges[e] = edges.back();
                        edges.pop_back();
                        break;
                    }
                }
            }
        }
    };
    // Returns -1 when no live piece has the edge, as on the outer boundary.
    auto ownerOf = [&](int32_t from, int32_t to)
    {
        for (const Edge& edge : outgoing[size_t(from)])
        {
            if (edge.to == to)
                return edge.piece;
        }
        return int32_t(-1);
    };
    for (int32_t t = 0; t < triangleCount; ++t)
    {
        const int32_t* tri = elements + 3 * t;
        // A triangle with an index outside the vertices is dropped, which keeps the later lookups
        // in `outgoing` and `xy` within range.
        if (tri[0] < 0 || tri[1] < 0 || tri[2] < 0 || tri[0] >= vertexCount || tri[1] >= vertexCount ||
            tri[2] >= vertexCount)
            continue;
        pieces.push_back({tri[0], tri[1], tri[2]});
        alive.push_back(true);
        link(int32_t(pieces.size() - 1), true);
    }
    for (int32_t i = 0; i < int32_t(pieces.size()); ++i)
    {
        // A piece absorbed by an earlier one starts as dead and is passed over.
        bool grew = alive[size_t(i)];
        while (grew)
        {
            grew = false;
            const std::vector<int32_t>& ring = pieces[size_t(i)];
            for (size_t k = 0; k < ring.size() && !grew; ++k)
            {
                const int32_t j = ownerOf(ring[(k + 1) % ring.size()], ring[k]);
                // The size is checked before the rings are built: 6 and 4 vertices join to 8 and
                // may pass, 6 and 5 would give 9 and are refused.
                if (j < 0 || j == i || ring.size() + pieces[size_t(j)].size() - 2 > size_t(kMaxPieceVertices))
                    continue;
                std::vector<int32_t> joined = JoinAcrossEdge(ring, pieces[size_t(j)]);
                if (joined.empty() || !IsConvex(joined, xy))
                    continue;
                // Both old rings are unlinked while they are still in place, then the joined ring
                // is linked under i. The absorbed piece keeps its slot, so the piece numbers
                // stored in the edges stay valid. The scan then restarts on the larger ring, whose
                // new edges may offer further neighbours.
                link(i, false);
                link(j, false);
                alive[size_t(j)] = false;
                pieces[size_t(i)] = std::move(joined);
                link(i, true);
                grew = true;
            }
        }
    }
    std::vector<std::vector<int32_t>> merged;
    for (size_t i = 0; i < pieces.size(); ++i)
    {
        if (alive[i])
            merged.push_back(std::move(pieces[i]));
    }
    return merged;
}

int64_t ToInt(float value)
{
    // The product is taken in double, because a float could not hold that many digits, and the
    // cast cuts towards zero: 1.5 becomes 15000000. The value has to be finite and bounded, which
    // TransformPathPoints ensures for its callers here.
    return int64_t(double(value) * kColliderIntScale);
}
} // namespace

// Judges the convex hull of the welded points, so neither the winding nor the order of the input
// affects which hull is measured.
bool IsAcceptablePolygon(const Vector2f* points, int32_t count, float squaredTolerance)
{
    if (count < 3 || count > 8)
        return false;
    Vector2f kept[8];
    int32_t keptCount = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        bool weld = false;
        for (int32_t j = 0; j < keptCount && !weld; ++j)
        {
            const float dx = points[i].x - kept[j].x;
            const float dy = points[i].y - kept[j].y;
            // The comparison is strict: a tolerance of 0 welds nothing, not even equal points.
            weld = dx * dx + dy * dy < squaredTolerance;
        }
        if (!weld)
            kept[keptCount++] = points[i];
    }
    if (keptCount < 3)
        return false;
    // Gift wrapping from the point of greatest x (ties: smaller y).
    int32_t start = 0;
    // An extreme point is certain to lie on the hull, and the tie rule picks a corner rather than
    // a point in the middle of a vertical edge.
    for (int32_t i = 1; i < keptCount; ++i)
    {
        if (kept[i].x > kept[start].x || (kept[i].x == kept[start].x && kept[i].y < kept[start].y))
            start = i;
    }
    int32_t hull[8];
    int32_t hullCount = 0;
    int32_t current = start;
    do
    {
        // There are at most 8 kept points, so a ninth step means the walk did not return to its
        // start. Stopping here keeps `hull` from overflowing and the loop from running on.
        if (hullCount == 8)
            return false;
        hull[hullCount++] = current;
        int32_t next = (current + 1) % keptCount;
        for (int32_t i = 0; i < keptCount; ++i)
        {
            if (i == current)
                continue;
            const Vector2f r(kept[next].x - kept[current].x, kept[next].y - kept[current].y);
            const Vector2f v(kept[i].x - kept[current].x, kept[i].y - kept[current].y);
            const float c = r.x * v.y - r.y * v.x;
            // A point to the right of the current candidate edge replaces it, which leaves the
            // rest on the left and makes the hull counter-clockwise. On a tie the farther point
            // wins, so from (0,0) the candidate (1,0) gives way to (2,0) and the middle point is
            // skipped.
            if (c < 0.0f || (c == 0.0f && v.x * v.x + v.y * v.y > r.x * r.x + r.y * r.y))
                next = i;
        }
        current = next;
    } while (current != start);
    if (hullCount < 3)
        return false;
    // The area is summed as a fan of triangles around the mean of the hull's corners. Relative
    // coordinates keep the products small when the polygon lies far from the origin.
    Vector2f centre(0.0f, 0.0f);
    for (int32_t i = 0; i < hullCount; ++i)
    {
        centre.x += kept[hull[i]].x / float(hullCount);
        centre.y += kept[hull[i]].y / float(hullCount);
    }
    float area = 0.0f;
    for (int32_t i = 0; i < hullCount; ++i)
    {
        const Vector2f a(kept[hull[i]].x - centre.x, kept[hull[i]].y - centre.y);
        const Vector2f& nextPoint = kept[hull[(i + 1) % hullCount]];
        const Vector2f b(nextPoint.x - centre.x, nextPoint.y - centre.y);
        area += 0.5f * (a.x * b.y - a.y * b.x);
    }
    // An infinite area would pass the comparison alone, hence the finite test.
    return std::isfinite(area) && area > 1.1920929e-7f;
}

void FreeTemporaryShape2D(b2Shape* shape)
{
    // The memory label matches the one DecomposePolygonToShapes allocates with.
    ORVEX_DELETE(shape, kMemPhysics2D);
}

int32_t TransformPathPoints(const Polygon2D::TPath& path, const Matrix4x4f& matrix, const Vector2f& offset,
                            float squaredTolerance, dynamic_array<Vector2f>& output)
{
    // Points are appended after whatever `output` already holds; this index marks where the path's
    // own points begin, for the rollback and for the count returned.
    const size_t first = output.size();
    for (const Vector2f& point : path)
    {
        const Vector3f p = matrix.MultiplyPoint3(Vector3f(point.x + offset.x, point.y + offset.y, 0.0f));
        // The z of the transformed point counts towards the limit although the stored point drops
        // it.
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z) ||
            p.x * p.x + p.y * p.y + p.z * p.z > kMaxSquaredLength)
        {
            output.resize_uninitialized(first);
            return 0;
        }
        if (output.size() > first)
        {
            const Vector2f& last = output.back();
            const float dx = p.x - last.x;
            const float dy = p.y - last.y;
            // Because of the `<=`, a tolerance of 0 still drops exact repeats, while a negative
            // one keeps all points. The last point is not compared with the first, so a repeated
            // closing point stays.
            if (dx * dx + dy * dy <= squaredTolerance)
                continue;
        }
        output.push_back(Vector2f(p.x, p.y));
    }
    return int32_t(output.size() - first);
}

bool DecomposePolygonToShapes(dynamic_array<b2Shape*>& shapes, const Polygon2D::TPaths& paths, const Matrix4x4f& matrix,
                              const Vector2f& offset, float vertexDistance, int32_t& errorState)
{
    const float tolerance = vertexDistance * vertexDistance;
    // The odd-rule area as rings the non-zero rule reads the same way.
    IntPolygons rings;
    {
        IntPolygons input;
        dynamic_array<Vector2f> points(kMemTempAlloc);
        for (const Polygon2D::TPath& path : paths)
        {
            points.clear();
            // The transform can also reduce a longer path below three points, so the count is
            // tested again after it. Such paths are skipped without touching `errorState`.
            if (path.size() < 3 || TransformPathPoints(path, matrix, offset, tolerance, points) < 3)
                continue;
            IntPolygon& ring = input.emplace_back();
            for (const Vector2f& p : points)
                ring.push_back(IntPoint{ToInt(p.x), ToInt(p.y)});
        }
        if (input.empty())
            return false;
        PolygonClipper clipper;
        clipper.AddPolygons(input, PolygonRole::Subject, true);
        // Under the even-odd rule a small square inside a large one becomes a hole even when both
        // are drawn the same way, since a point in it is enclosed twice.
        if (!clipper.Execute(ClipOperation::Union, rings, FillRule::EvenOdd, FillRule::EvenOdd) || rings.empty())
        {
            // Outlines that enclose no area were dropped.
            errorState = 2;
            return false;
        }
    }

    const TessellatorHooks& hooks = GetTessellatorHooks();
    void* tess = hooks.create != nullptr ? hooks.create() : nullptr;
    if (tess == nullptr)
        return false;
    std::vector<float> contour;
    for (const IntPolygon& ring : rings)
    {
        contour.clear();
        for (const IntPoint& p : ring)
        {
            contour.push_back(float(double(p.x) * double(kColliderFloatScale)));
            contour.push_back(float(double(p.y) * double(kColliderFloatScale)));
        }
        if (ring.size() >= 3)
            hooks.addContour(tess, contour.data(), int32_t(ring.size()));
    }
    // The list may already hold shapes from earlier calls, so the result compares sizes instead of
    // testing for an empty list.
    const size_t before = shapes.size();
    if (hooks.tessellate(tess))
    {
        int32_t vertexCount = 0;
        int32_t triangleCount = 0;
        // The vertices and elements are read until the last piece is done, so the tessellator is
        // destroyed after the loop.
        const float* xy = hooks.vertices(tess, vertexCount);
        const int32_t* elements = hooks.elements(tess, triangleCount);
        for (const std::vector<int32_t>& piece : MergeTriangles(elements, triangleCount, vertexCount, xy))
        {
            Vector2f kept[kMaxPieceVertices];
            int32_t keptCount = 0;
            for (int32_t index : piece)
            {
                const Vector2f p(xy[2 * index], xy[2 * index + 1]);
                if (keptCount > 0)
                {
                    const float dx = p.x - kept[keptCount - 1].x;
                    const float dy = p.y - kept[keptCount - 1].y;
                    if (dx * dx + dy * dy <= tolerance)
                        continue;
                }
                kept[keptCount++] = p;
            }
            if (keptCount < 3 || !IsAcceptablePolygon(kept, keptCount, tolerance))
            {
                // One refused piece does not stop the others, so this error state can accompany a
                // true result.
                errorState = 2;
                continue;
            }
            b2Vec2 vertices[kMaxPieceVertices];
            for (int32_t i = 0; i < keptCount; ++i)
                vertices[i] = b2Vec2(kept[i].x, kept[i].y);
            b2PolygonShape* polygon = ORVEX_NEW(b2PolygonShape, kMemPhysics2D);
            polygon->Set(vertices, keptCount);
            shapes.push_back(polygon);
        }
    }
    hooks.destroy(tess);
    return shapes.size() > before;
}

void ConvertPolygonToIntPaths(const Polygon2D::TPaths& paths, IntPolygons& output, const Matrix4x4f& matrix,
                              const Vector2f& offset)
{
    dynamic_array<Vector2f> points(kMemTempAlloc);
    for (const Polygon2D::TPath& path : paths)
    {
        points.clear();
        // Added before the transform runs, so the new output paths keep the order and number of
        // the input paths.
        IntPolygon& ring = output.emplace_back();
        // A path the transform refuses (non-finite, beyond 1e6) stays empty,
        // so no coordinate overflows the integer range.
        TransformPathPoints(path, matrix, offset, -1.0f, points);
        for (const Vector2f& p : points)
            ring.push_back(IntPoint{ToInt(p.x), ToInt(p.y)});
    }
}

void ConvertIntPathsToPolygon(const IntPolygons& paths, float scale, Polygon2D::TPaths& output)
{
    output.resize_initialized(paths.size());
    for (size_t i = 0; i < paths.size(); ++i)
    {
        output[i].clear();
        for (const IntPoint& p : paths[i])
            output[i].push_back(Vector2f(float(double(p.x) * double(scale)), float(double(p.y) * double(scale))));
    }
}

void UnionIntPaths(const IntPolygons& paths, IntPolygons& output)
{
    // `paths` and `output` have to be different lists, since the output is emptied before the
    // input is read. If the union fails, the output stays empty.
    output.clear();
    PolygonClipper clipper;
    clipper.AddPolygons(paths, PolygonRole::Subject, true);
    IntPolygons united;
    if (clipper.Execute(ClipOperation::Union, united, FillRule::NonZero, FillRule::NonZero))
        PrunePolygons(united, output, 1.415);
}
