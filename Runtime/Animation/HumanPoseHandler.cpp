/*
 * Converts between the local transforms of a bound hierarchy and a human pose, over buffers made
 * once and reused by both directions. Each direction first asks Current() whether the avatar, its
 * constant and the root are still usable, since m_Constant is a raw pointer. Reading goes from
 * transforms to avatar pose to human skeleton pose to muscles; writing runs the other way and ends
 * on the transforms.
 */
#include "Runtime/Animation/HumanPoseHandler.h"

#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/AvatarBinding.h"
#include "Runtime/Animation/Core/AvatarBuilder.h"
#include "Runtime/Animation/Core/HumanPose.h"
#include "Runtime/Animation/Core/HumanTrait.h"
#include "Runtime/Animation/Core/Skeleton.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/ObjectModel/PPtr.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/ObjectModel/Transform/TransformChangeMessages.h"

using namespace HumanTrait;

// Where two entries share an index, the later one wins. With indices {2, -1, 0}, source 0 lands in
// destination 2, source 1 nowhere and source 2 in destination 0.
void CopySkeletonPoseThroughIndex(const SkeletonPose& source, SkeletonPose& destination, uint32_t count,
                                  const int32_t* indices)
{
    for (uint32_t i = 0; i < count && i < source.m_Count; ++i)
        if (indices[i] >= 0 && uint32_t(indices[i]) < destination.m_Count)
            destination.m_X[indices[i]] = source.m_X[i];
}

math::float4 NormalizedOrIdentity(const math::float4& q)
{
    const float lengthSquared = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    // Written as a negated test so that a NaN length also gives the identity; a plain <= would let
    // it through.
    if (!(lengthSquared > 1e-30f))
        return math::float4(0.0f, 0.0f, 0.0f, 1.0f);
    const float inverse = 1.0f / std::sqrt(lengthSquared);
    return math::float4(q.x * inverse, q.y * inverse, q.z * inverse, q.w * inverse);
}

namespace
{
// The muscle array's three parts: the body, then each hand.
float* MuscleSlot(HumanPose& pose, uint32_t muscle)
{
    // The index has no upper check here: callers stay below kMuscleCount. Each hand has its own
    // array, so its first muscle is subtracted to start at 0.
    if (muscle < uint32_t(kBodyMuscleCount))
        return &pose.m_DoFArray[muscle];
    if (muscle < uint32_t(kRightHandFirstMuscle))
        return &pose.m_LeftHandPose.m_DoFArray[muscle - kLeftHandFirstMuscle];
    return &pose.m_RightHandPose.m_DoFArray[muscle - kRightHandFirstMuscle];
}
} // namespace

HumanPoseHandler* HumanPoseHandler::Create(Avatar* avatar, Transform* root)
{
    if (avatar == nullptr || root == nullptr || !avatar->IsHuman())
        return nullptr;
    return ORVEX_NEW_ALIGNED(HumanPoseHandler, kMemAnimation, 16, *avatar, *root);
}

void HumanPoseHandler::Destroy(HumanPoseHandler* handler)
{
    if (handler != nullptr)
        ORVEX_DELETE(handler, kMemAnimation);
}

HumanPoseHandler::HumanPoseHandler(Avatar& avatar, Transform& root)
    : m_AvatarID(avatar.GetInstanceID()), m_AvatarVersion(avatar.GetAssetVersion()), m_RootID(root.GetInstanceID()),
      m_Constant(avatar.GetAsset())
{
    m_Binding = BindSkeletonTransforms(root, m_Constant, avatar.GetName(), kMemAnimation);
    const Skeleton& skeleton = *m_Constant->m_AvatarSkeleton;
    const Skeleton& human = *m_Constant->m_Human->m_Skeleton;
    // Slot 0 is the local and slot 1 the global pose of the avatar skeleton; the five poses below
    // fit the human skeleton. A null from a creation is not handled here but makes Current()
    // answer null.
    for (SkeletonPose*& pose : m_AvatarPose)
        pose = CreateSkeletonPose(skeleton, m_Arena);
    for (SkeletonPose*& pose : m_HumanPose)
        pose = CreateSkeletonPose(human, m_Arena);
}

HumanPoseHandler::~HumanPoseHandler()
{
    AvatarTransformBinding::Release(m_Binding);
}

const AvatarConstant* HumanPoseHandler::Current() const
{
    // The constant is not dereferenced until the live avatar has confirmed it by version and
    // address; before that it may point to freed memory.
    const Avatar* avatar = PPtr<Avatar>::FromInstanceID(m_AvatarID).Resolve();
    if (avatar == nullptr || avatar->GetAssetVersion() != m_AvatarVersion || avatar->GetAsset() != m_Constant)
        return nullptr;
    if (PPtr<Transform>::FromInstanceID(m_RootID).Resolve() == nullptr)
        return nullptr;
    for (SkeletonPose* pose : m_AvatarPose)
        if (pose == nullptr)
            return nullptr;
    for (SkeletonPose* pose : m_HumanPose)
        if (pose == nullptr)
            return nullptr;
    // Both callers read element 0 of the index array, so an empty array counts as unusable.
    return m_Constant->m_HumanSkeletonIndexCount != 0 ? m_Constant : nullptr;
}

void HumanPoseHandler::ReadBoundPose(const AvatarConstant& constant)
{
    SkeletonPose& local = *m_AvatarPose[0];
    // Nodes without a transform keep the avatar's default values.
    if (const SkeletonPose* defaults = constant.m_DefaultPose.Get())
        CopySkeletonPose(*defaults, local);
    for (uint32_t i = 0; i < m_Binding->nodeCount && i < local.m_Count; ++i)
        if (const Transform* transform = m_Binding->nodeTransforms[i])
            local.m_X[i] = ReadLocalTransform(*transform);
}

