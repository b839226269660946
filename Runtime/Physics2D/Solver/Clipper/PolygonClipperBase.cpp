/*
 * Converts integer paths into the edge rings, bounds and local minima that a scanline sweep
 * consumes, and supplies the exact slope and range tests used along the way. AddPolygon allocates
 * one edge array per path, cleans the ring, gives each edge its ends, then walks from minimum to
 * minimum while BuildBound links the edges that rise on either side. Reset must run after the last
 * path is added, since it sorts the minima and rewinds their bounds. Minima point into the edge
 * arrays, so Clear drops both together.
 */
#include "Runtime/Physics2D/Solver/Clipper/PolygonClipperBase.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orvex
{
namespace
{
constexpr int64_t kInt64Max = std::numeric_limits<int64_t>::max();
constexpr int64_t kInt64Min = std::numeric_limits<int64_t>::min();

int64_t SaturatingAdd(int64_t a, int64_t b)
{
    int64_t sum = 0;
    // Two values overflow only when they share a sign, so the sign of b alone picks the limit.
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? kInt64Max : kInt64Min;
    return sum;
}

// The low 64 bits of a product, without signed overflow.
uint64_t LowProduct(int64_t a, int64_t b)
{
    return static_cast<uint64_t>(a) * static_cast<uint64_t>(b);
}

// Within kLowRange a difference is below 2^31 and a product below 2^62, so comparing the low 64
// bits is exact. Wider coordinates need the 128-bit products, because two different products could
// agree in their low halves.
bool ProductsEqual(int64_t a, int64_t b, int64_t c, int64_t d, bool fullRange)
{
    if (fullRange)
        return static_cast<__int128>(a) * b == static_cast<__int128>(c) * d;
    return LowProduct(a, b) == LowProduct(c, d);
}

// Reads the next edge's current, so the ring must be fully linked and cleaned first. From (0,10)
// to (5,0) the bottom is (0,10), the delta (5,-10) and the inverse slope -0.5. On equal y the
// edge's own vertex becomes the bottom, a choice ReverseHorizontal may later undo.
void SetEnds(ClipEdge& edge, PolygonRole role)
{
    const IntPoint& here = edge.current;
    const IntPoint& there = edge.next->current;
    if (here.y >= there.y)
    {
        edge.bottom = here;
        edge.top = there;
    }
    else
    {
        edge.bottom = there;
        edge.top = here;
    }
    edge.delta = {edge.top.x - edge.bottom.x, edge.top.y - edge.bottom.y};
    edge.inverseSlope =
        edge.delta.y == 0 ? kHorizontalSlope : static_cast<double>(edge.delta.x) / static_cast<double>(edge.delta.y);
    edge.role = role;
}

void ReverseHorizontal(ClipEdge& edge)
{
    std::swap(edge.bottom.x, edge.top.x);
}

// Unlinks edge from its ring and returns the edge after it; a removed edge
// keeps no previous link.
ClipEdge* Unlink(ClipEdge* edge)
{
    edge->previous->next = edge->next;
    edge->next->previous = edge->previous;
    ClipEdge* after = edge->next;
    edge->previous = nullptr;
    return after;
}

// Bounds are walked in either ring direction; Ahead and Behind let BuildBound use one body for
// both.
ClipEdge* Ahead(ClipEdge* edge, bool forwards)
{
    return forwards ? edge->next : edge->previous;
}

ClipEdge* Behind(ClipEdge* edge, bool forwards)
{
    return forwards ? edge->previous : edge->next;
}

// The next edge at which the ring turns from going down to going up; a
// horizontal minimum is left-aligned. The caller bounds the walk by steps.
ClipEdge* NextLocalMinimum(ClipEdge* edge, size_t& steps)
{
    for (;;)
    {
        // Stops where an edge starts at its bottom and the previous edge shares that bottom. With
        // (0,0), (5,10), (10,0) the second edge qualifies, as both bottoms are (5,10).
        while ((!(edge->bottom == edge->previous->bottom) || edge->current == edge->top) && steps > 0)
        {
            edge = edge->next;
            --steps;
        }
        if (steps == 0)
            return nullptr;
        if (!edge->IsHorizontal() && !edge->previous->IsHorizontal())
            return edge;
        // A flat run touches this vertex: go back to its first edge, then forward past its last,
        // to see what the ring does on both sides.
        while (edge->previous->IsHorizontal() && steps > 0)
        {
            edge = edge->previous;
            --steps;
        }
        ClipEdge* first = edge;
        while (edge->IsHorizontal() && steps > 0)
        {
            edge = edge->next;
            --steps;
        }
        if (steps == 0)
            return nullptr;
        // The edge after the run starts at its top and so keeps going down; the run was only a
        // step on the way, not a minimum.
        if (edge->top.y == edge->previous->bottom.y)
            continue;
        return first->previous->bottom.x < edge->bottom.x ? first : edge;
    }
}
} // namespace

int64_t RoundHalfAway(double value)
{
    // Casting NaN to an integer is undefined, so it is answered before the arithmetic.
    if (std::isnan(value))
        return 0;
    double shifted = value < 0 ? value - 0.5 : value + 0.5;
    // 2^63 is exactly representable; anything at or past it saturates.
    if (shifted >= 9223372036854775808.0)
        return kInt64Max;
    if (shifted <= -9223372036854775808.0)
        return kInt64Min;
    // The cast truncates towards zero, which completes the rounding: 2.5 becomes 3.0 and then 3,
    // -2.5 becomes -3.0 and then -3.
    return static_cast<int64_t>(shifted);
}

int64_t XAtY(const ClipEdge& edge, int64_t y)
{
    if (y == edge.top.y)
        return edge.top.x;
    // dy is zero or negative inside the edge because y shrinks upwards. With bottom (0,10), top
    // (5,0) and y = 4, dy is -6 and the offset -6 * -0.5 = 3.
    double dy = static_cast<double>(y - edge.bottom.y);
    const int64_t x = SaturatingAdd(edge.bottom.x, RoundHalfAway(edge.inverseSlope * dy));
    // Far from the origin the double product loses low bits; the true x of
    // a y inside the edge never leaves the edge's own x range.
    return std::clamp(x, std::min(edge.bottom.x, edge.top.x), std::max(edge.bottom.x, edge.top.x));
}

// Cross-multiplied rather than divided, so horizontal edges need no special case and no rounding
// enters.
bool SameSlope(const ClipEdge& a, const ClipEdge& b, bool fullRange)
{
    return ProductsEqual(a.delta.x, b.delta.y, a.delta.y, b.delta.x, fullRange);
}

// Direction is ignored: (0,0), (4,4), (2,2) passes with -8 on both sides although the path doubles
// back. Callers that must tell a spike from a straight run add PointBetween.
bool SameSlope(const IntPoint& p1, const IntPoint& p2, const IntPoint& p3, bool fullRange)
{
    return ProductsEqual(p1.x - p2.x, p2.y - p3.y, p1.y - p2.y, p2.x - p3.x, fullRange);
}

bool PointBetween(const IntPoint& p1, const IntPoint& p2, const IntPoint& p3)
{
    if (p1 == p3 || p1 == p2 || p3 == p2)
        return false;
    // On a sloped line x alone orders the points; y is needed only when the line is vertical. For
    // x values 0, 6, 4 the comparisons give true and false, so 6 is not between.
    if (p1.x != p3.x)
        return (p2.x > p1.x) == (p2.x < p3.x);
    return (p2.y > p1.y) == (p2.y < p3.y);
}

bool HorizontalOverlap(int64_t a1, int64_t a2, int64_t b1, int64_t b2)
{
    if (a1 > a2)
        std::swap(a1, a2);
    if (b1 > b2)
        std::swap(b1, b2);
    // Strict comparisons: 0..5 and 5..9 share just an end and do not overlap.
    return a1 < b2 && b1 < a2;
}

PolygonClipperBase::~PolygonClipperBase()
{
    // Inside a destructor the virtual call resolves to this class's Clear, so no derived override
    // runs here.
    Clear();
}

// Only ever raises the flag. One wide coordinate switches every later slope test of the clipper to
// 128 bits, until Clear or the rollback of a refused path lowers it.
void PolygonClipperBase::RangeTest(const IntPoint& point)
{
    if (point.x > kLowRange || point.x < -kLowRange || point.y > kLowRange || point.y < -kLowRange)
        m_fullRange = true;
}

bool PolygonClipperBase::AddPolygons(const IntPolygons& polygons, PolygonRole role, bool closed)
{
    bool any = false;
    // The call stands left of the || so that an earlier success cannot short-circuit it and skip
    // the remaining paths.
    for (const IntPolygon& polygon : polygons)
        any = AddPolygon(polygon, role, closed) || any;
    return any;
}

bool PolygonClipperBase::AddPolygon(const IntPolygon& polygon, PolygonRole role, bool closed)
{
    if (polygon.empty())
        return false;
    for (const IntPoint& p : polygon)
    {
        if (p.x >= kCoordinateLimit || p.x <= -kCoordinateLimit || p.y >= kCoordinateLimit || p.y <= -kCoordinateLimit)
            return false;
    }
    size_t last = polygon.size() - 1;
    // The ring closes itself, so trailing copies of the first point would only add edges of no
    // length.
    if (closed)
        while (last > 0 && polygon[last] == polygon[0])
            --last;
    while (last > 0 && polygon[last] == polygon[last - 1])
        --last;
    // A closed path needs three points and an open one two; last is an index, hence the smaller
    // numbers.
    if ((closed && last < 2) || (!closed && last < 1))
        return false;

    const size_t count = last + 1;
    ClipEdge* edges = new ClipEdge[count];
    const bool fullRangeBefore = m_fullRange;
    for (size_t i = 0; i < count; ++i)
    {
        RangeTest(polygon[i]);
        edges[i].current = polygon[i];
        // Open paths are linked into a ring as well; the edge from the last point back to the
        // first becomes the closing edge marked further down.
        edges[i].next = &edges[(i + 1) % count];
        edges[i].previous = &edges[(i + count - 1) % count];
    }
    // Once the array exists, each refusal goes through here so that neither memory nor a raised
    // range flag outlives the rejected path.
    auto refuse = [&]()
    {
        delete[] edges;
        m_fullRange = fullRangeBefore;
        return false;
    };

    // Drop repeated points and, on closed paths, collinear ones and spikes.
    ClipEdge* first = &edges[0];
    ClipEdge* e = first;
    ClipEdge* stop = first;
    // stop marks where a full lap without removals ends; each removal moves it, since new
    // neighbours must be examined again. The step budget bounds the loop regardless.
    for (size_t steps = 4 * count + 4; steps > 0; --steps)
    {
        // An open path keeps its closing edge even if it ends where it began.
        if (e->current == e->next->current && (closed || e->next != first))
        {
            if (e == e->next)
                break;
            // first must stay on a linked edge, because the later passes start from it.
            if (e == first)
                first = e->next;
            e = Unlink(e);
            stop = e;
            continue;
        }
        if (e->previous == e->next)
            break;
        // With m_keepCollinear set, a point strictly between its neighbours survives, while a
        // spike is still removed.
        if (closed && SameSlope(e->previous->current, e->current, e->next->current, m_fullRange) &&
            (!m_keepCollinear || !PointBetween(e->previous->current, e->current, e->next->current)))
        {
            if (e == first)
                first = e->next;
            // Taken before Unlink, which clears the previous link. The walk steps back because the
            // vertex before may now be collinear itself.
            ClipEdge* before = e->previous;
            Unlink(e);
            e = before;
            stop = e;
            continue;
        }
        e = e->next;
        if (e == stop || (!closed && e->next == first))
            break;
    }
    if ((!closed && e == e->next) || (closed && e->previous == e->next))
        return refuse();

    // Marked only after the clean-up, which may have changed which edge comes last.
    if (!closed)
        first->previous->outputIndex = kSkipEdge;

    e = first;
    bool flat = true;
    do
    {
        SetEnds(*e, role);
        e = e->next;
        if (flat && e->current.y != first->current.y)
            flat = false;
    } while (e != first);

    if (flat)
    {
        if (closed)
            return refuse();
        // A flat open path has no rise and so no minimum of its own; it is entered as a single
        // right bound. Turning the closing edge so that its top has the smaller x makes the loop
        // lay the edges left to right: a single edge from x = 10 to 0 is stored as 0 to 10.
        ClipEdge* skip = first->previous;
        if (skip->bottom.x < skip->top.x)
            ReverseHorizontal(*skip);
        LocalMinimum minimum{e->bottom.y, nullptr, e};
        e->side = BoundSide::Right;
        // A winding delta of 0 marks an open path; the output code relies on it.
        e->windingDelta = 0;
        for (;;)
        {
            if (e->bottom.x != e->previous->top.x)
                ReverseHorizontal(*e);
            if (e->next->IsSkip())
                break;
            e->nextInBound = e->next;
            e = e->next;
        }
        m_minima.push_back(minimum);
        m_edgeArrays.push_back(edges);
        m_edgeCount += count;
        return true;
    }

    const size_t minimaBefore = m_minima.size();
    // A closing edge of no length looks like a bottom shared by both sides, so the walk starts one
    // edge further on.
    if (e->previous->bottom == e->previous->top)
        e = e->next;
    ClipEdge* firstMinimum = nullptr;
    // Every vertex is a minimum at most once, so the walks are bounded.
    size_t steps = 8 * count + 8;
    for (;;)
    {
        e = NextLocalMinimum(e, steps);
        if (e == nullptr)
        {
            // Minima already added for this path, including those from BuildBound, point into the
            // array about to be freed and must go first.
            m_minima.resize(minimaBefore);
            return refuse();
        }
        if (e == firstMinimum)
            break;
        if (firstMinimum == nullptr)
            firstMinimum = e;
        LocalMinimum minimum;
        minimum.y = e->bottom.y;
        bool leftForwards;
        // With y growing downwards the larger inverse slope lies to the left. For (0,0), (5,10),
        // (10,0) the previous edge has 0.5 and this one -0.5, so the previous edge is the left
        // bound and is followed backwards. A horizontal, at -1e40, falls to the right.
        if (e->inverseSlope < e->previous->inverseSlope)
        {
            minimum.leftBound = e->previous;
            minimum.rightBound = e;
            leftForwards = false;
        }
        else
        {
            minimum.leftBound = e;
            minimum.rightBound = e->previous;
            leftForwards = true;
        }
        minimum.leftBound->side = BoundSide::Left;
        minimum.rightBound->side = BoundSide::Right;
        if (!closed)
            minimum.leftBound->windingDelta = 0;
        else
            minimum.leftBound->windingDelta = minimum.leftBound->next == minimum.rightBound ? -1 : 1;
        minimum.rightBound->windingDelta = -minimum.leftBound->windingDelta;

        e = BuildBound(minimum.leftBound, leftForwards);
        if (e->IsSkip())
            e = BuildBound(e, leftForwards);
        ClipEdge* e2 = BuildBound(minimum.rightBound, !leftForwards);
        if (e2->IsSkip())
            e2 = BuildBound(e2, !leftForwards);
        // The closing edge is not part of an open path, so the minimum keeps one bound only. This
        // waits until both bounds are built, as BuildBound needs the starting edge.
        if (minimum.leftBound->IsSkip())
            minimum.leftBound = nullptr;
        else if (minimum.rightBound->IsSkip())
            minimum.rightBound = nullptr;
        m_minima.push_back(minimum);
        // The outer walk follows next links, so it resumes from whichever bound was built
        // forwards.
        if (!leftForwards)
            e = e2;
    }
    m_edgeArrays.push_back(edges);
    m_edgeCount += count;
    return true;
}

ClipEdge* PolygonClipperBase::BuildBound(ClipEdge* edge, bool forwards)
{
    ClipEdge* start = edge;
    // A bound that would begin with the closing edge: look past it for edges that still rise,
    // ignoring horizontals at the end. If there are some, they get a minimum of their own with
    // just a right bound.
    if (edge->IsSkip())
    {
        while (edge->top.y == Ahead(edge, forwards)->bottom.y && Ahead(edge, forwards) != start)
            edge = Ahead(edge, forwards);
        while (edge != start && edge->IsHorizontal())
            edge = Behind(edge, forwards);
        if (edge == start)
            return Ahead(edge, forwards);
        ClipEdge* beyond = Ahead(start, forwards);
        LocalMinimum minimum{beyond->bottom.y, nullptr, beyond};
        beyond->windingDelta = 0;
        ClipEdge* result = BuildBound(beyond, forwards);
        m_minima.push_back(minimum);
        return result;
    }

    // The bound must leave from the vertex it shares with the edge behind. If that edge's bottom
    // is at x = 10 and this horizontal runs from 0 to 10, it is turned to start at 10.
    if (edge->IsHorizontal())
    {
        ClipEdge* behind = Behind(edge, forwards);
        if (!behind->IsSkip())
        {
            if (behind->IsHorizontal())
            {
                if (behind->bottom.x != edge->bottom.x && behind->top.x != edge->bottom.x)
                    ReverseHorizontal(*edge);
            }
            else if (behind->bottom.x != edge->bottom.x)
                ReverseHorizontal(*edge);
        }
    }

    // Climb while the next edge starts at the height where this one ends; the closing edge and a
    // full lap also stop the climb.
    ClipEdge* result = edge;
    while (result->top.y == Ahead(result, forwards)->bottom.y && !Ahead(result, forwards)->IsSkip() &&
           Ahead(result, forwards) != start)
        result = Ahead(result, forwards);
    // A flat top could belong to either bound meeting there. Comparing with > in one direction and
    // >= in the other gives it to exactly one of them, even when both tops share an x.
    if (result->IsHorizontal() && !Ahead(result, forwards)->IsSkip())
    {
        ClipEdge* h = result;
        while (Behind(h, forwards)->IsHorizontal() && Behind(h, forwards) != result)
            h = Behind(h, forwards);
        ClipEdge* g = Behind(h, forwards);
        int64_t aheadTop = Ahead(result, forwards)->top.x;
        if (forwards ? g->top.x > aheadTop : g->top.x >= aheadTop)
            result = g;
    }
    // Only edges before result get a successor, so a null nextInBound ends the bound. Horizontals
    // after the first are turned to start where the edge behind ends.
    for (ClipEdge* e = edge;; e = Ahead(e, forwards))
    {
        if (e != result)
            e->nextInBound = Ahead(e, forwards);
        if (e->IsHorizontal() && e != edge && e->bottom.x != Behind(e, forwards)->top.x)
            ReverseHorizontal(*e);
        if (e == result)
            break;
    }
    return Ahead(result, forwards);
}

void PolygonClipperBase::Clear()
{
    for (ClipEdge* edges : m_edgeArrays)
        delete[] edges;
    m_edgeArrays.clear();
    m_edgeCount = 0;
    m_minima.clear();
    m_currentMinimum = 0;
    m_fullRange = false;
}

void PolygonClipperBase::Reset()
{
    m_currentMinimum = 0;
    if (m_minima.empty())
        return;
    // Minima of equal y come out in no particular order, since std::sort is not stable.
    std::sort(m_minima.begin(), m_minima.end(), [](const LocalMinimum& a, const LocalMinimum& b) { return a.y > b.y; });
    for (LocalMinimum& minimum : m_minima)
    {
        // Minima of open paths can lack a bound. For the others current, which held the ring
        // vertex during conversion, is reused as the position on the edge.
        if (ClipEdge* left = minimum.leftBound)
        {
            left->current = left->bottom;
            left->side = BoundSide::Left;
            left->outputIndex = kNoOutput;
        }
        if (ClipEdge* right = minimum.rightBound)
        {
            right->current = right->bottom;
            right->side = BoundSide::Right;
            right->outputIndex = kNoOutput;
        }
    }
}
} // namespace orvex
