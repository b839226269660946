#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Animation/Core/AnimationRecords.h"
#include "Runtime/Animation/Core/BlobCopy.h"
#include "Runtime/Animation/Core/Skeleton.h"
#include "Runtime/Serialization/SerializedFile/BlobSizer.h"

namespace
{
template<class Record>
void ExpectSizerMatches()
{
    EXPECT_EQ(BlobSizer::SizeOf<Record>(), sizeof(Record)) << Record::GetTypeString();
}

template<class... Records>
void ExpectSizerMatchesMemory()
{
    (ExpectSizerMatches<Records>(), ...);
}
} // namespace

// The size pass over every record's own transfer lands on its memory size:
// a field the transfer skips, or one it visits out of layout order, shows.
TEST(BlobLayout, SizePassOfEveryRecordEqualsItsMemorySize)
{
    ExpectSizerMatchesMemory<HumanGoal, HandPose, HumanPose, HumanPoseMask, ValueConstant, ValueArrayConstant,
                             ValueArray, ValueDelta, SkeletonMaskElement, SkeletonMask, LeafInfoConstant, DenseClip,
                             StreamedClip, ConstantClip, Clip, ClipMuscleConstant, Limit, Axes, SkeletonNode, Skeleton,
                             SkeletonPose, Hand, Handle, HumanCollider, Human, AvatarConstant>();
}

// The record at 0 (count 2), zeros up to 16, then the two transforms; the
// slot holds the distance from itself to the first.
TEST(BlobLayout, SkeletonPoseBlobHasTheRecordThenItsTransformsAt16)
{
    ChainedBlobAllocator arena;
    Skeleton* skeleton = CreateSkeleton(2, 0, arena);
    SkeletonPose* pose = CreateSkeletonPose(*skeleton, arena);
    pose->m_X[0].t = math::float3(1.0f, 2.0f, 3.0f);
    pose->m_X[1].s = math::float3(4.0f, 5.0f, 6.0f);
    dynamic_array<uint8_t> blob;
    BlobBuilder builder(blob, 0, kBlobCopyTargetPlatform);
    builder.BuildRoot(*pose);

    ASSERT_EQ(blob.size(), 16 + 2 * sizeof(math::xform));
    uint32_t count;
    std::memcpy(&count, blob.data(), 4);
    EXPECT_EQ(count, 2u);
    for (uint32_t i = 4; i < 8; ++i)
        EXPECT_EQ(blob[i], 0) << i;
    int64_t slot;
    std::memcpy(&slot, blob.data() + offsetof(SkeletonPose, m_X), 8);
    EXPECT_EQ(slot, int64_t(16 - offsetof(SkeletonPose, m_X)));
    float t[4];
    std::memcpy(t, blob.data() + 16, sizeof(t));
    EXPECT_EQ(t[0], 1.0f);
    EXPECT_EQ(t[2], 3.0f);
    EXPECT_EQ(t[3], 0.0f);
    const SkeletonPose* inPlace = reinterpret_cast<const SkeletonPose*>(blob.data());
    EXPECT_EQ(inPlace->m_X[1].s.z, 6.0f);
    EXPECT_EQ(inPlace->m_X[1].q.w, 1.0f);
}

// A copy of a copy has the same bytes: the builder's output depends only on
// the records, not on where they lived.
TEST(BlobLayout, CopyOfACopyHasTheSameBytes)
{
    ChainedBlobAllocator arena;
    Skeleton* skeleton = CreateSkeleton(3, 1, arena);
    skeleton->m_Node[2].m_ParentId = 1;
    skeleton->m_ID[1] = 99;
    ChainedBlobAllocator copies;
    size_t size = 0, again = 0;
    const Skeleton* first = CopyBlob(*skeleton, copies, size);
    ASSERT_NE(first, nullptr);
    const Skeleton* second = CopyBlob(*first, copies, again);
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(size, again);
    EXPECT_EQ(0, std::memcmp(first, second, size));
    EXPECT_EQ(second->m_ID[1], 99u);
    EXPECT_EQ(second->m_Node[2].m_ParentId, 1);
}

// Records whose transfer meets no pointer are copied as blocks; the probe
// sees pointers of nested records and of counted arrays.
TEST(BlobLayout, PointerProbeFindsPointersInNestedRecordsAndArrays)
{
    EXPECT_FALSE(BlobRecordHasPointers<SkeletonNode>());
    EXPECT_FALSE(BlobRecordHasPointers<math::xform>());
    EXPECT_FALSE(BlobRecordHasPointers<HumanPose>());
    EXPECT_TRUE(BlobRecordHasPointers<Skeleton>());
    EXPECT_TRUE(BlobRecordHasPointers<Clip>());
    EXPECT_TRUE(BlobRecordHasPointers<ClipMuscleConstant>());
}
