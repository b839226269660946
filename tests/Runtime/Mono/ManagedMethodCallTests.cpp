#include <gtest/gtest.h>

#include <string>

#include "Runtime/Mono/ManagedMethodCall.h"
#include "Support/LogCapture.h"
#include "tests/Runtime/Mono/MonoTestSupport.h"

namespace
{
using MonoTestSupport::Messages;
using MonoTestSupport::Text;

ScriptingMethod ProbeMethod(const char* className, const char* name, int parameterCount)
{
    EXPECT_NE(MonoTestSupport::ProbeImage(), nullptr);
    MonoClass* klass = Scripting::FindClass("ExceptionProbe.dll", "OrvexTests", className);
    return Scripting::FindClassMethod(klass, name, parameterCount);
}

MonoObject* NewProbeObject(const char* className)
{
    EXPECT_NE(MonoTestSupport::ProbeImage(), nullptr);
    MonoClass* klass = Scripting::FindClass("ExceptionProbe.dll", "OrvexTests", className);
    MonoObject* object = g_MonoFunctions.mono_object_new(g_MonoFunctions.mono_domain_get(), klass);
    g_MonoFunctions.mono_runtime_object_init(object);
    return object;
}

MonoObject* ManagedText(const char* text)
{
    return reinterpret_cast<MonoObject*>(Scripting::NewStringUTF8(text));
}

} // namespace

TEST(ManagedMethodCallTest, ArgumentsArriveInOrder)
{
    LogCapture log;
    ScriptingMethod describe = ProbeMethod("Probe", "Describe", 3);
    ASSERT_TRUE(describe);
    struct Case
    {
        const char* text;
        uint8_t flag;
        bool withObject;
        const char* expected;
    };
    // A null text becomes the empty managed string.
    for (const Case& c : {Case{"abc", 1, true, "abc|True|String"}, Case{nullptr, 0, false, "|False|none"},
                          Case{"", 2, false, "|True|none"}})
    {
        ManagedMethodCall call(describe);
        ASSERT_TRUE(call.AddString(c.text));
        ASSERT_TRUE(call.AddBool(c.flag));
        ASSERT_TRUE(call.AddObject(c.withObject ? ManagedText("x") : nullptr));
        MonoObject* exception = reinterpret_cast<MonoObject*>(1);
        EXPECT_EQ(Text(call.Invoke(&exception)), c.expected);
        EXPECT_EQ(exception, nullptr);
    }
    EXPECT_TRUE(log.Get().empty());
}

TEST(ManagedMethodCallTest, TwelveTypedArgumentsReachTheirParameters)
{
    LogCapture log;
    ScriptingMethod twelve = ProbeMethod("CallTarget", "Twelve", 12);
    ASSERT_TRUE(twelve);
    struct Pair
    {
        int32_t x;
        int32_t y;
    } pair = {4, -5};
    MonoArray* numbers =
        g_MonoFunctions.mono_array_new(g_MonoFunctions.mono_domain_get(), g_MonoFunctions.mono_get_int32_class(), 3);
    MonoObject* out = nullptr;
    ManagedMethodCall call(twelve);
    call.AddBool(true);
    call.AddInt(-7);
    call.AddFloat(1.5f);
    call.AddString("text");
    call.AddObject(ManagedText("o"));
    call.AddStruct(&pair);
    call.AddArray(numbers);
    call.AddEnum(3);
    call.AddValue64(0x00000002u, 0x00000001u);
    call.AddIntPtr(reinterpret_cast<void*>(uintptr_t(1234)));
    call.AddManagedString(Scripting::NewStringUTF8("managed"));
    call.AddOutReference(&out);
    EXPECT_EQ(call.GetCount(), 12);
    EXPECT_EQ(call.GetKind(4), ScriptingArguments::kArgumentObject);

    // A copy of the block points at its own value slots.
    ManagedMethodCall copy = call;
    MonoObject* exception = nullptr;
    EXPECT_EQ(Text(copy.InvokeChecked(&exception)), "True|-7|15|text|String|4,-5|3|Third|4294967298|1234|managed");
    EXPECT_EQ(exception, nullptr);
    EXPECT_EQ(Text(out), "out:text");
    EXPECT_TRUE(log.Get().empty());

    // The thirteenth argument is refused.
    EXPECT_FALSE(call.AddInt(13));
    EXPECT_EQ(call.GetCount(), int32_t(ScriptingArguments::kMaxArguments));
    EXPECT_EQ(log.Get().size(), 1u);
}

TEST(ManagedMethodCallTest, AnEscapingExceptionIsHandedBackAndLoggedWithTheContext)
{
    ScriptingMethod fail = ProbeMethod("Probe", "Fail", 1);
    ASSERT_TRUE(fail);
    for (bool logException : {false, true})
    {
        LogCapture log;
        ManagedMethodCall call(fail);
        call.SetLogException(logException);
        call.SetContext(4321);
        call.AddString("broken on purpose");
        MonoObject* exception = nullptr;
        EXPECT_EQ(call.Invoke(&exception), nullptr);
        ASSERT_NE(exception, nullptr);
        EXPECT_STREQ(g_MonoFunctions.mono_class_get_name(g_MonoFunctions.mono_object_get_class(exception)),
                     "InvalidOperationException");
        ASSERT_EQ(log.Get().size(), logException ? 1u : 0u);
        if (logException)
        {
            EXPECT_EQ(log.Logs()[0].type, kLogTypeException);
            EXPECT_NE(log.Get()[0].find("broken on purpose"), std::string::npos) << log.Get()[0];
        }
    }
}

