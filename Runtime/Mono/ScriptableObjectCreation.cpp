/*
 * Creates script objects that live without a game object, starting from a System.Type, a class
 * name or a managed object that already exists. Each path produces a MonoBehaviour as the native
 * holder, gives it its script or class, and only then runs the reset and awake step. At the end
 * the link between holder and managed instance is checked, and a holder without one is destroyed,
 * so a failed creation leaves no native object behind. The script lookup by class stands apart and
 * creates nothing.
 */
#include "Runtime/Mono/ScriptableObjectCreation.h"

#include "Runtime/Core/Log/Assert.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingUtilities.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/ObjectModel/Object.h"

namespace
{
// May return null, so callers test the result before they set a script on it.
MonoBehaviour* NewScriptableObjectHolder()
{
    return static_cast<MonoBehaviour*>(
        Object::Produce(&MonoBehaviour::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
}

// The holder's instance; a holder that got none is destroyed again.
MonoObject* InstanceOrDiscard(MonoBehaviour* holder)
{
    MonoObject* instance = static_cast<MonoObject*>(holder->GetManagedHandle().Resolve());
    if (instance == nullptr)
        DestroyAndFreeObject(holder);
    return instance;
}
} // namespace

MonoScript* Scripting::FindScriptForClass(MonoClass* klass)
{
    ORVEX_ERROR_RETURN(klass != nullptr, nullptr, "Instance couldn't be created because type was null.");
    MonoManager* manager = GetMonoManagerPtr();
    // A missing manager counts as a missing script: both return null without an error, while a
    // script that is found but has no class is reported.
    MonoScript* script = manager != nullptr ? manager->FindScript(klass) : nullptr;
    if (script == nullptr)
        return nullptr;
    const char* name = GetClassName(klass);
    ORVEX_ERROR_RETURN(script->GetClass() != nullptr, nullptr,
                       "Instance of %s couldn't be created. All script needs to successfully compile first!", name);
    ORVEX_ERROR_RETURN(IsValidScriptType(GetScriptTypeOfClass(script->GetClass())), nullptr,
                       "Instance of %s couldn't be created. The the script class needs to derive from "
                       "ScriptableObject.",
                       name);
    return script;
}

MonoObject* Scripting::CreateScriptableObjectFromType(MonoObject* systemType, bool awake)
{
    MonoClass* klass = ClassFromSystemType(systemType);
    if (klass == nullptr)
        return nullptr;
    MonoBehaviour* holder = NewScriptableObjectHolder();
    if (holder == nullptr)
        return nullptr;
    // The null second argument means there is no managed object to adopt yet, unlike in
    // CreateScriptableObjectForManaged.
    holder->SetScriptByClass(klass, nullptr);
    // With awake false the instance is returned without the reset and awake step having run.
    if (awake)
        ResetAndAwakeFromScript(*holder, true);
    return InstanceOrDiscard(holder);
}

MonoObject* Scripting::CreateScriptableObjectByName(const char* className)
{
    // A null name becomes an empty string, so the lookup and the %s of the errors get a valid
    // pointer.
    const char* name = className != nullptr ? className : "";
    MonoClass* klass = FindScriptClassByName(name, GetCoreScriptingClasses().object);
    ORVEX_ERROR_RETURN(klass != nullptr, nullptr,
                       "Instance of %s couldn't be created because there is no script with that name.", name);
    // Tested before FindOrCreateScript, so a class of another kind never gets a script made for it
    // here.
    ORVEX_ERROR_RETURN(GetScriptTypeOfClass(klass) == kScriptTypeScriptableObject, nullptr,
                       "Instance of %s couldn't be created. The the script class needs to derive from "
                       "ScriptableObject.",
                       name);
    MonoManager* manager = GetMonoManagerPtr();
    MonoScript* script = manager != nullptr ? manager->FindOrCreateScript(klass) : nullptr;
    ORVEX_ERROR_RETURN(script != nullptr && script->GetClass() != nullptr, nullptr,
                       "Instance of %s couldn't be created. All script needs to successfully compile first!", name);
    MonoBehaviour* holder = NewScriptableObjectHolder();
    if (holder == nullptr)
        return nullptr;
    holder->SetScript(script);
    ResetAndAwakeFromScript(*holder, true);
    return InstanceOrDiscard(holder);
}

void Scripting::CreateScriptableObjectForManaged(MonoObject* managedObject)
{
    // An object that already has a native pointer is left alone, so a repeated call makes no
    // second holder.
    if (managedObject == nullptr || GetCachedNativePointer(managedObject) != nullptr)
        return;
    MonoClass* klass = g_MonoFunctions.mono_object_get_class(managedObject);
    const char* nameSpace = GetClassNamespace(klass);
    const char* name = GetClassName(klass);
    // Class Foo in namespace Game reads "Game.Foo must be ... instead of new Foo."; without a
    // namespace the dot is dropped too.
    ORVEX_WARNING("%s%s%s must be instantiated using the ScriptableObject.CreateInstance method instead of new %s.",
                  nameSpace, *nameSpace != '\0' ? "." : "", name, name);
    MonoBehaviour* holder = NewScriptableObjectHolder();
    if (holder == nullptr)
        return;
    holder->SetScriptByClass(klass, managedObject);
    ResetAndAwakeFromScript(*holder, true);
    // Checked from the managed side: the holder stays only if the object now points back to
    // exactly this one.
    if (GetCachedNativePointer(managedObject) != holder)
        DestroyAndFreeObject(holder);
}
