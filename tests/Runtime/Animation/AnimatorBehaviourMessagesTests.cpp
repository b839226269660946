/*
 * Sends state-machine events to real script behaviours and checks which of their methods run, with
 * what arguments. Play attaches scripts to the Idle state of a small two-state controller and
 * returns a playable for it; events then go out either directly through Enter or from the dispatch
 * after a state-machine step. The scripts write each call to a journal, which Drain returns as
 * comma-separated entries and empties. The last tests turn to the script classes themselves and
 * check how their caches are marked as state-machine behaviours and as shared.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/Core/ControllerMemory.h"
#include "Runtime/Animation/Playables/AnimatorBehaviourScripting.h"
#include "Runtime/Animation/Playables/AnimatorControllerPlayable.h"
#include "Runtime/Animation/RuntimeAnimatorController.h"
#include "Runtime/Core/Utilities/Crc32.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingUtilities.h"
#include "tests/Runtime/Animation/PlayableTestController.h"
#include "tests/Runtime/Animation/StateMachineTestSupport.h"
#include "tests/Runtime/Mono/ScriptBehaviourFixture.h"

using ScriptBehaviourSupport::Drain;

namespace
{

// The lengths are given by hand and must match the names, without a terminator.
const uint32_t kIdle = ComputeCRC32("Idle", 4), kRun = ComputeCRC32("Run", 3), kGo = ComputeCRC32("Go", 2);

// A controller of one state whose behaviours are script behaviours of the
// holder (the message path is the same for any script behaviour).
class BehaviourMessages : public ScriptBehaviourTest
{
protected:
    void RegisterTestClasses(TypeRegistry& registry) override { PlayableTestController::RegisterClass(registry); }
    void SetUp() override
    {
        InstallAnimatorBehaviourScripting();
        ScriptBehaviourTest::SetUp();
        // A fatal assertion in the base set-up only leaves that function, so it has to be looked
        // for here before anything is built on top.
        if (HasFatalFailure())
            return;
        m_Graph = std::make_unique<smtest::ScopedGraph>();
        // Idle -> Run on Go, a fixed 0.25 s cross-fade.
        m_Machine.Parameter(kGo, kValueTrigger);
        // Destination 1 is the index of Run, which is added as the second state below.
        TransitionConstant* go = m_Machine.Transition(1, {m_Machine.Condition(kConditionIf, kGo)}, 0.25f);
        go->m_HasFixedDuration = true;
        m_Machine.State(kIdle).transitions = {go};
        m_Machine.State(kRun);
        m_Machine.Finish(nullptr);
        m_Controller =
            NewSingleLayerController(m_Machine.constant, m_Machine.valuesConstant, m_Machine.values, m_Arena);
    }
    void TearDown() override
    {
        // The graph goes first because its playables still refer to the controller. The controller
        // is null if the set-up stopped early.
        m_Graph.reset();
        if (m_Controller != nullptr)
            DestroyAndFreeObject(m_Controller);
        ScriptBehaviourTest::TearDown();
    }
    // The scripts, in this order, as the behaviours of Idle (and of Run
    // too, with `run`) on layer 0.
    AnimatorControllerPlayable* Play(std::initializer_list<const char*> scripts, bool run = false)
    {
        // Numbers the behaviours from 0 as they are added, so the index list is simply 0, 1, 2 and
        // ends up as the length of the range.
        uint32_t index = 0;
        for (const char* script : scripts)
        {
            MonoBehaviour* behaviour = AddScript(*m_Holder, script);
            m_Behaviours.push_back(behaviour);
            m_Controller->behaviours.push_back(PPtr<Object>(behaviour));
            m_Controller->description.m_StateMachineBehaviourIndices.push_back(index++);
        }
        // The ranges sorted by state hash: Run's is the smaller.
        if (run)
            m_Controller->description.m_StateMachineBehaviourRanges.push_back(
                {StateKey{kRun, 0}, StateRange{0, index}});
        // A range is a first index and a length: three scripts give {0, 3} for Idle on layer 0.
        m_Controller->description.m_StateMachineBehaviourRanges.push_back({StateKey{kIdle, 0}, StateRange{0, index}});
        AnimatorControllerPlayable* playable = ORVEX_NEW(AnimatorControllerPlayable, kMemDirector);
        m_Graph->Get()->AddPlayable(playable);
        // The controller must have its behaviours and ranges by now, as CollectBehaviours takes
        // them from it.
        playable->SetController(m_Controller);
        playable->CollectBehaviours(nullptr);
        return playable;
    }
    // Sends one event for Idle on layer 0 without stepping the machine. The hash is all that is
    // needed to find the state's behaviours; the result says whether at least one of them was run.
    bool Enter(AnimatorControllerPlayable& playable, int32_t code = kStateEventEnter)
    {
        AnimatorStateInfo info;
        info.m_FullPathID = kIdle;
        return playable.GetMessageSender().SendStateMessage(info, 0, code);
    }

    std::unique_ptr<smtest::ScopedGraph> m_Graph;
    smtest::MachineBuilder m_Machine;
    ChainedBlobAllocator m_Arena;
    PlayableTestController* m_Controller = nullptr;
    // In the order given to Play, so index 2 is the third script.
    std::vector<MonoBehaviour*> m_Behaviours;
};
} // namespace

TEST_F(BehaviourMessages, ShortAndLongFormsBothMatchAndTheLongOneGetsTheController)
{
    AnimatorControllerPlayable* playable = Play({"StateProbeShort", "StateProbeLong", "StateProbeShort"});
    EXPECT_TRUE(Enter(*playable));
    // Scripts receive the hash as a signed integer, so it is printed that way here too.
    const std::string idle = std::to_string(int32_t(kIdle));
    EXPECT_EQ(Drain(), "short:" + idle + ":0:none,long:" + idle + ":0:handle,short:" + idle + ":0:none");
    // Disabling is looked at when the message is sent, so no new collection is needed: the third
    // entry just disappears.
    m_Behaviours[2]->SetEnabled(false);
    EXPECT_TRUE(Enter(*playable));
    EXPECT_EQ(Drain(), "short:" + idle + ":0:none,long:" + idle + ":0:handle");
}

TEST_F(BehaviourMessages, AnUnknownCodeIsWarnedOncePerEnabledBehaviour)
{
    AnimatorControllerPlayable* playable = Play({"StateProbeShort", "StateProbeLong", "StateProbeShort"});
    m_Behaviours[1]->SetEnabled(false);
    LogCapture logs;
    EXPECT_FALSE(Enter(*playable, 3));
    // Three behaviours with one disabled leave two warnings.
    EXPECT_EQ(logs.Count("Unknow Message ID: 3"), 2);
    EXPECT_EQ(Drain(), "");
}

TEST_F(BehaviourMessages, AThrowingBehaviourIsLoggedAndTheOthersStillRun)
{
    AnimatorControllerPlayable* playable = Play({"StateProbeThrows", "StateProbeShort"});
    LogCapture logs;
    // The result is still true, because the behaviour after the throwing one ran.
    EXPECT_TRUE(Enter(*playable));
    EXPECT_EQ(logs.Count("behaviour failed"), 1);
    EXPECT_EQ(Drain(), "short:" + std::to_string(int32_t(kIdle)) + ":0:none");
    // The ban on immediate destruction must not stay in force after a script has thrown, or later
    // calls would be refused.
    EXPECT_FALSE(IsDestroyImmediateForbidden());
}

TEST_F(BehaviourMessages, AMethodOfAnotherShapeIsNeverCalledWithTheWrongArguments)
{
    AnimatorControllerPlayable* playable = Play({"StateProbeWrong", "StateProbeShort"});
    EXPECT_TRUE(Enter(*playable));
    // The first script's method does not match either accepted form, so it is passed over and only
    // the second one writes to the journal.
    EXPECT_EQ(Drain(), "short:" + std::to_string(int32_t(kIdle)) + ":0:none");
}

TEST_F(BehaviourMessages, EnterAndExitRunOnceEachAtTheStepsThatChangeTheState)
{
    // The ranges have to be sorted by hash, and Play adds Run before Idle on that assumption.
    ASSERT_LT(kRun, kIdle);
    AnimatorControllerPlayable* playable = Play({"StateProbeEnterExit"}, true);
    dynamic_array<AnimatorControllerPlayable*> playables(kMemTempAlloc);
    playable->CollectControllerPlayables(playables);
    const std::string idle = std::to_string(int32_t(kIdle)), run = std::to_string(int32_t(kRun));
    std::string trace;
    int ended = -1;
    // Marks the coming step as the first evaluation, for which entering the initial state must be
    // reported at frame 0.
    playable->GetControllerMemory()->m_FirstEval = 1;
    for (int frame = 0; frame < 60; ++frame)
    {
        if (frame == 30)
            playable->SetTrigger(kGo);
        // Taken before the step, so that the frame in which the transition ends shows up as a
        // change from true to false.
        const bool wasInTransition = playable->IsInTransition(0);
        playable->UpdateStateMachines(1.0f / 60.0f);
        if (wasInTransition && !playable->IsInTransition(0))
            ended = frame;
        StateMachineBehaviourDispatch(playables, kStateEventEnter | kStateEventExit | kStateEventUpdate);
        // Comes after the dispatch, so that frame 0 is still dispatched as the first evaluation.
        playable->CompleteFirstEvaluation();
        // Emptied in every frame, so each entry can be given the number of the frame that caused
        // it.
        const std::string journal = Drain();
        // The script has no OnStateUpdate: the update bit runs nothing.
        for (size_t start = 0; start < journal.size();)
        {
            // Cuts out one entry at a time. For "a,b" the first ends at 1; the second finds no
            // comma and ends at the length 3, after which start is 4 and the loop stops.
            size_t end = journal.find(',', start);
            end = end == std::string::npos ? journal.size() : end;
            trace += std::to_string(frame) + ":" + journal.substr(start, end - start) + " ";
            start = end + 1;
        }
    }
    // The cross-fade of 0.25 s at 60 frames a second ends 15 frames later.
    EXPECT_EQ(ended, 45);
    // Run is entered when the fade begins, but Idle is left only when it ends, 15 frames later.
    EXPECT_EQ(trace, "0:enter:" + idle + " 30:enter:" + run + " 45:exit:" + idle + " ");
}

TEST_F(BehaviourMessages, BehavioursAreFoundByTheirClassOrABaseOfIt)
{
    AnimatorControllerPlayable* playable = Play({"StateProbeShort", "StateProbeLong", "StateProbeShort"});
    MonoClass* shortClass = ScriptBehaviourSupport::FixtureClass("StateProbeShort");
    ASSERT_NE(shortClass, nullptr);
    // Two behaviours have this class, and the first in collection order is returned.
    EXPECT_EQ(GetStateMachineBehaviour(*playable, shortClass), m_Behaviours[0]);
    EXPECT_EQ(GetStateMachineBehaviour(*playable, ScriptBehaviourSupport::FixtureClass("StateProbeLong")),
              m_Behaviours[1]);
    dynamic_array<Object*> found(kMemTempAlloc);
    GetStateMachineBehaviours(*playable, shortClass, found);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[1], m_Behaviours[2]);
    // The base class of the probes finds all three.
    GetStateMachineBehaviours(*playable, g_MonoFunctions.mono_class_get_parent(shortClass), found);
    // The list already held two entries, so a count of 3 also shows that it is cleared and not
    // added to.
    EXPECT_EQ(found.size(), 3u);
    // A class that no behaviour has gives null.
    EXPECT_EQ(GetStateMachineBehaviour(*playable, ScriptBehaviourSupport::FixtureClass("StateProbeThrows")), nullptr);
}

TEST_F(BehaviourMessages, ScriptClassesAreMarkedAsStateMachineBehavioursAndAsShared)
{
    struct Case
    {
        const char* className;
        bool stateMachine;
        bool shared;
        // A state-machine behaviour is a ScriptableObject, made apart from
        // any game object.
        int32_t scriptType;
    };
    // The rows cover one flag without the other in both directions, so neither can be derived from
    // the other.
    const Case cases[] = {
        {"StateMachineProbe", true, false, kScriptTypeScriptableObject},
        {"SharedStateMachineProbe", true, true, kScriptTypeScriptableObject},
        {"SharedPlainProbe", false, true, kScriptTypeMonoBehaviour},
        {"StateProbeThrows", false, true, kScriptTypeMonoBehaviour},
    };
    for (const Case& c : cases)
    {
        MonoClass* klass = ScriptBehaviourSupport::FixtureClass(c.className);
        ASSERT_NE(klass, nullptr) << c.className;
        EXPECT_EQ(Scripting::GetScriptTypeOfClass(klass), c.scriptType) << c.className;
        MonoScriptCache* cache = MonoScriptCache::Create(klass, nullptr, 0);
        // Called directly here, since this test is about the marking and not about its
        // registration.
        AnimationScriptClassLoaded(cache);
        // Flag 0 marks a state-machine behaviour and flag 1 a shared one.
        EXPECT_EQ(cache->behaviourFlags[0], c.stateMachine) << c.className;
        EXPECT_EQ(cache->behaviourFlags[1], c.shared) << c.className;
        cache->Release();
    }
}

// The module's initialisation has every new script class cache marked; its
// clean-up stops that.
TEST_F(BehaviourMessages, TheModuleMarksCachesAsTheyAreMadeUntilItsCleanup)
{
    MonoClass* klass = ScriptBehaviourSupport::FixtureClass("SharedPlainProbe");
    ASSERT_NE(klass, nullptr);
    // Initialisation has to come first, as the second round checks that the clean-up takes the
    // callback away again.
    for (bool initialised : {true, false})
    {
        if (initialised)
            AnimationModuleInitialize();
        else
            AnimationModuleCleanup();
        EXPECT_EQ(GetGlobalCallbacks().scriptCacheEntryCreated.IsRegistered(AnimationScriptClassLoaded), initialised);
        MonoScriptCache* cache = MonoScriptCache::Create(klass, nullptr, 0);
        // Nothing calls the marking function here, so the flag can only be set through the
        // callback that runs when a cache is made.
        EXPECT_EQ(cache->behaviourFlags[1], initialised);
        cache->Release();
    }
}
