/*
 * Follows an AvatarConstant from its defaults through version upgrades, the soundness check,
 * creation and relocation. AvatarWithSkeleton gives several tests the same base, a chain skeleton
 * with a recognisable pose, to which some add human data. The upgrade tests pass that source
 * through ReadAsVersion, which writes it under a chosen version number and reads it back with a
 * type tree of the same version. The records point at one another inside the test's arena, so an
 * arena has to outlive the pointers taken from it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Animation/Core/AvatarConstantCheck.h"
#include "Runtime/Animation/Core/BlobArray.h"
#include "Runtime/Animation/Core/BlobCopy.h"
#include "Runtime/Animation/Core/Skeleton.h"
#include "Runtime/Animation/RecordTestSupport.h"
#include "Runtime/Serialization/Transfer/TypeTreeBuilder.h"
#include "tests/Runtime/Animation/SkeletonTestSupport.h"

namespace
{
// An avatar constant stored under an older serialization version.
template<int32_t Version>
struct StoredAvatarConstant
{
    // Not owned. Transfer dereferences it unchecked, so it must be set before the wrapper is
    // written or described.
    AvatarConstant* avatar = nullptr;
    static const char* GetTypeString() { return "AvatarConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        avatar->Transfer(transfer);
        // Set after the avatar's own transfer, so that Version is the number that remains even if
        // that transfer sets one itself.
        transfer.SetVersion(Version);
    }
};

// Reads `source` back through the converting reader as data of `Version`.
template<int32_t Version>
AvatarConstant* ReadAsVersion(AvatarConstant& source, BlobAllocator& arena)
{
    StoredAvatarConstant<Version> stored{&source};
    // Declared outside the block because the reader needs the finished tree after the builder and
    // its arena are gone.
    TypeTree tree;
    {
        // A default avatar is enough to describe the layout. The wrapper carries the same Version
        // as the written data, so the tree and the bytes agree.
        AvatarConstant scratch;
        StoredAvatarConstant<Version> layout{&scratch};
        ChainedBlobAllocator layoutArena;
        TypeTreeBuilder builder(tree, 0, nullptr, 0);
        BlobTransferScope<TypeTreeBuilder> scope(builder, layoutArena);
        builder.TransferRoot(layout, "AvatarConstant");
    }
    const std::vector<uint8_t> bytes = animtest::Write(stored, arena);
    AvatarConstant* read = AllocateAvatarConstant(arena);
    // EXPECT rather than ASSERT, since a fatal assertion needs a function that returns void. A
    // failed read is recorded and the record is still returned.
    EXPECT_TRUE(animtest::Read(*read, arena, bytes, kBlobReadMatching, &tree));
    return read;
}

// Builds a chain in which node i hangs under node i - 1 and node 0 is the root with parent -1.
// Each node's local x equals its index, so a later test can tell from one number whether the right
// pose entry arrived: node 4 must read 4.0.
AvatarConstant* AvatarWithSkeleton(BlobAllocator& arena, uint32_t nodes)
{
    AvatarConstant* avatar = AllocateAvatarConstant(arena);
    std::vector<int32_t> parents(nodes, -1);
    for (uint32_t i = 1; i < nodes; ++i)
        parents[i] = int32_t(i - 1);
    Skeleton* skeleton = skeletontest::MakeSkeleton(arena, parents);
    avatar->m_AvatarSkeleton.Set(skeleton);
    SkeletonPose* pose = CreateSkeletonPose(*skeleton, arena);
    for (uint32_t i = 0; i < nodes; ++i)
        pose->m_X[i].t = math::float3(float(i), 0.0f, 0.0f);
    avatar->m_AvatarSkeletonPose.Set(pose);
    return avatar;
}
} // namespace

TEST(AvatarConstant, RecordsStartWithTheirDefaults)
{
    const Human human;
    float total = 0.0f;
    for (uint32_t b = 0; b < Human::kBoneCount; ++b)
    {
        total += human.m_HumanBoneMass[b];
        EXPECT_EQ(human.m_HumanBoneIndex[b], -1);
        EXPECT_EQ(human.m_ColliderIndex[b], -1);
    }
    // The masses are fractions of the whole body, so they add up to 1; the tolerance covers
    // rounding in the float sum.
    EXPECT_NEAR(total, 1.0f, 1e-6f);
    EXPECT_NEAR(human.m_HumanBoneMass[0], 12.0f / 82.5f, 1e-7f);
    EXPECT_EQ(human.m_Scale, 1.0f);
    EXPECT_EQ(human.m_ArmStretch, 0.05f);
    EXPECT_FALSE(human.m_HasLeftHand || human.m_HasRightHand || human.m_HasTDoF);

    ChainedBlobAllocator arena;
    Hand* hand = AllocateHand(arena);
    // As in the human's bone tables, -1 stands for no bone, because 0 is a valid node index.
    for (int32_t bone : hand->m_HandBoneIndex)
        EXPECT_EQ(bone, -1);
    const Handle handle;
    EXPECT_EQ(handle.m_ID, 0xFFFFFFFFu);
    EXPECT_EQ(HumanCollider().m_Type, 1u);
    AvatarConstant* avatar = AllocateAvatarConstant(arena);
    EXPECT_EQ(avatar->m_RootMotionBoneIndex, -1);
    EXPECT_TRUE(avatar->m_Human.IsNull());
    EXPECT_EQ(reinterpret_cast<uintptr_t>(avatar) % 16, 0u);
}

// Version 1 data with a root-motion bone gets the avatar skeleton as its
// root-motion skeleton, mapped one to one; without one nothing is built.
TEST(AvatarConstant, VersionOneDataGetsItsRootMotionSkeleton)
{
    ChainedBlobAllocator arena;
    AvatarConstant* source = AvatarWithSkeleton(arena, 5);
    source->m_RootMotionBoneIndex = 3;
    AvatarConstant* read = ReadAsVersion<1>(*source, arena);
    // Fatal, because the lines below dereference the pointer; the count checks further down guard
    // the array reads in the same way.
    ASSERT_NE(read->m_RootMotionSkeleton.Get(), nullptr);
    const Skeleton& rootMotion = *read->m_RootMotionSkeleton;
    ASSERT_EQ(rootMotion.m_NodeCount, 5u);
    for (uint32_t i = 0; i < 5; ++i)
    {
        // The cast comes before the subtraction, so the root's expected parent is a signed -1.
        EXPECT_EQ(rootMotion.m_Node[i].m_ParentId, int32_t(i) - 1);
        EXPECT_EQ(rootMotion.m_ID[i], 100 + i);
    }
    ASSERT_EQ(read->m_RootMotionSkeletonIndexCount, 5u);
    EXPECT_EQ(std::vector<int32_t>(read->m_RootMotionSkeletonIndexArray.Get(),
                                   read->m_RootMotionSkeletonIndexArray.Get() + 5),
              (std::vector<int32_t>{0, 1, 2, 3, 4}));
    ASSERT_NE(read->m_RootMotionSkeletonPose.Get(), nullptr);
    // The pose comes along with the skeleton: 4.0 is the x that AvatarWithSkeleton gave node 4.
    EXPECT_EQ(read->m_RootMotionSkeletonPose->m_X[4].t.x, 4.0f);

    // Only the bone index changes, so the difference from the first read can come from nothing
    // else.
    source->m_RootMotionBoneIndex = -1;
    AvatarConstant* without = ReadAsVersion<1>(*source, arena);
    EXPECT_EQ(without->m_RootMotionSkeletonIndexCount, 0u);
    // An absent skeleton reads back here as a record with zero nodes, not as a null pointer, so
    // the node count is what tells the two cases apart.
    ASSERT_NE(without->m_RootMotionSkeleton.Get(), nullptr);
    EXPECT_EQ(without->m_RootMotionSkeleton->m_NodeCount, 0u);

    // Current data is read as stored.
    source->m_RootMotionBoneIndex = 3;
    // The bone index is 3 again, as in the first read, which leaves the version as the only
    // difference. A count of 0 shows that the skeleton is filled in for the old version and not
    // whenever a bone is set.
    AvatarConstant* current = ReadAsVersion<3>(*source, arena);
    EXPECT_EQ(current->m_RootMotionSkeletonIndexCount, 0u);
}

// Version 2 data gets the avatar node -> human node map.
TEST(AvatarConstant, VersionTwoDataGetsTheReverseHumanIndex)
{
    ChainedBlobAllocator arena;
    AvatarConstant* source = AvatarWithSkeleton(arena, 9);
    Human* human = BlobArray::AllocateRecord(&arena, source->m_Human);
    human->m_Skeleton.Set(skeletontest::MakeSkeleton(arena, {-1, 0}));
    BlobArray::Allocate(&arena, source->m_HumanSkeletonIndexCount, source->m_HumanSkeletonIndexArray, 2);
    // Human node 0 sits at avatar node 4 and human node 1 at avatar node 7. The reverse map
    // therefore has one entry per avatar node, nine in all, with 0 at entry 4, 1 at entry 7 and -1
    // elsewhere.
    source->m_HumanSkeletonIndexArray[0] = 4;
    source->m_HumanSkeletonIndexArray[1] = 7;
    AvatarConstant* read = ReadAsVersion<2>(*source, arena);
    ASSERT_EQ(read->m_HumanSkeletonReverseIndexCount, 9u);
    EXPECT_EQ(std::vector<int32_t>(read->m_HumanSkeletonReverseIndexArray.Get(),
                                   read->m_HumanSkeletonReverseIndexArray.Get() + 9),
              (std::vector<int32_t>{-1, -1, -1, -1, 0, -1, -1, 1, -1}));
    EXPECT_EQ(read->m_Human->m_Skeleton->m_NodeCount, 2u);
}

// One sound human avatar, then one damage at a time: each is caught.
TEST(AvatarConstant, CheckFindsEveryKindOfDamage)
{
    // One named way to break an avatar. The lambdas capture nothing, so they convert to plain
    // function pointers.
    struct Damage
    {
        const char* what;
        void (*apply)(AvatarConstant&);
    };
    // Each value is chosen against the sizes that build sets: four avatar nodes, one axes entry,
    // two human nodes and no collider. Axes index 1, root-motion bone 4 and human bone 2 are thus
    // each the first index past the end. A parent must come before its child, so node 2 may not
    // name itself, and -1 is the only negative parent allowed.
    const Damage damages[] = {
        {"parent after itself", [](AvatarConstant& a) { a.m_AvatarSkeleton->m_Node[2].m_ParentId = 2; }},
        {"parent out of range", [](AvatarConstant& a) { a.m_AvatarSkeleton->m_Node[1].m_ParentId = -7; }},
        {"axes out of range", [](AvatarConstant& a) { a.m_AvatarSkeleton->m_Node[1].m_AxesId = 1; }},
        {"IDs apart from nodes", [](AvatarConstant& a) { a.m_AvatarSkeleton->m_IDCount = 3; }},
        {"short pose", [](AvatarConstant& a) { a.m_AvatarSkeletonPose->m_Count = 2; }},
        {"root motion bone", [](AvatarConstant& a) { a.m_RootMotionBoneIndex = 4; }},
        {"human node map", [](AvatarConstant& a) { a.m_HumanSkeletonIndexArray[1] = 9; }},
        {"human node count", [](AvatarConstant& a) { a.m_HumanSkeletonIndexCount = 1; }},
        {"reverse map", [](AvatarConstant& a) { a.m_HumanSkeletonReverseIndexArray[0] = 2; }},
        {"human bone", [](AvatarConstant& a) { a.m_Human->m_HumanBoneIndex[3] = 2; }},
        {"collider", [](AvatarConstant& a) { a.m_Human->m_ColliderIndex[0] = 0; }},
        {"finger", [](AvatarConstant& a) { a.m_Human->m_LeftHand->m_HandBoneIndex[14] = 5; }},
        {"human skeleton", [](AvatarConstant& a) { a.m_Human->m_Skeleton->m_Node[1].m_ParentId = 1; }},
    };
    // Fills in every part that a damage touches, so that each lambda finds a non-null record and
    // changes one value in it.
    auto build = [](BlobAllocator& arena)
    {
        AvatarConstant* avatar = AvatarWithSkeleton(arena, 4);
        avatar->m_AvatarSkeleton->m_Node[1].m_AxesId = 0;
        // The count and the array are set by hand here and have to agree, since the axes index is
        // checked against the count.
        avatar->m_AvatarSkeleton->m_AxesCount = 1;
        avatar->m_AvatarSkeleton->m_AxesArray.Set(arena.Construct<Axes>());
        Human* human = BlobArray::AllocateRecord(&arena, avatar->m_Human);
        human->m_Skeleton.Set(skeletontest::MakeSkeleton(arena, {-1, 0}));
        human->m_HumanBoneIndex[0] = 0;
        human->m_HumanBoneIndex[7] = 1;
        human->m_LeftHand.Set(AllocateHand(arena));
        BlobArray::Allocate(&arena, avatar->m_HumanSkeletonIndexCount, avatar->m_HumanSkeletonIndexArray, 2);
        avatar->m_HumanSkeletonIndexArray[0] = 1;
        avatar->m_HumanSkeletonIndexArray[1] = 3;
        BlobArray::AllocateFilled(&arena, avatar->m_HumanSkeletonReverseIndexCount,
                                  avatar->m_HumanSkeletonReverseIndexArray, 4, int32_t(-1));
        avatar->m_HumanSkeletonReverseIndexArray[1] = 0;
        avatar->m_RootMotionBoneIndex = 3;
        return avatar;
    };
    ChainedBlobAllocator arena;
    // The undamaged avatar must pass first; otherwise the failures expected below could come from
    // build itself. An avatar with nothing in it is sound too.
    EXPECT_EQ(CheckAvatarConstant(*build(arena)), nullptr);
    EXPECT_EQ(CheckAvatarConstant(*AllocateAvatarConstant(arena)), nullptr);
    for (const Damage& damage : damages)
    {
        // A fresh avatar for each entry, so that damages do not add up and hide one another.
        AvatarConstant* avatar = build(arena);
        damage.apply(*avatar);
        // Only the presence of a complaint is tested, not its text; the entry's name tells which
        // damage slipped through.
        EXPECT_NE(CheckAvatarConstant(*avatar), nullptr) << damage.what;
    }
}

// The human node -> avatar node map goes by node ID, and back.
TEST(AvatarConstant, CreatedConstantMapsTheHumanSkeletonByNodeID)
{
    ChainedBlobAllocator arena;
    Skeleton* skeleton = skeletontest::MakeSkeleton(arena, {-1, 0, 1, 2, 3});
    Skeleton* body = skeletontest::MakeSkeleton(arena, {-1, 0, 0});
    // MakeSkeleton numbers its nodes from 100, so 101 and 104 match avatar nodes 1 and 4, while
    // 999 matches none.
    body->m_ID[0] = 101;
    body->m_ID[1] = 104;
    body->m_ID[2] = 999;
    Human* human = arena.Construct<Human>();
    human->m_Skeleton.Set(body);
    math::xform x;
    x.t = math::float3(1.0f, 2.0f, 3.0f);
    AvatarConstant* avatar = CreateAvatarConstant(skeleton, nullptr, nullptr, human, nullptr, nullptr, 4, x, arena);
    ASSERT_NE(avatar, nullptr);
    EXPECT_EQ(avatar->m_AvatarSkeleton.Get(), skeleton);
    EXPECT_EQ(avatar->m_RootMotionBoneIndex, 4);
    EXPECT_EQ(avatar->m_RootMotionBoneX.t, x.t);
    EXPECT_EQ(
        std::vector<int32_t>(avatar->m_HumanSkeletonIndexArray.Get(), avatar->m_HumanSkeletonIndexArray.Get() + 3),
        (std::vector<int32_t>{1, 4, -1}));
    // Human nodes 0 and 1 appear at avatar nodes 1 and 4. Human node 2 has no avatar node and so
    // leaves no entry.
    EXPECT_EQ(std::vector<int32_t>(avatar->m_HumanSkeletonReverseIndexArray.Get(),
                                   avatar->m_HumanSkeletonReverseIndexArray.Get() + 5),
              (std::vector<int32_t>{-1, 0, -1, -1, 1}));
    // An unmatched human node, mapped to -1, still counts as sound.
    EXPECT_EQ(CheckAvatarConstant(*avatar), nullptr);
    AvatarConstant* generic = CreateAvatarConstant(skeleton, nullptr, nullptr, nullptr, nullptr, nullptr, -1, x, arena);
    EXPECT_EQ(generic->m_HumanSkeletonIndexCount, 0u);
}

// One 16-aligned region whose byte copy, anywhere, is a working constant.
TEST(AvatarConstant, CopyBlobGivesOneRelocatableRegion)
{
    ChainedBlobAllocator arena;
    AvatarConstant* source = AvatarWithSkeleton(arena, 6);
    Human* human = BlobArray::AllocateRecord(&arena, source->m_Human);
    human->m_Skeleton.Set(skeletontest::MakeSkeleton(arena, {-1, 0}));
    human->m_HumanBoneIndex[4] = 1;
    BlobArray::Allocate(&arena, source->m_HumanSkeletonIndexCount, source->m_HumanSkeletonIndexArray, 2);
    source->m_HumanSkeletonIndexArray[1] = 5;
    ChainedBlobAllocator destination;
    size_t size = 0;
    AvatarConstant* copy = CopyBlob(*source, destination, size);
    ASSERT_NE(copy, nullptr);
    // The region holds the records that the constant points to as well as the constant itself.
    EXPECT_GT(size, sizeof(AvatarConstant));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(copy) % 16, 0u);

    // Moved as bytes and the source's arena gone.
    std::vector<math::float4> moved(size / sizeof(math::float4) + 1);
    // The vector has one element more than the whole number that fits in size, so a remainder has
    // room too.
    std::memcpy(moved.data(), copy, size);
    destination.Release();
    const AvatarConstant& relocated = *reinterpret_cast<const AvatarConstant*>(moved.data());
    const uintptr_t begin = reinterpret_cast<uintptr_t>(moved.data());
    const uintptr_t skeleton = reinterpret_cast<uintptr_t>(relocated.m_AvatarSkeleton.Get());
    // The source's arena is still alive, so correct values alone would not prove the move. The
    // pointer must land inside the moved bytes, which it does only if it is stored relative to its
    // own place.
    EXPECT_TRUE(skeleton > begin && skeleton < begin + size);
    EXPECT_EQ(relocated.m_AvatarSkeleton->m_NodeCount, 6u);
    EXPECT_EQ(relocated.m_AvatarSkeleton->m_Node[5].m_ParentId, 4);
    EXPECT_EQ(relocated.m_AvatarSkeletonPose->m_X[5].t.x, 5.0f);
    EXPECT_EQ(relocated.m_Human->m_HumanBoneIndex[4], 1);
    EXPECT_EQ(relocated.m_HumanSkeletonIndexArray[1], 5);
    EXPECT_EQ(CheckAvatarConstant(relocated), nullptr);
}
