// The least Animator: its stored form, the output-target side (the
// playables its outputs feed it), the controller change rules, the
// parameter read without a controller playable, the recorder seek and the
// visibility culling over the renderers of its hierarchy.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationPlayableTestSupport.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorOverrideController.h"
#include "Runtime/Animation/Playables/AnimationMixerPlayable.h"
#include "Runtime/Animation/Playables/AnimationPlayableOutput.h"
#include "Runtime/Animation/StateMachineTestSupport.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/Renderers/Renderer.h"
#include "Runtime/Serialization/Store/ObjectMemorySerialization.h"
#include "Support/LogCapture.h"
#include "tests/Runtime/Animation/LegacyAnimationTestSupport.h"

namespace
{
class AnimatorTest : public legacytest::LegacyAnimationTest
{
protected:
    Animator& NewAnimator(GameObject& gameObject)
    {
        return *static_cast<Animator*>(gameObject.QueryComponentByType(Animator::GetTypeStatic()));
    }
    template<class T>
    T* New()
    {
        T* object =
            static_cast<T*>(Object::Produce(&T::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        m_Extra.push_back(object);
        return object;
    }
};
} // namespace

TEST_F(AnimatorTest, StoredFieldsRoundTripAndUnknownModesReadAsDefaults)
{
    Animator& animator = NewAnimator(NewGameObject("Root", {"Transform", "Animator"}));
    EXPECT_TRUE(animator.GetHasTransformHierarchy());
    EXPECT_TRUE(animator.GetAllowConstantClipSamplingOptimization());
    animator.SetCullingMode(Animator::kCullCompletely);
    animator.SetUpdateMode(Animator::kUpdateUnscaledTime);
    animator.SetApplyRootMotion(true);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToMemory(bytes, animator, 0);
    animator.SetCullingMode(Animator::kCullAlwaysAnimate);
    animator.SetUpdateMode(Animator::kUpdateNormal);
    animator.SetApplyRootMotion(false);
    ReadObjectFromMemory(animator, bytes, 0);
    EXPECT_EQ(animator.GetCullingMode(), Animator::kCullCompletely);
    EXPECT_EQ(animator.GetUpdateMode(), Animator::kUpdateUnscaledTime);
    EXPECT_TRUE(animator.GetApplyRootMotion());

    // The two modes follow the two references; out-of-range values from a
    // file fall back to 0.
    const size_t modes = bytes.size() - 12;
    for (int32_t stored : {-1, 3, 1000})
    {
        dynamic_array<uint8_t> bad = bytes;
        std::memcpy(bad.data() + modes, &stored, 4);
        std::memcpy(bad.data() + modes + 4, &stored, 4);
        ReadObjectFromMemory(animator, bad, 0);
        EXPECT_EQ(animator.GetCullingMode(), Animator::kCullAlwaysAnimate) << stored;
        EXPECT_EQ(animator.GetUpdateMode(), Animator::kUpdateNormal) << stored;
    }
}

TEST_F(AnimatorTest, AnOutputAddsAndRemovesItsSourceAndTakesTheAnimatorsUpdateMode)
{
    Animator& animator = NewAnimator(NewGameObject("Root", {"Transform", "Animator"}));
    SetAnimationOutputTargetResolver(Animator::ResolveOutputTarget);
    {
        smtest::ScopedGraph graph;
        AnimationPlayableOutput* output = AnimationPlayableOutput::Create(*graph.Get(), "AnimatorOuput");
        AnimationMixerPlayable* first = aptest::Add<AnimationMixerPlayable>(*graph.Get());
        AnimationMixerPlayable* second = aptest::Add<AnimationMixerPlayable>(*graph.Get());
        output->SetTarget(animator.GetInstanceID());
        EXPECT_EQ(output->GetTarget(), static_cast<AnimationOutputTarget*>(&animator));
        animator.SetUpdateMode(Animator::kUpdateAnimatePhysics);
        dynamic_array<PlayablePhaseCallback> phases(kMemTempAlloc);
        output->GetPhaseCallbacks(phases);
        ASSERT_EQ(phases.size(), 2u);
        EXPECT_EQ(phases[0].phase, 0);
        EXPECT_EQ(phases[1].phase, 1);

        output->SetSourcePlayable(first);
        ASSERT_EQ(animator.GetPlayableCount(), 1u);
        EXPECT_EQ(animator.GetPlayable(0), first);
        // A second output of the same Animator adds its own source.
        AnimationPlayableOutput* other = AnimationPlayableOutput::Create(*graph.Get(), "other");
        other->SetTarget(animator.GetInstanceID());
        other->SetSourcePlayable(second);
        EXPECT_EQ(animator.GetPlayableCount(), 2u);
        output->SetSourcePlayable(second);
        ASSERT_EQ(animator.GetPlayableCount(), 2u);
        EXPECT_EQ(animator.GetPlayable(0), second);
        EXPECT_EQ(animator.GetPlayable(1), second);
        graph.Get()->DestroyOutput(other);
        EXPECT_EQ(animator.GetPlayableCount(), 1u);
        graph.Get()->DestroyOutput(output);
        EXPECT_EQ(animator.GetPlayableCount(), 0u);
    }
    SetAnimationOutputTargetResolver(nullptr);
}

TEST_F(AnimatorTest, ControllerChangesAndTheReadsThatNeedNoGraph)
{
    Animator& animator = NewAnimator(NewGameObject("Root", {"Transform", "Animator"}));
    // An override with nothing to override is refused by name.
    AnimatorOverrideController* empty = New<AnimatorOverrideController>();
    empty->SetName("Empty");
    {
        LogCapture log;
        animator.SetRuntimeAnimatorController(empty);
        EXPECT_EQ(log.Count("Could not set Runtime Animator Controller. The controller Empty is an "
                            "AnimatorOverrideController with no AnimatorController to override."),
                  1);
    }
    EXPECT_TRUE(animator.GetControllerReference().IsNull());

    // No controller playable: status 64 and the value untouched.
    float value = 3.0f;
    EXPECT_EQ(animator.GetFloat(42, value), Animator::kNoControllerPlayable);
    EXPECT_EQ(value, 3.0f);

    // The recorder seeks only in playback.
    for (int32_t mode : {Animator::kRecorderNone, Animator::kRecorderRecording, Animator::kRecorderPlayback})
    {
        animator.SetRecorderMode(mode);
        animator.SetPlaybackTime(2.5f);
        EXPECT_EQ(animator.GetPlaybackTime(), mode == Animator::kRecorderPlayback ? 2.5f : 0.0f) << mode;
    }
}

// Root (Animator, renderer) > Child > Grand (renderer), and a renderer
// outside the hierarchy that is never watched.
TEST_F(AnimatorTest, CullingWatchesTheHierarchysRenderersThroughTheirVisibilityEvents)
{
    const CullingScene scene = NewCullingScene({"Transform", "Animator", "MeshRenderer"});
    GameObject& rootObject = *scene.root;
    GameObject& grandObject = *scene.grand;
    GameObject& outside = *scene.outside;
    Renderer& rootRenderer = RendererOf(rootObject);
    Renderer& grandRenderer = RendererOf(grandObject);
    Animator& animator = NewAnimator(rootObject);

    // Mode 0 watches nothing and is visible.
    animator.RefreshCulling();
    EXPECT_TRUE(animator.GetWatchedRenderers().empty());
    EXPECT_TRUE(animator.IsVisible());
    EXPECT_FALSE(rootRenderer.HasEvent(Animator::RendererVisibilityCallback, &animator));

    animator.SetCullingMode(Animator::kCullUpdateTransforms);
    ASSERT_EQ(std::vector<int32_t>(animator.GetWatchedRenderers().begin(), animator.GetWatchedRenderers().end()),
              (std::vector<int32_t>{rootRenderer.GetInstanceID(), grandRenderer.GetInstanceID()}));
    EXPECT_FALSE(animator.IsVisible());

    grandRenderer.RendererBecameVisible();
    EXPECT_TRUE(animator.IsVisible());
    rootRenderer.RendererBecameVisible();
    rootRenderer.RendererBecameInvisible();
    EXPECT_TRUE(animator.IsVisible());
    RendererOf(outside).RendererBecameVisible();
    grandRenderer.RendererBecameInvisible();
    EXPECT_FALSE(animator.IsVisible());

    // A destroyed renderer leaves the list, and visibility follows the rest.
    rootRenderer.RendererBecameVisible();
    grandRenderer.RendererBecameVisible();
    DestroyObjectHighLevel(&grandRenderer, true);
    EXPECT_EQ(animator.GetWatchedRenderers().size(), 1u);
    EXPECT_TRUE(animator.IsVisible());
    rootRenderer.RendererBecameInvisible();
    EXPECT_FALSE(animator.IsVisible());

    // Back to mode 0: the listeners go and the Animator is visible.
    animator.SetCullingMode(Animator::kCullAlwaysAnimate);
    EXPECT_TRUE(animator.GetWatchedRenderers().empty());
    EXPECT_FALSE(rootRenderer.HasEvent(Animator::RendererVisibilityCallback, &animator));
    EXPECT_TRUE(animator.IsVisible());

    // Loaded with a culling mode, the Animator watches once it wakes.
    animator.SetCullingMode(Animator::kCullAlwaysAnimate);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToMemory(bytes, animator, 0);
    const int32_t culled = Animator::kCullCompletely;
    std::memcpy(bytes.data() + bytes.size() - 12, &culled, 4);
    ReadObjectFromMemory(animator, bytes, 0);
    EXPECT_TRUE(animator.GetWatchedRenderers().empty());
    animator.AwakeAfterLoad(0);
    EXPECT_EQ(animator.GetWatchedRenderers().size(), 1u);
    EXPECT_TRUE(rootRenderer.HasEvent(Animator::RendererVisibilityCallback, &animator));

    // A destroyed Animator leaves no listener behind.
    animator.SetCullingMode(Animator::kCullCompletely);
    EXPECT_TRUE(rootRenderer.HasEvent(Animator::RendererVisibilityCallback, &animator));
    DestroyObjectHighLevel(&animator, true);
    EXPECT_FALSE(rootRenderer.HasEvent(Animator::RendererVisibilityCallback, &animator));
}

TEST(AnimatorClipEvents, TheCrossedEventsFollowTheDirectionLoopsAndPasses)
{
    struct Case
    {
        const char* name;
        std::vector<float> times;
        float previous, current, length;
        bool loops;
        float speed;
        bool lastPass;
        std::vector<uint32_t> fired;
    };
    const Case cases[] = {
        {"the current time fires, the previous does not", {0.2f, 0.5f}, 0.2f, 0.5f, 1.0f, false, 1.0f, false, {1}},
        {"three passes of a loop", {0.5f, 0.95f}, 0.9f, 2.1f, 1.0f, true, 1.0f, false, {1, 0, 1}},
        {"backward: the current time fires, the previous does not",
         {0.2f, 0.5f, 0.8f},
         0.8f,
         0.2f,
         1.0f,
         false,
         -1.0f,
         false,
         {1, 0}},
        {"time 0 on the last pass without the flag", {0.0f}, 0.5f, 2.5f, 1.0f, true, 1.0f, false, {0}},
        {"time 0 on the last pass with the flag", {0.0f}, 0.5f, 2.5f, 1.0f, true, 1.0f, true, {0, 0}},
        {"past the end of a clip that does not loop", {0.8f}, 0.5f, 3.0f, 1.0f, false, 1.0f, false, {0}},
        {"no time passed", {0.5f}, 0.5f, 0.5f, 1.0f, true, 1.0f, false, {}},
        {"no length", {0.0f, 0.5f}, 0.0f, 2.0f, 0.0f, true, 1.0f, false, {}},
        {"a negative speed with rising times fires nothing", {0.5f}, 0.2f, 0.8f, 1.0f, false, -1.0f, false, {}},
    };
    for (const Case& c : cases)
    {
        std::vector<AnimationEvent> events(c.times.size());
        for (size_t i = 0; i < events.size(); ++i)
            events[i].time = c.times[i];
        dynamic_array<uint32_t> fired(kMemTempAlloc);
        CollectCrossedClipEvents(events.data(), uint32_t(events.size()), c.previous, c.current, c.length, c.loops,
                                 c.speed, c.lastPass, fired);
        EXPECT_EQ(std::vector<uint32_t>(fired.begin(), fired.end()), c.fired) << c.name;
    }

    // A jump of a billion loops fires at most the capped number of passes.
    AnimationEvent half;
    half.time = 0.5f;
    dynamic_array<uint32_t> fired(kMemTempAlloc);
    CollectCrossedClipEvents(&half, 1, 0.0f, 1.0e9f, 1.0f, true, 1.0f, false, fired);
    EXPECT_EQ(fired.size(), size_t(kMaxClipEventPasses));
}

namespace
{
struct SentEvent
{
    std::string name;
    uint32_t nested;
};
std::vector<SentEvent> s_Sent;
bool RecordAnimatorEvent(const AnimationEvent& event, Animator& sender, const AnimatorClipEvent&)
{
    // Firing again from inside an event is refused.
    s_Sent.push_back({event.functionName.c_str(), sender.FireClipEvents()});
    return true;
}
} // namespace

TEST_F(AnimatorTest, FiringSendsEachRecordsEventsOnceAndEmptiesTheRecords)
{
    Animator& animator = NewAnimator(NewGameObject("Root", {"Transform", "Animator"}));
    AnimationClip& clip = NewClip("steps", false);
    AddSlide(clip, "", 0.0f, 1.0f);
    AddEvents(clip, {{0.25f, "A"}, {0.5f, "B"}, {0.75f, "C"}});
    const AnimatorEventDelivery previous = SetAnimatorEventDelivery(RecordAnimatorEvent);
    s_Sent.clear();
    AnimatorClipEvent record;
    record.clip = &clip;
    record.previousTime = 0.25f;
    record.time = 0.75f;
    animator.GetClipEvents().push_back(record);
    EXPECT_EQ(animator.FireClipEvents(), 0u);
    ASSERT_EQ(s_Sent.size(), 2u);
    EXPECT_EQ(s_Sent[0].name, "B");
    EXPECT_EQ(s_Sent[1].name, "C");
    EXPECT_EQ(s_Sent[0].nested, Animator::kReenteredFiring);
    EXPECT_TRUE(animator.GetClipEvents().empty());

    // Disabled, or with events off, nothing fires and the records still go.
    for (const bool enabled : {false, true})
    {
        s_Sent.clear();
        animator.SetEnabled(enabled);
        animator.SetFireEvents(enabled ? false : true);
        animator.GetClipEvents().push_back(record);
        EXPECT_EQ(animator.FireClipEvents(), 0u);
        EXPECT_TRUE(s_Sent.empty()) << enabled;
        EXPECT_TRUE(animator.GetClipEvents().empty());
    }
    SetAnimatorEventDelivery(previous);
}
