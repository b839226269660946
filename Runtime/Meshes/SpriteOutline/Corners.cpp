// The preparation of a traced contour: its corners found from the runs of
// step directions and a recursive split of the stretches between them, the
// vertex normals, the push outwards by the outset, the bounds, and the copy
// kept as the reference for simplifying.

#include <algorithm>
#include <bit>
#include <cmath>

#include "Runtime/Meshes/SpriteOutline.h"
#include "Runtime/Meshes/SpriteOutline/OutlineGeometry.h"

using namespace sprite_outline;

namespace
{
// The direction code 0..7 of a step, from the signs of −dx and −dy; −1 for
// no step.
int32_t DirectionCode(const Vector2f& from, const Vector2f& to)
{
    auto sign = [](float v) { return v > 0.0f ? 1 : (v < 0.0f ? -1 : 0); };
    const int32_t sx = sign(-(to.x - from.x));
    const int32_t sy = sign(-(to.y - from.y));
    static const int32_t kCodes[3][3] = {
        // sy = -1, 0, 1 for sx = -1
        {2, 1, 0},
        // sx = 0
        {3, -1, 7},
        // sx = 1
        {4, 5, 6},
    };
    return kCodes[sx + 1][sy + 1];
}

// The points where the direction of travel turns: a run of steps goes on
// while its codes stay within one of its first (±1 modulo 8) and it holds at
// most two codes. Point 0 always comes first.
dynamic_array<uint32_t> FindBreakPoints(const dynamic_array<OutlinePoint>& points)
{
    const uint32_t n = points.size();
    dynamic_array<uint32_t> breaks;
    breaks.push_back(0);
    int32_t runFirst = -1;
    uint32_t runCodes = 0; // one bit per code seen in the run
    for (uint32_t i = 0; i < n; ++i)
    {
        const int32_t code = DirectionCode(Position(points[i]), Position(points[(i + 1) % n]));
        if (code < 0)
            continue;
        if (runFirst < 0)
        {
            runFirst = code;
            runCodes = 1u << code;
            continue;
        }
        runCodes |= 1u << code;
        const bool turned = code != runFirst && code != (runFirst + 1) % 8 && code != (runFirst + 7) % 8;
        if (turned || std::popcount(runCodes) > 2)
        {
            if (i != 0)
                breaks.push_back(i);
            runFirst = -1;
            runCodes = 0;
        }
    }
    return breaks;
}
} // namespace

void SpriteOutline::SetBlockSize(int32_t blockWidth, int32_t blockHeight)
{
    width = blockWidth;
    height = blockHeight;
    UpdateBounds();
}

void SpriteOutline::UpdateBounds()
{
    if (points.size() == 0)
    {
        minX = minY = maxX = maxY = 0.0f;
        return;
    }
    minX = maxX = points[0].x;
    minY = maxY = points[0].y;
    for (const OutlinePoint& p : points)
    {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    minX = std::clamp(minX, 0.0f, float(width));
    maxX = std::clamp(maxX, 0.0f, float(width));
    minY = std::clamp(minY, 0.0f, float(height));
    maxY = std::clamp(maxY, 0.0f, float(height));
}

void SpriteOutline::ComputeVertexNormal(uint32_t index)
{
    const uint32_t n = points.size();
    const Vector2f normal =
        VertexNormal(Position(points[(index + n - 1) % n]), Position(points[index]), Position(points[(index + 1) % n]));
    points[index].normalX = normal.x;
    points[index].normalY = normal.y;
}

void SpriteOutline::ReduceToCorners(float outset)
{
    const uint32_t n = points.size();
    if (n < 3)
        return;
    const dynamic_array<uint32_t> breaks = FindBreakPoints(points);

    // Between consecutive break points keep the points that stand more than
    // half a pixel off the chord, recursively; every finished stretch keeps
    // its end.
    dynamic_array<uint8_t> keep;
    keep.resize_initialized(n);
    struct Stretch
    {
        uint32_t from, to; // to may exceed n: indices wrap
    };
    dynamic_array<Stretch> stack;
    for (uint32_t b = 0; b < breaks.size(); ++b)
    {
        const uint32_t from = breaks[b];
        const uint32_t to = b + 1 < breaks.size() ? breaks[b + 1] : breaks[0] + n;
        stack.clear();
        stack.push_back({from, to});
        while (stack.size() > 0)
        {
            const Stretch s = stack[stack.size() - 1];
            stack.pop_back();
            // The line a·x + b·y + c = 0 through the stretch's ends.
            const Vector2f p1 = Position(points[s.from % n]);
            const Vector2f p2 = Position(points[s.to % n]);
            const float a = p1.y - p2.y;
            const float bb = p2.x - p1.x;
            const float c = -p1.x * a - bb * p1.y;
            float best = -1.0f;
            uint32_t bestIndex = s.from;
            for (uint32_t i = s.from; i <= s.to; ++i)
            {
                const Vector2f p = Position(points[i % n]);
                const float value = std::fabs(a * p.x + bb * p.y + c);
                if (value > best)
                {
                    best = value;
                    bestIndex = i;
                }
            }
            if (best > 0.5f * std::max(std::fabs(a), std::fabs(bb)) && bestIndex != s.from && bestIndex != s.to)
            {
                // The first half first: pushed last.
                stack.push_back({bestIndex, s.to});
                stack.push_back({s.from, bestIndex});
            }
            else
                keep[s.to % n] = 1;
        }
    }
    dynamic_array<OutlinePoint> kept;
    for (uint32_t i = 0; i < n; ++i)
        if (keep[i])
            kept.push_back(points[i]);
    points = kept;

    for (uint32_t i = 0; i < points.size(); ++i)
        ComputeVertexNormal(i);
    for (OutlinePoint& p : points)
    {
        p.x += p.normalX * outset;
        p.y += p.normalY * outset;
    }
    UpdateBounds();
    reference = points;
}
