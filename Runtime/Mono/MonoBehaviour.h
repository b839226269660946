#pragma once

// The behaviour that runs a script class: it refers to the class's script
// object and caches the managed class. In this least form it joins no update
// list of its own.
//
// Threading: main thread only.

#include "Runtime/ObjectModel/Behaviour.h"
#include "Runtime/ObjectModel/PPtr.h"

typedef struct _MonoClass MonoClass;
class MonoScript;

class MonoBehaviour : public Behaviour
{
public:
    MonoBehaviour(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}

    const RuntimeTypeRecord* GetType() const override { return &GetTypeStatic(); }
    static const RuntimeTypeRecord& GetTypeStatic();

    void RegisterActive() override {}
    void UnregisterActive() override {}

    // Takes the script and its class (none for null).
    void SetScript(MonoScript* script);
    MonoScript* GetScript() const;
    void SetScriptClass(MonoClass* klass) { m_ScriptClass = klass; }
    MonoClass* GetScriptClass() const { return m_ScriptClass; }

    // For a new copy of `source`, before its data is read: the source's
    // script when it resolves, else its class (or none).
    void CopyScriptFrom(const MonoBehaviour& source);

private:
    PPtr<MonoScript> m_Script;
    MonoClass* m_ScriptClass = nullptr;
};
