/*
 * Orders process start and end: memory is set up before the init callbacks run and torn down after
 * the cleanup callbacks.
 */
#include "Runtime/Core/Memory/PlayerCore.h"

#include "Runtime/Core/Memory/Internal/MemoryThreadSupport.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Utilities/InitCleanupTable.h"

namespace
{
bool g_PlayerCoreInitialized = false;
}

void InitializePlayerCore()
{
    if (g_PlayerCoreInitialized)
        return;
    // Set before the callbacks run, so a nested call returns at once.
    g_PlayerCoreInitialized = true;
    MemorySetMainThread(true);
    InitializeMainThreadMemory();
    RunInitCallbacks();
}

void PlayerFinalCleanup()
{
    RunCleanupCallbacks();
#if !ORVEX_MEMORY_PASSTHROUGH
    GetMemoryManager().FrameMaintenance(true);
#endif
    CleanupMemoryManager();
}
