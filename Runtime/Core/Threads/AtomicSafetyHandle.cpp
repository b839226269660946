#include "Runtime/Core/Threads/AtomicSafetyHandle.h"

#include <cstddef>
#include <cstdio>

#include "Runtime/Core/Log/Assert.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Threads/LockFreeStack.h"
#include "Runtime/Core/Utilities/InitCleanupTable.h"

namespace
{
// The link lies at offset 0 while the record is pooled; the primary word sits
// on an 8-byte boundary and the secondary word 4 bytes past one, so a
// handle's pointer tells which of the two it designates.
struct alignas(16) SafetyRecord
{
    LockFreeNode* link;
    uint32_t primary;
    uint32_t secondary;
};
static_assert(sizeof(SafetyRecord) == 16, "safety record layout");
static_assert(offsetof(SafetyRecord, primary) % 8 == 0, "primary word on an 8-byte boundary");
static_assert(offsetof(SafetyRecord, secondary) % 8 == 4, "secondary word 4 bytes past one");

struct SafetyHandlePool
{
    LockFreeStack* stack;
    MemoryLabel label;
};

SafetyHandlePool* g_Pool = nullptr;

const char kDeallocatedMessage[] = "The Buffer has been deallocated.";
const char kAlreadyReleasedMessage[] = "The Handle has already been released.";

void LogInvalidOperation(const char* message)
{
    ORVEX_ERROR("InvalidOperationException: %s", message);
}

InvalidOperationExceptionRaiser g_Raiser = &LogInvalidOperation;

uint32_t LoadWord(const uint32_t* word)
{
    return __atomic_load_n(word, __ATOMIC_ACQUIRE);
}

void StoreWord(uint32_t* word, uint32_t value)
{
    __atomic_store_n(word, value, __ATOMIC_RELEASE);
}

SafetyRecord* RecordOf(uint32_t* word)
{
    uintptr_t address = reinterpret_cast<uintptr_t>(word);
    size_t offset = (address & 7) == 4 ? offsetof(SafetyRecord, secondary) : offsetof(SafetyRecord, primary);
    return reinterpret_cast<SafetyRecord*>(address - offset);
}

SafetyRecord* NewRecord()
{
    SafetyRecord* record =
        static_cast<SafetyRecord*>(ORVEX_MALLOC_ALIGNED(kMemPoolAlloc, sizeof(SafetyRecord), alignof(SafetyRecord)));
    record->link = nullptr;
    record->primary = 0;
    record->secondary = 0;
    return record;
}

// Versions compare without the permission bits; the shared word never holds
// them, the handle's copy may.
bool VersionMatches(uint32_t expected, uint32_t word)
{
    return (expected & ~static_cast<uint32_t>(kSafetyPermissionMask)) ==
           (word & ~static_cast<uint32_t>(kSafetyPermissionMask));
}

bool Fail()
{
    char message[512];
    std::snprintf(message, sizeof(message), "%s", kDeallocatedMessage);
    g_Raiser(message);
    return false;
}

void InitPool(void*)
{
    CreateSafetyHandlePool();
}

void CleanupPool(void*)
{
    DestroySafetyHandlePool();
}

StaticRegistration s_SafetyHandlePoolRegistration("AtomicSafetyHandlePool", &InitPool, &CleanupPool);
} // namespace

void SetInvalidOperationExceptionRaiser(InvalidOperationExceptionRaiser raiser)
{
    g_Raiser = raiser != nullptr ? raiser : &LogInvalidOperation;
}

InvalidOperationExceptionRaiser GetInvalidOperationExceptionRaiser()
{
    return g_Raiser;
}

void CreateSafetyHandlePool()
{
    if (g_Pool != nullptr)
        return;
    SafetyHandlePool* pool = ORVEX_NEW(SafetyHandlePool, kMemPoolAlloc);
    pool->stack = CreateLockFreeStack();
    pool->label = kMemPoolAlloc;
    for (uint32_t i = 0; i < kSafetyInitialRecordCount; ++i)
        pool->stack->Push(reinterpret_cast<LockFreeNode*>(NewRecord()));
    g_Pool = pool;
}

