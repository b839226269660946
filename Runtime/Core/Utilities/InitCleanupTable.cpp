#include "Runtime/Core/Utilities/InitCleanupTable.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace
{
// Zero-initialized static storage: usable by static initializers that run
// before this file's own (no constructor runs for it).
struct InitCleanupTable
{
    InitCleanupEntry entries[kMaxInitCleanupEntries];
    int32_t count;
};

InitCleanupTable g_InitCleanupTable;
} // namespace

void RegisterInitCleanupEntry(const char* name, InitCleanupCallback init, InitCleanupCallback cleanup, int32_t order,
                              void* userData)
{
    InitCleanupTable& table = g_InitCleanupTable;
    if (table.count >= kMaxInitCleanupEntries)
    {
        // The process cannot start with part of its set-up missing.
        std::fputs("Start-up registration table is full\n", stderr);
        std::fflush(stderr);
        std::_Exit(-1);
    }
    InitCleanupEntry& entry = table.entries[table.count++];
    entry.name = name;
    entry.order = order;
    entry.userData = userData;
    entry.init = init;
    entry.cleanup = cleanup;
    entry.done = 0;
}

void RunInitCallbacks()
{
    InitCleanupTable& table = g_InitCleanupTable;
    // Entries appended by init callbacks during this pass run in turn, unsorted.
    std::stable_sort(table.entries, table.entries + table.count,
                     [](const InitCleanupEntry& a, const InitCleanupEntry& b) { return a.order < b.order; });
    for (int32_t i = 0; i < table.count; ++i)
    {
        InitCleanupEntry& entry = table.entries[i];
        if (entry.init == nullptr || entry.done)
            continue;
        entry.done = 1;
        entry.init(entry.userData);
    }
}

void RunCleanupCallbacks()
{
    InitCleanupTable& table = g_InitCleanupTable;
    for (int32_t i = table.count - 1; i >= 0; --i)
    {
        InitCleanupEntry& entry = table.entries[i];
        // Cleaned up, the entry is due again: a later start-up's init pass
        // (after PlayerFinalCleanup) runs it once more.
        entry.done = 0;
        if (entry.cleanup != nullptr)
            entry.cleanup(entry.userData);
    }
}

int32_t GetInitCleanupEntryCount()
{
    return g_InitCleanupTable.count;
}

const InitCleanupEntry& GetInitCleanupEntry(int32_t index)
{
    return g_InitCleanupTable.entries[index];
}
