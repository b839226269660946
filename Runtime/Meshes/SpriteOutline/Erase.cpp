// The erasing of a traced contour from the working grid: each run of the
// contour's points on one row toggles that row between the run's column and
// the start's, so that the cells enclosed by the contour flip, then the
// contour's own vertices are cleared. After an outer contour what stays set
// lies strictly inside its holes, which are traced next.

#include <algorithm>

#include "Runtime/Meshes/SpriteOutline.h"

void SpriteOutlineGenerator::EraseContour(const dynamic_array<OutlinePoint>& contour)
{
    const uint32_t n = contour.size();
    if (n == 0)
        return;
    const int32_t width = m_WorkingGrid.GetWidth();
    const int32_t x0 = int32_t(contour[0].x);
    int32_t previousRow = int32_t(contour[n - 1].y);
    for (uint32_t i = 0; i < n;)
    {
        const int32_t row = int32_t(contour[i].y);
        uint32_t last = i;
        while (last + 1 < n && int32_t(contour[last + 1].y) == row)
            ++last;
        const int32_t firstX = int32_t(contour[i].x);
        const int32_t lastX = int32_t(contour[last].x);
        const int32_t nextRow = int32_t(contour[(last + 1) % n].y);
        // A run moving right after arriving from below, or left after
        // arriving from above, crosses the row at its last point.
        const bool useLast = (lastX > firstX && row > previousRow) || (lastX < firstX && row < previousRow);
        const int32_t x = useLast ? lastX : firstX;
        // A local top or bottom crosses the row twice: no change.
        const bool turnsBack = previousRow != row && previousRow == nextRow;
        if (!turnsBack && row >= 0 && row < m_WorkingGrid.GetHeight())
            m_WorkingGrid.ToggleRange(row, std::clamp(std::min(x, x0), 0, width),
                                      std::clamp(std::max(x, x0), 0, width));
        previousRow = row;
        i = last + 1;
    }
    for (const OutlinePoint& p : contour)
        if (m_WorkingGrid.Contains(int32_t(p.x), int32_t(p.y)))
            m_WorkingGrid.Set(int32_t(p.x), int32_t(p.y), false);
}
