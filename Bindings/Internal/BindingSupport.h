#pragma once

// What the object bindings share: the native object behind a managed
// wrapper (its first field), and the null-object rule: a missing wrapper or
// native object raises NullReferenceException and the call returns at once.

#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/ObjectModel/Object.h"

namespace ObjectBindingSupport
{
// The native pointer the wrapper holds; null for a null wrapper.
inline void* NativePointerOf(MonoObject* wrapper)
{
    return Scripting::GetCachedNativePointer(wrapper);
}

// The engine object of the wrapper when it is (derived from) T; else null.
template<class T>
T* NativeObjectOf(MonoObject* wrapper)
{
    Object* object = static_cast<Object*>(NativePointerOf(wrapper));
    if (object == nullptr || !object->IsDerivedFrom(T::GetTypeStatic()))
        return nullptr;
    return static_cast<T*>(object);
}

// NativeObjectOf, raising NullReferenceException when there is none.
template<class T>
T* NativeObjectOrRaise(MonoObject* wrapper)
{
    T* object = NativeObjectOf<T>(wrapper);
    if (object == nullptr)
        Scripting::RaiseNullException();
    return object;
}

// One internal call of a managed class: the method's name and the function.
struct BindingEntry
{
    const char* method;
    const void* function;
};

// Registers each entry as "<managedClass>::<method>".
template<size_t Count>
void RegisterBindings(const char* managedClass, const BindingEntry (&entries)[Count])
{
    // One name buffer for the class: its prefix stays, each method replaces
    // the last one's name.
    CoreString name(managedClass);
    name += "::";
    const CoreString::size_type prefix = name.size();
    for (const BindingEntry& entry : entries)
    {
        name.Resize(prefix);
        name += entry.method;
        Scripting::RegisterInternalCall(name.c_str(), entry.function);
    }
}

template<class Function>
const void* BindingFunction(Function* function)
{
    return reinterpret_cast<const void*>(function);
}
} // namespace ObjectBindingSupport
