#include "Runtime/Core/Plugins/PluginInterfaceRegistry.h"

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Core/Utilities/InitCleanupTable.h"

namespace
{
struct RegistryEntry
{
    PluginGUID guid;
    void* ptr;
};

// Entries sorted by GUID: an ordered map for a handful of interfaces.
typedef dynamic_array<RegistryEntry> RegistryMap;

RegistryMap* g_Map = nullptr;
PluginInterfaceRegistry g_Registry = {};

RegistryEntry* LowerBound(RegistryMap& map, const PluginGUID& guid)
{
    RegistryEntry* first = map.begin();
    size_t count = map.size();
    while (count > 0)
    {
        size_t half = count / 2;
        if (first[half].guid < guid)
        {
            first += half + 1;
            count -= half + 1;
        }
        else
            count = half;
    }
    return first;
}

void* GetInterface(PluginGUID guid)
{
    if (g_Map == nullptr)
        return nullptr;
    RegistryEntry* entry = LowerBound(*g_Map, guid);
    return entry != g_Map->end() && entry->guid == guid ? entry->ptr : nullptr;
}

void RegisterInterface(PluginGUID guid, void* ptr)
{
    if (g_Map == nullptr)
        return;
    RegistryEntry* entry = LowerBound(*g_Map, guid);
    if (entry != g_Map->end() && entry->guid == guid)
        return;
    g_Map->insert(entry, RegistryEntry{guid, ptr});
}

void* GetInterfaceSplit(uint64_t high, uint64_t low)
{
    return GetInterface(PluginGUID{high, low});
}

void RegisterInterfaceSplit(uint64_t high, uint64_t low, void* ptr)
{
    RegisterInterface(PluginGUID{high, low}, ptr);
}

void InitRegistry(void*)
{
    InitializePluginInterfaceRegistry();
}

void CleanupRegistry(void*)
{
    CleanupPluginInterfaceRegistry();
}

StaticRegistration s_RegistryRegistration("PluginInterfaceRegistry", &InitRegistry, &CleanupRegistry, -1);
} // namespace

PluginInterfaceRegistry* GetPluginInterfaceRegistry()
{
    return &g_Registry;
}

void InitializePluginInterfaceRegistry()
{
    if (g_Map == nullptr)
        g_Map = ORVEX_NEW(RegistryMap, kMemPermanent, kMemPermanent);
    g_Registry.GetInterface = &GetInterface;
    g_Registry.RegisterInterface = &RegisterInterface;
    g_Registry.GetInterfaceSplit = &GetInterfaceSplit;
    g_Registry.RegisterInterfaceSplit = &RegisterInterfaceSplit;
}

void CleanupPluginInterfaceRegistry()
{
    ORVEX_DELETE(g_Map, kMemPermanent);
    g_Map = nullptr;
}
