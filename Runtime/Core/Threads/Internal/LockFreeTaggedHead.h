#pragma once

// A node pointer and a tag in one 16-byte word, changed only by a 128-bit
// compare-exchange (cmpxchg16b). Every successful change increments the tag,
// so a node that was taken and put back between a reader's look and its
// exchange is never mistaken for the head the reader saw (ABA).
//
// The head is {pointer, 64-bit tag}, 16-byte aligned, swapped by
// __sync_val_compare_and_swap on 128 bits (cmpxchg16b inline with -mcx16;
// ThreadSanitizer instruments it). The stack, the queue and their records are
// therefore allocated with alignment 16, and a LockFreeNode is 32 bytes. Node
// links and payload words are read and written through relaxed/acquire
// atomics, so the stale reads the algorithms tolerate are not data races.

#include <cstdint>

#if defined(ORVEX_SANITIZER_THREAD)
#include <sanitizer/tsan_interface.h>
#endif

struct LockFreeNode;

struct alignas(16) LockFreeTaggedHead
{
    LockFreeNode* pointer;
    uint64_t tag;
};

static_assert(sizeof(LockFreeTaggedHead) == 16, "the tagged head must fit one 128-bit compare-exchange");

// Reads both halves. They may come from two different moments; the
// compare-exchange that follows every read rejects a torn pair.
inline LockFreeTaggedHead LoadTaggedHead(const LockFreeTaggedHead* head)
{
    LockFreeTaggedHead value;
    value.tag = __atomic_load_n(&head->tag, __ATOMIC_ACQUIRE);
    value.pointer = __atomic_load_n(&head->pointer, __ATOMIC_ACQUIRE);
    return value;
}

// Reads the tag half alone, with acquire. The hardware orders it after the
// 16-byte exchange that wrote it; the thread sanitizer files that exchange
// under the head's first byte and would not pair it with an 8-byte load of the
// second half, so under it the read also acquires at the head's own address.
inline uint64_t LoadTaggedHeadTag(const LockFreeTaggedHead* head)
{
    uint64_t tag = __atomic_load_n(&head->tag, __ATOMIC_ACQUIRE);
#if defined(ORVEX_SANITIZER_THREAD)
    __tsan_acquire(const_cast<LockFreeTaggedHead*>(head));
#endif
    return tag;
}

// Replaces expected by desired when the head still holds expected; otherwise
// stores what the head holds in expected and returns false.
inline bool CompareExchangeTaggedHead(LockFreeTaggedHead* head, LockFreeTaggedHead& expected,
                                      LockFreeTaggedHead desired)
{
    unsigned __int128 oldValue;
    unsigned __int128 newValue;
    __builtin_memcpy(&oldValue, &expected, sizeof(oldValue));
    __builtin_memcpy(&newValue, &desired, sizeof(newValue));
    unsigned __int128 seen =
        __sync_val_compare_and_swap(reinterpret_cast<unsigned __int128*>(head), oldValue, newValue);
    if (seen == oldValue)
        return true;
    __builtin_memcpy(&expected, &seen, sizeof(seen));
    return false;
}
