/*
 * Wraps the bound runtime entry table in lookups that answer a miss with null or an empty
 * ScriptingMethod. Class lookups go from assembly name to image to class, and then down through
 * nested classes; method lookups walk a class and its parents with FindOwnMethod and turn the hit
 * into a record in MakeMethod. The variants ending in OrLog and the corlib ones add an error
 * message on a miss. The rest converts strings, reaches array elements, attaches threads and
 * remembers the names of registered internal calls.
 */
#include "Runtime/Mono/ScriptingApi.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Threads/MainThread.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/ScriptingClasses.h"

namespace
{
// The engine assembly's namespaces, searched in this order.
const char* const kEngineNamespaces[] = {
    "OrvexEngine",           "OrvexEngine.Audio",     "OrvexEngine.Experimental.Director",
    "OrvexEngine.AI",        "OrvexEngine.Profiling", "OrvexEngine.VR",
    "OrvexEngine.Rendering", "OrvexEngine.Video",
};

// Strings of at most this many UTF-16 units, all ASCII, are narrowed here.
constexpr int kAsciiFastPathUnits = 256;

// The length test has to come first, since for a shorter name the compared address would lie
// before the text. The comparison is case-sensitive, so "X.DLL" keeps its ending.
bool EndsWithDll(const char* name, size_t length)
{
    return length >= 4 && std::strcmp(name + length - 4, ".dll") == 0;
}

// Whether a method passes the shape flags.
bool MatchesFlags(MonoMethod* method, int flags)
{
    // kMethodOwnOnly is not a shape flag; FindMethodInClass acts on it. Flags of 8 alone therefore
    // pass here without a signature being read.
    if ((flags & (Scripting::kMethodInstanceOnly | Scripting::kMethodStaticOnly | Scripting::kMethodNoParameters)) == 0)
        return true;
    MonoMethodSignature* signature = g_MonoFunctions.mono_method_signature(method);
    if (signature == nullptr)
        return false;
    const bool isInstance = g_MonoFunctions.mono_signature_is_instance(signature) != 0;
    // Asking for both kinds at once (1 | 2) rejects every method, because whichever kind it is,
    // one of these two tests fails it.
    if ((flags & Scripting::kMethodStaticOnly) != 0 && isInstance)
        return false;
    if ((flags & Scripting::kMethodInstanceOnly) != 0 && !isInstance)
        return false;
    if ((flags & Scripting::kMethodNoParameters) != 0 && g_MonoFunctions.mono_signature_get_param_count(signature) != 0)
        return false;
    return true;
}

// An inflated method has its type arguments filled in and can be called, so only the open
// definition is ruled out.
bool IsGenericDefinition(MonoMethod* method)
{
    return g_MonoFunctions.orvex_mono_method_is_generic(method) != 0 &&
           g_MonoFunctions.orvex_mono_method_is_inflated(method) == 0;
}

// The method of the class itself (no bases) that matches.
MonoMethod* FindOwnMethod(MonoClass* klass, const char* name, int parameterCount, int flags)
{
    // The iterator must start as null; the runtime advances it on each call, and a null method
    // ends the walk.
    void* iterator = nullptr;
    while (MonoMethod* method = g_MonoFunctions.mono_class_get_methods(klass, &iterator))
    {
        const char* methodName = g_MonoFunctions.mono_method_get_name(method);
        // Comparing the first character beforehand drops a name with another initial without
        // calling strcmp. An empty search name is turned away earlier, in FindMethodInClass.
        if (methodName == nullptr || methodName[0] != name[0] || std::strcmp(methodName, name) != 0)
            continue;
        if (IsGenericDefinition(method))
            continue;
        if (parameterCount != -1)
        {
            MonoMethodSignature* signature = g_MonoFunctions.mono_method_signature(method);
            if (signature == nullptr ||
                int(g_MonoFunctions.mono_signature_get_param_count(signature)) != parameterCount)
                continue;
        }
        // A method of the right name that fails a test does not end the walk, so a later overload
        // can still match. Among several matches the runtime's order decides.
        if (MatchesFlags(method, flags))
            return method;
    }
    return nullptr;
}

// The nested class of `outer` named exactly `name`.
MonoClass* FindNestedClass(MonoClass* outer, const char* name)
{
    void* iterator = nullptr;
    while (MonoClass* nested = g_MonoFunctions.mono_class_get_nested_types(outer, &iterator))
    {
        // Only direct children are compared; a deeper class takes one call for each level, as
        // FindClass makes them.
        if (std::strcmp(g_MonoFunctions.mono_class_get_name(nested), name) == 0)
            return nested;
    }
    return nullptr;
}
} // namespace

