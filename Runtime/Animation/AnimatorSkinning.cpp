/*
 * Supplies skinned meshes with bone matrices taken from an Animator's skeleton pose when the bones
 * have no Transforms of their own. Bone ids are first resolved to skeleton node indices; a capture
 * step then copies those nodes and the root bone out of the Animator's pose, and a job turns the
 * copy into matrices. The copy is what separates the two sides, since the job reads only its own
 * data and never the Animator. The job data owns the copied pose, and the job frees that data when
 * it ends. The overloads taking a plain Object check its type before they forward to the Animator
 * versions.
 */
#include "Runtime/Animation/AnimatorSkinning.h"

#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/Core/AnimatorRecords.h"
#include "Runtime/Animation/Core/AvatarMemory.h"
#include "Runtime/Animation/Core/PoseMath.h"
#include "Runtime/Animation/Core/Skeleton.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Renderers/SkinnedMeshAnimatorJob.h"

namespace
{
// The pose transform as a matrix: the scaled rotation's axes in the first
// three columns, the translation in the fourth.
Matrix4x4f PoseMatrix(const math::float4 axes[3], const math::float4& t)
{
    Matrix4x4f m;
    for (int column = 0; column < 3; ++column)
    {
        // Elements are stored column by column, so column 1, row 2 is index 6. The fourth row
        // stays 0, 0, 0, 1.
        m.m_Data[column * 4 + 0] = axes[column].x;
        m.m_Data[column * 4 + 1] = axes[column].y;
        m.m_Data[column * 4 + 2] = axes[column].z;
        m.m_Data[column * 4 + 3] = 0.0f;
    }
    m.m_Data[12] = t.x;
    m.m_Data[13] = t.y;
    m.m_Data[14] = t.z;
    m.m_Data[15] = 1.0f;
    return m;
}

// Scaling the rotation's columns applies the scale before the rotation. With no rotation, a scale
// of (2, 1, 1) gives (2, 0, 0) as the first axis.
void ScaledAxes(const math::xform& x, math::float4 axes[3])
{
    math::QuatToColumns(x.q, axes[0], axes[1], axes[2]);
    axes[0] = axes[0] * x.s.x;
    axes[1] = axes[1] * x.s.y;
    axes[2] = axes[2] * x.s.z;
}

// Nodes outside the pose copy as the default transform (an identity
// matrix).
math::xform NodeOrIdentity(const SkeletonPose& pose, uint16_t node)
{
    return node < pose.m_Count ? pose.m_X[node] : math::xform();
}
} // namespace

// --- The Animator's side -----------------------------------------------------------

const SkeletonPose* Animator::GetSkeletonPose() const
{
    const AvatarMemory* memory = m_AvatarData.memory;
    const AvatarOutput* output = m_AvatarData.output;
    // The output buffer may exist before a pose has been written to it, so the ready flag decides,
    // not the pointer alone.
    if (memory == nullptr || output == nullptr || !memory->m_SkeletonPoseOutputReady)
        return nullptr;
    return output->m_SkeletonPoseGlobal;
}

// --- The skinned meshes' side --------------------------------------------------------

bool GetSkeletonBoneIndices(const AvatarConstant* avatar, bool hasTransformHierarchy, const char* avatarName,
                            const uint32_t* boneIDs, int32_t count, uint16_t* nodes)
{
    // These cases fail quietly; only a bone that is missing from an existing skeleton logs an
    // error.
    if (hasTransformHierarchy || avatar == nullptr || avatar->m_AvatarSkeleton.IsNull())
        return false;
    const Skeleton& skeleton = *avatar->m_AvatarSkeleton;
    for (int32_t i = 0; i < count; ++i)
    {
        const int32_t node = SkeletonFindNode(skeleton, boneIDs[i]);
        // Indices are stored in 16 bits, so a node above 65535 is refused rather than cut short.
        if (node < 0 || node > 0xFFFF)
        {
            ORVEX_ERROR("The input bones do not match the skeleton of the Avatar(%s).\nPlease check if the Avatar is "
                        "generated in optimized mode, or if the Avatar is valid for the attached SkinnedMeshRenderer.",
                        avatarName != nullptr ? avatarName : "NULL");
            // Entries before the failing bone are already written, so `nodes` is usable only when
            // the result is true.
            return false;
        }
        nodes[i] = uint16_t(node);
    }
    return true;
}

