/*
 * Builds, for one managed class, the table of methods the engine calls by slot number, and shares
 * it among the scripts and behaviours of that class. Create sorts the class into a script type
 * and, when it is usable, Build matches its methods by name against the fixed slots and the
 * registered messages, dropping those with a wrong signature. The manager's map and the reference
 * count together decide how long a cache lives. The slot table, the RPC callback and the destroyer
 * are process-wide and are read when a cache is built or destroyed, so they have to be set before
 * that. InstallScriptCacheHooks lets object ordering and serialization ask about scripts.
 */
#include "Runtime/Mono/MonoScriptCache.h"

#include <atomic>
#include <cstring>
#include <map>

#include "Runtime/Core/Log/Assert.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/Core/Utilities/StringFormatting.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/ObjectModel/ClassOrderTable.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/ObjectModel/RuntimeTypeRecord.h"
#include "Runtime/ObjectModel/ScriptMessageId.h"
#include "Runtime/Serialization/Store/ScriptLayoutHooks.h"

namespace
{
// One fixed slot: the method name to look for and how its signature is judged.
struct SlotRow
{
    // Null marks a row nobody has claimed, which Build skips. The pointer is stored as given, so
    // the text must outlive the table.
    const char* name;
    // Null means the default rules in Build: no parameters, and no IEnumerator result outside the
    // Start and Main rows. A checker replaces those rules entirely and returns the method to
    // store, or an empty one to reject it.
    ScriptMethodChecker checker;
};

// Declared ahead because the slot table below needs their addresses, while their bodies use
// helpers defined after it.
ScriptingMethod CheckRenderImage(ScriptingMethod method, MonoClass* klass, Object* context);
ScriptingMethod CheckSerializeNetworkView(ScriptingMethod method, MonoClass* klass, Object* context);
ScriptingMethod CheckNetworkInstantiate(ScriptingMethod method, MonoClass* klass, Object* context);
ScriptingMethod CheckAudioFilterRead(ScriptingMethod method, MonoClass* klass, Object* context);

// Rows 22 to 28 are the animation module's.
SlotRow s_Slots[kScriptFixedSlotCount] = {
    {"Update", nullptr},
    {"LateUpdate", nullptr},
    {"FixedUpdate", nullptr},
    {"Awake", nullptr},
    {"__internalAwake", nullptr},
    {"Start", nullptr},
    {"Main", nullptr},
    {"OnRenderObject", nullptr},
    {"OnEnable", nullptr},
    {"OnDisable", nullptr},
    {"OnDisableINTERNAL", nullptr},
    {"Start", nullptr},
    {"Main", nullptr},
    {"OnRenderImage", CheckRenderImage},
    {"OnDrawGizmos", nullptr},
    {"OnGUI", nullptr},
    {"OnValidate", nullptr},
    {"OnSerializeNetworkView", CheckSerializeNetworkView},
    {"OnNetworkInstantiate", CheckNetworkInstantiate},
    {"OnDestroy", nullptr},
    {"OnAudioFilterRead", CheckAudioFilterRead},
    {"OnDidApplyAnimationProperties", nullptr},
    {nullptr, nullptr},
    {nullptr, nullptr},
    {nullptr, nullptr},
    {nullptr, nullptr},
    {nullptr, nullptr},
    {nullptr, nullptr},
    {nullptr, nullptr},
};

// Null until installed; RegisterRPCMethods then does nothing, and classes cached before that are
// not reported later.
ScriptRPCRegistrationCallback s_RPCCallback = nullptr;
// Frees what PublishSerializationInfo stored; the cache itself knows nothing about the type behind
// the pointer.
ScriptSerializationInfoDestroy s_DestroySerializationInfo = nullptr;

// Id 0 stands for "no object" in the log, so a report without a context can still be made.
int32_t ContextID(const Object* context)
{
    return context != nullptr ? context->GetInstanceID() : 0;
}

// Answers an empty string for null so that error texts can name an expected class that was not
// found.
const char* ClassName(MonoClass* klass)
{
    return klass != nullptr ? g_MonoFunctions.mono_class_get_name(klass) : "";
}

// Null when the engine assembly or the class is not loaded; callers have to allow for that.
MonoClass* EngineClass(const char* name)
{
    return Scripting::FindClassByAssemblyName("OrvexEngine.dll", "OrvexEngine", name);
}

// Null for an empty method handle, which the helpers below turn into "no parameters" or "no
// result".
MonoMethodSignature* Signature(const ScriptingMethod& method)
{
    return method.method != nullptr ? g_MonoFunctions.mono_method_signature(method.method) : nullptr;
}

// A method without a signature also counts as 0, so a zero does not prove that the method exists.
int32_t ParameterCount(const ScriptingMethod& method)
{
    MonoMethodSignature* signature = Signature(method);
    return signature != nullptr ? int32_t(g_MonoFunctions.mono_signature_get_param_count(signature)) : 0;
}

// The declared classes of the method's parameters, in order.
void ParameterClasses(const ScriptingMethod& method, dynamic_array<MonoClass*>& classes)
{
    MonoMethodSignature* signature = Signature(method);
    if (signature == nullptr)
        return;
    // The runtime keeps its position in this pointer: it must start as null, and the call returns
    // null after the last parameter.
    void* iterator = nullptr;
    while (MonoType* type = g_MonoFunctions.mono_signature_get_params(signature, &iterator))
        classes.push_back(g_MonoFunctions.mono_class_from_mono_type(type));
}

// Wants the non-generic IEnumerator exactly; a method declared to return a generic enumerator, or
// a class that implements the interface, is not taken for a coroutine.
bool ReturnsEnumerator(const ScriptingMethod& method)
{
    MonoMethodSignature* signature = Signature(method);
    MonoType* type = signature != nullptr ? g_MonoFunctions.mono_signature_get_return_type(signature) : nullptr;
    MonoClass* returned = type != nullptr ? g_MonoFunctions.mono_class_from_mono_type(type) : nullptr;
    MonoClass* enumerator = GetCommonScriptingClasses().iEnumerator;
    // The common classes may not have been filled in yet, so the interface is then taken straight
    // from the core library.
    if (enumerator == nullptr)
        enumerator = g_MonoFunctions.mono_class_from_name(g_MonoFunctions.mono_get_corlib(), "System.Collections",
                                                          "IEnumerator");
    return returned != nullptr && returned == enumerator;
}

// An empty ScriptingMethod leaves the slot unset, which is how a checker rejects a method.
ScriptingMethod KeepIf(bool keep, ScriptingMethod method)
{
    return keep ? method : ScriptingMethod();
}

ScriptingMethod CheckRenderImage(ScriptingMethod method, MonoClass* klass, Object* context)
{
    MonoClass* renderTexture = EngineClass("RenderTexture");
    return KeepIf(MonoScriptCache::CheckMethodParameters2(method, klass, renderTexture, renderTexture, context,
                                                          GetMonoManagerPtr()),
                  method);
}

ScriptingMethod CheckSerializeNetworkView(ScriptingMethod method, MonoClass* klass, Object* context)
{
    MonoClass* expected[2] = {EngineClass("BitStream"), EngineClass("NetworkMessageInfo")};
    // One parameter may be the stream alone; any other count must be two.
    const int32_t count = ParameterCount(method) == 1 ? 1 : 2;
    return KeepIf(MonoScriptCache::CheckMethodParameters(method, klass, expected, count, context, GetMonoManagerPtr()),
                  method);
}

ScriptingMethod CheckNetworkInstantiate(ScriptingMethod method, MonoClass* klass, Object* context)
{
    MonoClass* expected[1] = {EngineClass("NetworkMessageInfo")};
    return KeepIf(MonoScriptCache::CheckMethodParameters(method, klass, expected, 1, context, GetMonoManagerPtr()),
                  method);
}

ScriptingMethod CheckAudioFilterRead(ScriptingMethod method, MonoClass* klass, Object* context)
{
    // The class of float[], an array of rank 1; the second parameter is the int.
    MonoClass* singles = g_MonoFunctions.mono_array_class_get(g_MonoFunctions.mono_get_single_class(), 1);
    return KeepIf(MonoScriptCache::CheckMethodParameters2(
                      method, klass, singles, g_MonoFunctions.mono_get_int32_class(), context, GetMonoManagerPtr()),
                  method);
}

// Compares the characters. Without it the map would order the name pointers themselves, and
// looking up "Update" from the slot table would miss the same text held by the runtime.
struct CStringLess
{
    bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
};
typedef std::map<const char*, ScriptingMethod, CStringLess> MethodsByName;

// The methods of the class and its bases up to and including the engine's
// Object, most derived first.
void CollectClassChainMethods(MonoClass* klass, dynamic_array<ScriptingMethod>& methods)
{
    // If the engine's Object cannot be found this is null and matches no class in the walk, which
    // then runs up to the root class.
    MonoClass* stop = EngineClass("Object");
    for (MonoClass* walk = klass; walk != nullptr; walk = g_MonoFunctions.mono_class_get_parent(walk))
    {
        Scripting::CollectMethods(walk, methods);
        if (walk == stop)
            break;
    }
}

void LogCacheError(Object* context, const CoreString& text)
{
    ORVEX_REPORT(kLogModeError, ContextID(context), "%s", text.c_str());
}

// The native class a managed class stands for: its own pair or its nearest
// base's.
const RuntimeTypeRecord* NativeClassOf(MonoClass* klass, const MonoManager* manager)
{
    if (manager == nullptr)
        return nullptr;
    // A script class has no pair of its own as a rule, so the walk upwards finds the engine class
    // it derives from. Null means that no class in the chain has a pair.
    for (MonoClass* walk = klass; walk != nullptr; walk = g_MonoFunctions.mono_class_get_parent(walk))
    {
        if (const RuntimeTypeRecord* type = manager->GetEngineTypeOfClass(walk))
            return type;
    }
    return nullptr;
}

// Such a record has no base, no factory and no size, so there is no inheritance to test against;
// CheckMessageSignature compares these by exact pair instead.
bool IsPseudoType(const RuntimeTypeRecord& type)
{
    return type.base == nullptr && type.factory == nullptr && type.size <= 0;
}

// Leaves the order untouched and answers false for an object that is gone, is not a behaviour or
// has no cache, so the caller can tell "no order" from order 0.
bool ExecutionOrderOfBehaviour(int32_t instanceID, int32_t& order)
{
    Object* object = InstanceIDToObject(instanceID);
    if (object == nullptr || !object->IsDerivedFrom(MonoBehaviour::GetTypeStatic()))
        return false;
    const MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(object);
    if (behaviour->GetScriptCache() == nullptr)
        return false;
    order = behaviour->GetExecutionOrder();
    return true;
}

// An empty name counts as failure, yet the output has been overwritten by then.
bool ScriptFullClassNameOfBehaviour(Object& behaviour, CoreString& name)
{
    if (!behaviour.IsDerivedFrom(MonoBehaviour::GetTypeStatic()))
        return false;
    name = static_cast<MonoBehaviour&>(behaviour).GetScriptFullClassName();
    return !name.empty();
}

// A script that names a class, without the class: the manager logged that
// it cannot be found.
bool ScriptClassOfBehaviourIsMissing(Object& behaviour)
{
    if (!behaviour.IsDerivedFrom(MonoBehaviour::GetTypeStatic()))
        return false;
    const MonoBehaviour& script = static_cast<MonoBehaviour&>(behaviour);
    return script.GetScriptClass() == nullptr && !script.GetScriptFullClassName().empty();
}

// Unlike the behaviour version, this answers true for a script with an empty name: success only
// means that the id belongs to a script.
bool ScriptFullClassNameOfScript(int32_t scriptInstanceID, CoreString& name)
{
    Object* object = InstanceIDToObject(scriptInstanceID);
    if (object == nullptr || !object->IsDerivedFrom(MonoScript::GetTypeStatic()))
        return false;
    name = static_cast<MonoScript*>(object)->GetScriptFullClassName();
    return true;
}
} // namespace

