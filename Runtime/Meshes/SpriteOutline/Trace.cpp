// The contour walk: from the first set vertex of the working grid, Moore-
// neighbour tracing around the set vertices, with the contour's kind from the
// reference grid and its signed area from the shoelace sum; the contour is
// then erased from the working grid (Erase.cpp).

#include <cstddef>

#include "Runtime/Meshes/SpriteOutline.h"

namespace
{
// The eight neighbours in the walk's cyclic order.
constexpr int32_t kNeighbours[8][2] = {{-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}};

// The place in that order of the neighbour (dx, dy), at (dx + 1) · 3 + dy + 1.
constexpr int32_t kNeighbourIndex[9] = {1, 0, 7, 2, 0, 6, 3, 4, 5};
} // namespace

bool SpriteOutlineGenerator::TraceNextContour(SpriteOutline& outline)
{
    int32_t startX = m_ScanX, startY = m_ScanY;
    if (!m_WorkingGrid.FindNextSet(startX, startY))
        return false;
    m_ScanX = startX;
    m_ScanY = startY;

    outline.points.clear();
    outline.kind = m_ReferenceGrid.Get(startX, startY) ? SpriteOutline::kOuter : SpriteOutline::kHole;
    int32_t x = startX, y = startY, prevX = startX - 1, prevY = startY;
    double area = 0.0;
    // A contour visits each vertex at most a few times; the bound only
    // guards against a walk that never closes.
    const size_t maxSteps = size_t(m_WorkingGrid.GetWidth()) * size_t(m_WorkingGrid.GetHeight()) * 4 + 8;
    for (size_t step = 0; step < maxSteps; ++step)
    {
        OutlinePoint& p = outline.points.emplace_back();
        p.x = float(x);
        p.y = float(y);
        // The search starts with the neighbour after the previous point.
        const int32_t from = kNeighbourIndex[(prevX - x + 1) * 3 + prevY - y + 1];
        bool found = false;
        int32_t nextX = x, nextY = y;
        for (int32_t j = 1; j <= 8 && !found; ++j)
        {
            const int32_t k = (from + j) % 8;
            nextX = x + kNeighbours[k][0];
            nextY = y + kNeighbours[k][1];
            found = m_WorkingGrid.Contains(nextX, nextY) && m_WorkingGrid.Get(nextX, nextY);
        }
        if (!found)
            break;
        area += 0.5 * (double(x) * nextY - double(nextX) * y);
        prevX = x;
        prevY = y;
        x = nextX;
        y = nextY;
        if (x == startX && y == startY)
            break;
    }
    EraseContour(outline.points);
    outline.area = float(area);
    return true;
}
