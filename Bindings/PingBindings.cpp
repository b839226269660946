// The internal calls of OrvexEngine.Ping (a core group of its own). The
// managed object owns one reference of its native ping record (Ping.h) in
// its pointer-sized first field: the constructor makes the record and hands
// it to the network manager's ping service (which takes a reference of its
// own), DestroyPing clears the field and drops the object's reference. A
// ping whose record is gone is not done; its time and address raise
// NullReferenceException "GetRef".
//
// Main thread, but for DestroyPing, which the finalizer thread runs too.

#include "Bindings/BindingHelpers.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Networking/Legacy/NetworkManager.h"
#include "Runtime/Networking/Ping.h"

namespace
{
void CreatePing(MonoObject* self, MonoString* address)
{
    Bindings::StringArgument target(address);
    PingRequest* request = PingRequest::Create(target.c_str());
    Scripting::SetCachedNativePointer(self, request);
    if (NetworkManager* manager = GetNetworkManager())
        manager->StartPing(request);
}

void DestroyPing(MonoObject* self)
{
    PingRequest* request = static_cast<PingRequest*>(Bindings::GetNativePointer(self));
    if (request == nullptr)
        return;
    Scripting::SetCachedNativePointer(self, nullptr);
    request->Release();
}

bool GetIsDone(MonoObject* self)
{
    PingRequest* request = static_cast<PingRequest*>(Bindings::GetNativePointer(self));
    return request != nullptr && request->IsDone();
}

int32_t GetTime(MonoObject* self)
{
    PingRequest* request = Bindings::GetOwnedRef<PingRequest>(self);
    return request != nullptr ? request->GetTime() : -1;
}

MonoString* GetIP(MonoObject* self)
{
    PingRequest* request = Bindings::GetOwnedRef<PingRequest>(self);
    return request != nullptr ? Bindings::NewString(request->GetAddress()) : nullptr;
}

const char* const kPingNames[] = {
    "OrvexEngine.Ping::.ctor",
    "OrvexEngine.Ping::DestroyPing",
    "OrvexEngine.Ping::get_isDone",
    "OrvexEngine.Ping::get_time",
    "OrvexEngine.Ping::get_ip",
    nullptr,
};
const void* const kPingFunctions[] = {
    reinterpret_cast<const void*>(&CreatePing),
    reinterpret_cast<const void*>(&DestroyPing),
    reinterpret_cast<const void*>(&GetIsDone),
    reinterpret_cast<const void*>(&GetTime),
    reinterpret_cast<const void*>(&GetIP),
    nullptr,
};
static_assert(sizeof(kPingNames) == sizeof(kPingFunctions), "one function per name");

void RegisterPingBindings()
{
    RegisterInternalCallTable(InternalCallTable{kPingNames, kPingFunctions});
}

const CoreInternalCallRegistration s_Ping(kCallsPing, RegisterPingBindings, "Ping");
} // namespace