// The range check also serves caches whose class was refused: Build never ran for them, so the
// table is empty and each slot answers an empty method. A message registered after the cache was
// built may lie past the end too.
ScriptingMethod MonoScriptCache::GetMethod(int32_t slot) const
{
    return slot >= 0 && uint32_t(slot) < methods.size() ? methods[size_t(slot)] : ScriptingMethod();
}

void MonoScriptCache::SetRPCRegistrationCallback(ScriptRPCRegistrationCallback callback)
{
    s_RPCCallback = callback;
}

void* MonoScriptCache::GetSerializationInfo() const
{
    // The acquire pairs with the release in PublishSerializationInfo, so a thread that sees the
    // pointer also sees the finished data behind it. The cast is needed because atomic_ref takes a
    // non-const object.
    return std::atomic_ref<void*>(const_cast<void*&>(serializationInfo)).load(std::memory_order_acquire);
}

// The first caller wins. If one thread publishes P and another then offers Q, the second gets P
// back, and Q is not stored and remains its caller's to free. Callers must go on with the returned
// pointer, not with the one they passed.
void* MonoScriptCache::PublishSerializationInfo(void* info)
{
    void* expected = nullptr;
    if (std::atomic_ref<void*>(serializationInfo)
            .compare_exchange_strong(expected, info, std::memory_order_acq_rel, std::memory_order_acquire))
        return info;
    // A failed exchange has written the pointer already stored into this variable.
    return expected;
}

