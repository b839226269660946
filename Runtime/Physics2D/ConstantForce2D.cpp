/*
 * Registers a behaviour with the fixed-step list while it is active, and from that list's hook
 * hands three stored values to the rigid body on the same game object. The setters, Reset and the
 * consistency check keep those fields finite. The hook therefore passes them on without a check of
 * its own, and a new path that writes the fields has to keep the same rule.
 */
#include "Runtime/Physics2D/ConstantForce2D.h"

#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"

#include <cmath>

#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/Physics2D/Rigidbody2D.h"

ORVEX_IMPLEMENT_CLASS(PhysicsUpdateBehaviour2D, 246, .isAbstract = true)
ORVEX_IMPLEMENT_CLASS(ConstantForce2D, 247)
IMPLEMENT_OBJECT_SERIALIZE(ConstantForce2D)

namespace
{
// The factor applied to the stored torque.
constexpr double kTorqueDegreesToRadians = 0.01745329238474369;

bool IsFiniteVector(const Vector2f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y);
}
} // namespace

void PhysicsUpdateBehaviour2D::RegisterActive()
{
    GetFixedBehaviourManager().AddBehaviour(m_FixedUpdateLink, -1);
}

void PhysicsUpdateBehaviour2D::UnregisterActive()
{
    BehaviourListManager::RemoveBehaviour(m_FixedUpdateLink);
}

void ConstantForce2D::Reset()
{
    PhysicsUpdateBehaviour2D::Reset();
    m_Force = m_RelativeForce = Vector2f(0.0f, 0.0f);
    m_Torque = 0.0f;
}

void ConstantForce2D::CheckConsistency()
{
    PhysicsUpdateBehaviour2D::CheckConsistency();
    if (!IsFiniteVector(m_Force))
        m_Force = Vector2f(0.0f, 0.0f);
    if (!IsFiniteVector(m_RelativeForce))
        m_RelativeForce = Vector2f(0.0f, 0.0f);
    if (!std::isfinite(m_Torque))
        m_Torque = 0.0f;
}

// A vector with one bad component is refused whole: (NaN, 3) leaves the earlier force in place,
// whereas CheckConsistency would replace such a stored value with zero.
void ConstantForce2D::SetForce(const Vector2f& force)
{
    if (IsFiniteVector(force))
        m_Force = force;
}

void ConstantForce2D::SetRelativeForce(const Vector2f& force)
{
    if (IsFiniteVector(force))
        m_RelativeForce = force;
}

void ConstantForce2D::SetTorque(float torque)
{
    if (std::isfinite(torque))
        m_Torque = torque;
}

void ConstantForce2D::FixedUpdateHook()
{
    // The body is looked up afresh in each call, so no pointer to it is held between steps.
    GameObject* gameObject = GetGameObjectPtr();
    Rigidbody2D* body = gameObject != nullptr
                            ? static_cast<Rigidbody2D*>(gameObject->QueryComponentByType(Rigidbody2D::GetTypeStatic()))
                            : nullptr;
    if (body == nullptr)
        return;
    body->AddForce(m_Force, kForceMode2DForce);
    body->AddRelativeForce(m_RelativeForce, kForceMode2DForce);
    // The product is formed in double and narrowed once; a stored torque of 90 reaches the body as
    // about 1.5708.
    body->AddTorque(float(double(m_Torque) * kTorqueDegreesToRadians), kForceMode2DForce);
}

template<class TransferFunction>
void ConstantForce2D::Transfer(TransferFunction& transfer)
{
    PhysicsUpdateBehaviour2D::Transfer(transfer);
    transfer.Transfer(m_Force, "m_Force");
    transfer.Transfer(m_RelativeForce, "m_RelativeForce");
    transfer.Transfer(m_Torque, "m_Torque");
}
