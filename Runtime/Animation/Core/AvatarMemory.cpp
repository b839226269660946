/*
 * Lists the memory record's fields for the blob layout, constructs a fresh record in a blob
 * allocator, and advances the record's root transform by one step of a motion's velocities.
 */
#include "Runtime/Animation/Core/AvatarMemory.h"

#include "Runtime/Animation/Core/PoseMath.h"
#include "Runtime/Serialization/SerializedFile/BlobBuilder.h"
#include "Runtime/Serialization/SerializedFile/BlobSizer.h"
#include "Runtime/Serialization/Transfer/TransferInstantiation.h"

template<class TransferFunction>
void AvatarMemory::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_AvatarX, "m_AvatarX");
    transfer.Transfer(m_LeftFootX, "m_LeftFootX");
    transfer.Transfer(m_RightFootX, "m_RightFootX");
    transfer.Transfer(m_Pivot, "m_Pivot");
    transfer.Transfer(m_PivotWeight, "m_PivotWeight");
    transfer.Transfer(m_FirstEval, "m_FirstEval");
    transfer.Transfer(m_SkeletonPoseOutputReady, "m_SkeletonPoseOutputReady");
    transfer.Align();
}

// The template's body is visible only in this source file, so it has to be instantiated here.
INSTANTIATE_BLOB_LAYOUT_TRANSFER(AvatarMemory)

AvatarMemory* CreateAvatarMemory(BlobAllocator& allocator)
{
    return allocator.Construct<AvatarMemory>();
}

void IntegrateRootMotion(const AvatarConstant& avatar, const MotionVelocity& velocity, AvatarMemory& memory)
{
    math::float4 step = velocity.m_Linear * velocity.m_DeltaTime;
    const Human* human = avatar.m_Human.Get();
    const Skeleton* humanSkeleton = human != nullptr ? human->m_Skeleton.Get() : nullptr;
    if (humanSkeleton != nullptr && humanSkeleton->m_NodeCount > 0)
        step = step * human->m_Scale;
    math::xform& x = memory.m_AvatarX;
    // The step is turned by the rotation held before this update, so x.q has to change last. With
    // velocity 3 along x, a step of 0.5, human scale 1 and s = 2, the root moves 3 units along its
    // own x axis.
    const math::float4 moved = math::QuatRotate(x.q, math::Load(x.s) * step);
    x.t = math::Store3(math::Load(x.t) + moved);
    x.q = math::QuatMul(x.q, RotationFromAngularVelocity(velocity.m_Angular, velocity.m_DeltaTime));
}
