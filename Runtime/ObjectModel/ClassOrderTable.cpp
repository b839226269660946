#include "Runtime/ObjectModel/ClassOrderTable.h"

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/ObjectModel/RuntimeTypeRecord.h"

namespace
{
// The size of a table made on demand, before Create (or past its size).
constexpr uint32_t kOnDemandTypeCount = 4096;
} // namespace

void ClassOrderTable::Create(uint32_t typeCount)
{
    Destroy();
    if (typeCount == 0)
        return;
    m_Entries = static_cast<Entry*>(ORVEX_MALLOC(kMemBaseObject, sizeof(Entry) * typeCount));
    m_Count = typeCount;
    for (uint32_t i = 0; i < typeCount; ++i)
        m_Entries[i] = {kNoActivationClassOverride, 0};
}

void ClassOrderTable::Destroy()
{
    if (m_Entries != nullptr)
        ORVEX_FREE(kMemBaseObject, m_Entries);
    m_Entries = nullptr;
    m_Count = 0;
    m_ScriptOrder = nullptr;
}

const ClassOrderTable::Entry* ClassOrderTable::Find(uint32_t runtimeTypeIndex) const
{
    return runtimeTypeIndex < m_Count ? &m_Entries[runtimeTypeIndex] : nullptr;
}

void ClassOrderTable::Set(const RuntimeTypeRecord& type, int32_t group, int32_t order)
{
    const uint32_t index = type.runtimeTypeIndex;
    if (index >= m_Count)
    {
        if (index >= kOnDemandTypeCount)
            return;
        // Grow to the on-demand size, keeping what was set.
        Entry* grown = static_cast<Entry*>(ORVEX_MALLOC(kMemBaseObject, sizeof(Entry) * kOnDemandTypeCount));
        for (uint32_t i = 0; i < kOnDemandTypeCount; ++i)
            grown[i] = i < m_Count ? m_Entries[i] : Entry{kNoActivationClassOverride, 0};
        if (m_Entries != nullptr)
            ORVEX_FREE(kMemBaseObject, m_Entries);
        m_Entries = grown;
        m_Count = kOnDemandTypeCount;
    }
    m_Entries[index] = {group, order};
}

int32_t ClassOrderTable::GetGroup(const RuntimeTypeRecord& type) const
{
    const Entry* entry = Find(type.runtimeTypeIndex);
    return entry != nullptr ? entry->group : kNoActivationClassOverride;
}

int32_t ClassOrderTable::GetOrderOfTyped(int32_t instanceID, const RuntimeTypeRecord& type) const
{
    int32_t order = 0;
    if (m_ScriptOrder != nullptr && m_ScriptOrder(instanceID, order))
        return order;
    const Entry* entry = Find(type.runtimeTypeIndex);
    return entry != nullptr ? entry->order : 0;
}

int32_t ClassOrderTable::GetOrderOf(int32_t instanceID) const
{
    Object* object = instanceID != 0 ? InstanceIDToObject(instanceID) : nullptr;
    if (object == nullptr)
        return 0;
    return GetOrderOfTyped(instanceID, *object->GetType());
}

ClassOrderTable& GetClassOrderTable()
{
    static ClassOrderTable s_Table;
    return s_Table;
}

bool CompareExecutionOrder(int32_t lhsInstanceID, int32_t rhsInstanceID)
{
    const ClassOrderTable& table = GetClassOrderTable();
    return table.GetOrderOf(lhsInstanceID) < table.GetOrderOf(rhsInstanceID);
}
