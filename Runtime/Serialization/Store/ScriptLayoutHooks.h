#pragma once

// What the store asks of the scripting runtime: about a script behaviour
// (persistent type id 114), the full class name of its script (of a live
// behaviour, or of the script asset a serialized file's type record names)
// and where its managed instance keeps its serialized fields; for object
// loading, whether an object is a script asset and the behaviour's script
// reference and managed instance before its data is read; and, for the
// loading thread, the domain it attaches to. The scripting module installs
// the hooks; until then a behaviour has no known script and no field region,
// no object is a script, a produced behaviour gets no managed instance, and
// the loading thread runs unattached.
//
// Threading: installed on the main thread at start-up (before the loading
// thread starts), read from any thread; each loading hook is called on the
// thread named beside it.

#include <cstddef>

#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/HookMembers.h"
#include "Runtime/Serialization/SerializedFile/SerializedFile.h"

class Object;

struct ScriptLayoutHooks
{
    // Namespace + "." + class name (the class name alone without a
    // namespace); false when the behaviour's script cannot be resolved.
    bool (*getScriptFullClassName)(Object& behaviour, CoreString& name) = nullptr;
    // Address and size of the managed instance's field data; false without
    // a script class or instance.
    bool (*getScriptFieldRegion)(Object& behaviour, const void*& address, size_t& size) = nullptr;
    // The same name for the script asset with this instance id; false when
    // it cannot be resolved.
    bool (*getScriptClassNameOfScript)(int32_t scriptInstanceID, CoreString& name) = nullptr;
    // Whether the behaviour's script names a class the runtime did not find
    // (the scripting side names it): such a behaviour reads none of its
    // stored script fields, and no layout mismatch is reported for it.
    // Default: none is missing.
    bool (*isScriptClassMissing)(Object& behaviour) = nullptr;

    // Object loading, on the reading thread under the store lock. Whether
    // the object is a script asset (a MonoScript). Default: none is.
    bool (*isScriptObject)(Object& object) = nullptr;
    // A behaviour just produced from a file, before its data is read: store
    // `scriptInstanceID` as its script reference (also when `script` is null:
    // the script is not loaded or not a script) and create its managed
    // instance for the script's class, without a class when `script` is null.
    // Default: nothing is stored or created.
    void (*createBehaviourInstance)(Object& behaviour, int32_t scriptInstanceID, Object* script) = nullptr;

    // Main thread, when the loading thread is started. Default: no domain.
    void* (*getCurrentScriptingDomain)() = nullptr;
    // Loading thread, at its start (with the captured domain) and its end.
    // Default: the thread runs unattached.
    void (*attachThreadToScripting)(void* domain) = nullptr;
    void (*detachThreadFromScripting)() = nullptr;
};

void SetScriptLayoutHooks(const ScriptLayoutHooks& hooks);
const ScriptLayoutHooks& GetScriptLayoutHooks();
ORVEX_HOOK_PROVIDERS(ScriptLayoutHooks, "the scripting runtime (orvex_mono)")
ORVEX_HOOK_MEMBERS(ScriptLayoutHooks, getScriptFullClassName, getScriptFieldRegion, getScriptClassNameOfScript,
                   isScriptClassMissing, isScriptObject, createBehaviourInstance, getCurrentScriptingDomain,
                   attachThreadToScripting, detachThreadFromScripting)
