// Avatar objects read from bytes. The first byte picks the reader (bit 0:
// the converting reader led by the class's own type tree; bit 1: swapped
// byte order); the rest is the object's data. Whatever the data: an avatar
// that keeps a constant has one that passes the avatar constant check, its
// skeleton converts between local and global poses and its human bones
// project to muscles without fault, a copy through SetAsset passes the check
// again, and the avatar written back reads again to the same writing.

#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/Core/AvatarConstantCheck.h"
#include "Runtime/Animation/Core/BlobArray.h"
#include "Runtime/Animation/Core/MuscleSpace.h"
#include "Runtime/Animation/Core/Skeleton.h"
#include "fuzz/ObjectFuzzSupport.h"

using namespace fuzzobjects;

namespace
{
void WalkSkeleton(const Skeleton& skeleton, const SkeletonPose* pose)
{
    if (pose == nullptr || pose->m_Count < skeleton.m_NodeCount)
        return;
    ChainedBlobAllocator arena;
    SkeletonPose* global = CreateSkeletonPose(skeleton, arena);
    SkeletonPose* local = CreateSkeletonPose(skeleton, arena);
    FUZZ_CHECK(global != nullptr && local != nullptr);
    SkeletonPoseComputeGlobal(skeleton, *pose, *global);
    SkeletonPoseComputeLocal(skeleton, *global, *local);
    for (uint32_t i = 0; i < skeleton.m_NodeCount; ++i)
        SkeletonGetMusclesFromLocalRotation(skeleton, *pose, int32_t(i));
}

void CheckKept(Avatar& avatar)
{
    const AvatarConstant* constant = avatar.GetAsset();
    if (constant == nullptr)
        return;
    FUZZ_CHECK(CheckAvatarConstant(*constant) == nullptr);
    if (const Skeleton* skeleton = constant->m_AvatarSkeleton.Get())
        WalkSkeleton(*skeleton, constant->m_AvatarSkeletonPose.Get());
    if (const Human* human = constant->m_Human.Get())
        if (const Skeleton* skeleton = human->m_Skeleton.Get())
            WalkSkeleton(*skeleton, human->m_SkeletonPose.Get());
    TypedObjectHolder<Avatar> copy;
    copy.object->SetAsset(constant, avatar.GetTOS());
    FUZZ_CHECK(copy.object->GetAsset() != nullptr);
    FUZZ_CHECK(CheckAvatarConstant(*copy.object->GetAsset()) == nullptr);
}
} // namespace

FUZZ_STORED_OBJECT_TARGET(Avatar, CheckKept)

// avatar: mode byte, then a stored Avatar for each reader: a generic one
// (three nodes, a pose, a name table) and a human one (its human skeleton,
// bones, a hand and axes), and a never-loaded one.
void SeedAvatar(const std::filesystem::path& folder)
{
    ChainedBlobAllocator arena;
    AvatarConstant* generic = AllocateAvatarConstant(arena);
    Skeleton* skeleton = CreateSkeleton(3, 1, arena);
    for (int32_t i = 0; i < 3; ++i)
    {
        skeleton->m_Node[i].m_ParentId = i - 1;
        skeleton->m_ID[i] = 0x1000u + uint32_t(i);
    }
    skeleton->m_Node[2].m_AxesId = 0;
    generic->m_AvatarSkeleton.Set(skeleton);
    SkeletonPose* pose = CreateSkeletonPose(*skeleton, arena);
    pose->m_X[1].t = math::float3(0.0f, 1.0f, 0.0f);
    generic->m_AvatarSkeletonPose.Set(pose);
    BlobArray::AllocateFilled(&arena, generic->m_SkeletonNameIDCount, generic->m_SkeletonNameIDArray, 3, 7u);
    generic->m_RootMotionBoneIndex = 0;
    AvatarNameTable names(kMemTempAlloc);
    names.push_back(std::make_pair(0x1001u, CoreString("Hips")));
    TypedObjectHolder<Avatar> avatar;
    avatar.object->SetAsset(generic, names);
    FuzzSeedEachMode(folder, "avatar", "generic", fuzzobjects::Write(*avatar.object));

    AvatarConstant* human = AllocateAvatarConstant(arena);
    human->m_AvatarSkeleton.Set(skeleton);
    human->m_AvatarSkeletonPose.Set(pose);
    Human* description = BlobArray::AllocateRecord(&arena, human->m_Human);
    description->m_Skeleton.Set(skeleton);
    description->m_SkeletonPose.Set(pose);
    description->m_HumanBoneIndex[0] = 1;
    description->m_HumanBoneIndex[7] = 2;
    Hand* hand = AllocateHand(arena);
    hand->m_HandBoneIndex[0] = 2;
    description->m_LeftHand.Set(hand);
    description->m_HasLeftHand = true;
    BlobArray::Allocate(&arena, human->m_HumanSkeletonIndexCount, human->m_HumanSkeletonIndexArray, 3);
    for (int32_t i = 0; i < 3; ++i)
        human->m_HumanSkeletonIndexArray[i] = i;
    TypedObjectHolder<Avatar> humanoid;
    humanoid.object->SetAsset(human, names);
    FuzzSeedEachMode(folder, "avatar", "human", fuzzobjects::Write(*humanoid.object));

    TypedObjectHolder<Avatar> plain;
    FuzzSeed(folder, "avatar", "never-loaded", FuzzWith(0, fuzzobjects::Write(*plain.object)));
}
FUZZ_SEEDS(SeedAvatar)
