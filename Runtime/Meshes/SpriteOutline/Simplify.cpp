// The simplification of an outline towards a number of points, and its
// clipping to the block.
//
// With the simplify flag points are removed one at a time, the cheapest
// first: a notch (a point whose removal only adds area) costs the doubled
// area of the triangle it closes; a corner goes by moving its two neighbours
// out along their normals until they line up with it, and costs the doubled
// areas that move adds. A removal whose new segments would cross the outline
// is refused. Without the flag the points farthest apart are kept, then the
// points farthest off the chords of the longest chains between kept points.

#include <algorithm>
#include <cmath>
#include <limits>
#include <queue>
#include <vector>

#include "Runtime/Core/Math/Quadratic.h"
#include "Runtime/Meshes/SpriteOutline.h"
#include "Runtime/Meshes/SpriteOutline/OutlineGeometry.h"

using namespace sprite_outline;

namespace
{
// The removals of one Simplify call. The points keep their slots while they
// are removed; prev and next link the remaining ones in outline order, so
// that the remaining slots in increasing order are the outline from its
// first remaining point. The removal keys (cost + accumulated error) wait in
// a heap, the smallest and then the lowest slot first; an entry is stale once
// its slot has been priced again or removed.
class OutlineSimplification
{
public:
    explicit OutlineSimplification(dynamic_array<OutlinePoint>& points) : m_Points(points)
    {
        const uint32_t n = points.size();
        m_Prev.resize(n);
        m_Next.resize(n);
        m_Version.assign(n, 0);
        m_Removed.assign(n, 0);
        for (uint32_t i = 0; i < n; ++i)
        {
            m_Prev[i] = (i + n - 1) % n;
            m_Next[i] = (i + 1) % n;
            m_Dirty.push_back(i);
        }
        m_Remaining = n;
    }

    uint32_t Remaining() const { return m_Remaining; }

    // The normals and sides of the dirty points, then their costs (which read
    // the neighbours' normals), then their removal keys.
    void PriceDirty()
    {
        for (uint32_t slot : m_Dirty)
        {
            const Vector2f normal = VertexNormal(At(m_Prev[slot]), At(slot), At(m_Next[slot]));
            m_Points[slot].normalX = normal.x;
            m_Points[slot].normalY = normal.y;
            ComputeSide(slot);
        }
        for (uint32_t slot : m_Dirty)
        {
            if (m_Points[slot].side > 0)
                ComputeNotchCost(slot);
            else
                ComputeCornerCost(slot);
            PushKey(slot);
        }
        m_Dirty.clear();
    }

    // Takes out the cheapest point whose removal crosses no edge (one that
    // would is made not removable), trying at most one more point than
    // remain; false when none went.
    bool RemoveCheapestPoint()
    {
        const uint32_t n = m_Remaining;
        if (n < 5)
            return false;
        for (uint32_t attempt = 0; attempt <= n; ++attempt)
        {
            const int64_t cheapest = PopCheapest();
            if (cheapest < 0)
                return false;
            const uint32_t slot = uint32_t(cheapest);
            if (m_Points[slot].side > 0 ? RemoveNotch(slot) : RemoveCorner(slot))
                return true;
            m_Points[slot].cost = -1.0f;
        }
        return false;
    }

    // The remaining points in slot order.
    dynamic_array<OutlinePoint> RemainingPoints() const
    {
        dynamic_array<OutlinePoint> out;
        for (uint32_t slot = 0; slot < m_Points.size(); ++slot)
            if (!m_Removed[slot])
                out.push_back(m_Points[slot]);
        return out;
    }

private:
    struct Key
    {
        float key;
        uint32_t slot, version;
        // The heap's top is the smallest key, then the lowest slot.
        bool operator<(const Key& other) const { return key != other.key ? key > other.key : slot > other.slot; }
    };

    Vector2f At(uint32_t slot) const { return Position(m_Points[slot]); }

    // The doubled signed area of prev, the point and next, positive for a
    // notch.
    float Cross3(uint32_t slot) const
    {
        const Vector2f prev = At(m_Prev[slot]), here = At(slot), next = At(m_Next[slot]);
        return (next.x - prev.x) * (here.y - prev.y) - (next.y - prev.y) * (here.x - prev.x);
    }

