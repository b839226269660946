/*
 * Looks up the engine assembly's classes and methods once, keeps them in one shared table, and
 * connects the object model to the scripting runtime through tables of hook functions.
 * InitializeScripting fills the class table first, then installs the hooks that read it, then
 * starts the method cache and the field serialization; CleanupScripting takes these down and
 * empties the table last. The remaining functions search script classes by name, hand out managed
 * wrappers, and turn managed exceptions and script stack traces into log entries. Optional classes
 * and methods stay null when the assembly lacks them, and their users test for that.
 */
#include "Runtime/Mono/ScriptingClasses.h"

#include <cstdio>
#include <cstring>

#include "Runtime/Core/CoreHooks.h"
#include "Runtime/Core/Log/Assert.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Mono/Json/JsonFieldCommands.h"
#include "Runtime/Mono/LazyScriptMethodCache.h"
#include "Runtime/Mono/ManagedAttributeManager.h"
#include "Runtime/Mono/ManagedFrameInfo.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingUtilities.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Mono/Serialization/ScriptFieldTransfer.h"
#include "Runtime/ObjectModel/Component.h"
#include "Runtime/ObjectModel/ManagedObjectHandle.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/ObjectModel/ObjectModelHooks.h"
#include "Runtime/ObjectModel/RuntimeTypeRecord.h"
#include "Runtime/ObjectModel/Transform/RectTransform.h"