void MonoScriptCache::SetSerializationInfoDestroy(ScriptSerializationInfoDestroy destroy)
{
    s_DestroySerializationInfo = destroy;
}

// Replaces the whole row, name and checker alike. Only caches built afterwards see the change, as
// Build copies the matching methods into each cache.
void MonoScriptCache::RegisterMessageSlot(int32_t slot, ScriptMethodChecker checker, const char* methodName)
{
    ORVEX_ERROR_RETURN_VOID(slot >= 0 && slot < kScriptFixedSlotCount, "Script method slot %d is out of range", slot);
    s_Slots[slot] = SlotRow{methodName, checker};
}

const char* MonoScriptCache::GetSlotMethodName(int32_t slot)
{
    return slot >= 0 && slot < kScriptFixedSlotCount ? s_Slots[slot].name : nullptr;
}

// Does not return null for a bad class: the cache then carries the reason in its script type and
// has no methods. Only a MonoBehaviour or ScriptableObject class gets past the checks to the
// method table, the RPC report and the creation callback.
MonoScriptCache* MonoScriptCache::Create(MonoClass* klass, Object* context, int32_t executionOrder)
{
    MonoScriptCache* cache = ORVEX_NEW(MonoScriptCache, kMemScriptManager);
    cache->scriptClass = klass;
    // The class pointer itself is the key, so a null class has key 0.
    cache->key = reinterpret_cast<uintptr_t>(klass);
    cache->executionOrder = executionOrder;

    const MonoFunctionTable& mono = g_MonoFunctions;
    if (klass == nullptr)
    {
        cache->scriptType = kScriptTypeClassNotFound;
        return cache;
    }
    // Tested before the generic case, so an abstract generic class is reported as abstract. Static
    // C# classes end up here too, since the compiler marks them abstract.
    if (mono.mono_orvex_class_is_abstract(klass) != 0 || mono.mono_orvex_class_is_interface(klass) != 0)
    {
        cache->scriptType = kScriptTypeClassIsAbstract;
        return cache;
    }
    // Covers both the open definition, List<T>, and a closed form of it, List<int>.
    if (mono.mono_class_is_generic(klass) != 0 || mono.mono_class_is_inflated(klass) != 0)
    {
        cache->scriptType = kScriptTypeClassIsGeneric;
        return cache;
    }
    if (Scripting::IsSubclassOf(klass, EngineClass("MonoBehaviour")))
        cache->scriptType = kScriptTypeMonoBehaviour;
    else if (Scripting::IsSubclassOf(klass, EngineClass("ScriptableObject")))
        cache->scriptType = kScriptTypeScriptableObject;
    else
    {
        cache->scriptType = kScriptTypeNotInherited;
        return cache;
    }
    cache->Build(context);
    cache->RegisterRPCMethods();
    // Order 0 means that none was chosen, and only then is the class's own default asked for,
    // which costs a managed call. A script order of 50 is kept as it is.
    if (cache->executionOrder == 0)
        cache->SetDefaultExecutionOrder();
    // Runs last, so that listeners receive a cache with its methods and order filled in. It is not
    // yet in the manager's map when Acquire makes it.
    GetGlobalCallbacks().scriptCacheEntryCreated.Invoke(cache);
    return cache;
}

