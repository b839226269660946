#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/Core/BlobArray.h"
#include "Runtime/Animation/Core/Skeleton.h"
#include "Runtime/Animation/RecordTestSupport.h"
#include "Runtime/ObjectModel/BuiltinMessages.h"
#include "Runtime/ObjectModel/MessageHandler.h"
#include "Runtime/Serialization/SerializedFile/MemoryCacheReader.h"
#include "Runtime/Serialization/SerializedFile/MemoryCacheWriter.h"
#include "Runtime/Serialization/Transfer/BinaryStreamReader.h"
#include "Runtime/Serialization/Transfer/BinaryStreamWriter.h"
#include "Runtime/Serialization/Transfer/TypeTreeBuilder.h"
#include "Support/EngineFixture.h"
#include "Support/LogCapture.h"
#include "tests/Runtime/Animation/SkeletonTestSupport.h"

namespace
{
int s_AvatarModified = 0;

void OnAvatarModified(Object*, int, MessageData&)
{
    ++s_AvatarModified;
}

class AvatarAsset : public EngineFixture
{
protected:
    void RegisterMessageCallbacks(MessageHandler& handler) override
    {
        // A second avatar stands in for the animators that depend on one.
        handler.RegisterMessageCallback(Avatar::GetTypeStatic(), kOnDidModifyAvatar, OnAvatarModified,
                                        kOnDidModifyAvatar.GetParameterType());
    }
    void SetUp() override
    {
        EngineFixture::SetUp();
        s_AvatarModified = 0;
    }
    void TearDown() override
    {
        for (Avatar* avatar : m_Avatars)
            DestroyAndFreeObject(avatar);
        EngineFixture::TearDown();
    }
    Avatar* NewAvatar()
    {
        Avatar* avatar = static_cast<Avatar*>(
            Object::Produce(&Avatar::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        m_Avatars.push_back(avatar);
        return avatar;
    }
    static std::vector<uint8_t> Write(Avatar& avatar)
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        MemoryCacheWriter backend(bytes);
        BinaryStreamWriter writer;
        writer.Init(0).InitWrite(backend);
        avatar.TransferWrite(writer);
        writer.GetCachedWriter().CompleteWriting();
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    }
    static bool Read(Avatar& avatar, const std::vector<uint8_t>& bytes)
    {
        dynamic_array<uint8_t> stored(kMemTempAlloc);
        stored.resize_uninitialized(uint32_t(bytes.size()));
        std::memcpy(stored.data(), bytes.data(), bytes.size());
        MemoryCacheReader backend(stored);
        BinaryStreamReader reader(0, nullptr, kMemTempAlloc);
        reader.GetCachedReader().InitRead(backend, 0, stored.size());
        avatar.TransferRead(reader);
        return !reader.GetCachedReader().HasFailed();
    }

    // A three-node avatar with one human bone, made in `arena`.
    static AvatarConstant* Constant(BlobAllocator& arena)
    {
        AvatarConstant* constant = AllocateAvatarConstant(arena);
        Skeleton* skeleton = skeletontest::MakeSkeleton(arena, {-1, 0, 1});
        constant->m_AvatarSkeleton.Set(skeleton);
        SkeletonPose* pose = CreateSkeletonPose(*skeleton, arena);
        pose->m_X[2].t = math::float3(0.0f, 2.0f, 0.0f);
        constant->m_AvatarSkeletonPose.Set(pose);
        Human* human = BlobArray::AllocateRecord(&arena, constant->m_Human);
        human->m_Skeleton.Set(skeletontest::MakeSkeleton(arena, {-1, 0}));
        human->m_HumanBoneIndex[0] = 1;
        BlobArray::Allocate(&arena, constant->m_HumanSkeletonIndexCount, constant->m_HumanSkeletonIndexArray, 2);
        constant->m_HumanSkeletonIndexArray[0] = 0;
        constant->m_HumanSkeletonIndexArray[1] = 2;
        return constant;
    }

    std::vector<Avatar*> m_Avatars;
};
} // namespace

// A never-loaded avatar writes size 0, a default constant and no names; that
// stream reads back to a default constant.
TEST_F(AvatarAsset, NeverLoadedAvatarWritesADefaultConstant)
{
    Avatar* empty = NewAvatar();
    EXPECT_EQ(empty->GetAsset(), nullptr);
    const std::vector<uint8_t> bytes = Write(*empty);
    Avatar* read = NewAvatar();
    ASSERT_TRUE(Read(*read, bytes));
    ASSERT_NE(read->GetAsset(), nullptr);
    EXPECT_EQ(read->GetAssetSize(), 0u);
    EXPECT_EQ(read->GetAsset()->m_RootMotionBoneIndex, -1);
    EXPECT_EQ(read->GetAsset()->m_AvatarSkeleton->m_NodeCount, 0u);
    EXPECT_TRUE(read->GetTOS().empty());
    EXPECT_EQ(Write(*read), bytes);
}

// SetAsset copies into the avatar's own arena (the source may go), keeps a
// table passed back in, and tells the dependents.
TEST_F(AvatarAsset, SetAssetCopiesTheConstantAndTellsTheDependents)
{
    Avatar* avatar = NewAvatar();
    Avatar* animator = NewAvatar();
    avatar->AddDependent(animator->GetDependencyNode());
    AvatarNameTable names(kMemTempAlloc);
    names.push_back(std::make_pair(101u, CoreString("Hips")));
    {
        ChainedBlobAllocator source;
        avatar->SetAsset(Constant(source), names);
    }
    ASSERT_NE(avatar->GetAsset(), nullptr);
    EXPECT_GT(avatar->GetAssetSize(), 0u);
    EXPECT_EQ(avatar->GetAsset()->m_AvatarSkeletonPose->m_X[2].t.y, 2.0f);
    EXPECT_EQ(avatar->GetAsset()->m_Human->m_HumanBoneIndex[0], 1);
    EXPECT_STREQ(avatar->FindNameFromHash(101), "Hips");
    EXPECT_STREQ(avatar->FindNameFromHash(5), "");
    EXPECT_EQ(s_AvatarModified, 1);

    avatar->SetAsset(avatar->GetAsset(), avatar->GetTOS());
    EXPECT_EQ(avatar->GetTOS().size(), 1u);
    EXPECT_EQ(avatar->GetAsset()->m_HumanSkeletonIndexArray[1], 2);
    EXPECT_EQ(s_AvatarModified, 2);

    // The native read of a written avatar writes the same bytes again.
    const std::vector<uint8_t> bytes = Write(*avatar);
    Avatar* read = NewAvatar();
    ASSERT_TRUE(Read(*read, bytes));
    ASSERT_NE(read->GetAsset(), nullptr);
    EXPECT_EQ(read->GetAsset()->m_AvatarSkeleton->m_ID[2], 102u);
    EXPECT_EQ(read->GetAssetSize(), avatar->GetAssetSize());
    EXPECT_EQ(Write(*read), bytes);

    // A destroyed dependent unlinks.
    DestroyAndFreeObject(animator);
    m_Avatars.erase(m_Avatars.begin() + 1);
    avatar->SetAsset(nullptr, names);
    EXPECT_EQ(s_AvatarModified, 2);
    EXPECT_EQ(avatar->GetAsset(), nullptr);
}

// A damaged constant logs one error naming the avatar and leaves it without
// a constant; an oversized reserve hint is capped.
TEST_F(AvatarAsset, DamagedConstantLeavesTheAvatarInvalid)
{
    Avatar* avatar = NewAvatar();
    avatar->SetName("Broken");
    ChainedBlobAllocator source;
    AvatarConstant* constant = Constant(source);
    avatar->SetAsset(constant, AvatarNameTable(kMemTempAlloc));
    std::vector<uint8_t> bytes = Write(*avatar);
    // The stored size follows the name: patch it, and a parent after its
    // node (the first node record follows the skeleton's node count).
    const std::vector<uint8_t> name = {'B', 'r', 'o', 'k', 'e', 'n'};
    const auto at = std::search(bytes.begin(), bytes.end(), name.begin(), name.end()) - bytes.begin();
    const size_t sizeAt = size_t(at) + 8;
    const uint32_t huge = 0xFFFFFFF0u;
    std::memcpy(bytes.data() + sizeAt, &huge, 4);
    // Node 1's parent: size field, node count, node 0 (two ints), then node 1.
    const int32_t bad = 5;
    std::memcpy(bytes.data() + sizeAt + 4 + 4 + 8, &bad, 4);
    LogCapture log;
    Avatar* read = NewAvatar();
    Read(*read, bytes);
    EXPECT_EQ(read->GetAsset(), nullptr);
    EXPECT_FALSE(read->IsValid());
    EXPECT_EQ(log.Count("The avatar 'Broken' in '"), 1);
}

// The arena reserved for a read: the stored size when the rest of the data
// can fill it, never more than that data can become nor the cap.
TEST_F(AvatarAsset, TheReadReserveIsBoundByTheBytesLeftAndTheCap)
{
    const struct
    {
        uint32_t stored;
        uint64_t left;
        size_t reserve;
    } cases[] = {
        {1000, 1000, 1000},
        {0, 1000, 0},
        // A damaged size before 200 bytes of data: what they can hold.
        {0xFFFFFFF0u, 200, 200 * 4 + 64},
        {0xFFFFFFF0u, 0, 64},
        // Plenty of data: the cap.
        {0xFFFFFFF0u, uint64_t(1) << 32, Avatar::kMaxReserve},
        {Avatar::kMaxReserve + 1, uint64_t(Avatar::kMaxReserve), Avatar::kMaxReserve},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Avatar::ReserveForRead(c.stored, c.left), c.reserve) << c.stored << " " << c.left;
}

namespace
{
// An avatar constant as older data stored it: the skeleton and its pose
// without the "Avatar" in their names.
struct OlderAvatarConstant
{
    OffsetPtr<Skeleton> m_Skeleton;
    OffsetPtr<SkeletonPose> m_SkeletonPose;
    static const char* GetTypeString() { return "AvatarConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Skeleton, "m_Skeleton");
        transfer.Transfer(m_SkeletonPose, "m_SkeletonPose");
    }
};
} // namespace

TEST_F(AvatarAsset, OlderFieldNamesReadIntoTheAvatarSkeleton)
{
    ChainedBlobAllocator arena;
    OlderAvatarConstant older;
    older.m_Skeleton.Set(skeletontest::MakeSkeleton(arena, {-1, 0, 0}));
    older.m_SkeletonPose.Set(CreateSkeletonPose(*older.m_Skeleton, arena));
    older.m_SkeletonPose->m_X[2].t = math::float3(0.0f, 0.0f, 5.0f);
    TypeTree tree;
    {
        OlderAvatarConstant layout;
        ChainedBlobAllocator layoutArena;
        TypeTreeBuilder builder(tree, 0, nullptr, 0);
        BlobTransferScope<TypeTreeBuilder> scope(builder, layoutArena);
        builder.TransferRoot(layout, "AvatarConstant");
    }
    const std::vector<uint8_t> bytes = animtest::Write(older, arena);
    AvatarConstant* read = AllocateAvatarConstant(arena);
    ASSERT_TRUE(animtest::Read(*read, arena, bytes, kBlobReadMatching, &tree));
    ASSERT_NE(read->m_AvatarSkeleton.Get(), nullptr);
    EXPECT_EQ(read->m_AvatarSkeleton->m_NodeCount, 3u);
    EXPECT_EQ(read->m_AvatarSkeletonPose->m_X[2].t.z, 5.0f);
}
