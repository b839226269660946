#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Runtime/ObjectModel/MessageData.h"
#include "Runtime/ObjectModel/MessageParameterTypes.h"
#include "Runtime/ObjectModel/ScriptMessageId.h"
#include "Support/LogCapture.h"
#include "tests/Runtime/Mono/ScriptBehaviourFixture.h"

using namespace ScriptBehaviourSupport;

namespace
{
// Two script-visible messages with an int; the second carries the module
// option that disabled behaviours skip.
ScriptMessageId s_ProbeMessage("OnProbeMessage", kScriptMessageVisible, &MessageParameterTypes::Int);
ScriptMessageId s_ProbeModuleMessage("OnProbeModuleMessage", kScriptMessageVisible | kScriptMessageModuleOption,
                                     &MessageParameterTypes::Int);

MonoObject* BoxInt(int32_t value)
{
    return g_MonoFunctions.mono_value_box(g_MonoFunctions.mono_domain_get(), g_MonoFunctions.mono_get_int32_class(),
                                          &value);
}

MonoObject* BoxFloat(float value)
{
    return g_MonoFunctions.mono_value_box(g_MonoFunctions.mono_domain_get(), g_MonoFunctions.mono_get_single_class(),
                                          &value);
}
} // namespace

class BehaviourCallsTest : public ScriptBehaviourTest
{
protected:
    void SetUp() override
    {
        ScriptBehaviourTest::SetUp();
        if (HasFatalFailure())
            return;
        m_Receiver = AddScript(*m_Holder, "Receiver");
        m_Stepper = AddScript(*m_Holder, "Stepper");
        ASSERT_NE(m_Receiver, nullptr);
    }

    Coroutine* Call(const char* method, MonoObject* argument)
    {
        ScriptingMethod found = m_Receiver->FindInstanceMethod(method);
        EXPECT_TRUE(found) << method;
        return m_Receiver->CallMethodWithArgument(found, argument);
    }

    MonoBehaviour* m_Receiver = nullptr;
    MonoBehaviour* m_Stepper = nullptr;
};

struct ArgumentCase
{
    const char* method;
    // 'i' int, 'f' float, 's' string, 'b' the stepper's instance, '-' none.
    char argument;
    const char* called;
    // A logged text the call must give, or null for a clean call.
    const char* logged;
};

class CallByNameTest : public BehaviourCallsTest, public testing::WithParamInterface<ArgumentCase>
{
protected:
    MonoObject* Argument(char kind)
    {
        switch (kind)
        {
        case 'i':
            return BoxInt(3);
        case 'f':
            return BoxFloat(2.75f);
        case 's':
            return reinterpret_cast<MonoObject*>(String("hi"));
        case 'b':
            return m_Stepper->GetInstance();
        default:
            return nullptr;
        }
    }
};

TEST_P(CallByNameTest, ArgumentIsFittedToTheParameterOrTheShapeErrorIsLogged)
{
    const ArgumentCase& testCase = GetParam();
    LogCapture log;
    EXPECT_EQ(Call(testCase.method, Argument(testCase.argument)), nullptr);
    EXPECT_EQ(Drain(), testCase.called);
    if (testCase.logged != nullptr)
        EXPECT_TRUE(Logged(log, testCase.logged)) << (log.Get().empty() ? "nothing logged" : log.Get()[0]);
    else
        EXPECT_TRUE(log.Get().empty()) << log.Get()[0];
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, CallByNameTest,
    testing::Values(
        ArgumentCase{"TakesFloat", 'i', "float:300", nullptr}, ArgumentCase{"TakesInt", 'f', "int:2", nullptr},
        ArgumentCase{"TakesDouble", 'f', "double:275", nullptr},
        // No direct form: the managed late-bound call widens it.
        ArgumentCase{"TakesLong", 'i', "long:3", nullptr}, ArgumentCase{"TakesString", 's', "string:hi", nullptr},
        ArgumentCase{"TakesObject", 'i', "object:3", nullptr}, ArgumentCase{"TakesStepper", 'b', "stepper", nullptr},
        ArgumentCase{"TakesNone", 'i', "none", nullptr},
        // A number for a string goes the late-bound way, which finds no fitting method.
        ArgumentCase{"TakesString", 'i', "", "MissingMethodException"},
        ArgumentCase{"TakesTwo", 'i', "",
                     "Failed to call function TakesTwo of class Receiver\nCalling function TakesTwo with 1 "
                     "parameter but the function requires 2."},
        ArgumentCase{"TakesFloat", '-', "",
                     "Failed to call function TakesFloat of class Receiver\nCalling function TakesFloat "
                     "with no parameters but the function requires 1."}));

