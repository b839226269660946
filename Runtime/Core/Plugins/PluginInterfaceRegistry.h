#pragma once

// The table through which native plug-ins find engine interfaces by GUID and
// register their own. One table and one GUID map per process, created by the
// start-up registration table (order -1) before anything registers into it.
// Registering never replaces: the first pointer under a GUID stays.
//
// Threading: registrations on the main thread during start-up and plug-in
// loading; lookups from any thread once registration is over. No lock.
//
// The plug-in tables are plain function-pointer structs; queue and handler
// slots take the object first. The registry is a sorted array in GUID order.
// The entry under the event-queue GUID is the queue object itself.

#include <cstdint>

#include "Runtime/Core/Plugins/PluginGUID.h"

struct PluginInterfaceRegistry
{
    void* (*GetInterface)(PluginGUID guid);
    void (*RegisterInterface)(PluginGUID guid, void* ptr);
    void* (*GetInterfaceSplit)(uint64_t high, uint64_t low);
    void (*RegisterInterfaceSplit)(uint64_t high, uint64_t low, void* ptr);
};

PluginInterfaceRegistry* GetPluginInterfaceRegistry();
void InitializePluginInterfaceRegistry();
void CleanupPluginInterfaceRegistry();
