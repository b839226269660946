/*
 * Converts between script objects and JSON text on behalf of managed code. Each call screens its
 * arguments first, raises a managed exception for what it refuses, and only then hands over to
 * JsonSerialization, with UTF-8 as the text form on the native side. Two class tests decide the
 * refusals: creating an object rules out everything derived from the engine's Object, while
 * writing and overwriting still admit descendants of MonoBehaviour and ScriptableObject. The
 * static registration hands the module registry the function that binds the calls by name.
 */
#include "Bindings/JsonUtilityBindings.h"

#include <cstdint>

#include "Runtime/Mono/Json/ScriptObjectJson.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/ObjectModel/Interfaces/ModuleRegistry.h"

namespace
{
bool IsEngineObjectClass(MonoClass* klass)
{
    static MonoClass* s_EngineObject = nullptr;
    // Only a successful lookup is kept. While the class cannot be found the pointer stays null,
    // the answer is false for every class, and the next call looks again.
    if (s_EngineObject == nullptr)
        s_EngineObject = Scripting::FindEngineClass("Object");
    return s_EngineObject != nullptr && Scripting::IsSubclassOf(klass, s_EngineObject);
}

// A class of the engine's own objects: derived from the engine's Object with
// a native object other than a script's MonoBehaviour (behaviours and
// ScriptableObjects have one).
bool IsEngineType(MonoClass* klass)
{
    if (!IsEngineObjectClass(klass))
        return false;
    const CoreScriptingClasses& classes = GetCoreScriptingClasses();
    // A base class that is null in the core set is skipped, so it exempts nothing. A class below
    // ScriptableObject leaves here with false; one that derives from Object through neither base
    // reaches the final true.
    for (MonoClass* scripted : {classes.monoBehaviour, classes.scriptableObject})
        if (scripted != nullptr && Scripting::IsSubclassOf(klass, scripted))
            return false;
    return true;
}

bool IsNullOrEmpty(MonoString* text)
{
    return text == nullptr || g_MonoFunctions.mono_string_length(text) == 0;
}

MonoString* JsonUtility_ToJson(MonoObject* object, uint8_t prettyPrint)
{
    // Has to precede the class query below, which needs a live object.
    if (object == nullptr)
        return Scripting::NewStringUTF8("");
    if (IsEngineType(g_MonoFunctions.mono_object_get_class(object)))
    {
        Scripting::RaiseArgumentException("JsonUtility.ToJson does not support engine types.");
        return nullptr;
    }
    CoreString text;
    JsonSerialization::ToJson(object, text, prettyPrint != 0, kNoTransferInstructionFlags);
    return Scripting::NewStringUTF8(text.c_str());
}

// New objects only of plain classes: none of an abstract class, nor of any
// engine object (a behaviour needs its game object).
MonoObject* JsonUtility_FromJson(MonoString* json, MonoObject* type)
{
    // Empty text ends the call before the type is looked at, so a null type raises nothing in that
    // case.
    if (IsNullOrEmpty(json))
        return nullptr;
    MonoClass* klass = Scripting::ClassFromSystemType(type);
    if (klass == nullptr)
    {
        Scripting::RaiseArgumentNullException("type");
        return nullptr;
    }
    // Stricter than the overwrite call: a ScriptableObject descendant is refused here but accepted
    // as the target of FromJsonOverwrite.
    if (IsEngineObjectClass(klass) || g_MonoFunctions.mono_orvex_class_is_abstract(klass))
    {
        Scripting::RaiseArgumentException("Cannot deserialize JSON to new instances of type '%s.'",
                                          Scripting::GetClassName(klass));
        return nullptr;
    }
    CoreString text = Scripting::StringToUTF8(json);
    CoreString error;
    MonoObject* object = JsonSerialization::FromJson(text, klass, error, kNoTransferInstructionFlags);
    // A null result is the failure signal. The error goes in as an argument of "%s", so a percent
    // sign inside it is not read as a format.
    if (object == nullptr)
        Scripting::RaiseArgumentException("%s", error.c_str());
    return object;
}

void JsonUtility_FromJsonOverwrite(MonoString* json, MonoObject* object)
{
    // Empty text leaves the target as it was, and a null target goes unreported then.
    if (IsNullOrEmpty(json))
        return;
    if (object == nullptr)
    {
        Scripting::RaiseArgumentNullException("objectToOverwrite");
        return;
    }
    if (IsEngineType(g_MonoFunctions.mono_object_get_class(object)))
    {
        Scripting::RaiseArgumentException("Engine types cannot be overwritten from JSON outside of the Editor.");
        return;
    }
    CoreString text = Scripting::StringToUTF8(json);
    CoreString error;
    if (!JsonSerialization::FromJsonOverwrite(text, object, error, kNoTransferInstructionFlags))
        Scripting::RaiseArgumentException("%s", error.c_str());
}

const ModuleRegistration s_JsonSerializationModule(kModuleJsonSerialization,
                                                   {.registerInternalCalls = &RegisterJsonUtilityInternalCalls});
} // namespace

void RegisterJsonUtilityInternalCalls()
{
    Scripting::RegisterInternalCall("OrvexEngine.JsonUtility::ToJson",
                                    reinterpret_cast<const void*>(&JsonUtility_ToJson));
    Scripting::RegisterInternalCall("OrvexEngine.JsonUtility::FromJson",
                                    reinterpret_cast<const void*>(&JsonUtility_FromJson));
    Scripting::RegisterInternalCall("OrvexEngine.JsonUtility::FromJsonOverwrite",
                                    reinterpret_cast<const void*>(&JsonUtility_FromJsonOverwrite));
}
