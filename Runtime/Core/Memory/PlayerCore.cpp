#include "Runtime/Core/Memory/PlayerCore.h"

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Threads/MainThread.h"
#include "Runtime/Core/Utilities/InitCleanupTable.h"

namespace
{
bool g_PlayerCoreInitialized = false;
}

void InitializeCore()
{
    InitializeMainThreadMemory();
}

void CleanupCore()
{
#if !ORVEX_MEMORY_PASSTHROUGH
    GetMemoryManager().FrameMaintenance(true);
#endif
    CleanupMemoryManager();
}

void InitializePlayerCore()
{
    if (g_PlayerCoreInitialized)
        return;
    g_PlayerCoreInitialized = true;
    SetMainThreadId(CurrentThreadId());
    InitializeCore();
    RunInitCallbacks();
}

void PlayerFinalCleanup()
{
    RunCleanupCallbacks();
    CleanupCore();
}