MonoImage* Scripting::FindImageByAssemblyName(const char* assembly)
{
    if (assembly == nullptr)
        return nullptr;
    // Only this exact spelling takes the shortcut; plain "mscorlib" goes through the lookup of
    // loaded assemblies below.
    if (std::strcmp(assembly, "mscorlib.dll") == 0)
        return g_MonoFunctions.mono_get_corlib();
    const size_t length = std::strlen(assembly);
    // "OrvexEngine.dll" has 15 characters, so the first 11 are kept and "OrvexEngine" is looked
    // up. A name without the ending is kept whole.
    CoreString name(assembly, CoreString::size_type(EndsWithDll(assembly, length) ? length - 4 : length));
    MonoAssemblyName* parsed = g_MonoFunctions.mono_assembly_name_new(name.c_str());
    if (parsed == nullptr)
        return nullptr;
    MonoAssembly* loaded = g_MonoFunctions.mono_assembly_loaded(parsed);
    // Both calls are needed: the first releases the members of the parsed name, the second the
    // structure that held them.
    g_MonoFunctions.mono_assembly_name_free(parsed);
    g_MonoFunctions.mono_free(parsed);
    return loaded != nullptr ? g_MonoFunctions.mono_assembly_get_image(loaded) : nullptr;
}

MonoClass* Scripting::FindClassByAssemblyName(const char* assembly, const char* nameSpace, const char* name)
{
    MonoImage* image = FindImageByAssemblyName(assembly);
    if (image == nullptr || name == nullptr)
        return nullptr;
    // A null namespace is looked up as the global one, which the runtime knows as the empty
    // string.
    return g_MonoFunctions.mono_class_from_name(image, nameSpace != nullptr ? nameSpace : "", name);
}

MonoClass* Scripting::FindClass(const char* assembly, const char* nameSpace, const char* name)
{
    if (name == nullptr || std::strchr(name, '/') == nullptr)
        return FindClassByAssemblyName(assembly, nameSpace, name);
    // One component at a time, each copied out of the path: "Outer/Middle/Inner".
    const char* component = name;
    const char* slash = std::strchr(component, '/');
    MonoClass* klass = FindClassByAssemblyName(assembly, nameSpace,
                                               CoreString(component, CoreString::size_type(slash - component)).c_str());
    // For "Outer/Middle/Inner" the lookup above gives Outer and the loop runs twice. Middle ends
    // at the second slash; Inner has no slash after it, so strlen gives its length and the loop
    // stops. A miss at one level also stops it, and the result is null.
    while (klass != nullptr && slash != nullptr)
    {
        component = slash + 1;
        slash = std::strchr(component, '/');
        const CoreString::size_type length =
            CoreString::size_type(slash != nullptr ? slash - component : std::strlen(component));
        klass = FindNestedClass(klass, CoreString(component, length).c_str());
    }
    return klass;
}

MonoClass* Scripting::FindClassOrLog(const char* assembly, const char* nameSpace, const char* name)
{
    MonoClass* klass = FindClass(assembly, nameSpace, name);
    if (klass == nullptr)
        ORVEX_ERROR("Unable to find type [%s]%s.%s", assembly, nameSpace, name);
    return klass;
}

MonoClass* Scripting::FindEngineClass(const char* name)
{
    // The assembly is looked up once for all the namespaces.
    MonoImage* image = FindImageByAssemblyName("OrvexEngine.dll");
    return image != nullptr && name != nullptr ? FindEngineClassInImage(image, name) : nullptr;
}

