// The analytics script classes: every null argument raises its
// NullReferenceException text before any native work (no handler needed), a
// handler without the analytics manager answers 1, the custom-event data's
// adds widen their values as the event stores them, and the remote settings
// read back by kind in byte order.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "EngineAssemblyCalls.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/Web/Analytics/AnalyticsHandler.h"
#include "Runtime/Web/Analytics/AnalyticsSession.h"
#include "Support/EngineFixture.h"
#include "Support/TestManager.h"

namespace
{
using EngineAssemblyCalls::Call;
using EngineAssemblyCalls::CallResult;
using EngineAssemblyCalls::Text;
using EngineAssemblyCalls::Unbox;

// Calls the analytics and remote-settings script classes by method name through the engine
// assembly and checks the exception text or the unboxed result. The fixture makes managed handler
// and event objects, remembers each one and destroys them at teardown. Whether a handler has a
// native side depends on a test creating the analytics manager before it creates the handler. What
// was sent is read back from the analytics session, which also dispatches the remote settings.
// Null C strings become null managed strings, so argument tables can mix both.
MonoString* Str(const char* text)
{
    return text != nullptr ? Scripting::NewStringUTF8(text) : nullptr;
}

class AnalyticsBindingsTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        InstallScriptingRuntimeHooks();
        m_Handler = EngineAssemblyCalls::EngineClass("OrvexEngine.Analytics", "OrvexAnalyticsHandler");
        m_Data = EngineAssemblyCalls::EngineClass("OrvexEngine.Analytics", "CustomEventData");
        ASSERT_NE(m_Handler, nullptr);
        ASSERT_NE(m_Data, nullptr);
    }
    void TearDown() override
    {
        // Script objects go first, while the manager and the session still exist. An event that a
        // test has already destroyed is still in its list, so InternalDestroy runs twice on it and
        // has to accept that.
        for (MonoObject* handler : m_Handlers)
            Call(m_Handler, "InternalDestroy", {}, handler);
        for (MonoObject* data : m_Events)
            Call(m_Data, "InternalDestroy", {}, data);
        // Empty in the tests that run without a manager, where the reset does nothing.
        m_Manager.reset();
        // The session is reached through a global getter, so it is dropped here to keep queued
        // events and settings out of the next test.
        DestroyAnalyticsSession();
        EngineFixture::TearDown();
    }
    MonoObject* NewHandler()
    {
        // mono_object_new only allocates and runs no constructor, so InternalCreate is called by
        // hand to set up the native side.
        MonoObject* handler = g_MonoFunctions.mono_object_new(g_MonoFunctions.mono_domain_get(), m_Handler);
        Call(m_Handler, "InternalCreate", {}, handler);
        m_Handlers.push_back(handler);
        return handler;
    }
    MonoObject* NewData(const char* name)
    {
        // As with the handler, no constructor runs here; InternalCreate receives the event name.
        MonoObject* data = g_MonoFunctions.mono_object_new(g_MonoFunctions.mono_domain_get(), m_Data);
        Call(m_Data, "InternalCreate", {Str(name)}, data);
        m_Events.push_back(data);
        return data;
    }

    MonoClass* m_Handler = nullptr;
    MonoClass* m_Data = nullptr;
    std::vector<MonoObject*> m_Handlers;
    std::vector<MonoObject*> m_Events;
    std::unique_ptr<TestManager<OrvexAnalyticsManager>> m_Manager;
};

