// The director animation playable calls through the engine assembly, seen
// from the native side: the graph's time mode and phase after a sync with
// each Animator update mode, the out handle of a missing output left as it
// was, a mixer's inputs, the refusal of a playable of another kind or a
// destroyed one, and the controller playable's parameter warnings by name
// and by "Hash <id>" over a controller of the suites' own.

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "EngineAssemblyCalls.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/Core/AnimationScriptingClasses.h"
#include "Runtime/Animation/Core/ClipBuilding.h"
#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Animation/Director/PlayableGraph.h"
#include "Runtime/Animation/Playables/AnimationMixerPlayable.h"
#include "Runtime/Animation/Playables/AnimatorControllerPlayable.h"
#include "Runtime/Core/Utilities/Crc32.h"
#include "Runtime/Mono/MonoWiring.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Support/EngineFixture.h"
#include "Support/LogCapture.h"
#include "tests/Runtime/Animation/PlayableTestController.h"
#include "tests/Runtime/Animation/StateMachineTestSupport.h"

using namespace EngineAssemblyCalls;

namespace
{
// Runs the playable script calls against a real graph and compares what they return with the
// native graph, playables and outputs behind the handles. Handles travel by address, both as
// inputs and as results that the call fills in. The fixture brings up the object model, scripting
// and the Mono wiring itself, owns one graph, and frees the objects that tests hand to it once
// that graph is gone. State machines are built in memory by the test support code, with names
// hashed by CRC-32 as the calls by name expect.
uint32_t Hash(const char* name)
{
    return ComputeCRC32(name, std::strlen(name));
}

// Does not call the base SetUp and TearDown; each start step here has its matching stop step, run
// in reverse order.
class AnimationPlayableBindingsTest : public EngineFixture
{
protected:
    // Registers the controller class that the last two tests build their controllers from.
    void RegisterTestClasses(TypeRegistry& registry) override { PlayableTestController::RegisterClass(registry); }
    void SetUp() override
    {
        StartObjectModel();
        ASSERT_TRUE(InitializeScripting(EngineImage()));
        InstallMonoWiring();
        m_Extensions = EngineClass("OrvexEngine.Experimental.Director", "AnimationPlayableGraphExtensions");
        m_Clip = EngineClass("OrvexEngine.Experimental.Director", "AnimationClipPlayable");
        m_Controller = EngineClass("OrvexEngine.Experimental.Director", "AnimatorControllerPlayable");
        ASSERT_NE(m_Extensions, nullptr);
        m_Graph = std::make_unique<smtest::ScopedGraph>();
        // A copy of the graph's handle kept in a member, because the calls take its address.
        m_GraphHandle = m_Graph->Get()->GetHandle();
    }
    void TearDown() override
    {
        // The graph goes before the objects, so that no playable is left that could still refer to
        // a controller or clip being freed.
        m_Graph.reset();
        for (Object* object : m_Objects)
            DestroyAndFreeObject(object);
        // The calls built the animation class cache; later suites expect it unbuilt.
        ClearAnimationScriptingClasses();
        // Undoes SetUp backwards: the wiring, then scripting, then the object model beneath them.
        UninstallMonoWiring();
        CleanupScripting();
        StopObjectModel();
    }
    // Creates a mixer that normalises its weights. The check is an EXPECT because gtest's ASSERT
    // macros need a function returning void.
    PlayableHandle Mixer(int32_t inputs)
    {
        PlayableHandle handle = PlayableHandle::Null();
        bool normalize = true;
        EXPECT_TRUE(Unbox<bool>(Call(m_Extensions, "INTERNAL_CALL_InternalCreateAnimationMixerPlayable",
                                     {&m_GraphHandle, &inputs, &normalize, &handle})));
        return handle;
    }