// Gives out the cache without adding a reference for the caller, unlike Acquire. The unnamed flag
// plays no part: the class alone picks the entry.
MonoScriptCache* MonoScriptCache::GetOrCreate(MonoClass* klass, bool, Object* context, int32_t executionOrder)
{
    if (MonoManager* manager = GetMonoManagerPtr())
    {
        if (MonoScriptCache* cache = manager->FindScriptCache(reinterpret_cast<uintptr_t>(klass)))
        {
            // The cache is shared, so a non-zero order replaces the value for all its users, while
            // 0 leaves it alone: an entry at 100 stays at 100 for an order of 0 and moves to -50
            // for an order of -50.
            if (executionOrder != 0)
                cache->executionOrder = executionOrder;
            return cache;
        }
        MonoScriptCache* cache = Create(klass, context, executionOrder);
        // Marks the creation reference as the map's rather than the caller's. Entering the cache
        // into the map goes through the manager's EnterScriptCache, which Retain calls.
        cache->mapOwnsCreationReference = true;
        return cache;
    }
    return Create(klass, context, executionOrder);
}

// The caller gets a reference of its own and has to give it back, normally through ReleaseHeld.
// This holds on each path: found, newly made, or made without a manager.
MonoScriptCache* MonoScriptCache::Acquire(MonoClass* klass, bool, Object* context, int32_t executionOrder)
{
    MonoManager* manager = GetMonoManagerPtr();
    // Without a manager the creation reference is the caller's.
    if (manager == nullptr)
        return Create(klass, context, executionOrder);
    // The map's entry is retained under the map's lock, so a holder letting
    // go on another thread cannot free it in between.
    const uintptr_t key = reinterpret_cast<uintptr_t>(klass);
    if (MonoScriptCache* found = manager->FindAndRetainScriptCache(key))
    {
        if (executionOrder != 0)
            found->executionOrder = executionOrder;
        return found;
    }
    // Built before the map is asked again, so two threads can build the same class at once. The
    // RPC callback and the creation callback may therefore run twice for one class, although only
    // one cache is kept.
    MonoScriptCache* made = Create(klass, context, executionOrder);
    MonoScriptCache* entry = manager->EnterScriptCache(*made, true);
    // Another thread made one for the class first: that one, retained.
    if (entry != made)
        made->Release();
    return entry;
}

