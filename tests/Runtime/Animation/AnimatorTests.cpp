// The Animator without a controller: its stored form (version 3, and the
// version-2 physics flag), its reset, the output-target side (the playables
// its outputs feed it), the controller change rules, the parameter read
// without a controller playable, the recorder seek, the visibility culling
// over the renderers of its hierarchy, the root record and its clearing, the
// target-matching window, the built-in root-motion move and the statistics.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationPlayableTestSupport.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorManager.h"
#include "Runtime/Animation/AnimatorOverrideController.h"
#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Animation/Director/PlayableGraph.h"
#include "Runtime/Animation/Playables/AnimationClipPlayable.h"
#include "Runtime/Animation/Playables/AnimationMixerPlayable.h"
#include "Runtime/Animation/Playables/AnimationPlayableOutput.h"
#include "Runtime/Animation/StateMachineTestSupport.h"
#include "Runtime/ObjectModel/BuiltinMessages.h"
#include "Runtime/ObjectModel/MessageData.h"
#include "Runtime/ObjectModel/MessageHandler.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/Renderers/Renderer.h"
#include "Runtime/Serialization/Store/ObjectMemorySerialization.h"
#include "Support/LogCapture.h"
#include "fuzz/AnimatorStoredForms.h"
#include "fuzz/ObjectFuzzSupport.h"
#include "tests/Runtime/Animation/LegacyAnimationTestSupport.h"

