#pragma once

// The integer polygon clipper's sweep and output: one clipping operation
// (intersection, union, difference or exclusive-or) over the subject and clip
// paths added through PolygonClipperBase, each set read under its own fill
// rule. The sweep visits scanbeams from the largest y to the smallest, keeps
// the edges crossing the current scanbeam in x order, and hands points to
// output rings wherever the winding counts put an edge on the result's
// boundary; joins reconnect rings that share an edge, and the finished rings
// are cleaned and copied into the result. Outer rings come back with positive
// shoelace area, holes with negative area.
//
// Threading: one clipper is used by one thread at a time; the execution lock
// only refuses a nested Execute on the same object.
// Ownership: the clipper owns its output rings, points, joins and crossing
// records for the length of one Execute; the edges stay the base's.

#include <cstdint>
#include <deque>
#include <queue>
#include <vector>

#include "Runtime/Physics2D/Solver/Clipper/PolygonClipperBase.h"

namespace orvex
{
enum class ClipOperation : int32_t
{
    Intersection = 0,
    Union = 1,
    Difference = 2, // subject minus clip
    Xor = 3,
};

enum class FillRule : int32_t
{
    EvenOdd = 0,
    NonZero = 1,
    Positive = 2,
    Negative = 3,
};

// Bits of the clipper's constructor argument; other bits are ignored.
struct ClipperOptions
{
    enum : uint32_t
    {
        InvertOrientation = 1,
        SplitAtTouchingPoints = 2,
        KeepCollinearPoints = 4,
    };
};

struct OutputPoint
{
    int32_t index = 0; // the polygon it was created for
    IntPoint point;
    OutputPoint* next = nullptr;
    OutputPoint* previous = nullptr;
};

struct OutputPolygon
{
    int32_t index = 0; // its position, or after a merge the survivor's
    bool isHole = false;
    bool isOpen = false;
    OutputPolygon* firstLeft = nullptr;
    OutputPoint* firstPoint = nullptr;
    OutputPoint* bottomPoint = nullptr; // cache, cleared when the ring changes
};

struct EdgeJoin
{
    OutputPoint* first = nullptr;
    OutputPoint* second = nullptr; // none in a ghost join
    IntPoint offset;
};

struct EdgeIntersection
{
    ClipEdge* first = nullptr;
    ClipEdge* second = nullptr;
    IntPoint point;
};

class PolygonClipper : public virtual PolygonClipperBase
{
public:
    explicit PolygonClipper(uint32_t options = 0);
    ~PolygonClipper() override;

    // Empties result and fills it with one path per output ring; false (and
    // an empty result) when the sweep failed, false with the result
    // untouched while another Execute of this clipper runs.
    bool Execute(ClipOperation operation, IntPolygons& result, FillRule subjectFill, FillRule clipFill);
    void Reset() override;

    bool Executing() const { return m_executing; }
    // Steps the last sweep counted against its backstop.
    uint64_t LastSweepSteps() const { return m_steps; }

protected:
    virtual bool RunSweep();

private:
    // The sweep.
    void PushScanbeam(int64_t y) { m_scanbeams.push(y); }
    int64_t PopScanbeam();
    bool Step();
    void InsertLocalMinima(int64_t bottomY);
    void InsertIntoActive(ClipEdge* edge, ClipEdge* start);
    void ComputeWinding(ClipEdge& edge);
    bool IsContributing(const ClipEdge& edge) const;
    void IntersectEdges(ClipEdge* e1, ClipEdge* e2, const IntPoint& point);
    bool ProcessCrossings(int64_t topY);
    void FindCrossings(int64_t topY);
    bool OrderCrossings();
    void ProcessTopOfScanbeam(int64_t topY);
    void ProcessMaximum(ClipEdge* edge);
    void PromoteEdge(ClipEdge*& edge);
    void ProcessHorizontals(bool atTop);
    void ProcessHorizontal(ClipEdge* horizontal, bool atTop);
    void JoinAtPromotedBottom(ClipEdge* edge, OutputPoint* point);
    FillRule FillOf(const ClipEdge& edge) const;
    FillRule OtherFillOf(const ClipEdge& edge) const;