TEST_F(BehaviourCallsTest, ConvertNumericArgumentTruncatesTowardZeroAndRefusesOtherPairs)
{
    MonoObject* negative = BoxFloat(-2.75f);
    MonoObject* asInt = MonoBehaviour::ConvertNumericArgument(negative, 8);
    ASSERT_NE(asInt, nullptr);
    int32_t value = 0;
    std::memcpy(&value, g_MonoFunctions.mono_object_unbox(asInt), sizeof(value));
    EXPECT_EQ(value, -2);
    MonoObject* same = BoxInt(4);
    EXPECT_EQ(MonoBehaviour::ConvertNumericArgument(same, 8), same);
    // Int32 to Int64 and a string to Int32 have no conversion.
    EXPECT_EQ(MonoBehaviour::ConvertNumericArgument(same, 10), nullptr);
    EXPECT_EQ(MonoBehaviour::ConvertNumericArgument(reinterpret_cast<MonoObject*>(String("4")), 8), nullptr);
}

TEST_F(BehaviourCallsTest, AMethodReturningAnEnumeratorStartsACoroutine)
{
    Coroutine* coroutine = Call("Routine", nullptr);
    ASSERT_NE(coroutine, nullptr);
    EXPECT_EQ(Drain(), "r1");
    EXPECT_EQ(m_Receiver->GetCoroutines().First(), coroutine);
    m_Receiver->StopCoroutineNative(coroutine);
    EXPECT_TRUE(m_Receiver->GetCoroutines().IsEmpty());
}

TEST_F(BehaviourCallsTest, MessageArgumentsArePassedByTheirTypeAndAMismatchedObjectIsRefused)
{
    MessageData number;
    number.type = &MessageParameterTypes::Int;
    number.data = 4;
    m_Receiver->InvokeMessageMethod(m_Receiver->FindInstanceMethod("TakesInt"), &number);
    EXPECT_EQ(Drain(), "int:4");

    MessageData fraction;
    fraction.type = &MessageParameterTypes::Float;
    const float half = 0.5f;
    std::memcpy(&fraction.data, &half, sizeof(half));
    m_Receiver->InvokeMessageMethod(m_Receiver->FindInstanceMethod("TakesFloat"), &fraction);
    EXPECT_EQ(Drain(), "float:50");

    LogCapture log;
    MessageData object;
    object.type = &MessageParameterTypes::MonoObject;
    object.extra = reinterpret_cast<intptr_t>(m_Receiver->GetInstance());
    m_Receiver->InvokeMessageMethod(m_Receiver->FindInstanceMethod("TakesStepper"), &object);
    EXPECT_EQ(Drain(), "");
    EXPECT_TRUE(Logged(log, "TakesStepper couldn't be called because the expected parameter Stepper doesn't match "
                            "Receiver."));
}

TEST_F(BehaviourCallsTest, MessagesReachTheScriptAndTheModuleOptionSkipsDisabledBehaviours)
{
    MessageData data;
    data.type = &MessageParameterTypes::Int;
    data.data = 7;
    for (bool enabled : {true, false})
    {
        m_Receiver->SetEnabled(enabled);
        m_Holder->SendMessageAny(s_ProbeMessage, data);
        m_Holder->SendMessageAny(s_ProbeModuleMessage, data);
        EXPECT_EQ(Drain(), enabled ? "probe:7,module:7" : "probe:7") << enabled;
    }
}

TEST_F(BehaviourCallsTest, CallByNameWithoutArgumentsFindsOnlyParameterlessMethods)
{
    EXPECT_TRUE(m_Receiver->CallMethodByNameNoArgs("TakesNone"));
    EXPECT_FALSE(m_Receiver->CallMethodByNameNoArgs("TakesInt"));
    EXPECT_FALSE(m_Receiver->CallMethodByNameNoArgs("Missing"));
    EXPECT_EQ(Drain(), "none");
}

class StartTest : public ScriptBehaviourTest
{
protected:
    std::string FramePass(int32_t frame)
    {
        SetFrame(frame);
        GetDelayedCallManager()->Update(DelayedCallFrame);
        return Drain();
    }
};

TEST_F(StartTest, StartRunsOnceAtTheFirstDelayedPassOrBeforeTheFirstUpdate)
{
    MonoBehaviour* starter = AddScript(*m_Holder, "Starter");
    EXPECT_EQ(Drain(), "");
    EXPECT_EQ(FramePass(1), "start");
    starter->UpdateHook();
    EXPECT_EQ(Drain(), "update");
    // Toggling never starts it again.
    starter->SetEnabled(false);
    starter->SetEnabled(true);
    EXPECT_EQ(FramePass(2), "");

    GameObject* other = NewGameObject("Other");
    MonoBehaviour* early = AddScript(*other, "Starter");
    early->UpdateHook();
    EXPECT_EQ(Drain(), "start,update");
    EXPECT_EQ(FramePass(2), "");
}

TEST_F(StartTest, DisabledBehaviourStartsWhenEnabledAndStartWithoutUpdateOrAsCoroutineStillRuns)
{
    MonoBehaviour* starter = AddScript(*m_Holder, "Starter");
    starter->SetEnabled(false);
    EXPECT_EQ(FramePass(1), "");
    starter->SetEnabled(true);
    EXPECT_EQ(FramePass(1), "start");

    AddScript(*m_Holder, "StartOnly");
    EXPECT_EQ(FramePass(2), "start-only");
    AddScript(*m_Holder, "CoroutineStart");
    EXPECT_EQ(FramePass(2), "s1");
    EXPECT_EQ(FramePass(3), "s2");
}
