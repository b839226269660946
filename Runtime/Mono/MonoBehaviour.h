#pragma once

// The behaviour that runs a script class: it refers to the class's script
// object and caches the managed class. While enabled on an active game object
// it joins the update, fixed-step and late lists whose message ("Update",
// "FixedUpdate", "LateUpdate", without arguments) its class or a base class
// below the engine's MonoBehaviour defines, under its execution order, and
// its hooks call those methods on its managed wrapper. An exception escaping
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
// the class of the script it resolves to; the script's own fields follow once
// behaviours carry managed instances.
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
typedef struct _MonoObject MonoObject;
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

private:
    enum ScriptHook
    {
        kUpdateHook,
        kFixedUpdateHook,
        kLateUpdateHook,
        kScriptHookCount
    };
    void FindHookMethods();
    // Drops the instance it has, then binds `instance` or makes one of the
    // class; none when the class's script type does not fit. A registered
    // behaviour is registered again afterwards, with its new hooks.
    void CreateScriptInstance(MonoObject* instance);
    void MakeScriptInstance(MonoObject* instance);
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
