#pragma once

// The behaviour that runs a script class: it refers to the class's script
// object and caches the managed class. While enabled on an active game object
// it joins the update, fixed-step and late lists whose message ("Update",
// "FixedUpdate", "LateUpdate", without arguments) its class or a base class
// below the engine's MonoBehaviour defines, under its execution order, and
// its hooks call those methods on its managed wrapper. An exception escaping
// a method is logged with the behaviour as context.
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

#include "Runtime/ObjectModel/Behaviour.h"
#include "Runtime/ObjectModel/BehaviourListManager.h"
#include "Runtime/ObjectModel/PPtr.h"
#include "Runtime/Serialization/Transfer/TransferForward.h"

typedef struct _MonoClass MonoClass;
typedef struct _MonoMethod MonoMethod;
class MonoScript;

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

    // Takes the script and its class (none for null).
    void SetScript(MonoScript* script);
    MonoScript* GetScript() const;
    // The stored reference alone; the class is not looked up.
    const PPtr<MonoScript>& GetScriptReference() const { return m_Script; }
    void SetScriptReference(const PPtr<MonoScript>& script) { m_Script = script; }
    void SetScriptClass(MonoClass* klass);
    MonoClass* GetScriptClass() const { return m_ScriptClass; }

    // For a new copy of `source`, before its data is read: the source's
    // script when it resolves, else its class (or none).
    void CopyScriptFrom(const MonoBehaviour& source);

    const CoreString& GetScriptName() const { return m_Name; }
    void SetScriptName(const char* name) { m_Name = name; }

private:
    enum ScriptHook
    {
        kUpdateHook,
        kFixedUpdateHook,
        kLateUpdateHook,
        kScriptHookCount
    };
    void FindHookMethods();
    template<class TransferFunction>
    void TransferScriptFields(TransferFunction& transfer);
    void CallHook(ScriptHook hook);

    PPtr<MonoScript> m_Script;
    CoreString m_Name;
    MonoClass* m_ScriptClass = nullptr;
    // The class's hook methods, looked up when the class is set.
    MonoMethod* m_HookMethods[kScriptHookCount] = {};
    BehaviourListNode m_UpdateNode;
    BehaviourListNode m_FixedUpdateNode;
    BehaviourListNode m_LateUpdateNode;
};