void MonoScriptCache::Retain()
{
    // Relaxed is enough for an increment, because the caller already reaches the cache through a
    // live reference; the ordering that matters is at the release.
    refCount.fetch_add(1, std::memory_order_relaxed);
    if (MonoManager* manager = GetMonoManagerPtr())
        manager->EnterScriptCache(*this, false);
}

void MonoScriptCache::Release()
{
    // fetch_sub returns the count before the subtraction, so 1 means that this was the last
    // reference. The acquire-release order makes other threads' earlier writes visible before the
    // cache is destroyed.
    if (refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        Destroy();
        return;
    }
    if (MonoManager* manager = GetMonoManagerPtr())
        manager->ReleaseScriptCacheIfOnlyHolder(*this);
}

// Clears the holder's pointer before letting go, so nothing that runs during the destruction can
// reach the dying cache through it. Calling it again, or with null, does nothing.
void MonoScriptCache::ReleaseHeld(MonoScriptCache*& held)
{
    MonoScriptCache* cache = held;
    held = nullptr;
    if (cache != nullptr)
        cache->Release();
}

// Reached only when the count drops to zero, so no other holder is left and the plain reads need
// no atomics. The serialization info goes first, while the cache is still alive.
void MonoScriptCache::Destroy()
{
    if (serializationInfo != nullptr && s_DestroySerializationInfo != nullptr)
        s_DestroySerializationInfo(serializationInfo);
    serializationInfo = nullptr;
    MonoScriptCache* self = this;
    ORVEX_DELETE(self, kMemScriptManager);
}

