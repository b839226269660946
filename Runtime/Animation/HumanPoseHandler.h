#pragma once

// Reading and writing a human pose (body position and rotation, 95 muscles)
// on the transforms under a root, through a human avatar: the transforms
// bound to the avatar skeleton's nodes by their paths, the avatar's
// retargeting between its human skeleton and the muscle space, and working
// poses of its own.
//
// The handler does not keep the avatar alive: it remembers the avatar's
// instance id and its constant's version, and answers false once the avatar
// is destroyed or its constant replaced (the constant it was made over is
// then gone); a destroyed root or bound transform also makes it answer
// false or skip that transform. Create refuses avatars that are not human.
//
// Threading: main thread. Ownership: the creator owns the handler (label
// kMemAnimation); the handler owns its binding and its poses.

#include <cstdint>

#include "Runtime/Animation/Core/AnimationRecords.h"
#include "Runtime/Serialization/SerializedFile/BlobAllocator.h"

class Avatar;
class Transform;
struct AvatarTransformBinding;

// destination[indices[i]] = source[i] for i below count, skipping -1 and
// indices outside the destination.
void CopySkeletonPoseThroughIndex(const SkeletonPose& source, SkeletonPose& destination, uint32_t count,
                                  const int32_t* indices);

// q normalised; the identity when its squared length is not above 1e-30.
math::float4 NormalizedOrIdentity(const math::float4& q);

class HumanPoseHandler
{
public:
    static constexpr uint32_t kMuscleCount = 95;

    // Null unless the avatar is human and the root is given.
    static HumanPoseHandler* Create(Avatar* avatar, Transform* root);
    static void Destroy(HumanPoseHandler* handler);
    // Create's work: the avatar must be human.
    HumanPoseHandler(Avatar& avatar, Transform& root);
    ~HumanPoseHandler();
    HumanPoseHandler(const HumanPoseHandler&) = delete;
    HumanPoseHandler& operator=(const HumanPoseHandler&) = delete;

    // muscles holds kMuscleCount values (body, left hand, right hand).
    bool GetHumanPose(math::float3& bodyPosition, math::float4& bodyRotation, float* muscles);
    bool SetHumanPose(const math::float3& bodyPosition, const math::float4& bodyRotation, const float* muscles);

private:
    // The constant while the avatar and root live and the constant is the
    // one the handler was made over; else null.
    const AvatarConstant* Current() const;
    void ReadBoundPose(const AvatarConstant& constant);

    int32_t m_AvatarID = 0;
    uint32_t m_AvatarVersion = 0;
    int32_t m_RootID = 0;
    const AvatarConstant* m_Constant = nullptr;
    AvatarTransformBinding* m_Binding = nullptr;
    ChainedBlobAllocator m_Arena{kMemAnimation};
    SkeletonPose* m_AvatarPose[2] = {};
    SkeletonPose* m_HumanPose[5] = {};
};
