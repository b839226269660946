#include <gtest/gtest.h>

#include "Runtime/Animation/AnimationEventDelivery.h"
#include "tests/Runtime/Mono/ScriptBehaviourFixture.h"

using ScriptBehaviourSupport::Drain;

namespace
{
class LegacyEventDelivery : public ScriptBehaviourTest
{
protected:
    void SetUp() override
    {
        ScriptBehaviourTest::SetUp();
        if (HasFatalFailure())
            return;
        CoreString error;
        m_Animation = static_cast<Animation*>(AddComponentByClassName(*m_Holder, "Animation", &error));
        ASSERT_NE(m_Animation, nullptr) << error.c_str();
        m_Made.push_back(m_Animation->GetInstanceID());
        m_First = AddScript(*m_Holder, "EventReceiver");
        m_Second = AddScript(*m_Holder, "EventReceiver");
        ASSERT_NE(m_Second, nullptr);
    }
    bool Fire(const char* name)
    {
        AnimationEvent event;
        event.functionName = name;
        AnimationState state;
        return FireAnimationEvent(event, *m_Animation, state);
    }
    Animation* m_Animation = nullptr;
    MonoBehaviour* m_First = nullptr;
    MonoBehaviour* m_Second = nullptr;
};
} // namespace

TEST_F(LegacyEventDelivery, EveryBehaviourReceivesItInComponentOrderDisabledOnesToo)
{
    m_Second->SetEnabled(false);
    EXPECT_TRUE(Fire("Hit"));
    EXPECT_EQ(Drain(), "Hit:on,Hit:off");
    // A method of a base class is found; a missing one is ignored.
    EXPECT_TRUE(Fire("FromBase"));
    EXPECT_TRUE(Fire("Nowhere"));
    EXPECT_EQ(Drain(), "base,base");
}

TEST_F(LegacyEventDelivery, TheParameterChoosesTheArgumentAndOtherKindsLogOncePerReceiver)
{
    m_Second->SetEnabled(false);
    for (const char* method : {"WithFloat", "WithInt", "WithString", "WithEnum", "WithObject"})
        Fire(method);
    EXPECT_EQ(Drain(), "float:0,float:0,int:0,int:0,string:[],string:[],enum:0,enum:0,object:null,object:null");
    LogCapture logs;
    Fire("WithDouble");
    Fire("WithTwo");
    EXPECT_EQ(Drain(), "");
    EXPECT_EQ(logs.Count("Failed to call AnimationEvent WithDouble of class EventReceiver.\nThe function must have "
                         "either 0 or 1 parameters and the parameter can only be: string, float, int, enum, Object "
                         "and AnimationEvent."),
              2);
    EXPECT_EQ(logs.Count("Failed to call AnimationEvent WithTwo of class EventReceiver."), 2);
}

TEST_F(LegacyEventDelivery, AnInactiveGameObjectGetsNothing)
{
    m_Holder->SetActive(false);
    EXPECT_FALSE(Fire("Hit"));
    EXPECT_EQ(Drain(), "");
}

TEST_F(LegacyEventDelivery, AReturnedEnumeratorRunsAsACoroutineAndDestructionWaits)
{
    Fire("Routine");
    EXPECT_EQ(Drain(), "routine,routine");
    EXPECT_FALSE(IsDestroyImmediateForbidden());
    SetFrame(2);
    GetDelayedCallManager()->Update(DelayedCallFrame);
    EXPECT_EQ(Drain(), "resumed,resumed");
}
