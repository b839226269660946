#pragma once

// What the player loop's managers ask of the scripting runtime: finding and
// calling the load-time methods (RuntimeInitializeOnLoadManager.h) and the
// script side of the built-in resource lookup (BuiltinResourceManager.h).
// The scripting issues fill the record; until then every member is null and
// its default (named beside it) applies, so the managers run without a
// runtime.
//
// Threading: installed and called on the main thread.

#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/HookMembers.h"

class Object;
struct RuntimeTypeRecord;

struct ManagedCallHooks
{
    // Raises a managed argument exception with the message. Default: the
    // message is logged as an error.
    void (*raiseArgumentException)(const char* message) = nullptr;
    // The engine class of a managed type object. Default: null.
    const RuntimeTypeRecord* (*classFromSystemType)(void* systemType) = nullptr;
    // The object's managed wrapper when its managed class is the managed
    // type or derives from it (interfaces left out), else null. Default:
    // null.
    void* (*wrapperIfInstanceOf)(Object* object, void* systemType) = nullptr;

    // The managed class of (assembly file name, namespace, class name), or
    // null. Default: null (every load-time method is skipped).
    void* (*findClass)(const char* assemblyName, const char* namespaceName, const char* className) = nullptr;
    // A method of that name with any parameter count, in the class or its
    // base classes, or null. Default: null.
    void* (*findMethod)(void* managedClass, const char* methodName) = nullptr;
    // Calls the method as a static call without arguments; an escaping
    // exception is logged with its stack trace by the call. Default: nothing.
    void (*invokeStatic)(void* method) = nullptr;
};

// Copies the record; a default-constructed one restores every default.
void SetManagedCallHooks(const ManagedCallHooks& hooks);
const ManagedCallHooks& GetManagedCallHooks();
ORVEX_HOOK_PROVIDERS(ManagedCallHooks, "the scripting runtime (orvex_mono)")
ORVEX_HOOK_MEMBERS(ManagedCallHooks, raiseArgumentException, classFromSystemType, wrapperIfInstanceOf, findClass,
                   findMethod, invokeStatic)

// The calls with their defaults applied.
void RaiseManagedArgumentException(const char* message);
