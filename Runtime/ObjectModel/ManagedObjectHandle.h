#pragma once

// The reference from an engine object to its managed wrapper: a GC handle of
// the scripting runtime plus the cached managed object of a strong handle.
// The scripting runtime is reached through ScriptingRuntimeHooks
// (ObjectModelHooks.h); with no
// hooks installed (a player without scripting, most tests) no handle is ever
// taken and unbinding does nothing.
//
// Threading: handles are taken and released on the main thread; the hooks
// are installed during start-up.

#include <cstdint>

#include "Runtime/ObjectModel/ObjectModelHooks.h"


enum : int32_t
{
    kGCHandleNone = -1,
    kGCHandleWeak = 1,
    kGCHandleStrong = 2,
};

namespace Scripting
{
// Null without a runtime or for handle -1.
ScriptingObjectPtr GCHandleGetTarget(int32_t handle);
// Nothing without a runtime or for a null wrapper.
void SetWrapperNativePointer(ScriptingObjectPtr wrapper, void* nativeObject);
} // namespace Scripting

// The store's awake-after-load calls run with the scripting layer's
// per-thread slot cleared: the scope saves it, clears it, and restores it when
// it ends. Nothing without a runtime.
class ScopedThreadLocalSlotCleared
{
public:
    ScopedThreadLocalSlotCleared();
    ~ScopedThreadLocalSlotCleared();
    ScopedThreadLocalSlotCleared(const ScopedThreadLocalSlotCleared&) = delete;
    ScopedThreadLocalSlotCleared& operator=(const ScopedThreadLocalSlotCleared&) = delete;

private:
    const ScriptingRuntimeHooks* m_Hooks;
    void* m_Saved;
};

struct ManagedObjectHandle
{
    int32_t handle = kGCHandleNone;
    int32_t kind = 0;
    ScriptingObjectPtr cachedObject = nullptr;

    bool HasHandle() const { return handle != kGCHandleNone; }
    // Takes a handle of the kind (a strong handle also caches the object);
    // releases a handle held before.
    void Acquire(ScriptingObjectPtr object, int32_t handleKind);
    void AcquireStrong(ScriptingObjectPtr object) { Acquire(object, kGCHandleStrong); }
    // The managed object: the cached one of a strong handle, else the target.
    ScriptingObjectPtr Resolve() const;
    // Gives the handle back and clears the record.
    void Release();
};
