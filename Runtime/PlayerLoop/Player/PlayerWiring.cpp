#include "Runtime/PlayerLoop/Player/PlayerWiring.h"

#include <cstring>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/GfxDevice/d3d/D3DDeviceFactories.h"
#include "Runtime/GfxDevice/vulkan/GfxDeviceVK.h"
#include "Runtime/Meshes/DynamicGeometry.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/PlayerLoop/Player/PlayerLoopHooks.h"
#include "Runtime/PlayerLoop/Player/DisplayRendering.h"
#include "Runtime/Renderers/RendererHooks.h"
#include "Runtime/Shaders/ShaderDeviceData.h"
#include "Runtime/Textures/Texture.h"

namespace
{
// Installation order: the device layer and its back ends first, then the
// layers that answer the device's questions, rendering, scripting, and the
// player loop's own services last (they read the others' answers).
//
// Not yet provided (their records keep their defaults until the subsystem
// named lands and adds its entry here):
// - ManagedCallHooks (Runtime/PlayerLoop/ManagedCallHooks.h): the scripting
//   runtime's load-time method calls and built-in resource lookups;
// - UnusedAssetCollectionHooks (Runtime/PlayerLoop/UnusedAssetCollection.h):
//   asset bundles' held objects and the managed reference marking;
// - PrimitiveHooks (Runtime/PlayerLoop/ComponentCreation.h): meshes,
//   renderers, materials and physics colliders of primitive shapes.
const PlayerWiringEntry kEntries[] = {
    {"gfxdevice plug-in hooks", "orvex_gfxdevice", &InstallGfxDeviceHooks, &UninstallGfxDeviceHooks},
    {"d3d device factories", "orvex_gfxdevice_d3d", &InstallD3DGfxDeviceFactories, &UninstallD3DGfxDeviceFactories},
    {"vulkan device factory", "orvex_gfxvulkan", &InstallVulkanGfxDeviceFactory, &UninstallVulkanGfxDeviceFactory},
    {"texture device hooks", "orvex_textures", &InstallTextureHooks, nullptr},
    {"shader device hooks", "orvex_shaders", &InstallShaderDeviceHooks, nullptr},
    {"mesh device hooks", "orvex_meshes", &InstallMeshDeviceHooks, nullptr},
    {"renderer hooks", "orvex_rendering", &InstallRendererHooks, &UninstallRendererHooks},
    {"scripting exception raisers", "orvex_mono", &InstallScriptingExceptionRaisers,
     &UninstallScriptingExceptionRaisers},
    {"player loop hooks", "orvex_playerloop", &InstallPlayerLoopHooks, &UninstallPlayerLoopHooks},
    {"display cameras", "orvex_player", &InstallDisplayCameraRendering, &UninstallDisplayCameraRendering},
};
const int32_t kEntryCount = static_cast<int32_t>(sizeof(kEntries) / sizeof(kEntries[0]));

bool s_Installed[kEntryCount] = {};
PlayerWiringObserver s_Observer = nullptr;
PlayerWiringObserver s_BeforeObserver = nullptr;

int32_t FindEntry(const char* name)
{
    for (int32_t i = 0; i < kEntryCount; ++i)
    {
        if (std::strcmp(kEntries[i].name, name) == 0)
            return i;
    }
    ORVEX_ERROR("No player wiring entry is named \"%s\"", name);
    return -1;
}

void Install(int32_t index)
{
    if (s_Installed[index])
        return;
    if (s_BeforeObserver != nullptr)
        s_BeforeObserver(kEntries[index]);
    kEntries[index].install();
    s_Installed[index] = true;
    if (s_Observer != nullptr)
        s_Observer(kEntries[index]);
}

void Uninstall(int32_t index)
{
    if (!s_Installed[index])
        return;
    if (kEntries[index].uninstall != nullptr)
        kEntries[index].uninstall();
    s_Installed[index] = false;
}
} // namespace

const PlayerWiringEntry* GetPlayerWiringEntries(int32_t& count)
{
    count = kEntryCount;
    return kEntries;
}

void InstallPlayerWiring()
{
    for (int32_t i = 0; i < kEntryCount; ++i)
        Install(i);
}

void UninstallPlayerWiring()
{
    for (int32_t i = kEntryCount - 1; i >= 0; --i)
        Uninstall(i);
}

bool IsPlayerWiringInstalled()
{
    for (bool installed : s_Installed)
    {
        if (!installed)
            return false;
    }
    return true;
}

bool InstallPlayerWiringEntry(const char* name)
{
    int32_t index = FindEntry(name);
    if (index < 0)
        return false;
    Install(index);
    return true;
}

bool UninstallPlayerWiringEntry(const char* name)
{
    int32_t index = FindEntry(name);
    if (index < 0)
        return false;
    Uninstall(index);
    return true;
}

void SetPlayerWiringObserver(PlayerWiringObserver observer)
{
    s_Observer = observer;
}

void SetPlayerWiringBeforeObserver(PlayerWiringObserver observer)
{
    s_BeforeObserver = observer;
}
