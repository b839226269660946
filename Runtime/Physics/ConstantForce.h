#pragma once

// The constant-force component (class id 75, a behaviour): while enabled on
// an active game object it pushes the game object's rigid body in every
// fixed step with a world force, a body-frame force, a world torque and a
// body-frame torque (force mode 0). Without a body it logs "ConstantForce
// requires a Rigidbody component, but non is present." in every step.
//
// Threading: main thread (the fixed-step behaviour list).
// Ownership: none beyond its fields; the body is its game object's.

#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/ObjectModel/Behaviour.h"
#include "Runtime/ObjectModel/BehaviourListManager.h"

class ConstantForce : public Behaviour
{
public:
    DECLARE_OBJECT_SERIALIZE()

    ConstantForce(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode), m_FixedUpdateNode(this) {}

    ORVEX_DECLARE_CLASS(ConstantForce, Behaviour)

    void Reset() override;
    void FixedUpdateHook() override;
    void RegisterActive() override;
    void UnregisterActive() override;

    const Vector3f& GetForce() const { return m_Force; }
    void SetForce(const Vector3f& force) { m_Force = force; }
    const Vector3f& GetRelativeForce() const { return m_RelativeForce; }
    void SetRelativeForce(const Vector3f& force) { m_RelativeForce = force; }
    const Vector3f& GetTorque() const { return m_Torque; }
    void SetTorque(const Vector3f& torque) { m_Torque = torque; }
    const Vector3f& GetRelativeTorque() const { return m_RelativeTorque; }
    void SetRelativeTorque(const Vector3f& torque) { m_RelativeTorque = torque; }

private:
    Vector3f m_Force{0.0f, 0.0f, 0.0f};
    Vector3f m_RelativeForce{0.0f, 0.0f, 0.0f};
    Vector3f m_Torque{0.0f, 0.0f, 0.0f};
    Vector3f m_RelativeTorque{0.0f, 0.0f, 0.0f};
    BehaviourListNode m_FixedUpdateNode;
};
