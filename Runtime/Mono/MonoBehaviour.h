#pragma once

// The behaviour that runs a script class: it refers to the class's script
// object and caches the managed class. While enabled on an active game object
// it joins the update, fixed-step and late lists whose message ("Update",
// "FixedUpdate", "LateUpdate", without arguments) its class or a base class
// below the engine's MonoBehaviour defines, under its execution order, and
// its hooks call those methods on its managed wrapper. "Start" runs once,
// before the first of them. An exception escaping
// a method is logged with the behaviour as context.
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
// Threading: main thread only.
//
// Persistent id 114.

#include "Runtime/Mono/Coroutine.h"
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

class MonoBehaviour : public Behaviour
{
public:
    DECLARE_OBJECT_SERIALIZE()

    MonoBehaviour(MemoryLabel label, ObjectCreationMode mode);

    ORVEX_DECLARE_CLASS(MonoBehaviour, Behaviour)

    void RegisterActive() override;
    void UnregisterActive() override;
    void UpdateHook() override;
    void FixedUpdateHook() override;
    void LateUpdateHook() override;
    // A behaviour whose class was read gets its instance first.
    void AwakeAfterLoad(int32_t awakeMode) override;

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
    // script's method of the message's name (looked up through the lazy
    // method cache), called with the message's data; a disabled behaviour
    // skips messages with the module option bit (2). CanHandleMessage tells
    // whether a live instance has such a method.
    static void HandleMessage(Object* behaviour, int32_t messageIndex, MessageData& data);
    static bool CanHandleMessage(Object* behaviour, int32_t messageIndex, MessageData& data);
    // Makes HandleMessage the class's generic handler.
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
    enum ScriptHook
    {
        kUpdateHook,
        kFixedUpdateHook,
        kLateUpdateHook,
        kStartHook,
        kScriptHookCount
    };
    void FindHookMethods();
    // Drops the instance it has, then binds `instance` or makes one of the
    // class; none when the class's script type does not fit. A registered
    // behaviour is registered again afterwards, with its new hooks.
    void CreateScriptInstance(MonoObject* instance);
    void MakeScriptInstance(MonoObject* instance);
    template<class TransferFunction>
    void TransferScriptFields(TransferFunction& transfer);
    void CallHook(ScriptHook hook);
    // Calls Start once (an IEnumerator Start runs as a coroutine): from the
    // already-due delayed call queued when the behaviour became active and
    // enabled, or before its first update hook, whichever comes first.
    void CallStartIfNeeded();
    static int32_t CallStartDelayed(Object* behaviour, void* userData);
    bool m_DidStart = false;

    PPtr<MonoScript> m_Script;
    CoreString m_Name;
    MonoClass* m_ScriptClass = nullptr;
    // The class's hook methods, looked up when the class is set.
    MonoMethod* m_HookMethods[kScriptHookCount] = {};
    BehaviourListNode m_UpdateNode;
    BehaviourListNode m_FixedUpdateNode;
    BehaviourListNode m_LateUpdateNode;
    // Running coroutines, oldest first.
    CoroutineList m_Coroutines;
    bool m_UseGUILayout = true;
};
