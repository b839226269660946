/*
 * Links a path's points into a ring of nodes and walks it, testing each vertex it reaches against
 * its two neighbours. A vertex that stays is marked; a removal steps back to the node before and
 * clears its mark, because that node now has a new neighbour. The walk stops at a marked node or
 * when fewer than three are left, and the output is written from there, so it may start at a
 * different vertex than the input did.
 */
#include "Runtime/Physics2D/Solver/Clipper/PolygonPruning.h"

#include <cmath>
#include <vector>

namespace orvex
{
namespace
{
struct PruneNode
{
    IntPoint point;
    PruneNode* next = nullptr;
    PruneNode* previous = nullptr;
    bool visited = false;
};

// Coordinates are converted before they are subtracted, so that paths of
// any 64-bit values never overflow.
double Difference(int64_t a, int64_t b)
{
    return static_cast<double>(a) - static_cast<double>(b);
}

bool Close(const IntPoint& a, const IntPoint& b, double limit)
{
    const double dx = Difference(a.x, b.x);
    const double dy = Difference(a.y, b.y);
    return dx * dx + dy * dy <= limit;
}

// Builds the line through a and b as A*x + B*y = C. The points must differ, or the division
// becomes 0/0.
double SquaredDistanceFromLine(const IntPoint& p, const IntPoint& a, const IntPoint& b)
{
    const double A = Difference(a.y, b.y);
    const double B = Difference(b.x, a.x);
    const double C = A * static_cast<double>(a.x) + B * static_cast<double>(a.y);
    const double d = A * static_cast<double>(p.x) + B * static_cast<double>(p.y) - C;
    return d * d / (A * A + B * B);
}

// Unlinks a node and returns the one before it, which loses its mark.
PruneNode* Remove(PruneNode* node)
{
    PruneNode* before = node->previous;
    before->next = node->next;
    node->next->previous = before;
    before->visited = false;
    return before;
}

void PrunePath(const IntPolygon& input, IntPolygon& output, double distance)
{
    size_t count = input.size();
    if (count == 0)
    {
        output.clear();
        return;
    }
    // The vector keeps its size once linked, so the node pointers stay valid. Holding copies of
    // the points lets output be the same path as input.
    std::vector<PruneNode> nodes(count);
    for (size_t i = 0; i < count; ++i)
    {
        nodes[i].point = input[i];
        nodes[i].next = &nodes[(i + 1) % count];
        nodes[(i + 1) % count].previous = &nodes[i];
    }
    const double limit = distance * distance;
    PruneNode* p = &nodes[0];
    // The body needs three nodes or more, so taking two from count below cannot wrap.
    while (!p->visited && p->next != p->previous)
    {
        if (Close(p->point, p->previous->point, limit))
        {
            p = Remove(p);
            --count;
        }
        else if (Close(p->previous->point, p->next->point, limit))
        {
            // p is the tip of a spike. With distance 1, (0,0), (10,0), (0,1) loses its last two
            // points, and the path ends up empty.
            Remove(p->next);
            p = Remove(p);
            count -= 2;
        }
        else if (NearCollinear(p->previous->point, p->point, p->next->point, limit))
        {
            // At distance 0 this strict test matches nothing, while Close still drops exact
            // duplicates.
            p = Remove(p);
            --count;
        }
        else
        {
            p->visited = true;
            p = p->next;
        }
    }
    if (count < 3)
        count = 0;
    output.resize(count);
    for (size_t i = 0; i < count; ++i)
    {
        output[i] = p->point;
        p = p->next;
    }
}
} // namespace

bool NearCollinear(const IntPoint& p1, const IntPoint& p2, const IntPoint& p3, double limit)
{
    if (std::fabs(Difference(p1.x, p2.x)) > std::fabs(Difference(p1.y, p2.y)))
    {
        // The comparisons agree when p1 is in the middle: for x values 5, 0 and 9, both 5 > 0 and
        // 5 < 9 hold.
        if ((p1.x > p2.x) == (p1.x < p3.x))
            return SquaredDistanceFromLine(p1, p2, p3) < limit;
        if ((p2.x > p1.x) == (p2.x < p3.x))
            return SquaredDistanceFromLine(p2, p1, p3) < limit;
        return SquaredDistanceFromLine(p3, p1, p2) < limit;
    }
    if ((p1.y > p2.y) == (p1.y < p3.y))
        return SquaredDistanceFromLine(p1, p2, p3) < limit;
    if ((p2.y > p1.y) == (p2.y < p3.y))
        return SquaredDistanceFromLine(p2, p1, p3) < limit;
    return SquaredDistanceFromLine(p3, p1, p2) < limit;
}

void PrunePolygons(const IntPolygons& input, IntPolygons& output, double distance)
{
    output.resize(input.size());
    for (size_t i = 0; i < input.size(); ++i)
        PrunePath(input[i], output[i], distance);
}

void PrunePolygons(IntPolygons& polygons, double distance)
{
    PrunePolygons(polygons, polygons, distance);
}
} // namespace orvex
