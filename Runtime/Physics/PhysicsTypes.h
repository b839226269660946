#pragma once

// Conversions between the engine's and the kit's math types, and the filter
// words the colliders and bodies write: the contact-report bits a game
// object's message interest asks for and the continuous-detection bits of a
// detection mode.
//
// Threading: plain functions, any thread.

#include <cstdint>

#include "Kits/PhysX/include/PxFoundation.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/ObjectModel/ScriptMessageId.h"

inline orvexpx::PxVec3 ToPxVec3(const Vector3f& v)
{
    return orvexpx::PxVec3(v.x, v.y, v.z);
}

inline Vector3f ToVector3(const orvexpx::PxVec3& v)
{
    return Vector3f(v.x, v.y, v.z);
}

inline orvexpx::PxQuat ToPxQuat(const Quaternionf& q)
{
    return orvexpx::PxQuat(q.x, q.y, q.z, q.w);
}

inline Quaternionf ToQuaternion(const orvexpx::PxQuat& q)
{
    return Quaternionf(q.x, q.y, q.z, q.w);
}

// Whether a game object's message-interest mask holds the message.
inline bool WantsMessage(uint32_t mask, const ScriptMessageId& message)
{
    const int32_t index = message.GetMessageIndex();
    return message.IsInterestMaskMessage() && index >= 0 && index < 32 && (mask & (1u << index)) != 0;
}

// The contact-report pair flags a shape asks for: found, persists, lost and
// points for "OnCollisionStay"; found, lost and points for enter or exit.
uint32_t ContactReportBits(uint32_t interestMask);

// Word 2 with its continuous bits for the detection mode (1 continuous
// against statics, 2 against statics and dynamics).
inline uint32_t ContinuousFilterBits(uint32_t word2, int32_t mode)
{
    word2 &= ~0xCu;
    if (mode == 1)
        word2 |= 0x4u;
    else if (mode == 2)
        word2 |= 0xCu;
    return word2;
}
