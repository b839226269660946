#include "Runtime/Networking/Cluster/ClusterModules.h"

#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/Networking/Cluster/ClusterDevices.h"
#include "Runtime/Networking/Cluster/ClusterRenderer.h"
#include "Runtime/Networking/Cluster/ClusterWiring.h"
#include "Runtime/PlayerLoop/BuildSettings.h"

namespace
{
bool HasClusterRendering()
{
    const BuildSettings* settings = GetBuildSettings();
    return settings != nullptr && settings->hasClusterRendering;
}

void MakeInputObjects()
{
    if (!HasClusterRendering())
        return;
    CreateClusterDeviceRegistry();
    InstallClusterWiring();
}

void MakeRendererObjects()
{
    if (!HasClusterRendering())
        return;
    CreateClusterRendererModule();
    InstallClusterWiring();
}

// Each start-up waits for the settings at most once.
template<void (*Make)()>
void Start()
{
    if (GetBuildSettings() != nullptr)
    {
        Make();
        return;
    }
    CallbackArray<>& loaded = GetGlobalCallbacks().engineSettingsLoaded;
    if (!loaded.IsRegistered(Make))
        loaded.Register(Make);
}

template<void (*Make)()>
void Stop()
{
    CallbackArray<>& loaded = GetGlobalCallbacks().engineSettingsLoaded;
    if (loaded.IsRegistered(Make))
        loaded.Unregister(Make);
}
} // namespace

void StartClusterInputModule()
{
    Start<&MakeInputObjects>();
}

void ShutdownClusterInputModule()
{
    Stop<&MakeInputObjects>();
    UninstallClusterWiring();
    DestroyClusterDeviceRegistry();
    // The renderer's part stays while its module lives.
    InstallClusterWiring();
}

void StartClusterRendererModule()
{
    Start<&MakeRendererObjects>();
}

void ShutdownClusterRendererModule()
{
    Stop<&MakeRendererObjects>();
    UninstallClusterWiring();
    DestroyClusterRendererModule();
    InstallClusterWiring();
}