namespace
{
// Filled and emptied by InitializeCoreScriptingClasses only. The handles belong to the loaded
// engine assembly, so they must not be used once that is unloaded.
CoreScriptingClasses s_CoreClasses;

int32_t AcquireHandle(ScriptingObjectPtr object, int32_t kind)
{
    // The final 0 means different things in the two calls: a weak handle does not track
    // resurrection, and a strong one does not pin its object. A weak handle lets the object be
    // collected; a strong one keeps it alive.
    uint32_t handle = kind == kGCHandleWeak
                          ? g_MonoFunctions.mono_gchandle_new_weakref(static_cast<MonoObject*>(object), 0)
                          : g_MonoFunctions.mono_gchandle_new(static_cast<MonoObject*>(object), 0);
    // The runtime answers 0 when it made no handle, which is translated into the object model's
    // own value for none.
    return handle == 0 ? kGCHandleNone : static_cast<int32_t>(handle);
}

void ReleaseHandle(int32_t handle)
{
    g_MonoFunctions.mono_gchandle_free(static_cast<uint32_t>(handle));
}

ScriptingObjectPtr GetHandleTarget(int32_t handle)
{
    // For a weak handle the result is null once its object has been collected, so holding a handle
    // does not mean there is a target.
    return g_MonoFunctions.mono_gchandle_get_target(static_cast<uint32_t>(handle));
}

void SetNativePointer(ScriptingObjectPtr wrapper, void* nativeObject)
{
    Scripting::SetCachedNativePointer(static_cast<MonoObject*>(wrapper), nativeObject);
}

// Filled by position: the order here must follow the fields of ScriptingRuntimeHooks. Two entries
// of the same function type could be swapped without the compiler noticing.
const ScriptingRuntimeHooks s_RuntimeHooks = {AcquireHandle,
                                              ReleaseHandle,
                                              GetHandleTarget,
                                              SetNativePointer,
                                              &Scripting::GetThreadLocalSlot,
                                              &Scripting::SetThreadLocalSlot};

// A script behaviour takes the script object of its class (made on first use)
// and with it its script instance.
void BindScriptClass(Component& component, ScriptingClassPtr scriptClass)
{
    // The hook can be given other components too; they have no script, and the cast below would be
    // wrong for them.
    if (!component.IsDerivedFrom(MonoBehaviour::GetTypeStatic()))
        return;
    MonoClass* klass = static_cast<MonoClass*>(scriptClass);
    MonoBehaviour& behaviour = static_cast<MonoBehaviour&>(component);
    MonoManager* manager = GetMonoManagerPtr();
    // When the manager has or makes a script object, the behaviour is bound through it. Without a
    // manager, or when no script object can be made, it is bound to the bare class with a null
    // script.
    if (MonoScript* script = manager != nullptr ? manager->FindOrCreateScript(klass) : nullptr)
        behaviour.SetScript(script);
    else
        behaviour.SetScriptByClass(klass, nullptr);
}

// A copy of a script behaviour takes the source's script before it reads.
void CopyScriptFrom(Object& copy, const Object& source)
{
    // Both objects are tested because both are cast below; if either is no behaviour, the copy is
    // left as it is.
    if (!copy.IsDerivedFrom(MonoBehaviour::GetTypeStatic()) || !source.IsDerivedFrom(MonoBehaviour::GetTypeStatic()))
        return;
    static_cast<MonoBehaviour&>(copy).CopyScriptFrom(static_cast<const MonoBehaviour&>(source));
}

// Question and answer of one search, passed through the runtime's assembly walk as its user
// pointer. It lives on the stack of FindScriptClassByName, which reads the result when the walk is
// over.
struct ScriptClassQuery
{
    CoreString nameSpace;
    CoreString name;
    bool anyNamespace;
    MonoClass* base;
    MonoClass* found;
};

// The first class of the image with the query's name (and namespace, when it
// named one) that derives from the query's base.
void FindScriptClassInAssembly(void* assembly, void* userData)
{
    ScriptClassQuery& query = *static_cast<ScriptClassQuery*>(userData);
    // The callback has no way to end the walk, so after a hit the remaining assemblies are passed
    // over here and the first match stands.
    if (query.found != nullptr)
        return;
    MonoImage* image = g_MonoFunctions.mono_assembly_get_image(static_cast<MonoAssembly*>(assembly));
    // The core library cannot hold a class derived from an engine class, so its large type table
    // is not searched.
    if (image == nullptr || image == g_MonoFunctions.mono_get_corlib())
        return;
    // Walks the metadata table of type definitions, since a script may be named without its
    // namespace and the runtime's lookup by name needs one.
    const int rows = g_MonoFunctions.mono_image_get_table_rows(image, kMonoTableTypeDef);
    // Row 1 is the assemblies' pseudo class "<Module>".
    for (int row = 2; row <= rows; ++row)
    {
        // A token is the table's marker combined with the row number in the low bits, so row 5
        // gives the type-definition marker with 5 in it. A class that cannot be loaded comes back
        // null and is skipped.
        MonoClass* klass = g_MonoFunctions.mono_class_get(image, kMonoTokenTypeDef | uint32_t(row));
        if (klass == nullptr || query.name != g_MonoFunctions.mono_class_get_name(klass))
            continue;
        // A name given with a namespace must match it exactly; a bare name accepts the first class
        // of that name in whatever namespace.
        if (!query.anyNamespace && query.nameSpace != g_MonoFunctions.mono_class_get_namespace(klass))
            continue;
        // The base needs its own test, because the runtime's subclass check also accepts a class
        // as a subclass of itself.
        if (klass != query.base && Scripting::IsSubclassOf(klass, query.base))
        {
            query.found = klass;
            return;
        }
    }
}

// The engine class that carries a script class found by name is
// MonoBehaviour.
bool FindScriptClass(const char* name, ScriptingClassPtr* scriptClass, const RuntimeTypeRecord** engineType)
{
    // The search is limited to classes below MonoBehaviour, so a ScriptableObject of the same name
    // is not offered as a component. On a miss both outputs keep their old values.
    MonoClass* found = Scripting::FindScriptClassByName(name, s_CoreClasses.monoBehaviour);
    if (found == nullptr)
        return false;
    *scriptClass = found;
    *engineType = &MonoBehaviour::GetTypeStatic();
    return true;
}

ScriptingClassPtr ScriptClassOfComponent(const Component& component)
{
    if (!component.IsDerivedFrom(MonoBehaviour::GetTypeStatic()))
        return nullptr;
    return static_cast<const MonoBehaviour&>(component).GetScriptClass();
}

bool IsScriptSubclassOf(ScriptingClassPtr klass, ScriptingClassPtr parent)
{
    // Equal classes count as a match even when both are null, a pair for which IsSubclassOf alone
    // answers false.
    return klass == parent || Scripting::IsSubclassOf(static_cast<MonoClass*>(klass), static_cast<MonoClass*>(parent));
}

const char* ScriptClassName(ScriptingClassPtr klass)
{
    // A null class gives null here, unlike GetClassName, which gives an empty string.
    return klass != nullptr ? Scripting::GetClassName(static_cast<MonoClass*>(klass)) : nullptr;
}

const char* ScriptClassNamespace(ScriptingClassPtr klass)
{
    return klass != nullptr ? g_MonoFunctions.mono_class_get_namespace(static_cast<MonoClass*>(klass)) : nullptr;
}

bool IsScriptDestroyUnderWay(const Component& component)
{
    // The type test must stay first: the cast to MonoBehaviour on the right is valid only after it
    // has passed.
    return component.IsDerivedFrom(MonoBehaviour::GetTypeStatic()) &&
           static_cast<const MonoBehaviour&>(component).IsDestroying();
}

// The attribute queries (required components, one per game object) ask the
// engine assembly's attribute helper (ManagedAttributeManager.h).
void RequiredComponentsOf(ScriptingClassPtr scriptClass, dynamic_array<ScriptingClassPtr>& out)
{
    // A separate array is needed because the attribute query fills typed class pointers while the
    // hook's list holds the object model's own pointer type. The results are appended, so entries
    // already in the list remain.
    dynamic_array<MonoClass*> required;
    ManagedAttributeManager::GetRequiredComponents(static_cast<MonoClass*>(scriptClass), required);
    for (MonoClass* klass : required)
        out.push_back(klass);
}

ScriptingClassPtr ParentTypeDisallowingMultiple(ScriptingClassPtr scriptClass)
{
    return ManagedAttributeManager::GetParentTypeDisallowingMultipleInclusion(static_cast<MonoClass*>(scriptClass));
}

ScriptingClassPtr ManagedClassOfEngineType(const RuntimeTypeRecord& type)
{
    return Scripting::ClassForNativeType(&type);
}

// A script class is one of the game's scripts when the scripting manager
// holds a script asset of it; a required class without one is not added.
bool HasScriptOfClass(ScriptingClassPtr klass)
{
    const MonoManager* manager = GetMonoManagerPtr();
    // Uses FindScript rather than FindOrCreateScript, so that asking the question does not itself
    // make a script object and turn the answer into yes.
    return klass != nullptr && manager != nullptr && manager->FindScript(static_cast<MonoClass*>(klass)) != nullptr;
}

// Filled by position as well, so the order must follow the fields of ScriptComponentHooks.
const ScriptComponentHooks s_ComponentHooks = {FindScriptClass,
                                               BindScriptClass,
                                               CopyScriptFrom,
                                               ScriptClassOfComponent,
                                               IsScriptDestroyUnderWay,
                                               RequiredComponentsOf,
                                               ParentTypeDisallowingMultiple,
                                               IsScriptSubclassOf,
                                               ManagedClassOfEngineType,
                                               ScriptClassName,
                                               ScriptClassNamespace,
                                               HasScriptOfClass};

// The method attribute bit of a static method in the assembly metadata.
constexpr uint32_t kMethodAttributeStatic = 0x0010;

// A static method of the class; null for a missing class or method, or an
// instance method of the name.
MonoMethod* FindStaticMethod(MonoClass* klass, const char* name, int parameterCount)
{
    MonoMethod* method =
        klass != nullptr ? g_MonoFunctions.mono_class_get_method_from_name(klass, name, parameterCount) : nullptr;
    uint32_t implementationFlags = 0;
    // Only the static bit matters. Flags of 0x0096 (public, static, hide-by-signature) masked with
    // 0x0010 leave 0x0010 and pass; 0x0086, the same without static, leaves 0 and gives null. The
    // implementation flags are an output the call fills in and are not used.
    if (method == nullptr ||
        (g_MonoFunctions.mono_method_get_flags(method, &implementationFlags) & kMethodAttributeStatic) == 0)
        return nullptr;
    return method;
}

// Driven properties are applied again by the managed RectTransform class,
// when the engine assembly has it.
void SendReapplyDrivenProperties(RectTransform& rectTransform)
{
    // Null when the assembly has no such class, no such method, or only an instance method of that
    // name; the driven properties are then left alone.
    if (s_CoreClasses.sendReapplyDrivenProperties == nullptr)
        return;
    ManagedMethodCall call(Scripting::MakeMethod(s_CoreClasses.sendReapplyDrivenProperties));
    // The method is static, so the transform's wrapper travels as its one argument and not as the
    // target of the call.
    call.AddObject(Scripting::ScriptingWrapperFor(&rectTransform));
    call.Invoke(nullptr);
}

const RectTransformScriptHooks s_RectTransformHooks = {SendReapplyDrivenProperties};

} // namespace

