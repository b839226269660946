#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Runtime/Animation/Core/AnimationRecords.h"
#include "Runtime/Animation/Core/BlobArray.h"
#include "Runtime/Animation/RecordTestSupport.h"
#include "Runtime/ObjectModel/RuntimeTypeTransfer.h"
#include "Runtime/ObjectModel/TypeRegistry.h"
#include "Runtime/Serialization/Transfer/TransferInstantiation.h"
#include "Support/EngineFixture.h"
#include "Support/LogCapture.h"

using animtest::Read;
using animtest::ReadOlder;
using animtest::Stream;
using animtest::Write;

namespace
{
// The two matching modes need a type tree, so the loops over this list hand one to every mode.
constexpr BlobRecordReadMode kEveryReader[] = {kBlobReadNative, kBlobReadSwapped, kBlobReadMatching,
                                               kBlobReadMatchingSwapped};

// The stream as the given reader expects it: swapped modes get each word
// reversed (the records below hold 32-bit values only).
std::vector<uint8_t> ForReader(const std::vector<uint8_t>& native, BlobRecordReadMode mode)
{
    // Reversing whole words is only right while the stream holds nothing but 32-bit values.
    // Records with bools or bytes would be scrambled, so they must not go through the swapped
    // modes here.
    return (mode == kBlobReadSwapped || mode == kBlobReadMatchingSwapped) ? animtest::SwapWords(native) : native;
}

template<class T>
TypeTree TreeOf()
{
    // The tree describes the current layout of T, so a matching read with it should give the same
    // result as a direct read.
    TypeTree tree;
    BuildBlobRecordTypeTree<T>(tree);
    return tree;
}

// The elements are allocated in `arena`, which therefore has to outlive the returned record. A
// count of 0 gives an empty array.
ValueArray MakeValueArray(BlobAllocator& arena, uint32_t positions, uint32_t bools)
{
    ValueArray values;
    BlobArray::Allocate(&arena, values.m_PositionCount, values.m_PositionValues, positions);
    // Element i is (i, 2, 3), so x alone tells the elements apart and the second one is (1, 2, 3).
    for (uint32_t i = 0; i < positions; ++i)
        values.m_PositionValues[i] = math::float3(float(i), 2.0f, 3.0f);
    BlobArray::Allocate(&arena, values.m_BoolCount, values.m_BoolValues, bools);
    for (uint32_t i = 0; i < bools; ++i)
        values.m_BoolValues[i] = (i % 2) == 0;
    return values;
}
} // namespace

TEST(AnimationRecordStreams, StoredSizesFollowTheFieldsNotTheMemorySlots)
{
    ChainedBlobAllocator arena;
    SkeletonMask emptyMask;
    // An empty mask is just its array count: one 32-bit zero.
    EXPECT_EQ(Write(emptyMask, arena), (std::vector<uint8_t>{0, 0, 0, 0}));

    ValueArray empty;
    EXPECT_EQ(Write(empty, arena).size(), 24u);

    ValueArray fiveBools = MakeValueArray(arena, 0, 5);
    // Six counts, five bytes and three bytes of padding.
    EXPECT_EQ(Write(fiveBools, arena).size(), 24u + 5u + 3u);

    ValueArray twoPositions = MakeValueArray(arena, 2, 0);
    // The total of 48 is six counts (24 bytes) and two positions of 12 bytes each. Writing the
    // 16-byte memory slots instead would give 56.
    EXPECT_EQ(Write(twoPositions, arena).size(), 28u + 20u);

    HumanGoal goal;
    EXPECT_EQ(Write(goal, arena).size(), 64u);
    HandPose hand;
    // Ten floats of "m_GrabX" take 40 bytes, the count of "m_DoFArray" 4, its 20 values 80 and the
    // four trailing floats 16, which makes 140.
    EXPECT_EQ(Write(hand, arena).size(), 140u);
    BlendDirectDataConstant direct;
    // A 32-bit value, a single byte and the padding back to a multiple of four.
    EXPECT_EQ(Write(direct, arena).size(), 4u + 1u + 3u);
}

