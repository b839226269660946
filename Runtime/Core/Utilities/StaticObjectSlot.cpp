/*
 * Ties one heap object to the registration table: the constructor registers the slot itself as
 * callback data, and Create and Destroy cast it back and use the object pointer as the sign of
 * whether there is work to do.
 */
#include "Runtime/Core/Utilities/StaticObjectSlot.h"

#include <cstring>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Utilities/InitCleanupTable.h"

namespace
{
// Copies at most 31 characters; the zero fill supplies the terminator that strncpy omits for
// longer names. Null gives an empty name.
void CopyName(char (&target)[32], const char* source)
{
    std::memset(target, 0, sizeof(target));
    if (source != nullptr)
        std::strncpy(target, source, sizeof(target) - 1);
}
} // namespace

StaticObjectSlot::StaticObjectSlot(const char* areaName, const char* objectName, MemoryLabel label, size_t size,
                                   size_t alignment, ConstructFunction construct, DestructFunction destruct,
                                   int32_t order, StaticObjectSlotKind kind)
    : m_Object(nullptr), m_Label(label), m_Alignment(alignment), m_Size(size), m_Construct(construct),
      m_Destruct(destruct)
{
    // The names are copied first because the registration is handed m_ObjectName.
    CopyName(m_AreaName, areaName);
    CopyName(m_ObjectName, objectName);
    RegisterInitCleanupEntry(m_ObjectName, kind == kStaticObjectSlotLazy ? nullptr : &StaticObjectSlot::Create,
                             &StaticObjectSlot::Destroy, order, this);
}

void StaticObjectSlot::Create(void* data)
{
    StaticObjectSlot* slot = static_cast<StaticObjectSlot*>(data);
    if (slot->m_Object != nullptr)
        return;
    void* memory = ORVEX_MALLOC_ALIGNED(slot->m_Label, slot->m_Size, slot->m_Alignment);
    // On failure the pointer stays null, so a later call tries again.
    if (memory == nullptr)
        return;
    if (slot->m_Construct != nullptr)
        slot->m_Construct(memory);
    slot->m_Object = memory;
}

void StaticObjectSlot::Destroy(void* data)
{
    StaticObjectSlot* slot = static_cast<StaticObjectSlot*>(data);
    if (slot->m_Object == nullptr)
        return;
    void* object = slot->m_Object;
    // Cleared before the destructor runs, so a second Destroy finds nothing to free.
    slot->m_Object = nullptr;
    if (slot->m_Destruct != nullptr)
        slot->m_Destruct(object);
    FreeWithLabel(object, slot->m_Label);
}