const CoreScriptingClasses& GetCoreScriptingClasses()
{
    return s_CoreClasses;
}

// The list class of Scene.GetRootGameObjectsInternal(int, List<GameObject>)
// and its three fields; all null without that method.
static void FillRootListClass(CoreScriptingClasses& classes)
{
    MonoClass* scene =
        g_MonoFunctions.mono_class_from_name(classes.engineImage, "OrvexEngine.SceneManagement", "Scene");
    // The list class is taken from this method's signature because it has to be the closed
    // List<GameObject>. Looking up the generic list by name would give the open definition, whose
    // fields do not describe a real list of game objects.
    MonoMethod* method = scene != nullptr
                             ? g_MonoFunctions.mono_class_get_method_from_name(scene, "GetRootGameObjectsInternal", 2)
                             : nullptr;
    MonoMethodSignature* signature = method != nullptr ? g_MonoFunctions.mono_method_signature(method) : nullptr;
    if (signature == nullptr)
        return;
    void* iterator = nullptr;
    // The first call only steps over the int parameter; the second returns the type of the list.
    // The iterator must therefore be the same variable in both.
    g_MonoFunctions.mono_signature_get_params(signature, &iterator);
    MonoType* listType = g_MonoFunctions.mono_signature_get_params(signature, &iterator);
    MonoClass* list = listType != nullptr ? g_MonoFunctions.mono_class_from_mono_type(listType) : nullptr;
    if (list == nullptr)
        return;
    MonoClassField* items = g_MonoFunctions.mono_class_get_field_from_name(list, "_items");
    MonoClassField* size = g_MonoFunctions.mono_class_get_field_from_name(list, "_size");
    MonoClassField* version = g_MonoFunctions.mono_class_get_field_from_name(list, "_version");
    // Stored all together or not at all, so a non-null gameObjectList tells users that the three
    // fields are there too.
    if (items == nullptr || size == nullptr || version == nullptr)
        return;
    classes.gameObjectList = list;
    classes.listItems = items;
    classes.listSize = size;
    classes.listVersion = version;
}