TEST(AnimationRecordStreams, Float3ArraysReadIntoSixteenByteSlots)
{
    ChainedBlobAllocator arena;
    ValueArray source = MakeValueArray(arena, 2, 0);
    const std::vector<uint8_t> bytes = Write(source, arena);
    for (BlobRecordReadMode mode : kEveryReader)
    {
        SCOPED_TRACE(mode);
        const TypeTree tree = TreeOf<ValueArray>();
        ChainedBlobAllocator target;
        ValueArray values;
        ASSERT_TRUE(Read(values, target, ForReader(bytes, mode), mode, &tree));
        ASSERT_EQ(values.m_PositionCount, 2u);
        const math::float3* slots = values.m_PositionValues.Get();
        // The stream packs each position into 12 bytes, so the reader has to spread the elements
        // out and cannot copy the array as one block. The second slot shows whether the stride was
        // right.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(slots) % 16, 0u);
        EXPECT_EQ(slots[1], math::float3(1.0f, 2.0f, 3.0f));
        // An array stored with count 0 gets no allocation and its pointer stays null.
        EXPECT_TRUE(values.m_QuaternionValues.IsNull());
        EXPECT_EQ(values.m_FloatCount, 0u);
    }
}

TEST(AnimationRecordStreams, StaticVectorStoredBeyondItsCapacityFillsOnlyTheCapacity)
{
    // A hand pose whose "m_DoFArray" holds 25 values: 20 are kept, the other
    // five consumed, and the fields after it read from the right place.
    Stream stream;
    // A step of 0 makes the last three floats all 1; without a step the values rise by 1 from the
    // start value.
    stream.Floats(3, 0.0f).Floats(4, 0.0f).Floats(3, 1.0f, 0.0f); // m_GrabX
    // The values run from 100 to 124. Index 19 holds 119, the last one kept, and 120 to 124 must
    // be skipped.
    stream.U32(25).Floats(25, 100.0f);
    // These four follow the array. If the surplus were left unread, "m_Override" would come out as
    // 120 instead of 1.5.
    stream.F32(1.5f).F32(2.5f).F32(3.5f).F32(4.5f);
    const TypeTree tree = TreeOf<HandPose>();
    for (BlobRecordReadMode mode : kEveryReader)
    {
        SCOPED_TRACE(mode);
        ChainedBlobAllocator arena;
        HandPose hand;
        ASSERT_TRUE(Read(hand, arena, ForReader(stream.bytes, mode), mode, &tree));
        EXPECT_EQ(hand.m_DoFArray[0], 100.0f);
        EXPECT_EQ(hand.m_DoFArray[19], 119.0f);
        EXPECT_EQ(hand.m_Override, 1.5f);
        EXPECT_EQ(hand.m_Grab, 4.5f);
    }

    // The same for the eight "m_TDoFArray" float3 of a human pose stored
    // with 10: the written pose has the capacity as its count.
    ChainedBlobAllocator arena;
    // A pose holding more than its capacity cannot be written directly, so a normal one is written
    // and its bytes are patched.
    HumanPose pose;
    for (uint32_t i = 0; i < HumanPose::kTDoFCount; ++i)
        pose.m_TDoFArray[i] = math::float3(float(i), 0.0f, 0.0f);
    std::vector<uint8_t> bytes = Write(pose, arena);
    // "m_TDoFArray" is the last thing in the stream: a count of 4 bytes and eight float3 of 12, so
    // its count sits 100 bytes before the end.
    const size_t tdofAt = bytes.size() - (4 + 8 * 12);
    uint32_t count;
    std::memcpy(&count, bytes.data() + tdofAt, 4);
    EXPECT_EQ(count, 8u);
    count = 10;
    std::memcpy(bytes.data() + tdofAt, &count, 4);
    // Two more float3 make up the ten that the patched count announces. The filler is the same
    // byte throughout, so swapping leaves it unchanged.
    bytes.insert(bytes.end(), 24, 0x41);
    const TypeTree poseTree = TreeOf<HumanPose>();
    for (BlobRecordReadMode mode : kEveryReader)
    {
        SCOPED_TRACE(mode);
        HumanPose read;
        ASSERT_TRUE(Read(read, arena, ForReader(bytes, mode), mode, &poseTree));
        // Index 7 is the last element that fits. The test asks for success as well, since a
        // surplus is not an error.
        EXPECT_EQ(read.m_TDoFArray[7].x, 7.0f);
    }
}

