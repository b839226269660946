#pragma once

// The node of the lock-free containers: a link word followed by three payload
// words. Nodes live in pools for the lifetime of their container, because a
// stale reader may still look at a node's link or payload after another thread
// took it; such a reader's result is always thrown away by its failing
// compare-exchange. The accessors read and write the words atomically (plain
// moves on x86_64) so that those harmless stale reads are not data races:
// touch the words of a node that is or was in a container through them.

#include <cstdint>

struct LockFreeNode
{
    LockFreeNode* next;
    void* data[3];

    LockFreeNode* GetNext() const { return __atomic_load_n(&next, __ATOMIC_ACQUIRE); }
    void SetNext(LockFreeNode* node) { __atomic_store_n(&next, node, __ATOMIC_RELEASE); }
    void* GetData(int index) const { return __atomic_load_n(&data[index], __ATOMIC_RELAXED); }
    void SetData(int index, void* value) { __atomic_store_n(&data[index], value, __ATOMIC_RELAXED); }
};
