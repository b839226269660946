#include <gtest/gtest.h>

#include "Runtime/Animation/AnimationClipEditing.h"
#include "Runtime/Animation/ClipSampling.h"
#include "Support/LogCapture.h"
#include "tests/Runtime/Animation/LegacyAnimationTestSupport.h"

using namespace legacytest;

namespace
{
class LegacyClipEditing : public LegacyAnimationTest
{
protected:
    static AnimationCurve Line(float from, float to)
    {
        AnimationCurve curve;
        AddLinearKeys(curve, {0.0f, 1.0f}, {from, to});
        return curve;
    }
    const RuntimeTypeRecord* transform = &Transform::GetTypeStatic();
};
} // namespace

TEST_F(LegacyClipEditing, TransformPropertiesFillOneComponentOfTheChannelCurve)
{
    AnimationClip& clip = NewClip("edit");
    const AnimationCurve x = Line(0.0f, 10.0f);
    const AnimationCurve y = Line(1.0f, 3.0f);
    EXPECT_TRUE(SetClipCurve(clip, CoreString("Child"), transform, "localPosition.x", &x));
    EXPECT_TRUE(SetClipCurve(clip, CoreString("Child"), transform, "m_LocalPosition.y", &y));
    ASSERT_EQ(clip.m_PositionCurves.size(), 1u);
    const Vector3f mid = clip.m_PositionCurves[0].curve.EvaluateUncached(0.5f);
    EXPECT_FLOAT_EQ(mid.x, 5.0f);
    EXPECT_FLOAT_EQ(mid.y, 2.0f);
    EXPECT_FLOAT_EQ(mid.z, 0.0f);
    const AnimationCurve s = Line(1.0f, 2.0f);
    EXPECT_TRUE(SetClipCurve(clip, CoreString(""), transform, "localScale.z", &s));
    ASSERT_EQ(clip.m_ScaleCurves.size(), 1u);
    EXPECT_FLOAT_EQ(clip.m_ScaleCurves[0].curve.EvaluateUncached(0.5f).x, 1.0f);

    // A null curve clears the channel of that path.
    EXPECT_TRUE(SetClipCurve(clip, CoreString("Child"), transform, "localPosition.x", nullptr));
    EXPECT_TRUE(clip.m_PositionCurves.empty());
}

TEST_F(LegacyClipEditing, NonLegacyClipsAndNamesOfNoChannelAreRefused)
{
    LogCapture logs;
    const AnimationCurve x = Line(0.0f, 1.0f);
    AnimationClip& modern = NewClip("modern", false);
    EXPECT_FALSE(SetClipCurve(modern, CoreString(""), transform, "localPosition.x", &x));
    EXPECT_EQ(logs.Count("Can't use AnimationClip::SetCurve at Runtime on non Legacy AnimationClips"), 1);
    AnimationClip& clip = NewClip("edit");
    for (const char* bad : {"localScale.q", "localPosition", "localPosition.xx", "m_Nothing.x", ""})
        EXPECT_FALSE(SetClipCurve(clip, CoreString(""), transform, bad, &x)) << bad;
    EXPECT_EQ(logs.Count("Can't assign curve because 'localScale.q' is not a valid Transform property."), 1);
    EXPECT_TRUE(clip.m_PositionCurves.empty());
    EXPECT_TRUE(clip.m_ScaleCurves.empty());
}

TEST_F(LegacyClipEditing, AnAddedEventGoesBeforeEventsOfAnEqualTime)
{
    AnimationClip& clip = NewClip("edit");
    AddEvents(clip, {{0.5f, "first"}, {1.0f, "last"}});
    AnimationEvent event;
    event.time = 0.5f;
    event.functionName = "added";
    AddClipEvent(clip, event);
    ASSERT_EQ(clip.m_Events.size(), 3u);
    EXPECT_EQ(clip.m_Events[0].functionName, CoreString("added"));
    EXPECT_EQ(clip.m_Events[1].functionName, CoreString("first"));
}

TEST_F(LegacyClipEditing, AnEditedClipReachesItsPlayingStates)
{
    Animation& animation = NewAnimation();
    AnimationClip& clip = NewClip("edit");
    const AnimationCurve x = Line(0.0f, 4.0f);
    SetClipCurve(clip, CoreString("Child"), transform, "localPosition.x", &x);
    AnimationState& state = *animation.AddClip(clip, CoreString("edit"));
    animation.CrossFadeState(state, 0.0f, kPlayStopSameLayer, true);
    state.wrappedTime = 0.5f;
    animation.Sample();
    EXPECT_FLOAT_EQ(ChildOf(animation).GetLocalPosition().x, 2.0f);
    const AnimationCurve longer = Line(0.0f, 8.0f);
    SetClipCurve(clip, CoreString("Child"), transform, "localPosition.x", &longer);
    animation.Sample();
    EXPECT_FLOAT_EQ(ChildOf(animation).GetLocalPosition().x, 4.0f);
}

TEST_F(LegacyClipEditing, StatesSortByLayerThenNameDescending)
{
    Animation& animation = NewAnimation();
    for (const char* name : {"b", "ab", "a", "c"})
    {
        AnimationClip& clip = NewClip(name);
        AddSlide(clip, "Child", 0.0f, 1.0f);
        AnimationState& state = *animation.AddClip(clip, CoreString(name));
        state.layer = name[0] == 'a' ? 1 : 0;
        state.Set(AnimationState::Enabled, true);
        state.weight = 1.0f;
    }
    animation.Sample();
    std::vector<std::string> order;
    for (const AnimationState* state : animation.GetStates())
        order.push_back(state->name.c_str());
    EXPECT_EQ(order, (std::vector<std::string>{"ab", "a", "c", "b"}));
}

TEST_F(LegacyClipEditing, SamplingAClipWrapsItsTimeAndAZeroRotationIsTheIdentity)
{
    Animation& animation = NewAnimation();
    GameObject& gameObject = *animation.GetGameObjectPtr();
    AnimationClip& clip = NewClip("two");
    AddSlide(clip, "Child", 0.0f, 4.0f, 2.0f);
    QuaternionCurve& rotation = clip.m_RotationCurves.emplace_back();
    rotation.path = "Child";
    const Quaternionf zero(0, 0, 0, 0);
    rotation.curve.AddKey(QuaternionKeyframe(0.0f, zero, zero, zero));
    rotation.curve.AddKey(QuaternionKeyframe(2.0f, zero, zero, zero));
    // Off the path: skipped.
    AddSlide(clip, "Nowhere", 0.0f, 1.0f, 2.0f);
    SampleAnimation(gameObject, clip, 5.0f, kLegacyWrapRepeat);
    EXPECT_FLOAT_EQ(ChildOf(animation).GetLocalPosition().x, 2.0f);
    EXPECT_FLOAT_EQ(ChildOf(animation).GetLocalRotation().w, 1.0f);
    SampleAnimation(gameObject, clip, 5.0f, kLegacyWrapOnce);
    EXPECT_FLOAT_EQ(ChildOf(animation).GetLocalPosition().x, 4.0f);
    SampleAnimation(gameObject, clip, 2.5f, kLegacyWrapPingPong);
    EXPECT_FLOAT_EQ(ChildOf(animation).GetLocalPosition().x, 3.0f);
}
