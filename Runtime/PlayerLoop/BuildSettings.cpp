#include "Runtime/PlayerLoop/BuildSettings.h"

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/PlayerLoop/NativePlugins.h"
#include "Runtime/ObjectModel/StaticTypeRegistration.h"
#include "Runtime/ObjectModel/TypeRegistry.h"

namespace
{
RuntimeTypeRecord s_BuildSettingsType;

Object* CreateBuildSettings(MemoryLabel label, ObjectCreationMode mode)
{
    return ORVEX_NEW(BuildSettings, label, label, mode);
}

void RegisterBuildSettings(TypeRegistry& registry)
{
    registry.RegisterObjectClass(&s_BuildSettingsType, &GlobalGameManager::GetTypeStatic(), "BuildSettings", 141,
                                 static_cast<int32_t>(sizeof(BuildSettings)), CreateBuildSettings);
}

StaticTypeRegistration s_BuildSettingsRegistration(RegisterBuildSettings);
} // namespace

BuildSettings::BuildSettings(MemoryLabel label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_PreloadedPlugins(label)
{
    GetGlobalCallbacks().engineSettingsLoaded.Register(PreloadNativePlugins);
}

BuildSettings::~BuildSettings()
{
    GetGlobalCallbacks().engineSettingsLoaded.Unregister(PreloadNativePlugins);
}

const RuntimeTypeRecord& BuildSettings::GetTypeStatic()
{
    return s_BuildSettingsType;
}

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
