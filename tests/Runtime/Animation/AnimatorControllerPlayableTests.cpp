/*
 * Tests the playable that runs an animator controller, and the Animator that forwards to it. Each
 * test assembles a small controller whose states are Idle and Run, hands it to a playable and
 * steps it by hand with UpdateStateMachines; parameters, state infos, clip weights, messages and
 * logs are then read back. Behaviours are plain objects here: three hooks decide whether they are
 * enabled or shared and record each invocation in file-level variables, which the fixture resets
 * before every test. Objects made through the fixture are freed by it, in an order that takes
 * users down before what they use.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationPlayableTestSupport.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/Core/ClipBuilding.h"
#include "Runtime/Animation/Core/ControllerMemory.h"
#include "Runtime/Animation/Playables/AnimatorControllerPlayable.h"
#include "Runtime/Animation/RuntimeAnimatorController.h"
#include "Runtime/Animation/StateMachineTestSupport.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/Crc32.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Support/EngineFixture.h"
#include "Support/LogCapture.h"
#include "tests/Runtime/Animation/PlayableTestController.h"

namespace
{
// Hashes the characters without the terminator, giving the IDs by which states, parameters and
// layers are looked up.
uint32_t Hash(const char* name)
{
    return ComputeCRC32(name, std::strlen(name));
}

const uint32_t kIdle = Hash("Idle"), kRun = Hash("Run"), kGo = Hash("Go"), kSpeed = Hash("Speed"),
               kCount = Hash("Count"), kBase = Hash("Base");

// Behaviour hooks of the tests: every behaviour is enabled unless listed,
// shared when listed, and each invocation is recorded.
std::set<int32_t> s_Disabled, s_Shared;
// Holds copied values and no pointers, so an entry stays readable after the controller or its
// behaviours are gone. The state is 0 if the message came without a state info.
struct Invocation
{
    int32_t behaviour;
    int32_t slot;
    bool hasController;
    uint32_t state;
};
std::vector<Invocation> s_Invocations;
// When set, each invocation takes the controller away from this playable in the middle of the
// message, which is the hardest moment for the caller.
AnimatorControllerPlayable* s_RemoveControllerOf = nullptr;

bool IsEnabled(Object& behaviour)
{
    return s_Disabled.count(behaviour.GetInstanceID()) == 0;
}
bool IsShared(Object& behaviour)
{
    return s_Shared.count(behaviour.GetInstanceID()) != 0;
}
bool Invoke(Object& behaviour, int32_t slot, const BehaviourMessageArguments& arguments)
{
    // Recorded before the controller may be removed below, since the arguments belong to the
    // running message.
    s_Invocations.push_back({behaviour.GetInstanceID(), slot, arguments.m_Controller.IsValid(),
                             arguments.m_StateInfo != nullptr ? arguments.m_StateInfo->m_FullPathID : 0});
    if (s_RemoveControllerOf != nullptr)
        s_RemoveControllerOf->SetController(nullptr);
    // True reports the message as handled, which is what makes the sender's result true.
    return true;
}

class ControllerPlayable : public EngineFixture
{
protected:
    void RegisterTestClasses(TypeRegistry& registry) override { PlayableTestController::RegisterClass(registry); }
    void SetUp() override
    {
        // The object model has to run before the graph and the objects of a test are made, and
        // TearDown stops it last.
        StartObjectModel();
        m_Graph = std::make_unique<smtest::ScopedGraph>();
        // The hooks are plain functions, so what they look up and record has to live outside the
        // fixture and be cleared here for each test.
        SetBehaviourMessageHooks(BehaviourMessageHooks{IsEnabled, IsShared, Invoke});
        s_Disabled.clear();
        s_Shared.clear();
        s_Invocations.clear();
        s_RemoveControllerOf = nullptr;
    }
    void TearDown() override
    {
        // Order matters: the game objects go while the resolver and the graph they play in still
        // exist, then the graph, and only then the controllers and clips its playables refer to.
        for (GameObject* gameObject : m_GameObjects)
            DestroyObjectHighLevel(gameObject, true);
        SetAnimationOutputTargetResolver(nullptr);
        m_Graph.reset();
        SetBehaviourMessageHooks(BehaviourMessageHooks());
        for (Object* object : m_Objects)
            DestroyAndFreeObject(object);
        StopObjectModel();
    }
    PlayableGraph& Graph() { return *m_Graph->Get(); }

    template<class T>
    T* Produce()
    {
        T* object =
            static_cast<T*>(Object::Produce(&T::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        // Recorded for TearDown, which frees everything in this list. A test that destroys an
        // object itself must take it out of the list first.
        m_Objects.push_back(object);
        return object;
    }

    // Idle -> Run on the trigger Go (no exit time, `duration`); parameters
    // Go (trigger), Speed (float, unless left out), Count (int); one layer
    // on machine 0 and, with `synced`, a second layer on motion set 1 of the
    // same machine.
    PlayableTestController* MakeController(float duration = 0.0f, bool synced = false, bool withSpeed = true)
    {
        // A deque keeps its elements in place as it grows, so the references and constants of
        // earlier machines stay valid when a test makes several controllers. The machine gets one
        // motion set per layer.
        smtest::MachineBuilder& machine = m_Machines.emplace_back(synced ? 2 : 1);
        machine.Parameter(kGo, kValueTrigger);
        if (withSpeed)
            machine.Parameter(kSpeed, kValueFloat);
        machine.Parameter(kCount, kValueInt);
        smtest::StateDesc& idle = machine.State(kIdle);
        // Destination 1 is Run, the second state added. A duration of 0 makes the change complete
        // within one step.
        idle.transitions = {machine.Transition(1, {machine.Condition(kConditionIf, kGo)}, duration)};
        // Run plays clip 1 of the controller, while Idle is left with clip 0.
        machine.State(kRun, {1});
        machine.Finish(nullptr);
        ArenaRecordAllocator records(m_Arena);
        // The arguments are the machine and the motion set. The synced layer below uses machine 0
        // again with set 1, so it has no state machine of its own.
        std::vector<const LayerConstant*> layers = {CreateLayerConstant(0, 0, records)};
        // The layer is named by hash, and the text for it comes from the controller's name table
        // below.
        const_cast<LayerConstant*>(layers[0])->m_Binding = kBase;
        if (synced)
            layers.push_back(CreateLayerConstant(0, 1, records));
        const StateMachineConstant* machines[] = {machine.constant};
        PlayableTestController* controller = Produce<PlayableTestController>();
        controller->constant = CreateControllerConstant(layers.data(), uint32_t(layers.size()), machines, 1,
                                                        machine.valuesConstant, machine.values, records);
        // Go and Count get no entry in the table, so only the layer and Speed can be resolved to
        // text.
        controller->names[kBase] = "Base";
        controller->names[kSpeed] = "Speed";
        controller->SetName("Locomotion");
        return controller;
    }

    // A clip of `length` seconds without curves.
    AnimationClip* LengthClip(float length)
    {
        AnimationClip* clip = Produce<AnimationClip>();
        // Built in the clip's own allocator, so the data lives as long as the clip does.
        ClipMuscleConstant* muscle = clip->GetBlobAllocator().Construct<ClipMuscleConstant>();
        muscle->m_StopTime = length;
        clip->SetMuscleClip(muscle, 1024);
        return clip;
    }

    // An Animator on an active game object of its own playing `controller`
    // through its own controller playable.
    Animator* NewPlayingAnimator(RuntimeAnimatorController* controller)
    {
        // Must be in place before the Animator starts to play through its graph output. TearDown
        // takes it away again.
        SetAnimationOutputTargetResolver(Animator::ResolveOutputTarget);
        // The list of component classes ends with a null.
        const char* classes[] = {"Transform", "Animator", nullptr};
        GameObject* gameObject = CreateGameObject(CoreString("Animated"), classes);
        m_GameObjects.push_back(gameObject);
        Animator* animator = static_cast<Animator*>(gameObject->QueryComponentByType(Animator::GetTypeStatic()));
        // Giving the Animator a controller is what makes it create a controller playable of its
        // own.
        animator->SetRuntimeAnimatorController(controller);
        return animator;
    }

    AnimatorControllerPlayable* NewPlayable(RuntimeAnimatorController* controller)
    {
        AnimatorControllerPlayable* playable = aptest::Add<AnimatorControllerPlayable>(Graph());
        // A null controller is allowed and leaves the playable uninitialised. Anything the
        // controller needs, such as clips and behaviours, must be filled in before this call.
        playable->SetController(controller);
        return playable;
    }

    // A playable of MakeController(0.5) whose states play `idle` and `run`.
    AnimatorControllerPlayable* NewIdleRunPlayable(AnimationClip* idle, AnimationClip* run)
    {
        PlayableTestController* controller = MakeController(0.5f);
        // Order decides who plays what: index 0 is for Idle and index 1 for Run.
        controller->clips.push_back(PPtr<AnimationClip>(idle));
        controller->clips.push_back(PPtr<AnimationClip>(run));
        return NewPlayable(controller);
    }

    // Held by pointer so that TearDown can end the graph at a chosen point, before the objects are
    // freed.
    std::unique_ptr<smtest::ScopedGraph> m_Graph;
    std::vector<Object*> m_Objects;
    std::vector<GameObject*> m_GameObjects;
    std::deque<smtest::MachineBuilder> m_Machines;
    ChainedBlobAllocator m_Arena;
};

uint32_t CurrentState(const AnimatorControllerPlayable& playable)
{
    AnimatorStateInfo info;
    // A failed query gives 0, which is not the hash of either state, so a comparison with kIdle or
    // kRun fails as it should.
    return playable.GetAnimatorStateInfo(0, kStateSlotCurrent, info) ? info.m_NameID : 0;
}
} // namespace

TEST_F(ControllerPlayable, WithoutAControllerEverythingAnswersNotInitialized)
{
    AnimatorControllerPlayable* playable = NewPlayable(nullptr);
    LogCapture logs;
    // Layer 0 counts as fully weighted and all others as 0 even with no controller, and asking is
    // not logged.
    EXPECT_EQ(playable->GetLayerWeight(0), 1.0f);
    EXPECT_EQ(playable->GetLayerWeight(3), 0.0f);
    EXPECT_TRUE(logs.Get().empty());
    // Starts at 5 to show that a failed read writes 0 and does not leave the variable alone.
    float value = 5.0f;
    EXPECT_EQ(playable->GetFloat(kSpeed, value), uint32_t(kParameterNotInitialized));
    EXPECT_EQ(value, 0.0f);
    EXPECT_EQ(playable->GetLayerCount(), 0);
    EXPECT_EQ(playable->GetLayerIndex("Base"), -1);
    EXPECT_STREQ(playable->GetLayerName(0), "");
    // The getters only return a code. The message appears when that code is passed on together
    // with the parameter's name.
    playable->ReportParameterError(kParameterNotInitialized, "Speed");
    EXPECT_EQ(logs.Count("Animator has not been initialized."), 1);
}

TEST_F(ControllerPlayable, AControllerWithoutAConstantIsReportedInvalid)
{
    PlayableTestController* controller = Produce<PlayableTestController>();
    controller->SetName("Broken");
    LogCapture logs;
    AnimatorControllerPlayable* playable = NewPlayable(controller);
    EXPECT_EQ(logs.Count("The Animator Controller (Broken) you have used is not valid. Animations will not play"), 1);
    EXPECT_FALSE(playable->IsInitialized());
    EXPECT_EQ(playable->SetTrigger(kGo), uint32_t(kParameterNotInitialized));
    // An invalid controller builds no subgraph, so there is nothing connected to the playable.
    EXPECT_EQ(playable->GetInputCount(), 0u);
    // To an Animator such a controller is none: code 64 and the defaults.
    Animator* animator = Produce<Animator>();
    animator->AddPlayable(playable, 0);
    EXPECT_EQ(animator->SetTrigger(kGo), Animator::kNoControllerPlayable);
    EXPECT_EQ(animator->SetFloatDamp(kSpeed, 1.0f, 0.5f, 0.1f), Animator::kNoControllerPlayable);
    // The Animator's own default is -1, unlike the playable, which answers 1 for layer 0 when it
    // has no controller.
    EXPECT_EQ(animator->GetLayerWeight(0), -1.0f);
    EXPECT_EQ(animator->GetLayerCount(), 0);
    // Taken out by hand, since the Animator and the graph end at different times and neither
    // should be left with the other.
    animator->RemovePlayable(playable, 0);
}

// The Animator reads its first controller playable's floats and lists the
// parameters of all of them in order.
TEST_F(ControllerPlayable, TheAnimatorReadsThroughItsControllerPlayables)
{
    // Two playables with controllers of the same shape but separate values, so it shows whose
    // value is read.
    AnimatorControllerPlayable* first = NewPlayable(MakeController());
    AnimatorControllerPlayable* second = NewPlayable(MakeController());
    Animator* animator = Produce<Animator>();
    dynamic_array<AnimatorControllerParameter> parameters(kMemTempAlloc);
    animator->GetParameters(parameters);
    EXPECT_TRUE(parameters.empty());
    animator->AddPlayable(first, 0);
    animator->AddPlayable(second, 0);
    ASSERT_EQ(first->SetFloat(kSpeed, 1.5f), uint32_t(kParameterDone));
    ASSERT_EQ(second->SetFloat(kSpeed, 4.0f), uint32_t(kParameterDone));
    float value = 0.0f;
    EXPECT_EQ(animator->GetFloat(kSpeed, value), uint32_t(kParameterDone));
    EXPECT_EQ(value, 1.5f);
    // Reading an integer as a float is answered by the mismatch code and not by a conversion.
    EXPECT_EQ(animator->GetFloat(kCount, value), uint32_t(kParameterTypeMismatch));
    animator->GetParameters(parameters);
    // Three parameters from each controller. Speed is the second of its three, which puts it at 1
    // and at 3 + 1 = 4.
    ASSERT_EQ(parameters.size(), 6u);
    EXPECT_STREQ(parameters[1].m_Name.c_str(), "Speed");
    EXPECT_STREQ(parameters[4].m_Name.c_str(), "Speed");
    animator->RemovePlayable(first, 0);
    animator->RemovePlayable(second, 0);
}

TEST_F(ControllerPlayable, ParameterOperationsAnswerTheirStatus)
{
    AnimatorControllerPlayable* playable = NewPlayable(MakeController());
    // One row per parameter, with the code expected from setting it as a float, an integer and a
    // bool.
    struct Case
    {
        uint32_t id;
        uint32_t floatStatus, intStatus, boolStatus;
    };
    const Case cases[] = {
        {kSpeed, kParameterDone, kParameterTypeMismatch, kParameterTypeMismatch},
        {kCount, kParameterTypeMismatch, kParameterDone, kParameterTypeMismatch},
        {kGo, kParameterTypeMismatch, kParameterTypeMismatch, kParameterDone},
        {Hash("Missing"), kParameterNotFound, kParameterNotFound, kParameterNotFound},
    };
    // Each parameter gets all three calls, so the values read afterwards also show that the
    // refused calls changed nothing. A trigger takes a bool; an unknown ID is "not found" whatever
    // the type.
    for (const Case& c : cases)
    {
        EXPECT_EQ(playable->SetFloat(c.id, 2.5f), c.floatStatus);
        EXPECT_EQ(playable->SetInteger(c.id, 7), c.intStatus);
        EXPECT_EQ(playable->SetBool(c.id, true), c.boolStatus);
    }
    float f;
    int32_t i;
    EXPECT_EQ(playable->GetFloat(kSpeed, f), uint32_t(kParameterDone));
    EXPECT_EQ(f, 2.5f);
    EXPECT_EQ(playable->GetInteger(kCount, i), uint32_t(kParameterDone));
    EXPECT_EQ(i, 7);
    // A float written to the integer changed nothing.
    EXPECT_EQ(playable->GetFloat(kCount, f), uint32_t(kParameterTypeMismatch));
    // The variable held 2.5 from the read before, so the 0 was written by the refused call.
    EXPECT_EQ(f, 0.0f);

    dynamic_array<AnimatorControllerParameter> parameters(kMemTempAlloc);
    playable->GetParameters(parameters);
    // Listed in the order MakeController adds them: Go, Speed, Count.
    ASSERT_EQ(parameters.size(), 3u);
    EXPECT_STREQ(parameters[1].m_Name.c_str(), "Speed");
    EXPECT_EQ(parameters[1].m_Type, uint32_t(kValueFloat));
    EXPECT_EQ(parameters[0].m_Type, uint32_t(kValueTrigger));

    LogCapture logs;
    playable->ReportParameterError(kParameterTypeMismatch, "Count");
    // There is no name to go with 42, so the message shows the number itself.
    playable->ReportParameterErrorById(kParameterNotFound, 42);
    EXPECT_EQ(logs.Count("Parameter type 'Count' does not match."), 1);
    EXPECT_EQ(logs.Count("Parameter 'Hash 42' does not exist."), 1);
    EXPECT_EQ(logs.Get().size(), 2u);
}

TEST_F(ControllerPlayable, BadLayerIndicesLogAndAnswerTheDefaults)
{
    AnimatorControllerPlayable* playable = NewPlayable(MakeController());
    LogCapture logs;
    // A valid index must not log, which is checked before the bad ones are tried.
    EXPECT_EQ(playable->GetLayerWeight(0), 1.0f) << "layer 0 at its default weight";
    EXPECT_TRUE(logs.Get().empty());
    EXPECT_EQ(playable->GetLayerWeight(4), 0.0f);
    EXPECT_EQ(playable->GetLayerWeight(-1), 0.0f);
    playable->SetLayerWeight(4, 1.0f);
    // Once for reading the weight and once for setting it; the setter refuses the same indices as
    // the getter.
    EXPECT_EQ(logs.Count("Invalid Layer Index '4'"), 2);
    EXPECT_EQ(logs.Count("Invalid Layer Index '-1'"), 1);
    EXPECT_EQ(playable->GetLayerCount(), 1);
    EXPECT_EQ(playable->GetLayerIndex("Base"), 0);
    EXPECT_STREQ(playable->GetLayerName(0), "Base");
}

TEST_F(ControllerPlayable, ATriggerIsResetAfterTheStepThatConsumedIt)
{
    AnimatorControllerPlayable* playable = NewPlayable(MakeController());
    // The first step only enters the default state. Without it there would be no current state to
    // leave.
    playable->UpdateStateMachines(1.0f / 60.0f);
    EXPECT_EQ(CurrentState(*playable), kIdle);
    playable->SetTrigger(kGo);
    // A trigger is read through the bool getter.
    bool go = false;
    playable->GetBool(kGo, go);
    EXPECT_TRUE(go);
    // The transition has no duration, so Run is already current after this single step.
    playable->UpdateStateMachines(1.0f / 60.0f);
    EXPECT_EQ(CurrentState(*playable), kRun);
    playable->GetBool(kGo, go);
    EXPECT_FALSE(go);
    // In Run nothing reads Go: set again, it stays set.
    playable->SetTrigger(kGo);
    playable->UpdateStateMachines(1.0f / 60.0f);
    playable->GetBool(kGo, go);
    // A trigger is cleared by the transition that uses it, not by the passing of a step, so one
    // set too early stays pending.
    EXPECT_TRUE(go);
}

TEST_F(ControllerPlayable, TheSubgraphMirrorsTheLayersAndFollowsATransition)
{
    AnimationClip* idle = LengthClip(1.0f);
    AnimationClip* run = LengthClip(1.0f);
    AnimatorControllerPlayable* playable = NewIdleRunPlayable(idle, run);
    // The chain is playable, layer mixer, then one state mixer per layer, each at the input with
    // its layer's index.
    AnimationLayerMixerPlayable* layers = playable->GetInternalLayerMixer();
    ASSERT_NE(layers, nullptr);
    EXPECT_EQ(playable->GetInput(0), layers);
    ASSERT_EQ(layers->GetInputCount(), 1u);
    StateMachineMixerPlayable* mixer = playable->GetLayerStateMixer(0);
    EXPECT_EQ(layers->GetInput(0), mixer);
    // The state mixer belongs to the controller playable, which has to know its wiring, so others
    // may not change, weight or destroy it.
    EXPECT_FALSE(mixer->CanChangeInputs() || mixer->CanSetWeights() || mixer->CanDestroy());

    playable->UpdateStateMachines(0.1f);
    dynamic_array<AnimatorClipInfo> clips(kMemTempAlloc);
    playable->GetAnimatorClipInfo(0, false, clips);
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_EQ(clips[0].m_Clip, idle);
    // With a single state playing, its clip has the whole layer.
    EXPECT_FLOAT_EQ(clips[0].m_Weight, 1.0f);

    playable->SetTrigger(kGo);
    // The first step starts the transition and the second moves on inside it. Together they stay
    // below its 0.5 seconds, so the progress lies strictly between 0 and 1.
    playable->UpdateStateMachines(0.1f);
    playable->UpdateStateMachines(0.2f);
    EXPECT_TRUE(playable->IsInTransition(0));
    AnimatorTransitionInfo transition;
    EXPECT_TRUE(playable->GetAnimatorTransitionInfo(0, transition));
    EXPECT_GT(transition.m_NormalizedTime, 0.0f);
    EXPECT_LT(transition.m_NormalizedTime, 1.0f);
    // The two states share the layer by the transition's progress.
    dynamic_array<AnimatorClipInfo> nextClips(kMemTempAlloc);
    playable->GetAnimatorClipInfo(0, false, clips);
    playable->GetAnimatorClipInfo(0, true, nextClips);
    ASSERT_EQ(clips.size(), 1u);
    ASSERT_EQ(nextClips.size(), 1u);
    EXPECT_EQ(nextClips[0].m_Clip, run);
    EXPECT_FLOAT_EQ(nextClips[0].m_Weight, transition.m_NormalizedTime);
    // Whatever the next state gains the current one loses, so the layer's total stays at 1.
    EXPECT_FLOAT_EQ(clips[0].m_Weight + nextClips[0].m_Weight, 1.0f);
    AnimatorStateInfo next;
    EXPECT_TRUE(playable->GetAnimatorStateInfo(0, kStateSlotNext, next));
    EXPECT_EQ(next.m_NameID, kRun);
    EXPECT_FALSE(playable->HasState(0, Hash("Nowhere")));
    EXPECT_TRUE(playable->HasState(0, kRun));
}

// The playable holds its controller's clips by reference: a clip destroyed
// after the graph was built is not bound when its state starts.
TEST_F(ControllerPlayable, AClipDestroyedAfterTheGraphWasBuiltIsNotBound)
{
    AnimationClip* idle = LengthClip(1.0f);
    AnimationClip* run = LengthClip(1.0f);
    AnimatorControllerPlayable* playable = NewIdleRunPlayable(idle, run);
    playable->UpdateStateMachines(0.1f);
    // Removed from the list before it is freed here, or TearDown would free it a second time.
    m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), run));
    DestroyAndFreeObject(run);
    playable->SetTrigger(kGo);
    playable->UpdateStateMachines(0.1f);
    playable->UpdateStateMachines(0.2f);
    // The missing clip does not stop the state machine: the transition runs on and only the clip
    // list of the next state is empty.
    EXPECT_TRUE(playable->IsInTransition(0));
    dynamic_array<AnimatorClipInfo> current(kMemTempAlloc), next(kMemTempAlloc);
    playable->GetAnimatorClipInfo(0, false, current);
    playable->GetAnimatorClipInfo(0, true, next);
    ASSERT_EQ(current.size(), 1u);
    EXPECT_EQ(current[0].m_Clip, idle);
    EXPECT_TRUE(next.empty());
}

TEST_F(ControllerPlayable, GotoStateChecksItsLayerAndState)
{
    // Layer 1 is synchronised here: it follows machine 0 and cannot be sent to a state by itself.
    PlayableTestController* controller = MakeController(0.0f, true);
    AnimatorControllerPlayable* playable = NewPlayable(controller);
    playable->UpdateStateMachines(0.1f);
    LogCapture logs;
    // Layer -1 means that the state is searched for and none is named, so an unknown state is
    // reported as not found and not as a bad layer.
    playable->Play(-1, Hash("Nowhere"), 0.0f);
    playable->Play(1, kRun, 0.0f);
    playable->Play(7, kRun, 0.0f);
    // One message for each of the three calls, which shows that each is stopped by its first
    // failed check.
    ASSERT_EQ(logs.Get().size(), 3u);
    EXPECT_EQ(logs.Count("Animator.GotoState: State could not be found"), 1);
    EXPECT_EQ(logs.Count("Calling Animator.GotoState on Synchronize layer"), 1);
    EXPECT_EQ(logs.Count("Invalid Layer Index '7'"), 1);
    // Keeping the time, to the current state: nothing happens.
    playable->CrossFade(0, kIdle, 0.0f);
    // No request is pending, so the running state is not restarted.
    EXPECT_FALSE(playable->GetLayerStateMachineMemory(0)->m_ActiveGotoState);

    // This time the search finds Run on layer 0, where the request is then pending.
    playable->Play(-1, kRun, 0.5f);
    EXPECT_TRUE(playable->GetLayerStateMachineMemory(0)->m_ActiveGotoState);
    // Two steps of length zero let the request take effect without moving the time, so the state
    // is still at 0.5 afterwards.
    playable->UpdateStateMachines(0.0f);
    playable->UpdateStateMachines(0.0f);
    AnimatorStateInfo info;
    ASSERT_TRUE(playable->GetAnimatorStateInfo(0, kStateSlotCurrent, info));
    EXPECT_EQ(info.m_NameID, kRun);
    EXPECT_NEAR(info.m_NormalizedTime, 0.5f, 1e-6f);
}

TEST_F(ControllerPlayable, GotoStateWithoutItsStateMachineIsRefused)
{
    PlayableTestController* controller = MakeController();
    // The controller has a single machine, so index 5 points at none. It must be changed before
    // the playable is made from it.
    const_cast<LayerConstant*>(controller->constant->m_LayerArray[0].Get())->m_StateMachineIndex = 5;
    AnimatorControllerPlayable* playable = NewPlayable(controller);
    LogCapture logs;
    playable->Play(0, kRun, 0.0f);
    EXPECT_EQ(logs.Count("Animator.GotoState: Cannot find statemachine"), 1);
}

TEST_F(ControllerPlayable, ACurveDrivenParameterCannotBeSetAndFollowsItsCurve)
{
    PlayableTestController* controller = MakeController();
    AnimatorControllerPlayable* playable = NewPlayable(controller);
    // The Animator's animated values: one float, which a curve of the
    // Animator binds to Speed.
    aptest::BindingSetFake fake(1, 0, 0);
    // Ties the parameter Speed to animated float 0. The bindings only point at this local, which
    // has to stay alive while they are in use.
    AnimationParameterBinding binding{kSpeed, 0};
    fake.bindings.m_ParameterBindings = &binding;
    fake.bindings.m_ParameterBindingCount = 1;
    // Marks the bound parameters as driven by a curve. From here on the setter refuses Speed,
    // while Count, which no curve binds, is untouched.
    PrepareAnimationMemory(*playable, fake.bindings);
    EXPECT_EQ(playable->SetFloat(kSpeed, 3.0f), uint32_t(kParameterControlledByCurve));
    EXPECT_EQ(playable->IsParameterControlledByCurve(kSpeed), uint32_t(kParameterControlledByCurve));
    EXPECT_EQ(playable->IsParameterControlledByCurve(kCount), uint32_t(kParameterDone));

    // A playable under the controller's input writes the animated value.
    playable->UpdateStateMachines(0.1f);
    // Writes 1.75 to animated float 0, in place of a clip that would have a curve for it.
    aptest::PosePlayable* curve = aptest::Add<aptest::PosePlayable>(Graph());
    curve->Float(0, 1.75f);
    AnimationNodeOutput output{fake.NewState(), false};
    AnimationMixerPlayable* top = aptest::Add<AnimationMixerPlayable>(Graph());
    aptest::Feed(Graph(), curve, top, 1.0f);
    // The state mixer makes way for a chain made by hand, so the value at the layer's input is
    // known exactly.
    playable->GetInternalLayerMixer()->DisconnectInput(0);
    Graph().Connect(top, playable->GetInternalLayerMixer(), 0, 0);
    // Set explicitly after connecting, so that the new input counts in full.
    playable->GetInternalLayerMixer()->SetInputWeight(0, 1.0f);
    // After the inputs are evaluated, animated float 0 is copied to the parameter, which is the
    // one way left to change Speed.
    playable->Evaluate(fake.constant, fake.input, output);
    float speed = 0.0f;
    playable->GetFloat(kSpeed, speed);
    EXPECT_EQ(speed, 1.75f);
}

TEST_F(ControllerPlayable, BehaviourMessagesGoToTheEnabledBehavioursOfTheState)
{
    PlayableTestController* controller = MakeController();
    AnimationClip* first = Produce<AnimationClip>();
    AnimationClip* second = Produce<AnimationClip>();
    AnimationClip* third = Produce<AnimationClip>();
    // Clips serve as behaviours because the hooks take any object. Marking them shared keeps the
    // playable from copying them, so their instance IDs can be compared below.
    for (Object* behaviour : {first, second, third})
    {
        controller->behaviours.push_back(PPtr<Object>(behaviour));
        s_Shared.insert(behaviour->GetInstanceID());
    }
    // The range says that Idle on layer 0 has the three entries from 0 on in the index list, and
    // each entry names a behaviour.
    controller->description.m_StateMachineBehaviourRanges.push_back({StateKey{kIdle, 0}, StateRange{0, 3}});
    for (uint32_t index : {0u, 1u, 2u})
        controller->description.m_StateMachineBehaviourIndices.push_back(index);
    AnimatorControllerPlayable* playable = NewPlayable(controller);
    playable->CollectBehaviours(nullptr);
    EXPECT_FALSE(playable->CanRunInJob()) << "behaviours keep the graph on the main thread";
    // Disabled after the collection, so the check has to happen at the time of sending.
    s_Disabled.insert(second->GetInstanceID());

    AnimatorStateInfo idle;
    idle.m_FullPathID = kIdle;
    EXPECT_TRUE(playable->GetMessageSender().SendStateMessage(idle, 0, kStateEventEnter));
    // The disabled one in the middle is skipped, and the order of the others is kept.
    ASSERT_EQ(s_Invocations.size(), 2u);
    EXPECT_EQ(s_Invocations[0].behaviour, first->GetInstanceID());
    EXPECT_EQ(s_Invocations[1].behaviour, third->GetInstanceID());
    EXPECT_EQ(s_Invocations[0].slot, 22);
    EXPECT_TRUE(s_Invocations[0].hasController);

    // Another layer, or a state without behaviours: nothing.
    s_Invocations.clear();
    // The layer is part of the key: the same state on layer 1 has no range.
    EXPECT_FALSE(playable->GetMessageSender().SendStateMessage(idle, 1, kStateEventEnter));
    EXPECT_TRUE(s_Invocations.empty());

    LogCapture logs;
    EXPECT_FALSE(playable->GetMessageSender().SendStateMessage(idle, 0, 3));
    // Warned for each enabled behaviour, so two times, and no hook is called for an unknown code.
    EXPECT_EQ(logs.Count("Unknow Message ID: 3"), 2);
    EXPECT_TRUE(s_Invocations.empty());

    // The first behaviour removes the controller: the message stops there.
    s_RemoveControllerOf = playable;
    // Still true, since the first behaviour did handle the message before the controller went
    // away.
    EXPECT_TRUE(playable->GetMessageSender().SendStateMessage(idle, 0, kStateEventExit));
    // The third behaviour is enabled too but must not be called, as the data it was found through
    // went with the controller.
    ASSERT_EQ(s_Invocations.size(), 1u);
    EXPECT_EQ(s_Invocations[0].slot, 23);
}

TEST_F(ControllerPlayable, TheDispatchSendsEnterAndExitOnceAtTheStepThatChangedTheState)
{
    PlayableTestController* controller = MakeController();
    AnimationClip* onIdle = Produce<AnimationClip>();
    AnimationClip* onRun = Produce<AnimationClip>();
    for (Object* behaviour : {onIdle, onRun})
    {
        controller->behaviours.push_back(PPtr<Object>(behaviour));
        s_Shared.insert(behaviour->GetInstanceID());
    }
    // Sorted by state hash, then layer: Run's hash is the smaller.
    ASSERT_LT(kRun, kIdle);
    // Run takes entry 0 of the index list, which is 1 and so onRun. Idle takes entry 1, which is 0
    // and so onIdle. The crossed indices show that the list is really followed.
    controller->description.m_StateMachineBehaviourRanges.push_back({StateKey{kRun, 0}, StateRange{0, 1}});
    controller->description.m_StateMachineBehaviourRanges.push_back({StateKey{kIdle, 0}, StateRange{1, 1}});
    controller->description.m_StateMachineBehaviourIndices.push_back(1);
    controller->description.m_StateMachineBehaviourIndices.push_back(0);
    AnimatorControllerPlayable* playable = NewPlayable(controller);
    playable->CollectBehaviours(nullptr);
    dynamic_array<AnimatorControllerPlayable*> playables(kMemTempAlloc);
    // Gathers the playables that the dispatch goes through, here just this one.
    playable->CollectControllerPlayables(playables);

    std::vector<std::pair<int, Invocation>> seen;
    // Marks the first evaluation, so that the initial state is reported as entered.
    playable->GetControllerMemory()->m_FirstEval = 1;
    for (int frame = 0; frame < 6; ++frame)
    {
        if (frame == 3)
            playable->SetTrigger(kGo);
        playable->UpdateStateMachines(1.0f / 60.0f);
        // Moves the mark on by hand between the step and the dispatch. The entry into Idle must
        // still be sent in frame 0 and must not come again later.
        playable->GetControllerMemory()->m_FirstEval = 2;
        // Cleared per frame, so each recorded call can be paired with the frame that sent it.
        s_Invocations.clear();
        StateMachineBehaviourDispatch(playables, kStateEventEnter | kStateEventExit);
        for (const Invocation& invocation : s_Invocations)
            seen.push_back({frame, invocation});
    }
    // Idle is entered in frame 0. With no duration the change in frame 3 gives both remaining
    // messages at once, first the exit from Idle and then the entry into Run.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].first, 0);
    EXPECT_EQ(seen[0].second.slot, 22);
    EXPECT_EQ(seen[0].second.state, kIdle);
    EXPECT_EQ(seen[0].second.behaviour, onIdle->GetInstanceID());
    EXPECT_EQ(seen[1].first, 3);
    EXPECT_EQ(seen[1].second.slot, 23);
    EXPECT_EQ(seen[1].second.state, kIdle);
    EXPECT_EQ(seen[2].first, 3);
    EXPECT_EQ(seen[2].second.slot, 22);
    EXPECT_EQ(seen[2].second.state, kRun);
    EXPECT_EQ(seen[2].second.behaviour, onRun->GetInstanceID());
}

TEST_F(ControllerPlayable, ABehaviourThatRemovesTheControllerDuringTheStepEndsItSafely)
{
    // Idle leaves through the entry node 5 of a sub-state machine, whose
    // behaviour hears "OnStateMachineEnter" inside the step.
    smtest::MachineBuilder& machine = m_Machines.emplace_back();
    machine.Parameter(kGo, kValueTrigger);
    // An entry node with path 5 and one branch to state 1, which is Run. The branch has no
    // conditions, so it is taken whenever the node is reached.
    machine.Selector(true, 5, {{1, {}}});
    // The destination 30000 leads to that node and not straight to a state, so the step has to
    // pass through it.
    machine.State(kIdle).transitions = {machine.Transition(30000, {machine.Condition(kConditionIf, kGo)}, 0.5f)};
    machine.State(kRun);
    machine.Finish(nullptr);
    PlayableTestController* controller =
        NewSingleLayerController(machine.constant, machine.valuesConstant, machine.values, m_Arena);
    // This controller was not made through Produce, so it is added by hand for TearDown to free.
    m_Objects.push_back(controller);
    AnimationClip* behaviour = Produce<AnimationClip>();
    s_Shared.insert(behaviour->GetInstanceID());
    controller->behaviours.push_back(PPtr<Object>(behaviour));
    // The key is the path of the entry node, 5, on layer 0, so the states themselves have no
    // behaviour.
    controller->description.m_StateMachineBehaviourRanges.push_back({StateKey{5, 0}, StateRange{0, 1}});
    controller->description.m_StateMachineBehaviourIndices.push_back(0);
    AnimatorControllerPlayable* playable = NewPlayable(controller);
    playable->CollectBehaviours(nullptr);
    playable->UpdateStateMachines(0.1f);
    playable->SetTrigger(kGo);
    // Set after the first step, so the removal happens while the second step is still working with
    // the controller's memory.
    s_RemoveControllerOf = playable;
    playable->UpdateStateMachines(0.1f);
    ASSERT_EQ(s_Invocations.size(), 1u);
    EXPECT_EQ(s_Invocations[0].slot, 27);
    // The removal takes effect at once: controller, memory and subgraph are gone when the step
    // returns, and the step must not touch them after the message.
    EXPECT_EQ(playable->GetController(), nullptr);
    EXPECT_FALSE(playable->IsInitialized());
    EXPECT_EQ(playable->GetInternalLayerMixer(), nullptr);
}

TEST_F(ControllerPlayable, ASavedMemoryComesBackWithItsStateAndWiring)
{
    AnimatorControllerPlayable* source = NewPlayable(MakeController());
    // Brings the source to a state and a value that a fresh playable would not have.
    source->SetTrigger(kGo);
    source->UpdateStateMachines(0.1f);
    source->SetFloat(kSpeed, 4.0f);
    ASSERT_EQ(CurrentState(*source), kRun);

    // Built from the same controller, so the saved memory fits its layers and parameters.
    AnimatorControllerPlayable* playable = NewPlayable(source->GetController());
    StateMachineMixerPlayable* mixer = playable->GetLayerStateMixer(0);
    // Puts the mixer into the wiring of an interrupted transition on purpose. The saved memory has
    // no interruption, so restoring it must also rewire the mixer.
    AnimatorControllerPlayable::BeginInterruptionWiring(*mixer);
    ASSERT_EQ(mixer->GetHeldSlot(), StateMachineMixerPlayable::kCurrentSlot);
    playable->SetControllerMemory(*source->GetControllerMemory());
    EXPECT_EQ(CurrentState(*playable), kRun);
    float speed = 0.0f;
    playable->GetFloat(kSpeed, speed);
    EXPECT_EQ(speed, 4.0f);
    EXPECT_EQ(mixer->GetHeldSlot(), StateMachineMixerPlayable::kSpareSlot) << "not interrupted: normal wiring";
    // Restoring a memory also puts the playable into playback.
    EXPECT_TRUE(playable->GetControllerMemory()->m_InPlayback);

    // In playback the frames do not step the state machines.
    FrameData frame;
    // Half a second would clearly move the state's time if the frame stepped the machine.
    frame.deltaTime = 0.5;
    PlayableVisit visit{&frame, playable, nullptr, 0, 0, 1.0f, false};
    const float before = playable->GetLayerStateMachineMemory(0)->m_CurrentStatePreviousTime;
    playable->PrepareFrame(visit);
    EXPECT_EQ(playable->GetLayerStateMachineMemory(0)->m_CurrentStatePreviousTime, before);
}

TEST_F(ControllerPlayable, ASharedBehaviourIsOneInstanceAndAnOtherIsCopiedPerPlayable)
{
    PlayableTestController* controller = MakeController();
    AnimationClip* shared = Produce<AnimationClip>();
    AnimationClip* own = Produce<AnimationClip>();
    controller->behaviours.push_back(PPtr<Object>(shared));
    controller->behaviours.push_back(PPtr<Object>(own));
    // Only one of the two is listed as shared, so the other has to be copied.
    s_Shared.insert(shared->GetInstanceID());
    AnimatorControllerPlayable* a = NewPlayable(controller);
    AnimatorControllerPlayable* b = NewPlayable(controller);
    a->CollectBehaviours(nullptr);
    b->CollectBehaviours(nullptr);
    ASSERT_EQ(a->GetBehaviours().size(), 2u);
    EXPECT_EQ(a->GetBehaviours()[0], b->GetBehaviours()[0]);
    // The shared entry is the controller's own object in both playables.
    EXPECT_EQ(a->GetBehaviours()[0].GetInstanceID(), shared->GetInstanceID());
    EXPECT_NE(a->GetBehaviours()[1].GetInstanceID(), own->GetInstanceID());
    // The copies differ from each other as well as from the original, so what one playable changes
    // in its behaviour is not seen by the other.
    EXPECT_NE(a->GetBehaviours()[1], b->GetBehaviours()[1]);
    for (AnimatorControllerPlayable* playable : {a, b})
        if (Object* copy = playable->GetBehaviours()[1].Resolve())
        {
            EXPECT_EQ(copy->GetHideFlags(), 61u);
            // Handed to the fixture, which frees the copies with the other objects.
            m_Objects.push_back(copy);
        }
}

TEST_F(ControllerPlayable, AControllerWithoutBehavioursStaysJobSafe)
{
    PlayableTestController* controller = MakeController();
    AnimatorControllerPlayable* playable = NewPlayable(controller);
    EXPECT_TRUE(playable->CanRunInJob());
    // Changed before the controller is given to the new playable, which takes the setting into
    // account together with the behaviours.
    controller->multithreaded = false;
    AnimatorControllerPlayable* single = NewPlayable(nullptr);
    single->SetController(controller);
    EXPECT_FALSE(single->CanRunInJob());
}

// The Animator forwards to every controller below its playables: setters
// answer the OR of the codes, getters read the first, and without any
// controller the codes are 64 and the answers their defaults.
TEST_F(ControllerPlayable, TheAnimatorForwardsParametersLayersAndStatesWithItsCodes)
{
    Animator* animator = Produce<Animator>();
    // Nothing is connected yet, so each call must answer with its "no controller" value and not
    // fail.
    EXPECT_EQ(animator->SetFloat(kSpeed, 1.0f), Animator::kNoControllerPlayable);
    EXPECT_EQ(animator->SetFloatDamp(kSpeed, 1.0f, 0.5f, 0.1f), Animator::kNoControllerPlayable);
    EXPECT_EQ(animator->SetBool(kGo, true), Animator::kNoControllerPlayable);
    EXPECT_EQ(animator->SetInteger(kCount, 1), Animator::kNoControllerPlayable);
    EXPECT_EQ(animator->SetTrigger(kGo), Animator::kNoControllerPlayable);
    EXPECT_EQ(animator->ResetTrigger(kGo), Animator::kNoControllerPlayable);
    EXPECT_EQ(animator->IsParameterControlledByCurve(kSpeed), Animator::kNoControllerPlayable);
    EXPECT_EQ(animator->GetLayerCount(), 0);
    EXPECT_EQ(animator->GetLayerWeight(0), -1.0f);
    EXPECT_EQ(animator->GetLayerIndex("Base"), -1);
    EXPECT_STREQ(animator->GetLayerName(0), "");
    EXPECT_FALSE(animator->IsInTransition(0));
    EXPECT_FALSE(animator->HasState(0, kIdle));
    EXPECT_STREQ(animator->ResolveHash(kBase), "");
    AnimatorStateInfo info;
    // Preset to 7 to show that a failed query resets the info and does not leave old data in it.
    info.m_NameID = 7;
    EXPECT_FALSE(animator->GetAnimatorStateInfo(0, kStateSlotCurrent, info));
    EXPECT_EQ(info.m_NameID, 0u);

    // Two controllers, the second without the float: 1 | 4.
    AnimatorControllerPlayable* first = NewPlayable(MakeController());
    AnimatorControllerPlayable* second = NewPlayable(MakeController(0.0f, false, false));
    animator->AddPlayable(first, 0);
    animator->AddPlayable(second, 0);
    // The first controller sets the value (1) and the second does not know it (4), so the combined
    // answer is 5. A caller must test bits here and not compare with "done".
    EXPECT_EQ(animator->SetFloat(kSpeed, 2.0f), uint32_t(kParameterDone | kParameterNotFound));
    float value = 0.0f;
    // A failure in one controller does not undo the value set in another.
    EXPECT_EQ(first->GetFloat(kSpeed, value), uint32_t(kParameterDone));
    EXPECT_EQ(value, 2.0f);
    EXPECT_EQ(animator->SetInteger(kCount, 3), uint32_t(kParameterDone));
    int32_t count = 0;
    EXPECT_EQ(animator->GetInteger(kCount, count), uint32_t(kParameterDone));
    EXPECT_EQ(count, 3);
    // Both refuse with the same code, and combining equal codes gives that code again.
    EXPECT_EQ(animator->SetBool(kCount, true), uint32_t(kParameterTypeMismatch));
    EXPECT_EQ(animator->GetLayerCount(), 1);
    EXPECT_EQ(animator->GetLayerIndex("Base"), 0);
    EXPECT_STREQ(animator->GetLayerName(0), "Base");
    animator->SetLayerWeight(0, 0.25f);
    // Compared with the first playable, because layer getters read from that one.
    EXPECT_EQ(animator->GetLayerWeight(0), first->GetLayerWeight(0));
    EXPECT_TRUE(animator->HasState(0, kRun));

    // A trigger set through the Animator moves both to Run.
    EXPECT_EQ(animator->SetTrigger(kGo), uint32_t(kParameterDone));
    // The Animator only set the trigger. Each playable makes the change in its own step.
    first->UpdateStateMachines(0.1f);
    second->UpdateStateMachines(0.1f);
    EXPECT_EQ(CurrentState(*first), kRun);
    EXPECT_EQ(CurrentState(*second), kRun);
    ASSERT_TRUE(animator->GetAnimatorStateInfo(0, kStateSlotCurrent, info));
    EXPECT_EQ(info.m_NameID, kRun);
    animator->RemovePlayable(first, 0);
    animator->RemovePlayable(second, 0);
}

// The damped set moves from the last controller's value by
// (target - current) * |dt| / (|dt| + damp) and sets the result everywhere.
TEST_F(ControllerPlayable, TheDampedSetFollowsItsFormulaOverTheMagnitudeOfTheStep)
{
    Animator* animator = Produce<Animator>();
    AnimatorControllerPlayable* first = NewPlayable(MakeController());
    AnimatorControllerPlayable* second = NewPlayable(MakeController());
    animator->AddPlayable(first, 0);
    animator->AddPlayable(second, 0);
    struct Case
    {
        // The last field is the value that both controllers must have afterwards.
        float target, damp, delta, expected;
    };
    // current 2 (the second's): 2 + 2 * 0.5 / 1.5; a negative step the same;
    // damp 0 (or below) sets the target.
    const Case cases[] = {
        {4.0f, 1.0f, 0.5f, 2.0f + 2.0f * 0.5f / 1.5f},
        {4.0f, 1.0f, -0.5f, 2.0f + 2.0f * 0.5f / 1.5f},
        {4.0f, 0.0f, 0.5f, 4.0f},
        {4.0f, -1.0f, 0.5f, 4.0f},
    };
    for (const Case& c : cases)
    {
        // Both are set again for every case, since the case before has overwritten them. The two
        // values differ to show where the damping starts: from 2 the first case gives about 2.667,
        // while from 1 it would give 2.
        first->SetFloat(kSpeed, 1.0f);
        second->SetFloat(kSpeed, 2.0f);
        EXPECT_EQ(animator->SetFloatDamp(kSpeed, c.target, c.damp, c.delta), uint32_t(kParameterDone));
        float a = 0.0f, b = 0.0f;
        first->GetFloat(kSpeed, a);
        second->GetFloat(kSpeed, b);
        EXPECT_NEAR(a, c.expected, 1e-6f) << c.damp << " " << c.delta;
        // Exactly equal, because one result is computed and then set in both.
        EXPECT_EQ(a, b);
    }
    animator->RemovePlayable(first, 0);
    animator->RemovePlayable(second, 0);
}

// Play and cross-fade need "m_Controller" and its playable; a playable fed
// by another graph alone is not enough.
TEST_F(ControllerPlayable, TheAnimatorPlaysStatesOnlyWithItsOwnController)
{
    Animator* animator = Produce<Animator>();
    PlayableTestController* controller = MakeController();
    // Made by the test's graph and only added to the Animator, which therefore has no controller
    // of its own.
    AnimatorControllerPlayable* fed = NewPlayable(controller);
    fed->UpdateStateMachines(0.1f);
    animator->AddPlayable(fed, 0);
    animator->Play(kRun, 0, 0.0f, false);
    // The playable would accept the request, but the Animator never passes it on. Its name table
    // is out of reach in the same way.
    EXPECT_FALSE(fed->GetLayerStateMachineMemory(0)->m_ActiveGotoState);
    EXPECT_STREQ(animator->ResolveHash(kBase), "");
    animator->RemovePlayable(fed, 0);

    // This one has the controller set on it, so it has both the controller and a playable made for
    // it.
    Animator* own = NewPlayingAnimator(controller);
    AnimatorControllerPlayable* playable = own->GetControllerPlayable();
    ASSERT_NE(playable, nullptr);
    playable->UpdateStateMachines(0.1f);
    EXPECT_STREQ(own->ResolveHash(kBase), "Base");
    // A hash that the controller has no name for gives an empty text.
    EXPECT_STREQ(own->ResolveHash(12345), "");
    // No fade, layer 0, and the state entered at half of its length. The two steps of length zero
    // below let the request through and leave that time as it is.
    own->CrossFade(kRun, 0.0f, 0, 0.5f, false);
    playable->UpdateStateMachines(0.0f);
    playable->UpdateStateMachines(0.0f);
    AnimatorStateInfo info;
    ASSERT_TRUE(own->GetAnimatorStateInfo(0, kStateSlotCurrent, info));
    EXPECT_EQ(info.m_NameID, kRun);
    EXPECT_NEAR(info.m_NormalizedTime, 0.5f, 1e-6f);
    // The fixed-time form goes to the state at a time in seconds.
    own->Play(kIdle, 0, 0.0f, true);
    playable->UpdateStateMachines(0.0f);
    playable->UpdateStateMachines(0.0f);
    EXPECT_EQ(CurrentState(*playable), kIdle);
}

TEST(AnimatorHashes, StringToHashIsTheSignedCrcOfTheUtf8Bytes)
{
    // zlib.crc32 of the names, read as signed 32-bit values.
    EXPECT_EQ(Animator::StringToHash("abc"), int32_t(0x352441C2));
    // The top bit of this checksum is set, so the signed value is negative.
    EXPECT_EQ(Animator::StringToHash("Speed"), int32_t(0xCEE7D1F2u));
    EXPECT_LT(Animator::StringToHash("Speed"), 0);
    // The literal is split because a hex escape takes in every hex digit that follows, and the "e"
    // would become part of it.
    EXPECT_EQ(Animator::StringToHash("Gr\xC3\xB6\xC3\x9F"
                                     "e"),
              int32_t(0x946E9015u));
    // With no bytes the checksum is 0, so an empty name has the ID 0.
    EXPECT_EQ(Animator::StringToHash(""), 0);
    // A managed string hashes its ASCII units directly and others as UTF-8.
    const uint16_t ascii[] = {'a', 'b', 'c'};
    EXPECT_EQ(int32_t(ScriptingStringCRC32(ascii, 3)), Animator::StringToHash("abc"));
    // Five UTF-16 units become seven bytes: 0xF6 turns into C3 B6 and 0xDF into C3 9F, while the
    // three ASCII letters stay single bytes. Both functions must agree, or IDs made from managed
    // strings would not be found.
    const uint16_t wide[] = {'G', 'r', 0xF6, 0xDF, 'e'};
    EXPECT_EQ(int32_t(ScriptingStringCRC32(wide, 5)), Animator::StringToHash("Gr\xC3\xB6\xC3\x9F"
                                                                             "e"));
}

// Speed, recorder modes and the statistics of an Animator whose own
// controller plays.
TEST_F(ControllerPlayable, TheRecorderModesExcludeEachOtherAndSpeedFollowsThem)
{
    Animator* bare = Produce<Animator>();
    // Without evaluation data recording is ignored.
    bare->StartRecording(5);
    // The call is dropped without an error and the mode stays as it was.
    EXPECT_EQ(bare->GetRecorderMode(), Animator::kRecorderNone);

    Animator* animator = NewPlayingAnimator(MakeController());
    AnimatorControllerPlayable* playable = animator->GetControllerPlayable();
    ASSERT_NE(playable, nullptr);
    ASSERT_TRUE(animator->IsInitialized());
    // Outside of recording a negative speed counts as 0, so the Animator stands still and does not
    // run backwards.
    animator->SetScriptSpeed(-1.0f);
    EXPECT_EQ(animator->GetSpeed(), 0.0f);
    EXPECT_FALSE(animator->IsPlayingBackwards());
    // -1 says that there is no playback time.
    EXPECT_EQ(animator->GetScriptPlaybackTime(), -1.0f);
    {
        LogCapture logs;
        // More than 10000 frames cannot be had. The request is cut down to that number with a
        // message, and recording starts all the same.
        animator->StartRecording(20000);
        EXPECT_EQ(logs.Count("Could not allocate requested frameCount for Animator Recording. 10000 frames where "
                             "allocated."),
                  1);
    }
    EXPECT_EQ(animator->GetRecorder().GetFrameCount(), 10000);
    EXPECT_EQ(animator->GetRecorderMode(), Animator::kRecorderRecording);
    // No frame has been recorded yet, so there is no start time.
    EXPECT_EQ(animator->GetRecorderStartTime(), -1.0f);
    // Ignored while recording: the other mode has to be stopped first.
    animator->StartPlayback();
    EXPECT_EQ(animator->GetRecorderMode(), Animator::kRecorderRecording);
    // Recording, a negative speed stays and runs the recording backwards;
    // no frame is recorded meanwhile.
    animator->SetScriptSpeed(1.0f);
    // The first frame is placed at time 0 whatever its delta, and the second 0.25 seconds after
    // it.
    animator->RecordFrame(0.5f);
    animator->RecordFrame(0.25f);
    animator->SetScriptSpeed(-1.0f);
    EXPECT_EQ(animator->GetSpeed(), -1.0f);
    EXPECT_TRUE(animator->IsPlayingBackwards());
    // Running backwards, this must not be stored. If it were, the stop time below would be 0.5 and
    // not 0.25.
    animator->RecordFrame(0.25f);
    EXPECT_EQ(animator->GetRecorderStartTime(), 0.0f);
    EXPECT_EQ(animator->GetRecorderStopTime(), 0.25f);
    animator->StopRecording();

    // Playback seeks the newest frame not after the time; the rest is the
    // pending delta.
    animator->StartPlayback();
    EXPECT_EQ(animator->GetRecorderMode(), Animator::kRecorderPlayback);
    // The mode reaches the controller's memory too, which keeps the frames from stepping its state
    // machines.
    EXPECT_TRUE(playable->GetControllerMemory()->m_InPlayback);
    // The exclusion holds in this direction as well.
    animator->StartRecording(5);
    EXPECT_EQ(animator->GetRecorderMode(), Animator::kRecorderPlayback);
    // The recorded frames lie at 0 and 0.25. The newest one not after 0.2 is the one at 0, so the
    // whole 0.2 is left as the pending delta.
    animator->SetPlaybackTime(0.2f);
    EXPECT_EQ(animator->GetScriptPlaybackTime(), 0.2f);
    EXPECT_NEAR(animator->GetPendingPlaybackDelta(), 0.2f, 1e-6f);
    animator->StopPlayback();
    // The speed of -1 is no longer backed by a recording, so it counts as 0 again.
    EXPECT_EQ(animator->GetSpeed(), 0.0f);
    EXPECT_FALSE(playable->GetControllerMemory()->m_InPlayback);
    EXPECT_EQ(animator->GetScriptPlaybackTime(), -1.0f);

    // The Animator has no clips, so the shares are parts of a total of 0 and must print as 0.0%
    // and not as the result of a division by zero.
    EXPECT_EQ(std::string(bare->GetStats().c_str()),
              "Clip Count: 0\nCurves Pos: 0 Quat: 0 Euler: 0 Scale: 0 Muscles: 0 Generic: 0 PPtr: 0\nCurves Count: 0 "
              "Constant: 0 (0.0%) Dense: 0 (0.0%) Stream: 0 (0.0%)\n");
}
