#pragma once

// The internal calls of the engine assembly's object classes, one
// registration function per managed class group. Each hands its calls to the
// runtime under "OrvexEngine.<Class>::<method>"; the process-wide
// registration table calls them once, after the root domain exists.
//
// Threading: registration at start-up; the calls themselves on the main
// thread (EnsureRunningOnMainThread checks it for scripts).
//
// The bindings and what they call raise managed exceptions only as pending
// exceptions (Runtime/Mono/ScriptingExceptions.h) and return at once, so no
// exception crosses native frames. Their native halves are
// Runtime/Mono/ScriptObjectServices.h. A refused script destroy
// (CheckDestroyAllowed) changes nothing.

void RegisterObjectBindings();
void RegisterGameObjectBindings();
void RegisterComponentBindings();
void RegisterBehaviourBindings();
void RegisterMonoBehaviourBindings();
void RegisterCoroutineBindings();
void RegisterScriptableObjectBindings();

typedef struct _MonoObject MonoObject;

// Object.DontDestroyOnLoad, the one body that Application's table names too:
// hands the native object to the scene manager; a null or destroyed object
// is ignored without an exception.
void DontDestroyOnLoadBinding(MonoObject* target);
