#pragma once

// The reference from an engine object to its managed wrapper: a GC handle of
// the scripting runtime plus the cached managed object of a strong handle.
// The scripting runtime is reached through ScriptingRuntimeHooks; with no
// hooks installed (a player without scripting, most tests) no handle is ever
// taken and unbinding does nothing.
//
// Threading: handles are taken and released on the main thread; the hooks
// are installed during start-up.

#include <cstdint>

// A managed object of the scripting runtime.
typedef void* ScriptingObjectPtr;

enum : int32_t
{
    kGCHandleNone = -1,
    kGCHandleWeak = 1,
    kGCHandleStrong = 2,
};

struct ScriptingRuntimeHooks
{
    // Takes a GC handle of the kind on the object; -1 when none could be had.
    int32_t (*acquireHandle)(ScriptingObjectPtr object, int32_t kind);
    void (*releaseHandle)(int32_t handle);
    ScriptingObjectPtr (*getHandleTarget)(int32_t handle);
    // Stores the native-object pointer into the wrapper (null to unbind).
    void (*setWrapperNativePointer)(ScriptingObjectPtr wrapper, void* nativeObject);
};

// Null restores "no scripting runtime". The hooks record must outlive its use.
void SetScriptingRuntimeHooks(const ScriptingRuntimeHooks* hooks);
const ScriptingRuntimeHooks* GetScriptingRuntimeHooks();

namespace Scripting
{
// Null without a runtime or for handle -1.
ScriptingObjectPtr GCHandleGetTarget(int32_t handle);
// Nothing without a runtime or for a null wrapper.
void SetWrapperNativePointer(ScriptingObjectPtr wrapper, void* nativeObject);
} // namespace Scripting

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
