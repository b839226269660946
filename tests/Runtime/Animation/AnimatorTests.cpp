// The least Animator: its stored form, the output-target side (the
// playables its outputs feed it), the controller change rules, the
// parameter read without a controller playable, the recorder seek and the
// visibility culling over the renderers of its hierarchy.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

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

    // A destroyed Animator leaves no listener behind.
    animator.SetCullingMode(Animator::kCullCompletely);
    EXPECT_TRUE(rootRenderer.HasEvent(Animator::RendererVisibilityCallback, &animator));
    DestroyObjectHighLevel(&animator, true);
    EXPECT_FALSE(rootRenderer.HasEvent(Animator::RendererVisibilityCallback, &animator));
}
