// The Animator's own graph and its batch update: initialisation from a
// controller (the graph, the controller playable, the shared or own clip
// set), the controller change rules that keep or rebuild the graph, the job
// list of a phase (one job per Animator, its controller playable first,
// disabled and culled Animators), the evaluation written to the bound
// Transforms through the job system, root motion with and without a
// handler of "OnAnimatorMove", and the IK passes' messages.
//
// The expected poses come from the clip's own keys (a straight line of
// samples), not from the engine's evaluation.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationPlayableTestSupport.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/AnimatorManager.h"
#include "Runtime/Animation/AnimatorOverrideController.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/ClipSampling.h"
#include "Runtime/Animation/Core/AvatarBuilder.h"
#include "Runtime/Animation/Core/AvatarMemory.h"
#include "Runtime/Animation/Core/BlobArray.h"
#include "Runtime/Animation/Core/ClipBuilding.h"
#include "Runtime/Animation/Director/PlayableGraph.h"
#include "Runtime/Animation/Playables/AnimationClipPlayable.h"
#include "Runtime/Animation/Playables/AnimationMixerPlayable.h"
#include "Runtime/Animation/StateMachineTestSupport.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Core/Utilities/Crc32.h"
#include "Runtime/ObjectModel/BuiltinMessages.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/PlayerLoopFlags.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/Renderers/Renderer.h"
#include "Runtime/Serialization/Store/ObjectMemorySerialization.h"
#include "Support/LogCapture.h"
#include "tests/Runtime/Animation/AnimatorSceneSupport.h"
#include "tests/Runtime/Animation/LegacyAnimationTestSupport.h"
#include "tests/Runtime/Animation/SkeletonTestSupport.h"

