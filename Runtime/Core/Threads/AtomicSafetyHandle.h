#pragma once

// Safety handles of script-side native containers. A handle is a pointer to a
// shared version word plus the version its holder expects; releasing the
// container advances the shared word, so every stale copy stops matching and
// its checks fail instead of touching freed memory. Versions advance in steps
// of 8; the low three bits of a handle's version are permissions: bit 0 reads
// are not checked, bit 1 writes are not checked, bit 2 the container may not be
// deallocated.
//
// A failing check raises the managed InvalidOperationException through the
// raiser hook and returns false: callers return at once, so the exception is
// thrown when control goes back to the script.
//
// Threading: Create and Release from any thread (the record pool is a
// lock-free stack); checks may race with a release and then see either
// version.
//
// The raiser hook (SetInvalidOperationExceptionRaiser) logs an error until
// InstallScriptingExceptionRaisers installs the real one. Versions compare
// with the three permission bits masked on both sides (validity, read, write
// and deallocation alike), so PrepareUndisposable fails deallocation only.
// BumpSecondaryVersion always moves the record's own secondary word.

#include <cstdint>

// Raises InvalidOperationException with message in the calling script. Until
// the scripting runtime installs its raiser the default logs the message as
// an error.
typedef void (*InvalidOperationExceptionRaiser)(const char* message);
void SetInvalidOperationExceptionRaiser(InvalidOperationExceptionRaiser raiser);
InvalidOperationExceptionRaiser GetInvalidOperationExceptionRaiser();

enum : uint32_t
{
    kSafetyReadUnchecked = 1,
    kSafetyWriteUnchecked = 2,
    kSafetyUndisposable = 4,
    kSafetyPermissionMask = 7,
    kSafetyVersionStep = 8,
    kSafetyInitialRecordCount = 256,
};

struct AtomicSafetyHandle
{
    uint32_t* versionNode;
    uint32_t version;

    static AtomicSafetyHandle Create();
    static void Release(AtomicSafetyHandle handle);
    static AtomicSafetyHandle UseSecondaryVersion(AtomicSafetyHandle handle);
    static void BumpSecondaryVersion(AtomicSafetyHandle handle);
    static void PrepareUndisposable(AtomicSafetyHandle& handle);

    // True when the operation may go ahead; otherwise the exception is raised
    // and false returned.
    static bool CheckReadAndThrow(AtomicSafetyHandle handle);
    static bool CheckWriteAndThrow(AtomicSafetyHandle handle);
    static bool CheckDeallocateAndThrow(AtomicSafetyHandle handle);

    // Pointer set and version matching the shared word, permissions ignored.
    static bool IsValid(AtomicSafetyHandle handle);
};

// The record pool; both run from the start-up registration table, and
// CreateSafetyHandlePool does nothing when the pool exists.
void CreateSafetyHandlePool();
void DestroySafetyHandlePool();
