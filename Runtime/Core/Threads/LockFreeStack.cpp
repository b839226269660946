#include "Runtime/Core/Threads/LockFreeStack.h"

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Threads/Internal/CpuPause.h"

namespace
{
// Most pauses between two tries of a popper that keeps losing the head (the count doubles from 1 on every lost
// exchange, so some microseconds at most).
const int kPopBackoffLimit = 256;
} // namespace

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
    int backoff = 1;
    while (head.pointer != nullptr)
    {
        // The node may already belong to another popper; then its link is
        // stale and the exchange below fails.
        LockFreeNode* next = head.pointer->GetNext();
        if (CompareExchangeTaggedHead(&m_Head, head, LockFreeTaggedHead{next, head.tag + 1}))
            return head.pointer;
        // Another thread changed the head first. Every lost exchange moved the head's line away from the
        // threads that make progress, so a popper that keeps losing waits twice as long each time: with many
        // poppers on one stack (idle job workers) the winners and the pushers then keep the line instead of
        // handing it round. Pushes never wait.
        for (int i = 0; i < backoff; ++i)
            CpuPause();
        if (backoff < kPopBackoffLimit)
            backoff *= 2;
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
