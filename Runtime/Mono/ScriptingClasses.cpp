#include "Runtime/Mono/ScriptingClasses.h"

#include <cstring>

#include "Runtime/Core/CoreHooks.h"
#include "Runtime/Core/Log/Assert.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Mono/LazyScriptMethodCache.h"
#include "Runtime/Mono/ManagedFrameInfo.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingUtilities.h"
#include "Runtime/Mono/Serialization/ScriptFieldTransfer.h"
#include "Runtime/ObjectModel/Component.h"
#include "Runtime/ObjectModel/ManagedObjectHandle.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/ObjectModel/ObjectModelHooks.h"
#include "Runtime/ObjectModel/RuntimeTypeRecord.h"
#include "Runtime/ObjectModel/Transform/RectTransform.h"

namespace
{
CoreScriptingClasses s_CoreClasses;

int32_t AcquireHandle(ScriptingObjectPtr object, int32_t kind)
{
    uint32_t handle = kind == kGCHandleWeak
                          ? g_MonoFunctions.mono_gchandle_new_weakref(static_cast<MonoObject*>(object), 0)
                          : g_MonoFunctions.mono_gchandle_new(static_cast<MonoObject*>(object), 0);
    return handle == 0 ? kGCHandleNone : static_cast<int32_t>(handle);
}

void ReleaseHandle(int32_t handle)
{
    g_MonoFunctions.mono_gchandle_free(static_cast<uint32_t>(handle));
}

ScriptingObjectPtr GetHandleTarget(int32_t handle)
{
    return g_MonoFunctions.mono_gchandle_get_target(static_cast<uint32_t>(handle));
}

void SetNativePointer(ScriptingObjectPtr wrapper, void* nativeObject)
{
    // The engine assembly's Object keeps the native pointer as its first field.
    *reinterpret_cast<void**>(static_cast<char*>(wrapper) + kMonoFirstFieldOffset) = nativeObject;
}

const ScriptingRuntimeHooks s_RuntimeHooks = {AcquireHandle, ReleaseHandle, GetHandleTarget, SetNativePointer};

// A script behaviour takes the script object of its class (made on first use).
void BindScriptClass(Component& component, ScriptingClassPtr scriptClass)
{
    if (!component.IsDerivedFrom(MonoBehaviour::GetTypeStatic()))
        return;
    MonoClass* klass = static_cast<MonoClass*>(scriptClass);
    MonoBehaviour& behaviour = static_cast<MonoBehaviour&>(component);
    if (MonoScript* script = GetMonoManager().FindOrCreateScript(klass))
        behaviour.SetScript(script);
    else
        behaviour.SetScriptClass(klass);
}

// A copy of a script behaviour takes the source's script before it reads.
void CopyScriptFrom(Object& copy, const Object& source)
{
    if (!copy.IsDerivedFrom(MonoBehaviour::GetTypeStatic()) || !source.IsDerivedFrom(MonoBehaviour::GetTypeStatic()))
        return;
    static_cast<MonoBehaviour&>(copy).CopyScriptFrom(static_cast<const MonoBehaviour&>(source));
}

struct ScriptClassQuery
{
    CoreString nameSpace;
    CoreString name;
    bool anyNamespace;
    MonoClass* found;
};

// The first class of the image with the query's name (and namespace, when it
// named one) that derives from MonoBehaviour.
void FindScriptClassInAssembly(void* assembly, void* userData)
{
    ScriptClassQuery& query = *static_cast<ScriptClassQuery*>(userData);
    if (query.found != nullptr)
        return;
    MonoImage* image = g_MonoFunctions.mono_assembly_get_image(static_cast<MonoAssembly*>(assembly));
    if (image == nullptr || image == g_MonoFunctions.mono_get_corlib())
        return;
    const int rows = g_MonoFunctions.mono_image_get_table_rows(image, kMonoTableTypeDef);
    // Row 1 is the assemblies' pseudo class "<Module>".
    for (int row = 2; row <= rows; ++row)
    {
        MonoClass* klass = g_MonoFunctions.mono_class_get(image, kMonoTokenTypeDef | uint32_t(row));
        if (klass == nullptr || query.name != g_MonoFunctions.mono_class_get_name(klass))
            continue;
        if (!query.anyNamespace && query.nameSpace != g_MonoFunctions.mono_class_get_namespace(klass))
            continue;
        if (klass != s_CoreClasses.monoBehaviour && Scripting::IsSubclassOf(klass, s_CoreClasses.monoBehaviour))
        {
            query.found = klass;
            return;
        }
    }
}

// "Name" finds a script class of that name in any namespace, "Space.Name"
// only in that namespace. The engine class that carries it is MonoBehaviour.
bool FindScriptClass(const char* name, ScriptingClassPtr* scriptClass, const RuntimeTypeRecord** engineType)
{
    if (s_CoreClasses.monoBehaviour == nullptr || name == nullptr || *name == '\0')
        return false;
    ScriptClassQuery query;
    const char* dot = std::strrchr(name, '.');
    query.anyNamespace = dot == nullptr;
    query.nameSpace = dot != nullptr ? CoreString(name, CoreString::size_type(dot - name)) : CoreString();
    query.name = dot != nullptr ? dot + 1 : name;
    query.found = nullptr;
    g_MonoFunctions.mono_assembly_foreach(FindScriptClassInAssembly, &query);
    if (query.found == nullptr)
        return false;
    *scriptClass = query.found;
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
    return klass == parent || Scripting::IsSubclassOf(static_cast<MonoClass*>(klass), static_cast<MonoClass*>(parent));
}

const char* ScriptClassName(ScriptingClassPtr klass)
{
    return klass != nullptr ? Scripting::GetClassName(static_cast<MonoClass*>(klass)) : nullptr;
}

const char* ScriptClassNamespace(ScriptingClassPtr klass)
{
    return klass != nullptr ? g_MonoFunctions.mono_class_get_namespace(static_cast<MonoClass*>(klass)) : nullptr;
}

// The attribute queries (required components, one per game object) stay
// empty until the engine assembly carries its attribute helper: no script
// requires or disallows anything.
const ScriptComponentHooks s_ComponentHooks = {
    FindScriptClass,    BindScriptClass, CopyScriptFrom,  ScriptClassOfComponent, nullptr, nullptr, nullptr,
    IsScriptSubclassOf, nullptr,         ScriptClassName, ScriptClassNamespace,   nullptr};

// The method attribute bit of a static method in the assembly metadata.
constexpr uint32_t kMethodAttributeStatic = 0x0010;

// A static method of the class; null for a missing class or method, or an
// instance method of the name.
MonoMethod* FindStaticMethod(MonoClass* klass, const char* name, int parameterCount)
{
    MonoMethod* method =
        klass != nullptr ? g_MonoFunctions.mono_class_get_method_from_name(klass, name, parameterCount) : nullptr;
    uint32_t implementationFlags = 0;
    if (method == nullptr ||
        (g_MonoFunctions.mono_method_get_flags(method, &implementationFlags) & kMethodAttributeStatic) == 0)
        return nullptr;
    return method;
}

// Driven properties are applied again by the managed RectTransform class,
// when the engine assembly has it.
void SendReapplyDrivenProperties(RectTransform& rectTransform)
{
    if (s_CoreClasses.sendReapplyDrivenProperties == nullptr)
        return;
    ManagedMethodCall call(Scripting::MakeMethod(s_CoreClasses.sendReapplyDrivenProperties));
    call.AddObject(Scripting::ScriptingWrapperFor(&rectTransform));
    call.Invoke(nullptr);
}

const RectTransformScriptHooks s_RectTransformHooks = {SendReapplyDrivenProperties};

// The managed class of an engine class: the nearest class of the record's
// chain that the engine assembly defines.
MonoClass* ManagedClassForType(const RuntimeTypeRecord* type)
{
    if (s_CoreClasses.engineImage == nullptr)
        return nullptr;
    for (; type != nullptr; type = type->base)
    {
        MonoClass* klass =
            g_MonoFunctions.mono_class_from_name(s_CoreClasses.engineImage, "OrvexEngine", type->className);
        if (klass != nullptr)
            return klass;
    }
    return nullptr;
}
} // namespace