MonoClass* Scripting::FindEngineClassInImage(MonoImage* image, const char* name)
{
    // The first hit wins, so a name found in two of the namespaces resolves to the one earlier in
    // the table. Reordering the table can change which class callers get.
    for (const char* nameSpace : kEngineNamespaces)
    {
        if (MonoClass* klass = g_MonoFunctions.mono_class_from_name(image, nameSpace, name))
            return klass;
    }
    return nullptr;
}

MonoClass* Scripting::FindCorlibClass(const char* name, const char* nameSpace)
{
    MonoClass* klass = g_MonoFunctions.mono_class_from_name(g_MonoFunctions.mono_get_corlib(), nameSpace, name);
    if (klass == nullptr)
        ORVEX_ERROR("Unable to find corlib type %s.%s", nameSpace, name);
    return klass;
}

ScriptingMethod Scripting::FindCorlibMethod(const char* className, const char* nameSpace, const char* methodName)
{
    MonoClass* klass = g_MonoFunctions.mono_class_from_name(g_MonoFunctions.mono_get_corlib(), nameSpace, className);
    // A missing class and a missing method both end as an empty record, so one message covers the
    // two cases.
    ScriptingMethod method = klass != nullptr ? FindClassMethod(klass, methodName) : ScriptingMethod();
    if (!method)
        ORVEX_ERROR("Unable to find method %s in corlib %s.%s", methodName, nameSpace, className);
    return method;
}

// The record is filled only once the signature has been read, so isInstance can be relied on
// whenever the record tests true. Callers test the record, not the handle they passed in.
ScriptingMethod Scripting::MakeMethod(MonoMethod* method)
{
    ScriptingMethod result;
    if (method == nullptr)
        return result;
    MonoMethodSignature* signature = g_MonoFunctions.mono_method_signature(method);
    if (signature == nullptr)
    {
        // The stock runtime keeps no loader error to hand over.
        MonoClass* klass = g_MonoFunctions.mono_method_get_class(method);
        ORVEX_ERROR("Error looking up signature for method %s.%s", GetClassName(klass),
                    g_MonoFunctions.mono_method_get_name(method));
        return result;
    }
    result.method = method;
    result.isInstance = g_MonoFunctions.mono_signature_is_instance(signature) != 0;
    return result;
}

ScriptingMethod Scripting::FindMethodInClass(MonoClass* klass, const char* name, int parameterCount, int flags)
{
    if (name == nullptr || *name == '\0')
        return ScriptingMethod();
    // Starting at the class itself lets an override or a hiding method be found before the one in
    // a base.
    for (; klass != nullptr; klass = g_MonoFunctions.mono_class_get_parent(klass))
    {
        if (MonoMethod* method = FindOwnMethod(klass, name, parameterCount, flags))
            return MakeMethod(method);
        // Tested after the search, so the class itself is still looked through once before the
        // walk stops.
        if ((flags & kMethodOwnOnly) != 0)
            break;
    }
    return ScriptingMethod();
}

ScriptingMethod Scripting::FindClassMethod(MonoClass* klass, const char* name, int parameterCount)
{
    return FindMethodInClass(klass, name, parameterCount, 0);
}

ScriptingMethod Scripting::FindMethodWithFlags(MonoClass* klass, const char* name, int flags)
{
    return FindMethodInClass(klass, name, -1, flags);
}

ScriptingMethod Scripting::FindMethodBelowClass(MonoClass* klass, const char* name, MonoClass* stopClass)
{
    // A null stopClass is no barrier: the walk then goes on to the root class.
    for (; klass != nullptr && klass != stopClass; klass = g_MonoFunctions.mono_class_get_parent(klass))
    {
        // Without kMethodOwnOnly this call would climb through the bases by itself and could
        // return a method of stopClass or above.
        ScriptingMethod method = FindMethodInClass(klass, name, -1, kMethodOwnOnly);
        if (method)
            return method;
    }
    return ScriptingMethod();
}

