#pragma once

// Managed operation objects over native asynchronous operations
// (Runtime/ObjectModel/AsyncOperation.h), shared by the scene and resource
// calls. A managed operation is made without running its constructor and
// keeps the native operation in its first field, owning one reference until
// its finaliser's InternalDestroy.
//
// Threading: main thread.

#include "Runtime/Mono/ScriptingApi.h"

class AsyncOperation;

namespace Bindings
{
// A new object of `klass` (the engine's AsyncOperation or a subclass) holding
// `operation`, whose caller's reference it takes over; null (the reference
// released) when the class is missing or no object could be made. Null for
// a null operation.
MonoObject* NewManagedOperation(MonoClass* klass, AsyncOperation* operation);
} // namespace Bindings
