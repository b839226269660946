#pragma once

// The behaviour that runs a script class. It holds its class's shared
// MonoScriptCache (MonoScriptCache.h; retained, and replaced when the script
// or class changes) and takes every lifecycle, hook and message method from
// the cache's slots: nothing is looked up by name for those.
//
// Lifecycle, in the engine's order:
// - Awake once: when the behaviour is loaded or added on an active game
//   object (also when it is disabled), or at its first registration; a
//   ScriptableObject gets it at its awake. A throwing Awake leaves the
//   behaviour disabled and out of the lists.
// - Registered (enabled on an active game object): Start is queued as an
//   already-due delayed call, the update, fixed-step and late lists whose
//   slot the class fills are joined under the cache's execution order (the
//   GUI module's list for OnGUI, the render-object list for OnRenderObject),
//   then OnEnable, then the image effect and the audio filter are switched
//   on. Unregistered: the lists are left, OnDisable, OnDisableINTERNAL, the
//   queued Start is cancelled, the audio filter is switched off.
// - Start once, before the first update, render or GUI call at the latest
//   (an IEnumerator Start runs as a coroutine).
// - Destruction (PrepareForGameObjectDestruction): OnDisable for
//   ScriptableObjects, then OnDestroy; a second notification while one runs
//   logs "DestroyImmediate should not be called on the same game object when
//   destroying a MonoBehaviour" and does nothing more.
// A call that destroys the behaviour ends the sequence: after each managed
// call the behaviour checks by instance id that it still lives before it
// reads anything of itself.
//
// Its managed object is the script instance (held through the object's
// scripting handle, ScriptingWrappers.h): made when a script or class is set
// on the main thread, or at the awake of a behaviour whose class was read.
// A class that cannot be instantiated (or a non-behaviour script on a game
// object) leaves it without instance, and scripts see no wrapper of it.
//
// Stored after the Behaviour fields: "m_Script" ("PPtr<MonoScript>") and
// "m_Name" (padded to 4 bytes). Reading keeps the reference as read and takes
// the class of the script it resolves to; the script's own fields follow
// (Serialization/ScriptFieldTransfer.h), moved on the behaviour's managed
// instance, which is made for the script's class when it has none.
//
// The camera's image filters and the render-object list are reached through
// ScriptRenderHooks (ScriptRenderHooks.h), the immediate-mode GUI and the
// audio filter through their module slots (ModuleSlots.h); each may be
// absent.
//
// Threading: main thread only, apart from BindLoadedScript, which the store
// calls on the loading thread for an object no other thread sees yet.
//
// Persistent id 114.
//
// A destroyed hierarchy's objects may already be on the batch-deletion
// thread. A behaviour produced from a file gets its script reference and
// instance through the store's loading hooks before its data is read (the
// loading thread joins the root domain for it). The global managers' files
// are opened by their names in the data folder, as the scenes name them, so
// that one file is one stream of the store.

#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/ObjectModel/Behaviour.h"
#include "Runtime/ObjectModel/BehaviourListManager.h"
#include "Runtime/ObjectModel/PPtr.h"
#include "Runtime/Serialization/Transfer/TransferForward.h"

typedef struct _MonoClass MonoClass;
typedef struct _MonoMethod MonoMethod;
typedef struct _MonoObject MonoObject;
class ManagedMethodCall;
class MessageHandler;
class MonoScript;
struct MessageData;
struct MonoScriptCache;

class MonoBehaviour : public Behaviour
{
public:
    DECLARE_OBJECT_SERIALIZE()

    MonoBehaviour(MemoryLabel label, ObjectCreationMode mode);

    ORVEX_DECLARE_CLASS(MonoBehaviour, Behaviour)

    // Class initialiser: the stored-field renames and the animated enabled
    // binding.
    static void InitializeClass();

    ~MonoBehaviour() override;