// Fills the table in two parts: fixed slots first, then one place per registered message. A method
// that fails its check is logged and its slot left empty; the rest of the class still works.
void MonoScriptCache::Build(Object* context)
{
    ScriptMessageList& messages = GetMessageList();
    methods.clear();
    // Sized in advance, since the slots are written by index and not in sequence. Message index 3
    // lands at kScriptFixedSlotCount + 3, so message indices must stay below the list's size.
    methods.resize_initialized(kScriptFixedSlotCount + messages.Size());

    dynamic_array<ScriptingMethod> collected(kMemTempAlloc);
    CollectClassChainMethods(scriptClass, collected);
    MethodsByName byName;
    // Walks backwards because the list has the most derived class first and later writes win. For
    // Derived.Update, Base.Update the base is stored first and then replaced by the derived one.
    // Overloads share a name, so only one of them is ever considered.
    for (size_t i = collected.size(); i-- > 0;)
    {
        // Static methods are left out before the write, so a static Update in a derived class does
        // not hide an instance Update of its base.
        if (collected[i].isInstance)
            byName[Scripting::GetMethodName(collected[i].method)] = collected[i];
    }
    const auto lookup = [&byName](const char* name)
    {
        auto found = byName.find(name);
        return found != byName.end() ? found->second : ScriptingMethod();
    };

    const char* className = ClassName(scriptClass);
    for (int32_t slot = 0; slot < kScriptFixedSlotCount; ++slot)
    {
        const SlotRow& row = s_Slots[slot];
        if (row.name == nullptr)
            continue;
        ScriptingMethod method = lookup(row.name);
        if (!method)
            continue;
        // The checker has the final word here; neither the parameter rule nor the coroutine rule
        // below is applied to these rows.
        if (row.checker != nullptr)
        {
            methods[size_t(slot)] = row.checker(method, scriptClass, context);
            continue;
        }
        if (ParameterCount(method) != 0)
        {
            LogCacheError(context,
                          FormatString("Script error (%s): %s() can not take parameters.", className, row.name));
            continue;
        }
        if (ReturnsEnumerator(method))
        {
            // Start and Main each have two rows, and one that returns IEnumerator belongs in the
            // coroutine row. Its plain row stays empty without an error, while a coroutine under
            // another name, such as Update, is logged and ignored.
            if (slot == kScriptSlotStartCoroutine || slot == kScriptSlotMainCoroutine)
                methods[size_t(slot)] = method;
            else if (slot != kScriptSlotStart && slot != kScriptSlotMain)
                LogCacheError(context,
                              FormatString("Script error (%s): %s() can not be a coroutine.", className, row.name));
            continue;
        }
        methods[size_t(slot)] = method;
    }

    MonoManager* manager = GetMonoManagerPtr();
    for (uint32_t i = 0; i < messages.Size(); ++i)
    {
        const ScriptMessageId& message = *messages[i];
        // A message hidden from scripts, or one with a negative index, has no place in the table.
        if (!message.IsScriptVisible() || message.GetMessageIndex() < 0)
            continue;
        ScriptingMethod method = lookup(message.GetName());
        if (!method)
            continue;
        // Only a warning: the method still goes through the signature check and is called when it
        // passes.
        if (std::strcmp(message.GetName(), "OnLevelWasLoaded") == 0)
        {
            ORVEX_REPORT(kLogModeWarning, ContextID(context), "%s was found on %s\n%s", message.GetName(), className,
                         "This message has been deprecated and will be removed in a later version of Orvex.\nAdd a "
                         "delegate to SceneManager.sceneLoaded instead to get notifications after scene loading has "
                         "completed");
        }
        if (CheckMessageSignature(method, scriptClass, message, context, manager))
            methods[size_t(kScriptFixedSlotCount + message.GetMessageIndex())] = method;
    }
}