    // +1 when the point is a notch, or lies on the segment prev → next that
    // points towards +y or, being horizontal, towards −x; −1 otherwise.
    void ComputeSide(uint32_t slot)
    {
        const Vector2f prev = At(m_Prev[slot]), next = At(m_Next[slot]);
        const float cross = Cross3(slot);
        bool notch = cross > 0.0f;
        if (cross == 0.0f)
            notch = next.y - prev.y > 0.0f || (next.y == prev.y && next.x - prev.x < 0.0f);
        m_Points[slot].side = notch ? 1 : -1;
    }

    void ComputeNotchCost(uint32_t slot)
    {
        const float cross = Cross3(slot);
        m_Points[slot].cost = cross > 0.0f || NearlyEqualUlps(cross, 0.0f, 10) ? std::max(cross, 0.0f) : -1.0f;
    }

    // The extension t that puts the moved neighbours in line with the point,
    // and the areas the move adds; not removable when the neighbours' normals
    // are opposed, square or parallel, or no non-negative t exists.
    void ComputeCornerCost(uint32_t slot)
    {
        OutlinePoint& point = m_Points[slot];
        point.cost = -1.0f;
        point.t = 0.0f;
        const OutlinePoint& before = m_Points[m_Prev[slot]];
        const OutlinePoint& after = m_Points[m_Next[slot]];
        const Vector2f normalBefore = NormalOf(before);
        const Vector2f normalAfter = NormalOf(after);
        const float dot = Dot(normalBefore, normalAfter);
        if (dot < 0.0f || NearlyEqualUlps(dot, 0.0f, 10) || NearlyEqualUlps(dot, 1.0f, 10))
            return;

        // p₋ + t·n₋, the point and p₊ + t·n₊ collinear: a quadratic in t.
        const Vector2f here = Position(point);
        const Vector2f u = Position(before) - here;
        const Vector2f v = Position(after) - here;
        float roots[2] = {0.0f, 0.0f};
        const int count =
            SolveQuadraticPolynomial(Cross(normalBefore, normalAfter), Cross(u, normalAfter) + Cross(normalBefore, v),
                                     Cross(u, v), roots[0], roots[1]);
        float t;
        if (count == 2)
            t = roots[0] > 0.0f && roots[1] > 0.0f ? std::min(roots[0], roots[1]) : std::max(roots[0], roots[1]);
        else if (count == 1)
            t = roots[0];
        else
            return;
        if (t < 0.0f)
            return;

        const Vector2f beforeMoved = Position(before) + normalBefore * t;
        const Vector2f afterMoved = Position(after) + normalAfter * t;
        const Vector2f twoBefore = At(m_Prev[m_Prev[slot]]);
        const Vector2f twoAfter = At(m_Next[m_Next[slot]]);
        auto doubled = [](const Vector2f& a, const Vector2f& b, const Vector2f& c) { return Cross(b - a, c - a); };
        point.t = t;
        point.cost = doubled(twoBefore, beforeMoved, Position(before)) + doubled(beforeMoved, here, Position(before)) +
                     doubled(here, afterMoved, Position(after)) + doubled(afterMoved, twoAfter, Position(after));
    }

    void PushKey(uint32_t slot)
    {
        ++m_Version[slot];
        const OutlinePoint& p = m_Points[slot];
        // A key that is not below infinity is never the cheapest.
        if (p.cost >= 0.0f && p.cost + p.error < std::numeric_limits<float>::infinity())
            m_Keys.push({p.cost + p.error, slot, m_Version[slot]});
    }

    // The slot with the smallest removal key, taken off the heap; −1 when
    // no point is removable.
    int64_t PopCheapest()
    {
        while (!m_Keys.empty())
        {
            const Key top = m_Keys.top();
            m_Keys.pop();
            if (!m_Removed[top.slot] && top.version == m_Version[top.slot])
                return top.slot;
        }
        return -1;
    }