const CoreScriptingClasses& GetCoreScriptingClasses()
{
    return s_CoreClasses;
}

bool InitializeCoreScriptingClasses(MonoImage* engineImage)
{
    s_CoreClasses = CoreScriptingClasses();
    if (engineImage == nullptr)
        return true;
    MonoClass* monoBehaviour = g_MonoFunctions.mono_class_from_name(engineImage, "OrvexEngine", "MonoBehaviour");
    ORVEX_ERROR_RETURN(monoBehaviour != nullptr, false, "The engine assembly has no class OrvexEngine.MonoBehaviour");
    s_CoreClasses.engineImage = engineImage;
    s_CoreClasses.monoBehaviour = monoBehaviour;
    s_CoreClasses.rectTransform = g_MonoFunctions.mono_class_from_name(engineImage, "OrvexEngine", "RectTransform");
    s_CoreClasses.sendReapplyDrivenProperties =
        FindStaticMethod(s_CoreClasses.rectTransform, "SendReapplyDrivenProperties", 1);
    s_CoreClasses.extractStringFromException =
        FindStaticMethod(g_MonoFunctions.mono_class_from_name(engineImage, "OrvexEngine", "StackTraceUtility"),
                         "ExtractStringFromExceptionInternal", 3);
    return true;
}

void InstallScriptingRuntimeHooks()
{
    SetScriptingRuntimeHooks(&s_RuntimeHooks);
    SetScriptComponentHooks(&s_ComponentHooks);
    SetRectTransformScriptHooks(&s_RectTransformHooks);
    SetManagedFrameInfoProvider(&GetManagedFrameInfo);
}