    std::unique_ptr<smtest::ScopedGraph> m_Graph;
    PlayableHandle m_GraphHandle;
    // Owned by the fixture and freed in TearDown. Tests add an object right after making it, so
    // that it is freed even when a later ASSERT ends the test.
    std::vector<Object*> m_Objects;
    MonoClass* m_Extensions = nullptr;
    MonoClass* m_Clip = nullptr;
    MonoClass* m_Controller = nullptr;
};

TEST_F(AnimationPlayableBindingsTest, TheGraphFollowsTheAnimatorsUpdateMode)
{
    struct Case
    {
        int32_t updateMode, timeMode, phase;
    };
    // From the second row on, each row changes the time mode or the phase set by the row before,
    // so a sync that did nothing would fail: the phase goes 3, 0, 3.
    const Case cases[] = {
        {Animator::kUpdateUnscaledTime, kDirectorUpdateUnscaledGameTime, 3},
        {Animator::kUpdateAnimatePhysics, kDirectorUpdateGameTime, 0},
        {Animator::kUpdateNormal, kDirectorUpdateGameTime, 3},
    };
    Animator* animator = static_cast<Animator*>(
        Object::Produce(&Animator::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    m_Objects.push_back(animator);
    // The managed object standing for the native Animator; a reference argument is passed as this
    // pointer itself.
    MonoObject* wrapper = Scripting::ScriptingWrapperFor(animator);
    ASSERT_NE(wrapper, nullptr);
    for (const Case& c : cases)
    {
        animator->SetUpdateMode(c.updateMode);
        const CallResult result = Call(m_Extensions, "InternalSyncUpdateAndTimeMode", {&m_GraphHandle, wrapper});
        EXPECT_EQ(result.exception, "");
        EXPECT_EQ(m_Graph->Get()->GetTimeUpdateMode(), c.timeMode) << c.updateMode;
        EXPECT_EQ(m_Graph->Get()->GetUpdatePhase(), c.phase) << c.updateMode;
    }
    // A null Animator is refused and changes nothing.
    m_Graph->Get()->SetUpdatePhase(5);
    const CallResult refused = Call(m_Extensions, "InternalSyncUpdateAndTimeMode", {&m_GraphHandle, nullptr});
    EXPECT_EQ(refused.exception.rfind("NullReferenceException", 0), 0u) << refused.exception;
    // 5 is none of the phases the modes above produce, so finding it again shows that the refused
    // call wrote nothing.
    EXPECT_EQ(m_Graph->Get()->GetUpdatePhase(), 5);
}

TEST_F(AnimationPlayableBindingsTest, OutputsAreCountedAndAMissingOneLeavesTheHandleUnwritten)
{
    PlayableHandle output = PlayableHandle::Null();
    EXPECT_TRUE(Unbox<bool>(Call(m_Extensions, "InternalCreateAnimationOutput",
                                 {&m_GraphHandle, Scripting::NewStringUTF8("Motion"), &output})));
    // Outputs have a handle pool of their own in the director manager, and the new handle must be
    // valid there.
    EXPECT_TRUE(GetDirectorManager().GetOutputHandlePool().IsValidHandle(output));
    EXPECT_EQ(Unbox<int32_t>(Call(m_Extensions, "InternalAnimationOutputCount", {&m_GraphHandle})), 1);

    // With a single output, 1 is the first index past the end and -1 lies below the range.
    for (int32_t index : {1, -1})
    {
        PlayableHandle untouched;
        // A byte pattern instead of a null handle: if the call wrote a null handle on failure, the
        // comparison would notice.
        std::memset(&untouched, 0xAB, sizeof(untouched));
        PlayableHandle probe = untouched;
        EXPECT_FALSE(Unbox<bool>(Call(m_Extensions, "InternalGetAnimationOutput", {&m_GraphHandle, &index, &probe})));
        EXPECT_EQ(std::memcmp(&probe, &untouched, sizeof(probe)), 0) << index;
    }
    int32_t first = 0;
    PlayableHandle found = PlayableHandle::Null();
    EXPECT_TRUE(Unbox<bool>(Call(m_Extensions, "InternalGetAnimationOutput", {&m_GraphHandle, &first, &found})));
    // Looking the output up by index gives the very handle that creating it returned.
    EXPECT_TRUE(found == output);

    Call(m_Extensions, "InternalDestroyOutput", {&m_GraphHandle, &output});
    EXPECT_EQ(Unbox<int32_t>(Call(m_Extensions, "InternalAnimationOutputCount", {&m_GraphHandle})), 0);
}

TEST_F(AnimationPlayableBindingsTest, AMixerGetsItsInputsAndOtherKindsOrDestroyedPlayablesAreRefused)
{
    PlayableHandle mixer = Mixer(3);
    // Resolves the handle to the native mixer; the ASSERT guards the accesses that follow.
    AnimationMixerPlayable* native = mixer.Get<AnimationMixerPlayable>();
    ASSERT_NE(native, nullptr);
    EXPECT_TRUE(native->m_NormalizeWeights);
    ASSERT_EQ(native->GetInputCount(), 3);
    // New inputs are unconnected and weigh 0, even though the mixer normalises its weights.
    for (int32_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(native->GetInputWeight(i), 0.0f);
        EXPECT_EQ(native->GetInput(i), nullptr);
    }
    // A mixer without inputs is allowed.
    EXPECT_EQ(Mixer(0).Get<Playable>()->GetInputCount(), 0);

    // The mixer is no clip playable.
    const CallResult other = Call(m_Clip, "INTERNAL_CALL_GetSpeed", {&mixer});
    // The handle is valid and only its kind is wrong, so this must raise an exception instead of
    // reading the mixer as a clip playable.
    EXPECT_EQ(other.exception.rfind("InvalidOperationException", 0), 0u) << other.exception;

    PlayableHandle controller = PlayableHandle::Null();
    // A null controller is accepted here: the playable is created without one.
    Call(m_Extensions, "INTERNAL_CALL_InternalCreateAnimatorControllerPlayable",
         {&m_GraphHandle, nullptr, &controller});
    // Both steps run before the handle is used again, so the call below gets a handle whose
    // playable is gone.
    m_Graph->Get()->DestroyPlayable(controller);
    m_Graph->Get()->DeleteDestroyedPlayables();
    const CallResult destroyed = Call(m_Controller, "INTERNAL_CALL_GetLayerCountInternal", {&controller});
    EXPECT_EQ(destroyed.exception, "InvalidOperationException: The playable passed as an argument is invalid. It may "
                                   "have been deleted.");
}

TEST_F(AnimationPlayableBindingsTest, ControllerParameterCallsWarnByNameOrByHash)
{
    smtest::MachineBuilder machine(1);
    // Parameters are stored under the hash of their name, which lets the calls by name and by id
    // reach the same value.
    machine.Parameter(Hash("Speed"), kValueFloat);
    machine.Parameter(Hash("Count"), kValueInt);
    machine.State(Hash("Idle"));
    // Completes the machine before its constants and values are handed to the controller.
    machine.Finish(nullptr);
    ChainedBlobAllocator arena;
    PlayableTestController* controller =
        NewSingleLayerController(machine.constant, machine.valuesConstant, machine.values, arena);
    m_Objects.push_back(controller);
    PlayableHandle handle = PlayableHandle::Null();
    ASSERT_TRUE(Unbox<bool>(Call(m_Extensions, "INTERNAL_CALL_InternalCreateAnimatorControllerPlayable",
                                 {&m_GraphHandle, nullptr, &handle})));
    // The script call was given no controller, so the test's own one is attached on the native
    // side.
    handle.Get<AnimatorControllerPlayable>()->SetController(controller);

    // Created after the setup, so that only messages from the calls below are counted.
    LogCapture logs;
    float value = 2.5f;
    Call(m_Controller, "INTERNAL_CALL_SetFloatString", {&handle, Scripting::NewStringUTF8("Speed"), &value});
    EXPECT_EQ(
        Unbox<float>(Call(m_Controller, "INTERNAL_CALL_GetFloatString", {&handle, Scripting::NewStringUTF8("Speed")})),
        2.5f);
    // Script ids are signed, so the unsigned CRC is cast and may turn negative; the warning text
    // checked below prints it in that signed form.
    int32_t speed = int32_t(Hash("Speed"));
    EXPECT_EQ(Unbox<float>(Call(m_Controller, "INTERNAL_CALL_GetFloatID", {&handle, &speed})), 2.5f);
    EXPECT_FALSE(Unbox<bool>(Call(m_Controller, "INTERNAL_CALL_IsParameterControlledByCurveString",
                                  {&handle, Scripting::NewStringUTF8("Speed")})));
    // Known names and ids of the right type warn about nothing, which makes the counts below start
    // from zero.
    EXPECT_TRUE(logs.Get().empty());

    // Setting an unknown parameter raises no exception; it only logs a warning with the name as
    // given.
    Call(m_Controller, "INTERNAL_CALL_SetFloatString", {&handle, Scripting::NewStringUTF8("Missing"), &value});
    int32_t id = 42;
    EXPECT_EQ(Unbox<int32_t>(Call(m_Controller, "INTERNAL_CALL_GetIntegerID", {&handle, &id})), 0);
    // "Speed" exists but is a float, so reading it as an integer gives 0 and the type warning, not
    // the missing one.
    EXPECT_EQ(Unbox<int32_t>(Call(m_Controller, "INTERNAL_CALL_GetIntegerID", {&handle, &speed})), 0);
    EXPECT_FALSE(Unbox<bool>(Call(m_Controller, "INTERNAL_CALL_IsParameterControlledByCurveID", {&handle, &id})));
    EXPECT_EQ(logs.Count("Parameter 'Missing' does not exist."), 1);
    // Twice, once from GetIntegerID and once from the curve query, both with id 42.
    EXPECT_EQ(logs.Count("Parameter 'Hash 42' does not exist."), 2);
    EXPECT_EQ(logs.Count("Parameter type 'Hash " + std::to_string(speed) + "' does not match."), 1);
    // One missing name, two missing ids and one wrong type: 1 + 2 + 1 = 4, with no further
    // message.
    EXPECT_EQ(logs.Get().size(), 4u);

    EXPECT_EQ(Unbox<int32_t>(Call(m_Controller, "INTERNAL_CALL_GetParameterCountInternal", {&handle})), 2);
    EXPECT_EQ(Unbox<int32_t>(Call(m_Controller, "INTERNAL_CALL_GetLayerCountInternal", {&handle})), 1);
    // The machine and the arena are locals that end with this test, while the controller lives on
    // until TearDown. The playable is removed here, while their data still exists.
    m_Graph->Get()->DestroyPlayable(handle);
    m_Graph->Get()->DeleteDestroyedPlayables();
}

TEST_F(AnimationPlayableBindingsTest, TheCurrentStateAndItsClipsReachScripts)
{
    smtest::MachineBuilder machine(1);
    machine.State(Hash("Idle"));
    machine.Finish(nullptr);
    ChainedBlobAllocator arena;
    PlayableTestController* controller = NewSingleLayerController(machine.constant, nullptr, nullptr, arena);
    m_Objects.push_back(controller);
    AnimationClip* clip = static_cast<AnimationClip*>(
        Object::Produce(&AnimationClip::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    m_Objects.push_back(clip);
    // Allocated from the clip's own blob allocator, so the constant belongs to the clip's memory
    // and not to the test's arena.
    ClipMuscleConstant* muscle = clip->GetBlobAllocator().Construct<ClipMuscleConstant>();
    muscle->m_StopTime = 1.0f;
    clip->SetMuscleClip(muscle, 1024);
    // Added before the controller is attached to the playable; it is the one clip that the
    // clip-info calls below report.
    controller->clips.push_back(PPtr<AnimationClip>(clip));
    PlayableHandle handle = PlayableHandle::Null();
    Call(m_Extensions, "INTERNAL_CALL_InternalCreateAnimatorControllerPlayable", {&m_GraphHandle, nullptr, &handle});
    AnimatorControllerPlayable* playable = handle.Get<AnimatorControllerPlayable>();
    playable->SetController(controller);
    // Runs the state machine once by 0.1 so that the layer has a current state to report.
    playable->UpdateStateMachines(0.1f);

    // The state records are zeroed and filled: the next slot stays zero.
    int32_t layer = 0;
    AnimatorStateInfo current, next;
    // Filled with a non-zero pattern so that the zeros expected below prove the call wrote the
    // record, even with no next state to describe.
    std::memset(&next, 0xAB, sizeof(next));
    Call(m_Controller, "INTERNAL_CALL_GetCurrentAnimatorStateInfoInternal", {&handle, &layer, &current});
    Call(m_Controller, "INTERNAL_CALL_GetNextAnimatorStateInfoInternal", {&handle, &layer, &next});
    EXPECT_EQ(current.m_NameID, Hash("Idle"));
    // No transition is running, so the next state has name id 0 and length 0.
    EXPECT_EQ(next.m_NameID, 0u);
    EXPECT_EQ(next.m_Length, 0.0f);
    int32_t idle = int32_t(Hash("Idle")), run = int32_t(Hash("Run"));
    EXPECT_TRUE(Unbox<bool>(Call(m_Controller, "INTERNAL_CALL_HasStateInternal", {&handle, &layer, &idle})));
    // "Run" was not added to the machine, so its hash is not found; "Idle" was.
    EXPECT_FALSE(Unbox<bool>(Call(m_Controller, "INTERNAL_CALL_HasStateInternal", {&handle, &layer, &run})));

    // Selects the current state when true and the next one when false. With no transition, the
    // first has one clip and the second none.
    bool isCurrent = true;
    EXPECT_EQ(Unbox<int32_t>(
                  Call(m_Controller, "INTERNAL_CALL_GetAnimatorClipInfoCountInternal", {&handle, &layer, &isCurrent})),
              1);
    isCurrent = false;
    EXPECT_EQ(Unbox<int32_t>(
                  Call(m_Controller, "INTERNAL_CALL_GetAnimatorClipInfoCountInternal", {&handle, &layer, &isCurrent})),
              0);
    MonoArray* clips = reinterpret_cast<MonoArray*>(
        Call(m_Controller, "INTERNAL_CALL_GetCurrentAnimatorClipInfoInternal", {&handle, &layer}).value);
    ASSERT_NE(clips, nullptr);
    // The array must agree with the count of 1 reported for the current state.
    EXPECT_EQ(Scripting::GetArrayLength(clips), 1u);
    m_Graph->Get()->DestroyPlayable(handle);
    m_Graph->Get()->DeleteDestroyedPlayables();
}
} // namespace