bool HumanPoseHandler::GetHumanPose(math::float3& bodyPosition, math::float4& bodyRotation, float* muscles)
{
    const AvatarConstant* constant = Current();
    if (constant == nullptr || muscles == nullptr)
        return false;
    const Skeleton& skeleton = *constant->m_AvatarSkeleton;
    const Human& human = *constant->m_Human;
    const int32_t r = constant->m_HumanSkeletonIndexArray[0];
    SkeletonPose& local = *m_AvatarPose[0];
    SkeletonPose& global = *m_AvatarPose[1];
    SkeletonPose& humanLocal = *m_HumanPose[0];
    ReadBoundPose(*constant);

    // The human's own skeleton pose goes in first, so human nodes without a counterpart in the
    // avatar skeleton keep usable values after the copy by ID.
    CopySkeletonPose(*human.m_SkeletonPose, humanLocal);
    SkeletonPoseCopyByID(skeleton, local, *human.m_Skeleton, humanLocal);
    if (r >= 0 && uint32_t(r) < skeleton.m_NodeCount)
    {
        // Human node 0 takes the global transform of avatar node r, so the avatar nodes above r
        // still count in the human pose.
        SkeletonPoseComputeGlobal(skeleton, local, global, r, 0);
        humanLocal.m_X[0] = global.m_X[r];
    }
    HumanPose pose;
    HumanPoseFromSkeletonPose(human, humanLocal, pose, *m_HumanPose[1], *m_HumanPose[2], *m_HumanPose[3],
                              *m_HumanPose[4]);
    bodyPosition = pose.m_RootX.t;
    bodyRotation = NormalizedOrIdentity(pose.m_RootX.q);
    for (uint32_t m = 0; m < kMuscleCount; ++m)
        muscles[m] = *MuscleSlot(pose, m);
    return true;
}

bool HumanPoseHandler::SetHumanPose(const math::float3& bodyPosition, const math::float4& bodyRotation,
                                    const float* muscles)
{
    const AvatarConstant* constant = Current();
    Transform* root = PPtr<Transform>::FromInstanceID(m_RootID).Resolve();
    if (constant == nullptr || root == nullptr || muscles == nullptr)
        return false;
    const Skeleton& skeleton = *constant->m_AvatarSkeleton;
    const Human& human = *constant->m_Human;
    const Skeleton& humanSkeleton = *human.m_Skeleton;
    const int32_t r = constant->m_HumanSkeletonIndexArray[0];
    SkeletonPose& avatarPose = *m_AvatarPose[0];
    SkeletonPose& humanLocal = *m_HumanPose[0];
    SkeletonPose& work = *m_HumanPose[1];

    // The pose is solved against the root's world transform, which also becomes avatar node 0
    // below.
    math::xform placement;
    const Vector3f position = root->GetPosition();
    const Quaternionf rotation = root->GetRotation();
    const Vector3f scale = root->GetLossyScale();
    placement.t = math::float3(position.x, position.y, position.z);
    placement.q = math::float4(rotation.x, rotation.y, rotation.z, rotation.w);
    placement.s = math::float3(scale.x, scale.y, scale.z);

    HumanPose pose, applied;
    pose.m_RootX.t = bodyPosition;
    pose.m_RootX.q = bodyRotation;
    for (uint32_t m = 0; m < kMuscleCount; ++m)
        *MuscleSlot(pose, m) = muscles[m];
    SkeletonPoseFromHumanPose(human, pose, nullptr, placement, applied, humanLocal, work);
    // The solved pose replaces whatever the solver left in work; the twist step and the re-rooting
    // then change work, while humanLocal stays as solved.
    CopySkeletonPose(humanLocal, work);
    DistributeTwist(human, work, *m_HumanPose[2]);

    CopySkeletonPose(*constant->m_AvatarSkeletonPose, avatarPose);
    avatarPose.m_X[0] = placement;
    if (r >= 0 && uint32_t(r) < skeleton.m_NodeCount && humanSkeleton.m_NodeCount > 1)
    {
        // The human pose re-rooted on the avatar node that carries it.
        SkeletonPoseComputeGlobal(skeleton, avatarPose, avatarPose, r, 0);
        // Needs node 0 as solved, so it must run before the next line replaces it. Node 1 keeps
        // its global transform while its parent changes: with translations only, node 1 at height
        // 1.2 under a new parent at height 1.0 gets local height 0.2.
        SkeletonPoseComputeGlobal(humanSkeleton, work, work, 1, 1);
        work.m_X[0] = avatarPose.m_X[r];
        // Returns the avatar chain to local values, after its global value at r has been taken.
        SkeletonPoseComputeLocal(skeleton, avatarPose, avatarPose, r, 0);
        SkeletonPoseComputeLocal(humanSkeleton, work, work, 1, 1);
        // Element 0 now carries r's own local value, so the indexed copy below writes back to r
        // what it already holds.
        work.m_X[0] = avatarPose.m_X[r];
    }
    CopySkeletonPoseThroughIndex(work, avatarPose, constant->m_HumanSkeletonIndexCount,
                                 constant->m_HumanSkeletonIndexArray.Get());
    // The root itself is placed by its own parent; the rest is local.
    WriteLocalPose(*m_Binding, avatarPose.m_X.Get(), true);
    root->SendTransformChanged(kTransformChangedPosition | kTransformChangedRotation);
    return true;
}
