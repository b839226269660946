#pragma once

// Avatars for the hierarchy optimisation suites: a skeleton over a list of
// paths below the avatar root (node 0 the root itself, parents first), its
// path table, name identifiers and a default pose, and the Animator's avatar
// reference set through its stored form.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/Core/BlobArray.h"
#include "Runtime/Core/Utilities/Crc32.h"
#include "Runtime/Serialization/Store/ObjectMemorySerialization.h"

namespace animatorutilitytest
{
inline std::string LastComponent(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The default pose puts node i at (i, 2i, 0), turned i * 10 degrees about z,
// with scale (1 + i / 10, 1, 1). The caller destroys the avatar.
inline Avatar* NewPathAvatar(const std::vector<std::string>& paths, const std::vector<int32_t>& parents)
{
    ChainedBlobAllocator arena(kMemTempAlloc);
    AvatarConstant* constant = arena.Construct<AvatarConstant>();
    Skeleton* skeleton = BlobArray::AllocateRecord(&arena, constant->m_AvatarSkeleton);
    const uint32_t count = uint32_t(paths.size());
    BlobArray::Allocate(&arena, skeleton->m_NodeCount, skeleton->m_Node, count);
    BlobArray::Allocate(&arena, skeleton->m_IDCount, skeleton->m_ID, count);
    BlobArray::Allocate(&arena, constant->m_SkeletonNameIDCount, constant->m_SkeletonNameIDArray, count);
    SkeletonPose* pose = BlobArray::AllocateRecord(&arena, constant->m_DefaultPose);
    BlobArray::Allocate(&arena, pose->m_Count, pose->m_X, count);
    AvatarNameTable tos(kMemTempAlloc);
    for (uint32_t i = 0; i < count; ++i)
    {
        skeleton->m_Node[i].m_ParentId = parents[i];
        skeleton->m_ID[i] = ComputeCRC32OfString(paths[i].c_str());
        constant->m_SkeletonNameIDArray[i] = ComputeCRC32OfString(LastComponent(paths[i]).c_str());
        const float a = float(i) * 10.0f * float(M_PI) / 180.0f;
        pose->m_X[i].t = math::float3(float(i), 2.0f * float(i), 0.0f);
        pose->m_X[i].q = math::float4(0.0f, 0.0f, std::sin(a / 2.0f), std::cos(a / 2.0f));
        pose->m_X[i].s = math::float3(1.0f + float(i) / 10.0f, 1.0f, 1.0f);
        tos.push_back(std::make_pair(skeleton->m_ID[i], CoreString(paths[i].c_str())));
    }
    Avatar* avatar =
        static_cast<Avatar*>(Object::Produce(&Avatar::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    avatar->SetAsset(constant, tos);
    return avatar;
}

// The avatar's PPtr is the first field after the Behaviour's, 12 bytes
// before the controller's, which the two modes and the two pairs of flags
// (each pair padded to 4 bytes) follow.
inline void SetAnimatorAvatar(Animator& animator, Avatar& avatar)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToMemory(bytes, animator, 0);
    const int32_t id = avatar.GetInstanceID();
    std::memcpy(bytes.data() + bytes.size() - 16 - 24, &id, 4);
    ReadObjectFromMemory(animator, bytes, 0);
    ASSERT_EQ(animator.GetAvatarReference().GetInstanceID(), id);
}
} // namespace animatorutilitytest