bool GetAnimatorSkeletonBoneIndices(const Animator& animator, const uint32_t* boneIDs, int32_t count, uint16_t* nodes)
{
    const Avatar* avatar = animator.GetAvatarReference();
    return GetSkeletonBoneIndices(avatar != nullptr ? avatar->GetAsset() : nullptr, animator.GetHasTransformHierarchy(),
                                  avatar != nullptr ? avatar->GetName() : nullptr, boneIDs, count, nodes);
}

bool CaptureAnimatorPose(Animator& animator, SkinnedMeshAnimatorJobData& data)
{
    // Waits for the Animator's outstanding work first; the pose must not be read while jobs may
    // still write it.
    animator.CompleteFence();
    const SkeletonPose* pose = animator.GetSkeletonPose();
    return pose != nullptr && CopySkinningPose(*pose, data);
}

bool CopySkinningPose(const SkeletonPose& pose, SkinnedMeshAnimatorJobData& data)
{
    // A missing root refuses the whole copy because every bone is placed relative to it, whereas a
    // missing bone merely becomes an identity.
    if (data.rootNodeIndex >= pose.m_Count)
        return false;
    // One extra slot holds the root bone after the others: 3 bones take 4 transforms, with the
    // root at index 3. The job relies on this layout.
    const size_t count = size_t(data.boneCount) + 1;
    math::xform* copy = static_cast<math::xform*>(
        ORVEX_MALLOC_ALIGNED_NULL(kMemTempJobAlloc, sizeof(math::xform) * count, alignof(math::xform)));
    if (copy == nullptr)
        return false;
    for (int32_t i = 0; i < data.boneCount; ++i)
        copy[i] = NodeOrIdentity(pose, data.boneNodeIndices[i]);
    copy[data.boneCount] = pose.m_X[data.rootNodeIndex];
    // The previous copy is released only once the new one is complete, so a failed call leaves the
    // data with the pose it had.
    if (data.pose != nullptr)
        ORVEX_FREE(kMemTempJobAlloc, data.pose);
    data.pose = copy;
    return true;
}

// Takes over `data` and frees it on both ways out, so the caller must not touch it after the job
// has run.
void AnimatorSkinningJob(SkinnedMeshAnimatorJobData* data)
{
    const math::xform* pose = static_cast<const math::xform*>(data->pose);
    if (pose == nullptr)
    {
        ORVEX_ERROR("no animated pose. thread failure.");
        // Identity matrices are written so that the renderer does not read unset output.
        for (int32_t i = 0; i < data->boneCount; ++i)
            data->output[i].SetIdentity();
        FreeSkinnedMeshAnimatorJobData(data);
        return;
    }
    // The root bone's frame: its position and rotation taken out.
    const math::xform& root = pose[data->boneCount];
    // For a unit quaternion the conjugate is the inverse. The root's scale is not taken out.
    const math::float4 inverse = math::QuatConj(root.q);
    const math::float4 rootT = math::Load(root.t);
    for (int32_t i = 0; i < data->boneCount; ++i)
    {
        Matrix4x4f& out = data->output[i];
        const math::xform& x = pose[i];
        math::float4 axes[3];
        ScaledAxes(x, axes);
        math::float4 t = math::Load(x.t);
        // A raw pose stays in the pose's own space and skips the bind poses too.
        if (!data->rawPose)
        {
            for (math::float4& axis : axes)
                axis = math::QuatRotate(inverse, axis);
            // The offset is taken before rotating. With an unrotated root at (1, 0, 0), a bone at
            // (3, 0, 0) ends at (2, 0, 0).
            t = math::QuatRotate(inverse, t - rootT);
        }
        out = PoseMatrix(axes, t);
        if (!data->rawPose && data->bindPoses != nullptr)
            MultiplyMatrices4x4(&out, &data->bindPoses[i], &out);
    }
    FreeSkinnedMeshAnimatorJobData(data);
}

bool GetAnimatorSkeletonBoneIndices(Object& animator, const uint32_t* boneIDs, int32_t count, uint16_t* nodes)
{
    // The check guards the cast: any object that is not an Animator gives false.
    return animator.IsDerivedFrom(Animator::GetTypeStatic()) &&
           GetAnimatorSkeletonBoneIndices(static_cast<const Animator&>(animator), boneIDs, count, nodes);
}

bool CaptureAnimatorPose(Object& animator, SkinnedMeshAnimatorJobData& data)
{
    return animator.IsDerivedFrom(Animator::GetTypeStatic()) &&
           CaptureAnimatorPose(static_cast<Animator&>(animator), data);
}
