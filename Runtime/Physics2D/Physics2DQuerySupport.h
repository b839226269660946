#pragma once

// Small conversions shared by the 2D query sources: vectors to and from the
// solver's, finiteness tests, and the copy of a hit array's head into a
// caller's buffer.
//
// Threading: any. Ownership: none.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Physics2D/Physics2DQueries.h"
#include "Runtime/Physics2D/Solver/Math2D.h"

namespace physics2dquery
{
inline orvex::b2Vec2 ToSolver(const Vector2f& value)
{
    return orvex::b2Vec2(value.x, value.y);
}
inline Vector2f FromSolver(const orvex::b2Vec2& value)
{
    return Vector2f(value.x, value.y);
}
inline bool IsFinite(float value)
{
    return std::isfinite(value);
}
inline bool IsFinite(const Vector2f& value)
{
    return std::isfinite(value.x) && std::isfinite(value.y);
}
inline bool IsFinite(const Vector3f& value)
{
    return std::isfinite(value.x) && std::isfinite(value.y) && std::isfinite(value.z);
}
// The first min(capacity, count) hits into the buffer; their number.
inline int32_t CopyFirstHits(const RaycastHits2D& hits, RaycastHit2D* buffer, int32_t capacity)
{
    const int32_t count = std::min<int32_t>(capacity, int32_t(hits.size()));
    for (int32_t i = 0; i < count; ++i)
        buffer[i] = hits[i];
    return count;
}
} // namespace physics2dquery
