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

#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Utilities/DynamicArray.h"

// One bit per cell, row-major, packed least significant bit first.
class OutlineGrid
{
public:
    void Resize(int32_t width, int32_t height);
    int32_t GetWidth() const { return m_Width; }
    int32_t GetHeight() const { return m_Height; }
    bool Get(int32_t x, int32_t y) const
    {
        const uint32_t bit = uint32_t(x + y * m_Width);
        return (m_Bits[bit >> 5] >> (bit & 31)) & 1u;
    }
    void Set(int32_t x, int32_t y, bool value);
    void Toggle(int32_t x, int32_t y);
    bool Contains(int32_t x, int32_t y) const { return x >= 0 && y >= 0 && x < m_Width && y < m_Height; }

    // Solid where the fourth byte of each 4-byte pixel is above the tolerance.
    void BuildFromAlpha(const uint8_t* pixels, int32_t width, int32_t height, uint8_t alphaTolerance);
    // City-block distance of every cell to the nearest set cell (cells
    // without any set cell keep width + height).
    void ComputeDistances(dynamic_array<int32_t>& distances) const;
    // Sets every cell within `extrude` cells of a set cell.
    void Dilate(int32_t extrude);

private:
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    dynamic_array<uint32_t> m_Bits;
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
    void Simplify(float detail, bool simplifyFlag);
    void ClipToBounds();
    bool IntersectsSegment(const Vector2f& a, const Vector2f& b, uint32_t skipFirst, uint32_t skipCount) const;
    bool RemoveCheapestPoint();

private:
    void ComputeSide(uint32_t index);
    void ComputeNotchCost(uint32_t index);
    void ComputeCornerCost(uint32_t index);
    void MarkDirty(uint32_t index);
    void SimplifyKeepingFarthest(float detail);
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
};

// Removes every point within 0.0001 of the segment joining its neighbours.
void RemoveCollinearPoints(dynamic_array<Vector2f>& points);
