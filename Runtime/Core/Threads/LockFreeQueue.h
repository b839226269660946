#pragma once

// Lock-free FIFO of nodes for any number of producers and consumers. The
// queue always holds one dummy node; it is empty when the dummy has no next.
// Dequeue hands back the old dummy carrying the payload of the dequeued node,
// which becomes the new dummy: the node that comes out is not the node that
// went in, only its payload is. Nodes must be allocated one by one under the
// Thread label (DestroyLockFreeQueue frees the dummy it ends with) and stay
// allocated while the queue is used.

#include <cstddef>

#include "Runtime/Core/Threads/Internal/LockFreeNode.h"
#include "Runtime/Core/Threads/Internal/LockFreeTaggedHead.h"

class LockFreeQueue
{
public:
    // The queue starts with dummy as its only node (its next is cleared).
    explicit LockFreeQueue(LockFreeNode* dummy);
    LockFreeQueue(const LockFreeQueue&) = delete;
    LockFreeQueue& operator=(const LockFreeQueue&) = delete;

    void Enqueue(LockFreeNode* node);
    // Appends a chain already linked from first to last in one step.
    void EnqueueList(LockFreeNode* first, LockFreeNode* last);
    // A node carrying the oldest payload, or null when the queue is empty.
    LockFreeNode* Dequeue();
    bool IsEmpty() const;

    // The current dummy node; DestroyLockFreeQueue frees it.
    LockFreeNode* GetDummy() const;

private:
    LockFreeTaggedHead m_Head;
    LockFreeNode* m_Tail;
};

// A queue record with its first dummy node, both under the Thread label.
LockFreeQueue* CreateLockFreeQueue();
// Frees the queue's dummy node and the record, both under the Thread label.
void DestroyLockFreeQueue(LockFreeQueue* queue);
// A node allocated the way the queue expects (Thread label, next cleared). An alignment above 16 (a power of
// two) also pads the node to a multiple of it, e.g. a cache line of its own.
LockFreeNode* CreateLockFreeNode(size_t alignment = 16);
void DestroyLockFreeNode(LockFreeNode* node);
