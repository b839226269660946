#pragma once

// Managed classes as the engine sees them: the engine's core managed classes,
// class queries, the managed wrappers of engine objects and the GC-handle
// hooks of the object model. The runtime's types stay opaque here.
//
// Threading: main thread, on a thread attached to the scripting domain.
//
// A managed wrapper is the nearest class of the engine assembly's
// "OrvexEngine" namespace named after the object's class chain (or the
// behaviour's script class); the engine assembly's Object keeps the native
// pointer as its first field, right after the managed object header.
//
// InstallScriptingRuntimeHooks fills the object model's three hook records
// (ObjectModelHooks.h): the scripting runtime hooks (GC handles and the
// wrapper's native pointer), the script component hooks of AddComponentByType
// (a new script behaviour gets its class before it awakens, a copy of one gets
// its source's script before it reads its data, and a script class is found by
// name: "Name" in any namespace, "Space.Name" in that namespace only, the
// first class of that name in a loaded assembly, the runtime library excepted,
// that derives from the engine's MonoBehaviour), and the RectTransform script
// hooks, which call the managed RectTransform class's static
// "SendReapplyDrivenProperties" with the object's wrapper; it also makes
// GetManagedFrameInfo (ManagedFrameInfo.h) the core's managed-frame provider.

#include <cstdint>

#include "Runtime/Core/Utilities/CoreString.h"

typedef struct _MonoClass MonoClass;
typedef struct _MonoImage MonoImage;
typedef struct _MonoMethod MonoMethod;
typedef struct _MonoObject MonoObject;

class Object;

struct CoreScriptingClasses
{
    // The image of the engine assembly (namespace "OrvexEngine").
    MonoImage* engineImage = nullptr;
    MonoClass* monoBehaviour = nullptr;
    // Null when the engine assembly has no RectTransform class or the class
    // no static "SendReapplyDrivenProperties" of one argument.
    MonoClass* rectTransform = nullptr;
    MonoMethod* sendReapplyDrivenProperties = nullptr;
    // OrvexEngine.StackTraceUtility's text of an exception; null without it.
    MonoMethod* extractStringFromException = nullptr;
};

const CoreScriptingClasses& GetCoreScriptingClasses();
// Fills the table from the engine assembly's image; false, with an error
// logged, when its "MonoBehaviour" class is missing. Null clears the table.
bool InitializeCoreScriptingClasses(MonoImage* engineImage);

// Installs the runtime's GC handles, the wrapper's native pointer (the word
// after the managed object header), the script-component hooks and the
// RectTransform hooks into the object model.
void InstallScriptingRuntimeHooks();

// The scripting layer's start-up and shut-down pair, run inside the object
// model's (InitializeObjectModel / CleanupObjectModel). InitializeScripting
// fills the core class table from the engine image, installs the runtime
// hooks, makes the lazy method cache, builds the script-field converter
// tables and installs the store's script field-region and loading-thread
// attachment hooks; false (nothing
// installed) when the table cannot be filled. CleanupScripting undoes these,
// frees the script manager and clears the table; the caller destroys its
// scripts first.
bool InitializeScripting(MonoImage* engineImage);
void CleanupScripting();

// The text form of a managed exception.
struct ExceptionDescription
{
    CoreString message;
    CoreString stackTrace;
    CoreString rawStackTrace;
    int32_t errorNumber = 0;
    // The first source location of the trace; line -1 when unknown.
    CoreString file;
    int32_t line = -1;
};

namespace Scripting
{
// Fills the description through the engine assembly's StackTraceUtility;
// without it, from the exception's own text. An exception thrown while
// extracting is logged and leaves the description as it was.
void ExceptionToString(MonoObject* exception, ExceptionDescription& description);
// The managed class of a System.Type object; null for null.
MonoClass* ClassFromSystemType(MonoObject* systemType);
// Whether `klass` derives from `base` (interfaces included); false for null.
bool IsSubclassOf(MonoClass* klass, MonoClass* base);
const char* GetClassName(MonoClass* klass);
// The engine object's managed wrapper, created (and bound with a strong
// handle) when it has none yet; null for null or when no managed class fits.
MonoObject* ScriptingWrapperFor(Object* object);
// Logs a managed exception as one exception entry (message, stack trace,
// file and line); context is an instance id, a prefix goes before the message.
void LogException(MonoObject* exception, int32_t instanceId, const char* prefix = nullptr);
} // namespace Scripting
