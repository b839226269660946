/*
 * Builds clips by hand, plays them through the legacy Animation component and reads the results
 * back from transforms, cameras, materials and the component's own lists. The sampling tests set a
 * state's wrappedTime directly and call Sample, so no clock takes part; the component tests
 * advance time through UpdateAnimation, the manager's lists or the player loop hook. Bindings are
 * refreshed inside Sample, so a test that destroys a target samples again before it looks at the
 * bound curves. Managers, the clock and the property name map are shared by the process, so tests
 * that change them clear or restore them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Lighting/RenderManager.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/ObjectModel/Transform/TransformChangeMessages.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/PlayerLoop/PlayerLoopFlags.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/RenderLoops/Skybox.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Renderers/Renderer.h"
#include "Runtime/Serialization/Store/ObjectMemorySerialization.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Support/LogCapture.h"
#include "fuzz/AnimationStoredForms.h"
#include "fuzz/ObjectFuzzSupport.h"
#include "tests/Runtime/Animation/LegacyAnimationTestSupport.h"

using namespace legacytest;

namespace
{
// Gives each test one component on a root with a bone named Child. The helpers add enabled states
// to it, and the tests then move their times and weights by hand.
class LegacySampling : public LegacyAnimationTest
{
protected:
    void SetUp() override
    {
        LegacyAnimationTest::SetUp();
        m_Animation = &NewAnimation();
    }
    // A state whose clip holds the child's x at `x`.
    AnimationState& Hold(const char* name, float x, int32_t layer = 0, float weight = 1.0f)
    {
        AnimationClip& clip = NewClip(name);
        // Both keys have the same value, so the result does not depend on the state's time and
        // tests can leave wrappedTime alone.
        AddSlide(clip, "Child", x, x);
        return Enable(clip, name, layer, weight);
    }
    // The child moves from 0 to 10 in one second, so x is ten times wrappedTime: 0.25 gives 2.5
    // and 0.5 gives 5. An empty path stands for the component's own transform.
    AnimationState& Slide(const char* name, int32_t layer = 0, float weight = 1.0f, const char* path = "Child")
    {
        AnimationClip& clip = NewClip(name);
        AddSlide(clip, path, 0.0f, 10.0f);
        return Enable(clip, name, layer, weight);
    }
    // Sets the flag and the weight directly instead of going through Play or CrossFadeState, so
    // nothing fades and no other state of the layer is stopped. AddClip returns null for a clip
    // that is not legacy, so only legacy clips may be passed in.
    AnimationState& Enable(AnimationClip& clip, const char* name, int32_t layer, float weight)
    {
        AnimationState& state = *m_Animation->AddClip(clip, CoreString(name));
        state.layer = layer;
        state.Set(AnimationState::Enabled, true);
        state.weight = weight;
        return state;
    }
    // A float curve of the class's `attribute` at `path`, from v0 to v1 over
    // [0, length].
    static void AddFloatCurve(AnimationClip& clip, const char* path, const char* attribute,
                              const RuntimeTypeRecord& type, float v0, float v1, float length = 1.0f)
    {
        // The clip is not told about the new curve here; callers add all their curves and then
        // call NotifyClipChanged once, before the state is sampled.
        FloatCurve& entry = clip.m_FloatCurves.emplace_back();
        entry.path = path;
        entry.attribute = attribute;
        entry.classID = &type;
        AddLinearKeys(entry.curve, {0.0f, length}, {v0, v1});
    }
    float ChildX() { return ChildOf(*m_Animation).GetLocalPosition().x; }
    Animation* m_Animation = nullptr;
};
} // namespace

TEST_F(LegacySampling, OneStateAtAnyWeightDrivesItsCurveFully)
{
    // The weight is divided by the sum of weights on the curve, here 0.3 / 0.3, so the child lands
    // on 5 and not on 0.3 * 5 = 1.5.
    AnimationState& state = Slide("a", 0, 0.3f);
    state.wrappedTime = 0.5f;
    m_Animation->Sample();
    EXPECT_FLOAT_EQ(ChildX(), 5.0f);
    // Path 1 is the blend used for up to 32 states; the test with 33 states below reaches path 2.
    EXPECT_EQ(m_Animation->GetLastBlendPath(), 1);
}

TEST_F(LegacySampling, AHigherLayerTakesTheWeightItHasAndLowerLayersShareTheRest)
{
    AnimationState& top = Slide("top", 1);
    Hold("base", 2.0f, 0);
    top.wrappedTime = 0.5f;
    m_Animation->Sample();
    EXPECT_FLOAT_EQ(ChildX(), 5.0f);
    // At weight 1 the top layer leaves nothing for the base. At 0.5 the base, though its own
    // weight is 1, gets only the remaining half, so x is 2.5 + 1 = 3.5.
    top.weight = 0.5f;
    m_Animation->Sample();
    EXPECT_FLOAT_EQ(ChildX(), 0.5f * 5.0f + 0.5f * 2.0f);
}

TEST_F(LegacySampling, MoreThanThirtyTwoStatesTakeTheGeneralBlendWithTheSameWeights)
{
    // Equal weights in one layer: the mean of the held values.
    for (int i = 0; i < 32; ++i)
        Hold(("s" + std::to_string(i)).c_str(), float(i));
    // Thirty-two states are the most that path 1 takes. The values 0 to 31 add up to 496, and 496
    // / 32 = 15.5.
    m_Animation->Sample();
    EXPECT_EQ(m_Animation->GetLastBlendPath(), 1);
    EXPECT_NEAR(ChildX(), 15.5f, 1e-4f);
    // The thirty-third state switches the blend to path 2, and the mean becomes 528 / 33 = 16.
    // Both paths have to weigh states alike, or a character would jump when one more state starts.
    Hold("s32", 32.0f);
    m_Animation->Sample();
    EXPECT_EQ(m_Animation->GetLastBlendPath(), 2);
    EXPECT_NEAR(ChildX(), 16.0f, 1e-4f);
}

TEST_F(LegacySampling, AnAdditiveStateAddsItsWeightOfItsOffsetFromTheFirstKey)
{
    Hold("base", 2.0f);
    AnimationState& additive = Slide("add", 0, 0.5f);
    // Blend mode 1 makes the state additive. Its offset from the first key is 5 - 0 = 5, of which
    // half is added: 2 + 2.5 = 4.5. The base keeps its full weight, since an additive state takes
    // no share from it.
    additive.blendMode = 1;
    additive.wrappedTime = 0.5f;
    m_Animation->Sample();
    EXPECT_FLOAT_EQ(ChildX(), 2.0f + 0.5f * 5.0f);
}

TEST_F(LegacySampling, EulerCurvesTurnInOrderZXYAndAZeroRotationSumWritesTheIdentity)
{
    AnimationClip& euler = NewClip("euler");
    Vector3Curve& entry = euler.m_EulerCurves.emplace_back();
    entry.path = "Child";
    // A turn of 90 degrees about z has sin 45 and cos 45 as its z and w, both the square root of
    // 0.5.
    AddLinearKeys(entry.curve, {0.0f, 1.0f}, {Vector3f(0.0f, 0.0f, 90.0f), Vector3f(0.0f, 0.0f, 90.0f)});
    // The curve was pushed straight into the clip's list, so the clip has to be told before a
    // state plays it.
    euler.NotifyClipChanged();
    AnimationState& state = Enable(euler, "euler", 0, 1.0f);
    m_Animation->Sample();
    const Quaternionf q = ChildOf(*m_Animation).GetLocalRotation();
    EXPECT_NEAR(q.z, std::sqrt(0.5f), 1e-5f);
    EXPECT_NEAR(q.w, std::sqrt(0.5f), 1e-5f);
    // With this state still on, its rotation would enter the sum and the total below would not be
    // zero.
    state.Set(AnimationState::Enabled, false);

    AnimationClip& zero = NewClip("zero");
    QuaternionCurve& rotation = zero.m_RotationCurves.emplace_back();
    rotation.path = "Child";
    // Both keys are all-zero quaternions, so the blended sum has no length and cannot be
    // normalised.
    rotation.curve.AddKey(
        QuaternionKeyframe(0.0f, Quaternionf(0, 0, 0, 0), Quaternionf(0, 0, 0, 0), Quaternionf(0, 0, 0, 0)));
    rotation.curve.AddKey(
        QuaternionKeyframe(1.0f, Quaternionf(0, 0, 0, 0), Quaternionf(0, 0, 0, 0), Quaternionf(0, 0, 0, 0)));
    zero.NotifyClipChanged();
    Enable(zero, "zero", 0, 1.0f);
    m_Animation->Sample();
    // A w of 1 and a z of 0 show that the identity was really written; a skipped write would have
    // left the 90 degree turn from the first half in place.
    const Quaternionf identity = ChildOf(*m_Animation).GetLocalRotation();
    EXPECT_FLOAT_EQ(identity.w, 1.0f);
    EXPECT_FLOAT_EQ(identity.z, 0.0f);
}

TEST_F(LegacySampling, TwoClipsOnOneChannelShareASlotAndAPathThatMatchesNothingBindsNothing)
{
    Slide("a");
    Slide("b");
    Slide("lost", 0, 1.0f, "Nowhere");
    m_Animation->Sample();
    // The states a and b drive the same channel and so share one slot; the path of the third state
    // matches no transform and adds none.
    ASSERT_EQ(m_Animation->GetBoundCurves().size(), 1u);
    EXPECT_EQ(m_Animation->GetBoundCurves()[0].kind, kBindLocalPosition);
    EXPECT_EQ(m_Animation->GetBoundCurves()[0].target, &ChildOf(*m_Animation));
    ASSERT_EQ(m_Animation->GetAnimatedTransforms().size(), 1u);
    // Only the child's position is animated, so the mask holds that one bit and no rotation or
    // scale bit.
    EXPECT_EQ(m_Animation->GetTransformChangeMask(), int32_t(kTransformChangedPosition));
}

TEST_F(LegacySampling, ADestroyedTargetForcesARebind)
{
    AnimationState& state = Slide("a");
    state.wrappedTime = 0.25f;
    m_Animation->Sample();
    // This reference dies with the object destroyed on the next line and must not be used
    // afterwards.
    Transform& old = ChildOf(*m_Animation);
    DestroyObjectHighLevel(old.GetGameObjectPtr(), true);
    // The new bone has the same name and parent, so the clip's path finds it again. The component
    // has to drop its stored pointer to the old transform for that; at 0.25 seconds the value is
    // 2.5.
    Transform& fresh = NewBone("Child", &RootOf(*m_Animation), Vector3f(0.0f, 0.0f, 0.0f), 0.0f);
    m_Animation->Sample();
    EXPECT_FLOAT_EQ(fresh.GetLocalPosition().x, 2.5f);
    EXPECT_EQ(m_Animation->GetBoundCurves()[0].target, &fresh);
}

TEST_F(LegacySampling, AnimatingPhysicsAddsThePhysicsBitToTheQueuedChange)
{
    Slide("a");
    m_Animation->Sample();
    EXPECT_EQ(m_Animation->GetQueuedChangeMask(), int32_t(kTransformChangedPosition));
    m_Animation->SetAnimatePhysics(true);
    // The queued mask is read after a pass, so the component is sampled again for the new setting
    // to show. The position bit must stay set beside the added one.
    m_Animation->Sample();
    EXPECT_EQ(m_Animation->GetQueuedChangeMask(), int32_t(kTransformChangedPosition) | 0x20);
}

TEST_F(LegacySampling, MixingTransformsLimitWhatAStateAnimates)
{
    // The curve drives the root itself, while the mixing transform added below is the child, so
    // the two do not meet until the limit is lifted.
    AnimationState& state = Slide("root", 0, 1.0f, "");
    state.wrappedTime = 0.5f;
    state.AddMixingTransform(ChildOf(*m_Animation), false);
    // The transform is already in the list, so this second call leaves the first entry alone, and
    // its recursive flag stays false.
    state.AddMixingTransform(ChildOf(*m_Animation), true);
    EXPECT_FALSE(state.mixingTransforms.begin()->second);
    m_Animation->Sample();
    EXPECT_FLOAT_EQ(RootOf(*m_Animation).GetLocalPosition().x, 0.0f);

    LogCapture logs;
    // The root was not added, so this call only logs and the limit stays in force.
    state.RemoveMixingTransform(RootOf(*m_Animation));
    EXPECT_EQ(logs.Count("RemoveMixingTransform couldn't find transform 'Root'"), 1);
    // Removing the last mixing transform lifts the limit: the state animates everything in its
    // clip again, and the root moves to 5.
    state.RemoveMixingTransform(ChildOf(*m_Animation));
    m_Animation->Sample();
    EXPECT_FLOAT_EQ(RootOf(*m_Animation).GetLocalPosition().x, 5.0f);
}

TEST_F(LegacySampling, AnActiveStateCurveSwitchesItsGameObjectAndOtherFloatCurvesBindNothing)
{
    AnimationClip& clip = NewClip("blink");
    FloatCurve& active = clip.m_FloatCurves.emplace_back();
    active.path = "Child";
    active.attribute = "m_IsActive";
    active.classID = &GameObject::GetTypeStatic();
    AddLinearKeys(active.curve, {0.0f, 1.0f}, {0.0f, 1.0f});
    // The reference to the first curve is not used beyond this point, because growing the list may
    // move its elements.
    FloatCurve& other = clip.m_FloatCurves.emplace_back();
    other.path = "Child";
    // Same class and same path, but not the active flag, so the clip ends up with one bound curve
    // out of two.
    other.attribute = "m_Whatever";
    other.classID = &GameObject::GetTypeStatic();
    AddLinearKeys(other.curve, {0.0f, 1.0f}, {0.0f, 1.0f});
    clip.NotifyClipChanged();
    AnimationState& state = Enable(clip, "blink", 0, 1.0f);
    GameObject& child = *ChildOf(*m_Animation).GetGameObjectPtr();
    // 0.0005 is within 0.001 of 0: off.
    state.wrappedTime = 0.0005f;
    m_Animation->Sample();
    ASSERT_EQ(m_Animation->GetBoundCurves().size(), 1u);
    EXPECT_EQ(m_Animation->GetBoundCurves()[0].kind, kBindGameObjectActive);
    EXPECT_FALSE(child.IsSelfActive());
    // The curve now gives 0.5, which switches the object on: the test is whether the value is near
    // 0, not whether it passes a halfway mark.
    state.wrappedTime = 0.5f;
    m_Animation->Sample();
    EXPECT_TRUE(child.IsSelfActive());
}

// Camera fields: "m_Depth" is a float, "orthographic" a bool, the clear
// flags an unsigned int, and the viewport rect's x a float nested in a
// transfer wrapper over the camera's own rect.
TEST_F(LegacySampling, FloatAndBoolFieldsOfAComponentBindThroughItsTypeTree)
{
    // The class list ends with a null pointer, which is how CreateGameObject finds its end.
    const char* eyeClasses[] = {"Transform", "Camera", nullptr};
    GameObject& eye = *CreateGameObject(CoreString("Eye"), eyeClasses);
    GetTransformFromObject(eye)->SetParent(&ChildOf(*m_Animation), 0);
    Camera& camera = *static_cast<Camera*>(eye.QueryComponentByType(Camera::GetTypeStatic()));
    // Kept to compare at the end: no curve names this field, so a write that lands on the wrong
    // field of the settings could show up here.
    const float fieldOfView = camera.GetSettings().fieldOfView;
    AnimationClip& clip = NewClip("zoom");
    auto curve = [&](const char* path, const char* attribute, float v0, float v1)
    { AddFloatCurve(clip, path, attribute, Camera::GetTypeStatic(), v0, v1); };
    curve("Child/Eye", "m_Depth", 0.0f, 10.0f);
    curve("Child/Eye", "orthographic", 0.0f, 1.0f);
    curve("Child/Eye", "m_ClearFlags", 0.0f, 7.0f);
    curve("Child/Eye", "m_NormalizedViewPortRect.x", 0.0f, 1.0f);
    curve("Child/Eye", "m_Missing", 0.0f, 1.0f);
    curve("Child/Eye", "m_Enabled", 0.0f, 0.0f);
    curve("Child", "m_Depth", 0.0f, 1.0f);
    // A float curve naming a Transform channel is not sampled as one.
    curve("Child", "m_LocalEuler", 0.0f, 1.0f);
    // The helper marks its curves as Camera curves, so the class of this last one is changed
    // afterwards, and still before the clip is told.
    clip.m_FloatCurves.back().classID = &Transform::GetTypeStatic();
    clip.NotifyClipChanged();
    AnimationState& state = Enable(clip, "zoom", 0, 1.0f);

    state.wrappedTime = 0.5f;
    m_Animation->Sample();
    // Three slots belong to the camera: depth, orthographic and the rect's x. The fourth is the
    // Transform curve on the child, the one that remains once the camera is destroyed.
    ASSERT_EQ(m_Animation->GetBoundCurves().size(), 4u);
    EXPECT_EQ(m_Animation->GetBoundCurves()[0].kind, kBindFloatField);
    EXPECT_EQ(m_Animation->GetBoundCurves()[1].kind, kBindBoolField);
    // Curves that do not bind leave no gap: the clear flags are skipped, so index 2 is the rect's
    // x.
    EXPECT_EQ(m_Animation->GetBoundCurves()[2].kind, kBindFloatField);
    EXPECT_EQ(ChildOf(*m_Animation).GetLocalRotation().w, 1.0f);
    EXPECT_FLOAT_EQ(camera.GetSettings().depth, 5.0f);
    // The write goes to one float inside the rect: x is 0.5 while the width next to it keeps its
    // 1.
    EXPECT_FLOAT_EQ(camera.GetSettings().normalizedViewPortRect.x, 0.5f);
    EXPECT_EQ(camera.GetSettings().normalizedViewPortRect.width, 1.0f);
    EXPECT_TRUE(camera.GetSettings().orthographic);
    // The curve would give 3.5 at this time, but the field is an unsigned int and is left at its
    // old value.
    EXPECT_EQ(camera.GetSettings().clearFlags, 1u);
    EXPECT_EQ(camera.GetSettings().fieldOfView, fieldOfView);
    EXPECT_TRUE(camera.GetEnabled());
    // 0.0005 is within 0.001 of 0: false.
    state.wrappedTime = 0.00005f;
    m_Animation->Sample();
    EXPECT_FLOAT_EQ(camera.GetSettings().depth, 0.0005f);
    EXPECT_FALSE(camera.GetSettings().orthographic);

    // A destroyed component forces a rebind that finds nothing to write.
    DestroyObjectHighLevel(&camera, true);
    m_Animation->Sample();
    EXPECT_EQ(m_Animation->GetBoundCurves().size(), 1u);
}

// Written fields are told after the pass: a camera whose depth the clip
// drives past another camera's is sorted again by the render manager, once
// its change has been reported; a write that leaves the order alone keeps it.
TEST_F(LegacySampling, ComponentsWhoseFieldsWereWrittenAreToldAfterThePass)
{
    GetRenderManager().Clear();
    const char* eyeClasses[] = {"Transform", "Camera", nullptr};
    GameObject& eye = *CreateGameObject(CoreString("Eye"), eyeClasses);
    GetTransformFromObject(eye)->SetParent(&ChildOf(*m_Animation), 0);
    GameObject& other = *CreateGameObject(CoreString("Other"), eyeClasses);
    GetTransformFromObject(other)->SetParent(&ChildOf(*m_Animation), 0);
    Camera& animated = *static_cast<Camera*>(eye.QueryComponentByType(Camera::GetTypeStatic()));
    Camera& fixed = *static_cast<Camera*>(other.QueryComponentByType(Camera::GetTypeStatic()));
    RenderManager& manager = GetRenderManager();
    // Cleared again now that both cameras exist, so the list holds just the two added below, in a
    // known order.
    manager.Clear();
    // Set before the cameras are added, so that the fixed camera already sorts behind the animated
    // one when the starting order is taken.
    fixed.GetSettings().depth = 1.0f;
    manager.AddCamera(animated);
    manager.AddCamera(fixed);
    const std::vector<int32_t> before = {animated.GetInstanceID(), fixed.GetInstanceID()};
    ASSERT_EQ(manager.GetOnscreenCameras(), before);

    AnimationClip& clip = NewClip("depth");
    AddFloatCurve(clip, "Child/Eye", "m_Depth", Camera::GetTypeStatic(), 0.0f, 10.0f);
    // A second field of the same camera is written in each pass, so the report has to work for a
    // component with more than one written field.
    AddFloatCurve(clip, "Child/Eye", "orthographic", Camera::GetTypeStatic(), 0.0f, 0.0f);
    clip.NotifyClipChanged();
    AnimationState& state = Enable(clip, "depth", 0, 1.0f);
    // The depth becomes 10 * 0.05 = 0.5, still below the other camera's 1, so the order must not
    // change.
    state.wrappedTime = 0.05f;
    m_Animation->Sample();
    EXPECT_FLOAT_EQ(animated.GetSettings().depth, 0.5f);
    EXPECT_EQ(manager.GetOnscreenCameras(), before);

    // The depth is now 5, above 1, so the animated camera has to move behind the fixed one.
    state.wrappedTime = 0.5f;
    m_Animation->Sample();
    EXPECT_FLOAT_EQ(animated.GetSettings().depth, 5.0f);
    const std::vector<int32_t> after = {fixed.GetInstanceID(), animated.GetInstanceID()};
    EXPECT_EQ(manager.GetOnscreenCameras(), after);
    // The manager outlives the test, so both cameras are taken out of it rather than left for
    // later tests to find.
    manager.Clear();
}

// Material curves need the property name map, made here when no other
// suite made it.
class LegacyMaterialSampling : public LegacySampling
{
protected:
    // Makes the map before the base set-up creates anything, and remembers whether it did so. A
    // map that another suite made is used as found.
    void SetUp() override
    {
        m_OwnNames = !HasShaderPropertyNameMap();
        if (m_OwnNames)
            FastPropertyName::StaticInitialize();
        LegacySampling::SetUp();
    }
    void TearDown() override
    {
        // Runs in the reverse order of SetUp: the objects go first, because materials refer to
        // properties by ids from the map. Only a map made here is destroyed; taking down another
        // suite's would pull the ids away from it.
        LegacySampling::TearDown();
        if (m_OwnNames)
            FastPropertyName::StaticDestroy();
    }
    bool m_OwnNames = false;
};

// Material attributes: the slot prefix, the property name and the selector
// after it.
TEST_F(LegacyMaterialSampling, AttributeTextsGiveTheirKindSlotPropertyAndComponent)
{
    // A null property marks a text that must fail. The attribute is a std::string and not a char
    // pointer, because one case has a zero character in its middle.
    struct Case
    {
        std::string attribute;
        int32_t kind, materialIndex, component;
        const char* property;
    };
    // Slot numbers that do not fit are held at the largest int32 instead of wrapping: 2147483648
    // is one too many and gives 2147483647.
    const int32_t kMax = std::numeric_limits<int32_t>::max();
    // Components count x or r as 0, y or g as 1, z or b as 2 and w or a as 3. For textures, scale
    // fills 0 and 1 and offset 2 and 3. After a slot prefix the name starts behind the first dot,
    // so "[12]_Tint.w" gives slot 12 and the property "w", with "_Tint" dropped.
    const Case cases[] = {
        {"_Glossiness", kBindMaterialFloat, 0, 0, "_Glossiness"},
        {"[1]._Color.a", kBindMaterialComponent, 1, 3, "_Color"},
        {"_Color.x", kBindMaterialComponent, 0, 0, "_Color"},
        {"_Color.g", kBindMaterialComponent, 0, 1, "_Color"},
        {"_Color.z", kBindMaterialComponent, 0, 2, "_Color"},
        {"_Color.r", kBindMaterialComponent, 0, 0, "_Color"},
        {"_MainTex.scale.x", kBindMaterialScaleOffset, 0, 0, "_MainTex"},
        {"_MainTex.scale.y", kBindMaterialScaleOffset, 0, 1, "_MainTex"},
        {"_MainTex.offset.x", kBindMaterialScaleOffset, 0, 2, "_MainTex"},
        {"[2]._MainTex.offset.y", kBindMaterialScaleOffset, 2, 3, "_MainTex"},
        {"[12]_Tint.w", kBindMaterialFloat, 12, 0, "w"},
        {"[99999999999999]._Cutoff", kBindMaterialFloat, kMax, 0, "_Cutoff"},
        {"[2147483647]._Cutoff", kBindMaterialFloat, kMax, 0, "_Cutoff"},
        {"[2147483648]._Cutoff", kBindMaterialFloat, kMax, 0, "_Cutoff"},
        // Failures: "r" not last, an unknown or missing selector, "[" with no
        // "." after it.
        {"_Color.red", kUnbound, 0, 0, nullptr},
        {"_Color.q", kUnbound, 0, 0, nullptr},
        {"_Color.", kUnbound, 0, 0, nullptr},
        {"[1]_Color", kUnbound, 0, 0, nullptr},
        {"[", kUnbound, 0, 0, nullptr},
        {std::string("_Color.\0a", 9), kUnbound, 0, 0, nullptr},
    };
    // If both names had the same id, the property checks below could not tell them apart.
    ASSERT_NE(GetPropertyNameId("_Color"), GetPropertyNameId("_MainTex"));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.attribute);
        BoundCurve bound;
        // The fields start at 7, a value no case expects, so each of them has to be written even
        // when the text fails: slot and component go to 0 and the property to -1.
        bound.materialIndex = 7, bound.component = 7, bound.propertyName = 7;
        // The length is passed along, so the text is not cut at a zero character: in the last case
        // that character follows the dot, is no known selector, and the binding fails.
        EXPECT_EQ(BindMaterialAttribute(c.attribute.data(), c.attribute.size(), bound), c.kind);
        EXPECT_EQ(bound.materialIndex, c.materialIndex);
        EXPECT_EQ(bound.component, c.component);
        EXPECT_EQ(bound.propertyName, c.property != nullptr ? GetPropertyNameId(c.property) : -1);
    }
}

// A clip animating a colour component of the second material, a float and
// a texture offset of the first, and a slot past the list: the values land
// in the renderer's own copies, read back against the curves evaluated
// here; the shared materials keep theirs.
TEST_F(LegacyMaterialSampling, MaterialCurvesWriteTheRenderersOwnCopiesOfItsMaterials)
{
    // Destroyed with the hierarchy.
    const char* bodyClasses[] = {"Transform", "MeshRenderer", nullptr};
    GameObject& body = *CreateGameObject(CoreString("Body"), bodyClasses);
    GetTransformFromObject(body)->SetParent(&ChildOf(*m_Animation), 0);
    MeshRenderer& renderer = *static_cast<MeshRenderer*>(body.QueryComponentByType(MeshRenderer::GetTypeStatic()));
    // Each slot gets a material of its own, so a write to the wrong slot shows up in the other
    // one.
    Material* shared[2] = {Material::CreateMaterial(nullptr, 0), Material::CreateMaterial(nullptr, 0)};
    const int32_t color = GetPropertyNameId("_Color");
    const int32_t glossiness = GetPropertyNameId("_Glossiness");
    const int32_t mainTex = GetPropertyNameId("_MainTex");
    ASSERT_TRUE(color != -1 && glossiness != -1 && mainTex != -1);
    for (int i = 0; i < 2; ++i)
    {
        ASSERT_NE(shared[i], nullptr);
        m_Extra.push_back(shared[i]);
        // Known starting values let the checks below also prove that the components and floats
        // without a curve were left alone.
        shared[i]->SetColor(color, Vector4f(0.1f, 0.2f, 0.3f, 0.4f));
        shared[i]->SetFloat(glossiness, 0.5f);
    }
    renderer.SetMaterialCount(2);
    renderer.SetMaterial(0, shared[0]);
    renderer.SetMaterial(1, shared[1]);

    AnimationClip& clip = NewClip("fade");
    // These curves last two seconds, so the position along them is t / 2.
    auto curve = [&](const char* path, const char* attribute, float v0, float v1)
    { AddFloatCurve(clip, path, attribute, Material::GetTypeStatic(), v0, v1, 2.0f); };
    curve("Child/Body", "[1]._Color.a", 1.0f, 0.0f);
    curve("Child/Body", "_Glossiness", 0.0f, 8.0f);
    curve("Child/Body", "_MainTex.offset.y", -1.0f, 3.0f);
    // The renderer has materials 0 and 1 only. This curve still binds and counts among the four
    // slots, but there is nothing for it to write to.
    curve("Child/Body", "[2]._Color.r", 0.0f, 1.0f);
    curve("Child/Body", "_Color.red", 0.0f, 1.0f);
    curve("Child", "_Glossiness", 0.0f, 1.0f);
    clip.NotifyClipChanged();
    AnimationState& state = Enable(clip, "fade", 0, 1.0f);

    for (const float t : {0.5f, 1.5f})
    {
        SCOPED_TRACE(t);
        state.wrappedTime = t;
        m_Animation->Sample();
        ASSERT_EQ(m_Animation->GetBoundCurves().size(), 4u) << "the child has no renderer; \".red\" fails";
        EXPECT_EQ(m_Animation->GetBoundCurves()[0].kind, kBindMaterialComponent);
        ASSERT_EQ(renderer.GetMaterialCount(), 2) << "the slot past the list writes nothing";
        // The renderer's list now refers to its own copies, so the materials are fetched again
        // from the renderer and not taken from the shared array.
        Material* own[2] = {dynamic_cast<Material*>(renderer.GetMaterial(0).Resolve()),
                            dynamic_cast<Material*>(renderer.GetMaterial(1).Resolve())};
        ASSERT_NE(own[0], nullptr);
        ASSERT_NE(own[1], nullptr);
        EXPECT_NE(own[0], shared[0]);
        EXPECT_NE(own[1], shared[1]);
        // The copies are handed to m_Extra in the first round only, so the second round does not
        // list them again.
        if (t == 0.5f)
            m_Extra.push_back(own[0]), m_Extra.push_back(own[1]);
        // At t = 0.5 u is 0.25, giving alpha 0.75, glossiness 2 and offset 0. At t = 1.5 u is
        // 0.75, giving alpha 0.25, glossiness 6 and offset 2.
        const float u = t / 2.0f;
        EXPECT_FLOAT_EQ(own[1]->GetColor(color).w, 1.0f - u);
        EXPECT_FLOAT_EQ(own[1]->GetColor(color).x, 0.1f);
        EXPECT_FLOAT_EQ(own[1]->GetFloat(glossiness), 0.5f);
        EXPECT_FLOAT_EQ(own[0]->GetFloat(glossiness), 8.0f * u);
        // Scale and offset share one vector, with scale in x and y and offset in z and w, so the
        // offset's y is read from w.
        EXPECT_FLOAT_EQ(own[0]->GetTextureScaleAndOffset(mainTex).w, -1.0f + 4.0f * u);
        EXPECT_FLOAT_EQ(own[0]->GetColor(color).w, 0.4f);
        EXPECT_FLOAT_EQ(shared[1]->GetColor(color).w, 0.4f);
        EXPECT_FLOAT_EQ(shared[0]->GetFloat(glossiness), 0.5f);
    }

    // A destroyed renderer forces a rebind that finds nothing to write.
    DestroyObjectHighLevel(&renderer, true);
    m_Animation->Sample();
    EXPECT_TRUE(m_Animation->GetBoundCurves().empty());
}

// A material reference field takes object reference curves only: a float
// curve naming one binds nothing and leaves the reference whole.
TEST_F(LegacyMaterialSampling, AFloatCurveOnAMaterialReferenceFieldBindsNothing)
{
    const char* skyClasses[] = {"Transform", "Skybox", nullptr};
    GameObject& sky = *CreateGameObject(CoreString("Sky"), skyClasses);
    GetTransformFromObject(sky)->SetParent(&ChildOf(*m_Animation), 0);
    Skybox& skybox = *static_cast<Skybox*>(sky.QueryComponentByType(Skybox::GetTypeStatic()));
    Material* material = Material::CreateMaterial(nullptr, 0);
    ASSERT_NE(material, nullptr);
    m_Extra.push_back(material);
    skybox.SetMaterial(material);
    AnimationClip& clip = NewClip("sky");
    // The curve holds 1 throughout, so if it were bound it would write a number over the stored
    // reference, and the last check would fail.
    AddFloatCurve(clip, "Child/Sky", "m_CustomSkybox", Skybox::GetTypeStatic(), 1.0f, 1.0f);
    clip.NotifyClipChanged();
    AnimationState& state = Enable(clip, "sky", 0, 1.0f);
    state.wrappedTime = 0.5f;
    m_Animation->Sample();
    EXPECT_TRUE(m_Animation->GetBoundCurves().empty());
    EXPECT_EQ(skybox.GetMaterial(), material);
}

// --- Component ---------------------------------------------------------------

class LegacyComponent : public LegacyAnimationTest
{
protected:
    // Adds no state, so each test chooses the component and the name to add the clip under. The
    // slide lasts one second, which the times in the tests below rely on.
    AnimationClip& SlideClip(const char* name)
    {
        AnimationClip& clip = NewClip(name);
        AddSlide(clip, "Child", 0.0f, 10.0f);
        return clip;
    }
};

TEST_F(LegacyComponent, NonLegacyClipsAreRefusedAndStatesOfOtherComponentsAreNotPlayed)
{
    Animation& animation = NewAnimation();
    Animation& other = NewAnimation("Other");
    LogCapture logs;
    // The last argument makes the clip a non-legacy one. AddClip then logs, returns null and adds
    // no state.
    AnimationClip& modern = NewClip("Modern", false);
    EXPECT_EQ(animation.AddClip(modern, CoreString("Modern")), nullptr);
    EXPECT_EQ(logs.Count("The AnimationClip 'Modern' used by the Animation component 'Root' must be marked as Legacy."),
              1);
    AnimationState& foreign = *other.AddClip(SlideClip("walk"), CoreString("walk"));
    // The state belongs to the other component, so the call must log and start nothing here, even
    // though the state itself is valid.
    animation.CrossFadeState(foreign, 0.0f, kPlayStopSameLayer, true);
    EXPECT_EQ(logs.Count("The animation state walk could not be played because it is not attached to the animation "
                         "component!"),
              1);
    // No state has this name; Play reports it by returning false as well as by the log entry.
    EXPECT_FALSE(animation.Play(CoreString("run"), 0));
    EXPECT_EQ(logs.Count("Please attach an animation clip with the name 'run'"), 1);
}

TEST_F(LegacyComponent, StopEmptiesTheQueueAndLeavesClonesDisabled)
{
    Animation& animation = NewAnimation();
    AnimationState& walk = *animation.AddClip(SlideClip("walk"), CoreString("walk"));
    // A fade length of zero starts the state at once, which gives the queued play something to
    // wait for.
    animation.CrossFadeState(walk, 0.0f, kPlayStopSameLayer, true);
    // A queued play gets a state of its own, a clone of walk, so that the same clip can run now
    // and again later without the two sharing a time.
    AnimationState* clone = animation.QueuePlay(walk, 0.0f, false, kPlayStopSameLayer);
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->name, CoreString("walk - Queued Clone"));
    EXPECT_EQ(animation.GetQueue().size(), 1u);
    animation.Stop();
    EXPECT_TRUE(animation.GetQueue().empty());
    // Stop drops the queue entry but not the clone, so both walk and its clone are still in the
    // list.
    EXPECT_EQ(animation.GetStates().size(), 2u);
    EXPECT_FALSE(clone->IsEnabled());
    EXPECT_FALSE(animation.IsPlaying());
}

TEST_F(LegacyComponent, RemovingAClipByNameKeepsStatesOfOtherNames)
{
    Animation& animation = NewAnimation();
    AnimationClip& clip = SlideClip("walk");
    animation.AddClip(clip, CoreString("walk"));
    // Under another name the component plays a copy of that name.
    animation.AddClip(clip, CoreString("stroll"));
    ASSERT_EQ(animation.GetClipCount(), 2);
    animation.RemoveClipNamed(CoreString("walk"));
    // The copy shares its content with the removed clip but not its name, so removal has to go by
    // name and leave exactly the copy.
    EXPECT_EQ(animation.GetClipCount(), 1);
    ASSERT_EQ(animation.GetStates().size(), 1u);
    EXPECT_EQ(animation.GetStates()[0]->name, CoreString("stroll"));
}

TEST_F(LegacyComponent, AQueuedPlayBehindAOnceStateStartsWhenItEndsAndBehindALoopNever)
{
    Animation& animation = NewAnimation();
    AnimationState& once = *animation.AddClip(SlideClip("once"), CoreString("once"));
    AnimationState& next = *animation.AddClip(SlideClip("next"), CoreString("next"));
    once.SetWrapMode(kLegacyWrapOnce);
    animation.CrossFadeState(once, 0.0f, kPlayStopSameLayer, true);
    // Sets the base from which the next update measures: UpdateAnimation(0.5) then moves the state
    // by exactly 0.5 seconds.
    once.lastGlobalTime = 0.0;
    AnimationState* clone = animation.QueuePlay(next, 0.0f, false, kPlayStopSameLayer);
    animation.UpdateAnimation(0.5);
    EXPECT_FALSE(clone->IsEnabled());
    // The clip lasts one second, so at 1.0 the once state has ended. The same update takes the
    // clone out of the queue and enables it.
    animation.UpdateAnimation(1.0);
    EXPECT_TRUE(animation.GetQueue().empty());
    EXPECT_TRUE(clone->IsEnabled());

    Animation& looping = NewAnimation("Looping");
    AnimationState& loop = *looping.AddClip(SlideClip("loop"), CoreString("loop"));
    AnimationState& after = *looping.AddClip(SlideClip("after"), CoreString("after"));
    loop.SetWrapMode(kLegacyWrapRepeat);
    looping.CrossFadeState(loop, 0.0f, kPlayStopSameLayer, true);
    loop.lastGlobalTime = 0.0;
    looping.QueuePlay(after, 0.0f, false, kPlayStopSameLayer);
    // The nine updates reach 4.5 seconds, more than four rounds of the clip. A repeating state has
    // no end, so the queued play is still waiting.
    for (double t = 0.5; t < 5.0; t += 0.5)
        looping.UpdateAnimation(t);
    EXPECT_EQ(looping.GetQueue().size(), 1u);
}

TEST_F(LegacyComponent, AFinishedOnceStateIsSampledAtItsEndOnceAndThenDisabled)
{
    Animation& animation = NewAnimation();
    AnimationState& once = *animation.AddClip(SlideClip("once"), CoreString("once"));
    once.SetWrapMode(kLegacyWrapOnce);
    animation.CrossFadeState(once, 0.0f, kPlayStopSameLayer, true);
    once.lastGlobalTime = 0.0;
    animation.UpdateAnimation(0.5);
    EXPECT_FLOAT_EQ(ChildOf(animation).GetLocalPosition().x, 5.0f);
    // The update jumps from 0.5 past the end at 1. The pass must still write the last pose, x =
    // 10, before the state is switched off; otherwise the child would stay near 5.
    animation.UpdateAnimation(1.25);
    EXPECT_FALSE(once.IsEnabled());
    EXPECT_FLOAT_EQ(once.weight, 0.0f);
    EXPECT_FLOAT_EQ(ChildOf(animation).GetLocalPosition().x, 10.0f);
}

TEST_F(LegacyComponent, DefaultClipOutsideTheListLogsAndPlaysNothing)
{
    Animation& animation = NewAnimation();
    // The list holds another clip, so this also shows that a default clip outside the list does
    // not fall back to one inside it.
    animation.AddClip(SlideClip("walk"), CoreString("walk"));
    animation.SetClip(&SlideClip("jump"));
    LogCapture logs;
    EXPECT_FALSE(animation.PlayDefault(kPlayStopAll));
    EXPECT_EQ(logs.Count("Default clip could not be found in attached animations list."), 1);
    EXPECT_FALSE(animation.IsPlaying());
}

TEST_F(LegacyComponent, ManagerListsFollowAnimatePhysicsAndARemovedComponentIsNotVisited)
{
    AnimationManager& manager = GetAnimationManager();
    Animation& a = NewAnimation("A");
    Animation& b = NewAnimation("B");
    AnimationState& sa = *a.AddClip(SlideClip("sa"), CoreString("sa"));
    AnimationState& sb = *b.AddClip(SlideClip("sb"), CoreString("sb"));
    a.CrossFadeState(sa, 0.0f, kPlayStopSameLayer, true);
    b.CrossFadeState(sb, 0.0f, kPlayStopSameLayer, true);
    // Both states count from zero, so the times passed to the manager below are also the times the
    // states should show.
    sa.lastGlobalTime = sb.lastGlobalTime = 0.0;
    EXPECT_EQ(manager.Count(AnimationManager::kFrameList), 2);
    // The component moves from one list to the other and is in only one at a time, so it cannot be
    // updated twice in a frame.
    b.SetAnimatePhysics(true);
    EXPECT_EQ(manager.Count(AnimationManager::kFrameList), 1);
    EXPECT_EQ(manager.Count(AnimationManager::kFixedList), 1);
    // Only the frame list runs, so the state of the physics component stays at 0.
    manager.UpdateList(AnimationManager::kFrameList, 0.5);
    EXPECT_NEAR(sa.time, 0.5, 1e-9);
    EXPECT_EQ(sb.time, 0.0);
    b.SetAnimatePhysics(false);

    // a's event disables b, which comes later in the same pass.
    AddEvents(*sa.clip, {{0.75f, "Off"}});
    OnEvent() = [&](const std::string&, AnimationState&) { b.SetEnabled(false); };
    // The pass goes from 0.5 to 1.0 and crosses the event at 0.75. Disabling b takes it out of the
    // list while the manager walks it; the walk must go on without updating b, whose time stays 0.
    manager.UpdateList(AnimationManager::kFrameList, 1.0);
    EXPECT_EQ(sb.time, 0.0);
    EXPECT_EQ(manager.Count(AnimationManager::kFrameList), 1);
}

TEST_F(LegacyComponent, StoredFormRoundTripsAndCullingTwoOrThreeReadsAsOne)
{
    Animation& animation = NewAnimation();
    animation.SetWrapMode(kLegacyWrapPingPong);
    animation.SetAnimatePhysics(true);
    animation.SetCullingType(1);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToMemory(bytes, animation, 0);
    // Read back over the same component (its owner stays).
    Animation& copy = animation;
    // Each setting is changed to something else first, so the checks pass only if the read really
    // brings it back.
    copy.SetWrapMode(kLegacyWrapOnce);
    copy.SetAnimatePhysics(false);
    copy.SetCullingType(0);
    ReadObjectFromMemory(copy, bytes, 0);
    EXPECT_EQ(copy.GetWrapMode(), kLegacyWrapPingPong);
    EXPECT_TRUE(copy.GetAnimatePhysics());
    EXPECT_EQ(copy.GetCullingType(), 1);

    // The culling type is the last field.
    for (int32_t stored : {2, 3, 7})
    {
        // Overwrites the last four bytes with a raw value, which SetCullingType would have mapped
        // before storing. 2 and 3 must read as 1, and the unknown 7 as 0.
        std::memcpy(bytes.data() + bytes.size() - 4, &stored, 4);
        ReadObjectFromMemory(copy, bytes, 0);
        EXPECT_EQ(copy.GetCullingType(), stored == 7 ? 0 : 1) << stored;
    }
}

TEST_F(LegacyComponent, AVersionTwoComponentTakesItsCullingFromAnimateOnlyIfVisible)
{
    Animation& stored = NewAnimation();
    stored.SetWrapMode(kLegacyWrapRepeat);
    stored.SetAnimatePhysics(true);
    stored.SetCullingType(0);
    TypeTree tree(kMemTypeTree);
    // The tree describes the older layout; the bytes below are made to match it from the newer
    // form, with the culling type replaced by the bool.
    ASSERT_TRUE(animationforms::MakeVersion2Tree(stored, tree));
    const std::vector<uint8_t> version3 = fuzzobjects::Write(stored);
    Animation& read = NewAnimation("Read");
    for (const bool onlyIfVisible : {true, false})
    {
        const std::vector<uint8_t> bytes = animationforms::Version2Bytes(version3, onlyIfVisible);
        ASSERT_FALSE(bytes.empty());
        // Starts from the opposite of the expected result, so a read that skips the field would be
        // noticed in both rounds.
        read.SetCullingType(onlyIfVisible ? 0 : 1);
        read.SetAnimatePhysics(false);
        // The reader keeps its own game object.
        EXPECT_TRUE(fuzzobjects::ReadMatching(read, tree, bytes, kTransferSkipOwnerReference));
        EXPECT_EQ(read.GetCullingType(), onlyIfVisible ? 1 : 0);
        EXPECT_EQ(read.GetWrapMode(), kLegacyWrapRepeat);
        EXPECT_TRUE(read.GetAnimatePhysics());
    }
}

// Root (Animation, renderer) > Child > Grand (renderer), and a renderer
// outside the hierarchy that must never be followed.
TEST_F(LegacyComponent, CullingFollowsTheRenderersOfTheHierarchyThroughTheirVisibilityEvents)
{
    const CullingScene scene = NewCullingScene({"Transform", "Animation", "MeshRenderer"});
    GameObject& rootObject = *scene.root;
    GameObject& grandObject = *scene.grand;
    GameObject& outside = *scene.outside;
    Renderer& rootRenderer = RendererOf(rootObject);
    Renderer& grandRenderer = RendererOf(grandObject);
    Animation& animation = *static_cast<Animation*>(rootObject.QueryComponentByType(Animation::GetTypeStatic()));

    // Set before any state exists: the list is built with the states.
    animation.SetCullingType(1);
    EXPECT_TRUE(animation.GetCullingRenderers().empty());
    AnimationClip& clip = SlideClip("slide");
    // SetClips only hands over the clips. The states, and with them the list of renderers, appear
    // when BuildStates runs.
    dynamic_array<PPtr<AnimationClip>> clips(kMemTempAlloc);
    clips.push_back(PPtr<AnimationClip>(&clip));
    animation.SetClips(clips);
    animation.BuildStates();
    ASSERT_EQ(animation.GetCullingRenderers(), (std::vector<Renderer*>{&rootRenderer, &grandRenderer}));
    // No renderer has reported itself visible yet, so the component starts out as hidden and is
    // not updated.
    EXPECT_FALSE(animation.IsVisible());
    EXPECT_FALSE(animation.IsInManager());

    // Became visible registers the component; it stays visible while any
    // followed renderer is.
    grandRenderer.RendererBecameVisible();
    EXPECT_TRUE(animation.IsVisible());
    EXPECT_TRUE(animation.IsInManager());
    // The root goes visible and invisible while the grandchild stays visible, so one renderer
    // leaving must not take the component out of the manager.
    rootRenderer.RendererBecameVisible();
    rootRenderer.RendererBecameInvisible();
    EXPECT_TRUE(animation.IsInManager());
    // The outside renderer is visible from here on. If it were followed, the component would still
    // count as visible after the next line.
    RendererOf(outside).RendererBecameVisible();
    grandRenderer.RendererBecameInvisible();
    EXPECT_FALSE(animation.IsVisible());
    EXPECT_FALSE(animation.IsInManager());

    // A destroyed renderer leaves the list and visibility is recomputed.
    rootRenderer.RendererBecameVisible();
    grandRenderer.RendererBecameVisible();
    // The root is still visible when the grandchild goes, so the component stays registered until
    // the root hides too.
    DestroyObjectHighLevel(&grandRenderer, true);
    EXPECT_EQ(animation.GetCullingRenderers(), (std::vector<Renderer*>{&rootRenderer}));
    EXPECT_TRUE(animation.IsInManager());
    rootRenderer.RendererBecameInvisible();
    EXPECT_FALSE(animation.IsInManager());

    // Culling 0 forgets the renderers and animates regardless; 3 reads 1
    // and rebuilds the list; an unknown type reads 0.
    animation.SetCullingType(0);
    EXPECT_TRUE(animation.GetCullingRenderers().empty());
    EXPECT_TRUE(animation.IsInManager());
    // The grandchild was destroyed above, so the rebuilt list has the root alone, and as that is
    // hidden the component leaves the manager at once.
    animation.SetCullingType(3);
    EXPECT_EQ(animation.GetCullingType(), 1);
    EXPECT_EQ(animation.GetCullingRenderers().size(), 1u);
    EXPECT_FALSE(animation.IsInManager());
    animation.SetCullingType(7);
    EXPECT_EQ(animation.GetCullingType(), 0);
    EXPECT_TRUE(animation.IsInManager());

    // A destroyed component leaves no listener behind.
    animation.SetCullingType(1);
    DestroyObjectHighLevel(&animation, true);
    rootRenderer.RendererBecameVisible();
    EXPECT_EQ(GetAnimationManager().Count(AnimationManager::kFrameList), 0);
}

namespace
{
// The time manager takes a plain function as its clock, which cannot capture a local, so the fake
// time lives at file level.
double s_ClockNow = 0.0;
double ReadFakeClock()
{
    return s_ClockNow;
}
} // namespace

TEST_F(LegacyComponent, TheHookUpdatesPhysicsComponentsPerFixedStepAndTheOthersPerFrame)
{
    // The clock is replaced before the time manager is reset, so its times start from the fake 100
    // and no real time gets in.
    s_ClockNow = 100.0;
    SetTimeManagerClock(&ReadFakeClock);
    TimeManager* time = static_cast<TimeManager*>(
        Object::Produce(&TimeManager::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    time->Reset();
    time->ResetTime(true);
    SetManagerInContext(kTimeManagerSlot, time);
    // Kept so the flag can be put back at the end; it belongs to the process and not to this test.
    const bool wasActive = IsPlayModeActiveThisFrame();
    SetPlayModeActiveThisFrame(true);

    Animation& frame = NewAnimation("Frame");
    Animation& physics = NewAnimation("Physics");
    AnimationState& f = *frame.AddClip(SlideClip("f"), CoreString("f"));
    AnimationState& p = *physics.AddClip(SlideClip("p"), CoreString("p"));
    f.SetWrapMode(kLegacyWrapRepeat);
    p.SetWrapMode(kLegacyWrapRepeat);
    physics.SetAnimatePhysics(true);
    frame.CrossFadeState(f, 0.0f, kPlayStopSameLayer, true);
    physics.CrossFadeState(p, 0.0f, kPlayStopSameLayer, true);
    // The expected times of both states are measured from here, as both were started at this
    // moment.
    const double start = time->GetCurTime();

    // Frames of 0.1 s with the player loop's order: the fixed-step sub-loop
    // (slot 43 in each step), then the frame's slot 64.
    time->SetFixedDeltaTime(0.02f);
    // Each frame of 0.1 seconds holds about five steps of 0.02, so three frames give well over
    // three. The check at the end proves that the inner loop really ran.
    int fixedSteps = 0;
    for (int i = 0; i < 3; ++i)
    {
        s_ClockNow += 0.1;
        time->Update();
        while (time->StepFixedTime())
        {
            // The hook takes no argument: called inside a fixed step it may update only the
            // physics component, so the frame state's time must not move.
            const double frameTimeBefore = f.time;
            LegacyAnimationUpdateHook();
            EXPECT_EQ(f.time, frameTimeBefore);
            EXPECT_NEAR(p.time, time->GetFixedTime() - start, 1e-6);
            ++fixedSteps;
        }
        // Called once the fixed steps are used up, the same hook must leave the physics state
        // alone and bring the frame state to the current time.
        const double physicsTimeBefore = p.time;
        LegacyAnimationUpdateHook();
        EXPECT_EQ(p.time, physicsTimeBefore);
        EXPECT_NEAR(f.time, time->GetCurTime() - start, 1e-6);
    }
    EXPECT_GT(fixedSteps, 3);

    SetPlayModeActiveThisFrame(wasActive);
    // The slot is emptied before the manager is destroyed, so no lookup can return a dead one. The
    // fake clock is removed last.
    SetManagerInContext(kTimeManagerSlot, nullptr);
    DestroyAndFreeObject(time);
    SetTimeManagerClock(nullptr);
}
