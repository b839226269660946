// The clipper's scanbeam sweep: local minima enter the active list with their
// winding counts, crossings inside each scanbeam are found by bubble passes
// and processed in an order that keeps every crossing between adjacent
// edges, horizontals are swept on the scanbeam limits, and edges are promoted
// or closed at their tops.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "Runtime/Physics2D/Solver/Clipper/PolygonClipper.h"

namespace orvex
{
namespace
{
// True when the edge ends at y and its bound has no further edge, so the bound finishes here and
// must be closed or removed.
bool IsMaximum(const ClipEdge* edge, int64_t y)
{
    return edge->top.y == y && edge->nextInBound == nullptr;
}

// The edge ends at y but its bound continues, so PromoteEdge can put nextInBound in its place.
bool IsIntermediate(const ClipEdge* edge, int64_t y)
{
    return edge->top.y == y && edge->nextInBound != nullptr;
}

// Looks at both ring neighbours for an edge that shares this top and also ends its bound. A null
// result means the maximum has no partner to close with.
ClipEdge* MaximumPair(ClipEdge* edge)
{
    ClipEdge* pair = nullptr;
    if (edge->next->top == edge->top && edge->next->nextInBound == nullptr)
        pair = edge->next;
    else if (edge->previous->top == edge->top && edge->previous->nextInBound == nullptr)
        pair = edge->previous;
    // While the given edge is active, a partner in the same list has at least one active link, so
    // a partner with none is treated as gone. Horizontals are exempt from this link test.
    if (pair != nullptr && (pair->IsSkip() || (!pair->IsHorizontal() && pair->nextInActive == nullptr &&
                                               pair->previousInActive == nullptr)))
        return nullptr;
    return pair;
}

// Whether edge b goes before edge a in the active list.
bool InsertsBefore(const ClipEdge& a, const ClipEdge& b)
{
    // At equal x the order comes from the top that is reached first, which has the larger y
    // because the sweep runs towards smaller y. With a from (0,10) to (0,0) and b from (0,10) to
    // (-4,5), both are compared at y 5: -4 < 0, so b goes first.
    if (b.current.x == a.current.x)
    {
        if (b.top.y > a.top.y)
            return b.top.x < XAtY(a, b.top.y);
        return a.top.x > XAtY(b, a.top.y);
    }
    return b.current.x < a.current.x;
}

// A winding count read through a fill rule.
int64_t Filled(int32_t count, FillRule rule)
{
    // The result is 1 on an outer border whichever sign the rule counts: -1 gives 1 under Negative
    // but -1 under Positive. Widening before the sign change keeps the lowest int32_t value from
    // overflowing.
    switch (rule)
    {
    case FillRule::Positive:
        return count;
    case FillRule::Negative:
        return -static_cast<int64_t>(count);
    default:
        return std::llabs(static_cast<int64_t>(count));
    }
}

// Where two edges of the current scanbeam cross, kept within their y range.
IntPoint CrossingPoint(const ClipEdge& e1, const ClipEdge& e2)
{
    IntPoint p;
    const double dx1 = e1.inverseSlope;
    const double dx2 = e2.inverseSlope;
    // Parallel edges have no single crossing and would divide by zero further down, so the point
    // is taken on e1 at its current y.
    if (dx1 == dx2)
    {
        p.y = e1.current.y;
        p.x = XAtY(e1, p.y);
        return p;
    }
    // The vertical edge gives x exactly, and y comes from the other line. Its inverse slope is not
    // zero here, as equal slopes have already returned. For x 4 and an edge with bottom (0,10) and
    // inverse slope -1, b is 10 and y is 4 / -1 + 10 = 6.
    if (e1.delta.x == 0 || e2.delta.x == 0)
    {
        const ClipEdge& vertical = e1.delta.x == 0 ? e1 : e2;
        const ClipEdge& other = e1.delta.x == 0 ? e2 : e1;
        p.x = vertical.bottom.x;
        if (other.IsHorizontal())
            p.y = other.bottom.y;
        else
        {
            const double b =
                static_cast<double>(other.bottom.y) - static_cast<double>(other.bottom.x) / other.inverseSlope;
            p.y = RoundHalfAway(static_cast<double>(p.x) / other.inverseSlope + b);
        }
    }
    else
    {
        // Both lines are written as x = slope * y + b and solved for y. With bottoms (0,10) and
        // (4,10) and inverse slopes -1 and 1, b1 is 10, b2 is -6, q is -16 / -2 = 8 and x is 2.
        const double b1 = static_cast<double>(e1.bottom.x) - static_cast<double>(e1.bottom.y) * dx1;
        const double b2 = static_cast<double>(e2.bottom.x) - static_cast<double>(e2.bottom.y) * dx2;
        const double q = (b2 - b1) / (dx1 - dx2);
        p.y = RoundHalfAway(q);
        // The edge with the smaller inverse slope gives x, because an error in q is multiplied by
        // that slope.
        p.x = std::fabs(dx1) < std::fabs(dx2) ? RoundHalfAway(dx1 * q + b1) : RoundHalfAway(dx2 * q + b2);
    }
    // A crossing beyond the end of either edge is pulled back to the first top the sweep reaches,
    // and x is computed again for that y.
    if (p.y < e1.top.y || p.y < e2.top.y)
    {
        p.y = std::max(e1.top.y, e2.top.y);
        p.x = XAtY(std::fabs(dx2) > std::fabs(dx1) ? e1 : e2, p.y);
    }
    // FindCrossings moves current.x but leaves current.y, so current.y is still the bottom of the
    // scanbeam here. A crossing below it would lie in a part already swept.
    if (p.y > e1.current.y)
    {
        p.y = e1.current.y;
        p.x = XAtY(std::fabs(dx1) > std::fabs(dx2) ? e2 : e1, p.y);
    }
    // Far from the origin the doubles above lose low bits: a crossing lies
    // within both edges' x ranges.
    const int64_t left = std::max(std::min(e1.bottom.x, e1.top.x), std::min(e2.bottom.x, e2.top.x));
    const int64_t right = std::min(std::max(e1.bottom.x, e1.top.x), std::max(e2.bottom.x, e2.top.x));
    // Rounded ranges may fail to overlap. std::clamp needs ordered limits, so x is then left as it
    // is.
    if (left <= right)
        p.x = std::clamp(p.x, left, right);
    return p;
}

// Swaps two edges of a doubly linked list given by its link members.
void SwapInList(ClipEdge* ClipEdge::*next, ClipEdge* ClipEdge::*previous, ClipEdge*& head, ClipEdge* a, ClipEdge* b)
{
    // In a well-formed list the two links are equal just when both are null. Such an edge is
    // unlinked or alone in its list, and there is nothing to swap.
    if (a->*next == a->*previous || b->*next == b->*previous)
        return;
    // Neighbours need their own case, since the general one would link an edge to itself. The pair
    // is first named so that a precedes b; then before, a, b, after becomes before, b, a, after.
    if (a->*next == b || b->*next == a)
    {
        if (b->*next == a)
            std::swap(a, b);
        ClipEdge* after = b->*next;
        ClipEdge* before = a->*previous;
        if (after != nullptr)
            after->*previous = a;
        if (before != nullptr)
            before->*next = b;
        b->*previous = before;
        b->*next = a;
        a->*previous = b;
        a->*next = after;
    }
    else
    {
        // a's links are saved first because the next lines overwrite them while b's are still
        // needed.
        ClipEdge* aNext = a->*next;
        ClipEdge* aPrevious = a->*previous;
        a->*next = b->*next;
        if (a->*next != nullptr)
            (a->*next)->*previous = a;
        a->*previous = b->*previous;
        if (a->*previous != nullptr)
            (a->*previous)->*next = a;
        b->*next = aNext;
        if (b->*next != nullptr)
            (b->*next)->*previous = b;
        b->*previous = aPrevious;
        if (b->*previous != nullptr)
            (b->*previous)->*next = b;
    }
    // After the swap at most one of the two can lack a predecessor, and that one is the new head.
    if (a->*previous == nullptr)
        head = a;
    else if (b->*previous == nullptr)
        head = b;
}

// Tests the sorted list, not the active one, so the answer changes as OrderCrossings replays its
// swaps.
bool Adjacent(const EdgeIntersection& crossing)
{
    return crossing.first->nextInSorted == crossing.second || crossing.first->previousInSorted == crossing.second;
}
} // namespace

PolygonClipper::PolygonClipper(uint32_t options)
    : m_invertOrientation((options & ClipperOptions::InvertOrientation) != 0),
      m_splitAtTouchingPoints((options & ClipperOptions::SplitAtTouchingPoints) != 0)
{
    m_keepCollinear = (options & ClipperOptions::KeepCollinearPoints) != 0;
}

PolygonClipper::~PolygonClipper()
{
    Clear();
}

// Returns false for a nested call without touching the result. Otherwise the result is emptied
// first, so after a failed sweep the caller gets false and no polygons.
bool PolygonClipper::Execute(ClipOperation operation, IntPolygons& result, FillRule subjectFill, FillRule clipFill)
{
    if (m_executing)
        return false;
    m_executing = true;
    result.clear();
    m_subjectFill = subjectFill;
    m_clipFill = clipFill;
    m_operation = operation;
    const bool succeeded = RunSweep();
    if (succeeded)
        BuildResult(result);
    // Runs after success and failure alike, but after BuildResult, so the rings still exist while
    // the result is made.
    ReleaseOutput();
    m_executing = false;
    return succeeded;
}

// Seeds the queue with the y of each local minimum. Edge tops are added later, as edges enter the
// active list or are promoted.
void PolygonClipper::Reset()
{
    PolygonClipperBase::Reset();
    m_scanbeams = {};
    m_activeEdges = nullptr;
    m_sortedEdges = nullptr;
    for (const LocalMinimum& minimum : m_minima)
        PushScanbeam(minimum.y);
}

// Needs a non-empty queue; RunSweep checks this before each call. Several edges often push the
// same y, so repeats are dropped: 10, 10, 7 returns 10 and leaves 7.
int64_t PolygonClipper::PopScanbeam()
{
    const int64_t y = m_scanbeams.top();
    m_scanbeams.pop();
    while (!m_scanbeams.empty() && m_scanbeams.top() == y)
        m_scanbeams.pop();
    return y;
}

// Counts one step of the sweep; false once past the backstop.
bool PolygonClipper::Step()
{
    // m_failed stays set until the next RunSweep, so later calls also return false and the nested
    // loops end one after another.
    if (++m_steps > m_stepLimit)
        m_failed = true;
    return !m_failed;
}

bool PolygonClipper::RunSweep()
{
    Reset();
    m_failed = false;
    m_steps = 0;
    // Without minima no scanbeam was pushed and PopScanbeam would read an empty queue. Empty input
    // counts as success with an empty result.
    if (m_minima.empty())
        return true;
    // Every scanbeam y comes from a minimum or an edge's top, and each
    // scanbeam visits each edge a bounded number of times; crossings found
    // are added as they are recorded.
    const uint64_t edges = m_edgeCount + 1;
    const uint64_t scanbeams = m_edgeCount + m_minima.size() + 1;
    // Four edges and one minimum give 5 edges and 6 scanbeams, so the sweep starts with 8 * 6 * 5
    // = 240 steps.
    m_stepLimit = 8 * scanbeams * edges;

    int64_t bottomY = PopScanbeam();
    for (;;)
    {
        InsertLocalMinima(bottomY);
        // Ghost joins left from the top of the previous scanbeam share this y with the new minima.
        // InsertLocalMinima has to match them before they are dropped.
        m_ghostJoins.clear();
        ProcessHorizontals(false);
        if (m_failed || m_scanbeams.empty())
            break;
        const int64_t topY = PopScanbeam();
        // Crossings come before the tops: they bring the active list into its order at topY, which
        // ProcessTopOfScanbeam relies on when it looks at neighbours.
        if (!ProcessCrossings(topY))
            m_failed = true;
        if (m_failed)
            break;
        ProcessTopOfScanbeam(topY);
        if (m_failed)
            break;
        bottomY = topY;
        if (m_scanbeams.empty() && m_currentMinimum >= m_minima.size())
            break;
    }
    // The ring clean-up is skipped after a failure, since the sweep may have stopped with rings
    // still open.
    if (!m_failed)
    {
        FixOrientations();
        if (!m_joins.empty())
            JoinCommonEdges();
        for (OutputPolygon& polygon : m_output)
            if (polygon.firstPoint != nullptr && !polygon.isOpen)
                FixPolygon(polygon);
        if (m_splitAtTouchingPoints)
            SplitTouchingRings();
    }
    // Joins point at output points that Execute releases next, so they must not survive this run.
    m_joins.clear();
    m_ghostJoins.clear();
    m_intersections.clear();
    return !m_failed;
}

FillRule PolygonClipper::FillOf(const ClipEdge& edge) const
{
    return edge.role == PolygonRole::Subject ? m_subjectFill : m_clipFill;
}

FillRule PolygonClipper::OtherFillOf(const ClipEdge& edge) const
{
    return edge.role == PolygonRole::Subject ? m_clipFill : m_subjectFill;
}

// Takes the minima at bottomY from the front of the unused ones. The index stops at the first
// other y, so m_minima must be in sweep order.
void PolygonClipper::InsertLocalMinima(int64_t bottomY)
{
    while (m_currentMinimum < m_minima.size() && m_minima[m_currentMinimum].y == bottomY && Step())
    {
        ClipEdge* left = m_minima[m_currentMinimum].leftBound;
        ClipEdge* right = m_minima[m_currentMinimum].rightBound;
        ++m_currentMinimum;
        OutputPoint* p = nullptr;
        if (left == nullptr)
        {
            // Insertion comes before ComputeWinding, which reads the counts of the edges to the
            // left in the active list. A bound without a partner starts with a single point
            // instead of a polygon.
            InsertIntoActive(right, nullptr);
            ComputeWinding(*right);
            if (IsContributing(*right))
                p = AddOutputPoint(right, right->bottom);
        }
        else if (right == nullptr)
        {
            InsertIntoActive(left, nullptr);
            ComputeWinding(*left);
            if (IsContributing(*left))
                p = AddOutputPoint(left, left->bottom);
            PushScanbeam(left->top.y);
        }
        else
        {
            InsertIntoActive(left, nullptr);
            // The search for the right bound starts at the left one, so right ends up somewhere
            // after left even when both share the same x.
            InsertIntoActive(right, left);
            ComputeWinding(*left);
            // Both bounds leave the same point, so right starts with left's counts as if it stood
            // directly beside left. Edges that lie between them are accounted for by the loop at
            // the end.
            right->windingCount = left->windingCount;
            right->otherWindingCount = left->otherWindingCount;
            if (IsContributing(*left))
                p = AddLocalMinimumPolygon(left, right, left->bottom);
            PushScanbeam(left->top.y);
        }
        if (right != nullptr)
        {
            // Horizontals are queued for ProcessHorizontals, which RunSweep calls right after this
            // method. Other edges need a scanbeam at their top instead.
            if (right->IsHorizontal())
                PushSortedFront(right);
            else
                PushScanbeam(right->top.y);
        }
        if (left == nullptr || right == nullptr)
            continue;

        // A new minimum with a flat right bound may lie along a horizontal that finished at this
        // same y. Where the x ranges overlap, the two rings are recorded for joining.
        if (p != nullptr && right->IsHorizontal() && !m_ghostJoins.empty() && right->windingDelta != 0)
        {
            // Indexes: AddJoin does not touch the ghost joins.
            for (const EdgeJoin& ghost : m_ghostJoins)
                if (HorizontalOverlap(ghost.first->point.x, ghost.offset.x, right->bottom.x, right->top.x))
                    AddJoin(ghost.first, p, ghost.offset);
        }
        // If the left neighbour passes through the new bottom with the same slope, both rings
        // share that line. A point is added on each and the join is aimed along it towards
        // left->top.
        ClipEdge* q = left->previousInActive;
        if (p != nullptr && left->outputIndex >= 0 && q != nullptr && q->current.x == left->bottom.x &&
            q->outputIndex >= 0 && SameSlope(*q, *left, m_fullRange) && left->windingDelta != 0 && q->windingDelta != 0)
            AddJoin(p, AddOutputPoint(q, left->bottom), left->top);
        // Edges between the two bounds were not counted in right's copied windings. Crossing right
        // with each of them corrects the counts; no swap follows because right already stands
        // beyond them.
        if (left->nextInActive != right)
        {
            // Never null, because left was inserted before right.
            q = right->previousInActive;
            if (p != nullptr && right->outputIndex >= 0 && q->outputIndex >= 0 && SameSlope(*q, *right, m_fullRange) &&
                right->windingDelta != 0 && q->windingDelta != 0)
                AddJoin(p, AddOutputPoint(q, right->bottom), right->top);
            for (ClipEdge* e = left->nextInActive; e != nullptr && e != right && Step(); e = e->nextInActive)
                IntersectEdges(right, e, left->current);
        }
    }
}

// With a null start the search runs from the head and the edge may become the new head. With a
// given start the edge goes somewhere after it.
void PolygonClipper::InsertIntoActive(ClipEdge* edge, ClipEdge* start)
{
    if (m_activeEdges == nullptr)
    {
        edge->previousInActive = nullptr;
        edge->nextInActive = nullptr;
        m_activeEdges = edge;
        return;
    }
    if (start == nullptr && InsertsBefore(*m_activeEdges, *edge))
    {
        edge->previousInActive = nullptr;
        edge->nextInActive = m_activeEdges;
        m_activeEdges->previousInActive = edge;
        m_activeEdges = edge;
        return;
    }
    ClipEdge* s = start != nullptr ? start : m_activeEdges;
    // A full tie does not count as before, so the new edge goes behind an existing edge with the
    // same position and direction.
    while (s->nextInActive != nullptr && !InsertsBefore(*s->nextInActive, *edge))
        s = s->nextInActive;
    edge->nextInActive = s->nextInActive;
    if (s->nextInActive != nullptr)
        s->nextInActive->previousInActive = edge;
    edge->previousInActive = s;
    s->nextInActive = edge;
}

// Derives the counts from the nearest closed edge of the same role to the left, then walks right
// from there to add the other role. A windingDelta of 0 marks an edge that changes no count.
void PolygonClipper::ComputeWinding(ClipEdge& edge)
{
    ClipEdge* e = edge.previousInActive;
    while (e != nullptr && (e->role != edge.role || e->windingDelta == 0))
        e = e->previousInActive;
    ClipEdge* from;
    if (e == nullptr)
    {
        // With no such edge to the left, the count starts from this edge alone, and the other role
        // is counted from the head of the list.
        edge.windingCount = edge.windingDelta == 0 ? 1 : edge.windingDelta;
        edge.otherWindingCount = 0;
        from = m_activeEdges;
    }
    else if (edge.windingDelta == 0 && m_operation != ClipOperation::Union)
    {
        edge.windingCount = 1;
        edge.otherWindingCount = e->otherWindingCount;
        from = e->nextInActive;
    }
    else if (FillOf(edge) == FillRule::EvenOdd)
    {
        if (edge.windingDelta == 0)
        {
            // Starts as true because e itself is crossed, and flips for each closed edge before
            // it. With closed edges at x 0 and 10, an edge at x 5 gets 0 and one at x 15 gets 1,
            // which IsContributing requires.
            bool inside = true;
            for (ClipEdge* e2 = e->previousInActive; e2 != nullptr; e2 = e2->previousInActive)
                if (e2->role == e->role && e2->windingDelta != 0)
                    inside = !inside;
            edge.windingCount = inside ? 0 : 1;
        }
        else
            edge.windingCount = edge.windingDelta;
        edge.otherWindingCount = e->otherWindingCount;
        from = e->nextInActive;
    }
    else
    {
        // The count stored on an edge is that of its more deeply wound side. Deltas +1, +1, -1, -1
        // from left to right give counts 1, 2, 2, 1.
        const int32_t c = e->windingCount;
        const int32_t d = e->windingDelta;
        // Opposite signs mean that e already stepped back towards zero. If it stepped to zero,
        // this edge starts a new region with its own delta.
        if (static_cast<int64_t>(c) * d < 0)
        {
            if (std::abs(c) > 1)
                edge.windingCount = d * edge.windingDelta < 0 ? c : c + edge.windingDelta;
            else
                edge.windingCount = edge.windingDelta == 0 ? 1 : edge.windingDelta;
        }
        else if (edge.windingDelta == 0)
            edge.windingCount = c < 0 ? c - 1 : c + 1;
        else
            edge.windingCount = d * edge.windingDelta < 0 ? c : c + edge.windingDelta;
        edge.otherWindingCount = e->otherWindingCount;
        from = e->nextInActive;
    }

    const bool evenOdd = OtherFillOf(edge) == FillRule::EvenOdd;
    // No role test is needed: closed edges of the same role cannot lie between e and this edge, or
    // e would not be the nearest, and a zero delta adds nothing.
    for (ClipEdge* x = from; x != nullptr && x != &edge; x = x->nextInActive)
    {
        if (evenOdd)
        {
            if (x->windingDelta != 0)
                edge.otherWindingCount = edge.otherWindingCount == 0 ? 1 : 0;
        }
        else
            edge.otherWindingCount += x->windingDelta;
    }
}

// First rejects edges that are not on the border of their own set, then asks whether the operation
// wants the border at this place. It reads the counts, so ComputeWinding must have run.
bool PolygonClipper::IsContributing(const ClipEdge& edge) const
{
    switch (FillOf(edge))
    {
    case FillRule::EvenOdd:
        if (edge.windingDelta == 0 && edge.windingCount != 1)
            return false;
        break;
    case FillRule::NonZero:
        // A count of 2 lies inside an area that is filled already, so such an edge separates
        // nothing.
        if (std::abs(edge.windingCount) != 1)
            return false;
        break;
    case FillRule::Positive:
        if (edge.windingCount != 1)
            return false;
        break;
    case FillRule::Negative:
        if (edge.windingCount != -1)
            return false;
        break;
    }
    const int32_t w = edge.otherWindingCount;
    const FillRule other = OtherFillOf(edge);
    // Whether the other set covers the edge, and whether it leaves it bare.
    const bool covered = other == FillRule::Positive ? w > 0 : other == FillRule::Negative ? w < 0 : w != 0;
    switch (m_operation)
    {
    case ClipOperation::Intersection:
        return covered;
    case ClipOperation::Union:
        return !covered;
    case ClipOperation::Difference:
        // Subject borders are kept outside the clip area. Clip borders are kept inside the
        // subject, where they bound the part cut away.
        return edge.role == PolygonRole::Subject ? !covered : covered;
    case ClipOperation::Xor:
        return edge.windingDelta == 0 ? !covered : true;
    }
    return false;
}

// e1 must be to the left of e2 before the crossing. The method moves counts and ring ownership
// past the crossing but not the list order, which callers that need it change with SwapInActive.
void PolygonClipper::IntersectEdges(ClipEdge* e1, ClipEdge* e2, const IntPoint& point)
{
    const bool c1 = e1->outputIndex >= 0;
    const bool c2 = e2->outputIndex >= 0;
    if (e1->role == e2->role)
    {
        if (FillOf(*e1) == FillRule::EvenOdd)
            std::swap(e1->windingCount, e2->windingCount);
        else
        {
            // A sum of zero is replaced by the negated count, as the deeper side of an edge is
            // never at zero. For a count of 1 meeting a delta of 1 the result is 2; meeting a
            // delta of -1 it is -1.
            e1->windingCount =
                e1->windingCount + e2->windingDelta == 0 ? -e1->windingCount : e1->windingCount + e2->windingDelta;
            e2->windingCount =
                e2->windingCount - e1->windingDelta == 0 ? -e2->windingCount : e2->windingCount - e1->windingDelta;
        }
    }
    else
    {
        // e1 moves to the right of e2 and gains its delta, while e2 no longer has e1 on its left
        // and loses e1's. Under even-odd the count just toggles between 0 and 1.
        if (FillOf(*e2) == FillRule::EvenOdd)
            e1->otherWindingCount = e1->otherWindingCount == 0 ? 1 : 0;
        else
            e1->otherWindingCount += e2->windingDelta;
        if (FillOf(*e1) == FillRule::EvenOdd)
            e2->otherWindingCount = e2->otherWindingCount == 0 ? 1 : 0;
        else
            e2->otherWindingCount -= e1->windingDelta;
    }
    // Uses the counts after the crossing. A value of 0 or 1 means the edge can still be a border
    // of its own set.
    const int64_t w1 = Filled(e1->windingCount, FillOf(*e1));
    const int64_t w2 = Filled(e2->windingCount, FillOf(*e2));
    const bool w1Edge = w1 == 0 || w1 == 1;
    const bool w2Edge = w2 == 0 || w2 == 1;
    // After a crossing the other edge carries on the ring, so side and output index change owners
    // together.
    auto swapSidesAndIndexes = [&]()
    {
        std::swap(e1->side, e2->side);
        std::swap(e1->outputIndex, e2->outputIndex);
    };

    if (c1 && c2)
    {
        // When one edge stops being a border, or the edges belong to different sets outside Xor,
        // the two chains meet and end here. Otherwise both rings pass through the point and
        // exchange edges.
        if (!w1Edge || !w2Edge || (e1->role != e2->role && m_operation != ClipOperation::Xor))
            AddLocalMaximumPolygon(e1, e2, point);
        else
        {
            AddOutputPoint(e1, point);
            AddOutputPoint(e2, point);
            swapSidesAndIndexes();
        }
    }
    else if (c1)
    {
        // Just e1 is adding to a ring. The swap hands that ring to e2 and leaves e1 without one.
        if (w2Edge)
        {
            AddOutputPoint(e1, point);
            swapSidesAndIndexes();
        }
    }
    else if (c2)
    {
        if (w1Edge)
        {
            AddOutputPoint(e2, point);
            swapSidesAndIndexes();
        }
    }
    else if (w1Edge && w2Edge)
    {
        const int64_t v1 = Filled(e1->otherWindingCount, OtherFillOf(*e1));
        const int64_t v2 = Filled(e2->otherWindingCount, OtherFillOf(*e2));
        if (e1->role != e2->role)
            AddLocalMinimumPolygon(e1, e2, point);
        else if (w1 == 1 && w2 == 1)
        {
            bool start = false;
            switch (m_operation)
            {
            case ClipOperation::Intersection:
                start = v1 > 0 && v2 > 0;
                break;
            case ClipOperation::Union:
                start = v1 <= 0 && v2 <= 0;
                break;
            case ClipOperation::Difference:
                // Follows IsContributing: clip edges need to be inside the subject, subject edges
                // outside the clip.
                start = e1->role == PolygonRole::Clip ? (v1 > 0 && v2 > 0) : (v1 <= 0 && v2 <= 0);
                break;
            case ClipOperation::Xor:
                start = true;
                break;
            }
            if (start)
                AddLocalMinimumPolygon(e1, e2, point);
        }
        else
            std::swap(e1->side, e2->side);
    }
}

// Returns false if no workable order exists, which RunSweep turns into a failed sweep. The sorted
// links used here must be free, so the queued horizontals have to be drained first.
bool PolygonClipper::ProcessCrossings(int64_t topY)
{
    if (m_activeEdges == nullptr)
        return true;
    FindCrossings(topY);
    bool ordered = true;
    // A lone crossing was found between neighbours and needs no ordering.
    if (m_intersections.size() > 1)
        ordered = OrderCrossings();
    if (ordered)
    {
        for (const EdgeIntersection& crossing : m_intersections)
        {
            if (!Step())
                break;
            // Replaying the swaps in this order keeps both edges adjacent each time, and leaves
            // the active list as it stands at topY.
            IntersectEdges(crossing.first, crossing.second, crossing.point);
            SwapInActive(crossing.first, crossing.second);
        }
    }
    m_intersections.clear();
    m_sortedEdges = nullptr;
    return ordered;
}

void PolygonClipper::CopyActiveToSorted()
{
    m_sortedEdges = m_activeEdges;
    for (ClipEdge* e = m_activeEdges; e != nullptr; e = e->nextInActive)
    {
        e->previousInSorted = e->previousInActive;
        e->nextInSorted = e->nextInActive;
    }
}

void PolygonClipper::FindCrossings(int64_t topY)
{
    CopyActiveToSorted();
    // Just x moves to the top of the scanbeam. CrossingPoint still needs current.y at the bottom
    // as its limit.
    for (ClipEdge* e = m_activeEdges; e != nullptr; e = e->nextInActive)
        e->current.x = XAtY(*e, topY);
    bool changed = true;
    // A bubble sort by x at topY, in which each swap is one crossing. Edges a, b, c ending at x 5,
    // 3, 1 give the crossings a-b, a-c and b-c.
    while (changed && m_sortedEdges != nullptr)
    {
        changed = false;
        ClipEdge* e = m_sortedEdges;
        while (e->nextInSorted != nullptr)
        {
            ClipEdge* n = e->nextInSorted;
            // Equal x is no swap, so edges that merely meet at topY are not recorded as crossing.
            if (e->current.x > n->current.x)
            {
                m_intersections.push_back({e, n, CrossingPoint(*e, *n)});
                // Every crossing found earns the sweep steps of its own.
                m_stepLimit += 4;
                // e is kept after the swap, since it now stands before its next neighbour and may
                // have to pass that one too.
                SwapInSorted(e, n);
                changed = true;
            }
            else
                e = n;
        }
        if (e->previousInSorted == nullptr)
            break;
        e->previousInSorted->nextInSorted = nullptr; // e's place is final
    }
    m_sortedEdges = nullptr;
}

// Replays the crossings on a fresh copy of the active order, because FindCrossings has rearranged
// the sorted links.
bool PolygonClipper::OrderCrossings()
{
    CopyActiveToSorted();
    // Larger y comes first, as the sweep runs that way. Crossings with equal y land in no fixed
    // order, which the loop below sorts out.
    std::sort(m_intersections.begin(), m_intersections.end(),
              [](const EdgeIntersection& a, const EdgeIntersection& b) { return a.point.y > b.point.y; });
    const size_t count = m_intersections.size();
    for (size_t i = 0; i < count; ++i)
    {
        if (!Adjacent(m_intersections[i]))
        {
            // Brings forward the next crossing whose edges are neighbours now. If a, b, c meet at
            // one y and a-c comes first, a-b is taken instead; the order becomes b, a, c and a-c
            // is then adjacent.
            size_t j = i + 1;
            while (j < count && !Adjacent(m_intersections[j]))
                ++j;
            if (j == count)
                return false;
            std::swap(m_intersections[i], m_intersections[j]);
        }
        SwapInSorted(m_intersections[i].first, m_intersections[i].second);
    }
    return true;
}

// Works in three stages: maxima are closed and flat successors queued, then the horizontals are
// swept, then the remaining edges that end here are promoted.
void PolygonClipper::ProcessTopOfScanbeam(int64_t topY)
{
    ClipEdge* e = m_activeEdges;
    while (e != nullptr && Step())
    {
        bool atMaximum = IsMaximum(e, topY);
        if (atMaximum)
        {
            const ClipEdge* pair = MaximumPair(e);
            // A maximum with a horizontal partner is left for ProcessHorizontal, which closes it
            // when the sweep along that horizontal reaches this edge.
            atMaximum = pair == nullptr || !pair->IsHorizontal();
        }
        if (atMaximum)
        {
            // ProcessMaximum unlinks e, and may unlink its pair, so the walk resumes from the
            // neighbour before e, or from the head if there was none.
            ClipEdge* q = e->previousInActive;
            ProcessMaximum(e);
            e = q == nullptr ? m_activeEdges : q->nextInActive;
            continue;
        }
        if (IsIntermediate(e, topY) && e->nextInBound->IsHorizontal())
        {
            // e is passed by reference and is the horizontal from here on, so the point and the
            // queue entry belong to the new edge.
            PromoteEdge(e);
            if (e->outputIndex >= 0)
                AddOutputPoint(e, e->bottom);
            PushSortedFront(e);
        }
        else
        {
            e->current.x = XAtY(*e, topY);
            e->current.y = topY;
        }
        ClipEdge* q = e->previousInActive;
        // Two neighbouring rings that touch at this height each get a point there, and a join
        // records the contact for later splitting.
        if (m_splitAtTouchingPoints && e->outputIndex >= 0 && e->windingDelta != 0 && q != nullptr &&
            q->outputIndex >= 0 && q->current.x == e->current.x && q->windingDelta != 0)
        {
            const IntPoint at = e->current;
            OutputPoint* first = AddOutputPoint(q, at);
            AddJoin(first, AddOutputPoint(e, at), at);
        }
        e = e->nextInActive;
    }
    if (m_failed)
        return;
    // The horizontals go before the last promotions, so they still meet edges that end at topY at
    // their top x.
    ProcessHorizontals(true);
    for (e = m_activeEdges; e != nullptr && !m_failed; e = e->nextInActive)
    {
        if (!IsIntermediate(e, topY))
            continue;
        // The point has to be added before PromoteEdge, which replaces e and with it the top that
        // is wanted here.
        OutputPoint* p = e->outputIndex >= 0 ? AddOutputPoint(e, e->top) : nullptr;
        PromoteEdge(e);
        JoinAtPromotedBottom(e, p);
    }
}

// After an edge was promoted at point p: a neighbour passing through the new
// edge's bottom along the same line shares that stretch of boundary.
void PolygonClipper::JoinAtPromotedBottom(ClipEdge* edge, OutputPoint* point)
{
    // A null point means the promoted edge was not adding to a ring, so there is no boundary to
    // share.
    if (point == nullptr || edge->windingDelta == 0)
        return;
    for (ClipEdge* n : {edge->previousInActive, edge->nextInActive})
    {
        // The neighbour must still continue above this height; one that ends here shares no
        // stretch with the new edge. The previous neighbour is tried first and at most one join is
        // made.
        if (n != nullptr && n->current == edge->bottom && n->outputIndex >= 0 && n->current.y > n->top.y &&
            SameSlope(*edge, *n, m_fullRange) && n->windingDelta != 0)
        {
            AddJoin(point, AddOutputPoint(n, edge->bottom), edge->top);
            return;
        }
    }
}

void PolygonClipper::ProcessMaximum(ClipEdge* edge)
{
    ClipEdge* pair = MaximumPair(edge);
    // No partner closes this bound, so it ends with a last point if it was adding to a ring.
    if (pair == nullptr)
    {
        if (edge->outputIndex >= 0)
            AddOutputPoint(edge, edge->top);
        RemoveFromActive(edge);
        return;
    }
    // Moves the edge past everything between it and its pair, crossing each at the top. The next
    // neighbour is read again from edge because the swap has just moved it.
    for (ClipEdge* n = edge->nextInActive; n != nullptr && n != pair && Step(); n = edge->nextInActive)
    {
        IntersectEdges(edge, n, edge->top);
        SwapInActive(edge, n);
    }
    if (edge->outputIndex == kNoOutput && pair->outputIndex == kNoOutput)
    {
        RemoveFromActive(edge);
        RemoveFromActive(pair);
    }
    else if (edge->outputIndex >= 0 && pair->outputIndex >= 0)
    {
        // The ring is closed while both edges are still linked, and they are removed afterwards.
        AddLocalMaximumPolygon(edge, pair, edge->top);
        RemoveFromActive(edge);
        RemoveFromActive(pair);
    }
    else
    {
        // One of the two edges still adds to a ring: no rule closes it, and
        // leaving both active would meet the same maximum for ever.
        m_failed = true;
    }
}

// Puts the next edge of the bound in the same slot of the active list and moves the caller's
// pointer to it. Counts, side and ring carry over unchanged because the bound crosses nothing at
// this vertex.
void PolygonClipper::PromoteEdge(ClipEdge*& edge)
{
    ClipEdge* n = edge->nextInBound;
    if (n == nullptr)
    {
        m_failed = true;
        return;
    }
    n->outputIndex = edge->outputIndex;
    ClipEdge* before = edge->previousInActive;
    ClipEdge* after = edge->nextInActive;
    if (before != nullptr)
        before->nextInActive = n;
    else
        m_activeEdges = n;
    if (after != nullptr)
        after->previousInActive = n;
    n->side = edge->side;
    n->windingDelta = edge->windingDelta;
    n->windingCount = edge->windingCount;
    n->otherWindingCount = edge->otherWindingCount;
    n->current = n->bottom;
    n->previousInActive = before;
    n->nextInActive = after;
    // A horizontal ends at the y being processed, so pushing it would repeat that scanbeam.
    if (!n->IsHorizontal())
        PushScanbeam(n->top.y);
    edge = n;
}

void PolygonClipper::ProcessHorizontals(bool atTop)
{
    while (!m_failed)
    {
        // Each edge is taken off the queue before it is swept, so the overlap search in
        // ProcessHorizontal sees just the horizontals still waiting.
        ClipEdge* horizontal = PopSorted();
        if (horizontal == nullptr)
            break;
        ProcessHorizontal(horizontal, atTop);
    }
}

// Walks the active list in the horizontal's direction and crosses each edge in its x range. It
// continues through further horizontals of the bound, then closes, promotes or removes the edge.
void PolygonClipper::ProcessHorizontal(ClipEdge* h, bool atTop)
{
    bool leftToRight = h->bottom.x < h->top.x;
    int64_t leftX = std::min(h->bottom.x, h->top.x);
    int64_t rightX = std::max(h->bottom.x, h->top.x);
    // A partner is looked up just when the run of horizontals ends the bound; otherwise the bound
    // continues upwards after the run.
    ClipEdge* last = h;
    while (last->nextInBound != nullptr && last->nextInBound->IsHorizontal())
        last = last->nextInBound;
    ClipEdge* pair = last->nextInBound == nullptr ? MaximumPair(last) : nullptr;

    for (;;)
    {
        const bool isLast = h == last;
        ClipEdge* e = leftToRight ? h->nextInActive : h->previousInActive;
        while (e != nullptr && Step())
        {
            // An edge exactly at the horizontal's end is compared by slope with the edge that
            // follows in the bound. If its inverse slope is smaller, the walk stops without
            // crossing it.
            if (e->current.x == h->top.x && h->nextInBound != nullptr && e->inverseSlope < h->nextInBound->inverseSlope)
                break;
            // Read before SwapInActive changes e's links; afterwards e's neighbour in this
            // direction would be h.
            ClipEdge* onward = leftToRight ? e->nextInActive : e->previousInActive;
            if ((leftToRight && e->current.x > rightX) || (!leftToRight && e->current.x < leftX))
                break;
            if (e == pair && isLast)
            {
                if (h->outputIndex >= 0)
                {
                    OutputPoint* p1 = AddOutputPoint(h, h->top);
                    // Horizontals still in the queue share this y. Those that overlap in x and add
                    // to a ring lie along the same boundary, so they are joined to it.
                    for (ClipEdge* s = m_sortedEdges; s != nullptr; s = s->nextInSorted)
                        if (s->outputIndex >= 0 && HorizontalOverlap(h->bottom.x, h->top.x, s->bottom.x, s->top.x))
                            AddJoin(AddOutputPoint(s, s->bottom), p1, s->top);
                    AddGhostJoin(p1, h->bottom);
                    AddLocalMaximumPolygon(h, pair, h->top);
                }
                RemoveFromActive(h);
                RemoveFromActive(pair);
                return;
            }
            const IntPoint point{e->current.x, h->current.y};
            // IntersectEdges expects the left edge first, so the arguments change places when the
            // horizontal runs to the left.
            if (leftToRight)
                IntersectEdges(h, e, point);
            else
                IntersectEdges(e, h, point);
            SwapInActive(h, e);
            e = onward;
        }
        if (m_failed)
            return;
        if (h->nextInBound == nullptr || !h->nextInBound->IsHorizontal())
            break;
        PromoteEdge(h);
        if (h->outputIndex >= 0)
            AddOutputPoint(h, h->bottom);
        // The next horizontal may run the other way, so direction and range are worked out again.
        leftToRight = h->bottom.x < h->top.x;
        leftX = std::min(h->bottom.x, h->top.x);
        rightX = std::max(h->bottom.x, h->top.x);
    }

    if (h->nextInBound != nullptr)
    {
        // Without a ring there is no point to add and nothing to join, so promotion is enough.
        if (h->outputIndex < 0)
        {
            PromoteEdge(h);
            return;
        }
        // Added before the promotion, while h still names the horizontal whose top is needed. The
        // same point is then used to join with a collinear neighbour.
        OutputPoint* p1 = AddOutputPoint(h, h->top);
        if (atTop)
            AddGhostJoin(p1, h->bottom);
        PromoteEdge(h);
        JoinAtPromotedBottom(h, p1);
        return;
    }
    // The bound ended and the walk met no partner, so it finishes with a last point if it was
    // adding to a ring.
    if (h->outputIndex >= 0)
        AddOutputPoint(h, h->top);
    RemoveFromActive(h);
}

void PolygonClipper::RemoveFromActive(ClipEdge* edge)
{
    ClipEdge* before = edge->previousInActive;
    ClipEdge* after = edge->nextInActive;
    // An edge with no links that is not the head has been removed already. The head test is needed
    // because a lone active edge has no links either.
    if (before == nullptr && after == nullptr && edge != m_activeEdges)
        return;
    if (before != nullptr)
        before->nextInActive = after;
    else
        m_activeEdges = after;
    if (after != nullptr)
        after->previousInActive = before;
    // Clearing the links matters beyond tidiness: MaximumPair and the test above read two null
    // links as not active.
    edge->nextInActive = nullptr;
    edge->previousInActive = nullptr;
}

// Queues a horizontal through the sorted links, which CopyActiveToSorted overwrites. The last edge
// pushed is the first one PopSorted returns.
void PolygonClipper::PushSortedFront(ClipEdge* edge)
{
    edge->previousInSorted = nullptr;
    edge->nextInSorted = m_sortedEdges;
    if (m_sortedEdges != nullptr)
        m_sortedEdges->previousInSorted = edge;
    m_sortedEdges = edge;
}

ClipEdge* PolygonClipper::PopSorted()
{
    ClipEdge* edge = m_sortedEdges;
    if (edge == nullptr)
        return nullptr;
    m_sortedEdges = edge->nextInSorted;
    if (m_sortedEdges != nullptr)
        m_sortedEdges->previousInSorted = nullptr;
    // The links are cleared so that the popped edge no longer reaches into the queue.
    edge->nextInSorted = nullptr;
    edge->previousInSorted = nullptr;
    return edge;
}

// Exchanges the two positions and updates the head when needed. Neither counts nor rings change,
// which is the work of IntersectEdges.
void PolygonClipper::SwapInActive(ClipEdge* a, ClipEdge* b)
{
    SwapInList(&ClipEdge::nextInActive, &ClipEdge::previousInActive, m_activeEdges, a, b);
}

void PolygonClipper::SwapInSorted(ClipEdge* a, ClipEdge* b)
{
    SwapInList(&ClipEdge::nextInSorted, &ClipEdge::previousInSorted, m_sortedEdges, a, b);
}
} // namespace orvex
