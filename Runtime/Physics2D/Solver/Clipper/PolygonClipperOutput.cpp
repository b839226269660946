// The clipper's output rings: starting, extending, closing and merging rings
// during the sweep, their hole states, the joins that reconnect rings sharing
// an edge, the clean-up of finished rings and the copy into the result.

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "Runtime/Physics2D/Solver/Clipper/PolygonClipper.h"

namespace orvex
{
namespace
{
// The first pointer stays valid and still names the same point; only the direction of travel
// changes. next is saved before the swap because the walk must go on in the old order.
void ReverseRing(OutputPoint* first)
{
    if (first == nullptr)
        return;
    OutputPoint* p = first;
    do
    {
        OutputPoint* next = p->next;
        p->next = p->previous;
        p->previous = next;
        p = next;
    } while (p != first);
}

// Counts points, not distinct positions, and needs a non-null ring.
size_t RingSize(const OutputPoint* first)
{
    size_t count = 0;
    const OutputPoint* p = first;
    do
    {
        ++count;
        p = p->next;
    } while (p != first);
    return count;
}

// |dx / dy| of the edge from a to b, 1e40 for a horizontal one.
double AbsInverseSlope(const IntPoint& a, const IntPoint& b)
{
    if (a.y == b.y)
        return 1.0e40;
    return std::fabs(static_cast<double>(b.x - a.x) / static_cast<double>(b.y - a.y));
}

// The first point from p, stepping with next (forwards) or previous, whose
// position differs from p's (p itself when all coincide).
const OutputPoint* FirstDifferent(const OutputPoint* p, bool forwards)
{
    const OutputPoint* q = forwards ? p->next : p->previous;
    while (q->point == p->point && q != p)
        q = forwards ? q->next : q->previous;
    return q;
}

// Sorted lower and upper ends shared by two ranges; false unless left < right.
bool Overlap(int64_t a1, int64_t a2, int64_t b1, int64_t b2, int64_t& left, int64_t& right)
{
    // Each range may be given in either order: 0..6 and 9..4 yield left 4 and right 6. Both
    // outputs are written even when the answer is false.
    left = std::max(std::min(a1, a2), std::min(b1, b2));
    right = std::min(std::max(a1, a2), std::max(b1, b2));
    return left < right;
}

void Link(OutputPoint* from, OutputPoint* to)
{
    from->next = to;
    to->previous = from;
}

// Each b is a duplicate sitting beside its o, and the links between the pairs are crossed. This
// cuts one ring into two when both pairs lie on it, and makes one ring out of two otherwise.
// reverse must be true exactly when b1 was placed before o1, or the links would run against the
// rings.
void LinkJoined(OutputPoint* o1, OutputPoint* b1, OutputPoint* o2, OutputPoint* b2, bool reverse)
{
    if (reverse)
    {
        Link(o2, o1);
        Link(b1, b2);
    }
    else
    {
        Link(o1, o2);
        Link(b2, b1);
    }
}
} // namespace

// Sums the trapezoids between each edge and the y axis. The ring (0,0), (2,0), (2,2), (0,2) in
// next order gets -8 from the edge (2,0) to (2,2) and nothing elsewhere, so its area is -4; the
// reverse order gives 4. FixOrientation depends on this sign.
double SignedArea(const OutputPoint* first)
{
    if (first == nullptr)
        return 0.0;
    double area = 0.0;
    const OutputPoint* p = first;
    do
    {
        // Two coordinates below the accepted limit still add up within 64 bits; the product is
        // formed in double because it would not fit.
        area += static_cast<double>(p->previous->point.x + p->point.x) *
                static_cast<double>(p->previous->point.y - p->point.y);
        p = p->next;
    } while (p != first);
    return area * 0.5;
}

bool FirstIsBottom(const OutputPoint* a, const OutputPoint* b)
{
    const double a1 = AbsInverseSlope(a->point, FirstDifferent(a, false)->point);
    const double a2 = AbsInverseSlope(a->point, FirstDifferent(a, true)->point);
    const double b1 = AbsInverseSlope(b->point, FirstDifferent(b, false)->point);
    const double b2 = AbsInverseSlope(b->point, FirstDifferent(b, true)->point);
    return (a1 >= b1 && a1 >= b2) || (a2 >= b1 && a2 >= b2);
}

// Finds the point with the largest y and, among those, the smallest x. best moves during the walk,
// so the loop ends on coming round to the latest best.
OutputPoint* BottomPoint(OutputPoint* best)
{
    OutputPoint* duplicate = nullptr;
    OutputPoint* p = best->next;
    while (p != best)
    {
        if (p->point.y > best->point.y)
        {
            best = p;
            duplicate = nullptr;
        }
        else if (p->point.y == best->point.y && p->point.x <= best->point.x)
        {
            if (p->point.x < best->point.x)
            {
                duplicate = nullptr;
                best = p;
            }
            else if (p->next != best && p->previous != best)
                duplicate = p;
        }
        p = p->next;
    }
    if (duplicate != nullptr)
    {
        // p equals best here. The walk visits each further point at this position and ends back at
        // p, which also guarantees that the inner search finds a match.
        while (duplicate != p)
        {
            if (!FirstIsBottom(p, duplicate))
                best = duplicate;
            duplicate = duplicate->next;
            while (!(duplicate->point == best->point))
                duplicate = duplicate->next;
        }
    }
    return best;
}

// Returns 1 inside, 0 outside and -1 on the boundary, by counting the edges that cross the
// horizontal line to the right of the point. For (1,1) in the square from (0,0) to (2,2) only the
// side at x = 2 counts, giving 1.
int PointInRing(const IntPoint& point, const OutputPoint* ring)
{
    int result = 0;
    const OutputPoint* o = ring;
    do
    {
        const OutputPoint* n = o->next;
        if (n->point.y == point.y)
        {
            // The point is on a vertex, or on a horizontal edge whose ends lie on either side of
            // it.
            if (n->point.x == point.x || (o->point.y == point.y && (n->point.x > point.x) == (o->point.x < point.x)))
                return -1;
        }
        // Strictly above against not above: a vertex level with the point is counted for one side
        // only, so a ring passing through that height is not counted twice.
        if ((o->point.y < point.y) != (n->point.y < point.y))
        {
            const bool oRight = o->point.x >= point.x;
            const bool nRight = n->point.x > point.x;
            if (oRight && nRight)
                result = 1 - result;
            else if (oRight || nRight)
            {
                // The edge's ends lie on both sides of the point's x, so the sign of the cross
                // product tells on which side the crossing falls; zero means the point is on the
                // edge.
                const double d = static_cast<double>(o->point.x - point.x) * static_cast<double>(n->point.y - point.y) -
                                 static_cast<double>(n->point.x - point.x) * static_cast<double>(o->point.y - point.y);
                if (d == 0.0)
                    return -1;
                if ((d > 0) == (n->point.y > o->point.y))
                    result = 1 - result;
            }
        }
        o = n;
    } while (o != ring);
    return result;
}

// The first vertex of a that is off b's boundary decides for the whole ring, which presumes that
// the rings do not cross. If every vertex lies on the boundary, a counts as inside.
bool RingInsideRing(const OutputPoint* a, const OutputPoint* b)
{
    const OutputPoint* p = a;
    do
    {
        const int where = PointInRing(p->point, b);
        if (where >= 0)
            return where > 0;
        p = p->next;
    } while (p != a);
    return true;
}

OutputPolygon* PolygonClipper::NewPolygon()
{
    OutputPolygon& polygon = m_output.emplace_back();
    // A new polygon's index is its own position in m_output. Merges and joins later overwrite it
    // with the survivor's index, and Owner follows that trail.
    polygon.index = static_cast<int32_t>(m_output.size() - 1);
    return &polygon;
}

OutputPoint* PolygonClipper::NewPoint(int32_t index, const IntPoint& point)
{
    OutputPoint& p = m_points.emplace_back();
    p.index = index;
    p.point = point;
    // A lone point is a complete ring linked to itself, so insertions need no null checks.
    p.next = &p;
    p.previous = &p;
    return &p;
}

// The copy shares position and ring index with the original. The join code uses it to get two ends
// at one spot, between which the ring can be cut.
OutputPoint* PolygonClipper::DuplicatePoint(OutputPoint* point, bool after)
{
    OutputPoint* copy = NewPoint(point->index, point->point);
    if (after)
    {
        copy->next = point->next;
        copy->previous = point;
        point->next->previous = copy;
        point->next = copy;
    }
    else
    {
        copy->previous = point->previous;
        copy->next = point;
        point->previous->next = copy;
        point->previous = copy;
    }
    return copy;
}

OutputPolygon* PolygonClipper::PolygonOf(int32_t index)
{
    // An index outside the list, kNoOutput included, flags the whole run as failed instead of
    // being read.
    if (index < 0 || static_cast<size_t>(index) >= m_output.size())
    {
        m_failed = true;
        return nullptr;
    }
    return &m_output[static_cast<size_t>(index)];
}

// Points keep the index they were created with when rings merge. If polygon 3 was merged into 1
// and 1 later into 0, a point of 3 is resolved through 1 to 0, which refers to itself.
OutputPolygon* PolygonClipper::Owner(const OutputPoint* point)
{
    OutputPolygon* polygon = PolygonOf(point->index);
    // Merges redirect to the survivor; a chain never passes every polygon.
    for (size_t hops = 0; polygon != nullptr && hops <= m_output.size(); ++hops)
    {
        OutputPolygon* survivor = PolygonOf(polygon->index);
        if (survivor == polygon)
            return polygon;
        polygon = survivor;
    }
    m_failed = true;
    return nullptr;
}

bool PolygonClipper::LeftOf(const OutputPolygon* r1, const OutputPolygon* r2) const
{
    // Whether r2 is reached from r1 through first-left links.
    size_t hops = 0;
    // The hop limit ends the walk even if the links were to form a loop.
    for (const OutputPolygon* r = r1->firstLeft; r != nullptr && hops <= m_output.size(); r = r->firstLeft, ++hops)
        if (r == r2)
            return true;
    return false;
}

void PolygonClipper::DecideHoleState(const ClipEdge* edge, OutputPolygon* polygon)
{
    bool hole = false;
    // Each closed edge with output earlier in the active list flips the state, so an odd number
    // means the new ring lies inside another. Three such edges give true, false, true: a hole. The
    // nearest one found supplies firstLeft.
    for (const ClipEdge* e = edge->previousInActive; e != nullptr; e = e->previousInActive)
    {
        if (e->outputIndex >= 0 && e->windingDelta != 0)
        {
            hole = !hole;
            if (polygon->firstLeft == nullptr)
                polygon->firstLeft = PolygonOf(e->outputIndex);
        }
    }
    if (hole)
        polygon->isHole = true;
}

OutputPoint* PolygonClipper::AddOutputPoint(ClipEdge* edge, const IntPoint& point)
{
    if (edge->outputIndex < 0)
    {
        OutputPolygon* polygon = NewPolygon();
        polygon->isOpen = edge->windingDelta == 0;
        OutputPoint* p = NewPoint(polygon->index, point);
        polygon->firstPoint = p;
        // Open paths enclose nothing and so have no hole state.
        if (!polygon->isOpen)
            DecideHoleState(edge, polygon);
        edge->outputIndex = polygon->index;
        return p;
    }
    OutputPolygon* polygon = PolygonOf(edge->outputIndex);
    if (polygon == nullptr || polygon->firstPoint == nullptr)
    {
        // An edge still pointing at a merged-away ring: no rule applies.
        m_failed = true;
        // Detached from any ring, but callers still receive a point they can use without a null
        // check.
        return NewPoint(edge->outputIndex, point);
    }
    OutputPoint* first = polygon->firstPoint;
    // Left edges extend the front of the ring and right edges the back. Both insert between the
    // last and the first point; only the move of firstPoint differs. Starting from A, a left B and
    // then a right C give B, A, C.
    const bool front = edge->side == BoundSide::Left;
    // A point equal to the one at that end is reused, so touching edges do not pile up duplicates.
    if (front && point == first->point)
        return first;
    if (!front && point == first->previous->point)
        return first->previous;
    OutputPoint* p = NewPoint(polygon->index, point);
    p->next = first;
    p->previous = first->previous;
    p->previous->next = p;
    first->previous = p;
    if (front)
        polygon->firstPoint = p;
    return p;
}

OutputPoint* PolygonClipper::AddLocalMinimumPolygon(ClipEdge* e1, ClipEdge* e2, const IntPoint& point)
{
    // The edge that forms the ring's left side starts it.
    const bool e1Left = e2->IsHorizontal() || e1->inverseSlope > e2->inverseSlope;
    ClipEdge* e = e1Left ? e1 : e2;
    ClipEdge* other = e1Left ? e2 : e1;
    OutputPoint* result = AddOutputPoint(e, point);
    // Copied only after AddOutputPoint, which may just have created the ring and given e its
    // index.
    other->outputIndex = e->outputIndex;
    e->side = BoundSide::Left;
    other->side = BoundSide::Right;
    // The pair may be neighbours in the active list, so other is stepped over to reach the edge
    // before both.
    ClipEdge* q = e->previousInActive == other ? other->previousInActive : e->previousInActive;
    // That edge runs along e at this height: same x, same slope, both closed. The two rings share
    // a border there, which is recorded for JoinCommonEdges with e's top giving the direction.
    if (q != nullptr && q->outputIndex >= 0 && XAtY(*q, point.y) == XAtY(*e, point.y) &&
        SameSlope(*e, *q, m_fullRange) && e->windingDelta != 0 && q->windingDelta != 0)
        AddJoin(result, AddOutputPoint(q, point), e->top);
    return result;
}

void PolygonClipper::AddLocalMaximumPolygon(ClipEdge* e1, ClipEdge* e2, const IntPoint& point)
{
    AddOutputPoint(e1, point);
    if (e2->windingDelta == 0)
        AddOutputPoint(e2, point);
    // Both edges end the same ring, which is linked circularly already; they only have to let go
    // of it.
    if (e1->outputIndex == e2->outputIndex)
    {
        e1->outputIndex = kNoOutput;
        e2->outputIndex = kNoOutput;
    }
    else if (e1->outputIndex < 0 || e2->outputIndex < 0)
        m_failed = true; // a maximum of one ring with nothing: no rule applies
    else if (e1->outputIndex < e2->outputIndex)
        MergePolygons(e1, e2);
    else
        MergePolygons(e2, e1);
}

// Joins the ring of e2 onto that of e1 at the ends the two edges were extending, then retires r2.
// The hole state comes from the ring that is further out or, when neither is reached from the
// other, from the one with the lowest point.
void PolygonClipper::MergePolygons(ClipEdge* e1, ClipEdge* e2)
{
    OutputPolygon* r1 = PolygonOf(e1->outputIndex);
    OutputPolygon* r2 = PolygonOf(e2->outputIndex);
    if (r1 == nullptr || r2 == nullptr || r1->firstPoint == nullptr || r2->firstPoint == nullptr)
    {
        m_failed = true;
        return;
    }
    OutputPolygon* source;
    if (LeftOf(r1, r2))
        source = r2;
    else if (LeftOf(r2, r1))
        source = r1;
    else
        source = LowermostPolygon(r1, r2);

    // a is the front and z the back of each ring. With equal sides on the left the result reads
    // z2..a2, a1..z1; with opposite sides it reads a2..z2, a1..z1.
    OutputPoint* a1 = r1->firstPoint;
    OutputPoint* z1 = a1->previous;
    OutputPoint* a2 = r2->firstPoint;
    OutputPoint* z2 = a2->previous;
    // Same sides: R2 runs the other way round and is reversed first.
    const bool sameSide = e1->side == e2->side;
    if (sameSide)
    {
        ReverseRing(a2);
        Link(a2, a1);
        Link(z1, z2);
    }
    else
    {
        Link(z2, a1);
        Link(z1, a2);
    }
    // When the front of r1 was used up, the front of the joined chain is the far end of r2, and
    // later left-side points must be added there.
    if (e1->side == BoundSide::Left)
        r1->firstPoint = sameSide ? z2 : a2;

    // The cached lowest point covered only the old ring; null makes LowermostPolygon search again.
    r1->bottomPoint = nullptr;
    if (source == r2)
    {
        // Without this test r1 could become its own firstLeft.
        if (r2->firstLeft != r1)
            r1->firstLeft = r2->firstLeft;
        r1->isHole = r2->isHole;
    }
    // An empty firstPoint marks a polygon without a ring, which the later passes skip. Its
    // firstLeft leads to r1, so links that still name r2 reach the survivor.
    r2->firstPoint = nullptr;
    r2->bottomPoint = nullptr;
    r2->firstLeft = r1;

    // Both indexes are saved and cleared before the search, so that e2 cannot match its own
    // obsolete value.
    const int32_t kept = e1->outputIndex;
    const int32_t obsolete = e2->outputIndex;
    e1->outputIndex = kNoOutput;
    e2->outputIndex = kNoOutput;
    for (ClipEdge* e = m_activeEdges; e != nullptr; e = e->nextInActive)
    {
        if (e->outputIndex == obsolete)
        {
            // The edge still drawing the other end of r2 now draws r1, on the side that e1 has
            // given up.
            e->outputIndex = kept;
            e->side = e1->side;
            break;
        }
    }
    r2->index = r1->index;
}

// Larger y wins, then smaller x: of (3,10) and (1,10) the second is lower. At equal positions a
// ring of a single point loses, and otherwise the slopes decide. Lowest points are cached, so code
// that changes a ring has to clear them. Both rings must be non-empty.
OutputPolygon* PolygonClipper::LowermostPolygon(OutputPolygon* r1, OutputPolygon* r2)
{
    if (r1->bottomPoint == nullptr)
        r1->bottomPoint = BottomPoint(r1->firstPoint);
    if (r2->bottomPoint == nullptr)
        r2->bottomPoint = BottomPoint(r2->firstPoint);
    const OutputPoint* b1 = r1->bottomPoint;
    const OutputPoint* b2 = r2->bottomPoint;
    if (b1->point.y != b2->point.y)
        return b1->point.y > b2->point.y ? r1 : r2;
    if (b1->point.x != b2->point.x)
        return b1->point.x < b2->point.x ? r1 : r2;
    if (b1->next == b1)
        return r2;
    if (b2->next == b2)
        return r1;
    return FirstIsBottom(b1, b2) ? r1 : r2;
}

// Joins are only noted during the sweep. offset is a further point on the shared edge; when it has
// the same y as the first point, JoinPoints treats the join as horizontal or as a mere touch.
void PolygonClipper::AddJoin(OutputPoint* first, OutputPoint* second, const IntPoint& offset)
{
    m_joins.push_back({first, second, offset});
}

// With no second point yet, the entry stays out of m_joins, where both points are looked up.
void PolygonClipper::AddGhostJoin(OutputPoint* point, const IntPoint& offset)
{
    m_ghostJoins.push_back({point, nullptr, offset});
}

void PolygonClipper::FixOrientation(OutputPolygon& polygon)
{
    // Without inversion outer rings end up with positive area and holes with negative. An outer
    // ring of area -4 compares false with false, so it is reversed and becomes 4.
    if ((polygon.isHole != m_invertOrientation) == (SignedArea(polygon.firstPoint) > 0))
        ReverseRing(polygon.firstPoint);
}

void PolygonClipper::FixOrientations()
{
    for (OutputPolygon& polygon : m_output)
        if (polygon.firstPoint != nullptr && !polygon.isOpen)
            FixOrientation(polygon);
}

// Split-off points still carry the index of the old ring; without this, Owner would send later
// joins to the wrong polygon.
void PolygonClipper::SetRingIndex(OutputPolygon& polygon)
{
    OutputPoint* p = polygon.firstPoint;
    do
    {
        p->index = polygon.index;
        p = p->previous;
    } while (p != polygon.firstPoint);
}

void PolygonClipper::JoinCommonEdges()
{
    // Indexes, not references: splitting a ring appends polygons.
    for (size_t i = 0; i < m_joins.size() && !m_failed; ++i)
    {
        EdgeJoin& join = m_joins[i];
        // Looked up afresh for each join, because earlier joins may have merged or cut the rings
        // these points were on.
        OutputPolygon* r1 = Owner(join.first);
        OutputPolygon* r2 = Owner(join.second);
        if (r1 == nullptr || r2 == nullptr || r1->firstPoint == nullptr || r2->firstPoint == nullptr)
            continue;
        if (r1->isOpen || r2->isOpen)
            continue;
        // Chosen before JoinPoints relinks the rings; afterwards there would no longer be two
        // separate rings to compare.
        OutputPolygon* source;
        if (r1 == r2)
            source = r1;
        else if (LeftOf(r1, r2))
            source = r2;
        else if (LeftOf(r2, r1))
            source = r1;
        else
            source = LowermostPolygon(r1, r2);
        if (!JoinPoints(join, r1, r2))
            continue;

        if (r1 == r2)
        {
            // One ring was cut in two.
            r1->firstPoint = join.first;
            r1->bottomPoint = nullptr;
            r2 = NewPolygon();
            r2->firstPoint = join.second;
            SetRingIndex(*r2);
            if (RingInsideRing(r2->firstPoint, r1->firstPoint))
            {
                // The inner half takes the opposite hole state and must therefore run the other
                // way; the outer half keeps both.
                r2->isHole = !r1->isHole;
                r2->firstLeft = r1;
                FixOrientation(*r2);
            }
            else if (RingInsideRing(r1->firstPoint, r2->firstPoint))
            {
                // Here the old ring is the inner half: the new one inherits its role and its place
                // in the nesting first, and only then is r1 flipped and put below it.
                r2->isHole = r1->isHole;
                r1->isHole = !r2->isHole;
                r2->firstLeft = r1->firstLeft;
                r1->firstLeft = r2;
                FixOrientation(*r1);
            }
            else
            {
                // Halves that lie side by side keep the state and the parent of the ring they came
                // from.
                r2->isHole = r1->isHole;
                r2->firstLeft = r1->firstLeft;
            }
        }
        else
        {
            // Two rings became one.
            r2->firstPoint = nullptr;
            r2->bottomPoint = nullptr;
            // Sends Owner from the points of r2 on to r1.
            r2->index = r1->index;
            r1->isHole = source->isHole;
            if (source == r2)
                r1->firstLeft = r2->firstLeft;
            r2->firstLeft = r1;
        }
    }
}

// Handles three cases in turn: rings touching at one point, a shared horizontal run and a shared
// sloped edge. False means that nothing was relinked. On true, join.first and join.second are
// usable as starts of two halves if the points were on one ring.
bool PolygonClipper::JoinPoints(EdgeJoin& join, OutputPolygon* r1, OutputPolygon* r2)
{
    OutputPoint* o1 = join.first;
    OutputPoint* o2 = join.second;
    const IntPoint& f = join.offset;
    const bool horizontal = o1->point.y == f.y;

    if (horizontal && f == o1->point && f == o2->point)
    {
        // Rings touching at one point.
        if (r1 != r2)
            return false;
        // Coincident points are skipped to learn whether the ring goes down or up from here. The
        // two passes must leave in opposite senses, or a cut would not separate them.
        const OutputPoint* b1 = o1->next;
        while (b1 != o1 && b1->point == f)
            b1 = b1->next;
        const bool reverse1 = b1->point.y > f.y;
        const OutputPoint* b2 = o2->next;
        while (b2 != o2 && b2->point == f)
            b2 = b2->next;
        const bool reverse2 = b2->point.y > f.y;
        if (reverse1 == reverse2)
            return false;
        OutputPoint* d1 = DuplicatePoint(o1, !reverse1);
        OutputPoint* d2 = DuplicatePoint(o2, reverse1);
        LinkJoined(o1, d1, o2, d2, reverse1);
        join.second = d1;
        return true;
    }

    if (horizontal)
    {
        // Widens each point to its whole flat run, o at the start and b at the end in next order.
        // Meeting the other join point also stops the walk.
        OutputPoint* b1 = o1;
        while (o1->previous->point.y == o1->point.y && o1->previous != b1 && o1->previous != o2)
            o1 = o1->previous;
        while (b1->next->point.y == b1->point.y && b1->next != o1 && b1->next != o2)
            b1 = b1->next;
        if (b1->next == o1 || b1->next == o2)
            return false; // a flat ring
        OutputPoint* b2 = o2;
        while (o2->previous->point.y == o2->point.y && o2->previous != b2 && o2->previous != b1)
            o2 = o2->previous;
        while (b2->next->point.y == b2->point.y && b2->next != o2 && b2->next != o1)
            b2 = b2->next;
        if (b2->next == o2 || b2->next == o1)
            return false;
        int64_t left = 0;
        int64_t right = 0;
        if (!Overlap(o1->point.x, b1->point.x, o2->point.x, b2->point.x, left, right))
            return false;
        auto within = [&](int64_t x) { return x >= left && x <= right; };
        IntPoint p;
        bool discardLeft;
        // Takes an end of one run that lies in the shared range as the joining point; discardLeft
        // is true when that end's own run extends towards smaller x. For runs 0 to 6 and 9 to 4
        // the range is 4..6, so b1 at 6 is chosen and discardLeft is true.
        if (within(o1->point.x))
        {
            p = o1->point;
            discardLeft = o1->point.x > b1->point.x;
        }
        else if (within(o2->point.x))
        {
            p = o2->point;
            discardLeft = o2->point.x > b2->point.x;
        }
        else if (within(b1->point.x))
        {
            p = b1->point;
            discardLeft = b1->point.x > o1->point.x;
        }
        else
        {
            p = b2->point;
            discardLeft = b2->point.x > o2->point.x;
        }
        // The walks may have moved o1 and o2; the caller must start its rings from the points that
        // are actually relinked.
        join.first = o1;
        join.second = o2;
        return JoinHorizontals(o1, b1, o2, b2, p, discardLeft);
    }

    // A sloped join: find each ring's point along the shared edge.
    auto along = [&](OutputPoint* o, bool& reverse) -> OutputPoint*
    {
        // Tries the next direction first, then previous. The neighbour must not lie lower and must
        // be in line with o and the offset; reverse reports which direction was used, and null
        // means that neither fits.
        OutputPoint* b = o->next;
        while (b->point == o->point && b != o)
            b = b->next;
        reverse = b->point.y > o->point.y || !SameSlope(o->point, b->point, f, m_fullRange);
        if (!reverse)
            return b;
        b = o->previous;
        while (b->point == o->point && b != o)
            b = b->previous;
        if (b->point.y > o->point.y || !SameSlope(o->point, b->point, f, m_fullRange))
            return nullptr;
        return b;
    };
    bool reverse1 = false;
    bool reverse2 = false;
    OutputPoint* b1 = along(o1, reverse1);
    if (b1 == nullptr)
        return false;
    OutputPoint* b2 = along(o2, reverse2);
    if (b2 == nullptr)
        return false;
    // Refuses rings with no distinct neighbour, a neighbour common to both, and one ring passing
    // both points in the same direction, which cannot be cut apart here.
    if (b1 == o1 || b2 == o2 || b1 == b2 || (r1 == r2 && reverse1 == reverse2))
        return false;
    // The copies go on opposite sides of their originals, o1's towards its shared edge, so that
    // the crossed links keep both directions consistent.
    OutputPoint* d1 = DuplicatePoint(o1, !reverse1);
    OutputPoint* d2 = DuplicatePoint(o2, reverse1);
    LinkJoined(o1, d1, o2, d2, reverse1);
    join.second = d1;
    return true;
}

bool PolygonClipper::JoinHorizontals(OutputPoint* o1, OutputPoint* b1, OutputPoint* o2, OutputPoint* b2,
                                     const IntPoint& point, bool discardLeft)
{
    // Rings on either side of a shared edge run along it in opposite directions; equal directions
    // cannot be joined.
    const bool leftToRight1 = !(o1->point.x > b1->point.x);
    const bool leftToRight2 = !(o2->point.x > b2->point.x);
    if (leftToRight1 == leftToRight2)
        return false;
    // Moves o along the run towards point and cuts the ring there; the walk
    // stops on coming round to its start, which a ring of one repeated point
    // would otherwise circle for ever.
    auto cut = [&](OutputPoint*& o, OutputPoint*& b, bool leftToRight)
    {
        const OutputPoint* start = o;
        for (;;)
        {
            const IntPoint& next = o->next->point;
            const bool onward =
                leftToRight ? (next.x <= point.x && next.x >= o->point.x) : (next.x >= point.x && next.x <= o->point.x);
            if (!onward || next.y != point.y || o->next == start)
                break;
            o = o->next;
        }
        const bool after = leftToRight ? !discardLeft : discardLeft;
        // When the copy goes before o, o must first be the vertex at or beyond the point, so that
        // the cut falls in the right segment.
        if ((leftToRight ? discardLeft : !discardLeft) && o->point.x != point.x)
            o = o->next;
        b = DuplicatePoint(o, after);
        // No vertex lies exactly at the point, so the copy is moved there and copied once more. A
        // run 0 to 10 cut at 4 becomes 0, 4, 4, 10, and the ring opens between the two 4s.
        if (!(b->point == point))
        {
            o = b;
            o->point = point;
            b = DuplicatePoint(o, after);
        }
    };
    cut(o1, b1, leftToRight1);
    cut(o2, b2, leftToRight2);
    // This comparison is true exactly when cut placed b1 before o1, as LinkJoined requires.
    LinkJoined(o1, b1, o2, b2, leftToRight1 == discardLeft);
    return true;
}

// Removes repeated points, spikes and, unless they are to be kept, collinear points from a
// non-empty ring. lastGood is the first point kept since the last removal; reaching it again
// proves a whole lap without change.
void PolygonClipper::FixPolygon(OutputPolygon& polygon)
{
    polygon.bottomPoint = nullptr;
    OutputPoint* p = polygon.firstPoint;
    OutputPoint* lastGood = nullptr;
    for (;;)
    {
        // One or two points enclose nothing, so the ring is dropped.
        if (p->previous == p || p->previous == p->next)
        {
            // Points stay in the run's pool until it is released.
            polygon.firstPoint = nullptr;
            return;
        }
        if (p->point == p->next->point || p->point == p->previous->point ||
            (SameSlope(p->previous->point, p->point, p->next->point, m_fullRange) &&
             (!m_keepCollinear || !PointBetween(p->previous->point, p->point, p->next->point))))
        {
            lastGood = nullptr;
            p->previous->next = p->next;
            p->next->previous = p->previous;
            // Steps back, since the point before has a new neighbour and may now be removable too.
            p = p->previous;
        }
        else if (p == lastGood)
            break;
        else
        {
            if (lastGood == nullptr)
                lastGood = p;
            p = p->next;
        }
    }
    // The old first point may have been unlinked, while p is certainly still in the ring.
    polygon.firstPoint = p;
}

void PolygonClipper::SplitTouchingRings()
{
    // The size is read on each pass, so rings split off here are scanned in their turn.
    for (size_t i = 0; i < m_output.size(); ++i)
    {
        OutputPolygon* polygon = &m_output[i];
        if (polygon->firstPoint == nullptr || polygon->isOpen)
            continue;
        OutputPoint* p = polygon->firstPoint;
        do
        {
            for (OutputPoint* q = p->next; q != polygon->firstPoint; q = q->next)
            {
                // Neighbours at one position are plain repeats, not a place where the ring touches
                // itself.
                if (!(q->point == p->point) || q->next == p || q->previous == p)
                    continue;
                // Exchanging the two previous links cuts the ring at the shared position. With P
                // and Q coinciding, A P B C Q D becomes P B C and Q D A.
                OutputPoint* p3 = p->previous;
                OutputPoint* q3 = q->previous;
                p->previous = q3;
                q3->next = p;
                q->previous = p3;
                p3->next = q;
                // The old first point may have gone with the other half. Starting at p keeps it in
                // this ring and lets both loops find their end.
                polygon->firstPoint = p;
                OutputPolygon* split = NewPolygon();
                // Fetched again because NewPolygon has just appended to m_output.
                polygon = &m_output[i];
                split->firstPoint = q;
                SetRingIndex(*split);
                if (RingInsideRing(split->firstPoint, polygon->firstPoint))
                {
                    split->isHole = !polygon->isHole;
                    split->firstLeft = polygon;
                }
                else if (RingInsideRing(polygon->firstPoint, split->firstPoint))
                {
                    split->isHole = polygon->isHole;
                    polygon->isHole = !split->isHole;
                    split->firstLeft = polygon->firstLeft;
                    polygon->firstLeft = split;
                }
                else
                {
                    split->isHole = polygon->isHole;
                    split->firstLeft = polygon->firstLeft;
                }
                q = p; // restart the scan of p
            }
            p = p->next;
        } while (p != polygon->firstPoint);
    }
}

void PolygonClipper::BuildResult(IntPolygons& result) const
{
    // Paths are appended; whatever result already holds is kept.
    result.reserve(result.size() + m_output.size());
    for (const OutputPolygon& polygon : m_output)
    {
        if (polygon.firstPoint == nullptr)
            continue;
        // Starts at the last point and follows previous links, so a ring A, B, C in next order is
        // written as C, B, A.
        const OutputPoint* p = polygon.firstPoint->previous;
        // A closed ring needs 3 points: splitting at touching points can
        // leave a 2-point sliver, which is no polygon.
        const size_t count = RingSize(p);
        if (count < (polygon.isOpen ? 2u : 3u))
            continue;
        IntPolygon& path = result.emplace_back();
        path.reserve(count);
        for (size_t k = 0; k < count; ++k)
        {
            path.push_back(p->point);
            p = p->previous;
        }
    }
}

void PolygonClipper::ReleaseOutput()
{
    // Polygons hold pointers into the point pool, so the two are emptied together.
    m_output.clear();
    m_points.clear();
}
} // namespace orvex
