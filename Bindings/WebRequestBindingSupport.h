#pragma once

// What the web request binding files share (Bindings/WebRequestBindings.cpp,
// Bindings/WebRequestAudioBindings.cpp): the binding of a new native
// download handler to its script object, the destroyed check of the handler
// calls, the letting go of a handler by its script object, and the copy of
// the bytes a handler received.
//
// Threading: the script's thread; a handler let go off the main thread (by
// a finalizer) is abandoned on the main thread through the background
// worker queue, or at once when there is no queue.

#include <cstdint>

#include "Bindings/BindingHelpers.h"
#include "Runtime/Core/Threads/BackgroundWorkerQueue.h"
#include "Runtime/Core/Threads/MainThread.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Web/Requests/DownloadHandler.h"

namespace WebRequestBindingSupport
{
constexpr const char* kDownloadDestroyed = "DownloadHandler has already been destroyed";

// The handler of a script object, with the managed class's destroyed text.
template<class T>
T* DownloadHandlerOf(MonoObject* self, const char* destroyed)
{
    return static_cast<T*>(static_cast<DownloadHandler*>(Bindings::GetNativePointerOrRaise(self, destroyed)));
}

// The script object a native handler is bound to; NullReferenceException
// with `destroyed` when that object is gone.
inline MonoObject* BoundScriptObject(const ManagedObjectHandle& handle, const char* destroyed)
{
    MonoObject* object = static_cast<MonoObject*>(handle.Resolve());
    if (object == nullptr)
        Scripting::RaiseNullExceptionFormatted("%s", destroyed);
    return object;
}

// The script object takes the handler's first reference.
inline void BindDownloadHandler(MonoObject* self, DownloadHandler* handler)
{
    Scripting::SetCachedNativePointer(self, handler);
    handler->GetScriptObject().Acquire(self, kGCHandleWeak);
    handler->OnBindScriptingObject(self);
}

template<class Handler>
void AbandonNow(void* userData)
{
    Handler* handler = static_cast<Handler*>(userData);
    if (handler->GetScriptObject().HasHandle())
    {
        handler->OnAbandon();
        handler->GetScriptObject().Release();
    }
    handler->Release();
}

template<class Handler>
void Abandon(Handler* handler)
{
    BackgroundWorkerQueue* queue = GetBackgroundWorkerQueue();
    if (!IsMainThread() && queue != nullptr)
        queue->Enqueue(&AbandonNow<Handler>, handler);
    else
        AbandonNow<Handler>(handler);
}

inline void AbandonDownloadHandler(DownloadHandler* handler)
{
    Abandon(handler);
}

inline void AbandonUploadHandler(UploadHandler* handler)
{
    Abandon(handler);
}

inline MonoArray* ReceivedBytes(DownloadHandlerBuffer& handler)
{
    dynamic_array<uint8_t> bytes(kMemWebRequest);
    handler.CopyReceivedBytes(bytes);
    return Bindings::NewValueArray(Scripting::FindCorlibClass("Byte", "System"), bytes.data(), bytes.size());
}
} // namespace WebRequestBindingSupport
