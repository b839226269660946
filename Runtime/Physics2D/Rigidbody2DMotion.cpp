// The motion operations of Rigidbody2D: reads and writes of the pose and the
// velocities, the one-step moves with their saved velocities and drags,
// forces, torques and impulses, body-space conversions, sleep and wake.
// Degrees at this surface, radians in the solver.

#include "Runtime/Physics2D/Rigidbody2D.h"

#include <cmath>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Solver/Body.h"
#include "Runtime/PlayerLoop/TimeManager.h"

using namespace orvex;

namespace
{
// Bounds each position axis and also the angle in degrees, because SetPosition and SetRotation
// share the clamp.
constexpr float kMaxCoordinate = 1000000.0f;

// NaN fails both comparisons and comes back unchanged, so callers test for finite input before
// clamping.
float ClampCoordinate(float value)
{
    return value < -kMaxCoordinate ? -kMaxCoordinate : (value > kMaxCoordinate ? kMaxCoordinate : value);
}

bool IsFinite(const Vector2f& value)
{
    return std::isfinite(value.x) && std::isfinite(value.y);
}

b2Vec2 ToSolver(const Vector2f& value)
{
    return b2Vec2(value.x, value.y);
}

Vector2f FromSolver(const b2Vec2& value)
{
    return Vector2f(value.x, value.y);
}

float FixedDeltaTime()
{
    const TimeManager* time = GetTimeManagerPtr();
    // Without a time manager the step falls back to 0.02 seconds, so the one-step moves still have
    // a divisor.
    return time != nullptr ? time->GetFixedDeltaTime() : 0.02f;
}

// An exact test without tolerance: the smallest non-zero component counts, and negative zero
// counts as zero. The setters use it to decide whether a velocity is worth waking the body for.
bool IsNonZero(const Vector2f& value)
{
    return value.x != 0.0f || value.y != 0.0f;
}
} // namespace

Vector2f Rigidbody2D::GetPosition() const
{
    // The solver body is the authority while it exists; the transform answers only for a component
    // without one.
    if (m_Body != nullptr)
        return FromSolver(m_Body->GetPosition());
    Transform* transform = TransformOfComponent(*this);
    if (transform == nullptr)
        return Vector2f(0.0f, 0.0f);
    const Vector3f position = transform->GetPosition();
    return Vector2f(position.x, position.y);
}

// A teleport, not a move through space: the angle is kept, each axis is clamped, and non-finite
// input or a missing body leaves everything as it was.
void Rigidbody2D::SetPosition(const Vector2f& position)
{
    if (m_Body == nullptr || !IsFinite(position))
        return;
    m_Body->SetTransform(b2Vec2(ClampCoordinate(position.x), ClampCoordinate(position.y)), m_Body->GetAngle());
    WakeBody();
    // Ends a pending MovePosition, whose velocity was computed from the old place, and brings back
    // the saved velocity and the drag.
    FinishMovePosition();
    // The recorded previous pose belongs to the place before the jump, so it no longer counts as
    // one.
    m_HasPreviousPose = false;
}

float Rigidbody2D::GetRotation() const
{
    if (m_Body != nullptr)
        return m_Body->GetAngle() * kPhysics2DRadiansToDegrees;
    Transform* transform = TransformOfComponent(*this);
    return transform != nullptr ? ZTwistOf(transform->GetRotation()) * kPhysics2DRadiansToDegrees : 0.0f;
}

void Rigidbody2D::SetRotation(float degrees)
{
    if (m_Body == nullptr || !std::isfinite(degrees))
        return;
    // The clamp works on degrees, before the conversion to radians. The angle is not wrapped, so
    // 720 stays two full turns.
    m_Body->SetTransform(m_Body->GetPosition(), ClampCoordinate(degrees) * kPhysics2DDegreesToRadians);
    WakeBody();
    FinishMoveRotation();
    m_HasPreviousPose = false;
}

