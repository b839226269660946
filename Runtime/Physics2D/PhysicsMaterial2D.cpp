/*
 * Stores a friction and a bounciness and keeps both between 0 and 100000, whether they come from a
 * setter or from stored data. The paths differ in what a NaN turns into: CheckConsistency, which
 * also runs after reading, falls back to the default, while a setter keeps the value already held.
 */
#include "Runtime/Physics2D/PhysicsMaterial2D.h"

#include "Runtime/ObjectModel/ObjectTransfer.h"

#include "Runtime/Physics2D/Physics2DManager.h"

namespace
{
constexpr float kMaxMaterialValue = 100000.0f;

float ClampMaterialValue(float value, float fallback)
{
    return ClampPhysics2DValue(value, 0.0f, kMaxMaterialValue, fallback);
}
} // namespace

ORVEX_IMPLEMENT_CLASS(PhysicsMaterial2D, 62)
IMPLEMENT_OBJECT_SERIALIZE(PhysicsMaterial2D)

PhysicsMaterial2D::PhysicsMaterial2D(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode)
{
    m_Friction = kPhysicsMaterial2DDefaultFriction;
    m_Bounciness = kPhysicsMaterial2DDefaultBounciness;
}

void PhysicsMaterial2D::Reset()
{
    NamedObject::Reset();
    m_Friction = kPhysicsMaterial2DDefaultFriction;
    m_Bounciness = kPhysicsMaterial2DDefaultBounciness;
}

void PhysicsMaterial2D::CheckConsistency()
{
    NamedObject::CheckConsistency();
    m_Friction = ClampMaterialValue(m_Friction, kPhysicsMaterial2DDefaultFriction);
    m_Bounciness = ClampMaterialValue(m_Bounciness, kPhysicsMaterial2DDefaultBounciness);
}

void PhysicsMaterial2D::SetFriction(float friction)
{
    // The current value is the fallback, so a NaN changes nothing, while -1 becomes 0 and 200000
    // becomes 100000.
    m_Friction = ClampMaterialValue(friction, m_Friction);
}

void PhysicsMaterial2D::SetBounciness(float bounciness)
{
    m_Bounciness = ClampMaterialValue(bounciness, m_Bounciness);
}

template<class TransferFunction>
void PhysicsMaterial2D::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    transfer.Transfer(m_Friction, "friction");
    transfer.Transfer(m_Bounciness, "bounciness");
    // The clamp waits until both fields have been read, since stored data may hold values outside
    // the range.
    if constexpr (TransferFunction::IsReading())
        CheckConsistency();
}
