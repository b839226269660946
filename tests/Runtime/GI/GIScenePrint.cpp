// gi-scene-print <data folder>: starts the engine over a game's data folder
// as the player does in batch mode without graphics (the scripting runtime,
// the engine without graphics, the null device, the global managers), loads
// the first scene and prints what the realtime GI manager made of it:
//   workers <n>
//   atlas <i>: irradiance <0|1> directionality <0|1> copy <0|1>
//     (one line per realtime lightmap the lighting settings hold; 1 where
//     the slot's texture is set)
//   system <radiosity hash> guid <kit GUID> atlas-offset <bytes> row <bytes>
//     (the irradiance output's distance from its atlas texture's first
//     pixel, and its row bytes; -1 -1 without a region)
//   probes buffer <count> asset <count> used <0|1>
// then quits as the player does and prints
//   quit manager <0|1> allocator <0|1> slot <0|1>
// (whether the manager, the kit allocator and the GI module slot are left).
// gi_scene_print_check.py compares this with the game's description.

#include <cstdint>
#include <cstdio>

#include "Kits/Enlighten/include/GeoBase.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/GIWiring.h"
#include "Runtime/Lighting/LightProbes.h"
#include "Runtime/Mono/MonoLoader.h"
#include "Runtime/ObjectModel/Interfaces/ModuleSlots.h"
#include "Runtime/PlayerLoop/Player/PlayerStartup.h"
#include "Runtime/Renderers/LightmapSettings.h"
#include "Runtime/Textures/SharedTextureData.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
void PrintScene()
{
    EnlightenRuntimeManager* manager = GetEnlightenRuntimeManager();
    LightmapSettings* settings = GetLightmapSettings();
    if (manager == nullptr || settings == nullptr)
    {
        std::printf("no GI manager or lighting settings\n");
        return;
    }
    std::printf("workers %d\n", manager->GetWorkerThreadCount());
    const dynamic_array<LightmapDataEntry>& lightmaps = settings->GetOrCreateSharedData().realtimeLightmaps;
    for (size_t i = 0; i < lightmaps.size(); ++i)
        std::printf("atlas %u: irradiance %d directionality %d copy %d\n", unsigned(i), lightmaps[i].color != 0,
                    lightmaps[i].directional != 0, lightmaps[i].shadowMask != 0);
    for (const HashedKeyWithGuid& entry : manager->GetRegisteredSystems())
    {
        char hash[33];
        char guid[33];
        Hash128ToHexChars(entry.key, hash);
        Hash128ToHexChars(entry.guid, guid);
        long long offset = -1;
        int row = -1;
        Texture2D* texture = manager->GetSystemOutputTexture(entry.key, 0);
        const Enlighten::CpuSystem* system = manager->GetKitSystem(entry.key);
        const Enlighten::SolutionSpace* space = system != nullptr ? system->GetSolutionSpace() : nullptr;
        Enlighten::IGpuTexture* output = space != nullptr ? space->GetOutputTexture(0) : nullptr;
        Enlighten::IGpuTextureUpdater* updater = output != nullptr ? output->GetUpdater() : nullptr;
        if (texture != nullptr && texture->GetTextureData() != nullptr && updater != nullptr &&
            updater->GetTextureDataPointer() != nullptr)
        {
            offset =
                static_cast<const uint8_t*>(updater->GetTextureDataPointer()) - texture->GetTextureData()->data.data();
            row = updater->GetRowBytes();
        }
        std::printf("system %s guid %s atlas-offset %lld row %d\n", hash, guid, offset, row);
    }
    const LightProbes* probes = GetSceneLightProbes();
    std::printf("probes buffer %u asset %d used %d\n", unsigned(manager->GetProbeOutput().size()),
                probes != nullptr ? probes->GetProbeCount() : 0,
                probes != nullptr && probes->GetRealtimeCoefficients() == &manager->GetProbeOutput());
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: gi-scene-print <data folder>\n");
        return 2;
    }
    const char* const options[] = {argv[0], "-batchmode", "-nographics"};
    InitializePlayerCore();
    ParseCommonCommandLineOptions(3, options);
    dynamic_array<CoreString> assemblies;
    CoreString managed = argv[1];
    managed += "/Managed";
    assemblies.push_back(managed);
    assemblies.push_back(CoreString(kSystemMonoAssemblyFolder));
    CoreString library;
    CoreString folder;
    GetMonoDllPath(library, folder);
    if (!LoadMono(assemblies, CoreString(kSystemMonoConfigFolder), library) ||
        !PlayerInitEngineNoGraphics(argv[1], argv[1]) || !PlayerInitEngineGraphics())
    {
        std::fprintf(stderr, "gi-scene-print: the engine did not start over %s\n", argv[1]);
        return 1;
    }
    LoadFirstScene(false);
    PrintScene();
    std::fflush(stdout);
    CleanupEngine();
    std::printf("quit manager %d allocator %d slot %d\n", GetEnlightenRuntimeManager() != nullptr,
                Geo::GetMemoryAllocator() != nullptr, GetGIModuleInterface() != nullptr);
    std::fflush(stdout);
    ShutdownJobSystem();
    return 0;
}