    // Whether the segment a–b crosses an edge of the outline other than the
    // `skipCount` edges from the slot `skipFirst` on (they go with the
    // removal) and those sharing an end with it.
    bool IntersectsSegment(const Vector2f& a, const Vector2f& b, uint32_t skipFirst, uint32_t skipCount) const
    {
        uint32_t skipped = skipFirst;
        for (uint32_t k = 0; k < skipCount; ++k)
            skipped = m_Next[skipped];
        const Vector2f r = b - a;
        for (uint32_t from = skipped; from != skipFirst; from = m_Next[from])
        {
            const Vector2f q1 = At(from);
            const Vector2f q2 = At(m_Next[from]);
            if (q1 == a || q1 == b || q2 == a || q2 == b)
                continue;
            const Vector2f s = q2 - q1;
            const float denominator = Cross(r, s);
            if (std::fabs(denominator) < 0.00001f)
                continue;
            const float t = Cross(q1 - a, s) / denominator;
            const float w = Cross(q1 - a, r) / denominator;
            if (t >= 0.0f && t <= 1.0f && w >= 0.0f && w <= 1.0f)
                return true;
        }
        return false;
    }

    void Unlink(uint32_t slot)
    {
        m_Next[m_Prev[slot]] = m_Next[slot];
        m_Prev[m_Next[slot]] = m_Prev[slot];
        m_Removed[slot] = 1;
        --m_Remaining;
    }

    void MarkDirty(uint32_t slot)
    {
        if (std::find(m_Dirty.begin(), m_Dirty.end(), slot) == m_Dirty.end())
            m_Dirty.push_back(slot);
    }

    bool RemoveNotch(uint32_t slot)
    {
        const uint32_t prev = m_Prev[slot], next = m_Next[slot];
        if (IntersectsSegment(At(prev), At(next), prev, 2))
            return false;
        m_Points[prev].error += m_Points[slot].cost;
        m_Points[next].error += m_Points[slot].cost;
        Unlink(slot);
        MarkDirty(prev);
        MarkDirty(next);
        return true;
    }

    bool RemoveCorner(uint32_t slot)
    {
        const OutlinePoint& point = m_Points[slot];
        const uint32_t prev = m_Prev[slot], next = m_Next[slot];
        const uint32_t twoBefore = m_Prev[prev], twoAfter = m_Next[next];
        const Vector2f beforeMoved = At(prev) + NormalOf(m_Points[prev]) * point.t;
        const Vector2f afterMoved = At(next) + NormalOf(m_Points[next]) * point.t;
        if (IntersectsSegment(At(twoBefore), beforeMoved, twoBefore, 4) ||
            IntersectsSegment(beforeMoved, afterMoved, twoBefore, 4) ||
            IntersectsSegment(afterMoved, At(twoAfter), twoBefore, 4))
            return false;
        m_Points[prev].x = beforeMoved.x;
        m_Points[prev].y = beforeMoved.y;
        m_Points[next].x = afterMoved.x;
        m_Points[next].y = afterMoved.y;
        m_Points[prev].error += point.cost;
        m_Points[next].error += point.cost;
        Unlink(slot);
        for (uint32_t marked : {twoBefore, prev, next, twoAfter})
            MarkDirty(marked);
        return true;
    }