    // Became active and enabled: Start queued, lists joined, Awake when it
    // has not run, OnEnable, image effect and audio filter on.
    void RegisterActive() override;
    // Stopped being active and enabled: lists left, image effect removed,
    // OnDisable and OnDisableINTERNAL (after Awake), Start's call cancelled,
    // audio filter off.
    void UnregisterActive() override;
    void UpdateHook() override;
    void FixedUpdateHook() override;
    void LateUpdateHook() override;
    // A behaviour whose class was read gets its instance first. Registers
    // an enabled behaviour on an active object; otherwise Awake for a
    // disabled behaviour on an active object, Awake and OnEnable for a
    // ScriptableObject.
    void AwakeAfterLoad(int32_t awakeMode) override;
    // The destroy notification: OnDisable for ScriptableObjects, then
    // OnDestroy, once.
    void PrepareForGameObjectDestruction() override;
    // A ScriptableObject about to be unloaded: OnDisable and
    // OnDisableINTERNAL; whether the instance is still bound afterwards.
    bool WillUnload();
    // True while the destroy notification has run or runs.
    bool IsDestroying() const { return m_Destroying; }
    // Drops the managed instance (its handle) and the script cache with the
    // methods it held.
    void ReleaseScriptInstance();
    // The bits of the registered messages the class receives (option bit
    // 3), for the game object's interest mask; 0 without instance.
    uint32_t GetMessageInterestMask() const override;
    // The game object's name when attached, else the behaviour's own.
    const char* GetName() const override;
    void SetName(const char* name) override;

    // The script's class name (its full name: namespace + "." + name, the
    // name alone without namespace) when the script reference names a live
    // script (looked up without loading), else the class's; empty without
    // either.
    CoreString GetScriptClassName() const;
    CoreString GetScriptFullClassName() const;

    // The class's shared cache (null without class) and what it tells.
    MonoScriptCache* GetScriptCache() const { return m_ScriptCache; }
    // The slot's method; empty without cache or outside the table.
    ScriptingMethod GetMethod(int32_t slot) const;
    // -1 without cache.
    int32_t GetScriptType() const;
    // 0 without cache.
    int32_t GetExecutionOrder() const;
    // Script type 1 (or 2).
    bool IsScriptableObjectType() const;
    bool DidAwake() const { return m_DidAwake; }
    bool DidStart() const { return m_DidStart; }

    // Calls the slot's method on the instance when the game object is
    // active; an escaping exception is logged with this behaviour as context.
    void CallMethodBySlot(int32_t slot);
    // The render-object list's call: Start when needed, then OnRenderObject.
    void RenderObjectHook();
    // The camera's image-filter call: Start when needed, then
    // OnRenderImage(source, destination) with their wrappers.
    static void OnRenderImageCallback(Object& behaviour, Object* source, Object* destination);
    // Adds this behaviour's OnRenderImage filter to its game object's camera
    // (again: the camera keeps one entry per behaviour); nothing without the
    // method, a game object or the camera side.
    void AddImageEffect();
    // The GUI module's pass: Start when needed, then the module's GUI entry
    // with OnGUI; false without instance, OnGUI or module.
    bool DoGUI(int32_t layoutKind, void* moduleArguments);
    // The GUI module's state record of this behaviour (null until the module
    // made one).
    void*& GetGUIState() { return m_GUIState; }
    uint32_t GetGuiTargetDisplayMask() const { return m_GuiTargetDisplayMask; }
    // The audio module's filter of OnAudioFilterRead, made on first use on an
    // active game object; null without module or method.
    void* GetAudioCustomFilter();
    void* GetAudioFilterDSP() const;

    // Takes the script and its class (none for null) and makes the instance.
    void SetScript(MonoScript* script);
    // The script of the class when there is one, else the class alone; its
    // instance is `instance` when given (a ScriptableObject made with new),
    // else a new one. A null class warns that the script is missing.
    void SetScriptByClass(MonoClass* klass, MonoObject* instance);
    MonoScript* GetScript() const;
    // The stored reference alone; the class is not looked up.
    const PPtr<MonoScript>& GetScriptReference() const { return m_Script; }
    void SetScriptReference(const PPtr<MonoScript>& script) { m_Script = script; }
    // The class alone: no instance is made (the read path).
    void SetScriptClass(MonoClass* klass);
    // A behaviour just produced from a file, before its data is read (on the
    // loading thread): takes the script reference and, when the script is
    // loaded with its class, the class and a new instance for the stored
    // fields to be read into. A behaviour whose script is read only later
    // takes the class at its awake.
    void BindLoadedScript(int32_t scriptInstanceID, MonoScript* script);
    MonoClass* GetScriptClass() const { return m_ScriptClass; }