TEST(AnimationRecordStreams, SwappedDenseClipReadsEqualToTheNativeOne)
{
    ChainedBlobAllocator arena;
    DenseClip clip;
    clip.m_FrameCount = 3;
    clip.m_CurveCount = 2;
    clip.m_SampleRate = 30.0f;
    clip.m_BeginTime = 0.25f;
    // Three frames of two curves need six samples, which run from -1 to 1.5 in steps of 0.5.
    BlobArray::Allocate(&arena, clip.m_SampleCount, clip.m_SampleArray, 6);
    for (uint32_t i = 0; i < 6; ++i)
        clip.m_SampleArray[i] = 0.5f * float(i) - 1.0f;
    const std::vector<uint8_t> native = Write(clip, arena);
    // Five 32-bit header values, the sample count among them, and six floats.
    EXPECT_EQ(native.size(), 20u + 24u);

    ChainedBlobAllocator first, second;
    DenseClip fromNative, fromSwapped;
    ASSERT_TRUE(Read(fromNative, first, native, kBlobReadNative));
    ASSERT_TRUE(Read(fromSwapped, second, animtest::SwapWords(native), kBlobReadSwapped));
    // Writing both results again compares every stored field at once, and one sample is then
    // checked by value in case both readers shared a mistake.
    EXPECT_EQ(Write(fromNative, first), native);
    EXPECT_EQ(Write(fromSwapped, second), native);
    EXPECT_EQ(fromSwapped.m_SampleArray[5], 1.5f);
}

// A binding as data of version 1 stored it: the class as a class reference.
struct GenericBindingVersion1
{
    uint32_t path = 7;
    uint32_t attribute = 9;
    PPtr<Object> script;
    int32_t classID = 0;
    uint8_t customType = 3;
    uint8_t isPPtrCurve = 1;
    // The same name as the current record, so that the old tree is taken as a description of a
    // GenericBinding.
    static const char* GetTypeString() { return "GenericBinding"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(path, "path");
        transfer.Transfer(attribute, "attribute");
        transfer.Transfer(script, "script");
        // Stores a plain 32-bit ID but names it "Type*" in the tree. That name is what tells the
        // reader to treat the number as a class reference.
        transfer.TransferWithTypeString(classID, "classID", "Type*", kNoTransferFlags);
        transfer.Transfer(customType, "customType");
        transfer.Transfer(isPPtrCurve, "isPPtrCurve");
        // The two single bytes before this leave the stream off a four-byte boundary, so it is
        // padded here.
        transfer.Align();
    }
};

// Class references are resolved through the type registry, so this test needs the engine fixture
// that the plain tests do without.
class AnimationRecordRegistry : public EngineFixture
{
};

TEST_F(AnimationRecordRegistry, VersionOneBindingReadsItsClassReference)
{
    TypeTree tree;
    {
        GenericBindingVersion1 layout;
        TypeTreeBuilder builder(tree, 0, nullptr, 0);
        // The tree is built from the old layout. With a tree of the current one the reader would
        // see no difference to convert.
        builder.TransferRoot(layout, "GenericBinding");
    }
    const int32_t unknown = 987654;
    // A positive ID, a negative one and one that has no registered class. Each must come back as
    // the very number that was stored.
    for (int32_t stored : {1, -1, unknown})
    {
        SCOPED_TRACE(stored);
        GenericBindingVersion1 old;
        old.classID = stored;
        ChainedBlobAllocator arena;
        const std::vector<uint8_t> bytes = Write(old, arena);
        GenericBinding binding;
        ASSERT_TRUE(Read(binding, arena, bytes, kBlobReadMatching, &tree));
        EXPECT_EQ(binding.typeID, stored);
        EXPECT_EQ(binding.path, 7u);
        EXPECT_EQ(binding.customType, 3);
        EXPECT_EQ(binding.isPPtrCurve, 1);
    }
    // The unknown class is the registry's placeholder, never null.
    const RuntimeTypeRecord* placeholder = TypeRecordFromPersistentTypeID(unknown);
    ASSERT_NE(placeholder, nullptr);
    EXPECT_STREQ(placeholder->className, "[UNREGISTERED]");
}

// Records of older data that lack fields the current ones have.
struct ValueConstantWithoutType
{
    uint32_t m_ID = 0;
    uint32_t m_Index = 0;
    static const char* GetTypeString() { return "ValueConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_ID, "m_ID");
        transfer.Transfer(m_Index, "m_Index");
    }
};
// Puts the shortened element inside an array, so the missing field is missing in every element and
// not just at the top level.
struct ValueArrayConstantWithoutType
{
    dynamic_array<ValueConstantWithoutType> m_ValueArray{kMemTempAlloc};
    static const char* GetTypeString() { return "ValueArrayConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_ValueArray, "m_ValueArray");
    }
};
struct LayerConstantWithoutIKPass
{
    uint32_t m_StateMachineIndex = 4;
    float m_DefaultWeight = 0.75f;
    static const char* GetTypeString() { return "LayerConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_StateMachineIndex, "m_StateMachineIndex");
        transfer.Transfer(m_DefaultWeight, "m_DefaultWeight");
    }
};

