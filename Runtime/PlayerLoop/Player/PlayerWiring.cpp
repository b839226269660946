#include "Runtime/PlayerLoop/Player/PlayerWiring.h"

#include <cstring>

#include "Runtime/Animation/AnimationWiring.h"
#include "Runtime/AI/AIWiring.h"
#include "Runtime/Audio/AudioWiring.h"
#include "Runtime/Physics/PhysicsWiring.h"
#include "Runtime/Physics2D/Physics2DWiring.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/GfxDevice/GfxDeviceWiring.h"
#include "Runtime/GfxDevice/d3d/D3DWiring.h"
#include "Runtime/GfxDevice/opengles/GLESWiring.h"
#include "Runtime/GfxDevice/vulkan/VulkanWiring.h"
#include "Runtime/GI/GIWiring.h"
#include "Runtime/IMGUI/IMGUIWiring.h"
#include "Runtime/Meshes/MeshesWiring.h"
#include "Runtime/Mono/MonoWiring.h"
#include "Runtime/Networking/Cluster/ClusterWiring.h"
#include "Runtime/Networking/Legacy/LegacyNetworkingWiring.h"
#include "Runtime/Networking/NetworkingWiring.h"
#include "Runtime/Particles/ParticlesWiring.h"
#include "Runtime/PlayerLoop/Player/PlayerPause.h"
#include "Runtime/PlayerLoop/Player/PlayerStartup.h"
#include "Runtime/PlayerLoop/PlayerLoopWiring.h"
#include "Runtime/PlayerLoop/ShellScreenHooks.h"
#include "Runtime/Procedural/ProceduralWiring.h"
#include "Runtime/Renderers/RenderingWiring.h"
#include "Runtime/Shaders/ShadersWiring.h"
#include "Runtime/Terrain/Physics/TerrainPhysicsWiring.h"
#include "Runtime/Terrain/TerrainWiring.h"
#include "Runtime/Text/TextWiring.h"
#include "Runtime/Textures/TexturesWiring.h"
#include "Runtime/UI/UIWiring.h"
#include "Runtime/VR/VRServices.h"
#include "Runtime/VR/VRWiring.h"
#include "Runtime/Video/VideoWiring.h"
#include "Runtime/Web/Requests/WebRequestsWiring.h"
#include "Runtime/Web/Services/WebServicesWiring.h"

namespace
{
// The VR entry also gives the device the player's pause switch and state,
// the run-in-background flag and the screen size (the shell adds the
// screen manager's orientation at its start-up).
void SetPlayerPausedForVR(int32_t state, bool sendMessages)
{
    SetPlayerPaused(static_cast<PlayerPauseState>(state), sendMessages);
}

int32_t GetPlayerPauseForVR()
{
    return static_cast<int32_t>(GetPlayerPause());
}

void GetScreenSizeForVR(int32_t& width, int32_t& height)
{
    GetShellScreenSize(width, height);
}

void FillVRPlayerServices(bool install)
{
    VRPlayerServices services = GetVRPlayerServices();
    services.setPlayerPaused = install ? &SetPlayerPausedForVR : nullptr;
    services.getPlayerPause = install ? &GetPlayerPauseForVR : nullptr;
    services.isRunInBackground = install ? &IsRunInBackground : nullptr;
    services.getScreenSize = install ? &GetScreenSizeForVR : nullptr;
    services.loadFirstScene = install ? &LoadFirstScene : nullptr;
    SetVRPlayerServices(services);
}

void InstallVR()
{
    InstallVRWiring();
    FillVRPlayerServices(true);
}

void UninstallVR()
{
    FillVRPlayerServices(false);
    UninstallVRWiring();
}

// One entry per module library, each its Install<Module>Wiring door
// (Runtime/<Module>/<Module>Wiring.h), which sets its module slot, writes its
// player-loop slots and fills the records it provides. Installation order:
// the device layer and its back ends first, then the layers that answer the
// device's questions, rendering, scripting, and the player loop's own
// services last (they read the others' answers).
//
// Not wired here: records whose provider is the player shell (filled by its
// start-up steps, Platform/Windows/ShellStartupSteps.cpp), the scripting
// runtime's script hooks (filled while the runtime loads), the managed
// camera calls (filled by the bindings, above this library), and members
// whose subsystem is not built yet, which keep their defaults until it adds
// its entry here.
const PlayerWiringEntry kEntries[] = {
    {"gfxdevice", "orvex_gfxdevice", &InstallGfxDeviceWiring, &UninstallGfxDeviceWiring},
    {"d3d", "orvex_gfxdevice_d3d", &InstallD3DWiring, &UninstallD3DWiring},
    {"vulkan", "orvex_gfxvulkan", &InstallVulkanWiring, &UninstallVulkanWiring},
    {"opengles", "orvex_gfxopengles", &InstallGLESWiring, &UninstallGLESWiring},
    {"textures", "orvex_textures", &InstallTexturesWiring, &UninstallTexturesWiring},
    {"shaders", "orvex_shaders", &InstallShadersWiring, nullptr},
    {"meshes", "orvex_meshes", &InstallMeshesWiring, nullptr},
    {"gi", "orvex_gi", &InstallGIWiring, nullptr},
    {"rendering", "orvex_rendering", &InstallRenderingWiring, &UninstallRenderingWiring},
    {"mono", "orvex_mono", &InstallMonoWiring, &UninstallMonoWiring},
    {"video", "orvex_video", &InstallVideoWiring, &UninstallVideoWiring},
    {"audio", "orvex_audio", &InstallAudioWiring, &UninstallAudioWiring},
    {"text", "orvex_text", &InstallTextWiring, &UninstallTextWiring},
    {"imgui", "orvex_imgui", &InstallIMGUIWiring, &UninstallIMGUIWiring},
    {"ui", "orvex_ui", &InstallUIWiring, &UninstallUIWiring},
    {"physics", "orvex_physics", &InstallPhysicsWiring, &UninstallPhysicsWiring},
    {"physics2d", "orvex_physics2d", &InstallPhysics2DWiring, &UninstallPhysics2DWiring},
    {"ai", "orvex_ai", &InstallAIWiring, &UninstallAIWiring},
    {"playerloop", "orvex_playerloop", &InstallPlayerLoopWiring, &UninstallPlayerLoopWiring},
    {"animation", "orvex_animation", &InstallAnimationWiring, &UninstallAnimationWiring},
    {"particles", "orvex_particles", &InstallParticlesWiring, &UninstallParticlesWiring},
    {"terrain", "orvex_terrain", &InstallTerrainWiring, &UninstallTerrainWiring},
    {"terrainphysics", "orvex_terrain_physics", &InstallTerrainPhysicsWiring, &UninstallTerrainPhysicsWiring},
    {"webrequests", "orvex_web_requests", &InstallWebRequestsWiring, &UninstallWebRequestsWiring},
    {"webservices", "orvex_web_services", &InstallWebServicesWiring, &UninstallWebServicesWiring},
    {"networking", "orvex_networking", &InstallNetworkingWiring, &UninstallNetworkingWiring},
    {"cluster", "orvex_networking_cluster", &InstallClusterWiring, &UninstallClusterWiring},
    {"legacynetwork", "orvex_networking_legacy", &InstallLegacyNetworkingWiring, &UninstallLegacyNetworkingWiring},
    {"procedural", "orvex_procedural", &InstallProceduralWiring, &UninstallProceduralWiring},
    {"vr", "orvex_vr", &InstallVR, &UninstallVR},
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
