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

#include <algorithm>
#include <cstddef>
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
    // The words a grid of the size takes.
    static uint32_t WordCount(int32_t width, int32_t height);
    // Keeps the words of the sizes it is given next in the caller's `count`
    // words (it takes a block of its own should one need more); the caller
    // keeps them alive and unshared meanwhile.
    void UseWords(uint64_t* words, uint32_t count) { m_Bits.assign_external(words, words + count); }
    int32_t GetWidth() const { return m_Width; }
    int32_t GetHeight() const { return m_Height; }
    bool Get(int32_t x, int32_t y) const { return (Row(y)[uint32_t(x) >> 6] >> (x & 63)) & 1u; }
    void Set(int32_t x, int32_t y, bool value);
    // Flips the bit of column x, 0 <= x <= width (the last a padding bit),
    // of row y.
    void Flip(int32_t x, int32_t y) { Row(y)[uint32_t(x) >> 6] ^= uint64_t(1) << (x & 63); }
    // In the rows fromY to toY: toggles every cell with an odd number of set
    // bits of `edges` at or left of it, a row with an odd number of them
    // counting one more at column closeX (so the ranges between pairs of
    // flipped bits, the last closed at closeX), then clears the cells set in
    // `cleared`; both grids of the same size, set only in the columns fromX
    // to toX (0 <= fromX <= closeX <= toX <= width) of those rows and
    // cleared there after.
    void ToggleAndClear(OutlineGrid& edges, OutlineGrid& cleared, int32_t fromY, int32_t toY, int32_t fromX,
                        int32_t toX, int32_t closeX);
    // The words of row y, for walks that set cells themselves (rows lie
    // GetWindowReader().rowBytes apart).
    uint64_t* GetRowWords(int32_t y) { return Row(y); }
    bool Contains(int32_t x, int32_t y) const { return x >= 0 && y >= 0 && x < m_Width && y < m_Height; }
    // Reads windows of cells around a cell; a walk keeps a copy of it in
    // registers.
    struct WindowReader
    {
        const uint8_t* row0; // the first byte of row 0
        ptrdiff_t rowBytes;
        ptrdiff_t clearBelow, clearAbove; // the offsets of rows −1 and height

        // The cells x − 2 to x + 2 of rows y − 2 to y + 2 as bits 8·r + c of
        // the window, row r and column c counted from the lower left. Cells
        // outside the grid read as clear except those two rows or columns
        // beyond it (rows clamped to the clear ones, columns left of the
        // clear one left): a window narrowed around a cell of the grid never
        // holds them. Without the clamping y must lie between 1 and height −
        // 2.
        template<bool kClamped = true>
        uint64_t Wide(int32_t x, int32_t y) const
        {
            return WideAt<kClamped>(x, ptrdiff_t(y) * rowBytes);
        }
        // Wide, with row y given by its byte offset y · rowBytes.
        template<bool kClamped = true>
        uint64_t WideAt(int32_t x, ptrdiff_t row) const
        {
            // Left of cell 0 lie the top padding bits of the row before (or
            // the clear word), right of the last cell padding bits and the
            // next row's first (or the clear word after the last).
            const uint8_t* column = row0 + ((x - 2) >> 3);
            const uint32_t shift = uint32_t(x - 2) & 7;
            auto bits = [&](ptrdiff_t offset)
            {
                uint64_t word;
                std::memcpy(&word, column + offset, sizeof(word));
                return (word >> shift) & 31u;
            };
            const ptrdiff_t below = kClamped ? std::max(row - 2 * rowBytes, clearBelow) : row - 2 * rowBytes;
            const ptrdiff_t above = kClamped ? std::min(row + 2 * rowBytes, clearAbove) : row + 2 * rowBytes;
            return bits(below) | bits(row - rowBytes) << 8 | bits(row) << 16 | bits(row + rowBytes) << 24 |
                   bits(above) << 32;
        }
        // Wide, with the cell (x, y) given by b = 8 · y · rowBytes + x − 2:
        // rows start on whole words, so b holds the byte and bit of the
        // window's first column from the start of row 0. The five cells of
        // each row are masked where they lie and the rows moved down
        // together, once. Clamped, y lies between 0 and height − 1.
        template<bool kClamped = true>
        uint64_t WideBefore(ptrdiff_t before, int32_t y, int32_t height) const
        {
            const uint8_t* column = row0 + (before >> 3);
            const uint32_t shift = uint32_t(before) & 7;
            const uint64_t cells = uint64_t(31) << shift;
            auto bits = [&](const uint8_t* at)
            {
                uint64_t word;
                std::memcpy(&word, at, sizeof(word));
                return word & cells;
            };
            // Row y − 2 and four rows up from it.
            const uint8_t* low = column - 2 * rowBytes;
            const uint8_t* below = low;
            const uint8_t* above = low + 4 * rowBytes;
            if constexpr (kClamped)
            {
                below = y == 0 ? column - rowBytes : below;
                above = y + 1 == height ? column + rowBytes : above;
            }
            return (bits(below) | bits(low + rowBytes) << 8 | bits(low + 2 * rowBytes) << 16 |
                    bits(low + 3 * rowBytes) << 24 | bits(above) << 32) >>
                   shift;
        }
    };
    WindowReader GetWindowReader() const
    {
        return {reinterpret_cast<const uint8_t*>(Row(0)), ptrdiff_t(m_Stride) * 8, -ptrdiff_t(m_Stride) * 8,
                ptrdiff_t(m_Height) * ptrdiff_t(m_Stride) * 8};
    }
    // Of a wide window moved down by 8·(dy + 1) + dx + 1 bits: the cells
    // x − 1, x, x + 1 of rows y − 1, y and y + 1 around the cell (dx, dy)
    // from its centre as bits 0 to 2, 3 to 5 and 6 to 8.
    static uint32_t NarrowWindow(uint64_t moved)
    {
        return uint32_t((moved & 7u) | ((moved >> 5) & 0x38u) | ((moved >> 10) & 0x1C0u));
    }
    // The cells x − 1, x, x + 1 of rows y − 1, y and y + 1 (those outside the
    // grid clear) as bits 0 to 2, 3 to 5 and 6 to 8.
    uint32_t GetNeighbourWindows(int32_t x, int32_t y) const { return NarrowWindow(GetWindowReader().Wide(x, y) >> 9); }
    // Whether no cell of row y is set.
    bool RowIsClear(int32_t y) const;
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
    // grown by Dilate(extrude) unless the extrude is 0, and `twin` a copy;
    // `cleared` and `clearedTwin`, when given, become clear grids of the
    // same size (cleared in the same pass over the rows).
    void BuildCornersFromAlpha(const uint8_t* pixels, int32_t width, int32_t height, uint8_t alphaTolerance,
                               int32_t extrude, OutlineGrid& twin, OutlineGrid* cleared = nullptr,
                               OutlineGrid* clearedTwin = nullptr);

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
    friend class SpriteOutlineGenerator;

    // The 4-byte units of the working block for n points (see LinkAll).
    static uint32_t ScratchUnits(uint32_t n);
    // ClipToBounds with the room its passes take turns in (swapped with the
    // points).
    void ClipToBounds(dynamic_array<OutlinePoint>& spare);
    // While simplifying the points keep their slots; m_Prev and m_Next link
    // the remaining ones in outline order. Carves the working arrays from
    // the block (and the dirty list's room), links every slot, clears the
    // keys, and takes the edges from the rows PriceAll reads.
    void LinkAll(const float* rows, uint32_t stride);
    // Takes the point, the one with the smallest key, out of the links.
    void Unlink(uint32_t slot);
    // Takes out the point with the lowest removal key (the first on a tie)
    // whose removal crosses no edge (one that would has its cost set to −1);
    // false when none can go.
    bool RemoveCheapestPoint();
    // Whether one of the segments path[k] to path[k + 1], k < segmentCount
    // (at most 3), crosses an edge of the outline other than those starting
    // at the segmentCount + 1 slots of `skip` (they go away with a removal;
    // skip[0] at path[0], the slot after the last at path[segmentCount])
    // and those sharing an end with it.
    bool IntersectsSegment(const Vector2f* path, uint32_t segmentCount, const uint32_t* skip);
    // Rewrites the slot's edge (to the next point; not numbers once gone).
    void SetEdge(uint32_t slot);
    // Gives the remaining edges the first columns, in slot order.
    void CompactEdges();
    // Makes every block's box anew around its edges.
    void BoundBlocks();
    // Grows the box of the column's block to hold the edge's ends.
    void GrowBox(uint32_t column, float x0, float y0, float x1, float y1);
    void SetKey(uint32_t slot, float key);
    // SetKey's upkeep of the key block's smallest key and its first slot,
    // once the slot holds the key.
    void NoteKey(uint32_t slot, float key);
    // The block's smallest key and the first slot holding it, from its keys.
    void FindBlockCheapest(uint32_t block);
    int64_t CheapestSlot() const;
    // The vertex normal of every dirty point between its linked neighbours.
    void ComputeDirtyNormals();
    // Up to four points priced together, lane by lane (defined with the
    // pricing).
    struct PriceLanes;
    // The side of each lane's point, then its cost as a notch and as a
    // corner (with the corner's t).
    void ComputeSide(PriceLanes& lanes) const;
    void ComputeNotchCost(PriceLanes& lanes) const;
    void ComputeCornerCost(PriceLanes& lanes) const;
    // The side, the cost (as the side says) and the removal key of the up
    // to four points window[2 .. count + 1], the window holding the two
    // points on each side in outline order, from the normals they hold.
    void PriceWindow(const uint32_t* window, uint32_t count);
    // PriceWindow's work, and its two builds (see the definitions).
    void PriceWindowLanes(const uint32_t* window, uint32_t count);
    void PriceWindowBaseline(const uint32_t* window, uint32_t count);
    void PriceWindowWide(const uint32_t* window, uint32_t count);
    // The side, cost and t of the up to four points slots[0 .. count - 1]
    // from their lanes.
    void StorePrices(PriceLanes& lanes, const uint32_t* slots, uint32_t count);
    // The first pricing of every point and its removal key, from rows of
    // `stride` floats holding the x, y, normalX and normalY of the slots
    // from two before the first on, in outline order: four points at a time
    // (PriceAllLanes, built as PriceAllBaseline), or eight with the 256-bit
    // instructions (PriceAllWide); then the blocks' smallest keys
    // (FirstKeys).
    void PriceAll(const float* rows, uint32_t stride);
    void PriceAllLanes(const float* rows, uint32_t stride);
    void PriceAllBaseline(const float* rows, uint32_t stride);
    void PriceAllWide(const float* rows, uint32_t stride);
    void FirstKeys();
    // The normals, sides, costs and removal keys of the dirty points.
    void PriceDirty();
    // PriceDirty's work for kCount (two or four) dirty points with at least
    // kCount + 4 points left, and its two builds for two or four points
    // (kWide: the 256-bit one).
    template<uint32_t kCount, bool kWide>
    void PriceDirtyLanes();
    void PriceDirtyBaseline(uint32_t count);
    void PriceDirtyWide(uint32_t count);
    void SimplifyKeepingFarthest(float detail);

    // The working arrays below point into one block while simplifying
    // (null otherwise).
    dynamic_array<uint32_t> m_Scratch;
    uint32_t* m_Prev = nullptr;
    uint32_t* m_Next = nullptr;
    uint8_t* m_Removed = nullptr;
    uint32_t m_Remaining = 0;
    // The removal key of every slot (infinity once gone, and past the
    // last), and the smallest of each block of 32 with the first slot of
    // the block holding it.
    float* m_Keys = nullptr;
    float* m_KeyBlockMin = nullptr;
    uint32_t* m_KeyFirst = nullptr;
    uint32_t m_KeyBlocks = 0;
    // Each slot's edge, to the next remaining point, in its column of four
    // rows of m_EdgeStride floats (from x, from y, to x, to y); gone edges
    // are not numbers until the columns are compacted.
    float* m_Edges = nullptr;
    uint32_t m_EdgeStride = 0;
    uint32_t* m_Column = nullptr;
    uint32_t m_ColumnCount = 0;
    uint32_t m_GoneColumns = 0;
    // Per block of eight columns, in rows of m_BoxStride floats: a box
    // holding the ends of its edges (min x, min y, max x, max y, then its
    // centre, half sizes and margin); it lets the crossing test pass over
    // blocks whose edges cannot cross.
    float* m_Boxes = nullptr;
    uint32_t m_BoxStride = 0;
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
    // Traces the next contour from the first set vertex of the working grid
    // and erases it; false when none is left.
    bool TraceNextContour();
    // The walk of TraceNextContour; near the first or last row its windows
    // are clamped.
    template<bool kNearRim>
    void Walk(int32_t startX, int32_t startY);
    void GrowTrace(uint32_t room);
    void EraseContour();
    // Appends the traced contour, in its order or reversed, reduced to its
    // corners and pushed out by `outset`.
    void AddCorners(int32_t width, int32_t height, bool reversed, float outset);
    float CalculateAutoDetail(float totalArea) const;

    dynamic_array<SpriteOutline> m_Outlines;
    // The words of the reference, working, toggle-edge and contour-cell
    // grids, in one block.
    dynamic_array<uint64_t> m_GridWords;
    OutlineGrid m_ReferenceGrid;
    OutlineGrid m_WorkingGrid;
    // Where the search for the next contour's start resumes: tracing and
    // erasing a contour never set a cell before its start.
    int32_t m_ScanX = 0;
    int32_t m_ScanY = 0;

    // The traced contour (the arrays hold room for more): its vertices (each
    // coordinate in an array of its own, as the corner split reads them), the
    // break points of its corner runs (none when the walk did not close by a
    // step), its runs of points on one row (the first and last point's x,
    // the row and the next run's row), its leftmost and rightmost column,
    // its first x, its last point's y and where the walk ended (the start
    // again once closed), and its area (found by the erasing).
    struct TraceRun
    {
        int32_t firstX, lastX, row, nextRow;
    };
    dynamic_array<float> m_TraceXs;
    dynamic_array<float> m_TraceYs;
    dynamic_array<uint32_t> m_TraceBreaks;
    dynamic_array<TraceRun> m_TraceRuns;
    uint32_t m_TraceCount = 0;
    uint32_t m_TraceBreakCount = 0;
    uint32_t m_TraceRowRuns = 0;
    int32_t m_TraceStartX = 0;
    int32_t m_TraceLastY = 0;
    int32_t m_TraceEndX = 0;
    int32_t m_TraceEndY = 0;
    int32_t m_TraceLeft = 0;
    int32_t m_TraceRight = 0;
    float m_TraceArea = 0.0f;
    bool m_TraceOuter = false;
    // The erased contour's toggles (the two ends of each range flipped) and
    // cells.
    OutlineGrid m_ToggleEdges;
    OutlineGrid m_ContourCells;
    // The corner reduction's room: a reversed contour's positions (every x,
    // then every y, each with padding), the kept points, and the queue of
    // stretches to split followed by the set of kept points.
    dynamic_array<float> m_CornerPositions;
    dynamic_array<uint32_t> m_CornerKept;
    dynamic_array<uint64_t> m_CornerStretches;
    // Bit k for each diagonal edge k of a closed walk.
    dynamic_array<uint64_t> m_CornerDiagonals;
};

// Removes every point within 0.0001 of the segment joining its neighbours.
void RemoveCollinearPoints(dynamic_array<Vector2f>& points);