void DestroySafetyHandlePool()
{
    SafetyHandlePool* pool = g_Pool;
    if (pool == nullptr)
        return;
    g_Pool = nullptr;
    while (LockFreeNode* node = pool->stack->Pop())
        ORVEX_FREE(pool->label, node);
    DestroyLockFreeStack(pool->stack);
    ORVEX_DELETE(pool, kMemPoolAlloc);
}

AtomicSafetyHandle AtomicSafetyHandle::Create()
{
    SafetyRecord* record = nullptr;
    if (g_Pool != nullptr)
        record = reinterpret_cast<SafetyRecord*>(g_Pool->stack->Pop());
    if (record == nullptr)
        record = NewRecord();
    return AtomicSafetyHandle{&record->primary, LoadWord(&record->primary)};
}

bool AtomicSafetyHandle::IsValid(AtomicSafetyHandle handle)
{
    return handle.versionNode != nullptr && VersionMatches(handle.version, LoadWord(handle.versionNode));
}

void AtomicSafetyHandle::Release(AtomicSafetyHandle handle)
{
    ORVEX_ERROR_RETURN_VOID(IsValid(handle), "%s", kAlreadyReleasedMessage);
    SafetyRecord* record = RecordOf(handle.versionNode);
    StoreWord(&record->primary, (LoadWord(&record->primary) & ~3u) + kSafetyVersionStep);
    StoreWord(&record->secondary, (LoadWord(&record->secondary) & ~3u) + kSafetyVersionStep);
    if (g_Pool != nullptr)
        g_Pool->stack->Push(reinterpret_cast<LockFreeNode*>(record));
    // Without a pool (before start-up or after shut-down) the record stays
    // allocated: stale handles must keep pointing at valid memory.
}

AtomicSafetyHandle AtomicSafetyHandle::UseSecondaryVersion(AtomicSafetyHandle handle)
{
    ORVEX_ERROR_RETURN(IsValid(handle), handle, "%s", kAlreadyReleasedMessage);
    SafetyRecord* record = RecordOf(handle.versionNode);
    return AtomicSafetyHandle{&record->secondary, LoadWord(&record->secondary)};
}

void AtomicSafetyHandle::BumpSecondaryVersion(AtomicSafetyHandle handle)
{
    if (handle.versionNode == nullptr)
        return;
    // Always the record's own secondary word: the word after a secondary
    // handle's word belongs to the next record.
    uint32_t* secondary = &RecordOf(handle.versionNode)->secondary;
    __atomic_fetch_add(secondary, kSafetyVersionStep, __ATOMIC_ACQ_REL);
}

void AtomicSafetyHandle::PrepareUndisposable(AtomicSafetyHandle& handle)
{
    handle.version |= kSafetyUndisposable;
}

bool AtomicSafetyHandle::CheckReadAndThrow(AtomicSafetyHandle handle)
{
    if (handle.versionNode != nullptr &&
        ((handle.version & kSafetyReadUnchecked) != 0 || VersionMatches(handle.version, LoadWord(handle.versionNode))))
        return true;
    return Fail();
}

bool AtomicSafetyHandle::CheckWriteAndThrow(AtomicSafetyHandle handle)
{
    if (handle.versionNode != nullptr &&
        ((handle.version & kSafetyWriteUnchecked) != 0 || VersionMatches(handle.version, LoadWord(handle.versionNode))))
        return true;
    return Fail();
}

bool AtomicSafetyHandle::CheckDeallocateAndThrow(AtomicSafetyHandle handle)
{
    if (handle.versionNode != nullptr && (handle.version & kSafetyUndisposable) == 0 &&
        VersionMatches(handle.version, LoadWord(handle.versionNode)))
        return true;
    return Fail();
}
