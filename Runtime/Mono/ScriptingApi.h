#pragma once

// The engine's lookups over the scripting runtime: classes by assembly,
// namespace and (nested) name, methods by name, parameter count and shape,
// fields and nested classes; engine strings from managed ones; the managed
// exceptions raised from internal calls. Every call goes through the bound
// entry table; the runtime's handles stay opaque and are never freed here.
//
// Threading: on a thread attached to the scripting domain.

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/DynamicArray.h"

typedef struct _MonoArray MonoArray;
typedef struct _MonoClass MonoClass;
typedef struct _MonoDomain MonoDomain;
typedef struct _MonoThread MonoThread;
typedef struct _MonoClassField MonoClassField;
typedef struct _MonoImage MonoImage;
typedef struct _MonoMethod MonoMethod;
typedef struct _MonoObject MonoObject;
typedef struct _MonoString MonoString;

// A found method: the runtime's handle (null: not found) and whether it is an
// instance method, read from its signature.
struct ScriptingMethod
{
    MonoMethod* method = nullptr;
    bool isInstance = false;

    explicit operator bool() const { return method != nullptr; }
};

namespace Scripting
{
// Method lookup flags; several may be combined.
enum MethodLookupFlags
{
    kMethodInstanceOnly = 1,
    kMethodStaticOnly = 2,
    kMethodNoParameters = 4,
    kMethodOwnOnly = 8,
};

// The image named by an assembly file name: "mscorlib.dll" is corlib, any
// other name (without a trailing ".dll") names an already loaded assembly.
MonoImage* FindImageByAssemblyName(const char* assembly);
MonoClass* FindClassByAssemblyName(const char* assembly, const char* nameSpace, const char* name);
// `name` may be a path of nested classes, outermost first: "Outer/Inner".
MonoClass* FindClass(const char* assembly, const char* nameSpace, const char* name);
// FindClass, logging "Unable to find type [assembly]namespace.name" on a miss.
MonoClass* FindClassOrLog(const char* assembly, const char* nameSpace, const char* name);
// The first class of that name in the engine assembly's namespaces.
MonoClass* FindEngineClass(const char* name);
// The class of that name in one image, searched through the same namespaces
// ("OrvexEngine" first); null for none.
MonoClass* FindEngineClassInImage(MonoImage* image, const char* name);
MonoClass* FindCorlibClass(const char* name, const char* nameSpace);
ScriptingMethod FindCorlibMethod(const char* className, const char* nameSpace, const char* methodName);

// The method's record; "not found" when the runtime gives no signature.
ScriptingMethod MakeMethod(MonoMethod* method);
// The first method named `name` with `parameterCount` parameters (-1: any)
// that the flags let through, in the class and then (unless kMethodOwnOnly)
// in its bases. Generic method definitions are never found.
ScriptingMethod FindMethodInClass(MonoClass* klass, const char* name, int parameterCount, int flags);
ScriptingMethod FindClassMethod(MonoClass* klass, const char* name, int parameterCount = -1);
ScriptingMethod FindMethodWithFlags(MonoClass* klass, const char* name, int flags);
// Own declarations of the class and its bases, stopping before `stopClass`.
ScriptingMethod FindMethodBelowClass(MonoClass* klass, const char* name, MonoClass* stopClass);
ScriptingMethod FindMethod(const char* assembly, const char* nameSpace, const char* className, const char* methodName);
ScriptingMethod FindMethodOrLog(const char* assembly, const char* nameSpace, const char* className,
                                const char* methodName);
ScriptingMethod GetVirtualMethod(MonoObject* object, MonoMethod* method);

// Append the class's own methods (with a signature), fields and nested classes.
void CollectMethods(MonoClass* klass, dynamic_array<ScriptingMethod>& methods);
void CollectFields(MonoClass* klass, dynamic_array<MonoClassField*>& fields);
void CollectNestedTypes(MonoClass* klass, dynamic_array<MonoClass*>& nested);

const char* GetMethodName(MonoMethod* method);
int GetMethodParamCount(MonoMethod* method);
MonoClass* GetMethodClass(MonoMethod* method);
MonoClass* GetClassParent(MonoClass* klass);
const char* GetClassNamespace(MonoClass* klass);
MonoImage* GetCorlibImage();

// A new object of the class in the current domain; no constructor runs.
MonoObject* NewObject(MonoClass* klass);
// A new one-dimensional array in the current domain.
MonoArray* NewArray(MonoClass* elementClass, uintptr_t length);
// 0 for null.
uintptr_t GetArrayLength(MonoArray* array);
// The array's length word, read from its layout (not null).
uintptr_t GetArrayLengthField(MonoArray* array);
// The address of element `index` (no bounds check), from the runtime's layout.
char* GetArrayElementPtr(MonoArray* array, uintptr_t index, int elementSize);
// The address of reference element `index` (no bounds check). References are
// pointer-sized in this runtime's layout, whatever the name says.
MonoObject** GetArrayElementAddress32(MonoArray* array, uintptr_t index);
MonoObject* GetArrayElementObject(MonoArray* array, uintptr_t index);
// Every store of a managed reference into managed memory goes through here
// (a plain store: the collector needs no write barrier).
void StoreManagedReference(MonoObject** slot, MonoObject* value);
void SetArrayElementObject(MonoArray* array, uintptr_t index, MonoObject* object);

// The collector: the oldest generation, and a collection up to one.
int GetMaxGCGeneration();
void CollectGarbage(int generation);

// One pointer per thread for the scripting layer, null on a new thread. The
// store clears it around every awake-after-load call and restores it after.
void* GetThreadLocalSlot();
void SetThreadLocalSlot(void* value);

// Threads.
MonoThread* GetCurrentThread();
MonoThread* AttachThread(MonoDomain* domain);
void DetachThread(MonoThread* thread);
bool HasCurrentDomain();
MonoDomain* GetCurrentDomain();

// Hands the pair to the runtime: "Namespace.Class::Method". The names are
// kept, so that a check can hold every internal call of the engine assembly
// against them (the runtime cannot be asked).
void RegisterInternalCall(const char* name, const void* function);
// Whether RegisterInternalCall was given the name.
bool IsInternalCallRegistered(const char* name);
// How many distinct names RegisterInternalCall was given.
size_t GetRegisteredInternalCallCount();

// A managed string of UTF-8 text; null text gives the empty string.
MonoString* NewStringUTF8(const char* text);
MonoString* NewStringWithLength(const char* text, uint32_t byteLength);
// The UTF-8 text of a managed string; null gives "". Short ASCII strings are
// narrowed in place, without the runtime's converter.
CoreString StringToUTF8(MonoString* text);
// Whether StringToUTF8 narrows the string itself (for tests).
bool StringTakesAsciiFastPath(MonoString* text);

} // namespace Scripting

// Attaches a thread other than the main one that has no current domain to
// `domain`; it stays attached after the scope ends.
class ScopedThreadAttach
{
public:
    explicit ScopedThreadAttach(MonoDomain* domain);
    ScopedThreadAttach(const ScopedThreadAttach&) = delete;
    ScopedThreadAttach& operator=(const ScopedThreadAttach&) = delete;
};
