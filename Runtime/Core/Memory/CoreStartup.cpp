/*
 * Brings up main-thread memory and, unless allocation is passthrough, runs maintenance before
 * tearing the manager down.
 */
#include "Runtime/Core/Memory/CoreStartup.h"

#include "Runtime/Core/Memory/MemoryManager.h"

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
