#include "Runtime/ObjectModel/StaticTypeRegistration.h"

namespace
{
// Constant-initialized, so registrations from any file's static constructors
// find it ready.
StaticTypeRegistration* s_Head = nullptr;
} // namespace

StaticTypeRegistration::StaticTypeRegistration(TypeRegistrationFunction function, int32_t order)
    : m_Function(function), m_Order(order), m_Next(nullptr)
{
    // Sorted by order; an entry goes behind every entry of the same order.
    StaticTypeRegistration** link = &s_Head;
    while (*link != nullptr && (*link)->m_Order <= order)
        link = &(*link)->m_Next;
    m_Next = *link;
    *link = this;
}

void StaticTypeRegistration::RegisterAll(TypeRegistry& registry)
{
    for (StaticTypeRegistration* entry = s_Head; entry != nullptr; entry = entry->m_Next)
        entry->m_Function(registry);
}

int32_t StaticTypeRegistration::GetCount()
{
    int32_t count = 0;
    for (StaticTypeRegistration* entry = s_Head; entry != nullptr; entry = entry->m_Next)
        ++count;
    return count;
}

bool StaticTypeRegistration::Contains(TypeRegistrationFunction function)
{
    for (StaticTypeRegistration* entry = s_Head; entry != nullptr; entry = entry->m_Next)
        if (entry->m_Function == function)
            return true;
    return false;
}