TEST_F(AnalyticsBindingsTest, NullArgumentsRaiseTheirTextsBeforeAnyNativeWork)
{
    MonoObject* handler = NewHandler(); // no analytics manager: no native handler
    // The managed object stays usable as an argument or target after its native event is gone,
    // which is the state two of the cases below need.
    MonoObject* destroyed = NewData("gone");
    Call(m_Data, "InternalDestroy", {}, destroyed);
    double amount = 1.0;
    uint8_t no = 0;
    int32_t value = 3;
    struct Case
    {
        MonoClass* klass;
        const char* method;
        // Reference arguments are the object pointers themselves, with nullptr as a managed null;
        // value types are addresses of the locals above, which must outlive the calls.
        std::vector<void*> arguments;
        MonoObject* target;
        const char* raised;
    } cases[] = {
        {m_Handler, "SetUserId", {nullptr}, handler, "NullReferenceException: userId is null"},
        {m_Handler, "Transaction", {nullptr, &amount, Str("EUR")}, handler,
         "NullReferenceException: productId is null"},
        {m_Handler, "Transaction", {Str("gem"), &amount, nullptr}, handler,
         "NullReferenceException: currency is null"},
        {m_Handler, "InternalTransaction", {Str("gem"), &amount, nullptr, nullptr, nullptr, &no}, handler,
         "NullReferenceException: currency is null"},
        {m_Handler, "SendCustomEventName", {nullptr}, handler, "NullReferenceException: customEventName is null"},
        {m_Handler, "SendCustomEvent", {nullptr}, handler, "NullReferenceException: UserCustomEvent is null"},
        {m_Handler, "SendCustomEvent", {destroyed}, handler, "NullReferenceException: UserCustomEvent is null"},
        {m_Data, "AddInt32", {Str("k"), &value}, destroyed,
         "NullReferenceException: UserCustomEvent has already been destroyed"},
    };
    // The whole text is compared, and the method name marks the failing row because EXPECT_EQ
    // carries on with the next one.
    for (const Case& c : cases)
        EXPECT_EQ(Call(c.klass, c.method, c.arguments, c.target).exception, c.raised) << c.method;
    // Without a native handler every sending call answers 1.
    int32_t gender = 1;
    EXPECT_EQ(Unbox<int32_t>(Call(m_Handler, "SetUserId", {Str("u")}, handler)), kAnalyticsResultNotInitialized);
    EXPECT_EQ(Unbox<int32_t>(Call(m_Handler, "SetUserGender", {&gender}, handler)), kAnalyticsResultNotInitialized);
    EXPECT_EQ(Unbox<int32_t>(Call(m_Handler, "SendCustomEventName", {Str("e")}, handler)),
              kAnalyticsResultNotInitialized);
    EXPECT_EQ(Unbox<int32_t>(Call(m_Handler, "FlushEvents", {}, handler)), kAnalyticsResultNotInitialized);
    EXPECT_FALSE(Unbox<bool>(Call(m_Handler, "get_enabled", {}, handler)));
}

