// The internal calls of OrvexEngine.AsyncOperation (its core group): the
// operation interface as scripts see it, and the wrapping of a native
// operation into a managed object for the calls that start one.

#include "Bindings/AsyncOperationBindings.h"

#include <cstdint>

#include "Bindings/BindingHelpers.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/ObjectModel/AsyncOperation.h"

MonoObject* Bindings::NewManagedOperation(MonoClass* klass, AsyncOperation* operation)
{
    if (operation == nullptr)
        return nullptr;
    MonoObject* managed = klass != nullptr ? Scripting::NewObject(klass) : nullptr;
    if (managed == nullptr)
    {
        operation->Release();
        return nullptr;
    }
    Scripting::SetCachedNativePointer(managed, operation);
    return managed;
}

namespace
{
using Bindings::GetOwnedRef;

void InternalDestroy(MonoObject* self)
{
    AsyncOperation* operation = static_cast<AsyncOperation*>(Bindings::GetNativePointer(self));
    if (operation == nullptr)
        return;
    // The finaliser may run again on a resurrected object: drop it once.
    Scripting::SetCachedNativePointer(self, nullptr);
    operation->Release();
}

bool GetIsDone(MonoObject* self)
{
    AsyncOperation* operation = GetOwnedRef<AsyncOperation>(self);
    return operation != nullptr && operation->IsDone();
}

float GetProgress(MonoObject* self)
{
    AsyncOperation* operation = GetOwnedRef<AsyncOperation>(self);
    return operation != nullptr ? operation->GetProgress() : 0.0f;
}

int32_t GetPriority(MonoObject* self)
{
    AsyncOperation* operation = GetOwnedRef<AsyncOperation>(self);
    return operation != nullptr ? operation->GetPriority() : 0;
}

void SetPriority(MonoObject* self, int32_t priority)
{
    AsyncOperation* operation = GetOwnedRef<AsyncOperation>(self);
    if (operation == nullptr)
        return;
    if (priority < 0)
    {
        ORVEX_ERROR("Priority can't be set to negative value");
        priority = 0;
    }
    operation->SetPriority(priority);
}

bool GetAllowSceneActivation(MonoObject* self)
{
    AsyncOperation* operation = GetOwnedRef<AsyncOperation>(self);
    return operation != nullptr && operation->GetAllowSceneActivation();
}

void SetAllowSceneActivation(MonoObject* self, bool allow)
{
    if (AsyncOperation* operation = GetOwnedRef<AsyncOperation>(self))
        operation->SetAllowSceneActivation(allow);
}

const char* const kAsyncOperationCallNames[] = {
    "OrvexEngine.AsyncOperation::InternalDestroy",
    "OrvexEngine.AsyncOperation::get_isDone",
    "OrvexEngine.AsyncOperation::get_progress",
    "OrvexEngine.AsyncOperation::get_priority",
    "OrvexEngine.AsyncOperation::set_priority",
    "OrvexEngine.AsyncOperation::get_allowSceneActivation",
    "OrvexEngine.AsyncOperation::set_allowSceneActivation",
    nullptr,
};
const void* const kAsyncOperationCallFunctions[] = {
    reinterpret_cast<const void*>(&InternalDestroy),
    reinterpret_cast<const void*>(&GetIsDone),
    reinterpret_cast<const void*>(&GetProgress),
    reinterpret_cast<const void*>(&GetPriority),
    reinterpret_cast<const void*>(&SetPriority),
    reinterpret_cast<const void*>(&GetAllowSceneActivation),
    reinterpret_cast<const void*>(&SetAllowSceneActivation),
    nullptr,
};
static_assert(sizeof(kAsyncOperationCallNames) == sizeof(kAsyncOperationCallFunctions), "one function per name");

void RegisterAsyncOperationBindings()
{
    RegisterInternalCallTable(InternalCallTable{kAsyncOperationCallNames, kAsyncOperationCallFunctions});
}

const CoreInternalCallRegistration s_AsyncOperation(kCallsAsyncOperation, RegisterAsyncOperationBindings);
} // namespace
