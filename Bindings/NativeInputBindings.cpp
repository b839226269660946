/*
 * Carries native input notifications into the managed NativeInputSystem class and answers that
 * class's internal calls. The static module registration supplies the entry points, and
 * initialization subscribes the binding step to the script-classes-ready callback. That step
 * refills one shared set of method handles and gives the input system a forwarder for each method
 * found. The forwarders read the same set when a notification arrives, so binding has to come
 * before the first one.
 */
#include "Bindings/NativeInputBindings.h"

#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/ObjectModel/Interfaces/ModuleRegistry.h"
#include "Runtime/PlayerLoop/NativeInputSystem.h"
#include "Runtime/PlayerLoop/TimeManager.h"

namespace
{
constexpr const char* kAssembly = "OrvexEngine.dll";
constexpr const char* kNamespace = "OrvexEngineInternal.Input";
constexpr const char* kClass = "NativeInputSystem";

// Handles are looked up again at each binding, and a handle may be empty.
struct BoundMethods
{
    ScriptingMethod notifyUpdate;
    ScriptingMethod notifyEvents;
    ScriptingMethod notifyDeviceDiscovered;
};
BoundMethods g_Methods;

// The managed value type NotifyDeviceDiscovered takes.
struct ManagedDeviceInfo
{
    // The record is passed by address, so field order and types must match the managed struct.
    int32_t id;
    MonoString* name;
    MonoString* descriptor;
};

void ManagedNotifyUpdate(int32_t updateType)
{
    ManagedMethodCall call(g_Methods.notifyUpdate);
    call.AddInt(updateType);
    call.Invoke(nullptr);
}

// The events travel as a raw address with a count. The const_cast only satisfies AddIntPtr's
// parameter type.
void ManagedNotifyEvents(int32_t count, const void* events)
{
    ManagedMethodCall call(g_Methods.notifyEvents);
    call.AddInt(count);
    call.AddIntPtr(const_cast<void*>(events));
    call.Invoke(nullptr);
}

void ManagedNotifyDeviceDiscovered(int32_t id, const CoreString& name, const CoreString& descriptor)
{
    // Both texts become managed strings before the call is built, because the struct holds
    // references to them.
    ManagedDeviceInfo info{id, Scripting::NewStringUTF8(name.c_str()), Scripting::NewStringUTF8(descriptor.c_str())};
    ManagedMethodCall call(g_Methods.notifyDeviceDiscovered);
    call.AddStruct(&info);
    call.Invoke(nullptr);
}

// Internal calls.
bool InternalGetEnabled()
{
    return IsNativeInputEnabled();
}

// Without a time manager the offset reads as 0.
double InternalGetZeroEventTime()
{
    TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetClockOffset() : 0.0;
}

// The script's record with the length of the memory it passes: a record
// whose size field claims more is cut to that length.
void InternalSendInput(const void* record, int32_t length)
{
    // The test must precede the cast: a length of -1 would become the largest size_t. Zero or
    // negative lengths queue nothing.
    if (length > 0)
        QueueNativeInputEvent(record, static_cast<size_t>(length));
}

// Answers null for every device, and the id is ignored.
MonoString* InternalGetDeviceConfiguration(int32_t)
{
    return nullptr;
}

// A failed look-up gives null, which a script can tell from an empty text.
MonoString* InternalGetControlConfiguration(int32_t device, int32_t control)
{
    CoreString text;
    if (!GetDeviceControlConfiguration(device, control, text))
        return nullptr;
    return Scripting::NewStringUTF8(text.c_str());
}

void InternalSetPollingFrequency(float hertz)
{
    SetHidPollingFrequency(hertz);
}

void InstallModule()
{
    GetGlobalCallbacks().scriptClassesReady.Register(&BindNativeInputCallbacks);
}

// Must name the same function as InstallModule, or the callback stays registered.
void RemoveModule()
{
    GetGlobalCallbacks().scriptClassesReady.Unregister(&BindNativeInputCallbacks);
}

ModuleEntryPoints NativeInputEntryPoints()
{
    ModuleEntryPoints entries;
    entries.registerInternalCalls = &RegisterNativeInputInternalCalls;
    entries.initialize = &InstallModule;
    entries.cleanup = &RemoveModule;
    return entries;
}

// Built during static initialization, so the module is known before any code asks for it by name.
const ModuleRegistration s_NativeInputModule(kModuleNativeInput, NativeInputEntryPoints());
} // namespace

void BindNativeInputCallbacks()
{
    g_Methods.notifyUpdate = Scripting::FindMethodOrLog(kAssembly, kNamespace, kClass, "NotifyUpdate");
    g_Methods.notifyEvents = Scripting::FindMethodOrLog(kAssembly, kNamespace, kClass, "NotifyEvents");
    g_Methods.notifyDeviceDiscovered =
        Scripting::FindMethodOrLog(kAssembly, kNamespace, kClass, "NotifyDeviceDiscovered");
    // A slot is filled only when its method was found, so no forwarder invokes an empty handle.
    NativeInputCallbacks callbacks;
    if (g_Methods.notifyUpdate)
        callbacks.notifyUpdate = &ManagedNotifyUpdate;
    if (g_Methods.notifyEvents)
        callbacks.notifyEvents = &ManagedNotifyEvents;
    if (g_Methods.notifyDeviceDiscovered)
        callbacks.notifyDeviceDiscovered = &ManagedNotifyDeviceDiscovered;
    SetNativeInputCallbacks(callbacks);
}

void RegisterNativeInputInternalCalls()
{
    Scripting::RegisterInternalCall("OrvexEngineInternal.Input.NativeInputSystem::get_enabled",
                                    reinterpret_cast<const void*>(&InternalGetEnabled));
    Scripting::RegisterInternalCall("OrvexEngineInternal.Input.NativeInputSystem::get_zeroEventTime",
                                    reinterpret_cast<const void*>(&InternalGetZeroEventTime));
    Scripting::RegisterInternalCall("OrvexEngineInternal.Input.NativeInputSystem::SendInput",
                                    reinterpret_cast<const void*>(&InternalSendInput));
    Scripting::RegisterInternalCall("OrvexEngineInternal.Input.NativeInputSystem::GetDeviceConfiguration",
                                    reinterpret_cast<const void*>(&InternalGetDeviceConfiguration));
    Scripting::RegisterInternalCall("OrvexEngineInternal.Input.NativeInputSystem::GetControlConfiguration",
                                    reinterpret_cast<const void*>(&InternalGetControlConfiguration));
    Scripting::RegisterInternalCall("OrvexEngineInternal.Input.NativeInputSystem::SetPollingFrequencyInternal",
                                    reinterpret_cast<const void*>(&InternalSetPollingFrequency));
}
