#pragma once

// The input half of the integer polygon clipper: points and paths on a signed
// 64-bit grid, the conversion of each path into a ring of edges split into
// bounds that rise from its local minima, and the slope tests shared by the
// sweep and the output. y grows downwards: an edge's bottom is its end with
// the larger y, and a local minimum is a vertex below both its neighbours.
//
// Threading: one clipper is used by one thread at a time.
// Ownership: the base owns one edge array per accepted path until Clear or
// destruction; minima and the sweep's lists only point into those arrays.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orvex
{
struct IntPoint
{
    int64_t x = 0;
    int64_t y = 0;
    friend bool operator==(const IntPoint&, const IntPoint&) = default;
};

using IntPolygon = std::vector<IntPoint>;
using IntPolygons = std::vector<IntPolygon>;

enum class PolygonRole : int32_t
{
    Subject = 0,
    Clip = 1,
};

enum class BoundSide : int32_t
{
    None = 0,
    Left = 1,
    Right = 2,
};

// Inverse slope given to horizontal edges.
inline constexpr double kHorizontalSlope = -1.0e40;
// Coordinates up to this magnitude keep slope products within 64 bits.
inline constexpr int64_t kLowRange = 0x3FFFFFFF;
// Paths holding a coordinate of this magnitude or more are refused, so that
// every difference of two coordinates fits in 64 bits.
inline constexpr int64_t kCoordinateLimit = int64_t(1) << 62;
// Output index of the closing edge of an open path.
inline constexpr int32_t kSkipEdge = -2;
inline constexpr int32_t kNoOutput = -1;

struct ClipEdge
{
    IntPoint bottom;
    IntPoint current;
    IntPoint top;
    IntPoint delta;
    double inverseSlope = 0.0;
    PolygonRole role = PolygonRole::Subject;
    BoundSide side = BoundSide::None;
    int32_t windingDelta = 0;
    int32_t windingCount = 0;
    int32_t otherWindingCount = 0;
    int32_t outputIndex = kNoOutput;
    ClipEdge* next = nullptr;
    ClipEdge* previous = nullptr;
    ClipEdge* nextInBound = nullptr;
    ClipEdge* nextInActive = nullptr;
    ClipEdge* previousInActive = nullptr;
    ClipEdge* nextInSorted = nullptr;
    ClipEdge* previousInSorted = nullptr;

    bool IsHorizontal() const { return delta.y == 0; }
    bool IsSkip() const { return outputIndex == kSkipEdge; }
};

struct LocalMinimum
{
    int64_t y = 0;
    ClipEdge* leftBound = nullptr;
    ClipEdge* rightBound = nullptr;
};

class PolygonClipperBase
{
public:
    PolygonClipperBase() = default;
    PolygonClipperBase(const PolygonClipperBase&) = delete;
    PolygonClipperBase& operator=(const PolygonClipperBase&) = delete;
    virtual ~PolygonClipperBase();

    // Converts one path into edges and local minima; true when at least one
    // bound was added, false (nothing left behind) otherwise.
    bool AddPolygon(const IntPolygon& polygon, PolygonRole role, bool closed);
    // AddPolygon for every path in order; true when any path was accepted.
    bool AddPolygons(const IntPolygons& polygons, PolygonRole role, bool closed);

    // Back to the freshly constructed state, except the keep-collinear flag.
    virtual void Clear();
    // Prepares the minima for a sweep: largest y first, bounds at their bottom.
    virtual void Reset();

    bool FullRange() const { return m_fullRange; }
    const std::vector<LocalMinimum>& LocalMinima() const { return m_minima; }
    size_t CurrentMinimum() const { return m_currentMinimum; }
    bool KeepCollinear() const { return m_keepCollinear; }
    // Edges of the accepted paths, removed vertices included.
    size_t EdgeCount() const { return m_edgeCount; }
    void SetKeepCollinear(bool keep) { m_keepCollinear = keep; }

protected:
    // Links one bound starting at edge and returns the edge just beyond it.
    ClipEdge* BuildBound(ClipEdge* edge, bool forwards);

    size_t m_currentMinimum = 0;
    std::vector<LocalMinimum> m_minima;
    bool m_fullRange = false;
    std::vector<ClipEdge*> m_edgeArrays;
    bool m_keepCollinear = false;
    size_t m_edgeCount = 0;

private:
    void RangeTest(const IntPoint& point);
};

// A double to a signed 64-bit integer, halves away from zero; saturates at
// the int64 limits and turns NaN into 0.
int64_t RoundHalfAway(double value);
// The edge's x on the scanline y (the top's x exactly at the top's y).
int64_t XAtY(const ClipEdge& edge, int64_t y);
bool SameSlope(const ClipEdge& a, const ClipEdge& b, bool fullRange);
bool SameSlope(const IntPoint& p1, const IntPoint& p2, const IntPoint& p3, bool fullRange);
// Whether p2 lies strictly between p1 and p3 (on their line; false when any
// two coincide).
bool PointBetween(const IntPoint& p1, const IntPoint& p2, const IntPoint& p3);
// Whether two ranges share more than an end point.
bool HorizontalOverlap(int64_t a1, int64_t a2, int64_t b1, int64_t b2);
} // namespace orvex