ScriptingMethod Scripting::FindMethod(const char* assembly, const char* nameSpace, const char* className,
                                      const char* methodName)
{
    MonoClass* klass = FindClass(assembly, nameSpace, className);
    return klass != nullptr ? FindClassMethod(klass, methodName) : ScriptingMethod();
}

ScriptingMethod Scripting::FindMethodOrLog(const char* assembly, const char* nameSpace, const char* className,
                                           const char* methodName)
{
    ScriptingMethod method = FindMethod(assembly, nameSpace, className, methodName);
    if (!method)
        ORVEX_ERROR("Unable to find method %s in [%s]%s.%s", methodName, assembly, nameSpace, className);
    return method;
}

// Finds the implementation the object's own class has for a base or interface method. Given an
// interface's MoveNext, for example, it yields the MoveNext of the object's class.
ScriptingMethod Scripting::GetVirtualMethod(MonoObject* object, MonoMethod* method)
{
    if (object == nullptr || method == nullptr)
        return ScriptingMethod();
    return MakeMethod(g_MonoFunctions.mono_object_get_virtual_method(object, method));
}

void Scripting::CollectMethods(MonoClass* klass, dynamic_array<ScriptingMethod>& methods)
{
    void* iterator = nullptr;
    while (MonoMethod* method = g_MonoFunctions.mono_class_get_methods(klass, &iterator))
    {
        ScriptingMethod made = MakeMethod(method);
        if (made)
            methods.push_back(made);
    }
}

void Scripting::CollectFields(MonoClass* klass, dynamic_array<MonoClassField*>& fields)
{
    void* iterator = nullptr;
    while (MonoClassField* field = g_MonoFunctions.mono_class_get_fields(klass, &iterator))
        fields.push_back(field);
}

void Scripting::CollectNestedTypes(MonoClass* klass, dynamic_array<MonoClass*>& nested)
{
    void* iterator = nullptr;
    while (MonoClass* inner = g_MonoFunctions.mono_class_get_nested_types(klass, &iterator))
        nested.push_back(inner);
}

const char* Scripting::GetMethodName(MonoMethod* method)
{
    return g_MonoFunctions.mono_method_get_name(method);
}

int Scripting::GetMethodParamCount(MonoMethod* method)
{
    MonoMethodSignature* signature = g_MonoFunctions.mono_method_signature(method);
    // A method without a signature also counts as 0, so 0 alone does not prove that it takes no
    // parameters.
    return signature != nullptr ? int(g_MonoFunctions.mono_signature_get_param_count(signature)) : 0;
}

MonoClass* Scripting::GetMethodClass(MonoMethod* method)
{
    return g_MonoFunctions.mono_method_get_class(method);
}

MonoClass* Scripting::GetClassParent(MonoClass* klass)
{
    return g_MonoFunctions.mono_class_get_parent(klass);
}

const char* Scripting::GetClassNamespace(MonoClass* klass)
{
    return g_MonoFunctions.mono_class_get_namespace(klass);
}

MonoImage* Scripting::GetCorlibImage()
{
    return g_MonoFunctions.mono_get_corlib();
}

MonoString* Scripting::NewStringUTF8(const char* text)
{
    return g_MonoFunctions.mono_string_new_wrapper(text != nullptr ? text : "");
}

MonoString* Scripting::NewStringWithLength(const char* text, uint32_t byteLength)
{
    // Null text forces the length to 0 whatever byteLength says, because the runtime would
    // otherwise read that many bytes from an empty literal. Real text needs no terminator, as
    // exactly byteLength bytes are read.
    return g_MonoFunctions.mono_string_new_len(g_MonoFunctions.mono_domain_get(), text != nullptr ? text : "",
                                               text != nullptr ? byteLength : 0);
}

