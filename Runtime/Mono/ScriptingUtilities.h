#pragma once

// Small services the script runtime shares: why a behaviour's script class
// cannot be used, running a managed object's parameterless constructor and
// reading source locations out of managed stack traces (the project's own
// location is the one an exception's log entry names).
//
// Threading: main thread, attached to the scripting domain; the stack-trace
// parser runs wherever a managed exception is logged.

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Utilities/CoreString.h"

typedef struct _MonoClass MonoClass;
typedef struct _MonoObject MonoObject;

// Script type codes of a script class: a usable class (0, 1) or an error
// code (negative codes: GetScriptErrorMessage).
enum MonoScriptType : int32_t
{
    kScriptTypeMonoBehaviour = 0,
    kScriptTypeScriptableObject = 1,
    kScriptTypeNotBuilt = -1,
    kScriptTypeNotInherited = -2,
    kScriptTypeClassIsAbstract = -4,
    kScriptTypeClassIsGeneric = -6,
    kScriptTypeClassNotFound = -7,
};

// The text of a script error code (-1 to -7) with the class name (an empty
// one reads "Unknown"); empty for any other code.
CoreString GetScriptErrorMessage(int32_t code, const char* className);
// Whether the script type code names a usable script (0, 1 or 2).
bool IsValidScriptType(int32_t code);

// From `position`, the next "(at file:line)" location of a stack trace; the
// position moves to the colon. False when no complete location follows.
bool ParseStackTraceLocation(const char* stackTrace, size_t& position, int32_t& line, CoreString& file);
// Whether a stack-trace file is the project's own: a relative path, or one
// under the file system's current directory, without a ':' (no drive
// letter).
bool IsProjectPath(const char* path);
// The first location of the trace into the outputs; when that is not a
// project path, the first later location that is (the first one stays when
// none is). False when the trace has no location or its first is a project
// path.
bool FindProjectSourceLocation(const char* stackTrace, int32_t& line, CoreString& file);

namespace Scripting
{
// The script type of a class: -7 for none, -4 abstract, -6 a generic
// definition or instance, 0 derived from the engine's MonoBehaviour, 1 from
// its ScriptableObject, else -2.
int32_t GetScriptTypeOfClass(MonoClass* klass);
// Runs the object's own parameterless constructor, when its class has one;
// an escaping exception is stored in `exception`. On a thread that is not
// attached to the runtime nothing runs and an error is logged.
void InvokeDefaultConstructor(MonoObject* object, MonoObject** exception);
// InvokeDefaultConstructor, logging an escaping exception; null does nothing.
void RunDefaultConstructor(MonoObject* object);
// A new object of the class (NewObject) with its parameterless constructor
// run (InvokeDefaultConstructor); null when no object could be made. The
// logged form logs an escaping exception instead of answering it.
MonoObject* CreateObjectAndConstruct(MonoClass* klass, MonoObject** exception);
MonoObject* CreateObjectAndConstructLogged(MonoClass* klass);
} // namespace Scripting