TEST(ManagedMethodCallTest, InvokeBoolAndIntReadTheBoxedResult)
{
    LogCapture log;
    ScriptingMethod isPositive = ProbeMethod("CallTarget", "IsPositive", 1);
    ScriptingMethod twice = ProbeMethod("CallTarget", "Twice", 1);
    ASSERT_TRUE(isPositive);
    ASSERT_TRUE(twice);
    struct Case
    {
        int32_t value;
        bool positive;
        bool throws;
    };
    for (const Case& c : {Case{5, true, false}, Case{-5, false, false}, Case{0, false, true}})
    {
        ManagedMethodCall call(isPositive);
        call.SetLogException(false);
        call.AddInt(c.value);
        MonoObject* exception = nullptr;
        EXPECT_EQ(call.InvokeBool(&exception), c.positive) << c.value;
        EXPECT_EQ(exception != nullptr, c.throws) << c.value;
    }
    ManagedMethodCall call(twice);
    call.AddInt(-21);
    EXPECT_EQ(call.InvokeInt(nullptr), -42);
    EXPECT_TRUE(log.Get().empty());
}

TEST(ManagedMethodCallTest, InvokeCheckedRefusesCallsThatDoNotFit)
{
    MonoObject* target = NewProbeObject("CallTarget");
    ScriptingMethod who = ProbeMethod("CallTarget", "Who", 0);
    ScriptingMethod twice = ProbeMethod("CallTarget", "Twice", 1);
    ScriptingMethod takesDerived = ProbeMethod("CallTarget", "TakesDerived", 1);
    ASSERT_TRUE(who);
    ASSERT_TRUE(twice);
    ASSERT_TRUE(takesDerived);

    struct Case
    {
        const char* label;
        ManagedMethodCall call;
        const char* message; // null: refused silently, or "" when the call runs
    };
    ManagedMethodCall noMethod{ScriptingMethod()};
    ManagedMethodCall instanceWithoutTarget(who);
    ManagedMethodCall staticWithTarget = ManagedMethodCall::ScriptingInvocationOnClass(target, twice);
    staticWithTarget.AddInt(1);
    ManagedMethodCall baseForDerived(takesDerived);
    baseForDerived.AddObject(NewProbeObject("LookupBase"));
    ManagedMethodCall wrongCount(twice);
    Case cases[] = {
        {"no method", noMethod, "Failed to call function because it was null"},
        {"instance", instanceWithoutTarget, "Failed to call instance function Who because the no object was provided"},
        {"static", staticWithTarget, "Failed to call static function Twice because an object was provided"},
        {"base for derived", baseForDerived, nullptr},
        {"wrong count", wrongCount, nullptr},
    };
    for (Case& c : cases)
    {
        LogCapture log;
        c.call.SetContext(77);
        MonoObject* exception = reinterpret_cast<MonoObject*>(1);
        EXPECT_EQ(c.call.InvokeChecked(&exception), nullptr) << c.label;
        EXPECT_EQ(exception, nullptr) << c.label;
        EXPECT_EQ(Messages(log),
                  c.message != nullptr ? std::vector<std::string>{c.message} : std::vector<std::string>{})
            << c.label;
    }

    LogCapture log;
    // A null object for a class parameter, an alternate target, a name lookup.
    ManagedMethodCall nullForClass(takesDerived);
    nullForClass.AddObject(nullptr);
    EXPECT_EQ(Text(nullForClass.InvokeChecked()), "null");
    ManagedMethodCall alternate(who);
    alternate.SetAlternateTarget(target);
    EXPECT_EQ(Text(alternate.InvokeChecked()), "target");
    ManagedMethodCall byName = ManagedMethodCall::ForMethodName(target, "Who");
    EXPECT_EQ(Text(byName.InvokeChecked()), "target");
    ManagedMethodCall byStatic =
        ManagedMethodCall::ForStaticMethod("ExceptionProbe.dll", "OrvexTests", "CallTarget", "Twice");
    byStatic.AddInt(4);
    EXPECT_EQ(byStatic.InvokeInt(nullptr), 8);
    EXPECT_FALSE(
        ManagedMethodCall::ForStaticMethod("ExceptionProbe.dll", "OrvexTests", "Missing", "Twice").GetMethod());
    EXPECT_TRUE(log.Get().empty());
}

TEST(ManagedMethodCallTest, TrimArgumentsPassesOnlyTheDeclaredOnes)
{
    ScriptingMethod twice = ProbeMethod("CallTarget", "Twice", 1);
    ASSERT_TRUE(twice);
    ManagedMethodCall call(twice);
    call.AddInt(10);
    call.AddInt(20);
    call.AddString("surplus");
    EXPECT_FALSE(call.CheckArguments(twice.method));
    EXPECT_EQ(call.TrimArguments(), 1);
    EXPECT_EQ(call.GetCount(), 1);
    EXPECT_EQ(call.InvokeInt(nullptr), 20);
}
