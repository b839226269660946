#pragma once

// The 2D components that work in the fixed-step behaviour list rather than
// in the 2D physics manager. PhysicsUpdateBehaviour2D (class id 246,
// abstract) keeps the list node and is in the list with ordering value -1
// exactly while it is active and enabled. ConstantForce2D (247) adds a world
// force, a force in the body's rotated frame and a torque (degrees, converted
// when applied) to its game object's Rigidbody2D in every fixed step; without
// a body it does nothing. Non-finite values are refused by the setters and
// zeroed by the consistency check, so none reaches a body.
//
// Threading: main thread (the fixed-step behaviour list).
// Ownership: none beyond its fields; the body is its game object's.

#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/ObjectModel/Behaviour.h"
#include "Runtime/ObjectModel/BehaviourListManager.h"

class PhysicsUpdateBehaviour2D : public Behaviour
{
public:
    PhysicsUpdateBehaviour2D(MemoryLabel label, ObjectCreationMode mode)
        : Behaviour(label, mode), m_FixedUpdateLink(this)
    {
    }
    ORVEX_DECLARE_CLASS(PhysicsUpdateBehaviour2D, Behaviour)

    void RegisterActive() override;
    void UnregisterActive() override;
    bool IsInFixedList() const { return m_FixedUpdateLink.IsInList(); }

private:
    BehaviourListNode m_FixedUpdateLink;
};

class ConstantForce2D : public PhysicsUpdateBehaviour2D
{
    DECLARE_OBJECT_SERIALIZE()

public:
    ConstantForce2D(MemoryLabel label, ObjectCreationMode mode) : PhysicsUpdateBehaviour2D(label, mode) {}
    ORVEX_DECLARE_CLASS(ConstantForce2D, PhysicsUpdateBehaviour2D)

    void Reset() override;
    void CheckConsistency() override;
    void FixedUpdateHook() override;

    const Vector2f& GetForce() const { return m_Force; }
    void SetForce(const Vector2f& force);
    const Vector2f& GetRelativeForce() const { return m_RelativeForce; }
    void SetRelativeForce(const Vector2f& force);
    float GetTorque() const { return m_Torque; }
    void SetTorque(float torque);

private:
    Vector2f m_Force{0.0f, 0.0f};
    Vector2f m_RelativeForce{0.0f, 0.0f};
    float m_Torque = 0.0f;
};
