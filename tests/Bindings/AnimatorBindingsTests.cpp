// The Animator's calls from a script (AnimatorBindingsFixture.cs) over an
// Animator fed a controller playable: parameters set and read by name and
// by hash, the parameter list, a trigger that moves the state machine, the
// state and layer queries, and the behaviour lookups of a controller
// without behaviours.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Bindings/AnimatorBindings.h"
#include "Runtime/Animation/AnimationPlayableTestSupport.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/Playables/AnimatorControllerPlayable.h"
#include "Runtime/Core/Utilities/Crc32.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Support/EngineFixture.h"
#include "tests/Runtime/Mono/MonoTestSupport.h"
#define ORVEX_PLAYABLE_TEST_CONTROLLER_DECLARED
#include "tests/Runtime/Animation/PlayableTestController.h"
#include "tests/Runtime/Animation/StateMachineTestSupport.h"

namespace
{
// Managed probe methods run against a native Animator and each answers in one string, which the
// test compares with text built from the same hashes. SetUp works from the inside out: scripting,
// the state machine constant, a controller over it, a playable over the controller, and last the
// Animator that plays it; TearDown undoes this in reverse. The probes share that one Animator, so
// what a probe reports depends on the probes and the native update before it.
MonoImage* FixtureImage()
{
    // Opened on the first call and kept for the process. If the engine image is null then, this
    // stays null too, and the assertion in SetUp fails each test that follows.
    static MonoImage* image = MonoTestSupport::EngineImage() != nullptr
                                  ? MonoTestSupport::OpenImage(ORVEX_ANIMATOR_FIXTURE_ASSEMBLY)
                                  : nullptr;
    return image;
}

uint32_t Hash(const char* name)
{
    return ComputeCRC32OfString(name);
}

class AnimatorBindingsTest : public EngineFixture
{
protected:
    void RegisterTestClasses(TypeRegistry& registry) override { PlayableTestController::RegisterClass(registry); }
    void SetUp() override
    {
        ASSERT_NE(FixtureImage(), nullptr);
        StartObjectModel();
        // A fatal assertion inside a called function ends only that function, so SetUp has to ask
        // for the failure itself before it goes on.
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(InitializeScripting(MonoTestSupport::EngineImage()));
        m_ScriptManager = MonoTestSupport::MakeMonoManager();
        m_ScriptManager->RebuildTypeClassTables();
        // The flag outlives the fixture: another test in the same process builds a new fixture but
        // does not register the calls again.
        static bool registered = false;
        if (!registered)
        {
            registered = true;
            RegisterAnimatorBindings();
        }
        m_Graph = std::make_unique<smtest::ScopedGraph>();
        // Idle -> Run on the trigger Go; a float and an integer besides.
        m_Machine.Parameter(Hash("Go"), kValueTrigger);
        m_Machine.Parameter(Hash("Speed"), kValueFloat);
        m_Machine.Parameter(Hash("Count"), kValueInt);
        // Destination 1 is an index in order of adding: Idle is state 0 and Run, added next, is
        // state 1.
        m_Machine.State(Hash("Idle")).transitions = {
            m_Machine.Transition(1, {m_Machine.Condition(kConditionIf, Hash("Go"))})};
        m_Machine.State(Hash("Run"));
        m_Machine.Finish(nullptr);
        m_Controller =
            NewSingleLayerController(m_Machine.constant, m_Machine.valuesConstant, m_Machine.values, m_Arena);
        // The layer is read-only through the controller, hence the cast. The hash is the key under
        // which the loop below stores "Base", the layer name in the State probe's answer.
        const_cast<LayerConstant*>(m_Controller->constant->m_LayerArray[0].Get())->m_Binding = Hash("Base");
        for (const char* name : {"Go", "Speed", "Count", "Base"})
            m_Controller->names[Hash(name)] = name;
        m_Playable = aptest::Add<AnimatorControllerPlayable>(*m_Graph->Get());
        m_Playable->SetController(m_Controller);
        m_Animator = static_cast<Animator*>(
            Object::Produce(&Animator::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        m_Animator->AddPlayable(m_Playable, 0);
    }
    void TearDown() override
    {
        // TearDown also runs when SetUp stopped early, so each pointer may still be null. The
        // playable leaves the Animator before the Animator is freed and before the graph it was
        // added to goes.
        if (m_Animator != nullptr)
        {
            m_Animator->RemovePlayable(m_Playable, 0);
            DestroyAndFreeObject(m_Animator);
        }
        m_Graph.reset();
        if (m_Controller != nullptr)
            DestroyAndFreeObject(m_Controller);
        if (m_ScriptManager != nullptr)
            DestroyObjectHighLevel(m_ScriptManager, true);
        CleanupScripting();
        StopObjectModel();
    }
    std::string Probe(const char* method)
    {
        MonoObject* wrapper = Scripting::ScriptingWrapperFor(m_Animator);
        EXPECT_NE(wrapper, nullptr);
        return MonoTestSupport::ProbeText(FixtureImage(), "OrvexAnimatorFixture", "Probe", method, {wrapper});
    }

    MonoManager* m_ScriptManager = nullptr;
    std::unique_ptr<smtest::ScopedGraph> m_Graph;
    smtest::MachineBuilder m_Machine;
    // Handed to the controller builder in SetUp. As a member it outlives the controller, which
    // TearDown destroys first.
    ChainedBlobAllocator m_Arena;
    PlayableTestController* m_Controller = nullptr;
    AnimatorControllerPlayable* m_Playable = nullptr;
    Animator* m_Animator = nullptr;
};
} // namespace

// The hashes are unsigned, but the script prints them as signed integers, so the expected text
// casts them: a hash above 2147483647 shows as a negative number.
TEST_F(AnimatorBindingsTest, AScriptSetsAndReadsParametersAndSeesTheStateItsTriggerReaches)
{
    // The bool set on the integer is refused without a word.
    EXPECT_EQ(Probe("Parameters"), "1.5;4;False;3;Go=" + std::to_string(int32_t(Hash("Go"))) +
                                       ",Speed=" + std::to_string(int32_t(Hash("Speed"))) +
                                       ",Count=" + std::to_string(int32_t(Hash("Count"))) + ",");
    EXPECT_EQ(Probe("Trigger"), "True");
    // Nothing else in the test steps the state machine, so the transition that the trigger allows
    // is taken here, before State is asked.
    m_Playable->UpdateStateMachines(0.1f);
    EXPECT_EQ(Probe("State"), "True;True;1;Base;0;True;False;1");
    EXPECT_EQ(Probe("Behaviours"), "True;0;0");
}
