#pragma once

// What a body's mass reset reads and writes of the component that owns the
// body: its mass, the auto-mass flag with the write-back of the computed
// mass, the custom centre of mass and inertia, and the notification that
// closes every mass reset of a dynamic body. The 2D physics components
// implement it; the solver never includes a component.
//
// Threading: main thread. Ownership: the owner outlives its body; the body
// only points at it.

#include "Runtime/Physics2D/Solver/Math2D.h"

namespace orvex
{
// The limits an owner clamps its mass to, and the auto mass is clamped to.
constexpr float b2_minOwnerMass = 0.0001f;
constexpr float b2_maxOwnerMass = 1000000.0f;

class b2BodyOwner
{
public:
    // The owner's m_Mass: the body's mass after every reset of a dynamic
    // body. The owner keeps it finite and within the limits above.
    virtual float GetMass() const = 0;
    virtual bool GetUseAutoMass() const = 0;
    // Receives the computed mass, clamped, when the auto mass is on.
    virtual void SetAutoMass(float mass) = 0;
    virtual bool HasCustomCenterOfMass() const = 0;
    // In body coordinates.
    virtual b2Vec2 GetCustomCenterOfMass() const = 0;
    virtual bool HasCustomInertia() const = 0;
    virtual float GetCustomInertia() const = 0;
    // The last step of every mass reset of a dynamic body.
    virtual void OnMassDataChanged(bool recreateJoints) = 0;

protected:
    ~b2BodyOwner() = default;
};
} // namespace orvex
