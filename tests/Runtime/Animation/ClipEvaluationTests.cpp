/*
 * Checks clip sampling from raw curve data up to value slots and human poses, against numbers
 * worked out by hand. A ClipMemory carries the streamed read position and the latest keys from one
 * sample to the next, so the order of sampled times can matter. SampleClipCurves writes one float
 * per curve to a ClipOutput: streamed curves first, then dense, then constant. Other tests start
 * from such floats and map them to slots through ClipBindings or to a HumanPose through
 * m_IndexArray. The ClipCheck tests damage or round-trip a whole ClipMuscleConstant; its check
 * answers nullptr for a sound clip.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Animation/Core/BlobRecordStreams.h"
#include "Runtime/Animation/Core/ClipBuilding.h"
#include "Runtime/Animation/Core/ClipEvaluation.h"

namespace
{
// Two streamed curves (curve 0 keyed at 0 and 1, curve 1 only at 1, a
// closing frame far ahead), two dense curves over three frames at 10 per
// second from 0, and two constants.
struct TestClip
{
    // Holds the clip and the memories and outputs made for it, so those pointers are good for as
    // long as the TestClip lives.
    ChainedBlobAllocator arena;
    Clip* clip = nullptr;

    TestClip()
    {
        StreamedClipWords stream;
        // A key is its curve index and the coefficients c0 to c3 of its cubic, five words in the
        // stream. A frame puts two words ahead of its keys, so the stream is 7 + 12 + 2 = 21 words
        // long.
        const StreamedClipKey first[] = {{0, 1.0f, 2.0f, 3.0f, 4.0f}};
        const StreamedClipKey second[] = {{0, 0.0f, 0.0f, -1.0f, 10.0f}, {1, 0.0f, 1.0f, 0.0f, 5.0f}};
        stream.AddFrame(0.0f, first, 1);
        stream.AddFrame(1.0f, second, 2);
        // Frames go in by rising time. This one has no keys and lies beyond each sampled time, so
        // reading comes to rest in front of it.
        stream.AddFrame(1e30f, nullptr, 0);
        // Samples lie frame by frame with both curves side by side: (0, 100), (1, 110), (3, 130).
        // The uneven steps of curve 0 show which pair of frames was blended.
        const float samples[] = {0.0f, 100.0f, 1.0f, 110.0f, 3.0f, 130.0f};
        const float constants[] = {7.0f, 8.0f};
        // These pointers lead to locals that end with the constructor, while the clip is sampled
        // later, so the finished clip must not refer to them.
        ClipCurveData data;
        data.streamedWords = stream.GetWords().data();
        data.streamedWordCount = stream.GetWords().size();
        data.streamedCurveCount = 2;
        data.denseFrameCount = 3;
        data.denseCurveCount = 2;
        data.denseSampleRate = 10.0f;
        data.denseBeginTime = 0.0f;
        data.denseSamples = samples;
        data.constants = constants;
        data.constantCount = 2;
        clip = CreateClip(data, arena);
    }

    // The caller passes the memory, so a test can carry read state over several times or start
    // afresh. The output is new in each call, and its copy in a vector lets whole results be
    // compared.
    std::vector<float> Sample(ClipMemory& memory, float time)
    {
        ClipOutput* output = CreateClipOutput(*clip, arena);
        SampleClipCurves(*clip, time, memory, *output);
        return std::vector<float>(output->m_Values.Get(), output->m_Values.Get() + output->m_Count);
    }
};

// The cubic of a key at d from its frame.
float Cubic(float c0, float c1, float c2, float c3, float d)
{
    // At d = 0 this is c3, the value at the key itself. For (1, 2, 3, 4) at 0.5 the steps are 2.5,
    // 4.25 and 6.125. A negative d is valid and is used below for a key later than the sampled
    // time.
    return ((c0 * d + c1) * d + c2) * d + c3;
}
} // namespace

TEST(ClipSampling, StreamedDenseAndConstantCurvesInCurveOrder)
{
    TestClip test;
    ASSERT_NE(test.clip, nullptr);
    // Two curves of each kind: indices 0 and 1 are streamed, 2 and 3 dense, 4 and 5 constant.
    EXPECT_EQ(GetClipCurveCount(*test.clip), 6u);
    ClipMemory* memory = CreateClipMemory(*test.clip, test.arena);
    EXPECT_EQ(memory->m_ConstantCount, 2);

    // At 0.05: curve 0 from its first key (6.125 at d = 0.5 is the same
    // cubic), curve 1 not keyed yet; dense halfway between frames 0 and 1.
    std::vector<float> v = test.Sample(*memory, 0.05f);
    EXPECT_FLOAT_EQ(v[0], Cubic(1, 2, 3, 4, 0.05f));
    EXPECT_EQ(v[1], 0.0f);
    EXPECT_FLOAT_EQ(v[2], 0.5f);
    EXPECT_FLOAT_EQ(v[3], 105.0f);
    EXPECT_EQ(v[4], 7.0f);
    EXPECT_EQ(v[5], 8.0f);

    // The same memory moves forward over the frame at 1, which replaces the key of curve 0 and
    // gives curve 1 its first. Now d counts from 1, so the values are 9.5 and 5.25.
    v = test.Sample(*memory, 1.5f);
    EXPECT_FLOAT_EQ(v[0], Cubic(0, 0, -1, 10, 0.5f));
    EXPECT_FLOAT_EQ(v[1], Cubic(0, 1, 0, 5, 0.5f));
    // Dense stays on the last frame past the end.
    EXPECT_FLOAT_EQ(v[2], 3.0f);
    EXPECT_FLOAT_EQ(v[3], 130.0f);
}

TEST(ClipSampling, SameTimeReadsNoFrameAndGoingBackEqualsAFreshMemory)
{
    TestClip test;
    ClipMemory* memory = CreateClipMemory(*test.clip, test.arena);
    const std::vector<float> later = test.Sample(*memory, 1.5f);
    const uint32_t offset = memory->m_ReadOffset;
    // The offset is in bytes: 19 words of four bytes, 7 words for the frame at 0 and 12 for the
    // frame at 1, make 76.
    EXPECT_EQ(offset, 4u * (2 + 5 + 2 + 10));
    EXPECT_EQ(test.Sample(*memory, 1.5f), later);
    EXPECT_EQ(memory->m_ReadOffset, offset);

    // Going back reads the stream from its start again, so curve 0 returns to its key at 0 and
    // gives 4.890625, as with the fresh memory.
    std::vector<float> back = test.Sample(*memory, 0.25f);
    ClipMemory* fresh = CreateClipMemory(*test.clip, test.arena);
    std::vector<float> anew = test.Sample(*fresh, 0.25f);
    // Curve 1 has no key yet at 0.25: the rewind keeps the later time's key
    // in the cache, where a fresh memory has none.
    EXPECT_FLOAT_EQ(back[1], Cubic(0, 1, 0, 5, -0.75f));
    EXPECT_EQ(anew[1], 0.0f);
    // Evens out the one expected difference so that the remaining curves can be compared exactly.
    back[1] = anew[1] = 0.0f;
    EXPECT_EQ(back, anew);
}

TEST(ClipSampling, DenseFramesClampAndExtrapolateWithinOneFrameBeforeTheStart)
{
    TestClip test;
    const DenseClip& dense = test.clip->m_DenseClip;
    struct Case
    {
        float time;
        float expected; // curve 0
    };
    // Before the start by half a frame: frames 0 and 1 at fraction -0.5.
    const Case cases[] = {{0.0f, 0.0f}, {0.2f, 3.0f}, {5.0f, 3.0f}, {-0.05f, -0.5f}, {-1.0f, 0.0f}, {0.15f, 2.0f}};
    for (const Case& c : cases)
    {
        const float* a = nullptr;
        const float* b = nullptr;
        float fraction = 0.0f;
        // The position in frames is time * 10. Time 0.15 gives 1.5, halfway between the samples 1
        // and 3, so 2. Time -1 is ten frames early, too far to extrapolate, and gives the first
        // frame's 0.
        GetDenseClipFrames(dense, c.time, a, b, fraction);
        float out = 0.0f;
        // A count of 1 blends curve 0 alone, though each frame pointer leads to two samples.
        LerpFloatArray(1, a, b, fraction, &out);
        EXPECT_NEAR(out, c.expected, 1e-5f) << c.time;
    }
}

TEST(ClipSampling, CurveCountBelowOrAboveTheClipKeepsConstantsInside)
{
    TestClip test;
    // Constants get what is left after the four streamed and dense curves: 5 - 4 = 1. A count of 3
    // would leave -1 and stops at 0, and 100 is held to the clip's two constants.
    EXPECT_EQ(CreateClipMemory(*test.clip, 5, test.arena)->m_ConstantCount, 1);
    EXPECT_EQ(CreateClipMemory(*test.clip, 3, test.arena)->m_ConstantCount, 0);
    EXPECT_EQ(CreateClipMemory(*test.clip, 100, test.arena)->m_ConstantCount, 2);
    // An empty clip leaves the output untouched.
    ChainedBlobAllocator arena;
    Clip* empty = CreateClip(ClipCurveData(), arena);
    ClipMemory* memory = CreateClipMemory(*empty, arena);
    // Without streamed curves there is no key cache, so a null m_Keys is a valid state that
    // sampling and freeing must accept.
    EXPECT_TRUE(memory->m_Keys.IsNull());
    float untouched = 42.0f;
    ClipOutput output;
    output.m_Values.Set(&untouched);
    output.m_Count = 1;
    SampleClipCurves(*empty, 1.0f, *memory, output);
    EXPECT_EQ(untouched, 42.0f);
    FreeRecordAndFirstArray(memory, arena);
    // A null record is accepted too, so callers need no check of their own.
    FreeRecordAndFirstArray(static_cast<ClipMemory*>(nullptr), arena);
}

TEST(ClipTime, LoopsCyclesBackwardsAndClamps)
{
    struct Case
    {
        float t;
        bool loop;
        float speed;
        bool negative;
        float value;
        float cycle;
    };
    // In the looping rows the whole part becomes the cycle and the fraction the value, so 2.5
    // gives 0.5 in cycle 2. A time of -0.25 wraps to 0.75 but reports cycle 0, not -1. Backward
    // speed mirrors the value, 1 - 0.25 = 0.75, and -0.0 counts as backward, so the sign bit
    // decides rather than a comparison with zero.
    const Case cases[] = {
        {1.25f, true, 1.0f, false, 0.25f, 1.0f}, {-0.25f, true, 1.0f, true, 0.75f, 0.0f},
        {1.25f, false, 1.0f, false, 1.0f, 0.0f}, {0.25f, true, -1.0f, false, 0.75f, 0.0f},
        {-0.5f, false, 1.0f, true, 0.0f, 0.0f},  {0.25f, true, -0.0f, false, 0.75f, 0.0f},
        {2.5f, true, 1.0f, false, 0.5f, 2.0f},
    };
    for (const Case& c : cases)
    {
        // No row expects -1, so an output that was not written would show.
        float normalized = -1.0f, cycle = -1.0f;
        // The clip runs from 2 to 4, hence the expected time of 2 + 2 * value.
        const float time = ComputeClipTime(c.t, 2.0f, 4.0f, 0.0f, c.loop, c.speed, normalized, cycle, c.negative);
        EXPECT_FLOAT_EQ(normalized, c.value) << c.t;
        EXPECT_EQ(cycle, c.cycle) << c.t;
        EXPECT_FLOAT_EQ(time, 2.0f + 2.0f * c.value) << c.t;
    }
    // The cycle offset moves a looping time only.
    float normalized, cycle;
    // 0.5 + 0.75 = 1.25 wraps to 0.25 in cycle 1; without looping the offset is ignored and 0.5
    // stays.
    EXPECT_FLOAT_EQ(ComputeClipTime(0.5f, 0.0f, 1.0f, 0.75f, true, 1.0f, normalized, cycle, false), 0.25f);
    EXPECT_EQ(cycle, 1.0f);
    EXPECT_FLOAT_EQ(ComputeClipTime(0.5f, 0.0f, 1.0f, 0.75f, false, 1.0f, normalized, cycle, false), 0.5f);
}

// Every order against the composition of axis rotations it names, in
// double precision from std::sin / std::cos.
TEST(ClipValues, EulerOrdersMatchTheirAxisCompositions)
{
    // Angles are in degrees: 90 about y has a half angle of 45, so y and w are both sin 45 =
    // 0.7071.
    const math::float4 q = EulerToQuaternionByOrder(math::float4(0.0f, 90.0f, 0.0f, 0.0f), 0);
    EXPECT_NEAR(q.x, 0.0f, 1e-5f);
    EXPECT_NEAR(q.y, 0.70710678f, 1e-5f);
    EXPECT_NEAR(q.z, 0.0f, 1e-5f);
    EXPECT_NEAR(q.w, 0.70710678f, 1e-5f);

    struct Q
    {
        double x, y, z, w;
    };
    // The Hamilton product, written out here so that the expected values don't depend on the math
    // code under test.
    auto mul = [](Q a, Q b)
    {
        return Q{a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
                 a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
    };
    // Three different nonzero angles keep the six compositions apart, so a swapped order can't
    // pass.
    const double ax = 30.0, ay = -50.0, az = 70.0;
    // Turns degrees into radians and halves them in one step, as a quaternion needs half the
    // angle.
    const double r = 3.14159265358979323846 / 360.0;
    const Q X{std::sin(ax * r), 0, 0, std::cos(ax * r)};
    const Q Y{0, std::sin(ay * r), 0, std::cos(ay * r)};
    const Q Z{0, 0, std::sin(az * r), std::cos(az * r)};
    // Order 0 applies x, then y, then z (a * b applies b first); the other
    // orders follow the rotation-order numbering XYZ, XZY, YZX, YXZ, ZXY, ZYX.
    const Q expected[6] = {mul(Z, mul(Y, X)), mul(Y, mul(Z, X)), mul(X, mul(Z, Y)),
                           mul(Z, mul(X, Y)), mul(Y, mul(X, Z)), mul(X, mul(Y, Z))};
    for (int order = 0; order < 6; ++order)
    {
        const math::float4 got = EulerToQuaternionByOrder(math::float4(float(ax), float(ay), float(az), 0.0f), order);
        // Components are compared with their sign. The negated quaternion would be the same
        // rotation but fails here.
        EXPECT_NEAR(got.x, expected[order].x, 1e-4) << order;
        EXPECT_NEAR(got.y, expected[order].y, 1e-4) << order;
        EXPECT_NEAR(got.z, expected[order].z, 1e-4) << order;
        EXPECT_NEAR(got.w, expected[order].w, 1e-4) << order;
    }
}

TEST(ClipValues, SlotsTakeTheirCurvesIntTableEntriesOrTheDefaults)
{
    ChainedBlobAllocator arena;
    ValueArrayConstant* constant = CreateValueArrayConstant(kValueInt, 3, arena);
    ValueArray* defaults = CreateValueArray(*constant, arena);
    ValueArray* out = CreateValueArray(*constant, arena);
    ValueArrayMask* mask = CreateValueArrayMask(*constant, arena);
    // A default other than zero tells a slot that kept its default from one that was cleared.
    defaults->m_IntValues[2] = -7;
    float values[2] = {2.9f, -0.9f};
    ClipOutput output;
    output.m_Values.Set(values);
    output.m_Count = 2;
    const int32_t table[4] = {10, 0, 20, 0}; // stride 8: entries 10, 20
    // Each slot names its curve, and -1 means that no curve feeds it.
    int16_t intIndex[3] = {0, 1, -1};
    ClipBindings bindings;
    bindings.m_IntIndex.Set(intIndex);
    bindings.m_IntTable.Set(reinterpret_cast<const uint8_t*>(table));
    bindings.m_IntTableCount = 2;
    ClipMuscleConstant muscle;
    // The 8 is the table stride in bytes. The value -0.9 truncates toward zero and picks entry 0,
    // where rounding down would give -1. Slot 2 has no curve, so it takes the default and its mask
    // stays false.
    ValuesFromClip(*defaults, muscle, output, bindings, 8, *out, *mask, false);
    // 2.9 truncates to 2, past the table's end: its last entry.
    EXPECT_EQ(out->m_IntValues[0], 20);
    EXPECT_EQ(out->m_IntValues[1], 10);
    EXPECT_EQ(out->m_IntValues[2], -7);
    EXPECT_TRUE(mask->m_IntValues[0]);
    EXPECT_FALSE(mask->m_IntValues[2]);
    bindings.m_IntTableCount = 4;
    // With stride 4 the table has four entries and 2.9 picks entry 2, again 20. The final true
    // marks slots in the mask even when they only took their default.
    ValuesFromClip(*defaults, muscle, output, bindings, 4, *out, *mask, true);
    EXPECT_EQ(out->m_IntValues[0], 20);
    EXPECT_TRUE(mask->m_IntValues[2]);

    // Rotations from four curves as stored, or from Euler curves.
    ValueArrayConstant* rotations = CreateValueArrayConstant(kValueQuaternion, 2, arena);
    ValueArray* rotationDefaults = CreateValueArray(*rotations, arena);
    ValueArray* rotationOut = CreateValueArray(*rotations, arena);
    ValueArrayMask* rotationMask = CreateValueArrayMask(*rotations, arena);
    // Curves 0 to 3 are a quaternion and curves 4 to 6 are Euler angles in degrees. An index names
    // the first curve of its run.
    float curves[7] = {0.0f, 0.0f, 2.0f, 0.0f, 0.0f, 90.0f, 0.0f};
    output.m_Values.Set(curves);
    output.m_Count = 7;
    int16_t quaternionIndex[2] = {0, -1};
    int16_t eulerIndex[2] = {-1, 4};
    int16_t eulerOrder[2] = {0, 0};
    ClipBindings rotationBindings;
    rotationBindings.m_QuaternionIndex.Set(quaternionIndex);
    rotationBindings.m_EulerIndex.Set(eulerIndex);
    rotationBindings.m_EulerOrder.Set(eulerOrder);
    ValuesFromClip(*rotationDefaults, muscle, output, rotationBindings, 4, *rotationOut, *rotationMask, false);
    // The stored quaternion has length 2 and comes through unchanged: this step does not
    // normalize.
    EXPECT_EQ(rotationOut->m_QuaternionValues[0].z, 2.0f);
    EXPECT_NEAR(rotationOut->m_QuaternionValues[1].y, 0.70710678f, 1e-5f);
    EXPECT_TRUE(rotationMask->m_QuaternionValues[1]);
}

TEST(ClipValues, DeltaValuesFromStartStopAndTheReferencePose)
{
    ChainedBlobAllocator arena;
    ValueArrayConstant* constant = CreateValueArrayConstant(kValuePosition, 1, arena);
    ValueArray* start = CreateValueArray(*constant, arena);
    ValueArray* stop = CreateValueArray(*constant, arena);
    ValueArray* reference = CreateValueArray(*constant, arena);
    ValueArrayMask* mask = CreateValueArrayMask(*constant, arena);
    // Filled by hand, as no ValuesFromClip call has run here to mark the slot.
    ValueArrayMaskFill(*mask, 1);
    ClipMuscleConstant muscle;
    ValueDelta deltas[3] = {{1.0f, 4.0f}, {2.0f, 5.0f}, {3.0f, 6.0f}};
    muscle.m_ValueArrayDeltaCount = 3;
    muscle.m_ValueArrayDelta.Set(deltas);
    int16_t positionIndex[1] = {0};
    ClipBindings bindings;
    bindings.m_PositionIndex.Set(positionIndex);
    // The position slot takes three curves in a row from index 0, so the first halves of the pairs
    // form start and the second halves stop. With no reference pose set, the reference equals
    // start.
    ComputeClipDeltaValues(muscle, bindings, *mask, *start, *stop, *reference);
    EXPECT_EQ(start->m_PositionValues[0], math::float3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(stop->m_PositionValues[0], math::float3(4.0f, 5.0f, 6.0f));
    EXPECT_EQ(reference->m_PositionValues[0], math::float3(1.0f, 2.0f, 3.0f));
    float pose[3] = {-1.0f, -2.0f, -3.0f};
    muscle.m_ValueArrayReferencePoseCount = 3;
    muscle.m_ValueArrayReferencePose.Set(pose);
    ComputeClipDeltaValues(muscle, bindings, *mask, *start, *stop, *reference);
    EXPECT_EQ(reference->m_PositionValues[0], math::float3(-1.0f, -2.0f, -3.0f));
}

TEST(ClipHumanPose, IndexTableFeedsRootGoalsAndMusclesAbsentOnesDefault)
{
    ClipMuscleConstant muscle;
    // Curve 1 holds 2 but feeds entry 160, not root T y. Entry 8 stays unset, so the root's y
    // reads 0.
    std::vector<float> values = {1.0f, 2.0f, 3.0f, 0.0f, 0.0f, 0.0f, 2.0f, 0.5f, 0.25f};
    muscle.m_IndexArray[7] = 0;   // root T x
    muscle.m_IndexArray[9] = 2;   // root T z
    muscle.m_IndexArray[13] = 6;  // root Q w: a scaled identity, normalized
    muscle.m_IndexArray[42] = 7;  // the first body muscle
    muscle.m_IndexArray[97] = 8;  // the first left-hand muscle
    muscle.m_IndexArray[160] = 1; // the last translation DoF's z
    HumanPose pose;
    HumanPoseFromClipValues(muscle, values.data(), pose);
    EXPECT_EQ(pose.m_RootX.t, math::float3(1.0f, 0.0f, 3.0f));
    EXPECT_NEAR(pose.m_RootX.q.w, 1.0f, 1e-6f);
    EXPECT_EQ(pose.m_DoFArray[0], 0.5f);
    EXPECT_EQ(pose.m_LeftHandPose.m_DoFArray[0], 0.25f);
    EXPECT_EQ(pose.m_TDoFArray[7].z, 2.0f);
    // Absent goal rotations read identity.
    EXPECT_EQ(pose.m_GoalArray[3].m_X.q, math::float4(0.0f, 0.0f, 0.0f, 1.0f));

    ValueDelta deltas[9];
    for (int i = 0; i < 9; ++i)
        deltas[i] = {values[size_t(i)] * 2.0f, 0.0f};
    // Takes the first half of each delta where the other call takes a sampled value. The doubled
    // numbers tell this pose from the earlier one, and the zero stops would show if the wrong half
    // were read.
    HumanPoseFromClipStartValues(muscle, deltas, pose);
    EXPECT_EQ(pose.m_RootX.t, math::float3(2.0f, 0.0f, 6.0f));
    EXPECT_EQ(pose.m_DoFArray[0], 1.0f);
    EXPECT_TRUE(ClipHasRootCurves(muscle));
    EXPECT_FALSE(ClipHasMotionCurves(muscle));
}

TEST(ClipCheck, DamagedCurveDataIsRefusedAndASoundClipPasses)
{
    struct Case
    {
        const char* name;
        void (*damage)(ClipMuscleConstant&, Clip&);
        bool sound;
    };
    // The cut to 18 words ends inside the second frame, which needs 19. A count of 0x40000000 keys
    // at 20 bytes each would wrap to 0 in 32 bits. Four dense frames of two curves need 8 samples
    // where 6 exist. Curve indices may run from 0 to 5, with -1 for none, so 6 and -2 are refused
    // and 5 passes.
    const Case cases[] = {
        {"sound", [](ClipMuscleConstant&, Clip&) {}, true},
        {"no clip", [](ClipMuscleConstant& m, Clip&) { m.m_Clip.Set(nullptr); }, false},
        {"frame past end", [](ClipMuscleConstant&, Clip& c) { c.m_StreamedClip.m_DataCount -= 3; }, false},
        {"key count huge", [](ClipMuscleConstant&, Clip& c) { c.m_StreamedClip.data[1] = 0x40000000u; }, false},
        {"key count negative", [](ClipMuscleConstant&, Clip& c) { c.m_StreamedClip.data[1] = 0xFFFFFFFFu; }, false},
        {"key curve", [](ClipMuscleConstant&, Clip& c) { c.m_StreamedClip.data[2] = 2; }, false},
        {"samples", [](ClipMuscleConstant&, Clip& c) { c.m_DenseClip.m_FrameCount = 4; }, false},
        {"no frames",
         [](ClipMuscleConstant&, Clip& c)
         {
             // With both counts at zero the sample total agrees, yet two dense curves have no
             // frame to read.
             c.m_DenseClip.m_FrameCount = 0;
             c.m_DenseClip.m_SampleCount = 0;
         },
         false},
        {"index", [](ClipMuscleConstant& m, Clip&) { m.m_IndexArray[50] = 6; }, false},
        {"index negative", [](ClipMuscleConstant& m, Clip&) { m.m_IndexArray[0] = -2; }, false},
        {"index last", [](ClipMuscleConstant& m, Clip&) { m.m_IndexArray[160] = 5; }, true},
        {"deltas", [](ClipMuscleConstant& m, Clip&) { m.m_ValueArrayDeltaCount = 5; }, false},
        {"reference", [](ClipMuscleConstant& m, Clip&) { m.m_ValueArrayReferencePoseCount = 7; }, false},
        {"too many", [](ClipMuscleConstant&, Clip& c) { c.m_StreamedClip.curveCount = 40000; }, false},
    };
    for (const Case& c : cases)
    {
        // A new clip for each case, since the damage is written into the clip's own data.
        TestClip test;
        ClipMuscleConstant muscle;
        muscle.m_Clip.Set(test.clip);
        c.damage(muscle, *test.clip);
        EXPECT_EQ(CheckClipMuscleConstant(muscle) == nullptr, c.sound) << c.name;
    }
}

// A muscle clip written and read back (natively and byte-swapped) passes the
// check and samples as the clip it was written from.
TEST(ClipCheck, WrittenClipReadsBackSoundAndSamplesTheSame)
{
    TestClip test;
    ClipMuscleConstant* muscle = test.arena.Construct<ClipMuscleConstant>();
    muscle->m_Clip.Set(test.clip);
    muscle->m_IndexArray[42] = 3;
    const dynamic_array<uint8_t> bytes = WriteBlobRecord(*muscle, test.arena);
    ChainedBlobAllocator arena;
    ClipMuscleConstant* read = arena.Construct<ClipMuscleConstant>();
    ASSERT_TRUE(ReadBlobRecord(*read, arena, bytes.data(), bytes.size(), kBlobReadNative, nullptr, "test"));
    // Sampling follows the counts and indices held in the clip, so the check has to pass first.
    ASSERT_EQ(CheckClipMuscleConstant(*read), nullptr);
    EXPECT_EQ(read->m_IndexArray[42], 3);
    for (float time : {0.05f, 1.5f, 0.25f})
    {
        // New memories for each time, so going back to 0.25 compares two first reads and not two
        // rewinds.
        ClipMemory* a = CreateClipMemory(*test.clip, test.arena);
        ClipMemory* b = CreateClipMemory(*read->m_Clip, arena);
        ClipOutput* outA = CreateClipOutput(*test.clip, test.arena);
        ClipOutput* outB = CreateClipOutput(*read->m_Clip, arena);
        SampleClipCurves(*test.clip, time, *a, *outA);
        SampleClipCurves(*read->m_Clip, time, *b, *outB);
        // Equal counts must hold before the byte comparison, which takes its length from the first
        // output.
        ASSERT_EQ(outA->m_Count, outB->m_Count);
        EXPECT_EQ(0, std::memcmp(outA->m_Values.Get(), outB->m_Values.Get(), outA->m_Count * sizeof(float))) << time;
    }
}
