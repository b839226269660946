#pragma once

// Outlines traced from a block of RGBA pixels, and their triangulation.
//
// A pixel is solid when its alpha is above the tolerance. The solid mask is
// grown by the extrude distance (city-block), its pixels' corners make a
// vertex grid of (width + 1) × (height + 1), and closed contours are traced
// around it: outer outlines counter-clockwise, holes clockwise (y up), each
// reduced to its corners, pushed out along its vertex normals, then
// simplified towards a number of points by removals that only ever enlarge
// the covered region, clipped to the block and rounded. Coordinates are in
// pixels of the block, the vertex (x, y) being the lower-left corner of pixel
// (x, y); pixel rows run from the bottom up.
//
// The stages live in SpriteOutline/, one file each: the grids (Grid.cpp), the
// contour walk (Trace.cpp), the erasing of a traced contour (Erase.cpp), the
// corner reduction with normals and bounds (Corners.cpp), the simplification
// and clipping (Simplify.cpp), the tessellation (Tessellate.cpp), and the
// generator that runs them in order (Generator.cpp).
//
// Threading: a generator, an outline or a grid is used by one thread at a
// time. Ownership: the generator owns its grids and outlines; nothing is
// kept between calls but them.

#include <cstdint>

#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Utilities/DynamicArray.h"

// One bit per cell, packed least significant bit first, each row starting on
// a 64-bit word of its own, so that rows are searched and toggled a word at a
// time. Bits past the width are always clear.
class OutlineGrid
{
public:
    // Clears every cell.
    void Resize(int32_t width, int32_t height);
    int32_t GetWidth() const { return m_Width; }
    int32_t GetHeight() const { return m_Height; }
    bool Contains(int32_t x, int32_t y) const { return x >= 0 && y >= 0 && x < m_Width && y < m_Height; }
    // The cell, which must lie in the grid.
    bool Get(int32_t x, int32_t y) const { return (Row(y)[uint32_t(x) >> 6] >> (x & 63)) & 1u; }
    void Set(int32_t x, int32_t y, bool value);
    // Toggles the cells fromX to toX − 1 of row y (0 <= fromX <= toX <= width).
    void ToggleRange(int32_t y, int32_t fromX, int32_t toX);
    // The first set cell at or after (x, y) in row order (rows from 0, cells
    // from 0 in each); false when there is none.
    bool FindNextSet(int32_t& x, int32_t& y) const;

    // Solid where the fourth byte of each 4-byte pixel is above the tolerance.
    void BuildFromAlpha(const uint8_t* pixels, int32_t width, int32_t height, uint8_t alphaTolerance);
    // Sets every cell within `extrude` cells (city-block) of a set cell, a
    // word at a time; nothing for an extrude of 0 or less. A grid without any
    // set cell counts each of its cells width + height away, so only an
    // extrude that large fills it.
    void Dilate(int32_t extrude);
    // Whether no cell is set.
    bool IsClear() const;
    // Becomes the (width + 1) × (height + 1) grid of the cell corners, set
    // where any of the four cells around a corner is set in `cells`.
    void BuildCorners(const OutlineGrid& cells);

private:
    uint64_t* Row(int32_t y) { return m_Bits.data() + size_t(y) * m_Stride; }
    const uint64_t* Row(int32_t y) const { return m_Bits.data() + size_t(y) * m_Stride; }

    int32_t m_Width = 0;
    int32_t m_Height = 0;
    uint32_t m_Stride = 0; // words per row
    dynamic_array<uint64_t> m_Bits;
};

struct OutlinePoint
{
    float x = 0.0f;
    float y = 0.0f;
    float normalX = 0.0f;
    float normalY = 0.0f;
    // +1 a notch (removing it adds area), −1 a corner; 0 when new.
    int32_t side = 0;
    float error = 0.0f;
    // −1: not removable.
    float cost = 0.0f;
    // How far a corner's neighbours move along their normals when it goes.
    float t = 0.0f;
};

class SpriteOutline
{
public:
    enum Kind
    {
        kOuter,
        kHole
    };

    dynamic_array<OutlinePoint> points;
    int32_t width = 0;
    int32_t height = 0;
    Kind kind = kOuter;
    float area = 0.0f;
    float minX = 0.0f, minY = 0.0f, maxX = 0.0f, maxY = 0.0f;
    // The points as they were before simplifying.
    dynamic_array<OutlinePoint> reference;

    // Sets the block size and recomputes the bounds.
    void SetBlockSize(int32_t blockWidth, int32_t blockHeight);
    // The min and max of the points, clamped to the block.
    void UpdateBounds();
    // Keeps the traced contour's corners, gives them their normals, pushes
    // them out by `outset`, bounds them and copies them to the reference.
    void ReduceToCorners(float outset);
    void ComputeVertexNormal(uint32_t index);
    // From the reference points, towards (1 − detail) × their count: with
    // the flag by removals that only grow the covered region, without it by
    // keeping the points farthest apart and off their chains' chords.
    void Simplify(float detail, bool simplifyFlag);
    // Clips the points to the bounds, one side at a time.
    void ClipToBounds();
};

class SpriteOutlineGenerator
{
public:
    // Traces, selects, prepares and simplifies the outlines of the block; see
    // the file comment. A negative detail picks one from the traced area.
    void GenerateSpriteOutline(const uint8_t* pixels, int32_t width, int32_t height, float detail,
                               uint8_t alphaTolerance, bool holeDetection, int32_t extrude, float outset,
                               bool simplify);
    // Triangulates every outline through the tessellator hook (16-bit
    // indices; nothing, with an error, when more than 65536 distinct
    // vertices would be needed).
    void TessellateSpriteOutline(dynamic_array<Vector2f>& outVertices, dynamic_array<uint16_t>& outIndices,
                                 bool round) const;
    bool GetBounds(Rectf& out) const;
    // The outline's positions without its collinear points.
    dynamic_array<Vector2f> GetOutlinePoints(uint32_t index) const;

    dynamic_array<SpriteOutline>& GetOutlines() { return m_Outlines; }
    const dynamic_array<SpriteOutline>& GetOutlines() const { return m_Outlines; }

private:
    // Traces the next contour of the working grid into `outline` (its points,
    // kind and signed area) and erases it; false when none is left.
    bool TraceNextContour(SpriteOutline& outline);
    void EraseContour(const dynamic_array<OutlinePoint>& contour);
    float CalculateAutoDetail(float totalArea) const;

    dynamic_array<SpriteOutline> m_Outlines;
    OutlineGrid m_ReferenceGrid;
    OutlineGrid m_WorkingGrid;
    // Where the search for the next contour's start resumes: tracing and
    // erasing a contour never set a cell before its start.
    int32_t m_ScanX = 0;
    int32_t m_ScanY = 0;
};

// Removes every point within 0.0001 of the segment joining its neighbours.
void RemoveCollinearPoints(dynamic_array<Vector2f>& points);