TEST(AnimationRecordStreams, MatchingReadKeepsTheDefaultsOfFieldsTheDataLacks)
{
    ChainedBlobAllocator arena;
    ValueArrayConstantWithoutType oldValues;
    // Element 0 keeps its zeros, and only element 1 gets values that can be recognised.
    oldValues.m_ValueArray.resize_initialized(2);
    oldValues.m_ValueArray[1].m_ID = 77;
    oldValues.m_ValueArray[1].m_Index = 5;
    ValueArrayConstant values;
    ASSERT_TRUE(ReadOlder(oldValues, values, arena));
    ASSERT_EQ(values.m_Count, 2u);
    EXPECT_EQ(values.m_ValueArray[1].m_ID, 77u);
    EXPECT_EQ(values.m_ValueArray[1].m_Index, 5u);
    // The data has no "m_Type", so both new elements must have been given their defaults before
    // the stored fields were read over them.
    EXPECT_EQ(values.m_ValueArray[0].m_Type, 10u);
    EXPECT_EQ(values.m_ValueArray[1].m_Type, 10u);

    LayerConstantWithoutIKPass oldLayer;
    LayerConstant layer;
    // Set before the read to show that a missing field is left as the record had it and is not
    // reset.
    layer.m_IKPass = true;
    ASSERT_TRUE(ReadOlder(oldLayer, layer, arena));
    EXPECT_EQ(layer.m_StateMachineIndex, 4u);
    EXPECT_EQ(layer.m_DefaultWeight, 0.75f);
    EXPECT_TRUE(layer.m_IKPass);
    // The null skeleton mask the data lacks stays null.
    EXPECT_TRUE(layer.m_SkeletonMask.IsNull());
}

TEST(AnimationRecordStreams, NullConditionIsWrittenWithItsDefaultsAndStaysAllocated)
{
    ChainedBlobAllocator arena;
    TransitionConstant transition;
    // Allocates two pointers, not two conditions. The first gets a record below and the second
    // stays null until the write.
    BlobArray::Allocate(&arena, transition.m_ConditionConstantCount, transition.m_ConditionConstantArray, 2);
    ConditionConstant* first = BlobArray::AllocateRecord(&arena, transition.m_ConditionConstantArray[0]);
    first->m_ConditionMode = 3;
    first->m_EventThreshold = 0.5f;
    const std::vector<uint8_t> bytes = Write(transition, arena);

    Stream expected;
    // The count, then two conditions of four words each: mode 3 with threshold 0.5, and the
    // defaults that stand for the null one, with mode 1. Only these 36 bytes are compared; the
    // transition's other fields follow them.
    expected.U32(2).U32(3).U32(0).F32(0.5f).F32(0.0f).U32(1).U32(0).F32(0.0f).F32(0.0f);
    ASSERT_GE(bytes.size(), expected.bytes.size());
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(expected.bytes.size())), expected.bytes);
    ConditionConstant* second = transition.m_ConditionConstantArray[1].Get();
    ASSERT_NE(second, nullptr);
    // Writing has a side effect on the source: it allocates the missing condition from the arena
    // it was given and leaves it in the record.
    EXPECT_TRUE(arena.Contains(second));
    EXPECT_EQ(second->m_ConditionMode, 1u);
    // The transition's own defaults follow: exit time 0.9, ordered
    // interruption true.
    TransitionConstant read;
    ASSERT_TRUE(Read(read, arena, bytes, kBlobReadNative));
    EXPECT_EQ(read.m_ExitTime, 0.9f);
    EXPECT_TRUE(read.m_OrderedInterruption);
    EXPECT_EQ(read.m_ConditionConstantArray[0]->m_EventThreshold, 0.5f);
}