bool InitializeScripting(MonoImage* engineImage)
{
    if (!InitializeCoreScriptingClasses(engineImage))
        return false;
    InstallScriptingRuntimeHooks();
    LazyScriptMethodCache::Create();
    // The script-field converter tables hold classes of the loaded assemblies.
    ClearScriptFieldConverterTables();
    RegisterAllScriptFieldConverterTables();
    InstallScriptFieldLayoutHooks(true);
    return true;
}

void CleanupScripting()
{
    InstallScriptFieldLayoutHooks(false);
    ClearScriptFieldConverterTables();
    LazyScriptMethodCache::Destroy();
    SetManagedFrameInfoProvider(nullptr);
    SetRectTransformScriptHooks(nullptr);
    SetScriptComponentHooks(nullptr);
    SetScriptingRuntimeHooks(nullptr);
    DestroyMonoManager();
    InitializeCoreScriptingClasses(nullptr);
}

MonoClass* Scripting::ClassFromSystemType(MonoObject* systemType)
{
    if (systemType == nullptr)
        return nullptr;
    MonoType* type = g_MonoFunctions.mono_reflection_type_get_type(reinterpret_cast<MonoReflectionType*>(systemType));
    return type != nullptr ? g_MonoFunctions.mono_class_from_mono_type(type) : nullptr;
}

bool Scripting::IsSubclassOf(MonoClass* klass, MonoClass* base)
{
    if (klass == nullptr || base == nullptr)
        return false;
    return g_MonoFunctions.mono_class_is_subclass_of(klass, base, 1) != 0;
}

const char* Scripting::GetClassName(MonoClass* klass)
{
    return klass != nullptr ? g_MonoFunctions.mono_class_get_name(klass) : "";
}

MonoObject* Scripting::ScriptingWrapperFor(Object* object)
{
    if (object == nullptr)
        return nullptr;
    if (ScriptingObjectPtr existing = object->GetManagedHandle().Resolve())
        return static_cast<MonoObject*>(existing);
    MonoClass* klass = nullptr;
    if (object->IsDerivedFrom(MonoBehaviour::GetTypeStatic()))
        klass = static_cast<MonoBehaviour*>(object)->GetScriptClass();
    if (klass == nullptr)
        klass = ManagedClassForType(object->GetType());
    if (klass == nullptr)
        return nullptr;
    MonoObject* wrapper = g_MonoFunctions.mono_object_new(g_MonoFunctions.mono_domain_get(), klass);
    if (wrapper == nullptr)
        return nullptr;
    Scripting::SetWrapperNativePointer(wrapper, object);
    object->SetCachedScriptingObject(wrapper);
    return wrapper;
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
        if (text != nullptr && inner == nullptr)
            description.message = StringToUTF8(text);
        return;
    }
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
        ORVEX_ERROR("Couldn't extract exception string from exception (another exception of class '%s' was thrown "
                    "while processing the stack trace)",
                    GetClassName(g_MonoFunctions.mono_object_get_class(thrown)));
        return;
    }
    description.message = StringToUTF8(reinterpret_cast<MonoString*>(message));
    description.rawStackTrace = StringToUTF8(reinterpret_cast<MonoString*>(stackTrace));
    description.stackTrace = description.rawStackTrace;
    size_t position = 0;
    int32_t line = -1;
    CoreString file;
    if (ParseStackTraceLocation(description.stackTrace.c_str(), position, line, file))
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
    CoreString message(prefix != nullptr ? prefix : "");
    message += description.message;
    LogEntry entry = {};
    entry.message = message.c_str();
    entry.callbackStackTrace = description.stackTrace.c_str();
    entry.logStackTrace = description.rawStackTrace.c_str();
    entry.errorNumber = description.errorNumber;
    entry.file = description.file.c_str();
    entry.line = description.line;
    entry.mode = kLogModeManagedException;
    entry.instanceID = instanceId;
    WriteLogEntry(entry);
}
