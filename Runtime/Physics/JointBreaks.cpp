// The physics manager's joint-break processing after the fixed step: the
// joints the kit reported broken get "OnJointBreak" with the length of the
// force they last applied (while their game object is active), then the
// joint component is destroyed (also on an inactive game object).

#include <cstring>

#include "Runtime/ObjectModel/BuiltinMessages.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/MessageData.h"
#include "Runtime/ObjectModel/MessageParameterTypes.h"
#include "Runtime/Physics/Joint.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"

namespace
{
Joint* ResolveJoint(int32_t id)
{
    Object* object = id != 0 ? InstanceIDToObject(id) : nullptr;
    return object != nullptr && object->IsDerivedFrom(Joint::GetTypeStatic()) ? static_cast<Joint*>(object) : nullptr;
}

bool IsOnActiveGameObject(const Joint& joint)
{
    return joint.GetGameObjectPtr() != nullptr && joint.GetGameObjectPtr()->IsActive();
}
} // namespace

void PhysicsManager::ProcessJointBreaks()
{
    if (m_BrokenJoints.empty())
        return;
    // The forces first: a message may change or destroy other joints.
    dynamic_array<float> forces(m_BrokenJoints.size(), 0.0f, kMemTempAlloc);
    for (size_t i = 0; i < m_BrokenJoints.size(); ++i)
    {
        Joint* joint = ResolveJoint(m_BrokenJoints[i]);
        if (joint == nullptr || !IsOnActiveGameObject(*joint))
            continue;
        Vector3f force, torque;
        joint->GetCurrentForceAndTorque(force, torque);
        forces[i] = Magnitude(force);
    }
    for (size_t i = 0; i < m_BrokenJoints.size(); ++i)
    {
        const int32_t id = m_BrokenJoints[i];
        if (id == 0)
            continue;
        if (Joint* joint = ResolveJoint(id); joint != nullptr && IsOnActiveGameObject(*joint))
        {
            const bool wasForbidden = SetDestroyImmediateForbidden(true);
            MessageData data;
            data.type = &MessageParameterTypes::Float;
            std::memcpy(&data.data, &forces[i], sizeof(float));
            joint->GetGameObjectPtr()->SendMessageAny(kOnJointBreak, data);
            SetDestroyImmediateForbidden(wasForbidden);
        }
        if (Joint* joint = ResolveJoint(id); joint != nullptr && joint->GetGameObjectPtr() != nullptr)
        {
            const bool wasForbidden = SetDestroyImmediateForbidden(false);
            DestroyObjectHighLevel(joint, false);
            SetDestroyImmediateForbidden(wasForbidden);
        }
    }
    m_BrokenJoints.clear();
}