    // For a new copy of `source`, before its data is read: the source's
    // script when it resolves, else its class (or none).
    void CopyScriptFrom(const MonoBehaviour& source);

    const CoreString& GetScriptName() const { return m_Name; }
    void SetScriptName(const char* name) { m_Name = name; }

    // --- calls by name, message arguments and coroutines ------------------
    // (MonoBehaviourCalls.cpp). Main thread only.

    // The managed instance: the wrapper of a behaviour with a script class;
    // null without one.
    MonoObject* GetInstance();
    // Calls the method on the instance with at most one argument, fitted to
    // the method's one parameter (numbers converted, value types by address,
    // objects of a fitting class, strings); what fits no direct form goes
    // through SetupCoroutine.InvokeMember. A wrong parameter count is logged
    // with this behaviour as context and nothing is called. The exception,
    // when one escapes, is stored, not logged.
    MonoObject* CallMethodByName(const ScriptingMethod& method, MonoObject* argument, MonoObject** exception);
    // The boxed number as the wanted primitive type code (Int32 8, Single 12,
    // Double 13; truncation toward zero); the value itself when it already is;
    // null for any other pair.
    static MonoObject* ConvertNumericArgument(MonoObject* value, int32_t wantedTypeCode);
    // CallMethodByName, the exception logged; a returned enumerator of an
    // IEnumerator method starts a coroutine, which is returned (or null).
    Coroutine* CallMethodWithArgument(const ScriptingMethod& method, MonoObject* argument);
    // The script class's instance method of that name, bases included; not
    // found without an instance.
    ScriptingMethod FindInstanceMethod(const char* name);
    // Calls the script class's parameterless method of that name, exceptions
    // logged; whether one was found.
    bool CallMethodByNameNoArgs(const char* name);
    // Adds a message's data to the call as the method's argument: int, float
    // and bool data words, a managed object (checked against the method's
    // first parameter), or the wrapper of the native object the word points
    // at. False (mismatch logged, or a collision without its module) refuses
    // the delivery.
    bool AddMessageArgument(const MessageData& data, ManagedMethodCall& call, const ScriptingMethod& method);
    // Calls the message method on the instance with the message's data (null
    // for none); a message method that returns an enumerator starts a
    // coroutine.
    void InvokeMessageMethod(const ScriptingMethod& method, const MessageData* data);
    // The message system's generic handler of script behaviours: the
    // method of the message's slot in the script cache (29 + message index),
    // called with the message's data; nothing while the cache's first flag
    // (messages off) is set, and a disabled behaviour skips messages with
    // the module option bit (2). CanHandleMessage tells whether a live
    // instance has such a method.
    static void HandleMessage(Object* behaviour, int32_t messageIndex, MessageData& data);
    static bool CanHandleMessage(Object* behaviour, int32_t messageIndex, MessageData& data);
    // Makes HandleMessage the class's generic handler; the class does so at
    // its post-registration, before the handler table is built.
    static void RegisterMessageHandler(MessageHandler& handler);

    // Starts a coroutine over the enumerator and runs its first step. True
    // with the record when it is pending afterwards, true with null when it
    // finished in that step, false when the enumerator has no MoveNext or
    // Current or the first step threw.
    bool StartCoroutineManaged(MonoObject* enumerator, const ScriptingMethod& method, Coroutine** coroutine);
    // StartCoroutine(IEnumerator): the managed Coroutine of a pending one, or
    // null; refused on an inactive game object.
    MonoObject* StartCoroutineChecked(MonoObject* enumerator);
    // Starts a coroutine when the method returns IEnumerator; else null.
    Coroutine* StartCoroutineIfEnumerator(const ScriptingMethod& method, MonoObject* returned);
    // StartCoroutine(string[, object]).
    Coroutine* StartCoroutineByName(const char* name, MonoObject* argument);
    MonoObject* StartCoroutineByNameManaged(const char* name, MonoObject* argument);
    // The managed Coroutine object for a pending record (which it then keeps
    // alive until finalized).
    static MonoObject* CreateManagedCoroutine(Coroutine* coroutine);
    // Each cancels the matching queued continuations, then takes the first
    // matching coroutine out of the list.
    void StopCoroutineByName(const char* name);
    void StopCoroutineByEnumerator(MonoObject* enumerator);
    void StopCoroutineNative(Coroutine* coroutine);
    void StopAllCoroutines();
    const CoroutineList& GetCoroutines() const { return m_Coroutines; }

