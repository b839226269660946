#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include <mono/metadata/appdomain.h>
#include <mono/metadata/assembly.h>
#include <mono/metadata/class.h>
#include <mono/metadata/object.h>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Mono/ManagedMethodCall.h"

namespace
{
std::vector<std::string>& Logged()
{
    static std::vector<std::string> lines;
    return lines;
}

bool RecordLog(LogType, const char* format, va_list args)
{
    char text[1024];
    std::vsnprintf(text, sizeof(text), format, args);
    Logged().push_back(text);
    return true;
}

MonoMethod* ProbeMethod(const char* name, int parameterCount)
{
    MonoAssembly* assembly = mono_domain_assembly_open(mono_domain_get(), ORVEX_EXCEPTION_PROBE_ASSEMBLY);
    if (assembly == nullptr)
        return nullptr;
    MonoClass* klass = mono_class_from_name(mono_assembly_get_image(assembly), "OrvexTests", "Probe");
    return klass != nullptr ? mono_class_get_method_from_name(klass, name, parameterCount) : nullptr;
}

std::string Text(MonoObject* managedString)
{
    if (managedString == nullptr)
        return "<null>";
    char* utf8 = mono_string_to_utf8(reinterpret_cast<MonoString*>(managedString));
    std::string text = utf8;
    mono_free(utf8);
    return text;
}

class ManagedMethodCallTest : public testing::Test
{
protected:
    void SetUp() override
    {
        Logged().clear();
        AddLogListener(&RecordLog);
    }
    void TearDown() override { CleanupLogListeners(); }
};
} // namespace

TEST_F(ManagedMethodCallTest, ArgumentsArriveInOrder)
{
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
            c.withObject ? reinterpret_cast<MonoObject*>(mono_string_new(mono_domain_get(), "x")) : nullptr));
        MonoObject* exception = reinterpret_cast<MonoObject*>(1);
        EXPECT_EQ(Text(call.Invoke(&exception)), c.expected);
        EXPECT_EQ(exception, nullptr);
    }
    EXPECT_TRUE(Logged().empty());
}

TEST_F(ManagedMethodCallTest, AnEscapingExceptionIsHandedBackAndLoggedWhenAsked)
{
    MonoMethod* fail = ProbeMethod("Fail", 1);
    ASSERT_NE(fail, nullptr);
    for (bool logException : {false, true})
    {
        Logged().clear();
        ManagedMethodCall call(fail, nullptr, logException);
        call.Arguments().AddString("broken on purpose");
        MonoObject* exception = nullptr;
        EXPECT_EQ(call.Invoke(&exception), nullptr);
        ASSERT_NE(exception, nullptr);
        EXPECT_STREQ(mono_class_get_name(mono_object_get_class(exception)), "InvalidOperationException");
        ASSERT_EQ(Logged().size(), logException ? 1u : 0u);
        if (logException)
        {
            EXPECT_NE(Logged()[0].find("broken on purpose"), std::string::npos) << Logged()[0];
        }
    }
}

TEST_F(ManagedMethodCallTest, TooManyArgumentsAreRefused)
{
    ScriptingArguments arguments;
    for (int i = 0; i < ScriptingArguments::kMaxArguments; ++i)
        EXPECT_TRUE(arguments.AddBool(1));
    EXPECT_FALSE(arguments.AddObject(nullptr));
    EXPECT_EQ(arguments.GetCount(), int32_t(ScriptingArguments::kMaxArguments));
    EXPECT_EQ(Logged().size(), 1u);
}