// Reaches the target by velocity rather than by teleport, so the solver carries the body there
// during one fixed step. The body's own velocity is set aside until FinishMovePosition puts it
// back.
void Rigidbody2D::MovePosition(const Vector2f& target)
{
    if (GetBodyType() == RigidbodyType2D::Static)
    {
        ORVEX_REPORT(kLogModeWarning, GetInstanceID(), "Cannot use 'MovePosition' on a static body.");
        return;
    }
    if (m_Body == nullptr || !IsFinite(target))
        return;
    const b2Vec2 origin = m_Body->GetPosition();
    const float dt = FixedDeltaTime();
    // From x = 1 to x = 2 with a step of 0.02, the velocity is 50 units per second.
    const Vector2f velocity((target.x - origin.x) / dt, (target.y - origin.y) / dt);
    // Only the first move before a finish saves the velocity. A second one would otherwise save
    // the first move's velocity, and the body would keep it afterwards.
    if (!m_MovePositionPending)
        m_SavedVelocity = FromSolver(m_Body->linearVelocity);
    if (m_Body->type != b2_staticBody)
    {
        if (IsNonZero(velocity))
            WakeBody();
        m_Body->linearVelocity = ToSolver(velocity);
    }
    // Drag would slow the body within the step and leave it short of the target.
    m_Body->linearDamping = 0.0f;
    m_MovePositionPending = true;
}

void Rigidbody2D::MoveRotation(float degrees)
{
    if (GetBodyType() == RigidbodyType2D::Static)
    {
        ORVEX_REPORT(kLogModeWarning, GetInstanceID(), "Cannot use 'MoveRotation' on a static body.");
        return;
    }
    if (m_Body == nullptr || !std::isfinite(degrees))
        return;
    float delta = degrees * kPhysics2DDegreesToRadians - m_Body->GetAngle();
    // Wraps the turn into -180 to 180 degrees so the body takes the shorter way. From 350 to 10
    // the raw difference is -340, which becomes +20, or 1000 degrees per second at a step of 0.02.
    delta = std::atan2(std::sin(delta), std::cos(delta));
    const float omega = delta / FixedDeltaTime();
    if (!m_MoveRotationPending)
        m_SavedAngularVelocity = m_Body->angularVelocity;
    // A body with fixed rotation gets no spin, yet the move still becomes pending and is finished
    // like any other.
    if (m_Body->type != b2_staticBody && !m_Body->IsFixedRotation())
    {
        if (omega != 0.0f)
            WakeBody();
        m_Body->angularVelocity = omega;
    }
    m_Body->angularDamping = 0.0f;
    m_MoveRotationPending = true;
}

void Rigidbody2D::FinishMovePosition()
{
    if (!m_MovePositionPending)
        return;
    // Cleared before the body test, so a move whose body is gone is not restored onto a later
    // body.
    m_MovePositionPending = false;
    if (m_Body == nullptr)
        return;
    if (m_Body->type != b2_staticBody)
    {
        if (IsNonZero(m_SavedVelocity))
            WakeBody();
        m_Body->linearVelocity = ToSolver(m_SavedVelocity);
    }
    // Taken from the component's field, not from a copy made when the move began, so a drag value
    // stored meanwhile is the one that applies.
    m_Body->linearDamping = m_LinearDrag;
}

void Rigidbody2D::FinishMoveRotation()
{
    if (!m_MoveRotationPending)
        return;
    m_MoveRotationPending = false;
    if (m_Body == nullptr)
        return;
    if (m_Body->type != b2_staticBody && !m_Body->IsFixedRotation())
    {
        if (m_SavedAngularVelocity != 0.0f)
            WakeBody();
        m_Body->angularVelocity = m_SavedAngularVelocity;
    }
    m_Body->angularDamping = m_AngularDrag;
}

