#pragma once

// The 2D physics material asset (class id 62): the friction and bounciness
// that colliders copy into their fixtures as friction and restitution. The
// material keeps no list of users: fixtures already built keep their values
// until their collider copies the material again.
//
// Threading: main thread.
// Ownership: plain values; references to a destroyed material resolve to
// nothing.

#include "Runtime/ObjectModel/NamedObject.h"

constexpr float kPhysicsMaterial2DDefaultFriction = 0.4f;
constexpr float kPhysicsMaterial2DDefaultBounciness = 0.0f;

class PhysicsMaterial2D : public NamedObject
{
    DECLARE_OBJECT_SERIALIZE()

public:
    PhysicsMaterial2D(MemoryLabel label, ObjectCreationMode mode);

    ORVEX_DECLARE_CLASS(PhysicsMaterial2D, NamedObject)

    void Reset() override;
    // Both values clamped to [0, 100000] (a NaN takes its reset value).
    void CheckConsistency() override;

    float GetFriction() const { return m_Friction; }
    void SetFriction(float friction);
    float GetBounciness() const { return m_Bounciness; }
    void SetBounciness(float bounciness);

private:
    float m_Friction;
    float m_Bounciness;
};