    // Whether the immediate-mode GUI runs its layout pass for this behaviour.
    bool GetUseGUILayout() const { return m_UseGUILayout; }
    void SetUseGUILayout(bool use) { m_UseGUILayout = use; }

    // Deactivating the game object stops the coroutines.
    void Deactivate(int32_t deactivationMode) override;
    // The coroutines are stopped before the behaviour goes.
    void CleanupBeforeDestroy() override;

private:
    // Takes the class, drops the instance it has, then binds `instance` or
    // makes one of the class; none when the class's script type does not
    // fit. A registered behaviour leaves its lists first and is registered
    // again afterwards, with its new methods.
    void CreateScriptInstance(MonoClass* klass, MonoObject* instance);
    void MakeScriptInstance(MonoObject* instance);
    // Takes the class's cache (the script's when it is that class's), the
    // old one released.
    void AcquireScriptCache(MonoClass* klass);
    // Whether the script may run on this behaviour: a ScriptableObject
    // script never goes on a component, and a ScriptableObject keeps to
    // ScriptableObject scripts.
    bool CanAssignScript(const MonoScript* script) const;
    void ReleaseScriptCache();
    template<class TransferFunction>
    void TransferScriptFields(TransferFunction& transfer);
    // Update, fixed-step and late hooks: Start when needed, then the slot.
    void CallUpdateMethod(int32_t slot);
    // Calls the slot's method on the instance whatever the game object's
    // state (lifecycle methods; ScriptableObjects have none); the
    // exception, when one escaped, is logged and returned.
    MonoObject* CallLifecycleMethod(int32_t slot);
    // True when the behaviour with this id is still this one and bound to an
    // instance: a managed call may have destroyed it.
    bool IsStillBound(int32_t instanceID) const;
    // Sets Awake called; __internalAwake, then Awake; a throwing Awake
    // disables the behaviour.
    void CallAwake();
    void AddToManagers();
    void RemoveFromLists();
    void RemoveImageEffect();
    void SetAudioFilterEnabled(bool enabled);
    // Calls Start once (an IEnumerator Start runs as a coroutine): from the
    // already-due delayed call queued when the behaviour became active and
    // enabled, or before its first update hook, whichever comes first.
    void CallStartIfNeeded();
    static int32_t CallStartDelayed(Object* behaviour, void* userData);
    bool HasStartMethod() const;

    PPtr<MonoScript> m_Script;
    CoreString m_Name;
    MonoClass* m_ScriptClass = nullptr;
    // Retained while held; its slots are the behaviour's methods.
    MonoScriptCache* m_ScriptCache = nullptr;
    BehaviourListNode m_UpdateNode;
    BehaviourListNode m_FixedUpdateNode;
    BehaviourListNode m_LateUpdateNode;
    BehaviourListNode m_GUINode;
    BehaviourListNode m_RenderObjectNode;
    // Running coroutines, oldest first.
    CoroutineList m_Coroutines;
    void* m_GUIState = nullptr;
    // The displays whose GUI events reach OnGUI, as the GUI module reads
    // them from the class; display 0 before registration.
    uint32_t m_GuiTargetDisplayMask = 1;
    void* m_AudioFilter = nullptr;
    bool m_DidAwake = false;
    bool m_DidStart = false;
    bool m_UseGUILayout = true;
    bool m_Destroying = false;
};

// The player's shut-down: every live script behaviour not being destroyed
// releases its script instance, in ascending execution order (a stable sort:
// equal orders keep the order they were found in).
void ReleaseAllScriptInstancesInExecutionOrder();
