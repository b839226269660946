#pragma once

// The small geometry the sprite outline stages share: positions and normals
// of outline points, the normalisation that gives (0, 0) for short vectors,
// distances to segments and the near-equality in units in the last place.
// Only the files of this folder include it.
//
// Threading: pure functions.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Meshes/SpriteOutline.h"

namespace sprite_outline
{
inline float Cross(const Vector2f& a, const Vector2f& b)
{
    return a.x * b.y - a.y * b.x;
}

inline Vector2f Position(const OutlinePoint& point)
{
    return Vector2f(point.x, point.y);
}

inline Vector2f NormalOf(const OutlinePoint& point)
{
    return Vector2f(point.normalX, point.normalY);
}

// Within `ulps` representable floats of each other (same sign, or both near 0).
inline bool NearlyEqualUlps(float a, float b, int32_t ulps)
{
    auto ordered = [](float value)
    {
        int32_t bits;
        std::memcpy(&bits, &value, sizeof(bits));
        return bits < 0 ? int32_t(0x80000000u - uint32_t(bits)) : bits;
    };
    const int64_t difference = int64_t(ordered(a)) - int64_t(ordered(b));
    return difference <= ulps && difference >= -ulps;
}

inline Vector2f NormalizeOrZero(const Vector2f& v)
{
    const float length = Magnitude(v);
    return length > 0.00001f ? v * (1.0f / length) : Vector2f(0.0f, 0.0f);
}

// The unit normal of the corner between the edges prev → here and here → next
// (each edge's right-hand normal normalised, then their sum).
inline Vector2f VertexNormal(const Vector2f& prev, const Vector2f& here, const Vector2f& next)
{
    const Vector2f in = NormalizeOrZero(Vector2f(here.y - prev.y, prev.x - here.x));
    const Vector2f out = NormalizeOrZero(Vector2f(next.y - here.y, here.x - next.x));
    return NormalizeOrZero(in + out);
}

// The distance from p to the segment a–b, the projection clamped to its ends.
inline float DistanceToSegment(const Vector2f& p, const Vector2f& a, const Vector2f& b)
{
    const Vector2f ab = b - a;
    const float lengthSq = Dot(ab, ab);
    float t = lengthSq > 0.0f ? Dot(p - a, ab) / lengthSq : 0.0f;
    t = std::clamp(t, 0.0f, 1.0f);
    return Magnitude(p - (a + ab * t));
}

inline float RoundToInteger(float v)
{
    return std::floor(v + 0.5f);
}
} // namespace sprite_outline
