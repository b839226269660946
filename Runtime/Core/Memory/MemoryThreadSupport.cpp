/*
 * Answers main-thread queries from one recorded identifier, where zero means that no thread has
 * been recorded yet.
 */
#include "Runtime/Core/Memory/Internal/MemoryThreadSupport.h"

#include "Runtime/Core/Threads/MainThread.h"

void MemorySetMainThread(bool force)
{
    if (!force && GetMainThreadId() != 0)
        return;
    SetMainThreadId(CurrentThreadId());
}

bool MemoryHasMainThread()
{
    return GetMainThreadId() != 0;
}

bool MemoryIsMainThread()
{
    return IsMainThread();
}
