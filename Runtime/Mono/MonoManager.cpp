#include "Runtime/Mono/MonoManager.h"

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/ObjectModel/PPtr.h"

namespace
{
MonoManager* s_MonoManager = nullptr;

constexpr int32_t kAwakeModeScriptCreated = 4;
} // namespace

int32_t MonoManager::FindEntry(MonoClass* klass) const
{
    for (size_t index = 0; index < m_Scripts.size(); ++index)
    {
        if (m_Scripts[index].klass == klass)
            return static_cast<int32_t>(index);
    }
    return -1;
}

MonoScript* MonoManager::ResolveEntry(int32_t index) const
{
    return index >= 0 ? PPtr<MonoScript>::FromInstanceID(m_Scripts[index].scriptInstanceID).Resolve() : nullptr;
}

MonoScript* MonoManager::FindScript(MonoClass* klass) const
{
    return ResolveEntry(FindEntry(klass));
}

MonoScript* MonoManager::FindOrCreateScript(MonoClass* klass)
{
    if (klass == nullptr)
        return nullptr;
    const int32_t index = FindEntry(klass);
    if (MonoScript* script = ResolveEntry(index))
        return script;
    MonoScript* script = static_cast<MonoScript*>(
        Object::Produce(&MonoScript::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    if (script == nullptr)
        return nullptr;
    script->Reset();
    script->Init(klass);
    script->AwakeAfterLoad(kAwakeModeScriptCreated);
    if (index >= 0)
        m_Scripts[index].scriptInstanceID = script->GetInstanceID();
    else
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
