#pragma once

// The record that every script class shares between its script asset and its
// behaviours: what kind of script the class is (a behaviour, a scriptable
// object, or why it cannot be used), its execution order and the table of
// message methods the engine calls on it, looked up once through the class
// chain and checked for their parameters.
//
// Methods: 29 fixed slots (MonoScriptMethodSlot), then one slot per message of
// the message system (slot 29 + message index). An empty slot means the class
// does not handle that call. Slots without a checker take a method without
// parameters that is no coroutine; "Start" and "Main" fill slots 5 and 6 only
// when they are no coroutine and slots 11 and 12 in either case. Rejections
// are logged as errors with the file "Runtime/Mono/MonoScriptCache" and the
// instance id of the object the cache is built for ("Script error (<class>):
// Update() can not take parameters.", "... can not be a coroutine.", the
// message-signature texts).
//
// The MonoManager keeps every cache in a map keyed by the class pointer (the
// map's entry holds one reference: the creation reference of a cache that
// GetOrCreate made under the manager, an added one for a cache made outside the
// map). GetOrCreate answers the map's entry (taking a non-zero execution order)
// or a new cache; Retain adds a reference and puts the cache into the map; Release drops one and, once the map's entry
// is the only holder left, has the manager drop it, which frees the cache.
// Without a MonoManager the caches live on their references alone.
//
// `serializationInfo` belongs to the script field serializer: owned by the
// cache, made by the serializer on first use and published with one
// compare-and-swap (PublishSerializationInfo; the loading and the main thread
// may both ask), freed through the destroy hook that serializer installs.
//
// Threading: built on the thread that resolves a script (the main thread or
// the loading thread); the reference count is atomic, the manager's map has a
// lock. The slot table and the hooks are written only during start-up.
//
// The caches answer the class order table's script hook and the store's
// script-name hooks.

#include <atomic>
#include <cstdint>

#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingUtilities.h"

typedef struct _MonoClass MonoClass;
class MonoManager;
class Object;
class ScriptMessageId;

enum MonoScriptMethodSlot : int32_t
{
    kScriptSlotUpdate = 0,
    kScriptSlotLateUpdate = 1,
    kScriptSlotFixedUpdate = 2,
    kScriptSlotAwake = 3,
    kScriptSlotInternalAwake = 4,
    kScriptSlotStart = 5,
    kScriptSlotMain = 6,
    kScriptSlotRenderObject = 7,
    kScriptSlotEnable = 8,
    kScriptSlotDisable = 9,
    kScriptSlotDisableInternal = 10,
    kScriptSlotStartCoroutine = 11,
    kScriptSlotMainCoroutine = 12,
    kScriptSlotRenderImage = 13,
    kScriptSlotDrawGizmos = 14,
    kScriptSlotGUI = 15,
    kScriptSlotValidate = 16,
    kScriptSlotSerializeNetworkView = 17,
    kScriptSlotNetworkInstantiate = 18,
    kScriptSlotDestroy = 19,
    kScriptSlotAudioFilterRead = 20,
    kScriptSlotDidApplyAnimationProperties = 21,
    // 22 to 28: the animation module's state machine messages.
    kScriptSlotFirstAnimation = 22,
    kScriptFixedSlotCount = 29,
};

// Keeps the method (its result) or empties the slot (an empty method, after
// logging why). `context` is the object the cache is built for, or null.
typedef ScriptingMethod (*ScriptMethodChecker)(ScriptingMethod method, MonoClass* klass, Object* context);
// Receives the name of every [RPC] instance method of a class being built.
typedef void (*ScriptRPCRegistrationCallback)(const char* methodName);
// Frees a cache's serialization record.
typedef void (*ScriptSerializationInfoDestroy)(void* info);

struct MonoScriptCache
{
    std::atomic<int32_t> refCount{1};
    MonoClass* scriptClass = nullptr;
    dynamic_array<ScriptingMethod> methods;
    int32_t scriptType = kScriptTypeNotBuilt;
    // The class pointer: the MonoManager's map key.
    uintptr_t key = 0;
    // Cleared at creation; the behaviour sets and reads them.
    bool behaviourFlags[2] = {false, false};
    int32_t executionOrder = 0;
    void* serializationInfo = nullptr;
    // Whether the manager's map holds (or, for a cache GetOrCreate made under
    // a manager, will hold) one of the references; written under the map's
    // lock once the cache is shared.
    bool mapOwnsCreationReference = false;

    // The method of a slot; empty outside the table.
    ScriptingMethod GetMethod(int32_t slot) const;

    static MonoScriptCache* Create(MonoClass* klass, Object* context, int32_t executionOrder);
    static MonoScriptCache* GetOrCreate(MonoClass* klass, bool isEditorScript, Object* context, int32_t executionOrder);
    // The class's cache with one reference for the caller, which lets go
    // with Release (the manager's map holds its own); safe against holders
    // letting go and other threads acquiring at the same time.
    static MonoScriptCache* Acquire(MonoClass* klass, bool isEditorScript, Object* context, int32_t executionOrder);
    void Retain();
    void Release();
    // Releases the holder's reference, when it has one, and clears it first.
    static void ReleaseHeld(MonoScriptCache*& held);
    void Build(Object* context);

    // The serialization record (null before the first transfer asked), and
    // its publication: installs `info` when there is none yet and answers
    // the record installed, `info` or the one another thread installed first.
    void* GetSerializationInfo() const;
    void* PublishSerializationInfo(void* info);

    static void SetRPCRegistrationCallback(ScriptRPCRegistrationCallback callback);
    static void SetSerializationInfoDestroy(ScriptSerializationInfoDestroy destroy);
    // Fills one row of the fixed slot table (modules, at start-up).
    static void RegisterMessageSlot(int32_t slot, ScriptMethodChecker checker, const char* methodName);
    static const char* GetSlotMethodName(int32_t slot);

    // The method's parameters against the expected classes; logs and answers
    // false on a count or type mismatch.
    static bool CheckMethodParameters(ScriptingMethod method, MonoClass* klass, MonoClass* const* expected,
                                      int32_t count, Object* context, MonoManager* manager);
    static bool CheckMethodParameters2(ScriptingMethod method, MonoClass* klass, MonoClass* first, MonoClass* second,
                                       Object* context, MonoManager* manager);
    static bool CheckMethodParameters3(ScriptingMethod method, MonoClass* klass, MonoClass* first, MonoClass* second,
                                       MonoClass* third, Object* context, MonoManager* manager);
    static bool CheckMethodParameters4(ScriptingMethod method, MonoClass* klass, MonoClass* first, MonoClass* second,
                                       MonoClass* third, MonoClass* fourth, Object* context, MonoManager* manager);
    static bool CheckMessageSignature(ScriptingMethod method, MonoClass* klass, const ScriptMessageId& message,
                                      Object* context, MonoManager* manager);

private:
    void Destroy();
    void RegisterRPCMethods();
    void SetDefaultExecutionOrder();
};

// Fills the order table's script hook (a behaviour's order is its cache's
// order), the store's script-name hooks (a behaviour's script full class
// name) and its loading hooks (which objects are scripts; a produced
// behaviour's script reference and instance, MonoBehaviour::BindLoadedScript).
void InstallScriptCacheHooks();
