#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "Runtime/Animation/Playables/AnimatorBehaviourScripting.h"
#include "Runtime/Animation/Playables/AnimatorControllerPlayable.h"
#include "Runtime/Animation/RuntimeAnimatorController.h"
#include "Runtime/Core/Utilities/Crc32.h"
#include "tests/Runtime/Animation/StateMachineTestSupport.h"
#include "tests/Runtime/Animation/PlayableTestController.h"
#include "tests/Runtime/Mono/ScriptBehaviourFixture.h"

using ScriptBehaviourSupport::Drain;

namespace
{

const uint32_t kIdle = ComputeCRC32("Idle", 4);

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
        if (HasFatalFailure())
            return;
        m_Graph = std::make_unique<smtest::ScopedGraph>();
        m_Machine.State(kIdle);
        m_Machine.Finish(nullptr);
        ArenaRecordAllocator records(m_Arena);
        const LayerConstant* layers[] = {CreateLayerConstant(0, 0, records)};
        const StateMachineConstant* machines[] = {m_Machine.constant};
        m_Controller = static_cast<PlayableTestController*>(
            Object::Produce(&PlayableTestController::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        m_Controller->constant =
            CreateControllerConstant(layers, 1, machines, 1, m_Machine.valuesConstant, m_Machine.values, records);
    }
    void TearDown() override
    {
        m_Graph.reset();
        if (m_Controller != nullptr)
            DestroyAndFreeObject(m_Controller);
        ScriptBehaviourTest::TearDown();
    }
    // The scripts, in this order, as the state's behaviours on layer 0.
    AnimatorControllerPlayable* Play(std::initializer_list<const char*> scripts)
    {
        uint32_t index = 0;
        for (const char* script : scripts)
        {
            MonoBehaviour* behaviour = AddScript(*m_Holder, script);
            m_Behaviours.push_back(behaviour);
            m_Controller->behaviours.push_back(PPtr<Object>(behaviour));
            m_Controller->description.m_StateMachineBehaviourIndices.push_back(index++);
        }
        m_Controller->description.m_StateMachineBehaviourRanges.push_back({StateKey{kIdle, 0}, StateRange{0, index}});
        AnimatorControllerPlayable* playable = ORVEX_NEW(AnimatorControllerPlayable, kMemDirector);
        m_Graph->Get()->AddPlayable(playable);
        playable->SetController(m_Controller);
        playable->CollectBehaviours(nullptr);
        return playable;
    }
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
    std::vector<MonoBehaviour*> m_Behaviours;
};
} // namespace

TEST_F(BehaviourMessages, ShortAndLongFormsBothMatchAndTheLongOneGetsTheController)
{
    AnimatorControllerPlayable* playable = Play({"StateProbeShort", "StateProbeLong", "StateProbeShort"});
    EXPECT_TRUE(Enter(*playable));
    const std::string idle = std::to_string(int32_t(kIdle));
    EXPECT_EQ(Drain(), "short:" + idle + ":0:none,long:" + idle + ":0:handle,short:" + idle + ":0:none");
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
    EXPECT_EQ(logs.Count("Unknow Message ID: 3"), 2);
    EXPECT_EQ(Drain(), "");
}

TEST_F(BehaviourMessages, AThrowingBehaviourIsLoggedAndTheOthersStillRun)
{
    AnimatorControllerPlayable* playable = Play({"StateProbeThrows", "StateProbeShort"});
    LogCapture logs;
    EXPECT_TRUE(Enter(*playable));
    EXPECT_EQ(logs.Count("behaviour failed"), 1);
    EXPECT_EQ(Drain(), "short:" + std::to_string(int32_t(kIdle)) + ":0:none");
    EXPECT_FALSE(IsDestroyImmediateForbidden());
}

TEST_F(BehaviourMessages, AMethodOfAnotherShapeIsNeverCalledWithTheWrongArguments)
{
    AnimatorControllerPlayable* playable = Play({"StateProbeWrong", "StateProbeShort"});
    EXPECT_TRUE(Enter(*playable));
    EXPECT_EQ(Drain(), "short:" + std::to_string(int32_t(kIdle)) + ":0:none");
}