// Requires exactly the given count and compares each declared parameter with the class the engine
// will pass. The expected array must hold at least that many entries; the class argument serves
// only the error text.
bool MonoScriptCache::CheckMethodParameters(ScriptingMethod method, MonoClass* klass, MonoClass* const* expected,
                                            int32_t count, Object* context, MonoManager*)
{
    const char* methodName = Scripting::GetMethodName(method.method);
    // Tested first, because the type error further down would be misleading for a method with the
    // wrong number of parameters.
    if (ParameterCount(method) != count)
    {
        LogCacheError(context,
                      FormatString("%sThe function must have exactly %i parameters.\n%s",
                                   FormatString("Script error (%s): %s.\n", ClassName(klass), methodName).c_str(),
                                   count, "The function will be ignored."));
        return false;
    }
    dynamic_array<MonoClass*> declared(kMemTempAlloc);
    ParameterClasses(method, declared);
    MonoClass* systemObject = g_MonoFunctions.mono_get_object_class();
    for (int32_t i = 0; i < count && size_t(i) < declared.size(); ++i)
    {
        MonoClass* parameter = declared[size_t(i)];
        // The declared type may be the expected class, one of its bases or System.Object, as each
        // can hold the value passed. When the expected class was not found (null), only
        // System.Object is accepted.
        const bool accepted =
            parameter == systemObject ||
            (expected[i] != nullptr && (expected[i] == parameter || Scripting::IsSubclassOf(expected[i], parameter)));
        if (accepted)
            continue;
        // The first mismatch ends the check with a single error that lists all the expected types,
        // for example "BitStream and NetworkMessageInfo".
        CoreString text = FormatString("Script error(%s): %s.\n", ClassName(klass), methodName);
        text += "The function parameters have to be of type: ";
        for (int32_t j = 0; j < count; ++j)
        {
            if (j != 0)
                text += " and ";
            text += ClassName(expected[j]);
        }
        text += ".\nThe function will be ignored.";
        LogCacheError(context, text);
        return false;
    }
    return true;
}

// This and the two variants below only pack their classes into an array in parameter order, so the
// rules and texts stay in one place.
bool MonoScriptCache::CheckMethodParameters2(ScriptingMethod method, MonoClass* klass, MonoClass* first,
                                             MonoClass* second, Object* context, MonoManager* manager)
{
    MonoClass* expected[2] = {first, second};
    return CheckMethodParameters(method, klass, expected, 2, context, manager);
}

bool MonoScriptCache::CheckMethodParameters3(ScriptingMethod method, MonoClass* klass, MonoClass* first,
                                             MonoClass* second, MonoClass* third, Object* context, MonoManager* manager)
{
    MonoClass* expected[3] = {first, second, third};
    return CheckMethodParameters(method, klass, expected, 3, context, manager);
}

bool MonoScriptCache::CheckMethodParameters4(ScriptingMethod method, MonoClass* klass, MonoClass* first,
                                             MonoClass* second, MonoClass* third, MonoClass* fourth, Object* context,
                                             MonoManager* manager)
{
    MonoClass* expected[4] = {first, second, third, fourth};
    return CheckMethodParameters(method, klass, expected, 4, context, manager);
}

// Looser than CheckMethodParameters: a script may leave the message's parameter out. With one
// parameter, the tests run from the named script class to System.Object to the native type, and
// the first that fits accepts the method.
bool MonoScriptCache::CheckMessageSignature(ScriptingMethod method, MonoClass*, const ScriptMessageId& message,
                                            Object* context, MonoManager* manager)
{
    const int32_t count = ParameterCount(method);
    // A handler without parameters fits each message, including one that carries a value;
    // OnCollisionEnter() is a typical case.
    if (count == 0)
        return true;
    CoreString text = "Script error: ";
    text += message.GetName();
    text += "\n";
    const RuntimeTypeRecord* parameterType = message.GetParameterType();
    // Two reasons share one exit: too many parameters, or a single one for a message that carries
    // nothing.
    if (count >= 2 || parameterType == nullptr)
    {
        text +=
            count >= 2 ? "The message must have 0 or 1 parameters.\n" : "The message may not have any parameters.\n";
        text += "The message will be ignored.";
        LogCacheError(context, text);
        return false;
    }
    dynamic_array<MonoClass*> declared(kMemTempAlloc);
    ParameterClasses(method, declared);
    MonoClass* parameter = declared.empty() ? nullptr : declared[0];
    const char* scriptClassName = message.GetScriptParameterClassName();
    // Some messages name a managed class for their parameter; it has to match exactly, without
    // regard to bases.
    if (scriptClassName != nullptr && parameter != nullptr && EngineClass(scriptClassName) == parameter)
        return true;
    if (parameter != nullptr && parameter == g_MonoFunctions.mono_get_object_class())
        return true;
    if (IsPseudoType(*parameterType))
    {
        // A parameter type of this name places no demand on the declared class.
        if (std::strcmp(parameterType->className, "MonoObject") == 0)
            return true;
        if (manager != nullptr && parameter != nullptr && manager->GetEngineTypeOfClass(parameter) == parameterType)
            return true;
    }
    else
    {
        // Here the declared class's native type has to be the message's type or derive from it, so
        // a narrower declaration passes and a broader one, other than System.Object, does not.
        const RuntimeTypeRecord* native = NativeClassOf(parameter, manager);
        if (native != nullptr && native->IsDerivedFrom(*parameterType))
            return true;
    }
    text += "This message parameter has to be of type: ";
    text += parameterType->className;
    text += "\nThe message will be ignored.";
    LogCacheError(context, text);
    return false;
}

