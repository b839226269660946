/*
 * Routes contact with the managed side through one table of function pointers, published and read
 * atomically. The table and the entry needed are tested before use, so a missing one turns the
 * operation into nothing or a null result. A strong record answers from its cached pointer without
 * calling the runtime.
 */
#include "Runtime/ObjectModel/ManagedObjectHandle.h"

#include <atomic>

namespace
{
std::atomic<const ScriptingRuntimeHooks*> s_Hooks{nullptr};
} // namespace

void SetScriptingRuntimeHooks(const ScriptingRuntimeHooks* hooks)
{
    // Pairs with the acquire load in the getter: a thread that sees the pointer also sees what was
    // written to the table before. Only the address is kept, so the table must outlive its use.
    s_Hooks.store(hooks, std::memory_order_release);
}

const ScriptingRuntimeHooks* GetScriptingRuntimeHooks()
{
    return s_Hooks.load(std::memory_order_acquire);
}

ScriptingObjectPtr Scripting::GCHandleGetTarget(int32_t handle)
{
    const ScriptingRuntimeHooks* hooks = GetScriptingRuntimeHooks();
    if (hooks == nullptr || hooks->getHandleTarget == nullptr || handle == kGCHandleNone)
        return nullptr;
    return hooks->getHandleTarget(handle);
}

void Scripting::SetWrapperNativePointer(ScriptingObjectPtr wrapper, void* nativeObject)
{
    const ScriptingRuntimeHooks* hooks = GetScriptingRuntimeHooks();
    if (hooks == nullptr || hooks->setWrapperNativePointer == nullptr || wrapper == nullptr)
        return;
    hooks->setWrapperNativePointer(wrapper, nativeObject);
}

ScopedThreadLocalSlotCleared::ScopedThreadLocalSlotCleared() : m_Hooks(GetScriptingRuntimeHooks()), m_Saved(nullptr)
{
    if (m_Hooks == nullptr || m_Hooks->getThreadLocalSlot == nullptr || m_Hooks->setThreadLocalSlot == nullptr)
    {
        // Dropping the table here is what makes the destructor leave the slot alone.
        m_Hooks = nullptr;
        return;
    }
    m_Saved = m_Hooks->getThreadLocalSlot();
    m_Hooks->setThreadLocalSlot(nullptr);
}

ScopedThreadLocalSlotCleared::~ScopedThreadLocalSlotCleared()
{
    if (m_Hooks != nullptr)
        m_Hooks->setThreadLocalSlot(m_Saved);
}

void ManagedObjectHandle::Acquire(ScriptingObjectPtr object, int32_t handleKind)
{
    // The old handle goes first, so a failed acquire leaves an empty record, not the previous
    // object.
    Release();
    const ScriptingRuntimeHooks* hooks = GetScriptingRuntimeHooks();
    if (hooks == nullptr || hooks->acquireHandle == nullptr || object == nullptr)
        return;
    int32_t taken = hooks->acquireHandle(object, handleKind);
    if (taken == kGCHandleNone)
        return;
    handle = taken;
    kind = handleKind;
    cachedObject = handleKind == kGCHandleStrong ? object : nullptr;
}

ScriptingObjectPtr ManagedObjectHandle::Resolve() const
{
    if (kind == kGCHandleStrong)
        return cachedObject;
    return Scripting::GCHandleGetTarget(handle);
}

void ManagedObjectHandle::Release()
{
    if (handle != kGCHandleNone)
    {
        const ScriptingRuntimeHooks* hooks = GetScriptingRuntimeHooks();
        if (hooks != nullptr && hooks->releaseHandle != nullptr)
            hooks->releaseHandle(handle);
    }
    handle = kGCHandleNone;
    kind = 0;
    cachedObject = nullptr;
}
