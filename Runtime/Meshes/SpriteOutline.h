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
// Threading: a generator is used by one thread at a time.

#include <cstdint>
#include <cstring>

#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Utilities/DynamicArray.h"

// One bit per cell, packed least significant bit first, each row starting on
// a 64-bit word of its own so that whole rows grow, shift and toggle a word at
// a time. Every row has at least one bit past its width, and bits past the
// width are always clear; a clear row lies below the first and above the
// last, with a clear word before and after them, so that the neighbours of
// any cell read from memory without bounds checks.
class OutlineGrid
{
public:
    void Resize(int32_t width, int32_t height);
    int32_t GetWidth() const { return m_Width; }
    int32_t GetHeight() const { return m_Height; }
    bool Get(int32_t x, int32_t y) const { return (Row(y)[uint32_t(x) >> 6] >> (x & 63)) & 1u; }
    void Set(int32_t x, int32_t y, bool value);
    // Toggles the cells [fromX, toX) of row y (clamped to the row).
    void ToggleRange(int32_t y, int32_t fromX, int32_t toX);
    bool Contains(int32_t x, int32_t y) const { return x >= 0 && y >= 0 && x < m_Width && y < m_Height; }
    // The cells x − 1, x, x + 1 of rows y − 1, y and y + 1 (those outside the
    // grid clear) as bits 0 to 2, 3 to 5 and 6 to 8.
    uint32_t GetNeighbourWindows(int32_t x, int32_t y) const
    {
        // Read from the bytes holding them: left of cell 0 lie the top
        // padding bit of the row before (or the clear word), right of the
        // last cell a padding bit.
        const uint8_t* here = reinterpret_cast<const uint8_t*>(Row(y)) + ((x - 1) >> 3);
        const uint32_t shift = uint32_t(x - 1) & 7;
        const size_t rowBytes = size_t(m_Stride) * 8;
        auto window = [&](const uint8_t* bytes)
        {
            uint32_t word;
            std::memcpy(&word, bytes, sizeof(word));
            return (word >> shift) & 7u;
        };
        return window(here - rowBytes) | (window(here) << 3) | (window(here + rowBytes) << 6);
    }
    // The first set cell at or after (x, y) in row order (rows from 0, cells
    // from 0 in each); false when there is none.
    bool FindNextSet(int32_t& x, int32_t& y) const;

    // Solid where the fourth byte of each 4-byte pixel is above the tolerance.
    void BuildFromAlpha(const uint8_t* pixels, int32_t width, int32_t height, uint8_t alphaTolerance);
    // Sets every cell within `extrude` cells (city-block distance) of a set
    // cell. A grid without any set cell counts each of its cells width +
    // height away, so only an extrude that large fills it.
    void Dilate(int32_t extrude);
    // Becomes the (width + 1) × (height + 1) grid of the cell corners, set
    // where any of the four cells around a corner is set in `cells`.
    void BuildCorners(const OutlineGrid& cells);
    // Becomes BuildCorners of the cells BuildFromAlpha makes of the pixels,
    // grown by Dilate(extrude) unless the extrude is 0, and `twin` a copy.
    void BuildCornersFromAlpha(const uint8_t* pixels, int32_t width, int32_t height, uint8_t alphaTolerance,
                               int32_t extrude, OutlineGrid& twin);

private:
    // Row −1 and row height are the clear rows.
    uint64_t* Row(int32_t y) { return m_Bits.data() + 1 + size_t(y + 1) * m_Stride; }
    const uint64_t* Row(int32_t y) const { return m_Bits.data() + 1 + size_t(y + 1) * m_Stride; }
    // Clears the bits past the width in the last word of every row.
    void ClearPadding();
    // Resize without clearing: the caller writes every word.
    void Reshape(int32_t width, int32_t height);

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
    dynamic_array<OutlinePoint> reference;
    dynamic_array<uint32_t> dirty;

    void SetBlockSize(int32_t blockWidth, int32_t blockHeight);
    void UpdateBounds();
    void ReduceToCorners(float outset);
    void ComputeVertexNormal(uint32_t index);
    void ComputeAllVertexNormals();
    void Simplify(float detail, bool simplifyFlag);
    void ClipToBounds();

private:
    // While simplifying the points keep their slots; m_Prev and m_Next link
    // the remaining ones in outline order.
    void LinkAll();
    // Takes the point out of the links.
    void Unlink(uint32_t slot);
    // Takes out the point with the lowest removal key (the first on a tie)
    // whose removal crosses no edge (one that would has its cost set to −1);
    // false when none can go.
    bool RemoveCheapestPoint();
    // Whether segment a-b crosses an edge of the outline other than those
    // starting at the skipCount slots of `skip` (they go away with a
    // removal) and those sharing an end with it.
    bool IntersectsSegment(const Vector2f& a, const Vector2f& b, const uint32_t* skip, uint32_t skipCount);
    // Rewrites the slot's edge (to the next point; not numbers once gone).
    void SetEdge(uint32_t slot);
    // Rewrites the two edges of a moved point.
    void PointMoved(uint32_t slot);
    // Gives the remaining edges the first columns, in slot order.
    void CompactEdges();
    void SetKey(uint32_t slot, float key);
    int64_t CheapestSlot() const;
    // The vertex normal of every dirty point between its linked neighbours.
    void ComputeDirtyNormals();
    void ComputeSide(uint32_t slot);
    void ComputeNotchCost(uint32_t slot);
    void ComputeCornerCost(uint32_t slot);
    // The notch or corner cost as the side says.
    void ComputeCost(uint32_t slot);
    void MarkDirty(uint32_t slot);
    void SimplifyKeepingFarthest(float detail);

    dynamic_array<uint32_t> m_Prev;
    dynamic_array<uint32_t> m_Next;
    dynamic_array<uint8_t> m_Removed;
    uint32_t m_Remaining = 0;
    // The removal key of every slot (infinity once gone, and past the
    // last), and the smallest of each block of 32.
    dynamic_array<float> m_Keys;
    dynamic_array<float> m_KeyBlockMin;
    // Each slot's edge, to the next remaining point, in its column of four
    // rows of the slot count (from x, from y, to x, to y); gone edges are
    // not numbers until the columns are compacted.
    dynamic_array<float> m_Edges;
    dynamic_array<uint32_t> m_Column;
    uint32_t m_ColumnCount = 0;
    uint32_t m_GoneColumns = 0;
    // Per block of 16 columns: the box (min x, min y, max x, max y) of their
    // edges, recomputed when stale; it lets the crossing test of long
    // outlines pass over blocks whose edges cannot cross.
    dynamic_array<float> m_BlockBounds;
    dynamic_array<uint8_t> m_BlockStale;
    dynamic_array<uint32_t> m_OpenBlocks;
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
    // The erased contour's cells: every x, then every y, then the last
    // point of each run of points on one row.
    dynamic_array<int32_t> m_ContourCells;
};

// Removes every point within 0.0001 of the segment joining its neighbours.
void RemoveCollinearPoints(dynamic_array<Vector2f>& points);