// Reports the name of each instance method marked with the RPC attribute, over the whole class
// chain. Names are not made unique: a method marked in both base and derived class is reported
// twice, so the callback has to accept repeats.
void MonoScriptCache::RegisterRPCMethods()
{
    MonoClass* rpc = EngineClass("RPC");
    if (s_RPCCallback == nullptr || rpc == nullptr)
        return;
    dynamic_array<ScriptingMethod> collected(kMemTempAlloc);
    CollectClassChainMethods(scriptClass, collected);
    for (const ScriptingMethod& method : collected)
    {
        if (!method.isInstance)
            continue;
        MonoCustomAttrInfo* attributes = g_MonoFunctions.mono_custom_attrs_from_method(method.method);
        // Null means that the method has no attributes, so there is nothing to free either.
        if (attributes == nullptr)
            continue;
        if (g_MonoFunctions.mono_custom_attrs_has_attr(attributes, rpc) != 0)
            s_RPCCallback(Scripting::GetMethodName(method.method));
        // The attribute info belongs to the caller and is released in each round, whether or not
        // the attribute was found.
        g_MonoFunctions.mono_custom_attrs_free(attributes);
    }
}

// Asks the engine's managed helper for the order declared on the class. Without the helper the
// order stays 0, and an exception also gives 0, so a failing lookup does not stop the cache from
// being made.
void MonoScriptCache::SetDefaultExecutionOrder()
{
    ScriptingMethod method =
        Scripting::FindMethod("OrvexEngine.dll", "OrvexEngine", "AttributeHelperEngine", "GetDefaultExecutionOrderFor");
    if (!method)
        return;
    const MonoFunctionTable& mono = g_MonoFunctions;
    // The helper takes a System.Type, so the class is wrapped in its reflection object, made in
    // the domain current on this thread.
    MonoReflectionType* type = mono.mono_type_get_object(mono.mono_domain_get(), mono.mono_class_get_type(scriptClass));
    ManagedMethodCall call(method);
    call.AddObject(reinterpret_cast<MonoObject*>(type));
    MonoObject* exception = nullptr;
    const int32_t order = call.InvokeInt(&exception);
    // The returned number means nothing after an exception, hence the explicit 0.
    executionOrder = exception == nullptr ? order : 0;
}

namespace
{
bool IsScriptObject(Object& object)
{
    return object.IsDerivedFrom(MonoScript::GetTypeStatic());
}

// The id is passed on even when the script object is missing or of another type; the behaviour
// then receives null for the script and can still remember which one it refers to.
void CreateBehaviourInstance(Object& behaviour, int32_t scriptInstanceID, Object* script)
{
    if (behaviour.IsDerivedFrom(MonoBehaviour::GetTypeStatic()))
        static_cast<MonoBehaviour&>(behaviour).BindLoadedScript(
            scriptInstanceID,
            script != nullptr && IsScriptObject(*script) ? static_cast<MonoScript*>(script) : nullptr);
}
} // namespace

void InstallScriptCacheHooks()
{
    GetClassOrderTable().SetScriptExecutionOrderHook(ExecutionOrderOfBehaviour);
    // Starts from the hooks already installed and writes the whole set back, so entries that other
    // modules have set are kept. Filling a fresh structure would clear them.
    ScriptLayoutHooks hooks = GetScriptLayoutHooks();
    hooks.getScriptFullClassName = ScriptFullClassNameOfBehaviour;
    hooks.getScriptClassNameOfScript = ScriptFullClassNameOfScript;
    hooks.isScriptClassMissing = ScriptClassOfBehaviourIsMissing;
    hooks.isScriptObject = IsScriptObject;
    hooks.createBehaviourInstance = CreateBehaviourInstance;
    SetScriptLayoutHooks(hooks);
}
