#pragma once

// Managed classes as the engine sees them: the engine's core managed classes,
// class queries, the managed wrappers of engine objects and the GC-handle
// hooks of the object model. The runtime's types stay opaque here.
//
// Threading: main thread, on a thread attached to the scripting domain.
//
// A managed wrapper is the nearest class of the engine assembly's
// "OrvexEngine" namespace named after the object's class chain (a script
// behaviour's managed object is its script instance instead); the engine
// assembly's Object keeps the native pointer as its first field, right after
// the managed object header (ScriptingWrappers.h).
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
typedef struct _MonoClassField MonoClassField;
typedef struct _MonoImage MonoImage;
typedef struct _MonoMethod MonoMethod;
typedef struct _MonoObject MonoObject;

class Object;
struct RuntimeTypeRecord;

struct CoreScriptingClasses
{
    // The image of the engine assembly (namespace "OrvexEngine").
    MonoImage* engineImage = nullptr;
    MonoClass* object = nullptr;
    MonoClass* monoBehaviour = nullptr;
    // Null when the engine assembly has no ScriptableObject class.
    MonoClass* scriptableObject = nullptr;
    // Null when the engine assembly has no RectTransform class or the class
    // no static "SendReapplyDrivenProperties" of one argument.
    MonoClass* rectTransform = nullptr;
    MonoMethod* sendReapplyDrivenProperties = nullptr;
    // OrvexEngine.StackTraceUtility's text of an exception; null without it.
    MonoMethod* extractStringFromException = nullptr;
    // OrvexEngine.StackTraceUtility.PostprocessStacktrace; null without it.
    MonoMethod* postprocessStacktrace = nullptr;
    // OrvexEngine.StackTraceUtility's stack of the calling script, for the
    // script stack traces of log messages; null without it.
    MonoMethod* extractStackTraceForLog = nullptr;

    // Coroutines and calls by name (Coroutine.h, MonoBehaviour.h); each null
    // when the engine assembly lacks it. The IEnumerator entries are corlib's
    // (System.Collections).
    MonoClass* coroutine = nullptr;
    MonoClass* waitForSeconds = nullptr;
    MonoClass* waitForFixedUpdate = nullptr;
    MonoClass* waitForEndOfFrame = nullptr;
    MonoClass* asyncOperation = nullptr;
    // The legacy download object; its first field is the native transfer.
    MonoClass* www = nullptr;
    // Operation objects made without their constructor: a resource load
    // keeps its path and System.Type behind the native operation.
    MonoClass* resourceRequest = nullptr;
    MonoClassField* resourceRequestPath = nullptr;
    MonoClassField* resourceRequestType = nullptr;
    // The List<GameObject> that Scene.GetRootGameObjectsInternal fills (the
    // class of its second parameter) and its item array, count and version.
    MonoClass* gameObjectList = nullptr;
    MonoClassField* listItems = nullptr;
    MonoClassField* listSize = nullptr;
    MonoClassField* listVersion = nullptr;
    // The asset-bundle operations the bindings make without a constructor.
    MonoClass* assetBundleCreateRequest = nullptr;
    MonoClass* assetBundleRequest = nullptr;
    // SetupCoroutine.InvokeMoveNext(IEnumerator, IntPtr) and
    // SetupCoroutine.InvokeMember(object, string, object).
    MonoMethod* invokeMoveNext = nullptr;
    MonoMethod* invokeMember = nullptr;
    MonoClass* enumeratorInterface = nullptr;
    MonoMethod* enumeratorMoveNext = nullptr;
    MonoMethod* enumeratorGetCurrent = nullptr;

    // Speech recognition ("OrvexEngine.Windows.Speech"); each null when the
    // engine assembly lacks it, and its call is then skipped. Static
    // PhraseRecognitionSystem_InvokeErrorEvent(int) and
    // PhraseRecognitionSystem_InvokeStatusChangedEvent(int); PhraseRecognizer's
    // instance InvokePhraseRecognizedEvent(string, int, SemanticMeaning[],
    // long, long) and static MarshalSemanticMeaning(IntPtr, IntPtr, IntPtr,
    // int); DictationRecognizer's four instance invoke methods.
    MonoMethod* phraseRecognitionSystemInvokeErrorEvent = nullptr;
    MonoMethod* phraseRecognitionSystemInvokeStatusChangedEvent = nullptr;
    MonoMethod* phraseRecognizerInvokePhraseRecognizedEvent = nullptr;
    MonoMethod* phraseRecognizerMarshalSemanticMeaning = nullptr;
    MonoMethod* dictationRecognizerInvokeCompletedEvent = nullptr;
    MonoMethod* dictationRecognizerInvokeErrorEvent = nullptr;
    MonoMethod* dictationRecognizerInvokeHypothesisGeneratedEvent = nullptr;
    MonoMethod* dictationRecognizerInvokeResultGeneratedEvent = nullptr;
};

const CoreScriptingClasses& GetCoreScriptingClasses();
// Fills the table from the engine assembly's image; false, with an error
// logged, when its "Object" or "MonoBehaviour" class is missing or Object's
// native-pointer field ("m_CachedPtr") is not the first word after the
// object header. Null clears the table.
bool InitializeCoreScriptingClasses(MonoImage* engineImage);

// Installs the runtime's GC handles, the wrapper's native pointer (the word
// after the managed object header), the script-component hooks and the
// RectTransform hooks into the object model.
void InstallScriptingRuntimeHooks();

// The scripting layer's start-up and shut-down pair, run inside the object
// model's (InitializeObjectModel / CleanupObjectModel). InitializeScripting
// fills the core class table from the engine image, installs the runtime
// hooks, makes the lazy method cache, registers the ScriptableObject
// internal calls, builds the script-field converter tables and installs the
// store's script field-region and loading-thread attachment hooks; false
// (nothing installed) when the table cannot be filled. CleanupScripting
// undoes these, removes the hooks and clears the table; the caller destroys
// its scripts and the script manager (MonoManager.h) first.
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
// A script class by name: "Name" in any namespace, "Space.Name" in that
// namespace only; the first class of a loaded assembly (the runtime library
// excepted) that derives from `base` (and is not `base`), or null.
MonoClass* FindScriptClassByName(const char* name, MonoClass* base);
// The managed class of a System.Type object; null for null.
MonoClass* ClassFromSystemType(MonoObject* systemType);
// Whether `klass` derives from `base` (interfaces included); false for null.
bool IsSubclassOf(MonoClass* klass, MonoClass* base);
const char* GetClassName(MonoClass* klass);
// The engine object's managed wrapper (ScriptingWrappers.h): the one it has,
// else one made and connected now; null for null, for a script behaviour
// without a script instance, or when no managed class fits.
MonoObject* ScriptingWrapperFor(Object* object);
// The stack trace as OrvexEngine.StackTraceUtility.PostprocessStacktrace
// gives it (engine-internal frames dropped); empty without that method or
// when it throws.
CoreString PostprocessStacktrace(const char* stackTrace);
// The engine assembly's class of an engine class: the nearest class of the
// record's chain that the assembly defines; null without one.
MonoClass* ManagedClassForType(const RuntimeTypeRecord* type);
// Logs a managed exception as one exception entry (message, stack trace,
// file and line); context is an instance id, a prefix goes before the message.
void LogException(MonoObject* exception, int32_t instanceId, const char* prefix = nullptr);
} // namespace Scripting