bool Scripting::StringTakesAsciiFastPath(MonoString* text)
{
    if (text == nullptr)
        return false;
    const int length = g_MonoFunctions.mono_string_length(text);
    // The limit is also the size of the buffer in StringToUTF8: 256 units just fit, and 257 go to
    // the runtime's converter. Raising it grows that stack buffer too.
    if (length > kAsciiFastPathUnits)
        return false;
    const mono_unichar2* units = g_MonoFunctions.mono_string_chars(text);
    for (int i = 0; i < length; ++i)
    {
        // Units up to 127 are single bytes with the same value in UTF-8, which is what makes the
        // plain cast in StringToUTF8 exact. One unit such as 233 sends the whole string to the
        // converter.
        if (units[i] > 127)
            return false;
    }
    return true;
}

CoreString Scripting::StringToUTF8(MonoString* text)
{
    if (text == nullptr)
        return CoreString();
    if (StringTakesAsciiFastPath(text))
    {
        char buffer[kAsciiFastPathUnits];
        const int length = g_MonoFunctions.mono_string_length(text);
        const mono_unichar2* units = g_MonoFunctions.mono_string_chars(text);
        for (int i = 0; i < length; ++i)
            buffer[i] = char(units[i]);
        // The buffer gets no terminator, so the length has to be passed along.
        return CoreString(buffer, CoreString::size_type(length));
    }
    // The returned buffer belongs to the caller and goes back through mono_free, which may happen
    // only after the copy is taken.
    char* utf8 = g_MonoFunctions.mono_string_to_utf8(text);
    if (utf8 == nullptr)
        return CoreString();
    CoreString copy(utf8);
    g_MonoFunctions.mono_free(utf8);
    return copy;
}

MonoObject* Scripting::NewObject(MonoClass* klass)
{
    return klass != nullptr ? g_MonoFunctions.mono_object_new(g_MonoFunctions.mono_domain_get(), klass) : nullptr;
}

MonoArray* Scripting::NewArray(MonoClass* elementClass, uintptr_t length)
{
    return g_MonoFunctions.mono_array_new(g_MonoFunctions.mono_domain_get(), elementClass, length);
}

uintptr_t Scripting::GetArrayLength(MonoArray* array)
{
    return array != nullptr ? g_MonoFunctions.mono_array_length(array) : 0;
}

namespace
{
// A bare pointer without ownership: nothing here follows or frees it, so whoever sets it keeps its
// target alive.
thread_local void* t_ThreadLocalSlot = nullptr;
} // namespace

void* Scripting::GetThreadLocalSlot()
{
    return t_ThreadLocalSlot;
}

void Scripting::SetThreadLocalSlot(void* value)
{
    t_ThreadLocalSlot = value;
}

uintptr_t Scripting::GetArrayLengthField(MonoArray* array)
{
    uintptr_t length;
    // Reads the word at its layout offset without calling the runtime. Unlike GetArrayLength there
    // is no null test, and memcpy avoids viewing the array's memory through an unrelated type.
    std::memcpy(&length, reinterpret_cast<const char*>(array) + kMonoArrayLengthOffset, sizeof(length));
    return length;
}

char* Scripting::GetArrayElementPtr(MonoArray* array, uintptr_t index, int elementSize)
{
    return g_MonoFunctions.mono_array_addr_with_size(array, elementSize, index);
}

MonoObject** Scripting::GetArrayElementAddress32(MonoArray* array, uintptr_t index)
{
    // The step is the size of a pointer, so this suits arrays of references only. An array of
    // value types needs GetArrayElementPtr with its own element size.
    return reinterpret_cast<MonoObject**>(GetArrayElementPtr(array, index, int(sizeof(MonoObject*))));
}

MonoObject* Scripting::GetArrayElementObject(MonoArray* array, uintptr_t index)
{
    return *GetArrayElementAddress32(array, index);
}

void Scripting::StoreManagedReference(MonoObject** slot, MonoObject* value)
{
    *slot = value;
}

void Scripting::SetArrayElementObject(MonoArray* array, uintptr_t index, MonoObject* object)
{
    // Goes through the shared store function, so a change in how references are written has one
    // place to be made.
    StoreManagedReference(GetArrayElementAddress32(array, index), object);
}

int Scripting::GetMaxGCGeneration()
{
    return g_MonoFunctions.mono_gc_max_generation();
}

void Scripting::CollectGarbage(int generation)
{
    g_MonoFunctions.mono_gc_collect(generation);
}

