/*
 * Checks how legacy animation clips are edited by property name and how the edits show once the
 * clips play. Most tests build a clip through the fixture's helpers, change it with SetCurve,
 * ClearCurves or AddEvent, and then read the clip's curve lists directly. The playing tests go
 * further: the clip is added to an Animation component, a state's time is set by hand, and Sample
 * writes the result into the child transform or a component, where it is compared. The last tests
 * use the global binding registry, which has to be installed before it is queried and which
 * outlives the objects of a single test.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Animation/ClipSampling.h"
#include "Runtime/Animation/GenericAnimationBindings.h"
#include "Runtime/Animation/GenericBindingCache.h"
#include "Runtime/Cameras/Camera.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/ObjectModel/Interfaces/AnimationBinding.h"
#include "Runtime/ObjectModel/Transform/RectTransform.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/Renderers/SpriteRenderer.h"
#include "Support/LogCapture.h"
#include "tests/Runtime/Animation/LegacyAnimationTestSupport.h"

using namespace legacytest;

namespace
{
class LegacyClipEditing : public LegacyAnimationTest
{
protected:
    // Two linear keys at times 0 and 1, so the value at 0.5 is the mean of the ends: Line(1, 3)
    // reads 2 there. The expected values below rest on this.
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
    EXPECT_TRUE(clip.SetCurve(CoreString("Child"), transform, {}, "localPosition.x", &x));
    // Both spellings, with and without the m_ prefix, lead to the same channel. The second call
    // finds the curve already made for "Child" and fills its y, which is why the list still holds
    // one entry.
    EXPECT_TRUE(clip.SetCurve(CoreString("Child"), transform, {}, "m_LocalPosition.y", &y));
    ASSERT_EQ(clip.m_PositionCurves.size(), 1u);
    const Vector3f mid = clip.m_PositionCurves[0].curve.EvaluateUncached(0.5f);
    EXPECT_FLOAT_EQ(mid.x, 5.0f);
    EXPECT_FLOAT_EQ(mid.y, 2.0f);
    // No call gave z, and a missing position component reads zero, unlike a missing scale
    // component below.
    EXPECT_FLOAT_EQ(mid.z, 0.0f);
    const AnimationCurve s = Line(1.0f, 2.0f);
    EXPECT_TRUE(clip.SetCurve(CoreString(""), transform, {}, "localScale.z", &s));
    ASSERT_EQ(clip.m_ScaleCurves.size(), 1u);
    EXPECT_FLOAT_EQ(clip.m_ScaleCurves[0].curve.EvaluateUncached(0.5f).x, 1.0f) << "missing scale reads one";

    // Rotation: w and then x of one path fill one quaternion curve whose
    // other components read zero.
    EXPECT_TRUE(clip.SetCurve(CoreString("Arm"), transform, {}, "localRotation.w", &y));
    EXPECT_TRUE(clip.SetCurve(CoreString("Arm"), transform, {}, "m_LocalRotation.x", &x));
    ASSERT_EQ(clip.m_RotationCurves.size(), 1u);
    // The components come back as they were keyed, w = 2 and x = 5. That is far from unit length,
    // so evaluating the curve does not normalise the quaternion.
    const Quaternionf q = clip.m_RotationCurves[0].curve.EvaluateUncached(0.5f);
    EXPECT_FLOAT_EQ(q.w, 2.0f);
    EXPECT_FLOAT_EQ(q.x, 5.0f);
    EXPECT_FLOAT_EQ(q.y, 0.0f);
    // Euler curves have a list of their own: the same path "Arm" now has one entry there beside
    // its quaternion curve.
    EXPECT_TRUE(clip.SetCurve(CoreString("Arm"), transform, {}, "localEuler.z", &x));
    ASSERT_EQ(clip.m_EulerCurves.size(), 1u);
    EXPECT_FLOAT_EQ(clip.m_EulerCurves[0].curve.EvaluateUncached(0.5f).z, 5.0f);

    // Removal takes the whole curve of the path; a component name is refused.
    LogCapture logs;
    // A null curve asks for removal. The three components share their keys in one vector curve, so
    // one of them cannot be taken out alone; the call returns false and the curve stays.
    EXPECT_FALSE(clip.SetCurve(CoreString("Child"), transform, {}, "m_LocalPosition.y", nullptr));
    EXPECT_EQ(logs.Count("Can't remove individual position animation curve m_LocalPosition.y you must remove the "
                         "entire animation curve with m_LocalPosition."),
              1);
    EXPECT_EQ(clip.m_PositionCurves.size(), 1u);
    EXPECT_TRUE(clip.SetCurve(CoreString("Child"), transform, {}, "m_LocalPosition", nullptr));
    EXPECT_TRUE(clip.m_PositionCurves.empty());
    EXPECT_TRUE(clip.SetCurve(CoreString("Gone"), transform, {}, "localScale", nullptr)) << "silent";
}

TEST_F(LegacyClipEditing, PropertiesOutsideTheChannelsAreFloatCurves)
{
    AnimationClip& clip = NewClip("edit");
    const AnimationCurve x = Line(0.0f, 1.0f);
    // A RectTransform's position is a float property; so is any other name.
    const RuntimeTypeRecord* rect = &RectTransform::GetTypeStatic();
    EXPECT_TRUE(clip.SetCurve(CoreString("Panel"), rect, {}, "m_LocalPosition.x", &x));
    // A name that starts with no channel is accepted as it stands, even on Transform. Compare
    // localScale.q in the next test, which names a channel and is refused for its component.
    EXPECT_TRUE(clip.SetCurve(CoreString(""), transform, {}, "m_Nothing.x", &x));
    EXPECT_TRUE(clip.m_PositionCurves.empty());
    ASSERT_EQ(clip.m_FloatCurves.size(), 2u);
    EXPECT_EQ(clip.m_FloatCurves[0].classID, rect);
    EXPECT_EQ(clip.m_FloatCurves[0].attribute, CoreString("m_LocalPosition.x"));
    // The same class, path and attribute with another script is another curve.
    const PPtr<Object> script = PPtr<Object>::FromInstanceID(1234);
    // The instance ID serves only as an identity here; the test creates no object for it.
    EXPECT_TRUE(clip.SetCurve(CoreString("Panel"), rect, script, "m_LocalPosition.x", &x));
    EXPECT_EQ(clip.m_FloatCurves.size(), 3u);
    // Removal matches the script as well, so only the entry with the empty script goes. The
    // entries behind it move up in order: the one with script 1234 goes from index 2 to index 1.
    // Filling the gap with the last entry would put it at index 0 instead.
    EXPECT_TRUE(clip.SetCurve(CoreString("Panel"), rect, {}, "m_LocalPosition.x", nullptr));
    ASSERT_EQ(clip.m_FloatCurves.size(), 2u);
    EXPECT_EQ(clip.m_FloatCurves[1].script.GetInstanceID(), 1234);
}

TEST_F(LegacyClipEditing, RefusalsLogTheirMessageAndChangeNothing)
{
    LogCapture logs;
    const AnimationCurve x = Line(0.0f, 1.0f);
    // The false makes this a non-legacy clip. Its refusal comes before any curve is made, so the
    // position list stays empty.
    AnimationClip& modern = NewClip("modern", false);
    EXPECT_FALSE(modern.SetCurve(CoreString(""), transform, {}, "localPosition.x", &x));
    EXPECT_EQ(logs.Count("Can't use AnimationClip::SetCurve at Runtime on non Legacy AnimationClips"), 1);
    EXPECT_TRUE(modern.m_PositionCurves.empty());
    AnimationClip& clip = NewClip("edit");
    EXPECT_FALSE(clip.SetCurve(CoreString(""), nullptr, {}, "m_Value", &x));
    EXPECT_EQ(logs.Count("Can't assign curve because the type does not inherit from Object."), 1);
    // A bad component leaves the new, empty channel curve of the path.
    EXPECT_FALSE(clip.SetCurve(CoreString("Child"), transform, {}, "localScale.q", &x));
    EXPECT_EQ(logs.Count("Can't assign curve because localScale.q is not a valid Transform property."), 1);
    // The entry for the path is made before the component letter is checked. Code that walks
    // m_ScaleCurves can therefore meet a curve with no keys even though SetCurve returned false.
    ASSERT_EQ(clip.m_ScaleCurves.size(), 1u);
    EXPECT_EQ(clip.m_ScaleCurves[0].path, CoreString("Child"));
    EXPECT_EQ(clip.m_ScaleCurves[0].curve.GetKeyCount(), 0);
    EXPECT_FALSE(clip.SetCurve(CoreString("Child"), transform, {}, "localPosition.w", &x)) << "w is rotation only";
    // A refused Transform component does not fall back to being a float curve.
    EXPECT_TRUE(clip.m_FloatCurves.empty());
}

TEST_F(LegacyClipEditing, ClearCurvesKeepsEventsAndSettings)
{
    AnimationClip& clip = NewClip("edit");
    AddSlide(clip, "Child", 0.0f, 1.0f);
    const AnimationCurve x = Line(0.0f, 1.0f);
    clip.SetCurve(CoreString(""), &Camera::GetTypeStatic(), {}, "m_Depth", &x);
    AddEvents(clip, {{0.5f, "kept"}});
    clip.m_SampleRate = 24.0f;
    // One position curve and one float curve were added above, so both lists have something to
    // lose.
    clip.ClearCurves();
    EXPECT_TRUE(clip.m_PositionCurves.empty());
    EXPECT_TRUE(clip.m_FloatCurves.empty());
    ASSERT_EQ(clip.m_Events.size(), 1u);
    EXPECT_EQ(clip.m_SampleRate, 24.0f);
}

TEST_F(LegacyClipEditing, AnAddedEventGoesBeforeEventsOfAnEqualTime)
{
    AnimationClip& clip = NewClip("edit");
    AddEvents(clip, {{0.5f, "first"}, {1.0f, "last"}});
    AnimationEvent event;
    event.time = 0.5f;
    event.functionName = "added";
    // The new event goes in front of the first one whose time is not earlier. With times 0.5 and
    // 1.0 in the list, an event at 0.5 lands at index 0; inserting after equal times would put it
    // at index 1.
    clip.AddEvent(event);
    ASSERT_EQ(clip.m_Events.size(), 3u);
    EXPECT_EQ(clip.m_Events[0].functionName, CoreString("added"));
    EXPECT_EQ(clip.m_Events[1].functionName, CoreString("first"));
}

TEST_F(LegacyClipEditing, AnEditedClipReachesItsPlayingStates)
{
    Animation& animation = NewAnimation();
    AnimationClip& clip = NewClip("edit");
    const AnimationCurve x = Line(0.0f, 4.0f);
    clip.SetCurve(CoreString("Child"), transform, {}, "localPosition.x", &x);
    AnimationState& state = *animation.AddClip(clip, CoreString("edit"));
    animation.CrossFadeState(state, 0.0f, kPlayStopSameLayer, true);
    // The time is set by hand and Sample does not advance it, so both samples in this test read
    // the curve at 0.5: first 4 * 0.5 = 2, then 8 * 0.5 = 4.
    state.wrappedTime = 0.5f;
    animation.Sample();
    EXPECT_FLOAT_EQ(ChildOf(animation).GetLocalPosition().x, 2.0f);
    const AnimationCurve longer = Line(0.0f, 8.0f);
    // The clip is edited after its state has already been sampled, and it is not added again.
    // Anything the state kept from the first sample has to be given up, or the child would stay at
    // 2.
    clip.SetCurve(CoreString("Child"), transform, {}, "localPosition.x", &longer);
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
        // "ab" and "a" go to layer 1, "b" and "c" stay on layer 0. The higher layer comes first,
        // and within a layer the greater name: "ab" before "a", "c" before "b".
        state.layer = name[0] == 'a' ? 1 : 0;
        state.Set(AnimationState::Enabled, true);
        state.weight = 1.0f;
    }
    // The layers change only after AddClip has made the states, so the order is read after a
    // sample has run.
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
    // x runs from 0 to 4 over two seconds, so x = 2t. Time 5 repeats to 1 and gives 2, played once
    // it stops at 2 and gives 4, and 2.5 in ping-pong turns back to 1.5 and gives 3.
    AddSlide(clip, "Child", 0.0f, 4.0f, 2.0f);
    QuaternionCurve& rotation = clip.m_RotationCurves.emplace_back();
    rotation.path = "Child";
    const Quaternionf zero(0, 0, 0, 0);
    // The tangents are zero too, so the curve is zero between its keys as well. Such a quaternion
    // has no length to divide by, and sampling has to yield the identity, w = 1.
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

// A frame range of a 30 frames-per-second clip: frames 10 to 20 become a
// copy that starts at 0 and lasts a third of a second, with the loop frame
// one frame after its end repeating the first key.
TEST_F(LegacyClipEditing, AddClipCopiesAFrameRangeWithItsLoopFrame)
{
    Animation& animation = NewAnimation();
    AnimationClip& clip = NewClip("walk");
    clip.m_SampleRate = 30.0f;
    // x = 3t over [0, 1]: linear, so interpolated ends are exact.
    AddSlide(clip, "Child", 0.0f, 3.0f);
    // Frames 10 and 20 lie at 1/3 and 2/3 of a second, where the source has no keys. Both keys of
    // the copy are therefore interpolated, x = 1 and x = 2, and their times moved back by 1/3.
    AnimationState& ranged = *animation.AddClip(clip, CoreString("part"), 10, 20, false);
    AnimationClip& part = *ranged.clip;
    ASSERT_NE(&part, &clip);
    EXPECT_EQ(CoreString(part.GetName()), CoreString("part"));
    ASSERT_EQ(part.m_PositionCurves.size(), 1u);
    const AnimationCurveVec3& c = part.m_PositionCurves[0].curve;
    ASSERT_EQ(c.GetKeyCount(), 2);
    EXPECT_NEAR(c.GetKey(0).time, 0.0f, 1e-6f);
    EXPECT_NEAR(c.GetKey(1).time, 10.0f / 30.0f, 1e-6f);
    EXPECT_NEAR(c.GetKey(0).value.x, 1.0f, 1e-5f);
    EXPECT_NEAR(c.GetKey(1).value.x, 2.0f, 1e-5f);
    EXPECT_EQ(clip.m_PositionCurves[0].curve.GetKeyCount(), 2) << "the source is left alone";

    AnimationState& looped = *animation.AddClip(clip, CoreString("loop"), 10, 20, true);
    const AnimationCurveVec3& l = looped.clip->m_PositionCurves[0].curve;
    ASSERT_EQ(l.GetKeyCount(), 3);
    // The loop key sits one frame past the range's ten, at 11/30, and takes the value of key 0,
    // which is 1.
    EXPECT_NEAR(l.GetKey(2).time, 11.0f / 30.0f, 1e-6f);
    EXPECT_NEAR(l.GetKey(2).value.x, l.GetKey(0).value.x, 1e-6f);

    // No range, a loop frame and a new name: every curve kept, plus the key.
    AnimationState& whole =
        *animation.AddClip(clip, CoreString("whole"), Animation::kNoFirstFrame, Animation::kNoLastFrame, true);
    // With the two "no frame" constants the source's keys at 0 and 1 stay where they are, and the
    // loop key follows one frame later, at 1 + 1/30.
    const AnimationCurveVec3& w = whole.clip->m_PositionCurves[0].curve;
    ASSERT_EQ(w.GetKeyCount(), 3);
    EXPECT_NEAR(w.GetKey(1).time, 1.0f, 1e-6f);
    EXPECT_NEAR(w.GetKey(2).time, 1.0f + 1.0f / 30.0f, 1e-6f);

    // The clip itself under its own name; a second add of a name replaces
    // its list entry and its state.
    AnimationState& itself = *animation.AddClip(clip, CoreString("walk"));
    EXPECT_EQ(itself.clip, &clip);
    const int listed = animation.GetClipCount();
    // This replaces the state that ranged refers to, so nothing below reads ranged, part or c
    // again.
    AnimationState& again = *animation.AddClip(clip, CoreString("part"), 0, 15, false);
    EXPECT_EQ(animation.GetClipCount(), listed);
    EXPECT_EQ(animation.GetState(CoreString("part")), &again);
    // Looking up by name gives one state and would not show a leftover with the same name, so the
    // list is counted too.
    size_t named = 0;
    for (const AnimationState* state : animation.GetStates())
        named += state->name == CoreString("part") ? 1 : 0;
    EXPECT_EQ(named, 1u);
}

// The copies belong to the component: a copy destroyed elsewhere first is
// skipped when the component goes.
TEST_F(LegacyClipEditing, CopiesGoWithTheComponent)
{
    Animation& animation = NewAnimation();
    AnimationClip& clip = NewClip("walk");
    AddSlide(clip, "Child", 0.0f, 1.0f);
    // Names other than the clip's own make AddClip produce copies, and those are what the
    // component owns. A clip added under its own name is used directly.
    AnimationClip* first = animation.AddClip(clip, CoreString("a"))->clip;
    AnimationClip* second = animation.AddClip(clip, CoreString("b"))->clip;
    // The IDs are read while both copies exist, since the pointers must not be followed after the
    // destruction. An ID whose object is gone resolves to null.
    const int32_t firstId = first->GetInstanceID(), secondId = second->GetInstanceID();
    DestroyObjectHighLevel(first, true);
    DestroyObjectHighLevel(&animation, true);
    EXPECT_EQ(static_cast<AnimationClip*>(PPtr<AnimationClip>::FromInstanceID(firstId)), nullptr);
    EXPECT_EQ(static_cast<AnimationClip*>(PPtr<AnimationClip>::FromInstanceID(secondId)), nullptr);
}

// Each binding kind has one class: the Light holds 25, and a second class
// asking for a taken kind is refused by name, the first binding kept.
TEST_F(LegacyClipEditing, ABindingKindAlreadyTakenIsRefusedNamingBothClasses)
{
    InstallGenericAnimationBindings();
    GenericAnimationBindingRegistry& registry = GetGenericAnimationBindingRegistry();
    // The number is pinned because the expected log message below spells it out.
    EXPECT_EQ(kLightAnimationBindingKind, 25);
    const GenericBindingCache& cache = GetGenericBindingCache();
    const size_t before = cache.GetCustomBinders().size();
    NoBinding other;
    LogCapture logs;
    registry.RegisterGenericBinding(Camera::GetTypeStatic(), kLightAnimationBindingKind, &other);
    EXPECT_EQ(logs.Count("The animation binding kind 25 of class Camera is already taken by class Light."), 1);
    EXPECT_EQ(cache.GetCustomBinders().size(), before);
    GenericAnimationBindingRegistry::Match match;
    ASSERT_TRUE(registry.FindFloatBinding(Light::GetTypeStatic(), "m_Intensity", match));
    // The lookup still finds a float binding for the Light, and it is not the refused one.
    EXPECT_NE(match.binding, &other);
    // A free kind is taken; one past the 30 custom types is refused.
    registry.RegisterGenericBinding(Camera::GetTypeStatic(), 19, &other);
    EXPECT_EQ(cache.GetCustomBinders().size(), before + 1);
    EXPECT_EQ(cache.GetCustomBinder(19), &other);
    NoBinding outside;
    registry.RegisterGenericBinding(Camera::GetTypeStatic(), 31, &outside);
    EXPECT_EQ(logs.Count("The animation binding kind 31 of class Camera is out of range."), 1);
    EXPECT_EQ(cache.GetCustomBinders().size(), before + 1);
    // The cache holds the address of a local object, as the check on kind 19 shows, so it must be
    // taken out before the test returns. The binding for kind 31 was never stored and needs no
    // such step.
    registry.UnregisterGenericBinding(&other);
}

// Classes with bindings of their own: once the registry is installed (the
// animation module's initialisation does it), a Light's curve plays through
// the Light's binding (its setter clamps), and the sprite renderer's binding
// is there too.
TEST_F(LegacyClipEditing, ClassBindingsReachTheRegistryAndDriveTheirProperties)
{
    InstallGenericAnimationBindings();
    const GenericAnimationBindingRegistry& registry = GetGenericAnimationBindingRegistry();
    GenericAnimationBindingRegistry::Match match;
    ASSERT_TRUE(registry.FindFloatBinding(Light::GetTypeStatic(), "m_Intensity", match));
    EXPECT_EQ(match.bindingKind, kLightAnimationBindingKind);
    // The sprite renderer's binding plays reference curves only.
    bool sprite = false;
    // The cache's entries are searched directly, because a binding for reference curves cannot be
    // found through FindFloatBinding.
    for (const GenericBindingCache::CustomBinderEntry& entry : GetGenericBindingCache().GetCustomBinders())
        sprite = sprite ||
                 (entry.type == &SpriteRenderer::GetTypeStatic() && entry.customType == kSpriteRendererBindingKind);
    EXPECT_TRUE(sprite);
    EXPECT_FALSE(registry.FindFloatBinding(SpriteRenderer::GetTypeStatic(), "m_Sprite", match));
    EXPECT_FALSE(registry.FindFloatBinding(Light::GetTypeStatic(), "m_NoSuchThing", match));

    Animation& animation = NewAnimation();
    GameObject& lamp = *animation.GetGameObjectPtr();
    CoreString error;
    Light* light = static_cast<Light*>(AddComponentByClassName(lamp, "Light", &error));
    ASSERT_NE(light, nullptr) << error.c_str();
    AnimationClip& clip = NewClip("glow");
    const AnimationCurve rise = Line(0.0f, 4.0f);
    // Up to 400 degrees: the Light's setter keeps the spot angle at 179.
    const AnimationCurve open = Line(0.0f, 400.0f);
    // The empty path means the object that carries the Animation, which is why the Light was added
    // to that same object.
    ASSERT_TRUE(clip.SetCurve(CoreString(""), &Light::GetTypeStatic(), {}, "m_Intensity", &rise));
    ASSERT_TRUE(clip.SetCurve(CoreString(""), &Light::GetTypeStatic(), {}, "m_SpotAngle", &open));
    AnimationState& state = *animation.AddClip(clip, CoreString("glow"));
    animation.CrossFadeState(state, 0.0f, kPlayStopSameLayer, true);
    state.wrappedTime = 0.5f;
    // At 0.5 the intensity curve gives 2 and the spot angle curve 200, which the setter cuts to
    // 179. A raw write to the field would leave 200.
    animation.Sample();
    EXPECT_FLOAT_EQ(light->GetLightData().m_Intensity, 2.0f);
    EXPECT_EQ(light->GetLightData().m_SpotAngle, 179.0f) << "written through the setter, not the raw field";
    // Uninstalling comes after the last sample, as the Light's curves play through the registered
    // binding. It also clears the animation module interface.
    UninstallGenericAnimationBindings();
    EXPECT_EQ(GetAnimationModuleInterface(), nullptr);
}
