// The internal calls of OrvexEngine.AsyncOperation: InternalDestroy gives
// the wrapper's reference of its native operation (the first field) back.
// Only the operations Application.RequestUserAuthorization makes hand their
// wrapper a reference so far, so no finalizer calls it yet.
//
// Threading: any thread; the reference count is atomic.

#include "Bindings/Internal/BindingSupport.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/ObjectModel/AsyncOperation.h"

using ObjectBindingSupport::BindingEntry;
using ObjectBindingSupport::BindingFunction;
using ObjectBindingSupport::RegisterBindings;

namespace
{
void InternalDestroy(MonoObject* self)
{
    AsyncOperation* operation = static_cast<AsyncOperation*>(Scripting::GetCachedNativePointer(self));
    if (operation == nullptr)
        return;
    Scripting::SetCachedNativePointer(self, nullptr);
    operation->Release();
}

void RegisterAsyncOperationBindings()
{
    const BindingEntry entries[] = {
        {"InternalDestroy", BindingFunction(&InternalDestroy)},
    };
    RegisterBindings("OrvexEngine.AsyncOperation", entries);
}

const CoreInternalCallRegistration s_AsyncOperation(kCallsAsyncOperation, RegisterAsyncOperationBindings);
} // namespace
