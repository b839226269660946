#pragma once

// ScriptableObjects made on behalf of scripts. Each is a native MonoBehaviour
// without game object (label BaseObject, a new run-time instance id) whose
// script instance is the ScriptableObject: made by CreateInstance (by type or
// by script name), or taken from a script's own `new`, which the managed
// constructor reports here. Every made object has gone through Reset,
// ResetFromContext and its awake (mode 4) before it is handed back.
//
// The managed ScriptableObject's internal calls that reach these are
// Bindings/ScriptableObjectBindings.cpp.
//
// Threading: main thread, attached to the scripting domain.

typedef struct _MonoClass MonoClass;
typedef struct _MonoObject MonoObject;
class MonoScript;

namespace Scripting
{
// The instance of a new object of the System.Type's class; null for a null
// or unknown type, or when no instance could be made (the native object is
// destroyed again). With `awake` it has been reset and awoken.
MonoObject* CreateScriptableObjectFromType(MonoObject* systemType, bool awake);
// The instance of a new object of the ScriptableObject script named
// `className` ("Name" or "Space.Name"); null, with an error logged, when there
// is no such script or it is not a ScriptableObject.
MonoObject* CreateScriptableObjectByName(const char* className);
// For a managed ScriptableObject made with `new`: warns once and gives it a
// native object. Nothing when it already has one.
void CreateScriptableObjectForManaged(MonoObject* managedObject);
// The script object of the class; null when there is none or (with an error
// logged) it cannot make instances.
MonoScript* FindScriptForClass(MonoClass* klass);
} // namespace Scripting
