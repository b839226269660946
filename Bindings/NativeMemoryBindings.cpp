// The internal calls of OrvexEngine.UnsafeUtility and OrvexEngine.
// AtomicSafetyHandle (their core groups), the native memory and the version
// checks under the scripts' native containers.
//
// By design these take raw addresses from the script: MemCpy's and Free's
// pointers and a safety handle's version pointer are used as given (the
// containers built on them own that memory). What the script gives beside
// them is checked: Malloc refuses a negative size and an alignment that is
// not a power of two, and an unknown allocator allocates and frees nothing.
//
// Threading: the caller's; the safety-handle pool is lock-free.

#include <cstdint>
#include <cstring>

#include "Bindings/BindingHelpers.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Threads/AtomicSafetyHandle.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingQueries.h"

namespace
{
// The managed Allocator values that own memory.
enum ManagedAllocator : int32_t
{
    kAllocatorTemp = 2,
    kAllocatorTempJob = 3,
    kAllocatorPersistent = 4,
};

bool LabelOfAllocator(int32_t allocator, MemoryLabel& label)
{
    switch (allocator)
    {
    case kAllocatorTemp:
        label = kMemTempAlloc;
        return true;
    case kAllocatorTempJob:
        label = kMemTempJobAlloc;
        return true;
    case kAllocatorPersistent:
        label = kMemNativeArray;
        return true;
    default:
        return false;
    }
}

void* Malloc(int32_t size, int32_t alignment, int32_t allocator)
{
    if (size < 0)
    {
        Scripting::RaiseArgumentException("Malloc: size %d is negative", size);
        return nullptr;
    }
    if (alignment <= 0 || (alignment & (alignment - 1)) != 0)
    {
        Scripting::RaiseArgumentException("Malloc: alignment %d is not a power of two", alignment);
        return nullptr;
    }
    MemoryLabel label;
    if (!LabelOfAllocator(allocator, label))
        return nullptr;
    return ORVEX_MALLOC_ALIGNED(label, static_cast<size_t>(size), static_cast<size_t>(alignment));
}

void Free(void* memory, int32_t allocator)
{
    MemoryLabel label;
    if (LabelOfAllocator(allocator, label))
        ORVEX_FREE(label, memory);
}

void MemCpy(void* destination, const void* source, int32_t size)
{
    if (size > 0)
        std::memcpy(destination, source, static_cast<size_t>(size));
}

int32_t SizeOfStruct(MonoObject* systemType)
{
    return Scripting::GetValueSizeOfSystemType(systemType);
}

void LogError(MonoString* message, MonoString* fileName, int32_t line)
{
    const Bindings::StringArgument text(message);
    const Bindings::StringArgument file(fileName);
    LogMessage(text.c_str(), 0, file.c_str(), line, kLogModeError | kLogModeDontExtractStacktrace, 0, 0);
}

const char* const kUnsafeNames[] = {
    "OrvexEngine.UnsafeUtility::Malloc",   "OrvexEngine.UnsafeUtility::Free",
    "OrvexEngine.UnsafeUtility::MemCpy",   "OrvexEngine.UnsafeUtility::SizeOfStruct",
    "OrvexEngine.UnsafeUtility::LogError", nullptr,
};
const void* const kUnsafeFunctions[] = {
    reinterpret_cast<const void*>(&Malloc),   reinterpret_cast<const void*>(&Free),
    reinterpret_cast<const void*>(&MemCpy),   reinterpret_cast<const void*>(&SizeOfStruct),
    reinterpret_cast<const void*>(&LogError), nullptr,
};
static_assert(sizeof(kUnsafeNames) == sizeof(kUnsafeFunctions), "one function per name");

// The managed handle is {IntPtr, int}, the native record's layout.
void Create(AtomicSafetyHandle* result)
{
    Bindings::WriteStruct(AtomicSafetyHandle::Create(), result);
}

void Release(const AtomicSafetyHandle* handle)
{
    AtomicSafetyHandle::Release(Bindings::ReadStruct(handle));
}

void PrepareUndisposable(AtomicSafetyHandle* handle)
{
    AtomicSafetyHandle value = Bindings::ReadStruct(handle);
    AtomicSafetyHandle::PrepareUndisposable(value);
    Bindings::WriteStruct(value, handle);
}

void UseSecondaryVersion(AtomicSafetyHandle* handle)
{
    Bindings::WriteStruct(AtomicSafetyHandle::UseSecondaryVersion(Bindings::ReadStruct(handle)), handle);
}

void BumpSecondaryVersion(const AtomicSafetyHandle* handle)
{
    AtomicSafetyHandle::BumpSecondaryVersion(Bindings::ReadStruct(handle));
}

// A failed check has raised InvalidOperationException already.
void CheckRead(const AtomicSafetyHandle* handle)
{
    AtomicSafetyHandle::CheckReadAndThrow(Bindings::ReadStruct(handle));
}

void CheckWrite(const AtomicSafetyHandle* handle)
{
    AtomicSafetyHandle::CheckWriteAndThrow(Bindings::ReadStruct(handle));
}

void CheckDeallocate(const AtomicSafetyHandle* handle)
{
    AtomicSafetyHandle::CheckDeallocateAndThrow(Bindings::ReadStruct(handle));
}

const char* const kSafetyNames[] = {
    "OrvexEngine.AtomicSafetyHandle::Create_Injected",
    "OrvexEngine.AtomicSafetyHandle::Release_Injected",
    "OrvexEngine.AtomicSafetyHandle::EnforceAllBufferJobsHaveCompletedAndRelease_Injected",
    "OrvexEngine.AtomicSafetyHandle::PrepareUndisposable",
    "OrvexEngine.AtomicSafetyHandle::UseSecondaryVersion",
    "OrvexEngine.AtomicSafetyHandle::BumpSecondaryVersion",
    "OrvexEngine.AtomicSafetyHandle::CheckReadAndThrowNoEarlyOut_Injected",
    "OrvexEngine.AtomicSafetyHandle::CheckWriteAndThrowNoEarlyOut_Injected",
    "OrvexEngine.AtomicSafetyHandle::CheckDeallocateAndThrow_Injected",
    nullptr,
};
const void* const kSafetyFunctions[] = {
    reinterpret_cast<const void*>(&Create),
    reinterpret_cast<const void*>(&Release),
    reinterpret_cast<const void*>(&Release),
    reinterpret_cast<const void*>(&PrepareUndisposable),
    reinterpret_cast<const void*>(&UseSecondaryVersion),
    reinterpret_cast<const void*>(&BumpSecondaryVersion),
    reinterpret_cast<const void*>(&CheckRead),
    reinterpret_cast<const void*>(&CheckWrite),
    reinterpret_cast<const void*>(&CheckDeallocate),
    nullptr,
};
static_assert(sizeof(kSafetyNames) == sizeof(kSafetyFunctions), "one function per name");

void RegisterUnsafeUtilityBindings()
{
    RegisterInternalCallTable(InternalCallTable{kUnsafeNames, kUnsafeFunctions});
}

void RegisterAtomicSafetyHandleBindings()
{
    RegisterInternalCallTable(InternalCallTable{kSafetyNames, kSafetyFunctions});
}

const CoreInternalCallRegistration s_UnsafeUtility(kCallsUnsafeUtility, RegisterUnsafeUtilityBindings);
const CoreInternalCallRegistration s_AtomicSafetyHandle(kCallsAtomicSafetyHandle, RegisterAtomicSafetyHandleBindings);
} // namespace
