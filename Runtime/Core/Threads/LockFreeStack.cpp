#include "Runtime/Core/Threads/LockFreeStack.h"

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Threads/Internal/CpuPause.h"

void LockFreeStack::Push(LockFreeNode* node)
{
    PushList(node, node);
}

void LockFreeStack::PushList(LockFreeNode* first, LockFreeNode* last)
{
    // The exchange below needs the head's line for writing.
    PrefetchForWrite(&m_Head);
    LockFreeTaggedHead head = LoadTaggedHead(&m_Head);
    for (;;)
    {
        last->SetNext(head.pointer);
        if (CompareExchangeTaggedHead(&m_Head, head, LockFreeTaggedHead{first, head.tag + 1}))
            return;
    }
}

LockFreeNode* LockFreeStack::Pop()
{
    LockFreeTaggedHead head = LoadTaggedHead(&m_Head);
    while (head.pointer != nullptr)
    {
        // The node may already belong to another popper; then its link is
        // stale and the exchange below fails.
        LockFreeNode* next = head.pointer->GetNext();
        if (CompareExchangeTaggedHead(&m_Head, head, LockFreeTaggedHead{next, head.tag + 1}))
            return head.pointer;
        // Another popper won: let it finish with the line before trying again.
        CpuPause();
    }
    return nullptr;
}

LockFreeNode* LockFreeStack::PopAll()
{
    LockFreeTaggedHead head = LoadTaggedHead(&m_Head);
    while (head.pointer != nullptr)
    {
        if (CompareExchangeTaggedHead(&m_Head, head, LockFreeTaggedHead{nullptr, head.tag + 1}))
            return head.pointer;
    }
    return nullptr;
}

bool LockFreeStack::IsEmpty() const
{
    return __atomic_load_n(&m_Head.pointer, __ATOMIC_ACQUIRE) == nullptr;
}

LockFreeStack* CreateLockFreeStack()
{
    return ORVEX_NEW(LockFreeStack, kMemThread);
}

void DestroyLockFreeStack(LockFreeStack* stack)
{
    ORVEX_DELETE(stack, kMemThread);
}
