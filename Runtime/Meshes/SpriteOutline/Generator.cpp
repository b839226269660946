// The generator: the grids built from the pixels, every contour traced and
// selected, then each prepared, simplified, clipped and rounded; and the
// bounds of all the outlines.

#include <algorithm>
#include <cmath>

#include "Runtime/Meshes/SpriteOutline.h"
#include "Runtime/Meshes/SpriteOutline/OutlineGeometry.h"

// Reads the point counts, so it has to run after every outline has been through ReduceToCorners.
float SpriteOutlineGenerator::CalculateAutoDetail(float totalArea) const
{
    float s = 0.0f;
    for (const SpriteOutline& outline : m_Outlines)
        s += outline.kind == SpriteOutline::kHole ? 2.0f : float(outline.points.size()) - 2.0f;
    if (s <= 0.0f)
        return 1.0f;
    // The ratio is the share of points Simplify aims to keep: an area of 24576 gives 10, and with
    // s = 40 the detail is 1 − 10 / 40 = 0.75.
    return std::clamp(1.0f - (totalArea * 1000.0f / 2457600.0f) / s, 0.0f, 1.0f);
}

void SpriteOutlineGenerator::GenerateSpriteOutline(const uint8_t* pixels, int32_t width, int32_t height, float detail,
                                                   uint8_t alphaTolerance, bool holeDetection, int32_t extrude,
                                                   float outset, bool simplify)
{
    m_Outlines.clear();
    // The outlines are already cleared, so rejected input leaves none and GetBounds returns false.
    if (pixels == nullptr || width <= 0 || height <= 0)
        return;
    OutlineGrid solid;
    solid.BuildFromAlpha(pixels, width, height, alphaTolerance);
    solid.Dilate(extrude);
    m_ReferenceGrid.BuildCorners(solid);
    m_WorkingGrid = m_ReferenceGrid;
    m_ScanX = 0;
    m_ScanY = 0;

    float totalArea = 0.0f;
    // Every trace clears at least its start vertex; the bound guards the loop
    // should the erasing ever set as many as it clears.
    const size_t maxContours = size_t(width + 1) * size_t(height + 1);
    SpriteOutline outline;
    for (size_t traced = 0; traced < maxContours && TraceNextContour(outline); ++traced)
    {
        if (std::fabs(outline.area) < 4.0f)
            continue;
        // Outer outlines run counter-clockwise, holes clockwise.
        const bool outer = outline.kind == SpriteOutline::kOuter;
        // The order decides where VertexNormal points: with this winding a positive outset pushes
        // both kinds away from the solid cells.
        if ((outer && outline.area < 0.0f) || (!outer && outline.area > 0.0f))
            std::reverse(outline.points.begin(), outline.points.end());
        outline.area = std::fabs(outline.area);
        if (!outer && !holeDetection)
            continue;
        // A negative detail asks for the automatic one, which keeps just the holes covering a
        // quarter of the block or more: 1024 for 64 × 64.
        if (!outer && detail < 0.0f && outline.area < 0.25f * float(width) * float(height))
            continue;
        totalArea += outer ? outline.area : -outline.area;
        // Needed before ReduceToCorners, whose UpdateBounds clamps to this size.
        outline.width = width;
        outline.height = height;
        m_Outlines.push_back(outline);
    }

    for (SpriteOutline& kept : m_Outlines)
        kept.ReduceToCorners(outset);
    // Resolved only now, as the hole test above still needs the negative value.
    if (detail < 0.0f)
        detail = CalculateAutoDetail(totalArea);
    for (SpriteOutline& kept : m_Outlines)
    {
        kept.Simplify(detail, simplify);
        // Removing corners moves their neighbours outwards, so the outline is cut back to the
        // bounds ReduceToCorners stored.
        if (simplify && kept.kind == SpriteOutline::kOuter)
            kept.ClipToBounds();
    }
    for (SpriteOutline& kept : m_Outlines)
        for (OutlinePoint& p : kept.points)
        {
            // Halves go up: 2.5 becomes 3 and −2.5 becomes −2.
            p.x = sprite_outline::RoundToInteger(p.x);
            p.y = sprite_outline::RoundToInteger(p.y);
        }
}

// Merges the bounds stored before simplifying and rounding, so they may be fractional; without
// outlines `out` stays untouched.
bool SpriteOutlineGenerator::GetBounds(Rectf& out) const
{
    if (m_Outlines.size() == 0)
        return false;
    float minX = m_Outlines[0].minX, minY = m_Outlines[0].minY, maxX = m_Outlines[0].maxX, maxY = m_Outlines[0].maxY;
    for (const SpriteOutline& outline : m_Outlines)
    {
        minX = std::min(minX, outline.minX);
        minY = std::min(minY, outline.minY);
        maxX = std::max(maxX, outline.maxX);
        maxY = std::max(maxY, outline.maxY);
    }
    out = Rectf(minX, minY, maxX - minX, maxY - minY);
    return true;
}
