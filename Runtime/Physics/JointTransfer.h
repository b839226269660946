#pragma once

// What the joint classes' .cpp files share: the transfer parts, the check
// after a read and the making of a kit joint; included by them only (it
// needs the stream kinds and the kit).

#include <cmath>

#include "Kits/PhysX/include/PxJoint.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Physics/Joint.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"

// The path of the file a reader reads, or "" for streams without one.
template<class TransferFunction>
const char* JointReaderPathName(TransferFunction& transfer)
{
    if constexpr (requires { transfer.GetCachedReader().GetPathName(); })
        return transfer.GetCachedReader().GetPathName();
    else
        return "";
}

inline bool IsFiniteVector(const Vector3f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Puts `reset` into a non-finite `value`; true when it did.
inline bool ReplaceNonFinite(float& value, float reset)
{
    if (std::isfinite(value))
        return false;
    value = reset;
    return true;
}

inline bool ReplaceNonFinite(Vector3f& value, const Vector3f& reset)
{
    if (IsFiniteVector(value))
        return false;
    value = reset;
    return true;
}

template<class TransferFunction>
void Joint::TransferCommonHead(TransferFunction& transfer, bool withAnchors, bool withAxis)
{
    Component::Transfer(transfer);
    transfer.Transfer(m_ConnectedBody, "m_ConnectedBody");
    if (!withAnchors)
        return;
    transfer.Transfer(m_Anchor, "m_Anchor");
    if (withAxis)
        transfer.Transfer(m_Axis, "m_Axis");
    transfer.Transfer(m_AutoConfigureConnectedAnchor, "m_AutoConfigureConnectedAnchor");
    transfer.Align();
    transfer.Transfer(m_ConnectedAnchor, "m_ConnectedAnchor");
}

template<class TransferFunction>
void Joint::TransferCommonTail(TransferFunction& transfer)
{
    transfer.Transfer(m_BreakForce, "m_BreakForce");
    transfer.Transfer(m_BreakTorque, "m_BreakTorque");
    transfer.Transfer(m_EnableCollision, "m_EnableCollision");
    transfer.Transfer(m_EnablePreprocessing, "m_EnablePreprocessing");
}

template<class TransferFunction>
void Joint::ValidateAfterRead(TransferFunction& transfer)
{
    if constexpr (TransferFunction::IsReading())
    {
        if constexpr (requires { transfer.GetCachedReader().GetPathName(); })
            SetSourcePath(JointReaderPathName(transfer));
        if (ReplaceNonFiniteValues())
            ORVEX_ERROR("%s '%s' in '%s' has values that are not finite numbers; they are reset", GetType()->className,
                        GetName(), JointReaderPathName(transfer));
        CheckConsistency();
    }
}

template<class Make>
bool Joint::KeepOrMakeKitJoint(Make&& make)
{
    if (GetKitJoint() != nullptr && !IsKitJointAlive())
        ReleaseKitJoint();
    if (GetKitJoint() != nullptr)
        return true;
    orvexpx::PxRigidActor* own = PrepareOwnActor();
    orvexpx::PxPhysics* physics = GetPhysicsSDK();
    if (own == nullptr || physics == nullptr)
        return false;
    SetKitJoint(make(*physics, own, ConnectedActor()));
    return GetKitJoint() != nullptr;
}
