// The internal calls of OrvexEngine.ScriptableObject: the managed
// constructor's report of a `new`, CreateInstance by script name or by type,
// and SetDirty (nothing is recorded in the player; only the null object
// check). The objects are made by Runtime/Mono/ScriptableObjectCreation.h.
//
// Threading: main thread, attached to the scripting domain.

#include "Bindings/ObjectBindings.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Mono/ScriptableObjectCreation.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingUtilities.h"

namespace
{
void Internal_CreateScriptableObject(MonoObject* self)
{
    Scripting::CreateScriptableObjectForManaged(self);
}

MonoObject* CreateInstance(MonoString* className)
{
    const CoreString name = Scripting::StringToUTF8(className);
    return Scripting::CreateScriptableObjectByName(name.c_str());
}

MonoObject* CreateInstanceFromType(MonoObject* systemType)
{
    return Scripting::CreateScriptableObjectFromType(systemType, true);
}

void INTERNAL_CALL_SetDirty(MonoObject* self)
{
    if (Scripting::GetCachedNativePointer(self) == nullptr)
        Scripting::RaiseNullException();
}
} // namespace

void RegisterScriptableObjectBindings()
{
    static const struct
    {
        const char* name;
        const void* function;
    } kCalls[] = {
        {"OrvexEngine.ScriptableObject::Internal_CreateScriptableObject",
         reinterpret_cast<const void*>(&Internal_CreateScriptableObject)},
        {"OrvexEngine.ScriptableObject::CreateInstance", reinterpret_cast<const void*>(&CreateInstance)},
        {"OrvexEngine.ScriptableObject::CreateInstanceFromType",
         reinterpret_cast<const void*>(&CreateInstanceFromType)},
        {"OrvexEngine.ScriptableObject::INTERNAL_CALL_SetDirty",
         reinterpret_cast<const void*>(&INTERNAL_CALL_SetDirty)},
    };
    for (const auto& call : kCalls)
        Scripting::RegisterInternalCall(call.name, call.function);
}