namespace
{
// What the test component did with "OnAnimatorMoveBuiltin": the records it
// heard, and whether it takes the motion.
std::vector<Animator::BuiltinRootMotion> s_BuiltinMoves;
// Shared by the whole program run, like the record list above, so a test that uses the two sets
// both before its first move and does not rely on what an earlier test left.
bool s_TakeBuiltinMove = false;
// The message data carries the address of the sender's record. The copy is pushed before `handled`
// is written, so a stored record shows what was sent, while the answer goes back to the sender
// through the reference.
void HeardBuiltinMove(Object*, int32_t, MessageData& data)
{
    auto& record = *reinterpret_cast<Animator::BuiltinRootMotion*>(data.data);
    s_BuiltinMoves.push_back(record);
    record.handled = s_TakeBuiltinMove;
}

// Adds to the shared animation fixture a component callback for the built-in root-motion message
// and two shortcuts for getting an Animator and for producing loose objects.
class AnimatorTest : public legacytest::LegacyAnimationTest
{
protected:
    void RegisterMessageCallbacks(MessageHandler& handler) override
    {
        // The base registrations are still needed: this override replaces them unless it calls
        // them itself.
        LegacyAnimationTest::RegisterMessageCallbacks(handler);
        // The parameter type is taken from the message identifier, so registration and message
        // cannot disagree about it.
        handler.RegisterMessageCallback(meshtest::MeshUserType(), kOnAnimatorMoveBuiltin, HeardBuiltinMove,
                                        kOnAnimatorMoveBuiltin.GetParameterType());
    }
    // The GameObject must have been created with an "Animator" component; the result of the query
    // is dereferenced without a check.
    Animator& NewAnimator(GameObject& gameObject)
    {
        return *static_cast<Animator*>(gameObject.QueryComponentByType(Animator::GetTypeStatic()));
    }
    // Makes an object that belongs to no GameObject, such as a clip or a controller. The cast
    // relies on Produce returning an object of exactly the type asked for.
    template<class T>
    T* New()
    {
        T* object =
            static_cast<T*>(Object::Produce(&T::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        // The pointer is also kept in the fixture's m_Extra; the tests in this file do not destroy
        // what they get from here.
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
    // The three fields are moved back to other values before the read, so the checks below can
    // only pass if the bytes restore them.
    animator.SetCullingMode(Animator::kCullAlwaysAnimate);
    animator.SetUpdateMode(Animator::kUpdateNormal);
    animator.SetApplyRootMotion(false);
    ReadObjectFromMemory(animator, bytes, 0);
    EXPECT_EQ(animator.GetCullingMode(), Animator::kCullCompletely);
    EXPECT_EQ(animator.GetUpdateMode(), Animator::kUpdateUnscaledTime);
    EXPECT_TRUE(animator.GetApplyRootMotion());

    // The two modes follow the two references; out-of-range values from a
    // file fall back to 0.
    const size_t modes = bytes.size() - 16;
    // The last 16 bytes hold the culling mode, the update mode and two groups of two flags with
    // two padding bytes: 4 + 4 + 4 + 4. The values lie just below the range, just above it and far
    // outside. On the first pass the Animator still holds non-zero modes, so the fallback must
    // write 0 and not merely skip the field.
    for (int32_t stored : {-1, 3, 1000})
    {
        dynamic_array<uint8_t> bad = bytes;
        // Only the two mode fields of a fresh copy are overwritten; the rest of the stored form
        // stays valid, so nothing else can cause the fallback.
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
    // Outputs store an instance ID and turn it into a target through this global resolver. It is
    // set before any output is created and taken away again at the end, since later tests would
    // otherwise inherit it.
    SetAnimationOutputTargetResolver(Animator::ResolveOutputTarget);
    {
        // The inner scope ends the graph's life while the resolver is still installed.
        smtest::ScopedGraph graph;
        AnimationPlayableOutput* output = AnimationPlayableOutput::Create(*graph.Get(), "AnimatorOuput");
        AnimationMixerPlayable* first = aptest::Add<AnimationMixerPlayable>(*graph.Get());
        AnimationMixerPlayable* second = aptest::Add<AnimationMixerPlayable>(*graph.Get());
        output->SetTarget(animator.GetInstanceID());
        EXPECT_EQ(output->GetTarget(), static_cast<AnimationOutputTarget*>(&animator));
        // The mode changes after the output was bound, so the phases must come from the Animator's
        // present mode and not from a copy made in SetTarget. Animating with physics gives two
        // entries, for phases 0 and 1.
        animator.SetUpdateMode(Animator::kUpdateAnimatePhysics);
        dynamic_array<PlayablePhaseCallback> phases(kMemTempAlloc);
        output->GetPhaseCallbacks(phases);
        ASSERT_EQ(phases.size(), 2u);
        EXPECT_EQ(phases[0].phase, 0);
        EXPECT_EQ(phases[1].phase, 1);

        output->SetSourcePlayable(first);
        // An assertion that stops the test, because the next line indexes the list.
        ASSERT_EQ(animator.GetPlayableCount(), 1u);
        EXPECT_EQ(animator.GetPlayable(0), first);
        // A second output of the same Animator adds its own source.
        AnimationPlayableOutput* other = AnimationPlayableOutput::Create(*graph.Get(), "other");
        other->SetTarget(animator.GetInstanceID());
        other->SetSourcePlayable(second);
        EXPECT_EQ(animator.GetPlayableCount(), 2u);
        // Changing the source replaces this output's own entry in place: the list goes from
        // {first, second} to {second, second}. The Animator keeps one entry per output, so the
        // same playable may stand in it twice.
        output->SetSourcePlayable(second);
        ASSERT_EQ(animator.GetPlayableCount(), 2u);
        EXPECT_EQ(animator.GetPlayable(0), second);
        EXPECT_EQ(animator.GetPlayable(1), second);
        // Removes one entry only, although both entries point to the same playable; removing by
        // playable alone and dropping every match would leave 0 here.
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
    // The refusal message quotes the controller's name, so the test needs a known one.
    empty->SetName("Empty");
    {
        LogCapture log;
        animator.SetRuntimeAnimatorController(empty);
        EXPECT_EQ(log.Count("Could not set Runtime Animator Controller. The controller Empty is an "
                            "AnimatorOverrideController with no AnimatorController to override."),
                  1);
    }
    // A refused controller is not stored, not even as a reference that does nothing.
    EXPECT_TRUE(animator.GetControllerReference().IsNull());

    // No controller playable: status 64 and the value untouched.
    float value = 3.0f;
    EXPECT_EQ(animator.GetFloat(42, value), Animator::kNoControllerPlayable);
    EXPECT_EQ(value, 3.0f);

    // The recorder seeks only in playback; an empty recording seeks to 0.
    for (int32_t mode : {Animator::kRecorderNone, Animator::kRecorderRecording, Animator::kRecorderPlayback})
    {
        animator.SetRecorderMode(mode);
        animator.SetPlaybackTime(2.5f);
        EXPECT_EQ(animator.GetPlaybackTime(), 0.0f) << mode;
    }
}

// Root (Animator, renderer) > Child > Grand (renderer), and a renderer
// outside the hierarchy that is never watched.
TEST_F(AnimatorTest, CullingWatchesTheHierarchysRenderersThroughTheirVisibilityEvents)
{
    // The component list is for the root: it gets the Animator under test and a renderer of its
    // own. The other objects come from the fixture.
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
    // A listener is identified by the callback together with its user data, here the Animator's
    // address, so this asks about this Animator alone.
    EXPECT_FALSE(rootRenderer.HasEvent(Animator::RendererVisibilityCallback, &animator));

    animator.SetCullingMode(Animator::kCullUpdateTransforms);
    // The order matters as well as the content: the root's renderer comes first, then the
    // grandchild's. Child has no renderer and adds nothing, and the outside renderer is absent.
    ASSERT_EQ(std::vector<int32_t>(animator.GetWatchedRenderers().begin(), animator.GetWatchedRenderers().end()),
              (std::vector<int32_t>{rootRenderer.GetInstanceID(), grandRenderer.GetInstanceID()}));
    // No watched renderer has reported itself visible yet, so a new watch starts out invisible.
    EXPECT_FALSE(animator.IsVisible());

    grandRenderer.RendererBecameVisible();
    EXPECT_TRUE(animator.IsVisible());
    // The root appears and disappears while the grandchild stays visible. One visible renderer is
    // enough, so the last event must not decide the answer by itself.
    rootRenderer.RendererBecameVisible();
    rootRenderer.RendererBecameInvisible();
    EXPECT_TRUE(animator.IsVisible());
    // This renderer is left visible on purpose: if its event counted, the check after the
    // grandchild disappears would still find the Animator visible.
    RendererOf(outside).RendererBecameVisible();
    grandRenderer.RendererBecameInvisible();
    EXPECT_FALSE(animator.IsVisible());

    // A destroyed renderer leaves the list, and visibility follows the rest.
    rootRenderer.RendererBecameVisible();
    grandRenderer.RendererBecameVisible();
    // Both renderers are visible at this point, so the remaining one must keep the Animator
    // visible. `grandRenderer` refers to a destroyed object from here on and must not be used
    // again.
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
    // The culling mode is the first of the last 16 bytes, so only that field is patched in the
    // stored form.
    std::memcpy(bytes.data() + bytes.size() - 16, &culled, 4);
    ReadObjectFromMemory(animator, bytes, 0);
    // Reading the bytes sets the mode but registers nothing; the renderers are looked up when the
    // Animator wakes, in the call that follows.
    EXPECT_TRUE(animator.GetWatchedRenderers().empty());
    animator.AwakeAfterLoad(0);
    // One, not two, because the grandchild's renderer was destroyed earlier in this test.
    EXPECT_EQ(animator.GetWatchedRenderers().size(), 1u);
    EXPECT_TRUE(rootRenderer.HasEvent(Animator::RendererVisibilityCallback, &animator));

    // A destroyed Animator leaves no listener behind.
    animator.SetCullingMode(Animator::kCullCompletely);
    // Confirms that a listener exists just before the destruction, without which its absence
    // afterwards would prove nothing.
    EXPECT_TRUE(rootRenderer.HasEvent(Animator::RendererVisibilityCallback, &animator));
    DestroyObjectHighLevel(&animator, true);
    // The Animator is gone, and its address serves only as the key to look for; it is not
    // dereferenced. A listener left behind would later be called with that dead address.
    EXPECT_FALSE(rootRenderer.HasEvent(Animator::RendererVisibilityCallback, &animator));
}

// Drives the crossing rule directly, without an Animator or a clip. Going forward, an event fires
// when its time is after the previous time and up to and including the current one, so two
// adjoining steps never fire it twice.
TEST(AnimatorClipEvents, TheCrossedEventsFollowTheDirectionLoopsAndPasses)
{
    // One call to the collector. The times are in the clip's own units and may run past `length`,
    // in which case a looping clip counts further passes.
    struct Case
    {
        const char* name;
        std::vector<float> times;
        float previous, current, length;
        bool loops;
        float speed;
        // Decides whether an event at time 0 fires on the pass the current time lies in; see the
        // two rows that differ only in this value.
        bool lastPass;
        // Indices into `times`, in the order they must fire; an index repeats once for each pass
        // that crosses it.
        std::vector<uint32_t> fired;
    };
    // In the three-pass row, 0.9 to 1 crosses 0.95 (index 1), the whole second pass crosses 0.5
    // and 0.95 (0, then 1), and 2 to 2.1 crosses nothing, which gives {1, 0, 1}. In the rows with
    // an event at 0, going from 0.5 to 2.5 enters new passes at 1 and 2; the second of these
    // counts only with the flag, hence {0} and {0, 0}.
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
        // The collector works from the event times alone here; names and parameters keep their
        // defaults.
        std::vector<AnimationEvent> events(c.times.size());
        for (size_t i = 0; i < events.size(); ++i)
            events[i].time = c.times[i];
        dynamic_array<uint32_t> fired(kMemTempAlloc);
        CollectCrossedClipEvents(events.data(), uint32_t(events.size()), c.previous, c.current, c.length, c.loops,
                                 c.speed, c.lastPass, fired);
        // Compared as a sequence, so a wrong firing order fails as well as a wrong set.
        EXPECT_EQ(std::vector<uint32_t>(fired.begin(), fired.end()), c.fired) << c.name;
    }

    // A jump of a billion loops fires at most the capped number of passes.
    AnimationEvent half;
    // With a single event in the clip, each pass adds exactly one index, so the size of the result
    // equals the number of passes walked. Without the cap this call would append about a billion
    // entries.
    half.time = 0.5f;
    dynamic_array<uint32_t> fired(kMemTempAlloc);
    CollectCrossedClipEvents(&half, 1, 0.0f, 1.0e9f, 1.0f, true, 1.0f, false, fired);
    EXPECT_EQ(fired.size(), size_t(kMaxClipEventPasses));
}

namespace
{
// One delivered event, with the result of trying to fire again while it was being delivered.
struct SentEvent
{
    std::string name;
    // The status FireClipEvents returned to the nested call, which is expected to be
    // kReenteredFiring.
    uint32_t nested;
};
std::vector<SentEvent> s_Sent;
// Stands in for the real delivery. The name is copied into a std::string, so the entry does not
// depend on the event afterwards. The nested call must return at once: if it delivered events, it
// would come back here and recurse.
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
    // The delivery function is global, so the earlier one is kept and put back at the end of the
    // test.
    const AnimatorEventDelivery previous = SetAnimatorEventDelivery(RecordAnimatorEvent);
    s_Sent.clear();
    AnimatorClipEvent record;
    record.clip = &clip;
    // The step from 0.25 to 0.75 starts exactly on A and ends exactly on C. The start is excluded
    // and the end included, so B and C fire and A does not.
    record.previousTime = 0.25f;
    record.time = 0.75f;
    // The record is copied into the list, which lets the loop below push the same one again after
    // firing has emptied the list.
    animator.GetClipEvents().push_back(record);
    // The outer call reports 0 even though the nested calls made during it were refused.
    EXPECT_EQ(animator.FireClipEvents(), 0u);
    ASSERT_EQ(s_Sent.size(), 2u);
    EXPECT_EQ(s_Sent[0].name, "B");
    EXPECT_EQ(s_Sent[1].name, "C");
    EXPECT_EQ(s_Sent[0].nested, Animator::kReenteredFiring);
    // If the records stayed, the next call would send the same events a second time.
    EXPECT_TRUE(animator.GetClipEvents().empty());

    // Disabled, or with events off, nothing fires and the records still go.
    for (const bool enabled : {false, true})
    {
        s_Sent.clear();
        // Each pass turns off just one of the two switches: first the Animator is disabled with
        // events on, then it is enabled with events off. Either alone must be enough to stop the
        // delivery.
        animator.SetEnabled(enabled);
        animator.SetFireEvents(enabled ? false : true);
        animator.GetClipEvents().push_back(record);
        EXPECT_EQ(animator.FireClipEvents(), 0u);
        EXPECT_TRUE(s_Sent.empty()) << enabled;
        // Dropping the records while nothing may fire keeps old events from being sent in a burst
        // once the Animator is enabled again.
        EXPECT_TRUE(animator.GetClipEvents().empty());
    }
    SetAnimatorEventDelivery(previous);
}

TEST_F(AnimatorTest, TheStoredFormAlignsAfterEachPairOfFlagsAndVersionTwoConvertsAnimatePhysics)
{
    Animator& stored = NewAnimator(NewGameObject("Stored", {"Transform", "Animator"}));
    // Three flags end up true and the constant clip sampling flag false, so the stored bytes are
    // not all alike.
    stored.SetApplyRootMotion(true);
    stored.SetLinearVelocityBlending(true);
    stored.SetAllowConstantClipSamplingOptimization(false);
    const std::vector<uint8_t> version3 = fuzzobjects::Write(stored);
    // Two ints, two flags and padding, two flags and padding.
    ASSERT_GE(version3.size(), 16u);
    // Each pair of flags is padded to four bytes. The 0 directly after the second group's 1 is the
    // cleared sampling flag; the other zeros are padding.
    EXPECT_EQ(std::vector<uint8_t>(version3.end() - 8, version3.end()), (std::vector<uint8_t>{1, 1, 0, 0, 1, 0, 0, 0}));

    TypeTree tree(kMemTypeTree);
    ASSERT_TRUE(animatorforms::MakeVersion2Tree(stored, tree));
    // The data is read into a second Animator, so the flags found there come from the bytes and
    // not from the calls made on `stored`.
    Animator& read = NewAnimator(NewGameObject("Read", {"Transform", "Animator"}));
    for (const bool physics : {true, false})
    {
        // Neither pass expects unscaled time, so the conversion must really write the mode:
        // physics on gives the physics update, physics off the normal one.
        read.SetUpdateMode(Animator::kUpdateUnscaledTime);
        read.SetApplyRootMotion(false);
        const std::vector<uint8_t> bytes = animatorforms::Version2Bytes(version3, physics);
        // An empty result means the version-2 form could not be made, and reading it would test
        // nothing.
        ASSERT_FALSE(bytes.empty());
        EXPECT_TRUE(fuzzobjects::ReadMatching(read, tree, bytes, kTransferSkipOwnerReference));
        EXPECT_EQ(read.GetUpdateMode(), physics ? Animator::kUpdateAnimatePhysics : Animator::kUpdateNormal);
        // The other flags are checked too, because a converted field read with the wrong size
        // would shift the bytes that follow it.
        EXPECT_TRUE(read.GetApplyRootMotion());
        EXPECT_TRUE(read.GetLinearVelocityBlending());
        EXPECT_FALSE(read.GetAllowConstantClipSamplingOptimization());
    }
    // Version-2 data without the old field reads as the normal update.
    const uint32_t physicsNode = tree.Root().FindByPath("m_AnimatePhysics").GetNodeIndex();
    // Only the field's name in the tree changes, while its type and bytes stay. The reader matches
    // by name, so it skips the value; the data below is built with physics on, yet the mode must
    // come out as normal.
    tree.SetFieldName(physicsNode, "m_SomethingElse");
    read.SetUpdateMode(Animator::kUpdateUnscaledTime);
    EXPECT_TRUE(fuzzobjects::ReadMatching(read, tree, animatorforms::Version2Bytes(version3, true),
                                          kTransferSkipOwnerReference));
    EXPECT_EQ(read.GetUpdateMode(), Animator::kUpdateNormal);
    // The current form read through its own tree keeps every field.
    TypeTree current(kMemTypeTree);
    GenerateTypeTreeForObject(stored, current, 0);
    // Changed after the tree was generated, which is fine since the tree describes the layout and
    // not the values. `read` holds the normal mode at this point, so unscaled time can only come
    // from the bytes.
    stored.SetUpdateMode(Animator::kUpdateUnscaledTime);
    const std::vector<uint8_t> unscaled = fuzzobjects::Write(stored);
    EXPECT_TRUE(fuzzobjects::ReadMatching(read, current, unscaled, kTransferSkipOwnerReference));
    EXPECT_EQ(read.GetUpdateMode(), Animator::kUpdateUnscaledTime);
}

TEST_F(AnimatorTest, ResetKeepsTheBlendingAndSamplingFlags)
{
    Animator& animator = NewAnimator(NewGameObject("Root", {"Transform", "Animator"}));
    // Every field set here is moved off its default, which makes it visible which ones Reset puts
    // back and which ones it leaves alone.
    animator.SetCullingMode(Animator::kCullCompletely);
    animator.SetUpdateMode(Animator::kUpdateUnscaledTime);
    animator.SetApplyRootMotion(true);
    animator.SetLinearVelocityBlending(true);
    animator.SetAllowConstantClipSamplingOptimization(false);
    animator.Reset();
    EXPECT_EQ(animator.GetCullingMode(), Animator::kCullAlwaysAnimate);
    EXPECT_EQ(animator.GetUpdateMode(), Animator::kUpdateNormal);
    EXPECT_FALSE(animator.GetApplyRootMotion());
    EXPECT_TRUE(animator.GetHasTransformHierarchy());
    // These two settings survive with the values given above: blending stays on and sampling stays
    // off, though the defaults for a new Animator include sampling switched on.
    EXPECT_TRUE(animator.GetLinearVelocityBlending());
    EXPECT_FALSE(animator.GetAllowConstantClipSamplingOptimization());
}

namespace
{
// Reset by the test just before it registers the listener.
int32_t s_ClearedEvents = 0;
// An object's listeners are called for every kind of event, so the callback filters by kind;
// counting all of them would make the numbers below meaningless.
void CountClearedEvent(void*, Object*, int32_t kind)
{
    if (kind == Animator::kObjectEventAnimatorCleared)
        ++s_ClearedEvents;
}
} // namespace

TEST_F(AnimatorTest, TheCullingListRootRecordAndClearingFollowTheirRules)
{
    const CullingScene scene = NewCullingScene({"Transform", "Animator", "MeshRenderer"});
    Renderer& rootRenderer = RendererOf(*scene.root);
    Animator& animator = NewAnimator(*scene.root);

    // The culling list drops a renderer by moving the last into its place.
    for (const char* name : {"Third", "Fourth"})
        GetTransformFromObject(NewGameObject(name, {"Transform", "MeshRenderer"}))
            ->SetParent(GetTransformFromObject(*scene.root), 0);
    // The extra renderers are parented before this line, because changing the mode is what
    // collects the hierarchy's renderers: root, grandchild, Third and Fourth.
    animator.SetCullingMode(Animator::kCullUpdateTransforms);
    ASSERT_EQ(animator.GetWatchedRenderers().size(), 4u);
    // The IDs are kept by position now, since the removal below reorders the list.
    const int32_t grand = animator.GetWatchedRenderers()[1], third = animator.GetWatchedRenderers()[2],
                  fourth = animator.GetWatchedRenderers()[3];
    EXPECT_EQ(grand, RendererOf(*scene.grand).GetInstanceID());
    // An ID that is not in the list must change nothing.
    animator.RemoveCullingRenderer(12345);
    // The root's renderer is at index 0, so {root, grand, third, fourth} becomes {fourth, grand,
    // third}. Code that removes while walking the list by index must look at the same index again.
    animator.RemoveCullingRenderer(rootRenderer.GetInstanceID());
    EXPECT_EQ(std::vector<int32_t>(animator.GetWatchedRenderers().begin(), animator.GetWatchedRenderers().end()),
              (std::vector<int32_t>{fourth, grand, third}));
    // Leaving the culling mode and entering it again collects the list afresh. This brings back
    // the root's renderer, whose visibility events the next checks depend on.
    animator.SetCullingMode(Animator::kCullAlwaysAnimate);
    animator.SetCullingMode(Animator::kCullUpdateTransforms);
    EXPECT_FALSE(animator.IsAnyRendererVisible());
    rootRenderer.RendererBecameVisible();
    EXPECT_TRUE(animator.IsAnyRendererVisible());
    // Culled completely and invisible, the playables stop advancing.
    rootRenderer.RendererBecameInvisible();
    // True means the playables go on advancing. Being invisible is not enough to stop them: in
    // this mode they still run, and only complete culling turns the result to false.
    EXPECT_TRUE(animator.SetPlayablesCullingFlag());
    animator.SetCullingMode(Animator::kCullCompletely);
    EXPECT_FALSE(animator.SetPlayablesCullingFlag());

    // The root record follows the Transform while the data is ready.
    Transform& transform = *GetTransformFromObject(*scene.root);
    // Set before Rebind, so the first check shows that building the data already reads the
    // Transform.
    transform.SetPosition(Vector3f(1.0f, 2.0f, 3.0f));
    transform.SetLocalScale(Vector3f(2.0f, 2.0f, 2.0f));
    animator.Rebind(false);
    ASSERT_TRUE(animator.IsInitialized());
    EXPECT_FALSE(animator.IsHuman());
    // A reference into the Animator's own memory, so the later checks see each update without
    // fetching it again. ClearObject frees that memory, and the reference must not be used after
    // it.
    const math::xform& root = animator.GetAvatarMemory()->m_AvatarX;
    EXPECT_EQ(root.t, math::float3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(root.s, math::float3(2.0f, 2.0f, 2.0f));
    // The Transform's change message reaches the Animator.
    transform.SetPosition(Vector3f(4.0f, 5.0f, 6.0f));
    EXPECT_EQ(root.t, math::float3(4.0f, 5.0f, 6.0f));
    // With the message held back, the flags choose what a call reads.
    MessageHandler& handler = GetMessageHandler();
    const uint32_t animatorType = Animator::GetTypeStatic().runtimeTypeIndex;
    // Delivery is switched off for the Animator type as a whole, not for this object, so it has to
    // be switched on again below.
    handler.SetDeliveryEnabled(animatorType, kOnTransformChanged, false);
    transform.SetPosition(Vector3f(7.0f, 8.0f, 9.0f));
    transform.SetLocalScale(Vector3f(3.0f, 3.0f, 3.0f));
    EXPECT_EQ(root.t, math::float3(4.0f, 5.0f, 6.0f));
    // Position and scale have both changed by now, but only the scale is flagged. The record takes
    // the new scale and keeps the old position until the position is flagged as well.
    animator.OnTransformChanged(Animator::kTransformScaleChanged);
    EXPECT_EQ(root.t, math::float3(4.0f, 5.0f, 6.0f));
    EXPECT_EQ(root.s, math::float3(3.0f, 3.0f, 3.0f));
    animator.OnTransformChanged(Animator::kTransformPositionChanged);
    EXPECT_EQ(root.t, math::float3(7.0f, 8.0f, 9.0f));
    handler.SetDeliveryEnabled(animatorType, kOnTransformChanged, true);

    // Clearing tells the listeners with event 3 and frees the data, except
    // inside the post-write step.
    s_ClearedEvents = 0;
    animator.AddEvent(CountClearedEvent, nullptr);
    // While this bit is set, clearing must neither send the event nor free the data, as the two
    // checks after the call show.
    animator.SetStatusBit(Animator::kInPostWrite, true);
    animator.ClearObject();
    EXPECT_EQ(s_ClearedEvents, 0);
    EXPECT_TRUE(animator.IsInitialized());
    animator.SetStatusBit(Animator::kInPostWrite, false);
    animator.ClearObject();
    EXPECT_EQ(s_ClearedEvents, 1);
    EXPECT_FALSE(animator.IsInitialized());
    // There is no root record to write to any more; the call passes by simply returning.
    animator.OnTransformChanged(Animator::kTransformPositionChanged);
    // A listener is removed with the same callback and user data it was added with.
    animator.RemoveEvent(CountClearedEvent, nullptr);
}

// Both helpers are static and work on numbers alone, so no Animator is needed.
TEST(AnimatorTargetMatching, TheWindowMovesToTheNextLoopAndTheStepWeightCoversItsShare)
{
    // `time` counts whole loops before the decimal point, while `start` and `target` are positions
    // within one loop. The expected values are on the same running scale as `time`.
    struct WindowCase
    {
        float time;
        bool loops;
        float start, target;
        bool starts;
        float expectedStart, expectedEnd;
    };
    // At 2.9 the window of the current loop, 2.5 to 2.8, has passed, so it moves on by one to 3.5
    // to 3.8. Inside the window, at 2.6, only the start moves up to the present time.
    const WindowCase windows[] = {
        {2.3f, true, 0.5f, 0.8f, true, 2.5f, 2.8f},   // ahead: as given
        {2.6f, true, 0.5f, 0.8f, true, 2.6f, 2.8f},   // inside: from now
        {2.9f, true, 0.5f, 0.8f, true, 3.5f, 3.8f},   // passed: the next loop
        {2.9f, false, 0.5f, 0.8f, false, 3.5f, 3.8f}, // passed, no loop: refused
        {0.3f, false, 0.5f, 0.8f, true, 0.5f, 0.8f},
    };
    for (const WindowCase& c : windows)
    {
        float start = 0.0f, end = 0.0f;
        // The start and end are written even when the answer is false, and the refused row checks
        // them too.
        EXPECT_EQ(Animator::MatchTargetWindow(c.time, c.loops, c.start, c.target, start, end), c.starts) << c.time;
        EXPECT_NEAR(start, c.expectedStart, 1e-5f) << c.time;
        EXPECT_NEAR(end, c.expectedEnd, 1e-5f) << c.time;
    }
    struct WeightCase
    {
        float time, length, delta, target, weight;
    };
    // In the first row a step of 0.2 in a length of 2 is 0.1 of the clip. From 0.5 to the target 1
    // there is 0.5 left after the step, so 0.6 was left before it, and the weight is 0.1 / 0.6.
    // The row with the negative step would give -0.1 / 0.4 and is held at 0.
    const WeightCase weights[] = {
        {0.5f, 2.0f, 0.2f, 1.0f, 0.1f / 0.6f},                                 // a tenth of the 0.6 left
        {0.5f, 0.0f, 0.2f, 1.0f, 1.0f},                                        // no length: at once
        {0.5f, -1.0f, 0.2f, 1.0f, 1.0f},       {1.2f, 2.0f, 0.2f, 1.0f, 1.0f}, // nothing left
        {0.5f, 2.0f, -0.2f, 1.0f, 0.0f},                                       // backwards: never below 0
    };
    for (const WeightCase& c : weights)
        EXPECT_NEAR(Animator::MatchTargetStepWeight(c.time, c.length, c.delta, c.target), c.weight, 1e-6f)
            << c.time << " " << c.length;
}

TEST_F(AnimatorTest, BuiltinRootMotionMovesOnlyInsideTheStepWithVelocity)
{
    s_BuiltinMoves.clear();
    s_TakeBuiltinMove = false;
    // The probe component is what hears the built-in move message; without it nothing would fill
    // the record list.
    GameObject& gameObject = NewGameObject("Mover", {"Transform", "Animator", "MeshUserProbe"});
    Animator& animator = NewAnimator(gameObject);
    Transform& transform = *GetTransformFromObject(gameObject);
    animator.Rebind(false);
    ASSERT_TRUE(animator.IsInitialized());
    // This changes the Animator's root record and not the Transform, so the two differ. That
    // difference is what the last call in this test writes to the Transform.
    animator.SetRootPosition(Vector3f(1.0f, 0.0f, 0.0f));
    const Vector3f start = transform.GetPosition();

    // Outside the root-motion step nothing happens, even with velocity.
    animator.SetRootMotionResults(Vector3f(1.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
    // The status bit for the step is not set yet, so the linear velocity alone must not cause a
    // move.
    animator.ApplyBuiltinRootMotion();
    EXPECT_EQ(transform.GetPosition(), start);

    // Set by hand in place of the real root-motion step, and cleared again at the end of the test.
    animator.SetStatusBit(Animator::kApplyingRootMotion, true);
    // Inside it, zero velocities leave the Transform alone.
    animator.SetRootMotionResults(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
    animator.ApplyBuiltinRootMotion();
    EXPECT_EQ(transform.GetPosition(), start);
    // Playing back moves nothing either.
    animator.SetRootMotionResults(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.5f, 0.0f));
    animator.SetRecorderMode(Animator::kRecorderPlayback);
    animator.ApplyBuiltinRootMotion();
    EXPECT_EQ(transform.GetPosition(), start);
    animator.SetRecorderMode(Animator::kRecorderNone);
    // A component that takes the motion keeps the Transform where it is.
    s_TakeBuiltinMove = true;
    // A rotation that is not of unit length: the component must receive it normalised, so a w of 2
    // arrives as 1.
    animator.SetRootRotation(Quaternionf(0.0f, 0.0f, 0.0f, 2.0f));
    animator.ApplyBuiltinRootMotion();
    EXPECT_EQ(transform.GetPosition(), start);
    ASSERT_FALSE(s_BuiltinMoves.empty());
    // A reference into the vector. The next call that sends a move appends to the vector and may
    // reallocate it, so `heard` must not be read after that.
    const Animator::BuiltinRootMotion& heard = s_BuiltinMoves.back();
    EXPECT_EQ(heard.rotation, Quaternionf(0.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_EQ(heard.deltaPosition, animator.GetDeltaPosition());
    EXPECT_EQ(heard.gravityWeight, 0.0f);
    // The message went out once per call inside the step, never outside.
    EXPECT_EQ(s_BuiltinMoves.size(), 2u);
    // With an angular velocity alone and nobody taking it, the Transform
    // takes the root record.
    s_TakeBuiltinMove = false;
    // Nobody takes the move now, so the Transform jumps to the position set with SetRootPosition
    // above.
    animator.ApplyBuiltinRootMotion();
    EXPECT_EQ(transform.GetPosition(), Vector3f(1.0f, 0.0f, 0.0f));
    animator.SetStatusBit(Animator::kApplyingRootMotion, false);
}

// The batch's root-motion step offers the built-in move to the components:
// one that takes it keeps the Transform where it was; otherwise the
// Transform takes the root record moved by the step.
TEST_F(AnimatorTest, TheRootMotionStepOffersTheBuiltinMoveBeforeWritingTheTransform)
{
    SetAnimationOutputTargetResolver(Animator::ResolveOutputTarget);
    // The graphs must outlive the loop body, because the Animators created in it do. A deque keeps
    // its elements in place when it grows, so references into earlier graphs stay valid.
    std::deque<smtest::ScopedGraph> graphs;
    for (bool taken : {false, true})
    {
        s_BuiltinMoves.clear();
        s_TakeBuiltinMove = taken;
        GameObject& gameObject = NewGameObject("Mover", {"Transform", "Animator", "MeshUserProbe"});
        Animator& animator = NewAnimator(gameObject);
        animator.SetApplyRootMotion(true);
        Transform& transform = *GetTransformFromObject(gameObject);
        // A start away from 0 lets the result tell apart staying (1), moving by the step (1.5) and
        // being overwritten with the step alone (0.5).
        transform.SetPosition(Vector3f(1.0f, 0.0f, 0.0f));
        PlayableGraph& graph = *graphs.emplace_back().Get();
        AnimationPlayableOutput* output =
            aptest::MovingPoseOutput(graph, animator.GetInstanceID(), math::float4(0.5f, 0.0f, 0.0f, 0.0f));
        // The frame has to be prepared before the batch below evaluates the output.
        graph.PrepareFrame(kEvaluateManual, 0.1);
        dynamic_array<PlayableOutput*> outputs(kMemTempAlloc);
        outputs.push_back(output);
        AnimatorManager::UpdateBatch(outputs, true, true, false);
        // One message per Animator and step; more would let a component apply the same motion
        // twice.
        ASSERT_EQ(s_BuiltinMoves.size(), 1u) << taken;
        EXPECT_NEAR(s_BuiltinMoves[0].deltaPosition.x, 0.5f, 1e-5f) << taken;
        // 1 + 0.5 = 1.5 when nobody takes the move. When the component takes it, the Transform
        // stays at 1, even though the message reported the same step of 0.5.
        EXPECT_NEAR(transform.GetPosition().x, taken ? 1.0f : 1.5f, 1e-5f) << taken;
        // The root record follows the Transform either way.
        EXPECT_NEAR(animator.GetRootPosition().x, transform.GetPosition().x, 1e-5f) << taken;
    }
    s_TakeBuiltinMove = false;
    // The Animators go before the graphs their outputs live in.
    for (GameObject* gameObject : m_GameObjects)
        DestroyObjectHighLevel(gameObject, true);
    // The fixture's list still holds the destroyed objects, so it is emptied before anything else
    // can walk it.
    m_GameObjects.clear();
    graphs.clear();
    GetDirectorManager().BeginPhase();
    SetAnimationOutputTargetResolver(nullptr);
}

// An output's target follows its id, the resolver and the target's
// destruction, however often it was asked for before.
TEST_F(AnimatorTest, AnOutputsTargetFollowsItsIdAndTheTargetsDestruction)
{
    SetAnimationOutputTargetResolver(Animator::ResolveOutputTarget, true);
    {
        GameObject& first = NewGameObject("First", {"Transform", "Animator"});
        GameObject& second = NewGameObject("Second", {"Transform", "Animator"});
        Animator& a = NewAnimator(first);
        Animator& b = NewAnimator(second);
        smtest::ScopedGraph graph;
        AnimationPlayableOutput* output = AnimationPlayableOutput::Create(*graph.Get(), "Target");
        EXPECT_EQ(output->GetTarget(), nullptr);
        output->SetTarget(a.GetInstanceID());
        EXPECT_EQ(output->GetTarget(), &a);
        // Asked a second time on purpose: the repeated answer must be the same, and it must not
        // stick when the ID changes on the next line.
        EXPECT_EQ(output->GetTarget(), &a);
        output->SetTarget(b.GetInstanceID());
        EXPECT_EQ(output->GetTarget(), &b);
        // Taking the resolver away makes the target null at once but leaves the stored ID alone.
        // That is why putting the resolver back finds the same Animator without another SetTarget.
        SetAnimationOutputTargetResolver(nullptr);
        EXPECT_EQ(output->GetTarget(), nullptr);
        SetAnimationOutputTargetResolver(Animator::ResolveOutputTarget, true);
        EXPECT_EQ(output->GetTarget(), &b);
        // Read now, because `b` is destroyed together with its GameObject on the next line.
        const int32_t id = b.GetInstanceID();
        DestroyObjectHighLevel(&second, true);
        // The GameObject is gone, so it must leave the fixture's list too. The search compares
        // addresses only and does not touch the object.
        m_GameObjects.erase(std::find(m_GameObjects.begin(), m_GameObjects.end(), &second));
        EXPECT_EQ(output->GetTarget(), nullptr);
        // The output keeps the ID of a destroyed target; only turning it into an object fails.
        EXPECT_EQ(output->GetTargetInstanceID(), id);
        graph.Get()->DestroyOutput(output);
    }
    SetAnimationOutputTargetResolver(nullptr);
}

// The statistics count a clip's bindings by kind (position, rotation, Euler
// and scale as 3, 4, 3 and 3 curves) and its constant, dense and streamed
// curves, each as a share of the total.
TEST_F(AnimatorTest, TheStatisticsCountTheClipsBindingsAndCurveKinds)
{
    GameObject& gameObject = NewGameObject("Counted", {"Transform", "Animator"});
    Animator& animator = NewAnimator(gameObject);
    animator.Rebind(false);
    ASSERT_TRUE(animator.IsInitialized());
    AnimationClip* clip = New<AnimationClip>();
    // The records are constructed in the clip's own allocator, beside the data they describe.
    ClipMuscleConstant* muscle = clip->GetBlobAllocator().Construct<ClipMuscleConstant>();
    Clip* records = clip->GetBlobAllocator().Construct<Clip>();
    // Only the curve counts are filled in, since the statistics print counts and need no curve
    // data. Three different numbers make a mix-up between the kinds visible.
    records->m_ConstantClip.m_DataCount = 2;
    records->m_DenseClip.m_CurveCount = 3;
    records->m_StreamedClip.curveCount = 5;
    muscle->m_Clip.Set(records);
    clip->SetMuscleClip(muscle, 1024);
    // Bindings name their target by the persistent type ID, not by the runtime type index used for
    // the message handler.
    const int32_t transformID = Transform::GetTypeStatic().persistentTypeID;
    const int32_t animatorID = Animator::GetTypeStatic().persistentTypeID;
    auto bind = [&](int32_t type, uint32_t attribute, uint8_t custom, uint8_t pptr)
    {
        GenericBinding binding;
        binding.typeID = type;
        binding.attribute = attribute;
        binding.customType = custom;
        binding.isPPtrCurve = pptr;
        clip->GetBindingConstant().genericBindings.push_back(binding);
    };
    bind(transformID, 1, 0, 0); // position
    bind(transformID, 2, 0, 0); // rotation
    bind(transformID, 4, 0, 0); // Euler
    bind(transformID, 3, 0, 0); // scale
    // This and the next binding differ only in the custom type: the same type and attribute count
    // as a muscle with it and as generic without it.
    bind(animatorID, 7, 8, 0);  // muscle
    bind(animatorID, 7, 0, 0);  // generic
    // The object-reference flag puts this one under PPtr and not under Generic. Generic is
    // therefore 2: the binding before this one and the one after it.
    bind(23, 9, 0, 1);          // object reference
    bind(transformID, 9, 0, 0); // another Transform attribute: generic

    SetAnimationOutputTargetResolver(Animator::ResolveOutputTarget);
    {
        smtest::ScopedGraph graph;
        AnimationPlayableOutput* output = AnimationPlayableOutput::Create(*graph.Get(), "Stats");
        AnimationClipPlayable* playable = aptest::Add<AnimationClipPlayable>(*graph.Get());
        playable->SetClip(clip);
        output->SetTarget(animator.GetInstanceID());
        output->SetSourcePlayable(playable);
        // 3 + 4 + 3 + 3 + 4 = 17 curves: 2, 3 and 5 of them are 11.8, 17.6
        // and 29.4 percent.
        EXPECT_EQ(std::string(animator.GetStats().c_str()),
                  "Clip Count: 1\nCurves Pos: 1 Quat: 1 Euler: 1 Scale: 1 Muscles: 1 Generic: 2 PPtr: 1\n"
                  "Curves Count: 17 Constant: 2 (11.8%) Dense: 3 (17.6%) Stream: 5 (29.4%)\n");
        // Not initialised, the clip still counts but its curves do not.
        animator.ClearObject();
        EXPECT_EQ(std::string(animator.GetStats().c_str()),
                  "Clip Count: 1\nCurves Pos: 0 Quat: 0 Euler: 0 Scale: 0 Muscles: 0 Generic: 0 PPtr: 0\n"
                  "Curves Count: 0 Constant: 0 (0.0%) Dense: 0 (0.0%) Stream: 0 (0.0%)\n");
        graph.Get()->DestroyOutput(output);
    }
    SetAnimationOutputTargetResolver(nullptr);
}