TEST_F(AnalyticsBindingsTest, AddsWidenTheirValuesAndTheHandlerSendsThroughTheManager)
{
    // Must come before NewHandler: InternalCreate finds its native handler through the manager.
    m_Manager.reset(new TestManager<OrvexAnalyticsManager>(kAnalyticsManagerSlot));
    MonoObject* handler = NewHandler();
    EXPECT_TRUE(Unbox<bool>(Call(m_Handler, "get_enabled", {}, handler)));
    // Two references after creating a single script handler: the native handler is shared, not
    // owned by the script object alone.
    EXPECT_EQ((*m_Manager)->GetHandlerIfExists()->GetRefCount(), 2);
    MonoObject* data = NewData("shop");
    // Values at the edges of their types, so a wrong sign extension shows: byte 255 must stay 255
    // while sbyte -1 must stay -1.
    uint16_t letter = 'A';
    uint8_t byte = 255;
    int8_t sbyte = -1;
    int16_t shortValue = -2;
    uint64_t all = ~0ull;
    double half = 0.5;
    uint8_t yes = 1;
    EXPECT_TRUE(Unbox<bool>(Call(m_Data, "AddChar", {Str("c"), &letter}, data)));
    EXPECT_TRUE(Unbox<bool>(Call(m_Data, "AddByte", {Str("b"), &byte}, data)));
    EXPECT_TRUE(Unbox<bool>(Call(m_Data, "AddSByte", {Str("s"), &sbyte}, data)));
    EXPECT_TRUE(Unbox<bool>(Call(m_Data, "AddInt16", {Str("i"), &shortValue}, data)));
    EXPECT_TRUE(Unbox<bool>(Call(m_Data, "AddUInt64", {Str("u"), &all}, data)));
    EXPECT_TRUE(Unbox<bool>(Call(m_Data, "AddDouble", {Str("d"), &half}, data)));
    EXPECT_TRUE(Unbox<bool>(Call(m_Data, "AddBool", {Str("o"), &yes}, data)));
    // The key "o" is already taken, so the second add answers false and the event keeps one entry
    // for it.
    EXPECT_FALSE(Unbox<bool>(Call(m_Data, "AddBool", {Str("o"), &yes}, data)));
    EXPECT_EQ(Unbox<int32_t>(Call(m_Handler, "SendCustomEvent", {data}, handler)), kAnalyticsResultOk);
    // A name of 101 characters is refused with a result code, not an exception.
    EXPECT_EQ(Unbox<int32_t>(Call(m_Handler, "SendCustomEventName", {Str(std::string(101, 'n').c_str())}, handler)),
              kAnalyticsResultSizeLimitReached);
    // An empty currency is not a null one: it passes the null check and is answered as invalid
    // data.
    EXPECT_EQ(Unbox<int32_t>(Call(m_Handler, "Transaction", {Str("gem"), &half, Str("")}, handler)),
              kAnalyticsResultInvalidData);
    // Only the "shop" event is queued; the two refused calls before this leave nothing behind.
    std::vector<CoreString> sent = GetAnalyticsSession()->GetPendingTexts();
    ASSERT_EQ(sent.size(), 1u);
    // A substring search, since the event text holds more than these fields. The parameters keep
    // the order of the adds. 'A' is written as 65, and ~0ull as -1 because its 64 bits are read as
    // a signed number.
    EXPECT_NE(std::string(sent[0].c_str())
                  .find(R"("name":"shop","custom_params":{"c":65,"b":255,"s":-1,"i":-2,"u":-1,"d":0.5,"o":true}})"),
              std::string::npos)
        << sent[0].c_str();
}

TEST_F(AnalyticsBindingsTest, RemoteSettingsReadBackByKindInByteOrder)
{
    const char config[] = R"({"prefs":{"speed":1.5,"Lives":3,"name":"x","on":true}})";
    // The length leaves out the literal's terminating zero.
    ASSERT_TRUE(GetAnalyticsSession()->GetConfigListeners().Dispatch(config, sizeof(config) - 1));
    MonoClass* remote = EngineAssemblyCalls::EngineClass("OrvexEngine", "RemoteSettings");
    int32_t fallback = -7;
    float fallbackFloat = 9.0f;
    EXPECT_EQ(Unbox<int32_t>(Call(remote, "GetInt", {Str("Lives"), &fallback})), 3);
    // "speed" holds 1.5, and a value of another kind is not converted: the caller's fallback -7
    // comes back.
    EXPECT_EQ(Unbox<int32_t>(Call(remote, "GetInt", {Str("speed"), &fallback})), -7);
    // The fallback 9.0 differs from the stored value, so 1.5 can only have come from the settings;
    // it is exact in a float.
    EXPECT_EQ(Unbox<float>(Call(remote, "GetFloat", {Str("speed"), &fallbackFloat})), 1.5f);
    EXPECT_EQ(Text(Call(remote, "GetString", {Str("name"), Str("d")}).value), "x");
    EXPECT_EQ(Unbox<int32_t>(Call(remote, "GetCount")), 4);
    MonoArray* keys = reinterpret_cast<MonoArray*>(Call(remote, "GetKeys").value);
    ASSERT_NE(keys, nullptr);
    std::string joined;
    for (uintptr_t i = 0; i < Scripting::GetArrayLength(keys); ++i)
        joined += Text(Scripting::GetArrayElementObject(keys, i)) + ",";
    // Upper-case 'L' sorts before the lower-case letters, so "Lives" leads although "speed" comes
    // first in the config.
    EXPECT_EQ(joined, "Lives,name,on,speed,");
}
} // namespace