    // Active and sorted lists.
    void RemoveFromActive(ClipEdge* edge);
    void PushSortedFront(ClipEdge* edge);
    ClipEdge* PopSorted();
    void CopyActiveToSorted();
    void SwapInActive(ClipEdge* a, ClipEdge* b);
    void SwapInSorted(ClipEdge* a, ClipEdge* b);

    // The output.
    OutputPolygon* NewPolygon();
    OutputPoint* NewPoint(int32_t index, const IntPoint& point);
    OutputPoint* DuplicatePoint(OutputPoint* point, bool after);
    OutputPolygon* Owner(const OutputPoint* point);
    OutputPolygon* PolygonOf(int32_t index);
    bool LeftOf(const OutputPolygon* r1, const OutputPolygon* r2) const;
    OutputPoint* AddOutputPoint(ClipEdge* edge, const IntPoint& point);
    OutputPoint* AddLocalMinimumPolygon(ClipEdge* e1, ClipEdge* e2, const IntPoint& point);
    void AddLocalMaximumPolygon(ClipEdge* e1, ClipEdge* e2, const IntPoint& point);
    void MergePolygons(ClipEdge* e1, ClipEdge* e2);
    void DecideHoleState(const ClipEdge* edge, OutputPolygon* polygon);
    void AddJoin(OutputPoint* first, OutputPoint* second, const IntPoint& offset);
    void AddGhostJoin(OutputPoint* point, const IntPoint& offset);
    void FixOrientation(OutputPolygon& polygon);
    void FixOrientations();
    void JoinCommonEdges();
    bool JoinPoints(EdgeJoin& join, OutputPolygon* r1, OutputPolygon* r2);
    bool JoinHorizontals(OutputPoint* o1, OutputPoint* b1, OutputPoint* o2, OutputPoint* b2, const IntPoint& point,
                         bool discardLeft);
    void FixPolygon(OutputPolygon& polygon);
    void SplitTouchingRings();
    void SetRingIndex(OutputPolygon& polygon);
    OutputPolygon* LowermostPolygon(OutputPolygon* r1, OutputPolygon* r2);
    void BuildResult(IntPolygons& result) const;
    void ReleaseOutput();

    std::deque<OutputPolygon> m_output;
    std::vector<EdgeJoin> m_joins;
    std::vector<EdgeJoin> m_ghostJoins;
    std::vector<EdgeIntersection> m_intersections;
    ClipOperation m_operation = ClipOperation::Intersection;
    std::priority_queue<int64_t> m_scanbeams;
    ClipEdge* m_activeEdges = nullptr;
    ClipEdge* m_sortedEdges = nullptr;
    bool m_executing = false;
    FillRule m_clipFill = FillRule::EvenOdd;
    FillRule m_subjectFill = FillRule::EvenOdd;
    bool m_invertOrientation = false;
    bool m_splitAtTouchingPoints = false;

    // Points live in one pool per run, released together after the result
    // is built, so rings relinked by joins never leak or free twice.
    std::deque<OutputPoint> m_points;
    // Set when the sweep meets a state it has no rule for, or runs past its
    // step backstop; the run then fails.
    bool m_failed = false;
    uint64_t m_steps = 0;
    uint64_t m_stepLimit = 0;
};

// Ring measures over output rings.
double SignedArea(const OutputPoint* first);
OutputPoint* BottomPoint(OutputPoint* first);
bool FirstIsBottom(const OutputPoint* a, const OutputPoint* b);
// 0 outside, 1 inside, -1 on the ring's boundary.
int PointInRing(const IntPoint& point, const OutputPoint* ring);
// Whether ring a lies inside ring b (true when all of a is on b's boundary).
bool RingInsideRing(const OutputPoint* a, const OutputPoint* b);
} // namespace orvex