// The classes and methods of coroutines and calls by name.
static void FillCoroutineScriptingClasses(CoreScriptingClasses& classes)
{
    // A class the assembly lacks becomes null without a message, and each user has to test its
    // entry before use.
    auto engineClass = [&](const char* name)
    { return g_MonoFunctions.mono_class_from_name(classes.engineImage, "OrvexEngine", name); };
    classes.coroutine = engineClass("Coroutine");
    classes.waitForSeconds = engineClass("WaitForSeconds");
    classes.waitForFixedUpdate = engineClass("WaitForFixedUpdate");
    classes.waitForEndOfFrame = engineClass("WaitForEndOfFrame");
    classes.asyncOperation = engineClass("AsyncOperation");
    classes.www = engineClass("WWW");
    classes.resourceRequest = engineClass("ResourceRequest");
    // The field lookups need a class to search, so both fields stay null with it.
    if (classes.resourceRequest != nullptr)
    {
        classes.resourceRequestPath = g_MonoFunctions.mono_class_get_field_from_name(classes.resourceRequest, "m_Path");
        classes.resourceRequestType = g_MonoFunctions.mono_class_get_field_from_name(classes.resourceRequest, "m_Type");
    }
    FillRootListClass(classes);
    classes.assetBundleCreateRequest = engineClass("AssetBundleCreateRequest");
    classes.assetBundleRequest = engineClass("AssetBundleRequest");
    MonoClass* setupCoroutine = engineClass("SetupCoroutine");
    // The argument counts are part of the lookup: a managed method with another count is not
    // found, and the entry stays null.
    classes.invokeMoveNext = FindStaticMethod(setupCoroutine, "InvokeMoveNext", 2);
    classes.invokeMember = FindStaticMethod(setupCoroutine, "InvokeMember", 3);
    // Comes from the core library and not from the engine image. Unlike the engine classes above,
    // a miss here is logged.
    classes.enumeratorInterface = Scripting::FindCorlibClass("IEnumerator", "System.Collections");
    if (classes.enumeratorInterface != nullptr)
    {
        // These are the interface's declarations, which have no body of their own. For a given
        // enumerator the method to run is the one its class implements, which
        // Scripting::GetVirtualMethod finds.
        classes.enumeratorMoveNext =
            g_MonoFunctions.mono_class_get_method_from_name(classes.enumeratorInterface, "MoveNext", 0);
        classes.enumeratorGetCurrent =
            g_MonoFunctions.mono_class_get_method_from_name(classes.enumeratorInterface, "get_Current", 0);
    }
}

