/*
 * Links engine objects to their managed wrappers in both directions and maps engine types to
 * managed classes and back. A wrapper's first field leads to the native object and the object's
 * managed handle leads back; connecting sets both while the object-creation lock is held. Creation
 * runs from NewObjectForNative through ConnectScriptingWrapperToObject, which may hand back
 * another wrapper than the one just allocated, so callers must go on with the returned pointer.
 * Lookups by instance id end in ScriptingWrapperFor, while records that embed their own handle
 * take a separate path without the lock.
 */
#include "Runtime/Mono/ScriptingWrappers.h"

#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingUtilities.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/ManagedObjectHandle.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/ObjectModel/RuntimeTypeRecord.h"
#include "Runtime/ObjectModel/TypeRegistry.h"

namespace
{
void** NativePointerSlot(MonoObject* wrapper)
{
    return reinterpret_cast<void**>(reinterpret_cast<char*>(wrapper) + kMonoFirstFieldOffset);
}

// Holds the object-creation lock for a scope.
struct ObjectCreationScope
{
    ObjectCreationScope() { LockObjectCreation(); }
    ~ObjectCreationScope() { UnlockObjectCreation(); }
    ObjectCreationScope(const ObjectCreationScope&) = delete;
    ObjectCreationScope& operator=(const ObjectCreationScope&) = delete;
};

bool IsClassOrSubclass(MonoClass* klass, MonoClass* base)
{
    // A null base gives false, so a core class that was not found matches nothing and IsSubclassOf
    // is not called with it.
    return base != nullptr && (klass == base || Scripting::IsSubclassOf(klass, base));
}
} // namespace

void* Scripting::GetCachedNativePointer(MonoObject* wrapper)
{
    return wrapper != nullptr ? *NativePointerSlot(wrapper) : nullptr;
}

void Scripting::SetCachedNativePointer(MonoObject* wrapper, void* nativeObject)
{
    if (wrapper != nullptr)
        *NativePointerSlot(wrapper) = nativeObject;
}

int32_t Scripting::GetInstanceIDFromWrapper(MonoObject* wrapper)
{
    Object* object = static_cast<Object*>(GetCachedNativePointer(wrapper));
    return object != nullptr ? object->GetInstanceID() : 0;
}

MonoClass* Scripting::ClassForNativeTypeExact(const RuntimeTypeRecord* type)
{
    MonoImage* image = GetCoreScriptingClasses().engineImage;
    if (type == nullptr || image == nullptr)
        return nullptr;
    // Classes of an area (OrvexEngine.Rendering.SortingGroup) live in its
    // namespace.
    return FindEngineClassInImage(image, type->className);
}

MonoClass* Scripting::ClassForNativeType(const RuntimeTypeRecord* type)
{
    // The root Object record has no base: the walk stops before it.
    for (; type != nullptr && type->base != nullptr; type = type->base)
    {
        if (MonoClass* klass = ClassForNativeTypeExact(type))
            return klass;
    }
    return nullptr;
}

const RuntimeTypeRecord* Scripting::NativeTypeForManagedClass(MonoClass* klass)
{
    const CoreScriptingClasses& core = GetCoreScriptingClasses();
    if (klass == nullptr || !HasTypeRegistry() || !IsClassOrSubclass(klass, core.object))
        return nullptr;
    // Both sides must agree on being a behaviour because names alone can collide: if a script
    // class named Camera derives from MonoBehaviour and the registry has a Camera that does not,
    // the record is passed over and the walk goes on to the managed parent.
    const bool managedBehaviour =
        IsClassOrSubclass(klass, core.monoBehaviour) || IsClassOrSubclass(klass, core.scriptableObject);
    const RuntimeTypeRecord& monoBehaviour = MonoBehaviour::GetTypeStatic();
    for (MonoClass* current = klass; current != nullptr; current = GetClassParent(current))
    {
        const char* name = current == core.scriptableObject ? "MonoBehaviour" : GetClassName(current);
        const RuntimeTypeRecord* type = FindTypeByName(name);
        if (type != nullptr && type->IsDerivedFrom(monoBehaviour) == managedBehaviour)
            return type;
    }
    return nullptr;
}

MonoObject* Scripting::ConnectScriptingWrapperToObject(MonoObject* wrapper, Object* object)
{
    if (wrapper == nullptr || object == nullptr)
        return nullptr;
    ObjectCreationScope lock;
    // This check and the two stores below must stay under one lock. Otherwise two threads could
    // both find no live wrapper and each connect its own, leaving one wrapper pointing at an
    // object that does not know it.
    if (ScriptingObjectPtr existing = object->GetManagedHandle().Resolve())
        return static_cast<MonoObject*>(existing);
    SetCachedNativePointer(wrapper, object);
    object->SetCachedScriptingObject(wrapper);
    return wrapper;
}

MonoObject* Scripting::NewObjectForNative(MonoClass* klass, Object* object)
{
    if (klass == nullptr || object == nullptr)
        return nullptr;
    // The wrapper is allocated before the lock is taken. A failed allocation needs no test here
    // because the connect returns null for a null wrapper.
    return ConnectScriptingWrapperToObject(NewObject(klass), object);
}

MonoObject* Scripting::NewObjectForNativeAndConstruct(MonoClass* klass, Object* object, MonoObject** exception)
{
    // Cleared first so that the caller reads null when no wrapper could be made and no constructor
    // ran.
    if (exception != nullptr)
        *exception = nullptr;
    MonoObject* wrapper = NewObjectForNative(klass, object);
    if (wrapper != nullptr)
        InvokeDefaultConstructor(wrapper, exception);
    return wrapper;
}

MonoObject* Scripting::ScriptingWrapperForInstanceID(int32_t instanceID)
{
    return instanceID != 0 ? ScriptingWrapperFor(InstanceIDToObject(instanceID)) : nullptr;
}

MonoObject* Scripting::ScriptingWrapperWhileLoading(int32_t instanceID, uint32_t modeWord)
{
    if ((modeWord & kModeWhileLoading) == 0)
        return ScriptingWrapperForInstanceID(instanceID);
    return instanceID != 0 ? ScriptingWrapperFor(InstanceIDToObjectThreadSafe(instanceID, true)) : nullptr;
}

const uint16_t* Scripting::GetStringChars(MonoString* text)
{
    return text != nullptr ? reinterpret_cast<const uint16_t*>(g_MonoFunctions.mono_string_chars(text)) : nullptr;
}

MonoObject* Scripting::GetOrCreateWrapperForHandle(ManagedObjectHandle& handle, void* record, MonoClass* klass)
{
    if (ScriptingObjectPtr live = handle.Resolve())
        return static_cast<MonoObject*>(live);
    // No live target was found, but the handle may still refer to a collected one, so it is
    // released before reuse. When no new wrapper can be made the handle stays released and the
    // next call tries again.
    handle.Release();
    MonoObject* wrapper = klass != nullptr ? NewObject(klass) : nullptr;
    if (wrapper == nullptr)
        return nullptr;
    SetCachedNativePointer(wrapper, record);
    handle.AcquireStrong(wrapper);
    return wrapper;
}

void ResetAndAwakeFromScript(Object& object, bool awake)
{
    object.Reset();
    object.ResetFromContext();
    if (awake)
        object.AwakeAfterLoad(kAwakeModeAddComponent);
}
