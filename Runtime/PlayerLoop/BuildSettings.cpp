#include "Runtime/PlayerLoop/BuildSettings.h"

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/ObjectModel/StaticTypeRegistration.h"
#include "Runtime/ObjectModel/TypeRegistry.h"
#include "Runtime/PlayerLoop/NativePlugins.h"

BuildSettings::BuildSettings(MemoryLabel label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_PreloadedPlugins(label)
{
    GetGlobalCallbacks().engineSettingsLoaded.Register(PreloadNativePlugins);
}

BuildSettings::~BuildSettings()
{
    GetGlobalCallbacks().engineSettingsLoaded.Unregister(PreloadNativePlugins);
}

ORVEX_IMPLEMENT_CLASS(BuildSettings, 141)

void BuildSettings::SetPreloadedPlugins(const CoreString* names, uint32_t count)
{
    m_PreloadedPlugins.clear();
    for (uint32_t i = 0; i < count; ++i)
        m_PreloadedPlugins.push_back(names[i]);
}

BuildSettings* GetBuildSettings()
{
    Object* manager = GetManagerFromTable(kBuildSettingsSlot);
    if (manager == nullptr || !manager->IsDerivedFrom(BuildSettings::GetTypeStatic()))
        return nullptr;
    return static_cast<BuildSettings*>(manager);
}

void PreloadNativePlugins()
{
    BuildSettings* settings = GetBuildSettings();
    if (settings == nullptr)
        return;
    // A copy: a plug-in's load may reach the manager.
    dynamic_array<CoreString> names(settings->GetPreloadedPlugins());
    for (const CoreString& name : names)
    {
        FindNativePlugin(name.c_str(), nullptr);
        SendGraphicsDeviceEventToPlugins(nullptr, kGfxRendererNull, kGfxDeviceEventInitialize);
    }
}