Vector2f Rigidbody2D::GetVelocity() const
{
    if (m_Body == nullptr || m_Body->type == b2_staticBody)
        return Vector2f(0.0f, 0.0f);
    // During a pending move the solver holds the move's velocity; callers get the saved one that
    // will return afterwards.
    return m_MovePositionPending ? m_SavedVelocity : FromSolver(m_Body->linearVelocity);
}

void Rigidbody2D::SetVelocity(const Vector2f& velocity)
{
    if (GetBodyType() == RigidbodyType2D::Static)
    {
        ORVEX_REPORT(kLogModeWarning, GetInstanceID(), "Cannot use 'velocity' on a static body.");
        return;
    }
    if (m_Body == nullptr || !IsFinite(velocity))
        return;
    // Writes the value FinishMovePosition will restore, leaving the running move on course to its
    // target. GetVelocity reads the same field, so the new value is visible at once.
    if (m_MovePositionPending)
    {
        m_SavedVelocity = velocity;
        return;
    }
    if (m_Body->type == b2_staticBody)
        return;
    if (IsNonZero(velocity))
        WakeBody();
    m_Body->linearVelocity = ToSolver(velocity);
}

float Rigidbody2D::GetAngularVelocity() const
{
    if (m_Body == nullptr || m_Body->type == b2_staticBody)
        return 0.0f;
    return (m_MoveRotationPending ? m_SavedAngularVelocity : m_Body->angularVelocity) * kPhysics2DRadiansToDegrees;
}

void Rigidbody2D::SetAngularVelocity(float degreesPerSecond)
{
    if (GetBodyType() == RigidbodyType2D::Static)
    {
        ORVEX_REPORT(kLogModeWarning, GetInstanceID(), "Cannot use 'angularVelocity' on a static body.");
        return;
    }
    if (m_Body == nullptr || !std::isfinite(degreesPerSecond))
        return;
    // Converted before the pending test because the saved angular velocity is kept in radians, as
    // in the solver.
    const float omega = degreesPerSecond * kPhysics2DDegreesToRadians;
    if (m_MoveRotationPending)
    {
        m_SavedAngularVelocity = omega;
        return;
    }
    if (m_Body->type == b2_staticBody || m_Body->IsFixedRotation())
        return;
    if (omega != 0.0f)
        WakeBody();
    m_Body->angularVelocity = omega;
}

namespace
{
// Wakes a dynamic body and answers whether it can take a force.
bool ReadyForForce(b2Body* body, RigidbodyType2D type)
{
    // Both types are tested because they can differ: a dragged body keeps its stored dynamic type
    // while the solver treats it as kinematic.
    if (body == nullptr || type != RigidbodyType2D::Dynamic || body->type != b2_dynamicBody)
        return false;
    body->SetAwake(true);
    return body->IsAwake();
}

float Cross(const b2Vec2& a, const b2Vec2& b)
{
    return a.x * b.y - a.y * b.x;
}
} // namespace

void Rigidbody2D::AddForce(const Vector2f& force, int32_t mode)
{
    if (!IsFinite(force) || !ReadyForForce(m_Body, GetBodyType()))
        return;
    // An impulse changes the velocity at once: 4 on a body of mass 2 adds 2. A force is summed on
    // the body for the solver to integrate, so several calls in one step add up.
    if (mode == kForceMode2DImpulse)
        m_Body->linearVelocity += m_Body->invMass * ToSolver(force);
    else
        m_Body->force += ToSolver(force);
}

void Rigidbody2D::AddRelativeForce(const Vector2f& force, int32_t mode)
{
    if (m_Body == nullptr)
        return;
    // Turns the force from body space to world space; AddForce then does the finite, type and wake
    // checks.
    const b2Vec2 world = b2Mul(b2Rot(m_Body->GetAngle()), ToSolver(force));
    AddForce(FromSolver(world), mode);
}

