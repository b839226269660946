// The internal calls of the analytics handler and the custom-event data
// (OrvexEngine.Analytics), the remote settings (OrvexEngine.RemoteSettings)
// and the connect settings (OrvexEngine.Connect.OrvexConnectSettings). The
// managed handler and event data keep their native object in their first
// field. Argument checks raise NullReferenceException with their texts
// before any native work; a handler without a native one (no analytics
// manager) answers 1 from every sending call.
// Main thread, but for the two InternalDestroy calls, which finalizers run.

#include <cstdint>

#include "Bindings/BindingHelpers.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/ObjectModel/Interfaces/ModuleRegistry.h"
#include "Runtime/Web/Analytics/AnalyticsEvents.h"
#include "Runtime/Web/Analytics/AnalyticsHandler.h"
#include "Runtime/Web/Analytics/AnalyticsSession.h"
#include "Runtime/Web/Analytics/OrvexConnectSettings.h"
#include "Runtime/Web/Analytics/RemoteSettingsStore.h"

namespace
{
// Text of the exception EventOf raises when an event wrapper has no native object, for instance
// after Event_InternalDestroy has cleared its pointer.
const char kDestroyedEvent[] = "UserCustomEvent has already been destroyed";

// Reads the pointer that Handler_InternalCreate cached and raises nothing, so the result can be
// null and each caller picks its own answer for that. The cast is unchecked: pass a handler
// wrapper here, not an event wrapper, whose field holds a CustomEvent.
AnalyticsHandler* HandlerOf(MonoObject* self)
{
    return static_cast<AnalyticsHandler*>(Bindings::GetNativePointer(self));
}

// A null managed string becomes an empty one, so past this point null and "" can't be told apart.
// Calls that must refuse null, such as Handler_SetUserId, therefore test the MonoString before
// converting it.
CoreString Text(MonoString* text)
{
    return text != nullptr ? Scripting::StringToUTF8(text) : CoreString();
}

// --- OrvexEngine.Analytics.OrvexAnalyticsHandler ---------------------------------

void Handler_InternalCreate(MonoObject* self)
{
    OrvexAnalyticsManager* manager = GetOrvexAnalyticsManager();
    // Leaves the wrapper untouched, so no reference is taken and there is nothing to release
    // later. The other handler calls then take their null branch.
    if (manager == nullptr)
        return;
    AnalyticsHandler* handler = manager->GetHandler();
    // The handler comes from the manager and is not made here, so the wrapper takes a reference of
    // its own. Handler_InternalDestroy gives back exactly this one; without the AddRef it would
    // drop a reference held by someone else.
    handler->AddRef();
    Scripting::SetCachedNativePointer(self, handler);
}

// Undoes Handler_InternalCreate. A second call, or a call on a wrapper that never got a handler,
// finds null and returns, so the reference is released at most once.
void Handler_InternalDestroy(MonoObject* self)
{
    AnalyticsHandler* handler = HandlerOf(self);
    if (handler == nullptr)
        return;
    // Cleared before the release, because the release may end the handler's life and the wrapper
    // must not be left pointing at it. The local variable keeps the pointer for the last call.
    Scripting::SetCachedNativePointer(self, nullptr);
    handler->Release();
}

// Booleans cross the managed boundary as one byte, hence uint8_t and not bool. Without a handler
// the answer is 0.
uint8_t Handler_get_enabled(MonoObject* self)
{
    AnalyticsHandler* handler = HandlerOf(self);
    return handler != nullptr && handler->GetEnabledFlag();
}

void Handler_set_enabled(MonoObject* self, uint8_t enabled)
{
    // Any non-zero byte counts as true, so a 2 enables just as a 1 does. Without a handler the
    // value is dropped and a later read still gives 0.
    if (AnalyticsHandler* handler = HandlerOf(self))
        handler->SetEnabled(enabled != 0);
}

int32_t Handler_FlushEvents(MonoObject* self)
{
    AnalyticsHandler* handler = HandlerOf(self);
    return handler != nullptr ? handler->FlushEvents() : kAnalyticsResultNotInitialized;
}

// The argument is tested before the handler is looked up, so a null id raises even when there is
// no analytics manager. An empty id is not refused here and goes on to the handler.
int32_t Handler_SetUserId(MonoObject* self, MonoString* userId)
{
    if (userId == nullptr)
    {
        Scripting::RaiseNullExceptionFormatted("userId is null");
        // Raising does not replace the return: the call still has to leave here, or the null id
        // would go on to the handler as an empty string.
        return kAnalyticsResultInvalidData;
    }
    AnalyticsHandler* handler = HandlerOf(self);
    return handler != nullptr ? handler->SetUserId(Text(userId)) : kAnalyticsResultNotInitialized;
}

// The number goes to the handler as it came; no range is checked on this side, and the handler's
// own result code is what the script sees.
int32_t Handler_SetUserGender(MonoObject* self, int32_t gender)
{
    AnalyticsHandler* handler = HandlerOf(self);
    return handler != nullptr ? handler->SetUserGender(gender) : kAnalyticsResultNotInitialized;
}

int32_t Handler_SetUserBirthYear(MonoObject* self, int32_t year)
{
    AnalyticsHandler* handler = HandlerOf(self);
    return handler != nullptr ? handler->SetUserBirthYear(year) : kAnalyticsResultNotInitialized;
}

// Answers true when it has raised an exception, and the caller must then return at once. The
// product is tested first, so with both arguments null the script hears only about productId.
bool TransactionArgumentsRaise(MonoString* productId, MonoString* currency)
{
    if (productId == nullptr)
    {
        Scripting::RaiseNullExceptionFormatted("productId is null");
        return true;
    }
    if (currency == nullptr)
    {
        Scripting::RaiseNullExceptionFormatted("currency is null");
        return true;
    }
    return false;
}

int32_t Handler_Transaction(MonoObject* self, MonoString* productId, double amount, MonoString* currency)
{
    if (TransactionArgumentsRaise(productId, currency))
        return kAnalyticsResultInvalidData;
    AnalyticsHandler* handler = HandlerOf(self);
    if (handler == nullptr)
        return kAnalyticsResultNotInitialized;
    // Same native call as Handler_InternalTransaction makes, with an empty receipt, an empty
    // signature and false for the last flag. A script passing null, null and 0 there gets the same
    // arguments.
    return handler->Transaction(Text(productId), amount, Text(currency), CoreString(), CoreString(), false);
}

int32_t Handler_InternalTransaction(MonoObject* self, MonoString* productId, double amount, MonoString* currency,
                                    MonoString* receipt, MonoString* signature, uint8_t usingIapService)
{
    if (TransactionArgumentsRaise(productId, currency))
        return kAnalyticsResultInvalidData;
    AnalyticsHandler* handler = HandlerOf(self);
    if (handler == nullptr)
        return kAnalyticsResultNotInitialized;
    // Receipt and signature may be null and then arrive as empty strings; productId and currency
    // can't be null any more at this point.
    return handler->Transaction(Text(productId), amount, Text(currency), Text(receipt), Text(signature),
                                usingIapService != 0);
}

int32_t Handler_SendCustomEventName(MonoObject* self, MonoString* name)
{
    if (name == nullptr)
    {
        Scripting::RaiseNullExceptionFormatted("customEventName is null");
        return kAnalyticsResultInvalidData;
    }
    AnalyticsHandler* handler = HandlerOf(self);
    return handler != nullptr ? handler->SendCustomEventName(Text(name)) : kAnalyticsResultNotInitialized;
}

// The event is checked before the handler, so an event without a native object raises even when no
// handler exists. This reports its own text and does not go through EventOf.
int32_t Handler_SendCustomEvent(MonoObject* self, MonoObject* eventData)
{
    CustomEvent* event = static_cast<CustomEvent*>(Bindings::GetNativePointer(eventData));
    if (event == nullptr)
    {
        Scripting::RaiseNullExceptionFormatted("UserCustomEvent is null");
        return kAnalyticsResultInvalidData;
    }
    AnalyticsHandler* handler = HandlerOf(self);
    // The event is lent by reference. Its wrapper keeps the pointer, and Event_InternalDestroy
    // still deletes the event afterwards.
    return handler != nullptr ? handler->SendCustomEvent(*event) : kAnalyticsResultNotInitialized;
}

uint8_t Handler_get_limitUserTracking()
{
    // The privacy and device-statistics switches live in the analytics session, not in a handler.
    // These calls therefore take no self and work without a handler wrapper.
    return GetAnalyticsSession()->IsLimitUserTracking();
}

void Handler_set_limitUserTracking(uint8_t limit)
{
    GetAnalyticsSession()->SetLimitUserTracking(limit != 0);
}

uint8_t Handler_get_deviceStatsEnabled()
{
    return GetAnalyticsSession()->IsDeviceStatsEnabled();
}

void Handler_set_deviceStatsEnabled(uint8_t enabled)
{
    GetAnalyticsSession()->SetDeviceStatsEnabled(enabled != 0);
}

// --- OrvexEngine.Analytics.CustomEventData ---------------------------------------

CustomEvent* EventOf(MonoObject* self)
{
    // Unlike HandlerOf this raises when the pointer is missing, and still returns null to native
    // code. That is why the Add calls test the result before using it.
    return static_cast<CustomEvent*>(Bindings::GetNativePointerOrRaise(self, kDestroyedEvent));
}

void Event_InternalCreate(MonoObject* self, MonoString* name)
{
    // The wrapper is the sole owner of the new event. The memory label must stay the same as in
    // Event_InternalDestroy's ORVEX_DELETE. A null name raises nothing and gives an event with an
    // empty name.
    Scripting::SetCachedNativePointer(self, ORVEX_NEW(CustomEvent, kMemCloudService, Text(name)));
}

void Event_InternalDestroy(MonoObject* self)
{
    // Uses the plain lookup and not EventOf: an event already destroyed must end quietly here, not
    // raise from a finalizer.
    CustomEvent* event = static_cast<CustomEvent*>(Bindings::GetNativePointer(self));
    if (event == nullptr)
        return;
    // Cleared before the delete, so a later Add call on this wrapper raises the destroyed text
    // instead of reaching freed memory.
    Scripting::SetCachedNativePointer(self, nullptr);
    ORVEX_DELETE(event, kMemCloudService);
}

uint8_t Event_AddString(MonoObject* self, MonoString* key, MonoString* value)
{
    CustomEvent* event = EventOf(self);
    // The && stops at a missing event, so 1 means that the event exists and accepted the pair. A
    // null key or value is added as an empty string.
    return event != nullptr && event->AddString(Text(key), Text(value));
}

uint8_t Event_AddBool(MonoObject* self, MonoString* key, uint8_t value)
{
    CustomEvent* event = EventOf(self);
    return event != nullptr && event->AddBool(Text(key), value != 0);
}

// Byte, SByte, Int16, UInt16, Char and Int32 as an Int32: the unsigned ones
// zero-extended, the signed ones sign-extended.
template<class T>
uint8_t Event_AddAsInt32(MonoObject* self, MonoString* key, T value)
{
    CustomEvent* event = EventOf(self);
    // T decides how the value widens: the byte 0xFF arrives as 255 for uint8_t and as -1 for
    // int8_t. An instantiation must therefore match the managed parameter's width and sign.
    return event != nullptr && event->AddInt32(Text(key), static_cast<int32_t>(value));
}

// Kept apart from the Int32 path because the upper half of the range does not fit there:
// 4294967295 would turn into -1.
uint8_t Event_AddUInt32(MonoObject* self, MonoString* key, uint32_t value)
{
    CustomEvent* event = EventOf(self);
    return event != nullptr && event->AddUInt32(Text(key), value);
}

// Int64 and UInt64: the 64 bits unchanged.
uint8_t Event_AddInt64(MonoObject* self, MonoString* key, int64_t value)
{
    CustomEvent* event = EventOf(self);
    // Registered for AddUInt64 too, so a UInt64 of 18446744073709551615 reaches the event as -1,
    // with the same 64 bits.
    return event != nullptr && event->AddInt64(Text(key), value);
}

uint8_t Event_AddDouble(MonoObject* self, MonoString* key, double value)
{
    CustomEvent* event = EventOf(self);
    return event != nullptr && event->AddDouble(Text(key), value);
}

// --- OrvexEngine.RemoteSettings ----------------------------------------------------

RemoteSettingsStore& Store()
{
    // Asks the session anew on each call and keeps no reference between calls, so the Remote_
    // functions hold no state of their own.
    return GetAnalyticsSession()->GetRemoteSettings();
}

int32_t Remote_GetInt(MonoString* key, int32_t defaultValue)
{
    return Store().GetInt(Text(key), defaultValue);
}

float Remote_GetFloat(MonoString* key, float defaultValue)
{
    return Store().GetFloat(Text(key), defaultValue);
}

MonoString* Remote_GetString(MonoString* key, MonoString* defaultValue)
{
    // A null default is turned into "", so a script that passes null as its default gets an empty
    // string back, not null, when the default is the answer. The local copy keeps the characters
    // alive while the managed string is built.
    CoreString text = Store().GetString(Text(key), Text(defaultValue));
    return Scripting::NewStringUTF8(text.c_str());
}

uint8_t Remote_GetBool(MonoString* key, uint8_t defaultValue)
{
    return Store().GetBool(Text(key), defaultValue != 0);
}

uint8_t Remote_HasKey(MonoString* key)
{
    return Store().HasKey(Text(key));
}

MonoArray* Remote_GetKeys()
{
    return Bindings::NewStringArray(Store().GetKeys());
}

int32_t Remote_GetCount()
{
    return static_cast<int32_t>(Store().GetCount());
}

// Takes no arguments so that it can serve as the store's update hook, which
// InitializeConnectSettings installs. The managed method is looked up by these texts, so renaming
// RemoteSettings.CallOnUpdate on the script side must be matched here.
void CallManagedOnUpdate()
{
    ManagedMethodCall call =
        ManagedMethodCall::ForStaticMethod("OrvexEngine.dll", "OrvexEngine", "RemoteSettings", "CallOnUpdate");
    call.InvokeChecked();
}

// --- OrvexEngine.Connect.OrvexConnectSettings ---------------------------------------
// Without the settings object the getters answer the defaults and the
// setters do nothing.

uint8_t Connect_get_enabled()
{
    // The settings object is fetched on each call, so the getters and setters follow it if it
    // appears or goes away between calls.
    OrvexConnectSettings* settings = GetOrvexConnectSettings();
    return settings != nullptr && settings->m_Enabled;
}

void Connect_set_enabled(uint8_t value)
{
    if (OrvexConnectSettings* settings = GetOrvexConnectSettings())
        settings->m_Enabled = value != 0;
}

uint8_t Connect_get_testMode()
{
    OrvexConnectSettings* settings = GetOrvexConnectSettings();
    return settings != nullptr && settings->m_TestMode;
}

void Connect_set_testMode(uint8_t value)
{
    if (OrvexConnectSettings* settings = GetOrvexConnectSettings())
        settings->m_TestMode = value != 0;
}

MonoString* Connect_get_testEventUrl()
{
    OrvexConnectSettings* settings = GetOrvexConnectSettings();
    // Without settings the script gets an empty string, not null, and so needs no null test.
    return Scripting::NewStringUTF8(settings != nullptr ? settings->m_TestEventUrl.c_str() : "");
}

void Connect_set_testEventUrl(MonoString* value)
{
    // Null is stored as an empty text; a following read returns "" and not null.
    if (OrvexConnectSettings* settings = GetOrvexConnectSettings())
        settings->m_TestEventUrl = Text(value);
}

MonoString* Connect_get_testConfigUrl()
{
    OrvexConnectSettings* settings = GetOrvexConnectSettings();
    return Scripting::NewStringUTF8(settings != nullptr ? settings->m_TestConfigUrl.c_str() : "");
}

void Connect_set_testConfigUrl(MonoString* value)
{
    if (OrvexConnectSettings* settings = GetOrvexConnectSettings())
        settings->m_TestConfigUrl = Text(value);
}

int32_t Connect_get_testInitMode()
{
    OrvexConnectSettings* settings = GetOrvexConnectSettings();
    return settings != nullptr ? settings->m_TestInitMode : 0;
}

void Connect_set_testInitMode(int32_t value)
{
    if (OrvexConnectSettings* settings = GetOrvexConnectSettings())
        settings->m_TestInitMode = value;
}

// One row of a registration table. The function's signature is erased to a plain pointer, so the
// compiler can't compare it with the managed declaration: parameter order, widths and return type
// must be kept in step by hand.
struct Call
{
    const char* name;
    const void* function;
};

// The array is taken by reference so that N is deduced from it; a row added to a table is
// registered without any count to update.
template<size_t N>
void RegisterAll(const Call (&calls)[N])
{
    for (const Call& call : calls)
        Scripting::RegisterInternalCall(call.name, call.function);
}

// The function is a macro argument, so a comma in a template argument list would split it in two.
// The one-parameter Event_AddAsInt32<T> rows fit; a template with two arguments would need an
// alias.
#define ORVEX_CALL(name, function) {name, reinterpret_cast<const void*>(&function)}

void RegisterAnalyticsCalls()
{
    // Some managed methods share one function: AddChar and AddUInt16 both use the uint16_t
    // version, a managed char being a 16-bit unsigned value, and AddInt64 and AddUInt64 share
    // Event_AddInt64.
    static const Call kCalls[] = {
        ORVEX_CALL("OrvexEngine.Analytics.OrvexAnalyticsHandler::InternalCreate", Handler_InternalCreate),
        ORVEX_CALL("OrvexEngine.Analytics.OrvexAnalyticsHandler::InternalDestroy", Handler_InternalDestroy),
        ORVEX_CALL("OrvexEngine.Analytics.OrvexAnalyticsHandler::get_limitUserTracking",
                   Handler_get_limitUserTracking),
        ORVEX_CALL("OrvexEngine.Analytics.OrvexAnalyticsHandler::set_limitUserTracking",
                   Handler_set_limitUserTracking),
        ORVEX_CALL("OrvexEngine.Analytics.OrvexAnalyticsHandler::get_deviceStatsEnabled",
                   Handler_get_deviceStatsEnabled),
        ORVEX_CALL("OrvexEngine.Analytics.OrvexAnalyticsHandler::set_deviceStatsEnabled",
                   Handler_set_deviceStatsEnabled),
        ORVEX_CALL("OrvexEngine.Analytics.OrvexAnalyticsHandler::get_enabled", Handler_get_enabled),
        ORVEX_CALL("OrvexEngine.Analytics.OrvexAnalyticsHandler::set_enabled", Handler_set_enabled),
        ORVEX_CALL("OrvexEngine.Analytics.OrvexAnalyticsHandler::FlushEvents", Handler_FlushEvents),
        ORVEX_CALL("OrvexEngine.Analytics.OrvexAnalyticsHandler::SetUserId", Handler_SetUserId),
        ORVEX_CALL("OrvexEngine.Analytics.OrvexAnalyticsHandler::SetUserGender", Handler_SetUserGender),
        ORVEX_CALL("OrvexEngine.Analytics.OrvexAnalyticsHandler::SetUserBirthYear", Handler_SetUserBirthYear),
        ORVEX_CALL("OrvexEngine.Analytics.OrvexAnalyticsHandler::Transaction", Handler_Transaction),
        ORVEX_CALL("OrvexEngine.Analytics.OrvexAnalyticsHandler::InternalTransaction", Handler_InternalTransaction),
        ORVEX_CALL("OrvexEngine.Analytics.OrvexAnalyticsHandler::SendCustomEventName", Handler_SendCustomEventName),
        ORVEX_CALL("OrvexEngine.Analytics.OrvexAnalyticsHandler::SendCustomEvent", Handler_SendCustomEvent),
        ORVEX_CALL("OrvexEngine.Analytics.CustomEventData::InternalCreate", Event_InternalCreate),
        ORVEX_CALL("OrvexEngine.Analytics.CustomEventData::InternalDestroy", Event_InternalDestroy),
        ORVEX_CALL("OrvexEngine.Analytics.CustomEventData::AddString", Event_AddString),
        ORVEX_CALL("OrvexEngine.Analytics.CustomEventData::AddBool", Event_AddBool),
        ORVEX_CALL("OrvexEngine.Analytics.CustomEventData::AddChar", Event_AddAsInt32<uint16_t>),
        ORVEX_CALL("OrvexEngine.Analytics.CustomEventData::AddByte", Event_AddAsInt32<uint8_t>),
        ORVEX_CALL("OrvexEngine.Analytics.CustomEventData::AddSByte", Event_AddAsInt32<int8_t>),
        ORVEX_CALL("OrvexEngine.Analytics.CustomEventData::AddInt16", Event_AddAsInt32<int16_t>),
        ORVEX_CALL("OrvexEngine.Analytics.CustomEventData::AddUInt16", Event_AddAsInt32<uint16_t>),
        ORVEX_CALL("OrvexEngine.Analytics.CustomEventData::AddInt32", Event_AddAsInt32<int32_t>),
        ORVEX_CALL("OrvexEngine.Analytics.CustomEventData::AddUInt32", Event_AddUInt32),
        ORVEX_CALL("OrvexEngine.Analytics.CustomEventData::AddInt64", Event_AddInt64),
        ORVEX_CALL("OrvexEngine.Analytics.CustomEventData::AddUInt64", Event_AddInt64),
        ORVEX_CALL("OrvexEngine.Analytics.CustomEventData::AddDouble", Event_AddDouble),
    };
    RegisterAll(kCalls);
}

// The RemoteSettings calls are registered with the connect-settings module although their data
// sits in the analytics session. They belong with the update hook, which this module also installs
// and removes.
void RegisterConnectSettingsCalls()
{
    static const Call kCalls[] = {
        ORVEX_CALL("OrvexEngine.RemoteSettings::GetInt", Remote_GetInt),
        ORVEX_CALL("OrvexEngine.RemoteSettings::GetFloat", Remote_GetFloat),
        ORVEX_CALL("OrvexEngine.RemoteSettings::GetString", Remote_GetString),
        ORVEX_CALL("OrvexEngine.RemoteSettings::GetBool", Remote_GetBool),
        ORVEX_CALL("OrvexEngine.RemoteSettings::HasKey", Remote_HasKey),
        ORVEX_CALL("OrvexEngine.RemoteSettings::GetKeys", Remote_GetKeys),
        ORVEX_CALL("OrvexEngine.RemoteSettings::GetCount", Remote_GetCount),
        ORVEX_CALL("OrvexEngine.Connect.OrvexConnectSettings::get_enabled", Connect_get_enabled),
        ORVEX_CALL("OrvexEngine.Connect.OrvexConnectSettings::set_enabled", Connect_set_enabled),
        ORVEX_CALL("OrvexEngine.Connect.OrvexConnectSettings::get_testMode", Connect_get_testMode),
        ORVEX_CALL("OrvexEngine.Connect.OrvexConnectSettings::set_testMode", Connect_set_testMode),
        ORVEX_CALL("OrvexEngine.Connect.OrvexConnectSettings::get_testEventUrl", Connect_get_testEventUrl),
        ORVEX_CALL("OrvexEngine.Connect.OrvexConnectSettings::set_testEventUrl", Connect_set_testEventUrl),
        ORVEX_CALL("OrvexEngine.Connect.OrvexConnectSettings::get_testConfigUrl", Connect_get_testConfigUrl),
        ORVEX_CALL("OrvexEngine.Connect.OrvexConnectSettings::set_testConfigUrl", Connect_set_testConfigUrl),
        ORVEX_CALL("OrvexEngine.Connect.OrvexConnectSettings::get_testInitMode", Connect_get_testInitMode),
        ORVEX_CALL("OrvexEngine.Connect.OrvexConnectSettings::set_testInitMode", Connect_set_testInitMode),
    };
    RegisterAll(kCalls);
}

#undef ORVEX_CALL

// The remote settings' update reaches scripts once scripting is up.
void InitializeConnectSettings()
{
    SetRemoteSettingsUpdateCall(&CallManagedOnUpdate);
}

void CleanupConnectSettings()
{
    // Takes the hook away again, so that a later settings update no longer calls into managed code
    // through CallManagedOnUpdate.
    SetRemoteSettingsUpdateCall(nullptr);
}

// A namespace-scope object, constructed during static initialisation. It hands over just a
// function pointer, so no scripting call is made at that early point.
const ModuleRegistration s_AnalyticsModule(kModuleAnalytics, {.registerInternalCalls = &RegisterAnalyticsCalls});
// Unlike the analytics module this one has an initialise and a clean-up, which must stay a pair:
// one sets the update hook, the other clears it.
const ModuleRegistration s_ConnectSettingsModule(kModuleConnectSettings,
                                                 {.registerInternalCalls = &RegisterConnectSettingsCalls,
                                                  .initialize = &InitializeConnectSettings,
                                                  .cleanup = &CleanupConnectSettings});
} // namespace