TEST(AnimationRecordStreams, CountsThatCannotFitReadAsEmptyBeforeAnyAllocation)
{
    struct Case
    {
        const char* what;
        int32_t count;
    };
    // The stream carries 16 bytes of samples, while 1000 floats would need 4000. The largest count
    // would overflow a 32-bit size when multiplied by 4.
    const Case cases[] = {{"negative", -3}, {"beyond the bytes", 1000}, {"huge", 0x7FFFFFFF}};
    for (const Case& bad : cases)
    {
        SCOPED_TRACE(bad.what);
        Stream stream;
        stream.I32(1).U32(2).F32(30.0f).F32(0.0f).I32(bad.count).Floats(4, 1.0f);
        for (BlobRecordReadMode mode : {kBlobReadNative, kBlobReadSwapped})
        {
            LogCapture log;
            ChainedBlobAllocator arena;
            DenseClip clip;
            EXPECT_FALSE(Read(clip, arena, ForReader(stream.bytes, mode), mode));
            EXPECT_EQ(clip.m_SampleCount, 0u);
            EXPECT_TRUE(clip.m_SampleArray.IsNull());
            // Nothing may be taken from the arena before the count is checked against the bytes
            // that remain, or a damaged file could ask for gigabytes.
            EXPECT_EQ(arena.GetUsedSize(), 0u);
            EXPECT_EQ(log.Count("The 'DenseClip' record of 'test owner'"), 1);
        }
    }
}

// Builds a clip with nested records several levels deep, all in `arena`, which owns them. Fields
// not set here keep their defaults, and the tests rely on some of those.
ClipMuscleConstant* MakeTypicalClip(BlobAllocator& arena)
{
    ClipMuscleConstant* clip = arena.Construct<ClipMuscleConstant>();
    clip->m_StartTime = 0.5f;
    clip->m_StopTime = 2.0f;
    clip->m_AverageSpeed = math::float3(3.0f, 0.0f, 4.0f);
    clip->m_AverageAngularSpeed = 2.0f;
    clip->m_LoopTime = true;
    // Only index 3 is set, so its neighbour 4 must still read as -1.
    clip->m_IndexArray[3] = 12;
    BlobArray::Allocate(&arena, clip->m_ValueArrayDeltaCount, clip->m_ValueArrayDelta, 40);
    for (uint32_t i = 0; i < 40; ++i)
        clip->m_ValueArrayDelta[i] = ValueDelta{float(i), float(i) + 0.5f};
    BlobArray::Allocate(&arena, clip->m_ValueArrayReferencePoseCount, clip->m_ValueArrayReferencePose, 40);
    Clip* curves = BlobArray::AllocateRecord(&arena, clip->m_Clip);
    BlobArray::Allocate(&arena, curves->m_DenseClip.m_SampleCount, curves->m_DenseClip.m_SampleArray, 120);
    ValueArrayConstant* binding = BlobArray::AllocateRecord(&arena, curves->m_Binding);
    BlobArray::Allocate(&arena, binding->m_Count, binding->m_ValueArray, 40);
    return clip;
}

TEST(AnimationRecordStreams, TypicalClipBlobLivesInOneReservedBlockAndRewritesTheSame)
{
    ChainedBlobAllocator source;
    ClipMuscleConstant* clip = MakeTypicalClip(source);
    const std::vector<uint8_t> bytes = Write(*clip, source);
    const TypeTree tree = TreeOf<ClipMuscleConstant>();
    for (BlobRecordReadMode mode : {kBlobReadNative, kBlobReadMatching})
    {
        SCOPED_TRACE(mode);
        ChainedBlobAllocator arena;
        // Records take more room in memory than in the stream, hence twice the stream size and a
        // little extra. The block has to be reserved before the first Construct for everything to
        // land in one chunk.
        ASSERT_TRUE(arena.Reserve(2 * bytes.size() + 64));
        ClipMuscleConstant* read = arena.Construct<ClipMuscleConstant>();
        ASSERT_TRUE(Read(*read, arena, bytes, mode, &tree));
        EXPECT_EQ(arena.GetChunkCount(), 1u);
        EXPECT_EQ(read->m_ValueArrayDelta[39].m_Stop, 39.5f);
        EXPECT_EQ(read->m_IndexArray[3], 12);
        EXPECT_EQ(read->m_IndexArray[4], -1);
        EXPECT_TRUE(read->m_LoopTime);
        EXPECT_TRUE(read->m_StartAtOrigin);
        // Equal bytes show that the read lost nothing that the writer stores.
        EXPECT_EQ(Write(*read, arena), bytes);
    }
}
