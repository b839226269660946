#include "Runtime/ObjectModel/ScriptingTypeOrderTable.h"

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/ObjectModel/RuntimeTypeRecord.h"

ScriptingTypeOrderTable::Entry* ScriptingTypeOrderTable::Find(uint32_t runtimeTypeIndex) const
{
    if (m_Entries == nullptr || runtimeTypeIndex >= kMaxTypes)
        return nullptr;
    return &m_Entries[runtimeTypeIndex];
}

void ScriptingTypeOrderTable::Register(const RuntimeTypeRecord& type, int32_t activationClass, int32_t executionOrder)
{
    if (type.runtimeTypeIndex >= kMaxTypes)
        return;
    if (m_Entries == nullptr)
    {
        m_Entries = static_cast<Entry*>(ORVEX_MALLOC(kMemScriptManager, sizeof(Entry) * kMaxTypes));
        for (uint32_t i = 0; i < kMaxTypes; ++i)
            m_Entries[i] = {kNoActivationClassOverride, 0};
    }
    m_Entries[type.runtimeTypeIndex] = {activationClass, executionOrder};
}

int32_t ScriptingTypeOrderTable::GetActivationClassOverride(const RuntimeTypeRecord& type) const
{
    Entry* entry = Find(type.runtimeTypeIndex);
    return entry != nullptr ? entry->activationClass : kNoActivationClassOverride;
}

int32_t ScriptingTypeOrderTable::GetExecutionOrder(int32_t instanceID, const RuntimeTypeRecord& type) const
{
    int32_t order = 0;
    if (m_ScriptOrder != nullptr && m_ScriptOrder(instanceID, order))
        return order;
    Entry* entry = Find(type.runtimeTypeIndex);
    return entry != nullptr ? entry->executionOrder : 0;
}

void ScriptingTypeOrderTable::Clear()
{
    if (m_Entries != nullptr)
        ORVEX_FREE(kMemScriptManager, m_Entries);
    m_Entries = nullptr;
    m_ScriptOrder = nullptr;
}

ScriptingTypeOrderTable& GetScriptingTypeOrderTable()
{
    static ScriptingTypeOrderTable s_Table;
    return s_Table;
}
