/*
 * Checks the stored form of AnimationClip by writing clips to bytes in memory, reading them into
 * fresh clips and writing those again: equal bytes show that reading kept what was written. Write
 * and Read carry the native path, while the tests for older versions and for swapped bytes set up
 * their own readers. Clips are kept in m_Clips until TearDown, so pointers to them hold for the
 * whole test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Core/BlobArray.h"
#include "Runtime/Animation/Core/ClipBuilding.h"
#include "Runtime/ObjectModel/RuntimeTypeTransfer.h"
#include "Runtime/Serialization/SerializedFile/MemoryCacheReader.h"
#include "Runtime/Serialization/SerializedFile/MemoryCacheWriter.h"
#include "Runtime/Serialization/SerializedFile/TypeTree.h"
#include "Runtime/Serialization/Transfer/BinaryStreamReader.h"
#include "Runtime/Serialization/Transfer/BinaryStreamWriter.h"
#include "Runtime/Serialization/Transfer/TypeTreeBuilder.h"
#include "Support/EngineFixture.h"
#include "Support/LogCapture.h"
#include "fuzz/ObjectFuzzSupport.h"
#include "tests/Runtime/Serialization/Transfer/StoredObject.h"

namespace
{
class AnimationClipStored : public EngineFixture
{
protected:
    void TearDown() override
    {
        for (AnimationClip* clip : m_Clips)
            DestroyAndFreeObject(clip);
        EngineFixture::TearDown();
    }
    AnimationClip* NewClip()
    {
        AnimationClip* clip = static_cast<AnimationClip*>(
            Object::Produce(&AnimationClip::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        m_Clips.push_back(clip);
        return clip;
    }
    // Returns the bytes TransferWrite produces. Writing goes through a cache, so the buffer is
    // complete only after CompleteWriting; the copy into a std::vector lets results outlive the
    // temporary buffer and be compared with ==.
    static std::vector<uint8_t> Write(AnimationClip& clip, TransferFlags flags = 0)
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        MemoryCacheWriter backend(bytes);
        BinaryStreamWriter writer;
        writer.Init(flags).InitWrite(backend);
        clip.TransferWrite(writer);
        writer.GetCachedWriter().CompleteWriting();
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    }
    // Tells whether the stream could be read through, not whether the contents were accepted: a
    // clip whose muscle clip is rejected and dropped still gives true.
    static bool Read(AnimationClip& clip, const std::vector<uint8_t>& bytes)
    {
        dynamic_array<uint8_t> stored(kMemTempAlloc);
        stored.resize_uninitialized(uint32_t(bytes.size()));
        std::memcpy(stored.data(), bytes.data(), bytes.size());
        MemoryCacheReader backend(stored);
        BinaryStreamReader reader(0, nullptr, kMemTempAlloc);
        reader.GetCachedReader().InitRead(backend, 0, stored.size());
        clip.TransferRead(reader);
        return !reader.GetCachedReader().HasFailed();
    }
    // A rotation curve of two keys about y, the second at `secondTime`.
    static void AddRotationCurve(AnimationClip& clip, float firstTime, bool differentOutSlope)
    {
        QuaternionCurve& entry = clip.m_RotationCurves.emplace_back();
        entry.path = "Hips/Spine";
        // The identity and a turn of 45 degrees about y: sin 22.5 = 0.3827, cos 22.5 = 0.9239.
        const Quaternionf a(0.0f, 0.0f, 0.0f, 1.0f), b(0.0f, 0.38268343f, 0.0f, 0.92387953f);
        const Quaternionf slope(0.0f, 0.25f, 0.0f, -0.125f);
        entry.curve.AddKey(QuaternionKeyframe(firstTime, a, slope, slope));
        entry.curve.AddKey(
            QuaternionKeyframe(1.0f, b, slope, differentOutSlope ? Quaternionf(0.0f, -0.5f, 0.0f, 0.0f) : slope));
    }

    std::vector<AnimationClip*> m_Clips;
};
} // namespace

TEST_F(AnimationClipStored, TheEighteenKeysInOrderWithTheirMetaFlags)
{
    AnimationClip* clip = NewClip();
    TypeTree tree;
    TypeTreeBuilder builder(tree, 0, clip, sizeof(*clip));
    builder.TransferRoot(*clip, "AnimationClip");
    const char* const names[] = {"m_Name",
                                 "m_Legacy",
                                 "m_Compressed",
                                 "m_UseHighQualityCurve",
                                 "m_RotationCurves",
                                 "m_CompressedRotationCurves",
                                 "m_EulerCurves",
                                 "m_PositionCurves",
                                 "m_ScaleCurves",
                                 "m_FloatCurves",
                                 "m_PPtrCurves",
                                 "m_SampleRate",
                                 "m_WrapMode",
                                 "m_Bounds",
                                 "m_MuscleClipSize",
                                 "m_MuscleClip",
                                 "m_ClipBindingConstant",
                                 "m_Events"};
    // One entry for each name above, masked to the bits 0x01 and 0x10: other bits of a child's
    // flags are not compared.
    const uint32_t meta[] = {1, 0, 0x10, 0x10, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 1};
    const TypeTreeIterator root = tree.Root();
    EXPECT_EQ(root.GetNode().m_Version, 6);
    uint32_t i = 0;
    for (TypeTreeIterator child = root.Children(); !child.IsNull(); child = child.Next(), ++i)
    {
        // Stops the loop before an extra child would index past the two arrays; a missing child
        // shows in the count after the loop.
        ASSERT_LT(i, 18u);
        EXPECT_STREQ(child.GetFieldName(), names[i]) << i;
        EXPECT_EQ(child.GetNode().m_MetaFlag & 0x11u, meta[i]) << names[i];
    }
    EXPECT_EQ(i, 18u);
    EXPECT_STREQ(root.FindByPath("m_RotationCurves.Array.data").GetTypeName(), "QuaternionCurve");
    EXPECT_STREQ(root.FindByPath("m_MuscleClip").GetTypeName(), "ClipMuscleConstant");
    EXPECT_STREQ(root.FindByPath("m_ClipBindingConstant").GetTypeName(), "AnimationClipBindingConstant");
    EXPECT_STREQ(root.FindByPath("m_FloatCurves.Array.data.classID").GetTypeName(), "Type*");
    EXPECT_STREQ(root.FindByPath("m_FloatCurves.Array.data.script").GetTypeName(), "PPtr<MonoScript>");
    // A default clip: rate 60, high quality curves, no muscle clip.
    EXPECT_EQ(clip->GetFrameRate(), 60.0f);
    EXPECT_TRUE(clip->m_UseHighQualityCurve);
    EXPECT_FALSE(clip->HasMuscleClip());
}

// Curves, events, settings and a muscle clip written and read back; the
// second writing has the same bytes, and so does a byte-swapped read's.
TEST_F(AnimationClipStored, AWrittenClipReadsBackAndRewritesTheSameBytes)
{
    AnimationClip* clip = NewClip();
    clip->SetName("Walk");
    clip->m_WrapMode = 2;
    clip->m_SampleRate = 30.0f;
    AddRotationCurve(*clip, 0.0f, false);
    FloatCurve& curve = clip->m_FloatCurves.emplace_back();
    curve.attribute = "m_Intensity";
    curve.path = "Lamp";
    curve.classID = TypeRecordFromPersistentTypeID(108);
    curve.curve.AddKey(Keyframe(0.5f, 2.0f, 0.0f, 0.0f));
    AnimationEvent& event = clip->m_Events.emplace_back();
    event.time = 0.75f;
    event.functionName = "Step";
    event.intParameter = 3;
    const StreamedClipKey key = {0, 0.0f, 0.0f, 1.0f, 0.0f};
    StreamedClipWords stream;
    stream.AddFrame(0.0f, &key, 1);
    ClipCurveData data;
    // The curve data points into the words held by `stream`, so the pointer is taken after the
    // last AddFrame, which could move them.
    data.streamedWords = stream.GetWords().data();
    data.streamedWordCount = stream.GetWords().size();
    data.streamedCurveCount = 1;
    ClipMuscleConstant* muscle = clip->GetBlobAllocator().Construct<ClipMuscleConstant>();
    // Built in the same arena as the muscle clip that points to it, so both live equally long.
    muscle->m_Clip.Set(CreateClip(data, clip->GetBlobAllocator()));
    muscle->m_StopTime = 1.0f;
    clip->SetMuscleClip(muscle, 4096);
    GenericBinding& binding = clip->GetBindingConstant().genericBindings.emplace_back();
    binding.path = 77;
    binding.attribute = 1;
    binding.typeID = 4;

    const std::vector<uint8_t> first = Write(*clip);
    AnimationClip* read = NewClip();
    ASSERT_TRUE(Read(*read, first));
    EXPECT_STREQ(read->GetName(), "Walk");
    EXPECT_EQ(read->m_WrapMode, 2);
    EXPECT_EQ(read->GetFrameRate(), 30.0f);
    ASSERT_EQ(read->m_RotationCurves.size(), 1u);
    EXPECT_EQ(read->m_RotationCurves[0].path, CoreString("Hips/Spine"));
    EXPECT_FLOAT_EQ(read->m_RotationCurves[0].curve.GetKey(1).value.y, 0.38268343f);
    ASSERT_EQ(read->m_FloatCurves.size(), 1u);
    EXPECT_EQ(read->m_FloatCurves[0].classID, curve.classID);
    ASSERT_EQ(read->m_Events.size(), 1u);
    EXPECT_EQ(read->m_Events[0].intParameter, 3);
    ASSERT_TRUE(read->HasMuscleClip());
    // One frame with one key: the key's five members and two more words for the frame make 7.
    EXPECT_EQ(read->GetMuscleClip()->m_Clip->m_StreamedClip.m_DataCount, 7u);
    EXPECT_EQ(read->GetBindingConstant().genericBindings.size(), 1u);
    // Covers stored values that the checks above leave out, such as the event's time and the
    // binding's path.
    EXPECT_EQ(Write(*read), first);

    // A clip without a muscle clip writes size 0 and a default one.
    AnimationClip* plain = NewClip();
    const std::vector<uint8_t> empty = Write(*plain);
    // Although a default muscle clip is in the stream, the clip read back must report none, and
    // rewriting it gives the same bytes.
    AnimationClip* again = NewClip();
    ASSERT_TRUE(Read(*again, empty));
    EXPECT_FALSE(again->HasMuscleClip());
    EXPECT_EQ(Write(*again), empty);
}

// Compressed curves store key times on a 0.01 s grid and 6-bit slopes: 4
// slope floats a key while every out-slope equals its in-slope, else 8.
TEST_F(AnimationClipStored, CompressedRotationCurvesRoundTripOnTheirGrid)
{
    for (bool different : {false, true})
    {
        AnimationClip* clip = NewClip();
        clip->m_Compressed = true;
        // 0.004 s is 0.4 of a grid step and rounds to 0, the time the first key reads back with;
        // the second key, at 1 s, lies 100 steps on.
        AddRotationCurve(*clip, 0.004f, different);
        dynamic_array<CompressedAnimationCurve> compressed(kMemTempAlloc);
        // Called directly only to see the slope count, 2 keys times 4 or 8 floats. The writing
        // below does its own compression because m_Compressed is set.
        clip->CompressRotationCurves(compressed);
        ASSERT_EQ(compressed.size(), 1u);
        EXPECT_EQ(compressed[0].m_Slopes.m_NumItems, different ? 16u : 8u);
        AnimationClip* read = NewClip();
        ASSERT_TRUE(Read(*read, Write(*clip)));
        ASSERT_EQ(read->m_RotationCurves.size(), 1u);
        const AnimationCurveQuat& curve = read->m_RotationCurves[0].curve;
        ASSERT_EQ(curve.GetKeyCount(), 2);
        EXPECT_EQ(curve.GetKey(0).time, 0.0f);
        EXPECT_NEAR(curve.GetKey(1).time, 1.0f, 1e-6f);
        EXPECT_NEAR(curve.GetKey(1).value.y, 0.38268343f, 1e-3f);
        // With the differing slope the floats run from -0.5 to 0.25; 63 steps of six bits over
        // 0.75 are about 0.012 each, which the tolerance of 0.02 allows for.
        EXPECT_NEAR(curve.GetKey(0).inSlope.y, 0.25f, 0.02f);
        EXPECT_NEAR(curve.GetKey(1).outSlope.y, different ? -0.5f : 0.25f, 0.02f);
    }
}

TEST_F(AnimationClipStored, NegativeKeyTimesLogOncePerWriteAndReadBackFromZero)
{
    AnimationClip* clip = NewClip();
    clip->SetName("Early");
    clip->m_Compressed = true;
    // Two curves start before zero, yet the write below must log once for the clip, not once for
    // each curve.
    AddRotationCurve(*clip, -0.5f, false);
    AddRotationCurve(*clip, -0.25f, false);
    LogCapture logs;
    const std::vector<uint8_t> bytes = Write(*clip);
    ASSERT_EQ(logs.Logs().size(), 1u);
    // Finding the text at position 0 is a test for how the message begins; whatever follows it is
    // left open.
    EXPECT_EQ(logs.Get()[0].rfind("Animation Clip Early contains negative time keys. This may cause your animation to "
                                  "look wrong, as negative time keys are not supported in compressed animation clips!",
                                  0),
              0u);
    EXPECT_EQ(logs.Logs()[0].type, kLogTypeLog);
    AnimationClip* read = NewClip();
    ASSERT_TRUE(Read(*read, bytes));
    // The first key moves from -0.5 to 0 while the gap to the next is kept: 1.0 - (-0.5) = 1.5, so
    // the whole curve is shifted by half a second.
    EXPECT_EQ(read->m_RotationCurves[0].curve.GetKey(0).time, 0.0f);
    EXPECT_NEAR(read->m_RotationCurves[0].curve.GetKey(1).time, 1.5f, 1e-5f);
}

// A read muscle clip that fails its check is dropped with one error naming
// the clip.
TEST_F(AnimationClipStored, DamagedMuscleClipIsDroppedWithOneError)
{
    AnimationClip* clip = NewClip();
    clip->SetName("Broken");
    ClipMuscleConstant* muscle = clip->GetBlobAllocator().Construct<ClipMuscleConstant>();
    muscle->m_Clip.Set(CreateClip(ClipCurveData(), clip->GetBlobAllocator()));
    muscle->m_IndexArray[42] = 5; // the clip has no curves
    clip->SetMuscleClip(muscle, 2048);
    // Written before the capture starts, so the single message counted below stems from reading
    // alone.
    const std::vector<uint8_t> bytes = Write(*clip);
    AnimationClip* read = NewClip();
    LogCapture logs;
    // The stream itself is intact, so Read succeeds; only the muscle clip is discarded.
    ASSERT_TRUE(Read(*read, bytes));
    EXPECT_FALSE(read->HasMuscleClip());
    ASSERT_EQ(logs.Get().size(), 1u);
    EXPECT_NE(logs.Get()[0].find("'Broken'"), std::string::npos) << logs.Get()[0];
}

namespace
{
// The stored form of an older clip: version 5 with "m_AnimationType", or
// version 4 with a generic float curve of the animator.
struct OldClip
{
    // The defaults describe version 5 with a stored type of 2, the case that is not legacy.
    int32_t version = 5;
    bool hasType = true;
    int32_t animationType = 2;
    dynamic_array<FloatCurve> floatCurves{kMemTempAlloc};
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        CoreString name("Old");
        transfer.Transfer(name, "m_Name");
        // Skipping the call leaves the key out of the stored form altogether, rather than storing
        // a 0; that absence is the second case in the test below.
        if (hasType)
            transfer.Transfer(animationType, "m_AnimationType");
        transfer.Transfer(floatCurves, "m_FloatCurves");
    }
};
} // namespace

TEST_F(AnimationClipStored, OlderVersionsConvertTheClipKindAndMotionCurves)
{
    struct Case
    {
        bool hasType;
        int32_t type;
        bool legacy;
    };
    // Type 2 gives a clip that is not legacy, type 1 a legacy one, and so does a missing type; the
    // 0 of the second case is never stored.
    for (const Case& c : {Case{true, 2, false}, Case{false, 0, true}, Case{true, 1, true}})
    {
        OldClip old;
        old.hasType = c.hasType;
        old.animationType = c.type;
        StoredObject stored(old, "AnimationClip");
        AnimationClip* clip = NewClip();
        stored.Read([&](TypeTreeMatchingReader& reader) { clip->TransferMatchingRead(reader); });
        EXPECT_EQ(clip->IsLegacy(), c.legacy) << c.hasType << " " << c.type;
    }

    OldClip old;
    // Version 4 here keeps the default type 2. The curve added next is the only one, so nothing
    // marks the clip as human and its motion curve is renamed on reading.
    old.version = 4;
    FloatCurve& motion = old.floatCurves.emplace_back();
    motion.attribute = "MotionQ.w";
    motion.classID = TypeRecordFromPersistentTypeID(95);
    StoredObject stored(old, "AnimationClip");
    AnimationClip* clip = NewClip();
    stored.Read([&](TypeTreeMatchingReader& reader) { clip->TransferMatchingRead(reader); });
    ASSERT_EQ(clip->m_FloatCurves.size(), 1u);
    EXPECT_EQ(clip->m_FloatCurves[0].attribute, CoreString("RootQ.w"));

    // A human clip (a muscle curve of the animator) keeps its motion curves.
    FloatCurve& muscle = old.floatCurves.emplace_back();
    muscle.attribute = "Spine Front-Back";
    muscle.classID = TypeRecordFromPersistentTypeID(95);
    // Stored from the same `old` with one curve added, so that curve alone accounts for the
    // different outcome.
    StoredObject human(old, "AnimationClip");
    AnimationClip* humanClip = NewClip();
    human.Read([&](TypeTreeMatchingReader& reader) { humanClip->TransferMatchingRead(reader); });
    ASSERT_EQ(humanClip->m_FloatCurves.size(), 2u);
    EXPECT_EQ(humanClip->m_FloatCurves[0].attribute, CoreString("MotionQ.w"));
}

// The clip written, byte-swapped value by value along its own type tree and
// read by the swapped reader, writes the native bytes again.
TEST_F(AnimationClipStored, ByteSwappedReadEqualsTheNativeOne)
{
    AnimationClip* clip = NewClip();
    clip->SetName("Swapped");
    clip->m_Compressed = true;
    AddRotationCurve(*clip, 0.0f, true);
    FloatCurve& curve = clip->m_FloatCurves.emplace_back();
    curve.attribute = "m_Alpha";
    curve.curve.AddKey(Keyframe(0.5f, 2.0f, 1.0f, -1.0f));
    ClipMuscleConstant* muscle = clip->GetBlobAllocator().Construct<ClipMuscleConstant>();
    const float constants[] = {0.25f, 4.0f};
    ClipCurveData data;
    data.constants = constants;
    data.constantCount = 2;
    muscle->m_Clip.Set(CreateClip(data, clip->GetBlobAllocator()));
    // Slot 42 holds 1, the second of the two constant curves, so the check passes here; with 5 and
    // no curves the damaged clip above fails it.
    muscle->m_IndexArray[42] = 1;
    clip->SetMuscleClip(muscle, 1024);
    const std::vector<uint8_t> native = Write(*clip);

    TypeTree tree;
    // The tree is generated from this very clip, since the swapper walks it to learn the size of
    // each value in the bytes.
    GenerateTypeTreeForObject(*clip, tree, 0);
    fuzzobjects::TreeSwapper swapper(native);
    ASSERT_TRUE(swapper.Run(tree));
    // Guards the test itself: with nothing swapped, the final comparison would prove little.
    ASSERT_NE(swapper.Result(), native);
    dynamic_array<uint8_t> stored(kMemTempAlloc);
    stored.resize_uninitialized(uint32_t(native.size()));
    std::memcpy(stored.data(), swapper.Result().data(), native.size());
    MemoryCacheReader backend(stored);
    BinaryStreamReaderSwapped reader(0, nullptr, kMemTempAlloc);
    reader.GetCachedReader().InitRead(backend, 0, stored.size());
    AnimationClip* read = NewClip();
    read->TransferReadSwapped(reader);
    ASSERT_FALSE(reader.GetCachedReader().HasFailed());
    ASSERT_TRUE(read->HasMuscleClip());
    EXPECT_EQ(read->GetMuscleClip()->m_Clip->m_ConstantClip.data[1], 4.0f);
    // The writer emits native order, so equal bytes mean that the values swapped in the stored
    // form were turned back.
    EXPECT_EQ(Write(*read), native);
}
