// The triangulation of the outlines: each outline's collinear-free points
// become one contour of the tessellator behind the hook (non-zero winding,
// triangles), and the triangle corners are gathered into vertices shared
// where they lie within 0.00001 of each other, with 16-bit indices.

#include <cmath>
#include <unordered_map>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Meshes/SpriteOutline.h"
#include "Runtime/Meshes/SpriteOutline/OutlineGeometry.h"
#include "Runtime/Meshes/TessellatorHooks.h"

using namespace sprite_outline;

namespace
{
// At most this many distinct vertices can be addressed by 16-bit indices.
constexpr uint32_t kMaxTessellatedVertices = 65536;

// The output vertices seen so far, found by position: vertices within
// 0.00001 of each other in x and y are one, the first of them. A grid of
// that cell size finds the candidates in a vertex's cell and its eight
// neighbours.
class SharedVertices
{
public:
    explicit SharedVertices(dynamic_array<Vector2f>& vertices) : m_Vertices(vertices) {}

    // The index of the first vertex close to p; m_Vertices.size() if none.
    uint32_t Find(const Vector2f& p) const
    {
        const int64_t cx = CellOf(p.x), cy = CellOf(p.y);
        uint32_t found = m_Vertices.size();
        for (int64_t dy = -1; dy <= 1; ++dy)
            for (int64_t dx = -1; dx <= 1; ++dx)
            {
                const auto range = m_Cells.equal_range(Key(cx + dx, cy + dy));
                for (auto it = range.first; it != range.second; ++it)
                {
                    const Vector2f& v = m_Vertices[it->second];
                    if (it->second < found && std::fabs(v.x - p.x) <= 0.00001f && std::fabs(v.y - p.y) <= 0.00001f)
                        found = it->second;
                }
            }
        return found;
    }

    void Add(const Vector2f& p)
    {
        m_Cells.emplace(Key(CellOf(p.x), CellOf(p.y)), m_Vertices.size());
        m_Vertices.push_back(p);
    }

private:
    static constexpr double kCell = 0.00001;
    static int64_t CellOf(float v) { return int64_t(std::floor(double(v) / kCell)); }
    static uint64_t Key(int64_t cx, int64_t cy) { return uint64_t(cx) * 0x9E3779B97F4A7C15ull ^ uint64_t(cy); }

    dynamic_array<Vector2f>& m_Vertices;
    std::unordered_multimap<uint64_t, uint32_t> m_Cells;
};
} // namespace

dynamic_array<Vector2f> SpriteOutlineGenerator::GetOutlinePoints(uint32_t index) const
{
    dynamic_array<Vector2f> out;
    if (index >= m_Outlines.size())
        return out;
    for (const OutlinePoint& p : m_Outlines[index].points)
        out.push_back(Position(p));
    RemoveCollinearPoints(out);
    return out;
}

void SpriteOutlineGenerator::TessellateSpriteOutline(dynamic_array<Vector2f>& outVertices,
                                                     dynamic_array<uint16_t>& outIndices, bool round) const
{
    outVertices.clear();
    outIndices.clear();
    if (m_Outlines.size() == 0)
        return;
    const TessellatorHooks& hooks = GetTessellatorHooks();
    void* tess = hooks.create();
    if (tess == nullptr)
        return;
    dynamic_array<float> xy;
    for (uint32_t o = 0; o < m_Outlines.size(); ++o)
    {
        const dynamic_array<Vector2f> points = GetOutlinePoints(o);
        if (points.size() == 0)
            continue;
        xy.clear();
        for (const Vector2f& p : points)
        {
            xy.push_back(p.x);
            xy.push_back(p.y);
        }
        hooks.addContour(tess, xy.data(), int32_t(points.size()));
    }
    if (hooks.tessellate(tess))
    {
        int32_t vertexCount = 0, triangleCount = 0;
        const float* vertices = hooks.vertices(tess, vertexCount);
        const int32_t* elements = hooks.elements(tess, triangleCount);
        SharedVertices shared(outVertices);
        for (int32_t e = 0; e < triangleCount * 3; ++e)
        {
            const int32_t source = elements[e];
            if (source < 0 || source >= vertexCount)
                continue;
            const Vector2f p(vertices[source * 2], vertices[source * 2 + 1]);
            const uint32_t found = shared.Find(p);
            if (found == outVertices.size())
            {
                if (found == kMaxTessellatedVertices)
                {
                    ORVEX_ERROR("Sprite outline tessellation needs more than %u vertices; the mesh is left empty.",
                                kMaxTessellatedVertices);
                    outVertices.clear();
                    outIndices.clear();
                    break;
                }
                shared.Add(p);
            }
            outIndices.push_back(uint16_t(found));
        }
        // Corners skipped for a source out of range leave a partial triangle.
        if (outIndices.size() % 3 != 0)
            outIndices.resize_uninitialized(outIndices.size() - outIndices.size() % 3);
    }
    hooks.destroy(tess);
    if (round)
        for (Vector2f& v : outVertices)
        {
            v.x = RoundToInteger(v.x);
            v.y = RoundToInteger(v.y);
        }
}

void RemoveCollinearPoints(dynamic_array<Vector2f>& points)
{
    constexpr float kTolerance = 0.0001f;
    if (points.size() >= 3)
    {
        // Each interior point against the last one kept and the next.
        dynamic_array<Vector2f> kept;
        kept.push_back(points[0]);
        for (uint32_t i = 1; i + 1 < points.size(); ++i)
            if (DistanceToSegment(points[i], kept[kept.size() - 1], points[i + 1]) > kTolerance)
                kept.push_back(points[i]);
        kept.push_back(points[points.size() - 1]);
        points = kept;
    }
    while (points.size() >= 3 && DistanceToSegment(points[0], points[points.size() - 1], points[1]) <= kTolerance)
        points.erase(points.begin());
    while (points.size() >= 3 &&
           DistanceToSegment(points[points.size() - 1], points[points.size() - 2], points[0]) <= kTolerance)
        points.pop_back();
}