void Rigidbody2D::AddForceAtPosition(const Vector2f& force, const Vector2f& position, int32_t mode)
{
    if (!IsFinite(force) || !IsFinite(position) || !ReadyForForce(m_Body, GetBodyType()))
        return;
    const b2Vec2 f = ToSolver(force);
    // The arm runs from the centre of mass, not the body's origin. An arm of (2, 0) with a force
    // of (0, 3) gives a torque of 6, counterclockwise.
    const float torque = Cross(ToSolver(position) - m_Body->GetWorldCenter(), f);
    if (mode == kForceMode2DImpulse)
    {
        m_Body->linearVelocity += m_Body->invMass * f;
        m_Body->angularVelocity += m_Body->invI * torque;
    }
    else
    {
        m_Body->force += f;
        m_Body->torque += torque;
    }
}

void Rigidbody2D::AddTorque(float torque, int32_t mode)
{
    if (!std::isfinite(torque) || !ReadyForForce(m_Body, GetBodyType()))
        return;
    if (mode == kForceMode2DImpulse)
        m_Body->angularVelocity += m_Body->invI * torque;
    else
        m_Body->torque += torque;
}

Vector2f Rigidbody2D::GetPoint(const Vector2f& point) const
{
    if (m_Body == nullptr)
        return Vector2f(0.0f, 0.0f);
    // World to body space: the position is subtracted before the rotation is undone.
    // GetRelativePoint is the inverse and works in the opposite order. With the body at (5, 0)
    // turned 90 degrees, world (5, 1) becomes (1, 0).
    return FromSolver(b2MulT(b2Rot(m_Body->GetAngle()), ToSolver(point) - m_Body->GetPosition()));
}

Vector2f Rigidbody2D::GetRelativePoint(const Vector2f& point) const
{
    if (m_Body == nullptr)
        return Vector2f(0.0f, 0.0f);
    return FromSolver(b2Mul(b2Rot(m_Body->GetAngle()), ToSolver(point)) + m_Body->GetPosition());
}

Vector2f Rigidbody2D::GetVector(const Vector2f& vector) const
{
    if (m_Body == nullptr)
        return Vector2f(0.0f, 0.0f);
    // Directions ignore the body's position and are only rotated, so their length stays the same.
    return FromSolver(b2MulT(b2Rot(m_Body->GetAngle()), ToSolver(vector)));
}

Vector2f Rigidbody2D::GetRelativeVector(const Vector2f& vector) const
{
    if (m_Body == nullptr)
        return Vector2f(0.0f, 0.0f);
    return FromSolver(b2Mul(b2Rot(m_Body->GetAngle()), ToSolver(vector)));
}

Vector2f Rigidbody2D::GetPointVelocity(const Vector2f& point) const
{
    if (m_Body == nullptr || m_Body->type == b2_staticBody)
        return Vector2f(0.0f, 0.0f);
    const b2Vec2 r = ToSolver(point) - m_Body->GetWorldCenter();
    const float w = m_Body->angularVelocity;
    // Adds the spin's share, perpendicular to the arm: at 2 radians per second, an arm of (3, 0)
    // adds (0, 6). The solver's current velocities are read, so a pending move shows here, unlike
    // in GetVelocity.
    return FromSolver(m_Body->linearVelocity + b2Vec2(-w * r.y, w * r.x));
}

Vector2f Rigidbody2D::GetRelativePointVelocity(const Vector2f& point) const
{
    if (m_Body == nullptr || m_Body->type == b2_staticBody)
        return Vector2f(0.0f, 0.0f);
    // The point is in body space and goes to world space first, but the resulting velocity stays
    // in world axes.
    return GetPointVelocity(GetRelativePoint(point));
}

bool Rigidbody2D::IsSleeping() const
{
    return m_Body != nullptr && !m_Body->IsAwake();
}

void Rigidbody2D::SetSleeping(bool sleep)
{
    if (m_Body == nullptr)
        return;
    // A static body is put to sleep even when the caller asks to wake it.
    if (sleep || m_Body->type == b2_staticBody)
        m_Body->SetAwake(false);
    else
        WakeBody();
}
