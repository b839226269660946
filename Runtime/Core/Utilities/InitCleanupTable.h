#pragma once

// The start-up registration table. Static initializers all over the program
// register pairs of init and cleanup callbacks with an order value; the player
// runs the init callbacks sorted by order at start-up (a second pass runs only
// entries registered since) and the cleanup callbacks in reverse at shut-down;
// a cleanup pass makes every entry due for the next init pass again.
// The table lives in static storage and holds at most kMaxInitCleanupEntries;
// registering beyond that ends the process with exit code -1. Every entry
// carries a short name (a string with static storage) that diagnostics and the
// start-up census print.
//
// Threading: filled by static initializers and init callbacks on the main
// thread; never touched by other threads.

#include <cstdint>

typedef void (*InitCleanupCallback)(void* userData);

enum
{
    kMaxInitCleanupEntries = 400,
};

struct InitCleanupEntry
{
    const char* name;
    int32_t order;
    void* userData;
    InitCleanupCallback init;
    InitCleanupCallback cleanup;
    uint8_t done;
};

void RegisterInitCleanupEntry(const char* name, InitCleanupCallback init, InitCleanupCallback cleanup, int32_t order,
                              void* userData);
void RunInitCallbacks();
void RunCleanupCallbacks();

// Read access for diagnostics and tests.
int32_t GetInitCleanupEntryCount();
const InitCleanupEntry& GetInitCleanupEntry(int32_t index);

// A file-scope object whose construction registers an entry.
class StaticRegistration
{
public:
    StaticRegistration(const char* name, InitCleanupCallback init, InitCleanupCallback cleanup, int32_t order = 0,
                       void* userData = nullptr)
    {
        RegisterInitCleanupEntry(name, init, cleanup, order, userData);
    }
};
