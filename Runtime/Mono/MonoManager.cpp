#include "Runtime/Mono/MonoManager.h"

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/ObjectModel/PPtr.h"

namespace
{
MonoManager* s_MonoManager = nullptr;

constexpr int32_t kAwakeModeScriptCreated = 4;
} // namespace

MonoScript* MonoManager::FindScript(MonoClass* klass) const
{
    for (const Entry& entry : m_Scripts)
    {
        if (entry.klass == klass)
            return PPtr<MonoScript>::FromInstanceID(entry.scriptInstanceID).Resolve();
    }
    return nullptr;
}

MonoScript* MonoManager::FindOrCreateScript(MonoClass* klass)
{
    if (klass == nullptr)
        return nullptr;
    if (MonoScript* script = FindScript(klass))
        return script;
    MonoScript* script = static_cast<MonoScript*>(
        Object::Produce(&MonoScript::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    if (script == nullptr)
        return nullptr;
    script->Reset();
    script->Init(klass);
    script->AwakeAfterLoad(kAwakeModeScriptCreated);
    for (Entry& entry : m_Scripts)
    {
        if (entry.klass == klass)
        {
            entry.scriptInstanceID = script->GetInstanceID();
            return script;
        }
    }
    m_Scripts.push_back(Entry{klass, script->GetInstanceID()});
    return script;
}

MonoManager& GetMonoManager()
{
    if (s_MonoManager == nullptr)
        s_MonoManager = ORVEX_NEW(MonoManager, kMemManager);
    return *s_MonoManager;
}

void DestroyMonoManager()
{
    ORVEX_DELETE(s_MonoManager, kMemManager);
    s_MonoManager = nullptr;
}
