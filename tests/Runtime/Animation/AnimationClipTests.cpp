/*
 * Exercises AnimationClip in memory: its time range, motion queries, frame rate changes, messages
 * to dependents and the handling of root and motion curves. Tests make their clips through the
 * fixture, which keeps them in m_Clips and destroys them in TearDown. The message callbacks and
 * the clip-changed callback count into file-level counters, which SetUp zeroes because they
 * outlive the fixture object. GiveMuscleClip supplies the fixed averages behind the expected
 * numbers.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Core/BlobArray.h"
#include "Runtime/ObjectModel/BuiltinMessages.h"
#include "Runtime/ObjectModel/MessageHandler.h"
#include "Runtime/ObjectModel/RuntimeTypeTransfer.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/ObjectModel/TypeRegistry.h"
#include "Support/EngineFixture.h"
#include "Support/LogCapture.h"

namespace
{
int s_Modified = 0;
int s_Deleted = 0;
int s_ChangedCalls = 0;
int s_GoneCalls = 0;

void OnModified(Object*, int32_t, MessageData&)
{
    ++s_Modified;
}
void OnDeleted(Object*, int32_t, MessageData&)
{
    ++s_Deleted;
}
// A null clip marks destruction and any other a change; the conditional yields one of the two
// counters itself, so the increment lands on just that one.
void OnClipChanged(AnimationClip* clip, AnimationClipUserLink*)
{
    ++(clip != nullptr ? s_ChangedCalls : s_GoneCalls);
}

class AnimationClipData : public EngineFixture
{
protected:
    void RegisterMessageCallbacks(MessageHandler& handler) override
    {
        // A second clip stands in for the dependents (controllers,
        // playables) that hear the clip's messages.
        handler.RegisterMessageCallback(AnimationClip::GetTypeStatic(), kOnDidModifyMotion, OnModified,
                                        kOnDidModifyMotion.GetParameterType());
        handler.RegisterMessageCallback(AnimationClip::GetTypeStatic(), kOnDidDeleteMotion, OnDeleted,
                                        kOnDidDeleteMotion.GetParameterType());
    }
    void SetUp() override
    {
        StartObjectModel();
        s_Modified = s_Deleted = s_ChangedCalls = s_GoneCalls = 0;
        SetClipChangedCallback(OnClipChanged);
    }
    void TearDown() override
    {
        // Cleared first, so that destroying the remaining clips does not run OnClipChanged; the
        // object model stops only after they are gone.
        SetClipChangedCallback(nullptr);
        for (AnimationClip* clip : m_Clips)
            DestroyAndFreeObject(clip);
        StopObjectModel();
    }
    AnimationClip* NewClip()
    {
        AnimationClip* clip = static_cast<AnimationClip*>(
            Object::Produce(&AnimationClip::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        // TearDown destroys whatever is listed here, so a test that destroys a clip itself must
        // take it out of the list first.
        m_Clips.push_back(clip);
        return clip;
    }
    // A muscle clip in the clip's arena with the given averages.
    ClipMuscleConstant* GiveMuscleClip(AnimationClip& clip, uint32_t deltas)
    {
        // The memory belongs to the clip's arena, so the returned pointer is dead once the clip
        // releases its runtime data.
        BlobAllocator& arena = clip.GetBlobAllocator();
        ClipMuscleConstant* muscle = arena.Construct<ClipMuscleConstant>();
        // These give a duration of 2.0 - 0.5 = 1.5; the speed vector has length 5, and 5 times the
        // angular speed 2 is the 10 expected of GetApparentSpeed.
        muscle->m_StartTime = 0.5f;
        muscle->m_StopTime = 2.0f;
        muscle->m_AverageSpeed = math::float3(3.0f, 0.0f, 4.0f);
        muscle->m_AverageAngularSpeed = 2.0f;
        muscle->m_LoopTime = true;
        BlobArray::Allocate(&arena, muscle->m_ValueArrayDeltaCount, muscle->m_ValueArrayDelta, deltas);
        clip.SetMuscleClip(muscle, 1024);
        return muscle;
    }
    std::vector<AnimationClip*> m_Clips;
};

std::pair<float, float> Range(AnimationClip& clip)
{
    std::pair<float, float> range;
    clip.GetRange(range.first, range.second);
    return range;
}
} // namespace

TEST_F(AnimationClipData, RangeComesFromTheCurvesOrIsZeroToOne)
{
    AnimationClip& empty = *NewClip();
    EXPECT_EQ(Range(empty), std::make_pair(0.0f, 1.0f));
    EXPECT_EQ(empty.GetLength(), 1.0f);

    AnimationClip& clip = *NewClip();
    clip.SetFrameRate(30.0f);
    PPtrCurve& curve = clip.m_PPtrCurves.emplace_back();
    curve.curve.push_back(PPtrKeyframe{0.0f, {}});
    curve.curve.push_back(PPtrKeyframe{2.0f, {}});
    // The last key of this curve counts for one more frame: 2 s plus 1/30 s. The sum is made in
    // double and then narrowed, as the comparison is exact.
    EXPECT_EQ(Range(clip), std::make_pair(0.0f, float(2.0 + 1.0 / 30.0)));

    // The range is cached until the data changes.
    AnimationEvent step;
    step.time = 5.0f;
    step.functionName = "Step";
    // Pushed straight into the member, the event leaves the cached end in place; after the
    // notification its time, 5 s, becomes the new end, with no frame added.
    clip.m_Events.push_back(step);
    EXPECT_EQ(Range(clip).second, float(2.0 + 1.0 / 30.0));
    clip.NotifyClipChanged();
    EXPECT_EQ(Range(clip).second, 5.0f);
}

TEST_F(AnimationClipData, MuscleClipAnswersTheMotionQueries)
{
    AnimationClip& clip = *NewClip();
    EXPECT_EQ(clip.GetAverageDuration(), 0.0f);
    EXPECT_EQ(clip.GetApparentSpeed(), 0.0f);
    EXPECT_TRUE(clip.IsEmpty());
    EXPECT_FALSE(clip.IsLooping());

    GiveMuscleClip(clip, 3);
    EXPECT_TRUE(clip.HasMuscleClip());
    EXPECT_FALSE(clip.IsEmpty());
    EXPECT_EQ(clip.GetAverageDuration(), 1.5f);
    EXPECT_EQ(clip.GetApparentSpeed(), 10.0f);
    EXPECT_TRUE(clip.IsLooping());
    EXPECT_EQ(Range(clip), std::make_pair(0.5f, 2.0f));
    // A legacy clip takes its range from its curves only.
    clip.SetLegacy(true);
    // The query above has cached 0.5 to 2, so the range must be dropped before it is asked for
    // again; without curves it falls back to 0 to 1.
    clip.NotifyClipChanged();
    EXPECT_EQ(Range(clip), std::make_pair(0.0f, 1.0f));
}

TEST_F(AnimationClipData, FrameRateRefusesZeroAndOtherwiseReleasesTheRuntimeData)
{
    AnimationClip& clip = *NewClip();
    AnimationClip& dependent = *NewClip();
    clip.AddDependent(dependent.GetDependencyNode());
    GiveMuscleClip(clip, 3);
    // Fills the range cache, so the last range check also shows that an accepted rate drops the
    // cached values.
    EXPECT_EQ(Range(clip), std::make_pair(0.5f, 2.0f));
    {
        LogCapture log;
        // The rate is above zero and still refused, so the limit lies higher; a refusal leaves
        // rate, muscle clip and message count as they were.
        clip.SetFrameRate(0.000001f);
        EXPECT_EQ(log.Count("Framerate of 0 or less is not allowed"), 1);
    }
    EXPECT_EQ(clip.GetFrameRate(), 60.0f);
    EXPECT_TRUE(clip.HasMuscleClip());
    EXPECT_EQ(s_Modified, 0);

    clip.SetFrameRate(24.0f);
    EXPECT_EQ(clip.GetFrameRate(), 24.0f);
    EXPECT_FALSE(clip.HasMuscleClip());
    EXPECT_TRUE(clip.IsEmpty());
    EXPECT_EQ(clip.GetAverageDuration(), 0.0f);
    EXPECT_EQ(clip.GetBlobAllocator().GetChunkCount(), 0u);
    EXPECT_EQ(Range(clip), std::make_pair(0.0f, 1.0f));
    EXPECT_EQ(s_Modified, 1);
    EXPECT_EQ(s_ChangedCalls, 1);
}

TEST_F(AnimationClipData, NameChangeAndDestructionReachDependentsAndUsers)
{
    AnimationClip& clip = *NewClip();
    AnimationClip& dependent = *NewClip();
    clip.AddDependent(dependent.GetDependencyNode());
    clip.SetName("Walk");
    EXPECT_EQ(s_Modified, 1);
    clip.SetName("Walk");
    EXPECT_EQ(s_Modified, 1);

    AnimationClipUserLink first, second;
    clip.AddUser(first);
    clip.AddUser(second);
    // The clip was produced first and so sits at the front; left in the list it would be destroyed
    // a second time in TearDown.
    m_Clips.erase(m_Clips.begin());
    DestroyAndFreeObject(&clip);
    // Two users are linked but the callback runs once for the clip; both links are detached, as is
    // the dependent's.
    EXPECT_EQ(s_GoneCalls, 1);
    EXPECT_EQ(s_Deleted, 1);
    EXPECT_FALSE(first.IsLinked());
    EXPECT_FALSE(second.IsLinked());
    EXPECT_EQ(dependent.GetDependencyNode().GetLinkCount(), 0u);
}

TEST_F(AnimationClipData, MotionCurvesBecomeRootCurvesOnlyOnTheAnimator)
{
    const RuntimeTypeRecord* animator = TypeRecordFromPersistentTypeID(95);
    dynamic_array<FloatCurve> curves(kMemTempAlloc);
    curves.emplace_back().attribute = "MotionQ.w";
    curves.back().classID = animator;
    curves.emplace_back().attribute = "MotionQ.w";
    curves.back().classID = &Transform::GetTypeStatic();
    // The right type and prefix are not enough: the component after the dot must match too.
    curves.emplace_back().attribute = "MotionT.xx";
    curves.back().classID = animator;
    AnimationClip::RenameMotionCurvesToRootCurves(curves);
    EXPECT_STREQ(curves[0].attribute.c_str(), "RootQ.w");
    EXPECT_STREQ(curves[1].attribute.c_str(), "MotionQ.w");
    EXPECT_STREQ(curves[2].attribute.c_str(), "MotionT.xx");
}

TEST_F(AnimationClipData, HumanMotionNeedsACurveBeyondTheRootCurves)
{
    const RuntimeTypeRecord* animator = TypeRecordFromPersistentTypeID(95);
    AnimationClip& clip = *NewClip();
    clip.m_FloatCurves.emplace_back().attribute = "RootT.x";
    clip.m_FloatCurves.back().classID = animator;
    EXPECT_FALSE(clip.IsHumanMotion());
    clip.m_FloatCurves.emplace_back().attribute = "LeftFootT.x";
    clip.m_FloatCurves.back().classID = &Transform::GetTypeStatic();
    EXPECT_FALSE(clip.IsHumanMotion());
    // Same attribute, other type: the Animator record alone turns the answer, and no notification
    // is needed for it.
    clip.m_FloatCurves.back().classID = animator;
    EXPECT_TRUE(clip.IsHumanMotion());

    // Or a generic binding of the Animator whose attribute is a curve index
    // above 13, when the clip has a muscle clip.
    AnimationClip& bound = *NewClip();
    GenericBinding binding;
    binding.typeID = 95;
    // The lowest index that counts. The binding alone gives false until the muscle clip is there.
    binding.attribute = 14;
    bound.GetBindingConstant().genericBindings.push_back(binding);
    EXPECT_FALSE(bound.IsHumanMotion());
    GiveMuscleClip(bound, 1);
    EXPECT_TRUE(bound.IsHumanMotion());
}

TEST_F(AnimationClipData, GetAnimationClipsHoldsTheClipItself)
{
    AnimationClip& clip = *NewClip();
    const dynamic_array<int32_t> clips = clip.GetAnimationClips();
    ASSERT_EQ(clips.size(), 1u);
    // The list holds instance IDs, not pointers.
    EXPECT_EQ(clips[0], clip.GetInstanceID());
}