MonoClass* Scripting::ManagedClassForType(const RuntimeTypeRecord* type)
{
    return ClassForNativeType(type);
}

namespace
{
// A copy under the log's label, for the pipeline to free.
char* LogTextCopy(const CoreString& text)
{
    // The extra byte holds the terminator, which the copy below includes.
    // ScriptStackTraceOfLogMessage makes two copies of one trace, so that each pointer it hands
    // out can be freed by itself.
    char* copy = static_cast<char*>(ORVEX_MALLOC(kMemLog, text.size() + 1));
    std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

// The script stack-trace provider of the log: for a message a script logs
// (the log call's mode bit), the managed stack from the script's call on,
// and the script's own file and line in place of the binding's. Engine
// messages keep their source line and get no managed call.
void ScriptStackTraceOfLogMessage(const char*, char** callbackStackTrace, char** logStackTrace, int32_t,
                                  const char** file, int32_t* line, uint32_t mode, int32_t)
{
    // Extracting the stack runs managed code, which may log a message and so arrive here again.
    // The flag stops that recursion, and being per thread it does not hold back messages from
    // other threads.
    static thread_local bool s_Inside = false;
    // The file text stays valid until this thread's next call.
    static thread_local char s_File[1024];
    MonoMethod* extract = s_CoreClasses.extractStackTraceForLog;
    // CleanupScripting leaves this callback set. It empties the class table, however, so the
    // method is then null and the callback returns here.
    if ((mode & kLogModeFromScripting) == 0 || extract == nullptr || s_Inside)
        return;
    s_Inside = true;
    ManagedMethodCall call(Scripting::MakeMethod(extract));
    // An exception from the helper is not logged, since that would start another message in the
    // middle of this one. It only means that no managed stack is found.
    call.SetLogException(false);
    MonoObject* thrown = nullptr;
    MonoObject* raw = call.Invoke(&thrown);
    const CoreString trace =
        thrown == nullptr && raw != nullptr
            ? Scripting::PostprocessStacktrace(Scripting::StringToUTF8(reinterpret_cast<MonoString*>(raw)).c_str())
            : CoreString();
    // Cleared only after PostprocessStacktrace has run too, as that is a second managed call made
    // while the message is being logged.
    s_Inside = false;
    // With no trace every output stays untouched, and the message keeps the source file and line
    // it came with.
    if (trace.empty())
        return;
    *callbackStackTrace = LogTextCopy(trace);
    *logStackTrace = LogTextCopy(trace);
    int32_t foundLine = -1;
    CoreString foundFile;
    FindProjectSourceLocation(trace.c_str(), foundLine, foundFile);
    if (!foundFile.empty())
    {
        // The text must be copied, because foundFile ends with this function while the caller goes
        // on reading the pointer. A path of more than 1023 characters is cut to fit the
        // terminator.
        std::snprintf(s_File, sizeof(s_File), "%s", foundFile.c_str());
        *file = s_File;
        *line = foundLine;
    }
}
} // namespace

// The managed callbacks of speech recognition.
static void FillSpeechScriptingClasses(CoreScriptingClasses& classes)
{
    // The speech classes may be absent altogether. The lookup then gives null, the helper below
    // passes null on, and the callbacks remain null.
    auto speechClass = [&](const char* name)
    { return g_MonoFunctions.mono_class_from_name(classes.engineImage, "OrvexEngine.Windows.Speech", name); };
    auto method = [](MonoClass* klass, const char* name, int parameters) -> MonoMethod*
    { return klass != nullptr ? g_MonoFunctions.mono_class_get_method_from_name(klass, name, parameters) : nullptr; };
    MonoClass* system = speechClass("PhraseRecognitionSystem");
    classes.phraseRecognitionSystemInvokeErrorEvent = method(system, "PhraseRecognitionSystem_InvokeErrorEvent", 1);
    classes.phraseRecognitionSystemInvokeStatusChangedEvent =
        method(system, "PhraseRecognitionSystem_InvokeStatusChangedEvent", 1);
    MonoClass* recognizer = speechClass("PhraseRecognizer");
    // The count must equal the number of arguments the caller adds; changing the managed signature
    // means changing both.
    classes.phraseRecognizerInvokePhraseRecognizedEvent = method(recognizer, "InvokePhraseRecognizedEvent", 5);
    classes.phraseRecognizerMarshalSemanticMeaning = method(recognizer, "MarshalSemanticMeaning", 4);
    MonoClass* dictation = speechClass("DictationRecognizer");
    // A count of -1 accepts any number of parameters, so for the dictation callbacks the name
    // alone decides and overloads would not be told apart.
    classes.dictationRecognizerInvokeCompletedEvent = method(dictation, "DictationRecognizer_InvokeCompletedEvent", -1);
    classes.dictationRecognizerInvokeErrorEvent = method(dictation, "DictationRecognizer_InvokeErrorEvent", -1);
    classes.dictationRecognizerInvokeHypothesisGeneratedEvent =
        method(dictation, "DictationRecognizer_InvokeHypothesisGeneratedEvent", -1);
    classes.dictationRecognizerInvokeResultGeneratedEvent =
        method(dictation, "DictationRecognizer_InvokeResultGeneratedEvent", -1);
}

bool InitializeCoreScriptingClasses(MonoImage* engineImage)
{
    // Emptied before anything can fail, so no handle from an earlier assembly survives a failed
    // start. A null image stops after this step and counts as success, which is how
    // CleanupScripting clears the table.
    s_CoreClasses = CoreScriptingClasses();
    if (engineImage == nullptr)
        return true;
    MonoClass* object = g_MonoFunctions.mono_class_from_name(engineImage, "OrvexEngine", "Object");
    ORVEX_ERROR_RETURN(object != nullptr, false, "The engine assembly has no class OrvexEngine.Object");
    MonoClass* monoBehaviour = g_MonoFunctions.mono_class_from_name(engineImage, "OrvexEngine", "MonoBehaviour");
    ORVEX_ERROR_RETURN(monoBehaviour != nullptr, false, "The engine assembly has no class OrvexEngine.MonoBehaviour");
    // The wrappers' native pointer is written at one offset: the runtime's
    // layout of the engine Object must put its first field there.
    MonoClassField* cachedPtr = g_MonoFunctions.mono_class_get_field_from_name(object, "m_CachedPtr");
    ORVEX_ERROR_RETURN(cachedPtr != nullptr &&
                           g_MonoFunctions.mono_field_get_offset(cachedPtr) == kMonoFirstFieldOffset,
                       false, "The engine assembly's OrvexEngine.Object does not keep its native pointer at byte %u",
                       unsigned(kMonoFirstFieldOffset));
    // Reached only when the two required classes and the pointer's position have been checked, so
    // a false result leaves the table empty. From here on a missing class or method is no failure.
    s_CoreClasses.engineImage = engineImage;
    s_CoreClasses.object = object;
    s_CoreClasses.monoBehaviour = monoBehaviour;
    s_CoreClasses.scriptableObject =
        g_MonoFunctions.mono_class_from_name(engineImage, "OrvexEngine", "ScriptableObject");
    s_CoreClasses.rectTransform = g_MonoFunctions.mono_class_from_name(engineImage, "OrvexEngine", "RectTransform");
    // The class may be null here, which FindStaticMethod answers with null; the stack-trace
    // lookups below depend on the same rule.
    s_CoreClasses.sendReapplyDrivenProperties =
        FindStaticMethod(s_CoreClasses.rectTransform, "SendReapplyDrivenProperties", 1);
    MonoClass* stackTraceUtility =
        g_MonoFunctions.mono_class_from_name(engineImage, "OrvexEngine", "StackTraceUtility");
    // The three parameters are the exception and the two outputs that ExceptionToString adds, in
    // that order.
    s_CoreClasses.extractStringFromException =
        FindStaticMethod(stackTraceUtility, "ExtractStringFromExceptionInternal", 3);
    s_CoreClasses.postprocessStacktrace = FindStaticMethod(stackTraceUtility, "PostprocessStacktrace", 2);
    s_CoreClasses.extractStackTraceForLog = FindStaticMethod(stackTraceUtility, "ExtractStackTraceForLog", 0);
    // Messages that scripts log carry the script's stack, file and line
    // where their type's stack-trace kind is "script only".
    if (s_CoreClasses.extractStackTraceForLog != nullptr && s_CoreClasses.postprocessStacktrace != nullptr)
        SetScriptingStacktraceCallback(&ScriptStackTraceOfLogMessage);
    FillCoroutineScriptingClasses(s_CoreClasses);
    FillSpeechScriptingClasses(s_CoreClasses);
    return true;
}

// The first three tables are handed over by address and stay in use, so they have to be static
// objects and not locals.
void InstallScriptingRuntimeHooks()
{
    SetScriptingRuntimeHooks(&s_RuntimeHooks);
    SetScriptComponentHooks(&s_ComponentHooks);
    SetRectTransformScriptHooks(&s_RectTransformHooks);
    SetManagedFrameInfoProvider(&GetManagedFrameInfo);
}

bool InitializeScripting(MonoImage* engineImage)
{
    // Comes first because the hooks read the class table. On failure nothing has been installed,
    // and there is nothing to undo.
    if (!InitializeCoreScriptingClasses(engineImage))
        return false;
    InstallScriptingRuntimeHooks();
    LazyScriptMethodCache::Create();
    // The script-field converter tables hold classes of the loaded assemblies;
    // the JSON kinds' builders run with the binary tables.
    InitializeJsonSerializationModule();
    InitializeScriptFieldSerialization();
    return true;
}

void CleanupScripting()
{
    // The serialization tables go first, since they hold classes of the loaded assemblies. The
    // hooks are then withdrawn before the class table they read is emptied in the last step.
    CleanupScriptFieldSerialization();
    CleanupJsonSerializationModule();
    LazyScriptMethodCache::Destroy();
    SetManagedFrameInfoProvider(nullptr);
    SetRectTransformScriptHooks(nullptr);
    SetScriptComponentHooks(nullptr);
    SetScriptingRuntimeHooks(nullptr);
    InitializeCoreScriptingClasses(nullptr);
}

MonoClass* Scripting::FindScriptClassByName(const char* name, MonoClass* base)
{
    if (base == nullptr || name == nullptr || *name == '\0')
        return nullptr;
    ScriptClassQuery query;
    // The last dot splits the name: "Game.Ui.Panel" gives the namespace "Game.Ui" and the class
    // "Panel". "Panel" has no dot and matches in any namespace, while ".Panel" gives an empty
    // namespace and matches only in the global one.
    const char* dot = std::strrchr(name, '.');
    query.anyNamespace = dot == nullptr;
    query.nameSpace = dot != nullptr ? CoreString(name, CoreString::size_type(dot - name)) : CoreString();
    query.name = dot != nullptr ? dot + 1 : name;
    query.base = base;
    query.found = nullptr;
    // The walk follows the runtime's order of loaded assemblies, so that order decides when two of
    // them hold a matching class.
    g_MonoFunctions.mono_assembly_foreach(FindScriptClassInAssembly, &query);
    return query.found;
}

MonoClass* Scripting::ClassFromSystemType(MonoObject* systemType)
{
    if (systemType == nullptr)
        return nullptr;
    // The object must really be a System.Type of the runtime, because the cast is not checked;
    // only null is turned away beforehand.
    MonoType* type = g_MonoFunctions.mono_reflection_type_get_type(reinterpret_cast<MonoReflectionType*>(systemType));
    return type != nullptr ? g_MonoFunctions.mono_class_from_mono_type(type) : nullptr;
}

bool Scripting::IsSubclassOf(MonoClass* klass, MonoClass* base)
{
    if (klass == nullptr || base == nullptr)
        return false;
    // The 1 makes the runtime consider interfaces too. A class also counts as a subclass of
    // itself, so callers that want only derived classes compare the two first.
    return g_MonoFunctions.mono_class_is_subclass_of(klass, base, 1) != 0;
}

const char* Scripting::GetClassName(MonoClass* klass)
{
    // The empty string for null lets callers put the result straight into a message format.
    return klass != nullptr ? g_MonoFunctions.mono_class_get_name(klass) : "";
}

MonoObject* Scripting::ScriptingWrapperFor(Object* object)
{
    if (object == nullptr)
        return nullptr;
    // An existing wrapper is always reused, so that one native object keeps one managed identity
    // and scripts can compare references. A new one is made only if the handle has no target.
    if (ScriptingObjectPtr existing = object->GetManagedHandle().Resolve())
        return static_cast<MonoObject*>(existing);
    // A behaviour's managed object is its script instance, made by the
    // behaviour itself.
    if (object->GetType() == &MonoBehaviour::GetTypeStatic())
        return nullptr;
    MonoClass* klass = ClassForNativeType(object->GetType());
    // A native type without a managed class gives null, which the caller must expect even for an
    // object that exists.
    return klass != nullptr ? NewObjectForNative(klass, object) : nullptr;
}

CoreString Scripting::PostprocessStacktrace(const char* stackTrace)
{
    // No helper, no text and a helper that throws all give an empty string, so callers read empty
    // as having no usable trace.
    if (s_CoreClasses.postprocessStacktrace == nullptr || stackTrace == nullptr)
        return CoreString();
    ManagedMethodCall call(MakeMethod(s_CoreClasses.postprocessStacktrace));
    // This runs while a message or an exception is being reported. Logging a failure of the helper
    // would begin another report inside the first.
    call.SetLogException(false);
    call.AddString(stackTrace);
    call.AddBool(true);
    MonoObject* thrown = nullptr;
    MonoObject* processed = call.Invoke(&thrown);
    return thrown == nullptr ? StringToUTF8(reinterpret_cast<MonoString*>(processed)) : CoreString();
}

void Scripting::ExceptionToString(MonoObject* exception, ExceptionDescription& description)
{
    if (exception == nullptr)
        return;
    if (s_CoreClasses.extractStringFromException == nullptr)
    {
        // No engine assembly: the runtime's own text, message and trace in one.
        MonoObject* inner = nullptr;
        MonoString* text = g_MonoFunctions.mono_object_to_string(exception, &inner);
        // The conversion runs the exception's own ToString, which can throw in turn. The text is
        // then dropped and the description stays as the caller gave it.
        if (text != nullptr && inner == nullptr)
            description.message = StringToUTF8(text);
        return;
    }
    // Filled by the managed method through the two out arguments below. They start as null, which
    // StringToUTF8 turns into empty text if the method leaves them unset.
    MonoObject* message = nullptr;
    MonoObject* stackTrace = nullptr;
    ManagedMethodCall call(MakeMethod(s_CoreClasses.extractStringFromException));
    call.SetLogException(false);
    call.AddObject(exception);
    call.AddOutReference(&message);
    call.AddOutReference(&stackTrace);
    MonoObject* thrown = nullptr;
    call.Invoke(&thrown);
    if (thrown != nullptr)
    {
        // Names only the class of the second exception. Getting its text would need the same
        // helper that has just failed, and could fail in the same way again.
        ORVEX_ERROR("Couldn't extract exception string from exception (another exception of class '%s' was thrown "
                    "while processing the stack trace)",
                    GetClassName(g_MonoFunctions.mono_object_get_class(thrown)));
        return;
    }
    description.message = StringToUTF8(reinterpret_cast<MonoString*>(message));
    description.rawStackTrace = StringToUTF8(reinterpret_cast<MonoString*>(stackTrace));
    // The message is already set by now, so an exception without a trace is still reported, only
    // without a stack or a source position.
    if (description.rawStackTrace.empty())
        return;
    description.stackTrace = PostprocessStacktrace(description.rawStackTrace.c_str());
    int32_t line = -1;
    CoreString file;
    FindProjectSourceLocation(description.stackTrace.c_str(), line, file);
    // File and line are replaced as a pair, and only when a project file was found in the trace;
    // otherwise the description's own defaults stay.
    if (!file.empty())
    {
        description.file = file;
        description.line = line;
    }
}

void Scripting::LogException(MonoObject* exception, int32_t instanceId, const char* prefix)
{
    if (exception == nullptr)
        return;
    ExceptionDescription description;
    ExceptionToString(exception, description);
    // A null prefix adds nothing. If no text could be extracted, the prefix alone becomes the
    // message and the entry is still written.
    CoreString message(prefix != nullptr ? prefix : "");
    message += description.message;
    LogEntry entry = {};
    // The entry only borrows these texts. The message and the description must therefore stay
    // alive and unchanged until WriteLogEntry returns.
    entry.message = message.c_str();
    // Callbacks receive the processed trace and the log the raw one, so the two differ whenever
    // processing changed or dropped something.
    entry.callbackStackTrace = description.stackTrace.c_str();
    entry.logStackTrace = description.rawStackTrace.c_str();
    entry.errorNumber = description.errorNumber;
    entry.file = description.file.c_str();
    entry.line = description.line;
    entry.mode = kLogModeManagedException;
    entry.instanceID = instanceId;
    WriteLogEntry(entry);
}