    dynamic_array<OutlinePoint>& m_Points;
    std::vector<uint32_t> m_Prev, m_Next, m_Version;
    std::vector<uint8_t> m_Removed;
    std::vector<uint32_t> m_Dirty;
    std::priority_queue<Key> m_Keys;
    uint32_t m_Remaining = 0;
};

// The points of `reference` the simplification without the flag keeps: the
// one farthest from point 0, the one farthest from that, then, chain by
// chain between kept points (the longest first, the first proposed of equal
// lengths), the point farthest off the chain's chord, until `target` are
// kept. The last of equal distances wins.
dynamic_array<uint8_t> KeepFarthestPoints(const dynamic_array<OutlinePoint>& reference, uint32_t target)
{
    const uint32_t n = reference.size();
    auto farthestFrom = [&](uint32_t from)
    {
        uint32_t best = 0;
        float bestDistance = -1.0f;
        for (uint32_t i = 0; i < n; ++i)
        {
            const float distance = Magnitude(Position(reference[i]) - Position(reference[from]));
            if (distance >= bestDistance)
            {
                bestDistance = distance;
                best = i;
            }
        }
        return best;
    };
    const uint32_t first = farthestFrom(0);
    const uint32_t second = farthestFrom(first);
    dynamic_array<uint8_t> kept;
    kept.resize_initialized(n);
    kept[first] = 1;
    kept[second] = 1;
    uint32_t keptCount = first == second ? 1 : 2;

    struct Proposal
    {
        uint32_t point, length, from, to, order;
        // The queue's top: the longest chain, then the first proposed.
        bool operator<(const Proposal& other) const
        {
            return length != other.length ? length < other.length : order > other.order;
        }
    };
    std::priority_queue<Proposal> queue;
    uint32_t proposed = 0;
    auto propose = [&](uint32_t from, uint32_t to)
    {
        const uint32_t length = (to + n - from) % n;
        if (length < 2)
            return;
        const Vector2f a = Position(reference[from]);
        const Vector2f b = Position(reference[to]);
        uint32_t best = (from + 1) % n;
        float bestDistance = -1.0f;
        for (uint32_t k = 1; k < length; ++k)
        {
            const uint32_t i = (from + k) % n;
            const float distance = DistanceToSegment(Position(reference[i]), a, b);
            if (distance >= bestDistance)
            {
                bestDistance = distance;
                best = i;
            }
        }
        queue.push({best, length, from, to, proposed++});
    };
    if (first != second)
    {
        propose(first, second);
        propose(second, first);
    }
    while (keptCount < target && !queue.empty())
    {
        const Proposal p = queue.top();
        queue.pop();
        if (!kept[p.point])
        {
            kept[p.point] = 1;
            ++keptCount;
        }
        propose(p.from, p.point);
        propose(p.point, p.to);
    }
    return kept;
}
} // namespace

void SpriteOutline::Simplify(float detail, bool simplifyFlag)
{
    const float d = std::clamp(detail, 0.0f, 1.0f);
    if (!simplifyFlag)
    {
        const uint32_t n = reference.size();
        if (n < 5)
            return;
        const uint32_t target = std::max<uint32_t>(uint32_t((1.0f - d) * float(n)), 4);
        const dynamic_array<uint8_t> kept = KeepFarthestPoints(reference, target);
        points.clear();
        for (uint32_t i = 0; i < n; ++i)
            if (kept[i])
                points.push_back(reference[i]);
        return;
    }
    points = reference;
    const uint32_t n = points.size();
    if (n < 5)
        return;
    const uint32_t target = std::max<uint32_t>(uint32_t((1.0f - d) * float(n)), 5);
    OutlineSimplification removals(points);
    // The last removal is taken before the count is compared with the
    // target, so a run that meets it ends one below.
    for (;;)
    {
        removals.PriceDirty();
        const uint32_t before = removals.Remaining();
        if (!removals.RemoveCheapestPoint() || before <= target)
            break;
    }
    points = removals.RemainingPoints();
}

void SpriteOutline::ClipToBounds()
{
    // Sutherland–Hodgman, one side at a time: keeps the points whose
    // coordinate `across` lies on the kept side of the bound, and puts a
    // crossing where an edge passes it, with the fields of the point before.
    auto clip = [&](float OutlinePoint::*across, float OutlinePoint::*along, float bound, bool keepAbove)
    {
        auto inside = [&](const OutlinePoint& p) { return keepAbove ? p.*across >= bound : p.*across <= bound; };
        dynamic_array<OutlinePoint> out;
        const uint32_t n = points.size();
        for (uint32_t i = 0; i < n; ++i)
        {
            const OutlinePoint& current = points[i];
            const OutlinePoint& previous = points[(i + n - 1) % n];
            const bool currentIn = inside(current);
            if (currentIn != inside(previous))
            {
                OutlinePoint crossing = previous;
                const float t = (bound - previous.*across) / (current.*across - previous.*across);
                crossing.*across = bound;
                crossing.*along = previous.*along + (current.*along - previous.*along) * t;
                out.push_back(crossing);
            }
            if (currentIn)
                out.push_back(current);
        }
        points = out;
    };
    clip(&OutlinePoint::x, &OutlinePoint::y, minX, true);
    clip(&OutlinePoint::x, &OutlinePoint::y, maxX, false);
    clip(&OutlinePoint::y, &OutlinePoint::x, minY, true);
    clip(&OutlinePoint::y, &OutlinePoint::x, maxY, false);
}
