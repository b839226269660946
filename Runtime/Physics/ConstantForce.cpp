/*
 * Turns four stored vectors into pushes on the Rigidbody of the same game object. RegisterActive
 * puts the node into the fixed behaviour list, whose updates arrive at FixedUpdateHook, and
 * UnregisterActive takes it out again. The setters only store values, so a change acts from the
 * next update on.
 */
#include "Runtime/Physics/ConstantForce.h"

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"

ORVEX_IMPLEMENT_CLASS(ConstantForce, 75)
IMPLEMENT_OBJECT_SERIALIZE(ConstantForce)

void ConstantForce::Reset()
{
    Behaviour::Reset();
    m_Force = m_RelativeForce = m_Torque = m_RelativeTorque = Vector3f(0.0f, 0.0f, 0.0f);
}

void ConstantForce::FixedUpdateHook()
{
    GameObject* gameObject = GetGameObjectPtr();
    // The body is looked up on every call and not cached, so one added or removed while the
    // component is enabled is noticed at the next update.
    Rigidbody* body = gameObject != nullptr
                          ? static_cast<Rigidbody*>(gameObject->QueryComponentByType(Rigidbody::GetTypeStatic()))
                          : nullptr;
    if (body == nullptr)
    {
        ORVEX_REPORT(kLogModeError, GetInstanceID(),
                     "ConstantForce requires a Rigidbody component, but non is present.");
        return;
    }
    body->AddForce(m_Force, 0);
    body->AddRelativeForce(m_RelativeForce, 0);
    body->AddTorque(m_Torque, 0);
    body->AddRelativeTorque(m_RelativeTorque, 0);
}

void ConstantForce::RegisterActive()
{
    GetFixedBehaviourManager().AddBehaviour(m_FixedUpdateNode, -1);
}

void ConstantForce::UnregisterActive()
{
    BehaviourListManager::RemoveBehaviour(m_FixedUpdateNode);
}

template<class TransferFunction>
void ConstantForce::Transfer(TransferFunction& transfer)
{
    // The base class's fields come first; the order of these calls is the stored layout.
    Super::Transfer(transfer);
    transfer.Transfer(m_Force, "m_Force");
    transfer.Transfer(m_RelativeForce, "m_RelativeForce");
    transfer.Transfer(m_Torque, "m_Torque");
    transfer.Transfer(m_RelativeTorque, "m_RelativeTorque");
}
