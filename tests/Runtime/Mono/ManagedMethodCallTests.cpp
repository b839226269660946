#include <gtest/gtest.h>

#include <string>

#include "Runtime/Mono/ManagedMethodCall.h"
#include "Support/LogCapture.h"
#include "tests/Runtime/Mono/MonoTestSupport.h"

namespace
{
using MonoTestSupport::Text;

MonoMethod* ProbeMethod(const char* name, int parameterCount)
{
    return MonoTestSupport::FindMethod(MonoTestSupport::ProbeImage(), "OrvexTests", "Probe", name, parameterCount);
}
} // namespace

TEST(ManagedMethodCallTest, ArgumentsArriveInOrder)
{
    LogCapture log;
    MonoMethod* describe = ProbeMethod("Describe", 3);
    ASSERT_NE(describe, nullptr);
    struct Case
    {
        const char* text;
        uint8_t flag;
        bool withObject;
        const char* expected;
    };
    for (const Case& c : {Case{"abc", 1, true, "abc|True|String"}, Case{nullptr, 0, false, "null|False|none"},
                          Case{"", 2, false, "|True|none"}})
    {
        ManagedMethodCall call(describe, nullptr, true);
        ASSERT_TRUE(call.Arguments().AddString(c.text));
        ASSERT_TRUE(call.Arguments().AddBool(c.flag));
        ASSERT_TRUE(call.Arguments().AddObject(
            c.withObject
                ? reinterpret_cast<MonoObject*>(g_MonoFunctions.mono_string_new(g_MonoFunctions.mono_domain_get(), "x"))
                : nullptr));
        MonoObject* exception = reinterpret_cast<MonoObject*>(1);
        EXPECT_EQ(Text(call.Invoke(&exception)), c.expected);
        EXPECT_EQ(exception, nullptr);
    }
    EXPECT_TRUE(log.Get().empty());
}

TEST(ManagedMethodCallTest, AnEscapingExceptionIsHandedBackAndLoggedWhenAsked)
{
    MonoMethod* fail = ProbeMethod("Fail", 1);
    ASSERT_NE(fail, nullptr);
    for (bool logException : {false, true})
    {
        LogCapture log;
        ManagedMethodCall call(fail, nullptr, logException);
        call.Arguments().AddString("broken on purpose");
        MonoObject* exception = nullptr;
        EXPECT_EQ(call.Invoke(&exception), nullptr);
        ASSERT_NE(exception, nullptr);
        EXPECT_STREQ(g_MonoFunctions.mono_class_get_name(g_MonoFunctions.mono_object_get_class(exception)),
                     "InvalidOperationException");
        ASSERT_EQ(log.Get().size(), logException ? 1u : 0u);
        if (logException)
        {
            EXPECT_NE(log.Get()[0].find("broken on purpose"), std::string::npos) << log.Get()[0];
        }
    }
}

TEST(ManagedMethodCallTest, TooManyArgumentsAreRefused)
{
    LogCapture log;
    ScriptingArguments arguments;
    for (int i = 0; i < ScriptingArguments::kMaxArguments; ++i)
        EXPECT_TRUE(arguments.AddBool(1));
    EXPECT_FALSE(arguments.AddObject(nullptr));
    EXPECT_EQ(arguments.GetCount(), int32_t(ScriptingArguments::kMaxArguments));
    EXPECT_EQ(log.Get().size(), 1u);
}
