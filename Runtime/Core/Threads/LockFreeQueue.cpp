#include "Runtime/Core/Threads/LockFreeQueue.h"

#include "Runtime/Core/Memory/MemoryAllocation.h"

LockFreeQueue::LockFreeQueue(LockFreeNode* dummy) : m_Head{dummy, 0}, m_Tail(dummy)
{
    dummy->SetNext(nullptr);
}

void LockFreeQueue::Enqueue(LockFreeNode* node)
{
    EnqueueList(node, node);
}

void LockFreeQueue::EnqueueList(LockFreeNode* first, LockFreeNode* last)
{
    last->SetNext(nullptr);
    LockFreeNode* previous = __atomic_exchange_n(&m_Tail, last, __ATOMIC_ACQ_REL);
    // Until this store the chain is invisible to consumers, which then see the
    // queue as empty at the previous tail.
    previous->SetNext(first);
}

LockFreeNode* LockFreeQueue::Dequeue()
{
    LockFreeTaggedHead head = LoadTaggedHead(&m_Head);
    for (;;)
    {
        LockFreeNode* dummy = head.pointer;
        LockFreeNode* next = dummy->GetNext();
        if (next == nullptr)
        {
            // A stale look at an old dummy may see no next; only a current
            // head proves the queue empty.
            LockFreeTaggedHead now = LoadTaggedHead(&m_Head);
            if (now.pointer == head.pointer && now.tag == head.tag)
                return nullptr;
            head = now;
            continue;
        }
        // Copy before the exchange: once it succeeds another consumer may
        // take next and write into it.
        void* payload0 = next->GetData(0);
        void* payload1 = next->GetData(1);
        void* payload2 = next->GetData(2);
        if (CompareExchangeTaggedHead(&m_Head, head, LockFreeTaggedHead{next, head.tag + 1}))
        {
            dummy->SetData(0, payload0);
            dummy->SetData(1, payload1);
            dummy->SetData(2, payload2);
            return dummy;
        }
    }
}

bool LockFreeQueue::IsEmpty() const
{
    LockFreeNode* dummy = __atomic_load_n(&m_Head.pointer, __ATOMIC_ACQUIRE);
    return dummy->GetNext() == nullptr;
}

LockFreeNode* LockFreeQueue::GetDummy() const
{
    return __atomic_load_n(&m_Head.pointer, __ATOMIC_ACQUIRE);
}

LockFreeNode* CreateLockFreeNode(size_t alignment)
{
    if (alignment < 16)
        alignment = 16;
    size_t size = (sizeof(LockFreeNode) + alignment - 1) / alignment * alignment;
    LockFreeNode* node = static_cast<LockFreeNode*>(ORVEX_MALLOC_ALIGNED(kMemThread, size, alignment));
    if (node == nullptr)
        return nullptr;
    node->next = nullptr;
    node->data[0] = node->data[1] = node->data[2] = nullptr;
    return node;
}

void DestroyLockFreeNode(LockFreeNode* node)
{
    ORVEX_FREE(kMemThread, node);
}

LockFreeQueue* CreateLockFreeQueue()
{
    LockFreeNode* dummy = CreateLockFreeNode();
    if (dummy == nullptr)
        return nullptr;
    LockFreeQueue* queue = ORVEX_NEW(LockFreeQueue, kMemThread, dummy);
    if (queue == nullptr)
        DestroyLockFreeNode(dummy);
    return queue;
}

void DestroyLockFreeQueue(LockFreeQueue* queue)
{
    if (queue == nullptr)
        return;
    DestroyLockFreeNode(queue->GetDummy());
    ORVEX_DELETE(queue, kMemThread);
}
