#pragma once

// What the effectors' files share: the clamp limits and the degree factor
// (the joints' own), waking a body, a fixture child's bounds at its body's
// pose, and a force applied at a world point.
//
// Threading: main thread. Ownership: none.

#include "Runtime/Physics2D/Joints2DSupport.h"
#include "Runtime/Physics2D/Solver/Fixture.h"
#include "Runtime/Physics2D/Solver/Shapes.h"

namespace effectors2d
{
using joints2d::Clamp;
using joints2d::kDegreesToRadians;
using joints2d::kMaxValue;
using joints2d::StoreClamped;

// 359.9999 as a float.
constexpr float kMaxAngle = 359.9999f;
constexpr float kEpsilon = 1.1920929e-7f;

// Static bodies stay as they are (waking one would put it to sleep).
inline void WakeBody(orvex::b2Body& body)
{
    if (body.type != orvex::b2_staticBody)
        body.SetAwake(true);
}

inline orvex::b2AABB FixtureBounds(const orvex::b2Fixture& fixture, int32_t childIndex)
{
    orvex::b2AABB bounds;
    fixture.shape->ComputeAABB(&bounds, fixture.body->xf, childIndex, true);
    return bounds;
}

// Wakes the body; when it is awake the force goes into its accumulated force
// and the moment about its centre of mass into its torque.
inline void ApplyForceAt(orvex::b2Body& body, const orvex::b2Vec2& force, const orvex::b2Vec2& point)
{
    WakeBody(body);
    if (!body.IsAwake())
        return;
    body.force += force;
    body.torque += orvex::b2Cross(point - body.GetWorldCenter(), force);
}
} // namespace effectors2d