MonoThread* Scripting::GetCurrentThread()
{
    return g_MonoFunctions.mono_thread_current();
}

MonoThread* Scripting::AttachThread(MonoDomain* domain)
{
    return g_MonoFunctions.mono_thread_attach(domain);
}

void Scripting::DetachThread(MonoThread* thread)
{
    g_MonoFunctions.mono_thread_detach(thread);
}

bool Scripting::HasCurrentDomain()
{
    // The current domain belongs to the calling thread, so the answer can differ between threads;
    // ScopedThreadAttach relies on that.
    return g_MonoFunctions.mono_domain_get() != nullptr;
}

MonoDomain* Scripting::GetCurrentDomain()
{
    return g_MonoFunctions.mono_domain_get();
}

namespace
{
// The names given to RegisterInternalCall, each once. The start-up registers
// a few thousand: a name is copied into a block that never moves and a hash
// set keeps a view of it, one copy and one set node a name.
class InternalCallNames
{
public:
    // Room for the expected names is set aside at once, which spares the set from rehashing while
    // they are registered.
    InternalCallNames() { m_Names.reserve(kExpectedNames); }

    void Insert(const char* name)
    {
        const std::string_view view(name);
        // The search uses a view of the caller's text, and only a new name is copied. A name
        // registered twice takes no further block space, and the set never holds a view of memory
        // it does not keep.
        if (m_Names.find(view) == m_Names.end())
            m_Names.insert(Keep(view));
    }
    bool Contains(const char* name) const { return m_Names.find(std::string_view(name)) != m_Names.end(); }
    size_t Size() const { return m_Names.size(); }

private:
    static constexpr size_t kExpectedNames = 8192;
    static constexpr size_t kBlockSize = 64 * 1024;

    std::string_view Keep(std::string_view name)
    {
        // A name is never split over two blocks. With 65,530 bytes used, a name of 10 would end at
        // 65,540, beyond the 65,536 of a usual block, so a new block is opened and the last 6
        // bytes stay unused.
        if (m_Blocks.empty() || m_BlockUsed + name.size() > m_BlockSize)
        {
            // A name longer than the usual block gets a block of exactly its own size.
            m_BlockSize = std::max(kBlockSize, name.size());
            // Growing this vector moves the owning pointers but not the character arrays, so views
            // already in the set stay valid.
            m_Blocks.emplace_back(new char[m_BlockSize]);
            m_BlockUsed = 0;
        }
        char* kept = m_Blocks.back().get() + m_BlockUsed;
        std::memcpy(kept, name.data(), name.size());
        m_BlockUsed += name.size();
        // The copy has no terminator; its end is known only through the length in the view.
        return std::string_view(kept, name.size());
    }

    std::vector<std::unique_ptr<char[]>> m_Blocks;
    size_t m_BlockSize = 0;
    size_t m_BlockUsed = 0;
    std::unordered_set<std::string_view> m_Names;
};

// Never destroyed: the allocator behind it is gone once static destructors run.
InternalCallNames& RegisteredInternalCalls()
{
    static InternalCallNames* names = new InternalCallNames();
    return *names;
}
} // namespace

void Scripting::RegisterInternalCall(const char* name, const void* function)
{
    g_MonoFunctions.mono_add_internal_call(name, function);
    // Registering a name again reaches the runtime a second time but leaves the count of distinct
    // names as it was.
    RegisteredInternalCalls().Insert(name);
}

bool Scripting::IsInternalCallRegistered(const char* name)
{
    return RegisteredInternalCalls().Contains(name);
}

size_t Scripting::GetRegisteredInternalCallCount()
{
    return RegisteredInternalCalls().Size();
}

ScopedThreadAttach::ScopedThreadAttach(MonoDomain* domain)
{
    // A thread that already has a domain is left as it is, so nested scopes attach once. With a
    // null domain nothing happens, and the thread stays without one.
    if (!IsMainThread() && !Scripting::HasCurrentDomain() && domain != nullptr)
        Scripting::AttachThread(domain);
}
