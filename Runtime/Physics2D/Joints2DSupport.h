#pragma once

// What the concrete 2D joints' files share: the degree and radian factors,
// the clamp of their stored floats, the live solver joint of an expected
// kind, and the setter steps "clamp, store, write the live joint".
//
// Threading: main thread. Ownership: none.

#include <cmath>

#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Solver/Body.h"
#include "Runtime/Physics2D/Solver/SolverJoint.h"

namespace joints2d
{
constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kRadiansToDegrees = 57.29578f;
constexpr float kMaxValue = 1000000.0f;
constexpr float kMinTimeStep = 0.0001f;

// The factor of stored motor speeds and of the offsets and speeds handed
// to the solver as the double nearest the float that converts degrees.
constexpr double kExactDegreesToRadians = 0.01745329238474369;

inline float ExactRadians(float degrees)
{
    return float(double(degrees) * kExactDegreesToRadians);
}

// A point in a solver body's frame placed by the body's position and angle.
inline orvex::b2Vec2 PlaceOnBody(const orvex::b2Body& body, const orvex::b2Vec2& local)
{
    const float c = std::cos(body.GetAngle());
    const float s = std::sin(body.GetAngle());
    return orvex::b2Vec2(c * local.x - s * local.y + body.GetPosition().x,
                         s * local.x + c * local.y + body.GetPosition().y);
}

// `value` within [low, high]; a NaN keeps `fallback`.
inline float Clamp(float value, float low, float high, float fallback)
{
    return ClampPhysics2DValue(value, low, high, fallback);
}

// The live solver joint when it is of `kind`, else null.
template<class T>
T* LiveAs(orvex::b2Joint* joint, orvex::b2JointType kind)
{
    return joint != nullptr && joint->type == kind ? static_cast<T*>(joint) : nullptr;
}

// Stores `value` clamped to [low, high] (a NaN is refused) into `field`;
// the stored value.
inline float StoreClamped(float& field, float value, float low, float high)
{
    field = Clamp(value, low, high, field);
    return field;
}

inline bool IsFinite(const Vector2f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y);
}
} // namespace joints2d
