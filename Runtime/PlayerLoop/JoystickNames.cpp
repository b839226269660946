#include "Runtime/PlayerLoop/JoystickNames.h"

#include "Runtime/Core/Utilities/StaticObjectSlot.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/PlayerLoop/TimeManager.h"

namespace
{
struct JoystickNameRegistry
{
    struct Entry
    {
        CoreString name;
        bool connected = true;
    };

    double lastRefresh = -2.0;
    dynamic_array<CoreString> platformNames{kMemInput};
    dynamic_array<Entry> entries{kMemInput};

    void RefreshPlatformNames()
    {
        double now = ReadTimeManagerClock();
        if (now - lastRefresh <= 1.0)
            return;
        lastRefresh = now;
        platformNames.clear();
        if (GetPlayerLoopEnvironmentHooks().getJoystickNames != nullptr)
            GetPlayerLoopEnvironmentHooks().getJoystickNames(platformNames);
    }
};

StaticObjectSlotOf<JoystickNameRegistry> g_RegistrySlot("Input", "JoystickNameRegistry", kMemInput);

JoystickNameRegistry& Registry()
{
    return *g_RegistrySlot.GetOrCreate();
}
} // namespace

int32_t FindOrAddJoystickName(const CoreString& name, bool add)
{
    JoystickNameRegistry& registry = Registry();
    int32_t index = -1;
    for (size_t i = 0; i < registry.entries.size() && index < 0; ++i)
        if (registry.entries[i].name == name)
            index = static_cast<int32_t>(i);
    if (index < 0)
    {
        if (!add)
            return -1;
        registry.entries.push_back(JoystickNameRegistry::Entry{name, true});
        index = static_cast<int32_t>(registry.entries.size() - 1);
    }
    registry.RefreshPlatformNames();
    return index + static_cast<int32_t>(registry.platformNames.size());
}

void SetJoystickConnected(const CoreString& name, bool connected)
{
    for (JoystickNameRegistry::Entry& entry : Registry().entries)
        if (entry.name == name)
            entry.connected = connected;
}

void GetRegisteredJoystickNames(dynamic_array<CoreString>& names)
{
    for (const JoystickNameRegistry::Entry& entry : Registry().entries)
        names.push_back(entry.connected ? entry.name : CoreString());
}