namespace
{
uint32_t Hash(const char* name)
{
    return ComputeCRC32(name, std::strlen(name));
}

// What the test component heard: "OnAnimatorMove" calls and the layers of
// "OnAnimatorIK".
int s_MoveCalls = 0;
std::vector<intptr_t> s_IKLayers;
std::vector<std::string> s_Events;
bool RecordAnimatorEvent(const AnimationEvent& event, Animator&, const AnimatorClipEvent&)
{
    s_Events.push_back(event.functionName.c_str());
    return true;
}
// Clip events go to s_Events (emptied) while one lives.
struct RecordedEvents
{
    RecordedEvents() : previous(SetAnimatorEventDelivery(RecordAnimatorEvent)) { s_Events.clear(); }
    ~RecordedEvents() { SetAnimatorEventDelivery(previous); }
    RecordedEvents(const RecordedEvents&) = delete;
    RecordedEvents& operator=(const RecordedEvents&) = delete;
    AnimatorEventDelivery previous;
};
void HeardMove(Object*, int32_t, MessageData&)
{
    ++s_MoveCalls;
}
void HeardIK(Object*, int32_t, MessageData& data)
{
    s_IKLayers.push_back(data.data);
}

double s_ClockNow = 0.0;
double ReadFakeClock()
{
    return s_ClockNow;
}

// The clip's key: the child's local x runs from 0 to kSlide over one second
// (two samples, linear between them).
constexpr float kSlide = 2.0f;
constexpr float kSpeedRamp = 4.0f;

class AnimatorJobBatch : public legacytest::LegacyAnimationTest
{
protected:
    void SetUp() override
    {
        LegacyAnimationTest::SetUp();
        SetAnimationOutputTargetResolver(Animator::ResolveOutputTarget);
        s_MoveCalls = 0;
        s_IKLayers.clear();
    }
    void TearDown() override
    {
        for (GameObject* gameObject : m_GameObjects)
            DestroyObjectHighLevel(gameObject, true);
        m_GameObjects.clear();
        m_Graphs.clear();
        GetDirectorManager().BeginPhase();
        SetAnimationOutputTargetResolver(nullptr);
        LegacyAnimationTest::TearDown();
    }
    void RegisterMessageCallbacks(MessageHandler& handler) override
    {
        LegacyAnimationTest::RegisterMessageCallbacks(handler);
        handler.RegisterMessageCallback(meshtest::MeshUserType(), kOnAnimatorMove, HeardMove,
                                        kOnAnimatorMove.GetParameterType());
        handler.RegisterMessageCallback(meshtest::MeshUserType(), kOnAnimatorIK, HeardIK,
                                        kOnAnimatorIK.GetParameterType());
    }
    template<class T>
    T* New()
    {
        T* object =
            static_cast<T*>(Object::Produce(&T::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        m_Extra.push_back(object);
        return object;
    }

    // "Root" with an Animator (and `extra` classes) over "Child".
    Animator& NewAnimator(std::initializer_list<const char*> classes = {"Transform", "Animator"})
    {
        GameObject& root = NewGameObject("Root", classes);
        NewBone("Child", GetTransformFromObject(root), Vector3f(0.0f, 0.0f, 0.0f), 0.0f);
        return *static_cast<Animator*>(root.QueryComponentByType(Animator::GetTypeStatic()));
    }
    static Transform& RootOf(Animator& animator) { return *GetTransformFromObject(*animator.GetGameObjectPtr()); }
    static Transform& ChildOf(Animator& animator) { return *RootOf(animator).GetChild(0); }

    // A one-second clip whose position curve on "Child" slides x from 0 to
    // kSlide.
    // With `speed`, a float curve of the Animator's "Speed" follows, from 0
    // to kSpeedRamp.
    AnimationClip* SlideClip(bool speed = false)
    {
        AnimationClip* clip = New<AnimationClip>();
        const float slide[] = {0.0f, 0.0f, 0.0f, kSlide, 0.0f, 0.0f};
        const float ramp[] = {0.0f, 0.0f, 0.0f, 0.0f, kSlide, 0.0f, 0.0f, kSpeedRamp};
        animatortest::SetTwoKeyClip(*clip, speed ? ramp : slide, speed ? 4 : 3);
        GenericBinding binding;
        binding.path = Hash("Child");
        binding.attribute = 1;
        binding.typeID = 4;
        clip->GetBindingConstant().genericBindings.push_back(binding);
        if (speed)
        {
            GenericBinding parameter;
            parameter.attribute = Hash("Speed");
            parameter.typeID = 95;
            clip->GetBindingConstant().genericBindings.push_back(parameter);
        }
        return clip;
    }

    // SlideClip with the event "Step" at 0.5 s.
    AnimationClip* SteppedSlideClip()
    {
        AnimationClip* clip = SlideClip();
        AnimationEvent step;
        step.time = 0.5f;
        step.functionName = "Step";
        clip->m_Events.push_back(step);
        return clip;
    }

    // One state playing `clip` on each of `layers` layers; the layers whose
    // index `ikLayers` lists ask for an IK pass. With `next`, a second state
    // plays it, entered from the first at the end of its clip.
    AnimatorController* Controller(AnimationClip* clip, uint32_t layers = 1, std::vector<uint32_t> ikLayers = {},
                                   AnimationClip* next = nullptr)
    {
        smtest::MachineBuilder& machine = m_Machines.emplace_back(1);
        smtest::StateDesc& first = machine.State(Hash("Slide"), {0});
        if (next != nullptr)
        {
            first.transitions.push_back(machine.ExitTimeTransition(1, 1.0f, 0.0f));
            machine.State(Hash("Next"), {1});
        }
        machine.Finish(nullptr);
        ArenaRecordAllocator records(m_Arena);
        std::vector<const LayerConstant*> layerRecords;
        for (uint32_t i = 0; i < layers; ++i)
        {
            LayerConstant* layer = CreateLayerConstant(0, 0, records);
            layer->m_IKPass = std::find(ikLayers.begin(), ikLayers.end(), i) != ikLayers.end();
            layer->m_Binding = Hash("Base") + i;
            layerRecords.push_back(layer);
        }
        const StateMachineConstant* machines[] = {machine.constant};
        const ControllerConstant* constant = CreateControllerConstant(layerRecords.data(), layers, machines, 1,
                                                                      machine.valuesConstant, machine.values, records);
        AnimatorController* controller = New<AnimatorController>();
        dynamic_array<PPtr<AnimationClip>> clips(kMemTempAlloc);
        clips.push_back(PPtr<AnimationClip>(clip));
        if (next != nullptr)
            clips.push_back(PPtr<AnimationClip>(next));
        controller->SetControllerConstant(constant, NameHashTable(), clips);
        controller->AwakeAfterLoad(0);
        controller->SetName("Slide");
        return controller;
    }

    AnimatorOverrideController* Override(RuntimeAnimatorController* base)
    {
        AnimatorOverrideController* override = New<AnimatorOverrideController>();
        override->SetController(PPtr<RuntimeAnimatorController>(base));
        return override;
    }

    // "Model" (an Animator and the test component) over the 25 body bones
    // in T-pose, each named after its bone, with the human avatar built
    // from them.
    Animator& NewHumanoid()
    {
        GameObject& model = NewGameObject("Model", {"Transform", "Animator", "MeshUserProbe"});
        std::vector<Transform*> bones;
        Avatar* avatar = New<Avatar>();
        EXPECT_EQ(animatortest::BuildTPoseHumanoid(
                      model, *avatar, bones,
                      [this](const char* name, Transform* parent, const Vector3f& local) -> Transform&
                      { return NewBone(name, parent, local, 0.0f); }),
                  "");
        Animator& animator = *static_cast<Animator*>(model.QueryComponentByType(Animator::GetTypeStatic()));
        animator.SetAvatar(avatar);
        return animator;
    }

    PlayableGraph& NewGraph()
    {
        m_Graphs.emplace_back();
        return *m_Graphs.back().Get();
    }

    // One 0.1 s step of a new graph whose pose moves 0.5 along local x,
    // through stage 1 (and stage 2) of the batch.
    AnimationPlayableOutput* StepMovingPose(Animator& animator, bool stage2)
    {
        PlayableGraph& graph = NewGraph();
        AnimationPlayableOutput* output =
            aptest::MovingPoseOutput(graph, animator.GetInstanceID(), math::float4(0.5f, 0.0f, 0.0f, 0.0f));
        graph.PrepareFrame(kEvaluateManual, 0.1);
        dynamic_array<PlayableOutput*> outputs(kMemTempAlloc);
        outputs.push_back(output);
        AnimatorManager::UpdateBatch(outputs, true, stage2, false);
        return output;
    }

    // `clip` played straight through an output of a new graph onto
    // `animator`: its time is the graph's, looping over the clip's second.
    AnimationPlayableOutput* ClipOutput(Animator& animator, AnimationClip* clip)
    {
        PlayableGraph& graph = NewGraph();
        AnimationClipPlayable* playable = aptest::Add<AnimationClipPlayable>(graph);
        playable->SetClip(clip);
        playable->SetDuration(1.0);
        AnimationPlayableOutput* output = AnimationPlayableOutput::Create(graph, "clip");
        output->SetTarget(animator.GetInstanceID());
        output->SetSourcePlayable(playable);
        return output;
    }

    // One step of the output's graph, then both stages of the batch.
    static void StepOutput(AnimationPlayableOutput& output, double step)
    {
        PlayableGraph& graph = *output.GetGraph();
        ++graph.m_FrameID;
        graph.PrepareFrame(kEvaluateManual, step);
        dynamic_array<PlayableOutput*> outputs(kMemTempAlloc);
        outputs.push_back(&output);
        AnimatorManager::UpdateBatch(outputs, true, true, false);
    }

    static void Batch(Animator& animator, bool stage1, bool stage2, bool includeDisabled = false)
    {
        dynamic_array<PlayableOutput*> outputs(kMemTempAlloc);
        outputs.push_back(animator.GetAnimatorOutput());
        AnimatorManager::UpdateBatch(outputs, stage1, stage2, includeDisabled);
    }

    std::deque<smtest::MachineBuilder> m_Machines;
    std::deque<smtest::ScopedGraph> m_Graphs;
    ChainedBlobAllocator m_Arena;
};
} // namespace

TEST_F(AnimatorJobBatch, AControllerBuildsTheGraphAndTheManualUpdateWritesTheClip)
{
    Animator& animator = NewAnimator();
    AnimatorController* controller = Controller(SlideClip());
    animator.SetRuntimeAnimatorController(controller);
    ASSERT_TRUE(animator.IsInitialized());
    ASSERT_TRUE(animator.HasBindings());
    PlayableGraph* graph = animator.GetPlayableGraph();
    ASSERT_NE(graph, nullptr);
    AnimationPlayableOutput* output = animator.GetAnimatorOutput();
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(output->GetNameHash(), Hash("AnimatorOuput"));
    EXPECT_EQ(output->GetSourcePlayable(), animator.GetControllerPlayable());
    EXPECT_EQ(graph->GetTimeUpdateMode(), kDirectorUpdateGameTime);
    // One playable: the controller's shared clip set.
    EXPECT_FALSE(animator.OwnsAnimationSetBindings());
    EXPECT_EQ(animator.GetAnimationSetBindings(), controller->GetAnimationSetBindings());

    // Each manual step moves the child along the clip's line.
    float time = 0.0f;
    for (float step : {0.25f, 0.25f, 0.125f})
    {
        animator.Update(step);
        time += step;
        EXPECT_NEAR(ChildOf(animator).GetLocalPosition().x, kSlide * time, 1e-5f) << time;
    }
    // A disabled Animator is left out of the phases but a manual update
    // still evaluates it.
    animator.SetEnabled(false);
    ++graph->m_FrameID;
    graph->PrepareFrame(kEvaluateManual, 0.125);
    Batch(animator, true, true);
    EXPECT_NEAR(ChildOf(animator).GetLocalPosition().x, kSlide * time, 1e-5f);
    animator.Update(0.125f);
    EXPECT_NEAR(ChildOf(animator).GetLocalPosition().x, kSlide * (time + 0.25f), 1e-5f);
}

// An avatar whose stored constant is refused on load (a node's parent after
// it) leaves the Animator playing its clip without a human pose; it says so
// once, naming the avatar, however often it binds again.
TEST_F(AnimatorJobBatch, ADamagedAvatarIsReportedOnceAndTheClipStillPlays)
{
    Avatar* source = New<Avatar>();
    source->SetName("Broken");
    ChainedBlobAllocator arena;
    AvatarConstant* constant = AllocateAvatarConstant(arena);
    constant->m_AvatarSkeleton.Set(skeletontest::MakeSkeleton(arena, {-1, 0, 5}));
    Human* human = BlobArray::AllocateRecord(&arena, constant->m_Human);
    human->m_Skeleton.Set(skeletontest::MakeSkeleton(arena, {-1, 0}));
    source->SetAsset(constant, AvatarNameTable(kMemTempAlloc));
    EXPECT_FALSE(source->IsDamaged());
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToMemory(bytes, *source, kNoTransferFlags);

    LogCapture log;
    Avatar* damaged = New<Avatar>();
    ReadObjectFromMemory(*damaged, bytes, kNoTransferFlags);
    ASSERT_FALSE(damaged->IsValid());
    ASSERT_TRUE(damaged->IsDamaged());

    Animator& animator = NewAnimator();
    animator.SetAvatar(damaged);
    animator.SetRuntimeAnimatorController(Controller(SlideClip()));
    ASSERT_TRUE(animator.IsInitialized());
    EXPECT_FALSE(animator.IsHuman());
    animator.Update(0.25f);
    EXPECT_NEAR(ChildOf(animator).GetLocalPosition().x, kSlide * 0.25f, 1e-5f);
    animator.Rebind(false);
    animator.Update(0.25f);
    EXPECT_NEAR(ChildOf(animator).GetLocalPosition().x, kSlide * 0.5f, 1e-5f);
    EXPECT_EQ(log.Count("plays without a human pose: its avatar 'Broken' is damaged"), 1);

    // A good constant set on it clears the mark.
    damaged->SetAsset(constant, AvatarNameTable(kMemTempAlloc));
    EXPECT_FALSE(damaged->IsDamaged());
}

TEST_F(AnimatorJobBatch, ControllerChangesKeepTheGraphOnlyBetweenOverridesOfOneController)
{
    Animator& animator = NewAnimator();
    AnimationClip* clip = SlideClip();
    AnimatorController* base = Controller(clip);
    AnimatorOverrideController* first = Override(base);
    AnimatorOverrideController* second = Override(base);
    animator.SetRuntimeAnimatorController(first);
    ASSERT_TRUE(animator.IsInitialized());
    const PlayableGraph* graph = animator.GetPlayableGraph();
    AnimatorControllerPlayable* playable = animator.GetControllerPlayable();
    ASSERT_NE(playable, nullptr);
    const PlayableHandle handle = playable->GetHandle();

    // The same controller again changes nothing.
    animator.SetRuntimeAnimatorController(first);
    EXPECT_EQ(animator.GetControllerPlayable(), playable);
    // Another override of the same controller keeps graph and playable.
    animator.SetRuntimeAnimatorController(second);
    EXPECT_EQ(animator.GetControllerReference().GetInstanceID(), second->GetInstanceID());
    EXPECT_EQ(animator.GetPlayableGraph(), graph);
    EXPECT_EQ(animator.GetControllerPlayable(), playable);
    EXPECT_EQ(playable->GetController(), second);
    EXPECT_TRUE(animator.HasBindings());
    // An unrelated controller builds a new controller playable.
    animator.SetRuntimeAnimatorController(Controller(clip));
    ASSERT_NE(animator.GetControllerPlayable(), nullptr);
    EXPECT_FALSE(handle.IsValid());
    EXPECT_TRUE(animator.GetControllerPlayable()->GetHandle().IsValid());
    EXPECT_TRUE(animator.HasBindings());
    animator.Update(0.5f);
    EXPECT_NEAR(ChildOf(animator).GetLocalPosition().x, kSlide * 0.5f, 1e-5f);
}

TEST_F(AnimatorJobBatch, TwoOutputsGiveOneJobWithTheControllerPlayableFirstAndTheirOwnClipSet)
{
    Animator& animator = NewAnimator();
    animator.SetRuntimeAnimatorController(Controller(SlideClip()));
    PlayableGraph& other = NewGraph();
    aptest::PosePlayable* pose = aptest::Add<aptest::PosePlayable>(other);
    AnimationPlayableOutput* extra = AnimationPlayableOutput::Create(other, "extra");
    extra->SetTarget(animator.GetInstanceID());
    extra->SetSourcePlayable(pose);
    extra->m_Weight = 0.5f;
    // A second playable drops the shared set; the next preparation builds
    // the Animator's own.
    EXPECT_FALSE(animator.HasBindings());

    dynamic_array<PlayableOutput*> outputs(kMemTempAlloc);
    outputs.push_back(extra);
    outputs.push_back(animator.GetAnimatorOutput());
    dynamic_array<AnimatorJob> jobs(kMemTempAlloc);
    AnimatorManager::BuildAnimatorJobList(outputs, jobs, nullptr, true, false);
    ASSERT_EQ(jobs.size(), 1u);
    ASSERT_EQ(jobs[0].playables.size(), 2u);
    EXPECT_EQ(jobs[0].playables[0], animator.GetControllerPlayable());
    EXPECT_EQ(jobs[0].playables[1], pose);
    EXPECT_EQ(jobs[0].weights[1], 0.5f);
    EXPECT_TRUE(animator.HasBindings());
    EXPECT_TRUE(animator.OwnsAnimationSetBindings());
    // Outputs of other kinds, without a target or a source are skipped.
    AnimationPlayableOutput* empty = AnimationPlayableOutput::Create(other, "empty");
    dynamic_array<PlayableOutput*> skipped(kMemTempAlloc);
    skipped.push_back(empty);
    dynamic_array<AnimatorJob> none(kMemTempAlloc);
    AnimatorManager::BuildAnimatorJobList(skipped, none, nullptr, true, false);
    EXPECT_TRUE(none.empty());
}

TEST_F(AnimatorJobBatch, AListRebuiltInPlaceMatchesAFreshOneWhateverItHeldBefore)
{
    AnimatorController* controller = Controller(SlideClip());
    Animator* animators[3] = {};
    for (Animator*& animator : animators)
    {
        animator = &NewAnimator();
        animator->SetRuntimeAnimatorController(controller);
    }
    // The first Animator also takes a second output, which lands in its job
    // after the controller playable.
    PlayableGraph& other = NewGraph();
    AnimationPlayableOutput* extra = AnimationPlayableOutput::Create(other, "extra");
    extra->SetTarget(animators[0]->GetInstanceID());
    extra->SetSourcePlayable(aptest::Add<aptest::PosePlayable>(other));
    PlayableOutput* a = animators[0]->GetAnimatorOutput();
    PlayableOutput* b = animators[1]->GetAnimatorOutput();
    PlayableOutput* c = animators[2]->GetAnimatorOutput();
    // Orders and subsets that move each Animator to a place another one held.
    const std::vector<std::vector<PlayableOutput*>> sets = {{a, b, c, extra}, {c, extra, a},   {b}, {},
                                                            {extra, c, b, a}, {a, b, c, extra}};
    dynamic_array<AnimatorJob> kept(kMemTempAlloc);
    for (size_t s = 0; s < sets.size(); ++s)
    {
        dynamic_array<PlayableOutput*> outputs(kMemTempAlloc);
        for (PlayableOutput* output : sets[s])
            outputs.push_back(output);
        dynamic_array<AnimatorJob> fresh(kMemTempAlloc);
        AnimatorManager::BuildAnimatorJobList(outputs, fresh, nullptr, true, false);
        AnimatorManager::BuildAnimatorJobList(outputs, kept, nullptr, true, false);
        ASSERT_EQ(kept.size(), fresh.size()) << s;
        for (size_t j = 0; j < fresh.size(); ++j)
        {
            EXPECT_EQ(kept[j].animator, fresh[j].animator) << s << " " << j;
            ASSERT_EQ(kept[j].playables.size(), fresh[j].playables.size()) << s << " " << j;
            for (size_t p = 0; p < fresh[j].playables.size(); ++p)
            {
                EXPECT_EQ(kept[j].playables[p], fresh[j].playables[p]) << s << " " << j;
                EXPECT_EQ(kept[j].weights[p], fresh[j].weights[p]) << s << " " << j;
            }
        }
        if (s == 0)
            ASSERT_EQ(fresh.size(), 3u);
    }
}

TEST_F(AnimatorJobBatch, CullingModesDecideWhoIsSteppedAndWhoIsWritten)
{
    Animator& animator = NewAnimator({"Transform", "Animator", "MeshRenderer"});
    animator.SetRuntimeAnimatorController(Controller(SlideClip()));
    animator.Update(0.25f);
    ASSERT_FALSE(animator.GetAvatarMemory()->m_FirstEval);
    dynamic_array<PlayableOutput*> outputs(kMemTempAlloc);
    outputs.push_back(animator.GetAnimatorOutput());
    struct Case
    {
        int32_t mode;
        size_t stage1, stage2;
    };
    // The renderer is not visible: mode 1 steps but does not write, mode 2
    // does neither once its first evaluation is done.
    for (const Case& c : {Case{Animator::kCullUpdateTransforms, 1, 0}, Case{Animator::kCullCompletely, 0, 0},
                          Case{Animator::kCullAlwaysAnimate, 1, 1}})
    {
        animator.SetCullingMode(c.mode);
        dynamic_array<AnimatorJob> first(kMemTempAlloc), second(kMemTempAlloc);
        AnimatorManager::BuildAnimatorJobList(outputs, first, nullptr, true, false);
        AnimatorManager::BuildAnimatorJobList(outputs, second, nullptr, false, false);
        EXPECT_EQ(first.size(), c.stage1) << c.mode;
        EXPECT_EQ(second.size(), c.stage2) << c.mode;
    }
    // Culling mode 0 watches no renderer.
    EXPECT_TRUE(animator.GetWatchedRenderers().empty());
}

TEST_F(AnimatorJobBatch, ManyAnimatorsEvaluateInJobsAndEachWritesItsOwnPose)
{
    CreateJobSystem("Animator Jobs", "Worker Thread", 3);
    AnimatorController* controller = Controller(SlideClip());
    std::vector<Animator*> animators;
    dynamic_array<PlayableOutput*> outputs(kMemTempAlloc);
    for (int i = 0; i < 24; ++i)
    {
        Animator& animator = NewAnimator();
        animator.SetRuntimeAnimatorController(controller);
        animator.SetSpeed(1.0f);
        animators.push_back(&animator);
    }
    // Each graph steps by its own time; one batch writes them all.
    for (size_t i = 0; i < animators.size(); ++i)
    {
        PlayableGraph* graph = animators[i]->GetPlayableGraph();
        ++graph->m_FrameID;
        graph->PrepareFrame(kEvaluateManual, 0.02 * double(i + 1));
        outputs.clear();
        outputs.push_back(animators[i]->GetAnimatorOutput());
        AnimatorManager::UpdateBatch(outputs, true, false, false);
    }
    outputs.clear();
    for (Animator* animator : animators)
        outputs.push_back(animator->GetAnimatorOutput());
    AnimatorManager::UpdateBatch(outputs, false, true, false);
    for (size_t i = 0; i < animators.size(); ++i)
        EXPECT_NEAR(ChildOf(*animators[i]).GetLocalPosition().x, kSlide * 0.02f * float(i + 1), 1e-5f) << i;
    ShutdownJobSystem();
}

// One clip playable feeds the outputs of several Animators: the playable's
// sampling records are written by each evaluation, so the Animators that
// share it evaluate one after the other in one job while the others run
// beside them.
TEST_F(AnimatorJobBatch, AnimatorsSharingAPlayableEvaluateInOneJob)
{
    CreateJobSystem("Animator Jobs", "Worker Thread", 3);
    AnimationClip* clip = SlideClip();
    PlayableGraph& graph = NewGraph();
    AnimationClipPlayable* shared = aptest::Add<AnimationClipPlayable>(graph);
    shared->SetClip(clip);
    shared->SetDuration(1.0);
    AnimationClipPlayable* alone = aptest::Add<AnimationClipPlayable>(graph);
    alone->SetClip(clip);
    alone->SetDuration(1.0);
    std::vector<Animator*> animators;
    dynamic_array<PlayableOutput*> outputs(kMemTempAlloc);
    // Four Animators on the shared playable, interleaved with two on one of
    // their own.
    for (int i = 0; i < 6; ++i)
    {
        Animator& animator = NewAnimator();
        animators.push_back(&animator);
        AnimationPlayableOutput* output = AnimationPlayableOutput::Create(graph, "clip");
        output->SetTarget(animator.GetInstanceID());
        output->SetSourcePlayable(i % 3 == 2 ? static_cast<Playable*>(alone) : shared);
        outputs.push_back(output);
    }
    for (int frame = 1; frame <= 8; ++frame)
    {
        ++graph.m_FrameID;
        graph.PrepareFrame(kEvaluateManual, 0.1);
        AnimatorManager::UpdateBatch(outputs, true, true, false);
        for (size_t i = 0; i < animators.size(); ++i)
            EXPECT_NEAR(ChildOf(*animators[i]).GetLocalPosition().x, kSlide * 0.1f * float(frame), 1e-5f)
                << frame << " " << i;
    }
    ShutdownJobSystem();
}

// The memory pass is skipped on frames that change no playable: a clip
// playable connected after a run of such frames still gets its memory and
// plays from its own time.
TEST_F(AnimatorJobBatch, APlayableConnectedAfterQuietFramesGetsItsMemory)
{
    Animator& animator = NewAnimator();
    AnimationClip* clip = SlideClip();
    PlayableGraph& graph = NewGraph();
    AnimationMixerPlayable* mixer = aptest::Add<AnimationMixerPlayable>(graph);
    AnimationClipPlayable* first = aptest::Add<AnimationClipPlayable>(graph);
    first->SetClip(clip);
    first->SetDuration(1.0);
    aptest::Feed(graph, first, mixer, 1.0f);
    AnimationPlayableOutput* output = AnimationPlayableOutput::Create(graph, "mixer");
    output->SetTarget(animator.GetInstanceID());
    output->SetSourcePlayable(mixer);
    dynamic_array<PlayableOutput*> outputs(kMemTempAlloc);
    outputs.push_back(output);
    const auto frame = [&]()
    {
        ++graph.m_FrameID;
        graph.PrepareFrame(kEvaluateManual, 0.1);
        AnimatorManager::UpdateBatch(outputs, true, true, false);
        return ChildOf(animator).GetLocalPosition().x;
    };
    // Made before the quiet frames, connected after them.
    AnimationClipPlayable* second = aptest::Add<AnimationClipPlayable>(graph);
    second->SetClip(clip);
    second->SetDuration(1.0);
    second->SetTime(0.5);
    for (int i = 1; i <= 3; ++i)
        EXPECT_NEAR(frame(), kSlide * 0.1f * float(i), 1e-5f) << i;
    mixer->DisconnectInput(0);
    mixer->SetInputCount(0);
    aptest::Feed(graph, second, mixer, 1.0f);
    // A playable's first frame after its time was set plays that time.
    EXPECT_NEAR(frame(), kSlide * 0.5f, 1e-5f);
    EXPECT_NEAR(frame(), kSlide * 0.6f, 1e-5f);
}

// A clip destroyed while the controller playable's clip set and a pending
// event record still name it: neither reads it afterwards, and the Animator
// goes on stepping.
TEST_F(AnimatorJobBatch, AClipDestroyedWhileTheControllerAndAnEventRecordNameItIsNotRead)
{
    const RecordedEvents recorded;
    Animator& animator = NewAnimator();
    AnimationClip* clip = SteppedSlideClip();
    animator.SetRuntimeAnimatorController(Controller(clip));
    animator.Update(0.25f);
    ASSERT_NEAR(ChildOf(animator).GetLocalPosition().x, kSlide * 0.25f, 1e-5f);
    // A record of the step over the event, left for the next firing.
    AnimatorClipEvent record;
    record.clip = clip;
    record.previousTime = 0.25f;
    record.time = 0.75f;
    m_Extra.erase(std::find(m_Extra.begin(), m_Extra.end(), clip));
    DestroyAndFreeObject(clip);
    for (int i = 0; i < 3; ++i)
        animator.Update(0.25f);
    EXPECT_TRUE(std::isfinite(ChildOf(animator).GetLocalPosition().x));
    animator.GetClipEvents().push_back(record);
    EXPECT_EQ(animator.FireClipEvents(), 0u);
    EXPECT_TRUE(s_Events.empty());
}

TEST_F(AnimatorJobBatch, RootMotionMovesTheRootUnlessOnAnimatorMoveTakesIt)
{
    for (bool handled : {false, true})
    {
        Animator& animator =
            handled ? NewAnimator({"Transform", "Animator", "MeshUserProbe"}) : NewAnimator({"Transform", "Animator"});
        animator.SetApplyRootMotion(true);
        Transform& root = RootOf(animator);
        root.SetPosition(Vector3f(1.0f, 0.0f, 0.0f));
        // A quarter turn about y: the step's +x becomes -z in the world.
        const float half = 0.70710678f;
        root.SetRotation(Quaternionf(0.0f, half, 0.0f, half));
        AnimationPlayableOutput* output = StepMovingPose(animator, true);
        ASSERT_TRUE(animator.IsInitialized());
        EXPECT_EQ(static_cast<aptest::PosePlayable*>(output->GetSourcePlayable())->evaluations, 1);
        EXPECT_EQ(s_MoveCalls, handled ? 1 : 0);
        const Vector3f at = root.GetPosition();
        // The step's translation (0.5 along local x) turned into the world.
        const float x = 1.0f, z = handled ? 0.0f : -0.5f;
        EXPECT_NEAR(at.x, x, 1e-5f) << handled;
        EXPECT_NEAR(at.z, z, 1e-5f) << handled;
        // The reference follows the root either way.
        EXPECT_NEAR(animator.GetRootPosition().z, z, 1e-5f) << handled;
        EXPECT_NEAR(animator.GetDeltaPosition().z, -0.5f, 1e-5f) << handled;
    }
}

// The feet's pivot and the matched target stand where the moved root record
// puts them: turned by its rotation, scaled by its scale.
TEST_F(AnimatorJobBatch, ThePivotAndTargetFollowTheMovedRootRecord)
{
    Animator& animator = NewAnimator();
    animator.SetApplyRootMotion(true);
    Transform& root = RootOf(animator);
    root.SetPosition(Vector3f(1.0f, 0.0f, 0.0f));
    root.SetLocalScale(Vector3f(2.0f, 2.0f, 2.0f));
    const float half = 0.70710678f;
    root.SetRotation(Quaternionf(0.0f, half, 0.0f, half));
    // A second step of the same graph keeps the pivot set in between.
    AnimationPlayableOutput* output = StepMovingPose(animator, false);
    ASSERT_TRUE(animator.IsInitialized());
    animator.GetAvatarMemory()->m_Pivot = math::float3(0.0f, 0.25f, 1.0f);
    PlayableGraph& graph = *output->GetGraph();
    ++graph.m_FrameID;
    graph.PrepareFrame(kEvaluateManual, 0.1);
    dynamic_array<PlayableOutput*> outputs(kMemTempAlloc);
    outputs.push_back(output);
    AnimatorManager::UpdateBatch(outputs, true, false, false);
    // Each step moves the record by 2 * 0.5 along local x, which the turn
    // makes -z.
    const Vector3f moved(1.0f, 0.0f, -2.0f);
    const Vector3f pivot = animator.GetPivotPosition();
    const Vector3f expected = moved + Vector3f(2.0f, 0.5f, 0.0f);
    EXPECT_NEAR(pivot.x, expected.x, 1e-5f);
    EXPECT_NEAR(pivot.y, expected.y, 1e-5f);
    EXPECT_NEAR(pivot.z, expected.z, 1e-5f);
    const Vector3f target = animator.GetTargetPosition();
    EXPECT_NEAR(target.x, moved.x, 1e-5f);
    EXPECT_NEAR(target.z, moved.z, 1e-5f);
}

// A humanoid's step moves by its human scale as well: the delta, the
// velocity and the root record it moves.
TEST_F(AnimatorJobBatch, AHumanoidsRootMotionIsScaledByItsHumanScale)
{
    Animator& animator = NewHumanoid();
    const float scale = animator.GetAvatarReference().Resolve()->GetHumanScale();
    ASSERT_GT(std::fabs(scale - 1.0f), 0.01f);
    const Vector3f start = RootOf(animator).GetPosition();
    StepMovingPose(animator, false);
    ASSERT_TRUE(animator.IsInitialized());
    EXPECT_NEAR(animator.GetDeltaPosition().x, 0.5f * scale, 1e-5f);
    // The body step states the velocity over the step's 0.1 s.
    EXPECT_NEAR(animator.GetVelocity().x, 0.5f * scale / 0.1f, 1e-4f);
    // "OnAnimatorMove" took the step: the Transform and the record stay.
    EXPECT_NEAR(animator.GetRootPosition().x, start.x, 1e-5f);
}

TEST_F(AnimatorJobBatch, OnAnimatorIKComesOncePerLayerThatAsksForAnIKPass)
{
    Animator& animator = NewHumanoid();
    // Three layers, only layer 1 with its IK pass.
    animator.SetRuntimeAnimatorController(Controller(SlideClip(), 3, {1}));
    ASSERT_TRUE(animator.IsInitialized());
    ASSERT_TRUE(animator.IsHuman());
    EXPECT_EQ(animator.GetMaxLayerCount(), 3);
    animator.Update(0.1f);
    EXPECT_EQ(s_IKLayers, (std::vector<intptr_t>{1}));
    // Each pass leaves the IK bytes as the last layer asked: none after
    // layer 2, and the in-pass bit cleared.
    EXPECT_FALSE(animator.m_IKRequested);
    EXPECT_EQ(animator.GetStatus() & Animator::kInIKPass, 0u);
    // A generic Animator gets no IK pass whatever its layers ask.
    Animator& generic = NewAnimator({"Transform", "Animator", "MeshUserProbe"});
    generic.SetRuntimeAnimatorController(Controller(SlideClip(), 3, {0, 1, 2}));
    s_IKLayers.clear();
    generic.Update(0.1f);
    EXPECT_TRUE(s_IKLayers.empty());
}

TEST_F(AnimatorJobBatch, ClipEventsFireAtTheStepThatReachesThem)
{
    const RecordedEvents recorded;
    Animator& animator = NewAnimator();
    AnimationPlayableOutput* output = ClipOutput(animator, SteppedSlideClip());
    // Quarter-second steps inside the clip's second: the event at 0.5 s
    // fires at the step that ends on it, not at the one that starts there.
    std::vector<size_t> counts;
    for (int i = 0; i < 3; ++i)
    {
        StepOutput(*output, 0.25);
        counts.push_back(s_Events.size());
    }
    EXPECT_EQ(counts, (std::vector<size_t>{0, 1, 1}));
    EXPECT_NEAR(ChildOf(animator).GetLocalPosition().x, kSlide * 0.75f, 1e-5f);
    EXPECT_TRUE(animator.GetClipEvents().empty());
    // Without a controller the Animator plays its own set.
    EXPECT_TRUE(animator.OwnsAnimationSetBindings());
}

TEST_F(AnimatorJobBatch, ClipEventsOfAControllerStateFireOncePerLoop)
{
    const RecordedEvents recorded;
    Animator& animator = NewAnimator();
    AnimationClip* clip = SteppedSlideClip();
    animator.SetRuntimeAnimatorController(Controller(clip));
    // 0.4 s steps of the looping state: the event at 0.5 s is crossed by
    // the steps ending at 0.8 and 1.6 (the loop's 1.5), and no other.
    std::vector<size_t> counts;
    for (int i = 0; i < 5; ++i)
    {
        animator.Update(0.4f);
        counts.push_back(s_Events.size());
    }
    EXPECT_EQ(counts, (std::vector<size_t>{0, 1, 1, 2, 2}));
}

// The batch skips the event walk of graphs whose clips have no events:
// events a clip gains after quiet frames, and those of a clip a state
// binds after one without, still fire when crossed.
TEST_F(AnimatorJobBatch, ClipEventsGainedAfterQuietFramesFire)
{
    const RecordedEvents recorded;
    AnimationEvent step;
    step.time = 0.5f;
    step.functionName = "Step";

    // A controller state: 0.4 s steps to 1.2 s without events, then the
    // event at 0.5 s is crossed by the steps ending at 1.6 and 2.8 s.
    Animator& stateAnimator = NewAnimator();
    AnimationClip* stateClip = SlideClip();
    stateAnimator.SetRuntimeAnimatorController(Controller(stateClip));
    std::vector<size_t> counts;
    for (int i = 0; i < 7; ++i)
    {
        if (i == 3)
            stateClip->AddEvent(step);
        stateAnimator.Update(0.4f);
        counts.push_back(s_Events.size());
    }
    EXPECT_EQ(counts, (std::vector<size_t>{0, 0, 0, 1, 1, 1, 2}));

    // A state whose clip has no events hands over to one whose clip has an
    // event at 0.5 s: it fires at the steps across it.
    s_Events.clear();
    Animator& twoStates = NewAnimator();
    twoStates.SetRuntimeAnimatorController(Controller(SlideClip(), 1, {}, SteppedSlideClip()));
    counts.clear();
    for (int i = 0; i < 7; ++i)
    {
        twoStates.Update(0.4f);
        counts.push_back(s_Events.size());
    }
    EXPECT_EQ(counts, (std::vector<size_t>{0, 0, 0, 1, 1, 1, 2}));

    // A clip played straight through an output, in quarter-second steps:
    // the event at 0.5 s crossed while the clip had none stays quiet; one
    // it gains at 0.75 s fires at the step that ends on it.
    s_Events.clear();
    AnimationClip* clip = SlideClip();
    AnimationPlayableOutput* output = ClipOutput(NewAnimator(), clip);
    counts.clear();
    for (int i = 0; i < 4; ++i)
    {
        if (i == 2)
        {
            step.time = 0.75f;
            clip->AddEvent(step);
        }
        StepOutput(*output, 0.25);
        counts.push_back(s_Events.size());
    }
    EXPECT_EQ(counts, (std::vector<size_t>{0, 0, 1, 1}));
}

// Target matching over the playing state: one match at a time, its window
// moved to the next loop once passed, and a completed match that ends at
// the first step inside its window.
TEST_F(AnimatorJobBatch, AMatchRunsAloneAndItsWindowFollowsTheLoops)
{
    Animator& animator = NewAnimator();
    animator.SetApplyRootMotion(true);
    animator.SetRuntimeAnimatorController(Controller(SlideClip()));
    ASSERT_TRUE(animator.IsInitialized());
    animator.Update(0.25f);
    const Animator::MatchTargetWeightMask mask;
    const Quaternionf identity(0.0f, 0.0f, 0.0f, 1.0f);
    animator.MatchTarget(Vector3f(1.0f, 0.0f, 0.0f), identity, 0, mask, 0.5f, 0.8f);
    ASSERT_TRUE(animator.IsMatchingTarget());
    EXPECT_NEAR(animator.GetMatchStartTime(), 0.5f, 1e-5f);
    EXPECT_NEAR(animator.GetAvatarInput()->m_TargetTime, 0.8f, 1e-5f);
    // A second match is ignored while the first runs; index 6 is no target.
    animator.MatchTarget(Vector3f(2.0f, 0.0f, 0.0f), identity, 0, mask, 0.6f, 0.9f);
    EXPECT_NEAR(animator.GetMatchStartTime(), 0.5f, 1e-5f);
    animator.InterruptMatchTarget(false);
    EXPECT_FALSE(animator.IsMatchingTarget());
    animator.MatchTarget(Vector3f(2.0f, 0.0f, 0.0f), identity, 6, mask, 0.6f, 0.9f);
    EXPECT_FALSE(animator.IsMatchingTarget());

    // At 0.9 the window [0.5, 0.8] has passed: the next loop's.
    animator.Update(0.65f);
    AnimatorStateInfo state;
    ASSERT_TRUE(animator.GetAnimatorStateInfo(0, kStateSlotCurrent, state));
    ASSERT_NEAR(state.m_NormalizedTime, 0.9f, 1e-5f);
    animator.MatchTarget(Vector3f(1.0f, 0.0f, 0.0f), identity, 0, mask, 0.5f, 0.8f);
    ASSERT_TRUE(animator.IsMatchingTarget());
    EXPECT_NEAR(animator.GetMatchStartTime(), 1.5f, 1e-5f);
    EXPECT_NEAR(animator.GetAvatarInput()->m_TargetTime, 1.8f, 1e-5f);
    // Completed before the window opens, it waits for it, then ends.
    animator.InterruptMatchTarget(true);
    animator.UpdateTargetMatching(0.0f);
    EXPECT_TRUE(animator.IsMatchingTarget());
    animator.Update(0.7f);
    animator.UpdateTargetMatching(0.0f);
    EXPECT_FALSE(animator.IsMatchingTarget());
}

// Recorded frames come back in playback: the root record and the state's
// time of the newest frame not after the time sought.
TEST_F(AnimatorJobBatch, PlaybackRestoresTheRecordedStateAndRoot)
{
    Animator& animator = NewAnimator();
    animator.SetRuntimeAnimatorController(Controller(SlideClip()));
    ASSERT_TRUE(animator.IsInitialized());
    animator.StartRecording(0);
    AnimatorStateInfo state;
    std::vector<float> times;
    // Each update records its frame after the write; the root record
    // follows the Transform, which root motion leaves alone here.
    Transform& transform = RootOf(animator);
    for (int32_t frame = 0; frame < 3; ++frame)
    {
        transform.SetPosition(Vector3f(float(frame), 0.0f, 0.0f));
        animator.Update(0.2f);
        ASSERT_TRUE(animator.GetAnimatorStateInfo(0, kStateSlotCurrent, state));
        times.push_back(state.m_NormalizedTime);
    }
    EXPECT_NEAR(animator.GetRecorderStopTime(), 0.4f, 1e-5f);
    animator.StopRecording();
    animator.StartPlayback();
    animator.SetPlaybackTime(0.3f);
    EXPECT_NEAR(animator.GetPendingPlaybackDelta(), 0.1f, 1e-5f);
    EXPECT_EQ(animator.GetRootPosition(), Vector3f(1.0f, 0.0f, 0.0f));
    ASSERT_TRUE(animator.GetAnimatorStateInfo(0, kStateSlotCurrent, state));
    EXPECT_NEAR(state.m_NormalizedTime, times[1], 1e-5f);
    animator.StopPlayback();
}

// A recording played back puts the root where each frame had it and steps
// the state machines by what the seek left between the frame and the time.
TEST_F(AnimatorJobBatch, PlaybackMovesTheRootAsRecordedAndStepsByThePendingDelta)
{
    Animator& animator = NewAnimator();
    animator.SetApplyRootMotion(true);
    animator.SetRuntimeAnimatorController(Controller(SlideClip()));
    ASSERT_TRUE(animator.IsInitialized());
    Transform& root = RootOf(animator);
    animator.StartRecording(0);
    std::vector<Vector3f> recorded;
    for (int32_t frame = 0; frame < 3; ++frame)
    {
        root.SetPosition(Vector3f(float(frame), 0.5f * float(frame), 0.0f));
        animator.Update(0.2f);
        recorded.push_back(root.GetPosition());
    }
    animator.StopRecording();
    root.SetPosition(Vector3f(9.0f, 9.0f, 9.0f));
    animator.StartPlayback();
    // Frame k has time 0.2 k and the state 0.2 (k + 1) into the clip.
    for (int32_t frame : {2, 0, 1})
    {
        animator.SetPlaybackTime(0.2f * float(frame) + 0.1f);
        animator.Update(0.0f);
        const Vector3f at = root.GetPosition();
        EXPECT_NEAR(at.x, recorded[frame].x, 1e-5f) << frame;
        EXPECT_NEAR(at.y, recorded[frame].y, 1e-5f) << frame;
        EXPECT_NEAR(at.z, recorded[frame].z, 1e-5f) << frame;
        EXPECT_NEAR(ChildOf(animator).GetLocalPosition().x, kSlide * (0.2f * float(frame + 1) + 0.1f), 1e-4f) << frame;
        EXPECT_EQ(animator.GetPendingPlaybackDelta(), 0.0f) << frame;
    }
    animator.StopPlayback();
    // Off the recorder nothing moves the root back: it stays where the
    // last frame put it.
    animator.Update(0.1f);
    EXPECT_NEAR(root.GetPosition().x, recorded[1].x, 1e-5f);
}

// Recording with a negative speed walks back through the frames by each
// step at that speed, puts the root where they had it and records nothing.
TEST_F(AnimatorJobBatch, ABackwardRecordingWalksBackThroughItsFrames)
{
    Animator& animator = NewAnimator();
    animator.SetApplyRootMotion(true);
    animator.SetRuntimeAnimatorController(Controller(SlideClip()));
    ASSERT_TRUE(animator.IsInitialized());
    Transform& root = RootOf(animator);
    animator.StartRecording(0);
    for (int32_t frame = 0; frame < 4; ++frame)
    {
        root.SetPosition(Vector3f(float(frame), 0.0f, 0.0f));
        animator.Update(0.2f);
    }
    // Frames at 0, 0.2, 0.4 and 0.6; the newest is current.
    ASSERT_NEAR(animator.GetRecorderStopTime(), 0.6f, 1e-5f);
    animator.SetScriptSpeed(-1.0f);
    ASSERT_TRUE(animator.IsReplayingRecorder());
    for (int32_t frame : {2, 1, 0})
    {
        root.SetPosition(Vector3f(9.0f, 0.0f, 0.0f));
        animator.Update(0.2f);
        EXPECT_NEAR(root.GetPosition().x, float(frame), 1e-5f) << frame;
    }
    EXPECT_NEAR(animator.GetRecorderStopTime(), 0.6f, 1e-5f);
    animator.StopRecording();
}

TEST_F(AnimatorJobBatch, AnAnimatorWithNothingToPlayIsInitialisedOnceWithEmptyBindings)
{
    Animator& animator = NewAnimator();
    ASSERT_TRUE(animator.Prepare());
    const AnimatorCurveBindings* bindings = animator.GetBindings();
    ASSERT_NE(bindings, nullptr);
    // A second preparation keeps what the first built.
    EXPECT_TRUE(animator.Prepare());
    EXPECT_EQ(animator.GetBindings(), bindings);
    EXPECT_NE(animator.GetPlayableGraph(), nullptr);
    EXPECT_EQ(animator.GetControllerPlayable(), nullptr);
}

TEST_F(AnimatorJobBatch, SampleAnimationGoesThroughTheAnimatorOnlyWithAControllerAndAMuscleClip)
{
    Animator& animator = NewAnimator();
    AnimationClip* clip = SlideClip();
    GameObject& root = *animator.GetGameObjectPtr();
    // No controller: the Animator declines and the curve path (no legacy
    // curves here) leaves the child where it is.
    EXPECT_FALSE(animator.SampleClip(*clip, 0.25f));
    SampleAnimation(root, *clip, 0.25f, 0);
    EXPECT_EQ(ChildOf(animator).GetLocalPosition().x, 0.0f);

    animator.SetRuntimeAnimatorController(Controller(SlideClip()));
    struct Case
    {
        float time, x;
    };
    // The clip's line at the time, its loop wrapping a later one.
    for (const Case& c : {Case{0.25f, kSlide * 0.25f}, Case{0.75f, kSlide * 0.75f}, Case{2.5f, kSlide * 0.5f}})
    {
        SampleAnimation(root, *clip, c.time, 2);
        EXPECT_NEAR(ChildOf(animator).GetLocalPosition().x, c.x, 1e-5f) << c.time;
    }
    // The playing state is not touched: the controller's own state starts
    // from 0 at the next update.
    animator.Update(0.125f);
    EXPECT_NEAR(ChildOf(animator).GetLocalPosition().x, kSlide * 0.125f, 1e-5f);
    // A legacy clip is never the Animator's.
    clip->SetLegacy(true);
    EXPECT_FALSE(animator.SampleClip(*clip, 0.25f));
}

TEST_F(AnimatorJobBatch, ChangeMessagesTearDownAndTheNextPreparationRebuilds)
{
    Animator& animator = NewAnimator();
    AnimatorController* controller = Controller(SlideClip());
    animator.SetRuntimeAnimatorController(controller);
    ASSERT_TRUE(animator.IsInitialized());
    // The controller changed: the data and the controller playable go.
    NotifyControllerModified(*controller);
    EXPECT_FALSE(animator.IsInitialized());
    EXPECT_EQ(animator.GetControllerPlayable(), nullptr);
    EXPECT_EQ(animator.GetPlayableCount(), 0u);
    ASSERT_TRUE(animator.Prepare());
    ASSERT_NE(animator.GetControllerPlayable(), nullptr);
    animator.Update(0.25f);
    EXPECT_NEAR(ChildOf(animator).GetLocalPosition().x, kSlide * 0.25f, 1e-5f);

    // An avatar that changes its constant tears down too; the same avatar
    // again changes nothing.
    Avatar* avatar = New<Avatar>();
    animator.SetAvatar(avatar);
    ASSERT_TRUE(animator.Prepare());
    const AnimatorCurveBindings* bindings = animator.GetBindings();
    animator.SetAvatar(avatar);
    EXPECT_EQ(animator.GetBindings(), bindings);
    avatar->SetAsset(nullptr, AvatarNameTable(kMemAnimation));
    EXPECT_FALSE(animator.IsInitialized());
    EXPECT_TRUE(animator.Prepare());
}

TEST_F(AnimatorJobBatch, ARendererAddedLaterIsWatchedOnlyWhenTheAnimatorCulls)
{
    for (int32_t mode : {Animator::kCullAlwaysAnimate, Animator::kCullUpdateTransforms})
    {
        Animator& animator = NewAnimator();
        animator.SetCullingMode(mode);
        EXPECT_TRUE(animator.GetWatchedRenderers().empty());
        ASSERT_NE(AddComponentByClassName(*animator.GetGameObjectPtr(), "MeshRenderer", nullptr), nullptr);
        EXPECT_EQ(animator.GetWatchedRenderers().size(), mode == Animator::kCullAlwaysAnimate ? 0u : 1u) << mode;
        EXPECT_EQ(animator.IsVisible(), mode == Animator::kCullAlwaysAnimate) << mode;
    }
}

TEST_F(AnimatorJobBatch, AFloatReadFromTheAnimatedValuesAnswersItsStatus)
{
    Animator& animator = NewAnimator();
    float value = -1.0f;
    // Nothing to play: no animated values.
    EXPECT_EQ(animator.GetFloat(Hash("Speed"), value, true), Animator::kNoAnimatedValues);
    animator.SetRuntimeAnimatorController(Controller(SlideClip(true)));
    animator.Update(0.25f);
    EXPECT_EQ(animator.GetFloat(Hash("Speed"), value, true), Animator::kParameterFound);
    EXPECT_NEAR(value, kSpeedRamp * 0.25f, 1e-5f);
    // A position's id is no float value, and an unknown id is none at all.
    value = -1.0f;
    EXPECT_EQ(animator.GetFloat(Hash("Child"), value, true), Animator::kParameterNotAnimated);
    EXPECT_EQ(animator.GetFloat(Hash("Missing"), value, true), Animator::kParameterNotAnimated);
    EXPECT_EQ(value, -1.0f);
}

TEST_F(AnimatorJobBatch, ACulledAnimatorComingIntoViewShowsItsPoseUnlessTheFrameHasNoTime)
{
    s_ClockNow = 50.0;
    SetTimeManagerClock(&ReadFakeClock);
    TimeManager* time = static_cast<TimeManager*>(
        Object::Produce(&TimeManager::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    time->Reset();
    time->ResetTime(true);
    SetManagerInContext(kTimeManagerSlot, time);
    const bool wasActive = IsPlayModeActiveThisFrame();
    SetPlayModeActiveThisFrame(true);

    Animator& animator = NewAnimator({"Transform", "Animator", "MeshRenderer"});
    animator.SetRuntimeAnimatorController(Controller(SlideClip()));
    animator.Update(0.25f);
    animator.SetCullingMode(Animator::kCullCompletely);
    EXPECT_FALSE(animator.IsVisible());
    // The graph steps on while culled; the batch leaves the pose.
    PlayableGraph& graph = *animator.GetPlayableGraph();
    ++graph.m_FrameID;
    graph.PrepareFrame(kEvaluateManual, 0.25);
    Batch(animator, true, true);
    EXPECT_NEAR(ChildOf(animator).GetLocalPosition().x, kSlide * 0.25f, 1e-5f);

    Renderer& renderer = RendererOf(*animator.GetGameObjectPtr());
    // A frame without time: coming into view evaluates nothing (the first
    // update after the reset is skipped).
    time->Update();
    time->SetTimeScale(0.0f);
    s_ClockNow += 0.1;
    time->Update();
    EXPECT_EQ(time->GetDeltaTime(), 0.0f);
    renderer.RendererBecameVisible();
    EXPECT_TRUE(animator.IsVisible());
    EXPECT_NEAR(ChildOf(animator).GetLocalPosition().x, kSlide * 0.25f, 1e-5f);
    // With time: the current pose at once.
    renderer.RendererBecameInvisible();
    time->SetTimeScale(1.0f);
    s_ClockNow += 0.1;
    time->Update();
    EXPECT_GT(time->GetDeltaTime(), 0.0f);
    renderer.RendererBecameVisible();
    EXPECT_NEAR(ChildOf(animator).GetLocalPosition().x, kSlide * 0.5f, 1e-5f);

    SetPlayModeActiveThisFrame(wasActive);
    SetManagerInContext(kTimeManagerSlot, nullptr);
    DestroyAndFreeObject(time);
    SetTimeManagerClock(nullptr);
}

TEST_F(AnimatorJobBatch, TheGraphPlaysWhileTheAnimatorIsEnabledWithAController)
{
    Animator& animator = NewAnimator();
    animator.SetEnabled(false);
    animator.SetRuntimeAnimatorController(Controller(SlideClip()));
    PlayableGraph* graph = animator.GetPlayableGraph();
    ASSERT_NE(graph, nullptr);
    EXPECT_FALSE(graph->IsPlaying());
    animator.SetEnabled(true);
    EXPECT_TRUE(graph->IsPlaying());
    animator.SetEnabled(false);
    EXPECT_FALSE(graph->IsPlaying());
    // Without a controller playable an enabled Animator's graph stays still.
    Animator& empty = NewAnimator();
    ASSERT_TRUE(empty.Prepare());
    empty.SetEnabled(false);
    empty.SetEnabled(true);
    EXPECT_FALSE(empty.GetPlayableGraph()->IsPlaying());
}

// A script reload drops every Animator's bindings; the next preparation
// binds again.
TEST_F(AnimatorJobBatch, AScriptReloadClearsTheBindingsOfEveryAnimator)
{
    Animator& first = NewAnimator();
    Animator& second = NewAnimator();
    for (Animator* animator : {&first, &second})
    {
        animator->SetRuntimeAnimatorController(Controller(SlideClip()));
        ASSERT_TRUE(animator->HasBindings());
    }
    GetGlobalCallbacks().scriptAssembliesReloaded.Invoke();
    EXPECT_FALSE(first.HasBindings());
    EXPECT_FALSE(second.HasBindings());
    ASSERT_TRUE(first.Prepare());
    EXPECT_TRUE(first.HasBindings());
}
