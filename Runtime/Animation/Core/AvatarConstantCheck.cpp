/*
 * Tests an avatar constant table by table and hands back a fixed phrase for the first problem, or
 * null when none turns up. CheckAvatarConstant takes the skeletons first, because their node
 * counts are the bounds for the poses and index arrays after them, and leaves the human record to
 * CheckHuman at the end. The helpers share one null-or-phrase result, so a caller only has to pass
 * on what it gets.
 */
#include "Runtime/Animation/Core/AvatarConstantCheck.h"

namespace
{
const char* CheckSkeleton(const Skeleton* skeleton)
{
    // An absent skeleton passes here; the callers then count it as zero nodes, which makes -1 the
    // only index they accept into it.
    if (skeleton == nullptr)
        return nullptr;
    if (skeleton->m_IDCount != skeleton->m_NodeCount)
        return "has a skeleton whose node IDs do not match its nodes";
    for (uint32_t i = 0; i < skeleton->m_NodeCount; ++i)
    {
        const SkeletonNode& node = skeleton->m_Node[i];
        // Node 0 can only have parent -1, and node 3 may name -1 to 2. Each step towards the root
        // lowers the index, so one pass in index order meets a parent before its children.
        if (node.m_ParentId < -1 || node.m_ParentId >= int32_t(i))
            return "has a skeleton node whose parent does not precede it";
        // -1 stands for no axes. Lower values are refused before the cast, which would turn them
        // into large unsigned numbers.
        if (node.m_AxesId < -1 || (node.m_AxesId != -1 && uint32_t(node.m_AxesId) >= skeleton->m_AxesCount))
            return "has a skeleton node whose axes are out of range";
    }
    return nullptr;
}

const char* CheckPose(const SkeletonPose* pose, const Skeleton* skeleton)
{
    const uint32_t nodes = skeleton != nullptr ? skeleton->m_NodeCount : 0;
    // An empty pose counts as absent and a longer one is accepted: for 20 nodes, counts 0, 20 and
    // 25 pass and 19 fails. Code that walks a pose by node index must therefore still handle a
    // count of 0.
    if (pose != nullptr && pose->m_Count != 0 && pose->m_Count < nodes)
        return "has a pose with fewer transforms than its skeleton has nodes";
    return nullptr;
}

bool InRangeOrAbsent(int32_t index, uint32_t count)
{
    return index == -1 || (index >= 0 && uint32_t(index) < count);
}

const char* CheckIndices(const int32_t* indices, uint32_t count, uint32_t range, const char* problem)
{
    // With a count of 0 the array is not touched, so it may be null then.
    for (uint32_t i = 0; i < count; ++i)
        if (!InRangeOrAbsent(indices[i], range))
            return problem;
    return nullptr;
}

const char* CheckHuman(const Human& human)
{
    const Skeleton* skeleton = human.m_Skeleton.Get();
    if (const char* problem = CheckSkeleton(skeleton))
        return problem;
    if (const char* problem = CheckPose(human.m_SkeletonPose.Get(), skeleton))
        return problem;
    const uint32_t nodes = skeleton != nullptr ? skeleton->m_NodeCount : 0;
    if (const char* problem = CheckIndices(human.m_HumanBoneIndex, Human::kBoneCount, nodes,
                                           "has a human bone naming a node out of range"))
        return problem;
    if (const char* problem = CheckIndices(human.m_ColliderIndex, Human::kBoneCount, human.m_ColliderCount,
                                           "has a human bone naming a collider out of range"))
        return problem;
    // Finger bones index the human skeleton's nodes, like the body bones, and either hand may be
    // absent.
    const Hand* const hands[] = {human.m_LeftHand.Get(), human.m_RightHand.Get()};
    for (const Hand* hand : hands)
        if (hand != nullptr)
            if (const char* problem = CheckIndices(hand->m_HandBoneIndex, Hand::kBoneCount, nodes,
                                                   "has a finger bone naming a node out of range"))
                return problem;
    // Handles mark "no bone" with the unsigned 0xFFFFFFFF, so they are compared directly instead
    // of going through CheckIndices.
    for (uint32_t i = 0; i < human.m_HandlesCount; ++i)
        if (human.m_Handles[i].m_ParentHumanIndex != 0xFFFFFFFFu &&
            human.m_Handles[i].m_ParentHumanIndex >= uint32_t(Human::kBoneCount))
            return "has a handle naming a human bone out of range";
    return nullptr;
}
} // namespace

const char* CheckAvatarConstant(const AvatarConstant& avatar)
{
    const Skeleton* skeleton = avatar.m_AvatarSkeleton.Get();
    const uint32_t nodes = skeleton != nullptr ? skeleton->m_NodeCount : 0;
    const Skeleton* const skeletons[] = {skeleton, avatar.m_RootMotionSkeleton.Get()};
    for (const Skeleton* each : skeletons)
        if (const char* problem = CheckSkeleton(each))
            return problem;
    const SkeletonPose* const poses[] = {avatar.m_AvatarSkeletonPose.Get(), avatar.m_DefaultPose.Get()};
    for (const SkeletonPose* pose : poses)
        if (const char* problem = CheckPose(pose, skeleton))
            return problem;
    // The root-motion pose is measured against its own skeleton, unlike the two poses above.
    if (const char* problem = CheckPose(avatar.m_RootMotionSkeletonPose.Get(), avatar.m_RootMotionSkeleton.Get()))
        return problem;
    if (!InRangeOrAbsent(avatar.m_RootMotionBoneIndex, nodes))
        return "names a root-motion bone out of range";
    if (const char* problem = CheckIndices(avatar.m_HumanSkeletonIndexArray.Get(), avatar.m_HumanSkeletonIndexCount,
                                           nodes, "maps a human node onto an avatar node out of range"))
        return problem;
    if (const char* problem =
            CheckIndices(avatar.m_RootMotionSkeletonIndexArray.Get(), avatar.m_RootMotionSkeletonIndexCount, nodes,
                         "maps a root-motion node onto an avatar node out of range"))
        return problem;
    const Human* human = avatar.m_Human.Get();
    if (human == nullptr)
        return nullptr;
    const uint32_t humanNodes = human->m_Skeleton.Get() != nullptr ? human->m_Skeleton->m_NodeCount : 0;
    // A count of 0 means there is no map, and HumanSkeletonToAvatarPose does nothing then.
    // Otherwise each human node needs an entry, even if it is -1.
    if (avatar.m_HumanSkeletonIndexCount != 0 && avatar.m_HumanSkeletonIndexCount != humanNodes)
        return "maps a different number of human nodes than its human skeleton has";
    // This map runs the other way, so its values are bounded by the human nodes.
    if (const char* problem =
            CheckIndices(avatar.m_HumanSkeletonReverseIndexArray.Get(), avatar.m_HumanSkeletonReverseIndexCount,
                         humanNodes, "maps an avatar node onto a human node out of range"))
        return problem;
    return CheckHuman(*human);
}
